// The grid: what it draws (the pen recorded) as the zoom, the alignment
// directions and the work plane change; the built-ins, the attributes and
// the object scripts keep; the grid a new document takes; the snap
// assistant's grid lines.
#include "classes/grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "classes/line.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "model/group.h"
#include "model/vect.h"
#include "tests/view/vwframe_testing.h"
#include "view/docdata.h"
#include "view/vwdraw.h"

namespace {

using namespace vwframe_testing;

// One pen call: a draw (else a move), where it went on the device and in
// the world, and the line font then.
struct PenCall {
  bool line;
  double device[2];
  double world[3];
  int32_t font;
};
// The log shared by the pen hooks and the tests. `draw` empties it before each drawing, so it then
// holds the calls of the latest drawing alone.
std::vector<PenCall> calls;

// Both pen hooks end here with a world point. The current output matrix is read as rows of four,
// m[0..3] for device x and m[4..7] for device y, with the translation last in each row. Without a
// matrix the device point stays (0, 0). The line font is read at the call itself, so it must be
// set before the pen moves.
void record(bool line, const double* p) {
  PenCall c{line, {0, 0}, {p[0], p[1], p[2]}, gxGetLineStyle()};
  if (const double* m = vwGetCurOut()) {
    c.device[0] = m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3];
    c.device[1] = m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7];
  }
  calls.push_back(c);
}

// A stroke with the pen call just before it, which gives its start. That call may be a move or the
// end of an earlier stroke, so a polyline yields chained segments.
struct Segment {
  PenCall from, to;
};

class Grid : public FrameSheet {
 protected:
  void SetUp() override {
    FrameSheet::SetUp();
    gridInit();
    docDataOwners.gridSlice = gridDocEvent;
    docSliceOwners.grid = gridOfDocument;
    vwViewSeams.gridToggle = gridToggleView;
    lineInit();
    ASSERT_EQ(feExecute("/aLineUpdateNameArray { } def"), 0);
    // The fixture's document came before the grid: its slice as a new and
    // current document's.
    slice = docDataOf(doc)->grid;
    gridDocEvent(1, slice);
    gridDocEvent(4, slice);
    view = sheet->draftView;
    vwSetCurView(view);
    calls.clear();
    gridPen.moveTo = [](const double* p) { record(false, p); };
    gridPen.lineTo = [](const double* p) { record(true, p); };
  }
  void TearDown() override {
    // The recorders and any direction callback a test put in are taken out before the grid and the
    // fixture close, so later drawing does not reach this file's functions.
    gridPenReset();
    gridAlignSeamsReset();
    gridReset();
    lineExit();
    FrameSheet::TearDown();
  }

