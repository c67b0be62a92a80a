// Saving and opening a document of 10^5 segments beside a plain fwrite and
// fread of the same bytes, and the preview step's share of a save beside
// python3's zlib on the same picture, all in one run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "tests/view/vwio_classes.h"
#include "view/preview.h"

namespace {

using namespace vwio_classes;
using Clock = std::chrono::steady_clock;

const int32_t kObjects = std::getenv("KX_BENCH_OBJECTS") ? std::atoi(std::getenv("KX_BENCH_OBJECTS")) : 100000;

struct World {
  std::string dir;
  Doc* doc = nullptr;
  int32_t (*noPreview)(IOStream*, int32_t) = nullptr;
  void (*noPreviewStart)(IOStream*) = nullptr;
};

World& world() {
  static World w = [] {
    World made;
    char pattern[] = "/tmp/kxdociobenchXXXXXX";
    made.dir = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", (made.dir + "/xdg").c_str(), 1);
    logSeams.consoleWrite = [](const char*, int32_t) { return true; };
    if (!start()) std::abort();
    made.noPreview = ioSeams.preview;
    made.noPreviewStart = ioSeams.previewStart;
    made.doc = vwDocNew();
    vwDocLink(made.doc);
    vwSetCurDoc(made.doc);
    Model* m = nullptr;
    vwNewModel(&m);
    vwModelStore(m, made.doc);
    Sheet* s = vwNewSheet(made.doc, m, HWND{});
    s->rect = RECT{0, 0, 1024, 768};
    vwSetCurView(s->draftView);
    for (int32_t i = 0; i < kObjects; ++i) {
      GObj* g = &seg(i * 0.001, i * 0.002, i * 0.001 + 0.5, 1.25)->g;
      // Ids given up front: the index would look for a free one each time.
      g->id = (1u << 24) | static_cast<uint32_t>(i + 1);
      sieveInsert(m->sieve, g);
    }
    return made;
  }();
  return w;
}

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

double save(const std::string& path, bool preview) {
  ioSeams.preview = preview ? previewStep : world().noPreview;
  ioSeams.previewStart = preview ? previewStart : world().noPreviewStart;
  vwSetCurDoc(world().doc);
  auto t = Clock::now();
  if (vwWriteDoc(world().doc, path.c_str(), static_cast<int32_t>(path.size()), 0, 6) != 0) std::abort();
  return seconds(t);
}

double open(const std::string& path) {
  Doc* d = vwDocNew();
  vwDocLink(d);
  auto t = Clock::now();
  if (vwReadDoc(d, path.c_str(), static_cast<int32_t>(path.size()), 0) != 0) std::abort();
  double took = seconds(t);
  // Kept: closing a model walks its index once per object removed, which
  // would measure the index, not the reader.
  vwSetCurDoc(world().doc);
  return took;
}

double rawWriteRead(const std::string& from, const std::string& to) {
  std::vector<char> bytes;
  {
    std::ifstream in(from, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  auto t = Clock::now();
  FILE* f = std::fopen(to.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fflush(f);
  std::fclose(f);
  std::vector<char> back(bytes.size());
  f = std::fopen(to.c_str(), "rb");
  if (std::fread(back.data(), 1, back.size(), f) != back.size()) std::abort();
  std::fclose(f);
  return seconds(t);
}

// python3's zlib.compress of the picture the preview step made, in seconds.
double pythonZlib(const std::string& bmp) {
  const std::string cmd = "python3 -c \"import sys,time,zlib; d=open(sys.argv[1],'rb').read(); t=time.perf_counter(); "
                          "zlib.compress(d); print(time.perf_counter()-t)\" '" + bmp + "'";
  FILE* p = popen(cmd.c_str(), "r");
  double s = -1;
  if (p && std::fscanf(p, "%lf", &s) != 1) s = -1;
  if (p) pclose(p);
  return s;
}

void DocumentSaveAndOpen(benchmark::State& state) {
  World& w = world();
  const std::string doc = w.dir + "/big.kx6", raw = w.dir + "/raw.bin", plain = w.dir + "/plain.doc";
  // Each time the best of the iterations: the machine is shared.
  const double kNone = 1e9;
  double write = kNone, unsynced = kNone, read = kNone, raw2 = kNone, python = kNone, deflate = kNone;
  double withPreview = kNone, withoutPreview = kNone;
  auto best = [](double& slot, double value) { slot = std::min(slot, value); };
  for (auto _ : state) {
    best(write, save(plain, false));
    // The same save without waiting for the disk, as the plain fwrite does not.
    auto sync = ioSeams.sync;
    ioSeams.sync = [](int) { return 0; };
    best(unsynced, save(plain, false));
    ioSeams.sync = sync;
    best(read, open(plain));
    best(raw2, rawWriteRead(plain, raw));
    best(withoutPreview, save(doc, false));
    best(withPreview, save(doc, true));
    const std::string bmp = w.dir + "/xdg/Kestrune/preview.tmp";
    auto t = Clock::now();
    previewDeflate(bmp.c_str(), (w.dir + "/z.tmp").c_str());
    best(deflate, seconds(t));
    best(python, pythonZlib(bmp));
  }
  state.counters["doc_write_ms"] = write * 1e3;
  state.counters["doc_unsynced_write_ms"] = unsynced * 1e3;
  state.counters["doc_read_ms"] = read * 1e3;
  state.counters["raw_write_read_ms"] = raw2 * 1e3;
  state.counters["doc_vs_raw"] = (write + read) / raw2;
  state.counters["doc_unsynced_vs_raw"] = (unsynced + read) / raw2;
  state.counters["preview_share"] = (withPreview - withoutPreview) / withPreview;
  state.counters["deflate_ms"] = deflate * 1e3;
  state.counters["python_zlib_ms"] = python * 1e3;
}
BENCHMARK(DocumentSaveAndOpen)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
