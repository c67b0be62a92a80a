// The program the build made, on a private Xvfb, from a fresh per-user
// folder: its frame appears on the screen, painted, and the window
// manager's close request ends it with code 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>

#include "tests/kit/display.h"

#include <X11/Xutil.h>

namespace {

using namespace kit;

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

class ProgramEndToEnd : public DisplayTest {
 protected:
  // A run whose user folder is empty, as a first start finds it.
  Session freshSession(const std::string& name) {
    const Session s = makeSession(name, "");
    fs::remove_all(s.user() / "Kestrune");
    return s;
  }
};

TEST_F(ProgramEndToEnd, FrameAppearsPaintedAndTheCloseRequestEndsWithZero) {
  const Session s = freshSession("e2e");
  const pid_t pid = startOnServer(s);

  // The frame's area on the screen is filled by the frame, in a colour of
  // its own, once the program waits for input. A sanitized start-up on a
  // loaded machine can take many seconds.
  ::Window frame = 0;
  Shot shot;
  until(
      [&] {
        if (!frame) frame = findWindow(dpy, kFrame);
        if (frame) shot = shoot(dpy, frame);
        return shot.share > 0.9 && shot.colour != shot.outside;
      },
      40000);
  ASSERT_NE(frame, 0u) << "no frame window appeared\n" << s.logs();
  EXPECT_GT(shot.share, 0.9) << std::hex << "frame colour " << shot.colour;
  EXPECT_NE(shot.colour, shot.outside) << std::hex << "the frame shows the screen behind it: " << shot.colour;

  sendCloseRequest(dpy, frame);
  expectExit(pid, s);
  const std::string output = readAll(s.log());
  EXPECT_NE(output.find("[draft.fe] start"), std::string::npos) << output;
}

// An idle program costs nothing: with two document windows open and nobody
// touching anything, the program sleeps.
TEST_F(ProgramEndToEnd, AnIdleProgramWithDocumentsOpenUsesNoProcessorTime) {
  const Session s = freshSession("idle");
  const fs::path fe = s.dir / "fe", opened = s.dir / "opened", ini = s.dir / "test.ini";
  fs::create_directories(fe);
  fs::copy_file(fs::path(KX_PROGRAM_DIR) / "lang.fe", fe / "lang.fe");
  writeFile(fe / "draft.fe",
            readAll(fs::path(KX_PROGRAM_DIR) / "draft.fe") +
                "\n/kxShippedStart /start load def\n"
                "/start { kxShippedStart /kxDoc << /type /doc /bbox [20 20 400 300] >> aWind def kxDoc aNewDoc\n"
                "  /kxDoc2 << /type /doc /bbox [60 60 440 340] >> aWind def kxDoc2 aNewDoc\n"
                "  /kxMark (" + opened.string() + ") (w) file def kxMark (yes) writestring kxMark closefile } def\n");
  writeFile(ini, "[Defaults]\nFEPath=" + fe.string() + "/\nSkipFebBuild=TRUE\n\n[Memory]\nReserve=128000\n");
  const pid_t pid = startOnServer(s, {"-f", "-i", ini.string()});

  ::Window frame = 0;
  ASSERT_TRUE(until([&] { return (frame = findWindow(dpy, kFrame)) != 0; }, 10000))
      << "no frame window appeared\n" << s.logs();
  // Start-up (the scripts, the document windows, the first paints and the
  // timer's last ticks) settles: a second in which the program works no
  // more than a clock tick, or twenty seconds at most.
  for (int i = 0; i < 20; ++i) {
    const double at = cpuMs(pid);
    rest(1000);
    if (cpuMs(pid) - at <= 10) break;
  }
  // Nothing is pending, so nothing wakes the program: its own processor
  // time (a busy machine only slows it) stays under one clock tick of 10 ms
  // over ten seconds.
  const double before = cpuMs(pid);
  rest(10000);
  const double used = cpuMs(pid) - before;
  EXPECT_GE(before, 0);
  EXPECT_LE(used, 10.0) << "processor time over ten idle seconds";

  sendCloseRequest(dpy, frame);
  expectExit(pid, s);
  EXPECT_TRUE(fs::exists(opened)) << "the script did not open its document window";
}

}  // namespace
