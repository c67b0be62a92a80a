// The shaded view: a view in render mode 2 drawn lit through OpenGL, its
// lights, projection and traversal, headless over the window's store.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/custom/gl/shaded_scene.h"

namespace {

using namespace shaded_testing;

using shaded_scene::kCornerX;
using shaded_scene::kCornerY;
using shaded_scene::kHoleX;
using shaded_scene::kHoleY;
using shaded_scene::kSurfaceX;
using shaded_scene::kSurfaceY;
using shaded_scene::patch;
using shaded_scene::pointAndSpot;
using shaded_scene::scene;

using CustomShadedView = Shaded;

// Each case asks for its own sheet and model, so what one case stores, such as the two lights,
// cannot reach the picture compared with the next golden.
TEST_F(CustomShadedView, GoldensOfTheLitSceneOrthographicAndPerspective) {
  struct Case {
    const char* golden;
    bool lights;
    int16_t perspective;
  } cases[] = {
      {"custom_shaded_default_lights", false, 0},
      {"custom_shaded_point_spot", true, 0},
      {"custom_shaded_point_spot_foreshortened", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    Model* m = nullptr;
    Sheet* s = shadedSheet(&m);
    scene(m);
    // The first case stores no light objects, so its golden shows the two white fallback lights
    // that glShadedViewLights sets up for a model without any.
    if (c.lights) pointAndSpot(m);
    s->draftView->perspective = c.perspective;
    s->draftView->perspAngle = 40;
    vwDrawView(s->draftView, -1);
    goldentest::expectStoreNear(c.golden, s->window, kGlTolerance);
  }
}

TEST_F(CustomShadedView, ARegionLeftOutShowsItsHole) {
  // Square holes are loops of lines, round ones a rational spline.
  struct Case {
    // The corner pixel tells the two hole shapes apart: both holes uncover the middle pixel, but
    // only the square one reaches the corner. With the inside kept, both pixels must be covered.
    bool round, insideKept;
    bool holeShows, cornerShows;
  } cases[] = {{false, false, true, true}, {false, true, false, false}, {true, false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.round ? "round" : "square") + (c.insideKept ? ", inside kept" : ", inside left out"));
    Model* m = nullptr;
    Sheet* s = shadedSheet(&m);
    store(m, patch(true, c.insideKept, c.round));
    vwDrawView(s->draftView, -1);
    // The surface pixel must be drawn in every case; without this check an entirely white window
    // would pass for a hole that shows.
    EXPECT_NE(pixel(s->window, kSurfaceX, kSurfaceY), 0xFFFFFFu);
    EXPECT_EQ(pixel(s->window, kHoleX, kHoleY) == 0xFFFFFFu, c.holeShows);
    EXPECT_EQ(pixel(s->window, kCornerX, kCornerY) == 0xFFFFFFu, c.cornerShows);
  }
}

TEST_F(CustomShadedView, TheStandardEditionDrawsAShadedViewAsWires) {
  // A lambda without captures can still count in a static. The count is set to 0 by hand because a
  // static keeps its value if the test is run again in the same process.
  static int scenes;
  scenes = 0;
  Model* m = nullptr;
  Sheet* s = shadedSheet(&m);
  scene(m, false);
  customCallbacks.sceneGL = [] { ++scenes; };
  // From here on the drawing no longer goes through the shaded path: the same view, still asking
  // for render mode 2, has to come out as wires, with no scene set-up counted.
  editionSeamsReset();
  vwDrawView(s->draftView, -1);
  EXPECT_EQ(scenes, 0);
  EXPECT_GT(countNot(s->window, 0xFFFFFF), 0);  // the wires
  // No class answers the OpenGL messages.
  Group* all = nullptr;
  // Gathers every object of the model into a list through the void pointer. The comma expression
  // drops glistAdd's result and hands 0 back to the enumeration.
  sieveEnum(
      m->sieve, [](GObj* o, void* d) { return glistAdd(o, static_cast<Group**>(d)), 0; }, &all, -1, nullptr, 0, 0);
  grpForEach(all, [](GObj* o) {
    // An answer of 0 means here that no method took the message, so the model's objects have
    // nothing that could issue OpenGL calls.
    EXPECT_EQ(objSend(o, objmDrawGL), 0);
    return 0;
  });
  grpFree(all);
  const double at[3] = {0, 0, 0}, x[3] = {1, 0, 0};
  GObj* l = keep(light(kLightSpot, at, x));
  // A light has no set-up either: the answer is -1, the same one an unknown light type gets in the
  // Custom edition.
  EXPECT_EQ(glSendLightSetup(l, 0), -1);
}

TEST_F(CustomShadedView, AViewOutsideTheRedrawRectangleMakesNoContext) {
  static int scenes;
  scenes = 0;
  customCallbacks.sceneGL = [] { ++scenes; };
  Model* m = nullptr;
  Sheet* s = shadedSheet(&m);
  scene(m, false);
  struct Case {
    RECT redraw;
    // The first three rectangles miss the view to the right, below, and above and to the left; the
    // last is a small one inside it. Only that one may lead to a scene set-up.
    int scenes;
  } cases[] = {
      {{300, 0, 400, 100}, 0}, {{0, 200, 100, 300}, 0}, {{-100, -100, -1, -1}, 0}, {{150, 100, 160, 110}, 1},
  };
  for (const Case& c : cases) {
    scenes = 0;
    // True says that the view is a shaded one and has been dealt with, not that something was
    // drawn: it is expected even where the rectangle misses the view. False, as for render mode 0
    // below, leaves the view to the other drawing.
    EXPECT_TRUE(glShadedDrawView(s->draftView, &c.redraw, -1));
    EXPECT_EQ(scenes, c.scenes) << c.redraw.left << "," << c.redraw.top;
  }
  // Only render mode 2 is shaded.
  s->draftView->renderMode = 0;
  const RECT all{0, 0, kW, kH};
  EXPECT_FALSE(glShadedDrawView(s->draftView, &all, -1));
}

TEST_F(CustomShadedView, WithoutAContextTheDrawingHasNoEffect) {
  Model* m = nullptr;
  Sheet* s = shadedSheet(&m);
  scene(m);
  platform::testing::failGlContexts(true);
  GlViewContext ctx;
  // A failed begin must leave no context current, and the matching end is still called on the same
  // structure, so it has to cope with a context that was never made.
  EXPECT_NE(glViewContextBegin(s->window, &ctx), 0);
  EXPECT_EQ(wglGetCurrentContext(), HGLRC{});
  glViewContextEnd(&ctx);
  vwDrawView(s->draftView, -1);
  // The window stays white: a shaded view without a context does not fall back on wires, unlike in
  // the standard edition.
  EXPECT_EQ(countNot(s->window, 0xFFFFFF), 0);
}

TEST_F(CustomShadedView, ABreakStopsTheTraversalAndWhatWasDrawnStays) {
  Model* m = nullptr;
  Sheet* s = shadedSheet(&m);
  for (int i = 0; i < 10; ++i) {
    const double a[3] = {0.1 + 0.15 * i, -0.2, 0}, b[3] = {0.1 + 0.15 * i, -1.3, 0};
    store(m, lineMake(a, b));
  }
  static int drawn, polls;
  drawn = polls = 0;
  // With a step of 0 the clock moves only through advanceClock, so the number of polls depends on
  // the objects drawn and not on how often the time is read.
  platform::testing::setClockStep(0);
  // Every object takes 31 ticks, so each one is followed by a poll.
  customCallbacks.objectGL = [](GObj*) {
    ++drawn;
    platform::testing::advanceClock(31 * 16);
  };
  // The fourth poll asks for the break. One poll follows each object, so four of the ten lines are
  // drawn and the other six are never reached.
  objSeams.checkAttn = [] { return ++polls == 4; };
  vwDrawView(s->draftView, 0);
  // The normal step is put back before the checks, so a failing check cannot leave the clock
  // standing still.
  platform::testing::setClockStep(1);
  EXPECT_EQ(drawn, 4);
  EXPECT_NE(vwdraw_testing::logged.find("interrupt"), std::string::npos);
  EXPECT_GT(countNot(s->window, 0xFFFFFF), 0);
}

// ---- Lights -----------------------------------------------------------------------------

// A context over a fresh window for calling the set-up directly.
class CustomGlContext : public Shaded {
 protected:
  void SetUp() override {
    Shaded::SetUp();
    m = model();
    window = sheet(m, kW, kH)->window;
    ASSERT_EQ(glViewContextBegin(window, &ctx), 0);
  }
  // The reverse of SetUp: the context is ended first, while the fixture below it is still up. A
  // test that ends the context itself must therefore begin it again before it returns.
  void TearDown() override {
    glViewContextEnd(&ctx);
    Shaded::TearDown();
  }
  // The array has four elements because colours and positions fill all of them; for a single
  // value, such as the spot cutoff, only element 0 is written and the rest stay 0.
  static std::array<float, 4> lightValue(int n, GLenum what) {
    std::array<float, 4> v{};
    glGetLightfv(GL_LIGHT0 + n, what, v.data());
    return v;
  }
  static std::array<float, 4> colour() {
    std::array<float, 4> v{};
    glGetFloatv(GL_CURRENT_COLOR, v.data());
    return v;
  }
  Model* m = nullptr;
  HWND window{};
  GlViewContext ctx{};
};

TEST_F(CustomGlContext, WithoutLightObjectsTwoWhiteLightsShineFromMinusAndPlusX) {
  glShadedViewLights(m);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  for (int n : {0, 1}) {
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0 + n));
    // A fourth component of 0 makes this a directional light in OpenGL, so 1000 gives only a
    // direction and no distance: light 0 shines from minus x, light 1 from plus x.
    EXPECT_EQ(lightValue(n, GL_POSITION), (std::array<float, 4>{n ? 1000.f : -1000.f, 0, 0, 0}));
    EXPECT_EQ(lightValue(n, GL_DIFFUSE), (std::array<float, 4>{0.8f, 0.8f, 0.8f, 1}));
    EXPECT_EQ(lightValue(n, GL_SPECULAR), (std::array<float, 4>{0.8f, 0.8f, 0.8f, 1}));
    EXPECT_EQ(lightValue(n, GL_AMBIENT), (std::array<float, 4>{0, 0, 0, 1}));
  }
  EXPECT_FALSE(glIsEnabled(GL_LIGHT2));
}

