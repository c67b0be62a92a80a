// Sheets in their windows: the attributes' edge cases, titles, zoom and its
// history, fitting, the scroll-bar link and scrolling, copying a sheet into
// another document and the sheet built-ins that work without script text.
#include "view/vwsheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fe/array.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "model/ctm.h"
#include "model/numsimple.h"
#include "model/units.h"
#include "gx/gx.h"
#include "view/vwops.h"
#include "view/vwview.h"
#include "vwio_testing.h"

namespace {

using namespace vwio_testing;

// Default handling is enough, because no test here pumps messages: an invalidated area stays
// pending until ValidateRect clears it, so the tests can read it back with GetUpdateRect.
LRESULT CALLBACK sheetProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// Registers the class once per process, since a second RegisterClassA under the same name would
// fail. The window is a popup without a border, so its client area is exactly w by h, and the
// pixel numbers in the tests (the centre 200, 150 of a 400 by 300 window) depend on that.
HWND shownWindow(int w, int h) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = sheetProc;
    wc.lpszClassName = "vwSheetTestWindow";
    RegisterClassA(&wc);
    registered = true;
  }
  return CreateWindowExA(0, "vwSheetTestWindow", "sheet", WS_POPUP | WS_VISIBLE, 0, 0, w, h, HWND{}, HMENU{},
                         HINSTANCE{}, nullptr);
}

// FALSE asks for the update rectangle without having the background erased, so looking does not
// change what is pending. An empty rectangle counts as nothing to paint.
bool pendingPaint(HWND w) {
  RECT r{};
  return GetUpdateRect(w, &r, FALSE) && r.right > r.left && r.bottom > r.top;
}

// Each test starts with one document, one model and one sheet that is both shown in a real 400 by
// 300 window and current, so scripts reach it as aCurSheet. Further sheets are made with a null
// window and stay in the background.
class Sheets : public DocWorld {
 protected:
  void SetUp() override {
    DocWorld::SetUp();
    ctmInit();
    gxInit();
    vwBuiltinsInit();
    vwViewConnectSeams();
    vwSheetConnectSeams();
    doc = newDoc();
    model = newModel(doc);
    window = shownWindow(400, 300);
    sheet = vwNewSheet(doc, model, window);
    vwSetCurSheet(sheet);
  }
  // Operands may still refer to sheets or documents, so the stack is emptied before the base class
  // takes the world down. The window goes last, after the graphics layer that was started in SetUp
  // has been closed.
  void TearDown() override {
    if (feOperandStack) feStackClear(feOperandStack);
    vwViewSeamsReset();
    DocWorld::TearDown();
    gxExit();
    ctmClose();
    if (window) DestroyWindow(window);
  }
  // Runs the script; its result code, the operands it left cleared.
  static int run(const std::string& script) {
    // The stack is cleared only after the script, so a test may push an operand first and let the
    // script use it, as the order and scroll tests do.
    const int rc = feExecute(script.c_str());
    feStackClear(feOperandStack);
    return rc;
  }
  // Reads the top operand as a number, widening an integer, so that a script may leave either
  // kind. A script that fails is reported with its text but does not stop the test.
  static double real(const std::string& script) {
    EXPECT_EQ(feExecute(script.c_str()), 0) << script;
    const FeObj* v = feStackPeek(feOperandStack, 0);
    const double r = feIs(v, FeType::Int) ? v->i : v->r;
    feStackClear(feOperandStack);
    return r;
  }
  double resolution() const {
    double r[3];
    vwGetScreenRes(r);
    return r[0];
  }
  // The zoom one fit settles at for a box of the width and height in a
  // target of w x h pixels, starting at zoom 1.
  double predictedFit(double width, double height, double w, double h) const {
    // The tighter of the two ratios, x, limits the zoom. The result is picked between 63/64 of x
    // and x, so it never overfills the target and gives up at most one part in 64. For x = 4 the
    // range is 3.9375 to 4. Below 1 the choice is made on the reciprocal: x = 0.25 looks between 4
    // and about 4.063, which is again 63/64 of x up to x.
    double r[3];
    vwGetScreenRes(r);
    const double x = std::min(w / (r[0] * width), h / (std::fabs(r[1]) * height));
    if (x > 1) return numSimplestBetween(63.0 / 64.0 * x, x);
    return 1 / numSimplestBetween(1 / x, 64 / (63 * x));
  }

