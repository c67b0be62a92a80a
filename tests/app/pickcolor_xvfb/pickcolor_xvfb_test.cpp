// "aPickColor" in the running program: the key "p" opens the colour
// dialog; xdotool presses its basic colour "Red" and OK, and the script
// logs the answer, each byte times 256.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/required_tool.h"
#include "tests/tools/tool_xvfb.h"

namespace {

using namespace tool_xvfb;

constexpr char kStart[] =
    "/kxInt { 12 string cvs print } def "
    "/onKey { exch dup 4096 eq { pop pop (clicked\\n) print } "
    "{ dup 112 eq { [0 0] (Colour) [0 0 0] aPickColor "
    "{ (picked ) print { kxInt ( ) print } forall (\\n) print } { pop (cancelled\\n) print } ifelse } if "
    "113 eq { quit } if pop } ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

// Centres of the dialog's buttons in its client area: two pixels a dialog
// unit; "Red" is the third basic colour, OK the default button.
constexpr int kRed[2] = {2 * (102 + 21), 2 * (8 + 6)};
constexpr int kOk[2] = {2 * (80 + 25), 2 * (100 + 7)};

using PickColorXvfb = ProgramSuite;

TEST_F(PickColorXvfb, ABasicColourPickedAndConfirmed) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  xAnswers.clear();  // the colour dialog would take it; the document stays clean
  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << readAll(errPath()) << readAll(logPath());
  ASSERT_TRUE(clickUntilLogged(box[0] + 100, box[1] + 100, "clicked")) << readAll(logPath());
  runXdotool({"key", "p"});
  ::Window dialog = 0;
  ASSERT_TRUE(until([&] { return (dialog = xvfb_testing::findFrame(dpy, "Color")) != 0; }, 10000));
  const auto at = ui_xvfb::placement(dpy, dialog).first;
  clickAt(at, kRed[0], kRed[1]);
  clickAt(at, kOk[0], kOk[1]);
  EXPECT_TRUE(logShows("picked 65280 0 0 \n")) << readAll(logPath());
  closeProgram(pid, "picked", kFrameTitle);
}

}  // namespace
