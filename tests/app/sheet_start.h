// The program from its sources with a test's own "start", which opens a
// document and logs where its sheet is ("sheet at L T R B"), headless or on
// the kit's server with the frame at 0, 0 in 640 x 420. The tools' display
// tests have a fixture much like it in tests/tools/sheet_program.h on their
// own branch: the two are to become one when both are in. Include after
// gtest.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/kit/display.h"

namespace sheet_start {

using namespace kit;

// The sheet's box as the start logged it.
inline bool sheetBox(const std::string& log, int box[4]) {
  const size_t at = log.find("sheet at ");
  return at != std::string::npos &&
         std::sscanf(log.c_str() + at, "sheet at %d %d %d %d", &box[0], &box[1], &box[2], &box[3]) == 4;
}

// Start-up takes input steps between its phases, more of them the longer it
// takes: enough empty steps let it reach the end of "start" first.
inline std::string settleSteps() { return input::settle(600); }

class SheetTest : public DisplayTest {
 protected:
  // A run of the program from its sources with the start text.
  Session sources(const std::string& name, const std::string& start) {
    Session s = makeSession(name, "");
    const fs::path scripts = s.dir / "scripts";
    fs::create_directories(scripts / "Languages");  // the script writes an image there
    fs::copy_file(fs::path(KX_PROGRAM_DIR) / "lang.fe", scripts / "lang.fe", fs::copy_options::overwrite_existing);
    writeFile(scripts / "draft.fe",
              readAll(fs::path(KX_PROGRAM_DIR) / "draft.fe") + "\n/start { aStartMenus " + start + " } def\n");
    writeFile(s.user() / "Kestrune" / "Kestrune.ini",
              "[Defaults]\nFEPath=" + scripts.string() +
                  "/\nScreenTop=0\nScreenLeft=0\nScreenHeight=420\nScreenWidth=640\n");
    return s;
  }
  // The headless program run to its end ("q" after the input); its log.
  std::string runHeadless(const std::string& start, const std::string& steps) {
    run = sources("headless" + std::to_string(++runs), start);
    DisplayTest::runHeadless(run, {"-f"}, steps + "key q\n");
    return log();
  }
  // The program on the suite's server, once its start has logged where the
  // sheet is and the frame shows. With `unsaved` the frame's close, which
  // asks whether to save the drawing, has it left unsaved; a test whose own
  // dialog would take that answer first goes without.
  bool startShown(const std::string& start, pid_t* pid, int box[4], bool unsaved = true) {
    run = sources("x", start);
    if (unsaved) writeFile(run.answers(), "box IDNO\n");
    *pid = startOnServer(run, {"-f"});
    return until([&] { return sheetBox(log(), box); }, 30000) &&
           until([&] { return findWindow(dpy, kFrameNew) != 0; }, 30000);
  }
  // Closes the frame so titled: the program ends cleanly, having logged the
  // marker.
  void closeProgram(pid_t pid, const std::string& marker, const std::string& title = kFrameNew) {
    expectCloses(pid, run, title);
    EXPECT_NE(log().find(marker), std::string::npos) << log();
  }

  // The current run's console log.
  std::string log() const { return readAll(run.feLog()); }
  // Whether the log shows the line (after `from`) within the wait.
  bool logShows(const std::string& line, size_t from = 0, int ms = 5000) {
    return until([&] { return log().find(line, from) != std::string::npos; }, ms);
  }
  // The first input after start-up may be lost, and the frame shows no
  // sign of when it no longer is: clicks at the point until the log shows
  // the text, each waited for long enough that a busy machine's slow answer
  // is not taken for a lost click (a second click would be a second
  // command).
  bool clickUntilLogged(Pixel p, const char* text) {
    return until(
        [&] {
          click(p);
          return until([&] { return log().find(text) != std::string::npos; }, 5000);
        },
        20000);
  }

  Session run;

 private:
  int runs = 0;
};

}  // namespace sheet_start
