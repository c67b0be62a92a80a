// What the dialog controls share: the record head, reading their item
// dictionaries (box, text, keys at creation), path puts, storing state back,
// placing, moving and the subclassing of a system control window.
#pragma once

#include <cstdint>

#include "base/alloc.h"
#include "fe/obj.h"
#include "model/achkl.h"
#include "ui/dialog.h"

// Longest control text a window is given.
constexpr int32_t kCtlTextMax = 255;

// The head of a new record: class, flags, item and dialog.
void ctlHeadInit(CtlHead* head, const CtlCreateArgs* args, uint16_t flags);
// A zero-filled record whose head is filled from the creation, stored in the
// item's slot.
template <class T>
T* ctlNewRecord(const CtlCreateArgs* args, uint16_t flags) {
  T* r = nullptr;
  uAllocT(&r, nullptr, 1);
  ctlHeadInit(&r->h, args, flags);
  args->slot->ctl = r;
  return r;
}
void ctlSetFlag(CtlHead* head, uint16_t flag, bool on);
inline bool ctlHas(const CtlHead* head, uint16_t flag) { return (head->flags & flag) != 0; }

// The control's window in the dialog's window with the item's "text".
HWND ctlMakeWindow(const CtlCreateArgs* args, const char* className, DWORD style, const int32_t* box, uint16_t id);
// The font a control keeps from its creation, then the window shown.
void ctlShow(HWND hwnd, HFONT font);
// Layout sub-code 2: the box and its window moved.
void ctlMove(HWND hwnd, int32_t* box, intptr_t dx, intptr_t dy);

// The box from the item's dbox (dialog units) or else its bbox, in window
// coordinates; an empty box at the clip origin with neither.
void ctlItemBox(const AChklEntry* keys, const FeObj* item, int32_t dboxId, int32_t bboxId, const DlgRec* dlg,
                int32_t* box);
// A box key's converted value into box, in window coordinates.
void ctlKeyBox(const AChklValue& rec, bool dialogUnits, const DlgRec* dlg, int32_t* box);
// The item's text, at most kCtlTextMax characters, terminated.
void ctlItemText(const FeObj* item, char* buffer /* kCtlTextMax + 1 */);
// A text value, cut to kCtlTextMax, terminated; false when not a text.
bool ctlValueText(const FeObj* value, char* buffer /* kCtlTextMax + 1 */);
// A boolean entry of the item; false when missing or not a boolean.
bool ctlItemFlag(const FeObj* item, const char* name);

// One key of an item converted by the control's key list; update is false
// while the control is being created.
struct CtlKey {
  int32_t id;
  const AChklValue& rec;
  const FeObj* key;
  const FeObj* value;
  bool update;
};
// 0, or the error of a value the key refuses.
using CtlKeyFn = int (*)(void* ctl, const CtlKey& k);
// Every key of the item the list knows, in slot order; a key of the wrong
// type or an unknown one changes nothing. The first refusal, or 0.
int ctlApplyItem(const FeObj* item, const AChklEntry* list, CtlKeyFn fn, void* ctl);
// Message 110: the path's key applied as an update; FE_LENGTHCHECK past two.
int ctlPathPut(const FeObj* path, const FeObj* value, const AChklEntry* list, CtlKeyFn fn, void* ctl);

// Stores the window box, less the clip origin, as the item's "bbox".
void ctlStoreBox(const CtlHead* head, const int32_t* box);
// Puts an integer or boolean into the control's item.
void ctlStoreInt(const CtlHead* head, const char* name, int32_t value, bool boolean = false);
inline void ctlStoreFlag(const CtlHead* head, const char* name, bool on) { ctlStoreInt(head, name, on, true); }
// Message 204: the window after `after` and its label (if any) after it;
// the last one placed goes to out. 1 when placed.
int32_t ctlPlace(HWND hwnd, intptr_t after, intptr_t out, HWND label = HWND{});

// Replaces a system control's procedure; the class's own is kept in *base
// (every window of the class has the same one).
void ctlSubclass(HWND hwnd, WNDPROC proc, WNDPROC* base);
