// The drawing layer's entries that take numbers from documents and plug-ins
// (plot, arc, cubic and rational curves) fed arbitrary doubles, and the
// font-name reader ("face.12.b.n") fed arbitrary bytes. The first byte picks the entry.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win/gdi.h"
#include "gx/gx.h"
#include "gx/gxplot.h"
#include "gx/gxtext.h"

namespace {

// A small memory page as the output, made once.
void setUp() {
  static bool done = [] {
    gxInit();
    HDC dc = CreateCompatibleDC(HDC{});
    SelectObject(dc, CreateBitmap(64, 64, 1, 32, nullptr));
    const double res[2] = {96, -96};
    const GxRect page{0, 0, 64, 64};
    gxPushPort(dc, res, &page);
    gxSetLimit(&page);
    return true;
  }();
  (void)done;
}

std::vector<double> doublesOf(const uint8_t* data, size_t size) {
  std::vector<double> out(size / sizeof(double));
  if (!out.empty()) memcpy(out.data(), data, out.size() * sizeof(double));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUp();
  if (size < 1) return 0;
  const uint8_t pick = data[0];
  ++data;
  --size;
  gxMode(pick >> 4 & 3);
  gxLineStyle(pick >> 6);
  if ((pick & 7) == 4) {
    GxFont font;
    gxParseFontSpec(reinterpret_cast<const char*>(data), static_cast<int32_t>(size), &font);
    char text[40];
    gxFontSpecText(&font, text, sizeof text);
    return 0;
  }
  std::vector<double> d = doublesOf(data, size);
  switch (pick & 7) {
    case 0:
      for (size_t i = 0; i + 1 < d.size(); i += 2) gxPlot(i % 3 != 0, &d[i]);
      break;
    case 1:
      if (d.size() >= 8) gxArc(&d[0], &d[2], &d[4], d[6], d[7]);
      break;
    case 2:
      if (d.size() >= 8) {
        gxPlot(0, &d[0]);
        gxCurveTo(&d[2], &d[4], &d[6]);
      }
      break;
    default:
      if (d.size() >= 2) {
        gxPlot(0, &d[0]);
        gxRationalCurveTo(static_cast<int32_t>((d.size() - 2) / 3), d.data() + 2);
      }
      break;
  }
  return 0;
}
