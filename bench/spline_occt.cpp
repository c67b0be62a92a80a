// The spline kernel and NURBS surfaces against OpenCASCADE, on the same
// random curves and surfaces in one run: evaluation (the point and its first
// and second derivatives, along a drawing sweep and at random), flattening,
// interpolation, surface points and iso-curves. Every case is first computed
// by both and compared; a mismatch ends the run with the seed. Each row then
// times both and prints "peer/ours", the peer's time over ours (at least 1
// where we are as fast), the peer being the faster of the geometry object's
// own evaluation and the GeomAdaptor wrapper that keeps a span cache. Times
// are the thread's processor time, the best of the iterations.
//
//   bench_spline_occt [--seed=N] [--check-only | --time-anyway] [benchmark flags]
//
// --check-only runs the comparisons alone (the sanitized build's test);
// --time-anyway reports mismatches and still times (to measure a kernel
// that fails a check, such as one that allocates).
#include <benchmark/benchmark.h>

#include <GCPnts_TangentialDeflection.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <GeomConvert_BSplineCurveToBezierCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <TColGeom_Array1OfBezierCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TColgp_HArray1OfPnt.hxx>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "classes/clstool.h"
#include "classes/surface.h"
#include "freeform/mycurve.h"
#include "freeform/nurbsurf.h"
#include "freeform/nurbsurfclass.h"
#include "freeform/splclass.h"
#include "freeform/spldraw.h"
#include "freeform/spleval.h"
#include "freeform/spline.h"
#include "freeform/splinterp.h"
#include "model/gobject.h"
#include "tests/classes/classes_start.h"
#include "tests/view/vwdraw_world.h"

// --- Counting allocations ----------------------------------------------------------------
// Our evaluations must allocate nothing. Under the sanitizers the runtime's
// hooks count; elsewhere the executable's own malloc stands in front of the C
// library's.

#ifdef KX_BENCH_SANITIZED
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
namespace {
long allocations = 0;
void onMalloc(const volatile void*, size_t) { ++allocations; }
void onFree(const volatile void*) {}
void countAllocations() {
  static const bool installed = (__sanitizer_install_malloc_and_free_hooks(onMalloc, onFree), true);
  (void)installed;
}
}  // namespace
#else
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
namespace {
long allocations = 0;
void countAllocations() {}
}  // namespace
extern "C" void* malloc(size_t n) {
  ++allocations;
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t size) {
  ++allocations;
  return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t n) {
  ++allocations;
  return __libc_realloc(p, n);
}
#endif

namespace {

// The thread's processor time: on a shared machine the wall clock also
// counts the time other programs held the processor.
double cpuNow() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

template <class F>
double seconds(F&& f) {
  const double t0 = cpuNow();
  f();
  return cpuNow() - t0;
}

uint64_t baseSeed = 165;
bool checksFailed = false;

// A failed comparison: says what, where and with which seed, and fails the run.
void mismatch(const std::string& what) {
  std::fprintf(stderr, "MISMATCH (seed %llu): %s\n", static_cast<unsigned long long>(baseSeed), what.c_str());
  checksFailed = true;
}

double dist(const double* a, const gp_Pnt& p) { return std::hypot(a[0] - p.X(), a[1] - p.Y(), a[2] - p.Z()); }
double dist(const double* a, const gp_Vec& v) { return std::hypot(a[0] - v.X(), a[1] - v.Y(), a[2] - v.Z()); }

// Distinct knot values and their multiplicities, as the peer takes knots.
void distinctKnots(const double* k, int32_t n, std::vector<double>& values, std::vector<int>& mults) {
  for (int32_t i = 0; i < n; ++i) {
    if (!values.empty() && k[i] == values.back()) ++mults.back();
    else values.push_back(k[i]), mults.push_back(1);
  }
}

TColStd_Array1OfReal realArray(const std::vector<double>& v) {
  TColStd_Array1OfReal a(1, static_cast<int>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) a(static_cast<int>(i) + 1) = v[i];
  return a;
}

TColStd_Array1OfInteger intArray(const std::vector<int>& v) {
  TColStd_Array1OfInteger a(1, static_cast<int>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) a(static_cast<int>(i) + 1) = v[i];
  return a;
}

// --- The generator ----------------------------------------------------------------------

struct Rng {
  std::mt19937_64 g;
  explicit Rng(uint64_t seed) : g(seed) {}
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); }
  int32_t integer(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(g); }
};

