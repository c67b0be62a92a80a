// Flattening a view: its objects copied onto the sheet's draft view where
// they showed, the view removed, arrows and hatch spacing following the
// view's scale.
#include "tools/vwflat.h"

#include <cmath>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "classes/hatch.h"
#include "classes/line.h"
#include "model/vect.h"
#include "tests/tools/clip_world.h"
#include "tests/tools/probe_obj.h"
#include "view/vwio.h"
#include "view/vwview.h"

namespace {

std::vector<int32_t> modes;

class Flat : public clip_world::ClipWorld {
 protected:
  void SetUp() override {
    ClipWorld::SetUp();
    modes.clear();
    vwIoSeams.translating = [](int32_t mode) { modes.push_back(mode); };
  }
  void TearDown() override {
    vwIoSeamsReset();
    ClipWorld::TearDown();
  }

  // A view of a model of its own looking along the isometric direction, at
  // the scale; current.
  View* isoView(double scale) {
    Model* own = model();
    const double box[4] = {-1, 0.6, 1, -0.6};
    View* v = vwGetNewView2(own, s, box, false);
    EXPECT_TRUE(v);
    double eye[3] = {1, -1, 0.707106781};
    vectNorm3(eye, eye);
    const double up[3] = {0, 0, 1};
    EXPECT_EQ(vwViewDirSet(v, nullptr, eye, up, false), 0);
    EXPECT_EQ(vwSetViewScale(v, scale), 0);
    vwSetCurView(v);
    vwViewUpdateXforms(v);
    return v;
  }
  // Stored in the current view's model, coloured to be found among the
  // copies.
  static GObj* put(GObj* o, uint8_t color) {
    o->color = color;
    objStore(o);
    return o;
  }
  static GObj* segment(double x0, double y0, double z0, double x1, double y1, double z1) {
    const double p0[3] = {x0, y0, z0}, p1[3] = {x1, y1, z1};
    return lineMake(p0, p1);
  }
  // A hatched unit square at the origin with its own style of one family
  // (the style's reference is the test's), stored.
  GObj* square(double spacing, double styleScale, uint8_t color) {
    Style* st = style(spacing);
    st->hatch.scale = static_cast<float>(styleScale);
    grpBegin();
    clip_style::addPolygon({0, 0, 1, 0, 1, 1, 0, 1});
    Group* boundary = grpEnd();
    Group* made = nullptr;
    EXPECT_EQ(hatchMakeGrp(boundary, st, &made), 0);
    grpFree(boundary);
    GObj* h = put(objDup(getObj(made, 0)), color);
    grpFree(made);
    hatchChange(h);
    return h;
  }
  static std::map<uint8_t, GObj*> byColor(const Group* g) {
    std::map<uint8_t, GObj*> out;
    grpForEach(g, [&](GObj* o) {
      out[o->color] = o;
      return 0;
    });
    return out;
  }
  static double real(GObj* o, const char* key) {
    FeObj k, v;
    feMakeNameX(&k, key);
    feMakeNull(&v);
    EXPECT_EQ(objAttrGet(o, &k, &v), 0) << key;
    return feNumVal(&v);
  }
  static void setReal(GObj* o, const char* key, double value) {
    FeObj k, v;
    feMakeNameX(&k, key);
    feMakeReal(&v, value);
    EXPECT_EQ(objSend(o, objmAttrPut, reinterpret_cast<intptr_t>(&k), reinterpret_cast<intptr_t>(&v)), 0) << key;
  }
  static std::vector<double> device(const double* worldToScreen, const double p[3]) {
    double d[3];
    vectXform3(p, worldToScreen, d);
    return {d[0], d[1]};
  }
  int32_t viewsOnSheet() const {
    int32_t n = 0;
    for (View* x = s->views; x; x = x->next) ++n;
    return n;
  }
};

TEST_F(Flat, CopiesLandOnTheDraftViewWhereTheyShowed) {
  View* v = isoView(0.5);
  ASSERT_TRUE(v);
  GObj* arrowed = put(segment(0, 0, 0, 1, 0.5, 0.25), 1);
  GObj* unbound = put(segment(0, 1, 0, 0, 1, 1), 2);
  GObj* ownView = put(segment(1, 1, 0, 1, 0, 1), 3);
  ownView->viewNo = static_cast<uint8_t>(v->number);
  GObj* otherView = put(segment(0, 0, 1, 1, 1, 1), 4);
  otherView->viewNo = static_cast<uint8_t>(v->number + 1);
  // Its copy fails: the translation mode still goes back.
  put(probe_obj::make(0, 0, 1, 1), 5);
  for (auto [key, value] : {std::pair{"arrowhead", 3.0}, {"arrowsize", 3.0}, {"arrowheight", 0.3},
                            {"arrowwidth", 0.1}}) {
    if (std::string(key) == "arrowhead") {
      FeObj k, val;
      feMakeNameX(&k, key);
      feMakeInt(&val, 3);
      ASSERT_EQ(objSend(arrowed, objmAttrPut, reinterpret_cast<intptr_t>(&k), reinterpret_cast<intptr_t>(&val)), 0);
    } else {
      setReal(arrowed, key, value);
    }
  }
  double toScreen[16];
  std::copy_n(v->worldToScreen, 16, toScreen);
  const int32_t before = viewsOnSheet();

  Group* out = nullptr;
  ASSERT_EQ(vwViewFlatten(v, nullptr, &out), 0);
  EXPECT_EQ(modes, (std::vector<int32_t>{3, 0}));
  EXPECT_EQ(viewsOnSheet(), before - 1);
  for (View* x = s->views; x; x = x->next) EXPECT_NE(x, v);
  EXPECT_EQ(vwGetCurView(), s->draftView);

  std::map<uint8_t, GObj*> copies = byColor(out);
  ASSERT_EQ(CountGroup(out), 3);
  ASSERT_EQ(copies.count(4), 0u) << "bound to another view";
  const double* draftToScreen = s->draftView->worldToScreen;
  for (auto [color, original] : {std::pair<uint8_t, GObj*>{1, arrowed}, {2, unbound}}) {
    SCOPED_TRACE(color);
    ASSERT_TRUE(copies.count(color));
    double a0[3], a1[3], c0[3], c1[3];
    lineGetEnds(original, a0, a1);
    lineGetEnds(copies[color], c0, c1);
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(device(draftToScreen, c0)[k], device(toScreen, a0)[k], 1e-9);
      EXPECT_NEAR(device(draftToScreen, c1)[k], device(toScreen, a1)[k], 1e-9);
    }
  }
  ASSERT_TRUE(copies.count(3)) << "bound to the flattened view";
  // Its view is gone: the copy is the draft view's, to show there.
  EXPECT_EQ(copies[3]->viewNo, s->draftView->number);
  EXPECT_EQ(copies[2]->viewNo, 0);
  GObj* arrows = copies[1];
  EXPECT_DOUBLE_EQ(real(arrows, "arrowsize"), real(arrowed, "arrowsize") * 0.5);
  EXPECT_DOUBLE_EQ(real(arrows, "arrowheight"), static_cast<float>(real(arrowed, "arrowheight") * 0.5));
  EXPECT_DOUBLE_EQ(real(arrows, "arrowwidth"), static_cast<float>(real(arrowed, "arrowwidth") * 0.5));
  grpFree(out);
}

