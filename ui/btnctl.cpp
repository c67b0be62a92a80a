/*
 * Turns dialog items into system push buttons and their presses into scripts run through the
 * dialog. The window procedures post dialog keys and presses to the parent window; what the dialog
 * passes back reaches the record through method, which leads to message and command. Item keys
 * take one path, applyKey, whether they come at creation or by a later put. The class number, key
 * table and system window procedure in bs are shared by the buttons, so buttonInit has to run
 * before the first create.
 */
#include "ui/btnctl.h"

#include <cstring>

#include "base/alloc.h"
#include "fe/class.h"
#include "model/achkl.h"
#include "platform/win/controls.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_text.h"
#include "ui/ctlitem.h"
#include "ui/uiutil.h"
#include "gx/gx.h"

const uint16_t kBtnPopupMark[8] = {14, 6, 0xFFE0, 0x7FC0, 0x3F80, 0x1F00, 0x0E00, 0x0400};

namespace {

enum BtnKey : int32_t {
  kKeyBbox = 1,
  kKeyText = 2,
  kKeyEnable = 3,
  kKeyHilite = 4,
  kKeySize = 5,
  kKeyFont = 6,
  kKeyStyle = 7,
  kKeyDefault = 8,
  kKeyCancel = 9,
  kKeySquare = 10,
  kKeyShadow = 11,
  kKeyTransparent = 12,
  kKeyDbox = 13,
  kKeyLabel = 14,
  kKeyPopup = 15,
  kKeyTabable = 16,
};

constexpr AChklDef kKeys[] = {
    {kKeyDbox, "dbox", "4i"},     {kKeyBbox, "bbox", "4i"},       {kKeyText, "text", "C"},
    {kKeyEnable, "enable", "B"},  {kKeyHilite, "hilite", "B"},    {kKeyDefault, "default", "B"},
    {kKeyCancel, "cancel", "B"},  {kKeySize, "size", "I"},        {kKeyFont, "font", "P"},
    {kKeyStyle, "style", "S"},    {kKeySquare, "square", "B"},    {kKeyShadow, "shadow", "B"},
    {kKeyTransparent, "transparent", "B"}, {kKeyLabel, "label", "S"}, {kKeyPopup, "popup", "B"},
    {kKeyTabable, "tabable", "B"}, {0, nullptr, nullptr}};

constexpr uint16_t kInitialFlags = kBtnEnabled | kBtnTransparent;
// No tab stop: Tab traversal never offers a button the focus.
constexpr uint16_t kCode = kCtlCommand | kCtlKeys | kCtlOwnerDraw;
// Limits the caption of an owner-drawn button: the buffer in draw has 32 bytes, so a 40-character
// text is painted as its first 31, while the window keeps the whole.
constexpr int32_t kDrawTextMax = 31;

// One copy serves every button. ctlSubclass fills button in create, and plainProc hands on to it
// whatever it does not answer itself.
struct BtnState {
  uint16_t cls = 0;
  AChklEntry* keys = nullptr;
  WNDPROC button = nullptr;
};
BtnState bs;

void setFlag(BtnCtl* c, uint16_t flag, bool on) { ctlSetFlag(&c->h, flag, on); }
bool has(const BtnCtl* c, uint16_t flag) { return ctlHas(&c->h, flag); }
bool ownerDrawn(const BtnCtl* c) { return has(c, kBtnSquare | kBtnShadow); }

// The default button stands one pixel proud of its box on every side.
void place(const BtnCtl* c) {
  if (!c->hwnd) return;
  int32_t r[4];
  // A copy grows, so c->box stays the plain box that is stored back: 10 10 90 30 gives a window at
  // 9 9 91 31, however often it is placed.
  uiRectCopy(c->box, r);
  if (has(c, kBtnDefault)) {
    r[0] -= 1, r[1] -= 1, r[2] += 1, r[3] += 1;
  }
  uiMoveWindow(c->hwnd, r);
}

void setStyle(const BtnCtl* c, DWORD style) {
  if (c->hwnd) SendMessageA(c->hwnd, BM_SETSTYLE, style, TRUE);
}

bool dialogKey(WPARAM key) { return key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE; }

// Keys the dialog answers go to it; a press is posted before the button
// tracks the mouse, with the button's handle so it reaches the dialog.
LRESULT plainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_KEYDOWN:
      if (!dialogKey(wParam)) break;
      // Posted, not sent, so the dialog handles the key after this procedure has returned, when a
      // script may remove the button.
      PostMessageA(GetParent(hwnd), WM_KEYDOWN, wParam, lParam);
      return 0;
    case WM_CHAR:
      // The character belonging to a key already passed on at key down; the system button must not
      // see it.
      if (dialogKey(wParam)) return 0;
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      // A window procedure has no record at hand, so the id is read from the window; message
      // compares it with c->id. The break then lets the system button track the press.
      const auto id = static_cast<WORD>(GetWindowLongPtrA(hwnd, GWLP_ID));
      PostMessageA(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(id, kBtnPressed), static_cast<LPARAM>(hwnd.v));
      break;
    }
    default: break;
  }
  return CallWindowProcA(bs.button, hwnd, msg, wParam, lParam);
}

