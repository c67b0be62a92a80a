// Check boxes and radio buttons of dialogs (type "check", class "chkctl"): a
// system button that posts Tab, Return and Esc to its dialog as characters,
// marks itself dirty when clicked and runs its "action" at the click ("imm")
// or at the dialog's commit.
#pragma once

#include <cstdint>

#include "platform/win/user.h"
#include "ui/dialog.h"

enum ChkFlag : uint16_t {
  kChkEnabled = 0x0001,
  kChkChecked = 0x0002,
  kChkRadio = 0x0004,
  kChkAuto = 0x0008,  // a click toggles the mark
  kChkImm = 0x0010,   // a click runs "action" at once
  kChkDirty = 0x0020,
  kChkNoAutoKey = 0x0040,
  kChkNoImmKey = 0x0080,
};

struct ChkCtl {
  CtlHead h;
  int32_t box[4];
  HWND hwnd;
  uint16_t id;
  UiFontSpec font;
  HFONT hfont;
};

uint16_t chkClass();
void checkBoxInit();
