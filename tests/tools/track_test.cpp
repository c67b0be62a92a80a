// Current objects, last points, the line tool and the line's tracking step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/translate.h"
#include "classes/linetool.h"
#include "model/layer.h"
#include "model/tbl.h"
#include "tests/tools/tools_testing.h"
#include "view/undo.h"
#include "model/docvar.h"
#include "model/stream.h"
#include "view/doc.h"
#include "view/vwdraw.h"
#include "fe/api.h"
#include "view/wplane.h"
#include "view/vwsheet.h"
#include "platform/src/gdi_entry.h"
#include "platform/src/surface.h"

#include <unistd.h>
#include <filesystem>

namespace {

using tools_testing::Tools;

// Drives the drawing built-ins by script and checks what they leave in the model's variables: the
// current objects, the last points and the current point. Tests of the mouse tool queue the held
// button's path before running aLineTrack, which consumes it. Others call the line class's
// tracking method directly with a record of points, where step 0 makes the line and later steps
// work on the same one. The rest follow those results through undo and redo, a preferences stream
// and the drawn pixels. Coordinates are compared within 1e-9.
void expectPoint(const double* p, double x, double y, double z) {
  EXPECT_NEAR(p[0], x, 1e-9);
  EXPECT_NEAR(p[1], y, 1e-9);
  EXPECT_NEAR(p[2], z, 1e-9);
}

// Points, deltas and polar steps are given on the work plane, wherever it
// lies: the expected ends are plane coordinates.
TEST_F(Tools, AddLineByTypeFromTheCurrentPoint) {
  // The first operand chooses how the end is read, from a start at (1, 1, 0): 0 takes it as a
  // point, 1 adds it, giving (3, 1.5), and 2 reads a distance and a fraction of a full turn, so 2
  // at 0.25 goes straight up to (1, 3).
  struct Case {
    const char* script;
    double x, y, z;
  } cases[] = {
      {"0 [4 5 0] aAddLine", 4, 5, 0},
      {"1 [2 0.5 0] aAddLine", 3, 1.5, 0},
      {"2 [2 0.25 0] aAddLine", 1, 3, 0},
  };
  // An origin and two axes. On the turned plane the end (4, 5, 0) lies at (10, 20, 5) + 4 * (0, 1,
  // 0) + 5 * (-1, 0, 0) = (5, 24, 5).
  struct Plane {
    const char* name;
    double origin[3], x[3], y[3];
  } planes[] = {
      {"kxAtTheOrigin", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
      {"kxMoved", {10, 20, 5}, {1, 0, 0}, {0, 1, 0}},
      {"kxMovedAndTurned", {10, 20, 5}, {0, 1, 0}, {-1, 0, 0}},
  };
  vwWPlaneConnectSeams();
  WPlane* before = vwCurWPlane();
  for (const Plane& pl : planes) {
    WPlane* plane = vwWPMake(pl.name, static_cast<int32_t>(std::strlen(pl.name)), 0, pl.origin, pl.x, pl.y);
    ASSERT_NE(plane, nullptr);
    ASSERT_EQ(vwWPAdd(m, plane), 1);
    aSetWPlane(plane);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(pl.name) + ": " + c.script);
      // aNewCurrent empties the list left by the case before, so the start point is object 0 and
      // the line object 1.
      ASSERT_EQ(run("aNewCurrent [1 1 0] aAddStartPoint"), 0);
      ASSERT_EQ(run(c.script), 0);
      ASSERT_EQ(vars()->curCount, 2);
      GObj* line = vars()->curObjs[1];
      double p0[3], p1[3], start[3] = {1, 1, 0}, end[3] = {c.x, c.y, c.z};
      // Converted in place from plane to model coordinates, because the line's ends and curPt are
      // compared in the model's.
      vwWPXVect(0, start, plane, start);
      vwWPXVect(0, end, plane, end);
      ASSERT_EQ(lineGetEnds(line, p0, p1), 0);
      expectPoint(p0, start[0], start[1], start[2]);
      expectPoint(p1, end[0], end[1], end[2]);
      expectPoint(vars()->curPt, end[0], end[1], end[2]);
      EXPECT_TRUE(line->flags & kGobjCurObj);
    }
  }
  aSetWPlane(before);
  feApiSeamsReset();
}

