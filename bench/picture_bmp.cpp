// A 2000 x 2000 24-bit BMP file read (dibReadFile); read and made a device
// bitmap; read, made a bitmap and drawn into a memory store of its size as
// the screen draws it; and read and stretched from the DIB as printing
// draws it; beside netpbm's bmptopnm decoding the same file (a child
// process, wall time, its start-up included). The goal is at least
// bmptopnm's speed. Build without sanitizers for figures that mean anything:
//
//   cmake -S . -B build-bench -G Ninja -DKX_BENCH=ON -DKX_TESTS=OFF
//   cmake --build build-bench --target bench_picture_bmp && build-bench/bench/bench_picture_bmp
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange/dib.h"

namespace {

constexpr int kSide = 2000;

const std::string& sample() {
  static const std::string path = [] {
    const std::string p = "/tmp/kxbench_picture_" + std::to_string(::getpid()) + ".bmp";
    const int row = (3 * kSide + 3) / 4 * 4;
    std::vector<uint8_t> file(54 + static_cast<size_t>(row) * kSide);
    auto put32 = [&file](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, kSide);
    put32(22, kSide);
    file[26] = 1;
    file[28] = 24;
    for (size_t i = 54; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7 + (i >> 11));
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    std::atexit([] { std::remove(("/tmp/kxbench_picture_" + std::to_string(::getpid()) + ".bmp").c_str()); });
    return p;
  }();
  return path;
}

HGLOBAL readSample() {
  HGLOBAL dib{};
  if (dibReadFile(sample().c_str(), &dib) != DibRead::kOk) std::abort();
  return dib;
}

void BM_Read(benchmark::State& state) {
  for (auto _ : state) GlobalFree(readSample());
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);

void BM_ReadToBitmap(benchmark::State& state) {
  for (auto _ : state) {
    HGLOBAL dib = readSample();
    HDC dc = paletteDC();
    HBITMAP b = dibToBitmap(dc, dib);
    paletteDCRelease(dc);
    GlobalFree(dib);
    DeleteObject(b);
  }
}
BENCHMARK(BM_ReadToBitmap)->Unit(benchmark::kMillisecond);

// Printing's way: the packed bits stretched straight from the DIB.
void BM_ReadAndPrint(benchmark::State& state) {
  HDC dc = CreateCompatibleDC(HDC{});
  HBITMAP store = CreateBitmap(kSide, kSide, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, store);
  const RECT all{0, 0, kSide, kSide};
  for (auto _ : state) {
    HGLOBAL dib = readSample();
    dibStretch(dc, all, dib, SRCCOPY);
    GlobalFree(dib);
  }
  SelectObject(dc, old);
  DeleteObject(store);
  DeleteDC(dc);
}
BENCHMARK(BM_ReadAndPrint)->Unit(benchmark::kMillisecond);

// The screen's way, what an imported picture costs: read, made a device
// bitmap, stretched 1:1 into the store.
void BM_ReadAndDraw(benchmark::State& state) {
  HDC dc = CreateCompatibleDC(HDC{});
  HBITMAP store = CreateBitmap(kSide, kSide, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, store);
  HDC src = CreateCompatibleDC(HDC{});
  for (auto _ : state) {
    HGLOBAL dib = readSample();
    HDC screen = paletteDC();
    HBITMAP b = dibToBitmap(screen, dib);
    paletteDCRelease(screen);
    GlobalFree(dib);
    HGDIOBJ oldSrc = SelectObject(src, b);
    StretchBlt(dc, 0, 0, kSide, kSide, src, 0, 0, kSide, kSide, SRCCOPY);
    SelectObject(src, oldSrc);
    DeleteObject(b);
  }
  DeleteDC(src);
  SelectObject(dc, old);
  DeleteObject(store);
  DeleteDC(dc);
}
BENCHMARK(BM_ReadAndDraw)->Unit(benchmark::kMillisecond);

void BM_Bmptopnm(benchmark::State& state) {
  const std::string command = "bmptopnm " + sample() + " > /dev/null 2>&1";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("bmptopnm failed");
}
BENCHMARK(BM_Bmptopnm)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
