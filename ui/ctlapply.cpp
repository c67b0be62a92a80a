/*
 * Passes the entries of a control's item dictionary through the control's key list and hands those
 * the list knows to its callback. ctlApplyAll walks the whole dictionary at creation, while
 * ctlApplyPath handles a single key as an update. The box functions turn a converted rectangle
 * into window coordinates, and ctlStoreInt writes state back into the item.
 */
#include "ui/ctlapply.h"

#include "fe/array.h"
#include "ui/uiutil.h"

namespace {

struct ApplyAll {
  const AChklEntry* list;
  CtlKeyFn fn;
  void* ctl;
  int error;
};

// Returns 0 even after a refusal, so the remaining keys are still offered; only the first error is
// kept.
int applyOne(void* data, const FeObj* key, const FeObj* value, intptr_t) {
  auto* a = static_cast<ApplyAll*>(data);
  AChklValue rec;
  if (const int id = uiAChkl(a->list, key, value, &rec); id > 0)
    if (const int rc = a->fn(a->ctl, id, rec, false); rc && !a->error) a->error = rc;
  return 0;
}

}  // namespace

int ctlApplyAll(const FeObj* item, const AChklEntry* list, CtlKeyFn fn, void* ctl) {
  ApplyAll a{list, fn, ctl, 0};
  uiDictForAll(item, applyOne, &a, 0);
  return a.error;
}

int32_t ctlApplyPath(const FeObj* path, const FeObj* value, const AChklEntry* list, CtlKeyFn fn, void* ctl) {
  if (!feIs(path, FeType::Array)) return 0;
  const int32_t n = feArrayLength(path);
  if (n > 2) return FE_LENGTHCHECK;
  if (n < 2) return 0;
  AChklValue rec;
  // Element 0, the index, is not examined here; the key is element 1.
  const int id = uiAChkl(list, feGetPtr(path, 1), value, &rec);
  return id > 0 ? fn(ctl, id, rec, true) : 0;
}

void ctlBoxValue(const DlgRec* dlg, const AChklValue& rec, bool dialogUnits, int32_t* rect) {
  uiRectCopy(static_cast<const int32_t*>(rec.ptr), rect);
  if (dialogUnits) uiDlgToPixels(rect);
  dlgToWindow(dlg, rect);
}

bool ctlItemBox(const FeObj* item, const DlgRec* dlg, const AChklEntry* list, int32_t bboxId, int32_t dboxId,
                int32_t* rect) {
  AChklValue rec;
  if (uiADictChkl(list, item, dboxId, &rec) == dboxId) {
    ctlBoxValue(dlg, rec, true, rect);
    return true;
  }
  if (uiADictChkl(list, item, bboxId, &rec) == bboxId) {
    ctlBoxValue(dlg, rec, false, rect);
    return true;
  }
  return false;
}

void ctlStoreInt(const CtlHead* h, const char* key, int32_t value, bool boolean) {
  FeObj v;
  if (boolean) feMakeBool(&v, value != 0);
  else feMakeInt(&v, value);
  uiSubDictPut(&h->dlg->dict, h->item, key, &v);
}

