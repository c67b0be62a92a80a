// GD&T labels over the tools' test sheet: the leader's layout for each kind
// and position, the frame's placement at the leader's end, labels made by
// "aGDTLabel" from the tracked points, attributes and the info palette,
// transforms and copies, the document record (with documents written from
// the file layout), and tracking, finding and dragging with scripted mouse
// input.
#include "dimension/label.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/errcodes.h"
#include "classes/arrow.h"
#include "dimension/gdt.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/stream.h"
#include "model/style.h"
#include "tests/gx/gx_testing.h"
#include "tests/kit/checker.h"
#include "tests/model/record_io.h"
#include "tests/text/font_testing.h"
#include "tests/tools/ptsel_testing.h"
#include "text/fntmeasure.h"
#include "text/fntsel.h"
#include "text/font.h"
#include "text/txapi.h"
#include "text/txapic.h"
#include "text/txedit.h"
#include "tools/polysel.h"
#include "tools/ptdrag.h"
#include "tools/snap.h"
#include "view/doc.h"
#include "view/vwio.h"
#include "view/vwview.h"
#include "view/wplane.h"

namespace {

constexpr double kH = 0.5;
// One tolerance row: a position symbol, 0.1 and datum A.
constexpr char kSettings[] = "aGDTClear 0 3 aSetGDT_S 1 (0.1) aGDTStr 2 (A) aGDTStr";

std::string num(double v) {
  std::ostringstream o;
  o << std::round(v * 1e6) / 1e6 + 0.0;
  return o.str();
}
std::string pt(const double* p) { return num(p[0]) + " " + num(p[1]) + " " + num(p[2]); }

// The leader as "kind: x0 y0 x1 y1" records, oldest first.
std::vector<std::string> leader(const GdtLabel* l) {
  std::vector<std::string> out;
  for (const DimLine* d = l->lines; d; d = d->next)
    out.insert(out.begin(), std::to_string(d->kind) + ": " + num(d->p0[0]) + " " + num(d->p0[1]) + " " +
                                num(d->p1[0]) + " " + num(d->p1[1]));
  return out;
}

struct Points {
  double a[3], t[3], b[3];
};
Points pointsOf(const GdtLabel* l) {
  Points p{};
  labelPoints(l, p.a, p.t, p.b);
  return p;
}

class Label : public ptsel_testing::PointTools {
 protected:
  void SetUp() override {
    ASSERT_TRUE(font_testing::fontsPinned);
    gobjectSeams.textInit = txClassInit;
    PointTools::SetUp();
    styleClassInit();
    fntConnectStyles();
    fntInit();
    fntConnectMeasure();
    snapConnect();
    ptDragReset();
    ASSERT_EQ(run("/aTextUpdateNameArray { } def /aPointMoveHook { pop } def /aGDTUpdateNameArray { } def"), 0);
    gdtInit();
  }
  void TearDown() override {
    for (GObj*& o : labels) objDeRef(&o);
    gdtClose();
    snapStateFree();
    trackSnapSeamsReset();
    txEditClose();
    PointTools::TearDown();
    styleClose();
  }
  GdtLabel* hold(GdtLabel* l) {
    if (l) {
      objRef(&l->g);
      labels.push_back(&l->g);
    }
    return l;
  }
  // A label without a frame, its points set; not laid out.
  GdtLabel* bare(int32_t kind, const double a[3], const double b[3]) {
    GdtLabel* l = hold(labelMake());
    l->kind = kind;
    labelSetPoints(l, a, b, b);
    return l;
  }
  // "aGDTLabel" from the tracked points A and B (world), with the settings
  // of one tolerance row, arrow type 1, colour 3, height kH.
  GdtLabel* make(int32_t kind, const double a[3], const double b[3], const std::string& attrs = "[ ]") {
    vectCopy3(a, labelTracked().arrow);
    vectCopy3(b, labelTracked().label);
    const int32_t depth = feOperandStack->top;
    EXPECT_EQ(run(std::string(kSettings) + " " + attrs + " " + std::to_string(kind) + " 1 3 " + num(kH) +
                  " aGDTLabel"),
              0);
    GdtLabel* l = nullptr;
    if (feOperandStack->top > depth) {
      FeObj g;
      fePopOpStack(&g);
      void* rec = nullptr;
      if (feFobConvert(&g, "group", &rec) == 0 && rec)
        grpForEach(static_cast<Group*>(rec), [&](GObj* o) {
          l = hold(labelOf(o));
          return 0;
        });
      feFree(&g);
    }
    return l;
  }
  GdtLabel* stored(int32_t kind, const double a[3], const double b[3]) {
    GdtLabel* l = make(kind, a, b);
    if (l) EXPECT_EQ(objStore(&l->g), 0);
    return l;
  }
  int put(GdtLabel* l, const char* key, double value) {
    FeObj k, v;
    feMakeNameX(&k, key);
    feMakeReal(&v, value);
    return objAttrPut(&l->g, &k, &v);
  }
  static bool popBool() {
    FeObj v;
    fePopOpStack(&v);
    const bool on = feIs(&v, FeType::Bool) && v.i != 0;
    feFree(&v);
    return on;
  }
  int32_t labelsStored() {
    int32_t n = 0;
    sieveEnum(
        m->sieve, [](GObj* o, void* d) { return *static_cast<int32_t*>(d) += labelOf(o) != nullptr, 0; }, &n, -1,
        nullptr, 0, 0);
    return n;
  }
  std::vector<GObj*> labels;
};

// ---- Layout ------------------------------------------------------------------------

TEST_F(Label, TheLeaderFollowsTheKindAndWhereTheLabelPointLies) {
  struct Case {
    const char* what;
    int32_t kind;
    double ax, ay, bx, by;
    int32_t kindAfter;
    const char* t;  // T (= B for kinds 1 and 2)
    std::vector<std::string> lines;
  };
  const double h = 1;
  const Case cases[] = {
      {"kind 0 level: one arrow leader", 0, 0, 0, 4, 0, 0, "4 0 0", {"2: 0 0 4 0"}},
      {"kind 0 above, right of the arrow: shoulder to the right", 0, 0, 0, 4, 2, 0, "5 2 0",
       {"1: 4 2 5 2", "2: 0 0 4 2"}},
      {"kind 0 below, left of the arrow: shoulder to the left", 0, 4, 0, 1, -3, 0, "0 -3 0",
       {"1: 1 -3 0 -3", "2: 4 0 1 -3"}},
      {"kind 1, less than 3h above: kind 2, horizontal", 1, 0, 0, 5, 2.9, 2, "5 0 0", {"1: 0 0 5 0"}},
      {"kind 2, 3h above: kind 1, vertical", 2, 0, 0, 5, 3, 1, "0 3 0", {"1: 0 0 0 3"}},
      {"kind 1, less than h below: kind 1, horizontal", 1, 0, 0, 5, -0.9, 1, "5 0 0", {"1: 0 0 5 0"}},
      {"kind 2, h below: kind 1, vertical", 2, 0, 0, 5, -1, 1, "0 -1 0", {"1: 0 0 0 -1"}},
      {"kind 1 level: kind 1, horizontal", 1, 0, 0, 5, 0, 1, "5 0 0", {"1: 0 0 5 0"}},
      {"kind 2 left of the arrow: nudged to the left", 2, 5, 0, 0, 1, 2, "0 0 0", {"1: 5 0 0 0"}},
      {"kind 5: no leader", 5, 0, 0, 4, 2, 5, "4 2 0", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double a[3] = {c.ax, c.ay, 0}, b[3] = {c.bx, c.by, 0};
    GdtLabel* l = bare(c.kind, a, b);
    labelLayout(l, h);
    EXPECT_EQ(l->kind, c.kindAfter);
    const Points p = pointsOf(l);
    EXPECT_EQ(pt(p.t), c.t);
    if (c.kind == 1 || c.kind == 2) EXPECT_EQ(pt(p.b), pt(p.t));
    EXPECT_EQ(leader(l), c.lines);
  }
  // The nudge keeps the side: T lies left of B's x by 1e-9.
  const double a[3] = {5, 0, 0}, b[3] = {0, 1, 0};
  GdtLabel* l = bare(2, a, b);
  labelLayout(l, h);
  EXPECT_DOUBLE_EQ(pointsOf(l).t[0], -1e-9);
}

// The frame's right edge comes to T when the arrow lies right of B; its row
// 0's middle, top or bottom at T's height for kinds 0, 1 and 2.
TEST_F(Label, TheFrameStandsAtTheLeadersEnd) {
  struct Case {
    const char* what;
    int32_t kind;
    double ax, bx, by;
    bool leftOfT;
    double rowMiddleBelowT;  // T.y - (row 0 start.y + 0.5h), in h
  };
  const Case cases[] = {
      {"kind 0 to the right", 0, 0, 4, 3, false, 0},
      {"kind 0 to the left", 0, 6, 2, 3, true, 0},
      {"kind 1 below its end", 1, 0, 4, -3, false, 1},
      {"kind 1 to the left", 1, 6, 2, -3, true, 1},
      {"kind 2 standing on it", 2, 0, 4, 0.5, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double a[3] = {c.ax, 0, 0}, b[3] = {c.bx, c.by, 0};
    GdtLabel* l = make(c.kind, a, b);
    ASSERT_NE(l, nullptr);
    ASSERT_NE(l->frame, nullptr);
    const Points p = pointsOf(l);
    const GdtRow& r = l->frame->rows[0];
    const double right = r.cursor[0] - 0.25 * kH;
    if (c.leftOfT) EXPECT_NEAR(right, p.t[0], 1e-9);
    else EXPECT_NEAR(r.start[0], p.t[0], 1e-9);
    EXPECT_NEAR(r.start[1] + 0.5 * kH + c.rowMiddleBelowT * kH, p.t[1], 1e-9);
    EXPECT_EQ(l->g.color, 3);
    EXPECT_EQ(l->frame->g.color, 3);
  }
}

// ---- aGDTLabel ---------------------------------------------------------------------

TEST_F(Label, ALabelIsMadeFromTheTrackedPoints) {
  const double a[3] = {1, 1, 0}, b[3] = {3, 2, 0};
  GdtLabel* l = make(1, a, b);
  ASSERT_NE(l, nullptr);
  // Kind 1 moves A by 0.25h toward B along x; B lies less than 3h above:
  // kind 2, a horizontal leader at A's height.
  const Points p = pointsOf(l);
  EXPECT_EQ(pt(p.a), "1.125 1 0");
  EXPECT_EQ(l->kind, 2);
  EXPECT_EQ(pt(p.b), "3 1 0");
  EXPECT_EQ(l->arrowType, 1);
  EXPECT_EQ(l->pointSel, 0);
  EXPECT_GT(l->arrowLength, 0);
  EXPECT_FALSE(l->g.flags & kGobjInSieve);
  // Only A and B differing in y: the step is along y.
  const double a2[3] = {3, 0, 0}, b2[3] = {3, -5, 0};
  GdtLabel* m2 = make(1, a2, b2);
  ASSERT_NE(m2, nullptr);
  EXPECT_EQ(pt(pointsOf(m2).a), "3 -0.125 0");
  // Kinds without a frame give nothing.
  EXPECT_EQ(make(3, a, b), nullptr);
  EXPECT_EQ(make(-1, a, b), nullptr);
  // Settings that show nothing give nothing.
  vectCopy3(a, labelTracked().arrow);
  vectCopy3(b, labelTracked().label);
  const int32_t depth = feOperandStack->top;
  ASSERT_EQ(run("aGDTClear [ ] 0 1 3 0.5 aGDTLabel"), 0);
  ASSERT_GT(feOperandStack->top, depth);
  FeObj none;
  fePopOpStack(&none);
  EXPECT_TRUE(feIs(&none, FeType::Null));
  feFree(&none);
}

// Ids 1 to 10 in the array reach neither vertices nor a frame: a label, no
// crash; the others apply.
TEST_F(Label, TheAttributeArrayLeavesPointsAndFrameAlone) {
  const double a[3] = {0, 0, 0}, b[3] = {4, 2, 0};
  GdtLabel* l = make(0, a, b,
                     "[ /height 9 /origin.x 7 /origin.y 1 /origin.z 2 /arrow.x 5 /arrow.y 5 /arrow.z 5 /label.x 8 "
                     "/label.y 8 /label.z 8 /arrowtype 4 /arrowprefsize 0.3 ]");
  ASSERT_NE(l, nullptr);
  ASSERT_NE(l->frame, nullptr);
  EXPECT_EQ(l->frame->height, kH);
  const Points p = pointsOf(l);
  EXPECT_EQ(pt(p.a), "0 0 0");
  EXPECT_EQ(pt(p.b), "4 2 0");
  EXPECT_EQ(l->arrowType, 4);
  EXPECT_EQ(l->arrowHeight, 0.3);
}

// An edited label gives its colour to the next label and leaves the model.
TEST_F(Label, TheNextLabelReplacesTheEditedOne) {
  const double a[3] = {0, 0, 0}, b[3] = {4, 2, 0};
  GdtLabel* old = stored(0, a, b);
  ASSERT_NE(old, nullptr);
  old->g.color = 6;
  objRef(&old->g);
  FeObj g;
  feFobMake(&g, grpObj(&old->g));
  ASSERT_EQ(fePushOpStack(&g), 0);
  feFree(&g);
  ASSERT_EQ(run("aGDTParse"), 0);
  // kind, x, y, z: the label's kind 0 gives 2; x, y, z left.
  EXPECT_EQ(popReal(), 0);
  EXPECT_EQ(popReal(), 0);
  EXPECT_EQ(popReal(), 0);
  EXPECT_EQ(popReal(), 2);
  EXPECT_EQ(gdtSettings().editedLabel, &old->g);
  EXPECT_STREQ(gdtSettings().texts[1], "0.1");
  EXPECT_EQ(pt(labelTracked().label), "4 2 0");
  GdtLabel* now = make(0, a, b);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->g.color, 6);
  EXPECT_EQ(gdtSettings().editedLabel, nullptr);
  EXPECT_FALSE(old->g.flags & kGobjInSieve);
  EXPECT_EQ(labelsStored(), 0);
  GObj* o = &old->g;
  objDeRef(&o);
}

// ---- Attributes, info, transforms, copies --------------------------------------------

TEST_F(Label, PointPutsSetTheLeadersEndWhileTheInfoShowsTheAttachment) {
  static std::vector<std::string> fields;
  const ObjSeams was = objSeams;
  objSeams.infoAddLength = [](const char* n, double v, int32_t) { fields.push_back(std::string(n) + "=" + num(v)); };
  objSeams.infoAddTextSize = objSeams.infoAddLength;
  const double a[3] = {0, 0, 0}, b[3] = {4, 2, 0};
  GdtLabel* l = stored(0, a, b);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(put(l, "label.x", 6), 0);
  Points p = pointsOf(l);
  EXPECT_EQ(pt(p.b), "6 2 0");
  EXPECT_EQ(pt(p.t), num(6 + kH) + " 2 0");
  EXPECT_NEAR(l->frame->rows[0].start[0], p.t[0], 1e-9);
  fields.clear();
  ASSERT_EQ(objSend(&l->g, objmInfo), 0);
  std::string shown;
  for (const std::string& f : fields)
    if (f.rfind("label.", 0) == 0 || f.rfind("arrow.", 0) == 0 || f.rfind("height", 0) == 0) shown += f + "; ";
  EXPECT_EQ(shown, "height=0.5; arrow.x=0; arrow.y=0; arrow.z=0; label.x=6.5; label.y=2; label.z=0; ");
  // A kind-1 label whose arrow point moves to less than 3h below its label
  // point becomes kind 2.
  const double a1[3] = {0, 0, 0}, b1[3] = {4, -3, 0};
  GdtLabel* k = stored(1, a1, b1);
  ASSERT_NE(k, nullptr);
  ASSERT_EQ(k->kind, 1);
  ASSERT_EQ(put(k, "arrow.y", pointsOf(k).b[1] - 1), 0);
  EXPECT_EQ(k->kind, 2);
  objSeams = was;
}

// The height put builds a new frame from the frame's own settings and keeps
// the program-wide ones; a label of a kind outside 0 to 2 keeps its frame.
TEST_F(Label, TheHeightBuildsANewFrameOrRefuses) {
  const double a[3] = {0, 0, 0}, b[3] = {4, 2, 0};
  GdtLabel* l = stored(0, a, b);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(run("aGDTClear 1 (KEEP) aGDTStr"), 0);
  const GdtFrame* before = l->frame;
  ASSERT_EQ(put(l, "height", 1), 0);
  ASSERT_NE(l->frame, nullptr);
  EXPECT_NE(l->frame, before);
  EXPECT_EQ(l->frame->height, 1);
  EXPECT_STREQ(gdtSettings().texts[1], "KEEP");
  const Points p = pointsOf(l);
  EXPECT_EQ(pt(p.t), "5 2 0");  // the shoulder is the new h
  EXPECT_NEAR(l->frame->rows[0].start[1] + 0.5, 2, 1e-9);
  GdtSettings own{};
  gdtParse(l->frame, own);
  EXPECT_STREQ(own.texts[1], "0.1");
  gdtSettingsClear(own);
  l->kind = 5;
  const GdtFrame* kept = l->frame;
  EXPECT_EQ(put(l, "height", 2), -1);
  EXPECT_EQ(l->frame, kept);
  EXPECT_EQ(l->frame->height, 1);
}

// A quarter turn and a doubling move the leader and the frame together and
// scale the arrowheads.
TEST_F(Label, TransformsCarryTheLeaderAndTheFrame) {
  const double a[3] = {0, 0, 0}, b[3] = {4, 2, 0};
  GdtLabel* l = make(0, a, b);
  ASSERT_NE(l, nullptr);
  const double sizes[3] = {l->arrowLength, l->arrowHeight, l->dotSize};
  struct Case {
    const char* what;
    double m[16];
    double k;
  } cases[] = {
      {"a quarter turn about z", {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1},
      {"twice the size about (1, 1)", {2, 0, 0, -1, 0, 2, 0, -1, 0, 0, 2, 0, 0, 0, 0, 1}, 2},
  };
  double k = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double worldB[3], worldT[3], start[3];
    const Points before = pointsOf(l);
    vectXform3(before.b, c.m, worldB);
    vectXform3(before.t, c.m, worldT);
    vectXform3(l->frame->rows[0].start, c.m, start);
    GObj* same = &l->g;
    ASSERT_EQ(objXform(&l->g, c.m, &same, 0), 0);
    EXPECT_EQ(same, &l->g);
    const Points after = pointsOf(l);
    EXPECT_EQ(pt(after.b), pt(worldB));
    EXPECT_EQ(pt(after.t), pt(worldT));
    EXPECT_EQ(pt(l->frame->rows[0].start), pt(start));
    EXPECT_EQ(leader(l).size(), 2u);
    k *= c.k;
    EXPECT_DOUBLE_EQ(l->arrowLength, sizes[0] * k);
    EXPECT_DOUBLE_EQ(l->dotSize, sizes[2] * k);
  }
  // The envelope holds the leader and the frame.
  double box[6];
  ASSERT_EQ(objEnvelope(&l->g, box), 0);
  const Points p = pointsOf(l);
  for (const double* q : {p.a, p.b})
    for (int i = 0; i < 2; ++i) {
      EXPECT_LE(box[i], q[i] + 1e-9);
      EXPECT_GE(box[3 + i], q[i] - 1e-9);
    }
}

TEST_F(Label, ACopyKeepsArrowKindPointsAndFrame) {
  const double a[3] = {0, 0, 0}, b[3] = {4, 2, 0};
  GdtLabel* l = make(0, a, b, "[ /arrowtype 5 /arrowprefsize 0.3 /arrowprefwidth 0.4 /arrowprefptsize 0.2 ]");
  ASSERT_NE(l, nullptr);
  GObj* out = nullptr;
  ASSERT_EQ(objCopy(&l->g, &out), 0);
  GdtLabel* c = hold(labelOf(out));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->arrowType, 5);
  EXPECT_EQ(c->arrowHeight, 0.3);
  EXPECT_EQ(c->arrowLength, 0.4);
  EXPECT_EQ(c->dotSize, 0.2);
  EXPECT_EQ(c->kind, 0);
  const Points p = pointsOf(l), q = pointsOf(c);
  EXPECT_EQ(pt(q.a), pt(p.a));
  EXPECT_EQ(pt(q.b), pt(p.b));
  EXPECT_EQ(pt(q.t), pt(p.t));
  EXPECT_EQ(leader(c), leader(l));
  ASSERT_NE(c->frame, nullptr);
  EXPECT_NE(c->frame, l->frame);
  EXPECT_EQ(gdtRowString(c->frame->rows[0]), gdtRowString(l->frame->rows[0]));
  EXPECT_EQ(pt(c->frame->rows[0].start), pt(l->frame->rows[0].start));
  EXPECT_EQ(c->g.color, 3);
}

// Points: B is index 0, A index 1; a move goes to the selected ones, lays
// the leader out again and sets the tracked points.
TEST_F(Label, SelectedPointsMoveAndTheLeaderFollows) {
  const double a[3] = {0, 0, 0}, b[3] = {4, 2, 0};
  GdtLabel* l = stored(0, a, b);
  ASSERT_NE(l, nullptr);
  std::vector<std::string> seen;
  auto each = [](void* p, void* d) {
    static_cast<std::vector<std::string>*>(d)->push_back(pt(static_cast<double*>(p)));
    return 0;
  };
  EXPECT_EQ(objEnumPts(&l->g, each, &seen, 4), 6);
  EXPECT_EQ(seen, (std::vector<std::string>{"4 2 0", "0 0 0"}));
  EXPECT_EQ(objSend(&l->g, objmPtSelect, 0, 1, 1), 0);
  EXPECT_EQ(l->pointSel, kLabelSelArrow);
  EXPECT_TRUE(l->g.flags & kGobjPtsSelected);
  EXPECT_EQ(objSend(&l->g, objmPtSelect, 0, 1, 2), 0);
  EXPECT_EQ(objSend(&l->g, objmPtSelect, 0, 1, 3), 0);
  EXPECT_EQ(l->pointSel, kLabelSelArrow | kLabelSelThird);
  seen.clear();
  EXPECT_EQ(objSend(&l->g, objmPtEnumSel, reinterpret_cast<intptr_t>(+each), reinterpret_cast<intptr_t>(&seen), 0), 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"0 0 0"}));
  const double d[3] = {0, 2, 0};
  ASSERT_EQ(objSend(&l->g, objmPtMove, reinterpret_cast<intptr_t>(d)), 0);
  // A now level with B: one arrow leader, no shoulder.
  EXPECT_EQ(leader(l), (std::vector<std::string>{"2: 0 2 4 2"}));
  EXPECT_EQ(pt(labelTracked().arrow), "0 2 0");
  EXPECT_EQ(objSend(&l->g, objmPtSelect, 0, 0, 1), 0);
  EXPECT_EQ(objSend(&l->g, objmPtSelect, 0, 0, 2), 0);
  EXPECT_FALSE(l->g.flags & kGobjPtsSelected);
  EXPECT_EQ(objSend(&l->g, objmViewBound), 1);
  Group* flat = reinterpret_cast<Group*>(1);
  EXPECT_EQ(objSend(&l->g, objmFlatten, reinterpret_cast<intptr_t>(&flat)), -1);
  EXPECT_EQ(flat, nullptr);
  EXPECT_EQ(labelFrame(&l->g), &l->frame->g);
  EXPECT_EQ(labelFrame(&l->frame->g), nullptr);
}

