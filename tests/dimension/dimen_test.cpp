// The dimension base class over a test subclass: registration and the
// default record, line records drawn into a recording of the drawing calls
// (segments, arcs, arrowhead tails), boxes, hits, the keyed attributes, the
// copy, the value query and the default-setting built-in.
#include "dimension/dimen.h"
#include "tests/dimension/dimen_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "classes/arc.h"
#include "classes/arrow.h"
#include "base/translate.h"
#include "classes/line.h"
#include "dimension/dimtext.h"
#include "fe/array.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "gx/gx.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/units.h"
#include "model/vect.h"
#include "model/viewseams.h"
#include "view/vwview.h"
#include "model/ctm.h"
#include "tests/gx/gx_testing.h"
#include "tests/text/font_testing.h"
#include "tests/text/tx_testing.h"
#include "text/fntmeasure.h"
#include "text/fntsel.h"
#include "text/font.h"
#include "text/txline.h"
#include "text/txobj.h"
#include "text/txapic.h"
#include "platform/src/png.h"
#include "tests/golden_update.h"

namespace {

// A dimension subclass with a tail of its own, answering 901 with a kind.
struct TDim {
  // The base record has to come first: the casts between TDim and DimObj, and dimenMethod working
  // on a TDim, rely on both starting at the same address.
  DimObj dim;
  double own[8];
};
// Zero until dimInit runs the ldimenInit seam set in connect(); make() falls back to this class
// when it is given none.
uint16_t tdimCls = 0;
// The kind answered to objmDimValue. Tests change it freely, so SetUp puts it back to 1.
int32_t tdimKind = 1;
// Counts objmChanged messages, which shows that a dimension was asked to recompute without doing
// any real geometry.
int tdimChanged = 0;

// Takes creation, the value query and the change notice for itself and hands every other message
// to dimenMethod, so the tests exercise the base class behaviour through a real subclass.
int32_t tdimMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  switch (msg) {
    case objmNew: {
      auto** slot = reinterpret_cast<TDim**>(a);
      // An empty slot gets a whole TDim stamped with this class, so that there is room behind the
      // base part. A slot already filled by tadimMethod is left alone and keeps its own class.
      if (!*slot) {
        uAllocT(slot, nullptr, 1);
        (*slot)->dim.g.head.cls = tdimCls;
      }
      // The new record is passed on as the receiver, since on creation it is the slot that holds
      // the object; dimenMethod then fills in the base fields.
      return dimenMethod(*slot, msg, a, b, c);
    }
    case objmDimValue: reinterpret_cast<DimValueQuery*>(a)->kind = tdimKind; return 0;
    // Nothing is recomputed here, so a value that a test writes into the record stays as written.
    case objmChanged: ++tdimChanged; return 0;
    default: return dimenMethod(rec, msg, a, b, c);
  }
}

// The angular test subclass: the same method under its own class.
uint16_t tadimCls = 0;
// Allocates and stamps the record before passing the message on. tdimMethod then finds the slot
// filled and goes straight to the base set-up; the other way round, the object would carry tdimCls
// and not count as angular.
int32_t tadimMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  if (msg == objmNew) {
    auto** slot = reinterpret_cast<TDim**>(a);
    if (!*slot) {
      uAllocT(slot, nullptr, 1);
      (*slot)->dim.g.head.cls = tadimCls;
    }
  }
  return tdimMethod(rec, msg, a, b, c);
}

// The recorders are lambdas without captures, so they can't reach the fixture's log themselves.
// This pointer leads them to it and is valid only between SetUp and TearDown.
std::vector<std::string>* calls = nullptr;
// Formats a point as a tag and three coordinates rounded to six places, so that results of sines
// and cosines compare as exact strings.
std::string pt(const char* tag, const double* p) {
  std::ostringstream o;
  o << tag;
  // Adding 0.0 turns a negative zero into a plain one: -1e-9 rounds to -0, which would otherwise
  // print as "-0" and fail against "0".
  for (int i = 0; i < 3; ++i) o << ' ' << std::round(p[i] * 1e6) / 1e6 + 0.0;
  return o.str();
}

class Dimen : public dim_testing::DimWorld {
 protected:
  // Fills the subclass seams that dimInit calls, so both test classes are registered under
  // dimenClass(), which has to exist by then.
  void connect() override {
    dimSubclassSeams.ldimenInit = [] { tdimCls = objClassDefD("tdim", dimenClass(), tdimMethod); };
    dimSubclassSeams.adimenInit = [] {
      tadimCls = objClassDefD("tadim", dimenClass(), tadimMethod);
      // Tells the dimension module which class is the angular one; dimIsAngular() and the unit
      // conversion tell tadim from tdim by it.
      dimSetAdimenClass(tadimCls);
    };
  }
  // Replaces the drawing calls with recorders once the base fixture is up. A log entry starts with
  // "m" for a move, "l" for a line, "a" for an arc, "v" for an arrowhead or "t" for the text,
  // followed by its points.
  void SetUp() override {
    DimWorld::SetUp();
    calls = &log;
    dimDrawSeams.moveTo = [](const double* p) { calls->push_back(pt("m", p)); };
    dimDrawSeams.lineTo = [](const double* p) { calls->push_back(pt("l", p)); };
    dimDrawSeams.arc = [](const double* s, const double* c, const double* e, const double* n) {
      calls->push_back(pt("a", s) + pt(" c", c) + pt(" e", e) + pt(" n", n));
      return 0;
    };
    // Logs the tip, the point the arrowhead comes from and, only when one is given, the up
    // direction. The arrow type and the three sizes are dropped, so tests of the log check
    // placement alone.
    dimDrawSeams.arrow = [](int32_t, const double* tip, const double* from, double, double, double,
                            const double* up) { calls->push_back(pt("v", tip) + pt(" f", from) + (up ? pt(" u", up) : "")); };
    dimDrawSeams.text = [](GObj*) { calls->push_back("t"); };
    tdimKind = 1;
    tdimChanged = 0;
  }
  // Clears the log pointer and the angular class before the base fixture closes, since both are
  // globals that would otherwise carry over into the next test.
  void TearDown() override {
    calls = nullptr;
    dimSetAdimenClass(0);
    DimWorld::TearDown();
  }
  // Makes a dimension of the given class, or of tdimCls for 0, and leaves its reference with the
  // fixture through hold(), so tests don't release it.
  DimObj* make(uint16_t cls = 0) { return reinterpret_cast<DimObj*>(hold(objNew(cls ? cls : tdimCls))); }
  // A cleared memory device of w x h pixels drawn at 20 pixels a unit, the
  // world's origin at pixel (at, at).
  void sheet(int w, int h, double at) {
    // The old port goes before the device is replaced, because it was opened on that device's
    // context.
    port.reset();
    mem = std::make_unique<gxtest::MemDc>(w, h);
    port = std::make_unique<gxtest::PortOn>(mem->dc, 72, GxRect{0, 0, w, h});
    // Maps x to 20x + at and y to at - 20y, so world y runs up while pixel rows run down. With at
    // = 10, the point (6, -2) lands on pixel (130, 50).
    const double out[16] = {20, 0, 0, at, 0, -20, 0, at, 0, 0, 1, 0, 0, 0, 0, 1};
    ctmSet(out, 0);
    GxRect all{0, 0, w, h};
    gxFillRect(&all, 0);
  }
  std::vector<std::string> log;
};

// The default is one shared record, so reading it must neither replace it nor change its reference
// count.
TEST_F(Dimen, RegistersUnderGobjectWithAPermanentDefaultRecord) {
  ASSERT_NE(dimenClass(), 0);
  EXPECT_EQ(objClassParent(dimenClass()), gobjectClass());
  ASSERT_NE(tdimCls, 0) << "the subclass inits run from dimInit";
  const DimObj* def = dimDefault();
  ASSERT_NE(def, nullptr);
  EXPECT_STREQ(def->d.templ, "#");
  EXPECT_EQ(def->d.precision, 3);
  EXPECT_EQ(def->d.tolPrecision, 3);
  EXPECT_EQ(def->d.tolTextPercent, 100);
  // The top three bits of the style byte hold the line weight, so this expects weight 1.
  EXPECT_EQ(def->g.style >> 5, 1);
  EXPECT_EQ(def->g.head.ref, 8);
  // Each round pushes the default and pops it again. A reference kept or dropped too often would
  // add up a thousand times and show in the count below.
  ASSERT_EQ(feExecute("1000 { aDimenDefault pop } repeat"), 0);
  EXPECT_EQ(dimDefault(), def);
  EXPECT_EQ(def->g.head.ref, 8);
  EXPECT_STREQ(def->d.templ, "#");
}

