// The nearest search (three objects within 8 pixels of random probes) over
// 50 000 short segments shown one world unit per pixel, against a
// Boost.Geometry R-tree nearest query (k = 3) of the same segments. Goal:
// within 4x of the R-tree.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "fe/class.h"
#include "fe/exec.h"
#include "gx/gx.h"
#include "model/cbox.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "platform/win/user.h"
#include "tests/view/vwdraw_world.h"
#include "tools/nearest.h"
#include "view/doc.h"
#include "view/vwobj.h"
#include "view/vwview.h"
#include "view/wplane.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BSeg = bg::model::segment<BPoint>;
using RTree = bgi::rtree<BSeg, bgi::quadratic<16>>;

// Searches one set of random segments for those nearest to 1000 probe points, once through
// nearestFind and once through an R-tree. Drawing sets up a document, a window and a current view,
// and fills the model's sieve with Seg objects that answer messages through segMethod. The R-tree
// is built straight from the pixel coordinates and needs none of that. Fixed seeds in segments()
// and probes() give both benchmarks the same input.
constexpr int kW = 1920, kH = 1080, kLines = 50000, kProbes = 1000;

// g has to stay the first member: the sieve is handed a pointer to it, and segMethod casts the
// record it receives back to Seg.
struct Seg {
  GObj g;
  double p0[3];
  double p1[3];
};

// Squared distance and parameter of the nearest point on screen.
void nearest(const Seg* s, const double* probe, double* d2, double* t) {
  double a[3], b[3];
  vwWorldToScreen(s->p0, a);
  vwWorldToScreen(s->p1, b);
  const double dx = b[0] - a[0], dy = b[1] - a[1], len2 = dx * dx + dy * dy;
  // u is the probe's projection on the segment as a fraction of its length, and 0 when both ends
  // share a pixel. The clamp keeps the nearest point between the ends. From (0, 0) to (10, 0) with
  // the probe at (12, 3), u is 1.2, clamped to 1, and the squared distance is 4 + 9 = 13.
  double u = len2 > 0 ? ((probe[0] - a[0]) * dx + (probe[1] - a[1]) * dy) / len2 : 0;
  u = u < 0 ? 0 : u > 1 ? 1 : u;
  const double x = a[0] + u * dx - probe[0], y = a[1] + u * dy - probe[1];
  *d2 = x * x + y * y;
  *t = u;
}

// The message decides what a points to: six doubles for the envelope, or a block that holds both
// inputs and results. Messages not handled here are answered with OBJ_NOT_APPLICABLE.
int32_t segMethod(void* rec, int32_t msg, intptr_t a, intptr_t, intptr_t) {
  auto* s = static_cast<Seg*>(rec);
  switch (msg) {
    case objmFree: delete s; return 0;
    case objmEnvelope: {
      auto* box = reinterpret_cast<double*>(a);
      vectCopy3(s->p0, box);
      vectCopy3(s->p1, box + 3);
      // The ends may lie in any direction from each other, so the pairs are ordered to leave the
      // low corner in the first three doubles and the high corner in the last three.
      vectOrder(3, box, box + 3);
      return 0;
    }
    case objmNearest2d: {
      auto* blk = reinterpret_cast<ObjNearest2dBlock*>(a);
      nearest(s, blk->point, blk->out1, blk->out2);
      return 0;
    }
    case objmEval: {
      auto* e = reinterpret_cast<ObjEvalBlock*>(a);
      // t runs from 0 at p0 to 1 at p1, the same sense as the parameter nearest() reports.
      for (int k = 0; k < 3; ++k) e->out[k] = s->p0[k] + e->t * (s->p1[k] - s->p0[k]);
      return 0;
    }
    default: return OBJ_NOT_APPLICABLE;
  }
}

std::vector<double> segments() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(0, kW), y(0, kH), d(-20, 20);
  std::vector<double> s;
  for (int i = 0; i < kLines; ++i) {
    const double x0 = x(rng), y0 = y(rng);
    // The second end lies at most 20 pixels from the first in x and in y, so it can fall a little
    // outside the window.
    s.insert(s.end(), {x0, y0, x0 + d(rng), y0 + d(rng)});
  }
  return s;
}

