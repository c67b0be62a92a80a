// The hover snap assistant in the program's document window: a line is
// dragged, "h" runs "aIERun", the mouse rests two pixels from the line's
// end; the frame shows the label as the headless program shows it after the
// same steps, the hover point is the end, and a press there tracks from it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/required_tool.h"
#include "tests/tools/tool_xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_xvfb;

// A click tracks a line from where it was; "e" logs the last point, "h"
// switches snapping on (the line is dragged without it) and starts the
// hover assistant, "p" redraws the sheet and logs the hover point, "b" the
// document's lines and "q" quits. The redraw leaves what it always shows,
// whatever the order of paints and exclusive-or markers before it.
constexpr char kStart[] =
    "/kxInt { 12 string cvs print } def "
    "/kxPt { { 30 string cvs print ( ) print } forall (\\n) print } def "
    "/onKey { exch dup 4096 eq { pop pop [ aEventPos ] 10 aLineTrack (tracked\\n) print } "
    "{ dup 98 eq { pop (lines ) print aAll (line) aTypeCount kxInt (\\n) print } "
    "{ dup 101 eq { pop (end ) print aLastPt kxPt } "
    "{ dup 104 eq { pop true aDAOnOff aIERun (hover on\\n) print } "
    "{ dup 112 eq { pop aCurSheet aDrawSheet (hovered ) print aIEGetPoint kxPt } { 113 eq { quit } if } ifelse } ifelse } ifelse } "
    "ifelse pop } ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc false aDAOnOff "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

// The text after the last occurrence of the tag, to the end of its line.
std::string lastAfter(const std::string& log, const std::string& tag) {
  const size_t at = log.rfind(tag);
  if (at == std::string::npos) return "";
  const size_t from = at + tag.size();
  return log.substr(from, log.find('\n', from) - from);
}

class HoverXvfb : public ProgramSuite {
 protected:
  // The tagged line is in the log whole.
  bool lineLogged(const std::string& tag) {
    return until([&] {
      const std::string log = readAll(logPath());
      const size_t at = log.rfind(tag);
      return at != std::string::npos && log.find('\n', at) != std::string::npos;
    });
  }
};

TEST_F(HoverXvfb, TheLabelShowsAndAPressStartsAtTheEnd) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << readAll(logPath());
  const int hx = hbox[0] + 100, hy = hbox[1] + 100;
  const fs::path snapPath = home / "frame.ppm";
  // The display run clicks first to be sure its input is taken: so does
  // this one.
  const std::string steps = settle + moveStep(hx, hy) + clickSteps() + pauseSteps(300) +
                            dragSteps({{hx, hy}, {hx + 50, hy}, {hx + 100, hy}}) + pauseSteps(300) +
                            "key enter\nkey e\nkey h\n" + pauseSteps(200) + moveStep(hx + 98, hy + 1) + pauseSteps(200) +
                            "key p\nsnap mpKestrune " + snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kStart, steps);
  ASSERT_NE(headlessLog.find("hover on\n"), std::string::npos) << headlessLog;
  EXPECT_EQ(lastAfter(headlessLog, "hovered "), lastAfter(headlessLog, "end ")) << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << readAll(errPath());

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << readAll(errPath()) << readAll(logPath());
  const int x = box[0] + 100, y = box[1] + 100;
  ASSERT_TRUE(clickUntilLogged(x, y, "tracked")) << readAll(logPath());
  ASSERT_TRUE(dragUntilLogged({{x, y}, {x + 50, y}, {x + 100, y}}, "tracked")) << readAll(logPath());
  runXdotool({"key", "Return"});
  runXdotool({"key", "e"});
  ASSERT_TRUE(lineLogged("end ")) << readAll(logPath());
  runXdotool({"key", "h"});
  ASSERT_TRUE(logShows("hover on\n")) << readAll(logPath());
  // The headless run rests after the move: so does this one, until the
  // label shows, before the redraw.
  const ::Window frame = xvfb_testing::findFrame(dpy, kFrameTitle);
  const std::vector<uint32_t> unlabelled = clientArea(dpy, frame, client);
  runXdotool(mouseAt(x + 98, y + 1));
  until([&] { return clientArea(dpy, frame, client) != unlabelled; }, 5000);
  runXdotool({"key", "p"});
  ASSERT_TRUE(lineLogged("hovered ")) << readAll(logPath());
  std::string log = readAll(logPath());
  const std::string end = lastAfter(log, "end ");
  EXPECT_EQ(lastAfter(log, "hovered "), end) << log;
  expectFrameShows(client);
  // A press there: tracking starts at the end itself.
  const size_t before = readAll(logPath()).size();
  runXdotool({"click", "1"});
  ASSERT_TRUE(until([&] { return readAll(logPath()).find("tracked", before) != std::string::npos; }));
  runXdotool({"key", "e"});
  ASSERT_TRUE(until([&] {
    log = readAll(logPath());
    const size_t at = log.find("end ", before);
    return at != std::string::npos && log.find('\n', at) != std::string::npos;
  }));
  EXPECT_EQ(lastAfter(log, "end "), end) << log;
  closeProgram(pid, "tracked", kFrameTitle);
}

}  // namespace