TEST_F(Tools, AddLineWithoutLastPoints) {
  // A vector or polar end needs a point to start from.
  ASSERT_EQ(run("aNewCurrent 1 [1 0 0] aAddLine 2 [1 0 0] aAddLine aPointCount"), 0);
  EXPECT_EQ(popReal(), 0);
  // An absolute end needs no start, so it is taken and becomes the one last point.
  ASSERT_EQ(run("0 [2 3 0] aAddLine aPointCount"), 0);
  EXPECT_EQ(popReal(), 1);
  expectPoint(vars()->curPt, 2, 3, 0);
}

TEST_F(Tools, TheSeventeenthCurrentObjectDropsTheOldest) {
  ASSERT_EQ(run("[0 0 0] aAddStartPoint"), 0);
  GObj* first = vars()->curObjs[0];
  // The list lets go of this object below, so a reference of the test's own keeps its flags
  // readable.
  objRef(first);
  // Each step goes one unit along x. The start and sixteen lines make seventeen objects, and
  // likewise seventeen points, one more than either list holds.
  for (int i = 1; i <= 16; ++i) ASSERT_EQ(run("2 [1 0 0] aAddLine"), 0) << i;
  EXPECT_EQ(vars()->curCount, 16);
  EXPECT_EQ(vars()->lastCount, 16);
  EXPECT_FALSE(first->flags & kGobjCurObj);
  EXPECT_NE(vars()->curObjs[0], first);
  // The last points keep the sixteen newest ends: 1 .. 16.
  expectPoint(vars()->lastPts[0], 1, 0, 0);
  expectPoint(vars()->lastPts[15], 16, 0, 0);
  objDeRefT(&first);
}

