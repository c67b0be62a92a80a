/*
 * Places a sheet's plot area, draws its page grid on the screen, prints single pages, converts
 * between sheet and device rectangles, and walks the objects of a document's views. Nearly all of
 * it reads the sheet's plotBounds through toScreen or fromScreen, so those transforms must be up
 * to date before a call. Printing borrows the live sheet: its window, zoom and view boxes are
 * saved, pointed at the printer page, drawn and put back. Functions that switch the drawing port
 * or the current view restore them before they return. Other modules reach this code through the
 * seams filled at the end, and the tracking tools are called through a replaceable table.
 */
#include "view/vwpage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/util.h"
#include "gx/gx.h"
#include "gx/gxplot.h"
#include "gx/gxtext.h"
#include "model/ctab.h"
#include "model/gobj.h"
#include "model/layer.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "ui/print.h"
#include "ui/wind.h"
#include "view/doc.h"
#include "view/vwdraw.h"
#include "view/vwprint.h"
#include "view/vwsheet.h"
#include "view/vwview.h"

namespace {

constexpr int kNotAvailable = 275;
// Either flag alone is enough for vwPageGridHook to draw the grid.
constexpr uint32_t kPagesShown = kDocPlotShow | kDocPreview;
constexpr uint32_t kPrintFlags = 0x7;
constexpr int32_t kOutlineGap = 2;  // the outline lies this far outside the plot edge
constexpr int32_t kStripHalf = 2;   // half the width of an invalidated strip

int notAvailable(const int32_t*) { return kNotAvailable; }
// Each entry has a function, so a caller can go through the table without a null test and gets
// kNotAvailable until a real one is put in.
constexpr VwToolOps kNoToolOps = {
    .creatPlot = notAvailable,
    .view = [](double, int32_t*) { return kNotAvailable; },
    .viewTrack = [](const int32_t*, double, int32_t, int32_t*) { return kNotAvailable; },
    .viewTrackBox = [](const int32_t*, double*, int32_t*) { return kNotAvailable; },
    .wplaneTrack = [](const int32_t*, int32_t, int32_t*) { return kNotAvailable; },
    .unfoldTrack = [](const int32_t*, int32_t*) { return kNotAvailable; },
    .unfoldInfo = [](double*, double*, double*) { return kNotAvailable; },
    .flatten = [](View*, Sheet*, Group**) { return kNotAvailable; },
    .clipCorners = [](const Group*, const double*, Group**) { return kNotAvailable; },
};

// Shared by all sheets: vwChangeScale overwrites it on success and vwPageReset puts it back to
// 1.0.
double defaultScale = 1.0;

// The plot bounds ordered: x0, y0 (lower left), x1, y1.
std::array<double, 4> plotBox(const Sheet* s) {
  // The stored corners may come in either order; sorting them here means widths and heights taken
  // from the result are not negative.
  const double* b = s->plotBounds;
  return {std::min(b[0], b[2]), std::min(b[1], b[3]), std::max(b[0], b[2]), std::max(b[1], b[3])};
}

// The count is a divisor in the page arithmetic, so a stored 0 has to become 1.
int32_t across(const Sheet* s) { return s->pagesAcross ? s->pagesAcross : 1; }
int32_t down(const Sheet* s) { return s->pagesDown ? s->pagesDown : 1; }

POINT toDevice(const Sheet* s, double x, double y) {
  double p[3];
  vwMapPoint(s->toScreen, x, y, p);
  return POINT{vwRoundPixel(p[0]), vwRoundPixel(p[1])};
}

// The device box of the plot area: its four corners mapped, smallest and
// largest x and y.
GxRect plotOutline(const Sheet* s) {
  // All four corners are needed because the transform may flip or turn the area, so no single
  // corner is sure to be the device's top left.
  const auto b = plotBox(s);
  GxRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  // Bit 0 of i picks the x side and bit 1 the y side: i = 2 gives the low x with the high y.
  for (int i = 0; i < 4; ++i) {
    const POINT p = toDevice(s, b[i & 1 ? 2 : 0], b[i & 2 ? 3 : 1]);
    r.left = std::min<int32_t>(r.left, p.x), r.top = std::min<int32_t>(r.top, p.y);
    r.right = std::max<int32_t>(r.right, p.x), r.bottom = std::max<int32_t>(r.bottom, p.y);
  }
  return r;
}

// The page lines between the pages, in sheet coordinates: x0, y0, x1, y1 each.
std::vector<std::array<double, 4>> pageLines(const Sheet* s) {
  // Only inner boundaries are listed: 3 pages across give lines at 1/3 and 2/3 of the width, and a
  // single page gives none.
  const auto b = plotBox(s);
  const int32_t n = across(s), m = down(s);
  std::vector<std::array<double, 4>> lines;
  for (int32_t i = 1; i < n; ++i) {
    const double x = b[0] + (b[2] - b[0]) * i / n;
    lines.push_back({x, b[1], x, b[3]});
  }
  for (int32_t j = 1; j < m; ++j) {
    const double y = b[1] + (b[3] - b[1]) * j / m;
    lines.push_back({b[0], y, b[2], y});
  }
  return lines;
}

void eraseStrip(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const GxRect r{left, top, right, bottom};
  gxRect(kGxRectEraseInvalidate, &r);
}

// Erases and invalidates a strip 4 pixels wide along a device segment.
void eraseAlong(POINT a, POINT b) {
  // The padding also runs past both ends of the segment. A slanting segment would have its whole
  // bounding box erased, so this suits level and upright lines.
  eraseStrip(std::min(a.x, b.x) - kStripHalf, std::min(a.y, b.y) - kStripHalf, std::max(a.x, b.x) + kStripHalf,
             std::max(a.y, b.y) + kStripHalf);
}

// Everything a printed page changes, taken before and put back after.
struct PageSaved {
  // This must be read before the sheet is pointed at the printer, since restorePage writes it back
  // into the sheet.
  HWND window;
  HWND output;
  Sheet* curSheet;
  View* curView;
  HWND curSheetWin;
  Doc* curDoc;
  int16_t zoomDepth;
  double zoom, sheetPt[2];
  int32_t screenPt[2];
  double toScreen[16], fromScreen[16];
  // The zoom history is kept as well as the zoom, because printing pushes an entry onto it.
  SheetZoom history[kSheetZoomDepth - 1];
  int32_t screenBox[4];
  struct ViewPlace {
    View* view;
    double box[4];
    int32_t screen[4];
  };
  // Holds plain pointers to the sheet's views, so no view may be deleted between savePage and
  // restorePage.
  std::vector<ViewPlace> views;
};

void savePage(Sheet* s, PageSaved& k) {
  k.window = s->window;
  gxGetWindow(&k.output);
  k.curSheet = vwGetCurSheet();
  k.curView = vwGetCurView();
  k.curSheetWin = vwGetCurSheetWin();
  k.curDoc = vwGetCurDoc();
  k.zoomDepth = s->zoomDepth;
  k.zoom = s->zoom;
  std::copy_n(s->sheetPt, 2, k.sheetPt);
  std::copy_n(s->screenPt, 2, k.screenPt);
  std::copy_n(s->toScreen, 16, k.toScreen);
  std::copy_n(s->fromScreen, 16, k.fromScreen);
  std::copy_n(s->saved, kSheetZoomDepth - 1, k.history);
  std::copy_n(s->screenBox, 4, k.screenBox);
  for (View* v = s->views; v; v = v->next) {
    PageSaved::ViewPlace p{v, {}, {}};
    std::copy_n(v->box, 4, p.box);
    std::copy_n(v->screen, 4, p.screen);
    k.views.push_back(p);
  }
}

// The sheet's own fields go back first and the current document, sheet, view and window after
// them, so vwSheetRelayout works from the restored transforms. The output window comes last, so
// that nothing before it decides which port stays set.
void restorePage(Sheet* s, const PageSaved& k) {
  s->zoomDepth = k.zoomDepth;
  s->zoom = k.zoom;
  std::copy_n(k.sheetPt, 2, s->sheetPt);
  std::copy_n(k.screenPt, 2, s->screenPt);
  std::copy_n(k.toScreen, 16, s->toScreen);
  std::copy_n(k.fromScreen, 16, s->fromScreen);
  std::copy_n(k.history, kSheetZoomDepth - 1, s->saved);
  std::copy_n(k.screenBox, 4, s->screenBox);
  s->window = k.window;
  for (const PageSaved::ViewPlace& p : k.views) {
    std::copy_n(p.box, 4, p.view->box);
    std::copy_n(p.screen, 4, p.view->screen);
    // The view was last set up for the printer page, so it is marked stale along with getting its
    // screen box back.
    p.view->flags |= kViewStale;
  }
  if (k.curDoc && k.curDoc != vwGetCurDoc()) vwSetCurDoc(k.curDoc);
  vwSetCurSheet(k.curSheet);
  vwSetCurView(k.curView);
  vwSetCurSheetWin(k.curSheetWin);
  vwSheetRelayout(s);
  gxSetWindow(k.output);
}

// The page's views: the draft view fills the page, the others sit where
// their sheet boxes fall on it.
void layOutPage(Sheet* s, const int32_t page[4]) {
  // Needs the transforms already set for the page: the draft view's box is derived through
  // fromScreen, the other views' screen boxes through toScreen.
  for (View* v = s->views; v; v = v->next) {
    if (v == s->draftView) {
      std::copy_n(page, 4, v->screen);
      double box[4];
      vwScreenBoxToSheetBox(page, s->fromScreen, box);
      // The second and fourth values change places here, because device y and sheet y run in
      // opposite directions.
      v->box[0] = box[0], v->box[1] = box[3], v->box[2] = box[2], v->box[3] = box[1];
    } else {
      vwSheetBoxToScreenBox2(s, v->box, v->screen);
    }
    v->flags |= kViewStale;
  }
}

void drawPage(Sheet* s, const int32_t page[4]) {
  std::copy_n(page, 4, s->screenBox);
  // vwDrawFlags hands back the flags it replaces; they are set again at the end, as is the colour
  // inversion.
  const uint32_t flags = vwDrawFlags(kPrintFlags);
  vwSetPrinting(kVwPrinting);
  const bool inverted = ctabInverted();
  ctabSetInverted(false);
  gxSetColorIndex(1);
  gxSetColorIndex(0);
  // The page procedure runs first, then the banner, then the sheet, so the sheet's drawing lands
  // on top of both.
  if (VwPrintPageProc proc = vwPrintPageProc()) proc(page);
  if (const char* banner = vwPrintBanner()) {
    const GxRect r{page[0], page[1], page[2], page[3]};
    gxDrawBanner(banner, &r);
  }
  vwRedrawSheet(s);
  vwSetPrinting(0);
  ctabSetInverted(inverted);
  vwDrawFlags(flags);
}

}  // namespace