// The nearest distance comes from the leader as well as the frame; the
// members are the frame's; "aGDTEdit" takes a label as kind 2.
TEST_F(Label, TheLeaderIsHitAndTheFrameAnswersForTheMembers) {
  const double a[3] = {0, 0, 0}, b[3] = {4, 2, 0};
  GdtLabel* l = stored(0, a, b);
  ASSERT_NE(l, nullptr);
  const double mid[3] = {2, 1, 0}, far[3] = {-40, -40, 0};
  double onLeader[3], away[3];
  vwWorldToScreen(mid, onLeader);
  vwWorldToScreen(far, away);
  double d = -1, t = -1;
  ASSERT_EQ(objNearest2d(&l->g, onLeader, nullptr, nullptr, &d, &t, nullptr), 0);
  EXPECT_LT(d, 1);
  double dFar = -1;
  ASSERT_EQ(objNearest2d(&l->g, away, nullptr, nullptr, &dFar, &t, nullptr), 0);
  EXPECT_GT(dFar, 10);
  int32_t n = 0;
  objEnumMembers(&l->g, [](void*, void* data) { return ++*static_cast<int32_t*>(data), 0; }, &n, 0);
  EXPECT_EQ(n, CountGroup(l->frame->members));
  FeObj g;
  feFobMake(&g, grpObj(&l->g));
  ASSERT_EQ(fePushOpStack(&g), 0);
  feFree(&g);
  ASSERT_EQ(run("aGDTEdit"), 0);
  EXPECT_EQ(popReal(), 2);  // kind
  EXPECT_EQ(popReal(), kH);  // height
  EXPECT_NEAR(popReal(), l->frame->rows[0].start[1] + 1.5 * kH, 1e-9);
  EXPECT_NEAR(popReal(), l->frame->rows[0].start[0], 1e-9);
  EXPECT_EQ(gdtSettings().editedLabel, &l->g);
}

