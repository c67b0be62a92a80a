// An edit text's action and "onkey" may rebuild or remove its own item: the
// field keeps its dialog busy while they run and afterwards touches its
// dialog or windows only while it is still attached.
#include "ui/etxtctl.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/dict.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "model/achkl.h"
#include "platform/win/controls.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_text.h"
#include "ui/ctlitem.h"
#include "ui/event.h"
#include "ui/uiutil.h"

namespace {

// Longest text, in bytes, that this file reads from or writes to a field; the local buffers hold
// one byte more for the terminator, and longer input is cut without an error.
constexpr int32_t kTextMax = 255;
constexpr uint16_t kTypeCode = kCtlTabStop | kCtlCommand | kCtlKeys;
constexpr char kLabelClass[] = "labctl";
constexpr char kOnKeyProp[] = "ONKEY";
constexpr char kSelectorProp[] = "P_SELECTOR";
constexpr char kOffsetProp[] = "P_OFFSET";
constexpr int32_t kLabelGap = 4;

enum Key : int32_t {
  kBbox = 1, kText, kJustify, kOutline, kReturn, kTbox, kActive, kSize, kStyle, kFont, kActionKey, kSel,
  kSelText, kCut, kCopy, kPaste, kAuto, kLabel, kImm, kDirty, kEnable, kOffset, kTab, kBold, kLoff,
  kEditType, kValue, kOnKeyKey, kDbox, kNoEdit,
};

// The type letters decide what applyKey finds in the AChklValue: "S" gives the characters in ptr
// and their length in number, "B" and "I" give number, "4i" and "2i" give integers at ptr, and "O"
// gives the object itself at ptr. Changing a letter here means changing the matching case there.
constexpr AChklDef kKeys[] = {
    {kBbox, "bbox", "4i"},        {kText, "text", "S"},         {kJustify, "justify", "S"},
    {kOutline, "outline", "B"},   {kReturn, "return", "B"},     {kTbox, "tbox", "4i"},
    {kActive, "active", "B"},     {kSize, "size", "I"},         {kStyle, "style", "S"},
    {kFont, "font", "P"},         {kActionKey, "action", "O"},  {kSel, "sel", "2i"},
    {kSelText, "seltext", "S"},   {kCut, "cut", "O"},           {kCopy, "copy", "O"},
    {kPaste, "paste", "O"},       {kAuto, "auto", "B"},         {kLabel, "label", "S"},
    {kImm, "imm", "B"},           {kDirty, "dirty", "B"},       {kEnable, "enable", "B"},
    {kOffset, "offset", "I"},     {kTab, "tab", "O"},           {kBold, "bold", "B"},
    {kLoff, "loff", "I"},         {kEditType, "edittype", "S"}, {kValue, "value", "O"},
    {kOnKeyKey, "onkey", "O"},    {kDbox, "dbox", "4i"},        {kNoEdit, "noedit", "B"},
    {0, nullptr, nullptr}};

// A key whose whole effect is one bit in the record. applyKey handles these before its switch, so
// they act the same at creation and later.
struct FlagKey {
  int32_t key;
  uint16_t flag;
};
constexpr FlagKey kFlagKeys[] = {{kReturn, kEtxtReturn}, {kAuto, kEtxtAuto}, {kImm, kEtxtImm}};

struct State {
  uint16_t cls = 0;
  AChklEntry* keys = nullptr;
  // The edit class's own procedure, saved when the first field is subclassed and then shared by
  // later fields through passOn.
  WNDPROC editProc = nullptr;
  std::vector<EtxtCtl*> all;  // every edit text, for their windows
};
State es;

// Create marks keys applied while create is still building the control: those that need the
// finished label, font or activation only leave their value in the record, and create acts on it
// afterwards. Update acts on the windows at once.
enum class Apply { Create, Update };

bool has(const EtxtCtl* c, uint16_t flag) { return (c->h.flags & flag) != 0; }
// Flag may be several bits joined with |, and all of them are set or cleared together. The test in
// has is different: with joined bits it is true when at least one is set.
void setFlag(EtxtCtl* c, uint16_t flag, bool on) {
  c->h.flags = static_cast<uint16_t>(on ? c->h.flags | flag : c->h.flags & ~flag);
}

// Answers null for a window whose record destroy has already taken out of the list, so messages
// that arrive while the window is being torn down find no record.
EtxtCtl* byWindow(HWND hwnd) {
  for (EtxtCtl* c : es.all)
    if (c->hwnd == hwnd) return c;
  return nullptr;
}

EtxtCtl* byId(uint32_t id) {
  for (EtxtCtl* c : es.all)
    if (c->id == id) return c;
  return nullptr;
}

// Relies on every control record beginning with its class index, so a slot of an unknown kind can
// be tested before it is cast.
bool isEtxt(const void* ctl) { return ctl && *static_cast<const uint16_t*>(ctl) == es.cls; }

// The dialog's first edit text, in slot order, that has the flag.
EtxtCtl* marked(const DlgRec* d, uint16_t flag) {
  for (int32_t i = 0; i < d->count; ++i)
    if (void* ctl = d->slots[i].ctl; isEtxt(ctl) && has(static_cast<EtxtCtl*>(ctl), flag))
      return static_cast<EtxtCtl*>(ctl);
  return nullptr;
}

// Bit 0 tells the dialog that its active edit text has "return"; it has to follow each change of
// the active field.
void setDlgReturn(DlgRec* d, bool on) {
  d->flags = static_cast<uint8_t>(on ? d->flags | 1 : d->flags & ~1);
}

std::string windowText(HWND hwnd) {
  char text[kTextMax + 1] = "";
  if (hwnd) GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

// The text is counted and need not be terminated, so it is copied and terminated here. A negative
// length counts as empty.
void setText(HWND hwnd, const char* text, int32_t length) {
  char buffer[kTextMax + 1];
  length = std::clamp(length, 0, kTextMax);
  if (length) std::memcpy(buffer, text, static_cast<size_t>(length));
  buffer[length] = '\0';
  if (hwnd) SetWindowTextA(hwnd, buffer);
}

// Stores the value under the control's item and then frees it whether or not the store worked, so
// callers hand over a fresh object and do not free it themselves.
void put(EtxtCtl* c, const char* key, FeObj* value) {
  uiSubDictPut(&c->h.dlg->dict, c->h.item, key, value);
  feFree(value);
}

void putBool(EtxtCtl* c, const char* key, bool on) {
  FeObj v;
  feMakeBool(&v, on);
  put(c, key, &v);
}

// The field's text read in its unit kind: "value" on success, "error".
void parseValue(EtxtCtl* c) {
  // On failure "value" keeps what it held before and only "error" changes, so a script should look
  // at "error" before it trusts "value".
  const std::string text = windowText(c->hwnd);
  FeObj v;
  const bool ok = unitStrToVal(c->editType, text.data(), static_cast<int32_t>(text.size()), &v) == 0;
  if (ok) put(c, "value", &v);
  putBool(c, "error", !ok);
}

// ---- The label window --------------------------------------------------------------------------

HFONT fontOf(const EtxtCtl* c) { return c->hfont ? c->hfont : uiFontOf(c->h.dlg, &c->font); }

// Measured in the field's window because labelBox runs before the label window exists. The font is
// the one paintLabel draws with, so the width fits the drawn text.
int32_t measure(const EtxtCtl* c) {
  HDC dc = GetDC(c->hwnd);
  if (!dc) return 0;
  HGDIOBJ old = SelectObject(dc, fontOf(c));
  SIZE size{};
  GetTextExtentPoint32A(dc, c->labelText, c->labelLength, &size);
  SelectObject(dc, old);
  ReleaseDC(c->hwnd, dc);
  return size.cx;
}

// Derives the label window's rectangle from the field's. With field 100 50 200 70, margin 3 and
// text 40 wide, labelWidth is 40 + 3 + 4 = 47 and the left edge 100 - 47 - 1 = 52; an outline
// widens all sides by the margin, giving 49 47 203 73. The label window therefore also lies around
// the field, which lets it draw the frame.
void labelBox(EtxtCtl* c) {
  uiRectCopy(c->field, c->label);
  if (c->labelLength > 0) {
    c->labelWidth = static_cast<uint16_t>(measure(c) + c->margin + kLabelGap);
    c->label[0] = c->field[0] - c->labelWidth - 1;
  } else {
    c->labelWidth = 0;
  }
  if (has(c, kEtxtOutline)) {
    c->label[0] -= c->margin;
    c->label[1] -= c->margin;
    c->label[2] += c->margin;
    c->label[3] += c->margin;
  }
}

// Rebuilds the window from scratch whenever the outline or the text changes; with neither there is
// no label window. It is given the field's own id, so its notices reach relayed as coming from the
// same control.
void makeLabel(EtxtCtl* c) {
  if (c->labWnd && IsWindow(c->labWnd)) DestroyWindow(c->labWnd);
  c->labWnd = HWND{};
  if (!has(c, kEtxtOutline) && c->labelLength == 0) return;
  labelBox(c);
  c->labWnd = windCreateControl(c->h.dlg->wind, kLabelClass, WS_CLIPSIBLINGS, "", c->label, c->id);
  if (!c->labWnd) return;
  // Set only after the window exists, so messages sent during its creation find a null record;
  // labWndProc allows for that.
  SetWindowLongPtrA(c->labWnd, 0, reinterpret_cast<LONG_PTR>(c));
  if (c->hwnd) uiSetZOrder(c->labWnd, c->hwnd);
  ShowWindow(c->labWnd, SW_SHOWNA);
}

void repaintLabel(const EtxtCtl* c) {
  // The erase flag matters: paintLabel inverts the bold label, so a repaint over an unerased
  // background would start from the wrong pixels.
  if (c->labWnd) InvalidateRect(c->labWnd, nullptr, TRUE);
}

void paintLabel(HWND hwnd, const EtxtCtl* c) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r{};
  GetClientRect(hwnd, &r);
  // Still set because labWndProc answers 0 to WM_ERASEBKGND, which leaves the erasing to this
  // function. The parent's class brush makes the label blend into the dialog's background.
  if (ps.fErase) {
    HWND parent = GetParent(hwnd);
    const auto brush = parent ? GetClassLongPtrA(parent, GCLP_HBRBACKGROUND) : 0;
    FillRect(dc, &r, brush ? HBRUSH{static_cast<uint32_t>(brush)} : GetSysColorBrush(COLOR_WINDOW));
  }
  if (c && has(c, kEtxtOutline)) {
    // Left edge of the frame, just past the label text. For labelWidth 47 it is 48; in a window
    // whose left edge is 49 that is 97, the margin of 3 to the left of a field at 100.
    const int32_t l = c->labelLength > 0 ? c->labelWidth + 1 : 0;
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, l, 0, nullptr);
    LineTo(dc, r.right - 1, 0);
    LineTo(dc, r.right - 1, r.bottom - 1);
    LineTo(dc, l, r.bottom - 1);
    LineTo(dc, l, 0);
    SelectObject(dc, old);
    DeleteObject(pen);
    // FillRect leaves out the right and bottom edges, so these bounds fill up to the one-pixel
    // frame without covering it.
    RECT inside{l + 1, 1, r.right - 1, r.bottom - 1};
    FillRect(dc, &inside, GetSysColorBrush(COLOR_WINDOW));
  }
  if (c && c->labelLength > 0) {
    HGDIOBJ old = SelectObject(dc, fontOf(c));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    RECT t{c->margin, c->margin, c->margin + c->labelWidth, r.bottom - c->margin};
    DrawTextA(dc, c->labelText, c->labelLength, &t, 0);
    SelectObject(dc, old);
    if (has(c, kEtxtBold)) {
      // Leaves the gap out of the highlight: with margin 3 and labelWidth 47 it runs from 3 to 46,
      // the 40 pixels of text and one margin after it.
      RECT b{c->margin, c->margin, c->margin + c->labelWidth - kLabelGap, r.bottom - c->margin};
      InvertRect(dc, &b);
    }
  }
  EndPaint(hwnd, &ps);
}

