// Text output into a 1000 x 600 memory DC, in the same run: 10 000 strings
// through fntDrawString against the same words drawn by ExtTextOutA with
// advances computed beforehand ("draw/direct", the goal: below 1.5); and
// vector strings against a bare MoveTo/LineTo loop over the segments they
// draw ("vector/lines", the goal: below 2, at least half the line rate).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "gx/gx.h"
#include "gx/gxplot.h"
#include "model/ctm.h"
#include "model/style.h"
#include "model/styleop.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_text.h"
#include "tests/text/fnt_bytes.h"
#include "text/fntdraw.h"
#include "text/fntsel.h"
#include "text/fntsys.h"
#include "text/font.h"

namespace {

// Compares the cost of drawing text through fntDrawString with that of bare drawing calls on the
// same off-screen bitmap. One World, built on first use, holds the DC, the output matrix and two
// character styles, one for a system font and one for a vector font made on the spot. Each
// benchmark prepares its direct side first, then hands benchRatio two closures, so layout work
// done beforehand stays out of the direct figure.
constexpr int kW = 1000, kH = 600, kStrings = 10000;
const char* const kWords[] = {"Text", "output", "draws", "strings", "in", "windows", "and", "pages"};

struct World {
  HDC dc{};
  HBITMAP bmp{};
  double out[16] = {96, 0, 0, 10, 0, -96, 0, 10, 0, 0, 1, 0, 0, 0, 0, 1};
  Style* sys = nullptr;
  Style* vec = nullptr;
  World() {
    setenv("PLATFORM_BACKEND", "headless", 1);
    if (feInitFresh() != 0) std::abort();
    gxInit();
    styleInit();
    fntConnectStyles();
    fntInit();
    ctmInit();
    dc = CreateCompatibleDC(HDC{});
    bmp = CreateBitmap(kW, kH, 1, 32, nullptr);
    // A new memory DC holds only a 1 x 1 monochrome bitmap, so the real one must be selected
    // before anything is drawn.
    SelectObject(dc, bmp);
    const double res[2] = {96, -96};
    const GxRect page{0, 0, kW, kH};
    gxPushPort(dc, res, &page);
    ctmSetCurOut(out);
    sys = charStyle("Arial", 0.15);
    std::vector<fnt_bytes::Glyph> glyphs;
    // Every lowercase letter gets the same stroke data, which covers the lowercase text of the
    // vector benchmark.
    for (int c = 'a'; c <= 'z'; ++c)
      glyphs.push_back({static_cast<uint8_t>(c), 10, {0x22, 0, 0, 10, 20}});
    const std::string path = "/tmp/kxbench-fntdraw-" + std::to_string(::getpid()) + ".FNT";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // fntVFontInit is given its path.
    std::ofstream(path, std::ios::binary) << fnt_bytes::fntBytes(20, 6, glyphs);
    fntVFontInit(path.data(), static_cast<int32_t>(path.size()));
    // The font goes by the file name without folder and extension: /tmp/kxbench-fntdraw-42.FNT
    // gives kxbench-fntdraw-42. The file is removed only after this load.
    vec = charStyle(path.substr(path.rfind('/') + 1, path.rfind('.') - path.rfind('/') - 1), 0.15);
    std::remove(path.c_str());
  }
  // Aborts when the font can't be loaded, since a ratio measured without it would mean nothing.
  // The reference taken here is never given back, so the style lasts as long as the process.
  static Style* charStyle(const std::string& font, double size) {
    Style* s = styleNew(kStyleChar);
    s->chr.size = static_cast<float>(size);
    int32_t index = -1;
    if (fntLoad(font.data(), static_cast<int32_t>(font.size()), &index) != 0) std::abort();
    s->chr.font = static_cast<uint16_t>(index);
    styleRef(s);
    return s;
  }
};

World& world() {
  static World w;
  return w;
}

void BM_SystemStringsAgainstExtTextOut(benchmark::State& state) {
  World& w = world();
  // The direct side: each word's place and advances as the layout gives them.
  struct Word {
    std::string text;
    int32_t x, y;
    std::vector<int32_t> advances;
  };
  std::vector<Word> words;
  // The style is selected before the metrics DC, the ratio and the draw font are used, as the
  // direct side relies on them belonging to sys.
  fntSelect(w.sys);
  HDC mdc = fntMetricsDc();
  for (int i = 0; i < kStrings; ++i) {
    // Ten columns and thirty rows, then the grid starts over, which keeps y at 542 or less: i =
    // 312 is word 0 in column 2, row 1, at (190, 38).
    Word word{kWords[i % 8], 10 + (i % 10) * 90, 20 + (i / 10 % 30) * 18, {}};
    for (char c : word.text) {
      SIZE size{};
      GetTextExtentPoint32A(mdc, &c, 1, &size);
      // Scales the measured width to drawing pixels and rounds to nearest: a width of 13 at ratio
      // 0.5 is 6.5, stored as 7.
      word.advances.push_back(static_cast<int32_t>(size.cx * fntSys.ratio + 0.5));
    }
    words.push_back(word);
  }
  benchRatio(
      state, "draw/direct",
      [&] {
        for (int i = 0; i < kStrings; ++i) {
          const std::string& t = words[static_cast<size_t>(i)].text;
          double x = (i % 10) * 0.9;
          fntDrawString(nullptr, w.sys, t.data(), static_cast<int32_t>(t.size()), &x, (i / 10 % 30) * 0.18);
        }
      },
      [&] {
        HGDIOBJ prev = SelectObject(w.dc, fntSys.drawFont);
        for (const Word& word : words)
          ExtTextOutA(w.dc, word.x, word.y, 0, nullptr, word.text.data(), static_cast<UINT>(word.text.size()),
                      word.advances.data());
        // Puts the earlier font back so the DC is left as the fntDrawString side had it.
        SelectObject(w.dc, prev);
      });
}
BENCHMARK(BM_SystemStringsAgainstExtTextOut)->Unit(benchmark::kMillisecond);

void BM_VectorStringsAgainstLines(benchmark::State& state) {
  World& w = world();
  constexpr int kVecStrings = 2000;
  const std::string text = "vectorstrokes";
  // The line each glyph draws, as pixel pairs.
  std::vector<POINT> ends;
  // Each glyph adds two points, a start and an end 7 right and 14 up: the third glyph of the first
  // string runs from (24, 20) to (31, 6). The drawing loop therefore steps by two.
  for (int i = 0; i < kVecStrings; ++i) {
    const int32_t x0 = 10 + (i % 10) * 90, y0 = 20 + (i / 10 % 30) * 18;
    for (size_t k = 0; k < text.size(); ++k) {
      const int32_t gx = x0 + static_cast<int32_t>(k) * 7;
      ends.push_back({gx, y0});
      ends.push_back({gx + 7, y0 - 14});
    }
  }
  benchRatio(
      state, "vector/lines",
      [&] {
        for (int i = 0; i < kVecStrings; ++i) {
          double x = (i % 10) * 0.9;
          fntDrawString(nullptr, w.vec, text.data(), static_cast<int32_t>(text.size()), &x, (i / 10 % 30) * 0.18);
        }
      },
      [&] {
        for (size_t k = 0; k + 1 < ends.size(); k += 2) {
          gxMoveTo(ends[k]);
          gxLineTo(ends[k + 1]);
        }
      });
}
BENCHMARK(BM_VectorStringsAgainstLines)->Unit(benchmark::kMillisecond);

}  // namespace