TEST_F(Dimen, NewDimensionsStartFromTheDefaultWithACentredOneLineText) {
  DimObj* d = make();
  EXPECT_STREQ(d->d.templ, "#");
  // The template must be a copy of its own: if the pointer were shared, editing one dimension's
  // text would change or free the default's.
  EXPECT_NE(d->d.templ, dimDefault()->d.templ);
  ASSERT_NE(d->d.text, nullptr);
  int32_t justify = 0;
  textGetAttr(d->d.text, kTxAttrJustify, &justify, kTxAttrEnd);
  EXPECT_EQ(justify, 0x23);
  double size = 0;
  textGetAttr(d->d.text, kTxAttrSize, &size, kTxAttrEnd);
  EXPECT_FLOAT_EQ(d->d.textSize, static_cast<float>(size));
  double ext[2];
  // The arrowhead sizes follow from the text size: the length is the size times the type's first
  // extent, the dot three quarters of the size times the second.
  arrowExtent(d->d.arrowType, ext);
  EXPECT_FLOAT_EQ(d->d.arrowLength, static_cast<float>(size * ext[0]));
  EXPECT_FLOAT_EQ(d->d.dotSize, static_cast<float>(0.75 * size * ext[1]));
}

// An object of the base class itself, not of a subclass, stays silent even though it holds a line
// record.
TEST_F(Dimen, ABareDimenDrawsNothingHasTheZeroBoxAndNoNearest) {
  DimObj* d = make(dimenClass());
  const double a[3] = {1, 2, 0}, b[3] = {4, 2, 0};
  dimLineAdd(d, kDimLine, a, b, nullptr, nullptr);
  objDeRef(&d->d.text);
  objSend(d, objmDraw);
  EXPECT_TRUE(log.empty());
  // The record goes as well, so that the box below is that of a dimension with neither lines nor
  // text.
  dimLinesFree(d);
  // Filled with nines so that the zeros checked below must have been written by the message.
  double box[6] = {9, 9, 9, 9, 9, 9};
  objSend(d, objmEnvelope, reinterpret_cast<intptr_t>(box));
  for (double v : box) EXPECT_EQ(v, 0);
  const double at[3] = {0, 0, 0};
  double dist = -1;
  ObjNearest2dBlock q{at, nullptr, nullptr, &dist, nullptr, nullptr};
  EXPECT_EQ(objSend(d, objmNearest2d, reinterpret_cast<intptr_t>(&q)), -1);
}

TEST_F(Dimen, LineRecordsDrawAsSegmentsWithArrowheadsNewestFirst) {
  DimObj* d = make();
  objDeRef(&d->d.text);
  const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, up[3] = {0, 1, 0};
  // Kind 9 is none of the known record kinds; it must leave no entry in the log and not stop the
  // records after it.
  dimLineAdd(d, 9, a, b, nullptr, nullptr);  // skipped
  dimLineAdd(d, kDimLineArrows, a, b, up, nullptr);
  dimLineAdd(d, kDimLineArrow0, a, b, nullptr, nullptr);
  dimLineAdd(d, kDimLine, a, b, nullptr, nullptr);
  objSend(d, objmDraw);
  // Records are put at the front of the list, so the plain line added last comes out first. For
  // the record with two arrowheads the end is drawn before the start, then the line itself; its
  // given up (0, 1, 0) reaches the arrow call negated.
  const std::vector<std::string> want = {
      "m 0 0 0", "l 2 0 0",
      // aux computed as (p1 - p0) x z: (0, -2, 0); up is its negation
      "v 0 0 0 f 2 0 0 u 0 2 0", "m 0 0 0", "l 2 0 0",
      "v 2 0 0 f 0 0 0 u 0 -1 0", "v 0 0 0 f 2 0 0 u 0 -1 0", "m 0 0 0", "l 2 0 0"};
  EXPECT_EQ(log, want);
}

TEST_F(Dimen, ArcRecordsDrawWithTailsOnTheArc) {
  DimObj* d = make();
  objDeRef(&d->d.text);
  // The arc tails take their distance from the arrow size for this text size, so the same 0.5 goes
  // into arrowSize below.
  d->d.textSize = 0.5f;
  double size[2];
  arrowSize(d->d.arrowType, 0.5, size);
  const double L = size[0];
  ASSERT_GT(L, 0);
  const double c[3] = {0, 0, 0}, s[3] = {2, 0, 0}, e[3] = {0, 2, 0}, n[3] = {0, 0, 1};
  // The angle by which a tail lies away from its tip: its tangent is the arrowhead length over the
  // radius of 2. Measured along the arc, it puts the tail on the circle and not on the tangent.
  const double step = std::atan2(L, 2.0);
  struct Case {
    int32_t kind;
    const double* end;
    std::vector<std::string> want;
  };
  // The start tail lies one step forwards from 0 degrees, the end tail one step back from 90
  // degrees. On a full turn the end is at 0 degrees again, so its tail lies at minus one step.
  const double tail0[3] = {2 * std::cos(step), 2 * std::sin(step), 0};
  const double tail1[3] = {2 * std::cos(std::numbers::pi / 2 - step), 2 * std::sin(std::numbers::pi / 2 - step), 0};
  const double fullTail[3] = {2 * std::cos(-step), 2 * std::sin(-step), 0};
  const std::string arc = pt("a", s) + pt(" c", c) + pt(" e", e) + pt(" n", n);
  const Case cases[] = {
      {kDimArc, e, {arc}},
      {kDimArcPlain, e, {arc}},
      {kDimArcArrow0, e, {pt("v", s) + pt(" f", tail0), arc}},
      {kDimArcArrow1, e, {pt("v", e) + pt(" f", tail1), arc}},
      {kDimArcArrows, e, {pt("v", s) + pt(" f", tail0), pt("v", e) + pt(" f", tail1), arc}},
      // a sweep of nothing is a full turn: the end tail lies just before the start
      {kDimArcArrow1, s, {pt("v", s) + pt(" f", fullTail), pt("a", s) + pt(" c", c) + pt(" e", s) + pt(" n", n)}},
  };
  // The lines and the log are cleared for each kind, so every comparison sees exactly one record.
  for (const Case& k : cases) {
    dimLinesFree(d);
    log.clear();
    dimLineAdd(d, k.kind, s, k.end, c, n);
    objSend(d, objmDraw);
    EXPECT_EQ(log, k.want) << k.kind;
  }
}

// Without an arrowhead length the tails lie along the tangent on the arc's
// side of each tip: one radius forwards at the start, backwards at the end,
// so both arrowheads point out of the arc.
TEST_F(Dimen, ArcTailsWithoutALengthPointEachArrowheadOutOfTheArc) {
  DimObj* d = make();
  objDeRef(&d->d.text);
  // A text size of 0 gives an arrowhead length of 0, so there is no angle to step along the arc
  // and the tangent has to serve instead.
  d->d.textSize = 0;
  const double c[3] = {0, 0, 0}, s[3] = {2, 0, 0}, n[3] = {0, 0, 1};
  const double quarter[3] = {0, 2, 0}, half[3] = {-2, 0, 0};
  struct Case {
    const double* end;
    const double* normal;
    const char* startTail;
    const char* endTail;
  };
  const double down[3] = {0, 0, -1};
  // Counter-clockwise at (2, 0) the tangent is +y, so one radius forwards gives (2, 2). At the end
  // (0, 2) it is -x, and one radius backwards gives (2, 2) again. With the normal down the
  // directions reverse, giving (2, -2) and (-2, 2).
  const Case cases[] = {
      {quarter, n, "f 2 2 0", "f 2 2 0"},
      {half, n, "f 2 2 0", "f -2 2 0"},
      // the normal down: three quarters clockwise
      {quarter, down, "f 2 -2 0", "f -2 2 0"},
  };
  for (const Case& k : cases) {
    dimLinesFree(d);
    log.clear();
    dimLineAdd(d, kDimArcArrows, s, k.end, c, k.normal);
    objSend(d, objmDraw);
    // Two arrowheads and the arc; the test stops here if any is absent, since the entries are
    // indexed next.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], pt("v", s) + " " + k.startTail) << pt("e", k.end) << pt(" n", k.normal);
    EXPECT_EQ(log[1], pt("v", k.end) + " " + k.endTail) << pt("e", k.end) << pt(" n", k.normal);
  }
}

// The normal is computed from the start, centre and end, and the given one only picks its sign.
// Here start x end is (0, 0, 1): "down" has a negative dot product with it and flips it, while
// "tilted" gives 0.8 and leaves it, without its tilt being taken over.
TEST_F(Dimen, ArcNormalsFollowTheEndsAndAgreeWithTheGivenOne) {
  DimObj* d = make();
  const double c[3] = {0, 0, 0}, s[3] = {1, 0, 0}, e[3] = {0, 1, 0};
  const double down[3] = {0, 0, -1}, tilted[3] = {0.6, 0, 0.8};
  dimLineAdd(d, kDimArc, s, e, c, down);
  // The newest record is at the head of the list, so each check reads the one just added.
  EXPECT_EQ(pt("n", d->d.lines->normal), "n 0 0 -1");
  dimLineAdd(d, kDimArc, s, e, c, tilted);
  EXPECT_EQ(pt("n", d->d.lines->normal), "n 0 0 1");
  dimLineAdd(d, kDimArc, s, s, c, tilted);  // degenerate: the given normal stays
  EXPECT_EQ(pt("n", d->d.lines->normal), "n 0.6 0 0.8");
}

