// Views: the transform chain, the attributes scripts read and write, the
// zoom history, view numbers, fitting, name order and activation.
#include "view/vwview.h"
#include "ui/menucmd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "fe/array.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "model/ctm.h"
#include "model/lnfont.h"
#include "view/vwops.h"
#include "view/vwviewop.h"
#include "vwio_testing.h"

namespace {

using namespace vwio_testing;

// Turns an operand into text so that a table can state results as strings. Arrays are shown
// element by element through the same function. Reals use %g, so a real 2 and an integer 2 both
// read "2", and the expectations do not tell the two apart.
std::string show(const FeObj* v) {
  char buf[64];
  if (feIs(v, FeType::Int)) return std::to_string(v->i);
  if (feIs(v, FeType::Bool)) return v->i ? "true" : "false";
  if (feIs(v, FeType::Null)) return "null";
  if (feIs(v, FeType::Real)) {
    std::snprintf(buf, sizeof buf, "%g", v->r);
    return buf;
  }
  if (feIs(v, FeType::String)) {
    const char* s;
    int32_t n;
    feValString(v, &s, &n);
    return "(" + std::string(s, static_cast<size_t>(n)) + ")";
  }
  if (feIs(v, FeType::Array)) {
    std::string out = "[";
    for (int32_t i = 0; i < feArrayLength(v); ++i) out += (i ? " " : "") + show(feArrayAt(v, i));
    return out + "]";
  }
  return "?";
}

struct Events {
  std::vector<uint32_t> codes;
};
// At file scope because the handler installed in SetUp captures nothing. SetUp empties it, so
// codes from one test do not reach the next.
Events events;

// Unlike the base set-up, the document is not made in SetUp: a test calls world() when it wants
// one, which is why run() checks for a sheet before binding names.
class Views : public DocWorld {
 protected:
  void SetUp() override {
    DocWorld::SetUp();
    ctmInit();
    vwBuiltinsInit();
    vwViewConnectSeams();
    events = Events{};
    eventInstall(0, 0, [](int32_t code, void*) { events.codes.push_back(static_cast<uint32_t>(code)); });
  }
  void TearDown() override {
    if (feOperandStack) feStackClear(feOperandStack);
    vwViewSeamsReset();
    lnfontViewSeamsReset();
    DocWorld::TearDown();
    ctmClose();
  }

  // A document with one model, a sheet at 10 pixels a unit (y up) and a
  // placed view on it beside the draft view.
  void world() {
    doc = newDoc();
    model = newModel(doc);
    sheet = vwNewSheet(doc, model, HWND{});
    // Sheet x goes to pixel 100 + 10x and sheet y to 200 - 10y. The view's box, given as left,
    // top, right, bottom, therefore covers pixels 110 to 150 across and 160 to 190 down. The
    // screen box must be updated after this, since it follows from the transform.
    setScreen(10, 100, 200);
    const double box[4] = {1, 4, 5, 1};
    view = vwGetNewView2(model, sheet, box, false);
    vwUpdateScreenBox(view);
    vwSetCurView(view);
  }
  void setScreen(double k, double qx, double qy) {
    // Rows come first, so elements 3 and 7 are the shifts. Writing the matrix directly tells the
    // views nothing, hence the stale mark on each of them, without which they would go on using
    // transforms built from the old one.
    double* m = xformIdentN(4, sheet->toScreen);
    m[0] = k, m[3] = qx, m[5] = -k, m[7] = qy, m[10] = k;
    for (View* v = sheet->views; v; v = v->next) v->flags |= kViewStale;
  }
  // Runs a script with the view bound to v and the draft view to d; the
  // result code and what it left.
  std::pair<int, std::string> run(const std::string& script) {
    feStackClear(feOperandStack);
    if (sheet) {
      FeObj rec;
      feFobMake(&rec, view);
      fePushFree(&feOperandStack, &rec);
      feFobMake(&rec, sheet->draftView);
      fePushFree(&feOperandStack, &rec);
      // The draft view was pushed last and is on top, so d is defined first.
      EXPECT_EQ(feExecute("/d exch def /v exch def"), 0);
    }
    const int rc = feExecute(script.c_str());
    std::string out;
    // Goes from the deepest operand to the top one, so the text reads in the order the script left
    // the values.
    for (int32_t i = feStackDepth(feOperandStack) - 1; i >= 0; --i) out += (out.empty() ? "" : " ") + show(feStackPeek(feOperandStack, i));
    feStackClear(feOperandStack);
    return {rc, out};
  }