VwToolOps vwToolOps = kNoToolOps;
void vwToolOpsReset() { vwToolOps = kNoToolOps; }

int32_t vwPageCount(const Sheet* s) { return across(s) * down(s); }

void vwPageCell(const Sheet* s, int32_t k, int32_t* column, int32_t* row) {
  const int32_t n = across(s), m = down(s);
  // With the bit set, pages run down each column first. For 3 across and 2 down, k = 3 is column
  // 1, row 1; without the bit it is column 0, row 1.
  if (s->plotDir & 0x1) {
    *column = k / m, *row = k % m;
  } else {
    *column = k % n, *row = k / n;
  }
}

int vwPrintSheetPage(Sheet* s, int32_t n, void* window, void* port) {
  // These refusals come before savePage, so they leave nothing to put back.
  if (!s || n < 1 || n > vwPageCount(s) || !window || !port) return kVwNoCurSheet;
  const auto* pp = static_cast<const PrintPort*>(port);
  const int32_t* page = pp->page;
  HWND printer{};
  windGetHwnd(static_cast<const Wind*>(window), &printer);
  if (!printer) return kVwNoCurSheet;
  PageSaved saved;
  savePage(s, saved);

  const int32_t centre[2] = {(page[0] + page[2]) / 2, (page[1] + page[3]) / 2};
  s->window = printer;
  vwSetCurSheet(s);
  int32_t column = 0, row = 0;
  vwPageCell(s, n - 1, &column, &row);
  const auto b = plotBox(s);
  const int32_t across_ = across(s), down_ = down(s);
  // The middle of the page's cell in sheet coordinates. Rows count from the top while sheet y
  // grows upward, hence the reversal: with 2 down over y from 0 to 20, row 0 gives 1.5 * 20 / 2 =
  // 15, the middle of the upper half.
  const double at[2] = {b[0] + (b[2] - b[0]) * (column + 0.5) / across_,
                        b[1] + (down_ - row - 1 + 0.5) * (b[3] - b[1]) / down_};
  vwPushSheetZoom(s);
  vwSetPrinting(kVwPrinting);
  // Puts the cell's middle on the middle of the printer page at the plot scale, without a redraw;
  // layOutPage then relies on the resulting transforms.
  const int rc = vwSetSheetScale(s, s->scale, false, centre, at, kSheetNoRedraw);
  vwSetPrinting(0);
  if (rc == 0) {
    layOutPage(s, page);
    drawPage(s, page);
  }
  // Runs when the scaling failed too, since the window, current sheet and zoom history have
  // changed by then.
  restorePage(s, saved);
  return rc;
}

