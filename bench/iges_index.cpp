// The IGES reader's line index: the scan of a file of 40000 entities
// (80000 Directory Entry lines, index blocks spilled to their files) and
// lookups of lines in random order, each at most one block load and one
// seek. Goal: the scan near the speed of reading the file's lines; a random
// lookup within a few microseconds.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "base/log.h"
#include "plugins/IgesImport/igesfield.h"
#include "plugins/IgesImport/igesin.h"
#include "plugins/IgesImport/igesscan.h"
#include "plugins/IgesImport/igesstate.h"

namespace {

constexpr int kEntities = 40000;

std::string field(long v, int width = 8) {
  std::string s = std::to_string(v);
  return std::string(static_cast<size_t>(width) - s.size(), ' ') + s;
}
std::string record(std::string data, char letter, long seq) {
  data.resize(72, ' ');
  return data + letter + field(seq, 7) + "\n";
}

bool dropLog(const char*, int32_t) { return true; }

// The file, written once; the per-user folder a private one.
std::string& file() {
  static std::string path = [] {
    std::string dir = "/tmp/kxbenchigesXXXXXX";
    if (!mkdtemp(dir.data())) std::abort();
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    logSeams.consoleWrite = dropLog;
    std::string text = record("bench", 'S', 1) + record("1H,,1H;;", 'G', 1);
    for (long i = 0; i < kEntities; ++i) {
      text += record(field(110) + field(i + 1), 'D', 2 * i + 1);
      text += record(field(110), 'D', 2 * i + 2);
    }
    for (long i = 0; i < kEntities; ++i) text += record("110,0.,0.,0.,1.,2.,0.;", 'P', i + 1);
    text += record("T", 'T', 1);
    const std::string p = dir + "/bench.igs";
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return p;
  }();
  return path;
}

bool scanned() {
  igesStateReset();
  igesState.path = file().data();
  return igesReadFile() == kIgesScanOk;
}

void BM_Scan(benchmark::State& state) {
  for (auto _ : state) {
    if (!scanned()) state.SkipWithError("scan failed");
    igesCleanup();
  }
  state.SetItemsProcessed(state.iterations() * kEntities * 3);
}
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond);

void BM_RandomLine(benchmark::State& state) {
  if (!scanned()) state.SkipWithError("scan failed");
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> line(1, 2 * kEntities);
  char buf[kIgesLineBuf];
  for (auto _ : state) {
    int32_t at = 0;
    fptrGet(kIgesDE, line(random), &at);
    readstring(&at, buf);
    benchmark::DoNotOptimize(buf[72]);
  }
  igesCleanup();
}
BENCHMARK(BM_RandomLine);

}  // namespace
