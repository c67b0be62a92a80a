// The solver's diagnostics: printouts, the trace destination, node checks,
// descriptions, and the highlights of groups and conflicts.
#include "dimension/pardebug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/log.h"
#include "fe/obj.h"
#include "tests/dimension/par_objects.h"
#include "view/vwobj.h"

namespace {

using namespace par_testing;

// What the diagnostics write through the front end's output, and below it what goes to the log.
// Both are at file scope because the lambdas that fill them capture nothing.
std::string console;
std::string logged;

class Debug : public Rigid {
 protected:
  void SetUp() override {
    Rigid::SetUp();
    console.clear();
    logged.clear();
    // The writer is saved before it is replaced, since TearDown puts back this one and not a
    // default.
    write = feSeams.write;
    feSeams.write = [](const char* text, int32_t n) { console.append(text, static_cast<size_t>(n)); };
    logSeams.consoleWrite = [](const char* text, int32_t n) {
      logged.append(text, static_cast<size_t>(n));
      return true;
    };
    parDebugInit();
    // Cleared a second time so that nothing parDebugInit may log shows up in a test's comparison.
    logged.clear();
  }
  void TearDown() override {
    // Trace and debugging flag are global and would carry over into the next test. They are turned
    // off while the capture is still in place, because turning the trace off itself writes a line.
    opParTrace({"", 0});
    opParDebug(0);
    parDebugClose();
    vwRedrawsClear();
    logSeamsReset();
    feSeams.write = write;
    Rigid::TearDown();
  }

  // The rectangle of the builder's tests, its width and height dimensioned,
  // and a diagonal of 10 it cannot have.
  void rectangleWithAConflict() {
    Sketch s{{{0, 0}, {4, 0}, {4, 2}, {0, 2}},
             {{Pt2{0, 0}, Pt2{4, 0}}, {Pt2{4, 0}, Pt2{4, 2}}, {Pt2{4, 2}, Pt2{0, 2}}, {Pt2{0, 2}, Pt2{0, 0}}},
             {},
             {{kParDimHorizontal, 4.5, {Pt2{2, -1}, {0, 0}, {4, 0}, {}, {}}},
              {kParDimVertical, 2.5, {Pt2{5, 1}, {4, 0}, {4, 2}, {}, {}}}}};
    ASSERT_EQ(build(s), 0);
    // With sides of 4.5 and 2.5 the diagonal is about 5.15, so a length of 10 must break one of
    // the dimensions.
    const ParValueRef ten = val(10);
    ASSERT_EQ(parAddCons(parFindPoint(Pt2{0, 2}.data()), parFindPoint(Pt2{4, 0}.data()), kParPointDist, &ten, 1,
                         nullptr),
              kParAdded);
    parPresolve(record, this);
  }

  // Runs an operator that must answer 0 and returns just what it wrote, without anything left from
  // earlier calls.
  std::string run(int (*op)()) {
    console.clear();
    EXPECT_EQ(op(), 0);
    return console;
  }

  void (*write)(const char*, int32_t) = nullptr;
};

TEST_F(Debug, AnEmptyStorePrintsTheHeadingsOnly) {
  EXPECT_EQ(run(opPrintNodes), "Points\nLines\nCircles\n");
  EXPECT_EQ(run(opCheckNodes), "");
}

TEST_F(Debug, PrintsReadOnlyTheirOwnKind) {
  const ParHandle p = parPointAt(Pt2{1, 2}.data(), nullptr);
  const ParHandle l = parLineMake(Pt2{0, 0}.data(), Pt2{0, 3}.data(), false);
  const ParHandle k = parCircleMake(Pt2{5, 5}.data(), 2, 0, 1);
  double x = 0, y = 0, z = 0;
  EXPECT_EQ(opPrintPt(p, &x, &y), 0);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 2);
  EXPECT_EQ(opPrintLn(l, &x, &y, &z), 0);
  EXPECT_EQ(opPrintCr(k, &x, &y, &z), 0);
  EXPECT_EQ(z, 2);
  // A point's record is shorter than a circle's: no reading past it.
  EXPECT_EQ(opPrintCr(p, &x, &y, &z), 1);
  EXPECT_EQ(opPrintLn(p, &x, &y, &z), 1);
  EXPECT_EQ(opPrintPt(k, &x, &y), 1);
  // A handle that was not given out and the null handle are refused with 1, like a node of the
  // wrong kind.
  EXPECT_EQ(opPrintPt(9999, &x, &y), 1);
  EXPECT_EQ(opPrintPt(0, &x, &y), 1);
}

