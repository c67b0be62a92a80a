// Hot paths of the vector library: a 4x4 product, a point transform and a
// three-plane solve, each reported per call.
#include <benchmark/benchmark.h>

#include "model/plane.h"
#include "model/vect.h"

namespace {

// Read in rows of four, the upper 2 x 2 block is a pure rotation (0.8² + 0.6² = 1). A point sent
// through it again and again keeps x and y bounded, and z grows by 0.25 a call.
const Xform4 kA = {0.8, -0.6, 0, 1.5, 0.6, 0.8, 0, -2, 0, 0, 1, 0.25, 0, 0, 0, 1};
const Xform4 kB = {2, 0, 0, 3, 0, 2, 0, 4, 0, 0, 2, 5, 0, 0, 0, 1};

void BM_XformMult4(benchmark::State& state) {
  Xform4 c;
  for (auto _ : state) {
    xformMult(4, kA, kB, c);
    benchmark::DoNotOptimize(c);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_XformMult4);

void BM_VectXform3(benchmark::State& state) {
  Vect3 p = {1.25, -3.5, 0.75};
  for (auto _ : state) {
    // The result goes back into p, so each call depends on the one before and the work cannot be
    // moved out of the loop.
    vectXform3(p, kA, p);
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_VectXform3);

void BM_AptTransform2D(benchmark::State& state) {
  const double p[2] = {1.25, -3.5};
  double out[2];
  for (auto _ : state) {
    aPtTransform(0x202, p, kA, out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AptTransform2D);

void BM_SolveLinear3(benchmark::State& state) {
  const double planes[3][4] = {{1, 2, -1, 4}, {0.5, -1, 3, -2}, {2, 0.25, 1, 1}};
  for (auto _ : state) {
    double r[3][4];
    // The solver gets writable rows, so every iteration starts from a fresh copy. Copying the
    // twelve doubles is part of the measured time.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j) r[i][j] = planes[i][j];
    double* rows[3] = {r[0], r[1], r[2]};
    double x[3];
    benchmark::DoNotOptimize(geomSolveLinear(3, rows, x));
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_SolveLinear3);

void BM_XformInvert4(benchmark::State& state) {
  Xform4 inv;
  for (auto _ : state) {
    // Both the return value and the matrix are kept alive, so the inversion cannot be dropped as
    // unused.
    benchmark::DoNotOptimize(xformInvert(4, kA, inv, 0));
    benchmark::DoNotOptimize(inv);
  }
}
BENCHMARK(BM_XformInvert4);

}  // namespace
