// Where the editions part: reading a view in the shaded mode, and flattening
// a shaded view.
#include <gtest/gtest.h>

#include "classes/surface.h"
#include "classes/volume.h"
#include "tests/custom/gl/shaded_testing.h"
#include "tests/view/vwio_testing.h"
#include "tools/vwflat.h"

namespace {

using namespace shaded_testing;

// The custom case runs last and leaves the edition switched on, so it is closed here, ahead of the
// document world's own teardown.
class CustomEditionIo : public vwio_testing::DocWorld {
 protected:
  void TearDown() override {
    customClose();
    DocWorld::TearDown();
  }
};

// Finds a view by the left edge of its box, or returns null. The exact comparison works because
// the edges used, 1 and 5, are whole numbers that a double holds exactly; the draft view has 0
// there and is not matched.
View* viewWithBox(Sheet* s, double left) {
  for (View* v = s->views; v; v = v->next)
    if (v->box[0] == left) return v;
  return nullptr;
}

TEST_F(CustomEditionIo, TheStandardEditionResetsTheShadedModeAndTheCustomKeepsIt) {
  struct Case {
    const char* edition;
    bool custom;
    int16_t mode, perspective;  // of the shaded views, as read
  } cases[] = {{"standard", false, 0, 0}, {"custom", true, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition);
    // Writing and reading both happen under the edition chosen here, so each case is a full round
    // trip.
    if (c.custom) customInit();
    else customClose();
    const std::string p = path((std::string(c.edition) + ".kx6").c_str());
    Doc* a = newDoc();
    Model* m = newModel(a);
    Sheet* s = vwNewSheet(a, m, HWND{});
    const double shadedBox[4] = {1, 4, 3, 2}, wireBox[4] = {5, 4, 7, 2};
    View* shaded = vwGetNewView2(m, s, shadedBox, false);
    View* wires = vwGetNewView2(m, s, wireBox, false);
    s->draftView->renderMode = kViewRenderShaded;
    shaded->renderMode = kViewRenderShaded;
    shaded->perspective = 1;
    // Mode 1 must come back as 0 in both editions, and the perspective flag set with it is dropped
    // too.
    wires->renderMode = 1;  // never kept
    wires->perspective = 1;
    ASSERT_EQ(write(a, p), 0);

    Doc* b = newDoc();
    ASSERT_EQ(read(b, p), 0);
    Sheet* t = b->sheets;
    ASSERT_TRUE(t && t->draftView);
    // The draft view keeps its role, shaded or not.
    View* draft = t->draftView;
    EXPECT_TRUE(draft->flags & kViewDraft);
    EXPECT_EQ(draft->box[0], 0);
    EXPECT_EQ(draft->box[2], 0);
    EXPECT_EQ(draft->renderMode, c.mode);
    // The views are looked up by box instead of by their place in the list, so the check doesn't
    // depend on the order after reading.
    View* v = viewWithBox(t, 1);
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->flags & kViewDraft);
    EXPECT_EQ(v->renderMode, c.mode);
    EXPECT_EQ(v->perspective, c.perspective);
    View* w = viewWithBox(t, 5);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->renderMode, 0);
    EXPECT_EQ(w->perspective, 0);
  }
}

using CustomShadedFlatten = Shaded;

TEST_F(CustomShadedFlatten, OrthographicLeavesOutVolumesSurfacesAndLightsAndPerspectiveCopiesNothing) {
  Model* m = nullptr;
  Sheet* s = shadedSheet(&m);
  // Switches the draft view back to unshaded, leaving v as the shaded view the filter is asked
  // about.
  s->draftView->renderMode = 0;
  const double box[4] = {0.2, -0.1, 1.8, -1.4};
  View* v = vwGetNewView2(m, s, box, false);
  v->renderMode = kViewRenderShaded;
  // The filter by class family, and by binding.
  nurbsurf_testing::Net plane = nurbsurf_testing::plane();
  const double a[3] = {0.5, -0.5, 0}, b[3] = {1, -1, 0}, x[3] = {1, 0, 0};
  GObj* volume = objNew(volumeClass());
  ASSERT_TRUE(volume);
  // Of the four kinds only the line passes; volumes, surfaces and lights are left out.
  const struct {
    GObj* obj;
    bool kept;
  } objects[] = {{keep(volume), false},
                 {keep(plane.make()), false},
                 {keep(light(kLightSpot, a, x)), false},
                 {keep(lineMake(a, b)), true}};
  for (const auto& o : objects) {
    char name[9];
    SCOPED_TRACE(objClassName(o.obj, name, sizeof name));
    EXPECT_EQ(shadedFlattenFilter(o.obj, v), o.kept);
    // Bound to another view, even the line must be refused. Bound to v itself, the answer depends
    // on the class again.
    o.obj->viewNo = static_cast<uint8_t>(v->number + 1);
    EXPECT_FALSE(shadedFlattenFilter(o.obj, v));
    o.obj->viewNo = static_cast<uint8_t>(v->number);
    EXPECT_EQ(shadedFlattenFilter(o.obj, v), o.kept);
  }
  // Three objects are stored per case. The custom orthographic view copies the line alone, the
  // perspective view nothing, and the standard edition all three although its view has perspective
  // set.
  struct Case {
    const char* what;
    bool custom;
    int16_t perspective;
    int32_t copies;  // of a line, a surface and a light
  } cases[] = {{"custom orthographic", true, 0, 1}, {"custom perspective", true, 1, 0}, {"standard", false, 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture has already filled the edition's hooks, so the standard case must reset them.
    if (c.custom) customInit();
    else editionSeamsReset();
    Model* model = nullptr;
    // A new model and sheet for each case keep earlier objects out of the count.
    Sheet* sheet = shadedSheet(&model);
    View* shaded = vwGetNewView2(model, sheet, box, false);
    shaded->renderMode = kViewRenderShaded;
    shaded->perspective = c.perspective;
    store(model, lineMake(a, b));
    store(model, plane.make());
    store(model, light(kLightPoint, a, x));
    Group* out = nullptr;
    // Flattening must return 0 even when nothing is copied; the output group belongs to the
    // caller, who frees it below.
    ASSERT_EQ(vwViewFlatten(shaded, sheet, &out), 0);
    EXPECT_EQ(CountGroup(out), c.copies);
    grpFree(out);
  }
}

}  // namespace