LRESULT popupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A pop-up button gives the focus straight back to the dialog's window, and the system button
  // does not hear of it.
  if (msg == WM_SETFOCUS) {
    if (HWND parent = GetParent(hwnd)) SetFocus(parent);
    return 0;
  }
  return plainProc(hwnd, msg, wParam, lParam);
}

// Every other button of the dialog loses the marks.
void demoteOthers(BtnCtl* c, uint16_t marks) {
  const DlgRec* d = c->h.dlg;
  for (int32_t i = 0; i < d->count; ++i) {
    // The class number is read from the start of a record of unknown type, which is why CtlHead
    // must stay first in BtnCtl. Empty slots, c itself and other kinds of control are passed over.
    void* other = d->slots[i].ctl;
    if (!other || other == c || *static_cast<uint16_t*>(other) != bs.cls) continue;
    auto* o = static_cast<BtnCtl*>(other);
    if (!has(o, marks)) continue;
    setFlag(o, marks, false);
    setFlag(o, kBtnDemoted, true);
    if (marks != kBtnCancel) setStyle(o, BS_PUSHBUTTON);  // its window keeps the default's size
  }
}

void applyKey(BtnCtl* c, const CtlKey& k) {
  const AChklValue& v = k.rec;
  [[maybe_unused]] const FeObj* key = k.key;
  [[maybe_unused]] const FeObj* value = k.value;
  [[maybe_unused]] const bool update = k.update;
  switch (const int id = k.id) {
    case kKeyBbox:
    case kKeyDbox:
      if (!update) return;
      ctlKeyBox(v, id == kKeyDbox, c->h.dlg, c->box);
      place(c);
      return;
    case kKeyText:
      if (update && c->hwnd) {
        char text[kCtlTextMax + 1];
        if (ctlValueText(value, text)) SetWindowTextA(c->hwnd, text);
      }
      return;
    case kKeyEnable:
      setFlag(c, kBtnEnabled, v.number);
      if (c->hwnd) EnableWindow(c->hwnd, v.number);
      return;
    case kKeyDefault:
    case kKeyHilite:
      // Both keys set the same two marks. A false value takes neither away; a button loses them
      // when another claims them through demoteOthers.
      if (v.number && !has(c, kBtnDefault)) {
        demoteOthers(c, kBtnDefault | kBtnHilite);
        setFlag(c, kBtnDefault | kBtnHilite, true);
        setStyle(c, BS_DEFPUSHBUTTON);
      }
      if (v.number || has(c, kBtnDefault)) place(c);
      return;
    case kKeyCancel:
      if (v.number) demoteOthers(c, kBtnCancel);
      setFlag(c, kBtnCancel, v.number);
      return;
    case kKeySquare:
    case kKeyShadow:
      if (!v.number) return;
      // The | binds tighter than ?:, so "square" sets 0x0020 alone and "shadow" sets 0x0040 with
      // 0x0400, which makes the button refuse the focus until a later "tabable" clears it.
      setFlag(c, id == kKeySquare ? kBtnSquare : kBtnShadow | kBtnNoTab, true);
      // From here on Windows asks the parent to paint the button, which comes back as WM_DRAWITEM
      // in message.
      setStyle(c, BS_OWNERDRAW);
      return;
    case kKeyTransparent: setFlag(c, kBtnTransparent, v.number); return;
    case kKeyPopup: setFlag(c, kBtnPopup, v.number); return;
    case kKeyTabable: setFlag(c, kBtnNoTab, !v.number); return;
    case kKeySize:
    case kKeyFont:
    case kKeyStyle: uiFontSpecPut(key, value, &c->font); return;
    default: return;
  }
}

