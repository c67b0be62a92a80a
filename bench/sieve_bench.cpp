// The spatial index against a brute-force scan (the floor) and an R-tree on
// the same random boxes: building, then small window queries. Each run
// reports the time per query of all three, the index's ratio to each, and
// how many objects the index tested per query. Goal: queries within 2x of
// the R-tree.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <chrono>
#include <random>
#include <vector>

#include "base/alloc.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/sieve.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BPoint = bg::model::point<double, 3, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using RTree = bgi::rtree<std::pair<BBox, GObj*>, bgi::quadratic<16>>;

// The object must stay the first member: the benchmark inserts &r.g, while recMethod casts the
// pointer it receives back to the whole Rec.
struct Rec {
  GObj g;
  double box[6];
};

uint16_t recClass = 0;
// Answers the envelope message alone, writing the low corner and then the high corner through a,
// which carries the address of six doubles.
int32_t recMethod(void* rec, int32_t msg, intptr_t a, intptr_t, intptr_t) {
  if (msg != objmEnvelope) return OBJ_NO_ANSWER;
  auto* out = reinterpret_cast<double*>(a);
  for (int i = 0; i < 6; ++i) out[i] = static_cast<Rec*>(rec)->box[i];
  return 0;
}

struct Doc {
  uint32_t counter = 1u << 24;
} doc;
// Ignores its first argument and hands out the one shared counter, so it serves a single document.
bool docIds(void*, uint8_t* tag, uint32_t** counter) {
  *tag = 1;
  *counter = &doc.counter;
  return true;
}

// The static initialiser runs once, although the benchmark is entered for three sizes. It must
// precede makeRecs, which copies recClass into each object's head.
void start() {
  static bool started = [] {
    feInitFresh();
    sieveInit();
    recClass = objClassDefD("bbox", 0, recMethod);
    objSeams.docIds = docIds;
    return true;
  }();
  (void)started;
}

constexpr double kWorld = 10000;
constexpr int kQueries = 2000;

std::vector<Rec> makeRecs(int64_t n) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> pos(-kWorld, kWorld);
  // Sides shrink with the root of n, so the expected overlap stays the same at each size: up to
  // 200 for 10 000 boxes, up to 20 for 1 000 000.
  std::uniform_real_distribution<double> size(0, 2 * kWorld / std::sqrt(static_cast<double>(n)));
  std::vector<Rec> recs(static_cast<size_t>(n));
  for (Rec& r : recs) {
    r.g = GObj{};
    r.g.head.cls = recClass;
    r.g.head.ref = 1;  // held by the vector
    // Heights stay within about -100 to 101, inside the z range of the query windows, so x and y
    // alone decide a hit.
    const double x = pos(rng), y = pos(rng), z = pos(rng) / 100;
    const double b[6] = {x, y, z, x + size(rng), y + size(rng), z + 1};
    std::copy(b, b + 6, r.box);
  }
  return recs;
}

// One query in both forms: double corners for the index and the R-tree, compact keys for the brute
// scan and tested().
struct Window {
  double p[3], q[3];
  CompactBox keys;
};
std::vector<Window> makeWindows() {
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> pos(-kWorld, kWorld);
  std::vector<Window> w(kQueries);
  for (Window& x : w) {
    const double cx = pos(rng), cy = pos(rng);
    double p[3] = {cx, cy, -kWorld}, q[3] = {cx + 400, cy + 300, kWorld};
    std::copy(p, p + 3, x.p);
    std::copy(q, q + 3, x.q);
    cboxMake(p, q, x.keys);
  }
  return w;
}

int countHit(GObj*, void* data) {
  ++*static_cast<int64_t*>(data);
  return 0;
}

// Objects in the bins the box walk visits.
int64_t tested(const Sieve* s, int32_t b, const int16_t* q) {
  // Bins are numbered as a binary heap, with children 2b and 2b + 1. With 8 bins, bin 3 leads to 6
  // and 7, and bin 4 is a leaf. A bin's objects count whether or not they overlap q. Start at 1,
  // since bin 0 would be its own child.
  int64_t n = 0;
  for (GObj* o = s->bins[b].head; o; o = o->next) ++n;
  if (2 * b >= s->binCount) return n;
  for (int32_t c : {2 * b, 2 * b + 1})
    if (cboxOverlap(s->bins[c].box, q)) n += tested(s, c, q);
  return n;
}

// Divides by kQueries, so f must run the whole window list exactly once: 4 ms in total gives 2000
// ns.
template <class F>
double nsPerQuery(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / kQueries;
}

