// The program under a real window manager (openbox) on a private Xvfb:
// what the window manager does around the windows counts. The frame lies
// inside the work area, the console asked for comes up in front with the
// focus, a palette closed and made again lands where it was, and the
// process ends as soon as its windows are gone.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/kit/display.h"
#include "tests/kit/window_manager.h"

#include <X11/Xatom.h>

namespace {

using namespace kit;

// The window's client area on the screen: corner and size.
std::pair<Pixel, Pixel> onRoot(::Display* d, ::Window w) {
  XWindowAttributes a{};
  int x = 0, y = 0;
  ::Window child;
  if (!XGetWindowAttributes(d, w, &a) || !XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child))
    return {{-1, -1}, {0, 0}};
  return {{x, y}, {a.width, a.height}};
}

struct Box {
  long left = 0, top = 0, right = 0, bottom = 0;
};
std::string text(const Box& b) {
  return std::to_string(b.left) + "," + std::to_string(b.top) + " - " + std::to_string(b.right) + "," +
         std::to_string(b.bottom);
}

class ProgramUnderWindowManager : public WindowManagerTest {
 protected:
  static Box workArea() {
    std::vector<long> a;
    cardinals(dpy, DefaultRootWindow(dpy), "_NET_WORKAREA", &a, 4);
    return a.size() >= 4 ? Box{a[0], a[1], a[0] + a[2], a[1] + a[3]} : Box{};
  }
  // The window with the manager's frame around it; empty until framed.
  static Box outer(::Window w) {
    std::vector<long> e;
    XWindowAttributes a{};
    int x = 0, y = 0;
    ::Window child;
    if (!cardinals(dpy, w, "_NET_FRAME_EXTENTS", &e, 4) || !XGetWindowAttributes(dpy, w, &a) ||
        a.map_state != IsViewable || !XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child))
      return Box{};
    return Box{x - e[0], y - e[2], x + a.width + e[1], y + a.height + e[3]};
  }
  static bool inside(const Box& in, const Box& out) {
    return in.right > in.left && in.left >= out.left && in.top >= out.top && in.right <= out.right &&
           in.bottom <= out.bottom;
  }

  // A run from the image, the frame maximised by the INI's default size.
  pid_t startProgram(const Session& s, const std::vector<std::string>& args,
                     const std::vector<start_spawn::EnvChange>& more = {}) {
    fs::remove_all(s.user() / "Kestrune");
    EXPECT_TRUE(start_spawn::makeUserImage(s.user())) << readAll(s.user() / "make-image.log");
    writeFile(s.user() / "Kestrune" / "Kestrune.ini", "[Defaults]\nSkipFebBuild=TRUE\n");
    xSession = s;
    return started = spawnIn(s, args, true, "Kestrune", more);
  }
  void TearDown() override {
    if (started > 0 && ::waitpid(started, nullptr, WNOHANG) == 0) {
      ::kill(started, SIGKILL);
      ::waitpid(started, nullptr, 0);
    }
    DisplayTest::TearDown();
  }

  pid_t started = 0;
};

// The frame the window manager decorates fits the work area it gives, its
// decoration counted.
TEST_F(ProgramUnderWindowManager, TheFrameFitsTheWorkArea) {
  const Session s = makeSession("fit", "");
  const pid_t pid = startProgram(s, {});
  ::Window frame = 0;
  ASSERT_TRUE(until([&] { return (frame = managed(dpy, kFrame)) != 0; }, 60000)) << s.logs();
  const Box area = workArea();
  Box shown;
  EXPECT_TRUE(until([&] { return inside(shown = outer(frame), area); }, 10000))
      << "frame " << text(shown) << " work area " << text(area);
  sendCloseRequest(dpy, frame);
  EXPECT_NE(waitOrKill(pid, 20000), -1) << s.logs();
}

