// Filling a dialog's list box from script: 10,000 entries put through "list"
// and the dialog read back, against 10,000 bare LB_ADDSTRING calls to a
// system list box ("list/bare", the goal is at most 3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/uistart.h"
#include "fe/exec.h"
#include "platform/win/controls.h"
#include "platform/win/user.h"

namespace {

constexpr int32_t kEntries = 10000;

struct World {
  HWND bare;
  std::vector<std::string> texts;
};

World& world() {
  static World w = [] {
    World made;
    ::setenv("PLATFORM_BACKEND", "headless", 1);
    uiConnectFrame();
    if (feInitFresh() != 0) std::abort();
    uiInit();
    const char* script =
        "/aDialogExec { exec } def "
        "/kxentries [ 0 1 9999 { 12 string cvs } for ] def "
        "/kxd << /type /dialog /name (Bench) /dbox [0 0 200 200] "
        "0 << /type /listbox /bbox [0 0 200 200] /onlyone true >> >> aDialog def";
    if (feExecute(script) != 0) std::abort();
    made.bare = CreateWindowExA(0, "listbox", "", WS_POPUP | LBS_HASSTRINGS, 0, 0, 200, 200, HWND{}, HMENU{},
                                HINSTANCE{}, nullptr);
    if (!made.bare) std::abort();
    for (int32_t i = 0; i < kEntries; ++i) made.texts.push_back(std::to_string(i));
    return made;
  }();
  return w;
}

void fillByScript() {
  if (feExecute("kxd [0 /list] kxentries aput kxd 0 get pop") != 0) std::abort();
}

void fillBare(const World& w) {
  SendMessageA(w.bare, LB_RESETCONTENT, 0, 0);
  for (const std::string& t : w.texts) SendMessageA(w.bare, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
}

void BM_ListByScript(benchmark::State& state) {
  world();
  for (auto _ : state) fillByScript();
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ListByScript);

void BM_ListBare(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) fillBare(w);
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ListBare);

// Both in turn in one run, so that the ratio is read from one machine state.
void BM_ListOverBare(benchmark::State& state) {
  World& w = world();
  using Clock = std::chrono::steady_clock;
  double script = 0, bare = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    fillByScript();
    auto t1 = Clock::now();
    fillBare(w);
    auto t2 = Clock::now();
    script += std::chrono::duration<double>(t1 - t0).count();
    bare += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["list/bare"] = bare > 0 ? script / bare : 0;
}
BENCHMARK(BM_ListOverBare);

}  // namespace
