// Measuring words through fntQuerySize in 20 character styles taken in turn
// (selection, the realised-font cache and the fit) against the bare extents
// of the same words in one metrics font: "query/extent" is the ratio of
// their times (the goal: below 3, so that selection costs little beside the
// measuring itself), and "realised" counts the fonts made, which stays at
// the number of styles however long it runs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "fe/api.h"
#include "fe/exec.h"
#include "model/ctm.h"
#include "model/style.h"
#include "model/styleop.h"
#include "platform/win/gdi.h"
#include "platform/win/gdi_text.h"
#include "text/fntmeasure.h"
#include "text/fntsel.h"
#include "text/fntsys.h"
#include "text/font.h"

namespace {

const char* const kWords[] = {"Measuring", "words", "in", "twenty", "styles", "0123.45", "Fit", "the", "box"};

void BM_QuerySizeAgainstExtents(benchmark::State& state) {
  if (feInitFresh() != 0) {
    state.SkipWithError("no interpreter");
    return;
  }
  feApiInit();
  styleInit();
  fntConnectStyles();
  fntInit();
  double view[16] = {96, 0, 0, 0, 0, -96, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // 96 pixels an inch
  double* before = ctmCurOut();
  ctmSetCurOut(view);
  std::vector<Style*> styles;
  for (int i = 0; i < 20; ++i) {
    Style* s = styleNew(kStyleChar);
    const char* face = i % 2 ? "Arial" : "Times New Roman";
    int32_t font = -1;
    fntLoad(face, static_cast<int32_t>(std::strlen(face)), &font);
    s->chr.font = static_cast<uint16_t>(font);
    s->chr.size = static_cast<float>(0.1 + 0.01 * i);
    fntAddRef(font);
    styleRef(s);
    styles.push_back(s);
  }
  HDC dc = fntMetricsDc();
  int32_t sink = 0;
  const auto query = [&] {
    FntSizeResult r{};
    int k = 0;
    for (Style* s : styles)
      for (const char* w : kWords) {
        fntQuerySize(nullptr, s, 0, 10, w, static_cast<int32_t>(std::strlen(w)), &r);
        sink += r.count + k++;
      }
  };
  const auto extents = [&] {
    for (size_t i = 0; i < styles.size(); ++i)
      for (const char* w : kWords) {
        SIZE size{};
        for (const char* c = w; *c; ++c) GetTextExtentPoint32A(dc, c, 1, &size);
        sink += size.cx;
      }
  };
  benchRatio(state, "query/extent", query, extents);
  state.counters["realised"] = fntSysRealiseCount();
  benchmark::DoNotOptimize(sink);
  for (Style* s : styles) styleUnref(s);
  ctmSetCurOut(before);
  styleClose();
  feClose();
}
BENCHMARK(BM_QuerySizeAgainstExtents)->Unit(benchmark::kMicrosecond);

}  // namespace
