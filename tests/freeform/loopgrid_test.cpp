// The four-sided grid: a loop's sides from its joint marks, sides sampled by
// length, the grid of a face of lines against python3's bilinear points and
// of a face of arcs against its Coons points on the same sides, the loops
// that are refused, and the dotted picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "freeform/loop.h"
#include "freeform/loopop.h"
#include "tests/classes/pcurve_testing.h"
#include "tests/freeform/loop_testing.h"
#include "tests/freeform/loopgrid_scene.h"
#include "tests/kit/checker.h"

namespace {

using loopgrid_scene::P2;

// What the grid pen was asked: a move or a line to a point.
struct Stroke {
  bool line;
  LoopPt p;
};
std::vector<Stroke>& strokes() {
  static std::vector<Stroke> s;
  return s;
}
std::string& logged() {
  static std::string s;
  return s;
}

class LoopGrid : public loop_testing::LoopWorld {
 protected:
  void SetUp() override {
    LoopWorld::SetUp();
    strokes().clear();
    logged().clear();
    loopPen.moveTo = [](const double* p) { strokes().push_back({false, {p[0], p[1], p[2]}}); };
    loopPen.lineTo = [](const double* p) { strokes().push_back({true, {p[0], p[1], p[2]}}); };
    logSeams.consoleWrite = [](const char* text, int32_t length) {
      logged().append(text, static_cast<size_t>(length));
      return true;
    };
  }
  void TearDown() override {
    for (GObj*& f : held) objDeRef(&f);
    logSeamsReset();
    LoopWorld::TearDown();
  }
  // A face of the curves in chain order, a count held to the end.
  GObj* face(const std::vector<GObj*>& curves) {
    GObj* p = loopgrid_scene::faceOf(curves);
    EXPECT_NE(p, nullptr);
    if (p) objRef(p), held.push_back(p);
    return p;
  }
  GObj* polygon(const std::vector<P2>& pts) {
    std::vector<GObj*> ls;
    for (size_t k = 0; k < pts.size(); ++k) ls.push_back(loopgrid_scene::line(pts[k], pts[(k + 1) % pts.size()]));
    return face(ls);
  }
  // The sides loopSplitSides hands out: each side's curves' start points,
  // and the flags.
  static std::vector<std::vector<P2>> sides(GObj* loop, std::vector<int32_t>* flags) {
    struct Out {
      std::vector<std::vector<P2>> starts;
      std::vector<int32_t>* flags;
    } out{{}, flags};
    EXPECT_EQ(loopSplitSides(
                  loop,
                  [](Group* side, int32_t more, void* data) {
                    auto* o = static_cast<Out*>(data);
                    o->flags->push_back(more);
                    o->starts.emplace_back();
                    grpForEach(side, [o](GObj* c) {
                      double p[3];
                      objEvalPt(c, 0, p);
                      o->starts.back().push_back({p[0], p[1]});
                      return 0;
                    });
                  },
                  &out),
              0);
    return out.starts;
  }
  static int div4(GObj* f, int32_t n1, int32_t n2) {
    grpBegin();
    grpAdd(f);
    Group* g = grpEnd();
    const int rc = aLoopDiv4(g, n1, n2);
    grpFree(g);
    return rc;
  }
  // python3's grid for the input, (N + 1) rows of M + 1 points.
  static std::vector<std::vector<LoopPt>> oracle(const std::string& in, int32_t n, int32_t m) {
    const checker::Run r = checker::python({checker::script("freeform/coons_grid.py")}, checker::Io::text(in));
    EXPECT_TRUE(r.exitedZero()) << r.err;
    std::istringstream s(r.out);
    std::vector<std::vector<LoopPt>> grid(static_cast<size_t>(n) + 1, std::vector<LoopPt>(static_cast<size_t>(m) + 1));
    for (auto& row : grid)
      for (LoopPt& p : row) s >> p[0] >> p[1] >> p[2];
    EXPECT_FALSE(s.fail()) << r.out;
    return grid;
  }
  // The strokes the grid should make: each inner row with the joins from the
  // row before (the left side before the first), then the right side.
  static std::vector<Stroke> expected(const std::vector<std::vector<LoopPt>>& g) {
    std::vector<Stroke> out;
    const size_t n = g.size() - 1, m = g[0].size() - 1;
    for (size_t i = 1; i <= n; ++i) {
      for (size_t j = 0; j <= m; ++j) out.push_back({j > 0, g[i][j]});
      for (size_t j = 1; j < m; ++j) {
        out.push_back({false, g[i - 1][j]});
        out.push_back({true, g[i][j]});
      }
    }
    return out;
  }
  static void expectStrokes(const std::vector<Stroke>& want) {
    ASSERT_EQ(strokes().size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(strokes()[k].line, want[k].line) << k;
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(strokes()[k].p[c], want[k].p[c], 1e-9) << k << " " << c;
    }
  }
  static std::string numbers(const std::vector<LoopPt>& pts) {
    std::ostringstream s;
    s.precision(17);
    for (const LoopPt& p : pts) s << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    return s.str();
  }

