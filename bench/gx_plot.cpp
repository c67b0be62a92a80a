// The drawing layer's plot pipeline against cairo (no antialiasing, width 1,
// the same geometry) into a 1920 x 1080 store: random segments; segments
// ending 10^12 pixels away with the coordinate limit at 1000 (cairo strokes
// their visible parts); elliptical arcs and cubics. The counters give device
// calls per far segment and line pieces per curve, cairo's from
// cairo_copy_path_flat at tolerance 0.1.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/src/gdi_entry.h"
#include "platform/win/gdi.h"
#include "gx/gx.h"
#include "gx/gxplot.h"

namespace {

// Times the same random geometry through the drawing layer and through cairo, in pairs of
// benchmarks. OurStore and CairoStore each hold a drawing target for the length of one benchmark,
// and the drawing helpers rely on OurStore's port being pushed while they run. Device calls and
// line pieces are counted in extra passes after the timed loop, so the counting does not weigh on
// the times.
constexpr int kW = 1920, kH = 1080, kSegments = 100000, kFar = 10000, kCurves = 10000;
constexpr double kPi = 3.14159265358979323846;

// The centre and the end points of the two axes, all as positions and not as offsets from the
// centre. Start and sweep are fractions of a full turn, and a negative sweep runs backwards.
struct Arc {
  double c[2], a[2], b[2], start, sweep;
};

struct Geometry {
  std::vector<double> segments;  // x0 y0 x1 y1
  std::vector<double> far;       // x0 y0 x1 y1, the second end 10^12 away
  std::vector<Arc> arcs;
  std::vector<double> cubics;  // 4 points
  Geometry() {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> x(0, kW - 1), y(0, kH - 1), angle(0, 2 * kPi), r(20, 300), turn(-1, 1);
    // A braced list is evaluated from left to right, so the seed fixes which draw becomes which
    // coordinate.
    for (int i = 0; i < kSegments; ++i) segments.insert(segments.end(), {x(rng), y(rng), x(rng), y(rng)});
    for (int i = 0; i < kFar; ++i) {
      // The near end is scaled into the 1000 by 1000 limit: a draw of 960, 540 becomes 500, 500.
      // So each far segment starts inside both the limit and the store.
      double a = angle(rng), x0 = x(rng) * 1000 / kW, y0 = y(rng) * 1000 / kH;
      far.insert(far.end(), {x0, y0, x0 + 1e12 * std::cos(a), y0 + 1e12 * std::sin(a)});
    }
    for (int i = 0; i < kCurves; ++i) {
      double cx = x(rng), cy = y(rng), ra = r(rng), rb = r(rng), rot = angle(rng);
      // The second axis is the first one's direction turned by a quarter, with its own radius: at
      // rot 0 the ends are cx + ra, cy and cx, cy + rb.
      Arc arc{{cx, cy},
              {cx + ra * std::cos(rot), cy + ra * std::sin(rot)},
              {cx - rb * std::sin(rot), cy + rb * std::cos(rot)},
              turn(rng),
              turn(rng)};
      arcs.push_back(arc);
      cubics.insert(cubics.end(), {x(rng), y(rng), x(rng), y(rng), x(rng), y(rng), x(rng), y(rng)});
    }
  }
};

const Geometry& geometry() {
  static Geometry g;
  return g;
}

// The store pushed as the drawing layer's output port.
struct OurStore {
  HDC dc = CreateCompatibleDC(HDC{});
  HBITMAP bmp = CreateBitmap(kW, kH, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  // The bitmap is already selected here, as members initialise before the body runs. The limit is
  // a square, and the default of 1920 covers the store's 1080 rows too.
  explicit OurStore(int32_t limit = kW) {
    gxInit();
    const double res[2] = {75, -75};
    const GxRect page{0, 0, kW, kH}, lim{0, 0, limit, limit};
    gxPushPort(dc, res, &page);
    gxSetLimit(&lim);
    gxColor(1);
  }
  ~OurStore() {
    // Undoes the constructor in reverse: the port goes before the context it was pushed with is
    // deleted.
    gxPopPort();
    gxExit();
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
};

struct CairoStore {
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
  cairo_t* cr = cairo_create(surf);
  CairoStore() {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgb(cr, 1, 0, 0);
  }
  ~CairoStore() {
    cairo_destroy(cr);
    cairo_surface_destroy(surf);
  }
};

// Packs a position for gxPlot; 0 moves to the point and 1 draws a line to it from the previous
// one.
void plot(int isLine, double x, double y) {
  const double p[2] = {x, y};
  gxPlot(isLine, p);
}

void BM_SegmentsGx(benchmark::State& state) {
  const auto& s = geometry().segments;
  OurStore store;
  for (auto _ : state)
    for (size_t i = 0; i < s.size(); i += 4) {
      plot(0, s[i], s[i + 1]);
      plot(1, s[i + 2], s[i + 3]);
    }
  state.SetItemsProcessed(state.iterations() * kSegments);
}

void BM_SegmentsCairo(benchmark::State& state) {
  const auto& s = geometry().segments;
  CairoStore c;
  for (auto _ : state)
    for (size_t i = 0; i < s.size(); i += 4) {
      // Pixel centres, as our lines run through them.
      cairo_move_to(c.cr, std::round(s[i]) + 0.5, std::round(s[i + 1]) + 0.5);
      // Both ends are rounded to a whole pixel before the half is added: 10.4 becomes 10.5 and
      // 10.6 becomes 11.5.
      cairo_line_to(c.cr, std::round(s[i + 2]) + 0.5, std::round(s[i + 3]) + 0.5);
      cairo_stroke(c.cr);
    }
  state.SetItemsProcessed(state.iterations() * kSegments);
}

// The context is the caller's int64_t counter; what the record holds does not matter here.
void countCall(void* ctx, const platform::gdi::CallRecord&) { ++*static_cast<int64_t*>(ctx); }

void BM_FarSegmentsGx(benchmark::State& state) {
  const auto& s = geometry().far;
  OurStore store(1000);
  auto drawAll = [&] {
    for (size_t i = 0; i < s.size(); i += 4) {
      plot(0, s[i], s[i + 1]);
      plot(1, s[i + 2], s[i + 3]);
    }
  };
  for (auto _ : state) drawAll();
  int64_t calls = 0;
  // The sink is attached for one extra pass after the timing. It must come off again before the
  // function ends, because the counter is destroyed before the store, whose destructor still uses
  // the context.
  platform::gdi::setCallSink(store.dc, countCall, &calls);
  drawAll();
  platform::gdi::setCallSink(store.dc, nullptr, nullptr);
  state.counters["calls/segment"] = static_cast<double>(calls) / kFar;
  state.SetItemsProcessed(state.iterations() * kFar);
}

// The part of a far segment inside the store, found once outside the timing.
std::vector<double> visibleParts() {
  const auto& s = geometry().far;
  std::vector<double> out;
  for (size_t i = 0; i < s.size(); i += 4) {
    // The kept part runs from t0 to t1 along the segment, at first the whole of it.
    double t0 = 0, t1 = 1, dx = s[i + 2] - s[i], dy = s[i + 3] - s[i + 1];
    // A negative p is an edge the segment enters through and raises t0; a positive p is one it
    // leaves through and lowers t1. With p zero the segment is parallel to the edge and passes if
    // it lies inside. From x 500 with dx 1e12, the right edge gives t = 1420 / 1e12, which ends
    // the part at x 1920.
    auto cut = [&](double p, double q) {  // Liang-Barsky
      if (p == 0) return q >= 0;
      double t = q / p;
      if (p < 0) t0 = std::max(t0, t);
      else t1 = std::min(t1, t);
      return t0 <= t1;
    };
    // Since the near ends lie inside the store, each segment keeps a part, and the result holds
    // kFar of them, the number the cairo benchmark reports as items.
    if (cut(-dx, s[i]) && cut(dx, kW - s[i]) && cut(-dy, s[i + 1]) && cut(dy, kH - s[i + 1]))
      out.insert(out.end(), {s[i] + t0 * dx, s[i + 1] + t0 * dy, s[i] + t1 * dx, s[i + 1] + t1 * dy});
  }
  return out;
}

void BM_FarSegmentsCairo(benchmark::State& state) {
  static const std::vector<double> v = visibleParts();
  CairoStore c;
  for (auto _ : state)
    for (size_t i = 0; i < v.size(); i += 4) {
      cairo_move_to(c.cr, v[i] + 0.5, v[i + 1] + 0.5);
      cairo_line_to(c.cr, v[i + 2] + 0.5, v[i + 3] + 0.5);
      cairo_stroke(c.cr);
    }
  state.SetItemsProcessed(state.iterations() * kFar);
}

// The plot hook gets no context pointer, so its count lives in a static that ourPieces resets.
int64_t& pieces() {
  static int64_t n = 0;
  return n;
}
void countPiece(int32_t isLine, const double*) { pieces() += isLine; }

// Line pieces per curve through our flattening, counted by the plot hook.
template <class Draw>
double ourPieces(Draw draw) {
  pieces() = 0;
  // The former hook is kept and put back, so later benchmarks run without the counting. The draw
  // must make kCurves curves, as the sum is divided by that.
  GxHook old = gxSetHook(kGxPlotHook, countPiece);
  draw();
  gxSetHook(kGxPlotHook, old);
  return static_cast<double>(pieces()) / kCurves;
}

// Line pieces per curve in cairo's own flattening at tolerance 0.1.
template <class Path>
double cairoPieces(cairo_t* cr, Path path) {
  // This is also cairo's default tolerance, so the timed strokes before it were flattened as
  // finely.
  cairo_set_tolerance(cr, 0.1);
  int64_t n = 0;
  for (int i = 0; i < kCurves; ++i) {
    cairo_new_path(cr);
    path(i);
    cairo_path_t* flat = cairo_copy_path_flat(cr);
    // An element's length includes its header, so adding it lands on the next header; a line takes
    // two entries, the header and one point. Moves are passed over uncounted.
    for (int k = 0; k < flat->num_data; k += flat->data[k].header.length)
      n += flat->data[k].header.type == CAIRO_PATH_LINE_TO;
    cairo_path_destroy(flat);
  }
  cairo_new_path(cr);
  return static_cast<double>(n) / kCurves;
}

void drawArcs() {
  for (const Arc& a : geometry().arcs) gxArc(a.c, a.a, a.b, a.start, a.sweep);
}

void cairoArc(cairo_t* cr, const Arc& a) {
  // The ellipse as a unit circle under the matrix of its two axes.
  cairo_matrix_t m;
  // Maps 0, 0 to the centre, 1, 0 to the first axis end and 0, 1 to the second.
  cairo_matrix_init(&m, a.a[0] - a.c[0], a.a[1] - a.c[1], a.b[0] - a.c[0], a.b[1] - a.c[1], a.c[0], a.c[1]);
  cairo_save(cr);
  cairo_transform(cr, &m);
  double t0 = 2 * kPi * a.start, t1 = 2 * kPi * (a.start + a.sweep);
  // cairo_arc adds full turns to an end angle below the start, so a backward sweep needs the
  // negative form: start 0.25 with sweep -0.5 would otherwise run forward to 0.75.
  if (a.sweep >= 0) cairo_arc(cr, 0, 0, 1, t0, t1);
  else cairo_arc_negative(cr, 0, 0, 1, t0, t1);
  // The path keeps its place when the matrix is restored, and the later stroke then has an even
  // width instead of one stretched with the ellipse.
  cairo_restore(cr);
}

void BM_ArcsGx(benchmark::State& state) {
  OurStore store;
  for (auto _ : state) drawArcs();
  state.counters["pieces/curve"] = ourPieces(drawArcs);
  state.SetItemsProcessed(state.iterations() * kCurves);
}

void BM_ArcsCairo(benchmark::State& state) {
  CairoStore c;
  for (auto _ : state)
    for (const Arc& a : geometry().arcs) {
      cairoArc(c.cr, a);
      cairo_stroke(c.cr);
    }
  state.counters["pieces/curve"] = cairoPieces(c.cr, [&](int i) { cairoArc(c.cr, geometry().arcs[static_cast<size_t>(i)]); });
  state.SetItemsProcessed(state.iterations() * kCurves);
}

void drawCubics() {
  const auto& p = geometry().cubics;
  // Eight doubles make one cubic: the start, two control points and the end.
  for (size_t i = 0; i < p.size(); i += 8) {
    gxPlot(0, &p[i]);
    gxCurveTo(&p[i + 2], &p[i + 4], &p[i + 6]);
  }
}

void cairoCubic(cairo_t* cr, int i) {
  const double* p = &geometry().cubics[static_cast<size_t>(i) * 8];
  cairo_move_to(cr, p[0], p[1]);
  cairo_curve_to(cr, p[2], p[3], p[4], p[5], p[6], p[7]);
}

void BM_CubicsGx(benchmark::State& state) {
  OurStore store;
  for (auto _ : state) drawCubics();
  state.counters["pieces/curve"] = ourPieces(drawCubics);
  state.SetItemsProcessed(state.iterations() * kCurves);
}

void BM_CubicsCairo(benchmark::State& state) {
  CairoStore c;
  for (auto _ : state)
    for (int i = 0; i < kCurves; ++i) {
      cairoCubic(c.cr, i);
      cairo_stroke(c.cr);
    }
  // The path builder leaves stroking to its caller, so it serves here to count pieces without
  // drawing.
  state.counters["pieces/curve"] = cairoPieces(c.cr, [&](int i) { cairoCubic(c.cr, i); });
  state.SetItemsProcessed(state.iterations() * kCurves);
}

}  // namespace

BENCHMARK(BM_SegmentsGx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SegmentsCairo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FarSegmentsGx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FarSegmentsCairo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArcsGx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArcsCairo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CubicsGx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CubicsCairo)->Unit(benchmark::kMillisecond);
