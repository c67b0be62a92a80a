// Editing a spline through its handles: selection and locks, the drag with
// its refitted preview, and the removal of handles, by message and through
// the point tools over the tools' test sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/log.h"
#include "fe/class.h"
#include "fe/op.h"
#include "freeform/mycurve.h"
#include "freeform/splclass.h"
#include "freeform/splhandle.h"
#include "freeform/spline.h"
#include "freeform/splinterp.h"
#include "freeform/splpoint.h"
#include "freeform/xpoly.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "tests/classes/curves_testing.h"
#include "tests/freeform/freeform_testing.h"
#include "tests/gx/gx_testing.h"
#include "tests/tools/ptsel_testing.h"
#include "tools/ptdrag.h"
#include "tools/ptsel.h"
#include "tools/snap.h"
#include "view/vwview.h"

namespace {

using Pt = std::array<double, 3>;
using Px = std::array<int32_t, 2>;

// Tolerance per axis, in world units, for points that went through a refit. Splines that must stay
// untouched are compared with == instead, so there even a rounding change counts as a failure.
constexpr double kExact = 1e-9;

// Body of the aStore operator installed in SetUp. A null object answers 0 without a message being
// sent; otherwise the operator's answer is the one objmStore gives.
int storeObject(void* obj) { return obj ? objSend(obj, objmStore) : 0; }

// Fixture whose helpers build splines, send them the handle messages and read the outcome back. A
// spline belongs either to the model's sieve or to the fixture's keep list, as the stored argument
// decides. Results of the point tools come back through the script variable moved.
class SplinePoints : public ptsel_testing::PointTools {
 protected:
  void SetUp() override {
    curves_testing::wire();
    gobjectSeams.myCurveInit = myCurveInit;
    PointTools::SetUp();
    splineSeams.MakeSpline = splMakeSplineObj;
    splineSeams.splMakeSegment = splMakeSegmentObj;
    snapConnect();
    ptDragReset();
    // The hook files its operand under moved, where hookVector later picks it up. Both names are
    // defined here so that the store in the hook and the one in TearDown find an existing entry.
    ASSERT_EQ(run("/aEllipseUpdateNameArray { } def /obj null def /moved null def "
                  "/aPointMoveHook { /moved exch def } def"),
              0);
    // The program's start-up registers it with the other object operators.
    ASSERT_EQ(run("/aStore where { pop true } { false } ifelse"), 0);
    // In PostScript, where leaves a dictionary and true for a known name but only false for an
    // unknown one. The pop in the true branch evens that out, so exactly one boolean is on the
    // stack here.
    FeObj v;
    fePopOpStack(&v);
    if (!feValBool(&v)) {
      ASSERT_EQ(feInstallOpDS<storeObject>("aStore", "Q"), 0);
    }
  }
  void TearDown() override {
    // Overwrites the script's reference before the sheet and the spline class are taken down, so
    // that obj does not point at an object from the finished test.
    run("/obj null store");
    snapStateFree();
    trackSnapSeamsReset();
    uSetDebugFlags(0);
    curves_testing::close();
    PointTools::TearDown();
    splineExit();
    splSetClass(0);
  }

  // Goes from a pixel to the point under it on the view's plane. Together with pixel it is only a
  // near inverse: pixel rounds to whole pixels, so a point sent there and back can come out
  // slightly shifted.
  static Pt world(const Px& px) {
    Pt p{};
    vwScreenToWPlane(px.data(), p.data());
    return p;
  }
  static Px pixel(const Pt& p) {
    double q[3];
    vwWorldToScreen(p.data(), q);
    return {static_cast<int32_t>(std::lround(q[0])), static_cast<int32_t>(std::lround(q[1]))};
  }
  // The cubic through the points, not selected as a whole, its control
  // points shown; stored in the sheet's model, or kept by the fixture.
  Spline* through(const std::vector<Pt>& pts, bool stored) {
    // The size passed here must cover all the points, because the loop writes without a check.
    // Coordinates lie flat, three doubles a point: the second point is written at offset 3 while
    // pointCount is 1, and only then is the count raised.
    XPolyLine* b = AllocXPolyLine(static_cast<int32_t>(pts.size()), 0);
    for (const Pt& p : pts) std::copy_n(p.data(), 3, b->points + 3 * b->pointCount++);
    Spline* s = MakeInterpolatingSpline(b, 3);
    // The polyline is only input to the fit and is released here, whether or not a spline came
    // out; place deals with a null result.
    FreeXPolyLine(b);
    return place(s, stored);
  }
  Spline* throughPixels(const std::vector<Px>& px, bool stored) {
    std::vector<Pt> pts;
    for (const Px& p : px) pts.push_back(world(p));
    return through(pts, stored);
  }
  // Reports a null spline as a failure but still returns null, since a gtest ASSERT cannot be used
  // in a function that returns a value. Callers that go on to use the result need their own check.
  Spline* place(Spline* s, bool stored) {
    EXPECT_NE(s, nullptr);
    if (!s) return nullptr;
    // The whole-object selection has to be off: with kGobjSelected set, objmEditBegin answers 1
    // and no handle drag takes place.
    s->g.flags = static_cast<uint16_t>((s->g.flags & ~kGobjSelected) | kGobjCtlPtsShown);
    if (stored) sieveInsert(m->sieve, &s->g);
    else keep(&s->g);
    // Builds the handle array now, so that tests can read handleCount and index handles straight
    // away.
    MakeSplineControl(s);
    return s;
  }
  // Five points well apart on the sheet: seven handles.
  Spline* five(bool stored) { return throughPixels({{40, 120}, {90, 60}, {150, 140}, {210, 70}, {260, 110}}, stored); }