// A clamped knot vector on [0, 1] for count points: interior knots evenly
// spread, or at random gaps with one in five repeated (never more than
// order - 1 times, so that the curve stays connected).
std::vector<double> makeKnots(Rng& rng, int32_t order, int32_t count, bool uniform) {
  const int32_t inner = count - order;
  std::vector<double> in;
  if (uniform) {
    for (int32_t i = 1; i <= inner; ++i) in.push_back(static_cast<double>(i) / (inner + 1));
  } else {
    double at = 0;
    while (static_cast<int32_t>(in.size()) < inner) {
      at += rng.uniform(0.2, 1.0);
      int32_t m = order > 2 && rng.integer(0, 4) == 0 ? rng.integer(2, order - 1) : 1;
      m = std::min<int32_t>(m, inner - static_cast<int32_t>(in.size()));
      for (int32_t i = 0; i < m; ++i) in.push_back(at);
    }
    const double end = at + rng.uniform(0.2, 1.0);
    for (double& t : in) t /= end;
  }
  std::vector<double> k(order, 0.0);
  k.insert(k.end(), in.begin(), in.end());
  k.insert(k.end(), order, 1.0);
  return k;
}

// A wandering point: forward in x, to and fro in y and z.
void walk(Rng& rng, double p[3]) {
  p[0] += rng.uniform(0.3, 1.5);
  p[1] += rng.uniform(-1, 1);
  p[2] += rng.uniform(-1, 1);
}

struct CurveCase {
  std::string name;
  int32_t order, count;
  bool uniform, rational;
  Spline* pw = nullptr;        // ours, the piecewise form
  const Spline* bs = nullptr;  // and its B-spline form
  Handle(Geom_BSplineCurve) peer;
  double size = 0;  // diagonal of the control points' box
  double scale[3];  // what a point, first and second derivative are measured against
};

// Our curve from the generator through MakeSpline, the peer's from our
// B-spline form: poles are the homogeneous rows over the weights.
void buildCurve(CurveCase& c, uint64_t seed) {
  Rng rng(seed);
  const std::vector<double> knots = makeKnots(rng, c.order, c.count, c.uniform);
  std::vector<double> x, y, z, w;
  double p[3] = {0, 0, 0};
  for (int32_t i = 0; i < c.count; ++i) {
    walk(rng, p);
    const double wt = c.rational ? rng.uniform(0.5, 2.0) : 1.0;
    x.push_back(p[0] * wt), y.push_back(p[1] * wt), z.push_back(p[2] * wt), w.push_back(wt);
  }
  c.pw = MakeSpline(c.order, c.count, 0, x.data(), y.data(), z.data(), c.rational ? w.data() : nullptr, knots.data());
  if (!c.pw) std::abort();
  c.bs = splLinkedForm(c.pw);
  const Spline* b = c.bs;
  TColgp_Array1OfPnt poles(1, b->pointCount);
  TColStd_Array1OfReal weights(1, b->pointCount);
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL}, wlo = HUGE_VAL, whi = 0;
  for (int32_t i = 0; i < b->pointCount; ++i) {
    const double wt = c.rational ? b->wRow[i] : 1.0;
    const double q[3] = {b->xRow[i] / wt, b->yRow[i] / wt, b->zRow[i] / wt};
    poles(i + 1) = gp_Pnt(q[0], q[1], q[2]);
    weights(i + 1) = wt;
    for (int j = 0; j < 3; ++j) lo[j] = std::min(lo[j], q[j]), hi[j] = std::max(hi[j], q[j]);
    wlo = std::min(wlo, wt), whi = std::max(whi, wt);
  }
  std::vector<double> values;
  std::vector<int> mults;
  distinctKnots(b->knots, b->order + b->pointCount, values, mults);
  double hmin = 1;
  for (size_t i = 1; i < values.size(); ++i) hmin = std::min(hmin, values[i] - values[i - 1]);
  const TColStd_Array1OfReal kv = realArray(values);
  const TColStd_Array1OfInteger km = intArray(mults);
  c.peer = c.rational ? new Geom_BSplineCurve(poles, weights, kv, km, c.order - 1)
                      : new Geom_BSplineCurve(poles, kv, km, c.order - 1);
  c.size = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  // A derivative grows with (order - 1) over the narrowest span, once per
  // order, and a rational curve's with the spread of its weights.
  const double grow = (c.order - 1) / hmin * (c.rational ? whi / wlo : 1.0);
  c.scale[0] = c.size;
  c.scale[1] = c.size * grow;
  c.scale[2] = c.size * grow * grow;
}

std::vector<CurveCase>& curves() {
  static std::vector<CurveCase> all;
  return all;
}

