// The thumbnailer on a 50 MB document at 128 and 256 pixels against what it
// cannot do without, reading the file and computing its CRC (goal: within
// 1.5 times); and its scaling alone against Pillow's BOX resize of the same
// BMP, timed by python3 in the same run (counter pillow_us; goal: within
// 2 times).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/previewlink.h"
#include "preview/extract.h"
#include "preview/prvbmp.h"
#include "preview/thumb.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kWidth = 1920, kHeight = 1080;
constexpr size_t kDocumentSize = 50u << 20;

// A sheet's window: white, a grey frame and a grid, some dark lines.
Bytes picture() {
  const size_t stride = (kWidth * 3 + 3) & ~3;
  Bytes b(54 + stride * kHeight, 0);
  b[0] = 'B';
  b[1] = 'M';
  previewPutLe32(&b[2], static_cast<uint32_t>(b.size()));
  previewPutLe32(&b[10], 54);
  previewPutLe32(&b[14], 40);
  previewPutLe32(&b[18], kWidth);
  previewPutLe32(&b[22], kHeight);
  b[26] = 1;
  b[28] = 24;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      uint8_t v = 255;
      if (x % 48 == 0 || y % 48 == 0) v = 192;
      if (x < 4 || y < 4 || x >= kWidth - 4 || y >= kHeight - 4) v = 128;
      if ((x * 3 + y * 5) % 700 < 2 || (x - 2 * y + 4000) % 900 < 2) v = 0;
      uint8_t* p = &b[54 + stride * y + 3 * x];
      p[0] = p[1] = p[2] = v;
    }
  return b;
}

struct Files {
  std::string doc, bmp;
  Files() {
    const std::string base = (fs::temp_directory_path() / ("kxprevbench" + std::to_string(getpid()))).string();
    doc = base + ".kx6";
    bmp = base + ".bmp";
    const Bytes pic = picture();
    std::ofstream(bmp, std::ios::binary).write(reinterpret_cast<const char*>(pic.data()), pic.size());
    uLongf n = compressBound(static_cast<uLong>(pic.size()));
    Bytes packed(n);
    compress2(packed.data(), &n, pic.data(), static_cast<uLong>(pic.size()), Z_DEFAULT_COMPRESSION);
    packed.resize(n);
    // A body of the size that fills the file, of bytes that do not repeat.
    Bytes file(kDocumentSize - packed.size() - kPreviewTrailerSize);
    uint32_t seed = 1;
    for (uint8_t& c : file) c = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    file.insert(file.end(), packed.begin(), packed.end());
    PreviewTrailer t;
    t.lengths[0] = static_cast<uint32_t>(packed.size());
    t.check = previewCrc(file);
    uint8_t trailer[kPreviewTrailerSize];
    previewTrailerEncode(t, trailer);
    file.insert(file.end(), trailer, trailer + kPreviewTrailerSize);
    std::ofstream(doc, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
  }
  ~Files() {
    fs::remove(doc);
    fs::remove(bmp);
  }
};

const Files& files() {
  static Files f;
  return f;
}

void BM_ReadAndCrcFloor(benchmark::State& state) {
  Bytes buffer(1 << 20);
  files();
  for (auto _ : state) {
    const int fd = open(files().doc.c_str(), O_RDONLY);
    uint16_t crc = 0;
    ssize_t n;
    while ((n = read(fd, buffer.data(), buffer.size())) > 0) crc = previewCrc({buffer.data(), static_cast<size_t>(n)}, crc);
    close(fd);
    benchmark::DoNotOptimize(crc);
  }
}
BENCHMARK(BM_ReadAndCrcFloor)->Unit(benchmark::kMillisecond);

void BM_Thumbnail(benchmark::State& state) {
  files();
  for (auto _ : state) {
    ThumbImage t;
    if (previewExtract(files().doc.c_str(), static_cast<int32_t>(state.range(0)), &t) != PreviewFailure::kNone)
      state.SkipWithError("no thumbnail");
    benchmark::DoNotOptimize(t.bits.data());
  }
}
BENCHMARK(BM_Thumbnail)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

// Microseconds per Pillow BOX resize of the BMP to cx wide.
double pillowBox(int cx) {
  const std::string script = "import sys,time\nfrom PIL import Image\n"
                             "im=Image.open(sys.argv[1]); im.load(); cx=int(sys.argv[2])\n"
                             "size=(cx, cx*im.size[1]//im.size[0]); n=20\n"
                             "t=time.perf_counter()\n"
                             "for _ in range(n): im.resize(size, Image.BOX)\n"
                             "print((time.perf_counter()-t)/n*1e6)\n";
  const std::string command = "/usr/bin/python3 -c '" + script + "' " + files().bmp + " " + std::to_string(cx);
  double us = 0;
  if (FILE* p = popen(command.c_str(), "r")) {
    if (std::fscanf(p, "%lf", &us) != 1) us = 0;
    pclose(p);
  }
  return us;
}

void BM_Resample(benchmark::State& state) {
  const Bytes pic = picture();
  PreviewBmp bmp;
  previewToBitmap(pic, &bmp);
  const int32_t cx = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    ThumbImage t;
    thumbResample(bmp, cx, cx * kHeight / kWidth, &t);
    benchmark::DoNotOptimize(t.bits.data());
  }
  state.counters["pillow_us"] = pillowBox(cx);
}
BENCHMARK(BM_Resample)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