// Drawn into a memory device at 20 pixels a unit: the leader runs from A to
// B and along the shoulder, and an arrowhead at A shows only with a size.
TEST_F(Label, TheLeaderAndItsArrowheadAreDrawn) {
  const double a[3] = {1, 1, 0}, b[3] = {5, 4, 0};
  GdtLabel* l = make(0, a, b, "[ /arrowtype 1 ]");
  ASSERT_NE(l, nullptr);
  auto draw = [&](double size) {
    l->arrowLength = l->arrowHeight = l->dotSize = size;
    gxtest::MemDc mem(200, 200);
    {
      gxtest::PortOn port(mem.dc, 72, GxRect{0, 0, 200, 200});
      ctmPush();
      const double out[16] = {20, 0, 0, 0, 0, -20, 0, 200, 0, 0, 1, 0, 0, 0, 0, 1};
      ctmSet(out, 0);
      objSend(&l->g, objmDraw);
      ctmPop();
    }
    return mem.notColour(gditest::kWhite);
  };
  // Dark pixels within r of the pixel (x, y).
  auto near = [](const std::vector<std::pair<int, int>>& px, int x, int y, int r) {
    int n = 0;
    for (auto [px0, py0] : px) n += std::abs(px0 - x) <= r && std::abs(py0 - y) <= r;
    return n;
  };
  const auto plain = draw(0), arrowed = draw(0.5);
  // A at (20, 180), the leader's middle at (60, 150), the shoulder from
  // B (100, 120) to T (110, 120).
  EXPECT_GT(near(plain, 20, 180, 1), 0);
  EXPECT_GT(near(plain, 60, 150, 1), 0);
  EXPECT_GT(near(plain, 105, 120, 1), 0);
  EXPECT_GT(near(arrowed, 22, 178, 6), near(plain, 22, 178, 6) + 3) << "the arrowhead at A";
  EXPECT_EQ(near(arrowed, 100, 120, 3), near(plain, 100, 120, 3)) << "none at B";
}

