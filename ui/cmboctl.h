// The combo box dialog control (type "combo"): a system drop-down combo box,
// list-only or editable, with an optional label window of class
// "combolabel" to its left. Its action runs on a commit, or at once on a
// selection change with "imm".
#pragma once

#include <cstdint>

#include "platform/win/user.h"
#include "ui/dialog.h"

enum CmboFlag : uint16_t {
  kCmboAction = 0x0001,
  kCmboImm = 0x0002,
  kCmboDirty = 0x0004,
  kCmboEnabled = 0x0008,
  kCmboEdit = 0x0010,
  kCmboDbox = 0x0020,
  kCmboCommitting = 0x0040,  // a selection change is being committed
};

// Notification of a label click, posted by the label window.
constexpr WORD kCmboLabelClick = 1025;

struct CmboCtl {
  CtlHead h;
  int32_t box[4];  // window coordinates
  uint16_t id;     // shared by the combo window and its label
  UiFontSpec font;
  int32_t offset;  // how far the combo window reaches beyond the box
  char* label;     // owned, terminated
  int32_t labelLength;
  uint16_t listHeight;
  HFONT hfont;
  HWND combo;
  HWND labWnd;
};

struct CmboLayout {
  int32_t combo[4];  // the window, as tall as the dropped list
  int32_t field;     // the selection field's height
  int32_t label[4];
};
// Where the windows go for the record's box, offset, list height and label.
CmboLayout cmboLayout(const CmboCtl* c);

uint16_t cmboClass();

// Class "cmboctl", its type row and the "combolabel" window class.
void comboInit();
// Removes "combolabel" and the combo's key list.
void comboExit();
