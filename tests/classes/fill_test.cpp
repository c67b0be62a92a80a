// The region fill: made from four lines, a ring, an open chain; painted
// (nothing in exclusive-or mode); a moved boundary point, a new boundary,
// copies and transforms rebuild it; the region test of the nearest point;
// the plug-in functions and the closed arrowheads.
#include <cmath>
#include <string>
#include <vector>

#include "classes/fill.h"
#include "classes/zoid.h"
#include "classes_testing.h"
#include "zoid_testing.h"
#include "model/group.h"
#include "platform/testing.h"
#include "view/vwdraw.h"
#include "view/vwview.h"

namespace {

using namespace classes_testing;
using namespace vwdraw_testing;

using namespace zoid_testing;

// polyline() adds its lines to the group opened by grpBegin, so all outlines end up in one
// boundary. The caller owns the group and has to free it.
Group* squares(std::vector<Pts> outlines, bool closed = true) {
  grpBegin();
  for (const Pts& p : outlines) polyline(p, closed);
  return grpEnd();
}

// The corners stay in list order, four to a trapezoid, so that the tests can check the winding as
// well as the positions.
std::vector<std::vector<double>> corners(const FillObj* f) {
  std::vector<std::vector<double>> out;
  for (const FillTrapezoid* t = f->trapezoids; t; t = t->next)
    for (const auto& c : t->corners) out.push_back({c[0], c[1], c[2]});
  return out;
}
int trapezoids(const FillObj* f) { return static_cast<int>(corners(f).size() / 4); }

// Holds the fills that the tests make and frees them at the end. fill() takes over the boundary
// group it is given and frees it after use. A test that also puts a fill into a group and frees
// that group must add a reference first, or the fill would be released twice.
class Fills : public Classes {
 protected:
  void SetUp() override {
    Classes::SetUp();
    fillInit();
    ASSERT_EQ(feExecute("/aFillUpdateNameArray { } def"), 0);
    platform::testing::clearAnswers();
  }
  void TearDown() override {
    // The objects go before fillExit, while their class still exists.
    for (GObj* f : fills) objFree(f);
    fillExit();
    Classes::TearDown();
  }
  FillObj* fill(Group* g, double tolerance = 0.01) {
    GObj* made = nullptr;
    EXPECT_EQ(fillMake(g, tolerance, &made), 0);
    grpFree(g);
    if (made) fills.push_back(made);
    return fillOf(made);
  }
  std::vector<GObj*> fills;
};

TEST_F(Fills, FourLinesGiveOneCounterClockwiseTrapezoid) {
  FillObj* f = fill(squares({square(1, 2, 3)}));
  ASSERT_NE(f, nullptr);
  // square(1, 2, 3) starts at (1, 2) with side 3, so the far corner is (4, 5). The list begins at
  // the lower left and runs counter-clockwise.
  EXPECT_EQ(corners(f), (std::vector<std::vector<double>>{{1, 2, 0}, {4, 2, 0}, {4, 5, 0}, {1, 5, 0}}));
  EXPECT_EQ(CountGroup(f->boundary), 4);
  EXPECT_EQ(f->tolerance, 0.01);
  // The plane's axes were taken when it was made.
  EXPECT_EQ(std::vector<double>(f->xAxis, f->xAxis + 3), (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(std::vector<double>(f->yAxis, f->yAxis + 3), (std::vector<double>{0, 1, 0}));
}

TEST_F(Fills, ARingPaintsOnlyTheRingAndNothingInExclusiveOr) {
  FillObj* f = fill(squares({square(1, 1, 9), square(4, 4, 3)}));
  ASSERT_NE(f, nullptr);
  // The hole spans 4 to 7 inside a square from 1 to 10: one full strip on each side of it and two
  // pieces flanking it make four.
  EXPECT_EQ(trapezoids(f), 4);
  f->g.color = 1;
  f->g.style = 0xE0;  // a pen weight the fill clears
  grpBegin();
  grpAdd(&f->g);
  Group* g = grpEnd();
  gxtest::MemDc m(kSceneW, kSceneH);
  gxtest::PortOn port(m.dc);
  const GxRect all{0, 0, kSceneW, kSceneH};
  vwDrawGroupIn(g, HWND{}, kSceneXform, &all, kGxCopy);
  EXPECT_EQ(f->g.style & 0xE0, 0);
  // World (x, y) is pixel (10x + 10, 110 - 10y).
  auto at = [&](double x, double y) { return m.at(static_cast<int>(10 * x + 10), static_cast<int>(110 - 10 * y)); };
  // By the mapping above, (2.5, 5.5) is read at pixel (35, 55).
  EXPECT_EQ(at(2.5, 5.5), gxtest::kRed);   // the ring
  EXPECT_EQ(at(8.5, 2.5), gxtest::kRed);
  EXPECT_EQ(at(5.5, 5.5), gxtest::kWhite);  // the hole
  EXPECT_EQ(at(12, 5.5), gxtest::kWhite);   // outside

  std::vector<platform::gdi::CallRecord> calls;
  platform::gdi::recordInto(m.dc, &calls);
  vwDrawGroupIn(g, HWND{}, kSceneXform, nullptr, kGxXor);
  // Recording stops before the list is examined, so the device holds no pointer to the local
  // vector afterwards.
  platform::gdi::recordInto(m.dc, nullptr);
  // The name is matched as a substring, which covers PolyPolygon too.
  for (const auto& c : calls) EXPECT_EQ(c.name.find("Polygon"), std::string::npos) << c.name;
  objRef(&f->g);  // the fixture frees it
  grpFree(g);
}

TEST_F(Fills, AnOpenChainIsRefusedAndLeavesNothing) {
  Group* g = squares({square(0, 0, 1)}, false);
  // A starting value other than 0 shows that the refused call really writes 0.
  int32_t made = 7;
  EXPECT_EQ(aFill(g, 0.01, 0, &made), 1);
  EXPECT_EQ(made, 0);
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"Objects are not closed"});
  GObj* out = reinterpret_cast<GObj*>(1);
  // Unlike aFill, this entry leaves the output alone on refusal, which the odd pointer value makes
  // visible. The group is still the caller's to free.
  EXPECT_EQ(fillMakeA(g, 0.01, &out), 1);
  EXPECT_EQ(out, reinterpret_cast<GObj*>(1));
  grpFree(g);
}

// Open boundaries the sweep alone would close: every crossing still has a
// partner when the missing piece runs along the sweep.
TEST_F(Fills, LinesWithAGapAlongTheSweepAreRefused) {
  struct Row {
    const char* name;
    Pts points;
  } rows[] = {
      {"the top side missing", {{4, 4, 0}, {0, 4, 0}, {0, 0, 0}, {4, 0, 0}}},
      {"the bottom side missing", {{0, 0, 0}, {0, 4, 0}, {4, 4, 0}, {4, 0, 0}}},
      {"the top side short of its corner", {{3, 4, 0}, {0, 4, 0}, {0, 0, 0}, {4, 0, 0}, {4, 4, 0}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Clearing the answers for each row lets the check below expect exactly one message.
    platform::testing::clearAnswers();
    // Passing false leaves the last point unjoined to the first. In the last row the chain ends at
    // (4, 4) and starts at (3, 4), a gap of 1 against a tolerance of 0.01.
    Group* g = squares({r.points}, false);
    int32_t made = 7;
    EXPECT_EQ(aFill(g, 0.01, 0, &made), 1);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Objects are not closed"});
    grpFree(g);
  }
}

TEST_F(Fills, MovingABoundaryCornerRebuildsTheTrapezoids) {
  FillObj* f = fill(squares({square(0, 0, 1)}));
  ASSERT_NE(f, nullptr);
  // The corner (1, 0): the first line's end (1) and the second's start (2).
  for (intptr_t index : {1, 2}) objSend(&f->g, objmPtSelect, 0, 1, index);
  // Both coinciding line ends are selected because the lines do not share a point; moving just one
  // would open the boundary by 0.5.
  EXPECT_TRUE(f->g.flags & kGobjPtsSelected);
  const double delta[3] = {0.5, 0, 0};
  EXPECT_EQ(objSend(&f->g, objmEditBegin), -1);
  objPtMove(&f->g, delta, 0, 0);
  // The corners are read only after the edit has been closed. The moved corner goes from (1, 0) to
  // (1.5, 0) and the other three stay.
  objEditEnd(&f->g, 0);
  EXPECT_EQ(corners(f), (std::vector<std::vector<double>>{{0, 0, 0}, {1.5, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
  // The running index: four lines of two points each.
  EXPECT_EQ(objEnumPts(&f->g, nullptr, nullptr, 5), 13);
}

TEST_F(Fills, ChangeStyleTakesTheOtherObjectsAsTheNewBoundary) {
  FillObj* f = fill(squares({square(0, 0, 4)}));
  ASSERT_NE(f, nullptr);
  grpBegin();
  grpAdd(&f->g);
  polyline({{0, 0}, {2, 0}, {0, 2}}, true);
  Group* g = grpEnd();
  EXPECT_EQ(aFillChangeStyle(g, 0.5), 0);
  EXPECT_EQ(CountGroup(f->boundary), 3);
  EXPECT_EQ(f->tolerance, 0.5);
  // A triangle fits the same four-corner record, with two of the corners coinciding.
  EXPECT_EQ(trapezoids(f), 1);
  EXPECT_EQ(corners(f)[1], (std::vector<double>{2, 0, 0}));
  // Two fills and the lines: each fill only takes the tolerance.
  FillObj* second = fill(squares({square(5, 5, 1)}));
  grpBegin();
  grpAdd(&f->g);
  grpAdd(&second->g);
  // With two fills in the group these lines are not taken as a boundary, so the count for the
  // first fill stays at 3 while both tolerances change.
  polyline(square(0, 0, 9), true);
  Group* both = grpEnd();
  EXPECT_EQ(aFillChangeStyle(both, 0.25), 0);
  EXPECT_EQ(CountGroup(f->boundary), 3);
  EXPECT_EQ(f->tolerance, 0.25);
  EXPECT_EQ(second->tolerance, 0.25);
  void* style = reinterpret_cast<void*>(1);
  EXPECT_EQ(aFillGetStyle(both, &style), 0);
  EXPECT_EQ(style, nullptr);
  // The first fill is in both groups and in the fixture's list, three releases in all, so it needs
  // two references on top of its own. The second is in one group and the list and needs one.
  objRef(&f->g);
  objRef(&f->g);
  objRef(&second->g);
  grpFree(g);
  grpFree(both);
}

TEST_F(Fills, CopiesAndTransformsKeepTheirOwnBoundary) {
  FillObj* f = fill(squares({square(0, 0, 2)}));
  ASSERT_NE(f, nullptr);
  GObj* copy = nullptr;
  ASSERT_EQ(objCopy(&f->g, &copy), 0);
  fills.push_back(copy);
  FillObj* c = fillOf(copy);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->boundary, f->boundary);
  // The first lines differ as well as the groups, so the copy is deep and editing one boundary
  // cannot move the other.
  EXPECT_NE(getObj(c->boundary, 0), getObj(f->boundary, 0));
  EXPECT_EQ(corners(c), corners(f));
  // Shifted by (3, 1, 0): the boundary, and so the trapezoids.
  const double m[16] = {1, 0, 0, 3, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
  GObj* result = nullptr;
  objXform(copy, m, &result, 0);
  // The transform works in place and hands back the object it was given, so there is no further
  // object to free.
  EXPECT_EQ(result, copy);
  objChanged(copy, 0);
  EXPECT_EQ(corners(c)[0], (std::vector<double>{3, 1, 0}));
  EXPECT_EQ(corners(f)[0], (std::vector<double>{0, 0, 0}));
  double box[6];
  objEnvelope(copy, box);
  // The envelope lists the minimum corner, then the maximum: the side of 2 shifted by (3, 1, 0)
  // reaches from (3, 1, 0) to (5, 3, 0).
  EXPECT_EQ(std::vector<double>(box, box + 6), (std::vector<double>{3, 1, 0, 5, 3, 0}));
}

TEST_F(Fills, TheProbeInsideTheRegionIsAtDistanceZero) {
  FillObj* f = fill(squares({square(1, 1, 9), square(4, 4, 3)}));
  ASSERT_NE(f, nullptr);
  // With the identity as output matrix, the probes can be given directly in world units.
  double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  vwSetCurOut(identity);
  struct {
    double x, y;
    bool inside;
  } cases[] = {{2.5, 5.5, true}, {5.5, 5.5, false}, {12, 5.5, false}, {8.5, 2.5, true}};
  for (const auto& c : cases) {
    const double probe[3] = {c.x, c.y, 0};
    // Starting at -2 makes an untouched distance fail either check, the one for 0 and the one for
    // a positive value.
    double d = -2, t = -2;
    EXPECT_EQ(objNearest2d(&f->g, probe, nullptr, nullptr, &d, &t, nullptr), 0);
    if (c.inside) {
      EXPECT_EQ(d, 0) << c.x << " " << c.y;
    } else {
      EXPECT_GT(d, 0) << c.x << " " << c.y;
    }
  }
  // The matrix is a local array, so it is withdrawn before the test returns.
  vwSetCurOut(nullptr);
}

TEST_F(Fills, PluginsReadTheTrapezoidsAndNeedAGroup) {
  FillObj* f = fill(squares({square(1, 1, 9), square(4, 4, 3)}));
  ASSERT_NE(f, nullptr);
  // Static, because the callback is a lambda without captures and could not reach an ordinary
  // local. It is set to 0 separately so that a repeated run starts afresh.
  static int calls;
  calls = 0;
  EXPECT_EQ(fillXlateOut(&f->g,
                         [](const double*, const double*, const double*, const double*, int32_t, const char*) {
                           return ++calls;
                         }),
            4);
  EXPECT_EQ(calls, 4);
  // A fill passed off as a group is refused with null and a recorded panic.
  EXPECT_EQ(fillXlateIn(reinterpret_cast<Group*>(&f->g)), nullptr);
  EXPECT_EQ(gxtest::panics(), std::vector<std::string>{"[fillXlateIn] Expected group"});
  Group* g = squares({square(0, 0, 1)});
  GObj* in = fillXlateIn(g);
  ASSERT_NE(in, nullptr);
  fills.push_back(in);
  // The call takes no tolerance, so this is the value it supplies itself.
  EXPECT_EQ(fillOf(in)->tolerance, 0.01);
  grpFree(g);
}

TEST_F(Fills, ClosedArrowheadsComeOutAsLinesAndAFill) {
  const double tip[3] = {0, 0, 0}, towards[3] = {-10, 0, 0};
  for (int32_t kind : {1, 2}) {
    grpBegin();
    const int32_t n = arrowMakeObjs(kind, tip, towards, 1, 0.5, 0.5, nullptr, 0);
    Group* g = grpEnd();
    // A closed kind's lines come in their own group.
    int lines = 0, fillsMade = 0;
    // The lambda receives itself as self because it cannot name itself, and the written void
    // return type is needed for the recursive call to compile. Nested groups are descended into,
    // so lines at any depth are counted.
    auto tally = [&](auto& self, const Group* members) -> void {
      grpForEach(members, [&](GObj* m) {
        if (m->head.cls == grpClass()) self(self, reinterpret_cast<const Group*>(m));
        lines += lineOf(m) != nullptr;
        fillsMade += fillOf(m) != nullptr;
        return 0;
      });
    };
    tally(tally, g);
    // The returned count takes in one object besides the lines, hence n - 1.
    EXPECT_EQ(lines, n - 1) << kind;
    EXPECT_EQ(fillsMade, arrowGetClosedAttr(kind) ? 1 : 0) << kind;
    grpFree(g);
  }
}

}  // namespace