// ---- Built-ins with the mouse -------------------------------------------------------------

// Two points give true and clear the buffer; one gives true only with
// accept-one, else false with the buffer kept. Nothing is stored.
TEST_F(Label, TrackingTakesTheArrowAndLabelPoints) {
  struct Case {
    const char* what;
    bool drag;
    int32_t acceptOne;
    bool done;
    int32_t left;  // points left in the buffer
  } cases[] = {
      {"a drag: two points", true, 0, true, 0},
      {"a click with accept-one", false, 1, true, 0},
      {"a click without", false, 0, false, 1},
  };
  const int32_t press[2] = {100, 100};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ieClear();
    const int32_t before = labelsStored();
    if (c.drag) queue({{100, 100}, {130, 80}, {140, 70}});
    else queue({{100, 100}, {100, 100}});
    ASSERT_EQ(run(std::string("[ 100 100 ] ") + (c.acceptOne ? "true" : "false") + " aGDTTrack"), 0);
    EXPECT_EQ(popBool(), c.done);
    EXPECT_EQ(count(), c.left);
    EXPECT_EQ(labelsStored(), before);
    double at[3], end[3];
    vwScreenToWPlane(press, at);
    const int32_t last[2] = {140, 70};
    vwScreenToWPlane(c.drag ? last : press, end);
    // Where the mouse was, give or take the snap.
    for (int i = 0; i < 2; ++i) {
      EXPECT_NEAR(labelTracked().arrow[i], at[i], 0.05) << i;
      EXPECT_NEAR(labelTracked().label[i], end[i], 0.05) << i;
    }
  }
  ieClear();
}

