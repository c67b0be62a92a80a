// The input palette while a line is dragged: its fields follow the drag
// with the live length, and the palette on the server shows, while the
// button is still held, what the headless program's "snap" of its window
// class showed at the same point of the same steps.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/sheet_start.h"

namespace {

using namespace sheet_start;

// Procedures a start may use: "kxInt" prints an integer, "kxLine" makes a
// line (a group of one) from two world points.
constexpr char kStartProcs[] =
    "/kxInt { 12 string cvs print } def "
    "/kxLine { /kxTo exch def /kxFrom exch def [/pt0 kxFrom /pt1 kxTo] aLineMake } def ";

// The line tool is picked and the input palette posted; clicks go to the
// shipped tools, and log that they did; "q" quits. The document window logs
// where its sheet is.
const std::string kStart = std::string(kStartProcs) +
    "/onKey { 1 index 4096 eq { tlOnKey (tracked\\n) print } "
    "{ dup (q) eq { pop pop quit } { tlOnKey } ifelse } ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc aNewCurrent "
    "22 0 tlPickVariant aPostInputPalette "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

// The palette's title on the server.
constexpr char kPaletteTitle[] = "Input";

using InputPaletteXvfb = SheetTest;

TEST_F(InputPaletteXvfb, DuringALineDragThePaletteShowsTheLiveLengthAsHeadless) {
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << log();
  const int hx = hbox[0] + 100, hy = hbox[1] + 100;
  const fs::path before = home / "before.ppm", during = home / "during.ppm";

  // Headless: the start point, then a drag snapped while the button is held.
  const std::string steps = settle + input::move({hx, hy}) + input::click() + input::move({hx, hy}) +
                            "down left\n" + input::pause(200) + input::move({hx + 50, hy}) + input::pause(200) +
                            "snap pmwtool " + before.string() + "\n" + input::move({hx + 100, hy}) +
                            input::pause(200) + "snap pmwtool " + during.string() + "\nup left\n" +
                            input::pause(200);
  const std::string headless = runHeadless(kStart, steps);
  ASSERT_NE(headless.find("tracked"), std::string::npos) << headless;
  Snap half = readSnap(before), whole = readSnap(during);
  ASSERT_GT(whole.width * whole.height, 0) << run.logs();
  EXPECT_NE(half.pixels, whole.pixels) << "the fields follow the drag";

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << run.logs();
  const int x = box[0] + 100, y = box[1] + 100;
  ASSERT_TRUE(clickUntilLogged({x, y}, "tracked")) << log();
  const size_t tracked = log().size();
  ::Window palette = 0;
  ASSERT_TRUE(until([&] { return (palette = findWindow(dpy, kPaletteTitle)) != 0; })) << windowList(dpy);
  moveTo({x, y});
  press();
  for (int dx : {25, 50, 75, 100}) moveTo({x + dx, y});
  expectShows(palette, whole, "the palette during the drag");
  release();
  EXPECT_TRUE(until([&] { return log().find("tracked", tracked) != std::string::npos; }));
  closeProgram(pid, "tracked");
}

// With no input palette shown, "abc" typed after a line's first click and
// Return: the palette comes up and says in its prompt line why nothing was
// drawn, as headless. Each Return in the palette logs its prompt line.
const std::string kHiddenStart = std::string(kStartProcs) +
    "/onKey { 1 index 4096 eq { tlOnKey (tracked\\n) print } "
    "{ dup (q) eq { pop pop quit } { tlOnKey } ifelse } ifelse } def "
    "/kxReturn /aInputReturn load def "
    "/aInputReturn { kxReturn (said ) print 0 /text aInputGet print (\\n) print } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc aNewCurrent "
    "22 0 tlPickVariant "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

TEST_F(InputPaletteXvfb, TextThatIsNoLengthIsRefusedInThePaletteWhenItWasHidden) {
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kHiddenStart, settle), hbox)) << log();
  const int hx = hbox[0] + 100, hy = hbox[1] + 100;
  const fs::path said = home / "said.ppm";
  const std::string headless =
      runHeadless(kHiddenStart, settle + input::move({hx, hy}) + input::click() + input::pause(200) +
                                    "type abc\n" + input::pause(200) + "key return\n" + input::pause(300) +
                                    "snap pmwtool " + said.string() + "\n");
  ASSERT_NE(headless.find("said Not a length: abc\n"), std::string::npos) << headless;
  const Snap refused = readSnap(said);
  ASSERT_GT(refused.width * refused.height, 0) << run.logs();

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kHiddenStart, &pid, box)) << run.logs();
  EXPECT_EQ(findWindow(dpy, kPaletteTitle), 0u) << "no palette shown at first";
  ASSERT_TRUE(clickUntilLogged({box[0] + 100, box[1] + 100}, "tracked")) << log();
  type("abc");
  ::Window palette = 0;
  ASSERT_TRUE(until([&] { return (palette = findWindow(dpy, kPaletteTitle)) != 0; })) << windowList(dpy);
  keys("Return");
  EXPECT_TRUE(until([&] { return log().find("said Not a length: abc\n") != std::string::npos; })) << log();
  expectShows(palette, refused, "the palette saying why");
  closeProgram(pid, "tracked");
}

}  // namespace
