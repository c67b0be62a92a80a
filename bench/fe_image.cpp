// Loading a large compiled image against reading the same bytes from the
// page cache: the difference is what decoding and building bodies costs.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/translate.h"
#include "fe/array.h"
#include "fe/dict.h"
#include "fe/name.h"
#include "fe/newbio.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "fe/string.h"

namespace {

// Writes one compiled image to a temporary file on first use, then times two ways of getting
// through it: feBRead, which rebuilds feSystemDict from it, and plain fread into a buffer. Both
// benchmarks get the path from imagePath, outside their timed loops. The build and each load share
// the global feSystemDict and the names, so each ends by freeing and zeroing the dictionary and
// closing the names, which makes the next load start from nothing.
int quiet(int32_t, const char*, const char*) { return 0; }

// About the size of the program's own image: thousands of procedures with
// names, numbers and strings, some strings shared.
const std::string& imagePath() {
  static std::string path = [] {
    std::string p = "/tmp/bench_fe_image_" + std::to_string(getpid()) + ".feb";
    feStacksInit();
    feMakeDict(&feSystemDict, 3072);
    FeObj shared;
    feMakeString(&shared, "shared label", 12);
    char buf[32];
    for (int i = 0; i < 3000; ++i) {
      FeObj elems[12];
      for (int k = 0; k < 12; ++k) {
        // The modulus limits the text to 900 different words, so names recur between procedures: i
        // = 128, k = 4 gives 900 % 900 and so word0, the same name as i = 0, k = 0.
        int n = std::snprintf(buf, sizeof buf, "word%d", (i * 7 + k) % 900);
        if (k % 4 == 0) feMakeNameX(&elems[k], buf);
        else if (k % 4 == 1) feMakeInt(&elems[k], i * k);
        else if (k % 4 == 2) feMakeString(&elems[k], buf, n);
        else feDup(&shared, &elems[k]);
      }
      FeObj proc, key;
      feMakeArray(&proc, elems, 12);
      proc.flags |= FE_EXEC;
      int n = std::snprintf(buf, sizeof buf, "proc%d", i);
      feMakeName(&key, buf, n);
      feDictPut(&feSystemDict, &key, &proc);
      feFree(&proc);
    }
    feFree(&shared);
    feBWrite(p.c_str());
    // atexit takes a plain function pointer, so the lambda can't capture p. The static array also
    // outlives path, whose destructor is registered later and so runs before this handler.
    static char written[64];
    std::snprintf(written, sizeof written, "%s", p.c_str());
    std::atexit([] { std::remove(written); });
    feFree(&feSystemDict);
    feSystemDict = FeObj{};
    feNameClose();
    return p;
  }();
  return path;
}

void BM_LoadImage(benchmark::State& state) {
  const std::string& path = imagePath();
  translateSeams.error = quiet;
  for (auto _ : state) {
    if (feBRead(path.c_str()) != 0) state.SkipWithError("image unreadable");
    state.PauseTiming();
    feFree(&feSystemDict);
    feSystemDict = FeObj{};
    feImageClose();
    feNameClose();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadImage)->Unit(benchmark::kMillisecond);

void BM_ReadSameBytes(benchmark::State& state) {
  const std::string& path = imagePath();
  std::vector<char> buffer(1 << 16);
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    size_t total = 0, n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) total += n;
    std::fclose(f);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