TEST_F(Debug, DescriptionsFillTheirTemplates) {
  const ParHandle p = parPointAt(Pt2{0, 0}.data(), nullptr);
  const ParHandle q = parPointAt(Pt2{3, 0}.data(), nullptr);
  const ParHandle l = parLineMake(Pt2{0, 5}.data(), Pt2{3, 5}.data(), false);
  const ParHandle m = parLineMake(Pt2{0, 7}.data(), Pt2{3, 9}.data(), false);
  const ParHandle k = parCircleMake(Pt2{9, 9}.data(), 2, 0, 1);
  const ParHandle k2 = parCircleMake(Pt2{-9, 9}.data(), 2, 0, 1);
  // Adds a constraint between two nodes, with 0 as the second for a constraint on one node alone,
  // and returns its handle. The array has room for four values, so a row must not give more.
  auto cons = [](ParHandle a, ParHandle b, int16_t type, std::vector<double> values) {
    ParValueRef v[4] = {};
    for (size_t i = 0; i < values.size(); ++i) v[i] = val(values[i]);
    ParHandle out = 0;
    EXPECT_EQ(parAddCons(a, b, type, v, static_cast<int32_t>(values.size()), &out), kParAdded);
    return out;
  };
  struct Row {
    ParHandle cons, from;
    const char* expected;
  };
  // The last value of an angle is printed as rev, that of a radius picks the word: 1 gives
  // diameter, 0 radius. The second row describes its constraint from q, the second node, to show
  // that either end will do.
  const Row rows[] = {
      {cons(p, 0, kParFixPoint, {1.5, -2}), p, "Z at (1.5,-2)"},
      {cons(p, q, kParPointDist, {3}), q, "Z at a distance 3 from the point"},
      {cons(l, m, kParAngleCwTo, {30, 1}), l, "Z at angle 30 cw to the other line (rev=1)"},
      {cons(m, 0, kParAngleCcw, {12.25, 0}), m, "Z at angle 12.25 ccw to the horizontal (rev=0)"},
      {cons(k, 0, kParRadius, {4, 1}), k, "Z diameter 4"},
      {cons(k2, 0, kParRadius, {2.5, 0}), k2, "Z radius 2.5"},
      {cons(l, 0, kParFixLine, {0, 1, -5}), l, "Z is (0,1,-5)"},
  };
  for (const Row& r : rows) {
    char text[256];
    EXPECT_EQ(std::string(parDescribeCons(r.cons, r.from, "Z", text, sizeof text)), r.expected);
  }
  // The rigid link types have no template: the text alone, and a complaint.
  TClump* c = tclump({{0, 0}, {1, 0}});
  const ParHandle g = parRigidNew(&c->g);
  ParHandle link = 0;
  ASSERT_EQ(parAddCons(p, g, kParPointInRigid, nullptr, 0, &link), kParAdded);
  char text[256];
  console.clear();
  EXPECT_EQ(std::string(parDescribeCons(link, p, "Z", text, sizeof text)), "Z");
  // The caller still gets its own text back; the complaint goes to the console and names the type
  // by its number.
  EXPECT_EQ(console, "!unknown constraint type: 22");
}

