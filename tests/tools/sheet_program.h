// The program from its sources with a test's own "start", which opens a
// document and logs where its sheet is ("sheet at L T R B"): headless,
// driven by an input file, or on the kit's server with the frame at 0, 0 in
// 640 x 420. What the kit lacks for these tests, kept here until it takes
// them: a start from the sources that keeps the frame's place, headless or
// on the server.
// Include after gtest.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/kit/display.h"

namespace sheet_program {

using namespace kit;

// Procedures a test's start may use: "kxInt" prints an integer, "kxLine"
// makes a line (a group of one) from two world points.
inline constexpr char kStartProcs[] =
    "/kxInt { 12 string cvs print } def "
    "/kxLine { /kxTo exch def /kxFrom exch def [/pt0 kxFrom /pt1 kxTo] aLineMake } def ";

// The sheet's box as the start logged it.
inline bool sheetBox(const std::string& log, int box[4]) {
  const size_t at = log.find("sheet at ");
  return at != std::string::npos &&
         std::sscanf(log.c_str() + at, "sheet at %d %d %d %d", &box[0], &box[1], &box[2], &box[3]) == 4;
}

// Start-up takes input steps between its phases, more of them the longer it
// takes: enough empty steps let it reach the end of "start" first.
inline std::string settleSteps() { return input::settle(600); }

class ProgramTest : public DisplayTest {
 protected:
  // A run of the program from its sources with the start text; the frame
  // where the INI's screen lines put it, the palettes aside.
  Session sources(const std::string& name, const std::string& start,
                  const std::string& screen = "ScreenTop=0\nScreenLeft=0\nScreenHeight=420\nScreenWidth=640\n") {
    Session s = makeSession(name, "");
    const fs::path scripts = s.dir / "scripts";
    fs::create_directories(scripts / "Languages");  // the script writes an image there
    fs::copy_file(fs::path(KX_PROGRAM_DIR) / "lang.fe", scripts / "lang.fe", fs::copy_options::overwrite_existing);
    writeFile(scripts / "draft.fe",
              readAll(fs::path(KX_PROGRAM_DIR) / "draft.fe") + "\n/start { aStartMenus " + start + " } def\n");
    writeFile(s.user() / "Kestrune" / "Kestrune.ini",
              "[Defaults]\nFEPath=" + scripts.string() + "/\n" + screen + kPalettesAside);
    return s;
  }
  // The headless program run to its end ("q" after the input); its log.
  std::string runHeadless(const std::string& start, const std::string& steps) {
    run = sources("headless" + std::to_string(++runs), start);
    DisplayTest::runHeadless(run, {"-f"}, steps + "key q\n");
    return log();
  }
  // The program on the suite's server, once its start has logged where the
  // sheet is and its document's frame is up: input sent before then is
  // lost.
  bool startShown(const std::string& start, pid_t* pid, int box[4]) {
    ::Window shown = 0;
    return startUp(sources("x", start), pid, box, &shown);
  }
  // The same from the run's folder. The answers are taken before asking on
  // the display: the frame's close runs Exit, which asks whether to save the
  // drawing the test made, and it is left unsaved.
  bool startUp(const Session& s, pid_t* pid, int box[4], ::Window* shown) {
    run = s;
    writeFile(run.answers(), "box IDNO\n");
    *pid = startOnServer(run, {"-f"});
    return until([&] { return sheetBox(log(), box); }, 30000) &&
           until([&] { return (*shown = findWindow(dpy, kFrameNew)) != 0; }, 30000);
  }
  // The frame comes to show what the headless program's snapshot of it
  // showed.
  void expectFrameShows(const Snap& client) { expectShows(findWindow(dpy, kFrameNew), client, "frame"); }
  // Closes the frame: the program ends cleanly, having logged the marker.
  void closeProgram(pid_t pid, const std::string& marker) {
    expectCloses(pid, run, kFrameNew);
    EXPECT_NE(log().find(marker), std::string::npos) << log();
  }

  // The current run's console log and both its logs.
  std::string log() const { return readAll(run.feLog()); }
  std::string logs() const { return run.logs(); }
  // Whether the log shows the line (after `from`) within the usual wait.
  bool logShows(const std::string& line, size_t from = 0, int ms = 5000) {
    return until([&] { return log().find(line, from) != std::string::npos; }, ms);
  }
  // A click at the point, which the log then shows by the text.
  bool clickLogged(Pixel p, const char* text, int ms = 20000) {
    const size_t before = log().size();
    click(p);
    return logShows(text, before, ms);
  }
  // A drag along the path, which the log then shows by the mark anew.
  bool dragLogged(const std::vector<Pixel>& path, const char* mark, int ms = 5000) {
    const size_t before = log().size();
    drag(path, findWindow(dpy, kFrameNew));
    return logShows(mark, before, ms);
  }
  // A key, which the log then shows by the mark anew.
  bool keyLogged(const char* key, const char* mark, int ms = 5000) {
    const size_t before = log().size();
    keys(key);
    return logShows(mark, before, ms);
  }

  Session run;

 private:
  int runs = 0;
};

}  // namespace sheet_program
