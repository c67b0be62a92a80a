// The hover snap assistant in the program's document window: a line is
// dragged, "h" runs "aIERun", the mouse rests two pixels from the line's
// end; the frame shows the label as the headless program shows it after the
// same steps, the hover point is the end, and a press there tracks from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/sheet_program.h"

namespace {

using namespace sheet_program;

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

class HoverXvfb : public ProgramTest {
 protected:
  // The tagged line is in the log whole.
  bool lineLogged(const std::string& tag) {
    return until([&] {
      const std::string text = log();
      const size_t at = text.rfind(tag);
      return at != std::string::npos && text.find('\n', at) != std::string::npos;
    });
  }
};

TEST_F(HoverXvfb, TheLabelShowsAndAPressStartsAtTheEnd) {
  KX_NEEDS_XDOTOOL();
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << log();
  const int hx = hbox[0] + 100, hy = hbox[1] + 100;
  const fs::path snapPath = home / "frame.ppm";
  // The display run clicks first to be sure its input is taken: so does
  // this one.
  const std::string steps = settle + input::move({hx, hy}) + input::click() + input::pause(300) +
                            input::drag({{hx, hy}, {hx + 50, hy}, {hx + 100, hy}}) + input::pause(300) +
                            "key enter\nkey e\nkey h\n" + input::pause(200) + input::move({hx + 98, hy + 1}) + input::pause(200) +
                            "key p\nsnap mpKestrune " + snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kStart, steps);
  ASSERT_NE(headlessLog.find("hover on\n"), std::string::npos) << headlessLog;
  EXPECT_EQ(lastAfter(headlessLog, "hovered "), lastAfter(headlessLog, "end ")) << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << logs();

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << logs();
  const int x = box[0] + 100, y = box[1] + 100;
  ASSERT_TRUE(clickLogged({x, y}, "tracked")) << log();
  ASSERT_TRUE(dragLogged({{x, y}, {x + 50, y}, {x + 100, y}}, "tracked")) << log();
  keys("Return");
  keys("e");
  ASSERT_TRUE(lineLogged("end ")) << log();
  keys("h");
  ASSERT_TRUE(logShows("hover on\n")) << log();
  // The headless run rests after the move: so does this one, until the
  // label shows, before the redraw.
  const ::Window shown = findWindow(dpy, kFrameNew);
  const std::vector<uint32_t> unlabelled = clientArea(dpy, shown, client);
  moveTo({x + 98, y + 1});
  until([&] { return clientArea(dpy, shown, client) != unlabelled; }, 5000);
  keys("p");
  ASSERT_TRUE(lineLogged("hovered ")) << log();
  std::string text = log();
  const std::string end = lastAfter(text, "end ");
  EXPECT_EQ(lastAfter(text, "hovered "), end) << text;
  expectFrameShows(client);
  // A press there: tracking starts at the end itself.
  const size_t before = log().size();
  click({x + 98, y + 1});
  ASSERT_TRUE(until([&] { return log().find("tracked", before) != std::string::npos; }));
  keys("e");
  ASSERT_TRUE(until([&] {
    text = log();
    const size_t at = text.find("end ", before);
    return at != std::string::npos && text.find('\n', at) != std::string::npos;
  }));
  EXPECT_EQ(lastAfter(text, "end "), end) << text;
  closeProgram(pid, "tracked");
}

}  // namespace
