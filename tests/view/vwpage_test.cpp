// Sheet pages and plotting: which cell a printed page shows and what a page
// leaves behind, the plot scale and fitting, the scale kinds, sheet boxes on
// the device, the page grid on the screen and the plot-area drag.
#include "view/vwpage.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <vector>

#include "../pdf_check.h"
#include "fe/argcode.h"
#include "gx/gxplot.h"
#include "model/cbox.h"
#include "model/layer.h"
#include "model/sieve.h"
#include "platform/src/gdi_entry.h"
#include "platform/win/print.h"
#include "tests/platform/gdi_test_util.h"
#include "tools/ietrack.h"
#include "tools/plotdrag.h"
#include "ui/print.h"
#include "view/vwdraw.h"
#include "vwframe_testing.h"

namespace {

using namespace vwframe_testing;

// Pages are printed into a memory bitmap through the same page call that printing uses, and a
// callback notes what the sheet looked like while its page was being drawn. The fixture connects
// the printing hooks, the page grid and a printer record to a sheet that also has a screen window,
// so both outputs can be checked against each other. Other tests change the plot scale, fit the
// area, convert boxes to pixels and drag the plot area. Most expected pixels come from one set-up:
// the sheet's origin at (200, 150) in the window. The callbacks write to shared vectors, which are
// emptied before they are used.
constexpr int32_t kPageW = 850, kPageH = 1100;  // Letter at 100 dpi

// What the page callback saw while a page was drawn.
struct Seen {
  Sheet* sheet = nullptr;
  std::array<int32_t, 4> page{};
  std::array<int32_t, 4> screenBox{};
  std::array<int32_t, 4> draftScreen{};
  double centre[2] = {0, 0};  // the page's device centre mapped back to the sheet
  int32_t printing = 0;
  uint32_t flags = 0;
};
// The page callback takes no context argument, so its notes go to a vector outside the fixture;
// SetUp empties it.
std::vector<Seen> seen;

// The sheet is altered just for the duration of the page, so the values are copied here; reading
// them after the print would give the screen's state.
void notePage(const int32_t page[4]) {
  Seen s;
  s.sheet = vwGetCurSheet();
  std::copy_n(page, 4, s.page.begin());
  std::copy_n(s.sheet->screenBox, 4, s.screenBox.begin());
  if (s.sheet->draftView) std::copy_n(s.sheet->draftView->screen, 4, s.draftScreen.begin());
  double p[3];
  // Mapping the page's middle pixel back to sheet units shows which part of the sheet the page
  // covers, whatever the scale. For this port the middle is (425, 550).
  vwMapPoint(s.sheet->fromScreen, (page[0] + page[2]) / 2.0, (page[1] + page[3]) / 2.0, p);
  s.centre[0] = p[0], s.centre[1] = p[1];
  s.printing = vwIsPrinting();
  // This argument asks for the current flags without changing them.
  s.flags = vwDrawFlags(kVwDrawFlagsRead);
  seen.push_back(s);
}

class Pages : public FrameSheet {
 protected:
  void SetUp() override {
    FrameSheet::SetUp();
    vwPageConnectSeams();
    // The graphics layer asks through this seam whether a page is being printed, so it has to be
    // connected before the first print.
    gxSeams.isPrinting = vwIsPrinting;
    // The grid hook is installed in every test of the fixture, printing ones too, so its absence
    // from paper is a real result and not a missing hook.
    vwAddRedraw(vwPageGridHook, nullptr);
    seen.clear();
    vwSetPrintPageProc(notePage);
    printer = windCreateOffscreen(kGxPortWindow, port.page);
  }
  // The hooks are shared state and are taken out before the sheet and window they draw on go away.
  void TearDown() override {
    windRelease(printer);
    vwRedrawsClear();
    vwToolOpsReset();
    layerViewSeamsReset();
    vwPageReset();
    FrameSheet::TearDown();
  }
  // Prints through the hook as "aPrint" does: the port pushed around it.
  int print(int32_t page, void* data) {
    // Dots per inch across and down. The second is negative because device rows count downwards
    // while sheet y grows upwards.
    const double res[2] = {100, -100};
    const GxRect r{0, 0, kPageW, kPageH};
    gxPushPort(mem.dc, res, &r);
    // The result is held until the port is popped, so a refused page also leaves the port stack
    // balanced.
    const int rc = vwPrintPage(printer, page, data, &port);
    gxPopPort();
    return rc;
  }
  // The sheet origin at the window's centre (200, 150) at the zoom; the
  // output's pixels per sheet unit (x, y negative, mean).
  std::array<double, 3> originAtCentre(double zoom) {
    // The first point is in window pixels and the second in sheet units; the call makes them
    // coincide at the given zoom.
    const int32_t mid[2] = {200, 150};
    const double origin[2] = {0, 0};
    EXPECT_EQ(vwSetSheetScale(sheet, zoom, false, mid, origin, kSheetNoRedraw), 0);
    std::array<double, 3> r;
    vwGetScreenRes(r.data());
    return r;
  }
  // At zoom 1, the plot area 200 by 100 pixels about the origin: its corners
  // at (100, 200) and (300, 100).
  void plotAboutOrigin() {
    const std::array<double, 3> r = originAtCentre(1);
    // Dividing pixels by pixels per unit gives sheet units. The vertical resolution is negative,
    // so its sign is turned to keep the half height positive.
    const double half[2] = {100 / r[0], 50 / -r[1]};
    sheet->plotBounds[0] = -half[0], sheet->plotBounds[1] = -half[1];
    sheet->plotBounds[2] = half[0], sheet->plotBounds[3] = half[1];
  }
  void pages(Sheet* s, int across, int down, int dir) {
    s->pagesAcross = static_cast<uint8_t>(across);
    s->pagesDown = static_cast<uint8_t>(down);
    s->plotDir = static_cast<uint8_t>(dir);
  }
  // Declared before the port, whose initializer reads this device context; members are initialized
  // in the order of declaration.
  gditest::MemDc mem{kPageW, kPageH};
  PrintPort port{mem.dc, 100, 100, {0, 0, kPageW, kPageH}};
  Wind* printer = nullptr;
};

TEST_F(Pages, PagesRunAlongTheRowsOrDownTheColumns) {
  struct Case {
    int across, down, dir, k;
    int32_t count, column, row;
  } cases[] = {
      {2, 3, 0, 3, 6, 1, 1}, {2, 3, 1, 3, 6, 1, 0}, {2, 3, 0, 5, 6, 1, 2}, {2, 3, 1, 5, 6, 1, 2},
      {0, 3, 0, 2, 3, 0, 2},  // 0 across from a file counts 1
      {2, 0, 1, 1, 2, 1, 0},  {0, 0, 0, 0, 1, 0, 0},
  };
  // The index k counts from 0. With 2 across and 3 down, k = 3 along the rows is column 3 % 2 = 1,
  // row 3 / 2 = 1; down the columns it is column 3 / 3 = 1, row 3 % 3 = 0. A zero in either
  // direction counts as 1, for the page count as well as the cell.
  for (const Case& c : cases) {
    pages(sheet, c.across, c.down, c.dir);
    int32_t column = -1, row = -1;
    vwPageCell(sheet, c.k, &column, &row);
    EXPECT_EQ(vwPageCount(sheet), c.count) << c.across << "x" << c.down;
    EXPECT_EQ(column, c.column) << c.across << "x" << c.down << " dir " << c.dir << " k " << c.k;
    EXPECT_EQ(row, c.row) << c.across << "x" << c.down << " dir " << c.dir << " k " << c.k;
  }
}

// Page 4 of 2 × 3 shows column 1, row 1 (row 0 at the top); with the
// direction bit column 1, row 0. The page's centre lies on its cell's centre
// at the plot scale.
TEST_F(Pages, APageShowsItsCellAtThePlotScale) {
  // An area of 8 by 30 split 2 by 3 gives cells of 4 by 10. Row 0 is the top one, from y = 20 to
  // 30, so page 1 centres on (2, 25). Page 6 is column 1, row 2, with its centre at (6, 5).
  sheet->plotBounds[0] = 0, sheet->plotBounds[1] = 0, sheet->plotBounds[2] = 8, sheet->plotBounds[3] = 30;
  sheet->scale = 2;
  pages(sheet, 2, 3, 0);
  struct Case {
    int dir;
    int32_t page;
    double x, y;
  } cases[] = {{0, 4, 6, 15}, {1, 4, 6, 25}, {0, 1, 2, 25}, {1, 6, 6, 5}};
  for (const Case& c : cases) {
    sheet->plotDir = static_cast<uint8_t>(c.dir);
    seen.clear();
    ASSERT_EQ(print(c.page, sheet), 0) << c.page;
    ASSERT_EQ(seen.size(), 1u);
    const Seen& s = seen[0];
    EXPECT_EQ(s.sheet, sheet);
    EXPECT_NEAR(s.centre[0], c.x, 1e-2) << "dir " << c.dir << " page " << c.page;
    EXPECT_NEAR(s.centre[1], c.y, 1e-2) << "dir " << c.dir << " page " << c.page;
    EXPECT_EQ(s.printing, kVwPrinting);
    EXPECT_EQ(s.flags, 7u);
    EXPECT_EQ(s.screenBox, (std::array<int32_t, 4>{0, 0, kPageW, kPageH}));
    EXPECT_EQ(s.draftScreen, (std::array<int32_t, 4>{0, 0, kPageW, kPageH}));
  }
  // Six pages exist and numbering starts at 1, so both neighbours of that range are refused, as is
  // a negative page.
  for (int32_t page : {0, 7, -1}) EXPECT_EQ(print(page, sheet), kVwNoCurSheet) << page;
  EXPECT_EQ(print(1, nullptr), kVwNoCurSheet);
}

// A document's pages run through its sheets; each page is drawn with its
// own sheet current.
TEST_F(Pages, AThreeSheetDocumentFindsEachPagesSheet) {
  Sheet* second = vwNewSheet(doc, model, HWND{});
  Sheet* third = vwNewSheet(doc, model, HWND{});
  ASSERT_TRUE(second && third);
  std::vector<Sheet*> order;
  // The order is read from the document's own list, because that is the order in which pages are
  // counted.
  for (Sheet* s = doc->sheets; s; s = s->next) order.push_back(s);
  ASSERT_EQ(order.size(), 3u);
  pages(order[0], 2, 1, 0);
  pages(order[1], 1, 1, 0);
  // Zero across counts as 1, so this sheet has three pages. The document then has 2 + 1 + 3 = 6,
  // and page 4 is the first page of the last sheet.
  pages(order[2], 0, 3, 0);
  const std::vector<Sheet*> want = {order[0], order[0], order[1], order[2], order[2], order[2]};
  for (int32_t n = 1; n <= 6; ++n) ASSERT_EQ(print(n, doc), 0) << n;
  ASSERT_EQ(seen.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(seen[i].sheet, want[i]) << "page " << i + 1;
  EXPECT_EQ(print(7, doc), kVwNoCurSheet);
  EXPECT_EQ(vwGetCurSheet(), sheet) << "the current sheet comes back";
  // Two of these sheets have no window, and must be without one again after their pages are drawn.
  for (Sheet* s : order) EXPECT_EQ(s->window, s == sheet ? window : HWND{});
}

// Everything a page changes comes back, after a drawn page and after a
// refused one.
TEST_F(Pages, APageLeavesTheSheetAsItFoundIt) {
  View* v = place(40, 40, 160, 120, "Side");
  ASSERT_TRUE(v);
  pages(sheet, 2, 2, 0);
  sheet->scale = 0.5;
  double at[2] = {1, 2};
  const int32_t screen[2] = {100, 100};
  // A saved zoom gives the sheet a history entry, so the snapshot can also show whether printing
  // disturbs the history.
  vwPushSheetZoom(sheet);
  ASSERT_EQ(vwSetSheetScale(sheet, 1.5, false, screen, at, kSheetNoRedraw), 0);
  // Differs from the 7 seen while a page is drawn, so a failure to put the flags back would show.
  vwDrawFlags(0x2);
  struct Snapshot {
    HWND window;
    double zoom;
    int16_t depth;
    std::vector<double> xform, history, draftBox, viewBox;
    std::vector<int32_t> screenBox, draftScreen, viewScreen;
    uint32_t flags;
    int32_t printing;
    Sheet* cur;
    View* curView;
    HWND output;
    // The default comparison covers each member, so a field added to the snapshot is compared
    // without further work.
    bool operator==(const Snapshot&) const = default;
  };
  // Arrays are copied into vectors so that the snapshot holds values and does not follow the sheet
  // as it changes.
  auto take = [&] {
    Snapshot s{sheet->window, sheet->zoom, sheet->zoomDepth, {}, {}, {}, {}, {}, {}, {}, 0, 0, nullptr, nullptr, {}};
    s.xform.assign(sheet->toScreen, sheet->toScreen + 16);
    s.history.push_back(sheet->saved[0].zoom);
    s.history.insert(s.history.end(), sheet->saved[0].toScreen, sheet->saved[0].toScreen + 16);
    s.draftBox.assign(sheet->draftView->box, sheet->draftView->box + 4);
    s.viewBox.assign(v->box, v->box + 4);
    s.screenBox.assign(sheet->screenBox, sheet->screenBox + 4);
    s.draftScreen.assign(sheet->draftView->screen, sheet->draftView->screen + 4);
    s.viewScreen.assign(v->screen, v->screen + 4);
    s.flags = vwDrawFlags(kVwDrawFlagsRead);
    s.printing = vwIsPrinting();
    s.cur = vwGetCurSheet();
    s.curView = vwGetCurView();
    gxGetWindow(&s.output);
    return s;
  };
  const Snapshot before = take();
  // The sheet has 2 * 2 = 4 pages: 3 is drawn, while 9 and 0 are refused. That is why the callback
  // ran once by the end.
  for (int32_t page : {3, 9, 0}) {
    print(page, sheet);
    EXPECT_TRUE(take() == before) << "page " << page;
  }
  EXPECT_EQ(seen.size(), 1u);
  // The flags are shared by the whole program, so the value set for this test is taken back.
  vwDrawFlags(0);
}

// The banner is drawn on the page; nothing of the screen's decorations is.
TEST_F(Pages, TheBannerReachesThePageAndTheGridDoesNot) {
  // This flag makes the grid appear on the screen; without it the blank page below would prove
  // nothing.
  doc->flags |= kDocPlotShow;
  pages(sheet, 2, 1, 0);
  // With the noting callback gone, ink on the page can come from the page step alone.
  vwSetPrintPageProc(nullptr);
  auto inked = [&] {
    size_t n = 0;
    for (int y = 0; y < kPageH; ++y)
      for (int x = 0; x < kPageW; ++x) n += mem.at(x, y) != gditest::kWhite;
    return n;
  };
  ASSERT_EQ(print(1, sheet), 0);
  EXPECT_EQ(inked(), 0u) << "no page grid, frame or icon on paper";
  // The bitmap was still blank after the first print, so ink found after this second one is the
  // banner's.
  vwSetPrintBanner("DRAFT");
  ASSERT_EQ(print(1, sheet), 0);
  EXPECT_GT(inked(), 0u) << "the banner";
}

// A plug-in's page callback that draws the sheet's axes through the page's
// transform, so that where the page lies shows on it.
void drawAxes(const int32_t*) {
  const Sheet* s = vwGetCurSheet();
  double a[3], b[3];
  // Axis 0 runs from (-20, 0) to (20, 0) in sheet units and axis 1 from (0, -20) to (0, 20). Both
  // are mapped by the page's transform and rounded to whole pixels.
  for (int axis = 0; axis < 2; ++axis) {
    vwMapPoint(s->toScreen, axis ? 0 : -20, axis ? -20 : 0, a);
    vwMapPoint(s->toScreen, axis ? 0 : 20, axis ? 20 : 0, b);
    gxMoveTo(POINT{vwRoundPixel(a[0]), vwRoundPixel(a[1])});
    gxLineTo(POINT{vwRoundPixel(b[0]), vwRoundPixel(b[1])});
  }
}

// Pages through the file printer as "aPrint" drives it: page 1 of the PDF
// is what the page step draws into a 300-dpi memory port.
TEST_F(Pages, APdfPageIsThePageStepsDrawing) {
  if (!pdf_check::haveTools()) KX_TOOL_MISSING("pdfinfo, qpdf or pdftoppm");
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time apart, and a directory left by an earlier
  // process with the same id is removed first.
  const fs::path dir = fs::temp_directory_path() / ("kxvwpage_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  ::setenv("PLATFORM_PRINT_DIR", dir.c_str(), 1);
  pages(sheet, 2, 1, 0);
  vwSetPrintBanner("DRAFT");
  vwSetPrintPageProc(drawAxes);
  constexpr int32_t kW = 2550, kH = 3300;  // Letter at 300 dpi
  const double res[2] = {300, -300};
  const GxRect page{0, 0, kW, kH};
  // The device context is filled in for each print. The PDF and the bitmap share the size and
  // resolution, which is what allows a pixel comparison.
  PrintPort letter{HDC{}, 300, 300, {0, 0, kW, kH}};
  Wind* paper = windCreateOffscreen(kGxPortWindow, letter.page);
  auto printInto = [&](HDC dc, int32_t n) {
    letter.dc = dc;
    gxPushPort(dc, res, &page);
    const int rc = vwPrintPage(paper, n, sheet, &letter);
    gxPopPort();
    return rc;
  };
  // This local name hides the fixture's printer record; the prints here use the 300-dpi record
  // made above.
  HDC printer = CreateDCA("pdf", "PDF file", nullptr, nullptr);
  DOCINFOA info{};
  info.lpszDocName = "Pages";
  ASSERT_GT(StartDocA(printer, &info), 0);
  // A page has to be opened before it is drawn on and closed before the next begins.
  for (int32_t n = 1; n <= 2; ++n) {
    ASSERT_GT(StartPage(printer), 0);
    EXPECT_EQ(printInto(printer, n), 0);
    ASSERT_GT(EndPage(printer), 0);
  }
  // Ending the document completes the file, so the checks that read it come afterwards.
  ASSERT_GT(EndDoc(printer), 0);
  DeleteDC(printer);
  gditest::MemDc memory(kW, kH);
  EXPECT_EQ(printInto(memory.dc, 1), 0);
  windRelease(paper);
  ::unsetenv("PLATFORM_PRINT_DIR");
  std::vector<uint8_t> rgb;
  // Three bytes for each of 2550 * 3300 pixels, about 25 million, reserved at once to avoid
  // repeated growth. The loops fill them row by row from the top.
  rgb.reserve(static_cast<size_t>(kW) * kH * 3);
  size_t inked = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const COLORREF c = memory.at(x, y);
      inked += c != gditest::kWhite;
      rgb.insert(rgb.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
    }
  // Two blank pages would also compare as the same, so a minimum of ink is asked for first.
  EXPECT_GT(inked, 1000u) << "the axes and the banner";
  const std::string pdf = (dir / "Pages.pdf").string();
  // Letter paper in points of 1/72 inch: 8.5 * 72 = 612 and 11 * 72 = 792.
  EXPECT_EQ(pdf_check::summary(pdf), "2 pages of 612 x 792 points, structure sound");
  EXPECT_EQ(pdf_check::comparePage(pdf, 1, 300, rgb, kW, kH, (dir / "render").string()), "same");
  fs::remove_all(dir);
}

TEST_F(Pages, ChangingTheScaleKeepsThePaperSizeAboutTheCentre) {
  // The start area is 8 by 8 about (1, 3). Going from scale 1 to 2 halves it to 4 by 4, giving
  // (-1, 1) to (3, 5); going from 2 to 1 doubles it to 16 by 16, giving (-7, -5) to (9, 11). Zero,
  // negative and NaN scales are refused, and so is one too large to use.
  struct Case {
    double from, to;
    int want;
    std::array<double, 4> bounds;
  } cases[] = {
      {1, 2, 0, {-1, 1, 3, 5}},  {2, 1, 0, {-7, -5, 9, 11}}, {1, 1, 0, {-3, -1, 5, 7}},
      {1, 0, kVwBadScale, {-3, -1, 5, 7}},  {1, -1, kVwBadScale, {-3, -1, 5, 7}},
      {1, NAN, kVwBadScale, {-3, -1, 5, 7}}, {1, 1e308, kVwTooFarOut, {-3, -1, 5, 7}},
  };
  for (const Case& c : cases) {
    const double start[4] = {-3, -1, 5, 7};
    std::copy_n(start, 4, sheet->plotBounds);
    sheet->scale = c.from;
    // Both flags are cleared so that each row shows its own effect: a refused scale leaves them
    // clear, while an accepted one sets both, even when the scale stays 1.
    doc->flags &= ~(kDocDirty | kDocAutoDirty);
    EXPECT_EQ(vwOpChangeScale(0, c.to, 0), c.want) << c.from << " to " << c.to;
    EXPECT_EQ(std::vector<double>(sheet->plotBounds, sheet->plotBounds + 4),
              std::vector<double>(c.bounds.begin(), c.bounds.end()))
        << c.from << " to " << c.to;
    EXPECT_EQ(sheet->scale, c.want ? c.from : c.to);
    EXPECT_EQ(doc->flags & (kDocDirty | kDocAutoDirty), c.want ? 0u : kDocDirty | kDocAutoDirty);
  }
  // The last row was refused, so the sheet still has the scale it started that row with. Refused
  // values do not become the default either.
  EXPECT_EQ(vwGetCurSheetScale(), 1.0);
  EXPECT_EQ(vwDefaultPlotScale(), 1.0) << "the last scale set";
  ASSERT_EQ(vwOpChangeScale(0, 4, 0), 0);
  Sheet* fresh = vwNewSheet(doc, model, HWND{});
  EXPECT_EQ(fresh->scale, 4.0) << "new sheets start from the last scale";
  vwSetCurSheet(nullptr);
  EXPECT_EQ(vwOpChangeScale(0, 2, 0), kVwNoCurSheet);
}

TEST_F(Pages, FittingCentresTheAreaOnTheDrawing) {
  double out = 0;
  sheet->scale = 2;
  const std::vector<double> start(sheet->plotBounds, sheet->plotBounds + 4);
  // There is nothing to fit yet. The call still succeeds and reports the present scale.
  ASSERT_EQ(vwOpFitPlot(&out), 0);
  EXPECT_EQ(out, 2.0) << "an empty sheet keeps its scale";
  EXPECT_EQ(std::vector<double>(sheet->plotBounds, sheet->plotBounds + 4), start);

  struct Case {
    int32_t l, t, r, b;
    bool wide;  // the width limits the fit
  } cases[] = {{40, 60, 360, 120, true}, {150, 20, 200, 280, false}};
  for (const Case& c : cases) {
    // A Letter page of 8.5 by 11 about the origin, restored for each row because the fit moves it.
    const double plot[4] = {-4.25, -5.5, 4.25, 5.5};
    std::copy_n(plot, 4, sheet->plotBounds);
    sheet->scale = 2;
    View* v = place(c.l, c.t, c.r, c.b, c.wide ? "Wide" : "Tall");
    ASSERT_TRUE(v);
    // The drawing's extent with 1 percent added. The view box holds its upper y before its lower
    // one, hence the order of the subtraction.
    const double w = (v->box[2] - v->box[0]) * 1.01, h = (v->box[1] - v->box[3]) * 1.01;
    const double cx = (v->box[0] + v->box[2]) / 2, cy = (v->box[1] + v->box[3]) / 2;
    ASSERT_EQ(vwOpFitPlot(&out), 0);
    // The fitting scale is the plot extent times the present scale, divided by the drawing's
    // extent; a padded width of 17 would give 8.5 * 2 / 17 = 1. It is handed back to the caller,
    // and the sheet keeps its own scale.
    EXPECT_DOUBLE_EQ(out, c.wide ? 8.5 * 2 / w : 11 * 2 / h);
    EXPECT_NEAR((sheet->plotBounds[0] + sheet->plotBounds[2]) / 2, cx, 1e-12);
    EXPECT_NEAR((sheet->plotBounds[1] + sheet->plotBounds[3]) / 2, cy, 1e-12);
    EXPECT_DOUBLE_EQ(sheet->plotBounds[2] - sheet->plotBounds[0], 8.5) << "the scale is unchanged";
    EXPECT_EQ(sheet->scale, 2.0);
    // Left in place, this view would widen the extent that the next row fits.
    vwRemoveView(v);
  }
}

TEST_F(Pages, ScaleKinds) {
  sheet->scale = 4;
  originAtCentre(2);
  vwGetCurView()->zoom[0].scale = 3;
  struct Case {
    int32_t kind;
    int want;
    double value;
  } cases[] = {{1, 0, 4}, {2, 0, 3}, {3, 0, 2}, {4, 0, 0.5}, {0, -1, 1}, {5, -1, 1}};
  // Three different scales are set, so the kinds can be told apart: the plot scale 4, the view's
  // own scale 3 and the sheet zoom 2. An unknown kind fails but still writes 1, so a caller that
  // ignores the result has a usable factor.
  for (const Case& c : cases) {
    double value = -9;
    EXPECT_EQ(vwGetScaleKind(c.kind, &value), c.want) << c.kind;
    EXPECT_EQ(value, c.value) << c.kind;
  }
  double value = -9;
  // The view's scale needs a current view, and the others tested below need a current sheet. The
  // missing view also leaves 1 in the output.
  vwSetCurView(nullptr);
  EXPECT_EQ(vwGetScaleKind(2, &value), kVwNoViewNow);
  EXPECT_EQ(value, 1.0);
  vwSetCurSheet(nullptr);
  EXPECT_EQ(vwGetScaleKind(1, &value), kVwNoCurSheet);
  EXPECT_EQ(vwGetScaleKind(4, &value), kVwNoCurSheet);
}

TEST_F(Pages, SheetBoxesOnTheDevice) {
  const std::array<double, 3> r = originAtCentre(1);
  // Results run left, top, right, bottom. The vertical resolution is negative, so the unit box
  // lies above row 150. Huge boxes are held to -16383 and 32767, and corners given in reverse
  // order come out sorted.
  struct Case {
    std::array<double, 4> box;
    std::array<int32_t, 4> want;
  } cases[] = {
      {{0, 0, 1, 1}, {200, static_cast<int32_t>(std::lround(150 + r[1])), static_cast<int32_t>(std::lround(200 + r[0])), 150}},
      {{-1e9, -1e9, 1e9, 1e9}, {-16383, -16383, 32767, 32767}},
      {{1e9, 1e9, -1e9, -1e9}, {-16383, -16383, 32767, 32767}},
  };
  for (const Case& c : cases) {
    int32_t out[4];
    vwSheetBoxToScreenBox2(sheet, c.box.data(), out);
    EXPECT_EQ(std::vector<int32_t>(out, out + 4), std::vector<int32_t>(c.want.begin(), c.want.end()));
  }
  sheet->plotBounds[0] = -1, sheet->plotBounds[1] = -1, sheet->plotBounds[2] = 1, sheet->plotBounds[3] = 1;
  int32_t plot[4];
  // Unlike the box above, this one keeps the corners' own order: the lower left first and then the
  // upper right, so the last number is the upper edge.
  vwPlotScreenBox(sheet, plot);
  EXPECT_EQ(plot[0], static_cast<int32_t>(std::lround(200 - r[0])));
  EXPECT_EQ(plot[3], static_cast<int32_t>(std::lround(150 + r[1])));
}

// The grid shows on the screen while page breaks are shown: grey lines 2
// pixels outside the plot area and between the pages.
TEST_F(Pages, ThePageGridShowsWhilePagesAreShown) {
  plotAboutOrigin();
  pages(sheet, 2, 1, 0);
  // Counts the pixels that are not white in a rectangle whose last row and column are included.
  auto inkAt = [](const platform::gdi::Surface& s, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += platform::gdi::rgbFromPixel(s.row(y)[x]) != gditest::kWhite;
    return n;
  };
  redrawAll();
  auto plain = pixels();
  EXPECT_EQ(inkAt(plain, 96, 98, 304, 98), 0);
  doc->flags |= kDocPlotShow;
  redrawAll();
  auto shown = pixels();
  // The area's top edge is at row 100, so its outline lies on row 98. The run covers 181 pixels
  // and more than 40 are asked for, which leaves room for a broken line.
  EXPECT_GT(inkAt(shown, 110, 98, 290, 98), 40) << "the outline's top, 2 pixels above the area";
  // Two pages across an area from x = 100 to 300 meet at x = 200.
  EXPECT_GT(inkAt(shown, 200, 110, 200, 190), 20) << "the line between the pages";
  EXPECT_EQ(inkAt(shown, 110, 100, 190, 100), 0) << "the plot edge itself stays clear";
}

// A test class whose drawing notes the object, the drawing mode and the
// current view.
struct Mark {
  // This comes first so that the record pointer handed to the class method is also a pointer to
  // the whole Mark.
  GObj g;
  int id;
};
struct Drawn {
  int id;
  int32_t mode;
  View* view;
};
std::vector<Drawn> drawn;

// The objects are made with new and are deleted here when the free message arrives. Messages other
// than free and draw are answered with 0.
int32_t markMethod(void* rec, int32_t msg, intptr_t, intptr_t, intptr_t) {
  auto* m = static_cast<Mark*>(rec);
  if (msg == objmFree) {
    delete m;
    return 0;
  }
  if (msg == objmDraw) {
    int32_t mode = -1;
    // Parameter 2 is the drawing mode, read at the moment of drawing because the caller switches
    // it back afterwards.
    gxGetParam(2, &mode);
    drawn.push_back({m->id, mode, vwGetCurView()});
  }
  return 0;
}

// Hiding a layer erases its objects in every windowed view of the document
// that shows their model, and showing it draws them.
TEST_F(Pages, ALayersObjectsAreDrawnInEveryViewShowingThem) {
  View* side = place(250, 40, 390, 140, "Side");
  ASSERT_TRUE(side);
  // The other view is made current, so that drawing in both views must bring this one back.
  vwSetCurView(sheet->draftView);
  const uint16_t cls = objClassDefD("pagemark", 0, markMethod);
  std::vector<GObj*> objs;
  for (int id = 1; id <= 3; ++id) {
    auto* m = new Mark{};
    m->g.head.cls = cls;
    // Object 2 alone is on layer 5, so a different id among the drawn ones would mean that the
    // layer filter failed.
    m->g.layer = static_cast<uint8_t>(id == 2 ? 5 : 1);
    m->id = id;
    // The boxes are tiny and centred on the model's origin, which places them inside both views.
    double lo[3] = {-0.01 * id, -0.01, 0}, hi[3] = {0.01 * id, 0.01, 0};
    cboxMake(lo, hi, m->g.box);
    objs.push_back(&m->g);
  }
  sieveInsertMany(model->sieve, objs);
  drawn.clear();
  View* before = vwGetCurView();
  // The second argument is 1 to hide the layer, which draws in erase mode, and 0 to show it again,
  // which draws in copy mode.
  layerViewSeams.drawLayer(5, 1, false);
  std::vector<View*> views;
  for (const Drawn& d : drawn) {
    EXPECT_EQ(d.id, 2);
    EXPECT_EQ(d.mode, kGxErase);
    views.push_back(d.view);
  }
  EXPECT_EQ(views, (std::vector<View*>{side, sheet->draftView})) << "once in each view of the model";
  EXPECT_EQ(vwGetCurView(), before);
  // Erasing must not leak into later drawing, so the mode is read once more after the call.
  int32_t mode = -1;
  gxGetParam(2, &mode);
  EXPECT_EQ(mode, kGxCopy);
  drawn.clear();
  layerViewSeams.drawLayer(5, 0, false);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn[0].mode, kGxCopy);
}

// A press near the upper-right corner takes the corner to the pointer; one
// in the middle of the sheet moves the area by the drag.
TEST_F(Pages, DraggingTheAreaTakesACornerOrMovesIt) {
  vwToolOps.creatPlot = plotCreate;
  // The mouse path is queued before the call because the drag is tracked to its end inside it. The
  // press position goes in as arguments and also starts the path. Points left over are dropped so
  // that the next drag starts clean.
  auto drag = [&](POINT from, std::initializer_list<POINT> then) {
    std::vector<POINT> path{from};
    path.insert(path.end(), then.begin(), then.end());
    ASSERT_EQ(dpQueueMouse(static_cast<int32_t>(path.size()), path.data()), 0);
    FeArgSlot at[2];
    at[0].i = from.x, at[1].i = from.y;
    EXPECT_EQ(vwOpCreatPlot(at), 0);
    dpMouseReset();
  };
  // Index 0 gives the lower left corner and 1 the upper right, as the plot box orders them.
  auto corner = [&](int i) {
    int32_t box[4];
    vwPlotScreenBox(sheet, box);
    return std::array<int32_t, 2>{box[i ? 2 : 0], box[i ? 3 : 1]};
  };
  plotAboutOrigin();
  // The upper-right corner sits at (300, 100).
  drag(POINT{305, 95}, {POINT{305, 95}});
  EXPECT_EQ(corner(1), (std::array<int32_t, 2>{305, 95}));
  EXPECT_EQ(corner(0), (std::array<int32_t, 2>{105, 195})) << "the area moves whole";
  plotAboutOrigin();
  // The pointer ends 30 pixels right and 20 down from the press, so (100, 200) becomes (130, 220)
  // and (300, 100) becomes (330, 120). The stop at (210, 150) on the way must not be added on top.
  drag(POINT{200, 150}, {POINT{210, 150}, POINT{230, 170}});
  EXPECT_EQ(corner(0), (std::array<int32_t, 2>{130, 220}));
  EXPECT_EQ(corner(1), (std::array<int32_t, 2>{330, 120}));
  IePoint* buffer = nullptr;
  int32_t count = -1;
  ieGetPtBuf(&buffer, &count);
  EXPECT_EQ(count, 0) << "the point buffer is cleared";
  // With the tool disconnected again the built-in answers 275 and does not start a drag.
  vwToolOpsReset();
  FeArgSlot at[2];
  at[0].i = 1, at[1].i = 1;
  EXPECT_EQ(vwOpCreatPlot(at), 275);
}

}  // namespace
