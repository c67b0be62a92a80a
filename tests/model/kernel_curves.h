// Analytic curves for the length and intersection kernels: under the
// program's class "curve" (which answers 307, 311 and 314) a
// line, an elliptic arc (circular when both radii agree), a parabola, a helix
// and a sine wave, each with exact boxes (304), points and derivatives
// (308), a conservative flatness test (352) and its range (405). Every
// message a curve gets is counted.
#pragma once

#include <cmath>
#include <map>
#include <numbers>
#include <utility>

#include "base/alloc.h"
#include "fe/class.h"
#include "model/curvelen.h"
#include "model/gobj.h"
#include "model/gobject.h"
#include "model/isect.h"
#include "model/vect.h"

namespace kernel_curves {

inline constexpr double kPi = std::numbers::pi;

enum class Kind { line, arc, parabola, helix, wave };

// line: p0 + t (p1 - p0).
// arc: c + (a cos θ, b sin θ, 0), θ = th0 + t sweep (radians).
// parabola: x = x0 + t w, y = k x², z = c[2].
// helix: c + (a cos θ, a sin θ, h t).
// wave: x = x0 + t w, y = amp sin(omega x), z = c[2].
struct TCurve {
  GObj g;
  Kind kind;
  double p0[3], p1[3];
  double c[3];
  double a, b, th0, sweep, h;
  double x0, w, k, amp, omega;
  double range[2];
};

struct World {
  uint16_t gobject = 0, curve = 0, tbox = 0;
  std::map<Kind, uint16_t> classes;
  std::map<int32_t, int64_t> counts;
  int32_t live = 0;
};
inline World world;

inline int64_t sent(int32_t msg) {
  auto it = world.counts.find(msg);
  return it == world.counts.end() ? 0 : it->second;
}
inline int64_t sentTotal() {
  int64_t n = 0;
  for (auto& [msg, count] : world.counts) n += count;
  return n;
}

// The smallest and largest cos θ over [t0, t1].
inline void cosRange(double t0, double t1, double* lo, double* hi) {
  if (t0 > t1) std::swap(t0, t1);
  *lo = std::min(std::cos(t0), std::cos(t1));
  *hi = std::max(std::cos(t0), std::cos(t1));
  for (double k = std::ceil(t0 / kPi); k * kPi <= t1; ++k) {
    if (std::fmod(std::fabs(k), 2.0) == 0) *hi = 1;
    else *lo = -1;
  }
}
inline void sinRange(double t0, double t1, double* lo, double* hi) { cosRange(t0 - kPi / 2, t1 - kPi / 2, lo, hi); }

// order 0 the point, 1 the first and 2 the second derivative.
inline void evalAt(const TCurve& s, double t, int order, double* out) {
  switch (s.kind) {
    case Kind::line:
      for (int i = 0; i < 3; ++i) {
        const double d = s.p1[i] - s.p0[i];
        out[i] = order == 0 ? s.p0[i] + t * d : order == 1 ? d : 0;
      }
      return;
    case Kind::arc:
    case Kind::helix: {
      const double th = s.th0 + t * s.sweep;
      const double b = s.kind == Kind::arc ? s.b : s.a;
      const double f = std::pow(s.sweep, order);
      // The derivative of order n turns (cos, sin) by n quarter turns.
      const double cs[3][2] = {{std::cos(th), std::sin(th)}, {-std::sin(th), std::cos(th)}, {-std::cos(th), -std::sin(th)}};
      out[0] = (order == 0 ? s.c[0] : 0) + f * s.a * cs[order][0];
      out[1] = (order == 0 ? s.c[1] : 0) + f * b * cs[order][1];
      out[2] = s.kind == Kind::arc ? (order == 0 ? s.c[2] : 0) : order == 0 ? s.c[2] + s.h * t : order == 1 ? s.h : 0;
      return;
    }
    case Kind::parabola: {
      const double x = s.x0 + t * s.w;
      out[0] = order == 0 ? x : order == 1 ? s.w : 0;
      out[1] = order == 0 ? s.k * x * x : order == 1 ? 2 * s.k * x * s.w : 2 * s.k * s.w * s.w;
      out[2] = order == 0 ? s.c[2] : 0;
      return;
    }
    case Kind::wave: {
      const double x = s.x0 + t * s.w;
      const double ow = s.omega * s.w;
      out[0] = order == 0 ? x : order == 1 ? s.w : 0;
      out[1] = order == 0 ? s.amp * std::sin(s.omega * x)
               : order == 1 ? s.amp * ow * std::cos(s.omega * x)
                            : -s.amp * ow * ow * std::sin(s.omega * x);
      out[2] = order == 0 ? s.c[2] : 0;
      return;
    }
  }
}

// A bound of |p''| over the whole curve.
inline double bendBound(const TCurve& s) {
  switch (s.kind) {
    case Kind::line: return 0;
    case Kind::arc: return std::max(std::fabs(s.a), std::fabs(s.b)) * s.sweep * s.sweep;
    case Kind::helix: return std::fabs(s.a) * s.sweep * s.sweep;
    case Kind::parabola: return 2 * std::fabs(s.k) * s.w * s.w;
    case Kind::wave: return std::fabs(s.amp) * std::pow(s.omega * s.w, 2);
  }
  return 0;
}

inline void rangeBox(const TCurve& s, double t0, double t1, double* box) {
  double p[3], q[3];
  evalAt(s, t0, 0, p);
  evalAt(s, t1, 0, q);
  for (int i = 0; i < 3; ++i) {
    box[i] = std::min(p[i], q[i]);
    box[i + 3] = std::max(p[i], q[i]);
  }
  switch (s.kind) {
    case Kind::arc:
    case Kind::helix: {
      double lo, hi;
      const double b = s.kind == Kind::arc ? s.b : s.a;
      cosRange(s.th0 + t0 * s.sweep, s.th0 + t1 * s.sweep, &lo, &hi);
      box[0] = s.c[0] + std::min(s.a * lo, s.a * hi);
      box[3] = s.c[0] + std::max(s.a * lo, s.a * hi);
      sinRange(s.th0 + t0 * s.sweep, s.th0 + t1 * s.sweep, &lo, &hi);
      box[1] = s.c[1] + std::min(b * lo, b * hi);
      box[4] = s.c[1] + std::max(b * lo, b * hi);
      return;
    }
    case Kind::parabola: {
      const double x0 = s.x0 + t0 * s.w, x1 = s.x0 + t1 * s.w;
      if (std::min(x0, x1) <= 0 && std::max(x0, x1) >= 0) {
        box[1] = std::min(box[1], 0.0);
        box[4] = std::max(box[4], 0.0);
      }
      return;
    }
    case Kind::wave: {
      double lo, hi;
      sinRange(s.omega * (s.x0 + t0 * s.w), s.omega * (s.x0 + t1 * s.w), &lo, &hi);
      box[1] = std::min(s.amp * lo, s.amp * hi);
      box[4] = std::max(s.amp * lo, s.amp * hi);
      return;
    }
    case Kind::line: return;
  }
}

inline intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
inline double at(intptr_t p) { return *reinterpret_cast<const double*>(p); }

inline int32_t rootMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  if (msg == objmFree) {
    --world.live;
    uFree(&rec);
    return 0;
  }
  return objMeth(objClassParent(world.gobject), msg, rec, a, b, c);
}