  // Reads the array as it stands, with no check of the index or of a missing array. Call it only
  // while the handles exist, for instance after place or handles.
  static Pt handle(const Spline* s, int32_t i) { return {s->handles[i].x, s->handles[i].y, s->handles[i].z}; }
  // Calls MakeSplineControl first, since the handles can be gone: deselecting the last selected
  // handle drops them when none is locked.
  static std::vector<Pt> handles(Spline* s) {
    MakeSplineControl(s);
    std::vector<Pt> out;
    for (int32_t i = 0; i < s->handleCount; ++i) out.push_back(handle(s, i));
    return out;
  }
  // The points the curve is fitted through: every handle but the tangent ones.
  static std::vector<Pt> knotHandles(Spline* s) {
    // With seven handles this leaves out 1 and 5 and returns 0, 2, 3, 4 and 6. The second test
    // adds 2 to i instead of subtracting from the unsigned size, which would wrap round for a list
    // shorter than two.
    std::vector<Pt> all = handles(s), out;
    for (size_t i = 0; i < all.size(); ++i)
      if (i != 1 && i + 2 != all.size()) out.push_back(all[i]);
    return out;
  }
  static void expectAt(const Pt& got, const Pt& want, const std::string& what) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], kExact) << what << " [" << k << "]";
  }
  // Answers a + t * b. The factor lets one expression cover both outcomes in the tests: 1 for a
  // handle that moved by the whole vector, 0 for one that stayed.
  static Pt plus(const Pt& a, const Pt& b, double t = 1) { return {a[0] + t * b[0], a[1] + t * b[1], a[2] + t * b[2]}; }

  std::vector<Spline*> storedSplines() const {
    std::vector<Spline*> out;
    sieveEnum(
        m->sieve,
        [](GObj* o, void* d) {
          // The cast is valid only after the class check, and because the GObj header g sits at
          // the start of a Spline.
          if (o->head.cls == splClass()) static_cast<std::vector<Spline*>*>(d)->push_back(reinterpret_cast<Spline*>(o));
          return 0;
        },
        &out, -1, nullptr, 0, 0);
    return out;
  }

  static int send(Spline* s, int32_t msg, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
    return objSend(&s->g, msg, a, b, c);
  }
  // Both messages go out with mode 1. For a lock that mode toggles, so an index listed twice in
  // locked, or one locked already, would end up unlocked.
  static void setStates(Spline* s, const std::vector<int32_t>& selected, const std::vector<int32_t>& locked) {
    for (int32_t i : locked) send(s, objmPtLock, 0, 1, i);
    for (int32_t i : selected) send(s, objmPtSelect, 0, 1, i);
  }
  // 335, then 332 for each step, then 336: the slot's answer.
  static Spline* drag(Spline* s, const std::vector<Pt>& steps) {
    // The drag starts at the origin, so the steps add up to the whole move. They are increments,
    // not positions: 0.25 g followed by 0.75 g moves a handle by g.
    const double start[3] = {0, 0, 0};
    EXPECT_EQ(send(s, objmEditBegin, reinterpret_cast<intptr_t>(start)), -1);
    for (const Pt& d : steps) EXPECT_EQ(send(s, objmPtMove, reinterpret_cast<intptr_t>(d.data())), 0);
    // Starts as null so that a drag ending without a replacement is visible to the caller as a
    // null result.
    GObj* slot = nullptr;
    EXPECT_EQ(send(s, objmEditEnd, reinterpret_cast<intptr_t>(&slot)), 0);
    return reinterpret_cast<Spline*>(slot);
  }
  // The removal protocol with the given marks; the spline stored in the
  // old one's place (the old one itself when nothing went).
  Spline* removeHandles(Spline* s, const std::vector<intptr_t>& marks) {
    // A non-zero answer means that nothing may be removed; the spline goes back unchanged and no
    // removal is begun.
    if (send(s, objmPtDelCheck) != 0) return s;
    GObj* slot = nullptr;
    EXPECT_EQ(send(s, objmPtDelBegin, reinterpret_cast<intptr_t>(&slot)), 0);
    EXPECT_EQ(slot, &s->g);
    for (intptr_t i : marks) send(s, objmPtDelMark, 0, 0, i);
    // Holds the old spline through the apply, which may take it out of the drawing. Without this
    // reference the flag test below could read a freed object.
    objRef(&s->g);
    EXPECT_EQ(send(s, objmPtDelApply), 0);
    Spline* out = s;
    // A spline no longer in the sieve has been replaced. The replacement is found by being the
    // only spline stored, so callers must have no other spline in the model at that time.
    if (!(s->g.flags & kGobjInSieve)) {
      const std::vector<Spline*> now = storedSplines();
      EXPECT_EQ(now.size(), 1u);
      out = now.empty() ? nullptr : now[0];
    }
    // Only the local pointer is passed. If the spline was replaced, the caller's own pointer may
    // now be dangling, so compare it by address and do not read through it.
    objDeRefT(&s);
    return out;
  }
  Pt hookVector() {
    // NaN stands for a missing vector: a comparison with NaN fails, so a hook that did not run
    // shows up in the caller's expectations and does not pass for a zero move.
    if (run("moved") != 0) return {NAN, NAN, NAN};
    FeObj v;
    fePopOpStack(&v);
    double r[3] = {NAN, NAN, NAN};
    int32_t n = 3;
    feValReals(&v, &n, r);
    feFree(&v);
    return {r[0], r[1], r[2]};
  }
};

