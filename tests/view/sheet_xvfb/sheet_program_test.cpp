// The program's document window on a real X server, driven by xdotool: a
// click, a right click, the key "a" and wheel steps reach the script as the
// sheet events give them, and a middle-button drag pans the sheet by exactly
// the mouse movement.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/required_tool.h"
#include "tests/ui/xvfb_helpers/ui_xvfb.h"

namespace {

using ui_xvfb::readAll;

using SheetProgramXvfb = ui_xvfb::Suite;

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

// The numbers after the first "sheet at " in the log.
bool sheetBox(const std::string& log, int box[4]) {
  const size_t at = log.find("sheet at ");
  return at != std::string::npos &&
         std::sscanf(log.c_str() + at, "sheet at %d %d %d %d", &box[0], &box[1], &box[2], &box[3]) == 4;
}

// The point logged by the last whole "onKey <code> (<text>)" line.
bool lastAt(const std::string& log, const std::string& call, int* x, int* y) {
  const size_t at = log.rfind(call + " at ");
  return at != std::string::npos && log.find('\n', at) != std::string::npos &&
         std::sscanf(log.c_str() + at + call.size(), " at %d %d", x, y) == 2;
}

TEST_F(SheetProgramXvfb, ClicksKeysWheelAndAMiddleDragReachTheSheet) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  pid_t pid = startProgram(KX_PROGRAM_DIR, kStart);
  int box[4];
  ASSERT_TRUE(ui_xvfb::until([&] { return sheetBox(readAll(logPath()), box); }, 30000))
      << readAll(errPath()) << readAll(logPath());
  const int x = box[0] + 100, y = box[1] + 100;
  auto at = [](int px, int py) { return std::vector<std::string>{"mousemove", std::to_string(px), std::to_string(py)}; };
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };

  // The first input after start-up may be lost: click until one arrives.
  ASSERT_TRUE(ui_xvfb::until([&] {
    runXdotool(with(at(x, y), {"click", "1"}));
    return ui_xvfb::until([&] { return readAll(logPath()).find("onKey 4096 ()") != std::string::npos; }, 1000);
  }, 20000)) << readAll(logPath());
  int x0 = 0, y0 = 0;
  ASSERT_TRUE(ui_xvfb::until([&] { return lastAt(readAll(logPath()), "onKey 4096 ()", &x0, &y0); }));

  runXdotool(with(at(x, y), {"click", "3"}));
  EXPECT_TRUE(logShows("onKey 4101 ()")) << readAll(logPath());
  runXdotool({"key", "a"});
  EXPECT_TRUE(logShows("onKey 32833 (A)")) << readAll(logPath());
  EXPECT_TRUE(logShows("onKey 97 (a)")) << readAll(logPath());
  runXdotool({"click", "4"});
  EXPECT_TRUE(logShows("wheel plus\n")) << readAll(logPath());
  runXdotool({"click", "5"});
  EXPECT_TRUE(logShows("wheel minus\n")) << readAll(logPath());

  runXdotool(with(with(with(at(x, y), {"mousedown", "2"}), at(x + 30, y + 20)), {"mouseup", "2"}));
  runXdotool({"key", "b"});
  int x1 = 0, y1 = 0;
  ASSERT_TRUE(ui_xvfb::until([&] { return lastAt(readAll(logPath()), "onKey 98 (b)", &x1, &y1); }))
      << readAll(logPath());
  EXPECT_EQ(x1 - x0, 30);
  EXPECT_EQ(y1 - y0, 20);
  closeProgram(pid, "sheet at ", "Kestrune v8 SP1 - [Document 1]");
}

}  // namespace