// Packs id and code as an ordinary control notification, which relayed takes apart again with
// LOWORD and HIWORD. A posted notice is handled after the calling window procedure has returned, a
// sent one before this function returns, so after sending the caller must expect its window to be
// gone.
void notifyParent(HWND from, uint16_t id, WORD code, bool post) {
  HWND parent = GetParent(from);
  if (!parent) return;
  const WPARAM w = MAKEWPARAM(id, code);
  if (post) PostMessageA(parent, WM_COMMAND, w, static_cast<LPARAM>(from.v));
  else SendMessageA(parent, WM_COMMAND, w, static_cast<LPARAM>(from.v));
}

LRESULT CALLBACK labWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* c = reinterpret_cast<EtxtCtl*>(GetWindowLongPtrA(hwnd, 0));
  switch (msg) {
    case WM_ERASEBKGND: return 0;  // painted with the frame
    case WM_PAINT: paintLabel(hwnd, c); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      if (c) notifyParent(hwnd, c->id, kEtxtLabelClick, true);
      return 0;
    case WM_SETFOCUS:
      if (c) notifyParent(hwnd, c->id, kEtxtFocus, true);
      return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

// ---- The field window --------------------------------------------------------------------------

LRESULT passOn(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return es.editProc ? CallWindowProcA(es.editProc, hwnd, msg, wParam, lParam)
                     : DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Turns a key message into two operands, the key code and a one-character string on top of it, and
// runs the item's "onkey". The record is found through the id kept in the window property; when no
// record has that id, nothing is run.
void onKey(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  EtxtKeyEvent e{};
  etxtKeyEventSeam.keyEvent(msg, wParam, lParam, &e);
  if (e.kind != 3) return;
  EtxtCtl* c = byId(static_cast<uint32_t>(GetPropA(hwnd, kSelectorProp).v));
  if (!c) return;
  FeObj code, ch;
  // Modifiers go in the high 16 bits and the key word in the low 16: modifiers 2 with key 65 give
  // 2 * 65536 + 65 = 131137.
  feMakeInt(&code, static_cast<int32_t>((static_cast<uint32_t>(e.modifiers) << 16) | e.key));
  if (feMakeString(&ch, &e.ch, 1) != 0) return;
  fePushFree(&feOperandStack, &code);
  if (fePushFree(&feOperandStack, &ch) != 0) {
    feFree(&ch);
    return;
  }
  // The value holds its own copy of the dialog pointer, so leaving the busy state needs nothing
  // from the record after the script has run.
  DlgBusy busy(c->h.dlg);
  dlgExec(c->h.dlg, c->h.item, "onkey");
}

// Keys that belong to the dialog rather than to the text. Their WM_KEYDOWN goes to the parent and
// their WM_CHAR is dropped, since a single-line edit would beep at it.
bool dialogKey(WPARAM key) { return key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE; }

LRESULT CALLBACK etxtWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Asked of the window and not of the record, so the answer still holds in WM_DESTROY, when
  // destroy has already removed the record from the list.
  const bool hasOnKey = GetPropA(hwnd, kOnKeyProp).v != 0;
  switch (msg) {
    case WM_DESTROY:
      if (hasOnKey) {
        RemovePropA(hwnd, kOnKeyProp);
        RemovePropA(hwnd, kSelectorProp);
        RemovePropA(hwnd, kOffsetProp);
      }
      return passOn(hwnd, msg, wParam, lParam);
    case WM_SETFOCUS:
      // Sent, so the dialog has made this field the active one before the edit procedure sees the
      // focus. Handling it can run other controls' code, hence the IsWindow test that follows.
      if (EtxtCtl* c = byWindow(hwnd)) notifyParent(hwnd, c->id, kEtxtFocus, false);
      if (!IsWindow(hwnd)) return 0;
      return passOn(hwnd, msg, wParam, lParam);
    case WM_KEYDOWN:
      if (dialogKey(wParam)) {
        if (HWND parent = GetParent(hwnd)) SendMessageA(parent, WM_KEYDOWN, wParam, lParam);
        return 0;
      }
      // With "onkey" the edit procedure does not see the key at all: nothing is typed unless the
      // script puts it there.
      if (hasOnKey) {
        onKey(hwnd, msg, wParam, lParam);
        return 0;
      }
      return passOn(hwnd, msg, wParam, lParam);
    case WM_CHAR:
      if (dialogKey(wParam)) return 0;
      if (hasOnKey) {
        onKey(hwnd, msg, wParam, lParam);
        return 0;
      }
      return passOn(hwnd, msg, wParam, lParam);
    case WM_SETTEXT: {
      const LRESULT r = passOn(hwnd, msg, wParam, lParam);
      // Shown at once (a tracking loop runs no paints), but after what of
      // the dialog waits to be painted: its background would cover the text.
      if (IsWindow(hwnd)) {
        if (HWND parent = GetParent(hwnd)) UpdateWindow(parent);
        UpdateWindow(hwnd);
      }
      return r;
    }
    default: return passOn(hwnd, msg, wParam, lParam);
  }
}

// ---- Keys --------------------------------------------------------------------------------------

void moveBy(EtxtCtl* c, int32_t dx, int32_t dy) {
  uiOffsetRect(c->field, dx, dy);
  if (c->hwnd) uiMoveWindow(c->hwnd, c->field);
  if (has(c, kEtxtOutline) || c->labelLength > 0) {
    uiOffsetRect(c->label, dx, dy);
    if (c->labWnd) uiMoveWindow(c->labWnd, c->label);
  }
}

// Keeps two copies: given in item coordinates, which storeBack returns to the script, and field in
// window coordinates. With a clip origin of 10 20, the box 5 5 105 25 gives the field 15 25 115
// 45. At creation it stops there, because the windows do not exist yet.
void setBox(EtxtCtl* c, const int32_t* box, Apply when) {
  uiRectCopy(box, c->given);
  uiRectCopy(box, c->field);
  dlgToWindow(c->h.dlg, c->field);
  if (when == Apply::Create) return;
  if (c->hwnd) uiMoveWindow(c->hwnd, c->field);
  if (has(c, kEtxtOutline) || c->labelLength > 0) {
    labelBox(c);
    if (c->labWnd) uiMoveWindow(c->labWnd, c->label);
  }
}

void setLabel(EtxtCtl* c, const char* text, int32_t length) {
  uFree(&c->labelText);
  c->labelLength = 0;
  if (length <= 0) return;
  uAllocT(&c->labelText, nullptr, static_cast<uint32_t>(length) + 1);
  std::memcpy(c->labelText, text, static_cast<size_t>(length));
  c->labelText[length] = '\0';
  c->labelLength = length;
}

// Shows a "value" as text in the field's unit kind; without an "edittype" it does nothing. When
// the conversion fails the field keeps its text and "error" becomes true.
void formatValue(EtxtCtl* c, const FeObj* value) {
  if (!c->editType[0]) return;
  char* text = nullptr;
  int32_t length = 0;
  const bool ok = unitValToStr(c->editType, value, &text, &length) == 0;
  if (ok) setText(c->hwnd, text, length);
  uFree(&text);
  putBool(c, "error", !ok);
}

int applyKey(EtxtCtl* c, const FeObj* key, const FeObj* value, Apply when) {
  AChklValue rec;
  const int id = uiAChkl(es.keys, key, value, &rec);
  // No row of the table took the key: it is passed over without an error.
  if (id == 0) return 0;
  for (const FlagKey& f : kFlagKeys)
    if (f.key == id) {
      setFlag(c, f.flag, rec.number != 0);
      return 0;
    }
  const bool update = when == Apply::Update;
  const auto* text = static_cast<const char*>(rec.ptr);
  const auto* obj = static_cast<const FeObj*>(rec.ptr);
  switch (id) {
    case kBbox:
    case kDbox: {
      // Once a "dbox" has placed the field, "bbox" is ignored, so the order of the two in the
      // dictionary makes no difference.
      if (id == kBbox && has(c, kEtxtDbox)) return 0;
      int32_t box[4];
      // Works on a copy because uiDlgToPixels converts in place.
      uiRectCopy(static_cast<int32_t*>(rec.ptr), box);
      if (id == kDbox) uiDlgToPixels(box);
      setBox(c, box, when);
      return 0;
    }
    case kText:
      // Nothing to do at creation: create has already given the text to the new window.
      if (update) setText(c->hwnd, text, rec.number);
      return 0;
    case kOutline:
      setFlag(c, kEtxtOutline, rec.number != 0);
      if (update) makeLabel(c);
      return 0;
    case kLabel:
      setLabel(c, text, rec.number);
      if (update) makeLabel(c);
      return 0;
    case kOnKeyKey: setFlag(c, kEtxtOnKey, !feIs(obj, FeType::Null)); return 0;
    case kActionKey: setFlag(c, kEtxtAction, !feIs(obj, FeType::Null)); return 0;
    case kActive:
      setFlag(c, kEtxtActive, rec.number != 0);
      if (update) {
        // The flag as the script gave it must not keep activation from
        // clearing the other fields.
        setFlag(c, kEtxtActive, false);
        etxtActivate(c, rec.number ? kEtxtFocusAll : kEtxtGiveUp);
      }
      return 0;
    case kSize:
    case kStyle:
    case kFont: return uiFontSpecPut(key, value, &c->font);
    case kSel: {
      const auto* at = static_cast<const int32_t*>(rec.ptr);
      if (c->hwnd) SendMessageA(c->hwnd, EM_SETSEL, static_cast<WPARAM>(at[0]), at[1]);
      return 0;
    }
    case kSelText:
      if (c->hwnd) {
        char buffer[kTextMax + 1];
        const int32_t n = std::clamp(rec.number, 0, kTextMax);
        if (n) std::memcpy(buffer, text, static_cast<size_t>(n));
        buffer[n] = '\0';
        SendMessageA(c->hwnd, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(buffer));
      }
      return 0;
    case kCut:
    case kCopy:
    case kPaste:
      if (c->hwnd) SendMessageA(c->hwnd, id == kCut ? WM_CUT : id == kCopy ? WM_COPY : WM_PASTE, 0, 0);
      return 0;
    case kDirty:
      // Also marks the record changed, or storeBack would return early and the item would not get
      // the new state.
      setFlag(c, kEtxtDirty, rec.number != 0);
      setFlag(c, kEtxtChanged, true);
      return 0;
    case kEnable:
      setFlag(c, kEtxtEnabled, rec.number != 0);
      if (c->hwnd) EnableWindow(c->hwnd, rec.number ? TRUE : FALSE);
      return 0;
    case kOffset: c->margin = static_cast<uint16_t>(rec.number); return 0;
    case kBold: etxtSetBold(c, rec.number != 0); return 0;
    case kEditType: {
      const int32_t n = std::clamp(rec.number, 0, 8);
      // Cleared first so that a shorter kind leaves no characters of a longer one behind.
      std::memset(c->editType, 0, sizeof c->editType);
      std::memcpy(c->editType, text, static_cast<size_t>(n));
      return 0;
    }
    case kNoEdit:
      setFlag(c, kEtxtNoEdit, rec.number != 0);
      if (update && c->hwnd) SendMessageA(c->hwnd, EM_SETREADONLY, rec.number ? TRUE : FALSE, 0);
      return 0;
    case kValue: formatValue(c, obj); return 0;
    default: return 0;  // "justify", "tbox", "tab", "loff"
  }
}

// Applying a key keeps "dirty" as it was: the field's change notices that a
// put of "text" or "value" causes are not typing.
int applyKeepingDirty(EtxtCtl* c, const FeObj* key, const FeObj* value, Apply when) {
  const bool dirty = has(c, kEtxtDirty);
  const int rc = applyKey(c, key, value, when);
  AChklValue rec;
  // A put of "dirty" itself is the one that has to stand, so the old state is not restored over
  // it.
  if (uiAIdl(es.keys, key, &rec) != kDirty) setFlag(c, kEtxtDirty, dirty);
  return rc;
}

// ---- The record --------------------------------------------------------------------------------

int create(const CtlCreateArgs* args) {
  EtxtCtl* c = nullptr;
  uAllocT(&c, nullptr, 1);
  c->h.cls = args->cls;
  // Defaults for keys the item leaves out: enabled, automatic and outlined. Keys that are present
  // overwrite them in the pass below.
  c->h.flags = kEtxtEnabled | kEtxtAuto | kEtxtOutline;
  c->h.item = args->index;
  c->h.dlg = args->dlg;
  c->margin = 3;
  c->id = static_cast<uint16_t>(dlgNewCtlId());
  es.all.push_back(c);
  // The slot is filled before any key is applied, because activation and bold look for edit texts
  // through the dialog's slots.
  args->slot->ctl = c;

  AChklValue rec;
  if (uiADictChkl(es.keys, args->item, kDbox, &rec) == kDbox) {
    int32_t box[4];
    uiRectCopy(static_cast<int32_t*>(rec.ptr), box);
    uiDlgToPixels(box);
    setBox(c, box, Apply::Create);
    c->h.flags |= kEtxtDbox;
  } else if (uiADictChkl(es.keys, args->item, kBbox, &rec) == kBbox) {
    setBox(c, static_cast<int32_t*>(rec.ptr), Apply::Create);
  }
  char text[kTextMax + 1] = "";
  if (uiADictChkl(es.keys, args->item, kText, &rec) == kText) {
    const int32_t n = std::clamp(rec.number, 0, kTextMax);
    if (n) std::memcpy(text, rec.ptr, static_cast<size_t>(n));
    text[n] = '\0';
  }
  FeObj onkey;
  if (feDictGetName(args->item, "onkey", &onkey) == 0) {
    setFlag(c, kEtxtOnKey, !feIs(&onkey, FeType::Null));
    feFree(&onkey);
  }
  // Read before the pass over all keys, since "value" can come before "edittype" there and
  // formatValue does nothing without a kind.
  if (uiADictChkl(es.keys, args->item, kEditType, &rec) == kEditType)
    std::memcpy(c->editType, rec.ptr, static_cast<size_t>(std::clamp(rec.number, 0, 8)));

  c->hwnd = windCreateControl(c->h.dlg->wind, "edit", WS_CLIPSIBLINGS | WS_TABSTOP | ES_AUTOHSCROLL, text,
                              c->field, c->id);
  if (c->hwnd) {
    auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(c->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&etxtWndProc)));
    if (!es.editProc) es.editProc = previous;
    if (has(c, kEtxtOnKey)) {
      SetPropA(c->hwnd, kOnKeyProp, HANDLE{1});
      SetPropA(c->hwnd, kSelectorProp, HANDLE{c->id});
    }
  }
  uiDictForAll(
      args->item,
      [](void* data, const FeObj* key, const FeObj* value, intptr_t) {
        return applyKey(static_cast<EtxtCtl*>(data), key, value, Apply::Create);
      },
      c, 0);
  // Has to come after the pass, which may bring "font", "size" and "style" in any order, and
  // before makeLabel, which measures the label in this font.
  c->hfont = uiFontOf(c->h.dlg, &c->font);
  if (c->hwnd && c->hfont) SendMessageA(c->hwnd, WM_SETFONT, static_cast<WPARAM>(c->hfont.v), FALSE);
  if (has(c, kEtxtOutline) || c->labelLength > 0) makeLabel(c);
  if (c->hwnd && has(c, kEtxtNoEdit)) SendMessageA(c->hwnd, EM_SETREADONLY, TRUE, 0);
  if (has(c, kEtxtActive)) {
    // Cleared so that etxtActivate treats the field as newly activated and asks the other controls
    // to give up the focus; with the flag still set it would take the field for the active one and
    // skip that.
    setFlag(c, kEtxtActive, false);
    etxtActivate(c, kEtxtFocusAll);
  }
  if (c->hwnd) ShowWindow(c->hwnd, SW_SHOWNA);
  // The steps above may have raised change notices, which are not typing. Marking the record
  // changed makes the first storeBack write the full state into the item.
  setFlag(c, kEtxtDirty, false);
  setFlag(c, kEtxtChanged, true);
  return 0;
}

