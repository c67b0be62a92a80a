// Dialogs: class "dialog" built by "aDialog" from a script dictionary whose
// integer keys 0 to 255 are items, each a control of a type in ctlTypeTbl.
// The dialog attaches itself to a program window, relays that window's
// messages to the controls that asked for their kind, runs control actions
// through the script procedure "aDialogExec", and makes every control store
// its state back into its item before the script reads the dialog.
//
// Controls that run script. A control's script may rebuild or delete its own
// item, destroy every control ("close") or drop the last reference to the
// dialog. So that the control can still return through its own code, the
// dialog is busy while any of its handlers runs (the relay, a broadcast,
// dlgExec, or a DlgBusy a control takes in its own window procedure): a busy
// dialog keeps a reference on itself and does not destroy controls at once.
// A control removed meanwhile leaves its slot at once but is sent 202 only
// when the outermost handler returns; until then its record and windows stay
// valid (its windows may already be gone when the dialog's window was
// destroyed, so 202 must check IsWindow). After running script a control
// touches its dialog, item dictionary or slot only when dlgCtlLive still
// finds it in its slot; its own record it may always finish with.
#pragma once

#include <cstdint>

#include "fe/obj.h"
#include "platform/win/user.h"
#include "ui/wind.h"

// Messages every control class answers.
constexpr int32_t kObjmCtlMessage = 200;  // message, wParam, lParam; non-zero: consumed
constexpr int32_t kObjmCtlCreate = 201;   // CtlCreateArgs*, sent to the class with no record
constexpr int32_t kObjmCtlDestroy = 202;
constexpr int32_t kObjmCtlLayout = 203;   // sub-code, a, b
constexpr int32_t kObjmCtlPlace = 204;    // window to follow, HWND* out
constexpr int32_t kObjmCtlRefresh = 205;
constexpr int32_t kObjmWinScroll = 222;   // dx, dy

enum CtlLayout : int32_t {
  kCtlStoreBack = 1,
  kCtlMove = 2,       // a, b: dx, dy
  kCtlFont = 3,
  kCtlCommit = 4,
  kCtlTakeFocus = 5,  // 0 when taken
  kCtlGiveFocus = 6,  // 1 when the control had it
};

// Bits of a type's code: the message kinds relayed to its controls.
enum CtlMask : uint16_t {
  kCtlActivate = 0x01,  // WM_ACTIVATE, WM_MDIACTIVATE
  kCtlCommand = 0x02,
  kCtlKeys = 0x04,      // WM_KEYDOWN other than Tab, WM_CHAR
  kCtlClose = 0x08,
  kCtlSize = 0x10,
  kCtlScroll = 0x20,    // WM_HSCROLL, WM_VSCROLL
  kCtlOwnerDraw = 0x40, // WM_DRAWITEM, WM_MEASUREITEM
  kCtlPaint = 0x80,     // WM_PAINT: drawn into the dialog's window, so redrawn with it
  kCtlTabStop = 0x1000,
  kCtlTabStop2 = 0x2000,
};

// A zero field takes the dialog's value.
struct UiFontSpec {
  uint16_t font;  // font-name index
  uint16_t size;  // points
  uint16_t style; // bit 0 bold
};

struct CtlSlot {
  void* ctl;  // the control record, null for an empty item
  uint16_t mask;
};

struct DlgRec {
  uint16_t cls;
  uint8_t ref;    // 255 is permanent
  uint8_t flags;  // bit 0: the active edit text has "return"
  FeObj dict;
  FeObj data;     // empty while unset
  HWND hwnd;
  int32_t xlate[2];
  int32_t count;  // one more than the highest item ever built
  uint32_t cap;
  Wind* wind;
  CtlSlot* slots;
  int32_t clip[4];  // the origin of item coordinates
  UiFontSpec font;
  // Handlers in progress, and the controls whose destruction waits for them.
  int32_t busy;
  void** dying;
  int32_t dyingCount;
  uint32_t dyingCap;
};

// The head of twelve of the thirteen control records; every record at least
// begins with its class index.
struct CtlHead {
  uint16_t cls;
  uint16_t flags;
  uint16_t item;
  DlgRec* dlg;
};

