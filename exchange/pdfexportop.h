// The script built-ins of the PDF export: gathering the attachments from the
// script's variables, running the export, and finding a view with objects.
#pragma once

#include <cstdint>

#include "fe/argcode.h"

// "getAttachArray": the attachment list from "AttachListN", "aFileNameAr"
// and "aFileDescriptionAr", then the export with the script's settings.
// The operand stack is left as it was found.
int getAttachArray();
// "aPDFOut": the export when the format name begins "pdf" (0, or the
// export's error), else -1; the attachment list is dropped and the attach
// flag cleared either way. The accuracy and selection-only flags take no
// part.
int aPDFOut(int32_t direction, FeText format, FeText path, int32_t attach, int32_t accuracy, int32_t selectOnly);
// "aIsAnyObj": the current view's object count, or that of the first other
// view of the current sheet that has any (left current); 0 when none has.
int aIsAnyObj(int32_t* out);

// Registers "aIsAnyObj" (start-up's "isAnyObjInit").
void isAnyObjInit();
// Drops a gathered list that no export took (tests, the end of the run).
void pdfAttachmentsClear();