void vwDrawPageGrid(int32_t mode, Sheet* s) {
  if (!s) return;
  HWND saved{};
  gxGetWindow(&saved);
  if (s->window) gxSetWindow(s->window);
  // The current view is pushed before the draft view replaces it; the pen state is nested inside
  // that, so the two are popped in reverse order.
  vwPushView(vwGetCurView());
  if (s->draftView) vwSetCurView(s->draftView);
  gxPushState();
  gxNormal();
  gxPenWidth(0);
  gxPenWidth16(2);
  gxPattern(2);
  // Exclusive-or drawn twice over the same pixels brings the background back, so an erase pass can
  // use the same strokes as the drawing.
  gxMode(mode == kGxErase ? kGxXor : mode);
  gxColor(0);
  const GxRect r = plotOutline(s);
  const int32_t l = r.left - kOutlineGap, t = r.top - kOutlineGap;
  const int32_t rt = r.right + kOutlineGap, bt = r.bottom + kOutlineGap;
  gxMoveTo(POINT{l, t});
  gxLineTo(POINT{rt, t});
  gxLineTo(POINT{rt, bt});
  gxLineTo(POINT{l, bt});
  gxLineTo(POINT{l, t});
  // Unlike the outline, page lines are not moved outward; they end exactly on the plot edge.
  for (const auto& line : pageLines(s)) {
    gxMoveTo(toDevice(s, line[0], line[1]));
    gxLineTo(toDevice(s, line[2], line[3]));
  }
  gxPopState();
  vwPopView();
  gxSetWindow(saved);
}

