// Balloons: the frames built from their programs (checked against an
// interpreter of the same programs written here), the sides and shoulders
// of creation and point moves, the keyed attributes at two view factors,
// transforms, flattening, the record and its older versions.
#include "text/balloon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "classes/arc.h"
#include "classes/arcsub.h"
#include "classes/arrow.h"
#include "classes/line.h"
#include "fe/array.h"
#include "fe/api.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "model/ctm.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/stream.h"
#include "model/vertex.h"
#include "model/viewseams.h"
#include "view/vwdraw.h"
#include "view/vwsheet.h"
#include "view/wplane.h"
#include "tests/classes/classes_testing.h"
#include "tests/gx/gx_testing.h"
#include "tests/text/balloon_world.h"
#include "tests/text/font_testing.h"
#include "tests/text/tx_testing.h"
#include "text/fntmeasure.h"
#include "text/fntsel.h"
#include "text/font.h"
#include "text/txapic.h"
#include "text/txobj.h"
#include "tools/polysel.h"

namespace {

// The frame programs as the table gives them: (operation, x, y), the frame
// unit per width (or per inset), the inset per width.
struct Program {
  // Each step is an operation and a point counted in units from the attach point, not from the
  // step before. Operations 1 and 4 only add the point, 2 draws a line from the previous point, 3
  // a circle centred on the previous point and passing through this one, 5 an arc through the last
  // three points.
  std::vector<std::array<int, 3>> steps;
  // Multiplied by the width, or by the inset when `byInset` is set. For kind 1 at width 1.2 the
  // inset is 0.4 and the unit 0.1, so the square's 12 units give a side of 1.2, the width again.
  double unit;
  bool byInset;
  // The shoulder's length as a part of the width: the attach point lies this far beyond the
  // leader's end, on the side away from the tip.
  double inset;
};
// Indexed by frame kind. The order of the steps matters beyond the drawing: the last point of a
// program is the first text's anchor and the one before it the second text's, so a step added at
// the end moves both texts.
const Program kPrograms[8] = {
    {{{1, 1, 0}, {3, 0, 0}, {1, 1, 0}}, 0.5, false, 1.0 / 3},
    {{{1, 0, -6}, {2, 0, 6}, {2, 12, 6}, {2, 12, -6}, {2, 0, -6}, {1, 6, 0}}, 0.25, true, 1.0 / 3},
    {{{1, -4, -7}, {2, 4, 7}, {2, 12, -7}, {2, -4, -7}, {1, 4, -2}}, 0.25, true, 0.25},
    {{{1, -4, 7}, {2, 12, 7}, {2, 4, -7}, {2, -4, 7}, {1, 4, 2}}, 0.25, true, 0.25},
    {{{1, 0, 0}, {2, 4, 7}, {2, 12, 7}, {2, 16, 0}, {2, 12, -7}, {2, 4, -7}, {2, 0, 0}, {1, 8, 0}},
     0.0625, false, 0.2886752691896885},
    {{{1, 3, -3}, {4, 0, 0}, {5, 3, 3}, {2, 7, 3}, {4, 10, 0}, {5, 7, -3}, {2, 3, -3}, {1, 5, 0}}, 0.1, false, 0.2},
    {{{1, 4, 0}, {3, 0, 0}, {2, 8, 0}, {1, 4, -2}, {1, 4, 2}}, 0.125, false, 2.0 / 7},
    {{{1, 0, -4}, {2, 0, 4}, {2, 8, 4}, {2, 8, -4}, {2, 0, -4}, {1, 0, 0}, {2, 8, 0}, {1, 4, -2}, {1, 4, 2}},
     0.125, false, 2.0 / 7},
};

// Four decimals are the tolerance of the string comparisons. Values that would round to zero are
// made a plain 0 first, or a tiny negative one would print as -0.0000 and differ from 0.0000.
std::string fmt(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", std::fabs(x) < 5e-5 ? 0.0 : x);
  return buf;
}
// The z coordinate is left out, so a frame at the wrong height is not noticed by comparisons made
// through this.
std::string pt(const double* p) { return "(" + fmt(p[0]) + "," + fmt(p[1]) + ")"; }

// The circumcentre of three points in the xy plane.
void circumcentre(const double* a, const double* b, const double* c, double out[3]) {
  // Zero when the three points lie on one line, so an arc step needs a real bend. Kind 5's first
  // arc, in units, goes through (3,-3), (0,0) and (3,3): d is -36 and the centre comes out at
  // (3,0).
  const double d = 2 * (a[0] * (b[1] - c[1]) + b[0] * (c[1] - a[1]) + c[0] * (a[1] - b[1]));
  const double a2 = a[0] * a[0] + a[1] * a[1], b2 = b[0] * b[0] + b[1] * b[1], c2 = c[0] * c[0] + c[1] * c[1];
  out[0] = (a2 * (b[1] - c[1]) + b2 * (c[1] - a[1]) + c2 * (a[1] - b[1])) / d;
  out[1] = (a2 * (c[0] - b[0]) + b2 * (a[0] - c[0]) + c2 * (b[0] - a[0])) / d;
  out[2] = a[2];
}

// What a balloon should hold, in the same wording that describe() gives for the real members, so
// that the two lists can be compared as strings.
struct Expected {
  std::vector<std::string> members;
  double anchor1[3];
  double anchor2[3];
};

// What the program of the kind makes from attach C, mirrored when flipped.
Expected expectFrame(int kind, double width, const double* c, bool flip) {
  // A kind outside the table falls back to the circle, which is also what the balloon is expected
  // to do with one.
  const Program& p = kPrograms[kind >= 0 && kind < 8 ? kind : 0];
  const double inset = p.inset * width;
  // The inset has to be worked out first, since some kinds measure their unit by it.
  const double unit = (p.byInset ? inset : width) * p.unit;
  std::vector<std::array<double, 3>> pts;
  Expected e;
  for (const auto& s : p.steps) {
    // Only x is mirrored for a flipped frame; up stays up, so a triangle keeps its point at the
    // same end and text anchors keep their heights.
    pts.push_back({c[0] + (flip ? -unit : unit) * s[1], c[1] + unit * s[2], c[2]});
    const size_t n = pts.size();
    const double* q = pts[n - 1].data();
    // Reads the point before this one, so a program must begin with a step that only places a
    // point, as all eight do.
    if (s[0] == 2) e.members.push_back("line " + pt(pts[n - 2].data()) + pt(q));
    if (s[0] == 3) {
      const double* centre = pts[n - 2].data();
      // The radius is the distance from the centre to this step's point. Kind 0 at width 1.6 has a
      // unit of 0.8: the centre lies 0.8 beyond attach and the point is attach itself, so the
      // radius is 0.8.
      e.members.push_back("circle " + pt(centre) + " r" + fmt(std::hypot(q[0] - centre[0], q[1] - centre[1])));
    }
    if (s[0] == 5) {
      double m[3];
      circumcentre(pts[n - 3].data(), pts[n - 2].data(), q, m);
      e.members.push_back("arc " + pt(pts[n - 3].data()) + pt(q) + " c" + pt(m));
    }
  }
  std::copy_n(pts.back().data(), 3, e.anchor1);
  // Needs at least two steps. For the circle this is the attach point itself, as its second step
  // is at 0, 0.
  std::copy_n(pts[pts.size() - 2].data(), 3, e.anchor2);
  return e;
}

// Turns a real member into the wording of expectFrame(). Anything that is neither a line nor an
// arc is named by its class, so an unexpected member shows up readably in a failed comparison.
std::string describe(GObj* m) {
  double a[3], b[3];
  if (lineGetEnds(m, a, b) == 0) return "line " + pt(a) + pt(b);
  if (ArcObj* arc = arcOf(m)) {
    double c[3], s[3], e[3];
    vertexPoint(arc->centre, c);
    // Decided before the ends are read, because a full circle is compared by centre and radius
    // alone.
    if (arc->flags & kArcFullCircle) return "circle " + pt(c) + " r" + fmt(arc->radius);
    vertexPoint(arc->start, s);
    vertexPoint(arc->end, e);
    return "arc " + pt(s) + pt(e) + " c" + pt(c);
  }
  char name[9];
  return std::string("other ") + objClassName(m, name, sizeof name);
}

// Keeps the group's order, so the comparisons with expectFrame() also check the order in which the
// members were built.
std::vector<std::string> membersOf(const BalloonObj* b) {
  std::vector<std::string> out;
  grpForEach(b->members, [&](GObj* m) {
    out.push_back(describe(m));
    return 0;
  });
  return out;
}
// The addresses rather than the descriptions: comparing them before and after an edit tells
// members that were moved in place from members built anew.
std::vector<GObj*> memberPtrs(const BalloonObj* b) {
  std::vector<GObj*> out;
  grpForEach(b->members, [&](GObj* m) {
    out.push_back(m);
    return 0;
  });
  return out;
}

std::string textOf(GObj* t) {
  const char* s = nullptr;
  int32_t n = 0;
  // A missing text and an empty one give different answers, so a test can tell which it met.
  if (!t) return "<none>";
  textGetAttr(t, kTxAttrText, &s, &n, kTxAttrEnd);
  return s ? std::string(s, static_cast<size_t>(n)) : "";
}

class Balloon : public balloon_world::BalloonWorld {
 protected:
  void SetUp() override {
    BalloonWorld::SetUp();
    // The port draws on the memory context, so the context is made first and TearDown() lets go of
    // them the other way round.
    mem = std::make_unique<gxtest::MemDc>(64, 64);
    port = std::make_unique<gxtest::PortOn>(mem->dc, 72, GxRect{0, 0, 64, 64});
    // Stands in for the script the label built-in runs and counts its calls in ballNames, which
    // the label test reads back.
    ASSERT_EQ(feExecute("/aBalloonsUpdateNameArray { /ballNames ballNames 1 add def } def /ballNames 0 def"), 0);
    // An open arrowhead, its tails along +x as the built-in kinds have them.
    const int32_t xy[] = {10, 3, 0, 0, 10, -3};
    // All eight kinds get the same head of three points, so any arrow kind adds exactly two lines
    // to a flattened balloon.
    for (int k = 0; k < 8; ++k) arrowDefine(k, 0, 1, 3, 10, xy);
  }
  void TearDown() override {
    port.reset();
    mem.reset();
    BalloonWorld::TearDown();
  }
  BalloonObj* create(int kind, const std::vector<double>& tip, const std::vector<double>& end, double width = 1.2,
                     const char* t1 = "7", const char* t2 = "Q3") {
    return balloon(kind, tip, end, width, t1, t2);
  }
  // Lets go of a held object now (many held texts would share one style
  // past its 8-bit count).
  void release(void* obj) {
    // Something not in the held list, such as the null a failed read leaves behind, is passed
    // over, so callers need not check first.
    auto it = std::find(made.begin(), made.end(), static_cast<GObj*>(obj));
    if (it == made.end()) return;
    // The reference is dropped through the list's own slot, and the slot is removed only
    // afterwards. Left in the list, the object would be let go of a second time at the end of the
    // test.
    objDeRef(&*it);
    made.erase(it);
  }
  // Takes over the value and frees it after the put, whatever the outcome, so callers can pass
  // text(...) directly and must not use the value again.
  int put(BalloonObj* b, const char* key, FeObj value) {
    FeObj k;
    feMakeNameX(&k, key);
    const int rc = objAttrPut(&b->g, &k, &value);
    feFree(&value);
    return rc;
  }
  static FeObj text(const char* s) {
    FeObj v;
    feMakeString(&v, s, static_cast<int32_t>(std::strlen(s)));
    return v;
  }
  std::string getText(BalloonObj* b, const char* key) {
    FeObj k, v;
    feMakeNameX(&k, key);
    feMakeNull(&v);
    EXPECT_EQ(objAttrGet(&b->g, &k, &v), 0) << key;
    const char* bytes = nullptr;
    int32_t n = 0;
    feValString(&v, &bytes, &n);
    // The bytes are copied out before the value that holds them is freed; a null pointer gives an
    // empty string.
    std::string s(bytes ? bytes : "", static_cast<size_t>(bytes ? n : 0));
    feFree(&v);
    return s;
  }
  void movePoint(BalloonObj* b, uint16_t sel, const std::vector<double>& d) {
    // objPtMove() moves just the points named by these bits. They are cleared afterwards so that
    // one move's selection does not leak into the next.
    b->pointSel = sel;
    objPtMove(&b->g, d.data(), 0, 0);
    b->pointSel = 0;
  }

