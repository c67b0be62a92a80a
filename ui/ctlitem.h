// What the check box, static text and button controls share: reading their
// item dictionaries (box, text, keys at creation), storing a box back, path
// puts, placing and the subclassing of a system control window.
#pragma once

#include <cstdint>

#include "model/achkl.h"
#include "ui/dialog.h"

// Longest control text a window is given.
constexpr int32_t kCtlTextMax = 255;

// The head of a new record: class, flags, item and dialog.
void ctlHeadInit(CtlHead* head, const CtlCreateArgs* args, uint16_t flags);
void ctlSetFlag(CtlHead* head, uint16_t flag, bool on);
inline bool ctlHas(const CtlHead* head, uint16_t flag) { return (head->flags & flag) != 0; }
// The control's window in the dialog's window with the item's "text".
HWND ctlMakeWindow(const CtlCreateArgs* args, const char* className, DWORD style, const int32_t* box, uint16_t id);
// The font a control keeps from its creation, then the window shown.
void ctlShow(HWND hwnd, HFONT font);
// Layout sub-code 2: the box and its window moved.
void ctlMove(HWND hwnd, int32_t* box, intptr_t dx, intptr_t dy);

// The box from the item's dbox (dialog units) or else its bbox, in window
// coordinates; all zero with neither.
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

// Applies every entry of the item through fn (key, value) at creation.
using CtlKeyFn = void (*)(void* ctl, const FeObj* key, const FeObj* value);
void ctlApplyItem(const FeObj* item, void* ctl, CtlKeyFn fn);
// Message 110: the path's key applied through fn; FE_LENGTHCHECK past two.
int ctlPathPut(void* ctl, const FeObj* path, const FeObj* value, CtlKeyFn fn);

// Stores the window box, less the clip origin, as the item's "bbox".
void ctlStoreBox(const CtlHead* head, const int32_t* box);
void ctlStoreFlag(const CtlHead* head, const char* name, bool on);
// Message 204: the window after `after`; 1 when placed.
int32_t ctlPlace(HWND hwnd, intptr_t after, intptr_t out);

// Replaces a system control's procedure; the class's own is kept in *base
// (every window of the class has the same one).
void ctlSubclass(HWND hwnd, WNDPROC proc, WNDPROC* base);