  Doc* doc = nullptr;
  Model* model = nullptr;
  Sheet* sheet = nullptr;
  View* view = nullptr;
};

double maxDiff(const double* a, const double* b) {
  double d = 0;
  for (int i = 0; i < 3; ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

TEST_F(Views, WorldToScreenAndBackAgreeForAnyViewAndSheet) {
  world();
  // The fixed seed makes a failing trial repeatable, and the trial number is printed with the
  // mismatch.
  std::mt19937 rng(20261215);
  std::uniform_real_distribution<double> u(-5, 5), pos(0.05, 20);
  for (int trial = 0; trial < 300; ++trial) {
    double eye[3], up[3], centre[3] = {u(rng), u(rng), u(rng)};
    // Draws again until both vectors have a usable length, because a direction cannot be taken
    // from one close to zero.
    do {
      for (int i = 0; i < 3; ++i) eye[i] = u(rng), up[i] = u(rng);
    } while (vectMag3(eye) < 0.1 || vectMag3(up) < 0.1);
    double x[3];
    // An up vector almost parallel to the eye vector does not fix the roll of the view, so such a
    // trial is skipped.
    if (vectMag3(vectCross(up, eye, x)) < 0.01) continue;
    ASSERT_EQ(vwViewDirSet(view, centre, eye, up, false), 0);
    ASSERT_EQ(vwSetViewScale(view, pos(rng)), 0);
    double* m = sheet->toScreen;
    xformIdentN(4, m);
    // Across and down get separate scales, with y turned over, and depth gets the mean of their
    // sizes: 20 and -30 give 25. Both settings of the vwSetViewXforms flag are used in turn and
    // must pass the same checks.
    m[0] = pos(rng) * 5, m[5] = -pos(rng) * 5, m[10] = (m[0] - m[5]) / 2, m[3] = u(rng) * 100, m[7] = u(rng) * 100;
    vwSetViewXforms(view, trial % 2 == 0);
    vwSetCurView(view);

    double r[16], ri[16];
    vwGetVecXform2(eye, up, r, ri);
    // The rows of the rotation must be of length 1 and at right angles, so the dot products of all
    // pairs make the identity matrix.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(vectDot3(r + 4 * i, r + 4 * j), i == j ? 1.0 : 0.0, 1e-12);

    const double w[3] = {u(rng), u(rng), u(rng)};
    double s[3], back[3], viaOut[3];
    vectXform3(w, view->worldToScreen, s);
    vwWorldToScreen(w, viaOut);
    // Exact equality is asked for: the point taken through the view's own matrix and through
    // vwWorldToScreen must go through the same numbers. Only the way back, through an inverse, is
    // given a tolerance.
    EXPECT_EQ(maxDiff(s, viaOut), 0.0);
    vwScreenToWorld(s, back);
    EXPECT_LT(maxDiff(w, back), 1e-9) << trial;
  }
}

// Each rebuild names its transform anew: two views rebuilt as often never
// share a name, nor does one with a transform the stack named itself.
TEST_F(Views, NoTwoViewsShareAnOutputTransformsName) {
  world();
  View* draft = sheet->draftView;
  std::vector<int32_t> names;
  // Each round collects a name from both views and one from the transform stack, nine in all. The
  // stale mark is needed because a view that is up to date is not rebuilt and would rightly keep
  // its name.
  for (int i = 0; i < 3; ++i) {
    for (View* v : {view, draft}) {
      v->flags |= kViewStale;
      vwViewUpdateXforms(v);
      names.push_back(vwGetViewXformId(v));
    }
    names.push_back(static_cast<int32_t>(ctmClear()));
  }
  // Sorting a copy brings equal names side by side, while the original keeps the order of creation
  // for the failure message.
  std::vector<int32_t> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << ::testing::PrintToString(names);
  // Made current, a view's transform goes under its name.
  vwSetCurView(draft);
  EXPECT_EQ(ctmGetSerial(), static_cast<uint32_t>(vwGetViewXformId(draft)));
}

TEST_F(Views, TransformsAreRebuiltOncePerStaleMark) {
  world();
  vwSetCurView(view);
  const int32_t before = vwGetViewXformId(view);
  const uint32_t serial = ctmGetSerial();
  // One mark, then two calls that could each rebuild. The name read after them must hold through
  // the 49 further rounds, so the first rebuild has to clear the mark.
  view->flags |= kViewStale;
  vwSetCurView(view);
  vwViewUpdateXforms(view);
  const int32_t rebuilt = vwGetViewXformId(view);
  EXPECT_NE(rebuilt, before);
  for (int i = 1; i < 50; ++i) {
    vwSetCurView(view);
    vwViewUpdateXforms(view);
  }
  EXPECT_EQ(vwGetViewXformId(view), rebuilt);
  EXPECT_EQ(ctmGetSerial(), static_cast<uint32_t>(rebuilt));
  EXPECT_NE(serial, ctmGetSerial());
  // The eye point lies on the view's axis at the eye vector's length.
  double c[3];
  vectXform3(view->zoom[0].centre, view->worldToView, c);
  EXPECT_NEAR(c[0], 0, 1e-12);
  EXPECT_NEAR(c[1], 0, 1e-12);
  // The view looks from 3 units away, the length of a new view's eye vector, so its centre lies at
  // depth -3.
  EXPECT_NEAR(c[2], -3, 1e-12);
}

TEST_F(Views, AttributesReadAndWrite) {
  world();
  // The cases run in order on the same two views, and what one sets the next may read: scale 2 is
  // what the refused scale 0 leaves. The box put shows the mapping: left 120 is (120 - 100) / 10 =
  // 2 and top 170 is (200 - 170) / 10 = 3, hence corners [2 3 4 2].
  struct Case {
    // With the centre at [1 2 3], an eye at [1 2 5] gives the normal [0 0 1] and reads back as
    // centre plus unit normal, [1 2 4]. An eye on the centre has no direction and is refused, as
    // is a normal parallel to the up vector [0 1 0]. Some puts on the draft view return 0 and yet
    // change nothing, such as its scale.
    const char* script;
    int rc;
    // For a script that succeeds, everything it leaves. For one that fails, what the part after
    // its first put should read, or empty if there is no such part.
    const char* left;
  } cases[] = {
      // Screen box 110..150 across, 160..190 down: read top, left, bottom, right.
      {"v /box get", 0, "[160 110 190 150]"},
      {"v /box [170 120 180 140] put v /corners get", 0, "[2 3 4 2]"},
      {"v /corners [1 4 5 1] put v /box get", 0, "[160 110 190 150]"},
      {"v /scale get", 0, "1"},
      {"v /scale 2 put v /scale get", 0, "2"},
      {"v /scale 0 put v /scale get", -235, "2"},
      {"v /scale -1 put", -235, ""},
      {"d /scale 4 put d /scale get", 0, "1"},
      {"v /center [1 2 3] put v /center get", 0, "[1 2 3]"},
      {"v /eye [1 2 5] put v /normal get v /eye get", 0, "[0 0 1] [1 2 4]"},
      {"v /eye [1 2 3] put v /normal get", -218, "[0 0 1]"},
      {"v /normal [0 0 0] put v /normal get", -218, "[0 0 1]"},
      {"v /normal [0 2 0] put v /normal get", -218, "[0 0 1]"},
      {"v /normal [3 0 0] put v /normal get", 0, "[1 0 0]"},
      {"v /up [1 0 0] put v /up get", -218, "[0 1 0]"},
      {"v /up [0 0 -2] put v /up get", 0, "[0 0 -1]"},
      {"d /eye [0 0 1] put", -208, ""},
      {"d /center [0 0 1] put", -208, ""},
      {"d /normal [0 0 2] put d /normal get", 0, "[0 0 1]"},
      {"v /title (Front) put v /title get", 0, "(Front)"},
      {"v /autofront true put v /autofront get d /autofront true put d /autofront get", 0, "true false"},
      {"v /draft get d /draft get", 0, "false true"},
      {"v /draft true put", -209, ""},
      {"v /update true put", 0, ""},
      {"v /vdirname get", 0, "()"},
      {"v /active true put v /active get d /active get", 0, "true false"},
      {"v /grid true put v /grid get v /grid false put v /grid get", 0, "true false"},
      {"v /render-mode 2 put v /render-mode get", 0, "2"},
      {"v /render-mode 3 put v /render-mode get", -218, "2"},
      {"v /render-mode -1 put", -218, ""},
      {"v /perspective true put v /perspective get", 0, "true"},
      {"v /perspective-dist 4 put v /perspective-dist get", 0, "4"},
      {"v /perspective-eye [1 2 3] put v /perspective-eye get", 0, "[1 2 3]"},
      {"v /perspective-angle 30 put v /perspective-angle get", 0, "30"},
      {"v /viewno get v /viewno 9 put v /viewno get", 0, "2 2"},
      {"v /model get v /model get eq", 0, "true"},
      {"v /nosuchkey get", -209, ""},
      {"v /nosuchkey 1 put", -209, ""},
  };
  for (const Case& c : cases) {
    auto [rc, left] = run(c.script);
    EXPECT_EQ(rc, c.rc) << c.script;
    if (rc == 0) EXPECT_EQ(left, c.left) << c.script;
    if (rc != 0 && *c.left) {
      // What the failed put left unchanged, read again.
      std::string again = c.script;
      // Skips the five characters of " put " and runs the rest, so "v /scale 0 put v /scale get"
      // is followed by "v /scale get", which must show the value from before the refusal.
      again = again.substr(again.find(" put ") + 5);
      EXPECT_EQ(run(again).second, c.left) << c.script;
    }
  }
}

TEST_F(Views, SheetBoxOrderOfTheAccessor) {
  world();
  // The call takes left, bottom, right, top, but the box is stored as left, top, right, bottom, so
  // 0, 0, 10, 5 becomes 0, 5, 10, 0.
  vwSetViewSheetbox(view, 0, 0, 10, 5);
  EXPECT_EQ(std::vector<double>(view->box, view->box + 4), (std::vector<double>{0, 5, 10, 0}));
  EXPECT_EQ(vwSetViewScale(view, 1e-31), kVwScaleTooSmall);
  EXPECT_EQ(vwSetViewScale(view, 0.25), 0);
  EXPECT_EQ(vwGetViewScale(view), 0.25);
}

TEST_F(Views, ZoomHistoryKeepsSixStates) {
  world();
  // Seven zooms to scales 2 up to 8 make eight states with the first one. Six are kept, 8 7 6 5 4
  // 3, so scales 1 and 2 have dropped out.
  for (int i = 1; i <= 7; ++i) {
    const double w[3] = {0, 0, 0};
    const int32_t at[2] = {120 + i, 170};
    ASSERT_EQ(vwViewZoomAt(i + 1, false, w, at, false), 0);
  }
  EXPECT_EQ(view->zoomDepth, kViewZoomDepth);
  EXPECT_EQ(view->zoom[0].scale, 8);
  EXPECT_EQ(view->zoom[5].scale, 3);  // the oldest left: the one before zoom 2
  // Kept to show that a roll brings back the whole state and not just its scale.
  const double offset = view->zoom[1].offset[0];
  // Rolling turns the list as a ring. By -1 it becomes 7 6 5 4 3 8. By 1 it returns, and by 1
  // again the last comes to the front: 3 8 7 6 5 4.
  ASSERT_EQ(run("-1 aRollView").first, 0);
  EXPECT_EQ(view->zoom[0].scale, 7);
  EXPECT_EQ(view->zoom[0].offset[0], offset);
  EXPECT_EQ(view->zoom[5].scale, 8);
  ASSERT_EQ(run("1 aRollView").first, 0);
  EXPECT_EQ(view->zoom[0].scale, 8);
  ASSERT_EQ(run("1 aRollView").first, 0);
  EXPECT_EQ(view->zoom[0].scale, 3);

  // A zoom put the world origin under the pixel asked for.
  double s[3];
  const double origin[3] = {0, 0, 0};
  // Two rolls back from 3 in front give 8 and then 7. Scale 7 was set in the sixth pass, with the
  // origin at pixel 120 + 6.
  vwRollView(view, -1);
  vwRollView(view, -1);
  vwWorldToScreen(origin, s);
  EXPECT_NEAR(s[0], 120 + 6, 1e-9);
  EXPECT_NEAR(s[1], 170, 1e-9);

  // A draft view stays at scale 1; a scale too small is refused.
  vwSetCurView(sheet->draftView);
  // Zooming a draft view reports success but leaves it at scale 1, so callers need not treat it
  // specially.
  EXPECT_EQ(vwViewZoomAt(3, true, nullptr, nullptr, false), 0);
  EXPECT_EQ(sheet->draftView->zoom[0].scale, 1);
  vwSetCurView(view);
  EXPECT_EQ(vwViewZoomAt(0, false, nullptr, nullptr, false), kVwScaleTooSmall);
  EXPECT_EQ(run("v -2 0 0 0 0 0 aScaleView2").first, kVwScaleTooSmall);
  EXPECT_EQ(run("v 0.5 1 130 175 130 175 aScaleView2").first, 0);
}

TEST_F(Views, RemovingViewsAndTheirNumbers) {
  world();
  View* draft = sheet->draftView;
  EXPECT_EQ(draft->number, 1);
  EXPECT_EQ(view->number, 2);
  // The draft view of a sheet with two views stays.
  EXPECT_EQ(vwRemoveView(draft), kVwNoModDraftView);
  // Removing the only other view: one view again, the draft current, its
  // objects gone but a locked one, which keeps number 2 from the next view.
  GObj* bound = store(model, &seg(0, 0, 1, 1)->g, 2);
  GObj* locked = store(model, &seg(0, 0, 2, 2)->g, 2);
  locked->flags |= kGobjLocked;
  (void)bound;
  EXPECT_EQ(vwRemoveView(view), 0);
  view = nullptr;
  EXPECT_EQ(sheet->viewCount, 1);
  EXPECT_EQ(vwGetCurView(), draft);
  EXPECT_EQ(objectsOf(model).size(), 1u);
  const double box[4] = {0, 2, 2, 0};
  View* next = vwGetNewView2(model, sheet, box, false);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->number, 3);
  EXPECT_EQ(vwRemoveView(next), 0);
  // As the only view left, the draft may now go, and the sheet is then without a draft view and
  // without a current one.
  EXPECT_EQ(vwRemoveView(draft), 0);
  EXPECT_EQ(sheet->draftView, nullptr);
  EXPECT_EQ(vwGetCurView(), nullptr);
}

TEST_F(Views, TheTwoHundredFiftySixthNumberedViewIsRefused) {
  world();
  const double box[4] = {0, 1, 1, 0};
  // Starts at 2 for the draft view and the placed one made in world(), so the count covers every
  // view when the next one is refused.
  int made = 2;
  while (vwGetNewView2(model, sheet, box, false)) ++made;
  EXPECT_EQ(made, kVwMaxViewNumber);
  EXPECT_EQ(sheet->viewCount, kVwMaxViewNumber);
}

// A document's every view number on one model, over two sheets: with the
// document's own hold that is more than a reference byte counts. The model is
// held by each view and goes with the document (the leak check sees it
// otherwise).
TEST_F(Views, AModelInMoreViewsThanAByteCountsIsLetGo) {
  world();
  // Taken before the views are added. It must read the same later, with the first sheet still full
  // of views on this model, so the byte cannot be what counts them.
  const uint8_t storedRef = model->head.ref;
  const double box[4] = {0, 1, 1, 0};
  Sheet* second = vwNewSheet(doc, model, HWND{});
  for (Sheet* s : {sheet, second})
    while (vwGetNewView2(model, s, box, false)) {
    }
  ASSERT_EQ(sheet->viewCount + second->viewCount, kVwMaxViewNumber);
  // The successor is read first, since removing a view takes it off the list. The draft view is
  // passed over, as it cannot go while others remain.
  for (View* v = second->views; v;) {
    View* next = v->next;
    if (v != second->draftView) EXPECT_EQ(vwRemoveView(v), 0);
    v = next;
  }
  EXPECT_EQ(model->head.ref, storedRef);
  EXPECT_EQ(vwDocRemove(doc), 0);
  // The document took all of these with it, so the fixture must not keep pointers to them.
  doc = nullptr, model = nullptr, sheet = nullptr, view = nullptr;
}

TEST_F(Views, ADocumentReadBackKeepsItsViewNumbers) {
  world();
  const double box[4] = {0, 1, 1, 0};
  View* third = vwGetNewView2(model, sheet, box, false);
  ASSERT_TRUE(third);
  // The gap is what makes the test tell: numbering views afresh on reading would give 1 and 2,
  // while the stored numbers are 1 and 3. They are sorted because the order of the list is not in
  // question here.
  EXPECT_EQ(vwRemoveView(view), 0);  // leaves number 2 free
  const std::string p = path("numbers.kx6");
  ASSERT_EQ(write(doc, p), 0);
  Doc* b = newDoc();
  ASSERT_EQ(read(b, p), 0);
  std::vector<int32_t> numbers;
  for (View* v = b->sheets->views; v; v = v->next) numbers.push_back(v->number);
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 3}));
}