// Each row: a hatch of a unit square in a view at the scale, its style
// shared with the test (two references), of one family at the spacing and
// style scale.
TEST_F(Flat, HatchSpacingFollowsTheViewScale) {
  struct Case {
    const char* name;
    double viewScale, spacing, styleScale;
    double want;  // the copy's style scale; 0 below: grown from it
    bool grows;
  } cases[] = {
      {"scale 1 leaves the style alone", 1.0, 0.1, 1.0, 1.0, false},
      {"half scale halves it on a copy", 0.5, 0.1, 1.0, 0.5, false},
      {"too dense grows by 1.1 until it is not", 0.5, 0.0001, 1.0, 0.5, true},
      {"a stored scale of 0 stays 0", 0.5, 0.1, 0.0, 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    View* v = isoView(c.viewScale);
    ASSERT_TRUE(v);
    GObj* h = square(c.spacing, c.styleScale, 1);
    Style* shared = hatchOf(h)->style;
    const uint8_t refs = shared->h.ref;

    Group* out = nullptr;
    ASSERT_EQ(vwViewFlatten(v, nullptr, &out), 0);
    ASSERT_EQ(CountGroup(out), 1);
    HatchObj* copy = hatchOf(getObj(out, 0));
    ASSERT_TRUE(copy);
    EXPECT_EQ(shared->hatch.scale, static_cast<float>(c.styleScale)) << "the shared style is unchanged";
    if (c.viewScale == 1.0) {
      EXPECT_EQ(copy->style, shared);
    } else {
      EXPECT_NE(copy->style, shared);
      EXPECT_EQ(shared->h.ref, refs) << "its count restored";
    }
    const float got = copy->style->hatch.scale;
    if (!c.grows) {
      EXPECT_FLOAT_EQ(got, static_cast<float>(c.want));
    } else {
      EXPECT_GT(got, c.want);
      EXPECT_EQ(hatchSpacingBad(copy), 0);
      const double steps = std::log(got / c.want) / std::log(1.1);
      EXPECT_NEAR(steps, std::round(steps), 1e-3);
      copy->style->hatch.scale = static_cast<float>(got / 1.1);
      EXPECT_EQ(hatchSpacingBad(copy), 1) << "one step fewer is still too dense";
      copy->style->hatch.scale = got;
    }
    grpFree(out);
  }
}

TEST_F(Flat, TheDraftViewItselfGivesMinusOne) {
  put(segment(0, 0, 0, 1, 1, 0), 1);
  const int32_t before = viewsOnSheet();
  Group* out = nullptr;
  EXPECT_EQ(vwViewFlatten(s->draftView, s, &out), -1);
  EXPECT_EQ(vwViewFlatten(nullptr, nullptr, &out), -1) << "the current view is the draft view";
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(viewsOnSheet(), before);
  EXPECT_TRUE(modes.empty());
}

// Another sheet's draft view cannot leave its sheet while that sheet has
// other views: the refusal comes back and nothing is copied or changed.
TEST_F(Flat, AnotherSheetsDraftViewIsRefusedAndChangesNothing) {
  Model* own = model();
  Sheet* other = sheet(own);
  ASSERT_TRUE(other && other->draftView);
  ASSERT_TRUE(view(other, own));
  put(segment(0, 0, 0, 1, 1, 0), 1);
  View* cur = vwGetCurView();
  const int32_t before = viewsOnSheet();
  Group* out = nullptr;
  EXPECT_EQ(vwViewFlatten(other->draftView, s, &out), kVwNoModDraftView);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(vwGetCurView(), cur);
  EXPECT_EQ(viewsOnSheet(), before);
  EXPECT_EQ(other->viewCount, 2);
  EXPECT_TRUE(modes.empty()) << "nothing was copied";
}

TEST_F(Flat, OnlyTheLineClassItselfIsInTheClassTable) {
  vwFlatInitClasses();
  EXPECT_EQ(vwFlatClassIndex(lineClass()), 0);
  EXPECT_EQ(vwFlatClassIndex(hatchClass()), -1);
  const uint16_t sub = objClassDefD("flatsubline", lineClass(), nullptr);
  EXPECT_EQ(vwFlatClassIndex(sub), -1);
}

}  // namespace
