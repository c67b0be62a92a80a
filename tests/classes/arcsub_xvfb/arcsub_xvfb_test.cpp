// The centre-point arc tool in the program's document window: a "start"
// whose "onKey" runs "aCtrPtArc" for each click and stores the arc it
// makes; xdotool presses at the centre, drags to the start, releases and
// clicks the end, and the document holds one arc. The rubber band is gone
// and the frame shows what the headless program shows after the same steps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/required_tool.h"
#include "tests/ui/xvfb_helpers/ui_xvfb.h"

namespace {

namespace fs = std::filesystem;
using ui_xvfb::readAll;
using ui_xvfb::until;

constexpr char kScreen[] = "ScreenTop=0\nScreenLeft=0\nScreenHeight=420\nScreenWidth=640\n";

// A click runs the tool, stores what it made and has it drawn at the end of
// the command (its area is damaged); "c" empties the point
// buffer, "b" logs the arcs of the document, "q" quits; the document
// window logs where its sheet is.
constexpr char kStart[] =
    "/kxInt { 12 string cvs print } def "
    "/onKey { exch dup 4096 eq { pop pop [ aEventPos ] () aCtrPtArc { { dup aMakeCurrent aObjErase } forall } if "
    "(tracked\\n) print } "
    "{ dup 99 eq { pop pop aIEClear (cleared\\n) print } "
    "{ dup 98 eq { pop (arcs ) print aAll (arc) aTypeCount kxInt (\\n) print } { 113 eq { quit } if } ifelse pop } "
    "ifelse } ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

bool sheetBox(const std::string& log, int box[4]) {
  const size_t at = log.find("sheet at ");
  return at != std::string::npos &&
         std::sscanf(log.c_str() + at, "sheet at %d %d %d %d", &box[0], &box[1], &box[2], &box[3]) == 4;
}

struct Snap {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0, x = -1, y = -1;
  // The pixel of the snapshot.
  uint32_t at(int col, int row) const {
    if (col < 0 || row < 0 || col >= width || row >= height) return 0xDEADBEEF;
    return pixels[static_cast<size_t>(row * width + col)];
  }
};
Snap readSnap(const fs::path& p) {
  Snap s;
  std::string comment;
  s.pixels = ui_xvfb::readPpm(p, &s.width, &s.height, &comment);
  std::istringstream(comment) >> comment >> s.x >> s.y;  // " client X Y"
  return s;
}

class ArcXvfb : public ui_xvfb::Suite {
 protected:
  pid_t start(const char* displayName, const std::string& input) {
    const fs::path scripts = home / "scripts";
    fs::remove_all(home / "Kestrune");
    fs::remove(logPath());
    fs::create_directories(scripts / "Languages");
    fs::copy_file(fs::path(KX_PROGRAM_DIR) / "lang.fe", scripts / "lang.fe", fs::copy_options::overwrite_existing);
    start_spawn::writeFile(scripts / "draft.fe", readAll(fs::path(KX_PROGRAM_DIR) / "draft.fe") +
                                                     "\n/start { aStartMenus " + kStart + " } def\n");
    start_spawn::writeFile(home / "Kestrune" / "verinfo.dat", "8.4.3");
    start_spawn::writeFile(home / "Kestrune" / "Kestrune.ini",
                           "[Defaults]\nFEPath=" + scripts.string() + "/\n" + kScreen);
    start_spawn::writeFile(home / "input.txt", input);
    if (displayName)
      return start_spawn::spawn(std::string(KX_PROGRAM_DIR) + "/Kestrune", {"-f"},
                                {{"DISPLAY", displayName}, {"PLATFORM_BACKEND", "x11"},
                                 {"XDG_DATA_HOME", home.c_str()}},
                                home, errPath());
    return start_spawn::spawn(std::string(KX_PROGRAM_DIR) + "/Kestrune", {"-f"},
                              {{"DISPLAY", nullptr}, {"PLATFORM_BACKEND", "headless"},
                               {"XDG_DATA_HOME", home.c_str()}, {"PLATFORM_INPUT", (home / "input.txt").c_str()}},
                              home, errPath());
  }
  std::string runHeadless(const std::string& input) {
    pid_t pid = start(nullptr, input + "key q\n");
    EXPECT_EQ(start_spawn::waitExit(pid, 60000), 0) << readAll(errPath());
    return readAll(logPath());
  }
};

std::string move(int x, int y) { return "move " + std::to_string(x) + " " + std::to_string(y) + "\n"; }

TEST_F(ArcXvfb, ThreePointsMakeOneArcAndLeaveNoRubberBand) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  std::string settle;
  for (int i = 0; i < 600; ++i) settle += "wait 0\n";
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(settle), hbox)) << readAll(logPath());
  const int hx = hbox[0] + 100, hy = hbox[1] + 150;
  const fs::path snapPath = home / "frame.ppm";
  // The click the X run makes to see that input arrives, then the arc:
  // centre, a drag to the start, a click at the end.
  const std::string steps = settle + move(hx, hy) + "down left\nup left\nkey c\n" + move(hx, hy) +
                            "down left\nwait 200\n" + move(hx + 50, hy) + "wait 200\n" + move(hx + 100, hy) +
                            "wait 200\nup left\n" + move(hx, hy - 100) + "down left\nup left\nkey enter\nkey b\nsnap mpKestrune " +
                            snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(steps);
  EXPECT_NE(headlessLog.find("arcs 1\n"), std::string::npos) << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << readAll(errPath());
  // Off the arc everything is the sheet's background: the rubber band from
  // the centre to the start and the centre's marker are gone. The snapshot
  // begins where the sheet does.
  auto pixel = [&](int dx, int dy) { return client.at(100 + dx, 150 + dy); };
  const uint32_t background = pixel(50, 50);
  for (int dx = -4; dx <= 90; ++dx) EXPECT_EQ(pixel(dx, 0), background) << dx;
  for (int dy = -4; dy <= 4; ++dy) EXPECT_EQ(pixel(0, dy), background) << dy;
  // The arc is drawn, from the start round to the end.
  for (auto [dx, dy] : {std::pair{100, 0}, std::pair{71, -71}, std::pair{0, -100}}) {
    bool drawn = false;
    for (int d = -1; d <= 1; ++d)
      for (int e = -1; e <= 1; ++e) drawn = drawn || pixel(dx + d, dy + e) != background;
    EXPECT_TRUE(drawn) << dx << " " << dy;
  }

  pid_t pid = start(display.c_str(), "");
  int box[4];
  ASSERT_TRUE(until([&] { return sheetBox(readAll(logPath()), box); }, 30000)) << readAll(errPath())
                                                                                  << readAll(logPath());
  const int x = box[0] + 100, y = box[1] + 150;
  auto at = [](int px, int py) { return std::vector<std::string>{"mousemove", std::to_string(px), std::to_string(py)}; };
  // The first input after start-up may be lost: click until one is tracked,
  // then empty the buffer of that point.
  ASSERT_TRUE(until([&] {
    std::vector<std::string> click = at(x, y);
    click.insert(click.end(), {"click", "1"});
    runXdotool(click);
    return until([&] { return readAll(logPath()).find("tracked") != std::string::npos; }, 1000);
  }, 20000)) << readAll(logPath());
  runXdotool({"key", "c"});
  ASSERT_TRUE(until([&] { return readAll(logPath()).find("cleared") != std::string::npos; }));
  const size_t cleared = readAll(logPath()).size();
  std::vector<std::string> drag = at(x, y);
  auto then = [&drag](const std::vector<std::string>& more) { drag.insert(drag.end(), more.begin(), more.end()); };
  then({"mousedown", "1", "sleep", "0.3"});
  then(at(x + 50, y));
  then({"sleep", "0.3"});
  then(at(x + 100, y));
  then({"sleep", "0.3", "mouseup", "1"});
  runXdotool(drag);
  ASSERT_TRUE(until([&] { return readAll(logPath()).find("tracked", cleared) != std::string::npos; }));
  const size_t dragged = readAll(logPath()).size();
  std::vector<std::string> click = at(x, y - 100);
  click.insert(click.end(), {"click", "1"});
  runXdotool(click);
  ASSERT_TRUE(until([&] { return readAll(logPath()).find("tracked", dragged) != std::string::npos; }));
  runXdotool({"key", "Return"});
  runXdotool({"key", "b"});
  EXPECT_TRUE(logShows("arcs 1\n")) << readAll(logPath());

  const char* title = "Kestrune v8 SP1 - [Document 1]";
  ::Window f = xvfb_testing::findFrame(dpy, title);
  ASSERT_NE(f, 0u);
  std::string difference;
  EXPECT_TRUE(until([&] {
    const auto size = ui_xvfb::placement(dpy, f).second;
    const std::vector<uint32_t> whole = ui_xvfb::grab(dpy, f, size.first, size.second);
    std::vector<uint32_t> shown;
    for (int row = 0; row < client.height && !whole.empty(); ++row)
      for (int col = 0; col < client.width; ++col)
        shown.push_back(whole[static_cast<size_t>((client.y + row) * size.first + client.x + col)]);
    difference = ui_xvfb::differences(shown, client.pixels, client.width);
    return shown == client.pixels;
  })) << difference;
  closeProgram(pid, "tracked", title);
}

}  // namespace