void vwPageGridHook(void*) {
  Sheet* s = vwGetCurSheet();
  // Leaves at once while printing, so the grid does not get onto the printed page through this
  // hook.
  if (vwIsPrinting() || !s || !s->window || !s->doc || !(s->doc->flags & kPagesShown)) return;
  int32_t mode = kGxCopy;
  gxGetParam(2, &mode);
  vwDrawPageGrid(mode, s);
}

void vwInvalPlotFrame() {
  Sheet* s = vwGetCurSheet();
  if (!s) return;
  GxRect r = plotOutline(s);
  if (s->window) {
    const int32_t* box = s->screenBox;
    // Edges are held 2 pixels inside the sheet's screen box so that a strip's full width stays
    // within it. With a box from 0 to 800, an edge at 1000 becomes 798 and its strip covers 796 to
    // 800.
    auto clamp = [](int32_t v, int32_t lo, int32_t hi) { return std::max(lo, std::min(v, hi)); };
    r.left = clamp(r.left, box[0] + kOutlineGap, box[2] - kOutlineGap);
    r.right = clamp(r.right, box[0] + kOutlineGap, box[2] - kOutlineGap);
    r.top = clamp(r.top, box[1] + kOutlineGap, box[3] - kOutlineGap);
    r.bottom = clamp(r.bottom, box[1] + kOutlineGap, box[3] - kOutlineGap);
  }
  HWND saved{};
  gxGetWindow(&saved);
  if (s->window) gxSetWindow(s->window);
  eraseStrip(r.left - kStripHalf, r.top - kStripHalf, r.right + kStripHalf, r.top + kStripHalf);
  eraseStrip(r.left - kStripHalf, r.bottom - kStripHalf, r.right + kStripHalf, r.bottom + kStripHalf);
  eraseStrip(r.left - kStripHalf, r.top - kStripHalf, r.left + kStripHalf, r.bottom + kStripHalf);
  eraseStrip(r.right - kStripHalf, r.top - kStripHalf, r.right + kStripHalf, r.bottom + kStripHalf);
  gxSetWindow(saved);
}

