// A bare line-object class for the drawing benchmarks: each object draws
// one segment in the current pen, with nothing of the line class around it.
#pragma once

#include <cstdint>
#include <vector>

#include "fe/class.h"
#include "model/cbox.h"
#include "model/gobj.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "view/vwdraw.h"

namespace bench_lines {

struct Line {
  GObj g;
  double p0[3];
  double p1[3];
};

inline int32_t lineMethod(void* rec, int32_t msg, intptr_t a, intptr_t, intptr_t) {
  auto* t = static_cast<Line*>(rec);
  switch (msg) {
    case objmFree: delete t; return 0;
    case objmDraw:
      fMoveTo(t->p0);
      fLineTo(t->p1);
      return 0;
    case objmEnvelope: {
      auto* box = reinterpret_cast<double*>(a);
      vectCopy3(t->p0, box);
      vectCopy3(t->p1, box + 3);
      vectOrder(3, box, box + 3);
      return 0;
    }
    default: return 0;
  }
}

// Objects of class cls for the segments (x0, y0, x1, y1 each, z 0), put in
// the sieve; the objects in order.
inline std::vector<GObj*> insertLines(Sieve* sieve, uint16_t cls, const std::vector<double>& s) {
  std::vector<GObj*> objs;
  for (size_t i = 0; i + 3 < s.size(); i += 4) {
    auto* t = new Line{};
    t->g.head.cls = cls;
    vectSet3(t->p0, s[i], s[i + 1], 0);
    vectSet3(t->p1, s[i + 2], s[i + 3], 0);
    double lo[3], hi[3];
    vectCopy3(t->p0, lo);
    vectCopy3(t->p1, hi);
    vectOrder(3, lo, hi);
    cboxMake(lo, hi, t->g.box);
    objs.push_back(&t->g);
  }
  sieveInsertMany(sieve, objs);
  return objs;
}

}  // namespace bench_lines
