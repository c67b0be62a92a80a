// The idle pass over a plan of about 10^3 walls meeting at L, T and X joints,
// every wall marked, against GEOS unioning the same wall rectangles and
// taking the boundary, in turn in each iteration: "walls/geos" is the ratio
// of their times (the goal: within 3).
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <random>
#include <vector>

#include "bench/bench_util.h"
#include "classes/contain.h"
#include "classes/wall.h"
#include "classes/walljoin.h"
#include "fe/exec.h"
#include "gx/gx.h"
#include "model/sieve.h"
#include "platform/win/user.h"
#include "tests/classes/classes_start.h"
#include "tests/view/vwdraw_world.h"
#include "view/doc.h"
#include "view/vwobj.h"
#include "view/vwview.h"

namespace {

constexpr int kPoints = 45;
constexpr double kSpacing = 10, kThickness = 1;

struct Rect {
  double x0, y0, x1, y1;  // the reference line
};

// Random lattice edges merged into maximal runs, each end half a thickness
// past its lattice point.
std::vector<Rect> plan() {
  // The fixed seed gives the same plan in every run, so the times can be compared.
  std::mt19937 rng(86);
  std::bernoulli_distribution on(0.5);
  std::vector<Rect> out;
  const double e = kThickness / 2;
  for (int dir = 0; dir < 2; ++dir)
    for (int row = 0; row < kPoints; ++row) {
      int start = -1;
      for (int i = 0; i < kPoints; ++i) {
        // At the last lattice point edge is false without a draw, which closes a run that reaches
        // the border. Otherwise that wall would be lost.
        const bool edge = i < kPoints - 1 && on(rng);
        if (edge && start < 0) start = i;
        if (!edge && start >= 0) {
          // A run from point 2 to point 5 goes from 19.5 to 50.5. The extra half thickness at both
          // ends lets walls that meet at a corner cover the whole corner square.
          const double a = start * kSpacing - e, b = i * kSpacing + e, y = row * kSpacing;
          out.push_back(dir == 0 ? Rect{a, y, b, y} : Rect{y, a, y, b});
          start = -1;
        }
      }
    }
  return out;
}

struct Plan {
  Doc* doc;
  Model* model;
  HWND window;
  std::vector<GObj*> walls;
  GEOSContextHandle_t ctx = GEOS_init_r();
  std::vector<GEOSGeometry*> rects;

  explicit Plan(const std::vector<Rect>& rs) {
    setenv("PLATFORM_BACKEND", "headless", 1);
    doc = vwdraw_world::drawModulesStart();
    gxInit();
    // The wall hooks are put in place before classes_start::start() runs.
    containSeams.wallInit = wallInit;
    containSeams.wallExit = wallExit;
    classes_start::start();
    // Defines the name as an empty procedure, so running it does nothing.
    feExecute("/aWallsUpdateNameArray { } def");
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "wallBench";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "wallBench", "bench", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, HWND{}, HMENU{},
                             HINSTANCE{}, nullptr);
    vwNewModel(&model);
    vwModelStore(model, doc);
    vwSetCurView(vwNewSheet(doc, model, window)->draftView);
    sieveSetCurrent(model->sieve);
    const double e = kThickness / 2;
    for (const Rect& r : rs) {
      GObj* g = wallMake();
      WallObj* w = wallOf(g);
      w->side = 0;
      w->thickness = kThickness;
      const double p0[3] = {r.x0, r.y0, 0}, p1[3] = {r.x1, r.y1, 0};
      wallRebuild(w, p0, p1);
      objStore(g);
      walls.push_back(g);
      // plan() has already lengthened the line, so the rectangle grows by e across it only. The
      // line from (19.5, 30) to (50.5, 30) becomes 19.5 to 50.5 by 29.5 to 30.5.
      const bool across = r.y0 == r.y1;
      const double x0 = std::min(r.x0, r.x1) - (across ? 0 : e), x1 = std::max(r.x0, r.x1) + (across ? 0 : e);
      const double y0 = std::min(r.y0, r.y1) - (across ? e : 0), y1 = std::max(r.y0, r.y1) + (across ? e : 0);
      GEOSCoordSequence* s = GEOSCoordSeq_create_r(ctx, 5, 2);
      // The fifth point repeats the first because GEOS accepts only closed rings.
      const double xy[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
      for (unsigned i = 0; i < 5; ++i) GEOSCoordSeq_setXY_r(ctx, s, i, xy[i][0], xy[i][1]);
      // The ring takes over the sequence and the polygon takes over the ring, so the destructor
      // has just the polygon to destroy.
      rects.push_back(GEOSGeom_createPolygon_r(ctx, GEOSGeom_createLinearRing_r(ctx, s), nullptr, 0));
    }
    sieveAutoResort(model->sieve);
    // A first pass outside the timing deals with the newly stored walls.
    wallUpdateOpenings();
  }
  ~Plan() {
    // The geometries belong to the context, so they go before GEOS_finish_r.
    for (GEOSGeometry* g : rects) GEOSGeom_destroy_r(ctx, g);
    GEOS_finish_r(ctx);
    classes_start::stop();
    containSeamsReset();
    vwdraw_world::drawModulesStop();
    DestroyWindow(window);
    gxExit();
  }
  void markAll() {
    // Sets the update bit in each wall and then reports the change, so that the next
    // wallUpdateOpenings has the whole plan to do.
    for (GObj* g : walls) wallOf(g)->update |= kWallUpdate;
    wallSetChanged();
  }
  size_t geosBoundary() {
    std::vector<GEOSGeometry*> copies;
    // A GEOS collection takes ownership of its members. Cloning keeps rects usable for the next
    // iteration, and destroying the collection frees the clones. The cloning counts towards the
    // GEOS time.
    for (GEOSGeometry* r : rects) copies.push_back(GEOSGeom_clone_r(ctx, r));
    GEOSGeometry* all =
        GEOSGeom_createCollection_r(ctx, GEOS_MULTIPOLYGON, copies.data(), static_cast<unsigned>(copies.size()));
    GEOSGeometry* body = GEOSUnaryUnion_r(ctx, all);
    GEOSGeometry* boundary = GEOSBoundary_r(ctx, body);
    // The boundary of the union is a set of closed rings, outer edges and holes alike, so this
    // counts rings and not single segments.
    const int n = GEOSGetNumGeometries_r(ctx, boundary);
    GEOSGeom_destroy_r(ctx, boundary);
    GEOSGeom_destroy_r(ctx, body);
    GEOSGeom_destroy_r(ctx, all);
    return static_cast<size_t>(n);
  }
};

void BM_WallsAgainstGeos(benchmark::State& state) {
  Plan p(plan());
  size_t pieces = 0;
  // The walls are marked before the first run, and the third callback marks them again. A pass
  // over unmarked walls would have little to do and would flatter the ratio.
  p.markAll();
  benchRatio(
      state, "walls/geos", [&] { wallUpdateOpenings(); }, [&] { pieces = p.geosBoundary(); }, [&] { p.markAll(); });
  size_t lines = 0;
  // Counts the outline pieces left by the last pass by following each wall's linked list.
  for (GObj* g : p.walls)
    for (GObj* m = wallOf(g)->outline; m; m = m->next) ++lines;
  state.counters["walls"] = static_cast<double>(p.walls.size());
  state.counters["outline lines"] = static_cast<double>(lines);
  state.counters["geos lines"] = static_cast<double>(pieces);
}

BENCHMARK(BM_WallsAgainstGeos)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