// ---- Selection and locks --------------------------------------------------------------

TEST_F(SplinePoints, SelectAndLockFollowTheirModes) {
  // The steps run in order on one spline, each starting from the state the row before it left.
  // Inserting or reordering rows therefore changes what the later rows must expect.
  Spline* s = five(false);
  struct Step {
    int32_t msg, mode, index;
    uint8_t state;         // handle 2 afterwards
    bool ptsSelected;      // the header's flag
    bool lockedBit;        // bit 0x20
    bool handlesKept;
  } steps[] = {
      {objmPtSelect, 1, 2, kSplHandleSelected, true, false, true},
      {objmPtSelect, 5, 2, kSplHandleSelected, true, false, true},
      {objmPtSelect, 2, 2, 0, false, false, false},  // the last one: the handles go
      {objmPtSelect, 2, 2, kSplHandleSelected, true, false, true},
      {objmPtLock, 1, 2, kSplHandleSelected | kSplHandleLock, true, true, true},
      {objmPtSelect, 0, 2, kSplHandleLock, false, true, true},  // a lock keeps them
      {objmPtLock, 1, 2, 0, false, false, true},               // a non-zero flag toggles
      {objmPtLock, 1, 2, kSplHandleLock, false, true, true},
      {objmPtLock, 0, 2, 0, false, false, true},  // zero unlocks
      {objmPtLock, 0, 2, 0, false, false, true},
  };
  int row = 0;
  for (const Step& st : steps) {
    // After the third row the handles are gone, yet the fourth selects handle 2 again by its
    // index, so the message has to rebuild the array before it can look the index up.
    send(s, st.msg, 0, st.mode, st.index);
    SCOPED_TRACE(row++);
    EXPECT_EQ(s->handles != nullptr, st.handlesKept);
    if (s->handles) {
      EXPECT_EQ(s->handles[2].state, st.state);
    }
    EXPECT_EQ((s->g.flags & kGobjPtsSelected) != 0, st.ptsSelected);
    EXPECT_EQ((s->splineFlags & kSplHandleLocked) != 0, st.lockedBit);
  }
}

TEST_F(SplinePoints, HandleIndexesOutsideTheHandlesChangeNothing) {
  Spline* s = five(false);
  // One handle is selected and another locked, so that a stray change in either direction, setting
  // or clearing, would be noticed.
  setStates(s, {3}, {4});
  const std::vector<Pt> before = handles(s);
  const uint16_t flags = s->g.flags, splFlags = s->splineFlags;
  // The indexes are the one below the range, the first one past it (7), and 2 to the power 40. The
  // last has 32 zero low bits, so cutting it down to 32 bits before the range check would turn it
  // into the valid index 0.
  for (int32_t msg : {objmPtSelect, objmPtLock})
    for (intptr_t i : {intptr_t{-1}, intptr_t{s->handleCount}, intptr_t{1} << 40})
      for (intptr_t mode : {0, 1, 2}) EXPECT_EQ(send(s, msg, 0, mode, i), -1) << msg << " " << i;
  EXPECT_EQ(handles(s), before);
  for (int32_t i = 0; i < s->handleCount; ++i)
    EXPECT_EQ(s->handles[i].state, i == 3 ? kSplHandleSelected : i == 4 ? kSplHandleLock : 0) << i;
  EXPECT_EQ(s->g.flags, flags);
  EXPECT_EQ(s->splineFlags, splFlags);
}

TEST_F(SplinePoints, EnumerationsCountEveryHandleAndVisitTheSelected) {
  Spline* s = five(false);
  setStates(s, {0, 4}, {});
  std::vector<Pt> seen;
  // The lambda captures nothing, so the unary plus below can turn it into a plain function pointer
  // that fits a message argument. The vector to fill travels separately as the data pointer.
  auto collect = [](void* item, void* data) {
    const auto* p = static_cast<const double*>(item);
    static_cast<std::vector<Pt>*>(data)->push_back({p[0], p[1], p[2]});
    return 0;
  };
  // The last argument is a running count that the answer continues: 10 plus seven handles gives
  // 17.
  EXPECT_EQ(send(s, objmEnumPts, reinterpret_cast<intptr_t>(+collect), reinterpret_cast<intptr_t>(&seen), 10), 17);
  EXPECT_EQ(seen, handles(s));
  seen.clear();
  // Only the two selected handles are visited, but the count still grows by all seven: 3 becomes
  // 10. The visits come in handle order.
  EXPECT_EQ(send(s, objmPtEnumSel, reinterpret_cast<intptr_t>(+collect), reinterpret_cast<intptr_t>(&seen), 3), 10);
  EXPECT_EQ(seen, (std::vector<Pt>{handle(s, 0), handle(s, 4)}));
}