  GxClip clip() {
    GxClip c;
    vwGetViewClip(view, true, &c);
    return c;
  }
  double clipSize() {
    const GxRect r = clip().rect;
    return std::max(r.right - r.left, r.bottom - r.top);
  }
  // Device pixels per inch in the view.
  double scale() {
    // The scale is read from the current output, so the view has to be pushed for the reading and
    // popped again before returning.
    vwPushView(view);
    const double s = vwGetCurOutScale();
    vwPopView();
    return s;
  }
  // Writes the record straight into the slice, without the value checks of `aGridSetParm` and
  // without asking for a refresh. The spacing is narrowed to a float, as the record keeps it.
  void set(double spacing, int32_t ticks) {
    GridRec g = gridLoad(slice);
    g.spacing = static_cast<float>(spacing);
    g.ticks = ticks;
    gridStore(slice, g);
  }
  // The segments drawn in the line font.
  std::vector<Segment> draw(int32_t font) {
    calls.clear();
    gridDraw(view, slice, 0);
    std::vector<Segment> out;
    // A stroke counts only if it and the call before it were made in the same wanted font. The
    // tests read major lines in font 2, minor lines in font 3 and the origin mark in font 0. The
    // loop starts at 1 because a stroke needs a predecessor.
    for (size_t i = 1; i < calls.size(); ++i)
      if (calls[i].line && calls[i - 1].font == font && calls[i].font == font) out.push_back({calls[i - 1], calls[i]});
    return out;
  }
  // Segments by their device direction (the families).
  static std::map<std::pair<int, int>, int> families(const std::vector<Segment>& segments) {
    std::map<std::pair<int, int>, int> out;
    for (const Segment& s : segments) {
      double d[2] = {s.to.device[0] - s.from.device[0], s.to.device[1] - s.from.device[1]};
      const double n = std::hypot(d[0], d[1]);
      // Opposite directions are one family: (-1, 0) is turned to (1, 0), and a vertical stroke is
      // made to point to positive y.
      if (d[0] < 0 || (d[0] == 0 && d[1] < 0)) d[0] = -d[0], d[1] = -d[1];
      // Rounding to thousandths lets nearly parallel strokes share a key, so a diagonal of
      // (0.70711, 0.70711) is counted under (707, 707).
      ++out[{static_cast<int>(std::lround(1000 * d[0] / n)), static_cast<int>(std::lround(1000 * d[1] / n))}];
    }
    return out;
  }
  // Counts moves as well as strokes, unlike `draw`, which returns strokes only.
  int32_t originCalls() {
    int32_t n = 0;
    for (const PenCall& c : calls) n += c.font == 0;
    return n;
  }

  uint8_t* slice = nullptr;
  View* view = nullptr;
};

// ---- Drawing ---------------------------------------------------------------------------

TEST_F(Grid, MinorLinesCloserThan256PixelsAreLeftOut) {
  const double s = scale();
  ASSERT_GT(s, 0);
  // Both ranges of a family must pass, so the clip's larger side decides
  // for every family: 2.56 pixels apart is the densest drawn.
  struct Case {
    double minorPixels;
    bool minorDrawn;
  } const cases[] = {{2.0, false}, {2.5, false}, {2.56 * (1 + 1e-9), true}, {3.0, true}};
  // With four ticks the minor lines stand a quarter of the spacing apart. For 2.0 pixels the major
  // lines are 8 pixels apart, well above the limit, so they are drawn even where the minor ones
  // are left out.
  for (const Case& c : cases) {
    set(4 * c.minorPixels / s, 4);
    const std::vector<Segment> major = draw(2);
    // This second drawing empties the log of the first, so the count of origin calls below is for
    // one drawing and not for two.
    const std::vector<Segment> minor = draw(3);
    EXPECT_FALSE(major.empty()) << c.minorPixels;
    EXPECT_EQ(!minor.empty(), c.minorDrawn) << c.minorPixels;
    EXPECT_EQ(originCalls(), 7) << "the origin mark: two moves and five strokes";
  }
  // One tick: no minor lines at any zoom.
  set(4 * 3.0 / s, 1);
  // The spacing here is 12 pixels, so the major lines still show and the missing minor lines come
  // from the tick count alone.
  EXPECT_TRUE(draw(3).empty());
  EXPECT_FALSE(draw(2).empty());
}

TEST_F(Grid, EachFamilyCrossesTheClipAndStaysWithinItsCount) {
  set(10 / scale(), 1);  // ten pixels apart
  const GxRect r = clip().rect;
  const std::vector<Segment> major = draw(2);
  const auto fam = families(major);
  ASSERT_EQ(fam.size(), 2u) << "along the plane's x and y";
  // The limit is that of the densest family allowed, plus one for the line at the far edge. A clip
  // of 512 pixels would allow 512 / 2.56 + 1 = 201 lines.
  for (const auto& [dir, n] : fam) EXPECT_LE(n, clipSize() / 2.56 + 1);
  for (const Segment& s : major) {
    bool meets = false;
    // Looks at up to 101 evenly spaced points of the segment and stops at the first one inside the
    // clip, which is widened by a pixel on each side for rounding.
    for (int k = 0; k <= 100 && !meets; ++k) {
      const double x = s.from.device[0] + (s.to.device[0] - s.from.device[0]) * k / 100;
      const double y = s.from.device[1] + (s.to.device[1] - s.from.device[1]) * k / 100;
      meets = x >= r.left - 1 && x <= r.right + 1 && y >= r.top - 1 && y <= r.bottom + 1;
    }
    EXPECT_TRUE(meets) << s.from.device[0] << "," << s.from.device[1] << " " << s.to.device[0] << ","
                       << s.to.device[1];
  }
}

