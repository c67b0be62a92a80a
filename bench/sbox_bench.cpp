// Scrolling a scroll box of 10,000 rows by one line and by one page, and a
// full repaint of the same area at a fixed top line beside them
// ("line/repaint", the goal is at most 0.5): a line stores back and commits
// every row, rebinds the rows, moves the pixels, paints the thumb (when it
// moves) and one new row. Each scroll time covers the scroll and the painting
// it leaves pending. Two repaints, both through the same paint path as a
// scroll: "Repaint" invalidates the inner window's client (and so every row);
// it leaves out the bar, which a scroll paints. "RepaintArea" invalidates the
// box's rectangle in the outer dialog: the dialog's own background there,
// the bar, the inner window and every row.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "app/uistart.h"
#include "bench/bench_util.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "platform/win/controls.h"
#include "platform/win/user.h"
#include "ui/dialog.h"
#include "ui/scrllbox.h"

namespace {

struct World {
  HWND outer;
  HWND inner;
  RECT area;  // the scroll box in the outer dialog's client
};

World& world() {
  static World w = [] {
    World made{};
    benchUiStart();
    const char* script =
        "/aDialogExec { exec } def "
        "/kxitems [ 0 1 9999 { 12 string cvs /kxt exch def << /type /check /text kxt >> } for ] def "
        "/kxd << /type /dialog /name (Bench) /dbox [0 0 200 200] "
        "0 << /type /scrollbox /dbox [10 10 190 190] /rowheight 10 /rowspacing 2 /items kxitems >> >> aDialog def";
    if (feExecute(script) != 0) std::abort();
    if (feExecute("kxd") != 0) std::abort();
    FeObj v;
    fePop(feOperandStack, &v);
    auto* d = static_cast<DlgRec*>(v.inst);
    feFree(&v);
    auto* s = static_cast<SboxCtl*>(d->slots[0].ctl);
    if (!s || !s->hwnd) std::abort();
    made.outer = d->hwnd;
    made.inner = s->hwnd;
    ShowWindow(d->hwnd, SW_SHOW);
    UpdateWindow(d->hwnd);
    GetWindowRect(s->hwnd, &made.area);
    POINT a{made.area.left, made.area.top}, b{made.area.right, made.area.bottom};
    ScreenToClient(d->hwnd, &a);
    ScreenToClient(d->hwnd, &b);
    made.area = RECT{a.x, a.y, b.x, b.y};
    return made;
  }();
  return w;
}

void paintAll(HWND hwnd) {
  UpdateWindow(hwnd);
  for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) UpdateWindow(c);
}

// Down then up again, so that every step is a scroll of the same size.
[[gnu::noinline]] void scrollPair(HWND inner, WORD down, WORD up) {
  SendMessageA(inner, WM_VSCROLL, down, 0);
  paintAll(inner);
  SendMessageA(inner, WM_VSCROLL, up, 0);
  paintAll(inner);
}

[[gnu::noinline]] void repaint(HWND inner) {
  InvalidateRect(inner, nullptr, TRUE);
  paintAll(inner);
}

void repaintArea(const World& w) {
  InvalidateRect(w.outer, &w.area, TRUE);
  UpdateWindow(w.outer);
}

void BM_LineDown(benchmark::State& state) {
  const World& w = world();
  for (auto _ : state) scrollPair(w.inner, SB_LINEDOWN, SB_LINEUP);
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_LineDown);

void BM_PageDown(benchmark::State& state) {
  const World& w = world();
  for (auto _ : state) scrollPair(w.inner, SB_PAGEDOWN, SB_PAGEUP);
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_PageDown);

void BM_Repaint(benchmark::State& state) {
  const World& w = world();
  for (auto _ : state) repaint(w.inner);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Repaint);

void BM_RepaintArea(benchmark::State& state) {
  const World& w = world();
  for (auto _ : state) repaintArea(w);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RepaintArea);

// A line scroll beside a full repaint in one run, so that the ratio is read
// from one machine state.
void BM_LineOverRepaint(benchmark::State& state) {
  const World& w = world();
  using Clock = std::chrono::steady_clock;
  double line = 0, full = 0, area = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    scrollPair(w.inner, SB_LINEDOWN, SB_LINEUP);
    auto t1 = Clock::now();
    repaint(w.inner);
    repaint(w.inner);
    auto t2 = Clock::now();
    repaintArea(w);
    repaintArea(w);
    auto t3 = Clock::now();
    line += std::chrono::duration<double>(t1 - t0).count();
    full += std::chrono::duration<double>(t2 - t1).count();
    area += std::chrono::duration<double>(t3 - t2).count();
  }
  state.counters["line/repaint"] = full > 0 ? line / full : 0;
  state.counters["line/repaintArea"] = area > 0 ? line / area : 0;
}
BENCHMARK(BM_LineOverRepaint);

}  // namespace
