// Object drawing: the output transform and world pen moves, the filters that
// decide whether an object is drawn, each model's deferred-draw list, the
// drawing of a view, of a function in every view of a model and of a group
// into a window, the drawing flags and the layer-priority order.
#pragma once

#include <cstdint>

#include "platform/win/types.h"
#include "gx/gx.h"
#include "view/vwdrawc.h"
#include "view/vwdrawop.h"

struct GObj;
struct Group;
struct View;

// Drawing flags.
inline constexpr uint32_t kVwDrawOwnColors = 0x1;    // selected objects keep their colour
inline constexpr uint32_t kVwDrawDeferred = 0x2;     // queued objects are drawn too
inline constexpr uint32_t kVwDrawNoTextMarks = 0x4;  // no text selection or caret
inline constexpr uint32_t kVwDrawNoMarkers = 0x8;    // no point markers
inline constexpr uint32_t kVwDrawFlagsRead = 0x8000; // vwDrawFlags only reads

// Header flag of an object drawn on its own when its deferred list is drawn.
inline constexpr uint16_t kGobjDrawAlone = 0x0008;

// The snap assistant's feedback, erased before queued objects are drawn and
// redrawn after. Least defaults: nothing to erase or redraw.
struct VwSnapFeedbackSeams {
  void (*erase)();
  void (*redraw)();
};
extern VwSnapFeedbackSeams vwSnapFeedbackSeams;
void vwSnapFeedbackSeamsReset();

// ---- Output transform ------------------------------------------------------------
// Makes another matrix the current output transform (it stays the caller's).
void vwSetCurOut(double* matrix);
// Device pixels per world unit along x.
double vwGetCurOutScale();

// ---- One object ------------------------------------------------------------------
void objDraw(GObj* obj);
void objDrawGL(GObj* obj);
int objDrawCb(GObj* obj, void* data);

// ---- Deferred drawing ------------------------------------------------------------
void objUpdate(GObj* obj, int32_t undoKind);
void objUpdateList(const Group* groups, int32_t undoKind);
int objDrawDeferred(GObj* obj);
void objDrawDeferredList(const Group* groups);
void drawDeferredDelete(GObj* obj);
// Releases a model's list without drawing (the model is going away).
void vwDeferListFree(Group** list);

// ---- Views -----------------------------------------------------------------------
// budget 0: broadcast "view drawn" and draw all, polling for a user break;
// negative: the same without the event; positive: draw while fewer than that
// many ticks of 16 ms have passed.
void vwDrawView(View* view, int32_t budget);
// 0 with the view's drawing rectangle and window; -1 and an empty rectangle
// for a null view or an empty result.
int vwViewDrawBox(const View* view, GxRect* rect, HWND* window);
// fn(arg) in every windowed view of the current document showing the current
// view's model, with that view current and the mode set. The leading record
// is not used.
void vwDrawInModelViews(void* record, int32_t mode, void (*fn)(void*), void* arg);
// Draws the groups into window (when given) under matrix (else the
// identity), erasing and clipping to rect when given.
void vwDrawGroupIn(const Group* groups, HWND window, const double* matrix, const GxRect* rect, int32_t mode);

// ---- Flags -----------------------------------------------------------------------
uint32_t vwDrawFlags(uint32_t flags);
void vwSetPreviewFlag(int32_t flag);
int32_t vwGetPreviewFlag();

// ---- Layer priority --------------------------------------------------------------
using VwDrawSortFn = void (*)(GObj** objects, int32_t count);
void layerSortDrawList(GObj** objects, int32_t count);
void vwSetDrawSortFn(VwDrawSortFn fn);
VwDrawSortFn vwGetDrawSortFn();
void vwSetDrawSortOn(bool on);
bool vwGetDrawSortOn();

// Fills the object model's drawing seams and the device layer's flags.
void vwConnectDrawSeams();
// Forgets the flags, the sort state, the priority list and the switch
// (start-up, the close chain and tests).
void vwDrawReset();
