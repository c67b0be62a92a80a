// The program's document window on the kit's server: a
// click, a right click, the key "a" and wheel steps reach the script as the
// sheet events give them, and a middle-button drag pans the sheet by exactly
// the mouse movement.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/tools/sheet_program.h"

namespace {

using namespace sheet_program;

using SheetProgramXvfb = ProgramTest;

// Each call logs its operands and where the sheet's origin shows, so that a
// pan shows in the next line; the document window logs its client area.
constexpr const char* kStart =
    "/kxInt { 12 string cvs print } def "
    "/onKey { exch (onKey ) print kxInt ( \\() print print (\\) at ) print "
    "0 0 aSheetToScreen exch kxInt ( ) print kxInt (\\n) print } def "
    "/aWheelZoomPlus { (wheel plus\\n) print } def "
    "/aWheelZoomMinus { (wheel minus\\n) print } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

// The point logged by the last whole "onKey <code> (<text>)" line.
bool lastAt(const std::string& log, const std::string& call, int* x, int* y) {
  const size_t at = log.rfind(call + " at ");
  return at != std::string::npos && log.find('\n', at) != std::string::npos &&
         std::sscanf(log.c_str() + at + call.size(), " at %d %d", x, y) == 2;
}

TEST_F(SheetProgramXvfb, ClicksKeysWheelAndAMiddleDragReachTheSheet) {
  KX_NEEDS_XDOTOOL();
  // The frame where the program puts it by itself.
  pid_t pid = 0;
  int box[4];
  ::Window shown = 0;
  ASSERT_TRUE(startUp(sources("x", kStart, ""), &pid, box, &shown)) << logs();
  const int x = box[0] + 100, y = box[1] + 100;

  ASSERT_TRUE(clickLogged({x, y}, "onKey 4096 ()")) << log();
  int x0 = 0, y0 = 0;
  ASSERT_TRUE(until([&] { return lastAt(log(), "onKey 4096 ()", &x0, &y0); }));

  moveTo({x, y});
  press(3);
  release(3);
  EXPECT_TRUE(logShows("onKey 4101 ()")) << log();
  keys("a");
  EXPECT_TRUE(logShows("onKey 32833 (A)")) << log();
  EXPECT_TRUE(logShows("onKey 97 (a)")) << log();
  press(4);
  release(4);
  EXPECT_TRUE(logShows("wheel plus\n")) << log();
  press(5);
  release(5);
  EXPECT_TRUE(logShows("wheel minus\n")) << log();

  moveTo({x, y});
  press(2);
  moveTo({x + 30, y + 20});
  release(2);
  keys("b");
  int x1 = 0, y1 = 0;
  ASSERT_TRUE(until([&] { return lastAt(log(), "onKey 98 (b)", &x1, &y1); })) << log();
  EXPECT_EQ(x1 - x0, 30);
  EXPECT_EQ(y1 - y0, 20);
  closeProgram(pid, "sheet at ");
}

}  // namespace
