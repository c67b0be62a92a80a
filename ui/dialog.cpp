// Counts saturate as window records' do: a dialog at 255 is permanent.
// While a dialog is being destroyed its count stands at 100, so releases made
// by the values it frees only count down.
#include "ui/dialog.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/alloc.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/dict.h"
#include "fe/dictop.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "model/achkl.h"
#include "platform/win/controls.h"
#include "ui/uifont.h"
#include "ui/uiutil.h"
#include "gx/gx.h"

namespace {

constexpr int32_t kMaxItem = 255;
constexpr int32_t kTypeNameMax = 12;
constexpr uint8_t kDestroying = 100;
constexpr int32_t kFocusTextMax = 31;

enum DlgKey : int32_t {
  kKeyClip = 3,
  kKeyXlate = 4,
  kKeyWind = 7,
  kKeySize = 8,
  kKeyFont = 9,
  kKeyStyle = 10,
  kKeyData = 11,
  kKeyResizable = 14,
};

constexpr AChklDef kDlgKeys[] = {{kKeyClip, "clip", "4i"},  {kKeyXlate, "xlate", "2I"},
                                 {kKeyWind, "wind", "Q[window]"}, {kKeySize, "size", "I"},
                                 {kKeyFont, "font", "S"},   {kKeyStyle, "style", "S"},
                                 {kKeyData, "data", "O"},   {kKeyResizable, "resizable", "I"},
                                 {0, nullptr, nullptr}};

enum FontKey : int32_t { kFontSize = 1, kFontStyle = 2, kFontName = 3 };
constexpr AChklDef kFontKeys[] = {
    {kFontSize, "size", "I"}, {kFontStyle, "style", "S"}, {kFontName, "font", "S"}, {0, nullptr, nullptr}};

constexpr UiNameValue kStyleWords[] = {{"normal", 0},  {"bold", 1},   {"italic", 0},   {"underline", 0},
                                       {"outline", 0}, {"shadow", 0}, {"condense", 0}, {"extend", 0},
                                       {nullptr, 0}};
constexpr UiNameValue kJustify[] = {{"right", 2}, {"center", 1}, {"left", 0}, {nullptr, 0}};

struct DlgState {
  uint16_t cls = 0;
  AChklEntry* keys = nullptr;
  AChklEntry* fontKeys = nullptr;
  DlgRec* current = nullptr;
  int32_t currentItem = 0;
  int32_t ctlId = 0;
};
DlgState ds;

// Outlives dlgInit: control inits that run before it append their rows.
CtlTypeRow* typeRows = nullptr;
int32_t typeCount = 0;
uint32_t typeCap = 0;

uint16_t classOf(const void* rec) { return *static_cast<const uint16_t*>(rec); }
int32_t send(void* ctl, int32_t msg, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return objMeth(classOf(ctl), msg, ctl, a, b, c);
}

void retain(DlgRec* d) {
  if (d->ref != 255) ++d->ref;
}

RECT toRect(const int32_t* r) { return RECT{r[0], r[1], r[2], r[3]}; }

void setRedraw(const DlgRec* d, bool on) {
  if (d->hwnd) SendMessageA(d->hwnd, WM_SETREDRAW, on ? TRUE : FALSE, 0);
}

void invalidateClip(const DlgRec* d, int32_t inset) {
  if (!d->hwnd) return;
  RECT r = toRect(d->clip);
  r.left += inset;
  r.top += inset;
  InvalidateRect(d->hwnd, &r, TRUE);
}

// The control leaves its slot now; a busy dialog sends it 202 later.
void removeControl(DlgRec* d, CtlSlot* slot) {
  void* ctl = slot->ctl;
  slot->ctl = nullptr;
  if (!ctl) return;
  if (d->busy == 0) {
    send(ctl, kObjmCtlDestroy);
    return;
  }
  uAllocT(&d->dying, &d->dyingCap, d->dyingCount + 1);
  d->dying[d->dyingCount++] = ctl;
}

void flushDying(DlgRec* d) {
  while (d->dyingCount > 0) {
    void* ctl = d->dying[--d->dyingCount];
    send(ctl, kObjmCtlDestroy);
  }
  uFree(&d->dying);
  d->dyingCap = 0;
}

void growSlots(DlgRec* d, int32_t index) {
  if (static_cast<uint32_t>(index) < d->cap) return;
  uAllocT(&d->slots, &d->cap, index + 4);
}

void moveAll(DlgRec* d, int32_t dx, int32_t dy) {
  if (d->wind && (dx || dy)) dlgBroadcast(d, kCtlMove, dx, dy);
}

int fontPut(DlgRec* d, const FeObj* key, const FeObj* value) {
  if (int rc = uiFontSpecPut(key, value, &d->font)) return rc;
  dlgBroadcast(d, kCtlFont, 0, 0);
  HWND previous;
  gxGetWindow(&previous);
  if (d->hwnd) {
    gxSetWindow(d->hwnd);
    GxRect r{d->clip[0], d->clip[1], d->clip[2], d->clip[3]};
    gxRect(kGxRectEraseInvalidate, &r);
    gxSetWindow(previous);
  }
  return 0;
}

void setData(DlgRec* d, const FeObj* value) {
  if (!feIs(&d->data, FeType::Empty)) feFree(&d->data);
  d->data = FeObj{};
  feDup(value, &d->data);
}

int32_t messageBit(UINT msg, WPARAM wParam) {
  switch (msg) {
    case WM_SIZE: return kCtlSize;
    case WM_ACTIVATE:
    case WM_MDIACTIVATE: return kCtlActivate;
    case WM_CLOSE: return kCtlClose;
    case WM_DRAWITEM:
    case WM_MEASUREITEM: return kCtlOwnerDraw;
    case WM_PAINT: return kCtlPaint;
    case WM_KEYDOWN: return wParam == VK_TAB ? -1 : kCtlKeys;
    case WM_CHAR: return kCtlKeys;
    case WM_COMMAND: return kCtlCommand;
    case WM_HSCROLL:
    case WM_VSCROLL: return kCtlScroll;
    default: return 0;
  }
}

// ---- The class ------------------------------------------------------------------------------

int sameOnDict(DlgRec* d, int32_t msg, intptr_t a) {
  dlgSync(d);
  switch (msg) {
    case objmFeLength: return feLength(&d->dict, reinterpret_cast<int32_t*>(a));
    case objmFeMaxLength: return feMaxLength(&d->dict, reinterpret_cast<int32_t*>(a));
    default: return feDictForall(&d->dict, reinterpret_cast<const FeObj*>(a));
  }
}

void scroll(DlgRec* d, int32_t dx, int32_t dy) {
  uiOffsetRect(d->clip, dx, dy);
  d->xlate[0] = dx;
  d->xlate[1] = dy;
  dlgBroadcast(d, kCtlMove, dx, dy);
}

int32_t dlgMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* d = static_cast<DlgRec*>(rec);
  switch (msg) {
    case objmFree: dlgRelease(d); return 0;
    case objmAttrGet: return dlgGet(d, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmAttrPut: return dlgPut(d, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    case objmFeAGet:
      dlgSync(d);
      return feAGet(&d->dict, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmFeAPut: return dlgPathPut(d, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    case objmFeLength:
    case objmFeMaxLength:
    case objmFeForAll: return sameOnDict(d, msg, a);
    case kObjmWinMessage:
      return dlgRelay(d, static_cast<UINT>(a), static_cast<WPARAM>(b), static_cast<LPARAM>(c));
    case kObjmWinClose:
      retain(d);
      dlgDestroyControls(d);
      dlgRelease(d);
      return 0;
    case kObjmWinScroll: scroll(d, static_cast<int32_t>(a), static_cast<int32_t>(b)); return 0;
    default: return objMeth(objClassParent(ds.cls), msg, rec, a, b, c);
  }
}

// ---- Built-ins ------------------------------------------------------------------------------

int opDirty(void* rec) {
  dlgBroadcast(static_cast<DlgRec*>(rec), kCtlCommit, 0, 0);
  return 0;
}

int opSelf(void** dlg, int32_t* item) {
  if (!ds.current) return FE_UNDEFINED;
  *dlg = ds.current;
  *item = ds.currentItem;
  return 0;
}

int opText(void*, FeText text) {
  HWND focus = GetFocus();
  if (!focus) return 0;
  char buffer[kFocusTextMax + 1];
  const int32_t n = std::clamp(text.length, 0, kFocusTextMax);
  if (n > 0) std::memcpy(buffer, text.text, static_cast<size_t>(n));
  buffer[n] = '\0';
  SetWindowTextA(focus, buffer);
  SendMessageA(focus, EM_SETSEL, static_cast<WPARAM>(n), n);
  return 0;
}

int opSetSelf(void* dlg, int32_t item) {
  ds.current = static_cast<DlgRec*>(dlg);
  ds.currentItem = item;
  return 0;
}

// Scripts pass a value that is not an array to change nothing; the error of
// an item that cannot be stored or built ends the call and is raised.
int opSetItem(void* rec, int32_t first, int32_t end, int32_t base, const FeObj* items) {
  if (!feIs(items, FeType::Array)) return 0;
  auto* d = static_cast<DlgRec*>(rec);
  const bool visible = d->wind && windIsVisible(d->wind);
  if (first > 0) {
    if (end < first || end > d->count) end = d->count;
    FeObj null;
    feMakeNull(&null);
    for (int32_t i = first; i < end; ++i) {
      if (i < d->count) removeControl(d, &d->slots[i]);
      FeObj key;
      feMakeInt(&key, i);
      feDictPut(&d->dict, &key, &null);
    }
  }
  // The script's array may change under the actions the new controls run.
  FeObj list;
  feDup(items, &list);
  int rc = 0;
  for (int32_t i = 0; i < feArrayLength(&list) && rc == 0; ++i) {
    FeObj key;
    feMakeInt(&key, base + i);
    rc = feDictPut(&d->dict, &key, feArrayAt(&list, i));
    if (rc == 0) rc = dlgSetItem(d, &key, feArrayAt(&list, i));
  }
  feFree(&list);
  // What was removed and built before an error is placed all the same.
  windPlaceDialogs(d->wind);
  if (visible) invalidateClip(d, 1);
  return rc;
}

int opFreeze(void* rec, int32_t freeze) {
  auto* d = static_cast<DlgRec*>(rec);
  if (!d->hwnd) return 0;
  setRedraw(d, !freeze);
  if (!freeze) {
    InvalidateRect(d->hwnd, nullptr, TRUE);
    UpdateWindow(d->hwnd);
  }
  return 0;
}

int opSetActive(void* rec) {
  auto* d = static_cast<DlgRec*>(rec);
  if (d->hwnd) SetActiveWindow(d->hwnd);
  return 0;
}

// A dialog's window from "aWind"'s operation, or the one given by "wind".
int takeWindow(DlgRec* d, Wind** out) {
  AChklValue rec;
  if (uiADictChkl(ds.keys, &d->dict, kKeyWind, &rec) == kKeyWind && rec.ptr) {
    *out = static_cast<Wind*>(rec.ptr);
    return 0;
  }
  int32_t resizable = 0;
  if (uiADictChkl(ds.keys, &d->dict, kKeyResizable, &rec) == kKeyResizable) resizable = rec.number == 1;
  return windMake(&d->dict, resizable, out);
}

void freeRecord(DlgRec* d) {
  if (!feIs(&d->dict, FeType::Empty)) feFree(&d->dict);
  if (!feIs(&d->data, FeType::Empty)) feFree(&d->data);
  uFree(&d->slots);
  uFree(&d->dying);
  uFree(&d);
}

}  // namespace

// ---- Control types ----------------------------------------------------------------------------

void ctlTypeDef(const char* name, uint16_t cls, uint16_t code) {
  CtlTypeRow row{cls, {}, code};
  std::strncpy(row.name, name, sizeof row.name);
  for (int32_t i = 0; i < typeCount; ++i)
    if (std::memcmp(typeRows[i].name, row.name, sizeof row.name) == 0) {
      typeRows[i] = row;
      return;
    }
  uAllocT(&typeRows, &typeCap, typeCount + 1);
  typeRows[typeCount++] = row;
}

int32_t ctlTypeCount() { return typeCount; }
const CtlTypeRow* ctlTypeRow(int32_t index) { return index >= 0 && index < typeCount ? &typeRows[index] : nullptr; }

uint16_t dlgClass() { return ds.cls; }

// ---- Busy dialogs and controls that run script ----------------------------------------------

void dlgEnter(DlgRec* dlg) {
  retain(dlg);
  ++dlg->busy;
}

void dlgLeave(DlgRec* dlg) {
  if (--dlg->busy == 0) flushDying(dlg);
  dlgRelease(dlg);
}

bool dlgCtlLive(const DlgRec* dlg, int32_t index, const void* ctl) {
  return ctl && index >= 0 && index < dlg->count && dlg->slots && dlg->slots[index].ctl == ctl;
}

int dlgExec(DlgRec* dlg, int32_t index, const char* entry) {
  FeObj item, value;
  if (int rc = feDictGetInt(&dlg->dict, index, &item)) return rc;
  int rc = feDictGetName(&item, entry, &value);
  feFree(&item);
  if (rc) return rc;
  DlgBusy busy(dlg);
  ds.current = dlg;
  ds.currentItem = index;
  if ((rc = fePushFree(&feOperandStack, &value)) != 0) {
    feFree(&value);
    return rc;
  }
  return feExecuteX("aDialogExec");
}

int32_t dlgBroadcast(DlgRec* dlg, int32_t subCode, intptr_t a, intptr_t b) {
  DlgBusy busy(dlg);
  for (int32_t i = 0; i < dlg->count; ++i)
    if (void* ctl = dlg->slots[i].ctl) send(ctl, kObjmCtlLayout, subCode, a, b);
  return dlg->count;
}

int32_t dlgNewCtlId() {
  ds.ctlId = (ds.ctlId + 1) % 32768;
  return ds.ctlId;
}

void uiOffsetRect(int32_t* rect, int32_t dx, int32_t dy) {
  rect[0] += dx;
  rect[1] += dy;
  rect[2] += dx;
  rect[3] += dy;
}

void dlgToWindow(const DlgRec* dlg, int32_t* rect) {
  if (dlg->wind) uiOffsetRect(rect, dlg->clip[0], dlg->clip[1]);
}

void dlgFromWindow(const DlgRec* dlg, int32_t* rect) {
  if (dlg->wind) uiOffsetRect(rect, -dlg->clip[0], -dlg->clip[1]);
}

// ---- Items ------------------------------------------------------------------------------------

int ctlCreate(const FeObj* item, DlgRec* dlg, int32_t index) {
  if (!feIs(item, FeType::Dict)) return FE_TYPECHECK;
  FeObj type;
  if (int rc = feDictGetName(item, "type", &type)) return rc;
  const char* text;
  int32_t length;
  int rc = uiValString(&type, &text, &length);
  if (rc == 0 && length > kTypeNameMax) rc = FE_RANGECHECK;
  char name[kTypeNameMax] = {};
  if (rc == 0) std::memcpy(name, text, static_cast<size_t>(length));
  feFree(&type);
  if (rc) return rc;
  for (int32_t i = 0; i < typeCount; ++i) {
    const CtlTypeRow row = typeRows[i];
    if (std::memcmp(row.name, name, sizeof name) != 0) continue;
    // The class fills a slot of our own: script its creation runs may move
    // the slot array.
    CtlSlot made{};
    CtlCreateArgs args{row.cls, item, dlg, static_cast<uint16_t>(index), &made};
    rc = objMeth(row.cls, kObjmCtlCreate, nullptr, reinterpret_cast<intptr_t>(&args));
    growSlots(dlg, index);
    CtlSlot& slot = dlg->slots[index];
    if (made.ctl) {
      removeControl(dlg, &slot);
      slot.ctl = made.ctl;
    }
    slot.mask = row.code;
    return rc;
  }
  return FE_UNIMPLEMENTED;
}

int dlgSetItem(DlgRec* dlg, const FeObj* key, const FeObj* value) {
  if (!feIs(key, FeType::Int)) return 0;
  const int32_t index = feValInt(key);
  if (index < 0 || index > kMaxItem) return 0;
  growSlots(dlg, index);
  removeControl(dlg, &dlg->slots[index]);
  dlg->slots[index].mask = 0;
  if (!feIs(value, FeType::Dict)) return 0;
  // The item's own dictionary stays alive while its control is made.
  FeObj item;
  feDup(value, &item);
  const int rc = ctlCreate(&item, dlg, index);
  feFree(&item);
  dlg->count = std::max(dlg->count, index + 1);
  return rc;
}

// ---- Messages ---------------------------------------------------------------------------------

int32_t dlgRelay(DlgRec* dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  const int32_t bit = messageBit(msg, wParam);
  if (bit == 0) return 0;
  DlgBusy busy(dlg);
  if (bit < 0) {
    dlgTab(dlg);
    return 0;
  }
  // Actions run here may rebuild or remove the items: slots and count afresh.
  for (int32_t i = 0; i < dlg->count; ++i) {
    const CtlSlot slot = dlg->slots[i];
    if (slot.ctl && (slot.mask & bit) &&
        send(slot.ctl, kObjmCtlMessage, static_cast<intptr_t>(msg), static_cast<intptr_t>(wParam), lParam) != 0)
      return 1;
  }
  return 0;
}

void dlgTab(DlgRec* dlg) {
  DlgBusy busy(dlg);
  int32_t from = dlg->count;
  for (int32_t i = 0; i < dlg->count; ++i)
    if (void* ctl = dlg->slots[i].ctl; ctl && send(ctl, kObjmCtlLayout, kCtlGiveFocus) == 1) {
      from = i;
      break;
    }
  for (int32_t j = 1; j <= dlg->count; ++j) {
    const int32_t k = (from + j) % dlg->count;
    const CtlSlot slot = dlg->slots[k];
    if (slot.ctl && (slot.mask & (kCtlTabStop | kCtlTabStop2)) &&
        send(slot.ctl, kObjmCtlLayout, kCtlTakeFocus) == 0)
      return;
  }
}

HWND dlgPlace(DlgRec* dlg, HWND after) {
  for (int32_t i = 0; i < dlg->count; ++i) {
    void* ctl = dlg->slots[i].ctl;
    if (!ctl) continue;
    HWND next = after;
    if (send(ctl, kObjmCtlPlace, static_cast<intptr_t>(after.v), reinterpret_cast<intptr_t>(&next)) != 0)
      after = next;
  }
  return after;
}

void dlgSync(DlgRec* dlg) {
  dlgBroadcast(dlg, kCtlStoreBack, 0, 0);
  if (!feIs(&dlg->data, FeType::Empty)) feDictPutName(&dlg->dict, "data", &dlg->data);
}

int dlgGet(DlgRec* dlg, const FeObj* key, FeObj* out) {
  if (dlg->wind && windIsKey(key))
    return objMeth(windClass(), objmAttrGet, dlg->wind, reinterpret_cast<intptr_t>(key),
                   reinterpret_cast<intptr_t>(out));
  dlgSync(dlg);
  return feDictGet(&dlg->dict, key, out);
}

int dlgPut(DlgRec* dlg, const FeObj* key, const FeObj* value) {
  if (int rc = feDictPut(&dlg->dict, key, value)) return rc;
  if (feIs(key, FeType::Int)) {
    const int rc = dlgSetItem(dlg, key, value);
    windPlaceDialogs(dlg->wind);
    return rc;
  }
  AChklValue rec;
  int id = feIs(key, FeType::Name) ? uiAIdl(ds.keys, key, &rec) : 0;
  switch (id) {
    case kKeyClip: {
      if (uiAChkl(ds.keys, key, value, &rec) == 0) return 0;
      const int32_t dx = static_cast<int32_t*>(rec.ptr)[0] - dlg->clip[0];
      const int32_t dy = static_cast<int32_t*>(rec.ptr)[1] - dlg->clip[1];
      uiRectCopy(static_cast<int32_t*>(rec.ptr), dlg->clip);
      moveAll(dlg, dx, dy);
      return 0;
    }
    case kKeyXlate: {
      if (uiAChkl(ds.keys, key, value, &rec) == 0) return 0;
      const int32_t x = static_cast<int32_t*>(rec.ptr)[0], y = static_cast<int32_t*>(rec.ptr)[1];
      int32_t full[4];
      windFullBox(dlg->wind, full);
      const int32_t dx = full[0] - dlg->clip[0], dy = full[1] - dlg->clip[1];
      uiRectCopy(full, dlg->clip);
      moveAll(dlg, dx, dy);
      if (x != dlg->xlate[0] || y != dlg->xlate[1]) {
        moveAll(dlg, x - dlg->xlate[0], y - dlg->xlate[1]);
        dlg->xlate[0] = x;
        dlg->xlate[1] = y;
        invalidateClip(dlg, 0);
      }
      return 0;
    }
    case kKeySize:
    case kKeyFont:
    case kKeyStyle: return fontPut(dlg, key, value);
    case kKeyData: setData(dlg, value); return 0;
    default:
      // A key of the script's own stays in the dictionary without an error.
      if (!dlg->wind || !windIsKey(key)) return 0;
      return objMeth(windClass(), objmAttrPut, dlg->wind, reinterpret_cast<intptr_t>(key),
                     reinterpret_cast<intptr_t>(value));
  }
}

int dlgPathPut(DlgRec* dlg, const FeObj* path, const FeObj* value) {
  if (!feIs(path, FeType::Array)) return FE_TYPECHECK;
  const int32_t n = feArrayLength(path);
  if (n == 0) return 0;
  if (n == 1) return dlgPut(dlg, feArrayAt(path, 0), value);
  const FeObj* first = feArrayAt(path, 0);
  int answer = 0;
  if (feIs(first, FeType::Int)) {
    const int32_t i = feValInt(first);
    if (i >= 0 && i < dlg->count)
      if (void* ctl = dlg->slots[i].ctl) {
        DlgBusy busy(dlg);
        answer = send(ctl, objmFeAPut, reinterpret_cast<intptr_t>(path), reinterpret_cast<intptr_t>(value));
      }
  }
  // The value is stored as the control took what it could of it; the
  // script still hears what the control refused.
  const int rc = feAPut(&dlg->dict, path, value);
  return rc ? rc : answer;
}

void dlgDestroyControls(DlgRec* dlg) {
  if (ds.current == dlg) ds.current = nullptr;
  const bool visible = dlg->wind && windIsVisible(dlg->wind);
  if (visible) setRedraw(dlg, false);
  for (int32_t i = dlg->count - 1; i >= 0; --i)
    if (i < dlg->count) removeControl(dlg, &dlg->slots[i]);
  uFree(&dlg->slots);
  dlg->cap = 0;
  dlg->count = 0;
  if (visible) setRedraw(dlg, true);
  Wind* w = dlg->wind;
  dlg->wind = nullptr;
  dlg->hwnd = HWND{};
  if (w) windDetach(w, dlg);
}

void dlgRelease(DlgRec* dlg) {
  if (!dlg || dlg->ref == 255) return;
  if (dlg->ref >= 2) {
    --dlg->ref;
    return;
  }
  dlg->ref = kDestroying;
  feFree(&dlg->dict);
  dlg->dict = FeObj{};
  if (!feIs(&dlg->data, FeType::Empty)) feFree(&dlg->data);
  dlg->data = FeObj{};
  dlgDestroyControls(dlg);
  flushDying(dlg);
  freeRecord(dlg);
}

DlgRec* dlgCurrent(int32_t* item) {
  if (item) *item = ds.currentItem;
  return ds.current;
}

// ---- Fonts and words -------------------------------------------------------------------------

int uiFontSpecPut(const FeObj* key, const FeObj* value, UiFontSpec* spec) {
  AChklValue rec;
  const int id = uiAChkl(ds.fontKeys, key, value, &rec);
  if (id == 0) return rec.error;
  const char* text = static_cast<const char*>(rec.ptr);
  switch (id) {
    case kFontSize: spec->size = static_cast<uint16_t>(rec.number); break;
    case kFontStyle: spec->style = static_cast<uint16_t>(uiStyleBits(text, rec.number)); break;
    default: uiFontStringPut(text, rec.number, spec); break;
  }
  return 0;
}

void uiFontStringPut(const char* text, int32_t length, UiFontSpec* spec) {
  for (int32_t at = 0; at <= length;) {
    int32_t end = at;
    while (end < length && text[end] != '.') ++end;
    const char* piece = text + at;
    const int32_t n = end - at;
    at = end + 1;
    if (n == 0) continue;
    if (std::all_of(piece, piece + n, [](char ch) { return ch >= '0' && ch <= '9'; })) {
      int32_t size = 0;
      for (int32_t k = 0; k < n; ++k) size = std::min(size * 10 + (piece[k] - '0'), 65535);
      spec->size = static_cast<uint16_t>(size);
    } else if (n == 1 && piece[0] == 'b') {
      spec->style |= 1;
    } else if (n == 1 && piece[0] == 'n') {
      spec->style = 0;
    } else if (!(n == 1 && piece[0] == 'i')) {
      spec->font = static_cast<uint16_t>(uiFontNameIndex(piece, n));
    }
  }
}

HFONT uiFontOf(const DlgRec* dlg, const UiFontSpec* spec) {
  UiFontSpec s = *spec;
  if (dlg) {
    if (!s.font) s.font = dlg->font.font;
    if (!s.size) s.size = dlg->font.size;
    if (!s.style) s.style = dlg->font.style;
  }
  return uiGetFont(s.font, s.size, s.style);
}

int32_t uiStyleBits(const char* text, int32_t length) {
  int32_t bits = 0;
  for (int32_t p = 0; p < length;) {
    if (text[p] == ' ' || text[p] == ',') ++p;
    int32_t value = 0;
    const int32_t n = uiLookupPrefix(kStyleWords, text + p, length - p, &value);
    if (n == 0) break;
    bits |= value;
    p += n;
  }
  return bits;
}

int32_t uiJustifyCode(const char* text, int32_t length) {
  int32_t code = 0;
  uiLookupName(kJustify, text, length, &code);
  return code;
}

// ---- Building -----------------------------------------------------------------------------

int dlgOpDialog(const FeObj* arg, void** out) {
  if (!feIs(arg, FeType::Dict)) return FE_TYPECHECK;
  DlgRec* d = nullptr;
  uAllocT(&d, nullptr, 1);
  d->cls = ds.cls;
  d->ref = 1;
  feDup(arg, &d->dict);
  Wind* w = nullptr;
  if (int rc = takeWindow(d, &w)) {
    freeRecord(d);
    return rc;
  }
  AChklValue rec;
  windFullBox(w, d->clip);
  if (uiADictChkl(ds.keys, &d->dict, kKeyClip, &rec) == kKeyClip) uiRectCopy(static_cast<int32_t*>(rec.ptr), d->clip);
  if (uiADictChkl(ds.keys, &d->dict, kKeyXlate, &rec) == kKeyXlate) {
    d->xlate[0] = static_cast<int32_t*>(rec.ptr)[0];
    d->xlate[1] = static_cast<int32_t*>(rec.ptr)[1];
  }
  d->hwnd = w->hwnd;
  d->wind = w;
  windAttach(w, d);
  for (const char* name : {"font", "size", "style"}) {
    FeObj key, value;
    if (feDictGetName(&d->dict, name, &value) != 0) continue;
    if (feMakeName(&key, name, static_cast<int32_t>(std::strlen(name))) == 0) uiFontSpecPut(&key, &value, &d->font);
    feFree(&value);
  }
  FeObj data;
  if (feDictGetName(&d->dict, "data", &data) == 0) {
    setData(d, &data);
    feFree(&data);
  }
  const bool visible = windIsVisible(w);
  if (visible) setRedraw(d, false);
  // Building may run script that changes the dictionary: the keys first.
  std::vector<int32_t> items;
  const FeDict* dict = d->dict.dict;
  for (int32_t i = 0; i < dict->cap; ++i)
    if (feIs(&dict->slots[i].key, FeType::Int) && !feIs(&dict->slots[i].value, FeType::Empty))
      items.push_back(feValInt(&dict->slots[i].key));
  int failed = 0;
  for (int32_t index : items) {
    FeObj key, value;
    feMakeInt(&key, index);
    if (feDictGet(&d->dict, &key, &value) != 0) continue;
    failed = dlgSetItem(d, &key, &value);
    feFree(&value);
    if (failed) break;
  }
  if (failed) {
    // The script hears what the control refused, and nothing half-built
    // stays: the controls go, and with them a window made for the dialog.
    if (visible) setRedraw(d, true);
    dlgDestroyControls(d);
    dlgRelease(d);
    return failed;
  }
  windPlaceDialogs(d->wind);
  if (visible) {
    setRedraw(d, true);
    invalidateClip(d, 0);
  }
  d->ref = 0;
  *out = d;
  return 0;
}

int dlgOpActParent(void* rec) {
  auto* d = static_cast<DlgRec*>(rec);
  if (!d->hwnd) return 0;
  HWND parent = GetParent(d->hwnd);
  if (!parent) parent = GetWindow(d->hwnd, GW_OWNER);
  if (parent) SetActiveWindow(parent);
  return 0;
}

void dlgInit() {
  ds.cls = objClassDefD("dialog", 0, dlgMethod);
  uiAChklFree(&ds.keys);
  uiAChklFree(&ds.fontKeys);
  uiDefAChkl(&ds.keys, kDlgKeys);
  uiDefAChkl(&ds.fontKeys, kFontKeys);
  ds.current = nullptr;
  ds.ctlId = 0;
  feInstallOpDS<dlgOpDialog>("aDialog", "O#Q");
  feInstallOpDS<opDirty>("aDialogDirty", "!Q");
  feInstallOpDS<opSelf>("aDialogSelf", "#QI");
  feInstallOpDS<opText>("aDialogText", "!QS");
  feInstallOpDS<opSetSelf>("aDialogSetSelf", "!Q[dialog]I");
  feInstallOpDS<opSetItem>("aDialogSetItem", "QIIIO#");
  feInstallOpDS<opFreeze>("aDialogFreeze", "!QB");
  feInstallOpDS<opSetActive>("aSetDialogActive", "!Q");
}
