// The window procedure's cost per message: messages sent to a program window
// with one attached object against the same messages sent to a window of the
// default procedure alone ("windProc/default").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "app/uistart.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "platform/win/user.h"
#include "ui/wind.h"
#include "ui/windproc.h"

namespace {

constexpr UINT kMessage = WM_USER + 1;
constexpr int32_t kBatch = 1000;

struct Counter {
  ObjHeader h;
  int64_t seen;
};
int32_t counterMethod(void* rec, int32_t msg, intptr_t, intptr_t, intptr_t) {
  if (msg == kObjmWinMessage) ++static_cast<Counter*>(rec)->seen;
  return 0;
}

struct World {
  HWND program, plain;
  Counter counter{};
};

World& world() {
  static World w = [] {
    World made;
    ::setenv("PLATFORM_BACKEND", "headless", 1);
    uiConnectFrame();
    if (feInitFresh() != 0) std::abort();
    uiInit();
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
  for (int32_t i = 0; i < kBatch; ++i) SendMessageA(to, kMessage, static_cast<WPARAM>(i), 0);
}

void BM_WindProc(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) send(w.program);
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_WindProc);

void BM_DefaultProc(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) send(w.plain);
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_DefaultProc);

// Both in turn in one run, so that the ratio is read from one machine state.
void BM_WindProcOverDefault(benchmark::State& state) {
  World& w = world();
  using Clock = std::chrono::steady_clock;
  double program = 0, plain = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    send(w.program);
    auto t1 = Clock::now();
    send(w.plain);
    auto t2 = Clock::now();
    program += std::chrono::duration<double>(t1 - t0).count();
    plain += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["windProc/default"] = plain > 0 ? program / plain : 0;
}
BENCHMARK(BM_WindProcOverDefault);

}  // namespace