// ---- The drag ----------------------------------------------------------------------------

TEST_F(SplinePoints, DragsRefitThroughTheMovedHandlesAndSteerTheEnds) {
  const Pt g = {0.3, -0.2, 0.05};
  struct Row {
    const char* what;
    std::vector<int32_t> selected, locked;
    double startShift, endShift;  // of the second and second-to-last control points, in g
  } rows[] = {
      // Handle 1 is the second control point itself: the ratio of the
      // start's move it takes is 0, and the tangent point stays.
      {"only the start", {0}, {}, 0, 0},
      {"the start with its tangent handle", {0, 1}, {}, 1, 0},
      {"only the start tangent", {1}, {}, 1, 0},
      {"only the end", {6}, {}, 0, 0},
      {"the end with its tangent handle", {5, 6}, {}, 0, 1},
      {"a knot handle", {3}, {}, 0, 0},
      {"every handle", {0, 1, 2, 3, 4, 5, 6}, {}, 1, 1},
      {"a locked start", {0, 2}, {0}, 0, 0},
  };
  // Each row gets a fresh spline, since the states set by the row before would otherwise mix with
  // its own.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Spline* s = five(false);
    setStates(s, r.selected, r.locked);
    const std::vector<Pt> before = handles(s);
    // Two steps that add up to exactly g, so a drag that kept only the last step, or applied the
    // first one twice, would miss the expected positions.
    Spline* p = drag(s, {plus({0, 0, 0}, g, 0.25), plus({0, 0, 0}, g, 0.75)});
    ASSERT_NE(p, nullptr);
    // The message hands the new spline to its caller; the fixture takes it over here so that it is
    // released with the test.
    keep(&p->g);
    ASSERT_EQ(p->handleCount, 7);
    // A handle follows the drag if it is selected and not locked. In the last row handle 0 is
    // both, so it stays while handle 2 moves.
    auto moves = [&](int32_t i) {
      return std::count(r.selected.begin(), r.selected.end(), i) && !std::count(r.locked.begin(), r.locked.end(), i);
    };
    for (int32_t i : {0, 2, 3, 4, 6})
      expectAt(handle(p, i), plus(before[i], g, moves(i) ? 1 : 0), "knot handle " + std::to_string(i));
    expectAt(handle(p, 1), plus(before[1], g, r.startShift), "start tangent");
    expectAt(handle(p, 5), plus(before[5], g, r.endShift), "end tangent");
    // The refit is a new spline: the old one is untouched until the tool
    // replaces it; the new one has its handle states and flags.
    EXPECT_EQ(handles(s), before);
    EXPECT_EQ(s->editBlock, nullptr);
    for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(p->handles[i].state, s->handles[i].state) << i;
    // The mask includes kGobjSelected although it is not in the expected value: this also checks
    // that the refit is not selected as a whole.
    EXPECT_EQ(p->g.flags & (kGobjSelected | kGobjPtsSelected | kGobjCtlPtsShown), kGobjPtsSelected | kGobjCtlPtsShown);
    EXPECT_EQ(p->g.style, s->g.style);
  }
}

TEST_F(SplinePoints, ThePreviewAfterTheFirstMoveAlreadyHoldsIt) {
  Spline* s = five(false);
  setStates(s, {3}, {});
  const Pt h3 = handle(s, 3), g = {0.5, 0.25, 0};
  // A start away from the origin separates the two quantities: the handle must move by g alone,
  // while the current point must be start plus g, here (1.5, 2.25, 3).
  const double start[3] = {1, 2, 3};
  ASSERT_EQ(send(s, objmEditBegin, reinterpret_cast<intptr_t>(start)), -1);
  ASSERT_NE(splEditBlock(s), nullptr);
  ASSERT_EQ(send(s, objmPtMove, reinterpret_cast<intptr_t>(g.data())), 0);
  Spline* preview = splEditBlock(s)->preview;
  ASSERT_NE(preview, nullptr);
  // The preview's handles are built before they are read, because handle indexes the array
  // directly.
  MakeSplineControl(preview);
  expectAt(handle(preview, 3), plus(h3, g), "moved handle in the preview");
  expectAt({splEditBlock(s)->current[0], splEditBlock(s)->current[1], splEditBlock(s)->current[2]},
           {1.5, 2.25, 3}, "current point");
  GObj* slot = nullptr;
  ASSERT_EQ(send(s, objmEditEnd, reinterpret_cast<intptr_t>(&slot)), 0);
  ASSERT_NE(slot, nullptr);
  keep(slot);
}