void makeCurves() {
  uint64_t n = 0;
  for (int32_t order : {3, 4, 6})
    for (int32_t count : {10, 100, 1000})
      for (bool uniform : {true, false})
        for (bool rational : {false, true}) {
          CurveCase c;
          c.order = order, c.count = count, c.uniform = uniform, c.rational = rational;
          c.name = "k" + std::to_string(order) + "/n" + std::to_string(count) + (uniform ? "/uniform" : "/random") +
                   (rational ? "/rational" : "/plain");
          buildCurve(c, baseSeed * 1000003 + ++n);
          curves().push_back(c);
        }
}

constexpr int kParams = 1000000;

// The drawing sweep (sorted) and random parameters.
const std::vector<double>& params(bool random) {
  static std::vector<double> sweep, scattered;
  if (sweep.empty()) {
    Rng rng(baseSeed);
    for (int i = 0; i < kParams; ++i) sweep.push_back(static_cast<double>(i) / (kParams - 1));
    for (int i = 0; i < kParams; ++i) scattered.push_back(rng.uniform(0, 1));
  }
  return random ? scattered : sweep;
}

struct SurfCase {
  std::string name;
  int32_t order, n;
  bool rational;
  GObj* obj = nullptr;
  NurbSurf* ours = nullptr;
  Handle(Geom_BSplineSurface) peer;
  double size = 0;
};

// A net over the unit grid scaled to n, heights wandering, knots in both
// directions from the curve generator.
void buildSurface(SurfCase& c, uint64_t seed) {
  Rng rng(seed);
  const int32_t n = c.n, k = c.order;
  const std::vector<double> uk = makeKnots(rng, k, n, false), vk = makeKnots(rng, k, n, false);
  std::vector<double> pts, w;
  TColgp_Array2OfPnt poles(1, n, 1, n);
  TColStd_Array2OfReal weights(1, n, 1, n);
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j) {
      const double q[3] = {i + rng.uniform(-0.3, 0.3), j + rng.uniform(-0.3, 0.3), rng.uniform(-2, 2)};
      const double wt = c.rational ? rng.uniform(0.5, 2.0) : 1.0;
      for (double v : q) pts.push_back(v * wt);
      w.push_back(wt);
      poles(i + 1, j + 1) = gp_Pnt(q[0], q[1], q[2]);
      weights(i + 1, j + 1) = wt;
      for (int d = 0; d < 3; ++d) lo[d] = std::min(lo[d], q[d]), hi[d] = std::max(hi[d], q[d]);
    }
  GObj* o = nullptr;
  if (nurbSurfMake(k, k, n, n, pts.data(), c.rational ? w.data() : nullptr, uk.data(), vk.data(), 0, 0, &o) != 0)
    std::abort();
  objRef(o);
  c.obj = o;
  c.ours = nurbSurfOf(o);
  // The peer takes the knots as ours hold them after making.
  std::vector<double> uv, vv;
  std::vector<int> um, vm;
  distinctKnots(c.ours->uKnots, n + k, uv, um);
  distinctKnots(c.ours->vKnots, n + k, vv, vm);
  const TColStd_Array1OfReal uka = realArray(uv), vka = realArray(vv);
  const TColStd_Array1OfInteger uma = intArray(um), vma = intArray(vm);
  c.peer = c.rational ? new Geom_BSplineSurface(poles, weights, uka, vka, uma, vma, k - 1, k - 1)
                      : new Geom_BSplineSurface(poles, uka, vka, uma, vma, k - 1, k - 1);
  c.size = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
}

std::vector<SurfCase>& surfaces() {
  static std::vector<SurfCase> all;
  return all;
}

void makeSurfaces() {
  uint64_t n = 0;
  for (int32_t order : {3, 4})
    for (int32_t size : {4, 20, 100})
      for (bool rational : {false, true}) {
        SurfCase c;
        c.order = order, c.n = size, c.rational = rational;
        c.name = "k" + std::to_string(order) + "/" + std::to_string(size) + "x" + std::to_string(size) +
                 (rational ? "/rational" : "/plain");
        buildSurface(c, baseSeed * 2000003 + ++n);
        surfaces().push_back(c);
      }
}

constexpr int kGrid = 200;
double gridAt(int i) { return static_cast<double>(i) / (kGrid - 1); }

// --- Cross-checks -----------------------------------------------------------------------