TEST_F(CustomGlContext, EachLightTypeSetsItsLightAndAnUnknownTypeNone) {
  const double at[3] = {1, 2, 3}, dir[3] = {0, 0, -2};
  struct Case {
    int type;
    int32_t result;
    std::array<float, 4> ambient, diffuse, position;
    float cutoff, exponent;
  } cases[] = {
      {kLightAmbient, 0, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 1}, {0, 0, 1, 0}, 180, 0},
      {kLightPoint, 0, {0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1}, {1, 2, 3, 1}, 180, 0},
      {kLightParallel, 0, {0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1}, {0, 0, -1, 0}, 180, 0},
      {kLightSpot, 0, {0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1}, {1, 2, 3, 1}, 60, 0.7f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    GObj* l = keep(light(c.type, at, dir, 0.5));
    // Switched off first, so that finding it on afterwards proves that this set-up did it and not
    // the case before.
    glDisable(GL_LIGHT3);
    EXPECT_EQ(glSendLightSetup(l, 3), c.result);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT3));
    EXPECT_EQ(lightValue(3, GL_AMBIENT), c.ambient);
    EXPECT_EQ(lightValue(3, GL_DIFFUSE), c.diffuse);
    auto p = lightValue(3, GL_POSITION);
    // The direction is the frame's x axis, as long as the symbol's scale.
    if (c.position[3] == 0 && c.type != kLightAmbient) {
      // Brought to length 1 before comparing, since only the direction is fixed: the light was
      // given 0, 0, -2 and the table expects 0, 0, -1. A zero length is divided by 1 instead, to
      // avoid NaN.
      const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      for (float& v : p) v /= len ? len : 1;
    }
    if (c.type != kLightAmbient) EXPECT_EQ(p, c.position);
    EXPECT_FLOAT_EQ(lightValue(3, GL_SPOT_CUTOFF)[0], c.cutoff);
    EXPECT_FLOAT_EQ(lightValue(3, GL_SPOT_EXPONENT)[0], c.exponent);
  }
  // OpenGL keeps an error until it is read, so this single check covers all four set-ups above.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Type 4 answers -1 and switches nothing on.
  GObj* odd = keep(light(kLightSpot, at, dir));
  lightOf(odd)->type = 4;
  glDisable(GL_LIGHT0);
  EXPECT_EQ(glSendLightSetup(odd, 0), -1);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
  // A model holding only that light has no light on at all.
  store(m, light(kLightSpot, at, dir));
  // The light is stored as a spot and changed to type 4 in place, so the model does hold a light
  // object, though one that cannot be set up.
  sieveEnum(
      m->sieve, [](GObj* o, void*) { return lightOf(o)->type = 4, 0; }, nullptr, -1, nullptr, 0, 0);
  glDisable(GL_LIGHT1);
  glShadedViewLights(m);
  // The two white fallback lights depend on there being no light objects, not on none being lit:
  // here one exists, so even they stay off.
  EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
}

