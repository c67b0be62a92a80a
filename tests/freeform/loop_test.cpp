// Faces and poly-curves from curve networks: the faces of small networks
// (joints, splitting at crossings, a ring the path walk must not circle),
// members head to tail on "Loops", the poly-line's warnings and cycle, the
// layer of a second document, joint marks with their undo, and the feedback.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "classes/arc.h"
#include "classes/clump.h"
#include "classes/pcurve.h"
#include "classes/surface.h"
#include "freeform/loop.h"
#include "freeform/loopop.h"
#include "model/ctm.h"
#include "model/layer.h"
#include "model/layerc.h"
#include "model/sieve.h"
#include "model/vertex.h"
#include "platform/testing.h"
#include "tests/classes/pcurve_testing.h"
#include "tests/freeform/loop_testing.h"
#include "tests/freeform/loopgrid_scene.h"
#include "view/vwmodel.h"

namespace {

using pcurve_testing::members;
using loop_testing::boxTexts;
using loop_testing::Seg;

constexpr double kHeadToTail = 1e-9;

class Loops : public loop_testing::LoopWorld {
 protected:
  // The pcurves the built-in answered, its result group kept to the end.
  std::vector<PcurveObj*> faces(const std::vector<GObj*>& objs, int32_t split = 0) {
    Group* g = group(objs);
    void* out = nullptr;
    EXPECT_EQ(aPolyFace(g, split, &out), 0);
    grpFree(g);
    return kept(out);
  }
  std::vector<PcurveObj*> polyLine(const std::vector<GObj*>& objs) {
    Group* g = group(objs);
    void* out = nullptr;
    EXPECT_EQ(aPolyLine(g, &out), 0);
    grpFree(g);
    return kept(out);
  }
  std::vector<PcurveObj*> kept(void* out) {
    std::vector<PcurveObj*> got;
    if (!out) return got;
    results.push_back(static_cast<Group*>(out));
    grpForEach(static_cast<Group*>(out), [&](GObj* o) {
      got.push_back(pcurveOf(o));
      return 0;
    });
    return got;
  }
  static void joint(GObj* a, GObj* b, int32_t flag = 1) {
    Group* g = group({a, b});
    EXPECT_EQ(aLoopSetJoint(g, flag), 0);
    grpFree(g);
  }
  // Half of the circle of radius 1 about the origin, counter-clockwise from
  // the angle.
  ArcObj* half(double from) {
    GObj* a = loopgrid_scene::arc({0, 0}, {std::cos(from), std::sin(from)}, {-std::cos(from), -std::sin(from)});
    EXPECT_EQ(objStore(a), 0);
    return arcOf(a);
  }
  // Members head to tail (the last back to the first) on "Loops".
  static void expectChained(PcurveObj* p) {
    const std::vector<GObj*> ms = members(p);
    const int32_t loops = loopsLayer();
    ASSERT_GE(loops, 0);
    EXPECT_EQ(p->g.layer, loops);
    for (size_t k = 0; k < ms.size(); ++k) {
      double end[3], next[3];
      objEvalPt(ms[k], 1, end);
      objEvalPt(ms[(k + 1) % ms.size()], 0, next);
      EXPECT_LT(PtDistance3(end, next), kHeadToTail) << "member " << k;
      EXPECT_EQ(ms[k]->layer, loops);
    }
  }
  static std::vector<size_t> sizes(const std::vector<PcurveObj*>& ps) {
    std::vector<size_t> out;
    for (PcurveObj* p : ps) out.push_back(members(p).size());
    return out;
  }

};

// A square of side 2 with corners (0, 0) and (2, 2), walked round.
const std::vector<Seg> kSquare = {{0, 0, 2, 0}, {2, 0, 2, 2}, {2, 2, 0, 2}, {0, 2, 0, 0}};

std::vector<Seg> with(std::vector<Seg> a, const std::vector<Seg>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(Loops, TheFacesOfSmallNetworks) {
  std::vector<Seg> grid;
  for (double k : {0.0, 1.0, 2.0})
    for (double i : {0.0, 1.0}) {
      grid.push_back({i, k, i + 1, k});
      grid.push_back({k, i, k, i + 1});
    }
  const std::vector<Seg> crossing = {{0, 1, 2, 1}};
  struct Case {
    const char* what;
    std::vector<Seg> segs;
    int32_t split;
    std::vector<size_t> members;  // of each face, the newest first
  };
  const Case cases[] = {
      {"a square with a diagonal: two triangles, no square", with(kSquare, {{0, 0, 2, 2}}), 0, {3, 3}},
      {"a 2 x 2 grid: four quadrilaterals", grid, 0, {4, 4, 4, 4}},
      {"a line crossing a square between its sides' middles, split", with(kSquare, crossing), 1, {4, 4}},
      {"the same without splitting: the square alone", with(kSquare, crossing), 0, {4}},
      {"a lone triangle", {{0, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 0, 0}}, 0, {3}},
      {"a pentagon is no face", {{0, 0, 2, 0}, {2, 0, 3, 1}, {3, 1, 1, 3}, {1, 3, -1, 1}, {-1, 1, 0, 0}}, 0, {}},
      {"nothing but an open chain", {{0, 0, 1, 0}, {1, 0, 1, 1}}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<PcurveObj*> got = faces(lines(c.segs), c.split);
    EXPECT_EQ(sizes(got), c.members);
    for (PcurveObj* p : got) expectChained(p);
    EXPECT_TRUE(boxTexts().empty());
  }
}

TEST_F(Loops, ScriptsReachTheBuiltIns) {
  // Two lines of a square's corner, then the rest of a triangle.
  ASSERT_EQ(run("/kxG null aGList def "
                "[ [ 0 0 2 0 ] [ 2 0 0 2 ] [ 0 2 0 0 ] [ 0 2 -1 3 ] ] { /kxE exch def "
                "/kxG kxG [ /pt0 [ kxE 0 get kxE 1 get 0 ] /pt1 [ kxE 2 get kxE 3 get 0 ] ] aLineMake "
                "aGListAppend def } forall "
                "kxG 0 aPolyFace aCount kxG aPolyLine null eq"),
            0);
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"More than two objects jointing together"});
  FeObj none;
  fePopOpStack(&none);
  EXPECT_EQ(feValBool(&none), 1);
  EXPECT_EQ(popReal(), 1.0);
  // Curves in no drawing are marked all the same.
  ASSERT_EQ(run("kxG 1 aLoopSetJoint kxG aCount"), 0);
  EXPECT_EQ(popReal(), 4.0);
  int32_t marked = 0;
  for (const LoopEdge* e : loopGraph.edges) marked += e->curve->undoMark != 0;
  EXPECT_EQ(marked, 2);
  loopClose();
  ASSERT_EQ(run("/kxG null def"), 0);
}

TEST_F(Loops, TheFeedbackDrawsTheFacesAlone) {
  // Two triangles, and a stray line in no face.
  std::vector<GObj*> ls = lines({{2, 2, 8, 2}, {8, 2, 8, 8}, {8, 8, 2, 8}, {2, 8, 2, 2}, {2, 2, 8, 8}, {8, 8, 14, 10}});
  std::vector<uint8_t> styles;
  for (GObj* l : ls) styles.push_back(l->style);
  ASSERT_EQ(faces(ls).size(), 2u);
  gxtest::MemDc m(vwdraw_testing::kSceneW, vwdraw_testing::kSceneH);
  gxtest::PortOn port(m.dc);
  ctmPush();
  ctmSet(vwdraw_testing::kSceneXform, 0);
  const uint32_t flags = vwDrawFlags(kVwDrawFlagsRead);
  const int32_t locks = objColorLock(0);
  loopDrawFeedback(&loopGraph);
  EXPECT_EQ(vwDrawFlags(kVwDrawFlagsRead), flags);
  EXPECT_EQ(objColorLock(0), locks);
  ctmPop();
  EXPECT_EQ(classes_testing::goldenMatches(m, "loop_feedback"), "");
  for (size_t k = 0; k < ls.size(); ++k) EXPECT_EQ(ls[k]->style, styles[k]) << k;
}

TEST_F(Loops, ClumpsAreFlattenedAndOtherObjectsLeftOut) {
  // A triangle whose two sides sit in a clump inside a clump, beside a
  // pcurve of a square that is no curve of the network.
  std::vector<GObj*> sides = lines({{0, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 0, 0}});
  Group* inner = group({sides[1], sides[2]});
  GObj* innerClump = clumpMake2(inner);
  grpFree(inner);
  Group* outer = group({innerClump});
  GObj* clump = clumpMake2(outer);
  grpFree(outer);
  ASSERT_NE(clump, nullptr);
  GObj* square = pcurve_testing::squareOfLines(5, 5, 1);
  const std::vector<PcurveObj*> got = faces({sides[0], clump, square});
  EXPECT_EQ(sizes(got), std::vector<size_t>{3});
  EXPECT_EQ(loopGraph.edges.size(), 3u);
  for (PcurveObj* p : got) expectChained(p);
}

TEST_F(Loops, VerticesMatchWithinATolerancePerCoordinate) {
  struct Case {
    const char* what;
    std::vector<Seg> segs;
    size_t vertices, edges;
  };
  const Case cases[] = {
      {"ends 0.0009 apart meet", {{0, 0, 1, 0}, {1.0009, 0.0009, 2, 0}}, 3, 2},
      {"ends 0.0011 apart in one coordinate do not", {{0, 0, 1, 0}, {1, 0.0011, 2, 0}}, 4, 2},
      {"a curve whose ends meet and shorter than the tolerance is left out", {{0, 0, 0.0005, 0}}, 1, 0},
      {"a line of no length likewise", {{3, 3, 3, 3}}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    loopGraphFree(&loopGraph);
    for (GObj* l : lines(c.segs)) loopAddCurve(&loopGraph, l);
    EXPECT_EQ(loopGraph.vertices.size(), c.vertices);
    EXPECT_EQ(loopGraph.edges.size(), c.edges);
    // Serials start again at each rebuild.
    ASSERT_FALSE(loopGraph.vertices.empty());
    EXPECT_EQ(loopGraph.vertices[0]->serial, 1);
  }
}

TEST_F(Loops, CrossingsCutACurveOutsideTheirWindows) {
  struct Case {
    const char* what;
    std::vector<Seg> others;  // crossing the line from (0, 0) to (10, 0)
    std::vector<double> cuts;
  };
  const Case cases[] = {
      {"one crossing in the middle", {{5, -1, 5, 1}}, {5}},
      {"two, in either order", {{7, -1, 7, 1}, {2, -1, 2, 1}}, {2, 7}},
      {"one within 0.01 of the start is none", {{0.05, -1, 0.05, 1}}, {}},
      {"one within 0.01 of the last counts once", {{4, -1, 4, 1}, {4.05, -1, 4.05, 1}}, {4}},
      {"the other touched at its end counts", {{5, 0, 5, 1}}, {5}},
      {"the other missed beyond its end does not", {{5, 0.5, 5, 1}}, {}},
  };
  GObj* base = lines({{0, 0, 10, 0}})[0];
  base->undoMark = kCurveJointStart | kCurveUndoMark;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<GObj*> all = lines(c.others);
    all.push_back(base);
    std::vector<GObj*> pieces = loopSplitAtCrossings(base, all);
    std::vector<double> cuts;
    for (size_t k = 0; k + 1 < pieces.size(); ++k) {
      double end[3], next[3];
      objEvalPt(pieces[k], 1, end);
      objEvalPt(pieces[k + 1], 0, next);
      EXPECT_LT(PtDistance3(end, next), kHeadToTail);
      cuts.push_back(std::round(end[0] * 1000) / 1000);
    }
    EXPECT_EQ(cuts, c.cuts);
    if (c.cuts.empty()) EXPECT_EQ(pieces, std::vector<GObj*>{base});
    else
      for (GObj* p : pieces) EXPECT_EQ(p->undoMark, kCurveJointStart);
    for (GObj* p : pieces) objDeRef(&p);
  }
}

TEST_F(Loops, AJointIsMarkedWhereverTheTwoCurvesMeet) {
  struct Case {
    const char* what;
    Seg second;  // the first runs from (0, 0) to (1, 0)
    uint8_t first, secondBits;
  };
  const Case cases[] = {
      {"start at start", {0, 0, 0, 1}, kCurveJointStart, kCurveJointStart},
      {"end at start", {0, 1, 0, 0}, kCurveJointStart, kCurveJointEnd},
      {"start at end", {1, 0, 1, 1}, kCurveJointEnd, kCurveJointStart},
      {"end at end", {1, 1, 1, 0}, kCurveJointEnd, kCurveJointEnd},
      {"apart", {2, 0, 3, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<GObj*> ls = lines({{0, 0, 1, 0}, c.second});
    joint(ls[0], ls[1]);
    EXPECT_EQ(ls[0]->undoMark & ~kCurveUndoMark, c.first);
    EXPECT_EQ(ls[1]->undoMark & ~kCurveUndoMark, c.secondBits);
  }
}

TEST_F(Loops, AJointOnBothEndsIsNoCorner) {
  // The square's bottom side in two halves meeting at (1, 0).
  for (int32_t marked : {0, 1}) {
    SCOPED_TRACE(marked ? "marked: one path through the joint" : "unmarked: five corners, no face");
    std::vector<GObj*> ls = lines({{0, 0, 1, 0}, {1, 0, 2, 0}, {2, 0, 2, 2}, {2, 2, 0, 2}, {0, 2, 0, 0}});
    if (marked) joint(ls[0], ls[1]);
    const std::vector<PcurveObj*> got = faces(ls);
    EXPECT_EQ(sizes(got), marked ? std::vector<size_t>{5} : std::vector<size_t>{});
    for (PcurveObj* p : got) expectChained(p);
    size_t through = 0;
    for (const LoopPath* p : loopGraph.paths) through = std::max(through, p->edges.size());
    EXPECT_EQ(through, marked ? 2u : 1u);
  }
}

TEST_F(Loops, AWalkRoundARingOfJointsEndsWithoutAPath) {
  // J, a corner of two lines, stems into T on the ring T U V; every end at
  // T, U and V is a joint, so a walk from J would go round the ring forever.
  std::vector<GObj*> ls = lines({{0, 0, 2, 0}, {0, 0, -1, 0}, {2, 0, 3, 1}, {3, 1, 3, -1}, {3, -1, 2, 0}});
  GObj *jt = ls[0], *tu = ls[2], *uv = ls[3], *vt = ls[4];
  joint(jt, tu);
  joint(tu, uv);
  joint(uv, vt);
  joint(vt, tu);
  EXPECT_EQ(jt->undoMark, kCurveJointEnd);
  EXPECT_EQ(tu->undoMark, kCurveJointStart | kCurveJointEnd);
  EXPECT_EQ(faces(ls).size(), 0u);
  // The one path left is the stub from J to its dead end.
  ASSERT_EQ(loopGraph.paths.size(), 1u);
  EXPECT_EQ(loopGraph.paths[0]->edges.size(), 1u);
}

TEST_F(Loops, APolyLineWarnsInOrderAndMakesNothing) {
  struct Case {
    const char* what;
    std::vector<Seg> segs;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"empty", {}, {"No object for polyface", "No curve for polyCurve"}},
      {"open", {{0, 0, 1, 0}, {1, 0, 1, 1}}, {"Objects are not closed"}},
      {"three-way", with(kSquare, {{2, 2, 3, 3}}), {"More than two objects jointing together"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::testing::clearAnswers();
    EXPECT_TRUE(polyLine(lines(c.segs)).empty());
    EXPECT_EQ(boxTexts(), c.warnings);
  }
}

TEST_F(Loops, APolyFaceOfNoCurveWarnsOnce) {
  for (bool withPcurve : {false, true}) {
    SCOPED_TRACE(withPcurve ? "a pcurve alone" : "an empty group");
    platform::testing::clearAnswers();
    std::vector<GObj*> objs;
    if (withPcurve) objs.push_back(pcurve_testing::squareOfLines(0, 0, 1));
    EXPECT_TRUE(faces(objs).empty());
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"No object for polyface"});
    EXPECT_TRUE(loopGraph.edges.empty());
  }
}

TEST_F(Loops, APolyLineFollowsTheWholeChain) {
  constexpr int kSides = 1500;
  std::vector<Seg> ring;
  for (int k = 0; k < kSides; ++k) {
    const double a = 2 * M_PI * k / kSides, b = 2 * M_PI * (k + 1) / kSides;
    ring.push_back({100 * std::cos(a), 100 * std::sin(a), 100 * std::cos(b), 100 * std::sin(b)});
  }
  // Reversed members where the chain runs against a line.
  ring[7] = {ring[7][2], ring[7][3], ring[7][0], ring[7][1]};
  const std::vector<PcurveObj*> got = polyLine(lines(ring));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(members(got[0]).size(), static_cast<size_t>(kSides));
  expectChained(got[0]);
  int reversed = 0;
  for (GObj* m : members(got[0])) reversed += (m->undoMark & kCurveReversed) != 0;
  EXPECT_TRUE(reversed == 1 || reversed == kSides - 1) << reversed;
  EXPECT_TRUE(boxTexts().empty());
}

TEST_F(Loops, ACircleOfTwoJointMarkedArcsIsOnePcurve) {
  ArcObj* a = half(0);
  ArcObj* b = half(M_PI);
  joint(&a->g, &b->g);
  EXPECT_EQ(a->g.undoMark, kCurveJointStart | kCurveJointEnd);
  EXPECT_EQ(b->g.undoMark, kCurveJointStart | kCurveJointEnd);
  const std::vector<PcurveObj*> got = polyLine({&a->g, &b->g});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(members(got[0]).size(), 2u);
  expectChained(got[0]);
}

TEST_F(Loops, ReversedCopiesExchangeTheirJointMarks) {
  // A triangle whose last side runs against the others, its start marked.
  std::vector<GObj*> ls = lines({{0, 0, 1, 0}, {1, 0, 0, 1}, {0, 0, 0, 1}});
  ls[2]->undoMark = kCurveJointStart | kCurveUndoMark;
  const std::vector<PcurveObj*> got = faces(ls);
  ASSERT_EQ(got.size(), 1u);
  expectChained(got[0]);
  // Whichever way the face runs, the copy of the marked side carries its
  // joint at its start, or reversed at its end.
  int marked = 0;
  for (GObj* m : members(got[0])) {
    EXPECT_EQ(m->undoMark & kCurveUndoMark, 0);
    double a[3], b[3];
    objEvalPt(m, 0, a);
    objEvalPt(m, 1, b);
    if (a[0] != 0 || b[0] != 0) {
      EXPECT_EQ(m->undoMark & ~kCurveReversed, 0);
      continue;
    }
    ++marked;
    EXPECT_EQ(m->undoMark, a[1] == 0 ? kCurveJointStart : kCurveJointEnd | kCurveReversed);
  }
  EXPECT_EQ(marked, 1);
  EXPECT_EQ(ls[2]->undoMark, kCurveJointStart | kCurveUndoMark);
}

TEST_F(Loops, ASecondDocumentGetsItsOwnLoopsLayer) {
  NamedTbl* first = layerCurTable();
  ASSERT_NE(first, nullptr);
  const int32_t before = first->count;
  Doc* other = vwDocNew();
  vwDocLink(other);
  vwSetCurDoc(other);
  Model* m2 = nullptr;
  vwNewModel(&m2);
  vwModelStore(m2, other);
  vwSetCurSheet(vwNewSheet(other, m2, HWND{}));
  ASSERT_EQ(vwGetCurModel(), m2);
  NamedTbl* second = layerCurTable();
  ASSERT_NE(second, first);
  const std::vector<PcurveObj*> got = faces(lines({{0, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 0, 0}}));
  ASSERT_EQ(got.size(), 1u);
  int32_t there = -1;
  ASSERT_EQ(tblName2Num(second, "Loops", 5, 0, &there), 0);
  EXPECT_EQ(got[0]->g.layer, there);
  EXPECT_EQ(first->count, before);
  int32_t here = -1;
  EXPECT_NE(tblName2Num(first, "Loops", 5, 0, &here), 0);
  vwSetCurDoc(doc);
  vwSetCurSheet(s);
  loopClose();
  vwDocClose();
}

TEST_F(Loops, JointMarksAreSetClearedAndUndone) {
  undoOn("loop-joint");
  std::vector<GObj*> ls = lines({{0, 0, 1, 0}, {1, 0, 2, 1}});
  struct Step {
    const char* what;
    int32_t flag;  // -1: undo, -2: redo
    uint8_t first, second;
  };
  const Step steps[] = {
      {"set", 1, kCurveJointEnd, kCurveJointStart},
      {"cleared", 0, 0, 0},
      {"undoing the clear", -1, kCurveJointEnd, kCurveJointStart},
      {"undoing the set", -1, 0, 0},
      {"redoing the set", -2, kCurveJointEnd, kCurveJointStart},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    if (st.flag < 0) {
      ASSERT_EQ(run(st.flag == -1 ? "aUndoStart aUndo" : "aUndoStart aRedo"), 0);
    } else {
      ASSERT_EQ(run("aUndoStart"), 0);
      joint(ls[0], ls[1], st.flag);
    }
    // An undo may put the curves back as new records: find them again.
    std::vector<GObj*> now = objects();
    ASSERT_EQ(now.size(), 2u);
    double p[3];
    objEvalPt(now[0], 0, p);
    if (p[0] != 0) std::swap(now[0], now[1]);
    EXPECT_EQ(now[0]->undoMark & ~kCurveUndoMark, st.first);
    EXPECT_EQ(now[1]->undoMark & ~kCurveUndoMark, st.second);
    ls = now;
  }
  undoOff();
}

}  // namespace