  std::unique_ptr<gxtest::MemDc> mem;
  std::unique_ptr<gxtest::PortOn> port;
};

TEST_F(Balloon, RegistersUnderGobjectAndAnswersItsTypeAndViewBound) {
  ASSERT_NE(ballClass(), 0);
  EXPECT_EQ(objClassParent(ballClass()), gobjectClass());
  BalloonObj* b = create(0, {0, 0, 0}, {2, 1, 0});
  const char* name = nullptr;
  objSend(&b->g, objmTypeName, reinterpret_cast<intptr_t>(&name));
  EXPECT_STREQ(name, "balloon");
  EXPECT_EQ(objSend(&b->g, objmViewBound), 1);
  // The item number and the quantity are fields apart from the shown texts: they are "1" here
  // although create() gave the texts "7" and "Q3".
  EXPECT_STREQ(b->itemNo, "1");
  EXPECT_STREQ(b->quantity, "1");
  EXPECT_EQ(b->g.color, 5);
  EXPECT_EQ(b->pointSel, 0);
}

TEST_F(Balloon, EveryFrameKindBuildsWhatItsProgramSaysOnBothSides) {
  // Kind 9 is outside the table and is expected to come out as the circle.
  for (int kind : {0, 1, 2, 3, 4, 5, 6, 7, 9})
    for (bool left : {false, true}) {
      // The side follows from the tip: at x 0 it is left of the end at 2.5 and the frame goes
      // right, at x 5 the frame goes left and is mirrored.
      const std::vector<double> tip = {left ? 5.0 : 0.0, 0.5, 0}, end = {2.5, 2, 0};
      BalloonObj* b = create(kind, tip, end, 1.6);
      ASSERT_NE(b, nullptr);
      const double inset = kPrograms[kind < 8 ? kind : 0].inset * 1.6;
      EXPECT_NEAR(b->inset, inset, 1e-12) << kind;
      // For the circle the inset is 1.6 / 3 = 0.5333, which puts attach at 3.0333 on the right and
      // at 1.9667 on the left.
      EXPECT_NEAR(b->attach[0], 2.5 + (left ? -inset : inset), 1e-12) << kind << left;
      EXPECT_EQ(b->attach[1], 2);
      const Expected e = expectFrame(kind, 1.6, b->attach, left);
      EXPECT_EQ(membersOf(b), e.members) << "kind " << kind << (left ? " flipped" : "");
      EXPECT_EQ(pt(b->anchor1), pt(e.anchor1)) << kind;
      EXPECT_EQ(pt(b->anchor2), pt(e.anchor2)) << kind;
      grpForEach(b->members, [&](GObj* m) {
        EXPECT_EQ(m->style, b->g.style);
        EXPECT_EQ(m->color, 5);
        return 0;
      });
      // Asking for text 2 gives an answer just for the divided frames, even though the other kinds
      // carry a second text object as well.
      EXPECT_EQ(ballGetText(&b->g, 2) != nullptr, kind == 6 || kind == 7) << kind;
    }
}

TEST_F(Balloon, AVerticalLeaderAttachesAtItsEndUntilAWidthAddsAShoulder) {
  // Tip and end share their x, so there is no side to choose and the frame starts at the leader's
  // end without a shoulder.
  BalloonObj* b = create(1, {1, 0, 0}, {1, 3, 0}, 1.5);
  EXPECT_EQ(pt(b->attach), pt(b->leaderEnd));
  EXPECT_EQ(membersOf(b), expectFrame(1, 1.5, b->leaderEnd, false).members);
  ASSERT_EQ(classes_testing::putReal(&b->g, "width", 3), 0);
  EXPECT_EQ(b->width, 3);
  EXPECT_NEAR(b->attach[0], 1 + 1.0, 1e-12) << "a shoulder of a third of the width, to the right";
  EXPECT_EQ(membersOf(b), expectFrame(1, 3, b->attach, false).members);
  EXPECT_EQ(pt(b->anchor1), pt(expectFrame(1, 3, b->attach, false).anchor1));
  double origin[3];
  // The text object has an origin of its own, so it is read separately: a rebuilt frame with an
  // unmoved text would pass the checks above.
  textGetAttr(b->text1, kTxAttrAnchor, origin, kTxAttrEnd);
  EXPECT_EQ(pt(origin), pt(b->anchor1)) << "the text follows its anchor";
}

TEST_F(Balloon, DraggingTheTipAcrossMovesACircleAndRebuildsATriangle) {
  for (int kind : {0, 2}) {
    BalloonObj* b = create(kind, {0, 0, 0}, {2, 1, 0}, 1.2);
    const std::vector<GObj*> before = memberPtrs(b);
    // The tip goes from x 0 to x 4, past the end at 2, which turns the balloon to the other side.
    // Attach becomes 2 - 0.4 = 1.6 for the circle and 2 - 0.3 = 1.7 for the triangle.
    movePoint(b, kBallSelTip, {4, 0, 0});
    EXPECT_EQ(b->tip[0], 4);
    const double inset = kPrograms[kind].inset * 1.2;
    EXPECT_NEAR(b->attach[0], 2 - inset, 1e-12) << kind;
    EXPECT_EQ(membersOf(b), expectFrame(kind, 1.2, b->attach, true).members) << kind;
    // A mirrored circle differs only in its centre, so its member can be kept, while a mirrored
    // triangle has other lines.
    if (kind == 0) EXPECT_EQ(memberPtrs(b), before) << "the circle is moved, not rebuilt";
    else EXPECT_NE(memberPtrs(b), before) << "the triangle is rebuilt";
  }
}

TEST_F(Balloon, MovingTheLeaderEndCarriesTheFrameAndTexts) {
  BalloonObj* b = create(6, {0, 0, 0}, {2, 1, 0}, 1.4);
  double before[3];
  textGetAttr(b->text2, kTxAttrAnchor, before, kTxAttrEnd);
  // The end goes from (2,1) to (2.5,0). The tip at x 0 is still to its left, so the frame keeps
  // its side and everything shifts by the same step.
  movePoint(b, kBallSelLeaderEnd, {0.5, -1, 0});
  EXPECT_EQ(pt(b->leaderEnd), "(2.5000,0.0000)");
  EXPECT_EQ(membersOf(b), expectFrame(6, 1.4, b->attach, false).members);
  EXPECT_EQ(pt(b->anchor2), pt(expectFrame(6, 1.4, b->attach, false).anchor2));
  double after[3];
  textGetAttr(b->text2, kTxAttrAnchor, after, kTxAttrEnd);
  EXPECT_NEAR(after[0] - before[0], 0.5, 1e-9);
  EXPECT_NEAR(after[1] - before[1], -1, 1e-9);
}

TEST_F(Balloon, WhenTipAndLeaderEndMeetEverythingMovesTogether) {
  BalloonObj* b = create(0, {1, 1, 0}, {1, 1, 0}, 1);
  const std::string frame = membersOf(b)[0];
  // Only the tip is selected, yet the leader's end and attach have to come along: the two points
  // lie on one spot and are carried as one.
  movePoint(b, kBallSelTip, {2, 0, 0});
  EXPECT_EQ(pt(b->tip), "(3.0000,1.0000)");
  EXPECT_EQ(pt(b->leaderEnd), "(3.0000,1.0000)");
  EXPECT_EQ(pt(b->attach), "(3.0000,1.0000)");
  EXPECT_EQ(membersOf(b), expectFrame(0, 1, b->attach, false).members);
  EXPECT_NE(membersOf(b)[0], frame);
  b->pointSel = 0;
  objPtMove(&b->g, std::vector<double>{5, 5, 0}.data(), 0, 0);
  EXPECT_EQ(pt(b->tip), "(3.0000,1.0000)") << "nothing moves without a selected point";
}

TEST_F(Balloon, PointSelectionFollowsTheBitsAndEnumeratesInWorld) {
  BalloonObj* b = create(0, {0, 0, 0}, {2, 1, 0});
  // The last argument picks the point, 0 for the leader's end and 1 for the tip; the one before it
  // selects or deselects.
  objSend(&b->g, objmPtSelect, 0, 1, 0);
  EXPECT_EQ(b->pointSel, kBallSelLeaderEnd);
  EXPECT_TRUE(b->g.flags & kGobjPtsSelected);
  objSend(&b->g, objmPtSelect, 0, 1, 1);
  EXPECT_EQ(b->pointSel, kBallSelLeaderEnd | kBallSelTip);
  objSend(&b->g, objmPtSelect, 0, 0, 0);
  // The flag on the object may go only when the last selected point is gone, which is why both are
  // deselected before it is checked.
  objSend(&b->g, objmPtSelect, 0, 0, 1);
  EXPECT_EQ(b->pointSel, 0);
  EXPECT_FALSE(b->g.flags & kGobjPtsSelected);
  std::vector<std::string> seen;
  // Captures nothing, so that the unary plus can turn it into a plain function pointer for the
  // enumerators; the list to fill comes in through the data pointer.
  auto collect = [](const double* p, void* d) {
    static_cast<std::vector<std::string>*>(d)->push_back(pt(p));
    return 0;
  };
  EXPECT_EQ(objEnumPts(&b->g, reinterpret_cast<ObjEnumFn>(+collect), &seen, 3), 5);
  // The leader's end comes before the tip, the same order as the point indices in the selection
  // messages.
  EXPECT_EQ(seen, (std::vector<std::string>{"(2.0000,1.0000)", "(0.0000,0.0000)"}));
  seen.clear();
  b->pointSel = kBallSelTip;
  objPtEnumSel(&b->g, reinterpret_cast<ObjEnumFn>(+collect), &seen, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"(0.0000,0.0000)"}));
}