// The test finds a selected label under its frame, not an unselected or a
// hidden one; the drag moves B, lays out again and leaves it selected.
TEST_F(Label, ASelectedLabelIsFoundAndDraggedByItsFrame) {
  const int32_t arrowPx[2] = {60, 150}, labelPx[2] = {120, 100};
  double a[3], b[3];
  vwScreenToWPlane(arrowPx, a);
  vwScreenToWPlane(labelPx, b);
  const double h = kH;
  GdtLabel* l = stored(0, a, b);
  ASSERT_NE(l, nullptr);
  double box[6];
  ASSERT_EQ(objEnvelope(&l->frame->g, box), 0);
  const double mid[3] = {(box[0] + box[3]) / 2, (box[1] + box[4]) / 2, 0};
  int32_t probe[2];
  vwWorldToPixel(mid, probe);
  const std::string at = "[ " + std::to_string(probe[0]) + " " + std::to_string(probe[1]) + " ] ";
  auto found = [&] {
    EXPECT_EQ(run(at + "aGDTTest"), 0);
    return popBool();
  };
  EXPECT_FALSE(found()) << "unselected";
  objSelect(&l->g, 1);
  EXPECT_TRUE(found());
  l->g.flags |= kGobjHidden;
  EXPECT_FALSE(found()) << "hidden";
  l->g.flags &= static_cast<uint16_t>(~kGobjHidden);
  EXPECT_EQ(run("[ 5 5 ] aGDTTest"), 0);
  EXPECT_FALSE(popBool()) << "away from the frame";
  const uint16_t refs = l->g.head.ref;
  queue({{probe[0] + 10, probe[1]}, {probe[0] + 40, probe[1] - 20}});
  EXPECT_EQ(run(at + "aGDTDrag"), 0);
  EXPECT_EQ(l->g.head.ref, refs);
  EXPECT_TRUE(l->g.flags & kGobjSelected);
  const Points p = pointsOf(l);
  double moved[3];
  const int32_t end[2] = {labelPx[0] + 40, labelPx[1] - 20};
  vwScreenToWPlane(end, moved);
  // Where the mouse left it, give or take the snap.
  EXPECT_NEAR(p.b[0], moved[0], 0.05);
  EXPECT_NEAR(p.b[1], moved[1], 0.05);
  EXPECT_NEAR(p.t[0], p.b[0] + h, 1e-9);
  EXPECT_NEAR(l->frame->rows[0].start[0], p.t[0], 1e-9);
}