std::vector<BPoint> probes() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> x(0, kW), y(0, kH);
  std::vector<BPoint> p;
  for (int i = 0; i < kProbes; ++i) p.emplace_back(x(rng), y(rng));
  return p;
}

struct Drawing {
  Doc* doc;
  Model* model;
  HWND window;
  uint16_t cls;
  Drawing() {
    setenv("PLATFORM_BACKEND", "headless", 1);
    doc = vwdraw_world::drawModulesStart();
    gxInit();
    // The class is registered before any object is made, since each Seg carries the number
    // returned here. nearestFind names the same class, "bseg", in its search.
    cls = objClassDefD("bseg", 0, segMethod);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "nearestBench";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "nearestBench", "bench", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, HWND{}, HMENU{},
                             HINSTANCE{}, nullptr);
    vwNewModel(&model);
    vwModelStore(model, doc);
    // The view becomes current before the conversions below, which take no view argument.
    vwSetCurView(vwNewSheet(doc, model, window)->draftView);
    const std::vector<double> s = segments();
    std::vector<GObj*> objs;
    for (size_t i = 0; i < s.size(); i += 4) {
      auto* g = new Seg{};
      g->g.head.cls = cls;
      // World points whose pixels are the segment's ends.
      const int32_t a[2] = {static_cast<int32_t>(s[i]), static_cast<int32_t>(s[i + 1])};
      const int32_t b[2] = {static_cast<int32_t>(s[i + 2]), static_cast<int32_t>(s[i + 3])};
      vwScreenToWPlane(a, g->p0);
      vwScreenToWPlane(b, g->p1);
      double lo[3], hi[3];
      vectCopy3(g->p0, lo);
      vectCopy3(g->p1, hi);
      vectOrder(3, lo, hi);
      // The object's own box must enclose both ends, so it is made from the ordered corners before
      // the object enters the sieve.
      cboxMake(lo, hi, g->g.box);
      objs.push_back(&g->g);
    }
    sieveInsertMany(model->sieve, objs);
    // As the selection upkeep does after the command that added them.
    sieveAutoResort(model->sieve);
  }
  ~Drawing() {
    vwdraw_world::drawModulesStop();
    DestroyWindow(window);
    gxExit();
  }
};

void BM_NearestFind(benchmark::State& state) {
  Drawing d;
  const std::vector<BPoint> ps = probes();
  int64_t found = 0;
  for (auto _ : state)
    for (const BPoint& p : ps) {
      const double probe[2] = {bg::get<0>(p), bg::get<1>(p)};
      // Each probe starts with no group and frees the one it gets, so results do not pile up over
      // the iterations.
      Group* g = nullptr;
      found += nearestFind(probe, 3, "bseg", 4, 8, 0, 0, &g);
      grpFree(g);
    }
  // This is the average number of objects per probe. It can stay below 3, because the search also
  // has a distance limit.
  state.counters["found/probe"] = static_cast<double>(found) / static_cast<double>(state.iterations() * kProbes);
  state.SetItemsProcessed(state.iterations() * kProbes);
}

void BM_RTreeNearest(benchmark::State& state) {
  const std::vector<double> s = segments();
  std::vector<BSeg> segs;
  for (size_t i = 0; i < s.size(); i += 4)
    segs.emplace_back(BPoint(std::floor(s[i]), std::floor(s[i + 1])), BPoint(std::floor(s[i + 2]), std::floor(s[i + 3])));
  // The tree is built from the whole range before the loop, so only the queries are timed.
  RTree tree(segs.begin(), segs.end());
  const std::vector<BPoint> ps = probes();
  int64_t found = 0;
  for (auto _ : state)
    for (const BPoint& p : ps) {
      std::vector<BSeg> out;
      // The query has no distance limit, so with 50 000 segments it returns three for every probe,
      // however far away they are.
      tree.query(bgi::nearest(p, 3), std::back_inserter(out));
      found += static_cast<int64_t>(out.size());
      benchmark::DoNotOptimize(out.data());
    }
  state.counters["found/probe"] = static_cast<double>(found) / static_cast<double>(state.iterations() * kProbes);
  state.SetItemsProcessed(state.iterations() * kProbes);
}

}  // namespace

BENCHMARK(BM_NearestFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RTreeNearest)->Unit(benchmark::kMillisecond);