TEST_F(Views, ViewAllFitsTheModelIntoTheInsetBox) {
  world();
  // Nothing in the model: nothing changes.
  const ViewZoom before = view->zoom[0];
  // An empty model has no box to fit, so the call succeeds and not even a history state is added.
  ASSERT_EQ(run("4 aViewAllView").first, 0);
  EXPECT_EQ(view->zoom[0].scale, before.scale);
  EXPECT_EQ(view->zoomDepth, 1);

  store(model, &seg(0, 0, 2, 1)->g);
  ASSERT_EQ(run("4 aViewAllView").first, 0);
  // Screen box 40 by 30, inset by 4: 32 by 22 for a box of 20 by 10 pixels.
  EXPECT_NEAR(view->zoom[0].scale, 32.0 / 20.0, 1e-6);
  // The segment's midpoint must land in the middle of the screen box: (110 + 150) / 2 = 130 across
  // and (160 + 190) / 2 = 175 down. Height would have allowed 22 / 10 = 2.2, so width decides the
  // scale.
  const double mid[3] = {1, 0.5, 0};
  double s[3];
  vwWorldToScreen(mid, s);
  EXPECT_NEAR(s[0], 130, 1e-6);
  EXPECT_NEAR(s[1], 175, 1e-6);
}

TEST_F(Views, SortNamesOrder) {
  // Runs of digits count as numbers, so 2 comes before 10, and p007 before p8. Letters are
  // compared without regard to case, and a name comes before a longer one that starts with it. The
  // long digit runs are too large for a 64-bit integer, and two differ only in their 39th digit,
  // which a double would lose.
  struct Case {
    std::vector<std::string> in, out;
  } cases[] = {
      {{"View 10", "View 2", "View 1"}, {"View 1", "View 2", "View 10"}},
      {{"B", "a", "C", "b"}, {"a", "B", "b", "C"}},
      {{"x1" + std::string(40, '0'), "x" + std::string(40, '9')}, {"x" + std::string(40, '9'), "x1" + std::string(40, '0')}},
      {{"x123456789012345678901234567890123456789", "x123456789012345678901234567890123456788"},
       {"x123456789012345678901234567890123456788", "x123456789012345678901234567890123456789"}},
      {{"p007", "p10", "p8"}, {"p007", "p8", "p10"}},
      {{"Plane", "Plan", "plane 2"}, {"Plan", "Plane", "plane 2"}},
  };
  for (const Case& c : cases) {
    // Writes the names as an array of strings and the expected result in the form show() gives, so
    // the two can be compared as text.
    std::string script = "[";
    for (const std::string& s : c.in) script += " (" + s + ")";
    script += " ] aSortNames";
    auto [rc, left] = run(script);
    std::string want = "[";
    for (size_t i = 0; i < c.out.size(); ++i) want += (i ? " (" : "(") + c.out[i] + ")";
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(left, want + "]") << script;
  }
  // An element that is not a string fails the whole call.
  EXPECT_EQ(run("[(a) 1] aSortNames").first, FE_TYPECHECK);
}

