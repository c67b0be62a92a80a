// "aPickColor" in the running program: the key "p" opens the colour
// dialog; the hand presses its basic colour "Red" and OK, and the script
// logs the answer, each byte times 256.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/app/sheet_start.h"

namespace {

using namespace sheet_start;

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

using PickColorXvfb = SheetTest;

TEST_F(PickColorXvfb, ABasicColourPickedAndConfirmed) {
  KX_NEEDS_XDOTOOL();
  pid_t pid = 0;
  int box[4];
  // The colour dialog would take the answer to the close's question; the
  // document stays clean.
  ASSERT_TRUE(startShown(kStart, &pid, box, false)) << run.logs();
  ASSERT_TRUE(clickUntilLogged({box[0] + 100, box[1] + 100}, "clicked")) << log();
  keys("p");
  ::Window dialog = 0;
  ASSERT_TRUE((dialog = awaitWindow(dpy, "Color", 10000)) != 0) << windowList(dpy);
  const Pixel at = placement(dpy, dialog).first;
  // The press on OK must wait for "Red" to show in the fields: a button
  // holds the pointer from its press until its release is handled.
  const std::vector<uint32_t> before = grab(dpy, dialog);
  click({at.x + kRed[0], at.y + kRed[1]});
  ASSERT_TRUE(until([&] { return grab(dpy, dialog) != before; })) << "the fields show the colour";
  click({at.x + kOk[0], at.y + kOk[1]});
  EXPECT_TRUE(logShows("picked 65280 0 0 \n")) << log();
  closeProgram(pid, "picked");
}

}  // namespace
