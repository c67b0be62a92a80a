// The menus follow the selection: a menu item enabled only while objects are
// selected (menu-state bit 0x8) is greyed once the drawn line is deselected
// and enabled again when a click selects it; the frame then shows what the
// headless program shows after the same steps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/required_tool.h"
#include "tests/tools/tool_xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_xvfb;

// A drag draws a line (left selected); "d" deselects everything; "s" turns
// clicks into picks: the nearest object is selected. "m" writes the menus to
// menu.log, "q" quits. The item "Selected" asks for bit 0x8 set.
constexpr char kStart[] =
    "/kxInt { 12 string cvs print } def /kxPick false def "
    "/kxSel [ /name (Info) 1 [ /text (Selected) /mask 524296 ] ] aMenu def "
    "[ aBarMenus aload pop kxSel ] aMenuSet "
    "/onKey { exch dup 4096 eq { pop pop kxPick { [ /probe [ aEventPos ] ] aNearest 1 aSelect (picked\\n) print } "
    "{ [ aEventPos ] 10 aLineTrack (tracked\\n) print } ifelse } "
    "{ dup 100 eq { pop aAll 0 aSelect (deselected\\n) print } "
    "{ dup 115 eq { pop /kxPick true def (picking\\n) print } "
    "{ dup 109 eq { pop aMenuLog (menu logged\\n) print } { 113 eq { quit } if } ifelse } ifelse } ifelse pop } "
    "ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

// Whether menu.log lists the item greyed; empty when the item is missing.
std::string itemState(const fs::path& menuLog) {
  const std::string text = ui_xvfb::readAll(menuLog);
  const size_t at = text.find("&Selected");
  if (at == std::string::npos) return "";
  const std::string line = text.substr(at, text.find('\n', at) - at);
  return line.find("GRAYED") != std::string::npos ? "greyed" : "enabled";
}

class InfoXvfb : public ProgramSuite {
 protected:
  // Presses the key and waits for the log to show the mark anew.
  bool keyUntilLogged(const char* key, const char* mark) {
    const size_t before = readAll(logPath()).size();
    runXdotool({"key", key});
    return until([&] { return readAll(logPath()).find(mark, before) != std::string::npos; });
  }
};

TEST_F(InfoXvfb, ASelectingClickEnablesTheItemAndTheFrameMatchesTheHeadlessStore) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << readAll(logPath());
  const int hx = hbox[0] + 100, hy = hbox[1] + 100;
  const fs::path snapPath = home / "frame.ppm", menuLog = home / "menu.log";

  // Headless: greyed after the deselection, enabled after the pick.
  const std::string drawn = settle + dragSteps({{hx, hy}, {hx + 50, hy}, {hx + 100, hy}}) + pauseSteps(300) +
                            "key enter\nkey d\n" + pauseSteps(100) + "key enter\n" + pauseSteps(100) + "key m\n";
  std::string log = runHeadless(kStart, drawn);
  ASSERT_NE(log.find("menu logged"), std::string::npos) << log;
  EXPECT_EQ(itemState(menuLog), "greyed") << readAll(menuLog);
  const std::string picked = drawn + "key s\n" + moveStep(hx + 50, hy) + clickSteps() + "key enter\n" +
                             pauseSteps(100) + "key m\nsnap mpKestrune " + snapPath.string() + "\n";
  log = runHeadless(kStart, picked);
  ASSERT_NE(log.find("picked"), std::string::npos) << log;
  EXPECT_EQ(itemState(menuLog), "enabled") << readAll(menuLog);
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << readAll(errPath());

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << readAll(errPath()) << readAll(logPath());
  const int x = box[0] + 100, y = box[1] + 100;
  ASSERT_TRUE(clickUntilLogged(x, y, "tracked")) << readAll(logPath());
  ASSERT_TRUE(dragUntilLogged({{x, y}, {x + 50, y}, {x + 100, y}}, "tracked")) << readAll(logPath());
  runXdotool({"key", "Return"});
  ASSERT_TRUE(keyUntilLogged("d", "deselected")) << readAll(logPath());
  runXdotool({"key", "Return"});
  ASSERT_TRUE(keyUntilLogged("m", "menu logged")) << readAll(logPath());
  EXPECT_EQ(itemState(menuLog), "greyed") << readAll(menuLog);
  ASSERT_TRUE(keyUntilLogged("s", "picking")) << readAll(logPath());
  ASSERT_TRUE(clickUntilLogged(x + 50, y, "picked")) << readAll(logPath());
  runXdotool({"key", "Return"});
  EXPECT_TRUE(until([&] {
    return keyUntilLogged("m", "menu logged") && itemState(menuLog) == "enabled";
  })) << readAll(menuLog);
  expectFrameShows(client);
  closeProgram(pid, "picked", kFrameTitle);
}

}  // namespace