// The text comes after all lines in copy mode and is left out altogether in exclusive-or mode,
// where only the line records are drawn.
TEST_F(Dimen, TheTextIsDrawnLastAndNotInExclusiveOr) {
  DimObj* d = make();
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
  dimLineAdd(d, kDimLine, a, b, nullptr, nullptr);
  objSend(d, objmDraw);
  EXPECT_EQ(log, (std::vector<std::string>{"m 0 0 0", "l 1 0 0", "t"}));
  log.clear();
  gxMode(kGxXor);
  objSend(d, objmDraw);
  // The drawing mode is global and stays set after the draw, so it is put back before the checks.
  gxMode(kGxCopy);
  EXPECT_EQ(log, (std::vector<std::string>{"m 0 0 0", "l 1 0 0"}));
}

TEST_F(Dimen, TheBoxHoldsEndsAndArrowheadPolygons) {
  DimObj* d = make();
  objDeRef(&d->d.text);
  d->d.arrowLength = 0.5f;
  d->d.arrowHeight = 0.25f;
  const double a[3] = {0, 0, 0}, b[3] = {3, 1, 0}, up[3] = {0, -1, 0};
  dimLineAdd(d, kDimLine, a, b, nullptr, nullptr);
  double box[6];
  objSend(d, objmEnvelope, reinterpret_cast<intptr_t>(box));
  EXPECT_EQ(pt("lo", box) + pt(" hi", box + 3), "lo 0 0 0 hi 3 1 0");
  dimLinesFree(d);
  const double p[3] = {1, 0, 0}, q[3] = {2, 0, 0};
  // The line lies on y = 0, so any extent across it can only come from the arrowheads.
  dimLineAdd(d, kDimLineArrows, p, q, up, nullptr);
  objSend(d, objmEnvelope, reinterpret_cast<intptr_t>(box));
  double pts[kArrowMaxPoints + 1][3];
  // Drawing hands the arrowhead the negated up direction, so the expected polygon is built with
  // the negation of the one stored.
  const double neg[3] = {0, 1, 0};
  const int32_t n = arrowGetPointsHW(d->d.arrowType, p, q, 0.5, 0.25, d->d.dotSize, neg, pts);
  ASSERT_GT(n, 2);
  // Each corner of the arrowhead at p must lie within the box, with a slack of 1e-12 for rounding.
  for (int32_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      EXPECT_LE(box[k], pts[i][k] + 1e-12);
      EXPECT_GE(box[3 + k], pts[i][k] - 1e-12);
    }
  EXPECT_LT(box[1], 0) << "the arrowheads widen the box across the line";
}

// Only 1 to 127 is accepted. Anything else gives error 267 and leaves the former percentage, here
// the default 100, as it was.
TEST_F(Dimen, ToleranceSizeOutsideItsRangeIsRefused) {
  DimObj* d = make();
  for (int32_t bad : {0, 128, -1, 1000}) {
    EXPECT_EQ(put(d, "tolsize", integer(bad)), 267) << bad;
    EXPECT_EQ(d->d.tolTextPercent, 100) << bad;
  }
  EXPECT_EQ(put(d, "tolsize", integer(1)), 0);
  EXPECT_EQ(d->d.tolTextPercent, 1);
  EXPECT_EQ(put(d, "tolsize", integer(127)), 0);
  // get() returns an object by value while feValInt wants an address, so the result is parked on
  // the heap until the end of the expression.
  EXPECT_EQ(feValInt(&*std::make_unique<FeObj>(get(d, "tolsize"))), 127);
}

// Modes 0 and 1 replace only the low bits of the text mode, so 0x30 becomes 0x31. Modes 2 and 3
// both store a plain 2 and differ in position and orientation, so reading the mode back needs more
// than the text mode.
TEST_F(Dimen, RotationModesSetPositionOrientationAndMode) {
  struct Case {
    int32_t mode;
    uint8_t before, textMode, pos, orient;
    int32_t reads;
  } cases[] = {
      {0, 0x30, 0x30, 0, 0, 0}, {1, 0x30, 0x31, 0, 0, 1}, {2, 0x30, 2, 1, 2, 2}, {3, 0x31, 2, 2, 3, 3},
  };
  for (const Case& c : cases) {
    DimObj* d = make();
    d->d.textMode = c.before;
    // A value that no mode sets, so the position checked below must have been written by the put.
    d->d.textPos = 7;
    ASSERT_EQ(put(d, "rottext", integer(c.mode)), 0);
    EXPECT_EQ(d->d.textMode, c.textMode) << c.mode;
    EXPECT_EQ(d->d.textPos, c.pos) << c.mode;
    EXPECT_EQ(d->d.textOrient, c.orient) << c.mode;
    FeObj v = get(d, "rottext");
    EXPECT_EQ(feValInt(&v), c.reads) << c.mode;
  }
}

// A non-zero position gives mode 2 whatever the orientation. With position 0, a non-zero
// orientation gives mode 1, and with both at 0 the mode is 0.
TEST_F(Dimen, TextPositionAndOrientationChooseTheMode) {
  DimObj* d = make();
  ASSERT_EQ(put(d, "dimtextpos", integer(1)), 0);
  EXPECT_EQ(d->d.textMode & kDimRotMask, 2);
  ASSERT_EQ(put(d, "dimtextori", integer(2)), 0);
  EXPECT_EQ(d->d.textMode & kDimRotMask, 2);
  // Written straight into the field, so the mode stays at 2 until the next put works it out again.
  d->d.textPos = 0;
  ASSERT_EQ(put(d, "dimtextori", integer(3)), 0);
  EXPECT_EQ(d->d.textMode & kDimRotMask, 1);
  ASSERT_EQ(put(d, "dimtextori", integer(0)), 0);
  EXPECT_EQ(d->d.textMode & kDimRotMask, 0);
}

// The put ignores its number and divides the three arrow sizes by the view scale: with a scale of
// 4, a height of 8 becomes 2. Reading multiplies back, so the key answers 2 * 4 = 8 and not the
// 123 that was put.
TEST_F(Dimen, ScaledArrowSizeDividesByTheViewScaleWhateverTheValue) {
  viewSeams.viewScale = [](int32_t) { return 4.0; };
  DimObj* d = make();
  d->d.arrowHeight = 8;
  d->d.arrowLength = 4;
  d->d.dotSize = 2;
  ASSERT_EQ(put(d, "arrowprefsize2", real(123)), 0);
  EXPECT_FLOAT_EQ(d->d.arrowHeight, 2);
  EXPECT_FLOAT_EQ(d->d.arrowLength, 1);
  EXPECT_FLOAT_EQ(d->d.dotSize, 0.5);
  FeObj v = get(d, "arrowprefsize2");
  EXPECT_DOUBLE_EQ(feValReal(&v), 8);
}

// A text that is no number, such as "MAX", is kept as an override and read back. One that is a
// number goes into the float field instead, and the key then reads as empty.
TEST_F(Dimen, TolerancesReadTheirOverrideTextsOnly) {
  DimObj* d = make();
  ASSERT_EQ(put(d, "tolupper", text("MAX")), 0);
  EXPECT_EQ(getText(d, "tolupper"), "MAX");
  EXPECT_EQ(getText(d, "tollower"), "");
  ASSERT_EQ(put(d, "tollower", text("-0.25")), 0);
  EXPECT_EQ(getText(d, "tollower"), "");
  EXPECT_FLOAT_EQ(d->d.tolLower, -0.25f);
}

TEST_F(Dimen, FlagsAndPrecisionsThroughTheKeys) {
  DimObj* d = make();
  FeObj on;
  feMakeBool(&on, 1);
  ASSERT_EQ(put(d, "tol-trail0", on), 0);
  ASSERT_EQ(put(d, "dim-lead0", on), 0);
  EXPECT_EQ(d->d.zeroFlags, kDimTolTrailZero | kDimLeadZero);
  FeObj off;
  feMakeBool(&off, 0);
  ASSERT_EQ(put(d, "tol-trail0", off), 0);
  EXPECT_EQ(d->d.zeroFlags, kDimLeadZero);
  // A step of 1/16 is stored as the code 132, while the decimal step 0.01 further down is stored
  // as its two places.
  ASSERT_EQ(put(d, "dimprec", real(1.0 / 16)), 0);
  EXPECT_EQ(d->d.precision, 132);
  // A step too fine to be held is refused with 267 and the former precision stays; a text that is
  // no number gives the different error 265.
  EXPECT_EQ(put(d, "dimprec", real(1e-10)), 267);
  EXPECT_EQ(d->d.precision, 132);
  EXPECT_EQ(put(d, "tolprecstr", text("abc")), 265);
  ASSERT_EQ(put(d, "tolprecstr", text("0.01")), 0);
  EXPECT_EQ(d->d.tolPrecision, 2);
  EXPECT_EQ(getText(d, "tolprecstr"), ".01");
}

