// Time from process start-up to the end of the script procedure "start",
// from the compiled image and from the text sources, side by side, with the
// whole shipped interface (every part the build joined, the menus "start"
// makes). Each iteration is a fresh process (forked before anything
// started) running the real start-up against the program folder the build
// made; the per-user folder is provisioned once beforehand, as on every
// start but the first. The last benchmark alternates the two starts and
// reports image ÷ sources, of the whole starts and of the module start-ups
// alone; the target is 0.5 or below.
// Run it from a release build: build/bench/bench_startup.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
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
int64_t scriptPhaseStart = 0;  // steady-clock ticks when the module start-up began

// The module start-up (interpreter, image or sources, every module, "start")
// begins with the drawing layer's init.
void noteStep(const char* step) {
  if (std::string(step) == "gxInit") scriptPhaseStart = std::chrono::steady_clock::now().time_since_epoch().count();
}

// The child's end: "start" has returned; it reports when the module
// start-up began.
void startThenReport() {
  realRunStart();
  if (::write(reportFd, &scriptPhaseStart, sizeof scriptPhaseStart) != sizeof scriptPhaseStart) ::_exit(2);
  ::_exit(0);
}

fs::path programFolder() {
  // bench/bench_startup beside program/ in the build folder.
  return fs::canonical("/proc/self/exe").parent_path().parent_path() / "program";
}

// The seconds from the process's start, and from the beginning of the
// module start-up (after the frame window is up), until "start" returned;
// negative when it never did.
struct Timing {
  double whole = -1, modules = -1;
};
Timing timedStart(const char* commandLine) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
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
    appSeams.trace = noteStep;
    WinMain(HINSTANCE{}, HINSTANCE{}, commandLine, SW_SHOW);
    ::_exit(3);
  }
  ::close(fds[1]);
  int64_t phaseStart = 0;
  bool reported = ::read(fds[0], &phaseStart, sizeof phaseStart) == sizeof phaseStart;
  auto t1 = std::chrono::steady_clock::now();
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!reported || phaseStart == 0) return {};
  const std::chrono::steady_clock::time_point begun{std::chrono::steady_clock::duration(phaseStart)};
  return {std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t1 - begun).count()};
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
  double modules = 0;
  for (auto _ : state) {
    Timing t = timedStart(commandLine);
    if (t.whole < 0) {
      state.SkipWithError("the start did not reach the end of \"start\"");
      return;
    }
    state.SetIterationTime(t.whole);
    modules += t.modules;
  }
  state.counters["module_startup_ms"] = benchmark::Counter(modules * 1000, benchmark::Counter::kAvgIterations);
}

void BM_StartFromImage(benchmark::State& state) { run(state, ""); }
void BM_StartFromSources(benchmark::State& state) { run(state, "-f"); }

// Each iteration one start of each kind. The ratios of the sums: of the
// whole starts, and of the module start-ups, where the image or the
// sources are read (the process and its frame window cost both the same).
void BM_ImageOverSources(benchmark::State& state) {
  setUpHome();
  Timing image, sources;
  image.whole = image.modules = sources.whole = sources.modules = 0;
  for (auto _ : state) {
    Timing a = timedStart(""), b = timedStart("-f");
    if (a.whole < 0 || b.whole < 0) {
      state.SkipWithError("a start did not reach the end of \"start\"");
      return;
    }
    image.whole += a.whole, image.modules += a.modules;
    sources.whole += b.whole, sources.modules += b.modules;
    state.SetIterationTime(a.whole + b.whole);
  }
  state.counters["whole_image_over_sources"] = image.whole / sources.whole;
  state.counters["modules_image_over_sources"] = image.modules / sources.modules;
}

BENCHMARK(BM_StartFromImage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartFromSources)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ImageOverSources)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
