// Loading a stroke font file (the Hershey Roman of hershey-fonts-data as the
// tests convert it: reading, the offset table and every glyph's extents)
// against reading the same file's bytes with fread, in turn in each
// iteration: "load/fread" is the ratio of their times (the goal: below 2).
// The loader opens through the layer's path edge (either separator, names
// case-blind), which alone costs about twice a plain fopen; "load/edge fread"
// gives the baseline the same open, to show what the loader itself adds.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/mifile.h"
#include "bench/bench_util.h"
#include "tests/text/hershey_convert.h"
#include "text/font.h"

namespace {

const char kJhf[] = "/usr/share/hershey-fonts/timesr.jhf";

void BM_StrokeFontLoadAgainstFread(benchmark::State& state) {
  const std::string bytes = hershey_convert::convert(kJhf);
  if (bytes.size() <= 28) {
    state.SkipWithError("hershey-fonts-data is not installed");
    return;
  }
  const std::string path = "/tmp/kxbench-font-" + std::to_string(::getpid()) + ".fnt";
  std::ofstream(path, std::ios::binary) << bytes;
  std::vector<char> buffer(bytes.size());
  int32_t glyphs = 0;
  const auto load = [&] {
    FontRec rec{};
    if (fntLoadStrokeFile(path.c_str(), &rec) != 0) std::abort();
    glyphs = 0;
    for (uint16_t offset : rec.stroke->offset) glyphs += offset != kFntNoGlyph;
    delete rec.stroke;
  };
  const auto readAll = [&](std::FILE* f) {
    if (!f || std::fread(buffer.data(), 1, buffer.size(), f) != buffer.size()) std::abort();
    std::fclose(f);
    benchmark::DoNotOptimize(buffer.data());
  };
  benchRatio(state, "load/fread", load, [&] { readAll(std::fopen(path.c_str(), "rb")); });
  double loaded = 0, read = 0;
  for (int k = 0; k < 200; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    load();
    const auto t1 = std::chrono::steady_clock::now();
    readAll(mi_fopen(path.data(), static_cast<int32_t>(path.size()), "rb"));
    const auto t2 = std::chrono::steady_clock::now();
    loaded += std::chrono::duration<double>(t1 - t0).count();
    read += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["load/edge fread"] = read > 0 ? loaded / read : 0;
  std::remove(path.c_str());
  state.counters["glyphs"] = glyphs;
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_StrokeFontLoadAgainstFread)->Unit(benchmark::kMicrosecond);

}  // namespace