TEST_F(Balloon, FramePutsOutsideTheTableGiveACircle) {
  BalloonObj* b = create(3, {0, 0, 0}, {2, 1, 0}, 1.5);
  // Starting from kind 3 shows that the inset is worked out again: it goes from 0.25 * 1.5 = 0.375
  // to the circle's 1.5 / 3 = 0.5.
  ASSERT_EQ(classes_testing::putInt(&b->g, "frame", 9), 0);
  EXPECT_EQ(b->frameKind, 0);
  EXPECT_NEAR(b->inset, 0.5, 1e-12);
  EXPECT_EQ(membersOf(b), expectFrame(0, 1.5, b->attach, false).members);
}

TEST_F(Balloon, AttributesAtViewFactorsTwoAndZero) {
  struct Case {
    double factor;
    double scale;  // what puts divide by and gets multiply by
  };
  // A factor of 0 counts as 1; dividing by it would make the stored sizes infinite.
  for (const Case& c : {Case{2, 2}, Case{0, 1}}) {
    viewFactor(c.factor);
    BalloonObj* b = create(0, {0, 0, 0}, {2, 1, 0}, 1);
    ASSERT_EQ(classes_testing::putReal(&b->g, "width", 3), 0);
    // At factor 2 a width put as 3 is stored as 1.5, and reading it gives 1.5 too. The arrow sizes
    // below differ: 0.4 is stored as 0.2 and multiplied back to 0.4 when read.
    EXPECT_DOUBLE_EQ(b->width, 3 / c.scale) << c.factor;
    EXPECT_DOUBLE_EQ(classes_testing::getReal(&b->g, "width"), 3 / c.scale) << "the width is read as stored";
    ASSERT_EQ(classes_testing::putReal(&b->g, "size", 0.5), 0);
    EXPECT_DOUBLE_EQ(b->textSize, 0.5 / c.scale);
    double size = 0;
    textGetAttr(b->text1, kTxAttrSize, &size, kTxAttrEnd);
    EXPECT_NEAR(size, 0.5 / c.scale, 1e-9);
    for (const char* key : {"arrowprefsize", "arrowprefwidth", "arrowprefptsize"}) {
      ASSERT_EQ(classes_testing::putReal(&b->g, key, 0.4), 0) << key;
      EXPECT_NEAR(classes_testing::getReal(&b->g, key), 0.4, 1e-12) << key << " at " << c.factor;
    }
    EXPECT_DOUBLE_EQ(b->arrowPrefSize, 0.4 / c.scale);
    ASSERT_EQ(classes_testing::putInt(&b->g, "arrowtype", 3), 0);
    EXPECT_EQ(b->arrowKind, 3);
    ASSERT_EQ(put(b, "itemno", text("12")), 0);
    ASSERT_EQ(put(b, "quantity", text("4")), 0);
    EXPECT_EQ(getText(b, "itemno"), "12");
    EXPECT_EQ(getText(b, "quantity"), "4");
    ASSERT_EQ(put(b, "text1", text("A1")), 0);
    EXPECT_EQ(getText(b, "text1"), "A1");
  }
}

