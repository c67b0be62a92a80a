// The inner-loop forms must not allocate: they run hundreds of times per
// redraw.
#include <gtest/gtest.h>

#include "model/ctm.h"
#include "model/plane.h"

#include "tests/alloc_count.h"

namespace {

using alloc_count::countAllocations;

// Each call writes into storage declared before the count starts, so any block counted comes from
// the functions themselves.
TEST(VectAllocation, ThreeDimensionalFormsAllocateNothing) {
#ifndef KX_COUNT_ALLOCS
  // GTEST_SKIP returns from the test, so without KX_COUNT_ALLOCS the body below still compiles but
  // does not run.
  GTEST_SKIP() << "allocation counting needs the sanitizer build";
#endif
  const Xform4 m = {0, -2, 0, 1, 2, 0, 0, -3, 0, 0, 2, 0.5, 0, 0, 0, 1};
  Vect3 a = {1, 2, 3}, b = {-4, 0.5, 2}, c, lo = {0, 0, 0}, hi = {0, 0, 0};
  Xform4 x, inv;
  double t = 0, d = 0;
  int32_t ip[3];
  // Only the lambda is measured. The expectation stays outside it, so gtest's own allocations
  // cannot reach n.
  const long n = countAllocations([&] {
    vectAdd3(a, b, c);
    vectSub3(a, b, c);
    vectCross(a, b, c);
    vectExtrapolate3(0.5, a, b, c);
    vectExpand3(a, lo, hi);
    vectNorm3(c, c);
    vectNorm3Scale(2, a, c);
    d = vectDot3(a, b) + vectDistSq3(a, b) + PtDistance3(a, b) + vectMag3(a);
    vectXform3(a, m, c);
    vectXform0(a, m, c);
    aPtTransform(3, a, m, c);
    vectXformToInt(3, a, m, ip);
    xformMult(4, m, m, x);
    xformMultT(4, m, m, x);
    xformInvert(4, m, inv, 0);
    uCosSin(0.3, &t, &d);
  });
  EXPECT_EQ(n, 0);
}

TEST(VectAllocation, PlanesLinesAndTheStackAllocateNothing) {
#ifndef KX_COUNT_ALLOCS
  GTEST_SKIP() << "allocation counting needs the sanitizer build";
#endif
  // ctmInit and ctmClose sit outside the counted lambda, so blocks taken for setting up or closing
  // the stack are not held against the inner-loop calls.
  ctmInit();
  const Vect3 a = {1, 2, 3}, da = {1, 0, 0}, b = {0, 5, 1}, db = {0, 1, 1};
  PlaneEq pl, pl2 = {0, 1, 0, -2}, pl3 = {0, 0, 1, 1};
  Vect3 out, out2;
  Xform4 m;
  double t, t2, d;
  const long n = countAllocations([&] {
    planeFrom3Pt(a, b, da, pl);
    planeIntersect3(pl, pl2, pl3, out);
    wpLineToPlane(da, a, pl, out);
    geomLinePtDist(3, a, b, da, 0, &t, &d, out);
    geomLineLineClosest(a, da, b, db, 1e-6, 0, &t, out, &t2, out2);
    geomSegSegIntersect(a, da, b, db, &t, out, &t2, out2);
    geomCircleCircle2(a, 2, b, 4, out, out2);
    // The push and pop, and the keep start and end, are balanced inside the lambda, so ctmClose
    // finds the stack at its base level.
    ctmPush();
    ctmRotate(0.1);
    ctmConcatT(ctmCurOut());
    ctmTranslate(a);
    ctmInverse(m);
    ctmKeep(1);
    ctmKeep(-1);
    ctmPop();
  });
  ctmClose();
  EXPECT_EQ(n, 0);
}

TEST(VectAllocation, OnlyLargeInversionsUseTheHeap) {
#ifndef KX_COUNT_ALLOCS
  GTEST_SKIP() << "allocation counting needs the sanitizer build";
#endif
  // Shows the counter sees the allocator's own blocks.
  double m5[25], m4[16], inv[25];
  xformIdentN(5, m5);
  xformIdentN(4, m4);
  // A count above zero here gives meaning to the zeros expected elsewhere: a counter that missed
  // the allocator would report 0 for order 5 too.
  EXPECT_GT(countAllocations([&] { xformInvert(5, m5, inv, 0); }), 0);
  EXPECT_EQ(countAllocations([&] { xformInvert(4, m4, inv, 0); }), 0);
}

}  // namespace
