// The program from its sources with a test's own "start", which opens a
// document and logs where its sheet is ("sheet at L T R B"), headless or on
// the kit's server with the frame at 0, 0 in 640 x 420: the tools' program
// fixture with what the start-up display tests add. Include after gtest.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/tools/sheet_program.h"

namespace sheet_start {

using namespace kit;
using sheet_program::settleSteps;
using sheet_program::sheetBox;

// The program tests' start, with what the start-up tests add: a start whose
// own dialog takes the frame's close first, the close of a frame titled by
// its document, and clicks repeated until the log shows them.
class SheetTest : public sheet_program::ProgramTest {
 protected:
  // With `unsaved` the frame's close, which asks whether to save the
  // drawing, has it left unsaved; a test whose own dialog would take that
  // answer first goes without.
  bool startShown(const std::string& start, pid_t* pid, int box[4], bool unsaved = true) {
    ::Window shown = 0;
    if (unsaved) return startUp(sources("x", start), pid, box, &shown);
    run = sources("x", start);
    *pid = startOnServer(run, {"-f"});
    return until([&] { return sheetBox(log(), box); }, 30000) &&
           until([&] { return findWindow(dpy, kFrameNew) != 0; }, 30000);
  }
  void closeProgram(pid_t pid, const std::string& marker, const std::string& title = kFrameNew) {
    expectCloses(pid, run, title);
    EXPECT_NE(log().find(marker), std::string::npos) << log();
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
};

}  // namespace sheet_start