// The copy owns its strings and its text, shares no pointer with the source and takes no line
// records. It is marked changed, so that it gets recomputed before use.
TEST_F(Dimen, CopyTakesTheDimenFieldsAndATextCopyButNoLines) {
  DimObj* d = make();
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
  dimLineAdd(d, kDimLine, a, b, nullptr, nullptr);
  ASSERT_EQ(put(d, "tolupper", text("UP")), 0);
  d->d.value = 2.5;
  d->d.pointMask = 5;
  d->d.tolStyle = 4;
  GObj* out = nullptr;
  ASSERT_EQ(objCopy(&d->g, &out), 0);
  ASSERT_NE(out, nullptr);
  // The copy came from objCopy and not from make(), so its reference is taken here and handed to
  // the list that the fixture releases.
  objRef(out);
  made.push_back(out);
  auto* c = reinterpret_cast<DimObj*>(out);
  EXPECT_EQ(c->d.lines, nullptr);
  EXPECT_STREQ(c->d.tolUpperText, "UP");
  EXPECT_NE(c->d.tolUpperText, d->d.tolUpperText);
  EXPECT_EQ(c->d.tolLowerText, nullptr);
  EXPECT_NE(c->d.text, nullptr);
  EXPECT_NE(c->d.text, d->d.text);
  EXPECT_EQ(c->d.value, 2.5);
  EXPECT_EQ(c->d.pointMask, 5);
  EXPECT_EQ(c->d.tolStyle, 4);
  EXPECT_TRUE(c->g.flags & kGobjChanged);
}

// The default record is of the base class, so a copy from a larger subclass object must stop at
// the end of the base part and leave the class number alone.
TEST_F(Dimen, SettingDefaultsFromASubclassCopiesOnlyTheDimenPart) {
  DimObj* d = make();
  reinterpret_cast<TDim*>(d)->own[7] = 42;
  ASSERT_EQ(put(d, "text", text("R#")), 0);
  d->d.tolStyle = 2;
  // Defaults are taken from a group of objects, so the single dimension is wrapped in one, which
  // is freed after the call.
  Group* g = grpObj(&d->g);
  dimSetDefaults(g);
  grpFree(g);
  DimObj* def = dimDefault();
  EXPECT_EQ(def->g.head.cls, dimenClass());
  EXPECT_STREQ(def->d.templ, "R#");
  EXPECT_EQ(def->d.tolStyle, 2);
  DimObj* next = make();
  EXPECT_STREQ(next->d.templ, "R#");
}

// Kind 4 is measured in turns and answered in degrees, so 0.25 gives 90. A template without "#" is
// a typed value and is answered as it stands: "45" gives 45, not 45 * 360.
TEST_F(Dimen, ValueIsTheMeasureOrTheTypedTextInDegreesForAngles) {
  DimObj* d = make();
  struct Case {
    int32_t kind;
    const char* templ;
    double value;
    double want;
  } cases[] = {{4, "#", 0.25, 90}, {1, "#", 2.5, 2.5}, {4, "45", 0, 45}, {1, "3.25", 0, 3.25}};
  for (const Case& c : cases) {
    tdimKind = c.kind;
    strMake(c.templ, static_cast<int32_t>(std::strlen(c.templ)), &d->d.templ);
    d->d.value = c.value;
    EXPECT_NEAR(*dimValue(&d->g), c.want, 1e-9) << c.templ;
  }
  // The flag makes dimValue send objmChanged before it reads the value; the count shows that it
  // did.
  d->g.flags |= kGobjChanged;
  dimValue(&d->g);
  EXPECT_GT(tdimChanged, 0) << "a changed dimension is recomputed first";
}

// Without a text object the first three messages still answer 0, while the other three answer -1.
// None of them may reach through the empty text pointer.
TEST_F(Dimen, StyleMessagesWithoutText) {
  DimObj* d = make();
  objDeRef(&d->d.text);
  for (int32_t msg : {809, 810, 811}) EXPECT_EQ(objSend(d, msg), 0) << msg;
  for (int32_t msg : {812, 813, 814}) EXPECT_EQ(objSend(d, msg), -1) << msg;
  EXPECT_EQ(objSend(d, objmViewBound), 1);
  EXPECT_EQ(objSend(d, objmCompare, reinterpret_cast<intptr_t>(d)), -1);
  EXPECT_EQ(objSend(d, objmBoxTest), 0);
}

// Flags are added to those already set, never replaced: 0x2 with 0x5 gives 0x7, and 0x10 more
// gives 0x17. An object that is no dimension comes back untouched.
TEST_F(Dimen, PointMaskFlagsOrIn) {
  DimObj* d = make();
  d->d.pointMask = 0x2;
  EXPECT_EQ(adimflags(&d->g, 0x5), &d->g);
  EXPECT_EQ(d->d.pointMask, 0x7);
  EXPECT_EQ(ldimflags(&d->g, 0x10), &d->g);
  EXPECT_EQ(d->d.pointMask, 0x17);
  GObj* plain = objNew(txClass());
  made.push_back(plain);
  objRef(plain);
  EXPECT_EQ(adimflags(plain, 1), plain) << "no dimension: nothing changes";
}

TEST_F(Dimen, ConvertingUnitsScalesPlainTolerancesAndKeepsTexts) {
  DimObj* d = make();
  d->d.tolUpper = 1;
  ASSERT_EQ(put(d, "tollower", text("LOW")), 0);
  // Cleared so that the check at the end shows that the conversion set it again.
  d->g.flags &= static_cast<uint16_t>(~kGobjChanged);
  // From a unit to itself the factor is 1, so the tolerance stays. From unit 0 to unit 1 it is
  // 25.4, which turns 1 into 25.4; the tolerance given as text is not touched.
  objSend(d, objmConvertUnits, 0, 0);
  EXPECT_FLOAT_EQ(d->d.tolUpper, 1);
  objSend(d, objmConvertUnits, 0, 1);
  EXPECT_FLOAT_EQ(d->d.tolUpper, 25.4f);
  EXPECT_STREQ(d->d.tolLowerText, "LOW");
  EXPECT_TRUE(d->g.flags & kGobjChanged);
  // An angle does not change with the length unit.
  DimObj* a = make(tadimCls);
  // Angular tolerances are held in turns, so a length factor would corrupt them. The dimension is
  // still marked changed.
  a->d.tolUpper = 0.01f;
  a->d.tolLower = -0.02f;
  objSend(a, objmConvertUnits, 0, 1);
  EXPECT_FLOAT_EQ(a->d.tolUpper, 0.01f);
  EXPECT_FLOAT_EQ(a->d.tolLower, -0.02f);
  EXPECT_TRUE(a->g.flags & kGobjChanged);
}

// The value goes through the given formatter and replaces the "#" of the template. With the
// default precision of 3 the result is still "1.5", without trailing zeros.
TEST_F(Dimen, TheBuilderSetsTheShownText) {
  DimObj* d = make();
  d->d.value = 1.5;
  dimBuildText(d, unitLengthToStrF);
  EXPECT_EQ(getText(d, "dimtext"), "1.5");
}

}  // namespace

namespace {

// Both objects are of the same test class, so only the two names passed in decide whether the
// value and the tolerance precision go along. The settings are copied in every case.
TEST_F(Dimen, TheEyedropperCopiesSettingsAndTheValueOnlyAmongLinearKinds) {
  struct Case {
    const char* from;
    const char* to;
    bool value;
  } cases[] = {{"ldimen", "raddimen", true}, {"diadimen", "ldimen", true}, {"ldimen", "adimen", false},
               {"adimen", "ldimen", false}, {"arclendi", "arclendi", false}};
  for (const Case& c : cases) {
    DimObj* s = make();
    DimObj* t = make();
    ASSERT_EQ(put(s, "text", text("<#>")), 0);
    // The target starts with an override that the source lacks, so the copy has to free and clear
    // it and not merely skip an absent text.
    ASSERT_EQ(put(t, "tollower", text("LOW")), 0);
    s->d.value = 7;
    s->d.tolPrecision = 5;
    s->d.tolStyle = 3;
    s->d.arrowType = 2;
    s->d.textSize = 0.4f;
    s->g.color = 9;
    // The target's own text is marked: a replaced text cannot carry the
    // mark, even where the store hands the freed place to the copy.
    t->d.text->color = 77;
    dimEyedropperCopy(&s->g, &t->g, c.from, c.to);
    EXPECT_STREQ(t->d.templ, "<#>") << c.from << c.to;
    EXPECT_EQ(t->d.tolLowerText, nullptr) << "the source has none";
    EXPECT_EQ(t->d.tolStyle, 3);
    EXPECT_EQ(t->d.arrowType, 2);
    // Three quarters of the source's text size of 0.4.
    EXPECT_FLOAT_EQ(t->d.dotSize, 0.3f);
    EXPECT_EQ(t->g.color, 9);
    ASSERT_NE(t->d.text, nullptr);
    EXPECT_NE(t->d.text->color, 77) << "the target's text was not replaced";
    EXPECT_NE(t->d.text, s->d.text);
    // Compares two truths: the target holds 7 exactly when the case expects the value to be
    // carried over.
    EXPECT_EQ(t->d.value == 7, c.value) << c.from << " to " << c.to;
    EXPECT_EQ(t->d.tolPrecision == 5, c.value) << c.from << " to " << c.to;
  }
}

}  // namespace

