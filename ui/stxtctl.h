// Static texts of dialogs (type "stattext", class "stxtctl"): lines of text,
// justified and word-wrapped, drawn by a window class of their own, with an
// optional outline; on a document window drawn in the document's colours.
#pragma once

#include <cstdint>

#include "platform/win/user.h"
#include "ui/dialog.h"

enum StxtFlag : uint16_t {
  kStxtOutline = 0x0001,
  kStxtEnabled = 0x0002,
};

// The longest line drawn; the rest of a longer line is dropped.
constexpr int32_t kStxtLineMax = 256;

struct StxtCtl {
  CtlHead h;
  int32_t box[4];
  uint16_t justify;  // DT_LEFT, DT_CENTER, DT_RIGHT
  uint16_t color;    // kept without effect
  char* text;        // owned, not terminated
  int32_t length;
  UiFontSpec font;
  HWND hwnd;
  uint16_t id;
  HFONT hfont;
};

uint16_t stxtClass();
// Class "stxtctl", its window class and type row; the exit removes the
// window class and the key list.
void statTextInit();
void statTextExit();
