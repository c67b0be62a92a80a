// The program the build made, on a private Xvfb, from a fresh per-user
// folder: its frame appears on the screen, painted, and the window
// manager's close request ends it with code 0.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "../start_helpers/program_log.h"
#include "../start_helpers/xvfb.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using xvfb_testing::findFrame;
using xvfb_testing::sendCloseRequest;
using xvfb_testing::startXvfb;
using xvfb_testing::waitForExit;

struct Shot {
  unsigned long colour = 0;  // the colour most of the window shows
  double share = 0;          // of its visible pixels
  unsigned long outside = 0; // the screen just left of or above it
};

// A screenshot of the root window, cut to the window's visible part.
Shot shoot(Display* dpy, Window w) {
  Shot shot;
  XWindowAttributes a, r;
  Window root = DefaultRootWindow(dpy), child;
  int x0 = 0, y0 = 0;
  if (!XGetWindowAttributes(dpy, w, &a) || !XGetWindowAttributes(dpy, root, &r) ||
      !XTranslateCoordinates(dpy, w, root, 0, 0, &x0, &y0, &child))
    return shot;
  int x1 = std::min(x0 + a.width, r.width), y1 = std::min(y0 + a.height, r.height);
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  if (x1 <= x0 || y1 <= y0 || (x0 == 0 && y0 == 0)) return shot;
  XImage* image = XGetImage(dpy, root, 0, 0, x1, y1, AllPlanes, ZPixmap);
  if (!image) return shot;
  std::map<unsigned long, long> counts;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) ++counts[XGetPixel(image, x, y) & 0xFFFFFF];
  auto most = std::max_element(counts.begin(), counts.end(),
                               [](const auto& p, const auto& q) { return p.second < q.second; });
  shot.colour = most->first;
  shot.share = static_cast<double>(most->second) / (static_cast<double>(x1 - x0) * (y1 - y0));
  shot.outside = XGetPixel(image, x0 > 0 ? x0 - 1 : x0, x0 > 0 ? y0 : y0 - 1) & 0xFFFFFF;
  XDestroyImage(image);
  return shot;
}

// Ends a child process when the test leaves early.
struct Reaper {
  pid_t pid;
  ~Reaper() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
};

