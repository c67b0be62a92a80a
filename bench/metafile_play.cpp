// 100 000 segments into a 1920 x 1080 bitmap: drawn directly, recorded into
// a metafile, played from it, and the same file rendered by wmf2gd, in one
// run. Goals: playing within 1.5 times direct drawing (counter
// play_vs_direct) and faster than wmf2gd (play_vs_wmf2gd below 1).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/win/gdi.h"

// Times one set of random segments drawn by GDI, recorded as a metafile and played back.
// segments() makes the end points once, so direct drawing and recording, which share draw(), issue
// the same calls. For wmf2gd the recorded metafile is written to a temporary file and rendered in
// a child process. BM_SegmentsPlay ties these together and reports playback as ratios to the other
// two.
extern char** environ;

namespace {

constexpr int kW = 1920, kH = 1080, kSegments = 100000;

// Segment i runs from point 2i to point 2i + 1. The fixed seed repeats the same points from run to
// run.
const std::vector<POINT>& segments() {
  static const std::vector<POINT> pts = [] {
    std::mt19937 rng(4242);
    std::uniform_int_distribution<int> x(0, kW - 1), y(0, kH - 1);
    std::vector<POINT> v;
    for (int i = 0; i < 2 * kSegments; ++i) v.push_back(POINT{x(rng), y(rng)});
    return v;
  }();
  return pts;
}

void draw(HDC dc) {
  const std::vector<POINT>& p = segments();
  HPEN pen = CreatePen(PS_SOLID, 0, RGB(20, 60, 200));
  HGDIOBJ old = SelectObject(dc, pen);
  for (int i = 0; i < kSegments; ++i) {
    MoveToEx(dc, p[2 * i].x, p[2 * i].y, nullptr);
    LineTo(dc, p[2 * i + 1].x, p[2 * i + 1].y);
  }
  // The old pen goes back first, since a pen must not be deleted while it is selected in a DC.
  SelectObject(dc, old);
  DeleteObject(pen);
}

HMETAFILE record() {
  HDC rec = CreateMetaFileA(nullptr);
  SetWindowOrgEx(rec, 0, 0, nullptr);
  SetWindowExtEx(rec, kW, kH, nullptr);
  draw(rec);
  return CloseMetaFile(rec);
}

// The members initialise in the order declared, and old needs both dc and bmp. The destructor
// undoes this backwards, so the bitmap is out of the DC before it is deleted.
struct Bitmap {
  HDC dc = CreateCompatibleDC(HDC{});
  HBITMAP bmp = CreateBitmap(kW, kH, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  ~Bitmap() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
};

// The metafile behind a placeable header, as wmf2gd reads it.
std::string placeableFile(HMETAFILE mf) {
  // With no buffer the call returns only the size in bytes, which sizes the vector for the second
  // call.
  std::vector<uint8_t> b(GetMetaFileBitsEx(mf, 0, nullptr));
  GetMetaFileBitsEx(mf, static_cast<UINT>(b.size()), b.data());
  uint16_t h[11] = {0xCDD7, 0x9AC6, 0, 0, 0, kW, kH, 96, 0, 0, 0};
  // The last header word is a checksum, the XOR of the ten before it; it has to start at zero.
  for (int i = 0; i < 10; ++i) h[10] ^= h[i];
  std::string path = "/tmp/kx-bench-segments-" + std::to_string(getpid()) + ".wmf";
  FILE* f = std::fopen(path.c_str(), "wb");
  // Each word is written low byte first, whatever the byte order of the host.
  for (uint16_t w : h) std::fputc(w & 0xFF, f), std::fputc(w >> 8, f);
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
  return path;
}

bool runWmf2gd(const std::string& in, const std::string& out) {
  std::vector<std::string> args{"wmf2gd", "--maxwidth=1920", "--maxheight=1080", "-o", out, in};
  std::vector<char*> argv;
  // argv points into the strings of args, which must stay alive and unchanged until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Its progress report would swamp the benchmark's own output.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int spawned = posix_spawnp(&pid, "wmf2gd", &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  // No child exists after a failed spawn, so there is nothing to wait for. Otherwise only a normal
  // exit with status 0 counts as success.
  if (spawned != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void BM_SegmentsDirect(benchmark::State& state) {
  Bitmap b;
  for (auto _ : state) draw(b.dc);
}
BENCHMARK(BM_SegmentsDirect)->Unit(benchmark::kMillisecond);

void BM_SegmentsRecord(benchmark::State& state) {
  for (auto _ : state) DeleteMetaFile(record());
}
BENCHMARK(BM_SegmentsRecord)->Unit(benchmark::kMillisecond);

// Playing, with direct drawing and wmf2gd timed in turn in each iteration.
void BM_SegmentsPlay(benchmark::State& state) {
  HMETAFILE mf = record();
  std::string in = placeableFile(mf), out = in + ".png";
  Bitmap b;
  double played = 0, direct = 0, outside = 0;
  bool haveOutside = true;
  for (auto _ : state) {
    auto t0 = Clock::now();
    PlayMetaFile(b.dc, mf);
    auto t1 = Clock::now();
    // The benchmark's own time covers playback alone; the two rivals run while it is paused and
    // are timed by the clock readings.
    state.PauseTiming();
    draw(b.dc);
    auto t2 = Clock::now();
    // After one failure the && stops further attempts, and a label replaces the wmf2gd counter.
    haveOutside = haveOutside && runWmf2gd(in, out);
    auto t3 = Clock::now();
    state.ResumeTiming();
    played += seconds(t0, t1);
    direct += seconds(t1, t2);
    outside += seconds(t2, t3);
  }
  // Both sums cover the same iterations, so 3 s of playing against 2 s of drawing gives 1.5.
  state.counters["play_vs_direct"] = direct > 0 ? played / direct : 0;
  if (haveOutside) state.counters["play_vs_wmf2gd"] = outside > 0 ? played / outside : 0;
  else state.SetLabel("wmf2gd did not run");
  std::remove(in.c_str());
  std::remove(out.c_str());
  DeleteMetaFile(mf);
}
BENCHMARK(BM_SegmentsPlay)->Unit(benchmark::kMillisecond);

}  // namespace
