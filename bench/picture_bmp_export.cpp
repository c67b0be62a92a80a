// What "aBmpExport" does once the group is drawn, for a 2000 x 2000
// picture: the device bitmap packed into a DIB and written as a BMP file
// (saveBitmap); beside netpbm's ppmtobmp writing the same pixels from a PPM
// (a child process, wall time, its start-up included). The goal is at least
// ppmtobmp's speed. Build without sanitizers for figures that mean anything:
//
//   cmake -S . -B build-bench -G Ninja -DKX_BENCH=ON -DKX_TESTS=OFF
//   cmake --build build-bench --target bench_picture_bmp_export && build-bench/bench/bench_picture_bmp_export
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange/pictfile.h"

namespace {

constexpr int kSide = 2000;

std::string scratch(const char* suffix) { return "/tmp/kxbench_bmpexport_" + std::to_string(::getpid()) + suffix; }

uint8_t shade(int x, int y, int c) { return static_cast<uint8_t>(x * 7 + y * 3 + c * 85); }

// The picture as a screen-compatible bitmap, as the export draws into.
HBITMAP picture() {
  std::vector<uint32_t> pixels(static_cast<size_t>(kSide) * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      pixels[static_cast<size_t>(y) * kSide + x] = shade(x, y, 0) << 16 | shade(x, y, 1) << 8 | shade(x, y, 2);
  return CreateBitmap(kSide, kSide, 1, 32, pixels.data());
}

void BM_SaveBitmap(benchmark::State& state) {
  HBITMAP b = picture();
  const std::string out = scratch(".bmp");
  for (auto _ : state)
    if (saveBitmap(out.c_str(), b) != 0) state.SkipWithError("saveBitmap failed");
  std::remove(out.c_str());
  DeleteObject(b);
}
BENCHMARK(BM_SaveBitmap)->Unit(benchmark::kMillisecond);

void BM_Ppmtobmp(benchmark::State& state) {
  const std::string in = scratch(".ppm"), out = scratch("_netpbm.bmp");
  FILE* f = std::fopen(in.c_str(), "wb");
  if (!f) std::abort();
  std::fprintf(f, "P6\n%d %d\n255\n", kSide, kSide);
  std::vector<uint8_t> row(3 * kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x)
      for (int c = 0; c < 3; ++c) row[3 * x + c] = shade(x, y, c);
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
  const std::string command = "ppmtobmp -bpp 24 " + in + " > " + out + " 2>/dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("ppmtobmp failed");
  std::remove(in.c_str());
  std::remove(out.c_str());
}
BENCHMARK(BM_Ppmtobmp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
