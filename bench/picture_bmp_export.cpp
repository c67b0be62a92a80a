// "aBmpExport" of a 2000 x 2000 picture: whole (a group of 500 lines drawn
// into the bitmap, packed into a DIB, written as a BMP file), and what it
// does once the group is drawn (saveBitmap); beside netpbm's ppmtobmp
// writing the same pixels from a PPM (a child process, wall time, its
// start-up included). The goal is at least ppmtobmp's speed. Build without
// sanitizers for figures that mean anything:
//
//   cmake -S . -B build-bench -G Ninja -DKX_BENCH=ON -DKX_TESTS=OFF
//   cmake --build build-bench --target bench_picture_bmp_export && build-bench/bench/bench_picture_bmp_export
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "classes/line.h"
#include "exchange/pictfile.h"
#include "fe/api.h"
#include "gx/gx.h"
#include "model/group.h"
#include "model/vect.h"
#include "model/vertex.h"
#include "platform/win/user.h"
#include "tests/classes/classes_start.h"
#include "tests/view/vwdraw_world.h"
#include "view/vwmodel.h"
#include "view/vwobj.h"
#include "view/wplane.h"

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

// A sheet of 400 x 300 pixels and a group of lines whose screen box, grown
// by the export's 4 pixels, is 2000 x 2001 (the bottom edge's round trip
// through the world lands a hair past its pixel).
struct Sheet2000 {
  Group* group = nullptr;
  HWND window{};
  Sheet2000() {
    setenv("PLATFORM_BACKEND", "headless", 1);
    Doc* doc = vwdraw_world::drawModulesStart();
    gxInit();
    classes_start::start();
    feApiSeams.wpXVect = [](int32_t, const double in[3], double out[3]) { vectCopy3(in, out); };
    Model* model = nullptr;
    vwNewModel(&model);
    vwModelStore(model, doc);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "benchBmpExport";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "benchBmpExport", "sheet", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, HWND{}, HMENU{},
                             HINSTANCE{}, nullptr);
    vwSetCurSheet(vwNewSheet(doc, model, window));
    const auto at = [](int x, int y, double w[3]) {
      const int32_t pixel[2] = {x, y};
      vwScreenToWPlane(pixel, w);
    };
    grpBegin();
    for (int i = 0; i < 500; ++i) {
      double a[3], b[3];
      at(4, 4 + 3 * i, a);
      at(1996 - 3 * i, 1996, b);
      GObj* l = lineMake(a, b);
      l->color = static_cast<uint8_t>(i % 8);
      grpAdd(l);
    }
    group = grpEnd();
  }
  ~Sheet2000() {
    grpFree(group);
    classes_start::stop();
    vwdraw_world::drawModulesStop();
    DestroyWindow(window);
    vertexTableClose();
    gxExit();
    feApiSeamsReset();
  }
};

void BM_BmpExport(benchmark::State& state) {
  Sheet2000 sheet;
  const std::string out = scratch("_group.bmp");
  for (auto _ : state)
    if (bmpExport(out.c_str(), 0, sheet.group) != 0) state.SkipWithError("bmpExport failed");
  // The file holds the picture at 24 bits: 12 006 054 bytes.
  FILE* f = std::fopen(out.c_str(), "rb");
  long size = 0;
  if (f && std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (f) std::fclose(f);
  state.counters["bytes"] = static_cast<double>(size);
  std::remove(out.c_str());
}
BENCHMARK(BM_BmpExport)->Unit(benchmark::kMillisecond);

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
