// The system's file chooser (GTK 3) as the file-dialog program's open and
// save dialogs. Only this program links GTK: the main program and the
// layer's shared library never load it.
#pragma once

#include <cstdint>

#include "platform/src/common_dialog.h"
#include "platform/win/commdlg.h"

// The window of the request, in the process that started this one: the
// dialog stays above it, centred on it.
void chooserSetCaller(int32_t handle);
// Run when the display goes away under the dialog, before the program
// ends: the exchange must still be answered.
void chooserOnLostDisplay(void (*abandon)());
// The dialog the record asks for; the chosen path into the record.
platform::commondlg::Outcome chooserShow(OPENFILENAMEA& record, bool save);