TEST_F(Balloon, CreationPutsTheAttributeArrayAtScaleOne) {
  // A factor other than 1 is what makes the two behaviours differ: a width of 2 stays 2 during
  // creation but would become 0.5 through an ordinary put.
  viewFactor(4);
  FeObj items[4];
  feMakeNameX(&items[0], "width");
  feMakeReal(&items[1], 2);
  feMakeNameX(&items[2], "arrowprefsize");
  feMakeReal(&items[3], 0.3);
  FeObj array;
  feMakeArray(&array, items, 4);
  // The leader's two points are handed over here beforehand, since ballCreate() has no arguments
  // for them.
  ballSetTracked(std::vector<double>{0, 0, 0}.data(), std::vector<double>{1, 1, 0}.data());
  GObj* obj = nullptr;
  ASSERT_EQ(ballCreate(&array, 1, 0, 1, 0.2, "1", 1, "", 0, 2, &obj), 0);
  BalloonObj* b = hold(obj);
  feFree(&array);
  EXPECT_DOUBLE_EQ(b->width, 2);
  EXPECT_DOUBLE_EQ(b->arrowPrefSize, 0.3);
  ASSERT_EQ(classes_testing::putReal(&b->g, "width", 2), 0);
  EXPECT_DOUBLE_EQ(b->width, 0.5) << "after creation the view's factor applies again";
}

