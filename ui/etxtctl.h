// The edit text dialog control (type "edittext"): a one-line system edit
// field with an optional label to its left and an outline around both
// (window class "labctl"), typed values in user units, an "active" and a
// "bold" mark each dialog keeps on one field at most, and an optional
// "onkey" procedure that receives the keys instead of the field.
#pragma once

#include <cstdint>

#include "platform/win/user.h"
#include "ui/dialog.h"

enum EtxtFlag : uint16_t {
  kEtxtOutline = 0x0001,
  kEtxtAction = 0x0002,
  kEtxtReturn = 0x0004,
  kEtxtActive = 0x0008,
  kEtxtAuto = 0x0010,
  kEtxtImm = 0x0020,
  kEtxtDirty = 0x0040,    // typed, not yet committed
  kEtxtEnabled = 0x0080,
  kEtxtBold = 0x0100,
  kEtxtChanged = 0x0200,  // to be stored back
  kEtxtOnKey = 0x0400,
  kEtxtDbox = 0x0800,
  kEtxtNoEdit = 0x1000,
};

// Notifications of the label and the field, posted with their own handle.
constexpr WORD kEtxtLabelClick = 1025;
constexpr WORD kEtxtFocus = 1026;

struct EtxtCtl {
  CtlHead h;
  uint16_t margin;      // between field, outline and label text
  uint16_t fixedLabel;  // always 0: the label is measured
  int32_t field[4];     // window coordinates
  int32_t label[4];
  int32_t labelLength;
  char* labelText;
  UiFontSpec font;
  char editType[9];     // "len", "ang", "sca", "int", or empty for text
  uint16_t labelWidth;
  HWND hwnd;
  HWND labWnd;
  uint16_t id;
  HFONT hfont;
  int32_t given[4];     // the box as the script gave it
};

// A key message as an input event.
struct EtxtKeyEvent {
  int32_t kind;  // 3 a key; 19 Return or line feed; 0 none
  uint16_t modifiers;
  uint16_t key;
  char ch;
};

// The view layer's key-event function, until the program wires it.
struct EtxtSeams {
  // Least: kind 3 for WM_KEYDOWN and WM_CHAR (19 for Return and line feed,
  // none for Shift, Ctrl and Alt alone), modifiers 8 Ctrl and 2 Shift (1
  // both), the key word wParam + 0x8000 for key-downs + the two low modifier
  // bits × 256 + 0x800 with Alt.
  void (*keyEvent)(UINT msg, WPARAM wParam, LPARAM lParam, EtxtKeyEvent* out);
};
extern EtxtSeams etxtKeyEventSeam;
void etxtSeamsReset();
void etxtDefaultKeyEvent(UINT msg, WPARAM wParam, LPARAM lParam, EtxtKeyEvent* out);

enum EtxtMode : int32_t { kEtxtFocusAll = 0, kEtxtGiveUp = 2, kEtxtKeep = 3 };
void etxtActivate(EtxtCtl* c, int32_t mode);
void etxtSetBold(EtxtCtl* c, bool on);

// "aDialogActive" and "aDialogBold": push the item index and true, or false.
int etxtOpActive(void* dlg);
int etxtOpBold(void* dlg);

uint16_t etxtClass();
// Class "etxtctl", its type row "edittext", window class "labctl" and
// "aDialogActive".
void etxtInit();
void etxtExit();