// A fence (polygon selection) around a label selects it through its frame.
TEST_F(Label, AFenceAroundALabelSelectsIt) {
  const int32_t arrowPx[2] = {60, 150}, labelPx[2] = {120, 100};
  double a[3], b[3];
  vwScreenToWPlane(arrowPx, a);
  vwScreenToWPlane(labelPx, b);
  GdtLabel* l = stored(0, a, b);
  ASSERT_NE(l, nullptr);
  txApiConnect();  // the texts' boxes
  double box[6];
  ASSERT_EQ(objEnvelope(&l->g, box), 0);
  int32_t lo[2], hi[2];
  const double p0[3] = {box[0], box[1], 0}, p1[3] = {box[3], box[4], 0};
  vwWorldToPixel(p0, lo);
  vwWorldToPixel(p1, hi);
  const double x0 = std::min(lo[0], hi[0]) - 10, x1 = std::max(lo[0], hi[0]) + 10;
  const double y0 = std::min(lo[1], hi[1]) - 10, y1 = std::max(lo[1], hi[1]) + 10;
  const double poly[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
  grpBegin();
  for (int i = 0; i < 4; ++i) {
    const int32_t s[2] = {static_cast<int32_t>(poly[2 * i]), static_cast<int32_t>(poly[2 * i + 1])};
    const int32_t e[2] = {static_cast<int32_t>(poly[2 * ((i + 1) % 4)]),
                          static_cast<int32_t>(poly[2 * ((i + 1) % 4) + 1])};
    double ws[3], we[3];
    vwScreenToWPlane(s, ws);
    vwScreenToWPlane(e, we);
    grpAdd(lineMake(ws, we));
  }
  Group* edges = grpEnd();
  objRef(edges);
  Group* candidates = grpObj(&l->g);
  objRef(candidates);
  EXPECT_EQ(polySelectInside(4, poly, candidates, edges, 1, nullptr), 1);
  EXPECT_TRUE(l->g.flags & kGobjSelected);
  objDeRef(&candidates);
  objDeRef(&edges);
  selPolySeamsReset();
}

// ---- Records ---------------------------------------------------------------------

class LabelFiles : public Label {
 protected:
  void SetUp() override {
    Label::SetUp();
    folder = checker::scratch("labels");
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    Label::TearDown();
  }
  std::string file(const char* name) const { return folder + "/" + name; }
  static int32_t write(const std::string& p, GObj* o) { return record_io::writeOne(p, o); }
  int32_t read(const std::string& p, GdtLabel** out) {
    void* obj = nullptr;
    const int32_t rc = record_io::readOne(p, &obj);
    *out = nullptr;
    if (obj) {
      GdtLabel* l = labelOf(static_cast<GObj*>(obj));
      if (l) *out = hold(l);
      else objFree(obj);
    }
    return rc;
  }
  // The labels of a document's first model, in their order.
  static std::vector<GdtLabel*> labelsOf(Doc* d) {
    std::vector<GdtLabel*> found;
    if (!d->models) return found;
    sieveEnum(
        d->models->sieve,
        [](GObj* o, void* data) {
          if (GdtLabel* l = labelOf(o)) static_cast<std::vector<GdtLabel*>*>(data)->push_back(l);
          return 0;
        },
        &found, -1, nullptr, 0, 0);
    return found;
  }
  std::string folder;
};

// Written and read again: points, kind, arrow word, sizes, the frame with
// its placement, and the leader rebuilt from the points.
TEST_F(LabelFiles, ALabelReadsBackAsItWasWritten) {
  const double a[3] = {0, 0, 0}, b[3] = {4, 2, 0};
  GdtLabel* l = make(0, a, b, "[ /arrowtype 5 /arrowprefsize 0.3 /arrowprefwidth 0.4 /arrowprefptsize 0.2 ]");
  ASSERT_NE(l, nullptr);
  l->frame->placement[3] = 10;
  l->pointSel = kLabelSelArrow;
  const std::string p = file("label.kx");
  ASSERT_EQ(write(p, &l->g), 0);
  GdtLabel* r = nullptr;
  ASSERT_EQ(read(p, &r), 0);
  ASSERT_NE(r, nullptr);
  const Points w = pointsOf(l), q = pointsOf(r);
  EXPECT_EQ(pt(q.a), pt(w.a));
  EXPECT_EQ(pt(q.t), pt(w.t));
  EXPECT_EQ(pt(q.b), pt(w.b));
  EXPECT_EQ(r->kind, 0);
  EXPECT_EQ(r->arrowType, 5);
  EXPECT_EQ(r->pointSel, kLabelSelArrow);
  EXPECT_TRUE(r->g.flags & kGobjPtsSelected);
  EXPECT_EQ(r->arrowHeight, 0.3);
  EXPECT_EQ(r->arrowLength, 0.4);
  EXPECT_EQ(r->dotSize, 0.2);
  EXPECT_EQ(leader(r), (std::vector<std::string>{"2: 0 0 4 2", "1: 4 2 4.5 2"}));
  ASSERT_NE(r->frame, nullptr);
  EXPECT_EQ(r->frame->placement[3], 10);
  EXPECT_EQ(gdtRowString(r->frame->rows[0]), gdtRowString(l->frame->rows[0]));
  EXPECT_EQ(pt(r->frame->rows[0].start), pt(l->frame->rows[0].start));
  grpForEach(r->frame->members, [](GObj* m) {
    EXPECT_EQ(m->color, 3);
    return 0;
  });
  // A record cut anywhere fails, and leaves nothing behind (ASan).
  std::ifstream in(p, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (size_t cut : {bytes.size() - 1, bytes.size() - 30, bytes.size() - 200, bytes.size() / 2}) {
    SCOPED_TRACE(cut);
    const std::string c = file("cut.kx");
    std::ofstream(c, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(cut));
    GdtLabel* none = nullptr;
    EXPECT_LT(read(c, &none), 0);
  }
}

// Writing a label needs the label: without a record the class answers -1.
TEST_F(LabelFiles, WritingWithoutARecordFails) {
  const std::string p = file("none.kx");
  IoExit exit;
  IOStream* s = nullptr;
  ASSERT_EQ(ioOpen(&s, p.c_str(), static_cast<int32_t>(p.size()), kIoWrite, 6, &exit), 0);
  EXPECT_EQ(objMeth(labelClass(), objmIO, nullptr, reinterpret_cast<intptr_t>(s)), -1);
  ioDiscard(s);
}

// The documents label_files.py writes from the file layout: revisions 0 to
// 2 of the record, and one whose frame has a row of kind 4.
TEST_F(LabelFiles, LabelsReadWithTheirDocuments) {
  KX_ASSERT_CHECKER(checker::python({checker::script("dimension/label_files.py"), folder}));
  Doc* before = vwGetCurDoc();
  struct Case {
    const char* name;
    int32_t rc;
    int32_t arrowType;
    uint16_t pointSel;
    double arrowHeight;  // revision 2's stored size, else the height's own
  } cases[] = {
      {"label-v0.kx6", 0, 0, 0, -1},
      {"label-v1.kx6", 0, 3, kLabelSelArrow, -1},
      {"label-v2.kx6", 0, 3, kLabelSelArrow, 0.125},
      {"label-bad.kx6", errBadData, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc* d = vwDocNew();
    vwDocLink(d);
    vwSetCurDoc(d);
    const std::string p = file(c.name);
    ASSERT_EQ(vwReadDoc(d, p.c_str(), static_cast<int32_t>(p.size()), 0), c.rc);
    if (c.rc == 0) {
      std::vector<GdtLabel*> found = labelsOf(d);
      ASSERT_EQ(found.size(), 2u);
      if (found[0]->kind != 0) std::swap(found[0], found[1]);
      GdtLabel* l = found[0];
      EXPECT_EQ(l->arrowType, c.arrowType);
      EXPECT_EQ(l->pointSel, c.pointSel);
      double length = 0, height = 0, dot = 0;
      arrowDims(0.5, c.arrowType, &length, &height, &dot);
      EXPECT_EQ(l->arrowHeight, c.arrowHeight > 0 ? c.arrowHeight : height);
      EXPECT_EQ(leader(l), (std::vector<std::string>{"2: 1 1 3 2", "1: 3 2 3.5 2"}));
      ASSERT_NE(l->frame, nullptr);
      EXPECT_EQ(l->frame->placement[3], 10);
      EXPECT_EQ(l->frame->placement[7], 20);
      grpForEach(l->frame->members, [](GObj* m) {
        EXPECT_EQ(m->color, 4);
        return 0;
      });
      // Kind 5: the leader's end only; its height put refuses and keeps the frame.
      GdtLabel* k = found[1];
      EXPECT_EQ(k->kind, 5);
      EXPECT_EQ(leader(k), (std::vector<std::string>{"1: 2 0 2 0"}));
      const GdtFrame* kept = k->frame;
      EXPECT_EQ(put(k, "height", 1), -1);
      EXPECT_EQ(k->frame, kept);
      EXPECT_EQ(k->frame->height, 0.5);
    }
    vwDocRemove(d);
  }
  vwSetCurDoc(before);
}

}  // namespace