// Points, first and second derivatives of both forms against the peer's at
// the ends, every knot and random parameters, taking the span that starts at
// a knot as the peer does; nothing allocated.
void checkEvaluation(CurveCase& c) {
  std::vector<double> ts = {0.0, 1.0};
  for (int32_t i = 0; i < c.bs->order + c.bs->pointCount; ++i) ts.push_back(c.bs->knots[i]);
  Rng rng(baseSeed + 7);
  while (ts.size() < 1000) ts.push_back(rng.uniform(0, 1));
  countAllocations();
  for (double t : ts) {
    gp_Pnt p;
    gp_Vec d1, d2;
    c.peer->D2(t, p, d1, d2);
    for (const Spline* s : {static_cast<const Spline*>(c.pw), c.bs}) {
      double out[3][3];
      const long before = allocations;
      for (int type = 0; type < 3; ++type) splEval(s, t, type, 1, out[type]);
      if (allocations != before) mismatch(c.name + ": evaluation allocated");
      const double err[3] = {dist(out[0], p), dist(out[1], d1), dist(out[2], d2)};
      for (int type = 0; type < 3; ++type)
        if (!(err[type] <= 1e-9 * c.scale[type])) {
          char what[200];
          std::snprintf(what, sizeof what, ": %s form, type %d at t = %.17g off by %g (scale %g)",
                        s == c.pw ? "piecewise" : "B-spline", type, t, err[type], c.scale[type]);
          mismatch(c.name + what);
          return;
        }
    }
  }
}

// Curve samples per polyline segment when measuring a deviation; fewer in
// the sanitized build, whose evaluation is many times slower.
#ifdef KX_BENCH_SANITIZED
constexpr int64_t kSamplesPerSegment = 2;
#else
constexpr int64_t kSamplesPerSegment = 4;
#endif