namespace {

class DimenRecord : public Dimen {
 protected:
  // Starts from a null object and fills the output even when reading fails, so a caller never
  // looks at a stale pointer.
  int32_t read(const std::string& p, DimObj** out) {
    GObj* obj = nullptr;
    const int32_t rc = readObject(p, &obj);
    *out = reinterpret_cast<DimObj*>(obj);
    return rc;
  }
  // Gives the stored fields values that differ from the defaults, so a field lost on the way
  // through the file shows up.
  DimObj* sample() {
    DimObj* d = make();
    EXPECT_EQ(put(d, "text", text("R=#")), 0);
    EXPECT_EQ(put(d, "tolupper", text("0.1")), 0);
    EXPECT_EQ(put(d, "tollower", text("-0.2")), 0);
    d->d.precision = 132;
    d->d.tolStyle = 2;
    d->d.arrowType = 3;
    d->d.textMode = 0x12;
    // The value is not written to the file; a non-zero one here makes the 0 after reading
    // meaningful.
    d->d.value = 3.5;
    textSetAttr(d->d.text, kTxAttrText, "R=3 1/2", 7, kTxAttrSize, 0.3, kTxAttrEnd);
    return d;
  }
};

TEST_F(DimenRecord, RoundTripKeepsTheStoredFieldsAndTheText) {
  DimObj* d = sample();
  const std::string p = path("dim.kx6");
  ASSERT_EQ(writeObject(p, &d->g), 0);
  DimObj* back = nullptr;
  ASSERT_EQ(read(p, &back), 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->g.head.cls, tdimCls);
  EXPECT_STREQ(back->d.templ, "R=#");
  EXPECT_FLOAT_EQ(back->d.tolUpper, 0.1f);
  EXPECT_FLOAT_EQ(back->d.tolLower, -0.2f);
  EXPECT_EQ(back->d.precision, 132);
  EXPECT_EQ(back->d.tolStyle, 2);
  EXPECT_EQ(back->d.arrowType, 3);
  EXPECT_EQ(back->d.textMode, 0x12);
  EXPECT_EQ(back->d.value, 0) << "the value is recomputed, not stored";
  EXPECT_TRUE(back->g.flags & kGobjChanged);
  ASSERT_NE(back->d.text, nullptr);
  EXPECT_NE(back->d.text, d->d.text);
  EXPECT_EQ(getText(back, "dimtext"), "R=3 1/2");
  double size = 0;
  textGetAttr(back->d.text, kTxAttrSize, &size, kTxAttrEnd);
  EXPECT_NEAR(size, 0.3, 1e-6);  // sizes are stored as floats
  EXPECT_TRUE(reinterpret_cast<TextObj*>(back->d.text)->flags & kTxOneLine);
}

TEST_F(DimenRecord, ADimensionWithoutTextReadsWithoutOne) {
  DimObj* d = sample();
  // An empty text pointer is a valid state, which the record must carry through the file without
  // making up a text.
  objDeRef(&d->d.text);
  const std::string p = path("bare.kx6");
  ASSERT_EQ(writeObject(p, &d->g), 0);
  DimObj* back = nullptr;
  ASSERT_EQ(read(p, &back), 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->d.text, nullptr);
  EXPECT_STREQ(back->d.templ, "R=#");
}

// Every cut of the file from the dimension's fields on, and every byte of
// those fields and the head of the nested text flipped, reads as an error or as some object: never a crash,
// an overrun or a leak.
TEST_F(DimenRecord, DamagedRecordsFailCleanly) {
  // The place of the template in the file is found by writing the same dimension twice with one
  // letter changed, so the test doesn't depend on a fixed layout.
  DimObj* d = sample();
  const std::string p = path("whole.kx6");
  ASSERT_EQ(writeObject(p, &d->g), 0);
  const std::vector<uint8_t> whole = vwio_testing::fileBytes(p);
  // Without its text the file is shorter; with another template it differs
  // first at the template.
  GObj* text = d->d.text;
  // The pointer is only set aside for one write and put back, with no change to the text's
  // reference count.
  d->d.text = nullptr;
  ASSERT_EQ(writeObject(path("bare.kx6"), &d->g), 0);
  d->d.text = text;
  const size_t ownEnd = vwio_testing::fileBytes(path("bare.kx6")).size();
  // "R=#" becomes "S=#" in place. The length stays the same, so the two files line up byte for
  // byte up to that letter.
  d->d.templ[0] = 'S';
  ASSERT_EQ(writeObject(path("other.kx6"), &d->g), 0);
  const std::vector<uint8_t> other = vwio_testing::fileBytes(path("other.kx6"));
  ASSERT_EQ(other.size(), whole.size());
  size_t templAt = 0;
  while (templAt < whole.size() && whole[templAt] == other[templAt]) ++templAt;
  ASSERT_LT(templAt, ownEnd);
  // Begins 32 bytes before the template to take in the fields ahead of it. The test for 32 keeps
  // the unsigned subtraction from wrapping round.
  const size_t from = templAt > 32 ? templAt - 32 : 0;
  // The fields and the head of the nested text; the stream's style table
  // behind the records is the style module's to check.
  readDamaged(whole, from, whole.size(), std::min(ownEnd, templAt + 64), [](GObj* obj) {
    // A damaged file may give no object or one without text; if there is a text, it must really be
    // of the text class.
    auto* back = reinterpret_cast<DimObj*>(obj);
    if (back && back->d.text) EXPECT_EQ(back->d.text->head.cls, txClass());
  });
}

}  // namespace

namespace {

// The answer is 1 only for points strictly on the positive-y side of this segment. A point on the
// line gives 0, and the line counts beyond its ends, as (-5, 3) shows.
TEST(DimScreen, PointsLeftOfASegment) {
  const int32_t a[2] = {0, 0}, b[2] = {10, 0};
  struct Case {
    int32_t p[2];
    int32_t want;
  } cases[] = {{{5, 1}, 1}, {{5, -1}, 0}, {{5, 0}, 0}, {{-5, 3}, 1}};
  for (const Case& c : cases) EXPECT_EQ(scrPtLeftOf(c.p, a, b), c.want) << c.p[0] << "," << c.p[1];
  // The differences reach 4e9 and don't fit in 32 bits. The cross product is 4e9 * 2e9 - 2e9 * 2e9
  // = 4e18, which still fits in 64.
  const int32_t big[2] = {2000000000, 2000000000}, o[2] = {-2000000000, 0}, p[2] = {0, 2000000000};
  EXPECT_EQ(scrPtLeftOf(p, o, big), 1) << "no overflow on large coordinates";
}

// The program closes and starts the classes again (a new language); the
// angular class is registered anew by its own start, or not at all.
TEST(DimClose, ForgetsTheAngularClass) {
  // Any non-zero number will do, as the class is only remembered here and never used.
  dimSetAdimenClass(7);
  dimClose();
  EXPECT_EQ(adimenClass(), 0);
}

}  // namespace

namespace {

// Flattening turns the records into separate line and arc objects, while the text joins the group
// as the dimension's own object with one more reference, not as a copy.
TEST_F(Dimen, FlatteningGivesLinesArrowheadsArcsAndTheTextLast) {
  DimObj* d = make();
  d->g.style = static_cast<uint8_t>((2 << 5) | 3);  // weight 2, line font 3
  d->d.arrowLength = 0.2f;
  d->d.arrowHeight = 0.1f;
  const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, up[3] = {0, 1, 0};
  const double c[3] = {0, 0, 0}, s[3] = {1, 0, 0}, e[3] = {0, 1, 0}, n[3] = {0, 0, 1};
  dimLineAdd(d, kDimLine, a, b, nullptr, nullptr);
  dimLineAdd(d, kDimLineArrows, a, b, up, nullptr);
  dimLineAdd(d, kDimArcPlain, s, e, c, n);
  // Kept to show that the dimension's own style is the same after flattening, although its members
  // don't all get the same line font.
  const uint8_t style = d->g.style;
  const uint8_t textRef = d->d.text->head.ref;
  Group* g = nullptr;
  ASSERT_EQ(objSend(d, objmFlatten, reinterpret_cast<intptr_t>(&g)), 0);
  ASSERT_NE(g, nullptr);
  std::vector<GObj*> members;
  // Returning 0 lets the walk go on to the next member. The pointers are borrowed from the group
  // and end with grpFree.
  grpForEach(g, [&](GObj* m) {
    members.push_back(m);
    return 0;
  });
  ASSERT_GE(members.size(), 5u);
  EXPECT_EQ(members.back(), d->d.text) << "the text joins last";
  EXPECT_EQ(d->d.text->head.ref, textRef + 1);
  EXPECT_EQ(d->g.style, style);
  int lines = 0, arcs = 0, dashedLines = 0;
  for (GObj* m : members) {
    if (objInClass(m, "line") > 0) {
      ++lines;
      // The low five bits of the style byte are the line font, below the weight in the top three.
      if ((m->style & 0x1f) == 3) ++dashedLines;
    }
    if (objInClass(m, "arc") > 0) ++arcs;
  }
  EXPECT_EQ(arcs, 1);
  EXPECT_EQ(dashedLines, 1) << "only the plain line keeps the dimension's line font";
  EXPECT_GE(lines, 2 + 2) << "two lines and at least one edge per arrowhead";
  grpFree(g);
}

}  // namespace