inline int32_t shapeMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* s = static_cast<TCurve*>(rec);
  ++world.counts[msg];
  switch (msg) {
    case objmFree: return rootMethod(rec, msg, a, b, c);
    case objmEval: {
      auto* e = reinterpret_cast<ObjEvalBlock*>(a);
      if (e->order < 0 || e->order > 2) return -1;
      evalAt(*s, e->t, e->order, e->out);
      return 0;
    }
    case objmRangeEnvelope: rangeBox(*s, at(a), at(b), reinterpret_cast<double*>(c)); return 0;
    case objmIsFlat: {
      // The curve strays from its chord by at most |p''|max Δt² / 8.
      const double dt = at(b) - at(a);
      return bendBound(*s) * dt * dt / 8 <= at(c) ? 1 : 0;
    }
    case objmParamRange:
      *reinterpret_cast<double*>(a) = s->range[0];
      *reinterpret_cast<double*>(b) = s->range[1];
      return 0;
    default: return objMeth(world.curve, msg, rec, a, b, c);
  }
}

inline TCurve* make(Kind kind) {
  TCurve* s = nullptr;
  uAllocT(&s, nullptr, 1);
  s->g.head.cls = world.classes.at(kind);
  s->kind = kind;
  s->range[1] = 1;
  ++world.live;
  return s;
}

inline GObj* line3(const double* p0, const double* p1) {
  TCurve* s = make(Kind::line);
  vectCopy3(p0, s->p0);
  vectCopy3(p1, s->p1);
  return &s->g;
}
inline GObj* line(double x0, double y0, double x1, double y1, double z = 0) {
  const double p0[3] = {x0, y0, z}, p1[3] = {x1, y1, z};
  return line3(p0, p1);
}
// Radii a and b about (cx, cy, z) from th0 through sweep radians.
inline GObj* arc(double cx, double cy, double a, double b, double th0, double sweep, double z = 0) {
  TCurve* s = make(Kind::arc);
  vectSet3(s->c, cx, cy, z);
  s->a = a;
  s->b = b;
  s->th0 = th0;
  s->sweep = sweep;
  return &s->g;
}
inline GObj* circle(double cx, double cy, double r, double z = 0) { return arc(cx, cy, r, r, 0, 2 * kPi, z); }
// y = k x² for x from x0 to x0 + w.
inline GObj* parabola(double k, double x0, double w, double z = 0) {
  TCurve* s = make(Kind::parabola);
  s->k = k;
  s->x0 = x0;
  s->w = w;
  s->c[2] = z;
  return &s->g;
}
inline GObj* helix(double r, double turns, double height) {
  TCurve* s = make(Kind::helix);
  s->a = r;
  s->sweep = 2 * kPi * turns;
  s->h = height;
  return &s->g;
}
// y = amp sin(omega x) for x from x0 to x0 + w.
inline GObj* wave(double amp, double omega, double x0, double w) {
  TCurve* s = make(Kind::wave);
  s->amp = amp;
  s->omega = omega;
  s->x0 = x0;
  s->w = w;
  return &s->g;
}

inline void defineClasses() {
  world = World{};
  world.gobject = objClassDefD("gobject", 0, rootMethod);
  // The program's own class curve: points (307), intersections (311) and
  // lengths (314) through the kernels.
  world.curve = objClassDefD("curve", world.gobject, curveMethod);
  world.tbox = objClassDefD("tbox", world.gobject, rootMethod);
  const std::pair<Kind, const char*> names[] = {
      {Kind::line, "tline"}, {Kind::arc, "tarc"}, {Kind::parabola, "tparab"}, {Kind::helix, "thelix"}, {Kind::wave, "twave"}};
  for (auto& [kind, name] : names) world.classes[kind] = objClassDefD(name, world.curve, shapeMethod);
}

}  // namespace kernel_curves
