/*
 * Carries a control between its item dictionary and its windows. At creation the item's box and
 * text go into a new window and its keys reach the control's callback through ctlApplyItem; later
 * changes arrive singly through ctlPathPut. Boxes are held in window coordinates and converted
 * back when stored in the dictionary. The remaining functions move, order and subclass the
 * windows, and accept a null main window.
 */
#include "ui/ctlitem.h"

#include <algorithm>
#include <cstring>

#include "fe/array.h"
#include "fe/dict.h"
#include "ui/uiutil.h"

void ctlHeadInit(CtlHead* head, const CtlCreateArgs* args, uint16_t flags) {
  head->cls = args->cls;
  head->flags = flags;
  head->item = args->index;
  head->dlg = args->dlg;
}

void ctlSetFlag(CtlHead* head, uint16_t flag, bool on) {
  head->flags = static_cast<uint16_t>(on ? head->flags | flag : head->flags & ~flag);
}

HWND ctlMakeWindow(const CtlCreateArgs* args, const char* className, DWORD style, const int32_t* box, uint16_t id) {
  char text[kCtlTextMax + 1];
  ctlItemText(args->item, text);
  return windCreateControl(args->dlg->wind, className, style, text, box, id);
}

void ctlShow(HWND hwnd, HFONT font) {
  if (!hwnd) return;
  SendMessageA(hwnd, WM_SETFONT, font.v, FALSE);
  ShowWindow(hwnd, SW_SHOWNA);
}

void ctlMove(HWND hwnd, int32_t* box, intptr_t dx, intptr_t dy) {
  // The box moves even without a window, so the record stays in step with the layout.
  uiOffsetRect(box, static_cast<int32_t>(dx), static_cast<int32_t>(dy));
  if (hwnd) uiMoveWindow(hwnd, box);
}

void ctlItemBox(const AChklEntry* keys, const FeObj* item, int32_t dboxId, int32_t bboxId, const DlgRec* dlg,
                int32_t* box) {
  AChklValue rec;
  if (uiADictChkl(keys, item, dboxId, &rec) == dboxId) {
    ctlKeyBox(rec, true, dlg, box);
  } else if (uiADictChkl(keys, item, bboxId, &rec) == bboxId) {
    ctlKeyBox(rec, false, dlg, box);
  } else {
    std::fill(box, box + 4, 0);
    dlgToWindow(dlg, box);
  }
}

void ctlKeyBox(const AChklValue& rec, bool dialogUnits, const DlgRec* dlg, int32_t* box) {
  uiRectCopy(static_cast<const int32_t*>(rec.ptr), box);
  // Scaling comes before the shift into the window, because dlgToWindow works on pixels.
  if (dialogUnits) uiDlgToPixels(box);
  dlgToWindow(dlg, box);
}

bool ctlValueText(const FeObj* value, char* buffer) {
  const char* text;
  int32_t n;
  // Emptied first, so the caller has a terminated text even when the value is refused.
  buffer[0] = '\0';
  if (uiValString(value, &text, &n) != 0) return false;
  n = std::clamp(n, 0, kCtlTextMax);
  if (n > 0) std::memcpy(buffer, text, static_cast<size_t>(n));
  buffer[n] = '\0';
  return true;
}

void ctlItemText(const FeObj* item, char* buffer) {
  FeObj v;
  buffer[0] = '\0';
  if (feDictGetName(item, "text", &v) != 0) return;
  ctlValueText(&v, buffer);
  feFree(&v);
}

bool ctlItemFlag(const FeObj* item, const char* name) {
  FeObj v;
  if (feDictGetName(item, name, &v) != 0) return false;
  const bool on = feIs(&v, FeType::Bool) && feValBool(&v);
  feFree(&v);
  return on;
}

namespace {

struct ApplyAll {
  const AChklEntry* list;
  CtlKeyFn fn;
  void* ctl;
  int error;
};

// Returns 0 whatever the callback says, so one refused value does not keep later keys from being
// applied. The first error is remembered for ctlApplyItem.
int applyOne(void* data, const FeObj* key, const FeObj* value, intptr_t) {
  auto* a = static_cast<ApplyAll*>(data);
  AChklValue rec;
  if (const int id = uiAChkl(a->list, key, value, &rec); id > 0)
    if (const int rc = a->fn(a->ctl, CtlKey{id, rec, key, value, false}); rc && !a->error) a->error = rc;
  return 0;
}

}  // namespace

int ctlApplyItem(const FeObj* item, const AChklEntry* list, CtlKeyFn fn, void* ctl) {
  ApplyAll a{list, fn, ctl, 0};
  uiDictForAll(item, applyOne, &a, 0);
  return a.error;
}

int ctlPathPut(const FeObj* path, const FeObj* value, const AChklEntry* list, CtlKeyFn fn, void* ctl) {
  if (!feIs(path, FeType::Array)) return 0;
  const int32_t n = feArrayLength(path);
  if (n > 2) return FE_LENGTHCHECK;
  // A path that stops at the item names no key, so nothing is applied and no error is given.
  if (n < 2) return 0;
  AChklValue rec;
  const FeObj* key = feArrayAt(path, 1);
  const int id = uiAChkl(list, key, value, &rec);
  return id > 0 ? fn(ctl, CtlKey{id, rec, key, value, true}) : 0;
}

void ctlStoreBox(const CtlHead* head, const int32_t* box) {
  int32_t r[4];
  // Works on a copy because dlgFromWindow changes the rectangle in place, and the control's own
  // box must stay in window coordinates.
  uiRectCopy(box, r);
  dlgFromWindow(head->dlg, r);
  FeObj v;
  if (uiRectToArray(&v, r) != 0) return;
  uiSubDictPut(&head->dlg->dict, head->item, "bbox", &v);
  feFree(&v);
}

void ctlStoreInt(const CtlHead* head, const char* name, int32_t value, bool boolean) {
  FeObj v;
  if (boolean) feMakeBool(&v, value != 0);
  else feMakeInt(&v, value);
  uiSubDictPut(&head->dlg->dict, head->item, name, &v);
}

namespace {

// Placing every control again after each change of a dialog mostly finds
// them in order already (a scroll box does it for every line).
void placeAfter(HWND hwnd, HWND after) {
  // GW_HWNDPREV is the window directly above. When that is already the wanted one, the reordering
  // call is skipped.
  if (GetWindow(hwnd, GW_HWNDPREV) != after) uiSetZOrder(hwnd, after);
}

}  // namespace

// Through out the caller learns which window the next control must follow: the label if there is
// one, else the control. Without a window the result is 0 and out is left alone.
int32_t ctlPlace(HWND hwnd, intptr_t after, intptr_t out, HWND label) {
  if (!hwnd) return 0;
  placeAfter(hwnd, HWND{static_cast<uint32_t>(after)});
  HWND last = hwnd;
  if (label) {
    placeAfter(label, hwnd);
    last = label;
  }
  *reinterpret_cast<HWND*>(out) = last;
  return 1;
}

void ctlSubclass(HWND hwnd, WNDPROC proc, WNDPROC* base) {
  if (!hwnd) return;
  const LONG_PTR old = SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
  // Only the first call fills *base. If a window were subclassed twice, old would be proc itself,
  // and a procedure passing messages on to *base would call itself without end.
  if (!*base) *base = reinterpret_cast<WNDPROC>(old);
}
