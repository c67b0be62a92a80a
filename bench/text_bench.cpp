// Text costs the drawing code pays often: realising a font (every zoom
// change realises the system fonts again), measuring, and drawing a word.
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/win/gdi.h"
#include "platform/win/gdi_text.h"

namespace {

// Times font creation, measuring, drawing and wrapped measuring of text through GDI calls. The
// font benchmark makes and deletes a font each pass, while the others share a canvas whose font
// and bitmap are selected once, outside the timed loop.
LOGFONTA arial(LONG height, LONG escapement) {
  LOGFONTA lf;
  lf.lfHeight = height;
  lf.lfEscapement = escapement;
  std::strcpy(lf.lfFaceName, "Arial");
  return lf;
}

void BM_CreateAndDeleteFont(benchmark::State& state) {
  LOGFONTA lf = arial(-static_cast<LONG>(state.range(0)), 0);
  for (auto _ : state) {
    HFONT f = CreateFontIndirectA(&lf);
    benchmark::DoNotOptimize(f);
    DeleteObject(f);
  }
}
BENCHMARK(BM_CreateAndDeleteFont)->Arg(12)->Arg(48);

struct Canvas {
  HDC dc;
  HBITMAP bmp;
  HFONT font;
  Canvas(LONG escapement) {
    dc = CreateCompatibleDC(HDC());
    // A new memory DC has only a 1 x 1 bitmap, so a real one must be selected for text to have
    // pixels to land on.
    bmp = CreateBitmap(800, 400, 1, 32, nullptr);
    SelectObject(dc, bmp);
    LOGFONTA lf = arial(-14, escapement);
    font = CreateFontIndirectA(&lf);
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
  }
  ~Canvas() {
    // The DC goes first, since a font or bitmap should not be deleted while still selected into
    // one.
    DeleteDC(dc);
    DeleteObject(font);
    DeleteObject(bmp);
  }
};

constexpr char kLine[] = "Section A-A, scale 1:20, all dimensions in mm";

void BM_TextExtent(benchmark::State& state) {
  Canvas c(0);
  SIZE sz;
  for (auto _ : state) {
    GetTextExtentPoint32A(c.dc, kLine, sizeof kLine - 1, &sz);
    benchmark::DoNotOptimize(sz);
  }
}
BENCHMARK(BM_TextExtent);

void BM_TextOut(benchmark::State& state) {
  Canvas c(static_cast<LONG>(state.range(0)));
  for (auto _ : state) TextOutA(c.dc, 20, 200, kLine, sizeof kLine - 1);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sizeof kLine - 1));
}
// Escapement is in tenths of a degree, so 450 draws the line at 45 degrees.
BENCHMARK(BM_TextOut)->Arg(0)->Arg(450);

void BM_DrawTextWrapped(benchmark::State& state) {
  Canvas c(0);
  for (auto _ : state) {
    // DT_CALCRECT writes the measured size back, so the 120-pixel wrap width is set afresh each
    // pass.
    RECT rc{0, 0, 120, 0};
    benchmark::DoNotOptimize(DrawTextA(c.dc, kLine, -1, &rc, DT_CALCRECT | DT_WORDBREAK));
  }
}
BENCHMARK(BM_DrawTextWrapped);

}  // namespace
