#include "tools/plotdrag.h"

#include <cstdlib>

#include "gx/gx.h"
#include "tools/ietrack.h"
#include "tools/tracksnap.h"
#include "view/vwpage.h"
#include "view/vwsheet.h"
#include "view/vwview.h"

namespace {

// A press nearer than this to a plot corner (in x and in y) takes the corner.
constexpr int32_t kCornerReach = 8;

struct PlotDrag {
  Sheet* sheet;
  int32_t start[2];
  bool started;
  bool shown;  // the ghost grid is on the screen (exclusive-or)
  int32_t last[2];
};

PlotDrag* active;

void ghost(PlotDrag& d) {
  vwDrawPageGrid(kGxErase, d.sheet);
  d.shown = !d.shown;
}

// Brings each corner near the pointer under it, in turn.
void takeCorner(Sheet* s, const int32_t pixel[2]) {
  for (int i = 0; i < 4; ++i) {
    const double* b = s->plotBounds;
    // (x0, y0), (x0, y1), (x1, y1), (x1, y0)
    const double x = i < 2 ? b[0] : b[2], y = i == 0 || i == 3 ? b[1] : b[3];
    double p[3];
    vwMapPoint(s->toScreen, x, y, p);
    const int32_t corner[2] = {vwRoundPixel(p[0]), vwRoundPixel(p[1])};
    if (std::abs(corner[0] - pixel[0]) < kCornerReach && std::abs(corner[1] - pixel[1]) < kCornerReach)
      vwPlotMoveBy(s, corner, pixel);
  }
}

// The redraw of the drag's feedback while a view repaints.
void redrawGhost(int32_t mode) {
  if (active && active->shown) vwDrawPageGrid(mode, active->sheet);
}

}  // namespace

int plotDragFeedback(IePoint*, int32_t count, const IePoint*, int32_t, void* data) {
  auto& d = *static_cast<PlotDrag*>(data);
  if (count != 1 || !d.sheet) return 0;
  const SnapState* snap = snapState();
  const int32_t pixel[2] = {d.started ? snap->screen[0] : d.start[0], d.started ? snap->screen[1] : d.start[1]};
  if (d.shown) ghost(d);
  if (!d.started) {
    takeCorner(d.sheet, pixel);
    d.started = true;
  } else {
    vwPlotMoveBy(d.sheet, d.last, pixel);
  }
  d.last[0] = pixel[0], d.last[1] = pixel[1];
  ghost(d);
  return 0;
}

int plotCreate(const int32_t start[2]) {
  trackSnapSeams.dropPoint();
  PlotDrag d{vwGetCurSheet(), {start[0], start[1]}, false, false, {start[0], start[1]}};
  if (d.sheet && !d.sheet->window) d.sheet = nullptr;
  active = &d;
  ieTrack(start, plotDragFeedback, &d, 1, redrawGhost);
  active = nullptr;
  IePoint* buffer = nullptr;
  int32_t count = 0;
  ieGetPtBuf(&buffer, &count);
  if (count < 1) return 0;
  ieClear();
  Sheet* s = vwGetCurSheet();
  if (!s || !s->window) return 0;
  if (d.shown && d.sheet == s) ghost(d);
  vwEraseSheet(s);
  return 0;
}
