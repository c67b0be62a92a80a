// Undo: recording a level of 10 000 changed objects and undoing it, against
// the floor of writing the same objects with objWrite to a document stream.
// The goal is recording within 1.5 times the floor ("record/floor").
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/log.h"
#include "bench/bench_util.h"
#include "fe/exec.h"
#include "model/gobj.h"
#include "model/sieve.h"
#include "model/stream.h"
#include "tests/view/undo_pins.h"
#include "view/undo.h"
#include "view/vwobj.h"

namespace {

using namespace undo_pins;

constexpr int32_t kObjects = 10000;

struct World {
  std::vector<Pin*> pins;
  std::string floorPath;
};

World& world() {
  static World w = [] {
    World made;
    char dir[] = "/tmp/kxundobenchXXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();  // the undo pair's plain names land here
    made.floorPath = std::string(dir) + "/floor.kx6";
    logSeams.consoleWrite = [](const char*, int32_t) { return true; };
    logSeams.uiEvent = [](int32_t, int64_t, int64_t, void*) { return 1; };
    // A model of its own document, with bins for this many objects.
    static int documentRecord;
    objSeams.docIds = [](void*, uint8_t* tag, uint32_t** counter) {
      static uint32_t last = 1u << 24;
      *tag = 1;
      *counter = &last;
      return true;
    };
    if (!pinWorldStart(1000, kSieveMaxBins, &documentRecord)) std::abort();
    for (int32_t i = 0; i < kObjects; ++i) {
      auto* p = reinterpret_cast<Pin*>(objNew(pinCls));
      // A grid off the bins' dividing planes, so that each bin chains few.
      p->p[0] = (i % 100) * 19.3 - 997;
      p->p[1] = (i / 100) * 19.7 - 991;
      p->p[2] = 3.1;
      objRef(p);
      objStore(&p->g);
      made.pins.push_back(p);
    }
    aUndoSetup(4);
    return made;
  }();
  return w;
}

// One level: each object's state saved before its change, then the level closed.
void recordLevel() {
  for (Pin* p : world().pins) {
    undoRemember(&p->g, 0);
    p->p[2] += 1;
  }
  aUndoStart(1);
}

void writeFloor() {
  const std::string& path = world().floorPath;
  IOStream* s = nullptr;
  ioOpen(&s, path.c_str(), static_cast<int32_t>(path.size()), kIoWrite | kIoRaw, 6, nullptr);
  for (Pin* p : world().pins) objWrite(p, s);
  ioClose(s);
}

void BM_RecordLevel(benchmark::State& state) {
  world();
  for (auto _ : state) recordLevel();
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_RecordLevel)->Unit(benchmark::kMillisecond);

void BM_UndoLevel(benchmark::State& state) {
  world();
  for (auto _ : state) {
    state.PauseTiming();
    recordLevel();
    state.ResumeTiming();
    benchmark::DoNotOptimize(aUndo());
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_UndoLevel)->Unit(benchmark::kMillisecond);

void BM_WriteFloor(benchmark::State& state) {
  world();
  for (auto _ : state) writeFloor();
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_WriteFloor)->Unit(benchmark::kMillisecond);

void BM_RecordOverFloor(benchmark::State& state) {
  world();
  benchRatio(state, "record/floor", [] { recordLevel(); }, [] { writeFloor(); });
}
BENCHMARK(BM_RecordOverFloor)->Unit(benchmark::kMillisecond);

}  // namespace
