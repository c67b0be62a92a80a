// The message loop's filter on key messages with 500 command keys, against
// a std::unordered_map lookup of the same key codes ("filter/map").
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/uistart.h"
#include "bench/bench_util.h"
#include "fe/exec.h"
#include "platform/win/user.h"
#include "ui/cmdkey.h"
#include "ui/menucmd.h"
#include "ui/wind.h"

namespace {

// Passes 192 key-down messages through menuFilterMsg and looks up the same key codes in a hash
// map. world() gives both the same random key and command pairs, once as an aCmdKeys script and
// once as map entries. Whatever the filter leaves in the frame's queue is drained between passes,
// outside the timing in BM_Filter.
constexpr int32_t kKeys = 500;

struct World {
  HWND frame;
  std::vector<MSG> messages;
  std::unordered_map<uint16_t, uint16_t> map;
};

LRESULT CALLBACK quietProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

World& world() {
  static World w = [] {
    World made;
    benchUiStart();
    WNDCLASSA wc{};
    wc.lpfnWndProc = quietProc;
    wc.lpszClassName = "kxBenchFrame";
    RegisterClassA(&wc);
    made.frame = CreateWindowExA(0, "kxBenchFrame", "", WS_POPUP, 0, 0, 100, 100, HWND{}, HMENU{}, HINSTANCE{},
                                 nullptr);
    // The lambda below captures nothing, and a static can be named without a capture.
    static HWND frame = made.frame;
    windFrameSeams.mainWnd = [] { return frame; };
    // Half the keys without modifiers, which the messages below can hit.
    std::mt19937 random(55);
    std::string pairs;
    for (int32_t i = 0; i < kKeys; ++i) {
      // Odd entries get plain codes from 0x20 to 0xDF, exactly the range of the messages below.
      // Even ones have bit 0x400 set.
      const auto code = static_cast<uint16_t>(i % 2 ? 0x20 + random() % 0xC0 : 0x400 | random() % 0x100);
      const auto command = static_cast<uint16_t>(1 + random() % 600);
      pairs += std::to_string(code) + " " + std::to_string(command) + " ";
      // The 250 plain codes come from 192 values, so some repeat. emplace keeps the first command
      // for a code, while the script receives every pair.
      made.map.emplace(code, command);
    }
    if (feExecute(("[ " + pairs + "] aCmdKeys").c_str()) != 0) std::abort();
    for (WPARAM vk = 0x20; vk < 0xE0; ++vk) made.messages.push_back(MSG{made.frame, WM_KEYDOWN, vk, 0, 0, {}});
    return made;
  }();
  return w;
}

void drain(HWND frame) {
  MSG m;
  while (PeekMessageA(&m, frame, 0, 0, PM_REMOVE)) {
  }
}

int64_t filterAll(World& w) {
  int64_t taken = 0;
  // Each message is copied, so a change made through the pointer cannot reach the next pass.
  for (MSG m : w.messages) taken += menuFilterMsg(&m);
  return taken;
}

int64_t mapAll(World& w) {
  int64_t found = 0;
  for (const MSG& m : w.messages) {
    // The code is the virtual key plus a bit for each modifier held; GetKeyState is negative while
    // a key is down.
    auto code = static_cast<uint16_t>(m.wParam);
    if (GetKeyState(VK_CONTROL) < 0) code |= kCmdKeyCtrl;
    if (GetKeyState(VK_SHIFT) < 0) code |= kCmdKeyShift;
    found += w.map.count(code) ? 1 : 0;
  }
  return found;
}

void BM_Filter(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) {
    benchmark::DoNotOptimize(filterAll(w));
    state.PauseTiming();
    drain(w.frame);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w.messages.size()));
}
BENCHMARK(BM_Filter);

void BM_Map(benchmark::State& state) {
  World& w = world();
  for (auto _ : state) benchmark::DoNotOptimize(mapAll(w));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w.messages.size()));
}
BENCHMARK(BM_Map);

void BM_FilterOverMap(benchmark::State& state) {
  World& w = world();
  benchRatio(
      state, "filter/map", [&] { benchmark::DoNotOptimize(filterAll(w)); },
      [&] { benchmark::DoNotOptimize(mapAll(w)); }, [&] { drain(w.frame); });
}
BENCHMARK(BM_FilterOverMap);

}  // namespace