  Doc* doc = nullptr;
  Model* model = nullptr;
  Sheet* sheet = nullptr;
  HWND window{};
};

TEST_F(Sheets, AttributeEdgeCases) {
  // Needed for the title case below, which expects (SHEET 2) to be refused as already in use.
  Sheet* second = vwNewSheet(doc, model, HWND{});
  ASSERT_NE(second, nullptr);
  struct Case {
    const char* script;
    int rc;
  } cases[] = {
      {"aCurSheet /pagesacross 0 put", -218},  {"aCurSheet /pagesacross 256 put", -218},
      {"aCurSheet /pagesdown 0 put", -218},    {"aCurSheet /plotdir 4 put", -218},
      {"aCurSheet /plotdir -1 put", -218},     {"aCurSheet /scale 1e31 put", -234},
      {"aCurSheet /scale 1e-31 put", -235},    {"aCurSheet /nosuchkey get", -209},
      {"aCurSheet /plotscale 2 put", -209},    {"aCurSheet /views [] put", -209},
      {"aCurSheet /title (SHEET 2) put", -221}, {"aCurSheet /pagesacross 255 put", 0},
      {"aCurSheet /plotdir 3 put", 0},
  };
  // The cases share one sheet and run in order. Each limit is tried from both sides where it
  // matters: 256 pages across is refused and 255 taken, plot direction 4 and -1 are refused and 3
  // taken. The checks after the loop then show that the refused scales left the zoom at 1 and that
  // 255 was stored whole.
  for (const Case& c : cases) EXPECT_EQ(run(c.script), c.rc) << c.script;
  EXPECT_EQ(sheet->zoom, 1.0);
  EXPECT_EQ(sheet->pagesAcross, 255);
  // The sheet's own list does hold its draft view, so a length of 0 shows that the attribute
  // leaves that view out.
  EXPECT_EQ(real("aCurSheet /views get length"), 0);
  EXPECT_EQ(real("aCurSheet /scale get"), 1.0);
}

// Two ways to set a title meet the same clash differently: vwSheetSet with key 6 refuses a title
// in use, while vwSetSheetTitle adds underscores until the title is free.
TEST_F(Sheets, TitlesStayUniqueEachTheirOwnWay) {
  Sheet* second = vwNewSheet(doc, model, HWND{});
  // Titles are counted, so the length goes with the pointer. This has to be a copy, because the
  // sheet's own title is replaced further down.
  const std::string taken(sheet->title, static_cast<size_t>(sheet->titleLen));
  EXPECT_EQ(vwSheetSet(second, 6, taken.data(), static_cast<int32_t>(taken.size())), kVwTitleNotUnique);
  vwSetSheetTitle(second, taken.data(), static_cast<int32_t>(taken.size()));
  EXPECT_EQ(std::string(second->title, static_cast<size_t>(second->titleLen)), taken + "_");
  // With T for the first title, the second sheet now holds T_, so asking for T_ here has to grow
  // once more and gives T__.
  vwSetSheetTitle(sheet, second->title, second->titleLen);
  EXPECT_EQ(std::string(sheet->title, static_cast<size_t>(sheet->titleLen)), taken + "__");
  // Too long to grow: the title stays.
  const std::string longTitle(300, 'x');
  // The setter itself takes 300 characters. Only the request that follows fails, as it would need
  // one more character to be unique.
  ASSERT_EQ(vwSheetSet(second, 6, longTitle.data(), 300), 0);
  vwSetSheetTitle(sheet, longTitle.data(), 300);
  EXPECT_EQ(std::string(sheet->title, static_cast<size_t>(sheet->titleLen)), taken + "__");
}

TEST_F(Sheets, ZoomOutOfRangeComesBack) {
  // Far in, one pixel no longer moves the sheet point; the history returns
  // the zoom that was.
  EXPECT_EQ(run("aCurSheet 1e20 0 5 5 5 5 aScaleSheet2"), kVwTooFarOut);
  EXPECT_EQ(sheet->zoom, 1.0);
  EXPECT_EQ(sheet->zoomDepth, 1);
  // 1e20 passes the range check and fails later, whereas the 1e31 below is refused as too big,
  // hence the two result codes. Between them a valid zoom to 2 saves the state at 1, which rolling
  // by -1 brings back.
  EXPECT_EQ(run("aCurSheet 2 1 200 150 200 150 aScaleSheet2"), 0);
  EXPECT_EQ(sheet->zoom, 2.0);
  EXPECT_EQ(run("-1 aRollSheet"), 0);
  EXPECT_EQ(sheet->zoom, 1.0);
  EXPECT_EQ(run("aCurSheet 1e31 0 5 5 5 5 aScaleSheet2"), kVwScaleTooBig);
}