// The largest distance from the curve, sampled span by span, to the
// polyline. Curve and polyline run the same way, so each sample is looked
// up just ahead of where the previous one was found, and more widely only
// when that finds nothing within the tolerance.
double deviation(const CurveCase& c, const std::vector<gp_Pnt>& line, double tol) {
  if (line.size() < 2) return HUGE_VAL;
  auto toSegment2 = [&](const double q[3], size_t i) {
    const gp_Pnt& a = line[i];
    const gp_Pnt& b = line[i + 1];
    const double d[3] = {b.X() - a.X(), b.Y() - a.Y(), b.Z() - a.Z()};
    const double v[3] = {q[0] - a.X(), q[1] - a.Y(), q[2] - a.Z()};
    const double len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    double s = len2 > 0 ? (v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / len2 : 0;
    s = std::clamp(s, 0.0, 1.0);
    const double e[3] = {v[0] - s * d[0], v[1] - s * d[1], v[2] - s * d[2]};
    return e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
  };
  const size_t segments = line.size() - 1;
  const Spline* pw = c.pw;
  const int64_t perSpan = std::max<int64_t>(16, kSamplesPerSegment * static_cast<int64_t>(segments) / pw->spanCount);
  size_t at = 0;
  double worst2 = 0;
  const double tol2 = tol * tol;
  auto nearest = [&](const double q[3], size_t from, size_t to) {
    double best = HUGE_VAL;
    for (size_t k = from; k < to; ++k)
      if (double e = toSegment2(q, k); e < best) best = e, at = k;
    return best;
  };
  for (int32_t span = 0; span < pw->spanCount; ++span) {
    const double t0 = pw->knots[span], t1 = pw->knots[span + 1];
    for (int64_t i = 0; i <= perSpan; ++i) {
      double q[3];
      splEval(pw, t0 + (t1 - t0) * static_cast<double>(i) / static_cast<double>(perSpan), 0, 1, q);
      const size_t from = at >= 1 ? at - 1 : 0;
      double best = nearest(q, from, std::min(segments, at + 8));
      if (best > tol2) {
        const size_t saved = at;
        const double wide = nearest(q, from >= 4096 ? from - 4096 : 0, std::min(segments, from + 4096));
        if (wide < best) best = wide;
        else at = saved;
      }
      worst2 = std::max(worst2, best);
    }
  }
  return std::sqrt(worst2);
}

// Our flattening and the peer's at one tolerance: point counts and sampled
// deviations, ours within the tolerance.
struct Flat {
  std::vector<gp_Pnt> ours, peer;
  double oursDev = 0, peerDev = 0;
};

int collectPoint(const double* p, void* data) {
  static_cast<std::vector<gp_Pnt>*>(data)->emplace_back(p[0], p[1], p[2]);
  return 0;
}

int countPoint(const double* p, void* data) {
  *static_cast<double*>(data) += p[0];
  return 0;
}

constexpr double kNeverBinds = M_PI;

// The 1e-9 of the size that both evaluations may differ by is the
// sampling's own rounding.
double allowed(const CurveCase& c, double tol) { return tol * (1 + 1e-9) + 1e-9 * c.size; }

Flat flatten(const CurveCase& c, double tol, bool peerToo) {
  Flat f;
  splineLinearize(c.pw, tol, collectPoint, collectPoint, &f.ours);
  f.oursDev = deviation(c, f.ours, allowed(c, tol));
  if (peerToo) {
    GeomAdaptor_Curve ad(c.peer);
    GCPnts_TangentialDeflection td(ad, kNeverBinds, tol);
    for (int i = 1; i <= td.NbPoints(); ++i) f.peer.push_back(td.Value(i));
    f.peerDev = deviation(c, f.peer, allowed(c, tol));
  }
  return f;
}

const double kTolerances[] = {1e-2, 1e-3, 1e-4, 1e-5};

void checkFlattening(const CurveCase& c) {
  for (double tol : kTolerances) {
    const Flat f = flatten(c, tol, false);
    if (!(f.oursDev <= allowed(c, tol))) {
      char what[160];
      std::snprintf(what, sizeof what, ": flattening at %g deviates by %g", tol, f.oursDev);
      mismatch(c.name + what);
    }
  }
}

// --- Interpolation ------------------------------------------------------------------------

struct InterpCase {
  int32_t n;
  std::vector<double> pts;  // x, y, z per point
  double s[3], q[3];        // our end vectors: the second and second-to-last control points
  double size = 0;
};

std::vector<InterpCase>& interpolations() {
  static std::vector<InterpCase> all;
  return all;
}

void makeInterpolations() {
  uint64_t k = 0;
  for (int32_t n : {10, 100, 1000, 10000}) {
    InterpCase c;
    c.n = n;
    Rng rng(baseSeed * 3000017 + ++k);
    double p[3] = {0, 0, 0}, lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (int32_t i = 0; i < n; ++i) {
      walk(rng, p);
      for (int j = 0; j < 3; ++j) c.pts.push_back(p[j]), lo[j] = std::min(lo[j], p[j]), hi[j] = std::max(hi[j], p[j]);
    }
    const double* first = c.pts.data();
    const double* last = c.pts.data() + 3 * (n - 1);
    for (int j = 0; j < 3; ++j) {
      c.s[j] = first[j] + 0.3 * (first[3 + j] - first[j]) + rng.uniform(-0.2, 0.2);
      c.q[j] = last[j] - 0.3 * (last[j] - last[j - 3]) + rng.uniform(-0.2, 0.2);
    }
    c.size = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
    interpolations().push_back(c);
  }
}

Spline* oursInterpolate(const InterpCase& c, bool natural) {
  XPolyLine* buf = AllocXPolyLine(c.n, 0);
  for (int32_t i = 0; i < c.n; ++i) AddPointToXPolyLine(buf, c.pts.data() + 3 * i);
  Spline* s = natural ? splInterpolate(buf, 3, kSplNaturalEnds, nullptr, nullptr)
                      : splInterpolate(buf, 3, kSplGivenEnds, c.s, c.q);
  FreeXPolyLine(buf);
  return s;
}

// The peer's interpolant with our normalised chord parameters and the end
// tangents our end vectors give, then cut into Bezier spans as ours is.
Handle(Geom_BSplineCurve) peerInterpolate(const InterpCase& c, int* arcs) {
  const int n = c.n;
  Handle(TColgp_HArray1OfPnt) pts = new TColgp_HArray1OfPnt(1, n);
  Handle(TColStd_HArray1OfReal) ts = new TColStd_HArray1OfReal(1, n);
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const double* p = c.pts.data() + 3 * i;
    pts->SetValue(i + 1, gp_Pnt(p[0], p[1], p[2]));
    if (i > 0) sum += std::hypot(p[0] - p[-3], p[1] - p[-2], p[2] - p[-1]);
    ts->SetValue(i + 1, sum);
  }
  for (int i = 1; i <= n; ++i) ts->SetValue(i, ts->Value(i) / sum);
  const double t1 = ts->Value(2), tn = ts->Value(n - 1);
  const double* q0 = c.pts.data();
  const double* qn = c.pts.data() + 3 * (n - 1);
  const gp_Vec start(3 * (c.s[0] - q0[0]) / t1, 3 * (c.s[1] - q0[1]) / t1, 3 * (c.s[2] - q0[2]) / t1);
  const gp_Vec end(3 * (qn[0] - c.q[0]) / (1 - tn), 3 * (qn[1] - c.q[1]) / (1 - tn), 3 * (qn[2] - c.q[2]) / (1 - tn));
  GeomAPI_Interpolate interp(pts, ts, Standard_False, 1e-9);
  interp.Load(start, end, Standard_False);
  interp.Perform();
  if (!interp.IsDone()) return nullptr;
  Handle(Geom_BSplineCurve) curve = interp.Curve();
  GeomConvert_BSplineCurveToBezierCurve cut(curve);
  TColGeom_Array1OfBezierCurve spans(1, cut.NbArcs());
  cut.Arcs(spans);
  *arcs = cut.NbArcs();
  return curve;
}

