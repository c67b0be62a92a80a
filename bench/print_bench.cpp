// Four Letter pages of a drawing through the file printer (StartPage to
// EndDoc: clearing, RGB conversion, deflate, writing), beside python3's
// zlib.compress of the same four RGB rasters at the same level. Goal: the
// printer within 1.3 times python's time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/src/gdi_entry.h"
#include "platform/win/print.h"

namespace {

namespace fs = std::filesystem;
constexpr int kPages = 4;

fs::path scratch() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("kxprintbench_" + std::to_string(::getpid()));
    fs::create_directories(d);
    ::setenv("PLATFORM_PRINT_DIR", d.c_str(), 1);
    return d;
  }();
  return dir;
}

// A drafting page: a border, a grid of thin lines, filled title-block boxes.
void drawPage(HDC dc, int page) {
  std::mt19937 rng(1000 + page);
  std::uniform_int_distribution<int> x(0, 2549), y(0, 3299);
  Rectangle(dc, 75, 75, 2475, 3225);
  for (int k = 0; k < 1500; ++k) {
    MoveToEx(dc, x(rng), y(rng), nullptr);
    LineTo(dc, x(rng), y(rng));
  }
  HBRUSH b = CreateSolidBrush(RGB(40 * page, 120, 200));
  for (int k = 0; k < 12; ++k) {
    RECT r{1500 + 80 * k, 2900, 1560 + 80 * k, 3150};
    FillRect(dc, &r, b);
  }
  DeleteObject(b);
}

void printPages(HDC dc) {
  DOCINFOA info;
  info.lpszDocName = "bench";
  StartDocA(dc, &info);
  for (int p = 0; p < kPages; ++p) {
    StartPage(dc);
    drawPage(dc, p);
    EndPage(dc);
  }
  EndDoc(dc);
}

void BM_PrintFourLetterPages(benchmark::State& state) {
  fs::path dir = scratch();
  HDC dc = CreateDCA("pdf", "PDF file", nullptr, nullptr);
  for (auto _ : state) {
    printPages(dc);
    state.PauseTiming();
    fs::remove(dir / "bench.pdf");
    state.ResumeTiming();
  }
  DeleteDC(dc);
}
BENCHMARK(BM_PrintFourLetterPages)->Unit(benchmark::kMillisecond);

// Drawing alone, so the printer's own share can be read off.
void BM_DrawFourLetterPages(benchmark::State& state) {
  HDC dc = CreateDCA("pdf", "PDF file", nullptr, nullptr);
  const platform::gdi::Surface* s = platform::gdi::dcSurface(dc);
  for (auto _ : state)
    for (int p = 0; p < kPages; ++p) {
      PatBlt(dc, 0, 0, s->width, s->height, WHITENESS);
      drawPage(dc, p);
    }
  DeleteDC(dc);
}
BENCHMARK(BM_DrawFourLetterPages)->Unit(benchmark::kMillisecond);

// python3 compressing the same four rasters with zlib.compress at level 6
// (zlib's default, as the printer uses); timed inside python, per run.
void BM_PythonZlibSameRasters(benchmark::State& state) {
  fs::path dir = scratch();
  fs::path raw = dir / "pages.rgb";
  {
    HDC dc = CreateDCA("pdf", "PDF file", nullptr, nullptr);
    const platform::gdi::Surface* s = platform::gdi::dcSurface(dc);
    std::ofstream out(raw, std::ios::binary);
    std::vector<char> row(static_cast<size_t>(s->width) * 3);
    for (int p = 0; p < kPages; ++p) {
      PatBlt(dc, 0, 0, s->width, s->height, WHITENESS);
      drawPage(dc, p);
      for (int y = 0; y < s->height; ++y) {
        for (int x = 0; x < s->width; ++x) {
          uint32_t v = s->row(y)[x];
          row[static_cast<size_t>(x) * 3] = static_cast<char>(v >> 16);
          row[static_cast<size_t>(x) * 3 + 1] = static_cast<char>(v >> 8);
          row[static_cast<size_t>(x) * 3 + 2] = static_cast<char>(v);
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
      }
    }
    DeleteDC(dc);
  }
  const std::string command =
      "python3 -c \"import sys,time,zlib\n"
      "d=open(sys.argv[1],'rb').read(); n=len(d)//4\n"
      "t=time.perf_counter()\n"
      "for p in range(4): zlib.compress(d[p*n:(p+1)*n],6)\n"
      "print(time.perf_counter()-t)\" " +
      raw.string();
  for (auto _ : state) {
    std::FILE* p = ::popen(command.c_str(), "r");
    double seconds = 0;
    if (!p || std::fscanf(p, "%lf", &seconds) != 1) state.SkipWithError("python3 did not answer");
    if (p) ::pclose(p);
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_PythonZlibSameRasters)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