TEST_F(Sheets, MetricDocumentsCountPixelsPerMillimetre) {
  double inch[3], mm[3];
  // The inch values must be read before the switch to metric, as both calls fill in the resolution
  // for the unit then in force. At 96 pixels an inch the metric value would be 96 / 25.4, about
  // 3.78.
  vwGetScreenRes(inch);
  unitSetMetric(1);
  vwGetScreenRes(mm);
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(mm[i], inch[i] / 25.4);
}

TEST_F(Sheets, TheDraftViewsCentreIsTheDrawingAreasCentre) {
  const View* d = sheet->draftView;
  char script[128];
  // Seventeen significant digits carry a double through text unchanged, so the script gets exactly
  // the centre computed here.
  std::snprintf(script, sizeof script, "%.17g %.17g aSheetToScreen", (d->box[0] + d->box[2]) / 2,
                (d->box[1] + d->box[3]) / 2);
  ASSERT_EQ(feExecute(script), 0);
  // The built-in leaves x and then y, so y is on top. For the 400 by 300 window the centre is 200,
  // 150.
  const int32_t y = feStackPeek(feOperandStack, 0)->i, x = feStackPeek(feOperandStack, 1)->i;
  feStackClear(feOperandStack);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 150);
}

// A fit ends within six passes at the zoom the rounding predicts, and only
// its last pass erases the window.
TEST_F(Sheets, FittingSettlesAndErasesOnce) {
  // Static because the lambda below captures nothing and can reach only variables of static
  // duration. The loop therefore has to reset the counters for each case.
  static int passes;
  static bool erasedEarly;
  static HWND seen;
  seen = window;
  // Stands in front of the real fit and looks at the window before each pass. A paint pending at
  // that moment can only come from an earlier pass, since the loop validates the window first.
  // What the last pass leaves is checked after the call.
  vwSheetSeams.fitDraftView = [](Sheet* s) {
    ++passes;
    erasedEarly = erasedEarly || pendingPaint(seen);
    vwFitDraftView(s);
  };
  // The box is in sheet units with y up, the target in pixels as left, top, right, bottom. At 96
  // pixels a unit the first case allows min(400 / 96, 300 / 48), about 4.17, and the second
  // min(380 / 7680, 280 / 1920), about 0.05, so both branches of predictedFit are used.
  struct Case {
    double box[4];
    int32_t target[4];
  } cases[] = {
      {{-0.5, -0.25, 0.5, 0.25}, {0, 0, 400, 300}},    // zoom above 1
      {{-40.0, -10.0, 40.0, 10.0}, {10, 10, 390, 290}}, // zoom below 1
  };
  for (const Case& c : cases) {
    // The prediction assumes a start at zoom 1, so the previous case's zoom is undone, without a
    // redraw. Validating the whole window then leaves no old paint to be mistaken for one of this
    // fit's.
    vwSetSheetScale(sheet, 1.0, false, sheet->screenPt, sheet->sheetPt, kSheetNoRedraw);
    ValidateRect(window, nullptr);
    passes = 0;
    erasedEarly = false;
    const double want = predictedFit(c.box[2] - c.box[0], c.box[3] - c.box[1], c.target[2] - c.target[0],
                                     c.target[3] - c.target[1]);
    ASSERT_EQ(vwSheetFitBox(sheet, c.box, c.target), 0);
    EXPECT_EQ(sheet->zoom, want);
    EXPECT_GE(passes, 1);
    EXPECT_LE(passes, 6);
    EXPECT_FALSE(erasedEarly);
    EXPECT_TRUE(pendingPaint(window));
  }
}