TEST_F(Views, ActivationAcrossSheetsAndModels) {
  world();
  Model* other = newModel(doc);
  Sheet* second = vwNewSheet(doc, other, HWND{});
  // The two procedures are replaced by ones that append 1 or 2 to an array, which records both how
  // often and in which order an activation calls them.
  ASSERT_EQ(feExecute("/ran [] def /aGetSelTypeNameArray { /ran [ ran aload pop 1 ] def } def "
                      "/aColMaskListUpdate { /ran [ ran aload pop 2 ] def } def"),
            0);
  vwViewActivate(view);
  events.codes.clear();
  vwViewActivate(second->draftView);
  // The old view and sheet are left before the new sheet is entered. The models change next, and
  // the new view is announced last, when everything it belongs to is in place.
  EXPECT_EQ(events.codes, (std::vector<uint32_t>{kEvViewDeactivate, kEvSheetDeactivate, kEvSheetActivate,
                                                 kEvModelDeactivate, kEvModelActivate, kEvViewActivate,
                                                 kEvViewChanged}));
  EXPECT_EQ(second->activeView, second->draftView);
  // These two bits are off while a draft view is active and on again for a placed one.
  EXPECT_EQ(vwMenuState() & 0x300u, 0u);
  events.codes.clear();
  vwViewActivate(view);
  EXPECT_EQ(vwMenuState() & 0x300u, 0x300u);
  // Three activations have happened so far, the one before the events were first cleared included,
  // and each appended 1 and then 2.
  EXPECT_EQ(run("ran").second, "[1 2 1 2 1 2]");
  events.codes.clear();
  vwViewActivate(nullptr);
  // Activating nothing sends just the leaving half, in the same order.
  EXPECT_EQ(events.codes,
            (std::vector<uint32_t>{kEvViewDeactivate, kEvSheetDeactivate, kEvModelDeactivate}));
}

