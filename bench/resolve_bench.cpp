// The resolve driver against the solver alone on the same problems. Each
// problem is drawn once as lines and dimensions whose values differ from the
// drawn sizes by up to 5 %, so that every resolve moves the geometry:
//  - BM_Polygon: the solver's own random polygons (4, 8 and 12 sides), every
//    edge but the last measured point to point, the corners by angular
//    dimensions, as the driver's property test draws them;
//  - BM_Staircase: staircases of 10, 100 and 1000 steps with linear
//    dimensions.
// Each iteration resolves a fresh copy of the drawing (made and freed
// outside the timing) through the whole driver, then feeds the same points,
// lines and dimensions straight to the builder and solves them (the core:
// paraminit, the builder calls, the geometric check, the presolve). The
// reported time is the driver's, in processor time of this thread; the
// counters give driver_us and core_us per iteration and "ratio", the driver
// over the core. Goal: ratio at most 2 at every size. text_us is one rebuild
// of the moved dimensions (which the driver does once), styles the size of
// the style table: one text style per text, which a rebuild's search for
// its character and paragraph styles no longer meets.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <vector>

#include "bench/bench_classes.h"
#include "classes/line.h"
#include "dimension/adimen.h"
#include "dimension/dimen.h"
#include "dimension/ldimen.h"
#include "dimension/parbuild.h"
#include "dimension/parsolve.h"
#include "dimension/parstore.h"
#include "dimension/resolve.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/style.h"
#include "tests/dimension/par_sketchgen.h"
#include "tests/dimension/resolve_stairs.h"
#include "text/txobj.h"

namespace {

using Pt2 = std::array<double, 2>;

// A drawing and the core's copy of the problem it poses.
struct Problem {
  Group* drawn = nullptr;  // never resolved itself
  std::vector<Pt2> points;  // as the driver adds them
  std::vector<std::array<Pt2, 2>> lines;
  struct Dim {
    GObj* obj;
    int32_t kind;
    double P[5][2];
  };
  std::vector<Dim> dims;
};

struct World {
  World() {
    gobjectSeams.textInit = txClassInit;
    gobjectSeams.dimInit = dimInit;
    gobjectSeams.dimClose = dimClose;
    dimSubclassSeams.ldimenInit = ldimenInit;
    dimSubclassSeams.adimenInit = adimenInit;
    vwdraw_world::drawModulesStart();
    classes_start::start();
    feExecute(
        "/aLinearDimUpdateNameArray { } def /aAngularDimUpdateNameArray { } def "
        "/aTextUpdateNameArray { } def /aParamBadRigid { } def");
    resolveInit();
  }
};

void startOnce() { static World world; }

GObj* line(Pt2 a, Pt2 b) {
  const double p0[3] = {a[0], a[1], 0}, p1[3] = {b[0], b[1], 0};
  return lineMake(p0, p1);
}

GObj* linear(double value, Pt2 a, Pt2 b, Pt2 at, bool pointToPoint) {
  const double p0[3] = {a[0], a[1], 0}, p1[3] = {b[0], b[1], 0}, through[3] = {at[0], at[1], 0};
  char text[32];
  std::snprintf(text, sizeof text, "%.12g", value);
  GObj* d = MakeLinearDimension(text, p0, p1, through, nullptr);
  if (LDimObj* l = pointToPoint ? ldimOf(d) : nullptr) l->dimType = kLDimPointToPoint;
  objChanged(d, 0);
  return d;
}

// The problem of the drawing as the driver poses it: the drawing is
// validated first (a dimension re-places itself when the driver first asks
// it), then its points are read back from the store in the order the driver
// added them, its lines' ends and its dimensions' readings from the objects.
Problem* pose(Group* drawn) {
  auto* p = new Problem;
  p->drawn = drawn;
  resolveRun(drawn, kResolveInit | kResolveValidate, 0, nullptr);
  for (ParHandle h = parStore.points; ParPoint* q = parPoint(h); h = q->n.nextKind)
    p->points.insert(p->points.begin(), Pt2{q->drawn[0], q->drawn[1]});
  grpForEach(drawn, [p](GObj* o) {
    if (lineOf(o)) {
      double a[3], b[3];
      objEvalPt(o, 0, a), objEvalPt(o, 1, b);
      p->lines.push_back({Pt2{a[0], a[1]}, Pt2{b[0], b[1]}});
    } else if (dimIsDimension(o)) {
      Problem::Dim d{o, 0, {}};
      double world[5][3];
      dimValueInfo(o, &d.kind, nullptr, nullptr, world);
      for (int i = 0; i < 5; ++i) d.P[i][0] = world[i][0], d.P[i][1] = world[i][1];
      p->dims.push_back(d);
    }
    return 0;
  });
  return p;
}

Problem* staircase(int steps) {
  startOnce();
  static std::map<int, Problem*> made;
  if (Problem* p = made[steps]) return p;
  std::mt19937_64 gen(static_cast<uint64_t>(steps));
  const resolve_stairs::Staircase s = resolve_stairs::staircase(gen, steps);
  const size_t n = s.corners.size();
  grpBegin();
  for (size_t i = 0; i < n; ++i) grpAdd(line(s.corners[i], s.corners[(i + 1) % n]));
  for (size_t k = 0; k < s.want.size(); ++k) {
    const auto at = resolve_stairs::dimensionLine(s, k);
    grpAdd(linear(s.want[k], s.corners[k + 1], s.corners[k + 2], {at[0], at[1]}, false));
  }
  return made[steps] = pose(grpEnd());
}

// The first of the solver's random polygons with the number of sides.
Problem* polygon(int sides) {
  startOnce();
  static std::map<int, Problem*> made;
  if (Problem* p = made[sides]) return p;
  uint64_t seed = 1;
  while (par_testing::makeSketch(seed).sketch.lines.size() != static_cast<size_t>(sides)) ++seed;
  const par_testing::GenSketch g = par_testing::makeSketch(seed);
  const auto& pts = g.sketch.points;
  const size_t n = g.sketch.lines.size();
  std::vector<GObj*> edges;
  for (size_t i = 0; i < n; ++i) edges.push_back(line(pts[i], pts[(i + 1) % n]));
  grpBegin();
  for (GObj* l : edges) grpAdd(l);
  for (size_t i = 0; i + 1 < n; ++i) {
    const par_testing::Pt2 u = par_testing::unit(pts[i], pts[i + 1]);
    grpAdd(linear(par_testing::length(g.want[i], g.want[i + 1]), pts[i], pts[i + 1],
                  {pts[i + 1][0] - u[1], pts[i + 1][1] + u[0]}, true));
  }
  for (size_t i = 1; i + 1 < n; ++i) {
    grpBegin();
    grpAdd(edges[i - 1]);
    grpAdd(edges[i]);
    Group* pair = grpEnd();
    GObj* angle = nullptr;
    adimMake(pair, nullptr, &angle);
    grpFree(pair);
    if (angle) grpAdd(angle);
  }
  return made[sides] = pose(grpEnd());
}

// The builder steps the driver runs, from ready arrays.
int32_t solveCore(const Problem& p) {
  paraminit();
  for (size_t i = 0; i < p.points.size(); ++i)
    parAddPoint(p.points[i].data(), par_testing::sketchVertex(i));
  for (ParHandle h = parStore.points; ParPoint* q = parPoint(h); h = q->n.nextKind) q->n.flags |= kParUserPoint;
  for (const auto& l : p.lines) parAddLine(l[0].data(), l[1].data());
  for (int pass = 1; pass <= 2; ++pass)
    for (const auto& d : p.dims) {
      const double* const P[5] = {d.P[0], d.P[1], d.P[2], d.P[3], d.P[4]};
      if (pass == 1) paramDimen1(d.kind, d.obj, P);
      else paramDimen2(d.kind, d.obj, P);
    }
  if (parCheckGeometryAtRef() != 0) return 1;
  return parPresolve([](Vertex*, const double*, void*) {}, nullptr);
}

// How many line ends of the group lie off the drawing's.
int moved(const Problem& p, Group* g) {
  int n = 0;
  size_t i = 0;
  grpForEach(g, [&](GObj* o) {
    if (!lineOf(o)) return 0;
    const auto& was = p.lines[i++];
    for (int e = 0; e < 2; ++e) {
      double at[3];
      objEvalPt(o, e, at);
      n += std::hypot(at[0] - was[e][0], at[1] - was[e][1]) > 1e-9;
    }
    return 0;
  });
  return n;
}

// This thread's processor time: the machine may be shared, and the driver
// and the core are compared on what they spend, not on what they wait.
struct Clock {
  using duration = std::chrono::nanoseconds;
  static std::chrono::nanoseconds now() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  }
};

