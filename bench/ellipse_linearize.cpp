// Ellipses as chords: ellipseLinearize of 10^5 random elliptic arcs at
// tolerance 0.001 against cairo's flattened path of the same arcs (the unit
// circle's arc under the same affine frame, cairo_copy_path_flat) at the same
// tolerance, in turn in each iteration. Counters: time ÷ cairo's, and line
// segments ÷ cairo's (ours take at most 100 steps a turn). Our points go
// through the output transform as any caller's do.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/bench_util.h"
#include "classes/ellipse.h"
#include "model/ctm.h"
#include "model/vect.h"

namespace {

constexpr int kEllipses = 100000;
constexpr double kTol = 0.001;
constexpr double kTwoPi = 6.283185307179586476925286766559;

std::vector<EllipseObj>& ellipses() {
  static std::vector<EllipseObj> all = [] {
    ctmInit();
    std::mt19937_64 rng(75);
    std::uniform_real_distribution<double> pos(-500, 500), axis(-100, 100), turn(0, 1), sweep(0.001, 1);
    std::vector<EllipseObj> out(kEllipses);
    for (EllipseObj& e : out) {
      const double a[3] = {axis(rng), axis(rng), 0}, b[3] = {axis(rng), axis(rng), 0}, c[3] = {pos(rng), pos(rng), 0};
      ellipseSetAxes(&e, a, b, c);
      e.t0 = kTwoPi * turn(rng);
      e.t1 = e.t0 + kTwoPi * sweep(rng);
    }
    return out;
  }();
  return all;
}

struct Sink {
  int64_t segments = 0;
  double sum = 0;
};

int sinkMove(const double* p, void* data) {
  double q[3];
  vectXform3(p, ctmCurOut(), q);
  static_cast<Sink*>(data)->sum += q[0] + q[1];
  return 0;
}
int sinkLine(const double* p, void* data) {
  auto* s = static_cast<Sink*>(data);
  double q[3];
  vectXform3(p, ctmCurOut(), q);
  s->sum += q[0] + q[1];
  ++s->segments;
  return 0;
}

void BM_EllipseLinearizeVsCairo(benchmark::State& state) {
  std::vector<EllipseObj>& all = ellipses();
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 16, 16);
  cairo_t* cr = cairo_create(surf);
  cairo_set_tolerance(cr, kTol);
  Sink ours, theirs;
  benchRatio(
      state, "time/cairo",
      [&] {
        for (EllipseObj& e : all) ellipseLinearize(&e, kTol, sinkMove, sinkLine, &ours);
      },
      [&] {
        for (const EllipseObj& e : all) {
          cairo_new_path(cr);
          cairo_save(cr);
          cairo_matrix_t m;
          cairo_matrix_init(&m, e.frame[0][0], e.frame[1][0], e.frame[0][1], e.frame[1][1], e.frame[0][2],
                            e.frame[1][2]);
          cairo_transform(cr, &m);
          cairo_arc(cr, 0, 0, 1, e.t0, e.t1);
          cairo_restore(cr);
          cairo_path_t* flat = cairo_copy_path_flat(cr);
          for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
            theirs.sum += static_cast<int>(flat->data[i].header.type);
            if (flat->data[i].header.type == CAIRO_PATH_LINE_TO) ++theirs.segments;
          }
          cairo_path_destroy(flat);
        }
      },
      [] {});
  benchmark::DoNotOptimize(ours.sum + theirs.sum);
  state.counters["segments/cairo"] =
      theirs.segments ? static_cast<double>(ours.segments) / static_cast<double>(theirs.segments) : 0;
  state.counters["segments/ellipse"] = static_cast<double>(ours.segments) / (kEllipses * state.iterations());
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
}
BENCHMARK(BM_EllipseLinearizeVsCairo)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