// Fitting and the scroll bars recompose the current view's transforms on the
// way to the repaint; the repaint must still draw through the new ones.
TEST_F(Sheets, TheCurrentViewDrawsThroughItsTransformAfterAZoom) {
  View* d = sheet->draftView;
  ASSERT_NE(d, nullptr);
  // Loads the transform for the old zoom, so that the one read at the end can be right only if it
  // was really replaced.
  vwSetCurView(d);
  ASSERT_NE(ctmCurOut(), nullptr);
  ASSERT_EQ(vwSetSheetScale(sheet, 4.0, false, sheet->screenPt, sheet->sheetPt, kSheetNoRedraw), 0);
  // Rebuilding before making the view current is the point: vwSetCurView then finds a view that is
  // already up to date and must still pass its new transform on.
  vwViewUpdateXforms(d);
  vwSetCurView(d);
  EXPECT_EQ(d->worldToScreen[0], 4.0 * resolution());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(ctmCurOut()[i], d->worldToScreen[i]) << i;
}

TEST_F(Sheets, ViewAllOfAnEmptyDocumentFitsThePlotBounds) {
  // The 10 is the inset on each side, so a height of 300 leaves 280. The rounding of the zoom may
  // lose one part in 64, which gives 275.6 at least, and half a pixel is allowed either way.
  ASSERT_EQ(run("10 aViewAllSheet"), 0);
  const double* b = sheet->plotBounds;
  double p[3], q[3];
  const double lo[3] = {b[0], b[1], 0}, hi[3] = {b[2], b[3], 0};
  vectXform3(lo, sheet->toScreen, p);
  vectXform3(hi, sheet->toScreen, q);
  // Centred in the inset area and filling its height to within the rounding.
  EXPECT_NEAR((p[0] + q[0]) / 2, 200, 1);
  EXPECT_NEAR((p[1] + q[1]) / 2, 150, 1);
  EXPECT_LE(std::fabs(p[1] - q[1]), 280.5);
  EXPECT_GE(std::fabs(p[1] - q[1]), 280 * 63.0 / 64.0 - 0.5);
}