TEST_F(SplinePoints, WholeSplinesAndStilledDragsLeaveTheSplineAlone) {
  Spline* s = five(false);
  s->g.flags |= kGobjSelected;
  const double start[3] = {0, 0, 0};
  // Answer 1, not -1, marks a spline selected as a whole. No handle drag is opened, and the end
  // that follows leaves the slot null.
  EXPECT_EQ(send(s, objmEditBegin, reinterpret_cast<intptr_t>(start)), 1);
  GObj* slot = nullptr;
  EXPECT_EQ(send(s, objmEditEnd, reinterpret_cast<intptr_t>(&slot)), 0);
  EXPECT_EQ(slot, nullptr);
  s->g.flags &= static_cast<uint16_t>(~kGobjSelected);
  setStates(s, {2}, {});
  // Begun and ended without a step: no replacement.
  EXPECT_EQ(send(s, objmEditBegin, reinterpret_cast<intptr_t>(start)), -1);
  EXPECT_EQ(send(s, objmEditEnd, reinterpret_cast<intptr_t>(&slot)), 0);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(s->editBlock, nullptr);
  // A move outside a drag does nothing.
  const double d[3] = {1, 0, 0};
  EXPECT_EQ(send(s, objmPtMove, reinterpret_cast<intptr_t>(d)), -1);
}

// Every preview is drawn once and taken away once, the first step taking
// the spline itself away: drawing the spline once more gives the store back.
TEST_F(SplinePoints, ExclusiveOrPreviewsGiveTheStoreBack) {
  gxtest::MemDc mem(160, 120);
  gxtest::PortOn port(mem.dc);
  const gxtest::StateKept kept;
  vwSetCurOut(const_cast<double*>(vwdraw_testing::kSceneXform));
  Spline* s = through({{1, 1, 0}, {4, 8, 0}, {7, 3, 0}, {10, 9, 0}, {13, 2, 0}}, false);
  setStates(s, {3}, {});
  // The spline must be on the bitmap before the drag begins, because the first step takes it away
  // by drawing it again in exclusive-or.
  objDraw(&s->g);
  const std::vector<uint32_t> before = gxtest::snapshot(mem);
  const double start[3] = {0, 0, 0};
  ASSERT_EQ(send(s, objmEditBegin, reinterpret_cast<intptr_t>(start)), -1);
  // The begin itself draws nothing; the first change to the bitmap comes with the first move.
  EXPECT_EQ(gxtest::snapshot(mem), before);
  for (const Pt& d : {Pt{0.5, 0, 0}, Pt{0.5, -1, 0}, Pt{0.25, -0.5, 0}}) {
    ASSERT_EQ(send(s, objmPtMove, reinterpret_cast<intptr_t>(d.data())), 0);
    EXPECT_NE(gxtest::snapshot(mem), before);
  }
  GObj* slot = nullptr;
  ASSERT_EQ(send(s, objmEditEnd, reinterpret_cast<intptr_t>(&slot)), 0);
  ASSERT_NE(slot, nullptr);
  keep(slot);
  // Ending the drag has removed the last preview, which leaves the spline itself missing. One
  // exclusive-or drawing puts back exactly its pixels, and copy mode is restored for whatever
  // draws next.
  gxMode(kGxXor);
  objDraw(&s->g);
  gxMode(kGxCopy);
  EXPECT_EQ(gxtest::snapshot(mem), before);
}

// ---- Removal ------------------------------------------------------------------------------

