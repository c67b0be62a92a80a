// The twelve window classes of program windows and their window procedure:
// the record into the window's extra bytes, one reference for each message,
// the attached objects offered every message, the bookkeeping when the
// window goes, the class background, and the default procedure by creation
// kind.
#pragma once

#include <cstdint>

#include "platform/win/user.h"

struct WindClassRow {
  const char* name;
  UINT classStyle;
  DWORD style, exStyle;
  int32_t background;  // 1 the document brush, else the button face
  int32_t creation;    // 1 MDI child, 2 pop-up owned by the frame, 3 child
};

// The row of a kind 1 to 12, else null.
const WindClassRow* windClassRow(int32_t kind);

// The outer rectangle of a tool window around a client rectangle.
RECT windToolFrame(const RECT& client);

LRESULT windProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT windToolProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// windProc calls in progress.
int32_t windNesting();

void windRegisterClasses();
void windUnregisterClasses();