// The record leaves the list and the label window forgets it before either window is destroyed, so
// messages sent during the destruction cannot reach a record about to be freed.
void destroy(EtxtCtl* c) {
  std::erase(es.all, c);
  if (c->labWnd && IsWindow(c->labWnd)) {
    SetWindowLongPtrA(c->labWnd, 0, 0);
    DestroyWindow(c->labWnd);
  }
  if (c->hwnd && IsWindow(c->hwnd)) DestroyWindow(c->hwnd);
  uFree(&c->labelText);
  uFree(&c);
}

// Typed text is committed: the value read, the action run.
void commit(EtxtCtl* c) {
  if (!has(c, kEtxtDirty)) return;
  if (c->editType[0]) parseValue(c);
  // Cleared before the action runs, so a commit started from inside the action finds nothing to
  // do. The action may remove this control, which is why running it is the last step.
  setFlag(c, kEtxtDirty, false);
  setFlag(c, kEtxtChanged, true);
  dlgExec(c->h.dlg, c->h.item, "action");
}

// Handles a message the dialog relays. Keys are ignored unless this field has the focus. A command
// with the field's own id is consumed with 1; other messages answer 0, though they still mark the
// state as possibly changed, because typing or clicking may have altered the text or selection.
int32_t relayed(EtxtCtl* c, UINT msg, WPARAM wParam) {
  if ((msg == WM_KEYDOWN || msg == WM_CHAR) && GetFocus() != c->hwnd) return 0;
  if (msg != WM_COMMAND || LOWORD(wParam) != c->id) {
    setFlag(c, kEtxtChanged, true);
    return 0;
  }
  switch (HIWORD(wParam)) {
    case EN_CHANGE:
      setFlag(c, kEtxtDirty | kEtxtChanged, true);
      // With "imm" the action runs on each change notice, not only on commit. "dirty" stays set,
      // so a later commit still runs the action once more.
      if (has(c, kEtxtAction) && has(c, kEtxtImm)) dlgExec(c->h.dlg, c->h.item, "action");
      break;
    case kEtxtLabelClick:
      if (!has(c, kEtxtNoEdit)) etxtActivate(c, kEtxtFocusAll);
      break;
    // The focus has already arrived here, so the mode that leaves focus and selection alone is
    // used.
    case kEtxtFocus: etxtActivate(c, kEtxtKeep); break;
    default: break;
  }
  return 1;
}

