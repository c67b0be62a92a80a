// Shape tables, each figure read against a baseline of the same run:
// - loading a generated table of 16368 entries against fread of its file
//   ("load/fread", goal below 2), and against fread after the layer's own
//   open, which every file the program reads pays ("load/layer fread");
// - drawing its glyphs below 256, 10^3 times each, through a pen that calls
//   gxMoveTo/gxLineTo on a headless bitmap, against a bare loop that makes
//   the same device calls from a recorded list ("render/bare", goal below 2,
//   that is at least half the bare rate); glyphs with arcs apart
//   ("arcs render/bare"), and the share the arc log line takes of drawing
//   them while the debug flags ask for it ("log share").
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/mifile.h"
#include "bench/bench_util.h"
#include "gx/gx.h"
#include "gx/gxplot.h"
#include "platform/win/gdi.h"
#include "tests/text/qvx_bytes.h"
#include "text/fntshape.h"

namespace {

constexpr int kW = 1600, kH = 1000, kRepeat = 1000;
constexpr int32_t kEntries = kShapeEntryMax;

// A table like a real font's: shape 0 with the heights, then glyphs of
// 6 to 20 vector strokes with pen changes, one in eight drawing arcs too.
std::string generated() {
  std::vector<qvx_bytes::Shape> shapes{{0, "Bench_Simplex", {21, 7, 0}}};
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  for (int32_t n = 1; n < kEntries; ++n) {
    std::vector<uint8_t> c{2, static_cast<uint8_t>(0x20 | next() % 16), 1};
    const uint32_t strokes = 6 + next() % 15;
    for (uint32_t k = 0; k < strokes; ++k) c.push_back(static_cast<uint8_t>((1 + next() % 6) << 4 | next() % 16));
    if (n % 8 == 0) c.insert(c.end(), {10, static_cast<uint8_t>(3 + next() % 8), 0x12, 12, 6, 4, 60, 1});
    c.insert(c.end(), {2, 8, 12, 0, 0});
    shapes.push_back({static_cast<uint16_t>(n), "g" + std::to_string(n), c});
  }
  return qvx_bytes::qvxBytes(shapes);
}

bool hasArc(const FontRec* rec, int32_t code) {
  const int32_t at = fntShapeFind(rec, code);
  return at >= 0 && code % 8 == 0;
}

// The generated table in a file, loaded, or read whole through an open of
// the C library or of the layer.
struct TableFile {
  std::string bytes = generated();
  std::string path = "/tmp/kxbench-shape-" + std::to_string(::getpid()) + ".qvx";
  std::vector<char> buffer = std::vector<char>(bytes.size());
  TableFile() { std::ofstream(path, std::ios::binary) << bytes; }
  ~TableFile() { std::remove(path.c_str()); }
  void load() const {
    FontRec rec{};
    if (fntLoadShapeFile(path.c_str(), &rec) != 0) std::abort();
    fntFreeShape(&rec);
  }
  void readAll(std::FILE* f) {
    if (!f || std::fread(buffer.data(), 1, buffer.size(), f) != buffer.size()) std::abort();
    std::fclose(f);
    benchmark::DoNotOptimize(buffer.data());
  }
  void report(benchmark::State& state) const {
    state.counters["entries"] = kEntries;
    state.counters["bytes"] = static_cast<double>(bytes.size());
  }
};

void BM_ShapeTableLoadAgainstFread(benchmark::State& state) {
  TableFile t;
  benchRatio(state, "load/fread", [&] { t.load(); }, [&] { t.readAll(std::fopen(t.path.c_str(), "rb")); });
  t.report(state);
}
// The layer's open resolves the name case-blind first.
void BM_ShapeTableLoadAgainstLayerFread(benchmark::State& state) {
  TableFile t;
  const auto open = [&] { return mi_fopen(t.path.c_str(), static_cast<int32_t>(t.path.size()), "rb"); };
  benchRatio(state, "load/layer fread", [&] { t.load(); }, [&] { t.readAll(open()); });
  t.report(state);
}
BENCHMARK(BM_ShapeTableLoadAgainstFread)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShapeTableLoadAgainstLayerFread)->Unit(benchmark::kMicrosecond);

// ---- Drawing --------------------------------------------------------------------------

