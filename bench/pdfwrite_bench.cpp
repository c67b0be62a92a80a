// The PDF writer on 10^6 random segments, each "m", "l", "S", beside cairo's
// PDF surface stroking the same segments (goal: at least cairo's speed) and
// beside zlib deflating the same content at the default level (goal: within
// 1.5 times). Peak memory of a child process writing 10^4 and 10^6 segments
// must be the same: neither a page nor its compression is held in memory.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "exchange/pdfwrite.h"

namespace {

struct Segment {
  double x0, y0, x1, y1;
};

const std::vector<Segment>& segments(size_t n) {
  static std::vector<Segment> all;
  if (all.size() < n) {
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> d(0, 800);
    all.clear();
    for (size_t i = 0; i < 1000000; ++i) all.push_back({d(rng), d(rng), d(rng), d(rng)});
  }
  return all;
}

std::string target(const char* name) { return std::string("/tmp/kx_bench_") + std::to_string(getpid()) + name; }

void writePdf(size_t n, const std::string& path) {
  const auto& s = segments(n);
  pdfOpen(path.c_str());
  pdfBeginContent(800, 800);
  for (size_t i = 0; i < n; ++i) {
    pdfMoveTo(s[i].x0, s[i].y0);
    pdfLineTo(s[i].x1, s[i].y1);
    pdfStroke();
  }
  pdfEndContent();
  pdfFinish();
}

void perSegment(benchmark::State& state, size_t n) {
  state.counters["ns/segment"] = benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                    benchmark::Counter::kIs1000);
}

// Peak resident memory of a child that writes n segments, in kB. A forked
// child starts with its parent's resident pages, so this runs first, before
// the others have grown the process.
void BM_PdfWriterPeak(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::string path = target("peak.pdf");
  long peak = 0;
  for (auto _ : state) {
    const pid_t child = fork();
    if (child == 0) {
      // Segments made as they are drawn: the table above would count in the
      // child's memory by how much of it is read.
      std::mt19937_64 rng(17);
      std::uniform_real_distribution<double> d(0, 800);
      pdfOpen(path.c_str());
      pdfBeginContent(800, 800);
      for (size_t i = 0; i < n; ++i) {
        pdfMoveTo(d(rng), d(rng));
        pdfLineTo(d(rng), d(rng));
        pdfStroke();
      }
      pdfEndContent();
      _exit(pdfFinish() == 0 ? 0 : 1);
    }
    int status = 0;
    struct rusage use {};
    wait4(child, &status, 0, &use);
    peak = use.ru_maxrss;
  }
  std::remove(path.c_str());
  state.counters["peak_kB"] = static_cast<double>(peak);
}
BENCHMARK(BM_PdfWriterPeak)->Arg(10000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PdfWriter(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::string path = target("writer.pdf");
  segments(n);
  for (auto _ : state) writePdf(n, path);
  std::remove(path.c_str());
  perSegment(state, n);
}
BENCHMARK(BM_PdfWriter)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_CairoPdf(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const std::string path = target("cairo.pdf");
  const auto& s = segments(n);
  for (auto _ : state) {
    cairo_surface_t* surf = cairo_pdf_surface_create(path.c_str(), 800, 800);
    cairo_t* cr = cairo_create(surf);
    for (size_t i = 0; i < n; ++i) {
      cairo_move_to(cr, s[i].x0, s[i].y0);
      cairo_line_to(cr, s[i].x1, s[i].y1);
      cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surf);
    cairo_surface_destroy(surf);
  }
  std::remove(path.c_str());
  perSegment(state, n);
}
BENCHMARK(BM_CairoPdf)->Arg(1000000)->Unit(benchmark::kMillisecond);

// zlib alone on the content the writer deflates.
void BM_ZlibDeflate(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const auto& s = segments(n);
  std::string content = "1 j\n1 J\n";
  char line[160];
  for (size_t i = 0; i < n; ++i)
    content.append(line, static_cast<size_t>(std::snprintf(line, sizeof line, "%f %f m\n%f %f l\nS\n", s[i].x0,
                                                             s[i].y0, s[i].x1, s[i].y1)));
  std::vector<Bytef> out(compressBound(content.size()));
  for (auto _ : state) {
    uLongf size = out.size();
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(content.data()), content.size(), Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(size);
  }
  perSegment(state, n);
}
BENCHMARK(BM_ZlibDeflate)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