// Taking the grid off goes through vwInvalPlotFrame, which works on the current sheet, so the
// sheet passed here must be the current one.
void vwPageOutline(Sheet* s, bool on) {
  if (!s || !s->window || vwIsPrinting()) return;
  if (on) {
    vwDrawPageGrid(kGxCopy, s);
    return;
  }
  // The grid was drawn over the background: the repaint of the strips it
  // covers takes it off.
  vwInvalPlotFrame();
  HWND saved{};
  gxGetWindow(&saved);
  gxSetWindow(s->window);
  for (const auto& line : pageLines(s)) eraseAlong(toDevice(s, line[0], line[1]), toDevice(s, line[2], line[3]));
  gxSetWindow(saved);
}

void vwPlotScreenBox(const Sheet* s, int32_t out[4]) {
  double a[3], b[3];
  vwMapPoint(s->toScreen, s->plotBounds[0], s->plotBounds[1], a);
  vwMapPoint(s->toScreen, s->plotBounds[2], s->plotBounds[3], b);
  out[0] = uRound32(0, a[0]), out[1] = uRound32(0, a[1]);
  out[2] = uRound32(0, b[0]), out[3] = uRound32(0, b[1]);
}

void vwSheetBoxToScreenBox2(const Sheet* s, const double box[4], int32_t out[4]) {
  double a[3], b[3];
  vwMapPoint(s->toScreen, box[0], box[1], a);
  vwMapPoint(s->toScreen, box[2], box[3], b);
  // The limits are applied while the values are still doubles, before uRound16 narrows them: x
  // corners at 40000 and -20000 come out as -16383 and 32767.
  const double lo[2] = {std::max(std::min(a[0], b[0]), -16383.0), std::max(std::min(a[1], b[1]), -16383.0)};
  const double hi[2] = {std::min(std::max(a[0], b[0]), 32767.0), std::min(std::max(a[1], b[1]), 32767.0)};
  out[0] = uRound16(0, lo[0]), out[1] = uRound16(0, lo[1]);
  out[2] = uRound16(0, hi[0]), out[3] = uRound16(0, hi[1]);
}

int vwGetScaleKind(int32_t kind, double* value) {
  *value = 1.0;
  const Sheet* s = vwGetCurSheet();
  // Kind 2 needs only a current view, so it is answered before the sheet is looked at.
  if (kind == 2) {
    const View* v = vwGetCurView();
    if (!v) return kVwNoViewNow;
    *value = v->zoom[0].scale;
    return 0;
  }
  // Tested ahead of the sheet, so an unknown kind gives -1 even when there is no current sheet.
  if (kind < 1 || kind > 4) return -1;
  if (!s) return kVwNoCurSheet;
  switch (kind) {
    case 1: *value = s->scale; break;
    case 3: *value = s->zoom; break;
    default: *value = s->zoom / s->scale; break;
  }
  return 0;
}