TEST_F(Sheets, ScrollPositionsFollowTheFormula) {
  // The wanted values agree with (e - o + E/2) / (W + E), held to 0..1, where e is the box centre,
  // E its size, o the area's start and W its size. The first case gives 250 / 500 = 0.5, the
  // second 50 / 500 = 0.1, the third 2.1 and so 1.
  struct Case {
    double e, E, o, W, want;
  } cases[] = {
      {200, 100, 0, 400, 0.5},       // centred
      {0, 100, 0, 400, 0.1},         // box centre at the area's start
      {1000, 100, 0, 400, 1.0},      // clamped
      {5, 0, 10, 0, 0.0},            // empty area and box: clamped at 0
      {NAN, 100, 0, 400, 0.0},       // not finite
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(vwScrollPosition(c.e, c.E, c.o, c.W), c.want) << c.e;
}

TEST_F(Sheets, ScrollAdjustRunsScrollSheetWithTheDifference) {
  // Replaces the scroll operator with one that stores its three operands in an array, so the test
  // sees what would be scrolled without scrolling. The hook below likewise just keeps the position
  // it is given.
  ASSERT_EQ(run("/aScrollSheet { 3 array astore /scrolled exch def } def /scrolled null def"), 0);
  ASSERT_EQ(run("/aSetScrollHook { /hook exch def } def /hook null def"), 0);
  ASSERT_EQ(run("aSetScrollBars"), 0);
  // The plot bounds centred: position one half, and scrolling to the
  // start moves the box by half the area plus half the box.
  EXPECT_DOUBLE_EQ(real("hook"), 0.5);
  const double r = resolution();
  const double E = 8.5 * r;
  ASSERT_EQ(run("0 0 aScrollAdjust"), 0);
  // Unpacking the array leaves the sheet, dx and dy, with dy on top.
  ASSERT_EQ(feExecute("scrolled aload pop"), 0);
  const int32_t dy = feStackPeek(feOperandStack, 0)->i, dx = feStackPeek(feOperandStack, 1)->i;
  EXPECT_EQ(feStackPeek(feOperandStack, 2)->inst, sheet);
  feStackClear(feOperandStack);
  // Going from position 0.5 to 0 moves the box centre by half of area plus box. At 96 pixels a
  // unit E is 816, so dx is -408 - 200 = -608.
  EXPECT_EQ(dx, static_cast<int32_t>(std::lround(-E / 2 - 200)));
  EXPECT_EQ(dy, 0);
  ASSERT_EQ(run("1 500 aScrollAdjust scrolled aload pop"), 0);
}

// Scrolling moves the pixels already drawn and redraws only what it
// uncovered.
TEST_F(Sheets, ScrollingMovesPixelsAndRepaintsTheStrip) {
  HDC dc = GetDC(window);
  // A mark of 4 by 4 pixels is drawn straight into the window, so it can move only if the scroll
  // copies pixels. No repaint would bring it back.
  RECT dot{100, 100, 104, 104};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &dot, red);
  ReleaseDC(window, dc);
  DeleteObject(red);
  struct Case {
    int32_t dx, dy;
    RECT strip;
  } cases[] = {{10, 0, {0, 0, 10, 300}}, {0, 5, {0, 0, 400, 5}}, {-7, 0, {393, 0, 400, 300}}, {0, -3, {0, 297, 400, 300}}};
  POINT at{100, 100};
  // The moves add up: the mark's corner goes from 100, 100 to 110, 100, then 110, 105, then 103,
  // 105 and ends at 103, 102. The window is validated each time so that the update rectangle is
  // this move's strip alone.
  for (const Case& c : cases) {
    ValidateRect(window, nullptr);
    const int32_t before[2] = {sheet->screenPt[0], sheet->screenPt[1]};
    ASSERT_EQ(run("aCurSheet " + std::to_string(c.dx) + " " + std::to_string(c.dy) + " aScrollSheet"), 0);
    at.x += c.dx, at.y += c.dy;
    dc = GetDC(window);
    EXPECT_EQ(GetPixel(dc, at.x + 1, at.y + 1), RGB(255, 0, 0)) << c.dx << "," << c.dy;
    // Probes a spot of the old mark that the new one does not cover. After the move by -3 the old
    // mark's top row, 105, is still under the new mark (rows 102 to 105), so for negative moves
    // the far edge is taken, here row 108.
    EXPECT_NE(GetPixel(dc, at.x - c.dx + (c.dx < 0 ? 3 : 0), at.y - c.dy + (c.dy < 0 ? 3 : 0)), RGB(255, 0, 0));
    ReleaseDC(window, dc);
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(window, &update, FALSE));
    EXPECT_EQ(update.left, c.strip.left);
    EXPECT_EQ(update.top, c.strip.top);
    EXPECT_EQ(update.right, c.strip.right);
    EXPECT_EQ(update.bottom, c.strip.bottom);
    // The anchor in pixels has to travel with the picture, or the next repaint would draw it in
    // its old place.
    EXPECT_EQ(sheet->screenPt[0], before[0] + c.dx);
    EXPECT_EQ(sheet->screenPt[1], before[1] + c.dy);
  }
  // Only the current sheet scrolls.
  Sheet* other = vwNewSheet(doc, model, HWND{});
  FeObj v;
  feFobMake(&v, other);
  // Pushes the background sheet as the first operand, and the script adds the two distances.
  fePushFree(&feOperandStack, &v);
  EXPECT_EQ(run("1 1 aScrollSheet"), kVwBadObject);
}

TEST_F(Sheets, CopyIntoAnotherDocumentKeepsRolesAndOrder) {
  const double box[4] = {1, 4, 5, 1};
  // New views go to the front of the list, so the order becomes second, placed, draft. The active
  // view is thus the middle one, and its place in the copy shows that roles are matched by
  // position.
  View* placed = vwGetNewView2(model, sheet, box, false);
  View* second = vwGetNewView2(model, sheet, box, false);
  sheet->activeView = placed;
  Doc* other = newDoc();
  newModel(other);
  Sheet* copy = nullptr;
  ASSERT_EQ(vwSheetCopy(sheet, other, &copy), 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->doc, other);
  EXPECT_EQ(copy->viewCount, 3);
  std::vector<const View*> was, now;
  for (const View* v = sheet->views; v; v = v->next) was.push_back(v);
  for (const View* v = copy->views; v; v = v->next) now.push_back(v);
  ASSERT_EQ(now.size(), 3u);
  EXPECT_EQ(was[0], second);
  // The copies must use a model of the document they land in, not the one the source views show.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(now[i]->model, other->models) << i;
  // The draft view stays last, the active one second.
  EXPECT_EQ(copy->draftView, now[2]);
  EXPECT_EQ(copy->activeView, now[1]);
  EXPECT_TRUE(now[2]->flags & kViewDraft);
  EXPECT_EQ(std::string(copy->title, static_cast<size_t>(copy->titleLen)),
            std::string(sheet->title, static_cast<size_t>(sheet->titleLen)));
}

