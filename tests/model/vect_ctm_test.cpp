// The coordinate-system stack: push and pop, serials, concatenation order,
// the stack limit and the kept transform.
#include <gtest/gtest.h>

#include <vector>

#include "model/ctm.h"

namespace {

using Mat = std::vector<double>;

Mat cur() { return Mat(ctmCurOut(), ctmCurOut() + 16); }
Mat kept() { return Mat(ctmGetKept(), ctmGetKept() + 16); }

Mat ident() {
  Mat m(16);
  xformIdentN(4, m.data());
  return m;
}

Mat translation(double x, double y, double z) { return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1}; }

// A scaled quarter turn with a move: exact in binary, and not commuting with
// translations.
const Mat kPlacement = {0, -2, 0, 1, 2, 0, 0, -3, 0, 0, 2, 0.5, 0, 0, 0, 1};

// p mapped by the current transform.
Mat mapped(double x, double y, double z) {
  const Vect3 p = {x, y, z};
  Vect3 q;
  vectXform3(p, ctmCurOut(), q);
  return Mat(q, q + 3);
}

std::vector<double*> sinkCalls;
void recordSink(double* m) { sinkCalls.push_back(m); }

class Ctm : public ::testing::Test {
 protected:
  void SetUp() override { ctmInit(); }
  void TearDown() override {
    ctmSetOutSink(nullptr);
    ctmClose();
  }
};

TEST_F(Ctm, StartsAtIdentityWithSerialOne) {
  EXPECT_EQ(cur(), ident());
  EXPECT_EQ(ctmGetSerial(), 1u);
}

TEST_F(Ctm, PushCopiesAndPopRestoresTransformAndSerial) {
  ctmSet(kPlacement.data(), 0);
  double* outer = ctmCurOut();
  const uint32_t outerSerial = ctmGetSerial();
  ctmPush();
  EXPECT_NE(ctmCurOut(), outer);
  EXPECT_EQ(cur(), kPlacement);
  EXPECT_GT(ctmGetSerial(), outerSerial) << "a push always takes a new serial";
  ctmConcatT(translation(1, 2, 3).data());
  ctmRotate(0.125);
  ctmPop();
  EXPECT_EQ(ctmCurOut(), outer);
  EXPECT_EQ(cur(), kPlacement);
  EXPECT_EQ(ctmGetSerial(), outerSerial);
}

TEST_F(Ctm, FifteenPushesFitAndTheSixteenthChangesNothing) {
  std::vector<double*> levels{ctmCurOut()};
  for (int i = 0; i < kCtmFrames - 1; ++i) {
    ctmPush();
    ctmTranslate(Mat{1, 0, 0}.data());
    levels.push_back(ctmCurOut());
  }
  const Mat top = cur();
  const uint32_t serial = ctmGetSerial();
  double* keptBefore = ctmGetKept();
  EXPECT_EQ(ctmPush(), keptBefore);
  EXPECT_EQ(ctmCurOut(), levels.back());
  EXPECT_EQ(ctmGetSerial(), serial);
  EXPECT_EQ(cur(), top);
  EXPECT_EQ(mapped(0, 0, 0), (Mat{15, 0, 0}));
  // Every frame still unwinds to the one below it.
  for (int i = kCtmFrames - 1; i > 0; --i) {
    EXPECT_EQ(ctmCurOut(), levels[i]);
    EXPECT_EQ(mapped(0, 0, 0), (Mat{double(i), 0, 0}));
    ctmPop();
  }
  EXPECT_EQ(cur(), ident());
  // Popping the base frame is refused: the base transform stays current.
  ctmPop();
  EXPECT_EQ(ctmCurOut(), levels[0]);
  EXPECT_EQ(cur(), ident());
}

TEST_F(Ctm, ConcatenationAppliesTheNewTransformFirst) {
  // Move the local system, then turn inside it: a point turns, then moves.
  ctmConcatT(translation(10, 0, 0).data());
  ctmRotate(0.25);
  EXPECT_EQ(mapped(1, 0, 0), (Mat{10, 1, 0}));
  ctmClear();
  // Turn first, then move within the turned system: the move turns too.
  ctmRotate(0.25);
  ctmConcatT(translation(10, 0, 0).data());
  EXPECT_EQ(mapped(1, 0, 0), (Mat{0, 11, 0}));
}