// Directions handed out by the test: the plane's x, y, a diagonal, and one
// leaving the plane.
int directionCount = 3;
// Answers -1 once the index reaches `directionCount`, which ends the list. The direction is given
// in plane coordinates and then turned into world coordinates through the current work plane.
// `directionCount` outlives a test, so each user sets it before drawing.
int testDirections(int32_t index, double plane[3], double world[3]) {
  if (index >= directionCount) return -1;
  const double planeDirs[4][3] = {{1, 0, 0}, {0, 1, 0}, {M_SQRT1_2, M_SQRT1_2, 0}, {0, M_SQRT1_2, M_SQRT1_2}};
  vectCopy3(planeDirs[index], plane);
  vwWPXVect(1, plane, nullptr, world);
  return 0;
}

TEST_F(Grid, AlignmentDirectionsInThePlaneAddFamilies) {
  set(10 / scale(), 1);
  gridAlignSeams.getAlignLine = testDirections;
  directionCount = 3;
  // The first two directions coincide with the families the plane always has, so three directions
  // make three families and not five.
  EXPECT_EQ(families(draw(2)).size(), 3u) << "the diagonal adds a family";
  directionCount = 4;
  EXPECT_EQ(families(draw(2)).size(), 3u) << "a direction off the plane adds none";
}

TEST_F(Grid, ATiltedPlaneIsDrawnThroughThePlane) {
  set(10 / scale(), 2);
  // The axes are unit vectors at right angles. Their cross product is (0, -0.479, 0.878), so the
  // check on the normal's y part passes well clear of 0.1.
  const double origin[3] = {0.5, 0.25, 1}, x[3] = {1, 0, 0}, y[3] = {0, std::cos(0.5), std::sin(0.5)};
  WPlane* tilted = vwWPMake("Tilted", 6, 0, origin, x, y);
  ASSERT_NE(tilted, nullptr);
  ASSERT_EQ(vwWPAdd(model, tilted), 1);
  aSetWPlane(tilted);
  double normal[3];
  vwWPVect(2, normal);
  ASSERT_GT(std::fabs(normal[1]), 0.1) << "the plane is tilted";
  const std::vector<Segment> major = draw(2);
  EXPECT_EQ(families(major).size(), 2u);
  EXPECT_FALSE(draw(3).empty());
  // The log is that of the last `draw`, which drew the whole grid whatever font it was asked for,
  // so major and minor lines are both checked here.
  for (const PenCall& c : calls) {
    if (c.font == 0) continue;  // the origin mark stands up along the normal
    double d[3];
    // A point lies in the plane when its offset from the plane's origin is perpendicular to the
    // normal, that is when their dot product is zero.
    vectSub3(c.world, origin, d);
    EXPECT_NEAR(vectDot3(d, normal), 0, 1e-9);
  }
  aSetWPlane(nullptr);
}

TEST_F(Grid, TheViewDrawnEventDrawsTheGridOfShowingViewsOnly) {
  set(10 / scale(), 1);
  calls.clear();
  eventBroadcast(kEvViewDrawn, view);
  EXPECT_TRUE(calls.empty()) << "the view does not show the grid";
  // The flag is set directly because putting the /grid key would draw the grid itself, and the
  // strokes could then not be credited to the event.
  view->flags |= kViewGrid;
  eventBroadcast(kEvViewDrawn, view);
  EXPECT_FALSE(calls.empty());
}