void BM_SieveVsRTree(benchmark::State& state) {
  start();
  const int64_t n = state.range(0);
  std::vector<Rec> recs = makeRecs(n);
  const std::vector<Window> windows = makeWindows();
  double buildIndex = 0, buildTree = 0, qIndex = 0, qBrute = 0, qTree = 0, perQuery = 0;
  int64_t hitsIndex = 0, hitsBrute = 0, hitsTree = 0;
  for (auto _ : state) {
    const double lo[3] = {-kWorld, -kWorld, -kWorld}, hi[3] = {kWorld, kWorld, kWorld};
    double p[3] = {lo[0], lo[1], lo[2]}, q[3] = {hi[0], hi[1], hi[2]};
    CompactBox keys;
    cboxMake(p, q, keys);
    auto t0 = std::chrono::steady_clock::now();
    Sieve* s = sieveMake(0, keys, &doc, 0);
    for (Rec& r : recs) sieveInsert(s, &r.g);
    // Inside the timed span, so the reported build cost includes the resort as well as the
    // insertions.
    sieveResort(s, static_cast<int32_t>(n / 32), 0);
    auto t1 = std::chrono::steady_clock::now();
    RTree tree;
    for (Rec& r : recs)
      tree.insert({BBox(BPoint(r.box[0], r.box[1], r.box[2]), BPoint(r.box[3], r.box[4], r.box[5])), &r.g});
    auto t2 = std::chrono::steady_clock::now();
    buildIndex = std::chrono::duration<double, std::milli>(t1 - t0).count();
    buildTree = std::chrono::duration<double, std::milli>(t2 - t1).count();

    hitsIndex = hitsBrute = hitsTree = 0;
    qIndex = nsPerQuery([&] {
      for (const Window& w : windows) {
        // Each query gets its own corners, leaving the shared windows unchanged for the other two
        // searches.
        double a[3] = {w.p[0], w.p[1], w.p[2]}, b[3] = {w.q[0], w.q[1], w.q[2]};
        sieveEnumBox(s, countHit, &hitsIndex, 0, a, b);
      }
    });
    qBrute = nsPerQuery([&] {
      // Nothing in this benchmark fills r.g.box directly, so the scan has to follow the insertion
      // into the index.
      for (const Window& w : windows)
        for (const Rec& r : recs) hitsBrute += cboxOverlap(r.g.box, w.keys);
    });
    qTree = nsPerQuery([&] {
      std::vector<std::pair<BBox, GObj*>> out;
      for (const Window& w : windows) {
        out.clear();
        tree.query(bgi::intersects(BBox(BPoint(w.p[0], w.p[1], w.p[2]), BPoint(w.q[0], w.q[1], w.q[2]))),
                   std::back_inserter(out));
        hitsTree += static_cast<int64_t>(out.size());
      }
    });
    int64_t sum = 0;
    // Counted outside the timed sections, so this second walk adds nothing to the query times.
    for (const Window& w : windows) sum += tested(s, 1, w.keys);
    perQuery = static_cast<double>(sum) / kQueries;
    for (Rec& r : recs) r.g.head.ref = 2;  // the index's hold, dropped by the release
    sieveFree(s, 1);
    // Back to the vector's single hold, so a further iteration would start from the same state.
    for (Rec& r : recs) r.g.head.ref = 1;
  }
  state.counters["build_index_ms"] = buildIndex;
  state.counters["build_rtree_ms"] = buildTree;
  state.counters["query_index_ns"] = qIndex;
  state.counters["query_brute_ns"] = qBrute;
  state.counters["query_rtree_ns"] = qTree;
  // Lower is better here, and 3000 ns against 2000 ns gives 1.5. The next ratio is the other way
  // up: higher favours the index.
  state.counters["index_vs_rtree"] = qIndex / qTree;
  state.counters["brute_vs_index"] = qBrute / qIndex;
  state.counters["tested_per_query"] = perQuery;
  state.counters["hits_per_query"] = static_cast<double>(hitsIndex) / kQueries;
  state.counters["rtree_hits_per_query"] = static_cast<double>(hitsTree) / kQueries;
  state.counters["brute_hits_per_query"] = static_cast<double>(hitsBrute) / kQueries;
}
// The argument is the object count. One iteration suffices because it already averages 2000
// queries, and the brute scan at the largest size makes 2 * 10^9 box tests.
BENCHMARK(BM_SieveVsRTree)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