TEST_F(Debug, ARectangleWithAConflictPrintsAsBefore) {
  rectangleWithAConflict();
  EXPECT_EQ(parSolveState.conflictCount, 1);
  // Each node shows its drawn place, an arrow and its solved place or equation. The height follows
  // from the diagonal: the square root of 100 - 4.5 * 4.5 is 8.93029. The text depends on handle
  // numbers and list order, so a change in the order in which the builder makes records changes it
  // too.
  EXPECT_EQ(run(opPrintNodes),
            "Points\n"
            "*P4(0,2)->(0,8.93029)\n  group:0\n"
            "  at a distance 10 from the point P2\n  on the line L9\n  on the line L5\n"
            "*P3(4,2)->(4.5,8.93029)\n  group:0\n  on the line L8\n  on the line L5\n"
            "*P2(4,0)->(4.5,-0)\n  group:0\n"
            "  at a distance 10 from the point P4\n  on the line L8\n  on the line L6\n"
            "*P1(0,0)->(0,0)\n  group:0\n  on the line L9\n  on the line L6\n"
            "Lines\n"
            "*L5(0,2)(5,2)->(0,1,-8.93029)\n  group:0\n  to be horizontal unknown\n  through the point P3\n"
            "  through the point P4\n  at a distance 2.5 from line L6\n"
            "*L6(0,0)(5,0)->(0,1,-0)\n  group:0\n  to be horizontal unknown\n  through the point P1\n"
            "  through the point P2\n  at a distance 2.5 from line L5\n"
            "*L8(4,-1)(4,2)->(-1,0,4.5)\n  group:0\n  to be vertical unknown\n  through the point P2\n"
            "  through the point P3\n  at a distance 4.5 from line L9\n"
            "*L9(0,-1)(0,2)->(-1,0,0)\n  group:0\n  to be vertical unknown\n  through the point P1\n"
            "  through the point P4\n  at a distance 4.5 from line L8\n"
            "Circles\n");
  EXPECT_EQ(run(opPrintRules),
            "Point rules\n 1\n 2 2\n 2 3\n 3 3\n 4\n 2 5\n 3 5\n 5 5\n 22\n"
            "Line rules\n 6\n 9 7\n 9 8\n 9 9\n 9 10\n 10 10\n 9 11\n 9 12\n 9 13\n 9 14\n 9 15\n 16\n"
            " 10 7\n 10 8\n 10 13\n 10 14\n"
            "Circle rules\n 17 18\n 17 19\n 17 20\n 17 21\n 18 19 19\n 18 19 20\n 18 19 21\n 18 20 20\n"
            " 18 20 21\n 18 21 21\n 19 19 19\n 19 19 20\n 19 20 20\n 20 20 20\n");
  // The diagonal forced a height of 8.93: the 2.5 between the sides fails.
  EXPECT_EQ(run(opCheckNodes),
            "Constraint cannot be satisfied:\n*L5(0,2)(5,2)->(0,1,-8.93029)\n  group:0\n"
            "  at a distance 2.5 from line L6\n"
            "Constraint cannot be satisfied:\n*L6(0,0)(5,0)->(0,1,-0)\n  group:0\n"
            "  at a distance 2.5 from line L5\n");
  int32_t bad = 0;
  // The return value tells that the check could be made, bad what it found. P1 lies on both of its
  // lines and passes. L6, found by its ends extended to (5, 0), fails on the 2.5 it shares with
  // L5, which is why the printout above reports that constraint twice.
  EXPECT_EQ(opCheckNode(parFindPoint(Pt2{0, 0}.data()), &bad), 0);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(opCheckNode(parFindLine(Pt2{0, 0}.data(), Pt2{5, 0}.data()), &bad), 0);
  EXPECT_NE(bad, 0);
}