struct CtlCreateArgs {
  uint16_t cls;
  const FeObj* item;  // the item dictionary
  DlgRec* dlg;
  uint16_t index;
  CtlSlot* slot;      // the class stores its new record here
};

struct CtlTypeRow {
  uint16_t cls;
  char name[12];  // NUL-padded; twelve characters have no terminator
  uint16_t code;
};

// Appends a control type (a known name has its row replaced in place, so an
// init run again keeps one row per type).
void ctlTypeDef(const char* name, uint16_t cls, uint16_t code);
int32_t ctlTypeCount();
const CtlTypeRow* ctlTypeRow(int32_t index);

uint16_t dlgClass();

// The dialog busy for the life of the value (see the top of this file).
void dlgEnter(DlgRec* dlg);
void dlgLeave(DlgRec* dlg);
struct DlgBusy {
  explicit DlgBusy(DlgRec* d) : dlg(d) { dlgEnter(dlg); }
  ~DlgBusy() { dlgLeave(dlg); }
  DlgBusy(const DlgBusy&) = delete;
  DlgBusy& operator=(const DlgBusy&) = delete;
  DlgRec* dlg;
};
// Whether the control still stands in its item's slot.
bool dlgCtlLive(const DlgRec* dlg, int32_t index, const void* ctl);

// Runs the item's entry through "aDialogExec" as the current dialog and
// item; a missing item or entry gives the lookup's error and runs nothing.
int dlgExec(DlgRec* dlg, int32_t index, const char* entry);
// Sub-code 203 to every control in slot order; the item count.
int32_t dlgBroadcast(DlgRec* dlg, int32_t subCode, intptr_t a, intptr_t b);
// The next control-window id: 1 to 32767, then 0.
int32_t dlgNewCtlId();
// Adds or subtracts the clip origin while the dialog has a window.
void dlgToWindow(const DlgRec* dlg, int32_t* rect);
void dlgFromWindow(const DlgRec* dlg, int32_t* rect);
void uiOffsetRect(int32_t* rect, int32_t dx, int32_t dy);

// Builds (or empties) one item, answering what its control answered at
// creation; keys outside 0 to 255 are ignored.
int dlgSetItem(DlgRec* dlg, const FeObj* key, const FeObj* value);
// The item's control into its slot; the slot's mask is the type's code even
// when the class failed.
int ctlCreate(const FeObj* item, DlgRec* dlg, int32_t index);
int32_t dlgRelay(DlgRec* dlg, UINT msg, WPARAM wParam, LPARAM lParam);
void dlgTab(DlgRec* dlg);
// Puts the controls in the Z order after the window; the last one placed.
HWND dlgPlace(DlgRec* dlg, HWND after);
void dlgSync(DlgRec* dlg);
int dlgGet(DlgRec* dlg, const FeObj* key, FeObj* out);
int dlgPut(DlgRec* dlg, const FeObj* key, const FeObj* value);
int dlgPathPut(DlgRec* dlg, const FeObj* path, const FeObj* value);
void dlgDestroyControls(DlgRec* dlg);
void dlgRelease(DlgRec* dlg);

// The dialog and item set before the last action; null when none.
DlgRec* dlgCurrent(int32_t* item);

// Fonts and words shared by dialogs and controls.
int uiFontSpecPut(const FeObj* key, const FeObj* value, UiFontSpec* spec);
// A font string: dot-separated name, size digits, "b" bold, "n" plain.
void uiFontStringPut(const char* text, int32_t length, UiFontSpec* spec);
HFONT uiFontOf(const DlgRec* dlg, const UiFontSpec* spec);
int32_t uiStyleBits(const char* text, int32_t length);
int32_t uiJustifyCode(const char* text, int32_t length);

// Built-ins.
int dlgOpDialog(const FeObj* arg, void** out);
int dlgOpActParent(void* dlg);

// Class "dialog", its keys and built-ins. The control type table is left as
// it is: control inits that run earlier have their rows in it already.
void dlgInit();
