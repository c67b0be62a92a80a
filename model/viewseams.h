// Services of the views, sheets and device-drawing layer that the object
// model calls before that layer exists. Each field has a least default: no
// current sheet, so no views, no device and nothing drawn.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

struct View;
struct Sheet;
struct GObj;
struct Model;
struct Sieve;

// gxRect verbs used by the object model.
inline constexpr int32_t kViewRectInvalidate = 5;  // erase with the background and invalidate
inline constexpr int32_t kViewRectErase = 6;

// vwGetCurViewBox without a current view.
inline constexpr int kVwNoCurView = -207;

struct ViewSeams {
  // The device pixel of a world point through the current output transform.
  void (*vwWorldToPixel)(const double world[3], int32_t pixel[2]);
  View* (*vwGetCurView)();
  Sheet* (*vwGetCurSheet)();
  // The views of the current sheet; null at the end.
  View* (*vwFirstSheetView)();
  View* (*vwNextSheetView)();
  // Saves the current view and makes the given one current; pop restores.
  void (*vwPushView)(View* view);
  void (*vwPopView)();
  void (*vwSetCurView)(View* view);
  // 0 and the current view's device box, or kVwNoCurView.
  int (*vwGetCurViewBox)(RECT* box);
  void (*gxRect)(int32_t verb, const RECT* rect);
  // World-coordinate pen moves (through the dash engine when one is current).
  void (*fMoveTo)(const double world[3]);
  void (*fLineTo)(const double world[3]);
  void (*lineSetDrawFlag)(int32_t on);
  // The current model's changed flag, and the end-of-command step.
  bool (*modelChanged)();
  void (*aCmdEnd)();
  // Object drawing: at once, queued for the end of the command, taken off
  // the queue; fn(arg) in every view of the current model in a drawing mode
  // (the leading record is not used).
  void (*objDraw)(GObj* obj);
  int (*objDrawDeferred)(GObj* obj);
  void (*drawDeferredDelete)(GObj* obj);
  void (*vwDrawInModelViews)(void* record, int32_t mode, void (*fn)(void* arg), void* arg);
  // Marks an object changed for redraw and undo.
  void (*objUpdate)(GObj* obj, int32_t mode);
  // The number of the current view (0 without one).
  int32_t (*vwGetCurModelNo)();
  // Whether the object-drawing flags select the objects' own colours.
  bool (*objectColors)();
  void (*gxColor)(int32_t color);
  void (*gxColorRaw)(int32_t color);
  void (*gxMode)(int32_t mode);
  void (*gxPushState)();
  void (*gxPopState)();
  // aGetViewScale: code 4 is the current sheet's zoom-to-scale ratio.
  double (*viewScale)(int32_t code);
  // A device pixel back to world coordinates through the current output
  // transform (device z 0).
  void (*vwScreenToWorld)(const int32_t pixel[2], double world[3]);
  // The current document, and its models in order; fn's non-zero result stops.
  void* (*vwGetCurDoc)();
  int (*vwForEachModel)(void* doc, int (*fn)(Model* model, void* data), void* data);
  Sieve* (*vwModelSieve)(Model* model);
  // Whether the view with that model number shows the current model.
  bool (*vwModelNoIsCur)(int32_t modelNo);
  // Whether output is going to a printer.
  bool (*vwIsPrinting)();
};
extern ViewSeams viewSeams;
// Puts every field back to its least default.
void viewSeamsReset();
