// The script built-ins and translators over picture files: metafile and
// BMP import and export, bitmap handles for dialogs, and outside import
// filters.
#pragma once

#include <cstdint>

#include "fe/argcode.h"

int aMetaFilter(const char* library, const char* path, void** out);
int aPictImport(FeText path, int32_t option, void** out);
int aPictExport(FeText path, int32_t option, void* group);
int aBmpImport(FeText path, int32_t option, void** out);
int aBmpHandle(FeText path, int32_t* handle, int32_t* width, int32_t* height);
int aDimDiagBmpHandle(int32_t* handle, int32_t* width, int32_t* height);
int aBmpExport(FeText path, int32_t option, void* group);
int aBmpExportWH(FeText path, int32_t option, void* group, int32_t width, int32_t height);
int aSaveBitmap(const char* path, int32_t handle);

// The built-ins in their places among the clipboard init's (the first, then
// the file group), and the two translators after them; the preview and
// drawing seams.
void pictFileOpInstallFilter();
void pictFileOpInstallFiles();
void pictFileOpInstallTranslators();
