// The plug-ins' frame mapping: a million points through one cached
// factorization, beside GSL's LU solve of the same factorized matrix in the
// same run. Goal: at least twice GSL's speed.
#include <benchmark/benchmark.h>
#include <gsl/gsl_linalg.h>

#include <vector>

#include "hostlink/transform.h"

namespace {

constexpr int kPoints = 1000000;

// Row-major, as gsl_matrix_view_array reads it below: the translation (1.5, -2, 0.25) sits at
// indexes 3, 7 and 11.
const double kFrame[16] = {0.8, -0.6, 0.1, 1.5, 0.6, 0.8, -0.2, -2, 0.05, 0.3, 1.1, 0.25, 0, 0, 0, 1};

std::vector<double> points() {
  std::vector<double> p(3 * kPoints);
  // Values run from -11.0 to 24.52 (96 * 0.37 - 11.0). As 97 is not a multiple of 3, 97 different
  // points pass before the first one repeats.
  for (int i = 0; i < 3 * kPoints; ++i) p[i] = (i % 97) * 0.37 - 11.0;
  return p;
}

void BM_FrameTransformPoint(benchmark::State& state) {
  const std::vector<double> in = points();
  double out[3];
  CTransform t;
  for (int i = 0; i < 16; ++i) t.m[i] = kFrame[i];
  t.SetTranslation(kFrame[3], kFrame[7], kFrame[11]);
  t.TransformPoint(in.data(), out);  // factorized once, before the timing
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) {
      t.TransformPoint(&in[3 * i], out);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_FrameTransformPoint)->Unit(benchmark::kMillisecond);

void BM_GslLuSolve(benchmark::State& state) {
  const std::vector<double> in = points();
  double a[16];
  // gsl_linalg_LU_decomp overwrites its matrix with the factors, so it gets a copy of the constant
  // frame. It runs before the timed loop, which then holds only the substitutions.
  for (int i = 0; i < 16; ++i) a[i] = kFrame[i];
  gsl_matrix_view A = gsl_matrix_view_array(a, 4, 4);
  gsl_permutation* perm = gsl_permutation_alloc(4);
  int sign;
  gsl_linalg_LU_decomp(&A.matrix, perm, &sign);
  double b[4], x[4];
  // The views alias b and x: numbers written to b are what the solver reads, with no copying.
  gsl_vector_view B = gsl_vector_view_array(b, 4);
  gsl_vector_view X = gsl_vector_view_array(x, 4);
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) {
      // The fourth coordinate 1 brings the translation in; the last row, 0 0 0 1, then makes x[3]
      // 1.
      b[0] = in[3 * i], b[1] = in[3 * i + 1], b[2] = in[3 * i + 2], b[3] = 1;
      gsl_linalg_LU_solve(&A.matrix, perm, &B.vector, &X.vector);
      benchmark::DoNotOptimize(x);
    }
  }
  gsl_permutation_free(perm);
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_GslLuSolve)->Unit(benchmark::kMillisecond);

}  // namespace