TEST_F(Debug, ConflictsAfterACleanSolveAndAFailedOne) {
  Sketch s{{{0, 0}, {4, 0}},
           {{Pt2{0, 0}, Pt2{4, 0}}},
           {},
           {{kParDimHorizontal, 4.5, {Pt2{2, -1}, {0, 0}, {4, 0}, {}, {}}}}};
  ASSERT_EQ(build(s), 0);
  ASSERT_EQ(parPresolve(record, this), 0);
  int32_t n = -1;
  EXPECT_EQ(opNConflicts(&n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(opNGroups(&n), 0);
  EXPECT_EQ(n, 1);
  FeTextOut text{};
  // Without a conflict, index 0 is refused, while -1, which just erases, succeeds with an empty
  // text. The caller frees the text after a successful call.
  EXPECT_EQ(opDrawConflict(0, &text), 1);
  EXPECT_EQ(opDrawConflict(-1, &text), 0);
  EXPECT_EQ(text.length, 0);
  uFree(&text.text);

  // A circle through three points that the solve put on one line.
  parSolveClose();
  parCleanup();
  // The circle about (2, 0) with radius 2 does pass through the three points as drawn; it is their
  // solved places, changed below, that no circle fits.
  const ParHandle k = parCircleMake(Pt2{2, 0}.data(), 2, 0, 6.283185307179586);
  ParHandle pts[3];
  const Pt2 drawnAt[3] = {{0, 0}, {2, 2}, {4, 0}};
  for (int i = 0; i < 3; ++i) {
    pts[i] = parPointAt(drawnAt[i].data(), nullptr);
    ASSERT_EQ(parAddCons(k, pts[i], kParCircleThroughPoint, nullptr, 0, nullptr), kParAdded);
    parPoint(pts[i])->solved[1] = 0;  // solved onto y = 0
    // Group 0 is also made the current one below, so the points count as already placed when the
    // circle is placed from them.
    parPoint(pts[i])->n.group = 0;
  }
  parSolveState.current = 0;
  // No walk runs here, so the test itself records the error where the solver's state keeps it. The
  // conflict count then includes it, though no constraint was found in conflict.
  parSolveState.error = parPlaceNode(k);
  ASSERT_EQ(parSolveState.error, ParResult::PointsColinear);
  ASSERT_EQ(opNConflicts(&n), 0);
  ASSERT_EQ(n, 1);
  log = {};
  EXPECT_EQ(opDrawConflict(0, &text), 0);
  const std::string message(text.text, static_cast<size_t>(text.length));
  uFree(&text.text);
  EXPECT_EQ(message, "Cannot generate circle - 3 points colinear\rCannot put the point on the circle");
  // B is the point, C the circle: a mark, then the circle from 0 to 2 pi.
  ASSERT_FALSE(log.strokes.empty());
  // Searching backwards from position 0 can match at the start of the string alone, so this tests
  // for a prefix. The digits of the mark do not matter.
  EXPECT_EQ(log.strokes[0].rfind("k ", 0), 0u);
  EXPECT_EQ(log.strokes[1], "m 4 0");
  // The circle closes at x = 2 + 2 = 4. Its y is left open, as after a full turn it need not come
  // out as exactly 0.
  EXPECT_EQ(log.strokes.back().rfind("l 4 ", 0), 0u);
  // Shown again it is erased first, then drawn.
  const std::vector<std::string> once = log.strokes;
  log = {};
  EXPECT_EQ(opDrawConflict(-1, &text), 0);
  uFree(&text.text);
  // Drawing is in exclusive-or mode, so erasing means making the very same strokes again. A stroke
  // that differed would leave pixels behind.
  EXPECT_EQ(log.strokes, once);
  EXPECT_EQ(parSolveState.shownConflict, -1);
}

TEST_F(Debug, ASecondDrawingOfAGroupErasesIt) {
  Sketch s{{{0, 0}, {4, 0}, {4, 2}, {0, 2}},
           {{Pt2{0, 0}, Pt2{4, 0}}, {Pt2{4, 0}, Pt2{4, 2}}, {Pt2{4, 2}, Pt2{0, 2}}, {Pt2{0, 2}, Pt2{0, 0}}},
           {},
           {{kParDimHorizontal, 4, {Pt2{2, -1}, {0, 0}, {4, 0}, {}, {}}},
            {kParDimVertical, 2, {Pt2{5, 1}, {4, 0}, {4, 2}, {}, {}}}}};
  ASSERT_EQ(solve(s), 0);
  EXPECT_EQ(opDrawGroup(0), 0);
  const std::vector<std::string> drawnOnce = log.strokes;
  // Four marks and the four sides, each between its furthest points.
  EXPECT_EQ(std::count_if(drawnOnce.begin(), drawnOnce.end(), [](const std::string& s) { return s[0] == 'k'; }), 4);
  // A side is one move followed by lines, so counting the moves counts the sides. The extension
  // lines fall on the sides and add none of their own.
  EXPECT_EQ(std::count_if(drawnOnce.begin(), drawnOnce.end(), [](const std::string& s) { return s[0] == 'm'; }), 4);
  EXPECT_EQ(parSolveState.shownGroup, 0);
  EXPECT_EQ(opDrawGroup(0), 0);
  EXPECT_EQ(parSolveState.shownGroup, -1);
  std::vector<std::string> twice = drawnOnce;
  twice.insert(twice.end(), drawnOnce.begin(), drawnOnce.end());
  EXPECT_EQ(log.strokes, twice);

  // -1 only erases; a group that does not exist draws nothing.
  log = {};
  opDrawGroup(0);
  opDrawGroup(-1);
  // Erasing with -1 makes the same strokes as a second call with the group's own number.
  EXPECT_EQ(log.strokes, twice);
  log = {};
  opDrawGroup(7);
  EXPECT_TRUE(log.strokes.empty());
  opDrawGroup(-1);

  // A repaint draws what is shown again.
  opDrawGroup(0);
  log = {};
  vwRunRedraws();
  // The strokes appear once and not twice: the repaint has already wiped the old ones, and erasing
  // first would draw them back in.
  EXPECT_EQ(log.strokes, drawnOnce);
}

TEST_F(Debug, TheTraceGoesToTheLogAFileOrNowhere) {
  const double at[2] = {1, 2};
  EXPECT_EQ(opParTrace({"-", 1}), 0);
  EXPECT_EQ(console, "Trace to stdout\n");
  parAddPoint(at, nullptr);
  // The point was added without a vertex, which the trace writes as 16#0.
  EXPECT_EQ(logged, "1 2 16#0 ppoint\n");
  console.clear();
  logged.clear();
  EXPECT_EQ(opParTrace({"", 0}), 0);
  EXPECT_EQ(console, "Trace turned off\n");
  parAddPoint(at, nullptr);
  parPresolve(record, this);
  EXPECT_EQ(logged, "");

  const char* dir = std::getenv("TEST_TMPDIR");
  const std::string path = std::string(dir ? dir : "/tmp") + "/pardebug_trace.txt";
  ASSERT_EQ(opParTrace({path.c_str(), static_cast<int32_t>(path.size())}), 0);
  parAddLine(Pt2{0, 0}.data(), Pt2{3, 0}.data());
  // Turned off before the file is read, so that the traced line has reached it.
  opParTrace({"", 0});
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), " 0 0 3 0 pline\n");
  std::remove(path.c_str());

  // A name that cannot be opened, or longer than a name may be, leaves
  // tracing off.
  for (const std::string& bad : {std::string("/nonexistent-folder/trace.txt"), std::string(1100, 'a')}) {
    console.clear();
    // The second name has 1100 characters and fails for its length, the first because its folder
    // does not exist. Both give the same answer and message.
    EXPECT_EQ(opParTrace({bad.c_str(), static_cast<int32_t>(bad.size())}), 1);
    EXPECT_NE(console.find("Cannot open "), std::string::npos);
    logged.clear();
    parAddPoint(at, nullptr);
    EXPECT_EQ(logged, "");
  }
}

