// A combo box's action may rebuild or remove its own item: its commit keeps
// the dialog busy and afterwards touches the dialog only while the combo is
// still attached.
#include "ui/cmboctl.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/alloc.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/string.h"
#include "model/achkl.h"
#include "platform/win/controls.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_text.h"
#include "ui/ctlitem.h"
#include "ui/uiutil.h"

namespace {

enum CmboKey : int32_t {
  kKeyBbox = 1, kKeyText, kKeySize, kKeyStyle, kKeyFont, kKeyAction, kKeyImm, kKeyDirty, kKeyEnable, kKeyList,
  kKeySel, kKeyEdit, kKeyDbox, kKeyOffset, kKeyLabel, kKeyHeight,
};

constexpr AChklDef kKeys[] = {
    {kKeyBbox, "bbox", "4i"},     {kKeyDbox, "dbox", "4i"},     {kKeyText, "text", "C"},
    {kKeySize, "size", "I"},      {kKeyStyle, "style", "S"},    {kKeyFont, "font", "P"},
    {kKeyAction, "action", "O"},  {kKeyHeight, "height", "I"},  {kKeyImm, "imm", "B"},
    {kKeyDirty, "dirty", "B"},    {kKeyEnable, "enable", "B"},  {kKeyList, "list", "O"},
    {kKeySel, "sel", "I"},        {kKeyEdit, "edit", "B"},      {kKeyOffset, "offset", "I"},
    {kKeyLabel, "label", "S"},    {0, nullptr, nullptr}};

constexpr uint16_t kTypeCode = kCtlTabStop | kCtlCommand;
constexpr char kLabelClass[] = "combolabel";
constexpr int32_t kLabelGap = 3;

// One copy serves every combo. create saves comboProc, and fieldProc follows when an edit field
// first gets the focus.
struct CmboState {
  uint16_t cls = 0;
  AChklEntry* keys = nullptr;
  WNDPROC comboProc = nullptr;  // the system combo box's, the same for all
  WNDPROC fieldProc = nullptr;  // its edit field's
};
CmboState cs;

bool has(const CmboCtl* c, uint16_t flag) { return ctlHas(&c->h, flag); }
void setFlag(CmboCtl* c, uint16_t flag, bool on) { ctlSetFlag(&c->h, flag, on); }

int32_t labelWidth(const CmboCtl* c) {
  if (c->labelLength <= 0) return 0;
  // create lays the combo out before its window exists, so the dialog's window lends the device
  // context then. The font must be the one paintLabel uses, or the label would be cut or stand
  // off.
  HWND on = c->combo ? c->combo : c->h.dlg->hwnd;
  HDC dc = GetDC(on);
  if (!dc) return 0;
  HGDIOBJ old = c->hfont ? SelectObject(dc, c->hfont) : HGDIOBJ{};
  SIZE size{};
  GetTextExtentPoint32A(dc, c->label, c->labelLength, &size);
  if (c->hfont) SelectObject(dc, old);
  ReleaseDC(on, dc);
  return size.cx;
}

void place(CmboCtl* c) {
  const CmboLayout l = cmboLayout(c);
  if (c->combo) uiMoveWindow(c->combo, l.combo);
  if (c->labWnd) uiMoveWindow(c->labWnd, l.label);
}

void setLabel(CmboCtl* c, const char* text, int32_t length) {
  // The old text is freed before the copy, so text must not point into c->label. An empty text
  // leaves no label and labelLength 0, which the layout and the painting test.
  uFree(&c->label);
  c->labelLength = 0;
  if (length <= 0) return;
  uAllocT(&c->label, nullptr, static_cast<uint32_t>(length) + 1);
  std::memcpy(c->label, text, static_cast<size_t>(length));
  c->label[length] = '\0';
  c->labelLength = length;
}

std::string entryText(HWND combo, int32_t i) {
  const auto n = static_cast<int32_t>(SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0));
  // CB_ERR is -1: an index outside the list gives an empty string.
  if (n < 0) return {};
  // CB_GETLBTEXT writes a terminator too: "Red" has length 3, needs 4 bytes, and is cut back to 3
  // afterwards.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(n));
  return s;
}

