// The menus follow the selection: a menu item enabled only while objects are
// selected (menu-state bit 0x8) is greyed once the drawn line is deselected
// and enabled again when a click selects it; the frame then shows what the
// headless program shows after the same steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/sheet_program.h"

namespace {

using namespace sheet_program;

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
std::string itemState(const fs::path& menus) {
  const std::string text = readAll(menus);
  const size_t at = text.find("&Selected");
  if (at == std::string::npos) return "";
  const std::string line = text.substr(at, text.find('\n', at) - at);
  return line.find("GRAYED") != std::string::npos ? "greyed" : "enabled";
}

using InfoXvfb = ProgramTest;

TEST_F(InfoXvfb, ASelectingClickEnablesTheItemAndTheFrameMatchesTheHeadlessStore) {
  KX_NEEDS_XDOTOOL();
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << log();
  const int hx = hbox[0] + 100, hy = hbox[1] + 100;
  const fs::path snapPath = home / "frame.ppm";
  // Each run writes its menus where it runs.
  const auto menuLog = [&] { return run.dir / "menu.log"; };

  // Headless: greyed after the deselection, enabled after the pick.
  const std::string drawn = settle + input::drag({{hx, hy}, {hx + 50, hy}, {hx + 100, hy}}) + input::pause(300) +
                            "key enter\nkey d\n" + input::pause(100) + "key enter\n" + input::pause(100) + "key m\n";
  std::string headlessLog = runHeadless(kStart, drawn);
  ASSERT_NE(headlessLog.find("menu logged"), std::string::npos) << headlessLog;
  EXPECT_EQ(itemState(menuLog()), "greyed") << readAll(menuLog());
  const std::string picked = drawn + "key s\n" + input::move({hx + 50, hy}) + input::click() + "key enter\n" +
                             input::pause(100) + "key m\nsnap mpKestrune " + snapPath.string() + "\n";
  headlessLog = runHeadless(kStart, picked);
  ASSERT_NE(headlessLog.find("picked"), std::string::npos) << headlessLog;
  EXPECT_EQ(itemState(menuLog()), "enabled") << readAll(menuLog());
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << logs();

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << logs();
  const int x = box[0] + 100, y = box[1] + 100;
  ASSERT_TRUE(clickLogged({x, y}, "tracked")) << log();
  ASSERT_TRUE(dragLogged({{x, y}, {x + 50, y}, {x + 100, y}}, "tracked")) << log();
  keys("Return");
  ASSERT_TRUE(keyLogged("d", "deselected")) << log();
  keys("Return");
  ASSERT_TRUE(keyLogged("m", "menu logged")) << log();
  EXPECT_EQ(itemState(menuLog()), "greyed") << readAll(menuLog());
  ASSERT_TRUE(keyLogged("s", "picking")) << log();
  ASSERT_TRUE(clickLogged({x + 50, y}, "picked")) << log();
  keys("Return");
  EXPECT_TRUE(until([&] {
    return keyLogged("m", "menu logged") && itemState(menuLog()) == "enabled";
  })) << readAll(menuLog());
  expectFrameShows(client);
  closeProgram(pid, "picked");
}

}  // namespace