TEST_F(Debug, OutputIsCutAt255Characters) {
  const std::string long_(400, 'x');
  parPrintf("%s", long_.c_str());
  // The rest is dropped without a mark or a line end.
  EXPECT_EQ(console, std::string(255, 'x'));
}

TEST_F(Debug, TheDebuggingFlagPrintsTheNodesAfterTheCheck) {
  parPointAt(Pt2{0, 0}.data(), nullptr);
  opParDebug(1);
  console.clear();
  parCheckGeometryAtRef();
  // Before a solve the point belongs to no group, shown as -1, and has no star in front.
  EXPECT_EQ(console, "Points\n P1(0,0)->(0,0)\n  group:-1\nLines\nCircles\n");
  opParDebug(0);
  console.clear();
  parCheckGeometryAtRef();
  EXPECT_EQ(console, "");

  // The walk tells where it goes and what each rule gave.
  parCleanup();
  Sketch s{{{0, 0}, {4, 0}}, {{Pt2{0, 0}, Pt2{4, 0}}}, {}, {}};
  opParDebug(1);
  ASSERT_EQ(build(s), 0);
  console.clear();
  parPresolve(record, this);
  opParDebug(0);
  EXPECT_EQ(console.rfind("[traverseCons] traverseCons(1) ->group:0\n*P1(0,0)->(0,0)\n  group:0\n", 0), 0u)
      << console;
  // The line is printed before it joins the group: its equation is there, its group is still -1,
  // and nothing follows "err =".
  EXPECT_NE(console.find(" L3(0,0)(4,0)->(0,1,-0)\n  group:-1\n  err = \n  through the point P1\n"),
            std::string::npos)
      << console;
}

