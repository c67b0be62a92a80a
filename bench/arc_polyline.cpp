// Arcs as chords: arcPolyline of 10^5 random arcs at tolerance 0.001 against
// cairo's flattened arcs (cairo_arc, cairo_copy_path_flat) at the same
// tolerance, in turn in each iteration. Counters: time ÷ cairo's, and line
// segments ÷ cairo's. Our points go through the output transform as any
// caller's do.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <random>
#include <vector>

#include "base/alloc.h"
#include "bench/bench_util.h"
#include "classes/arcgeom.h"
#include "model/ctm.h"
#include "model/vect.h"
#include "model/vertex.h"

namespace {

constexpr int kArcs = 100000;
constexpr double kTol = 0.001;
constexpr double kPi = 3.14159265358979323846;

struct Plain {
  double cx, cy, r, a0, sweep;  // turns
};

// Holds each arc twice, as plain numbers for cairo and as an ArcObj for arcPolyline, so that both
// sides flatten the same geometry.
struct Arcs {
  std::vector<Plain> plain;
  std::vector<ArcObj> objs;
  Arcs() {
    ctmInit();
    vertexTableInit();
    // The fixed seed repeats the same arcs on each run, so results of separate runs can be
    // compared.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> pos(-500, 500), radius(0.05, 200), turn(0, 1), sweep(0.001, 1);
    objs.resize(kArcs);
    for (int i = 0; i < kArcs; ++i) {
      // Braces evaluate the draws from left to right, which keeps their sequence fixed.
      Plain p{pos(rng), pos(rng), radius(rng), turn(rng), sweep(rng)};
      plain.push_back(p);
      ArcObj& a = objs[static_cast<size_t>(i)];
      double c[3] = {p.cx, p.cy, 0}, s[3], e[3], n[3] = {0, 0, 1};
      // Turns become radians here: a0 = 0.25 puts the start at (cx, cy + r).
      s[0] = p.cx + p.r * std::cos(2 * kPi * p.a0), s[1] = p.cy + p.r * std::sin(2 * kPi * p.a0), s[2] = 0;
      e[0] = p.cx + p.r * std::cos(2 * kPi * (p.a0 + p.sweep));
      e[1] = p.cy + p.r * std::sin(2 * kPi * (p.a0 + p.sweep)), e[2] = 0;
      vertexSet(c, &a.centre);
      vertexSet(s, &a.start);
      vertexSet(e, &a.end);
      arcSetNormal(&a, n);
      // Runs last, once the three points and the normal are set.
      arcRecompute(&a);
    }
  }
};

const Arcs& arcs() {
  static Arcs a;
  return a;
}

struct Sink {
  int64_t segments = 0;
  double sum = 0;
};

// A move starts a polyline and adds no segment, just as only CAIRO_PATH_LINE_TO counts on cairo's
// side.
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

void BM_ArcPolylineVsCairo(benchmark::State& state) {
  // Fetched before the timed work, so building the arcs is not measured. The cast is valid because
  // the static object itself is not const.
  auto& all = const_cast<Arcs&>(arcs());
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 16, 16);
  cairo_t* cr = cairo_create(surf);
  cairo_set_tolerance(cr, kTol);
  Sink ours, theirs;
  benchRatio(
      state, "time/cairo",
      [&] {
        for (ArcObj& a : all.objs) arcPolyline(&a, kTol, sinkMove, sinkLine, &ours);
      },
      [&] {
        for (const Plain& p : all.plain) {
          // Without a fresh path, each arc would be joined to the earlier ones and flattened again
          // with them.
          cairo_new_path(cr);
          cairo_arc(cr, p.cx, p.cy, p.r, 2 * kPi * p.a0, 2 * kPi * (p.a0 + p.sweep));
          cairo_path_t* flat = cairo_copy_path_flat(cr);
          // The length covers the header and its points, so the step lands on the next header: 2
          // for a line.
          for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
            theirs.sum += static_cast<int>(flat->data[i].header.type);
            if (flat->data[i].header.type == CAIRO_PATH_LINE_TO) ++theirs.segments;
          }
          cairo_path_destroy(flat);
        }
      },
      [] {});
  benchmark::DoNotOptimize(ours.sum + theirs.sum);
  // Both counts run over all iterations, so their ratio needs no iteration count; segments/arc
  // does, dividing by 300000 after 3 iterations.
  state.counters["segments/cairo"] =
      theirs.segments ? static_cast<double>(ours.segments) / static_cast<double>(theirs.segments) : 0;
  state.counters["segments/arc"] = static_cast<double>(ours.segments) / (kArcs * state.iterations());
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
}
BENCHMARK(BM_ArcPolylineVsCairo)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
