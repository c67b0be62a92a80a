// The shaded view of the Custom edition: a view in render mode 2 drawn lit
// through OpenGL and GLU into its sheet's window, over what GDI painted, by
// a context that lives for one drawing.
#pragma once

#include <cstdint>

#include "platform/win/types.h"
#include "platform/win/wgl.h"

struct GObj;
struct Model;
struct View;

struct GlViewContext {
  HWND window;
  HDC dc;
  HGLRC rc;
};

// The window's DC, its pixel format chosen and set, a context made and made
// current (also when making it failed, which leaves none current). 0 or the
// system's error code.
int32_t glViewContextBegin(HWND window, GlViewContext* out);
// No context current, the context deleted and the window's DC released.
void glViewContextEnd(GlViewContext* ctx);

// The default scene: depth test, the depth buffer cleared (the colours keep
// what is painted), the material and colour material.
void glShadedViewSetup();
// The model's lights, or two white ones from -x and +x without any.
void glShadedViewLights(Model* model);

// The projection's numbers for a perspective view: d, near and far.
struct GlPerspective {
  double d, nearZ, farZ;
};
// With the window's width, the field of view (degrees) and the smallest and
// largest view z of the model (empty: no extent).
GlPerspective glPerspectiveOf(double width, double fov, bool empty, double zmin, double zmax);

// The shaded branch of view drawing: true when the view is in render mode
// 2 (drawn, or left out because it misses the redraw rectangle).
bool glShadedDrawView(View* view, const RECT* redraw, int32_t interval);
bool glKeepsRenderMode(int16_t mode);
// Flattening a shaded view: orthographic leaves out volumes, surfaces,
// lights and other views' objects; perspective copies nothing.
bool shadedFlattenFilter(GObj* obj, const View* view);
bool shadedFlattenKeeps(const View* view, GObj* obj);