// A script's name may hold a sheet past its document's removal: its view
// must not stay active, or the next window event makes it current again
// over a model whose document is gone.
TEST_F(Views, ASheetHeldPastItsDocumentLeavesNoActiveView) {
  world();
  Doc* other = newDoc();
  Sheet* kept = vwNewSheet(other, newModel(other), HWND{});
  vwViewActivate(view);
  // Makes a view of the other document current while the active one belongs to the document being
  // removed. The removal must clear the active view and leave the current one alone.
  vwSetCurView(kept->draftView);
  objRef(sheet);  // as a script's name holds it
  EXPECT_EQ(vwDocRemove(doc), 0);
  EXPECT_EQ(vwActiveView(), nullptr);
  EXPECT_EQ(vwGetCurView(), kept->draftView);
  // Drops the reference taken above, so the sheet does not outlive the test.
  vwSheetRelease(sheet);
  doc = nullptr, model = nullptr, sheet = nullptr, view = nullptr;
}

TEST_F(Views, ClassMessagesMakeCopyPlaceAndDelete) {
  world();
  const uint16_t cls = vwViewClass();
  View* made = nullptr;
  // The class is driven through messages, and the last argument carries an address as an integer:
  // that of a pointer for new and copy, that of six doubles for the envelope.
  ASSERT_EQ(objMeth(cls, objmNew, nullptr, reinterpret_cast<intptr_t>(&made)), 0);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->zoom[0].eye[2], 3);
  EXPECT_EQ(made->perspAngle, 50);
  // Placed on the current sheet, it takes a number and draws.
  const double box[4] = {2, 3, 4, 1};
  // The array is left, top, right, bottom and the call wants left, bottom, right, top, hence the
  // order of the indices.
  vwSetViewSheetbox(made, box[0], box[3], box[2], box[1]);
  ASSERT_EQ(objMeth(cls, objmStore, made), 0);
  EXPECT_TRUE(made->flags & kViewPlaced);
  EXPECT_EQ(made->sheet, sheet);
  EXPECT_EQ(made->number, 3);
  EXPECT_EQ(vwGetCurView(), view);  // the current view is given back
  double env[6];
  ASSERT_EQ(objMeth(cls, objmEnvelope, made, reinterpret_cast<intptr_t>(env)), 0);
  // The smallest x, y, z come first and then the largest, so the top and bottom of the box change
  // places and z is 0 in both.
  EXPECT_EQ(std::vector<double>(env, env + 6), (std::vector<double>{2, 1, 0, 4, 3, 0}));
  View* copy = nullptr;
  ASSERT_EQ(objMeth(cls, objmCopy, made, reinterpret_cast<intptr_t>(&copy)), 0);
  EXPECT_FALSE(copy->flags & kViewPlaced);
  EXPECT_EQ(copy->head.ref, 0);
  EXPECT_EQ(copy->model, model);
  // A referenced view is not freed.
  copy->head.ref = 1;
  EXPECT_EQ(objMeth(cls, objmFree, copy), -1);
  // The reference was set by hand to provoke the refusal, so it is taken back by hand before the
  // view can be freed.
  copy->head.ref = 0;
  EXPECT_EQ(objMeth(cls, objmFree, copy), 0);
  ASSERT_EQ(objMeth(cls, objmDelete, made), 0);
  // The draft view and the one from world() remain. With two views on the sheet, the draft view is
  // refused deletion.
  EXPECT_EQ(sheet->viewCount, 2);
  EXPECT_EQ(objMeth(cls, objmDelete, sheet->draftView), kVwNoModDraftView);
}