void vwPlotMoveBy(Sheet* s, const int32_t from[2], const int32_t to[2]) {
  double a[3], b[3];
  // Both pixels are mapped and then subtracted, so the transform's offset cancels and only the
  // movement is left. The size of the area does not change.
  vwMapPoint(s->fromScreen, from[0], from[1], a);
  vwMapPoint(s->fromScreen, to[0], to[1], b);
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  s->plotBounds[0] += dx, s->plotBounds[2] += dx;
  s->plotBounds[1] += dy, s->plotBounds[3] += dy;
}

int vwChangeScale(double scale, const double* centre) {
  Sheet* s = vwGetCurSheet();
  if (!s) return kVwNoCurSheet;
  // Written as a negated comparison so that a NaN is refused along with zero and negative scales.
  if (!(scale > 0)) return kVwBadScale;
  double k = 0;
  // k is half the ratio of old to new scale, so w and h are half sizes. Going from scale 1 to 2
  // with an area 20 wide gives k = 0.25 and w = 5: the new width is 10, and 10 * 2 is still 20 on
  // paper.
  if (safediv(s->scale, 2 * scale, &k) != 0 || !std::isfinite(k)) return kVwBadScale;
  const auto b = plotBox(s);
  const double c[2] = {centre ? centre[0] : (b[0] + b[2]) / 2, centre ? centre[1] : (b[1] + b[3]) / 2};
  const double w = k * (b[2] - b[0]), h = k * (b[3] - b[1]);
  const double bounds[4] = {c[0] - w, c[1] - h, c[0] + w, c[1] + h};
  // Catches areas that have shrunk to nothing, overflowed or become NaN. Nothing has been written
  // yet, so every refusal leaves the sheet as it was.
  if (!(bounds[2] - bounds[0] > 0) || !(bounds[3] - bounds[1] > 0) || !std::isfinite(bounds[2] - bounds[0]) ||
      !std::isfinite(bounds[3] - bounds[1]))
    return kVwTooFarOut;
  vwSetPlotBounds(s, bounds);
  s->scale = scale;
  defaultScale = scale;
  vwDocSetModified();
  return 0;
}

double vwDefaultPlotScale() { return defaultScale; }
void vwPageReset() { defaultScale = 1.0; }

void vwEnumViewObjects(Doc* doc, int32_t mode, int (*fn)(GObj* obj, void* data), void* data) {
  if (!doc) return;
  HWND saved{};
  gxGetWindow(&saved);
  gxPushState();
  vwPushView(vwGetCurView());
  for (Sheet* s = doc->sheets; s; s = s->next) {
    // Sheets without a window are passed over, as are views without a model or a sieve.
    if (!s->window) continue;
    for (View* v = s->views; v; v = v->next) {
      Sieve* sieve = v->model ? v->model->sieve : nullptr;
      if (!sieve) continue;
      vwSetCurView(v);
      gxSetWindow(s->window);
      gxMode(mode);
      const RECT rect{v->screen[0], v->screen[1], v->screen[2], v->screen[3]};
      // A model shown in two views is walked once for each, so fn may meet the same object twice.
      // The result is not used: whatever fn returns, the walk goes on to the next view.
      sieveEnum(sieve, fn, data, 0, &rect, 0, 0);
      gxMode(kGxCopy);
    }
  }
  vwPopView();
  gxPopState();
  gxSetWindow(saved);
}

// --- Built-ins --------------------------------------------------------------------

int vwOpChangeScale(int32_t, double scale, int32_t) { return vwChangeScale(scale, nullptr); }