TEST_F(SplinePoints, RemovalKeepsFiveHandlesAndCarriesLocks) {
  // A spline has two handles more than points it was fitted through, so these four points give six
  // handles and the five below give seven. Six handles can lose just one before the limit of five
  // is reached, and in the first two rows that one is the inner handle 2, not the marked end.
  const std::vector<Px> four = {{40, 120}, {110, 50}, {180, 140}, {260, 80}};
  const std::vector<Px> fivePx = {{40, 120}, {90, 60}, {150, 140}, {210, 70}, {260, 110}};
  struct Row {
    const char* what;
    std::vector<Px> pts;
    std::vector<int32_t> locked;
    std::vector<intptr_t> marks;
    std::vector<int32_t> gone;  // knot handles that go
    int32_t newLocked;          // the new index of the lock, or -1
  } rows[] = {
      {"three of six, the start among them", four, {}, {0, 2, 3}, {2}, -1},
      {"three of six, the end among them", four, {}, {2, 3, 5}, {2}, -1},
      {"the neighbour of a lock", fivePx, {3}, {2}, {2}, 2},
      {"before and after a lock", fivePx, {3}, {2, 4}, {2, 4}, 2},
      {"the start beside a lock", fivePx, {2}, {0}, {0}, 0},
      {"the end beside a lock", fivePx, {4}, {6}, {6}, 5},
      {"tangent handles only", fivePx, {}, {1, 5}, {}, -1},
      {"a locked handle", fivePx, {3}, {3}, {}, -1},
      {"outside the handles", fivePx, {}, {-1, 7, 1000}, {}, -1},
      {"the same handle twice", fivePx, {}, {4, 4, 4}, {4}, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Spline* s = throughPixels(r.pts, true);
    setStates(s, {}, r.locked);
    const std::vector<Pt> before = handles(s);
    const auto n = static_cast<int32_t>(before.size());
    // The new lock index follows from the knots that stay. With 3 locked and 2 and 4 gone, knots
    // 0, 3 and 6 remain; a tangent handle comes after the first of them, so old 3 becomes 2. With
    // 4 locked and the end 6 gone, 4 becomes the end of six handles, index 5.
    Spline* out = removeHandles(s, r.marks);
    ASSERT_NE(out, nullptr);
    if (r.gone.empty()) {
      EXPECT_EQ(out, s) << "nothing went: the spline stays";
    } else {
      ASSERT_NE(out, s);
      std::vector<Pt> want;
      for (int32_t i = 0; i < n; ++i)
        if (i != 1 && i != n - 2 && !std::count(r.gone.begin(), r.gone.end(), i)) want.push_back(before[i]);
      const std::vector<Pt> got = knotHandles(out);
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i) expectAt(got[i], want[i], "remaining handle " + std::to_string(i));
      for (int32_t i = 0; i < out->handleCount; ++i)
        EXPECT_EQ((out->handles[i].state & kSplHandleLock) != 0, i == r.newLocked) << i;
      EXPECT_EQ((out->splineFlags & kSplHandleLocked) != 0, r.newLocked >= 0);
      if (r.newLocked >= 0) expectAt(handle(out, r.newLocked), before[r.locked[0]], "the locked point");
      EXPECT_FALSE(out->g.flags & kGobjSelected) << "the old one was not selected as a whole";
    }
    run("/obj null store");
    // storedSplines returns a finished list, so deleting does not disturb a walk through the
    // sieve. The model must be empty for the next row, since removeHandles expects a single stored
    // spline.
    for (Spline* left : storedSplines()) objDelete(&left->g, 0);
  }
}

TEST_F(SplinePoints, RemovalChecksAndBlocks) {
  // Three points give five handles, the fewest a removal leaves, so the check refuses with 1.
  Spline* four = throughPixels({{40, 120}, {110, 50}, {180, 140}}, false);
  EXPECT_EQ(four->handleCount, 5);
  EXPECT_EQ(send(four, objmPtDelCheck), 1);
  Spline* s = five(false);
  EXPECT_EQ(send(s, objmPtDelCheck), 0);
  // Marks and the apply without a begin do nothing.
  EXPECT_EQ(send(s, objmPtDelMark, 0, 0, 2), 0);
  EXPECT_EQ(send(s, objmPtDelApply), -1);
  // No slot: only the block.
  EXPECT_EQ(send(s, objmPtDelBegin), 0);
  ASSERT_NE(splRemoveBlock(s), nullptr);
  // The marks run through 0 to 6 again and again. Leaving out the tangent handles 1 and 5 and all
  // repeats, five notes remain: 0, 2, 3, 4 and 6.
  for (int32_t i = 0; i < 150; ++i) send(s, objmPtDelMark, 0, 0, i % 7);
  EXPECT_EQ(splRemoveBlock(s)->count, 5) << "tangent handles and repeats are not noted";
  // No apply follows to end this removal, so its block is released by hand.
  splFreeWork(s);
}

