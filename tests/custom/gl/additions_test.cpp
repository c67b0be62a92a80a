// What the Custom edition offers its plug-ins beyond the standard edition:
// the callback setters over a shaded drawing, the execution-stack and
// tracking functions, the three-word call, and the view and window queries.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/util.h"
#include "fe/api.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "tests/custom/gl/shaded_scene.h"
#include "view/vwdrawc.h"
#include "view/vwevent.h"
#include "view/vwsheet.h"
#include "view/vwview.h"

namespace {

using namespace shaded_testing;

// ---- The callback setters -------------------------------------------------------------

using CustomCallbackSetters = Shaded;

// A scene of its own: a blue background instead of what GDI painted.
void blueScene() {
  glClearColor(0, 0, 1, 1);
  // Clears the depths together with the colour; once the depth test is on, depths left by an
  // earlier drawing could hide parts of this one.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
}

// The callback receives no user data, so its counts live in a static. They outlast a test and must
// be cleared before use.
std::map<GObj*, int>& drawnObjects() {
  static std::map<GObj*, int> m;
  return m;
}
void countObject(GObj* obj) { ++drawnObjects()[obj]; }

// Keeps the calls in order, so the test can check that the numbers follow the order in which the
// lights are set up.
std::vector<std::pair<GObj*, int32_t>>& lightCalls() {
  static std::vector<std::pair<GObj*, int32_t>> v;
  return v;
}
void recordLight(GObj* light, int32_t number) { lightCalls().emplace_back(light, number); }

// Each setter returns the callback it replaces, with null standing for the default. The test draws
// once with all three set and once after all three are removed.
TEST_F(CustomCallbackSetters, EachTakesOverUntilNullPutsTheDefaultBack) {
  drawnObjects().clear();
  lightCalls().clear();
  Model* m = nullptr;
  Sheet* s = shadedSheet(&m);
  shaded_scene::scene(m);
  const double at[3] = {1.0, -0.75, -1.0}, down[3] = {0, 0, -1};
  GObj* first = store(m, light(kLightPoint, at, down), 0);
  GObj* second = store(m, light(kLightParallel, at, down), 0);

  EXPECT_EQ(SetInitializeOpenGLCallback(blueScene), nullptr);
  EXPECT_EQ(SetInitializeOpenGLLightCallback(recordLight), nullptr);
  EXPECT_EQ(SetGobjectOpenGLCallback(countObject), nullptr);
  vwDrawView(s->draftView, -1);
  EXPECT_EQ(pixel(s->window, 5, 5), 0x0000FFu) << "the callback's background";
  ASSERT_EQ(lightCalls().size(), 2u);
  // Which light comes first is left open. Two distinct keys, one for each stored light, show that
  // neither was reported twice.
  std::map<GObj*, int32_t> numbers(lightCalls().begin(), lightCalls().end());
  EXPECT_EQ(numbers.size(), 2u);
  EXPECT_TRUE(numbers.count(first) && numbers.count(second));
  EXPECT_EQ(lightCalls()[0].second, 0);
  EXPECT_EQ(lightCalls()[1].second, 1);
  EXPECT_GE(drawnObjects().size(), 2u);  // the patch and the line at least
  // A second pass over an object would show here as a count of 2.
  for (const auto& [obj, times] : drawnObjects()) EXPECT_EQ(times, 1) << "class " << obj->head.cls;

  EXPECT_EQ(SetInitializeOpenGLCallback(nullptr), blueScene);
  EXPECT_EQ(SetInitializeOpenGLLightCallback(nullptr), recordLight);
  EXPECT_EQ(SetGobjectOpenGLCallback(nullptr), countObject);
  drawnObjects().clear();
  lightCalls().clear();
  // The window still holds the blue drawing. Without the white paint the next check could not tell
  // a kept background from an old one.
  paintWhite(s->window);
  vwDrawView(s->draftView, -1);
  EXPECT_EQ(pixel(s->window, 5, 5), 0xFFFFFFu) << "the default keeps what is painted";
  EXPECT_GT(countNot(s->window, 0xFFFFFF), 0) << "the scene drawn over it";
  EXPECT_TRUE(lightCalls().empty());
  EXPECT_TRUE(drawnObjects().empty());
  // Removing a callback that is already gone is allowed and again returns null.
  EXPECT_EQ(SetInitializeOpenGLCallback(nullptr), nullptr);
}

// ---- The execution stack ----------------------------------------------------------------

class CustomExecStack : public Shaded {
 protected:
  void SetUp() override {
    Shaded::SetUp();
    // Installs built-ins for the scripts: xStop pushes a stop, xPush pushes its operand on the
    // execution stack, and xHeight records the height. The fourth string lists the operands, and
    // the function returns 0 on success.
    ASSERT_EQ(feInstallOpDS("xStop", [](FeArgSlot*) { return fePushExecStop(); }, "", 0), 0);
    // "proc xPush": the procedure runs once the built-in returns; the
    // heights before and after the push are recorded.
    ASSERT_EQ(feInstallOpDS(
                  "xPush",
                  [](FeArgSlot* slots) {
                    // Both heights are read inside the same call, so the push is the one thing
                    // between them.
                    heights[0] = feExecStackHeight();
                    const int rc = fePushExecStack(slots[0].o);
                    heights[1] = feExecStackHeight();
                    return rc;
                  },
                  "O", 0),
              0);
    // The comma expression stores the height and then returns 0 as the success code.
    ASSERT_EQ(feInstallOpDS("xHeight", [](FeArgSlot*) { return heights[2] = feExecStackHeight(), 0; }, "", 0), 0);
  }
  // The operand stack, bottom first, as text; cleared.
  std::string run(const char* script) {
    // A failed script puts "error" and its code in front of whatever it left on the stack, so the
    // comparison shows both.
    const int rc = feExecute(script);
    std::string out = rc ? "error " + std::to_string(rc) : "";
    for (int32_t k = 0; k < feStackDepth(feOperandStack); ++k) {
      const FeObj* v = feStackEntries(feOperandStack) + k;
      out += out.empty() ? "" : " ";
      // Integers and booleans are spelled out; another type becomes "?", so an unexpected object
      // fails the comparison instead of being read as a number.
      if (feIs(v, FeType::Int)) out += std::to_string(v->i);
      else if (feIs(v, FeType::Bool)) out += v->u16 ? "true" : "false";
      else out += "?";
    }
    // The stack outlives the script, so leftovers would turn up in the next case's text.
    feStackClear(feOperandStack);
    return out;
  }
  // Static because the built-ins are captureless lambdas: 0 and 1 are the heights around the push
  // in xPush, 2 the height seen by xHeight.
  static inline int32_t heights[3];
};

// The stop must unwind through exec, repeat and for up to the nearest stopped. In the repeat case
// 1 stays, the count 2 is consumed, the first pass stops, and 3 never runs, leaving "1 true".
TEST_F(CustomExecStack, APushedStopStopsTheScriptAsStopDoes) {
  struct Case {
    const char* script;
    const char* expected;
  } cases[] = {
      {"{ 1 xStop 2 } stopped 3", "1 true 3"},
      {"{ 1 stop 2 } stopped 3", "1 true 3"},
      {"{ { 1 xStop 2 } exec 3 } stopped 4", "1 true 4"},
      {"{ 1 2 { xStop } repeat 3 } stopped", "1 true"},
      {"{ 0 1 1 { xStop } for 2 } stopped", "0 true"},
      {"{ 1 2 } stopped", "1 2 false"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.script), c.expected) << c.script;
}

// The pushed object runs after xPush returns and before the script's next token. With add pushed,
// 1 and 2 become 3 before 5 is reached, giving "3 5".
TEST_F(CustomExecStack, APushedValueRunsOnceNextAndTheHeightsAgree) {
  struct Case {
    const char* script;
    const char* expected;
  } cases[] = {
      {"{ 1 { 2 } xPush 3 } exec", "1 2 3"},
      {"1 { 2 } xPush 3", "1 2 3"},
      {"{ 1 7 xPush 3 } exec", "1 7 3"},  // a literal goes to the operand stack when it runs
      {"{ 2 { { 1 } xPush } repeat } exec", "1 1"},
      {"{ 1 2 /add load xPush 5 } exec", "3 5"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.script), c.expected) << c.script;
  // The push adds one entry to what the built-in sees; the built-in's own
  // entry is not one of them, so a built-in called from the same place
  // sees the same height.
  run("{ xHeight { } xPush } exec");
  EXPECT_EQ(heights[1], heights[0] + 1);
  EXPECT_EQ(heights[2], heights[0]);
}

// ---- Tracking and sheet events ----------------------------------------------------------------

using CustomTracking = Shaded;

// Answers 7, which the built-in handler doesn't give for the event used below, so the result tells
// which of the two ran.
int32_t countingHandler(Sheet*, SheetEvent*) { return 7; }

TEST_F(CustomTracking, TheTrackValueRoundTripsAndNullRestoresTheBuiltInHandler) {
  int a = 0, b = 0;
  EXPECT_EQ(ieSetTrackData(&a), nullptr);
  EXPECT_EQ(ieGetTrackData(), &a);
  EXPECT_EQ(ieSetTrackData(&b), &a);
  EXPECT_EQ(ieGetTrackData(), &b);
  // Only the function is given; the hook's data stays at its default, and the track value set
  // before must survive that.
  const VwMoveHook move{[](const int32_t[2], void*) {}};
  vwSetMoveProc(move);
  EXPECT_EQ(ieGetTrackMoveProc(), move.fn);
  EXPECT_EQ(ieGetTrackData(), &b) << "setting the move callback alone keeps the value";
  vwSetMoveProc(VwMoveHook{});
  EXPECT_EQ(ieGetTrackMoveProc(), nullptr);
  // The value is the address of a local variable and would dangle after the test.
  ieSetTrackData(nullptr);

  Model* m = nullptr;
  Sheet* s = shadedSheet(&m);
  SheetEvent e{};
  e.code = kSevSpaceUp;  // the built-in handler answers 0
  // Unlike the drawing callbacks, this setter names the built-in handler as the previous one
  // instead of returning null.
  EXPECT_EQ(ieSetSheetEventFn(countingHandler), vwSheetEventHandler);
  EXPECT_EQ(vwDispatchSheetEvent(s, &e), 7);
  EXPECT_EQ(ieSetSheetEventFn(nullptr), countingHandler);
  EXPECT_EQ(vwDispatchSheetEvent(s, &e), 0);
  EXPECT_EQ(ieSetSheetEventFn(nullptr), vwSheetEventHandler);
}

// ---- The three-word call, the current transform and window ---------------------------------

TEST(CustomCallProc3, PassesTheThreeWordsAndReturnsTheResult) {
  // The weights 100, 10 and 1 make the argument order visible: swapping the first two words would
  // give 213 instead of 123.
  auto f = [](intptr_t a, intptr_t b, intptr_t c) -> intptr_t { return a * 100 + b * 10 + c; };
  EXPECT_EQ(uCallProc3(f, 1, 2, 3), 123);
  EXPECT_EQ(uCallProc3(f, -1, 0, 0), -100);
}

using CustomViewQueries = Shaded;

TEST_F(CustomViewQueries, TheTransformAndRectangleWithAndWithoutACurrentView) {
  const double p[4] = {1, 2, 3, 1};
  double out[4];
  // With neither a view nor a sheet current, the transform must copy its input and the rectangle
  // query must return an error code.
  vwSetCurView(nullptr);
  vwSetCurSheet(nullptr);
  vwCurXform4(p, out);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], p[k]) << "unchanged, component " << k;
  int32_t tl[2] = {-1, -1}, br[2] = {-1, -1};
  EXPECT_EQ(vwGetCurWindowRect2(tl, br), kVwNoCurSheet);

  Model* m = nullptr;
  Sheet* s = shadedSheet(&m);
  vwSetCurSheet(s);
  vwSetCurView(s->draftView);
  // The reference for the cases below: a 4 x 4 matrix stored row by row and applied to a column
  // vector.
  const double* t = vwGetCurOut();
  ASSERT_NE(t, nullptr);
  // The fourth component varies on purpose: 1 adds the translation once, 0 leaves it out, and 2
  // adds it twice. All four outputs are compared, so a division by w would show.
  struct Case {
    double p[4];
  } cases[] = {{{1, 2, 3, 1}}, {{1, 2, 3, 0}}, {{-0.5, 4, 0, 2}}};
  for (const Case& c : cases) {
    vwCurXform4(c.p, out);
    for (int row = 0; row < 4; ++row) {
      double want = 0;
      for (int k = 0; k < 4; ++k) want += t[4 * row + k] * c.p[k];
      EXPECT_NEAR(out[row], want, 1e-9) << "row " << row;
    }
  }
  double same[4] = {1, 2, 3, 1};
  // Input and output are the same array. Writing the first component before the later rows have
  // read it would spoil them.
  vwCurXform4(same, same);  // in place
  double world[3] = {1, 2, 3}, screen[3];
  vwWorldToScreen(world, screen);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(same[k], screen[k], 1e-9) << "w 1 maps as a point";

  // The rectangle starts at 0, 0 and ends at the window's width and height.
  EXPECT_EQ(vwGetCurWindowRect2(tl, br), 0);
  EXPECT_EQ(tl[0], 0);
  EXPECT_EQ(tl[1], 0);
  EXPECT_EQ(br[0], kW);
  EXPECT_EQ(br[1], kH);
}

}  // namespace