// Writes the live state into the item, but only after something has marked it changed. The value
// is parsed here too while typing is uncommitted, yet "dirty" is left set, so reading the dialog
// does not count as a commit. Without a window the text is empty and "sel" is 0 0.
void storeBack(EtxtCtl* c) {
  if (!has(c, kEtxtChanged)) return;
  setFlag(c, kEtxtChanged, false);
  FeObj v;
  if (uiRectToArray(&v, c->given) == 0) put(c, "bbox", &v);
  const std::string text = windowText(c->hwnd);
  if (feMakeString(&v, text.data(), static_cast<int32_t>(text.size())) == 0) put(c, "text", &v);
  if (has(c, kEtxtDirty) && c->editType[0]) parseValue(c);
  putBool(c, "active", c->hwnd && GetFocus() == c->hwnd);
  putBool(c, "dirty", has(c, kEtxtDirty));
  DWORD start = 0, end = 0;
  if (c->hwnd)
    SendMessageA(c->hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  FeObj sel[2];
  feMakeInt(&sel[0], static_cast<int32_t>(start & 0xFFFF));
  feMakeInt(&sel[1], static_cast<int32_t>(end & 0xFFFF));
  if (feMakeArray(&v, sel, 2) == 0) put(c, "sel", &v);
}

int32_t layout(EtxtCtl* c, int32_t sub, intptr_t a, intptr_t b) {
  switch (sub) {
    case kCtlStoreBack: storeBack(c); return 0;
    case kCtlMove: moveBy(c, static_cast<int32_t>(a), static_cast<int32_t>(b)); return 0;
    case kCtlCommit: commit(c); return 0;
    case kCtlTakeFocus:
      // A disabled or read-only field refuses the focus; any answer but 0 means it was not taken.
      if (!has(c, kEtxtEnabled) || has(c, kEtxtNoEdit)) return -1;
      etxtActivate(c, kEtxtFocusAll);
      return 0;
    case kCtlGiveFocus:
      if (!has(c, kEtxtActive) && !has(c, kEtxtBold)) return 0;
      etxtActivate(c, kEtxtGiveUp);
      return 1;
    default: return 0;
  }
}

// The class's single entry point. For creation there is no record yet, so c must not be used in
// that case.
int32_t method(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t cc) {
  auto* c = static_cast<EtxtCtl*>(rec);
  switch (msg) {
    case kObjmCtlCreate: return create(reinterpret_cast<const CtlCreateArgs*>(a));
    case kObjmCtlDestroy: destroy(c); return 0;
    case kObjmCtlMessage: return relayed(c, static_cast<UINT>(a), static_cast<WPARAM>(b));
    case kObjmCtlLayout: return layout(c, static_cast<int32_t>(a), b, cc);
    case kObjmCtlPlace: return ctlPlace(c->hwnd, a, b, c->labWnd);
    case objmFeAPut: {
      const auto* path = reinterpret_cast<const FeObj*>(a);
      // The path holds the item and then the key: for item 3 and "text", element 1 is "text". A
      // longer path is a length error, since no key here has parts to reach into; a shorter one
      // names no key and is ignored.
      if (feArrayLength(path) > 2) return FE_LENGTHCHECK;
      if (feArrayLength(path) < 2) return 0;
      return applyKeepingDirty(c, feArrayAt(path, 1), reinterpret_cast<const FeObj*>(b), Apply::Update);
    }
    default: return objMeth(objClassParent(es.cls), msg, rec, a, b, cc);
  }
}

// Leaves the item number with true on top, or false alone when no field has the flag, so a script
// must test the boolean before it takes a number.
int pushMarked(void* dlg, uint16_t flag) {
  FeObj v;
  if (const EtxtCtl* c = marked(static_cast<DlgRec*>(dlg), flag)) {
    feMakeInt(&v, c->h.item);
    if (int rc = fePushFree(&feOperandStack, &v)) return rc;
    feMakeBool(&v, 1);
  } else {
    feMakeBool(&v, 0);
  }
  return fePushFree(&feOperandStack, &v);
}

}  // namespace

