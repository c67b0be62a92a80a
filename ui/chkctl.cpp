/*
 * Drives check boxes and radio buttons made from the system button. The record's flags hold the
 * state and the window is made to follow them, since its styles do not toggle by themselves.
 * create reads the item's keys and then fills in how a click behaves; message handles the click
 * and layout the later commit, both running the item's "action" through the dialog. checkBoxInit
 * sets up the class and key table in cs that the rest relies on.
 */
#include "ui/chkctl.h"

#include "base/alloc.h"
#include "fe/class.h"
#include "model/achkl.h"
#include "platform/win/controls.h"
#include "ui/ctlitem.h"
#include "ui/uiutil.h"

namespace {

enum ChkKey : int32_t {
  kKeyBbox = 1,
  kKeyText = 2,
  kKeyEnable = 3,
  kKeyCheck = 4,
  kKeyRadio = 5,
  kKeySize = 6,
  kKeyFont = 7,
  kKeyStyle = 8,
  kKeyAuto = 9,
  kKeyImm = 10,
  kKeyDirty = 11,
  kKeyDbox = 12,
};

constexpr AChklDef kKeys[] = {{kKeyDbox, "dbox", "4i"},   {kKeyBbox, "bbox", "4i"},   {kKeyText, "text", "C"},
                              {kKeyEnable, "enable", "B"}, {kKeyCheck, "check", "B"}, {kKeyRadio, "radio", "B"},
                              {kKeySize, "size", "I"},     {kKeyFont, "font", "P"},   {kKeyStyle, "style", "S"},
                              {kKeyAuto, "auto", "B"},     {kKeyImm, "imm", "B"},     {kKeyDirty, "dirty", "B"},
                              {0, nullptr, nullptr}};

// The two No...Key flags say that the item has not named "auto" or "imm"; applying either key,
// even with false, clears its flag, and create picks a default where the flag remains.
constexpr uint16_t kInitialFlags = kChkEnabled | kChkNoAutoKey | kChkNoImmKey;
constexpr uint16_t kCode = kCtlCommand;

struct ChkState {
  uint16_t cls = 0;
  AChklEntry* keys = nullptr;
  WNDPROC button = nullptr;
};
ChkState cs;

void setFlag(ChkCtl* c, uint16_t flag, bool on) { ctlSetFlag(&c->h, flag, on); }
bool has(const ChkCtl* c, uint16_t flag) { return ctlHas(&c->h, flag); }

void showCheck(const ChkCtl* c) {
  if (c->hwnd) SendMessageA(c->hwnd, BM_SETCHECK, has(c, kChkChecked) ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The dialog answers Tab, Return and Esc; the system button would eat them.
LRESULT subclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const bool dialogKey = wParam == VK_TAB || wParam == VK_RETURN || wParam == VK_ESCAPE;
  if (dialogKey && msg == WM_KEYDOWN) {
    // VK_TAB, VK_RETURN and VK_ESCAPE have the same numbers as their characters, 9, 13 and 27, so
    // wParam serves unchanged. The button's own WM_CHAR is dropped below, so the system button
    // sees neither half of the key.
    PostMessageA(GetParent(hwnd), WM_CHAR, wParam, lParam);
    return 0;
  }
  if (dialogKey && msg == WM_CHAR) return 0;
  return CallWindowProcA(cs.button, hwnd, msg, wParam, lParam);
}

void applyKey(ChkCtl* c, const CtlKey& k) {
  const AChklValue& v = k.rec;
  [[maybe_unused]] const FeObj* key = k.key;
  [[maybe_unused]] const FeObj* value = k.value;
  [[maybe_unused]] const bool update = k.update;
  switch (const int id = k.id) {
    case kKeyBbox:
    case kKeyDbox:
      if (!update) return;
      ctlKeyBox(v, id == kKeyDbox, c->h.dlg, c->box);
      if (c->hwnd) uiMoveWindow(c->hwnd, c->box);
      return;
    case kKeyText:
      if (update && c->hwnd) {
        char text[kCtlTextMax + 1];
        if (ctlValueText(value, text)) SetWindowTextA(c->hwnd, text);
      }
      return;
    case kKeyEnable:
      setFlag(c, kChkEnabled, v.number);
      if (c->hwnd) EnableWindow(c->hwnd, v.number);
      return;
    case kKeyCheck:
      setFlag(c, kChkChecked, v.number);
      // A mark set by a script is not the user's change, so a pending commit is called off.
      setFlag(c, kChkDirty, false);
      // A window just made shows no check already (every scrolled row is).
      if (update || v.number) showCheck(c);
      return;
    case kKeyRadio:
      setFlag(c, kChkRadio, v.number);
      // Both are the styles that leave the mark alone on a click; message and scripts decide it.
      if (c->hwnd) SendMessageA(c->hwnd, BM_SETSTYLE, v.number ? BS_RADIOBUTTON : BS_CHECKBOX, TRUE);
      return;
    case kKeySize:
    case kKeyFont:
    case kKeyStyle: uiFontSpecPut(key, value, &c->font); return;
    case kKeyAuto:
      setFlag(c, kChkAuto, v.number);
      setFlag(c, kChkNoAutoKey, false);
      return;
    case kKeyImm:
      setFlag(c, kChkImm, v.number);
      setFlag(c, kChkNoImmKey, false);
      return;
    case kKeyDirty: setFlag(c, kChkDirty, v.number); return;
    default: return;
  }
}

int keyFn(void* rec, const CtlKey& k) {
  applyKey(static_cast<ChkCtl*>(rec), k);
  return 0;
}

int create(const CtlCreateArgs* args) {
  ChkCtl* c = nullptr;
  uAllocT(&c, nullptr, 1);
  ctlHeadInit(&c->h, args, kInitialFlags);
  c->id = static_cast<uint16_t>(dlgNewCtlId());
  ctlItemBox(cs.keys, args->item, kKeyDbox, kKeyBbox, args->dlg, c->box);
  c->hwnd = ctlMakeWindow(args, "button", WS_CLIPSIBLINGS | BS_CHECKBOX, c->box, c->id);
  ctlSubclass(c->hwnd, subclassProc, &cs.button);
  args->slot->ctl = c;
  ctlApplyItem(args->item, cs.keys, keyFn, c);
  c->hfont = uiFontOf(args->dlg, &c->font);
  ctlShow(c->hwnd, c->hfont);
  // Runs after the keys, which tell what was named. With neither key given, a radio button runs
  // its action at the click and does not toggle itself, while a check box toggles and waits for
  // the commit.
  if (has(c, kChkRadio) && has(c, kChkNoImmKey)) setFlag(c, kChkImm, true);
  if (!has(c, kChkRadio) && has(c, kChkNoAutoKey)) setFlag(c, kChkAuto, true);
  return 0;
}

void destroy(ChkCtl* c) {
  // The window may have gone already with its parent.
  if (c->hwnd && IsWindow(c->hwnd)) DestroyWindow(c->hwnd);
  uFree(&c);
}

int32_t message(ChkCtl* c, UINT msg, WPARAM wParam) {
  if (msg != WM_COMMAND || LOWORD(wParam) != c->id || HIWORD(wParam) != BN_CLICKED) return 0;
  if (has(c, kChkAuto)) {
    setFlag(c, kChkChecked, !has(c, kChkChecked));
    showCheck(c);
  }
  setFlag(c, kChkDirty, true);
  // Last, because the script may remove the control; the record is not touched after it.
  if (has(c, kChkImm)) dlgExec(c->h.dlg, c->h.item, "action");
  return 1;
}

int32_t layout(ChkCtl* c, int32_t sub, intptr_t a, intptr_t b) {
  switch (sub) {
    case kCtlStoreBack:
      ctlStoreBox(&c->h, c->box);
      ctlStoreFlag(&c->h, "check", has(c, kChkChecked));
      ctlStoreFlag(&c->h, "dirty", has(c, kChkDirty));
      return 0;
    case kCtlMove: ctlMove(c->hwnd, c->box, a, b); return 0;
    case kCtlCommit:
      if (!has(c, kChkDirty)) return 0;
      // Cleared first, so a commit started from within the script finds nothing to do.
      setFlag(c, kChkDirty, false);
      dlgExec(c->h.dlg, c->h.item, "action");
      return 0;
    default: return 0;
  }
}

int32_t method(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t cc) {
  auto* c = static_cast<ChkCtl*>(rec);
  switch (msg) {
    case kObjmCtlCreate: return create(reinterpret_cast<const CtlCreateArgs*>(a));
    case kObjmCtlDestroy: destroy(c); return 0;
    case kObjmCtlMessage: return message(c, static_cast<UINT>(a), static_cast<WPARAM>(b));
    case kObjmCtlLayout: return layout(c, static_cast<int32_t>(a), b, cc);
    case kObjmCtlPlace: return ctlPlace(c->hwnd, a, b);
    case objmFeAPut:
      return ctlPathPut(reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), cs.keys, keyFn, c);
    default: return objMeth(objClassParent(cs.cls), msg, rec, a, b, cc);
  }
}

}  // namespace

uint16_t chkClass() { return cs.cls; }

void checkBoxInit() {
  cs.cls = objClassDefD("chkctl", 0, method);
  // Freed first, so that a repeated call replaces the table; the type is then registered with the
  // class just defined.
  uiAChklFree(&cs.keys);
  uiDefAChkl(&cs.keys, kKeys);
  ctlTypeDef("check", cs.cls, kCode);
}