// The headless bitmap as the drawing layer's output port.
struct Store {
  HDC dc = CreateCompatibleDC(HDC{});
  HBITMAP bmp = CreateBitmap(kW, kH, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  Store() {
    gxInit();
    const double res[2] = {75, -75};
    const GxRect page{0, 0, kW, kH};
    gxPushPort(dc, res, &page);
    gxColor(1);
  }
  ~Store() {
    gxPopPort();
    gxExit();
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
};

// The device pen: each glyph starts at its own place on the bitmap.
POINT at;
void devicePen(int32_t down, int32_t dx, int32_t dy) {
  at.x += dx;
  at.y -= dy;
  if (down) gxLineTo(at);
  else gxMoveTo(at);
}
POINT origin(int32_t code) { return {40 + code % 32 * 48, 100 + code / 32 * 110}; }

struct Segment {
  bool down;
  POINT to;
};
std::vector<Segment>* recorded;
void recordPen(int32_t down, int32_t dx, int32_t dy) {
  at.x += dx;
  at.y -= dy;
  recorded->push_back({down != 0, at});
}

bool dropLog(const char*, int32_t) { return true; }

struct Drawing {
  FontRec rec{};
  std::vector<int32_t> plain, arcs;
  std::string path;
  Drawing() {
    ::setenv("PLATFORM_BACKEND", "headless", 1);
    logSeams.consoleWrite = dropLog;
    path = "/tmp/kxbench-shape-draw-" + std::to_string(::getpid()) + ".qvx";
    std::ofstream(path, std::ios::binary) << generated();
    if (fntLoadShapeFile(path.c_str(), &rec) != 0) std::abort();
    for (int32_t code = 1; code < 256; ++code) (hasArc(&rec, code) ? arcs : plain).push_back(code);
  }
  ~Drawing() {
    fntFreeShape(&rec);
    std::remove(path.c_str());
    logSeamsReset();
  }
  void render(const std::vector<int32_t>& codes) {
    for (int k = 0; k < kRepeat; ++k)
      for (int32_t code : codes) {
        at = origin(code);
        gxMoveTo(at);
        fntACRender(&rec, code, devicePen);
      }
  }
  // The same device calls from a list: the interpreter's state moves on
  // from glyph to glyph, so each of the 10^3 rounds is recorded.
  std::vector<Segment> record(const std::vector<int32_t>& codes) {
    std::vector<Segment> out;
    recorded = &out;
    for (int k = 0; k < kRepeat; ++k)
      for (int32_t code : codes) {
        at = origin(code);
        out.push_back({false, at});
        fntACRender(&rec, code, recordPen);
      }
    recorded = nullptr;
    return out;
  }
  static void bare(const std::vector<Segment>& segments) {
    for (const Segment& s : segments) s.down ? gxLineTo(s.to) : gxMoveTo(s.to);
  }
};

void renderAgainstBare(benchmark::State& state, bool withArcs) {
  Drawing d;
  Store store;
  const std::vector<int32_t>& codes = withArcs ? d.arcs : d.plain;
  fntShapeStateReset();
  const std::vector<Segment> segments = d.record(codes);
  fntShapeStateReset();
  benchRatio(
      state, withArcs ? "arcs render/bare" : "render/bare", [&] { d.render(codes); },
      [&] { Drawing::bare(segments); }, [] { fntShapeStateReset(); });
  state.counters["glyphs"] = static_cast<double>(codes.size() * kRepeat);
  state.counters["segments"] = static_cast<double>(segments.size());
  if (!withArcs) return;
  using Clock = std::chrono::steady_clock;
  double quiet = 0, logged = 0;
  for (int k = 0; k < 5; ++k) {
    uSetDebugFlags(1);
    const auto t0 = Clock::now();
    d.render(codes);
    const auto t1 = Clock::now();
    uSetDebugFlags(0);
    d.render(codes);
    const auto t2 = Clock::now();
    logged += std::chrono::duration<double>(t1 - t0).count();
    quiet += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["log share"] = logged > 0 ? (logged - quiet) / logged : 0;
}

void BM_ShapeGlyphsRenderAgainstBareCalls(benchmark::State& state) { renderAgainstBare(state, false); }
void BM_ShapeArcGlyphsRenderAgainstBareCalls(benchmark::State& state) { renderAgainstBare(state, true); }
BENCHMARK(BM_ShapeGlyphsRenderAgainstBareCalls)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShapeArcGlyphsRenderAgainstBareCalls)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
