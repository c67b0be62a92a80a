// The ellipse tool in the program's document window: a "start" whose
// "onKey" runs "aEllipse" mode 2 from each press; xdotool drags a diagonal,
// the tool makes one ellipse, and the frame then shows what the headless
// program shows after the same steps fed as scripted input, with no rubber
// band left on it: it equals the frame of the program not dragged at all.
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

// The frame in the same place and size on every screen.
constexpr char kScreen[] = "ScreenTop=0\nScreenLeft=0\nScreenHeight=420\nScreenWidth=640\n";

// A click tracks a line from where it was; the key "b" logs the lines of
// the document, "q" quits; the document window logs where its sheet is.
constexpr char kStart[] =
    "/kxInt { 12 string cvs print } def "
    "/onKey { exch dup 4096 eq { pop pop 2 [ aEventPos ] 0 [0 0 0] 0 0 0 0 (pop) aEllipse "
    "(ellipses ) print (ellipse) aTypeCount kxInt (\\n) print (tracked\\n) print } "
    "{ 113 eq { quit } if pop } ifelse } def "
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
};
Snap readSnap(const fs::path& p) {
  Snap s;
  std::string comment;
  s.pixels = ui_xvfb::readPpm(p, &s.width, &s.height, &comment);
  std::istringstream(comment) >> comment >> s.x >> s.y;  // " client X Y"
  return s;
}

class EllipseXvfb : public ui_xvfb::Suite {
 protected:
  // The program from its scripts with the test's "start"; headless when no
  // display is given, then driven by the input file.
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
  // The headless program run to its end ("q" after the input); its log.
  std::string runHeadless(const std::string& input) {
    pid_t pid = start(nullptr, input + "key q\n");
    EXPECT_EQ(start_spawn::waitExit(pid, 60000), 0) << readAll(errPath());
    return readAll(logPath());
  }
};

TEST_F(EllipseXvfb, ADiagonalDragMakesAnEllipseAndLeavesNoRubberBand) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  // Start-up takes input steps between its phases, more of them the longer
  // it takes: enough empty steps let it reach the end of "start" first (an
  // idle program takes the rest at once).
  std::string settle;
  for (int i = 0; i < 600; ++i) settle += "wait 0\n";
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(settle), hbox)) << readAll(logPath());
  const int hx = hbox[0] + 100, hy = hbox[1] + 100;
  const fs::path snapPath = home / "frame.ppm";
  const std::string steps = settle + "move " + std::to_string(hx) + " " + std::to_string(hy) +
                            "\ndown left\nwait 200\nmove " + std::to_string(hx + 50) + " " + std::to_string(hy) +
                            "\nwait 200\nmove " + std::to_string(hx + 100) + " " + std::to_string(hy + 60) +
                            "\nwait 200\nup left\nsnap mpKestrune " + snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(steps);
  EXPECT_NE(headlessLog.find("ellipses 1\n"), std::string::npos) << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << readAll(errPath());
  // Nothing is left of the rubber band: the frame is the undragged one's.
  const fs::path stillPath = home / "still.ppm";
  runHeadless(settle + "snap mpKestrune " + stillPath.string() + "\n");
  const Snap still = readSnap(stillPath);
  EXPECT_TRUE(client.pixels == still.pixels) << ui_xvfb::differences(client.pixels, still.pixels, client.width);

  pid_t pid = start(display.c_str(), "");
  int box[4];
  ASSERT_TRUE(until([&] { return sheetBox(readAll(logPath()), box); }, 30000)) << readAll(errPath())
                                                                                  << readAll(logPath());
  const int x = box[0] + 100, y = box[1] + 100;
  auto at = [](int px, int py) { return std::vector<std::string>{"mousemove", std::to_string(px), std::to_string(py)}; };
  // The first input after start-up may be lost: click until one is tracked
  // (a click alone makes no ellipse).
  ASSERT_TRUE(until([&] {
    std::vector<std::string> click = at(x, y);
    click.insert(click.end(), {"click", "1"});
    runXdotool(click);
    return until([&] { return readAll(logPath()).find("tracked") != std::string::npos; }, 1000);
  }, 20000)) << readAll(logPath());
  const size_t tracked = readAll(logPath()).size();
  std::vector<std::string> drag = at(x, y);
  auto then = [&drag](const std::vector<std::string>& more) { drag.insert(drag.end(), more.begin(), more.end()); };
  then({"mousedown", "1", "sleep", "0.3"});
  then(at(x + 50, y));
  then({"sleep", "0.3"});
  then(at(x + 100, y + 60));
  drag.insert(drag.end(), {"sleep", "0.3", "mouseup", "1"});
  runXdotool(drag);
  ASSERT_TRUE(until([&] { return readAll(logPath()).find("tracked", tracked) != std::string::npos; }));
  EXPECT_TRUE(logShows("ellipses 1\n")) << readAll(logPath());

  // The maximised document window adds its title to the frame's.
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
