/*
 * Connects the script language and the file translators to the picture file functions. Each
 * built-in turns its script arguments into a path string and a checked group, calls its
 * counterpart and returns that result as the script error. The translators do the same with a path
 * and length and one in-out pointer, a result slot for readers and a group for writers.
 */
#include "exchange/pictfileop.h"

#include <string>

#include "exchange/pictfile.h"
#include "exchange/xlate.h"
#include "fe/obj.h"
#include "fe/op.h"
#include "model/group.h"

namespace {

// The text comes with a length, so it is copied into a string to get the terminating zero the file
// functions need. Null text must come with length 0; a negative length counts as 0.
std::string pathOf(FeText t) { return std::string(t.text ? t.text : "", static_cast<size_t>(t.length > 0 ? t.length : 0)); }

// The instance as a group, or null for anything else.
const Group* groupOf(void* inst) {
  // The class in the object's header is compared before the cast, so a null or another kind of
  // object becomes null, which the exporters answer with a range error.
  auto* head = static_cast<const ObjHeader*>(inst);
  return head && head->cls == grpClass() ? static_cast<const Group*>(inst) : nullptr;
}

int readInto(int (*read)(const char*, Group**), const std::string& path, void** out) {
  Group* g = nullptr;
  const int rc = read(path.c_str(), &g);
  // The script's result is written on success alone; after an error it keeps its old value.
  if (rc == 0) *out = g;
  return rc;
}

// The translators take the built-ins' arguments.
int32_t metaReader(const char* path, int32_t length, uint32_t, void* io) {
  return readInto(pictImport, std::string(path, static_cast<size_t>(length)), static_cast<void**>(io));
}
int32_t metaWriter(const char* path, int32_t length, uint32_t, void* io) {
  return pictExport(std::string(path, static_cast<size_t>(length)).c_str(), groupOf(io));
}
int32_t bmpReader(const char* path, int32_t length, uint32_t, void* io) {
  return readInto(bmpImport, std::string(path, static_cast<size_t>(length)), static_cast<void**>(io));
}
int32_t bmpWriter(const char* path, int32_t length, uint32_t option, void* io) {
  // The option bits pass through unchanged, so a translator can ask for the monochrome or
  // whole-sheet form too.
  return bmpExport(std::string(path, static_cast<size_t>(length)).c_str(), static_cast<int32_t>(option), groupOf(io));
}

}  // namespace

int aMetaFilter(const char* library, const char* path, void** out) {
  Group* g = nullptr;
  const int rc = metaFilter(library, path, &g);
  if (rc == 0) *out = g;
  return rc;
}

int aPictImport(FeText path, int32_t, void** out) { return readInto(pictImport, pathOf(path), out); }
int aPictExport(FeText path, int32_t, void* group) { return pictExport(pathOf(path).c_str(), groupOf(group)); }
int aBmpImport(FeText path, int32_t, void** out) { return readInto(bmpImport, pathOf(path), out); }

int aBmpHandle(FeText path, int32_t* handle, int32_t* width, int32_t* height) {
  return bmpHandle(pathOf(path).c_str(), handle, width, height);
}

int aDimDiagBmpHandle(int32_t* handle, int32_t* width, int32_t* height) {
  return dimDiagBmpHandle(handle, width, height);
}

int aBmpExport(FeText path, int32_t option, void* group) {
  return bmpExport(pathOf(path).c_str(), option, groupOf(group));
}

int aBmpExportWH(FeText path, int32_t option, void* group, int32_t width, int32_t height) {
  return bmpExportWH(pathOf(path).c_str(), option, groupOf(group), width, height);
}

// Finds bitmaps given out by aBmpHandle or aDimDiagBmpHandle; other numbers give null and a range
// error.
int aSaveBitmap(const char* path, int32_t handle) { return saveBitmap(path, pictHandedBitmap(handle)); }

void pictFileOpInstallFilter() { feInstallOpDS<aMetaFilter>("aMetaFilter", "CC#Q"); }

void pictFileOpInstallFiles() {
  // In these strings the letters after # line up with the function's output pointers: S#III is a
  // path in and three integers out. A changed parameter list needs its string changed with it.
  feInstallOpDS<aPictImport>("aPictImport", "SI#Q");
  feInstallOpDS<aPictExport>("aPictExport", "SIQ");
  feInstallOpDS<aBmpImport>("aBmpImport", "SI#Q");
  feInstallOpDS<aBmpHandle>("aBmpHandle", "S#III");
  feInstallOpDS<aDimDiagBmpHandle>("aDimDiagBmpHandle", "#III");
  feInstallOpDS<aBmpExport>("aBmpExport", "SIQ");
  feInstallOpDS<aBmpExportWH>("aBmpExportWH", "SIQII");
  feInstallOpDS<aSaveBitmap>("aSaveBitmap", "Ci");
}

void pictFileOpInstallTranslators() {
  // A second start of the classes finds them registered and adds none.
  xlateLoad(",MetaFiles,*.wmf,.WMF", metaReader, kXlateReader);
  xlateLoad(",MetaFiles,*.wmf,.WMF", metaWriter, kXlateWriter);
  xlateLoad(",Bitmaps,*.bmp,.BMP", bmpReader, kXlateReader);
  xlateLoad(",Bitmaps,*.bmp,.BMP", bmpWriter, kXlateWriter);
  pictFileSeams();
}