TEST_F(CustomGlContext, LightsPastWhatOpenGLProvidesHaveNoneAndTheCallbackReplacesTheMessage) {
  GLint most = 0;
  glGetIntegerv(GL_MAX_LIGHTS, &most);
  const double at[3] = {0, 0, 1}, dir[3] = {0, 0, -1};
  // Two more lights than the implementation has. Enabling one past the limit would raise an OpenGL
  // error, which the check after the set-up would find.
  for (int i = 0; i < most + 2; ++i) store(m, light(kLightPoint, at, dir), 0);
  glShadedViewLights(m);
  for (int n = 0; n < most; ++n) EXPECT_TRUE(glIsEnabled(GL_LIGHT0 + n)) << n;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  static std::vector<int32_t> numbers;
  numbers.clear();
  customCallbacks.lightGL = [](GObj*, int32_t n) { numbers.push_back(n); };
  for (int n = 0; n < most; ++n) glDisable(GL_LIGHT0 + n);
  glShadedViewLights(m);
  // The callback is limited in the same way: it gets the numbers 0 to most - 1 in order and is not
  // called for the two lights left over.
  ASSERT_EQ(numbers.size(), static_cast<size_t>(most));
  for (int n = 0; n < most; ++n) EXPECT_EQ(numbers[static_cast<size_t>(n)], n);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT0));  // the callback set none up
}