TEST_F(Tools, LastPointsByIndex) {
  ASSERT_EQ(run("[0 0 0] aAddStartPoint"), 0);
  // Leaves sixteen points whose x equals their index, so the x that comes back names the entry
  // chosen. Indexes wrap in both directions: 17 gives 17 - 16 = 1, and -17 gives -17 + 32 = 15.
  for (int i = 1; i < 16; ++i) ASSERT_EQ(run("2 [1 0 0] aAddLine"), 0);
  struct Case {
    const char* script;
    double x;
  } cases[] = {
      {"17 aIndexPoint", 1}, {"0 aIndexPoint", 0}, {"-1 aIndexPoint", 15}, {"aCurPoint", 15}, {"aStartPoint", 0},
      {"-17 aIndexPoint", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // aload spreads the array over the stack and pop drops the array itself, which leaves z on
    // top; z and y are discarded to reach x.
    ASSERT_EQ(run(std::string(c.script) + " aload pop"), 0);
    popReal();
    popReal();
    EXPECT_EQ(popReal(), c.x);
  }
  ASSERT_EQ(run("aNewCurrent"), 0);
  EXPECT_EQ(run("aCurPoint"), errNoPoint);
  // With no current sheet or model, asking for a point is an error, while counting the points
  // still answers 0 and tracking a line reports the missing document.
  vwSetCurSheet(nullptr);
  vwForgetCurModel();
  EXPECT_EQ(run("aCurPoint"), errNoSheet);
  ASSERT_EQ(run("aPointCount"), 0);
  EXPECT_EQ(popReal(), 0);
  EXPECT_EQ(run("[100 100] 10 aLineTrack"), errNoDoc);
}

TEST_F(Tools, LineTrackDrawsAFreeLineAndChainsFromItsEnd) {
  ASSERT_EQ(run("aNewCurrent"), 0);
  // The path must be queued before the script runs, because aLineTrack follows the button until it
  // comes up after the last pixel.
  queue({POINT{100, 100}, POINT{150, 100}, POINT{200, 100}});
  ASSERT_EQ(run("[100 100] 10 aLineTrack"), 0);
  ASSERT_EQ(vars()->curCount, 1);
  GObj* first = vars()->curObjs[0];
  double a0[3], a1[3];
  ASSERT_EQ(lineGetEnds(first, a0, a1), 0);
  EXPECT_GT(std::fabs(a1[0] - a0[0]), 0);
  EXPECT_TRUE(first->flags & kGobjInSieve);
  EXPECT_EQ(count(), 0);  // the buffer is emptied
  // The next line starts at the end of the first.
  queue({POINT{200, 150}, POINT{200, 160}});
  ASSERT_EQ(run("[200 150] 10 aLineTrack"), 0);
  ASSERT_EQ(vars()->curCount, 2);
  double b0[3], b1[3];
  ASSERT_EQ(lineGetEnds(vars()->curObjs[1], b0, b1), 0);
  // The second drag was pressed at pixel (200, 150), yet its line begins at the first line's end:
  // the press does not set the start once there is a current point.
  expectPoint(b0, a1[0], a1[1], a1[2]);
  expectPoint(vars()->curPt, b1[0], b1[1], b1[2]);
}

TEST_F(Tools, CmdEndRebuildsTheLastPointsAndClearsTheChangedBit) {
  ASSERT_EQ(run("[0 0 0] aAddStartPoint 0 [2 0 0] aAddLine"), 0);
  GObj* line = vars()->curObjs[1];
  // Set by hand so that aCmdEnd surely has a bit to clear.
  vars()->flags |= kModelVarsChanged;
  ASSERT_EQ(run("aCmdEnd"), 0);
  EXPECT_FALSE(vars()->flags & kModelVarsChanged);
  // Each object's two ends, oldest first.
  ASSERT_EQ(vars()->lastCount, 4);
  expectPoint(vars()->lastPts[2], 0, 0, 0);
  expectPoint(vars()->lastPts[3], 2, 0, 0);
  expectPoint(vars()->endPt, 2, 0, 0);
  EXPECT_EQ(curObjRemove(line), 0);
  // The line has already left the list, so a second removal answers -1; the first one set the
  // changed bit again.
  EXPECT_EQ(curObjRemove(line), -1);
  EXPECT_TRUE(vars()->flags & kModelVarsChanged);
}

TEST_F(Tools, MidPointModeTracksFromTheMiddle) {
  ASSERT_EQ(run("aSetMidPointMode"), 0);
  IePoint b[2] = {};
  vectSet3(b[1].point, 1, 0, 0);
  // Two points and no previous cursor point. The first, left at zero, is the middle and the second
  // one end, so the line runs from -1 to 1 while the length noted is the half, 1.
  IeTrackRec rec{2, b, nullptr, snapState()};
  GObj* made = nullptr;
  objMeth(lineClass(), objmTrack, nullptr, 0, reinterpret_cast<intptr_t>(&rec), reinterpret_cast<intptr_t>(&made));
  ASSERT_NE(keep(made), nullptr);
  double p0[3], p1[3];
  ASSERT_EQ(lineGetEnds(made, p0, p1), 0);
  expectPoint(p0, -1, 0, 0);
  expectPoint(p1, 1, 0, 0);
  EXPECT_EQ(lineOf(made)->midPoint, 1);
  EXPECT_EQ(ieLast().length, 1);
  // fb is defined first so that store finds it and the value outlives the procedure. The procedure
  // drops the top operand and keeps the array beneath it.
  ASSERT_EQ(run("/fb null def /aFeedbackSetup { pop /fb exch store } def"), 0);
  objSend(made, objmFeedbackSetup);
  ASSERT_EQ(run("fb aload pop"), 0);
  std::vector<double> got(8);
  // Values come off the stack last first, so the vector is filled from its end. The array begins
  // with the middle point, not with the line's start at -1.
  for (int k = 7; k >= 0; --k) got[static_cast<size_t>(k)] = popReal();
  EXPECT_EQ(got, (std::vector<double>{0, 0, 0, 1, 0, 0, 1, 0}));
  ASSERT_EQ(run("aClrMidPointMode"), 0);
}

TEST_F(Tools, ASecondPointOnThePreviousCursorPointChangesNothing) {
  IePoint b[2] = {};
  vectSet3(b[1].point, 1, 0, 0);
  GObj* made = nullptr;
  IeTrackRec rec{2, b, nullptr, snapState()};
  objMeth(lineClass(), objmTrack, nullptr, 0, reinterpret_cast<intptr_t>(&rec), reinterpret_cast<intptr_t>(&made));
  keep(made);
  // A copy, not a pointer into b, so that writing b[1] again cannot change what the next step
  // compares with.
  const IePoint previous = b[1];
  vectSet3(b[1].point, 1, 0, 0);
  IeTrackRec again{2, b, &previous, snapState()};
  GObj* before = made;
  objMeth(lineClass(), objmTrack, nullptr, 1, reinterpret_cast<intptr_t>(&again), reinterpret_cast<intptr_t>(&made));
  EXPECT_EQ(made, before);
  double p0[3], p1[3];
  lineGetEnds(made, p0, p1);
  expectPoint(p1, 1, 0, 0);
}

TEST_F(Tools, ConstructionLinesForEveryOffsetAndAngle) {
  // The layer has to exist before the lines are made, and it is looked up below by its translated
  // name.
  layer("Construction");
  ASSERT_EQ(run("[0 0 0] [0 1] [0 0.125 0.25] null aConstrMake2"), 0);
  FeObj g;
  fePopOpStack(&g);
  Group* group = nullptr;
  ASSERT_EQ(feFobConvert(&g, "group", reinterpret_cast<void**>(&group)), 0);
  int n = 0;
  int32_t construction = -1;
  const char* name = nullptr;
  translate(0, "Construction", &name);
  ASSERT_EQ(tblName2Num(layerCurTable(), name, static_cast<int32_t>(std::strlen(name)), 0, &construction), 0);
  grpForEach(group, [&](GObj* l) {
    ++n;
    EXPECT_EQ(l->style & 0x1F, 1);
    EXPECT_EQ(l->layer, construction);
    return 0;
  });
  // Two offsets times three angles make six lines.
  EXPECT_EQ(n, 6);
  feFree(&g);
}

}  // namespace