void checkInterpolation(const InterpCase& c) {
  Spline* ours = oursInterpolate(c, false);
  int arcs = 0;
  Handle(Geom_BSplineCurve) peer = peerInterpolate(c, &arcs);
  const std::string name = "interpolation of " + std::to_string(c.n) + " points";
  if (!ours || peer.IsNull()) {
    mismatch(name + ": no curve");
  } else {
    if (ours->spanCount != arcs) mismatch(name + ": span counts differ");
    for (int i = 0; i < 1000; ++i) {
      const double t = i / 999.0;
      double p[3];
      splEval(ours, t, 0, 1, p);
      if (double e = dist(p, peer->Value(t)); !(e <= 1e-9 * c.size)) {
        mismatch(name + ": off by " + std::to_string(e) + " at " + std::to_string(t));
        break;
      }
    }
  }
  FreeSpline(ours);
}

// --- Surfaces -------------------------------------------------------------------------------

void checkSurface(SurfCase& c) {
  countAllocations();
  const long before = allocations;
  double worst = 0;
  for (int i = 0; i < kGrid; ++i)
    for (int j = 0; j < kGrid; ++j) {
      double out[3];
      nurbSurfEval(c.ours, gridAt(i), gridAt(j), 0, out);
      worst = std::max(worst, dist(out, c.peer->Value(gridAt(i), gridAt(j))));
    }
  if (allocations != before) mismatch(c.name + ": surface evaluation allocated");
  if (!(worst <= 1e-9 * c.size)) mismatch(c.name + ": surface points off by " + std::to_string(worst));
  // The iso-curves against the peer's, each at a few parameters along it.
  NurbSurf* s = c.ours;
  worst = 0;
  for (int32_t k = 0; k < s->iu + s->iv; ++k) {
    const bool alongV = k < s->iu;
    const int32_t count = alongV ? s->iu : s->iv;
    const int32_t at = alongV ? k : k - s->iu;
    const double fixed = count < 2 ? 0.0 : static_cast<double>(at) / (count - 1);
    Handle(Geom_Curve) iso = alongV ? c.peer->UIso(fixed) : c.peer->VIso(fixed);
    const Spline* curve = reinterpret_cast<const Spline*>(s->iso[k]);
    for (int i = 0; i <= 20; ++i) {
      double out[3];
      splEval(curve, i / 20.0, 0, 1, out);
      worst = std::max(worst, dist(out, iso->Value(i / 20.0)));
    }
  }
  if (!(worst <= 1e-9 * c.size)) mismatch(c.name + ": iso-curves off by " + std::to_string(worst));
}

void runChecks() {
  for (CurveCase& c : curves()) {
    checkEvaluation(c);
    checkFlattening(c);
  }
  for (const InterpCase& c : interpolations()) checkInterpolation(c);
  for (SurfCase& c : surfaces()) checkSurface(c);
}

// --- Rows -------------------------------------------------------------------------------------

void setRatio(benchmark::State& st, double peer, double ours, const char* name = "peer/ours") {
  st.counters[name] = ours > 0 ? peer / ours : 0;
}

// Row 1: 10^6 points or derivatives, ours on both forms, the peer's object
// and its adaptor.
void evalRow(benchmark::State& st, CurveCase* c, bool random, int type) {
  const std::vector<double>& ts = params(random);
  GeomAdaptor_Curve adaptor(c->peer);
  const Geom_BSplineCurve& geom = *c->peer;
  double best[4] = {HUGE_VAL, HUGE_VAL, HUGE_VAL, HUGE_VAL}, sink = 0;
  long allocated = 0;
  auto ours = [&](const Spline* s) {
    const long before = allocations;
    const double t = seconds([&] {
      double out[3];
      for (double u : ts) {
        splEval(s, u, type, 1, out);
        sink += out[0];
      }
    });
    allocated += allocations - before;
    return t;
  };
  auto peer = [&](const auto& curve) {
    return seconds([&] {
      gp_Pnt p;
      gp_Vec d1, d2;
      for (double u : ts) {
        if (type == 0) curve.D0(u, p);
        else if (type == 1) curve.D1(u, p, d1);
        else curve.D2(u, p, d1, d2);
        sink += p.X() + d1.X() + d2.X();
      }
    });
  };
  for (auto _ : st) {
    best[0] = std::min(best[0], ours(c->pw));
    best[1] = std::min(best[1], ours(c->bs));
    best[2] = std::min(best[2], peer(geom));
    best[3] = std::min(best[3], peer(adaptor));
  }
  benchmark::DoNotOptimize(sink);
  st.counters["allocs"] = static_cast<double>(allocated);
  const double peerBest = std::min(best[2], best[3]);
  setRatio(st, peerBest, best[0], "peer/pw");
  setRatio(st, peerBest, best[1], "peer/bs");
  st.counters["pw_ns"] = best[0] / kParams * 1e9;
  st.counters["bs_ns"] = best[1] / kParams * 1e9;
  st.counters["geom_ns"] = best[2] / kParams * 1e9;
  st.counters["adapt_ns"] = best[3] / kParams * 1e9;
}

