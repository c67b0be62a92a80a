// The drawing tools in the program's document window: the program started
// from its scripts with a test's own "start" (which opens a document and
// logs where its sheet is), on the suite's X server or headless and driven
// by an input file; the headless snapshot of the frame, and the server's
// frame compared with it. Include after gtest.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/xvfb_helpers/ui_xvfb.h"

namespace tool_xvfb {

namespace fs = std::filesystem;
using ui_xvfb::readAll;
using ui_xvfb::until;

// The frame in the same place and size on every screen.
inline constexpr char kScreen[] = "ScreenTop=0\nScreenLeft=0\nScreenHeight=420\nScreenWidth=640\n";
// The maximised document window adds its title to the frame's.
inline constexpr char kFrameTitle[] = "Kestrune v8 SP1 - [Document 1]";
inline constexpr char kFrameAlone[] = "Kestrune v8 SP1";
// A user's INI for the program started from its image, on the same screen.
inline constexpr char kImageIni[] =
    "[Defaults]\nScreen=Default\nSkipFebBuild=TRUE\nScreenTop=0\nScreenLeft=0\nScreenHeight=420\nScreenWidth=640\n"
    "\n[Memory]\nReserve=128000\n";

// Procedures a test's start may use: "kxInt" prints an integer, "kxLine"
// makes a line (a group of one) from two world points.
inline constexpr char kStartProcs[] =
    "/kxInt { 12 string cvs print } def "
    "/kxLine { /kxTo exch def /kxFrom exch def [/pt0 kxFrom /pt1 kxTo] aLineMake } def ";

// The sheet's box as the start logged it ("sheet at L T R B").
inline bool sheetBox(const std::string& log, int box[4]) {
  const size_t at = log.find("sheet at ");
  return at != std::string::npos &&
         std::sscanf(log.c_str() + at, "sheet at %d %d %d %d", &box[0], &box[1], &box[2], &box[3]) == 4;
}

// A snapshot of the frame's client area, which begins where the sheet does.
struct Snap {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0, x = -1, y = -1;
  uint32_t at(int col, int row) const {
    if (col < 0 || row < 0 || col >= width || row >= height) return 0xDEADBEEF;
    return pixels[static_cast<size_t>(row * width + col)];
  }
};
inline Snap readSnap(const fs::path& p) {
  Snap s;
  std::string comment;
  s.pixels = ui_xvfb::readPpm(p, &s.width, &s.height, &comment);
  std::istringstream(comment) >> comment >> s.x >> s.y;  // " client X Y"
  return s;
}

// What a window on the server shows where the snapshot's client area lies;
// empty when the window is smaller.
inline std::vector<uint32_t> clientArea(::Display* dpy, ::Window w, const Snap& like) {
  return ui_xvfb::grabArea(dpy, w, like.x, like.y, like.width, like.height);
}

// Whether the window comes to show the snapshot's pixels where its client
// area lies; what still differs when it does not.
inline bool comesToShow(::Display* dpy, ::Window w, const Snap& like, std::string* difference) {
  return until([&] {
    const std::vector<uint32_t> shown = clientArea(dpy, w, like);
    *difference = ui_xvfb::differences(shown, like.pixels, like.width);
    return shown == like.pixels;
  });
}

// The program's exit status once it ends; one that does not end in time is
// killed (-1).
inline int waitOrKill(pid_t pid) {
  const int status = xvfb_testing::waitForExit(pid);
  if (status == -1) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  return status;
}

// Start-up takes input steps between its phases, more of them the longer
// it takes: enough empty steps let it reach the end of "start" first (an
// idle program takes the rest at once).
inline std::string settleSteps() {
  std::string settle;
  for (int i = 0; i < 600; ++i) settle += "wait 0\n";
  return settle;
}

// The user's hand resting for a while: the time, then empty steps for the
// polls the program makes meanwhile (a tracking loop with the snapper reads
// the queue several times a pass, and each empty read takes one step).
inline std::string pauseSteps(int ms) {
  std::string pause = "wait " + std::to_string(ms) + "\n";
  for (int i = 0; i < 64; ++i) pause += "wait 0\n";
  return pause;
}

// A click, the hand resting after the press and after the release.
inline std::string clickSteps() { return "down left\n" + pauseSteps(100) + "up left\n" + pauseSteps(100); }

inline std::string moveStep(int x, int y) { return "move " + std::to_string(x) + " " + std::to_string(y) + "\n"; }
inline std::vector<std::string> mouseAt(int x, int y) { return {"mousemove", std::to_string(x), std::to_string(y)}; }

// A drag through the points, resting between them: as scripted input and as
// xdotool's arguments.
struct Pixel {
  int x, y;
};
inline std::string dragSteps(const std::vector<Pixel>& path) {
  std::string steps = moveStep(path[0].x, path[0].y) + "down left\n";
  for (size_t i = 1; i < path.size(); ++i) steps += pauseSteps(200) + moveStep(path[i].x, path[i].y);
  return steps + pauseSteps(200) + "up left\n";
}
// The same with the tool palette where the user left it (a test may add
// palettes).
inline constexpr int kToolsLeft = 700, kToolsTop = 60;
inline const std::string kPaletteIni = std::string(kImageIni) + "\n[Palette]\nToolsLeft=700\nToolsTop=60\n";
// The line tool's cell (third tool: first column, second row), from the
// tool palette's client corner.
inline constexpr Pixel kLineCell = {15, 43};

inline std::vector<std::string> dragCommand(const std::vector<Pixel>& path) {
  std::vector<std::string> drag = mouseAt(path[0].x, path[0].y);
  drag.insert(drag.end(), {"mousedown", "1"});
  for (size_t i = 1; i < path.size(); ++i) {
    drag.insert(drag.end(), {"sleep", "0.3"});
    const std::vector<std::string> to = mouseAt(path[i].x, path[i].y);
    drag.insert(drag.end(), to.begin(), to.end());
  }
  drag.insert(drag.end(), {"sleep", "0.3", "mouseup", "1"});
  return drag;
}

class ProgramSuite : public ui_xvfb::Suite {
 protected:
  // The answers the program on the server takes before asking on the
  // display: the frame's close runs Exit, which asks whether to save the
  // drawing the test made, and it is left unsaved. A test whose own dialog
  // would take the answer first clears it.
  std::string xAnswers = "box IDNO\n";