namespace {

// Undo replays the entries newest first: the current-object entry goes, then
// the stored line.
TEST_F(Tools, UndoAfterLineTrackRemovesTheLineAndItsEntry) {
  undoOn("tools-undo");
  ASSERT_EQ(run("aUndoStart"), 0);
  queue({POINT{100, 100}, POINT{150, 100}, POINT{200, 100}});
  ASSERT_EQ(run("[100 100] 10 aLineTrack"), 0);
  ASSERT_EQ(vars()->curCount, 1);
  GObj* line = vars()->curObjs[0];
  // After the undo the line is in neither the list nor the sieve; this reference keeps it readable
  // until the redo.
  objRef(line);
  ASSERT_TRUE(line->flags & kGobjInSieve);
  // The second aUndoStart begins a command for the undo itself, so aUndo takes back the tracked
  // line's command as a whole.
  ASSERT_EQ(run("aUndoStart aUndo"), 0);
  EXPECT_EQ(vars()->curCount, 0);
  EXPECT_FALSE(line->flags & kGobjInSieve);
  EXPECT_FALSE(line->flags & kGobjCurObj);
  // Redo brings both back.
  ASSERT_EQ(run("aRedo"), 0);
  EXPECT_EQ(vars()->curCount, 1);
  EXPECT_TRUE(line->flags & kGobjInSieve);
  objDeRefT(&line);
  undoOff();
}

// A line made in one command is still queued for drawing when the next
// command edits it: the edit is undone all the same.
TEST_F(Tools, AnEditOfALineStillQueuedForDrawingIsUndone) {
  undoOn("tools-undo-queued");
  ASSERT_EQ(run("aUndoStart aNewCurrent [0 0 0] aAddStartPoint 0 [4 0 0] aAddLine"), 0);
  ASSERT_EQ(vars()->curCount, 2);
  GObj* line = vars()->curObjs[1];
  objRef(line);
  // The case depends on this bit: nothing may repaint between the two commands, or the line would
  // no longer be queued when it is edited.
  ASSERT_TRUE(line->flags & kGobjDamagePending);
  ASSERT_EQ(run("aUndoStart"), 0);
  FeObj key, value;
  feMakeNameX(&key, "pt1");
  const double moved[3] = {0, 4, 0};
  feMakeRealArray(&value, moved, 3);
  ASSERT_EQ(objAttrPut(line, &key, &value), 0);
  feFree(&value);
  double p0[3], p1[3];
  ASSERT_EQ(lineGetEnds(line, p0, p1), 0);
  expectPoint(p1, 0, 4, 0);
  // Only the edit's command is taken back. The line, made in the command before, stays and gets
  // its old end (4, 0, 0).
  ASSERT_EQ(run("aUndoStart aUndo"), 0);
  ASSERT_EQ(lineGetEnds(line, p0, p1), 0);
  expectPoint(p1, 4, 0, 0);
  objDeRefT(&line);
  undoOff();
}

}  // namespace

