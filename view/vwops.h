// The view-object module's start-up: its built-ins in their fixed order, the
// error names, the classes and the "docAll" enumerator.
#pragma once

#include <cstdint>
#include <span>

#include "platform/win/types.h"

struct Group;

struct VwOpName {
  const char* name;
  const char* signature;
};

// The document, view, sheet, model and work-plane built-ins in registration
// order (the compiled image binds them by index).
std::span<const VwOpName> vwBuiltinNames();

void vwBuiltinsInit();
// Fills the object model's view seams this module answers: the current
// document, its models and their spatial indexes, and the views'.
void vwConnectModelSeams();
void vwInit();

// Window and geometry services of the view module.
// Exported to plug-ins (main/exports.list).
extern "C" {
// With a current view, makes its sheet's window the drawing port; the output
// window it replaces is what vwRestoreWindow puts back.
void ActivateCurView();
// The 3D box (low x, y, z, then high x, y, z) of every object of the group;
// zeros when it holds none.
void vwListEnvelope(const Group* group, double box[6]);
}
void vwRestoreWindow();
// The current view's scale times the current sheet's zoom; 0 and result 1
// without a current view or sheet.
int vwGetZoomScale(double* scale);
// Kind 1 the window's drawing rectangle, kind 2 its client rectangle in
// screen coordinates, any other kind its client rectangle (all left, top,
// right, bottom); a null window gives (0, 0, 1, 1) and -1.
int vwGetWindowBox(HWND window, int32_t kind, int32_t out[4]);

// "aGraphicsBox", "aGraphicCenter", "aGraphicsW" and "aGraphicsH".
int vwOpGraphicsBox(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
int vwOpGraphicCenter(int32_t* x, int32_t* y);
int vwOpGraphicsExtent(int32_t which, int32_t* out);