void showText(CmboCtl* c, const char* text, int32_t length) {
  if (!c->combo) return;
  char buffer[kCtlTextMax + 1];
  length = std::clamp(length, 0, kCtlTextMax);
  if (length) std::memcpy(buffer, text, static_cast<size_t>(length));
  buffer[length] = '\0';
  if (has(c, kCmboEdit)) {
    SetWindowTextA(c->combo, buffer);
  } else {
    // A plain list can show just its own entries, so the text is looked up, case and all. With no
    // match, -1 clears the selection.
    int32_t found = -1;
    const auto n = static_cast<int32_t>(SendMessageA(c->combo, CB_GETCOUNT, 0, 0));
    for (int32_t i = 0; i < n && found < 0; ++i)
      if (entryText(c->combo, i) == buffer) found = i;
    SendMessageA(c->combo, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
  }
  // Text put by a script counts as settled, not as an edit to be committed.
  setFlag(c, kCmboDirty, false);
}

int fill(CmboCtl* c, const FeObj* list) {
  // Checked before the list is emptied, so a wrong type leaves the old entries standing.
  if (!feIs(list, FeType::Array)) return FE_TYPECHECK;
  if (!c->combo) return 0;
  SendMessageA(c->combo, CB_RESETCONTENT, 0, 0);
  for (int32_t i = 0; i < feArrayLength(list); ++i) {
    char text[kCtlTextMax + 1];
    const FeObj* e = feArrayAt(list, i);
    // Other elements are skipped, so combo and array positions can differ: of (A) 5 (B), the B
    // lands at 1, not 2.
    if ((feIs(e, FeType::String) || feIs(e, FeType::Name)) && ctlValueText(e, text))
      SendMessageA(c->combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  return 0;
}

int applyKey(void* ctl, const CtlKey& k) {
  auto* c = static_cast<CmboCtl*>(ctl);
  const AChklValue& rec = k.rec;
  const int32_t id = k.id;
  const bool update = k.update;
  const auto* text = static_cast<const char*>(rec.ptr);
  switch (id) {
    case kKeyBbox:
    case kKeyDbox:
      // "dbox" wins whichever comes first: it overwrites an earlier "bbox", and its flag shuts out
      // a later one.
      if (id == kKeyBbox && has(c, kCmboDbox)) return 0;
      ctlKeyBox(rec, id == kKeyDbox, c->h.dlg, c->box);
      if (id == kKeyDbox) setFlag(c, kCmboDbox, true);
      break;
    case kKeyText:
      // At creation there is no window yet to show it; create applies list and text again with
      // update true.
      if (update) showText(c, text, rec.number);
      return 0;
    case kKeySize:
    case kKeyStyle:
    case kKeyFont: return uiFontSpecPut(k.key, k.value, &c->font);
    case kKeyAction: setFlag(c, kCmboAction, !feIs(static_cast<const FeObj*>(rec.ptr), FeType::Null)); return 0;
    case kKeyImm: setFlag(c, kCmboImm, rec.number != 0); return 0;
    case kKeyDirty: setFlag(c, kCmboDirty, rec.number != 0); return 0;
    case kKeyEdit: setFlag(c, kCmboEdit, rec.number != 0); return 0;
    case kKeyHeight: c->listHeight = static_cast<uint16_t>(rec.number); return 0;
    case kKeyEnable:
      setFlag(c, kCmboEnabled, rec.number != 0);
      if (update && c->combo) EnableWindow(c->combo, rec.number != 0);
      break;
    case kKeyList: return update ? fill(c, static_cast<const FeObj*>(rec.ptr)) : 0;
    case kKeyOffset: c->offset = rec.number; break;
    case kKeyLabel: setLabel(c, text, rec.number); break;
    default: return 0;
  }
  // The cases that break get here. Creation skips it, as the windows are made from the finished
  // layout.
  if (update) place(c);
  return 0;
}

// ---- Windows ------------------------------------------------------------------------------------

CmboCtl* labelRecord(HWND hwnd) { return reinterpret_cast<CmboCtl*>(GetWindowLongPtrA(hwnd, 0)); }

void paintLabel(HWND hwnd, const CmboCtl* c) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  // cmboLabelWndProc answers WM_ERASEBKGND with 0, so Windows leaves fErase set and the background
  // falls to this function, in the parent's brush if it has one.
  if (ps.fErase) {
    RECT r{};
    GetClientRect(hwnd, &r);
    HWND parent = GetParent(hwnd);
    const auto brush = parent ? GetClassLongPtrA(parent, GCLP_HBRBACKGROUND) : 0;
    FillRect(dc, &r, brush ? HBRUSH{static_cast<uint32_t>(brush)} : GetSysColorBrush(COLOR_WINDOW));
  }
  // c is null while the window is being made and after destroy has cut the link.
  if (c && c->labelLength > 0) {
    HGDIOBJ old = c->hfont ? SelectObject(dc, c->hfont) : HGDIOBJ{};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    TextOutA(dc, 0, 0, c->label, c->labelLength);
    if (c->hfont) SelectObject(dc, old);
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK cmboLabelWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND: return 0;  // painted with the text
    case WM_PAINT: paintLabel(hwnd, labelRecord(hwnd)); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      // The label's own handle routes the click to the dialog, not the menus.
      if (const CmboCtl* c = labelRecord(hwnd))
        if (HWND parent = GetParent(hwnd))
          PostMessageA(parent, WM_COMMAND, MAKEWPARAM(c->id, kCmboLabelClick), static_cast<LPARAM>(hwnd.v));
      return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

bool dialogKey(WPARAM key) { return key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE; }

LRESULT CALLBACK cmboEditWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (dialogKey(wParam) && msg == WM_KEYDOWN) {
    // The combo's own procedure decides: it passes Tab and Return to the dialog and uses Esc for
    // the list.
    if (HWND combo = GetParent(hwnd)) SendMessageA(combo, WM_KEYDOWN, wParam, lParam);
    return 0;
  }
  if (dialogKey(wParam) && msg == WM_CHAR) return 0;
  return CallWindowProcA(cs.fieldProc, hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK cmboWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if ((msg == WM_KEYDOWN || msg == WM_CHAR) && (wParam == VK_TAB || wParam == VK_RETURN)) {
    if (HWND parent = GetParent(hwnd)) PostMessageA(parent, msg, wParam, lParam);
    return 0;
  }
  if (msg == WM_KEYDOWN && (wParam == VK_ESCAPE || wParam == VK_SPACE)) {
    const bool open = SendMessageA(hwnd, CB_GETDROPPEDSTATE, 0, 0) != 0;
    if (open && wParam == VK_ESCAPE) {
      SendMessageA(hwnd, CB_SHOWDROPDOWN, FALSE, 0);
      return 0;
    }
    // Esc in a closed list opens it, as Space does: kept as scripts know it.
    if (!open) {
      SendMessageA(hwnd, CB_SHOWDROPDOWN, TRUE, 0);
      return 0;
    }
  }
  // The edit field is hooked when it first takes the focus. The procedure is compared first:
  // hooking twice would save cmboEditWndProc in fieldProc, and it would then call itself without
  // end.
  if (msg == WM_COMMAND && HIWORD(wParam) == EN_SETFOCUS) {
    HWND field{static_cast<uint32_t>(lParam)};
    if (field && GetParent(field) == hwnd &&
        reinterpret_cast<WNDPROC>(GetWindowLongPtrA(field, GWLP_WNDPROC)) != &cmboEditWndProc)
      ctlSubclass(field, cmboEditWndProc, &cs.fieldProc);
  }
  return CallWindowProcA(cs.comboProc, hwnd, msg, wParam, lParam);
}

// ---- The record ---------------------------------------------------------------------------------

int create(const CtlCreateArgs* args) {
  CmboCtl* c = nullptr;
  uAllocT(&c, nullptr, 1);
  ctlHeadInit(&c->h, args, kCmboEnabled);
  c->offset = 2;
  c->listHeight = 100;
  c->id = static_cast<uint16_t>(dlgNewCtlId());
  args->slot->ctl = c;
  // The keys come before the window because "edit", "label", "height" and the box decide its style
  // and size.
  ctlApplyItem(args->item, cs.keys, applyKey, c);
  c->hfont = uiFontOf(args->dlg, &c->font);
  // Needs hfont, since the label is measured in it.
  const CmboLayout l = cmboLayout(c);

  const DWORD style = WS_VSCROLL | WS_CLIPCHILDREN |
                      (has(c, kCmboEdit) ? CBS_DROPDOWN | CBS_AUTOHSCROLL : CBS_DROPDOWNLIST);
  c->combo = windCreateControl(args->dlg->wind, "combobox", style, "", l.combo, c->id);
  if (c->labelLength > 0) {
    c->labWnd = windCreateControl(args->dlg->wind, kLabelClass, WS_CLIPSIBLINGS, "", l.label, c->id);
    if (c->labWnd) SetWindowLongPtrA(c->labWnd, 0, reinterpret_cast<LONG_PTR>(c));
  }
  if (c->combo) {
    ctlSubclass(c->combo, cmboWndProc, &cs.comboProc);
    // -1 means the part shown while the list is closed, not a list entry.
    SendMessageA(c->combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), l.field);
    if (c->hfont) SendMessageA(c->combo, WM_SETFONT, c->hfont.v, FALSE);
  }
  // List before text: a plain list can select the text only once its entries are there.
  for (const int32_t id : {kKeyList, kKeyText}) {
    AChklValue rec;
    if (uiADictChkl(cs.keys, args->item, id, &rec) == id) applyKey(c, CtlKey{id, rec, nullptr, nullptr, true});
  }
  if (c->combo && !has(c, kCmboEnabled)) EnableWindow(c->combo, FALSE);
  setFlag(c, kCmboDirty, false);
  if (c->combo) ShowWindow(c->combo, SW_SHOWNA);
  if (c->labWnd) ShowWindow(c->labWnd, SW_SHOWNA);
  return 0;
}

void destroy(CmboCtl* c) {
  if (c->labWnd && IsWindow(c->labWnd)) {
    // Cuts the link first, so a message that arrives while the window is being destroyed finds no
    // record.
    SetWindowLongPtrA(c->labWnd, 0, 0);
    DestroyWindow(c->labWnd);
  }
  if (c->combo && IsWindow(c->combo)) DestroyWindow(c->combo);
  uFree(&c->label);
  uFree(&c);
}

void commit(CmboCtl* c) {
  if (!has(c, kCmboDirty)) return;
  // Cleared before the script runs, since afterwards the record may be gone, and so that a nested
  // commit does nothing.
  setFlag(c, kCmboDirty, false);
  DlgBusy busy(c->h.dlg);
  dlgExec(c->h.dlg, c->h.item, "action");
}

int32_t takeFocus(CmboCtl* c) {
  if (!has(c, kCmboEnabled) || !c->combo) return -1;
  SetFocus(c->combo);
  // Selects the whole text: the high word 0xFFFF is -1, meaning to the end. A plain list has no
  // field and ignores it.
  SendMessageA(c->combo, CB_SETEDITSEL, 0, MAKELPARAM(0, 0xFFFF));
  return 0;
}

int32_t relayed(CmboCtl* c, UINT msg, WPARAM wParam) {
  // The label window carries the same id, so its clicks arrive here as well as the combo's
  // notifications.
  if (msg != WM_COMMAND || LOWORD(wParam) != c->id) return 0;
  switch (HIWORD(wParam)) {
    case CBN_SELCHANGE:
      setFlag(c, kCmboDirty, true);
      if (has(c, kCmboImm)) {
        // Copied while c is sure to exist; the script may remove the combo, and dlgCtlLive then
        // needs them.
        DlgRec* d = c->h.dlg;
        const uint16_t item = c->h.item;
        DlgBusy busy(d);
        // When a list choice is announced, the edit field still holds the old text. This flag
        // makes storeBack take the chosen entry instead.
        setFlag(c, kCmboCommitting, true);
        commit(c);
        if (dlgCtlLive(d, item, c)) setFlag(c, kCmboCommitting, false);
      }
      break;
    // Typing sets the mark and waits for the commit, even with "imm".
    case CBN_EDITUPDATE: setFlag(c, kCmboDirty, true); break;
    case kCmboLabelClick: takeFocus(c); break;
    default: break;
  }
  return 1;
}

void storeBack(CmboCtl* c) {
  ctlStoreBox(&c->h, c->box);
  FeObj v;
  // -1 stands for no selection or no window, and is stored as "sel" that way.
  const int32_t sel = c->combo ? static_cast<int32_t>(SendMessageA(c->combo, CB_GETCURSEL, 0, 0)) : -1;
  if (!has(c, kCmboEdit) || has(c, kCmboCommitting)) {
    if (sel < 0) {
      feMakeNull(&v);
    } else {
      const std::string t = entryText(c->combo, sel);
      // A nonzero result is a failure; null is stored then, so the key is still written.
      if (feMakeString(&v, t.data(), static_cast<int32_t>(t.size()))) feMakeNull(&v);
    }
  } else {
    char text[kCtlTextMax + 1] = "";
    if (c->combo) GetWindowTextA(c->combo, text, sizeof text);
    if (feMakeString(&v, text, static_cast<int32_t>(std::strlen(text)))) feMakeNull(&v);
  }
  uiSubDictPut(&c->h.dlg->dict, c->h.item, "text", &v);
  feFree(&v);
  ctlStoreInt(&c->h, "sel", sel);
  ctlStoreFlag(&c->h, "dirty", has(c, kCmboDirty));
}

int32_t layout(CmboCtl* c, int32_t sub, intptr_t a, intptr_t b) {
  switch (sub) {
    case kCtlStoreBack: storeBack(c); return 0;
    case kCtlMove:
      uiOffsetRect(c->box, static_cast<int32_t>(a), static_cast<int32_t>(b));
      place(c);
      return 0;
    case kCtlCommit: commit(c); return 0;
    case kCtlTakeFocus: return takeFocus(c);
    case kCtlGiveFocus: {
      // An editable combo's focus is in its field; Tab must still leave it.
      HWND f = GetFocus();
      return c->combo && f && (f == c->combo || GetParent(f) == c->combo) ? 1 : 0;
    }
    default: return 0;
  }
}

int32_t method(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t cc) {
  auto* c = static_cast<CmboCtl*>(rec);
  switch (msg) {
    case kObjmCtlCreate: return create(reinterpret_cast<const CtlCreateArgs*>(a));
    case kObjmCtlDestroy: destroy(c); return 0;
    case kObjmCtlMessage: return relayed(c, static_cast<UINT>(a), static_cast<WPARAM>(b));
    case kObjmCtlLayout: return layout(c, static_cast<int32_t>(a), b, cc);
    case kObjmCtlPlace: return ctlPlace(c->combo, a, b, c->labWnd);
    case objmFeAPut:
      return ctlPathPut(reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), cs.keys, applyKey, c);
    default: return objMeth(objClassParent(cs.cls), msg, rec, a, b, cc);
  }
}

}  // namespace

CmboLayout cmboLayout(const CmboCtl* c) {
  CmboLayout l{};
  uiRectCopy(c->box, l.combo);
  l.combo[0] -= c->offset;
  l.combo[1] -= c->offset;
  l.combo[2] += c->offset;
  l.combo[3] += c->offset;
  // Taken before the next line stretches the rectangle, as a combo's window height includes its
  // dropped list. Box 100 50 200 70 with offset 2 and list height 100 gives a combo at 98 48 202
  // 72, a field of 24, then a bottom of 148.
  l.field = l.combo[3] - l.combo[1];
  l.combo[3] = l.combo[1] + c->listHeight;
  l.label[0] = l.label[2] = l.combo[0];
  l.label[1] = c->box[1];
  l.label[3] = c->box[3];
  // Without a label the rectangle has no width. A text 30 wide puts the left edge 33 before the
  // combo's: 65 when that is 98.
  if (c->labelLength > 0) l.label[0] -= labelWidth(c) + kLabelGap;
  return l;
}

uint16_t cmboClass() { return cs.cls; }

void comboInit() {
  cs.cls = objClassDefD("cmboctl", 0, method);
  uiAChklFree(&cs.keys);
  uiDefAChkl(&cs.keys, kKeys);
  WNDCLASSA wc{};
  // Without this style Windows sends no double-click messages, and the label would get a second
  // plain press instead.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = &cmboLabelWndProc;
  wc.cbWndExtra = sizeof(void*);  // the record
  wc.hCursor = LoadCursorA(HINSTANCE{}, IDC_ARROW);
  wc.lpszClassName = kLabelClass;
  if (windFrameSeams.instance) wc.hInstance = windFrameSeams.instance();
  if (windFrameSeams.registerClass) windFrameSeams.registerClass(&wc, 3);
  else RegisterClassA(&wc);
  ctlTypeDef("combo", cs.cls, kTypeCode);
}

void comboExit() {
  // Windows finds the class by name and instance, so the instance must match the one used at
  // registration. The label windows must be gone by then, or the class stays registered.
  UnregisterClassA(kLabelClass, windFrameSeams.instance ? windFrameSeams.instance() : HINSTANCE{});
  uiAChklFree(&cs.keys);
}