int keyFn(void* rec, const CtlKey& k) {
  applyKey(static_cast<BtnCtl*>(rec), k);
  return 0;
}

int create(const CtlCreateArgs* args) {
  BtnCtl* c = nullptr;
  uAllocT(&c, nullptr, 1);
  ctlHeadInit(&c->h, args, kInitialFlags);
  c->id = static_cast<uint16_t>(dlgNewCtlId());
  ctlItemBox(bs.keys, args->item, kKeyDbox, kKeyBbox, args->dlg, c->box);
  c->hwnd = ctlMakeWindow(args, "button", WS_CLIPSIBLINGS | BS_PUSHBUTTON, c->box, c->id);
  // The procedure is chosen before the keys are applied, so "popup" is looked up in the item
  // directly.
  ctlSubclass(c->hwnd, ctlItemFlag(args->item, "popup") ? popupProc : plainProc, &bs.button);
  args->slot->ctl = c;
  ctlApplyItem(args->item, bs.keys, keyFn, c);
  // Size, font and style keys have gathered in c->font by now; asking for the font earlier would
  // miss them.
  c->hfont = uiFontOf(args->dlg, &c->font);
  ctlShow(c->hwnd, c->hfont);
  return 0;
}

void destroy(BtnCtl* c) {
  if (c->hwnd && IsWindow(c->hwnd)) DestroyWindow(c->hwnd);
  uFree(&c);
}

