// Time from process start-up to the end of the script procedure "start",
// from the compiled image and from the text sources, side by side, with the
// whole shipped interface (every part the build joined, the menus "start"
// makes). Each iteration is a fresh process (forked before anything
// started) running the real start-up against the program folder the build
// made; the per-user folder is provisioned once beforehand, as on every
// start but the first. The last benchmark alternates the two starts and
// reports image ÷ sources, which must stay at 0.5 or below.
// Run it from a release build: build/bench/bench_startup.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/appinfo.h"
#include "app/pmw.h"
#include "app/tarvin.h"
#include "base/sysbase.h"

namespace {

namespace fs = std::filesystem;

int reportFd = -1;
void (*realRunStart)();

// The child's end: "start" has returned.
void startThenReport() {
  realRunStart();
  char done = 1;
  if (::write(reportFd, &done, 1) != 1) ::_exit(2);
  ::_exit(0);
}

fs::path programFolder() {
  // bench/bench_startup beside program/ in the build folder.
  return fs::canonical("/proc/self/exe").parent_path().parent_path() / "program";
}

// One start in a fresh process; the seconds until "start" returned, or a
// negative value when it never did.
double timedStart(const char* commandLine) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    reportFd = fds[1];
    appSetEdition(kEditionStandard);
    aSetPgmPath((programFolder().string() + "/").c_str());
    appSeamsReset();
    realRunStart = appSeams.feRunStart;
    appSeams.feRunStart = startThenReport;
    WinMain(HINSTANCE{}, HINSTANCE{}, commandLine, SW_SHOW);
    ::_exit(3);
  }
  ::close(fds[1]);
  char done = 0;
  bool reported = ::read(fds[0], &done, 1) == 1;
  auto t1 = std::chrono::steady_clock::now();
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!reported) return -1;
  return std::chrono::duration<double>(t1 - t0).count();
}

// Removed when the benchmark program ends (the children never run exit code).
struct Home {
  fs::path path;
  ~Home() {
    if (!path.empty()) fs::remove_all(path);
  }
} home;

void setUpHome() {
  static bool ready = false;
  if (ready) return;
  home.path = fs::temp_directory_path() / ("kxbench_startup_" + std::to_string(::getpid()));
  fs::create_directories(home.path);
  ::setenv("XDG_DATA_HOME", home.path.c_str(), 1);
  ::setenv("PLATFORM_BACKEND", "headless", 1);
  ::unsetenv("DISPLAY");
  // The console of "-f" logs to "fe.log" in the current folder.
  fs::current_path(home.path);
  timedStart("");  // provisions the per-user folder
  ready = true;
}

void run(benchmark::State& state, const char* commandLine) {
  setUpHome();
  for (auto _ : state) {
    double seconds = timedStart(commandLine);
    if (seconds < 0) {
      state.SkipWithError("the start did not reach the end of \"start\"");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_StartFromImage(benchmark::State& state) { run(state, ""); }
void BM_StartFromSources(benchmark::State& state) { run(state, "-f"); }

// Each iteration one start of each kind; the ratio of the sums.
void BM_ImageOverSources(benchmark::State& state) {
  setUpHome();
  double image = 0, sources = 0;
  for (auto _ : state) {
    double a = timedStart(""), b = timedStart("-f");
    if (a < 0 || b < 0) {
      state.SkipWithError("a start did not reach the end of \"start\"");
      return;
    }
    image += a;
    sources += b;
    state.SetIterationTime(a + b);
  }
  state.counters["image_over_sources"] = sources > 0 ? image / sources : 0;
  if (sources > 0 && image / sources > 0.5) state.SkipWithError("starting from the image takes over half as long");
}

BENCHMARK(BM_StartFromImage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartFromSources)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ImageOverSources)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
