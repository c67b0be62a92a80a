// Loading a stroke font file (the Hershey Roman of hershey-fonts-data as the
// tests convert it: reading, the offset table and every glyph's extents)
// against reading the same file's bytes with fread, in turn in each
// iteration: "load/fread" is the ratio of their times (the goal: below 2).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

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
  benchRatio(
      state, "load/fread",
      [&] {
        FontRec rec{};
        if (fntLoadStrokeFile(path.c_str(), &rec) != 0) std::abort();
        glyphs = 0;
        for (uint16_t offset : rec.stroke->offset) glyphs += offset != kFntNoGlyph;
        delete rec.stroke;
      },
      [&] {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f || std::fread(buffer.data(), 1, buffer.size(), f) != buffer.size()) std::abort();
        std::fclose(f);
        benchmark::DoNotOptimize(buffer.data());
      });
  std::remove(path.c_str());
  state.counters["glyphs"] = glyphs;
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_StrokeFontLoadAgainstFread)->Unit(benchmark::kMicrosecond);

}  // namespace