namespace {

// Reaches the running test's list from the capture-free info recorders, as "calls" does for the
// drawing ones; set only while such a test runs.
std::vector<std::string>* fields = nullptr;

TEST_F(Dimen, InfoListsItsFieldsInOrderByArrowEditingMode) {
  std::vector<std::string> got;
  fields = &got;
  objSeams.infoAddText = [](const char* name, const char*, int32_t, int32_t) { fields->push_back(name); };
  objSeams.infoAddChoice = [](const char* name, int32_t, char, int32_t, const char*) { fields->push_back(name); };
  objSeams.infoAddReal = [](const char* name, double, int32_t) { fields->push_back(name); };
  objSeams.infoAddLength = [](const char* name, double, int32_t) { fields->push_back(name); };
  objSeams.infoAddAngle = [](const char* name, double, int32_t) { fields->push_back(name); };
  objSeams.infoAddPoint = [](const char* name, const double*, int32_t) { fields->push_back(name); };
  DimObj* d = make();
  const std::vector<std::string> head = {"text", "text-size", "dimstyle", "dimprecstr", "arrowtype", "rottext",
                                         "tolupper", "tollower", "tolprecstr", "dim-lead0", "dim-trail0",
                                         "tol-lead0", "tol-trail0", "arrow-edit"};
  // The arrow editing mode decides which sizes are offered: height and length, side and angle, or
  // the dot size alone. The tolerance text size closes the list in each mode.
  struct Case {
    int32_t mode;
    std::vector<std::string> tail;
  } cases[] = {{0, {"arrow-height", "arrow-length", "toltextsize%"}},
               {1, {"arrow-side", "arrow-angle", "toltextsize%"}},
               {2, {"arrowdotsize", "toltextsize%"}}};
  for (const Case& c : cases) {
    ASSERT_EQ(put(d, "arrow-edit", integer(c.mode)), 0);
    got.clear();
    objSend(d, objmInfo);
    std::vector<std::string> want = head;
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    // Other fields may come ahead of the dimension's own, so only the tail of the list is
    // compared. The size check keeps the subtraction below within the list.
    ASSERT_GE(got.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(got.end() - static_cast<long>(want.size()), got.end()), want) << c.mode;
  }
  ASSERT_EQ(put(d, "arrow-edit", integer(0)), 0);
  fields = nullptr;
}

// The fields that differ by kind, with their values and choice lists: an
// angular dimension offers its precisions as choices from the angular list
// and prints its tolerances as angles; the others give the steps as texts
// and the tolerances as lengths. Overrides show as typed.
TEST_F(Dimen, InfoOfAnAngularDimensionChoosesAngularPrecisionsAndPrintsAngles) {
  // Each choice list is one string parted by semicolons. Plain and angular dimensions get
  // differently named styles, so the recorded list shows which one was used.
  const XlatePair pairs[] = {{"DimTolStyle", "plain;sym"}, {"DimTolStyleA", "plainA;symA"}, {"DimAngPrec", "d;dm;dms"}};
  translateLoadPairs(pairs);
  std::vector<std::string> got;
  fields = &got;
  objSeams.infoAddText = [](const char* name, const char* text, int32_t n, int32_t) {
    fields->push_back(std::string(name) + " = " + std::string(text, static_cast<size_t>(n)));
  };
  objSeams.infoAddChoice = [](const char* name, int32_t index, char, int32_t, const char* list) {
    fields->push_back(std::string(name) + " " + std::to_string(index) + " of " + list);
  };
  objSeams.infoAddReal = [](const char*, double, int32_t) {};
  const std::string deg(1, static_cast<char>(kUnitDegree));
  struct Case {
    bool angular;
    const char* upperText;  // an override, or none
    // An angle of 1.5 / 360 turns prints as 1 degree 30 minutes. For -0.25 / 360 the whole degrees
    // are 0, yet the sign must survive as "-0" degrees 15 minutes.
    float upper, lower;     // turns for the angular one, inches for the other
    std::vector<std::string> want;
  } cases[] = {
      {true, nullptr, static_cast<float>(1.5 / 360), static_cast<float>(-0.25 / 360),
       {"dimstyle 1 of plainA;symA", "precision 1 of d;dm;dms", "tolupper = 1" + deg + " 30'",
        "tollower = -0" + deg + " 15'", "tol-precision 1 of d;dm;dms"}},
      {true, "abc", 0, static_cast<float>(2.0 / 360),
       {"dimstyle 1 of plainA;symA", "precision 1 of d;dm;dms", "tolupper = abc", "tollower = 2" + deg + " 0'",
        "tol-precision 1 of d;dm;dms"}},
      {false, nullptr, 0.5f, -0.2f,
       {"dimstyle 1 of plain;sym", "dimprecstr = .1", "tolupper = .5", "tollower = -.2", "tolprecstr = .1"}},
  };
  for (const Case& k : cases) {
    DimObj* d = make(k.angular ? tadimCls : tdimCls);
    ASSERT_EQ(dimIsAngular(d), k.angular);
    d->d.tolStyle = 1;
    // Both precisions are 1, which reads as choice 1 of the angular list and as the step ".1" for
    // the linear dimension.
    d->d.precision = d->d.tolPrecision = 1;
    d->d.tolUpper = k.upper;
    d->d.tolLower = k.lower;
    // An override wins over the number, so "abc" is shown although the upper tolerance itself is
    // 0.
    if (k.upperText) strMake(k.upperText, static_cast<int32_t>(std::strlen(k.upperText)), &d->d.tolUpperText);
    got.clear();
    objSend(d, objmInfo);
    const std::vector<std::string> names = {"dimstyle", "precision", "dimprecstr", "tolupper", "tollower",
                                            "tol-precision", "tolprecstr"};
    std::vector<std::string> picked;
    // Keeps only the fields that depend on the kind, in the order they were listed. The space
    // after the name makes the whole name match, not just its beginning.
    for (const std::string& f : got)
      if (std::any_of(names.begin(), names.end(), [&](const std::string& n) { return f.rfind(n + " ", 0) == 0; }))
        picked.push_back(f);
    EXPECT_EQ(picked, k.want) << (k.angular ? "angular" : "linear");
  }
  fields = nullptr;
  translateClose();
  // The loaded pairs live in two named blocks, which are fetched through the seam and freed here
  // so that they don't outlast the test.
  for (const char* block : {"xlate-str", "xlate-buf"}) {
    void* data = nullptr;
    int32_t size = 0;
    translateSeams.getBlock(block, &data, &size);
    uFree(&data);
  }
}

TEST_F(Dimen, ArrowSideAndAngleKeepEachOther) {
  DimObj* d = make();
  d->d.arrowLength = 3;
  // The side is the hypotenuse of the length and half the height: 3 and 4 give 5. Setting it to 10
  // doubles both sizes to 6 and 16 and keeps the angle.
  d->d.arrowHeight = 8;  // side 5, half-height 4
  ASSERT_EQ(put(d, "arrow-side", real(10)), 0);
  EXPECT_NEAR(d->d.arrowLength, 6, 1e-5);
  EXPECT_NEAR(d->d.arrowHeight, 16, 1e-5);
  ASSERT_EQ(put(d, "arrow-angle", real(0.25)), 0);  // a quarter turn opening: half-angle 45 degrees
  // The side stays at 10 while the half-angle becomes 45 degrees, so the length is about 7.07 and
  // the height, being twice the half-height, about 14.14.
  EXPECT_NEAR(d->d.arrowLength, 10 * std::cos(std::numbers::pi / 4), 1e-5);
  EXPECT_NEAR(d->d.arrowHeight, 20 * std::sin(std::numbers::pi / 4), 1e-5);
}

}  // namespace

namespace {

TEST_F(Dimen, NearestTakesTheClosestRecordByItsChord) {
  DimObj* d = make();
  objDeRef(&d->d.text);
  // Three records at y = 0, 20 and 50, far enough apart that each query height has one clear
  // nearest.
  const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, far0[3] = {0, 50, 0}, far1[3] = {10, 50, 0};
  const double c[3] = {5, 20, 0}, s[3] = {0, 20, 0}, e[3] = {10, 20, 0}, n[3] = {0, 0, 1};
  dimLineAdd(d, kDimLine, far0, far1, nullptr, nullptr);
  // A half circle of radius 5 whose curve lies up to 5 units off its chord. The query at y = 18
  // expects the 2 units to the chord.
  dimLineAdd(d, kDimArc, e, s, c, n);  // its chord runs along y = 20
  dimLineAdd(d, kDimLine, a, b, nullptr, nullptr);
  double sa[3], sb[3], q[3], sq[3];
  vwWorldToScreen(a, sa);
  vwWorldToScreen(b, sb);
  struct Case {
    double y;
    double fromY;  // the record it is nearest to
  } cases[] = {{3, 0}, {-4, 0}, {18, 20}, {47, 50}};
  for (const Case& k : cases) {
    const double world[3] = {5, k.y, 0}, foot[3] = {5, k.fromY, 0};
    vwWorldToScreen(world, q);
    vwWorldToScreen(foot, sq);
    // The answer is a squared distance in screen units, so the expected one is worked out from the
    // mapped query point and its foot on the record.
    const double want = (q[0] - sq[0]) * (q[0] - sq[0]) + (q[1] - sq[1]) * (q[1] - sq[1]);
    double dist = -1;
    ObjNearest2dBlock block{q, nullptr, nullptr, &dist, nullptr, nullptr};
    ASSERT_EQ(objSend(d, objmNearest2d, reinterpret_cast<intptr_t>(&block)), 0);
    EXPECT_NEAR(dist, want, 1e-6 * (1 + want)) << k.y;
  }
  // If the view mapped everything to one point, all distances would be 0 and the cases above would
  // pass without testing anything.
  ASSERT_GT(std::fabs(sb[0] - sa[0]) + std::fabs(sb[1] - sa[1]), 0) << "the view maps the world";
}

}  // namespace