TEST_F(Sheets, SheetTitlesAreNeverRunAsScript) {
  // The operator is replaced by one that only sets a flag, so that if the title below were ever
  // executed the flag would tell.
  ASSERT_EQ(run("/ran false def /aDeleteFile { pop /ran true def } def"), 0);
  Sheet* hostile = vwNewSheet(doc, model, HWND{});
  const char* title = "a) aDeleteFile (";
  ASSERT_EQ(vwSheetSet(hostile, 6, title, static_cast<int32_t>(std::strlen(title))), 0);
  EXPECT_EQ(run("aNextSheet aNextSheet aCreateActiveSheet"), 0);
  // The backslashes make the parentheses part of the string, so this spells the title exactly and
  // finds the sheet by it.
  EXPECT_EQ(run("(a\\) aDeleteFile \\() aSheetWithName pop"), 0);
  EXPECT_EQ(real("ran { 1 } { 0 } ifelse"), 0);
  int32_t count = 0;
  for (const Sheet* s = doc->sheets; s; s = s->next) ++count;
  EXPECT_EQ(count, 3);
}

TEST_F(Sheets, WindowTitleIsTheFileTitleWithTheSheetsWhenSeveral) {
  // The 20 is the length of the path. Only its last component is expected in the window title.
  ASSERT_EQ(vwDocSetTitle(doc, "/tmp/plans/house.kx6", 20), 0);
  char* text = nullptr;
  int32_t n = 0;
  vwWindowTitle(doc, sheet, &text, &n);
  EXPECT_EQ(std::string(text, static_cast<size_t>(n)), "house.kx6");
  // The text belongs to the caller, and it must be freed before the next call puts a new pointer
  // in the same variable.
  uFree(&text);
  vwNewSheet(doc, model, HWND{});
  vwWindowTitle(doc, sheet, &text, &n);
  EXPECT_EQ(std::string(text, static_cast<size_t>(n)),
            "house.kx6 : " + std::string(sheet->title, static_cast<size_t>(sheet->titleLen)));
  uFree(&text);
}

TEST_F(Sheets, OrderAndDeletion) {
  Sheet* b = vwNewSheet(doc, model, HWND{});
  Sheet* c = vwNewSheet(doc, model, HWND{});
  FeObj v;
  feFobMake(&v, c);
  fePushFree(&feOperandStack, &v);
  // A position before the start means first: sheet, b, c becomes c, sheet, b. Position 9 below,
  // past the end, means last and restores the first order.
  ASSERT_EQ(run("-5 aChangeSheetOrder"), 0);
  EXPECT_EQ(doc->sheets, c);
  EXPECT_EQ(c->next, sheet);
  EXPECT_EQ(sheet->next, b);
  feFobMake(&v, c);
  fePushFree(&feOperandStack, &v);
  ASSERT_EQ(run("/order 9 put"), 0);
  EXPECT_EQ(b->next, c);
  Sheet* loose = vwSheetAlloc();
  // The sheet is in no document, so the test takes a reference of its own for vwSheetRelease to
  // drop. Deletion is refused for lack of an owner and leaves the sheet alive until then.
  ++loose->head.ref;
  EXPECT_EQ(vwDeleteSheet(loose), kVwNoOwner);
  vwSheetRelease(loose);
}

}  // namespace