// The start and end vectors of a removal come from the first and last spans
// that stay, at the span stride of the spline's order; runs of removed
// handles at either end stay inside the arrays.
TEST_F(SplinePoints, RemovingEndsOfAnyOrderStaysInsideTheArrays) {
  freeform_testing::Rng rng;
  auto polyline = [&](int32_t order, int32_t count, bool repeats) {
    freeform_testing::Arrays a;
    if (repeats) {
      a = rng.spline(order, count - order + 1, false);
    } else {
      a.order = order;
      a.count = count;
      // Makes a clamped knot row, with the first and the last value repeated order times. For
      // order 3 and 9 points it is 0 0 0 1 2 3 4 5 6 7 7 7, which is order + count = 12 knots.
      for (int32_t i = 0; i < order + count; ++i) a.knots.push_back(std::clamp(i - order + 1, 0, count - order + 1));
      for (int32_t i = 0; i < count; ++i) {
        a.x.push_back(0.4 * i);
        a.y.push_back(std::sin(i * 0.7) * 0.8);
        a.z.push_back(0);
      }
    }
    return a;
  };
  struct Row {
    const char* what;
    int32_t order, count;
    bool repeats;
  } rows[] = {
      {"order 2 of 20 handles", 2, 18, false},
      {"order 5", 5, 12, false},
      {"order 5 with repeated knots", 5, 14, true},
      {"order 3", 3, 9, false},
  };
  for (const Row& r : rows)
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(std::string(r.what) + (pass ? ", runs at both ends" : ", both ends"));
      Spline* s = place(polyline(r.order, r.count, r.repeats).make(), true);
      ASSERT_NE(s, nullptr);
      const std::vector<Pt> before = handles(s);
      // Without the two ends the refit starts along the second span and
      // ends along the second-to-last: their inner control points.
      const int32_t k = r.order, last = s->pointCount - 1;
      // Taken before the removal, because s may be gone afterwards. For order 3 with 9 points
      // these are control points 3 and 5, the latter from 8 - 3.
      const Pt j = {s->xRow[k], s->yRow[k], s->zRow[k]};
      const Pt q = {s->xRow[last - k], s->yRow[last - k], s->zRow[last - k]};
      const auto n = static_cast<intptr_t>(before.size());
      std::vector<intptr_t> marks = {0, n - 1};
      // Marks the ends together with the two knot handles next to each, stepping over the tangent
      // handles 1 and n - 2. With 20 handles that is 0, 2, 3, 16, 17 and 19.
      if (pass) marks = {0, 2, 3, n - 4, n - 3, n - 1};
      Spline* out = removeHandles(s, marks);
      ASSERT_NE(out, nullptr);
      ASSERT_NE(out, s);
      // The expected vectors hold only when nothing but the two ends goes and each inner knot is
      // single. In the other cases a different span comes first, so only the remaining points are
      // checked.
      if (!pass && !r.repeats) {
        expectAt(handle(out, 1), j, "start vector");
        expectAt(handle(out, out->handleCount - 2), q, "end vector");
      }
      // Every remaining knot handle lies on the refit.
      const std::vector<Pt> got = knotHandles(out);
      for (intptr_t i = 0; i < n; ++i) {
        if (i == 1 || i == n - 2 || std::count(marks.begin(), marks.end(), i)) continue;
        // Searches by position instead of by index, since the removal shifts the indexes and the
        // refit may still have marked handles that the limit of five kept.
        const bool on = std::any_of(got.begin(), got.end(), [&](const Pt& q) {
          return std::fabs(q[0] - before[i][0]) < kExact && std::fabs(q[1] - before[i][1]) < kExact &&
                 std::fabs(q[2] - before[i][2]) < kExact;
        });
        EXPECT_TRUE(on) << "handle " << i;
      }
      run("/obj null store");
      for (Spline* left : storedSplines()) objDelete(&left->g, 0);
    }
}

// ---- Through the point tools -----------------------------------------------------------

TEST_F(SplinePoints, APointMoveOfAKnotHandleRefitsAndUndoes) {
  undoOn("splpoint-undo");
  Spline* s = five(true);
  const std::vector<Pt> before = handles(s);
  const Px at = pixel(before[3]);
  const double click[2] = {static_cast<double>(at[0]), static_cast<double>(at[1])};
  // The hit within 8 pixels also selects the handle, which the next line confirms; the point move
  // then acts on that selection.
  ASSERT_TRUE(ptPointHit(click, 8, 0));
  ASSERT_EQ(s->handles[3].state, kSplHandleSelected);
  // Keeps the old spline readable after the move replaces it: its flags and handles are examined
  // below, and the undo must bring back this very object.
  objRef(&s->g);
  ASSERT_EQ(run("aUndoStart"), 0);
  // Pointer positions for the tool to read while it runs; they have to be queued before aPointMove
  // is started.
  queue({{at[0] + 10, at[1]}, {at[0] + 20, at[1]}, {at[0] + 30, at[1]}, {at[0] + 40, at[1]}});
  ASSERT_EQ(run("[" + std::to_string(at[0]) + " " + std::to_string(at[1]) + "] false aPointMove"), 0);
  const Pt g = hookVector();
  // This is only a rough check, as the world distance depends on rounding to pixels. The exact
  // comparisons below use g, the vector the tool itself reported.
  EXPECT_NEAR(g[0], world({at[0] + 40, at[1]})[0] - world(at)[0], 0.05) << "about 40 pixels";
  const std::vector<Spline*> now = storedSplines();
  ASSERT_EQ(now.size(), 1u) << "no preview is left in the drawing";
  Spline* p = now[0];
  ASSERT_NE(p, s);
  EXPECT_FALSE(s->g.flags & kGobjInSieve);
  const std::vector<Pt> after = handles(p);
  ASSERT_EQ(after.size(), before.size());
  for (int32_t i : {0, 2, 3, 4, 6}) expectAt(after[i], plus(before[i], g, i == 3 ? 1 : 0), std::to_string(i));
  EXPECT_EQ(p->handles[3].state, kSplHandleSelected);
  ASSERT_EQ(run("aUndoStart aUndo"), 0);
  EXPECT_TRUE(s->g.flags & kGobjInSieve);
  const std::vector<Spline*> undone = storedSplines();
  EXPECT_EQ(undone, std::vector<Spline*>{s});
  EXPECT_EQ(handles(s), before);
  objDeRefT(&s);
  undoOff();
}