void draw(const BtnCtl* c, const DRAWITEMSTRUCT* di) {
  HDC dc = di->hDC;
  const RECT r = di->rcItem;
  const COLORREF ink = GetSysColor(has(c, kBtnEnabled) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
  HPEN pen = CreatePen(PS_SOLID, 1, ink);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  if (has(c, kBtnSquare)) {
    HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_BTNFACE));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, oldBrush);
  }
  if (has(c, kBtnShadow)) {
    MoveToEx(dc, r.right - 2, r.top - 2, nullptr);
    LineTo(dc, r.right - 2, r.bottom - 2);
    LineTo(dc, r.left, r.bottom - 2);
  }
  if (has(c, kBtnPopup)) {
    // In the pen's colour, whatever the drawing layer's current one.
    HDC previous = gxSetDC(dc);
    const COLORREF colour = gxSwapRGB(ink);
    // The mark is 14 by 6 and sits flush right, centred in height: in an 80 by 20 button at 0 0 it
    // starts at x 66, y 7.
    gxDrawBits(POINT{r.right - 14, (r.top + r.bottom - 6) / 2}, kBtnPopupMark, kGxCopy);
    gxSwapRGB(colour);
    gxSetDC(previous);
  }
  char text[kDrawTextMax + 1] = "";
  GetWindowTextA(c->hwnd, text, sizeof text);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ink);
  RECT t = r;
  DrawTextA(dc, text, static_cast<int>(std::strlen(text)), &t, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  // A pen still selected into a device context cannot be deleted, so the old one goes back first.
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

// Script run here may remove this very button: after it the record is still
// ours, the dialog and the window only while the button stands in its slot.
int32_t command(BtnCtl* c, WORD code) {
  DlgRec* d = c->h.dlg;
  const int32_t item = c->h.item;
  if (code == BN_CLICKED) {
    uiEventHook(kUiEventButton, reinterpret_cast<intptr_t>(d), item, nullptr);
    dlgExec(d, item, "action");
  } else if (code == kBtnPressed) {
    dlgExec(d, item, "down");
    if (has(c, kBtnPopup) && dlgCtlLive(d, item, c) && c->hwnd && IsWindow(c->hwnd))
      PostMessageA(c->hwnd, WM_COMMAND, c->id, static_cast<LPARAM>(c->hwnd.v));
  }
  return 1;
}

int32_t message(BtnCtl* c, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      // Matches the item index, not the window id, so a sender need not know the button's window:
      // low word 3 with high word 1226 clicks item 3.
      if (HIWORD(wParam) == kBtnClickItem && LOWORD(wParam) == c->h.item) return command(c, BN_CLICKED);
      if (LOWORD(wParam) != c->id) return 0;
      return command(c, HIWORD(wParam));
    case WM_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (!mi || !ownerDrawn(c) || mi->CtlID != c->id) return 0;
      mi->itemWidth = static_cast<UINT>(c->box[2] - c->box[0]);
      mi->itemHeight = static_cast<UINT>(c->box[3] - c->box[1]);
      return 1;
    }
    case WM_DRAWITEM: {
      const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (di && ownerDrawn(c) && di->CtlID == c->id) draw(c, di);
      return 0;
    }
    case WM_KEYDOWN:
      if (!has(c, kBtnEnabled)) return 0;
      if ((wParam == VK_RETURN && has(c, kBtnDefault | kBtnHilite)) || (wParam == VK_ESCAPE && has(c, kBtnCancel))) {
        dlgExec(c->h.dlg, c->h.item, "action");
        return 1;
      }
      return 0;
    default: return 0;
  }
}

int32_t layout(BtnCtl* c, int32_t sub, intptr_t a, intptr_t b) {
  switch (sub) {
    case kCtlStoreBack: ctlStoreBox(&c->h, c->box); return 0;
    case kCtlMove:
      uiOffsetRect(c->box, static_cast<int32_t>(a), static_cast<int32_t>(b));
      place(c);
      return 0;
    case kCtlTakeFocus:
      // -1 tells the caller that the focus was not taken; a disabled, untabbable or missing window
      // gets no SetFocus.
      if (!has(c, kBtnEnabled) || has(c, kBtnNoTab) || !c->hwnd) return -1;
      SetFocus(c->hwnd);
      return 0;
    case kCtlGiveFocus: return c->hwnd && GetFocus() == c->hwnd ? 1 : 0;
    default: return 0;
  }
}

int32_t method(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t cc) {
  auto* c = static_cast<BtnCtl*>(rec);
  switch (msg) {
    case kObjmCtlCreate: return create(reinterpret_cast<const CtlCreateArgs*>(a));
    case kObjmCtlDestroy: destroy(c); return 0;
    case kObjmCtlMessage:
      return message(c, static_cast<UINT>(a), static_cast<WPARAM>(b), static_cast<LPARAM>(cc));
    case kObjmCtlLayout: return layout(c, static_cast<int32_t>(a), b, cc);
    case kObjmCtlPlace: return ctlPlace(c->hwnd, a, b);
    case objmFeAPut:
      return ctlPathPut(reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), bs.keys, keyFn, c);
    default: return objMeth(objClassParent(bs.cls), msg, rec, a, b, cc);
  }
}

}  // namespace

uint16_t btnClass() { return bs.cls; }

void buttonInit() {
  bs.cls = objClassDefD("btnctl", 0, method);
  // The old table is freed first, so a second call replaces it. ctlTypeDef comes last because it
  // needs the class number.
  uiAChklFree(&bs.keys);
  uiDefAChkl(&bs.keys, kKeys);
  ctlTypeDef("button", bs.cls, kCode);
}