// Row 2: flattening at one tolerance; point counts and deviations beside.
void flattenRow(benchmark::State& st, CurveCase* c, double tol) {
  GeomAdaptor_Curve adaptor(c->peer);
  double best[2] = {HUGE_VAL, HUGE_VAL}, sink = 0;
  int points = 0;
  for (auto _ : st) {
    best[0] = std::min(best[0], seconds([&] { splineLinearize(c->pw, tol, countPoint, countPoint, &sink); }));
    best[1] = std::min(best[1], seconds([&] {
                         GCPnts_TangentialDeflection td(adaptor, kNeverBinds, tol);
                         points = td.NbPoints();
                       }));
  }
  benchmark::DoNotOptimize(sink);
  setRatio(st, best[1], best[0]);
  const Flat f = flatten(*c, tol, true);
  st.counters["pts"] = static_cast<double>(f.ours.size());
  st.counters["peer_pts"] = points;
  st.counters["dev/tol"] = f.oursDev / tol;
  st.counters["peer_dev/tol"] = f.peerDev / tol;
  st.counters["ours_us"] = best[0] * 1e6;
}

// Row 3: interpolation with given end vectors against the peer's with the
// same tangents, both ending in Bezier spans; natural ends timed alone.
void interpRow(benchmark::State& st, InterpCase* c) {
  double best[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
  for (auto _ : st) {
    best[0] = std::min(best[0], seconds([&] { FreeSpline(oursInterpolate(*c, false)); }));
    best[1] = std::min(best[1], seconds([&] {
                         int arcs = 0;
                         benchmark::DoNotOptimize(peerInterpolate(*c, &arcs));
                       }));
    best[2] = std::min(best[2], seconds([&] { FreeSpline(oursInterpolate(*c, true)); }));
  }
  setRatio(st, best[1], best[0]);
  st.counters["ours_us"] = best[0] * 1e6;
  st.counters["peer_us"] = best[1] * 1e6;
  st.counters["natural_us"] = best[2] * 1e6;
}

// Row 4: the surface on the 200 x 200 grid, rows of u at each v (byV) or
// rows of v at each u.
void surfaceRow(benchmark::State& st, SurfCase* c, bool byV) {
  GeomAdaptor_Surface adaptor(c->peer);
  const Geom_BSplineSurface& geom = *c->peer;
  double best[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, sink = 0;
  long allocated = 0;
  auto sweep = [&](auto&& at) {
    return seconds([&] {
      for (int a = 0; a < kGrid; ++a)
        for (int b = 0; b < kGrid; ++b) byV ? at(gridAt(b), gridAt(a)) : at(gridAt(a), gridAt(b));
    });
  };
  for (auto _ : st) {
    const long before = allocations;
    best[0] = std::min(best[0], sweep([&](double u, double v) {
                         double out[3];
                         nurbSurfEval(c->ours, u, v, 0, out);
                         sink += out[0];
                       }));
    allocated += allocations - before;
    best[1] = std::min(best[1], sweep([&](double u, double v) {
                         gp_Pnt p;
                         geom.D0(u, v, p);
                         sink += p.X();
                       }));
    best[2] = std::min(best[2], sweep([&](double u, double v) {
                         gp_Pnt p;
                         adaptor.D0(u, v, p);
                         sink += p.X();
                       }));
  }
  benchmark::DoNotOptimize(sink);
  st.counters["allocs"] = static_cast<double>(allocated);
  setRatio(st, std::min(best[1], best[2]), best[0]);
  st.counters["ours_ns"] = best[0] / (kGrid * kGrid) * 1e9;
  st.counters["geom_ns"] = best[1] / (kGrid * kGrid) * 1e9;
  st.counters["adapt_ns"] = best[2] / (kGrid * kGrid) * 1e9;
}

// Row 4, iso-curves: ours rebuilt as the surface keeps them against the
// peer's UIso and VIso cut into Bezier spans, per curve.
void isoRow(benchmark::State& st, SurfCase* c) {
  NurbSurf* s = c->ours;
  const int32_t iu = s->iu, iv = s->iv;
  double best[2] = {HUGE_VAL, HUGE_VAL};
  for (auto _ : st) {
    best[0] = std::min(best[0], seconds([&] { nurbSurfIsoCurves(s, iu, iv); }));
    best[1] = std::min(best[1], seconds([&] {
                         for (int32_t k = 0; k < iu + iv; ++k) {
                           const bool alongV = k < iu;
                           const int32_t count = alongV ? iu : iv;
                           const double fixed = static_cast<double>(alongV ? k : k - iu) / (count - 1);
                           Handle(Geom_BSplineCurve) iso = Handle(Geom_BSplineCurve)::DownCast(
                               alongV ? c->peer->UIso(fixed) : c->peer->VIso(fixed));
                           GeomConvert_BSplineCurveToBezierCurve cut(iso);
                           TColGeom_Array1OfBezierCurve spans(1, cut.NbArcs());
                           cut.Arcs(spans);
                         }
                       }));
  }
  setRatio(st, best[1], best[0]);
  st.counters["ours_us/curve"] = best[0] / (iu + iv) * 1e6;
  st.counters["peer_us/curve"] = best[1] / (iu + iv) * 1e6;
}

// Each row times both sides in turn, several rounds, and keeps each side's
// best: on a shared machine one round can catch the other programs at
// their busiest, and a few rounds make the ratios of one run steady. The
// evaluation rows, 10^6 points a side, take fewer.
constexpr int kRounds = 7, kEvalRounds = 3;

void registerRows() {
  for (CurveCase& c : curves())
    for (bool random : {false, true})
      for (int type = 0; type < 3; ++type)
        benchmark::RegisterBenchmark(("Eval/" + c.name + (random ? "/random" : "/sweep") + "/D" +
                                      std::to_string(type)).c_str(),
                                     evalRow, &c, random, type)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(kEvalRounds);
  for (CurveCase& c : curves())
    for (double tol : kTolerances) {
      char name[120];
      std::snprintf(name, sizeof name, "Flatten/%s/tol%g", c.name.c_str(), tol);
      benchmark::RegisterBenchmark(name, flattenRow, &c, tol)->Unit(benchmark::kMillisecond)->Iterations(kRounds);
    }
  for (InterpCase& c : interpolations())
    benchmark::RegisterBenchmark(("Interpolate/n" + std::to_string(c.n)).c_str(), interpRow, &c)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(c.n >= 1000 ? kRounds : 200);
  for (SurfCase& c : surfaces()) {
    for (bool byV : {true, false})
      benchmark::RegisterBenchmark(("Surface/" + c.name + (byV ? "/u-inner" : "/v-inner")).c_str(), surfaceRow, &c,
                                   byV)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(kRounds);
    benchmark::RegisterBenchmark(("Iso/" + c.name).c_str(), isoRow, &c)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(c.n >= 100 ? kRounds : 20);
  }
}

// Ours are released before the end, so that the leak checker of the
// sanitized build sees nothing left.
void releaseAll() {
  for (CurveCase& c : curves()) FreeSpline(c.pw);
  for (SurfCase& c : surfaces()) objDeRef(&c.obj);
  curves().clear();
  surfaces().clear();
}

// The surface class registered as start-up registers it.
void startWorld() {
  setenv("PLATFORM_BACKEND", "headless", 1);
  vwdraw_world::drawModulesStart();
  gobjectSeams.myCurveInit = myCurveInit;
  gobjectSeams.surfaceInit = surfaceInit;
  surfaceSeams.nurbsurfInit = nurbsurfInit;
  surfaceSeams.nurbsurfExit = nurbsurfExit;
  splineSeams.MakeSpline = splMakeSplineObj;
  splineSeams.splMakeSegment = splMakeSegmentObj;
  classes_start::start();
  splTablesInit();
}

}  // namespace

int main(int argc, char** argv) {
  bool checkOnly = false, timeAnyway = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seed=", 7) == 0) baseSeed = std::strtoull(argv[i] + 7, nullptr, 10);
    else if (std::strcmp(argv[i], "--check-only") == 0) checkOnly = true;
    else if (std::strcmp(argv[i], "--time-anyway") == 0) timeAnyway = true;
    else argv[kept++] = argv[i];
  }
  argc = kept;
  startWorld();
  makeCurves();
  makeInterpolations();
  makeSurfaces();
  runChecks();
  if (checksFailed && !timeAnyway) {
    releaseAll();
    return 1;
  }
  if (!checksFailed) std::printf("every cross-check passed (seed %llu)\n", static_cast<unsigned long long>(baseSeed));
  if (checkOnly) {
    releaseAll();
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  registerRows();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  releaseAll();
  return checksFailed ? 1 : 0;
}