TEST_F(Grid, AViewsGridKeyDrawsAndRefreshes) {
  set(10 / scale(), 1);
  // Pending messages are handled first, so an update region left by the set-up is not taken for
  // the work of the key.
  pump();
  ASSERT_EQ(feExecute("aCurView /grid true put"), 0);
  EXPECT_NE(view->flags & kViewGrid, 0);
  EXPECT_FALSE(calls.empty()) << "drawn when it comes on";
  // With no rectangle and FALSE, `GetUpdateRect` only tells whether an update region is waiting
  // and does not erase. Turning the grid on draws it at once and leaves no region, while turning
  // it off draws nothing and leaves the window to be repainted.
  EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));
  calls.clear();
  ASSERT_EQ(feExecute("aCurView /grid false put"), 0);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(GetUpdateRect(window, nullptr, FALSE)) << "refreshed when it goes";
}

TEST_F(Grid, ANewCurrentPlaneRefreshesTheViewsShowingTheGrid) {
  struct Case {
    bool gridded;
    bool refreshed;
  } const cases[] = {{false, false}, {true, true}};
  int n = 0;
  for (const Case& c : cases) {
    if (c.gridded) view->flags |= kViewGrid;
    else view->flags &= static_cast<uint16_t>(~kViewGrid);
    const double origin[3] = {0, 0, 0}, x[3] = {0, 1, 0}, y[3] = {-1, 0, 0};
    // Each case makes a plane of its own, so setting the key is a real change both times. A
    // distinct title goes with each, "Turned 1" and "Turned 2".
    const std::string title = "Turned " + std::to_string(++n);
    WPlane* p = vwWPMake(title.c_str(), static_cast<int32_t>(title.size()), 0, origin, x, y);
    ASSERT_EQ(vwWPAdd(model, p), 1);
    pump();
    // Clears whatever update region is left, so the one looked for below can only come from
    // setting the work plane.
    ValidateRect(window, nullptr);
    const VwKeyValue kv{kVwKeyWorkPlane, p, 0};
    ASSERT_EQ(vwModelSetKeys(model, {&kv, 1}), 0);
    EXPECT_EQ(GetUpdateRect(window, nullptr, FALSE) != 0, c.refreshed) << c.gridded;
  }
}

// ---- Built-ins and attributes -------------------------------------------------------------

struct Parms {
  // The fields start at -1, which the tests never expect from a current grid, so a value left at
  // -1 shows that `aGridGetParm` did not write it.
  int32_t shown = -1;
  double spacing = -1;
  int32_t ticks = -1;
};
Parms parms() {
  Parms p;
  aGridGetParm(&p.shown, &p.spacing, &p.ticks);
  return p;
}

TEST_F(Grid, SetParmKeepsASpacingThatIsNotFiniteAndPositive) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    double spacing;
    int32_t ticks;
    double spacingAfter;
    int32_t ticksAfter;
  } const cases[] = {
      {0.5, 0, 0.5, 1}, {0, 3, 0.5, 3},   {-1, 2, 0.5, 2},  {nan, 4, 0.5, 4},
      {inf, 5, 0.5, 5}, {-inf, -3, 0.5, 1}, {1e300, 2, 0.5, 2}, {0.25, 8, 0.25, 8},
  };
  // The rows run in order on one grid, so a refused spacing leaves the 0.5 of the first row until
  // the last row sets 0.25. The ticks are still taken when the spacing is refused, and a count
  // below 1 becomes 1. 1e300 is finite as a double but too large for the float in the record, so
  // it is refused like infinity.
  for (const Case& c : cases) {
    ASSERT_EQ(aGridSetParm(1, c.spacing, c.ticks), 0);
    const Parms p = parms();
    EXPECT_EQ(p.shown, 1);
    EXPECT_EQ(p.spacing, c.spacingAfter) << c.spacing;
    EXPECT_EQ(p.ticks, c.ticksAfter) << c.spacing;
  }
}

