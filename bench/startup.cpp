// Time from process start-up to the end of the script procedure "start",
// from the compiled image and from the text sources, side by side, with the
// whole shipped interface (every part the build joined, the menus "start"
// makes). Each iteration is a fresh process (forked before anything
// started) running the real start-up against the program folder the build
// made; the per-user folder is provisioned once beforehand, as on every
// start but the first. The last benchmark alternates the two starts and
// reports image ÷ sources, of the whole starts and of the module start-ups
// alone; the target is 0.5 or below.
// The rest start the real program file from outside, as a user does: to the
// frame mapped and to the tool palette mapped on a private Xvfb, a headless
// start to its end, the first start with an empty per-user folder, and the
// headless start again with 2,000 idle processes of the user around it
// (the figure must not grow with them). Targets: frame 50 ms, palette
// 80 ms, headless start to quit 40 ms (medians, printed as counters).
// The frame, the headless start and the first start alternate with the
// same start of the first interface, a menu bar with File > Exit alone
// (bench/startup_first), from a program folder beside the build's: the
// counters "first_..." and "..._ratio" say what the whole interface costs.
// Run it from a release build: build/bench/bench_startup.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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
// With KX_STARTUP_STEPS set, each step's milliseconds from the fork go to
// standard error: the wall-clock profile of one start.
std::chrono::steady_clock::time_point forkedAt;
const bool printSteps = std::getenv("KX_STARTUP_STEPS") != nullptr;
void noteStep(const char* step) {
  if (std::string(step) == "gxInit") scriptPhaseStart = std::chrono::steady_clock::now().time_since_epoch().count();
  if (printSteps)
    std::fprintf(stderr, "[step] %7.2f ms %s\n",
                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - forkedAt).count(), step);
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
  forkedAt = t0;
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

// --- The real program, from outside ----------------------------------------

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Starts the program file of `folder` with these arguments and extra
// environment entries (an entry "NAME" alone removes NAME), in the current
// folder or in `cwd`.
pid_t spawnProgram(const fs::path& folder, const std::vector<std::string>& env, bool quiet = true,
                   std::vector<std::string> args = {}, const fs::path& cwd = {}) {
  std::vector<std::string> all;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e, name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& x : env) replaced = replaced || x.substr(0, x.find('=')) == name;
    if (!replaced) all.push_back(entry);
  }
  for (const std::string& x : env)
    if (x.find('=') != std::string::npos) all.push_back(x);
  std::vector<char*> envp;
  for (std::string& e : all) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = (folder / "Kestrune").string();
  std::vector<char*> argv{program.data()};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// A per-user folder of its own, made by one first start unless left empty.