// Reports the scale at which the sheet's contents would fill the plot area, and moves the area
// over them. The sheet's own scale stays as it is; without contents or a window, out holds the
// current sheet scale and the result is 0.
int vwOpFitPlot(double* out) {
  Sheet* s = vwGetCurSheet();
  *out = vwGetCurSheetScale();
  if (!s || !s->window) return 0;
  double box[4] = {0, 0, 0, 0};
  bool found = false;
  auto grow = [&](double x0, double y0, double x1, double y1) {
    const double lo[2] = {std::min(x0, x1), std::min(y0, y1)}, hi[2] = {std::max(x0, x1), std::max(y0, y1)};
    // The first box is taken whole; merging it with the zeros would wrongly pull the origin into
    // the result.
    if (!found) {
      box[0] = lo[0], box[1] = lo[1], box[2] = hi[0], box[3] = hi[1];
      found = true;
      return;
    }
    box[0] = std::min(box[0], lo[0]), box[1] = std::min(box[1], lo[1]);
    box[2] = std::max(box[2], hi[0]), box[3] = std::max(box[3], hi[1]);
  };
  if (View* d = s->draftView) {
    double a[3], b[3];
    if (vwModelBoxOnSheet(d, a, b)) grow(a[0], a[1], b[0], b[1]);
  }
  for (View* v = s->views; v; v = v->next) {
    // The draft view counts by its model's extent above, not by its own box.
    if (v != s->draftView) grow(v->box[0], v->box[1], v->box[2], v->box[3]);
  }
  if (!found) return 0;
  const double c[2] = {(box[0] + box[2]) / 2, (box[1] + box[3]) / 2};
  // One percent is added to the whole width and height, so the contents do not touch the plot
  // edge.
  const double w = (box[2] - box[0]) * 1.01, h = (box[3] - box[1]) * 1.01;
  const auto p = plotBox(s);
  const double W = (p[2] - p[0]) * s->scale, H = (p[3] - p[1]) * s->scale;
  // The product test avoids dividing by a zero width. The smaller of the two ratios wins: contents
  // 101 by 50.5 on paper 20.2 by 5.05 give 0.2 from the width, but 0.2 * 50.5 is over 5.05, so the
  // height sets 0.1.
  double fit = w * 1e30 > W ? W / w : 1e30;
  if (fit * h > H) fit = H / h;
  *out = fit;
  // Passing the present scale makes the ratio one, so the area keeps its size and only its middle
  // moves to c.
  return vwChangeScale(s->scale, c);
}

// The first two argument slots are the start point's x and y; the result is whatever the installed
// tool returns.
int vwOpCreatPlot(const FeArgSlot* start) {
  const int32_t at[2] = {start[0].i, start[1].i};
  return vwToolOps.creatPlot(at);
}

// Having no sheet or window counts as success, with nothing invalidated.
int vwOpInvalAll() {
  const Sheet* s = vwGetCurSheet();
  if (!s || !s->window) return 0;
  HWND saved{};
  gxGetWindow(&saved);
  gxSetWindow(s->window);
  const GxRect r{s->screenBox[0], s->screenBox[1], s->screenBox[2], s->screenBox[3]};
  gxRect(kGxRectEraseInvalidate, &r);
  gxSetWindow(saved);
  return 0;
}

void vwPageConnectSeams() {
  vwSheetSeams.pageCount = [](Sheet* s) { return vwPageCount(s); };
  vwSheetSeams.printPage = [](Sheet* s, int32_t page, void* window, void* port) {
    return vwPrintSheetPage(s, page, window, port);
  };
  vwSheetSeams.pageOutline = vwPageOutline;
  // The layer number travels as a pointer to this call's own parameter, which is sound because the
  // walk ends before the call returns. With no current document the walk does nothing.
  layerViewSeams.drawLayer = [](int32_t layer, int32_t mode, bool) {
    vwEnumViewObjects(vwGetCurDoc(), mode,
                      [](GObj* obj, void* data) {
                        if (objLayerNo(obj) == *static_cast<int32_t*>(data)) objDraw(obj);
                        return 0;
                      },
                      &layer);
  };
}