TEST_F(Ctm, ConcatForms) {
  // ctmConcat takes the transposed layout; ctmApply is the same entry.
  Mat t(16);
  xformTranspose(4, kPlacement.data(), t.data());
  ctmSet(kPlacement.data(), 0);
  ctmConcatT(kPlacement.data());
  const Mat viaT = cur();
  Mat sq(16);
  xformMult(4, kPlacement.data(), kPlacement.data(), sq.data());
  EXPECT_EQ(viaT, sq);
  for (void (*concat)(const double*) : {ctmConcat, ctmApply}) {
    ctmSet(kPlacement.data(), 0);
    concat(t.data());
    EXPECT_EQ(cur(), viaT);
  }
  // A translation concatenated or applied directly gives the same Cur.
  ctmSet(kPlacement.data(), 0);
  ctmConcatT(translation(0.5, -4, 2).data());
  const Mat concatenated = cur();
  ctmSet(kPlacement.data(), 0);
  const Vect3 move = {0.5, -4, 2};
  const uint32_t before = ctmGetSerial();
  const uint32_t after = ctmTranslate(move);
  EXPECT_EQ(after, ctmGetSerial());
  EXPECT_NE(after, before);
  EXPECT_EQ(cur(), concatenated);
}

TEST_F(Ctm, SerialsFromSetClearAndChanges) {
  const uint32_t s0 = ctmGetSerial();
  EXPECT_EQ(ctmSet(kPlacement.data(), 77), 77u);
  EXPECT_EQ(ctmGetSerial(), 77u);
  const uint32_t fresh = ctmSet(kPlacement.data(), 0);
  EXPECT_NE(fresh, 77u);
  EXPECT_GT(fresh, s0);
  const uint32_t cleared = ctmClear();
  EXPECT_GT(cleared, fresh);
  EXPECT_EQ(cur(), ident());
  ctmRotate(0.1);
  EXPECT_GT(ctmGetSerial(), cleared);
}

TEST_F(Ctm, InverseFollowsTheMatrixNotTheSerial) {
  ctmSet(translation(1, 2, 3).data(), 5);
  Mat inv(16);
  ctmInverse(inv.data());
  EXPECT_EQ(inv, translation(-1, -2, -3));
  ctmSet(kPlacement.data(), 5);  // same serial, other matrix
  EXPECT_EQ(ctmInverse(inv.data()), inv.data());
  Mat prod(16);
  xformMult(4, kPlacement.data(), inv.data(), prod.data());
  EXPECT_EQ(prod, ident());
}

TEST_F(Ctm, KeptTransformAccumulatesRespectingPushAndPop) {
  ctmSet(kPlacement.data(), 0);
  Mat start(16);
  ctmInverse(start.data());
  // While keeping, kept = (Cur at the start of keeping)⁻¹ · Cur at any level.
  auto expectKeptIsRelative = [&](const char* where) {
    Mat rel(16);
    xformMult(4, cur().data(), start.data(), rel.data());
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(kept()[i], rel[i], 1e-12) << where << " cell " << i;
  };
  ctmKeep(1);
  EXPECT_EQ(kept(), ident());
  ctmConcatT(translation(3, 0, 0).data());
  expectKeptIsRelative("after concat");
  const Mat levelOne = kept();
  ctmPush();
  expectKeptIsRelative("after push");
  ctmRotate(0.25);
  ctmConcatT(kPlacement.data());
  expectKeptIsRelative("inner level");
  ctmPop();
  EXPECT_EQ(kept(), levelOne);
  expectKeptIsRelative("after pop");
  // A plain move changes Cur only.
  ctmTranslate(Mat{1, 1, 1}.data());
  EXPECT_EQ(kept(), levelOne);
  ctmKeep(-1);
  EXPECT_EQ(cur(), kPlacement);
}

TEST_F(Ctm, NestedKeepStartsAfreshAndDoesNotResumeTheOuter) {
  ctmKeep(1);
  ctmConcatT(translation(1, 0, 0).data());
  double* outer = ctmGetKept();
  ctmKeep(1);
  EXPECT_EQ(kept(), ident()) << "the inner keep flattens from its own start";
  ctmConcatT(translation(0, 2, 0).data());
  EXPECT_EQ(kept(), translation(0, 2, 0));
  ctmKeep(-1);
  EXPECT_EQ(ctmGetKept(), outer);
  // Keeping is off now, even though the outer keep has not ended.
  ctmConcatT(translation(0, 0, 5).data());
  EXPECT_EQ(kept(), translation(1, 0, 0));
  EXPECT_EQ(mapped(0, 0, 0), (Mat{1, 0, 5}));
  ctmKeep(-1);
  EXPECT_EQ(cur(), ident());
}

TEST_F(Ctm, OutputSinkSeesEveryChangeOfCurrentMatrix) {
  sinkCalls.clear();
  ctmSetOutSink(recordSink);
  double* base = ctmCurOut();
  ctmPush();
  double* inner = ctmCurOut();
  ctmPop();
  ASSERT_EQ(sinkCalls.size(), 2u);
  EXPECT_EQ(sinkCalls[0], inner);
  EXPECT_EQ(sinkCalls[1], base);
}

}  // namespace
