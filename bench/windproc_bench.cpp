// The window procedure's cost per message: messages sent to a program window
// with one attached object against the same messages sent to a window of the
// default procedure alone ("windProc/default").
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/uistart.h"
#include "bench/bench_util.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "platform/win/user.h"
#include "ui/wind.h"
#include "ui/windproc.h"

namespace {

constexpr UINT kMessage = WM_USER + 1;
constexpr int32_t kBatch = 1000;

// The header comes first so that a pointer to the record also serves as a pointer to an object.
struct Counter {
  ObjHeader h;
  int64_t seen;
};
// Counts window messages and answers 0 to everything, so the attached object adds almost no work
// of its own.
int32_t counterMethod(void* rec, int32_t msg, intptr_t, intptr_t, intptr_t) {
  if (msg == kObjmWinMessage) ++static_cast<Counter*>(rec)->seen;
  return 0;
}

struct World {
  HWND program, plain;
  Counter counter{};
};

// Built on the first call and shared by the three benchmarks, so UI start-up runs once and outside
// the timed loops.
World& world() {
  static World w = [] {
    World made;
    benchUiStart();
    // A failed step aborts, since timing a missing window would give a believable but meaningless
    // figure.
    if (feExecute("/kxbench << /type /tool /bbox [0 0 100 100] >> aWind def") != 0) std::abort();
    Wind* rec = windList();
    if (!rec || !rec->hwnd) std::abort();
    made.program = rec->hwnd;
    made.counter.h = ObjHeader{objClassDefD("wbench", 0, counterMethod), 255};
    windAttach(rec, &made.counter);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "kxBenchPlain";
    RegisterClassA(&wc);
    made.plain = CreateWindowExA(0, "kxBenchPlain", "", WS_POPUP, 0, 0, 100, 100, HWND{}, HMENU{}, HINSTANCE{},
                                 nullptr);
    if (!made.plain) std::abort();
    return made;
  }();
  return w;
}

void send(HWND to) {
  // SendMessageA returns after the window procedure has handled the message, so the loop times the
  // handling and not just queueing.
  for (int32_t i = 0; i < kBatch; ++i) SendMessageA(to, kMessage, static_cast<WPARAM>(i), 0);
}

void BM_WindProc(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) send(w.program);
  // One iteration sends kBatch messages. Counting them all makes the reported rate one of
  // messages, not batches.
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_WindProc);

void BM_DefaultProc(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) send(w.plain);
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_DefaultProc);

void BM_WindProcOverDefault(benchmark::State& state) {
  World& w = world();
  // Both windows are timed within one benchmark, so changes in machine speed affect the two sides
  // alike.
  benchRatio(state, "windProc/default", [&] { send(w.program); }, [&] { send(w.plain); });
}
BENCHMARK(BM_WindProcOverDefault);

}  // namespace