EtxtSeams etxtKeyEventSeam = {.keyEvent = etxtDefaultKeyEvent};
void etxtSeamsReset() { etxtKeyEventSeam = EtxtSeams{.keyEvent = etxtDefaultKeyEvent}; }

void etxtDefaultKeyEvent(UINT msg, WPARAM wParam, LPARAM lParam, EtxtKeyEvent* out) {
  *out = EtxtKeyEvent{};
  const bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
  if (!down && msg != WM_CHAR) return;
  if (down && (wParam == VK_SHIFT || wParam == VK_CONTROL || wParam == VK_MENU)) return;
  const int32_t mods = uiEventModifiers();
  // Return and newline get a kind of their own, and onKey runs only for kind 3, so they do not
  // start "onkey".
  out->kind = wParam == VK_RETURN || wParam == '\n' ? 19 : 3;
  out->modifiers = static_cast<uint16_t>(mods);
  // For WM_KEYDOWN this is the low byte of the virtual key, not a typed character; only WM_CHAR
  // gives the character itself.
  out->ch = static_cast<char>(wParam & 0xFF);
  out->key = uiKeyWord(wParam, lParam, down, mods);
}

// Keeps at most one edit text active in a dialog. Giving up returns the focus to the parent and
// clears the flag. Otherwise the bold field is cleared, the previous active field gives up, the
// other controls are asked to release the focus, and only then is this one marked. A disabled
// field is left as it is.
void etxtActivate(EtxtCtl* c, int32_t mode) {
  DlgRec* d = c->h.dlg;
  if (mode == kEtxtGiveUp) {
    if (c->hwnd && GetFocus() == c->hwnd)
      if (HWND parent = GetParent(c->hwnd)) SetFocus(parent);
    if (has(c, kEtxtActive)) {
      setFlag(c, kEtxtActive, false);
      setDlgReturn(d, false);
      setFlag(c, kEtxtChanged, true);
    }
    return;
  }
  if (!has(c, kEtxtEnabled)) return;
  if (EtxtCtl* bold = marked(d, kEtxtBold)) {
    setFlag(bold, kEtxtBold, false);
    repaintLabel(bold);
  }
  EtxtCtl* active = marked(d, kEtxtActive);
  if (active && active != c) etxtActivate(active, kEtxtGiveUp);
  if (active != c) dlgBroadcast(d, kCtlGiveFocus, 0, 0);
  if (mode == kEtxtFocusAll && c->hwnd) {
    // SetFocus sends WM_SETFOCUS at once, which comes back through the dialog and relayed into
    // this function with kEtxtKeep. That inner call does not set the focus, so the recursion ends
    // there, and the flags set below merely repeat what it did.
    SetFocus(c->hwnd);
    // The end lies beyond kTextMax, so text of that length is selected whole.
    SendMessageA(c->hwnd, EM_SETSEL, 0, 32767);
  }
  setFlag(c, kEtxtActive | kEtxtChanged, true);
  setDlgReturn(d, has(c, kEtxtReturn));
}

