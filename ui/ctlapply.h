// Key application shared by the picture, thermometer and slider controls:
// an item's keys in its dictionary's slot order at creation, one key of a
// 110 path at update, and the item's box.
#pragma once

#include <cstdint>

#include "base/alloc.h"
#include "fe/obj.h"
#include "model/achkl.h"
#include "ui/dialog.h"

// One converted key; update is false while the control is being created.
// 0, or the error of a value the key refuses.
using CtlKeyFn = int (*)(void* ctl, int32_t id, const AChklValue& rec, bool update);

// Every key of the item the list knows, in slot order; a key of the wrong
// type or an unknown one changes nothing. The first refusal, or 0.
int ctlApplyAll(const FeObj* item, const AChklEntry* list, CtlKeyFn fn, void* ctl);
// A path of index and key (FE_LENGTHCHECK when longer) applied as an update.
int32_t ctlApplyPath(const FeObj* path, const FeObj* value, const AChklEntry* list, CtlKeyFn fn, void* ctl);
// The item's box in the dialog's window: "dbox" in dialog units wins over
// "bbox" in pixels; false (rect untouched) when it has neither.
bool ctlItemBox(const FeObj* item, const DlgRec* dlg, const AChklEntry* list, int32_t bboxId, int32_t dboxId,
                int32_t* rect);
// A box key's value in the dialog's window.
void ctlBoxValue(const DlgRec* dlg, const AChklValue& rec, bool dialogUnits, int32_t* rect);
// 204 for a control with one window (defined with the other controls'
// shared helpers in ctlitem).
int32_t ctlPlace(HWND hwnd, intptr_t after, intptr_t out);
// Puts an integer or boolean into the control's item.
void ctlStoreInt(const CtlHead* h, const char* key, int32_t value, bool boolean = false);

// A zero-filled record whose CtlHead is filled from the creation, stored in
// the item's slot.
template <class T>
T* ctlNewRecord(const CtlCreateArgs* args, uint16_t flags) {
  T* r = nullptr;
  uAllocT(&r, nullptr, 1);
  r->h = CtlHead{args->cls, flags, args->index, args->dlg};
  args->slot->ctl = r;
  return r;
}