TEST_F(Grid, TheBuiltInsFromScripts) {
  ASSERT_EQ(feExecute("true 0.5 0 aGridSetParm aGridGetParm"), 0);
  FeObj ticks, spacing, shown;
  // Results come off the stack in reverse, so the ticks, pushed last, are popped first. The 0
  // given for them has been raised to 1.
  fePop(feOperandStack, &ticks);
  fePop(feOperandStack, &spacing);
  fePop(feOperandStack, &shown);
  EXPECT_TRUE(feValBool(&shown));
  EXPECT_EQ(spacing.r, 0.5);
  EXPECT_EQ(ticks.i, 1);
  EXPECT_NE(view->flags & kViewGrid, 0);

  // Toggling off refreshes the view and reports the grid hidden.
  ASSERT_EQ(feExecute("aGridToggle"), 0);
  EXPECT_EQ(parms().shown, 0);
  ASSERT_EQ(feExecute("aGridToggle"), 0);
  EXPECT_EQ(parms().shown, 1);

  // The interface hears of changes in the view it shows.
  ASSERT_EQ(feExecute("/txRuns 0 def /aGridTxUpdate { /txRuns txRuns 1 add store } def"), 0);
  activate(view);
  // The counter is set back to zero after the view is activated, so only an update caused by the
  // toggle is counted.
  ASSERT_EQ(feExecute("/txRuns 0 store aGridToggle txRuns"), 0);
  FeObj runs;
  fePop(feOperandStack, &runs);
  EXPECT_EQ(runs.i, 1);

  // Without a current view the outputs stay as they were.
  vwSetCurView(nullptr);
  EXPECT_EQ(parms().ticks, -1);
  EXPECT_EQ(aGridToggle(), 0);
}

TEST_F(Grid, ANewDocumentTakesTheCurrentGrid) {
  ASSERT_EQ(aGridSetParm(0, 0.5, 2), 0);
  // Taken before the second document exists, so a class defined again for it would show as a
  // higher count.
  const int32_t classes = objClassCount();
  Doc* second = newDoc();
  EXPECT_EQ(objClassCount(), classes) << "the class is defined once, not per document";
  const GridRec g = gridLoad(docDataOf(second)->grid);
  EXPECT_EQ(g.spacing, 0.5f);
  EXPECT_EQ(g.ticks, 2);
  EXPECT_EQ(g.cls, gridClass());
  EXPECT_EQ(gridCurrent(), docDataOf(second)->grid);
  // The first document's grid without one current: the defaults.
  gridReset();
  Doc* third = newDoc();
  const GridRec d = gridLoad(docDataOf(third)->grid);
  EXPECT_EQ(d.spacing, 1.0f);
  EXPECT_EQ(d.ticks, 4);
}

TEST_F(Grid, TheGridObjectFindsItsDocumentAtEachUse) {
  newDoc();
  struct Case {
    const char* script;
    int rc;
    const char* result;  // the top of the stack as text, or null
  } const cases[] = {
      {"/g aCurDoc /grid get def g /spacing get", 0, "1"},
      {"g /nticks get", 0, "4"},
      {"g /spacing 0.25 put g /spacing get", 0, "0.25"},
      {"g /spacing 0 put", FE_RANGECHECK, nullptr},
      {"g /spacing -1 put", FE_RANGECHECK, nullptr},
      {"g /spacing get", 0, "0.25"},
      {"g /nticks 0 put g /nticks get", 0, "1"},
      {"g /nticks 6 put g /nticks get", 0, "6"},
      {"g /nosuch get", FE_UNKNOWNKEY, nullptr},
      {"g /nosuch 1 put", FE_UNKNOWNKEY, nullptr},
      {"g /nticks (x) put", FE_TYPECHECK, nullptr},
      {"aCurDoc aRemoveDoc g /spacing get", kVwNoCurDoc, nullptr},
      {"g /nticks 2 put", kVwNoCurDoc, nullptr},
      {"/g null def", 0, nullptr},
  };
  for (const Case& c : cases) {
    // A failed script can leave operands behind. They are cleared so that the next row cannot read
    // them as its result. The name g, however, lasts from row to row, and the rows depend on their
    // order.
    feStackClear(feOperandStack);
    EXPECT_EQ(feExecute(c.script), c.rc) << c.script;
    if (!c.result) continue;
    FeObj top;
    ASSERT_GT(feStackDepth(feOperandStack), 0) << c.script;
    fePop(feOperandStack, &top);
    // The number may be an integer or a real, and each kind is held in its own field of the
    // object.
    const double v = feIs(&top, FeType::Int) ? top.i : top.r;
    EXPECT_EQ(v, std::stod(c.result)) << c.script;
  }
  feStackClear(feOperandStack);
  FeObj out;
  EXPECT_EQ(gridOfDoc(nullptr, &out), kVwNoCurDoc);
  DocData stranger{};
  // A record on the stack whose id matches no live document. It must give a different error from
  // the null pointer above.
  stranger.docId = 0x7F00007F;
  EXPECT_EQ(gridOfDoc(&stranger, &out), kVwBadObject) << "not a live drawing record";
}