  std::vector<GObj*> held;
};

TEST_F(LoopGrid, SidesRunFromCornerToCornerTheFirstJoinedToTheLast) {
  // A square of side 4, its bottom in two halves; the marks name the
  // members whose start is a joint.
  const std::vector<P2> pts = {{0, 0}, {2, 0}, {4, 0}, {4, 4}, {0, 4}};
  struct Case {
    const char* what;
    std::vector<int> joints;  // member indices
    std::vector<std::vector<P2>> starts;
  };
  const Case cases[] = {
      {"five corners, five sides", {}, {{{0, 0}}, {{2, 0}}, {{4, 0}}, {{4, 4}}, {{0, 4}}}},
      {"a joint halfway along the bottom", {1}, {{{0, 0}, {2, 0}}, {{4, 0}}, {{4, 4}}, {{0, 4}}}},
      {"the first member's start a joint: the left side runs on into it",
       {0, 1},
       {{{4, 0}}, {{4, 4}}, {{0, 4}, {0, 0}, {2, 0}}}},
      {"no corner at all: one side", {0, 1, 2, 3, 4}, {{{0, 0}, {2, 0}, {4, 0}, {4, 4}, {0, 4}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GObj* f = polygon(pts);
    std::vector<GObj*> ms = pcurve_testing::members(pcurveOf(f));
    for (int k : c.joints) ms[static_cast<size_t>(k)]->undoMark = kCurveJointStart;
    std::vector<int32_t> flags;
    EXPECT_EQ(sides(f, &flags), c.starts);
    std::vector<int32_t> want(c.starts.size(), 1);
    want.back() = 0;
    EXPECT_EQ(flags, want);
  }
}

TEST_F(LoopGrid, AFaceOfLinesGivesTheBilinearPoints) {
  const P2 p00 = {0, 0}, p10 = {6, 1}, p11 = {5, 4}, p01 = {-1, 3};
  GObj* f = polygon({p00, p10, p11, p01});
  struct Case {
    int32_t n, m;
  };
  for (const Case& c : {Case{3, 4}, Case{1, 1}, Case{2, 1}, Case{1, 5}}) {
    SCOPED_TRACE(std::to_string(c.n) + " x " + std::to_string(c.m));
    strokes().clear();
    ASSERT_EQ(div4(f, c.n, c.m), 0);
    std::ostringstream in;
    in << c.n << ' ' << c.m << " 0\n"
       << numbers({{p00[0], p00[1], 0}, {p10[0], p10[1], 0}, {p01[0], p01[1], 0}, {p11[0], p11[1], 0}});
    expectStrokes(expected(oracle(in.str(), c.n, c.m)));
  }
  EXPECT_EQ(logged(), "");
}

TEST_F(LoopGrid, AFaceOfArcsGivesTheCoonsPointsOfItsSampledSides) {
  GObj* f = loopgrid_scene::pillow();
  ASSERT_NE(f, nullptr);
  objRef(f);
  held.push_back(f);
  const int32_t n = loopgrid_scene::kAlong, m = loopgrid_scene::kAcross;
  std::vector<std::vector<GObj*>> curves = loopSideCurves(f);
  ASSERT_EQ(curves.size(), 4u);
  std::vector<LoopPt> bottom = loopSampleSide(curves[0], n), right = loopSampleSide(curves[1], m),
                      top = loopSampleSide(curves[2], n), left = loopSampleSide(curves[3], m);
  // The right side's two lines, of lengths sqrt(17) each, sampled evenly
  // along both: every step the same length.
  ASSERT_EQ(right.size(), static_cast<size_t>(m) + 1);
  for (size_t k = 0; k + 1 < right.size(); ++k) {
    const double step = std::hypot(right[k + 1][0] - right[k][0], right[k + 1][1] - right[k][1]);
    const bool bends = right[k][1] < 5 && right[k + 1][1] > 5;
    if (!bends) EXPECT_NEAR(step, 2 * std::sqrt(17.0) / m, 1e-9) << k;
  }
  EXPECT_NEAR(right[2][0], 13, 1e-9);
  EXPECT_NEAR(right[2][1], 5, 1e-9);
  // The bottom arc's points lie on its circle.
  for (const LoopPt& p : bottom) EXPECT_NEAR(std::hypot(p[0] - 7, p[1] - 8), std::hypot(5.0, 7.0), 1e-9);
  for (auto& side : curves)
    for (GObj*& c : side) objDeRef(&c);
  std::reverse(top.begin(), top.end());
  std::reverse(left.begin(), left.end());
  ASSERT_EQ(div4(f, n, m), 0);
  std::ostringstream in;
  in << n << ' ' << m << " 1\n" << numbers(bottom) << numbers(right) << numbers(top) << numbers(left);
  expectStrokes(expected(oracle(in.str(), n, m)));
}

TEST_F(LoopGrid, LoopsNotFourSidedOnlyLogAndCountsBelowOneAreRefused) {
  GObj* square = polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  GObj* five = polygon({{0, 0}, {2, 0}, {4, 0}, {4, 4}, {0, 4}});
  GObj* triangle = polygon({{0, 0}, {4, 0}, {0, 4}});
  const std::string message = "Loop is not a Loop object or not four-sided\n";
  struct Case {
    const char* what;
    GObj* face;
    int32_t n1, n2;
    int rc;
    std::string log;
  };
  const Case cases[] = {
      {"five corners", five, 2, 2, 0, message},
      {"three corners", triangle, 2, 2, 0, message},
      {"a line", loopgrid_scene::line({0, 0}, {1, 1}), 2, 2, 0, message},
      {"no divisions along", square, 0, 2, FE_RANGECHECK, ""},
      {"negative divisions across", square, 2, -2, FE_RANGECHECK, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    strokes().clear();
    logged().clear();
    GObj* obj = c.face;
    objRef(obj);
    EXPECT_EQ(div4(obj, c.n1, c.n2), c.rc);
    objDeRef(&obj);
    EXPECT_TRUE(strokes().empty());
    EXPECT_EQ(logged(), c.log);
  }
}

TEST_F(LoopGrid, ScriptsReachTheBuiltIn) {
  GObj* f = polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  ASSERT_EQ(objStore(f), 0);
  ASSERT_EQ(run("/kxG aAll def kxG 2 2 aLoopDiv4 kxG 0 2 aLoopDiv4 /kxG null def"), 0);
  // Two rows of three points, a join and the right side with its join.
  EXPECT_EQ(strokes().size(), 3u + 2 + 3 + 2);
}

TEST_F(LoopGrid, TheDottedGridMatchesItsPicture) {
  GObj* f = loopgrid_scene::pillow();
  ASSERT_NE(f, nullptr);
  objRef(f);
  held.push_back(f);
  loopPenReset();
  gxtest::MemDc m(vwdraw_testing::kSceneW, vwdraw_testing::kSceneH);
  loopgrid_scene::draw(m.dc, f);
  EXPECT_EQ(classes_testing::goldenMatches(m, "loop_grid"), "");
}

}  // namespace