// "-d": the console comes up in front of the frame and has the focus once
// the start-up is done, its palettes up.
TEST_F(ProgramUnderWindowManager, TheConsoleOpensInFrontWithTheFocus) {
  const Session s = makeSession("console", "");
  const pid_t pid = startProgram(s, {"-d"});
  ::Window console = 0, frame = 0;
  ASSERT_TRUE(until([&] { return (console = managed(dpy, "Kestrune FE Window")) != 0; }, 60000)) << s.logs();
  ASSERT_TRUE(until([&] { return (frame = managed(dpy, kFrame)) != 0 && findWindow(dpy, "Tools") != 0; }, 60000))
      << s.logs() << windowList(dpy);
  std::vector<long> active, stacking;
  auto inFront = [&] {
    if (!cardinals(dpy, DefaultRootWindow(dpy), "_NET_ACTIVE_WINDOW", &active, 1) ||
        !cardinals(dpy, DefaultRootWindow(dpy), "_NET_CLIENT_LIST_STACKING", &stacking, 1024))
      return false;
    long frameAt = -1, consoleAt = -1;  // bottom to top
    for (size_t i = 0; i < stacking.size(); ++i) {
      if (static_cast<::Window>(stacking[i]) == frame) frameAt = static_cast<long>(i);
      if (static_cast<::Window>(stacking[i]) == console) consoleAt = static_cast<long>(i);
    }
    return static_cast<::Window>(active[0]) == console && consoleAt > frameAt;
  };
  // Settled: still so a while after it first is.
  EXPECT_TRUE(until(inFront, 20000) && (rest(1000), inFront()))
      << "active " << (active.empty() ? 0 : active[0]) << ", console " << console << ", frame " << frame;
  sendCloseRequest(dpy, frame);
  EXPECT_NE(waitOrKill(pid, 20000), -1) << s.logs();
}

// The info palette, closed and made again three times by a key, lands on
// the same pixel each time.
TEST_F(ProgramUnderWindowManager, APaletteReopensWhereItWasClosed) {
  KX_NEEDS_XDOTOOL();
  const Session s = makeSession("palette", "");
  const pid_t pid = startFromSources(
      s, "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewWind kxdoc aNewDoc "
         "aPostInfoPalette "
         "/onKey { pop dup 112 eq { aInfoClose aPostInfoPalette (reopened\\n) print } if "
         "113 eq { quit } if } def (started\\n) print");
  started = pid;
  ASSERT_TRUE(until([&] { return s.logs().find("started") != std::string::npos; }, 60000)) << s.logs();
  ::Window info = 0;
  // Settled: framed by the window manager.
  ASSERT_TRUE(until([&] { return (info = managed(dpy, "Info")) != 0 && outer(info).right > 0; }, 20000))
      << windowList(dpy);
  rest(300);
  const auto [first, firstSize] = onRoot(dpy, info);
  ::Window frame = managed(dpy, kFrame);
  ASSERT_NE(frame, 0u);
  int fx = 0, fy = 0;
  ::Window child;
  XTranslateCoordinates(dpy, frame, DefaultRootWindow(dpy), 0, 0, &fx, &fy, &child);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The key goes to the document: a click there gives it the focus.
    click({fx + 300, fy + 300});
    keys("p");
    size_t count = 0;
    ASSERT_TRUE(until(
        [&] {
          const std::string log = s.logs();
          count = 0;
          for (size_t at = log.find("reopened"); at != std::string::npos; at = log.find("reopened", at + 1)) ++count;
          return count == static_cast<size_t>(round);
        },
        10000))
        << s.logs();
    ASSERT_TRUE(until([&] { return (info = managed(dpy, "Info")) != 0 && outer(info).right > 0; }, 10000))
        << windowList(dpy);
    rest(300);
    const auto [at, size] = onRoot(dpy, info);
    EXPECT_EQ(at.x, first.x);
    EXPECT_EQ(at.y, first.y);
    EXPECT_EQ(size.x, firstSize.x);
    EXPECT_EQ(size.y, firstSize.y);
  }
  click({fx + 300, fy + 300});
  keys("q");
  EXPECT_NE(waitOrKill(pid, 20000), -1) << s.logs();
}

// Exit ends the process as soon as the close chain has run: the frame
// gone, the process follows within a second. The leak check a sanitized
// build runs at its end (over a second by itself) is no part of the exit.
TEST_F(ProgramUnderWindowManager, ExitEndsTheProcessOnceItsWindowsAreGone) {
  const Session s = makeSession("exit", "");
  const pid_t pid = startProgram(s, {}, {{"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}});
  ::Window frame = 0;
  ASSERT_TRUE(until([&] { return (frame = managed(dpy, kFrame)) != 0 && findWindow(dpy, "Tools") != 0; }, 60000))
      << s.logs();
  rest(500);
  sendCloseRequest(dpy, frame);
  ASSERT_TRUE(until([&] { return managed(dpy, kFrame) == 0; }, 10000)) << s.logs();
  const auto gone = std::chrono::steady_clock::now();
  int status = 0;
  const bool ended = until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10000);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - gone).count();
  ASSERT_TRUE(ended) << s.logs();
  started = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << s.logs();
  EXPECT_LT(ms, 1000) << "the process ended " << ms << " ms after its frame went";
}

}  // namespace