// Keeps at most one bold label in the dialog: turning one on first turns off and repaints the old
// one. Before the label window exists only the flag changes, and makeLabel's window is drawn with
// it.
void etxtSetBold(EtxtCtl* c, bool on) {
  if (on && !has(c, kEtxtBold)) {
    if (EtxtCtl* bold = marked(c->h.dlg, kEtxtBold)) {
      setFlag(bold, kEtxtBold, false);
      repaintLabel(bold);
    }
    setFlag(c, kEtxtBold, true);
  } else if (!on) {
    setFlag(c, kEtxtBold, false);
  }
  repaintLabel(c);
}

int etxtOpActive(void* dlg) { return pushMarked(dlg, kEtxtActive); }
int etxtOpBold(void* dlg) { return pushMarked(dlg, kEtxtBold); }

uint16_t etxtClass() { return es.cls; }

void etxtInit() {
  es.cls = objClassDefD("etxtctl", 0, method);
  // Frees an earlier table first, so that running the init again does not leave the old one
  // behind.
  uiAChklFree(&es.keys);
  uiDefAChkl(&es.keys, kKeys);
  WNDCLASSA wc{};
  // Without this style Windows would not send the double-click messages labWndProc treats as
  // clicks.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &labWndProc;
  wc.cbWndExtra = 4;
  wc.hCursor = LoadCursorA(HINSTANCE{}, IDC_ARROW);
  wc.lpszClassName = kLabelClass;
  if (windFrameSeams.instance) wc.hInstance = windFrameSeams.instance();
  if (windFrameSeams.registerClass) windFrameSeams.registerClass(&wc, 3);
  else RegisterClassA(&wc);
  // Ties the item type "edittext" to this class, so a dialog can build such items only after this
  // has run.
  ctlTypeDef("edittext", es.cls, kTypeCode);
  feInstallOpDS<etxtOpActive>("aDialogActive", "!Q");
}

void etxtExit() {
  UnregisterClassA(kLabelClass, windFrameSeams.instance ? windFrameSeams.instance() : HINSTANCE{});
  uiAChklFree(&es.keys);
  // Drops the pointers only; the records themselves are freed by destroy.
  es.all = {};
}