// World points reach the sheet through the current output transform, as the
// pixels they map to given to "aSheetCorners3".
TEST_F(Sheets, ZoomToPointsFitsTheirBoxAsSheetCornersDoes) {
  const double a[3] = {-1, -0.5, 0}, b[3] = {1, 0.5, 0};
  // Both pixels must be taken before anything zooms, because the mapping they come from changes
  // with the zoom.
  int32_t pa[2], pb[2];
  vwPointToPixel(a, pa);
  vwPointToPixel(b, pb);
  const int32_t screen[2] = {sheet->screenPt[0], sheet->screenPt[1]};
  const double at[2] = {sheet->sheetPt[0], sheet->sheetPt[1]};
  char script[128];
  std::snprintf(script, sizeof script, "[%d %d %d %d] [0 0 400 300] aSheetCorners3", pa[0], pa[1], pb[0], pb[1]);
  ASSERT_EQ(run(script), 0);
  const double zoom = sheet->zoom;
  const int32_t corner[2] = {sheet->screenPt[0], sheet->screenPt[1]};
  // Puts back zoom 1 and both anchors, so the second way starts from the same state as the first.
  // Otherwise equal results would prove nothing, and the check that the zoom is not 1 makes sure
  // the first way did something.
  vwSetSheetScale(sheet, 1.0, false, screen, at, kSheetNoRedraw);
  vwSheetZoomToPoints(a, b);
  EXPECT_NE(zoom, 1.0);
  EXPECT_EQ(sheet->zoom, zoom);
  EXPECT_EQ(sheet->screenPt[0], corner[0]);
  EXPECT_EQ(sheet->screenPt[1], corner[1]);
}

// In exclusive-or mode, as feedback draws it, a second mark takes the first away.
TEST_F(Sheets, AMarkedPointFillsItsSquareAndASecondMarkUndoesIt) {
  const double p[3] = {0.25, 0.25, 0};
  int32_t c[2];
  vwPointToPixel(p, c);
  gxMode(kGxXor);
  HDC dc = GetDC(window);
  // Both colours are read before marking. A square of 9 about the centre reaches 4 pixels each
  // way, so the probe at -3, -3 must change and the one at -10 must not.
  const COLORREF centre = GetPixel(dc, c[0], c[1]), outside = GetPixel(dc, c[0] - 10, c[1]);
  vwMarkPoint(p, 9);
  EXPECT_NE(GetPixel(dc, c[0], c[1]), centre) << c[0] << "," << c[1];
  EXPECT_NE(GetPixel(dc, c[0] - 3, c[1] - 3), centre);
  EXPECT_EQ(GetPixel(dc, c[0] - 10, c[1]), outside);
  vwMarkPoint(p, 9);
  EXPECT_EQ(GetPixel(dc, c[0], c[1]), centre);
  ReleaseDC(window, dc);
  // The drawing mode is shared state, so it is put back to plain copying for whatever draws next.
  gxMode(kGxCopy);
}

// The window texts work on window records; here only which sheet is current
// and what the remembered names hold can be seen.
TEST_F(Sheets, SavedSheetsComeBackAndZoomAllHidesThePagesMeanwhile) {
  Sheet* other = vwNewSheet(doc, model, HWND{});
  saveWind();
  setWind(other);
  EXPECT_EQ(vwGetCurSheet(), other);
  // saveWind is expected to have kept the sheet that was current under this script name, so it
  // must run before setWind changes which one is current.
  ASSERT_EQ(feExecute("tempSheet"), 0);
  void* saved = nullptr;
  EXPECT_EQ(feFobConvert(feStackPeek(feOperandStack, 0), "sheet", &saved), 0);
  EXPECT_EQ(saved, sheet);
  feStackClear(feOperandStack);

  // The replacement notes whether pages are shown while the zoom runs. Afterwards the flag as it
  // is now lies on top of the noted one: true again, above false.
  ASSERT_EQ(run("/aZoomAll { /shown aCurDoc /plotshow get def } def aCurDoc /plotshow true put"), 0);
  zoomAll();
  ASSERT_EQ(feExecute("shown aCurDoc /plotshow get"), 0);
  EXPECT_TRUE(feValBool(feStackPeek(feOperandStack, 0)));
  EXPECT_FALSE(feValBool(feStackPeek(feOperandStack, 1)));
  feStackClear(feOperandStack);
  // A failing zoom still gives the pages back.
  ASSERT_EQ(run("/aZoomAll { /shown aCurDoc /plotshow get def nosuchname } def"), 0);
  zoomAll();
  ASSERT_EQ(feExecute("shown aCurDoc /plotshow get"), 0);
  EXPECT_TRUE(feValBool(feStackPeek(feOperandStack, 0)));
  EXPECT_FALSE(feValBool(feStackPeek(feOperandStack, 1)));
  feStackClear(feOperandStack);
}