TEST_F(Grid, AChangedValueRefreshesTheGriddedViewsFirst) {
  set(0.5, 2);
  view->flags |= kViewGrid;
  pump();
  ASSERT_EQ(feExecute("/g aCurDoc /grid get def g /spacing 0.5 put"), 0);
  EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE)) << "an unchanged value changes nothing";
  ASSERT_EQ(feExecute("g /spacing 0.75 put /g null def"), 0);
  EXPECT_TRUE(GetUpdateRect(window, nullptr, FALSE));
  EXPECT_EQ(gridLoad(slice).spacing, 0.75f);
}

// ---- The snap assistant's lines ---------------------------------------------------------------

TEST_F(Grid, MakeLinesGivesOneLineADirectionThroughTheNearestFamilyLine) {
  set(1, 4);  // a step of 0.25
  const double s = scale();
  vwPushView(view);
  const double* m = vwGetCurOut();
  // The device point of the world point (0.3, 0.55).
  const double w[3] = {0.3, 0.55, 0};
  // The terms m[2] and m[6], which multiply z, are left out because the point has z = 0.
  const double device[2] = {m[0] * w[0] + m[1] * w[1] + m[3], m[4] * w[0] + m[5] * w[1] + m[7]};
  vwPopView();
  ASSERT_GT(s, 0);

  EXPECT_EQ(gridMakeLines(device), nullptr) << "the view does not show the grid";
  view->flags |= kViewGrid;
  Group* lines = gridMakeLines(device);
  ASSERT_NE(lines, nullptr);
  std::vector<std::vector<double>> got;
  grpForEach(lines, [&](GObj* o) {
    double a[3], b[3];
    EXPECT_EQ(lineGetEnds(o, a, b), 0);
    got.push_back({a[0], a[1], b[0], b[1]});
    return 0;
  });
  // The group belongs to the caller. The line ends were copied into `got` first, so nothing read
  // below depends on it.
  grpFree(lines);
  ASSERT_EQ(got.size(), 2u);
  // Along x through y = 0.5, from 0.3 - 0.25 to 0.3 + 0.25; along y through
  // x = 0.25, centred on 0.55.
  const std::vector<std::vector<double>> want = {{0.05, 0.5, 0.55, 0.5}, {0.25, 0.3, 0.25, 0.8}};
  // The point is at 0.3 / 0.25 = 1.2 steps in x and 0.55 / 0.25 = 2.2 steps in y. These round to 1
  // and 2, which gives the lines x = 0.25 and y = 0.5.
  for (size_t i = 0; i < want.size(); ++i)
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(got[i][k], want[i][k], 1e-6) << i << " " << k;

  gridReset();
  EXPECT_EQ(gridMakeLines(device), nullptr) << "no current grid";
  // Makes the grid current again, so the null below is due to the missing view alone.
  gridDocEvent(4, slice);
  vwSetCurView(nullptr);
  EXPECT_EQ(gridMakeLines(device), nullptr) << "no current view";
}

}  // namespace