TEST_F(Views, ScrollingMovesTheContentByTheDelta) {
  world();
  const double origin[3] = {0, 0, 0};
  double before[3], after[3];
  vwWorldToScreen(origin, before);
  ASSERT_EQ(run("v 7 -3 aScrollView").first, 0);
  // Makes the view current again, as vwWorldToScreen maps through the current view's transform and
  // must see the scrolled one.
  vwSetCurView(view);
  vwWorldToScreen(origin, after);
  EXPECT_NEAR(after[0] - before[0], 7, 1e-9);
  EXPECT_NEAR(after[1] - before[1], -3, 1e-9);
  // A scroll adds a state to the zoom history and so can be rolled back. For the draft view it
  // succeeds without adding one.
  EXPECT_EQ(view->zoomDepth, 2);
  EXPECT_EQ(run("d 7 -3 aScrollView").first, 0);
  EXPECT_EQ(sheet->draftView->zoomDepth, 1);
}

TEST_F(Views, CopiesAndTheDashAdjustment) {
  world();
  ASSERT_EQ(vwSetViewScale(view, 4), 0);
  // The line fonts ask through this seam for the current view's scale: 4 here, and 1 once the
  // draft view is current.
  EXPECT_EQ(lnfontViewSeams.viewAdjust(), 4);
  vwSetCurView(sheet->draftView);
  EXPECT_EQ(lnfontViewSeams.viewAdjust(), 1);
  // A copy into a document without models is refused; into one whose model
  // list is shorter it takes the first model.
  Doc* empty = newDoc();
  // A sheet allocated this way and stored by hand lies in a document that has no model at first,
  // which is what the refused copy needs.
  Sheet* bare = vwSheetAlloc();
  vwShStore(bare, empty, 0);
  View* copy = nullptr;
  EXPECT_EQ(vwViewCopyToSheet(view, bare, &copy), kVwBadObject);
  Model* first = newModel(empty);
  Model* m2 = newModel(doc);
  // Moves the view to the second model of its own document. The other document has only one, so
  // there is no model at the same place in its list.
  vwViewSetModel(view, m2);
  ASSERT_EQ(vwViewCopyToSheet(view, bare, &copy), 0);
  EXPECT_EQ(copy->model, first);
  EXPECT_EQ(copy->zoom[0].scale, 4);
  EXPECT_TRUE(copy->flags & kViewStale);
}

}  // namespace
