// A 4000 x 4000 bitmap as the clipboard hands it to other programs
// ("image/bmp") and takes it back, beside netpbm doing the same to the same
// pixels in the same run: ppmtobmp from a PPM (counter ppmtobmp_ms) and
// bmptopnm from our BMP (counter bmptopnm_ms), each writing to /dev/null.
// Goal: at least their speed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/src/clip_picture.h"
#include "platform/win/gdi.h"

namespace {

namespace fs = std::filesystem;
namespace pic = platform::clippic;

constexpr int kSide = 4000;

// A drawing's pixels: white, a grid, dark diagonals, a colour wash.
std::vector<uint32_t> pixels() {
  std::vector<uint32_t> px(static_cast<size_t>(kSide) * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      uint32_t v = 0x00FFFFFF;
      if (x % 50 == 0 || y % 50 == 0) v = 0x00C0C0C0;
      if ((x + y) % 700 < 3 || (x - y + 8000) % 900 < 3) v = 0;
      if (x > 3000 && y > 3000) v = (static_cast<uint32_t>(x) & 0xFF) << 16 | (static_cast<uint32_t>(y) & 0xFF) << 8;
      px[static_cast<size_t>(y) * kSide + static_cast<size_t>(x)] = v;
    }
  return px;
}

struct Fixture {
  HBITMAP bitmap;
  std::vector<uint8_t> bmp;
  std::string ppmPath, bmpPath;
  Fixture() {
    setenv("PLATFORM_BACKEND", "headless", 1);
    std::vector<uint32_t> px = pixels();
    bitmap = CreateBitmap(kSide, kSide, 1, 32, px.data());
    bmp = pic::bmpFromBitmap(bitmap);
    const std::string base = (fs::temp_directory_path() / ("kxclipbench" + std::to_string(getpid()))).string();
    ppmPath = base + ".ppm";
    bmpPath = base + ".bmp";
    std::ofstream ppm(ppmPath, std::ios::binary);
    ppm << "P6\n" << kSide << " " << kSide << "\n255\n";
    std::string row(static_cast<size_t>(kSide) * 3, '\0');
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        uint32_t v = px[static_cast<size_t>(y) * kSide + static_cast<size_t>(x)];
        row[3 * static_cast<size_t>(x)] = static_cast<char>(v >> 16);
        row[3 * static_cast<size_t>(x) + 1] = static_cast<char>(v >> 8);
        row[3 * static_cast<size_t>(x) + 2] = static_cast<char>(v);
      }
      ppm << row;
    }
    std::ofstream(bmpPath, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()),
                                                   static_cast<std::streamsize>(bmp.size()));
  }
  ~Fixture() {
    fs::remove(ppmPath);
    fs::remove(bmpPath);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Milliseconds of one run of a command, best of three; 0 when it fails.
double toolMs(const std::string& command) {
  double best = 0;
  for (int k = 0; k < 3; ++k) {
    auto t0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return 0;
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (k == 0 || ms < best) best = ms;
  }
  return best;
}

void BM_EncodeBmp(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::vector<uint8_t> b = pic::bmpFromBitmap(f.bitmap);
    benchmark::DoNotOptimize(b.data());
  }
  state.counters["ppmtobmp_ms"] = toolMs("ppmtobmp " + f.ppmPath + " >/dev/null 2>&1");
}
BENCHMARK(BM_EncodeBmp)->Unit(benchmark::kMillisecond);

void BM_DecodeBmp(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    HBITMAP b = pic::bitmapFromBmp(f.bmp);
    if (!b) state.SkipWithError("not decoded");
    DeleteObject(b);
  }
  state.counters["bmptopnm_ms"] = toolMs("bmptopnm " + f.bmpPath + " >/dev/null 2>&1");
}
BENCHMARK(BM_DecodeBmp)->Unit(benchmark::kMillisecond);

}  // namespace
