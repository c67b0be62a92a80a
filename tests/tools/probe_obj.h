// A drawing object of no real class, under "gobject": its box is what the
// test gives it and it cannot be copied.
#pragma once

#include <algorithm>

#include "fe/class.h"
#include "model/gobj.h"
#include "model/gobject.h"

namespace probe_obj {

struct Probe {
  GObj g;
  double env[6];
};

inline int32_t probeMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* p = static_cast<Probe*>(rec);
  switch (msg) {
    case objmFree: delete p; return 0;
    case objmEnvelope: std::copy_n(p->env, 6, reinterpret_cast<double*>(a)); return 0;
    case objmCopy: return 0;  // no copy made
    default: return objMeth(gobjectClass(), msg, rec, a, b, c);
  }
}

inline uint16_t probeClass() {
  const uint16_t found = objFindClass("probe");
  return found ? found : objClassDefD("probe", gobjectClass(), probeMethod);
}

// A probe over the box x0..x1, y0..y1 (z 0), unreferenced as a made line is.
inline GObj* make(double x0, double y0, double x1, double y1) {
  auto* p = new Probe{};
  p->g.head.cls = probeClass();
  const double env[6] = {x0, y0, 0, x1, y1, 0};
  std::copy_n(env, 6, p->env);
  return &p->g;
}

}  // namespace probe_obj
