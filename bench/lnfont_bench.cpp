// Lines through the dash engine into a 1920 x 1080 memory store: solid, with
// a dash pattern, and with the pattern at a zoom where most of each line lies
// beyond the device limit. Compare the items per second of the three.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "model/ctm.h"
#include "model/lnfont.h"
#include "platform/win/gdi.h"
#include "gx/gx.h"
#include "gx/gxcore.h"
#include "gx/gxplot.h"

namespace {

constexpr int kW = 1920, kH = 1080, kLines = 10000;

void deviceMove(int32_t x, int32_t y) { gxMoveTo(POINT{x, y}); }
void deviceLine(int32_t x, int32_t y) { gxLineTo(POINT{x, y}); }
int64_t deviceLimit() { return gxCore.limitK; }

struct Store {
  HDC dc = CreateCompatibleDC(HDC{});
  HBITMAP bmp = CreateBitmap(kW, kH, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  LnfontDash* dash = lnfontAlloc(4);
  std::vector<double> ends;  // x0 y0 x1 y1 in world units (inches)
  explicit Store(double zoom) {
    gxInit();
    const double res[2] = {75, -75};
    const GxRect page{0, 0, kW, kH}, lim{0, 0, kW, kW};
    gxPushPort(dc, res, &page);
    gxSetLimit(&lim);
    ctmInit();
    const double out[16] = {75 * zoom, 0, 0, 0, 0, 75 * zoom, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ctmSet(out, 0);
    lnfontViewSeams.gxMoveTo = deviceMove;
    lnfontViewSeams.gxLineTo = deviceLine;
    lnfontViewSeams.deviceLimit = deviceLimit;
    const float pattern[4] = {0.2f, 0.05f, 0.02f, 0.05f};
    std::copy(std::begin(pattern), std::end(pattern), dash->dashes);
    lnfontSum(dash);
    std::mt19937 rng(32);
    std::uniform_real_distribution<double> x(0, kW / 75.0), y(0, kH / 75.0);
    for (int i = 0; i < kLines; ++i) ends.insert(ends.end(), {x(rng), y(rng), x(rng), y(rng)});
  }
  ~Store() {
    lnfontSet(nullptr);
    lnfontFree(dash);
    lnfontViewSeamsReset();
    ctmClose();
    gxPopPort();
    gxExit();
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  void draw(benchmark::State& state) {
    for (auto _ : state) {
      for (size_t i = 0; i < ends.size(); i += 4) {
        const double a[3] = {ends[i], ends[i + 1], 0}, b[3] = {ends[i + 2], ends[i + 3], 0};
        lnfontMoveTo(a);
        lnfontLineTo(b);
      }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
  }
};

void BM_SolidLines(benchmark::State& state) {
  Store s(1);
  lnfontSet(nullptr);
  s.draw(state);
}
BENCHMARK(BM_SolidLines);

void BM_DashedLines(benchmark::State& state) {
  Store s(1);
  lnfontSet(s.dash);
  s.draw(state);
}
BENCHMARK(BM_DashedLines);

// Zoomed 1000 times: every line reaches far beyond the store.
void BM_ZoomedDashedLines(benchmark::State& state) {
  Store s(1000);
  lnfontSet(s.dash);
  s.draw(state);
}
BENCHMARK(BM_ZoomedDashedLines);

}  // namespace
