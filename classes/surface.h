// The base class of free-form surfaces ("surface", under "gobject"): the
// geometric questions answered from the members (boundary and iso curves)
// that the subclasses hand out, and style changes passed on to the
// boundary curves.
#pragma once

#include <cstdint>

#include "model/gobj.h"

uint16_t surfaceClass();
int32_t surfaceMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);

// The running union of members' envelopes: the member's envelope is added
// (the first sets it) after its index box is rebuilt from it.
struct SurfaceBox {
  double lo[3] = {0, 0, 0};
  double hi[3] = {0, 0, 0};
  bool any = false;
  void add(GObj* member);
  // The union, zeros when nothing was added.
  void get(double box[6]) const;
};

// The model's "surfaceInit" step: the class under parent, then the
// subclasses' inits given its id, then its check list. The exit
// ("surfaceClose") frees the subclasses' lists and its own.
void surfaceInit(uint16_t parent);
void surfaceExit();

// The free-form subclasses (compound curves, NURBS surfaces), built later:
// each init at its place after the class, given the surface's class id.
// Least defaults: no class.
struct SurfaceSeams {
  void (*pcurveInit)(uint16_t parent);
  void (*nurbsurfInit)(uint16_t parent);
  void (*pcurveExit)();
  void (*nurbsurfExit)();
};
extern SurfaceSeams surfaceSeams;
void surfaceSeamsReset();