// ---- Colours ----------------------------------------------------------------------------

TEST_F(CustomGlContext, AnObjectsColourBecomesTheColourUnlessLockedAndTheCallbackAlwaysRuns) {
  static int called;
  called = 0;
  customCallbacks.objectGL = [](GObj*) { ++called; };
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
  GObj* l = keep(lineMake(a, b));
  l->color = kOrange;
  struct Case {
    int32_t lock;
    std::array<float, 4> colour;
  } cases[] = {{0, {1.0f, 0.5000076f, 0.0f, 1}}, {1, {0.25f, 0.5f, 0.75f, 1}}};
  for (const Case& c : cases) {
    // Stands for the colour a previous object left behind; with the lock on, it must still be
    // current after the draw.
    glColor4f(0.25f, 0.5f, 0.75f, 1);
    objColorLock(c.lock);
    EXPECT_EQ(gobjGLDraw(l), 0);
    // The lock is taken back with the negated amount, so the next case starts unlocked; for a lock
    // of 0 both calls add nothing.
    objColorLock(-c.lock);
    const auto got = colour();
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.colour[k], 1e-6) << "lock " << c.lock << " channel " << k;
  }
  EXPECT_EQ(called, 2);
  // A changed object is brought up to date first.
  l->flags |= kGobjChanged;
  gobjGLDraw(l);
  EXPECT_FALSE(l->flags & kGobjChanged);
}