TEST_F(Balloon, TextTwoIsMadeFromTextOneWhenMissing) {
  BalloonObj* b = create(0, {0, 0, 0}, {2, 1, 0}, 1.2, "5", "");
  // Leaves the balloon without a second text, so the put below has to make one.
  objDeRef(&b->text2);
  ASSERT_EQ(put(b, "text2", text("B")), 0);
  ASSERT_NE(b->text2, nullptr);
  EXPECT_EQ(textOf(b->text2), "B");
  EXPECT_EQ(textOf(b->text1), "5");
  // A remade second text is placed below the first rather than at the circle program's second
  // anchor: with an inset of 0.4 it lies 0.7 lower.
  EXPECT_NEAR(b->anchor2[1], b->anchor1[1] - b->inset * 1.75, 1e-12);
}

TEST_F(Balloon, OtherKeysGoToTheMembersTextsAndTheGobjectPart) {
  BalloonObj* b = create(1, {0, 0, 0}, {2, 1, 0});
  ASSERT_EQ(put(b, "note", text("left side")), 0);
  EXPECT_EQ(getText(b, "note"), "left side") << "the gobject part keeps it";
  // Counts the members that got the note. The put goes to the balloon alone, so finding it on a
  // member shows that the balloon passed it on.
  int seen = 0;
  grpForEach(b->members, [&](GObj* m) {
    FeObj k, v;
    feMakeNameX(&k, "note");
    feMakeNull(&v);
    if (objAttrGet(m, &k, &v) == 0) {
      const char* bytes = nullptr;
      int32_t n = 0;
      feValString(&v, &bytes, &n);
      seen += std::string(bytes, static_cast<size_t>(n)) == "left side";
    }
    feFree(&v);
    return 0;
  });
  EXPECT_EQ(seen, 4) << "every side of the square";
  FeObj k, v;
  feMakeNameX(&k, "note");
  feMakeInt(&v, 1);
  // A bare object that is not a balloon gives the gobject part's own answer to compare with.
  GObj plain{};
  EXPECT_EQ(objAttrPut(&b->g, &k, &v), objMeth(gobjectClass(), objmAttrPut, &plain, reinterpret_cast<intptr_t>(&k),
                                                 reinterpret_cast<intptr_t>(&v), 0))
      << "the gobject part's answer is the balloon's";
}

TEST_F(Balloon, TransformsMovePointsAndScaleTheArrowOnly) {
  BalloonObj* b = create(6, {0, 0, 0}, {2, 1, 0}, 1.4);
  b->arrowPrefSize = 0.2;
  b->arrowPrefWidth = 0.3;
  b->arrowPrefPtSize = 0.1;
  // Rows of a matrix applied to a column: x' = 1 - 2y and y' = 2x, so the end (2,1) goes to
  // (-1,4).
  const double m[16] = {0, -2, 0, 1, 2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};  // turn a quarter, scale 2, shift x
  // The transform gets the object's slot and could put another object there; the check after it
  // makes sure the balloon was changed in place.
  GObj* slot = &b->g;
  ASSERT_EQ(objXform(&b->g, m, &slot, 0), 0);
  EXPECT_EQ(slot, &b->g);
  EXPECT_EQ(pt(b->tip), "(1.0000,0.0000)");
  EXPECT_EQ(pt(b->leaderEnd), "(-1.0000,4.0000)");
  // Width and text size stay as they were although the matrix scales by 2; the three arrow sizes
  // double.
  EXPECT_DOUBLE_EQ(b->width, 1.4);
  EXPECT_DOUBLE_EQ(b->textSize, 0.25);
  EXPECT_NEAR(b->arrowPrefSize, 0.4, 1e-12);
  EXPECT_NEAR(b->arrowPrefWidth, 0.6, 1e-12);
  EXPECT_NEAR(b->arrowPrefPtSize, 0.2, 1e-12);
  double origin[3];
  textGetAttr(b->text2, kTxAttrAnchor, origin, kTxAttrEnd);
  EXPECT_EQ(pt(origin), pt(b->anchor2));
}

TEST_F(Balloon, FlattenGivesArrowheadLinesMembersAndTheShownTexts) {
  // One undivided and one divided frame, both of which mix lines and arcs, so each count below is
  // put to the test.
  for (int kind : {5, 6}) {
    BalloonObj* b = create(kind, {0, 0, 0}, {2, 1, 0}, 1.4);
    Group* g = nullptr;
    ASSERT_EQ(objSend(&b->g, objmFlatten, reinterpret_cast<intptr_t>(&g)), 0);
    ASSERT_NE(g, nullptr);
    int lines = 0, texts = 0, arcs = 0;
    std::vector<std::string> got;
    grpForEach(g, [&](GObj* m) {
      if (lineOf(m)) ++lines;
      else if (arcOf(m)) ++arcs;
      else if (m->head.cls == txClass()) {
        ++texts;
        got.push_back(textOf(m));
      }
      return 0;
    });
    int memberLines = 0, memberArcs = 0;
    grpForEach(b->members, [&](GObj* m) {
      (lineOf(m) ? memberLines : memberArcs)++;
      return 0;
    });
    // The open arrowhead of kind 1 is two lines; the leader and the shoulder two more.
    EXPECT_EQ(lines, 2 + 2 + memberLines) << kind;
    // For kind 5 the totals are 6 lines and 2 arcs, for kind 6 they are 5 lines and 1 arc.
    EXPECT_EQ(arcs, memberArcs) << kind;
    EXPECT_EQ(texts, kind == 6 ? 2 : 1) << "the second text only in a divided frame";
    // The flattened group belongs to the caller and is freed here, apart from the balloon it was
    // made from.
    grpFree(g);
  }
}

TEST_F(Balloon, CopiesOwnTheirPartsAndFreeCleanly) {
  BalloonObj* b = create(7, {0, 0, 0}, {2, 1, 0}, 1.4);
  GObj* slot = nullptr;
  ASSERT_EQ(objCopy(&b->g, &slot), 0);
  // The copy is held like the original, so both are let go of at the end of the test; a part
  // shared without its own reference would then be freed twice.
  BalloonObj* c = hold(slot);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->text1, b->text1);
  EXPECT_NE(c->text2, b->text2);
  EXPECT_NE(c->members, b->members);
  EXPECT_NE(c->itemNo, b->itemNo);
  EXPECT_EQ(membersOf(c), membersOf(b));
  ASSERT_NE(c->text2, nullptr);
  EXPECT_EQ(pt(c->anchor2), pt(b->anchor2));
  EXPECT_EQ(c->frameKind, 7);
}