TEST(ProgramOnXvfb, FrameAppearsPaintedAndTheCloseRequestEndsWithZero) {
  std::string display, why;
  pid_t server = startXvfb(&display, &why);
  if (server <= 0) KX_TOOL_MISSING(why);
  Reaper serverReaper{server};
  // A window that goes away between two requests is no reason to end.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Display* dpy = XOpenDisplay(display.c_str());
  ASSERT_NE(dpy, nullptr);

  fs::path home = fs::temp_directory_path() / ("kxe2exvfb_" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  std::string log = (home / "out.txt").string();
  pid_t program = ::fork();
  if (program == 0) {
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("PLATFORM_BACKEND", "x11", 1);
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 2);
    std::string path = std::string(KX_PROGRAM_DIR) + "/Kestrune";
    ::execl(path.c_str(), "Kestrune", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  Reaper programReaper{program};

  // The frame's area on the screen is filled by the frame, in a colour of
  // its own, once the program waits for input. A sanitized start-up on a
  // loaded machine can take many seconds.
  Window frame = 0;
  Shot shot;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (std::chrono::steady_clock::now() < deadline && !(shot.share > 0.9 && shot.colour != shot.outside)) {
    if (!frame) frame = findFrame(dpy, "Kestrune v8 SP1");
    if (frame) shot = shoot(dpy, frame);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(frame, 0u) << "no frame window appeared";
  EXPECT_GT(shot.share, 0.9) << std::hex << "frame colour " << shot.colour;
  EXPECT_NE(shot.colour, shot.outside) << std::hex << "the frame shows the screen behind it: " << shot.colour;

  sendCloseRequest(dpy, frame);

  int status = waitForExit(program);
  if (status != -1) programReaper.pid = 0;
  std::ifstream in(log);
  std::string output((std::istreambuf_iterator<char>(in)), {});
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find("[draft.fe] start"), std::string::npos) << output;
  EXPECT_EQ(output.find("Error: "), std::string::npos) << output;
  program_log::expectNoBadHandles(output);

  XCloseDisplay(dpy);
  fs::remove_all(home);
}

// Processor time (user and system) the process has used so far, in ms.
double cpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  size_t close = stat.rfind(')');  // the name may hold blanks
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // State is field 3; utime and stime are fields 14 and 15.
  for (int k = 3; k <= 15 && fields >> field; ++k) {
    if (k == 14) utime = std::stoull(field);
    if (k == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// An idle program costs nothing: with a document window open (and its
// repeating timer) and nobody touching anything, the program sleeps.
TEST(ProgramOnXvfb, AnIdleProgramWithADocumentOpenUsesNoProcessorTime) {
  std::string display, why;
  pid_t server = startXvfb(&display, &why);
  if (server <= 0) KX_TOOL_MISSING(why);
  Reaper serverReaper{server};
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Display* dpy = XOpenDisplay(display.c_str());
  ASSERT_NE(dpy, nullptr);

  fs::path home = fs::temp_directory_path() / ("kxidlexvfb_" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home / "fe");
  fs::copy_file(fs::path(KX_PROGRAM_DIR) / "lang.fe", home / "fe" / "lang.fe");
  {
    std::ifstream shipped(fs::path(KX_PROGRAM_DIR) / "draft.fe");
    std::ofstream draft(home / "fe" / "draft.fe");
    draft << shipped.rdbuf()
          << "\n/kxShippedStart /start load def\n"
             "/start { kxShippedStart /kxDoc << /type /doc /bbox [20 20 400 300] >> aWind def kxDoc aNewDoc\n"
             "  /kxMark (" << (home / "opened").string() << ") (w) file def kxMark (yes) writestring kxMark closefile } def\n";
    std::ofstream ini(home / "test.ini");
    ini << "[Defaults]\nFEPath=" << (home / "fe").string() << "/\nSkipFebBuild=TRUE\n\n[Memory]\nReserve=128000\n";
  }
  std::string log = (home / "out.txt").string();
  std::string ini = (home / "test.ini").string();
  pid_t program = ::fork();
  if (program == 0) {
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("PLATFORM_BACKEND", "x11", 1);
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(out, 2);
    std::string path = std::string(KX_PROGRAM_DIR) + "/Kestrune";
    ::execl(path.c_str(), "Kestrune", "-f", "-i", ini.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  Reaper programReaper{program};

  Window frame = 0;
  for (int i = 0; i < 500 && !frame; ++i) {
    frame = findFrame(dpy, "Kestrune v8 SP1");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!frame) XCloseDisplay(dpy);
  ASSERT_NE(frame, 0u) << "no frame window appeared";
  // Start-up (the scripts, the document window, the first paints) settles:
  // half a second in which the program works less than a tenth of the time,
  // or ten seconds at most.
  for (int i = 0; i < 20; ++i) {
    const double at = cpuMs(program);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (cpuMs(program) - at < 50) break;
  }
  // What remains is the document timer's ten ticks a second, each a wake
  // and a look at the queue; a loop that wakes for nothing, or looks at the
  // display, the sockets and the clipboard apart, costs more. The program's
  // own processor time is what counts, so a busy machine only slows it; three
  // windows of three seconds are averaged, as the clock's ticks are 10 ms and
  // another program's burst can stretch one window.
  std::string seen;
  double used = 0;
  for (int window = 0; window < 3; ++window) {
    const double before = cpuMs(program);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double after = cpuMs(program);
    EXPECT_GE(before, 0);
    seen += std::to_string(static_cast<int>(after - before)) + " ms ";
    used += after - before;
  }
  EXPECT_LT(used / 3, 30.0) << "processor time in each of three idle windows of three seconds: " << seen;

  sendCloseRequest(dpy, frame);
  int status = waitForExit(program);
  if (status != -1) programReaper.pid = 0;
  std::ifstream in(log);
  std::string output((std::istreambuf_iterator<char>(in)), {});
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_TRUE(fs::exists(home / "opened")) << "the script did not open its document window";
  XCloseDisplay(dpy);
  fs::remove_all(home);
}

}  // namespace
