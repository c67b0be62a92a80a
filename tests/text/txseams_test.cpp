// Texts under the selection tools of a sheet's view: selection by polygon
// takes a text whose box lies inside the polygon and not one that crosses
// it, and
// the eyedropper copies one text's style to another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes/line.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/style.h"
#include "tests/text/font_testing.h"
#include "tests/tools/screen_world.h"
#include "tests/tools/tools_testing.h"
#include "text/font.h"
#include "text/txapi.h"
#include "text/txline.h"
#include "text/txobj.h"
#include "tools/polysel.h"
#include "tools/ptsel.h"

namespace {

// Exercises polygon selection and the eyedropper on real text objects in a live view. SetUp hooks
// in the text class before the base fixture starts, then brings up styles, fonts and the text API;
// TearDown drops the kept groups and closes text editing before the base goes down, and closes
// styles after it. Each test puts its objects in the model's sieve, calls the tool function
// directly and reads back flags or styles. Positions are given in pixels, which the world member
// turns into model points.
class TextSeams : public tools_testing::Tools {
 protected:
  void SetUp() override {
    ASSERT_TRUE(font_testing::fontsPinned);
    gobjectSeams.textInit = txClassInit;
    Tools::SetUp();
    styleClassInit();
    fntConnectStyles();
    fntInit();
    ASSERT_EQ(feExecute("/aTextUpdateNameArray { } def"), 0);
    world.load();
    txApiConnect();
  }
  void TearDown() override {
    selPolySeamsReset();
    ptSelSeamsReset();
    for (Group* g : groups) objDeRef(&g);
    txEditClose();
    Tools::TearDown();
    styleClose();
    styleFontSeamsReset();
    gobjectSeams.textInit = nullptr;
  }
  // A box text whose top-left is at the pixel, w by h pixels.
  GObj* boxAt(double px, double py, double w, double h) {
    const std::vector<double> o = world.at(px, py);
    // The size arguments are model lengths, so each pixel count is scaled by the length of the
    // matching view vector.
    GObj* t = txMakeTextBox("text", 4, w * vectMag3(world.ux), h * vectMag3(world.uy), o.data(), nullptr);
    return inModel(t);
  }
  // The model frees it with the document.
  GObj* inModel(GObj* obj) {
    sieveInsert(m->sieve, obj);
    return obj;
  }
  // Takes a reference on the finished group and remembers it, so it lasts through the test;
  // TearDown gives that reference back.
  Group* kept(const std::vector<GObj*>& objs) {
    grpBegin();
    for (GObj* o : objs) grpAdd(o);
    groups.push_back(grpEnd());
    objRef(groups.back());
    return groups.back();
  }

  screen_world::ScreenWorld world;
  std::vector<Group*> groups;
};

TEST_F(TextSeams, APolygonSelectsATextInsideItAndNotOneCrossingIt) {
  const std::vector<double> poly = {100, 50, 200, 50, 200, 150, 100, 150};
  std::vector<GObj*> e;
  for (int i = 0; i < 4; ++i) {
    // The modulo closes the outline: the last edge, i = 3, runs from (100, 150) back to (100, 50).
    const int j = (i + 1) % 4;
    e.push_back(lineMake(world.at(poly[2 * i], poly[2 * i + 1]).data(), world.at(poly[2 * j], poly[2 * j + 1]).data()));
  }
  Group* edges = kept(e);
  GObj* inside = boxAt(120, 70, 60, 30);
  // Spans x 170 to 230, across the polygon's right side at 200; the text before it ends at 180 and
  // the one after starts at 220.
  GObj* crossing = boxAt(170, 70, 60, 30);
  GObj* outside = boxAt(220, 70, 40, 30);
  EXPECT_EQ(polyObjectTest(inside, 4, poly.data(), edges), kPolyIn);
  EXPECT_EQ(polyObjectTest(crossing, 4, poly.data(), edges), kPolyCrossing);
  EXPECT_EQ(polyObjectTest(outside, 4, poly.data(), edges), kPolyOut);
  Group* changed = nullptr;
  EXPECT_EQ(polySelectByPolygon(4, poly.data(), kept({inside, crossing, outside}), edges, 1, kPolyFlagInside,
                                &changed),
            1);
  EXPECT_TRUE(inside->flags & kGobjSelected);
  EXPECT_FALSE(crossing->flags & kGobjSelected);
  EXPECT_FALSE(outside->flags & kGobjSelected);
  grpFree(changed);
}

TEST_F(TextSeams, TheEyedropperCopiesATextsStyleToAnotherText) {
  GObj* source = textMake(kTxAttrText, "from", 4, kTxAttrFontName, "DejaVu Serif", 12, kTxAttrSize, 0.4, kTxAttrEnd);
  // Font and size both differ from the source's, so the checks below cannot pass unless the style
  // was really copied.
  GObj* target = textMake(kTxAttrText, "to", 2, kTxAttrFontName, "Arial", 5, kTxAttrSize, 0.1, kTxAttrEnd);
  inModel(source);
  inModel(target);
  eyeDropperApply(source, target);
  const Style* from = txOf(source)->firstPara->runs.items[0].charStyle;
  const Style* to = txOf(target)->firstPara->runs.items[0].charStyle;
  EXPECT_EQ(std::string(to->chr.fontName, to->chr.fontNameLen), "DejaVu Serif");
  EXPECT_EQ(to->chr.size, from->chr.size);
  EXPECT_EQ(to, from) << "equal styles are one shared style";
}

}  // namespace
