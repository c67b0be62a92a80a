// Filling a dialog's list box from script: 10,000 entries put through "list"
// and the dialog read back, against 10,000 bare LB_ADDSTRING calls to a
// system list box ("list/bare", the goal is at most 3).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/uistart.h"
#include "bench/bench_util.h"
#include "fe/exec.h"
#include "platform/win/controls.h"
#include "platform/win/user.h"

namespace {

// Fills two list boxes with the same 10,000 number strings, one through a script dialog and one by
// direct window messages. Both rest on a World that the first call to world() builds and later
// calls reuse, so the UI start and script definitions stay out of the timed loops. Two benchmarks
// time one fill each, and the third hands both fills to benchRatio.
constexpr int32_t kEntries = 10000;

struct World {
  HWND bare;
  std::vector<std::string> texts;
};

World& world() {
  static World w = [] {
    World made;
    benchUiStart();
    // The loop bound 9999 is kEntries - 1 written out, so the two must change together. Each pass
    // makes a new 12-byte string, because cvs writes into the string it is given and a shared one
    // would leave every entry alike.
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
  // Without the reset each pass would add another 10,000 entries to those already there.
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

void BM_ListOverBare(benchmark::State& state) {
  World& w = world();
  benchRatio(state, "list/bare", [] { fillByScript(); }, [&] { fillBare(w); });
}
BENCHMARK(BM_ListOverBare);

}  // namespace
