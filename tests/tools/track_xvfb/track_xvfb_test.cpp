// The line tool in the program's document window: a "start" whose "onKey"
// tracks a line from each click; xdotool drags 100 pixels and presses
// Return, and the document holds one line; the frame then shows what the
// headless program shows after the same steps fed as scripted input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/required_tool.h"
#include "tests/tools/tool_xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_xvfb;

// A click tracks a line from where it was; the key "b" logs the lines of
// the document, "q" quits; the document window logs where its sheet is.
constexpr char kStart[] =
    "/kxInt { 12 string cvs print } def "
    "/onKey { exch dup 4096 eq { pop pop [ aEventPos ] 10 aLineTrack (tracked\\n) print } "
    "{ dup 98 eq { pop (lines ) print aAll (line) aTypeCount kxInt (\\n) print } { 113 eq { quit } if } ifelse pop } "
    "ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

using TrackXvfb = ProgramSuite;

TEST_F(TrackXvfb, ADragDrawsOneLineAsTheHeadlessProgramDrawsIt) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << readAll(logPath());
  const int hx = hbox[0] + 100, hy = hbox[1] + 100;
  const fs::path snapPath = home / "frame.ppm";
  const std::string steps = settle + moveStep(hx, hy) + "down left\nwait 200\n" + moveStep(hx + 50, hy) +
                            "wait 200\n" + moveStep(hx + 100, hy) +
                            "wait 200\nup left\nkey enter\nkey b\nsnap mpKestrune " + snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kStart, steps);
  EXPECT_NE(headlessLog.find("lines 1\n"), std::string::npos) << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << readAll(errPath());

  pid_t pid = start(kStart, display.c_str(), "");
  int box[4];
  ASSERT_TRUE(until([&] { return sheetBox(readAll(logPath()), box); }, 30000)) << readAll(errPath())
                                                                                  << readAll(logPath());
  const int x = box[0] + 100, y = box[1] + 100;
  // A click alone makes no line.
  ASSERT_TRUE(clickUntilLogged(x, y, "tracked")) << readAll(logPath());
  const size_t tracked = readAll(logPath()).size();
  std::vector<std::string> drag = mouseAt(x, y);
  auto then = [&drag](const std::vector<std::string>& more) { drag.insert(drag.end(), more.begin(), more.end()); };
  then({"mousedown", "1", "sleep", "0.3"});
  then(mouseAt(x + 50, y));
  then({"sleep", "0.3"});
  then(mouseAt(x + 100, y));
  drag.insert(drag.end(), {"sleep", "0.3", "mouseup", "1"});
  runXdotool(drag);
  ASSERT_TRUE(until([&] { return readAll(logPath()).find("tracked", tracked) != std::string::npos; }));
  runXdotool({"key", "Return"});
  runXdotool({"key", "b"});
  EXPECT_TRUE(logShows("lines 1\n")) << readAll(logPath());
  expectFrameShows(client);
  closeProgram(pid, "tracked", kFrameTitle);
}

}  // namespace
