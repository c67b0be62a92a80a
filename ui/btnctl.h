// Push buttons of dialogs (type "button", class "btnctl"): one default and
// one cancel button per dialog, answering Return and Esc relayed to the
// dialog; owner-drawn square, shadowed and pop-up forms. A press runs
// "down", a click "action".
#pragma once

#include <cstdint>

#include "platform/win/user.h"
#include "ui/dialog.h"

enum BtnFlag : uint16_t {
  kBtnEnabled = 0x0001,
  kBtnDefault = 0x0004,
  kBtnHilite = 0x0008,
  kBtnCancel = 0x0010,
  kBtnSquare = 0x0020,
  kBtnShadow = 0x0040,
  kBtnTransparent = 0x0080,
  kBtnDemoted = 0x0100,  // lost its default or cancel mark to another
  kBtnPopup = 0x0200,
  kBtnNoTab = 0x0400,
};

// The notification a button posts when pressed, and the command that clicks
// the button of an item index.
constexpr WORD kBtnPressed = 256;
constexpr WORD kBtnClickItem = 1226;
// The UI event hook's kind for a button click: (dialog, item index).
constexpr int32_t kUiEventButton = 10;

struct BtnCtl {
  CtlHead h;
  int32_t box[4];
  UiFontSpec font;
  HWND hwnd;
  uint16_t id;
  HFONT hfont;
};

// The pop-up mark: width, height, then one 16-bit word per row.
extern const uint16_t kBtnPopupMark[8];

uint16_t btnClass();
void buttonInit();