namespace {

// Drawn for real into the fixture's memory device: exclusive-or twice puts
// every pixel back, and the first pass did change some.
TEST_F(Dimen, ExclusiveOrTwiceLeavesThePixelsAsTheyWere) {
  // Puts the real drawing calls back in place of the recorders from SetUp, or nothing would reach
  // the pixels.
  dimDrawSeamsReset();
  DimObj* d = make();
  d->d.arrowLength = 0.1f;
  d->d.arrowHeight = 0.05f;
  d->d.textSize = 0.1f;
  const double a[3] = {0.1, 0.2, 0}, b[3] = {0.7, 0.2, 0}, up[3] = {0, 1, 0};
  const double c[3] = {0.4, 0.4, 0}, s[3] = {0.6, 0.4, 0}, e[3] = {0.4, 0.6, 0}, n[3] = {0, 0, 1};
  dimLineAdd(d, kDimLineArrows, a, b, up, nullptr);
  dimLineAdd(d, kDimArcArrows, s, e, c, n);
  int32_t pa[2], pb[2];
  vwWorldToPixel(a, pa);
  vwWorldToPixel(b, pb);
  // Records that missed the device would leave it unchanged, and the final comparison would then
  // hold for no reason.
  ASSERT_TRUE(pa[0] >= 0 && pa[0] < 64 && pb[0] >= 0 && pb[0] < 64 && pa[1] >= 0 && pa[1] < 64)
      << "the records land on the device: " << pa[0] << "," << pa[1] << " " << pb[0] << "," << pb[1];
  const std::vector<uint32_t> before = gxtest::snapshot(*mem);
  gxMode(kGxXor);
  objSend(d, objmDraw);
  const std::vector<uint32_t> once = gxtest::snapshot(*mem);
  // The second pass must hit exactly the pixels of the first, arrowheads and arc tails included; a
  // single pixel placed differently would stay inverted.
  objSend(d, objmDraw);
  gxMode(kGxCopy);
  EXPECT_NE(once, before) << "the first pass drew";
  EXPECT_EQ(gxtest::snapshot(*mem), before);
}

TEST_F(Dimen, FeedbackSetupHandsTheTemplateAndBothTolerancesToTheScripts) {
  ASSERT_EQ(feExecute("/aADimenFeedback { aload pop } def /aFeedbackSetup { } def "
                      "/aFeedBoxShowDim { (shown) } def"),
            0);
  DimObj* d = make();
  ASSERT_EQ(put(d, "text", text("R#")), 0);
  // With a precision of 3 these texts keep their trailing zeros but no leading one: 0.5 gives
  // ".500" and 0 gives ".000".
  struct Case {
    float upper, lower;
    const char* wantUpper;
    const char* wantLower;
  } cases[] = {{0.5f, -0.5f, ".500", "-.500"}, {1.5f, -1.5f, "1.500", "-1.500"}, {0, 0.25f, ".000", ".250"}};
  for (const Case& k : cases) {
    d->d.tolUpper = k.upper;
    d->d.tolLower = k.lower;
    const int32_t depth = feOpStackHeight();
    ASSERT_EQ(objSend(d, objmFeedbackSetup), 0);
    ASSERT_EQ(feOpStackHeight(), depth + 4);
    std::vector<std::string> got;
    // The operands come off last first, so each is put at the front to restore the order in which
    // they were pushed.
    for (int i = 0; i < 4; ++i) {
      FeObj v;
      fePopOpStack(&v);
      const char* bytes = nullptr;
      int32_t len = 0;
      feValString(&v, &bytes, &len);
      got.insert(got.begin(), std::string(bytes, static_cast<size_t>(len)));
      feFree(&v);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"R#", k.wantUpper, k.wantLower, "shown"}));
  }
}

// The dimension passes style messages on to its text and returns the text's answer, failures
// included.
TEST_F(Dimen, StylePutsReachTheTextAndGiveTheirResult) {
  DimObj* d = make();
  textSetAttr(d->d.text, kTxAttrSize, 0.25, kTxAttrEnd);
  double was = 0;
  textGetAttr(d->d.text, kTxAttrSize, &was, kTxAttrEnd);
  ASSERT_GT(was, 0);
  FeObj key, value;
  feMakeNameX(&key, "size");
  // Only a change of size is checked, not which size a value of 1000 comes to.
  feMakeReal(&value, 1000);
  EXPECT_EQ(objSend(d, objmPutStyleChar, reinterpret_cast<intptr_t>(&key), reinterpret_cast<intptr_t>(&value)), 0);
  double size = 0;
  textGetAttr(d->d.text, kTxAttrSize, &size, kTxAttrEnd);
  EXPECT_NE(size, was) << "the character size reached the text";
  Style* style = nullptr;
  ASSERT_EQ(objSend(d, objmGetStyleChar, reinterpret_cast<intptr_t>(&style)), 0);
  EXPECT_NE(style, nullptr);
  // Without a key the text refuses, and the dimension answers so.
  EXPECT_EQ(objSend(d, objmPutStylePara, 0, reinterpret_cast<intptr_t>(&value)), -1);
  feFree(&value);
}

}  // namespace