void compare(benchmark::State& state, const Problem& p) {
  Clock::duration driver{}, core{}, text{};
  int32_t failed = 0;
  int movedEnds = 0;
  for (auto _ : state) {
    // A fresh copy of a dimension builds its text at its first change; in a
    // drawing that has long happened.
    Group* g = grpCopy(p.drawn, 1);
    grpForEach(g, [](GObj* o) {
      if (o->flags & kGobjChanged) objChanged(o, 0);
      return 0;
    });
    const auto t0 = Clock::now();
    failed |= resolveRun(g, -1, 0, nullptr);
    const auto t1 = Clock::now();
    failed |= solveCore(p);
    const auto t2 = Clock::now();
    movedEnds = moved(p, g);
    // What one more rebuild of the moved dimensions costs: the driver
    // rebuilds each once, and that is most of what it adds at large sizes.
    const auto t3 = Clock::now();
    grpForEach(g, [](GObj* o) {
      if (dimIsDimension(o)) objChanged(o, 0);
      return 0;
    });
    text += Clock::now() - t3;
    grpFree(g);
    driver += t1 - t0;
    core += t2 - t1;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  if (failed) state.SkipWithError("a resolve or a solve failed");
  if (movedEnds == 0) state.SkipWithError("the resolve moved nothing");
  const double d = std::chrono::duration<double, std::micro>(driver).count();
  const double c = std::chrono::duration<double, std::micro>(core).count();
  const double iterations = static_cast<double>(state.iterations());
  state.counters["driver_us"] = d / iterations;
  state.counters["core_us"] = c / iterations;
  state.counters["text_us"] = std::chrono::duration<double, std::micro>(text).count() / iterations;
  state.counters["ratio"] = c > 0 ? d / c : 0;
  state.counters["moved_ends"] = movedEnds;
  state.counters["styles"] = styleTableSize();
}

void BM_Polygon(benchmark::State& state) { compare(state, *polygon(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_Polygon)->Arg(4)->Arg(8)->Arg(12)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Staircase(benchmark::State& state) { compare(state, *staircase(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_Staircase)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
