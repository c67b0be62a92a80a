// The resolve driver against the solver alone on the same problems:
// staircases of 10, 100 and 1000 steps as lines and linear dimensions
// (BM_ResolveDriver: the whole resolve of the selection, vertices moved and
// objects re-linked), and the same points, lines and dimensions fed straight
// to the builder and solved (BM_ResolveCore). Goal: the driver within 2x of
// the core at every size.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/bench_classes.h"
#include "classes/line.h"
#include "dimension/dimen.h"
#include "dimension/ldimen.h"
#include "dimension/parbuild.h"
#include "dimension/parsolve.h"
#include "dimension/parstore.h"
#include "dimension/resolve.h"
#include "model/gobject.h"
#include "model/group.h"
#include "tests/dimension/resolve_stairs.h"
#include "text/txobj.h"

namespace {

struct Problem {
  Group* group = nullptr;
  std::vector<std::array<double, 2>> points;
  std::vector<std::array<std::array<double, 2>, 2>> lines;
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
    doc = vwdraw_world::drawModulesStart();
    classes_start::start();
    feExecute("/aLinearDimUpdateNameArray { } def /aParamBadRigid { } def");
    resolveInit();
  }
  Doc* doc;
};

Problem* staircase(int steps) {
  static World world;
  static std::vector<Problem*> made(3);
  const size_t slot = steps == 10 ? 0 : steps == 100 ? 1 : 2;
  if (made[slot]) return made[slot];
  std::mt19937_64 gen(static_cast<uint64_t>(steps));
  const resolve_stairs::Staircase s = resolve_stairs::staircase(gen, steps);
  auto* p = new Problem;
  const size_t n = s.corners.size();
  grpBegin();
  for (size_t i = 0; i < n; ++i) {
    const auto& a = s.corners[i];
    const auto& b = s.corners[(i + 1) % n];
    const double p0[3] = {a[0], a[1], 0}, p1[3] = {b[0], b[1], 0};
    grpAdd(lineMake(p0, p1));
    p->points.push_back(a);
    p->lines.push_back({a, b});
  }
  for (size_t k = 0; k < s.want.size(); ++k) {
    const auto& a = s.corners[k + 1];
    const auto& b = s.corners[k + 2];
    const double p0[3] = {a[0], a[1], 0}, p1[3] = {b[0], b[1], 0};
    const auto at = resolve_stairs::dimensionLine(s, k);
    char text[32];
    std::snprintf(text, sizeof text, "%.12g", s.want[k]);
    GObj* d = MakeLinearDimension(text, p0, p1, at.data(), nullptr);
    objChanged(d, 0);
    grpAdd(d);
    Problem::Dim dim{d, 0, {}};
    double world3[5][3];
    dimValueInfo(d, &dim.kind, nullptr, nullptr, world3);
    for (int i = 0; i < 5; ++i) dim.P[i][0] = world3[i][0], dim.P[i][1] = world3[i][1];
    p->dims.push_back(dim);
  }
  p->group = grpEnd();
  return made[slot] = p;
}

Vertex* fakeVertex(size_t i) { return reinterpret_cast<Vertex*>((i + 1) * 16); }

// The builder steps the driver runs, from ready arrays.
int32_t solveCore(const Problem& p) {
  paraminit();
  for (size_t i = 0; i < p.points.size(); ++i) parAddPoint(p.points[i].data(), fakeVertex(i));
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

void BM_ResolveDriver(benchmark::State& state) {
  Problem* p = staircase(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(resolveRun(p->group, -1, 0, nullptr));
  if (resolveRun(p->group, -1, 0, nullptr) != 0) state.SkipWithError("the resolve failed");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p->lines.size()));
}
BENCHMARK(BM_ResolveDriver)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ResolveCore(benchmark::State& state) {
  Problem* p = staircase(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(solveCore(*p));
  if (solveCore(*p) != 0) state.SkipWithError("the solve failed");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p->lines.size()));
}
BENCHMARK(BM_ResolveCore)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