namespace {

// A stored normal turns with the plane's own directions: a mirror across
// the plane keeps it, one along it flips it; a normal along X takes the Y
// axis to build its directions.
TEST_F(Dimen, TransformsTurnTheNormalAndScaleTheSizes) {
  // A quarter turn about the X axis. Mirrors are listed apart because they reverse the handedness,
  // which a plain transform of the normal would get wrong.
  const double turn[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  const double mirrorX[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const double mirrorZ[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  const double z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
  double turnedZ[3], turnedX[3];
  vectXform0(z, turn, turnedZ);
  vectXform0(x, turn, turnedX);
  // An empty "want" stands for the flipped normal. Under mirrorX the plane's X reverses and Y
  // stays, so their cross product turns to -z; under mirrorZ both stay and z is kept, though
  // transforming z itself would reverse it.
  struct Case {
    const double* m;
    const double* n;
    const double* want;
  } cases[] = {{turn, z, turnedZ}, {turn, x, turnedX}, {mirrorX, z, nullptr}, {mirrorZ, z, z}};
  const double flipped[3] = {0, 0, -1};
  for (const Case& k : cases) {
    double n[3];
    // The normal is changed in place, so each case works on a copy.
    vectCopy3(k.n, n);
    dimXformNormal(n, k.m);
    EXPECT_EQ(pt("n", n), pt("n", k.want ? k.want : flipped));
  }
  DimObj* d = make();
  d->d.textSize = 0.5f;
  d->d.arrowHeight = 0.25f;
  d->d.arrowLength = 0.125f;
  d->d.dotSize = 1;
  // Scales by 3 alike in all directions, so each of the four sizes must come out three times as
  // large.
  const double grow[16] = {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 1, 2, 3, 1};
  GObj* slot = &d->g;
  dimXformScale(d, grow, &slot);
  EXPECT_FLOAT_EQ(d->d.textSize, 1.5f);
  EXPECT_FLOAT_EQ(d->d.arrowHeight, 0.75f);
  EXPECT_FLOAT_EQ(d->d.arrowLength, 0.375f);
  EXPECT_FLOAT_EQ(d->d.dotSize, 3);
}

}  // namespace

namespace {

// Drawn for real at 20 pixels a unit: the text lands where its own
// transform puts it, not at the world's origin.
TEST_F(Dimen, TheTextIsDrawnWhereItsTransformPlacesIt) {
  dimDrawSeamsReset();
  constexpr int kW = 200, kH = 100;
  sheet(kW, kH, 10);
  DimObj* d = make();
  d->d.value = 88;
  dimBuildText(d, unitLengthToStrF);
  ASSERT_EQ(getText(d, "dimtext"), "88");
  textSetAttr(d->d.text, kTxAttrFontName, "Arial", 5, kTxAttrSize, 0.8, kTxAttrEnd);
  auto* t = reinterpret_cast<TextObj*>(d->d.text);
  // Entries 3 and 7 hold the x and y offsets. They are written directly, so the flag two lines
  // down has to tell the text that its transform changed.
  t->matrix[3] = 6;  // pixel (130, 50)
  t->matrix[7] = -2;
  t->xformChanged = 1;
  const std::vector<uint32_t> before = gxtest::snapshot(*mem);
  objSend(d, objmDraw);
  const std::vector<uint32_t> after = gxtest::snapshot(*mem);
  // Counts the changed pixels and sums their positions, which gives the centre of the ink without
  // depending on the exact glyph shapes.
  long n = 0, sx = 0, sy = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (after[static_cast<size_t>(y * kW + x)] != before[static_cast<size_t>(y * kW + x)]) ++n, sx += x, sy += y;
  ASSERT_GT(n, 20) << "the text drew on the device";
  const double cx = static_cast<double>(sx) / static_cast<double>(n), cy = static_cast<double>(sy) / static_cast<double>(n);
  // The ink must centre within 20 pixels of (130, 50). Text drawn at the origin would be about 126
  // pixels away, so the wide margin still tells the two apart.
  EXPECT_LT(std::hypot(cx - 130, cy - 50), 20) << "ink centred at " << cx << "," << cy << "; the origin is at 10,10";
}

}  // namespace

namespace {

// One dimension per tolerance style, 12.5 with +0.05 / -0.02, drawn headless
// at 20 pixels a unit through the drawing messages: the reviewed picture.
TEST_F(Dimen, OneDimensionPerToleranceStyleIsTheReviewedPicture) {
  dimDrawSeamsReset();
  sheet(400, 260, 0);
  // The named units, for the dual style's inches over millimetres.
  struct UnitsOn {
    // Opens the units for this test and closes them when the scope ends, also when a check stops
    // the test early.
    UnitsOn() { unitInit(); }
    ~UnitsOn() { unitClose(); }
  } units;
  for (uint8_t style = kDimTolNone; style <= kDimTolDual; ++style) {
    SCOPED_TRACE(static_cast<int>(style));
    // Lays the styles out in two columns, 10 units or 200 pixels apart, and in rows of 3 units or
    // 60 pixels. Style 3 starts at (11, -6), which is pixel (220, 120).
    const double x = 1 + 10.0 * (style % 2), y = -3 - 3.0 * (style / 2);
    DimObj* d = make();
    d->d.arrowLength = 0.4f;
    d->d.arrowHeight = 0.15f;
    d->d.value = 12.5;
    d->d.tolStyle = style;
    d->d.tolUpper = 0.05f;
    d->d.tolLower = -0.02f;
    d->d.precision = 2;
    d->d.tolPrecision = 2;
    // Halfway along the 8-unit dimension line and a little above it.
    const double anchor[3] = {x + 4, y + 0.8, 0};
    textSetAttr(d->d.text, kTxAttrFontName, "Arial", 5, kTxAttrSize, 0.5, kTxAttrAnchor, anchor, kTxAttrEnd);
    // Comes after the tolerances and precisions are set, since the text is built from them, and
    // before the corners are measured.
    dimBuildText(d, unitLengthToStrF);
    const double a[3] = {x, y, 0}, b[3] = {x + 8, y, 0}, up[3] = {0, 1, 0};
    const double a0[3] = {x, y - 1, 0}, a1[3] = {x, y + 0.3, 0}, b0[3] = {x + 8, y - 1, 0}, b1[3] = {x + 8, y + 0.3, 0};
    dimLineAdd(d, kDimLine, a0, a1, nullptr, nullptr);
    dimLineAdd(d, kDimLine, b0, b1, nullptr, nullptr);
    dimLineAdd(d, kDimLineArrows, a, b, up, nullptr);
    double c[12];
    const double margin[2] = {0.1, 0.1};
    // The frame is fitted round the finished text with a margin of 0.1, so the font, size and
    // anchor must all be settled by now.
    textCorners(d->d.text, c, margin);
    dimFrameText(d, c);
    objSend(d, objmDraw);
  }
  const std::string dir = kxPath(KX_TEST_BIN_DIR, "/golden-out");
  // The directory must exist before the comparison, which is given paths in it for the actual and
  // the difference picture. An empty answer means that the pictures match.
  std::filesystem::create_directories(dir);
  EXPECT_EQ(platform::goldenCompare(mem->surf(), kxPath(KX_SOURCE_DIR, "/tests/golden/dimen_tolerances.png"),
                                    dir + "/dimen_tolerances.actual.png", dir + "/dimen_tolerances.diff.png",
                                    golden_update::on()),
            "");
}

}  // namespace

namespace {

// The records of a recording (metafile) device as drawing calls in device
// pixels: moves, lines, arcs and polylines; state records left out.
std::vector<std::string> drawingRecords(HMETAFILE mf) {
  // The first call, without a buffer, only returns the size; the second fills the bytes.
  std::vector<uint8_t> b(GetMetaFileBitsEx(mf, 0, nullptr));
  GetMetaFileBitsEx(mf, static_cast<UINT>(b.size()), b.data());
  // Reads a little-endian 16-bit word as signed, so coordinates left of or above the device come
  // out negative and not as large numbers.
  auto word = [&](size_t at) { return static_cast<int16_t>(b[at] | b[at + 1] << 8); };
  std::vector<std::string> out;
  // Skips the 18-byte metafile header. A record is a 32-bit size in words, a 16-bit function
  // number and its parameters, so at least six bytes must be left to read one.
  for (size_t at = 18; at + 6 <= b.size();) {
    const size_t words = static_cast<size_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
    const uint16_t fn = static_cast<uint16_t>(word(at + 4));
    const size_t p = at + 6;
    std::ostringstream o;
    // Metafile parameters are stored last first, so y comes before x here, and the arc's eight
    // values below are read backwards to give box, start and end.
    if (fn == 0x0214) o << "m " << word(p + 2) << ' ' << word(p);
    else if (fn == 0x0213) o << "l " << word(p + 2) << ' ' << word(p);
    else if (fn == 0x0817) {
      o << "a";
      for (int i = 7; i >= 0; --i) o << ' ' << word(p + 2 * static_cast<size_t>(i));
    } else if (fn == 0x0325 || fn == 0x0324) {
      // Polylines and polygons are the exception: a count, then the points in their natural x, y
      // order.
      const int n = word(p);
      o << (fn == 0x0325 ? "p" : "g");
      for (int i = 0; i < 2 * n; ++i) o << ' ' << word(p + 2 + 2 * static_cast<size_t>(i));
    }
    if (!o.str().empty()) out.push_back(o.str());
    // A record shorter than its own three-word head is malformed, and a size of 0 would keep the
    // loop on the same place for ever.
    if (words < 3) break;
    at += 2 * words;
  }
  return out;
}

// Drawn through the real drawing calls into a metafile at 20 pixels a unit
// about pixel (100, 100): a line record with arrowheads at both ends and an
// arc record with its tails on the arc, the newest record first.
TEST_F(Dimen, LineRecordsReachARecordingDeviceAsExactCalls) {
  dimDrawSeamsReset();
  // Without a file name the metafile is kept in memory.
  HDC rec = CreateMetaFileA(nullptr);
  {
    // The inner scope takes the port off the recording context before CloseMetaFile ends that
    // context.
    gxtest::PortOn on(rec, 72, GxRect{0, 0, 200, 200});
    const double out[16] = {20, 0, 0, 100, 0, -20, 0, 100, 0, 0, 1, 0, 0, 0, 0, 1};
    ctmSet(out, 0);
    DimObj* d = make();
    objDeRef(&d->d.text);
    d->d.arrowLength = 0.5f;
    d->d.arrowHeight = 0.25f;
    d->d.textSize = 0.5f;  // the arc tails' distance follows the text size
    const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, up[3] = {0, 1, 0};
    const double c[3] = {0, 0, 0}, s[3] = {2, 0, 0}, e[3] = {0, 2, 0}, n[3] = {0, 0, 1};
    dimLineAdd(d, kDimLineArrows, a, b, up, nullptr);
    dimLineAdd(d, kDimArcArrows, s, e, c, n);
    objSend(d, objmDraw);
  }
  HMETAFILE mf = CloseMetaFile(rec);
  const std::vector<std::string> got = drawingRecords(mf);
  DeleteMetaFile(mf);
  // Pixels: the arc from (140, 100) to (100, 60) about (100, 100); its two
  // arrowheads mirror each other across the diagonal, tails towards the arc.
  const std::vector<std::string> want = {
      "m 132 93", "l 140 100", "l 136 90",  // the arc's start
      "m 110 64", "l 100 60", "l 107 68",  // its end
      "a 60 60 141 141 140 100 100 60",  // box, start, end
      "m 130 103", "l 140 100", "l 130 98",  // the line's arrowheads, tails inwards
      "m 110 103", "l 100 100", "l 110 98",
      "m 100 100", "l 140 100"};
  // The line's arrowheads can be checked by hand: a length of 0.5 is 10 pixels, so the tip at x =
  // 140 has its base at x = 130, and a height of 0.25 is the 5 pixels between 98 and 103.
  EXPECT_EQ(got, want);
}

}  // namespace