TEST_F(Balloon, TheBoxHoldsLeaderAndFrameInWorld) {
  BalloonObj* b = create(0, {0, 0, 0}, {2, 1, 0}, 1.5);
  double box[6];
  ASSERT_EQ(objSend(&b->g, objmEnvelope, reinterpret_cast<intptr_t>(box)), 0);
  EXPECT_NEAR(box[0], 0, 1e-9);
  EXPECT_NEAR(box[1], 0, 1e-9);
  // The circle starts an inset of 0.5 beyond the end at x 2 and is 1.5 across, so it reaches x =
  // 4. The box may be larger but not smaller.
  EXPECT_GE(box[3], 2 + 0.5 + 1.5 - 1e-9) << "the circle's far side";
  EXPECT_GE(box[4], 1 + 0.75 - 1e-9);
}

TEST_F(Balloon, TheLabelBuiltInGivesAGroupAndRunsTheNameScript) {
  ballSetTracked(std::vector<double>{0, 0, 0}.data(), std::vector<double>{1, 2, 0}.data());
  // The operands are pushed in order and the built-in leaves a group on the operand stack. The
  // width checked below is the 2 from the array, and the colour is the last operand, 4.
  ASSERT_EQ(feExecute("[/width 2] 6 1 1.0 0.25 (12) (3) 4 aBallLabel"), 0);
  Group* g = nullptr;
  FeObj v;
  fePopOpStack(&v);
  g = static_cast<Group*>(v.inst);
  ASSERT_NE(g, nullptr);
  GObj* obj = getObj(g, 0);
  BalloonObj* b = ballOf(obj);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->width, 2);
  EXPECT_EQ(textOf(b->text1), "12");
  EXPECT_EQ(textOf(b->text2), "3");
  EXPECT_EQ(b->g.color, 4);
  // Freed only after the checks, since the group and the balloon in it are reached through this
  // value.
  feFree(&v);
  ASSERT_EQ(feExecute("ballNames 1 eq"), 0);
  fePopOpStack(&v);
  EXPECT_TRUE(feValBool(&v)) << "aBalloonsUpdateNameArray ran once";
}

}  // namespace

namespace {

class BalloonRecord : public Balloon {
 protected:
  // Writes the object with the balloon class at the revision given (0: the
  // class's own).
  int32_t write(const std::string& p, GObj* obj, uint16_t revision = 0) {
    IoExit exit;
    IOStream* s = nullptr;
    try {
      if (int32_t r = ioOpen(&s, p.c_str(), static_cast<int32_t>(p.size()), kIoWrite, 6, &exit)) return r;
      styleIOBegin(s);
      // Has to be set before the object is written, because the record's layout follows the
      // revision.
      if (revision) ioClassVersion(s, ballClass(), revision);
      EXPECT_GT(objWrite(obj, s), 0);
      styleIOEnd(s);
      return ioClose(s);
    } catch (const IoAbort& abort) {
      // The stream routines can leave by throwing; the code is handed back as a result so that
      // tests compare one number either way.
      return abort.code;
    }
  }
  int32_t read(const std::string& p, BalloonObj** out) {
    *out = nullptr;
    IoExit exit;
    IOStream* s = nullptr;
    try {
      if (int32_t r = ioOpen(&s, p.c_str(), static_cast<int32_t>(p.size()), kIoRead, 0, &exit)) return r;
      styleIOBegin(s);
      int32_t end = 0;
      void* obj = nullptr;
      const int32_t r = objRead(s, &end, &obj);
      // Held even when the read reports an error, so that a half-made object is still let go of by
      // the fixture.
      if (obj) *out = hold(static_cast<GObj*>(obj));
      styleIOEnd(s);
      const int32_t c = ioClose(s);
      // An error from reading the object comes first; the result of closing counts only when the
      // read went well.
      return r < 0 ? r : c;
    } catch (const IoAbort& abort) {
      return abort.code;
    }
  }
  static std::string bytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // "" for equal files, else where they part and the bytes from there. The
  // header's write time (bytes 60 to 63) is left out.
  static std::string firstDifference(std::string a, std::string b) {
    // The strings came in by value, so blanking the time leaves the caller's bytes alone; files
    // too short to have it are not touched past their end.
    for (std::string* f : {&a, &b})
      for (size_t k = 60; k < 64 && k < f->size(); ++k) (*f)[k] = 0;
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    // Both must be at their end: when one file is merely the start of the other, the difference is
    // reported at the shorter one's length.
    if (i == a.size() && i == b.size()) return "";
    std::string out = "at " + std::to_string(i) + ":";
    for (const std::string* s : {&a, &b}) {
      out += " |";
      for (size_t k = i; k < std::min(s->size(), i + 12); ++k) {
        char h[4];
        // Without the cast a byte from 0x80 up would be widened as a negative number, and its
        // digits would not fit the buffer.
        std::snprintf(h, sizeof h, " %02x", static_cast<unsigned char>((*s)[k]));
        out += h;
      }
    }
    return out;
  }
  static void save(const std::string& p, const std::string& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
  }
  BalloonObj* sample(int kind) {
    BalloonObj* b = create(kind, {0, 0, 0}, {2, 1, 0}, 1.4, "17", "Q2");
    // Kind 4 is chosen on purpose: reading a record below version 3 turns it into 5, so a wrong
    // exchange cannot go unnoticed. The three sizes differ from each other so that a swap of
    // fields shows.
    b->arrowKind = 4;
    b->arrowPrefSize = 0.11;
    b->arrowPrefWidth = 0.22;
    b->arrowPrefPtSize = 0.05;
    // Style puts reach the frame and the texts as well as the balloon.
    EXPECT_EQ(classes_testing::putInt(&b->g, "colorno", 3), 0);
    EXPECT_EQ(classes_testing::putInt(&b->g, "linefontno", 2), 0);
    EXPECT_EQ(classes_testing::putInt(&b->g, "linewidth", 2), 0);
    EXPECT_EQ(put(b, "itemno", text("A-9")), 0);
    EXPECT_EQ(put(b, "quantity", text("12")), 0);
    return b;
  }
};

TEST_F(BalloonRecord, EveryKindWritesReadsAndWritesTheSameBytes) {
  for (int kind = 0; kind < 8; ++kind) {
    BalloonObj* b = sample(kind);
    const std::string p1 = path("first.kx6"), p2 = path("second.kx6");
    ASSERT_EQ(write(p1, &b->g), 0);
    BalloonObj* back = nullptr;
    ASSERT_EQ(read(p1, &back), 0) << kind;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->frameKind, kind);
    EXPECT_EQ(back->arrowKind, 4) << "no exchange at the current version";
    EXPECT_DOUBLE_EQ(back->arrowPrefWidth, 0.22);
    EXPECT_STREQ(back->itemNo, "A-9");
    EXPECT_STREQ(back->quantity, "12");
    EXPECT_EQ(membersOf(back), membersOf(b)) << "the frame is rebuilt from attach";
    EXPECT_EQ(getText(back, "text1"), "17") << "a read balloon answers its first text";
    ASSERT_NE(back->text2, nullptr) << "every balloon has a second text";
    if (kind > 5) EXPECT_EQ(textOf(back->text2), "Q2");
    EXPECT_TRUE(reinterpret_cast<TextObj*>(back->text1)->flags & kTxOneLine);
    grpForEach(back->members, [&](GObj* m) {
      // The rebuilt members have to take colour and style from the balloon that was read.
      EXPECT_EQ(m->color, 3);
      EXPECT_EQ(m->style, 0x42);
      return 0;
    });
    ASSERT_EQ(write(p2, &back->g), 0);
    // A divided frame's two texts have text styles of their own until they
    // are read, which shares equal styles: from then on the bytes hold.
    if (kind <= 5) EXPECT_EQ(firstDifference(bytes(p1), bytes(p2)), "") << "kind " << kind;
    // A second round trip: whatever the first reading settled must not change again, so the second
    // and third files are compared for the divided kinds too.
    BalloonObj* again = nullptr;
    ASSERT_EQ(read(p2, &again), 0);
    const std::string p3 = path("third.kx6");
    ASSERT_EQ(write(p3, &again->g), 0);
    EXPECT_EQ(firstDifference(bytes(p2), bytes(p3)), "") << "kind " << kind;
  }
}