namespace {

// The line preferences travel with documents; only a preferences read that
// the lock hook left alone applies them.
TEST_F(Tools, LinePreferencesApplyOnlyFromAnUnlockedPreferencesRead) {
  const char* names[] = {"$LINEPHASESCALING", "$PENARROWHEAD", "$PENARROWSIZE", "$PENARROWHEIGHT", "$PENARROWIDTH"};
  const std::string path = std::filesystem::temp_directory_path().string() + "/tools-prefs-" + std::to_string(::getpid());
  ASSERT_EQ(run("/aArrowHeadNo 3 def /aArrowPt 0.25 def /aArrowHeight 0.5 def /aArrowWidth 0.75 def "
                "/aSetArrowHead { /applied exch def } def aLnfontPhaseScalingOn"),
            0);
  IOStream* s = nullptr;
  ASSERT_EQ(ioOpen(&s, path.c_str(), static_cast<int32_t>(path.size()), kIoWrite | kIoRaw, 6, nullptr), 0);
  // The same handler writes or reads according to how the stream was opened. Values lie one after
  // another, so the reading loop must go through the names in this same order.
  for (const char* n : names) ASSERT_EQ(docVarFind(n)(n, nullptr, s), 0) << n;
  ASSERT_EQ(ioClose(s), 0);
  struct Case {
    uint32_t flags;
    bool applied;
  };
  for (const Case& c : {Case{0, false}, Case{kDocOpenPrefs | kIoLocked, false}, Case{kDocOpenPrefs, true}}) {
    SCOPED_TRACE(c.flags);
    // Puts every setting to a value different from the one stored, so a read that applies nothing
    // shows up as 0, with applied still at -1.
    ASSERT_EQ(run("/aArrowHeadNo 0 store /aArrowPt 0 store /aArrowHeight 0 store /aArrowWidth 0 store "
                  "/applied -1 def aLnfontPhaseScalingOff"),
              0);
    ASSERT_EQ(ioOpen(&s, path.c_str(), static_cast<int32_t>(path.size()), kIoRead | kIoRaw, 0, nullptr), 0);
    s->flags |= c.flags;
    ASSERT_TRUE(ioSeek(s, 64));
    // Each handler answers 0 in all three cases; whether the value took effect shows only in the
    // settings checked below.
    for (const char* n : names) ASSERT_EQ(docVarFind(n)(n, nullptr, s), 0) << n;
    ioClose(s);
    EXPECT_EQ(lineGetPhaseScaling(), c.applied ? 1 : 0);
    ASSERT_EQ(run("aArrowHeadNo applied aArrowPt aArrowHeight aArrowWidth"), 0);
    const std::vector<double> want =
        c.applied ? std::vector<double>{3, 3, 0.25, 0.5, 0.75} : std::vector<double>{0, -1, 0, 0, 0};
    // Takes everything off the operand stack, inserting at the front to restore the order pushed.
    // When applied, the second number is 3, the arrowhead passed to aSetArrowHead.
    std::vector<double> got;
    while (feOperandStack->top >= 0) got.insert(got.begin(), popReal());
    EXPECT_EQ(got, want);
  }
  std::filesystem::remove(path);
}

// The tracking step draws its feedback in exclusive-or mode: the first
// point's marker, then the line; the redraw step takes the marker away and
// the line drawn once more takes itself away.
TEST_F(Tools, TrackingFeedbackDrawnTwiceRestoresTheStore) {
  gxtest::MemDc mem(160, 120);
  gxtest::PortOn port(mem.dc);
  const gxtest::StateKept kept;
  vwSetCurOut(const_cast<double*>(vwdraw_testing::kSceneXform));
  gxMode(kGxXor);
  const std::vector<uint32_t> before = gxtest::snapshot(mem);
  IePoint b[2] = {};
  vectSet3(b[0].point, 2, 2, 0);
  vectSet3(b[1].point, 12, 9, 0);
  GObj* made = nullptr;
  // Both records share the points in b and differ in their count, which decides whether a step
  // sees the first point alone or the whole line.
  IeTrackRec one{1, b, nullptr, snapState()}, two{2, b, nullptr, snapState()};
  auto send = [&](int32_t step, IeTrackRec& rec) {
    objMeth(lineClass(), objmTrack, nullptr, step, reinterpret_cast<intptr_t>(&rec),
            reinterpret_cast<intptr_t>(&made));
  };
  send(0, one);
  EXPECT_NE(gxtest::snapshot(mem), before);
  send(0, two);
  ASSERT_NE(keep(made), nullptr);
  // Step 2 takes off the marker that the one-point step drew. That leaves just the line, which
  // objDraw, still in exclusive-or mode, then cancels.
  send(2, two);
  objDraw(made);
  EXPECT_EQ(gxtest::snapshot(mem), before);
}

}  // namespace

