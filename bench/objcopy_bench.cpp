// Copying 10^4 lines to the clipboard (clipCopy: the scratch document, the
// scratch group, the metafile picture, the marker and the bitmap) beside
// what it must at least do, in the same run: writing the lines as a
// document and drawing them twice into memory bitmaps. "copy/parts" is the
// ratio of their times (the goal: within 1.3).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/log.h"
#include "exchange/clip.h"
#include "exchange/pictfile.h"
#include "model/ctm.h"
#include "model/group.h"
#include "model/stream.h"
#include "platform/win/clipboard.h"
#include "tests/view/vwio_classes.h"
#include "view/vwio.h"
#include "view/vwsheet.h"

namespace {

using namespace vwio_classes;
using Clock = std::chrono::steady_clock;

const int32_t kLines = std::getenv("KX_BENCH_OBJECTS") ? std::atoi(std::getenv("KX_BENCH_OBJECTS")) : 10000;

struct World {
  std::string dir;
  Doc* doc = nullptr;
  Group* lines = nullptr;
};

World& world() {
  static World w = [] {
    World made;
    char pattern[] = "/tmp/kxobjcopybenchXXXXXX";
    made.dir = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", (made.dir + "/xdg").c_str(), 1);
    logSeams.consoleWrite = [](const char*, int32_t) { return true; };
    if (!start()) std::abort();
    ctmInit();  // the drawing's transform stack, which the program starts
    made.doc = vwDocNew();
    vwDocLink(made.doc);
    vwSetCurDoc(made.doc);
    Model* m = nullptr;
    vwNewModel(&m);
    vwModelStore(m, made.doc);
    Sheet* s = vwNewSheet(made.doc, m, HWND{});
    s->rect = RECT{0, 0, 1024, 768};
    vwSetCurView(s->draftView);
    // A fan of lines within a few inches: small enough for the bitmap.
    grpBegin();
    for (int32_t i = 0; i < kLines; ++i) {
      GObj* g = &seg(0, 0, 3 * (i % 100) / 100.0, 2 * (i / 100) / 100.0)->g;
      g->id = (1u << 24) | static_cast<uint32_t>(i + 1);
      sieveInsert(m->sieve, g);
      grpAdd(g);
    }
    made.lines = grpEnd();
    objRef(made.lines);
    return made;
  }();
  return w;
}

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

double copy() {
  auto t = Clock::now();
  if (clipCopy(world().lines) != 0) std::abort();
  return seconds(t);
}

// The document of the lines and two drawings of them at the copy's zoom.
double parts() {
  World& w = world();
  Sheet* s = vwGetCurSheet();
  const std::string path = w.dir + "/parts.kx6";
  auto t = Clock::now();
  vwSetExportGroup(w.lines);
  if (vwWriteDoc(w.doc, path.c_str(), static_cast<int32_t>(path.size()), 0, kIoMaxVersion) != 0) std::abort();
  vwPushSheetZoom(s);
  vwSetSheetScale(s, s->scale > 0 ? s->scale : 1, false, s->screenPt, s->sheetPt, kSheetNoRedraw);
  vwSetCurView(s->draftView);
  int32_t box[4];
  if (!pictScreenBox(w.lines, box)) std::abort();
  for (int k = 0; k < 2; ++k) DeleteObject(pictGroupBitmap(w.lines, box, false));
  vwPopSheetZoom(s);
  vwSheetUpdateXforms(s);
  vwSetCurView(s->draftView);
  return seconds(t);
}

void ObjectCopy(benchmark::State& state) {
  world();
  // Each time the best of the iterations: the machine is shared.
  double c = 1e9, p = 1e9;
  for (auto _ : state) {
    c = std::min(c, copy());
    p = std::min(p, parts());
  }
  state.counters["copy_ms"] = c * 1e3;
  state.counters["parts_ms"] = p * 1e3;
  state.counters["copy/parts"] = c / p;
  std::filesystem::remove_all(world().dir);
}
BENCHMARK(ObjectCopy)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
