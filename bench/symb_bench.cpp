// 1000 placed instances of a symbol of 1000 lines, against the same
// 1 000 000 lines placed directly, drawn into a 1920 x 1080 memory store in
// the same run (the goal: instances within 1.3 times the direct drawing).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "classes/instanc.h"
#include "classes/line.h"
#include "classes/symb.h"
#include "gx/gx.h"
#include "model/group.h"
#include "tests/classes/classes_start.h"
#include "tests/platform/gdi_test_util.h"
#include "tests/view/vwdraw_world.h"
#include "view/doc.h"
#include "view/docdata.h"
#include "view/vwdraw.h"

namespace {

// Builds one document holding the same picture twice, as a group of placed instances and as a
// group of plain lines, and times the drawing of either. Both benchmarks construct the whole world
// and differ only in the group they pass to the shared drawing loop, so their figures compare
// directly. The two groups must stay geometrically equal: they use the same member coordinates and
// the same placement matrices.
constexpr int kW = 1920, kH = 1080, kMembers = 1000, kPlaced = 1000;

// The symbol's lines, 2 to 12 pixels long inside a 40-pixel square about
// its origin.
std::vector<double> members() {
  // The fixed seed gives each world the same lines.
  std::mt19937 rng(2468);
  std::uniform_real_distribution<double> at(-20, 20), len(2, 12), turn(0, 2 * M_PI);
  std::vector<double> s;
  for (int i = 0; i < kMembers; ++i) {
    const double x = at(rng), y = at(rng), l = len(rng), a = turn(rng);
    s.insert(s.end(), {x, y, x + l * std::cos(a), y + l * std::sin(a)});
  }
  return s;
}

// The placements: a grid over the store, each turned by its own angle.
std::vector<std::vector<double>> placements() {
  std::vector<std::vector<double>> out;
  for (int i = 0; i < kPlaced; ++i) {
    // 40 columns by 25 rows: placement 41 sits at (86, 80), and the last, 999, at (1834, 1000),
    // still inside the store.
    const double x = 40 + (i % 40) * 46.0, y = 40 + (i / 40) * 40.0, a = i * 0.37;
    // Row-major 4 x 4 matrix: the rotation is in the upper left, the shift in entries 3 and 7.
    out.push_back({std::cos(a), -std::sin(a), 0, x, std::sin(a), std::cos(a), 0, y, 0, 0, 1, 0, 0, 0, 0, 1});
  }
  return out;
}

struct World {
  Doc* doc = nullptr;
  Group* instances = nullptr;
  Group* direct = nullptr;
  World() {
    setenv("PLATFORM_BACKEND", "headless", 1);
    vwdraw_world::drawModulesStart();
    gxInit();
    classes_start::start();
    feExecute("/aGroupsUpdateNameArray { } def /aSymbolsUpdateNameArray { } def");
    docInit();
    docDataOwners.symbolsFree = symbFreeAll;
    doc = vwDocNew();
    vwDocLink(doc);
    vwSetCurDoc(doc);
    const std::vector<double> s = members();
    grpBegin();
    for (size_t i = 0; i < s.size(); i += 4) {
      const double a[3] = {s[i], s[i + 1], 0}, b[3] = {s[i + 2], s[i + 3], 0};
      GObj* l = lineMake(a, b);
      l->color = 1;
      grpAdd(l);
    }
    Group* contents = grpEnd();
    const double origin[3] = {0, 0, 0};
    SymbolMaster* master = nullptr;
    symbDefine(contents, "Part", 4, origin, &master);
    grpFree(contents);
    grpBegin();
    for (const std::vector<double>& m : placements()) grpAdd(instMake(master, 0, nullptr, m.data()));
    instances = grpEnd();
    grpBegin();
    for (const std::vector<double>& m : placements())
      for (size_t i = 0; i < s.size(); i += 4) {
        double a[3], b[3];
        for (int r = 0; r < 3; ++r) {
          // The z term is left out because members lie at z = 0. Placement 0 has angle 0 and shift
          // (40, 40), so a member point (5, -3) becomes (45, 37, 0).
          a[r] = m[4 * r] * s[i] + m[4 * r + 1] * s[i + 1] + m[4 * r + 3];
          b[r] = m[4 * r] * s[i + 2] + m[4 * r + 1] * s[i + 3] + m[4 * r + 3];
        }
        GObj* l = lineMake(a, b);
        l->color = 1;
        grpAdd(l);
      }
    direct = grpEnd();
  }
  ~World() {
    // The instances go first, while the document that holds their master still exists; the count
    // below may be reset only after that.
    grpFree(instances);
    grpFree(direct);
    // A thousand placements saturate the master's 8-bit count, which makes
    // it permanent: with them gone it is the list's alone again.
    static_cast<SymbolMaster*>(docDataOf(doc)->symbols)->head.ref = 1;
    vwDocRemove(doc);
    docClose();
    classes_start::stop();
    vwdraw_world::drawModulesStop();
    vertexTableClose();
    docDataOwnersReset();
    gxExit();
  }
};

constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void draw(benchmark::State& state, Group* g) {
  gditest::MemDc store(kW, kH);
  const double res[2] = {96, -96};
  const GxRect page{0, 0, kW, kH};
  gxPushPort(store.dc, res, &page);
  for (auto _ : state) vwDrawGroupIn(g, HWND{}, kIdentity, nullptr, kGxCopy);
  gxPopPort();
  const std::vector<uint32_t> px = store.pixels();
  // Counts pixels unlike the first one, a corner no line reaches: the nearest centre is about 56
  // pixels away and lines extend at most about 41. A zero would mean nothing was drawn.
  state.counters["inked"] = static_cast<double>(px.size() - std::count(px.begin(), px.end(), px[0]));
  // Rate and invert together turn the line total into time per line: a pass of 50 ms over
  // 1,000,000 lines shows as 50n.
  state.counters["ns/line"] = benchmark::Counter(static_cast<double>(kMembers) * kPlaced * state.iterations(),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                 benchmark::Counter::kIs1000);
}

void BM_Instances(benchmark::State& state) {
  World w;
  draw(state, w.instances);
}
void BM_DirectLines(benchmark::State& state) {
  World w;
  draw(state, w.direct);
}

}  // namespace

BENCHMARK(BM_Instances)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectLines)->Unit(benchmark::kMillisecond);
