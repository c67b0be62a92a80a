// The interpreter console window "Kestrune FE Window": a multi-line text
// control that shows the log and runs what the user types as FE.
#pragma once

#include <cstdint>

#include "platform/win/user.h"

// Brings an open console to the top; else makes it (and opens "fe.log" when
// it is not open, even if the window cannot be made).
void consoleOpen();
// Destroys the console's control and frame and unregisters its class; the
// log file stays open.
void consoleDestroy(HWND frame);
// Shutdown: destroys the console if it exists, then closes the log file.
void consoleClose();

// The console's frame window, or null while there is none.
HWND consoleWindow();
// Its text control, or null.
HWND consoleControl();
// Appends log text to the control (and headless to stderr too); false when
// there is no console.
bool uLogConsoleSink(const char* text, int32_t length);

// Where the console stands: from the work area when there is one, else the
// screen less an icon and a caption; at the right edge and the top.
RECT consolePlacement(const RECT* workArea, int screenWidth, int screenHeight, int iconHeight, int captionHeight,
                      bool minimized);

// What the console needs of the floors above; start-up wires each in connectServices.
struct ConsoleSeams {
  // The main frame window, which owns the console. Default: none.
  HWND (*owner)();
  // The instance whose resources hold the icon (200). Default: none.
  HINSTANCE (*instance)();
};
extern ConsoleSeams consoleSeams;
void consoleSeamsReset();