struct UserFolder {
  fs::path path;
  explicit UserFolder(const std::string& tag) {
    path = fs::temp_directory_path() / ("kxbench_startup_" + tag + "_" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~UserFolder() { fs::remove_all(path); }
  std::string env() const { return "XDG_DATA_HOME=" + path.string(); }
};

// Seconds from the spawn to the end of a headless start (its scripts done,
// it ends by itself); negative on a failed start.
double headlessRun(const UserFolder& home, const fs::path& folder = programFolder(),
                   std::vector<std::string> args = {}, const fs::path& cwd = {}) {
  auto t0 = Clock::now();
  pid_t pid = spawnProgram(folder, {home.env(), "PLATFORM_BACKEND=headless", "DISPLAY"}, true, std::move(args), cwd);
  if (pid <= 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  double s = msSince(t0) / 1000;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

// The program folder of the first interface: the build's files linked in,
// the program file hard-linked (it finds everything else in its own
// folder), the least start-up script, and the image the program writes
// from that script, as the build writes the shipped one. Made once.
const fs::path& firstInterfaceFolder() {
  static UserFolder root("first_interface");
  static const fs::path folder = [] {
    const fs::path shipped = programFolder(), made = root.path / "program";
    std::error_code ec;
    fs::create_directories(made / "Languages", ec);
    for (const fs::directory_entry& e : fs::directory_iterator(shipped, ec)) {
      const fs::path name = e.path().filename();
      if (name == "Languages" || name == "draft.fe") continue;
      if (name == "Kestrune") {
        fs::create_hard_link(e.path(), made / name, ec);
        if (ec) fs::copy_file(e.path(), made / name, ec);
      } else {
        fs::create_symlink(e.path(), made / name, ec);
      }
      if (ec) return fs::path();
    }
    fs::copy_file(fs::path(KX_STARTUP_FIRST) / "draft.fe", made / "draft.fe", ec);
    std::FILE* ini = std::fopen((root.path / "image.ini").c_str(), "w");
    if (ec || !ini) return fs::path();
    std::fputs("[Defaults]\nSkipFebBuild=FALSE\n", ini);
    std::fclose(ini);
    // From the sources, whose console logs to the current folder.
    UserFolder writer("first_interface_image");
    if (headlessRun(writer, made, {"-f", "-i", (root.path / "image.ini").string()}, writer.path) < 0) return fs::path();
    // Every image the build shipped, now of the first interface.
    for (const fs::directory_entry& e : fs::directory_iterator(shipped / "Languages", ec))
      if (!fs::exists(made / "Languages" / e.path().filename())) return fs::path();
    return made;
  }();
  return folder;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The shipped interface's median as `name`, the first interface's as
// "first_" + name, and the one over the other as `ratio`.
void mediansBeside(benchmark::State& state, const std::string& name, const std::string& ratio,
                   const std::vector<double>& ms, const std::vector<double>& firstMs) {
  const double shipped = median(ms), first = median(firstMs);
  state.counters[name] = shipped;
  state.counters["first_" + name] = first;
  state.counters[ratio] = first > 0 ? shipped / first : 0;
}

// Each iteration a headless start of each interface; the time is the
// shipped one's.
void BM_HeadlessStartToQuit(benchmark::State& state) {
  const fs::path& firstFolder = firstInterfaceFolder();
  if (firstFolder.empty()) return state.SkipWithError("the first interface could not be made");
  UserFolder home("headless"), firstHome("headless_first");
  headlessRun(home);  // provisions the per-user folders
  headlessRun(firstHome, firstFolder);
  std::vector<double> ms, firstMs;
  for (auto _ : state) {
    double s = headlessRun(home), f = headlessRun(firstHome, firstFolder);
    if (s < 0 || f < 0) return state.SkipWithError("the headless start failed");
    state.SetIterationTime(s);
    ms.push_back(s * 1000), firstMs.push_back(f * 1000);
  }
  mediansBeside(state, "median_ms", "ratio", ms, firstMs);
}

void BM_FirstStartEmptyUserFolder(benchmark::State& state) {
  const fs::path& firstFolder = firstInterfaceFolder();
  if (firstFolder.empty()) return state.SkipWithError("the first interface could not be made");
  std::vector<double> ms, firstMs;
  for (auto _ : state) {
    double s = headlessRun(UserFolder("first"));
    double f = headlessRun(UserFolder("first_of_first"), firstFolder);
    if (s < 0 || f < 0) return state.SkipWithError("the first start failed");
    state.SetIterationTime(s);
    ms.push_back(s * 1000), firstMs.push_back(f * 1000);
  }
  mediansBeside(state, "median_ms", "ratio", ms, firstMs);
}

// The headless start beside 2,000 idle processes of the same user, in the
// same session (children of this one), started before and ended after.
void BM_HeadlessBeside2000Processes(benchmark::State& state) {
  UserFolder home("crowd");
  headlessRun(home);
  std::vector<pid_t> idle;
  for (int i = 0; i < 2000; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::pause();
      ::_exit(0);
    }
    if (pid > 0) idle.push_back(pid);
  }
  std::vector<double> ms;
  for (auto _ : state) {
    double s = headlessRun(home);
    if (s < 0) {
      state.SkipWithError("the headless start failed");
      break;
    }
    state.SetIterationTime(s);
    ms.push_back(s * 1000);
  }
  for (pid_t pid : idle) ::kill(pid, SIGKILL);
  for (pid_t pid : idle) ::waitpid(pid, nullptr, 0);
  state.counters["idle_processes"] = static_cast<double>(idle.size());
  state.counters["median_ms"] = median(ms);
}

// A private Xvfb for the display starts, ended with the benchmark program.
struct Xvfb {
  pid_t pid = 0;
  std::string display;
  ::Display* dpy = nullptr;
  bool start() {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawn(&pid, "/usr/bin/Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (rc == 0 && ::poll(&p, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (rc != 0) pid = 0;
    if (number.empty()) return false;
    display = ":" + number;
    dpy = XOpenDisplay(display.c_str());
    if (!dpy) return false;
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    return true;
  }
  ~Xvfb() {
    if (dpy) XCloseDisplay(dpy);
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
} xvfb;

std::string titleOf(::Window w) {
  char* name = nullptr;
  std::string t;
  if (XFetchName(xvfb.dpy, w, &name) && name) t = name;
  if (name) XFree(name);
  return t;
}

// Waits for top-level windows to be mapped until `done` (given each newly
// mapped window's title) says enough, or 20 s pass.
bool awaitMaps(const std::function<bool(::Window, const std::string&)>& done) {
  auto deadline = Clock::now() + std::chrono::seconds(20);
  pollfd p{ConnectionNumber(xvfb.dpy), POLLIN, 0};
  while (Clock::now() < deadline) {
    while (XPending(xvfb.dpy)) {
      XEvent e;
      XNextEvent(xvfb.dpy, &e);
      if (e.type == MapNotify && done(e.xmap.window, titleOf(e.xmap.window))) return true;
    }
    ::poll(&p, 1, 100);
  }
  return false;
}

// The close request, as a window manager sends it, then the end.
void closeAndReap(pid_t pid, ::Window frame) {
  if (frame) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = frame;
    e.xclient.message_type = XInternAtom(xvfb.dpy, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(xvfb.dpy, "WM_DELETE_WINDOW", False));
    XSendEvent(xvfb.dpy, frame, False, NoEventMask, &e);
    XFlush(xvfb.dpy);
  }
  for (int i = 0; i < 1000; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Milliseconds from the spawn to the frame mapped and, when it is awaited,
// to the tool palette mapped (-1: never), then the program closed.
struct DisplayStart {
  double frameMs = -1, paletteMs = -1;
};
DisplayStart displayStart(const fs::path& folder, const UserFolder& home, bool awaitPalette) {
  XSync(xvfb.dpy, True);  // events of the previous start are gone
  auto t0 = Clock::now();
  pid_t pid = spawnProgram(folder, {home.env(), "DISPLAY=" + xvfb.display, "PLATFORM_BACKEND"}, !printSteps);
  DisplayStart d;
  if (pid <= 0) return d;
  ::Window frame = 0;
  awaitMaps([&](::Window w, const std::string& title) {
    if (d.frameMs < 0 && title.rfind("Kestrune", 0) == 0) d.frameMs = msSince(t0), frame = w;
    if (d.paletteMs < 0 && title == "Tools") d.paletteMs = msSince(t0);
    return d.frameMs >= 0 && (d.paletteMs >= 0 || !awaitPalette);
  });
  if (printSteps) std::fprintf(stderr, "[x] frame %.2f ms, palette %.2f ms\n", d.frameMs, d.paletteMs);
  closeAndReap(pid, frame);
  return d;
}

// Milliseconds to the frame mapped and to the tool palette mapped, each
// start followed by one of the first interface, which has no palette: its
// frame is the whole of its window's start, beside both.
void BM_OnXvfb(benchmark::State& state) {
  if (!xvfb.dpy && !xvfb.start()) return state.SkipWithError("no private Xvfb");
  const fs::path& firstFolder = firstInterfaceFolder();
  if (firstFolder.empty()) return state.SkipWithError("the first interface could not be made");
  UserFolder home("x"), firstHome("x_first");
  headlessRun(home);
  headlessRun(firstHome, firstFolder);
  std::vector<double> frames, palettes, firstFrames;
  for (auto _ : state) {
    DisplayStart d = displayStart(programFolder(), home, true);
    state.SetIterationTime(std::max(d.frameMs, d.paletteMs) / 1000);
    if (d.frameMs < 0 || d.paletteMs < 0) return state.SkipWithError("the frame or the tool palette never showed");
    DisplayStart f = displayStart(firstFolder, firstHome, false);
    if (f.frameMs < 0) return state.SkipWithError("the first interface's frame never showed");
    frames.push_back(d.frameMs), palettes.push_back(d.paletteMs), firstFrames.push_back(f.frameMs);
  }
  mediansBeside(state, "frame_ms_median", "frame_ratio", frames, firstFrames);
  state.counters["palette_ms_median"] = median(palettes);
  state.counters["palette_ratio"] = median(firstFrames) > 0 ? median(palettes) / median(firstFrames) : 0;
}

BENCHMARK(BM_HeadlessStartToQuit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FirstStartEmptyUserFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_HeadlessBeside2000Processes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OnXvfb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