  // The program from its scripts with the start text; headless when no
  // display is given, then driven by the input file.
  pid_t start(const std::string& startText, const char* displayName, const std::string& input) {
    const fs::path scripts = home / "scripts";
    fs::remove_all(home / "Kestrune");
    fs::remove(logPath());
    fs::create_directories(scripts / "Languages");
    fs::copy_file(fs::path(KX_PROGRAM_DIR) / "lang.fe", scripts / "lang.fe", fs::copy_options::overwrite_existing);
    start_spawn::writeFile(scripts / "draft.fe", readAll(fs::path(KX_PROGRAM_DIR) / "draft.fe") +
                                                     "\n/start { aStartMenus " + startText + " } def\n");
    start_spawn::writeFile(home / "Kestrune" / "verinfo.dat", "8.4.3");
    start_spawn::writeFile(home / "Kestrune" / "Kestrune.ini",
                           "[Defaults]\nFEPath=" + scripts.string() + "/\n" + kScreen);
    start_spawn::writeFile(home / "input.txt", input);
    const fs::path answers = home / "answers.txt";
    start_spawn::writeFile(answers, xAnswers);
    if (displayName)
      return start_spawn::spawn(std::string(KX_PROGRAM_DIR) + "/Kestrune", {"-f"},
                                {{"DISPLAY", displayName}, {"PLATFORM_BACKEND", "x11"},
                                 {"XDG_DATA_HOME", home.c_str()},
                                 {"PLATFORM_ANSWERS", xAnswers.empty() ? nullptr : answers.c_str()}},
                                home, errPath());
    return start_spawn::spawn(std::string(KX_PROGRAM_DIR) + "/Kestrune", {"-f"},
                              {{"DISPLAY", nullptr}, {"PLATFORM_BACKEND", "headless"},
                               {"XDG_DATA_HOME", home.c_str()}, {"PLATFORM_INPUT", (home / "input.txt").c_str()}},
                              home, errPath());
  }
  // The headless program run to its end ("q" after the input); its log.
  std::string runHeadless(const std::string& startText, const std::string& input) {
    pid_t pid = start(startText, nullptr, input + "key q\n");
    EXPECT_EQ(start_spawn::waitExit(pid, 60000), 0) << readAll(errPath());
    return readAll(logPath());
  }
  // The first input after start-up may be lost: clicks at the point until
  // the log shows the text.
  bool clickUntilLogged(int x, int y, const char* text) {
    return until([&] {
      std::vector<std::string> click = mouseAt(x, y);
      click.insert(click.end(), {"click", "1"});
      runXdotool(click);
      // Long enough that a busy machine's slow answer is not taken for a
      // lost click: a second click would be a second command.
      return until([&] { return readAll(logPath()).find(text) != std::string::npos; }, 5000);
    }, 20000);
  }
  // The program on the suite's server, once its start has logged where the
  // sheet is.
  bool startShown(const std::string& startText, pid_t* pid, int box[4]) {
    *pid = start(startText, display.c_str(), "");
    return until([&] { return sheetBox(readAll(logPath()), box); }, 30000);
  }
  // xdotool drags along the path; true once the log shows the mark anew.
  bool dragUntilLogged(const std::vector<Pixel>& path, const char* mark) {
    const size_t before = readAll(logPath()).size();
    runXdotool(dragCommand(path));
    return until([&] { return readAll(logPath()).find(mark, before) != std::string::npos; });
  }
  // The program from its image with a fresh user folder of its own and that
  // INI (the server's runs on while the headless ones come and go): headless
  // driven by the steps, else on the suite's server. Exit asks whether to
  // save the drawing, and it is left unsaved.
  pid_t spawnFromImage(const fs::path& user, const std::string& ini, const std::string& steps, bool onServer) {
    fs::remove_all(user / "Kestrune");
    start_spawn::writeFile(user / "Kestrune" / "verinfo.dat", "8.4.3");
    start_spawn::writeFile(user / "Kestrune" / "Kestrune.ini", ini);
    start_spawn::writeFile(user / "answers.txt", "box IDNO\n");
    start_spawn::writeFile(user / "input.txt", steps);
    const std::string dir = user.string(), answers = dir + "/answers.txt", input = dir + "/input.txt";
    return start_spawn::spawn(std::string(KX_PROGRAM_DIR) + "/Kestrune", {},
                              {{"DISPLAY", onServer ? display.c_str() : nullptr},
                               {"PLATFORM_BACKEND", onServer ? "x11" : "headless"},
                               {"XDG_DATA_HOME", dir.c_str()},
                               {"PLATFORM_ANSWERS", answers.c_str()},
                               {"PLATFORM_INPUT", onServer ? nullptr : input.c_str()}},
                              user, onServer ? errPath() : user / "headless.txt");
  }
  // The headless program from its image run to its end by the steps.
  void runFromImage(const std::string& ini, const std::string& steps) {
    const fs::path user = home / "headless";
    ASSERT_EQ(start_spawn::waitExit(spawnFromImage(user, ini, steps, false), 60000), 0)
        << readAll(user / "headless.txt");
  }
  // Where the tool palette's and the frame's client areas begin, from a
  // headless run with a new document; callers check HasFatalFailure.
  void snapPaletteAndFrame(const std::string& ini, Snap* palette, Snap* frame) {
    const fs::path palettePpm = home / "palette.ppm", framePpm = home / "frame.ppm";
    runFromImage(ini, newDocument() + "snap pmwxtool " + palettePpm.string() + "\nsnap mpKestrune " +
                          framePpm.string() + "\nkeydown ctrl\nkey q\nkeyup ctrl\n");
    *palette = readSnap(palettePpm);
    *frame = readSnap(framePpm);
    ASSERT_GT(palette->width * frame->width, 0);
  }
  // The program from its image on the server, once it has started; where
  // the server put its frame.
  bool startFromImageShown(const std::string& ini, pid_t* pid, std::pair<int, int>* corner) {
    *pid = spawnFromImage(home, ini, "", true);
    ::Window f = 0;
    if (!until([&] { return (f = xvfb_testing::findFrame(dpy, kFrameAlone)) != 0; }, 30000) ||
        !until([&] { return readAll(errPath()).find("[draft.fe] start") != std::string::npos; }, 30000))
      return false;
    *corner = ui_xvfb::placement(dpy, f).first;
    return true;
  }
  // Ctrl+Q ends the program on the server with 0 (the log of a run from the
  // image is its error stream), having logged no error.
  void expectQuitsCleanly(pid_t pid) {
    runXdotool({"key", "ctrl+q"});
    const int status = xvfb_testing::waitForExit(pid);
    if (status == -1) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
    const std::string log = readAll(errPath());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    EXPECT_EQ(log.find("Error: "), std::string::npos) << log;
    program_log::expectNoBadHandles(log);
  }
  // Ctrl+N once start-up has settled.
  static std::string newDocument() { return settleSteps() + "keydown ctrl\nkey n\nkeyup ctrl\n" + settleSteps(); }

  // The server's window comes to show, at the client area's offset, what
  // the headless program's snapshot of it showed.
  void expectWindowShows(::Window w, const Snap& client) {
    ASSERT_NE(w, 0u);
    std::string difference;
    EXPECT_TRUE(comesToShow(dpy, w, client, &difference)) << difference;
  }
  void expectFrameShows(const Snap& client) { expectWindowShows(xvfb_testing::findFrame(dpy, kFrameTitle), client); }
};

}  // namespace tool_xvfb