TEST_F(BalloonRecord, OlderVersionsReadWithTheirDifferences) {
  struct Case {
    uint16_t version;
    bool placementStored;
    bool arrowsStored;
  };
  for (const Case& c : {Case{1, true, false}, Case{2, true, false}, Case{3, true, true}}) {
    // Kind 6 is used because its second text is shown, which lets the old layouts be checked for
    // both texts.
    BalloonObj* b = sample(6);
    b->placement[3] = 5;  // a shifted plane
    const std::string p = path("old.kx6");
    ASSERT_EQ(write(p, &b->g, c.version), 0);
    BalloonObj* back = nullptr;
    ASSERT_EQ(read(p, &back), 0) << c.version;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->placement[3], 5) << c.version;
    if (c.arrowsStored) {
      EXPECT_EQ(back->arrowKind, 4);
      EXPECT_DOUBLE_EQ(back->arrowPrefSize, 0.11);
    } else {
      EXPECT_EQ(back->arrowKind, 5) << "kinds 4 and 5 exchanged below version 3";
      double length = 0, height = 0, width = 0;
      // Old records carry no arrow sizes, so they are worked out from the text size and the
      // exchanged kind. Mind the pairing below: the length goes to arrowPrefWidth, the height to
      // arrowPrefSize and the width to arrowPrefPtSize.
      arrowDims(back->textSize, 5, &length, &height, &width);
      EXPECT_DOUBLE_EQ(back->arrowPrefWidth, length);
      EXPECT_DOUBLE_EQ(back->arrowPrefSize, height);
      EXPECT_DOUBLE_EQ(back->arrowPrefPtSize, width);
    }
    EXPECT_EQ(textOf(back->text2), "Q2");
    EXPECT_EQ(membersOf(back), membersOf(b));
  }
}

TEST_F(BalloonRecord, VersionZeroIsRefused) {
  BalloonObj* b = sample(0);
  const std::string p = path("zero.kx6");
  // The revision is given outright so that the byte looked for below is known to be 4.
  ASSERT_EQ(write(p, &b->g, 4), 0);
  std::string data = bytes(p);
  // The last place where the name occurs is taken, and its 7 letters put the revision at `at` + 7.
  // The check that follows stops the test if the layout is different.
  const size_t at = data.rfind("balloon");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(data[at + 7], 4) << "the revision follows the class name";
  data[at + 7] = 0;
  save(p, data);
  BalloonObj* back = nullptr;
  EXPECT_LT(read(p, &back), 0);
  EXPECT_EQ(back, nullptr);
}

TEST_F(BalloonRecord, ADroppedTextIsReplacedByAnEmptyOneLineText) {
  // One undivided and one divided frame, as the two differ in whether the second text is shown.
  for (int kind : {1, 7}) {
    BalloonObj* b = sample(kind);
    // A flat matrix: the text reader drops such a text.
    const double flat[16] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    textSetAttr(b->text1, kTxAttrMatrix, flat, kTxAttrEnd);
    // Copied straight into the object as well, so that the record gets exactly these numbers
    // whatever the attribute put made of them.
    std::copy_n(flat, 16, reinterpret_cast<TextObj*>(b->text1)->matrix);
    const std::string p = path("flat.kx6");
    ASSERT_EQ(write(p, &b->g), 0);
    BalloonObj* back = nullptr;
    read(p, &back);
    if (!back) continue;  // a refused record is sound too
    ASSERT_NE(back->text1, nullptr) << kind;
    ASSERT_NE(back->text2, nullptr) << kind;
    EXPECT_TRUE(reinterpret_cast<TextObj*>(back->text1)->flags & kTxOneLine);
  }
}

TEST_F(BalloonRecord, CorruptRecordsFailWithoutHarm) {
  BalloonObj* b = sample(7);
  const std::string p = path("good.kx6");
  ASSERT_EQ(write(p, &b->g), 0);
  const std::string good = bytes(p);
  const std::string q = path("bad.kx6");
  // Cut short at many places, and with bytes overwritten in the record.
  for (size_t cut = 16; cut < good.size(); cut += 7) {
    save(q, good.substr(0, cut));
    BalloonObj* back = nullptr;
    // The result does not matter here: a cut file may be refused or give an object, and the test
    // asks only that reading it and letting go of the outcome do no harm.
    read(q, &back);
    release(back);
  }
  for (size_t at = 16; at + 1 < good.size(); at += 5) {
    // A fresh copy each time, so that exactly one byte is wrong; inverting all its bits makes sure
    // that it really changes.
    std::string bad = good;
    bad[at] = static_cast<char>(0xFF ^ bad[at]);
    save(q, bad);
    BalloonObj* back = nullptr;
    read(q, &back);
    if (back) {
      double box[6];
      // An object that was read in spite of the damage is also used once, so that a bad part
      // inside it would show.
      objSend(&back->g, objmEnvelope, reinterpret_cast<intptr_t>(box));
    }
    release(back);
  }
}

}  // namespace

