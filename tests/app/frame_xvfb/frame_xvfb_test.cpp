// The frame's wiring in the running program: a document a second start
// hands over opens in the first program's frame; a document window's
// scroll bar scrolls its drawing as the headless program's does.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/app/sheet_start.h"

namespace {

using namespace sheet_start;

// A top-level window whose title holds the text, or 0.
::Window frameTitled(::Display* dpy, const std::string& part) {
  ::Window root = DefaultRootWindow(dpy), parent, *children = nullptr, found = 0;
  unsigned n = 0;
  if (!XQueryTree(dpy, root, &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(dpy, children[i], &name) && name && std::string(name).find(part) != std::string::npos)
      found = children[i];
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

std::string frameTitle(::Display* dpy, ::Window w) {
  char* name = nullptr;
  std::string title = XFetchName(dpy, w, &name) && name ? name : "";
  if (name) XFree(name);
  return title;
}

class FrameXvfb : public SheetTest {
 protected:
  // The first program: it writes the drawing, closes it and waits with its
  // frame up.
  pid_t startWriter(const fs::path& plan) {
    const std::string startText =
        "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewWind kxdoc aNewDoc "
        "(" + plan.string() + ") aWrite aCurDoc aRemoveDoc (written\\n) print";
    run = sources("first", startText);
    writeFile(run.answers(), "box IDNO\n");
    const pid_t first = startOnServer(run, {"-f"});
    EXPECT_TRUE(until([&] { return log().find("written") != std::string::npos; }, 30000)) << run.logs();
    EXPECT_TRUE(fs::exists(plan));
    EXPECT_TRUE(until([&] { return frameTitled(dpy, kFrame) != 0; }, 10000)) << windowList(dpy);
    return first;
  }
  // Another start of the program on the display, as the same user with the
  // run's runtime folder (the programs find each other through sockets
  // there: the run's own keeps other programs on this machine out of the
  // test); its output in the run's folder under `out`.
  pid_t startOn(const std::string& on, const std::vector<std::string>& args, const char* out) {
    const std::string user = run.user().string(), sockets = (run.dir / "sockets").string();
    return start_spawn::spawn(std::string(KX_PROGRAM_DIR) + "/Kestrune", args,
                              {{"DISPLAY", on.c_str()}, {"PLATFORM_BACKEND", "x11"},
                               {"XDG_DATA_HOME", user.c_str()}, {"XDG_RUNTIME_DIR", sockets.c_str()}},
                              run.dir, run.dir / out);
  }
};

TEST_F(FrameXvfb, ASecondStartOpensItsDocumentInTheFirstProgramsFrame) {
  const fs::path plan = home / "plan.kx6";
  const pid_t first = startWriter(plan);
  ASSERT_FALSE(HasFailure());

  const pid_t second = startOn(display, {plan.string()}, "second.txt");
  EXPECT_EQ(start_spawn::waitExit(second, 30000), 0) << readAll(run.dir / "second.txt");
  ::Window frame = 0;
  EXPECT_TRUE(until([&] { return (frame = frameTitled(dpy, "plan.kx6")) != 0; }, 10000)) << run.logs();
  closeProgram(first, "written", frame ? frameTitle(dpy, frame) : std::string(kFrame));
}

// The programs meet per display: a start with a file on a second X server,
// the same user and runtime folder, opens it there in a frame of its own;
// the first program, on the first server, is never handed the file.
TEST_F(FrameXvfb, AStartOnAnotherDisplayOpensItsDocumentThere) {
  const fs::path plan = home / "plan.kx6";
  const pid_t first = startWriter(plan);
  ASSERT_FALSE(HasFailure());
  const ::Window firstFrame = frameTitled(dpy, kFrame);
  const std::string firstTitle = frameTitle(dpy, firstFrame);

  kit::Server other;
  if (!other.start("1024x768x24")) KX_TOOL_MISSING(other.why);
  const pid_t second = startOn(other.display, {plan.string()}, "second.txt");
  ::Window there = 0;
  EXPECT_TRUE(until([&] { return (there = frameTitled(other.dpy, "plan.kx6")) != 0; }, 60000))
      << readAll(run.dir / "second.txt") << windowList(other.dpy);
  // Still running: it did not hand the file over and end.
  EXPECT_EQ(::waitpid(second, nullptr, WNOHANG), 0);
  EXPECT_EQ(frameTitle(dpy, firstFrame), firstTitle);
  EXPECT_EQ(frameTitled(dpy, "plan.kx6"), 0u);
  if (there) sendCloseRequest(other.dpy, there);
  EXPECT_NE(waitOrKill(second, 20000), -1) << readAll(run.dir / "second.txt");
  other.stop();
  closeProgram(first, "written", firstTitle);
}

// With a program on each of two X servers, a start with a file goes to the
// program of its own display: on the second it opens in the second's
// program, the first's frame unchanged; on the first, in the first's.
TEST_F(FrameXvfb, EachDisplaysProgramTakesTheStartsOnItsDisplay) {
  const fs::path plan = home / "plan.kx6";
  const pid_t first = startWriter(plan);
  ASSERT_FALSE(HasFailure());
  const ::Window firstFrame = frameTitled(dpy, kFrame);
  const std::string firstTitle = frameTitle(dpy, firstFrame);

  kit::Server other;
  if (!other.start("1024x768x24")) KX_TOOL_MISSING(other.why);
  const pid_t second = startOn(other.display, {}, "second.txt");
  ::Window secondFrame = 0;
  EXPECT_TRUE(until([&] { return (secondFrame = frameTitled(other.dpy, kFrame)) != 0; }, 60000))
      << readAll(run.dir / "second.txt") << windowList(other.dpy);

  // On the second display: handed to the second program, which opens it.
  const pid_t third = startOn(other.display, {plan.string()}, "third.txt");
  EXPECT_EQ(start_spawn::waitExit(third, 30000), 0) << readAll(run.dir / "third.txt");
  EXPECT_TRUE(until([&] { return frameTitled(other.dpy, "plan.kx6") != 0; }, 10000))
      << readAll(run.dir / "second.txt") << windowList(other.dpy);
  EXPECT_EQ(frameTitle(dpy, firstFrame), firstTitle);
  EXPECT_EQ(frameTitled(dpy, "plan.kx6"), 0u);

  // On the first display: handed to the first program.
  const pid_t fourth = startOn(display, {plan.string()}, "fourth.txt");
  EXPECT_EQ(start_spawn::waitExit(fourth, 30000), 0) << readAll(run.dir / "fourth.txt");
  ::Window firstNow = 0;
  EXPECT_TRUE(until([&] { return (firstNow = frameTitled(dpy, "plan.kx6")) != 0; }, 10000)) << run.logs();

  if (::Window w = frameTitled(other.dpy, kFrame)) sendCloseRequest(other.dpy, w);
  EXPECT_NE(waitOrKill(second, 20000), -1) << readAll(run.dir / "second.txt");
  other.stop();
  closeProgram(first, "written", firstNow ? frameTitle(dpy, firstNow) : firstTitle);
}

// A document window made as New makes one, a line in it shown whole; a
// click logs "clicked", and each move of a slider the across slider's value.
constexpr char kScrollStart[] =
    "/kxInt { 12 string cvs print } def "
    "/onKey { pop dup 4096 eq { (clicked\\n) print } if 113 eq { quit } if } def "
    "/kxOrigin { ( origin at ) print 0 0 aSheetToScreen exch kxInt ( ) print kxInt (\\n) print } def "
    "/kxMoved /aScrollBarMoved load def "
    "/aScrollBarMoved { kxMoved (scrolled across ) print "
    "aCurSheet /window get /winddata get [ 3 /value ] aget kxInt kxOrigin } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewWind kxdoc aNewDoc "
    "0 [1 -1 0] aAddLine 0 [3 -1 0] aAddLine 0 [3 -3 0] aAddLine aCmdEnd aSetScrollBars "
    "(across ) print kxdoc /winddata get [ 3 /value ] aget kxInt kxOrigin "
    "(bars ) print aSliderSize exch kxInt ( ) print kxInt (\\n) print "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

// A log's "bars W H" line.
bool barSizes(const std::string& log, int* across, int* down) {
  const size_t at = log.find("bars ");
  return at != std::string::npos && std::sscanf(log.c_str() + at, "bars %d %d", across, down) == 2;
}

TEST_F(FrameXvfb, TheScrollBarsArrowScrollsTheDrawingAsTheHeadlessProgramDoes) {
  const std::string settle = settleSteps();
  const std::string first = runHeadless(kScrollStart, settle);
  int hbox[4], vw = 0, hh = 0, before = 0, after = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ASSERT_TRUE(sheetBox(first, hbox) && barSizes(first, &vw, &hh)) << first;
  // The across slider's right arrow.
  const int arrow[2] = {hbox[2] - vw - hh / 2, hbox[3] - hh / 2};
  const fs::path afterPath = home / "after.ppm";
  const std::string headlessLog =
      runHeadless(kScrollStart, settle + input::move({arrow[0], arrow[1]}) + input::click() + input::pause(300) +
                                    "snap mpKestrune " + afterPath.string() + "\n");
  const size_t scrolled = headlessLog.find("scrolled across ");
  ASSERT_NE(scrolled, std::string::npos) << headlessLog;
  ASSERT_EQ(std::sscanf(headlessLog.c_str() + headlessLog.find("across "), "across %d origin at %d %d", &before, &x0, &y0),
            3) << headlessLog;
  ASSERT_EQ(std::sscanf(headlessLog.c_str() + scrolled, "scrolled across %d origin at %d %d", &after, &x1, &y1), 3)
      << headlessLog;
  EXPECT_EQ(after, before + 10) << "one arrow step";
  // The thumb went right and the drawing left, as under any scroll bar.
  EXPECT_LT(x1, x0) << headlessLog;
  EXPECT_EQ(y1, y0) << headlessLog;
  const Snap client = readSnap(afterPath);
  ASSERT_GT(client.width * client.height, 0) << run.logs();

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kScrollStart, &pid, box)) << run.logs();
  ASSERT_TRUE(clickUntilLogged({box[2] - vw - hh / 2, box[3] - hh / 2}, "scrolled")) << log();
  // The line may still be on its way when "scrolled" shows.
  const std::string line = headlessLog.substr(scrolled, headlessLog.find('\n', scrolled) - scrolled);
  EXPECT_TRUE(until([&] { return log().find(line) != std::string::npos; }, 5000)) << log() << headlessLog;
  expectShows(findWindow(dpy, kFrameNew), client, "frame");
  closeProgram(pid, "scrolled");
}

// Lines a start makes, stored and as a command's lines, show in the new
// window on the server as in the headless program's first picture, once
// the window's timer has had its tick.
constexpr char kLinesStart[] =
    "/kxInt { 12 string cvs print } def "
    "/onKey { exch pop 113 eq { quit } if } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewWind kxdoc aNewDoc "
    "[ /pt0 [ 0 0 0 ] /pt1 [ 1 0.5 0 ] ] aLineMake aStore "
    "aNewCurrent 0 [ -1 0.25 0 ] aAddLine 0 [ -0.5 -0.75 0 ] aAddLine aCmdEnd (lines made\\n) print "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

TEST_F(FrameXvfb, LinesMadeAtStartShowAsInTheHeadlessFirstPicture) {
  const fs::path first = home / "first.ppm";
  runHeadless(kLinesStart, settleSteps() + "wait 200\nsnap mpKestrune " + first.string() + "\n");
  const Snap client = readSnap(first);
  ASSERT_GT(client.width * client.height, 0) << run.logs();
  size_t ink = 0;
  for (uint32_t p : client.pixels) ink += (p & 0xFFFFFF) == 0;
  EXPECT_GT(ink, 50u) << "no lines in the headless picture";

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kLinesStart, &pid, box)) << run.logs();
  expectShows(findWindow(dpy, kFrameNew), client, "frame");
  closeProgram(pid, "lines made");
}

}  // namespace
