// What the Custom edition does differently, as one seam record: the shaded
// drawing of views in render mode 2, the render mode kept on reading, the
// shaded flatten and the classes' OpenGL answers. The least defaults are
// the standard edition; the Custom edition's init fills the record.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

struct GObj;
struct View;

inline constexpr int16_t kViewRenderShaded = 2;

struct EditionSeams {
  // Draws the view shaded when it should be (true), with the device
  // rectangle being redrawn and the break-poll interval; false leaves it to
  // the wire drawing.
  bool (*drawShaded)(View* view, const RECT* redraw, int32_t interval);
  // Whether a view read from a document keeps its stored render mode.
  bool (*keepsRenderMode)(int16_t mode);
  // Whether flattening the view copies the object (which is bound to no
  // other view).
  bool (*flattenKeeps)(const View* view, GObj* obj);
  // The answers to objmDrawGL of "gobject", "line", "spline" and
  // "nurbsurf", and of "light" to objmGlLight (the light's number).
  int32_t (*gobjectDrawGL)(GObj* obj);
  int32_t (*lineDrawGL)(GObj* obj);
  int32_t (*splineDrawGL)(GObj* obj);
  int32_t (*nurbSurfDrawGL)(GObj* obj);
  int32_t (*lightSetupGL)(GObj* obj, int32_t number);
};
extern EditionSeams editionSeams;
void editionSeamsReset();