namespace {

using BalloonPicture = Balloon;

// The eight frames, left-hand leaders in the lower row, at 20 pixels a unit.
TEST_F(BalloonPicture, TheEightFramesMatchTheReviewedImage) {
  constexpr int kW = 360, kH = 200;
  // x is 20 pixels a unit and y is turned over, as pixel rows count downwards: y' = 190 - 20y. The
  // upper row's base at y 5 lands on pixel row 90 and the lower one's at 0.5 on row 180.
  const double toPixels[16] = {20, 0, 0, 0, 0, -20, 0, 190, 0, 0, 1, 0, 0, 0, 0, 1};
  grpBegin();
  for (int kind = 0; kind < 8; ++kind) {
    // Columns are 4.2 units apart, 84 pixels. The lower row is shifted right by 1.2 because its
    // frames extend to the left of their leaders.
    const double x = 4.2 * (kind % 4) + (kind < 4 ? 0 : 1.2), y = kind < 4 ? 5.0 : 0.5;
    const bool left = kind >= 4;
    BalloonObj* b = create(kind, {left ? x + 3.4 : x + 0.3, y + 0.3, 0}, {x + 1.8, y + 1.8, 0}, 2.0,
                           std::to_string(kind + 1).c_str(), "Q2");
    // Arrow, font and text size are set outright, so the picture does not hang on the defaults of
    // a new balloon.
    b->arrowKind = 0;
    b->arrowPrefWidth = 0.4;
    b->arrowPrefSize = 0.25;
    EXPECT_EQ(put(b, "fontName", text("DejaVu Sans")), 0);
    EXPECT_EQ(classes_testing::putReal(&b->g, "size", 0.6), 0);
    grpAdd(&b->g);
  }
  Group* g = grpEnd();
  gxtest::MemDc m(kW, kH);
  // Hides the fixture's port of the same name for the rest of the test, so the drawing goes to
  // this larger bitmap.
  gxtest::PortOn port(m.dc);
  const GxRect all{0, 0, kW, kH};
  vwDrawGroupIn(g, HWND{}, toPixels, &all, kGxCopy);
  grpFree(g);
  EXPECT_EQ(classes_testing::goldenMatches(m, "balloon_frames"), "");
}

}  // namespace

namespace {

// The polygon selection tests a balloon through its frame's members.
TEST_F(Balloon, APolygonAroundABalloonHoldsItsFrame) {
  // Paired with the reset at the end, so that the selection's setup does not stay behind for later
  // tests.
  selPolyInit();
  BalloonObj* b = create(1, {0, 0, 0}, {2, 1, 0}, 1.2);
  struct Case {
    std::vector<double> polygon;
    int32_t expected;
  };
  // The square has its attach at 2.4 and spans x 2.4 to 3.6 and y 0.4 to 1.6. A right edge at 6
  // encloses it, one at 3 cuts through it, and the polygon from 10 on is clear of it.
  const Case cases[] = {
      {{-1, -1, 6, -1, 6, 4, -1, 4}, kPolyIn},
      {{10, 10, 12, 10, 12, 12, 10, 12}, kPolyOut},
      {{-1, -1, 3, -1, 3, 4, -1, 4}, kPolyCrossing},  // through the square
  };
  for (const Case& c : cases) {
    grpBegin();
    for (size_t i = 0; i < 4; ++i) {
      // The remainder leads the fourth edge back to the first corner, so the outline is closed.
      const size_t j = (i + 1) % 4;
      const double p0[3] = {c.polygon[2 * i], c.polygon[2 * i + 1], 0};
      const double p1[3] = {c.polygon[2 * j], c.polygon[2 * j + 1], 0};
      grpAdd(lineMake(p0, p1));
    }
    Group* edges = grpEnd();
    // The message shows the second corner's x, which is different for each case and so names the
    // one that failed.
    EXPECT_EQ(polyObjectTest(&b->g, 4, c.polygon.data(), edges), c.expected) << c.polygon[2];
    grpFree(edges);
  }
  selPolySeamsReset();
}

}  // namespace

namespace {

TEST_F(BalloonRecord, AClassTableNamingBallonReadsBalloons) {
  BalloonObj* b = sample(6);
  const std::string p = path("old-name.kx6");
  ASSERT_EQ(write(p, &b->g), 0);
  std::string data = bytes(p);
  // The length byte is part of the search, so other uses of the word are not taken for the table's
  // entry. It is a string of its own because "\x07ba..." would read the letters b and a as further
  // hex digits.
  const std::string name = std::string("\x07", 1) + "balloon";
  const size_t at = data.rfind(name);
  ASSERT_NE(at, std::string::npos);
  // Both the length and the name change, which makes the file one byte shorter; a length left at 7
  // would take in the byte after the name.
  data.replace(at, name.size(), std::string("\x06", 1) + "ballon");
  save(p, data);
  BalloonObj* back = nullptr;
  ASSERT_EQ(read(p, &back), 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(getText(back, "text1"), "17");
  EXPECT_EQ(membersOf(back), membersOf(b));
}

}  // namespace

namespace {

TEST_F(Balloon, TheTestFindsOnlyASelectedVisibleBalloonUnderThePoint) {
  Sieve* sieve = sieveCurrent();
  ASSERT_NE(sieve, nullptr);
  BalloonObj* b = create(0, {0, 0, 0}, {2, 1, 0}, 1.2);
  // The test looks through the current sieve, so the balloon has to be entered; it is taken out
  // again at the end, before the fixture lets go of it.
  sieveInsert(sieve, &b->g);
  // The leader ends at x 2 and attach is at 2.4, so x 2.2 is the middle of the shoulder.
  double on[3] = {2.2, 1, 0};  // on the shoulder
  int32_t pixel[2];
  vwWorldToPixel(on, pixel);
  const FeArgSlot point[2] = {{.i = pixel[0]}, {.i = pixel[1]}};
  struct Case {
    uint16_t flags;
    int32_t over;
  };
  for (const Case& c : {Case{0, 0}, Case{kGobjSelected, 1}, Case{kGobjSelected | kGobjHidden, 0},
                        Case{kGobjSelected | kGobjMasked, 0}}) {
    // The three bits are cleared before the case's own are set, so that no case inherits from the
    // one before and other flags are kept.
    b->g.flags = static_cast<uint16_t>((b->g.flags & ~(kGobjSelected | kGobjHidden | kGobjMasked)) | c.flags);
    // Starts at neither answer, so a call that leaves it unwritten fails the comparison.
    int32_t over = -1;
    ASSERT_EQ(aBallTest(point, &over), 0);
    EXPECT_EQ(over, c.over) << c.flags;
  }
  // Selected and visible again, so the 0 expected below can come only from the point being far
  // away.
  b->g.flags = static_cast<uint16_t>((b->g.flags & ~(kGobjHidden | kGobjMasked)) | kGobjSelected);
  double far[3] = {40, 40, 0};
  vwWorldToPixel(far, pixel);
  const FeArgSlot away[2] = {{.i = pixel[0]}, {.i = pixel[1]}};
  int32_t over = -1;
  ASSERT_EQ(aBallTest(away, &over), 0);
  EXPECT_EQ(over, 0) << "nothing there";
  b->g.flags &= static_cast<uint16_t>(~kGobjSelected);
  sieveRemove(sieve, &b->g);
}

}  // namespace