TEST_F(Debug, TheBadObjectIsReportedAndDrawn) {
  // Starts at -1 so that the 0 expected below must have been written by the call.
  int32_t bad = -1;
  EXPECT_EQ(opParBadClump(&bad), 0);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(opParDrawRg(), 0);
  EXPECT_TRUE(log.strokes.empty());
  TClump* k = tclump({{0, 0}, {1, 0}});
  parSetBadObject(&k->g);
  EXPECT_EQ(opParBadClump(&bad), 0);
  EXPECT_EQ(bad, 1);
  EXPECT_EQ(opParDrawRg(), 0);
  EXPECT_EQ(log.strokes, std::vector<std::string>{"o"});
}

}  // namespace

namespace {

using namespace par_testing;

// An arc of a group is drawn from its smallest to its largest polar angle
// among the group's points on it; a point just before the arc's start
// counts from there, not a turn later.
TEST_F(Rigid, AGroupsArcRunsBetweenItsOuterPoints) {
  const ParHandle k = parCircleMake(Pt2{0, 0}.data(), 1, 0, 3);
  ParSolveState& S = parSolveState;
  // The group is put together by hand, without a solve: one entry in the group list names its
  // first node, and the others hang from that node through nextMember.
  uAllocT(&S.groups, &S.groupsCap, 1);
  S.groups[0] = k;
  S.groupEnd = 1;
  ParNode* last = parNode(k);
  last->group = 0;
  // The angles are out of order, so the ends of the arc must be searched for. Taken as a positive
  // angle, -0.0005 would be about 6.2827 and wrongly become the far end.
  for (double a : {1.0, -0.0005, 2.5, 0.5}) {
    const Pt2 at = {std::cos(a), std::sin(a)};
    const ParHandle p = parPointAt(at.data(), nullptr);
    ASSERT_EQ(parAddCons(k, p, kParCircleThroughPoint, nullptr, 0, nullptr), kParAdded);
    parNode(p)->group = 0;
    // Linked at the tail, so last must move on to the new point before the next round.
    last->nextMember = p;
    last = parNode(p);
  }
  ASSERT_EQ(opDrawGroup(0), 0);
  std::vector<std::string> arc;
  // Marks of points start with k; what remains is the arc alone, in drawing order.
  for (const std::string& s : log.strokes)
    if (s[0] != 'k') arc.push_back(s);
  ASSERT_GE(arc.size(), 3u);
  EXPECT_EQ(arc.front(), stroke('m', Pt2{std::cos(-0.0005), std::sin(-0.0005)}.data()));
  EXPECT_EQ(arc.back(), stroke('l', Pt2{std::cos(2.5), std::sin(2.5)}.data()));
  // From -0.0005 to 2.5 is 2.5005 radians, and twelve steps of 0.2 reach 2.3995, the last one
  // short of the end.
  EXPECT_EQ(arc.size(), 1u + 12u + 1u);  // the start, 0.2 radian steps inside, the end
  EXPECT_EQ(log.strokes.size() - arc.size(), 4u);
  // Erased again so that no shown group is left in the global state.
  opDrawGroup(-1);
}

}  // namespace