// A copying drag keeps the spline and adds the refit of its copy; the
// handle's selection goes with the copy.
TEST_F(SplinePoints, ACopyingPointMoveAddsTheRefit) {
  Spline* s = five(true);
  const std::vector<Pt> before = handles(s);
  const Px at = pixel(before[2]);
  const double click[2] = {static_cast<double>(at[0]), static_cast<double>(at[1])};
  ASSERT_TRUE(ptPointHit(click, 8, 0));
  queue({{at[0] + 10, at[1] + 10}, {at[0] + 20, at[1] + 20}, {at[0] + 30, at[1] + 25}});
  ASSERT_EQ(run("[" + std::to_string(at[0]) + " " + std::to_string(at[1]) + "] true aPointMove"), 0);
  const Pt g = hookVector();
  std::vector<Spline*> now = storedSplines();
  ASSERT_EQ(now.size(), 2u);
  EXPECT_TRUE(std::count(now.begin(), now.end(), s));
  // The order of enumeration is not relied on: the copy is whichever of the two is not s.
  Spline* p = now[0] == s ? now[1] : now[0];
  EXPECT_EQ(handles(s), before);
  EXPECT_FALSE(s->g.flags & kGobjPtsSelected);
  const std::vector<Pt> after = handles(p);
  ASSERT_EQ(after.size(), before.size());
  for (int32_t i : {0, 2, 3, 4, 6}) expectAt(after[i], plus(before[i], g, i == 2 ? 1 : 0), std::to_string(i));
  EXPECT_EQ(p->handles[2].state, kSplHandleSelected);
}

TEST_F(SplinePoints, ATwoPointSplineDraggedByAnEndStaysStraight) {
  const Pt a = world({60, 150}), b = world({200, 60});
  Spline* s = nullptr;
  ASSERT_EQ(splMakeSegment(&s, a.data(), b.data(), false), 0);
  place(s, true);
  // Two end points and two tangent handles, so the dragged end is handle 3.
  ASSERT_EQ(s->handleCount, 4);
  const Px at = pixel(b);
  const double click[2] = {static_cast<double>(at[0]), static_cast<double>(at[1])};
  ASSERT_TRUE(ptPointHit(click, 8, 0));
  queue({{at[0] + 10, at[1] + 5}, {at[0] + 25, at[1] + 12}, {at[0] + 40, at[1] + 20}});
  ASSERT_EQ(run("[" + std::to_string(at[0]) + " " + std::to_string(at[1]) + "] false aPointMove"), 0);
  const Pt g = hookVector();
  // Here the object is the same after the drag, so s stays valid and needs no extra reference,
  // unlike in a refit that replaces the spline.
  EXPECT_EQ(storedSplines(), std::vector<Spline*>{s}) << "rebuilt in place";
  EXPECT_EQ(s->order, 2);
  EXPECT_EQ(s->pointCount, 2);
  EXPECT_FALSE(s->splineFlags & kSplTwoHandle);
  const std::vector<Pt> h = handles(s);
  expectAt(h[0], a, "start");
  expectAt(h[3], plus(b, g), "end");
  // The mask limits the check to the selection bit and leaves other state bits open.
  EXPECT_EQ(s->handles[3].state & kSplHandleSelected, kSplHandleSelected);
}

TEST_F(SplinePoints, APtRemoveBoxTakesTheKnotHandlesInside) {
  Spline* s = five(true);
  const std::vector<Pt> before = handles(s);
  auto boxAround = [&](std::vector<int32_t> which) {
    // Starts inside out, so the first handle sets all four sides. Each side then lies 4 pixels
    // outside the outermost handle.
    double b[4] = {1e9, 1e9, -1e9, -1e9};
    for (int32_t i : which) {
      const Px p = pixel(before[i]);
      b[0] = std::min(b[0], p[0] - 4.0), b[1] = std::min(b[1], p[1] - 4.0);
      b[2] = std::max(b[2], p[0] + 4.0), b[3] = std::max(b[3], p[1] + 4.0);
    }
    // Nothing else lies inside.
    for (size_t i = 0; i < before.size(); ++i) {
      const Px p = pixel(before[i]);
      const bool inside = p[0] > b[0] && p[0] < b[2] && p[1] > b[1] && p[1] < b[3];
      // Guards the test's own layout: if the points in five were changed and another handle fell
      // into the box, this would fail here and not as a puzzling removal result.
      EXPECT_EQ(inside, std::count(which.begin(), which.end(), static_cast<int32_t>(i)) > 0) << i;
    }
    return "aSelected [" + std::to_string(b[0]) + " " + std::to_string(b[1]) + " " + std::to_string(b[2]) + " " +
           std::to_string(b[3]) + "] 8 1 aPtRemove";
  };
  ASSERT_EQ(run(boxAround({1})), 0);
  EXPECT_EQ(storedSplines(), std::vector<Spline*>{s}) << "a tangent handle is not removed";
  // Both inner handles can go: seven less two leaves five, just at the limit. Knots 0, 2 and 6
  // remain.
  ASSERT_EQ(run(boxAround({3, 4})), 0);
  const std::vector<Spline*> now = storedSplines();
  ASSERT_EQ(now.size(), 1u);
  ASSERT_NE(now[0], s);
  const std::vector<Pt> got = knotHandles(now[0]);
  const std::vector<Pt> want = {before[0], before[2], before[6]};
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) expectAt(got[i], want[i], std::to_string(i));
}

}  // namespace