TEST_F(CustomGlContext, ASplineDrawsInThePreviousObjectsColour) {
  glViewport(0, 0, kW, kH);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit is one pixel, with y upwards while window rows count downwards, so the line at y = 10
  // lands on row 139.
  glOrtho(0, kW, 0, kH, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const double a[3] = {10, 10, 0}, b[3] = {190, 10, 0};
  GObj* l = keep(lineMake(a, b));
  l->color = kOrange;
  const double x[4] = {10, 60, 140, 190}, y[4] = {140, 40, 40, 140}, z[4] = {0, 0, 0, 0};
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  GObj* sp = keep(splMakeSplineObj(4, 4, 0, x, y, z, nullptr, knots));
  ASSERT_NE(sp, nullptr);
  sp->color = 0;  // black, which it must not take
  // The order matters: the line leaves orange as the current colour, and the spline drawn next
  // must keep it. At its middle the curve is at x = (10 + 180 + 420 + 190) / 8 = 100 and y = (140
  // + 120 + 120 + 140) / 8 = 65.
  EXPECT_EQ(objSend(l, objmDrawGL), 0);
  EXPECT_EQ(objSend(sp, objmDrawGL), 0);
  glFinish();
  // The context is ended before the pixels are read from the window, and begun again at the end so
  // that TearDown has one to end.
  glViewContextEnd(&ctx);
  HWND w0 = window;
  // The curve crosses x = 100 near row 85, well above the line's row 139.
  int orange = 0;
  for (int yy = 0; yy < 130; ++yy) {
    const uint32_t p = pixel(w0, 100, yy);
    orange += (p >> 16) > 240 && ((p >> 8) & 0xFF) > 110 && ((p >> 8) & 0xFF) < 145 && (p & 0xFF) < 20;
  }
  EXPECT_GE(orange, 1);
  EXPECT_EQ(glViewContextBegin(w0, &ctx), 0);
}

// ---- Perspective ------------------------------------------------------------------------

TEST(CustomPerspective, DistanceAndPlanesStayFiniteAndOrdered) {
  struct Case {
    double fov;
    bool empty;
    double zmin, zmax;
    // For a size of 200 and a field of 90 degrees the distance is 100 / tan 45 = 100, and the near
    // plane is never closer than half of that, 50.
    double d, nearZ, farZ;  // NAN: only checked for order
  } cases[] = {
      {90, false, -10, 10, 100, 50, 110},
      {90, false, 80, 90, 100, 80, 190},
      {90, true, 0, 0, 100, 50, 101},
      {0, false, -10, 10, NAN, NAN, NAN},
      {180, false, -10, 10, NAN, NAN, NAN},
      {-30, true, 0, 0, NAN, NAN, NAN},
      {NAN, false, -10, 10, NAN, NAN, NAN},
      {90, false, -10, -60, 100, 50, 51},  // far before near
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fov);
    const GlPerspective p = glPerspectiveOf(200, c.fov, c.empty, c.zmin, c.zmax);
    EXPECT_TRUE(std::isfinite(p.d) && p.d > 0);
    EXPECT_GE(p.nearZ, p.d / 2);
    EXPECT_GT(p.farZ, p.nearZ);
    EXPECT_TRUE(std::isfinite(p.farZ));
    // NAN marks the rows whose exact numbers are left open; it has to be found with isnan, as NaN
    // compares unequal even to itself.
    if (!std::isnan(c.d)) {
      EXPECT_NEAR(p.d, c.d, 1e-9);
      EXPECT_NEAR(p.nearZ, c.nearZ, 1e-9);
      EXPECT_NEAR(p.farZ, c.farZ, 1e-9);
    }
  }
}

TEST_F(CustomShadedView, ExtremeFieldsOfViewAndAnEmptyModelDrawWithoutGlErrors) {
  static GLenum error;
  static int seen;
  customCallbacks.objectGL = [](GObj*) {
    ++seen;
    // Reading the error also clears it, so it is kept in the static until the draw is over. The
    // callback is the place to read it, since the context is current there.
    if (GLenum e = glGetError()) error = e;
  };
  // 0 and 180 degrees are the ends where the tangent of half the angle is zero or grows without
  // bound; 90 is the ordinary case.
  for (double fov : {0.0, 180.0, 90.0}) {
    SCOPED_TRACE(fov);
    error = GL_NO_ERROR;
    seen = 0;
    Model* m = nullptr;
    Sheet* s = shadedSheet(&m);
    // No line: its callback runs between glBegin and glEnd, where no error can be read.
    store(m, patch(false, false));
    s->draftView->perspective = 1;
    s->draftView->perspAngle = fov;
    vwDrawView(s->draftView, -1);
    // Without an object drawn the callback would never look for an error, and the check after this
    // one would prove nothing.
    EXPECT_GT(seen, 0);
    EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR));
  }
  // An empty model gives no depth range to place the planes by; the draw must still finish and
  // leave the window white.
  Model* m = nullptr;
  Sheet* s = shadedSheet(&m);
  s->draftView->perspective = 1;
  vwDrawView(s->draftView, -1);
  EXPECT_EQ(countNot(s->window, 0xFFFFFF), 0);
}

}  // namespace