namespace {

// A repaint of a sheet of two views wipes the current point's marker and
// draws it again in its view, whichever view is drawn last; a hide then
// takes it off instead of drawing it back.
TEST_F(Tools, TheMarkerComesBackAfterARepaintWhicheverViewIsDrawnLast) {
  trackRegisterEnums();
  const double box[4] = {0.5, -0.5, 2.5, -1.8};  // over the current point
  View* second = vwGetNewView2(m, s, box, false);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(s->views, second);  // the newest view is drawn last
  HWND window = windows.back();
  // Painting the window white first removes old pixels, so a marker seen afterwards was drawn by
  // the repaint and not left over.
  auto repaint = [&] {
    HDC dc = GetDC(window);
    const RECT all{0, 0, 300, 200};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(window, dc);
    vwRedrawSheet(s);
  };
  auto pixels = [&] {
    const platform::gdi::Surface* store = platform::gdi::windowStore(window);
    return store && store->pixels
               ? std::vector<uint32_t>(store->pixels, store->pixels + static_cast<size_t>(store->stride) * store->height)
               : std::vector<uint32_t>{};
  };
  for (View* shownIn : {s->draftView, second}) {
    SCOPED_TRACE(shownIn == second ? "in the view drawn last" : "in the view drawn first");
    // Chosen before the marker is set, since the marker belongs to the view that is current then.
    vwSetCurView(shownIn);
    repaint();
    const std::vector<uint32_t> plain = pixels();
    ASSERT_FALSE(plain.empty());
    const double at[3] = {1, -1, 0};
    curPtMarkSet(1, at);
    const std::vector<uint32_t> marked = pixels();
    ASSERT_NE(marked, plain);
    repaint();
    EXPECT_EQ(pixels(), marked);
    curPtMarkSet(0, nullptr);
    // Hiding inverts the marker's pixels once more, so this matches only if the repaint left the
    // marker drawn exactly once.
    EXPECT_EQ(pixels(), plain);
  }
}

}  // namespace

namespace {

// Without a hover point the first click of a command places a point on
// ".temp"; a negative mode puts its line there too.
TEST_F(Tools, StartPointsAndNegativeModesGoOnTheTemporaryLayer) {
  const int32_t temp = layer(".temp");
  ASSERT_EQ(run("aNewCurrent"), 0);
  // Press and release on the same pixel: without any movement the tool places a point and no line.
  queue({POINT{100, 100}, POINT{100, 100}});
  ASSERT_EQ(run("[100 100] 0 aLineTrack"), 0);
  ASSERT_EQ(vars()->curCount, 1);
  EXPECT_EQ(vars()->curObjs[0]->head.cls, pointClass());
  EXPECT_EQ(vars()->curObjs[0]->layer, temp);
  queue({POINT{120, 100}, POINT{160, 100}});
  ASSERT_EQ(run("[120 100] -1 aLineTrack"), 0);
  ASSERT_EQ(vars()->curCount, 2);
  EXPECT_NE(lineOf(vars()->curObjs[1]), nullptr);
  EXPECT_EQ(vars()->curObjs[1]->layer, temp);
  // Popping the newest deletes it from ".temp".
  EXPECT_EQ(curObjPop(), nullptr);
  EXPECT_EQ(vars()->curCount, 1);
}

}  // namespace
