// The view frame's pop-up in the running program with the shipped scripts:
// each of its view commands, chosen with the keys, runs the procedure the
// View menu runs; a pop-up closed without a choice runs none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/pmw.h"
#include "app/tarvin.h"
#include "e2e_testing.h"
#include "fe/exec.h"
#include "fe/api.h"
#include "platform/testing.h"

namespace {

using namespace e2e;

struct Case {
  const char* keys;
  const char* ran;
};
const Case kCases[] = {
    {"key down\nkey enter\n", "in"},
    {"key down\nkey down\nkey enter\n", "out"},
    {"key down\nkey down\nkey down\nkey enter\n", "all"},
    {"key down\nkey down\nkey down\nkey down\nkey enter\n", "previous"},
    {"key esc\n", "none"},
};

std::vector<std::string> ran;
void popUpAtReady(const char* step) {
  if (std::string(step) != "ready") return;
  // The zoom commands say which of them ran.
  feExecute("/kxRan (none) def /aZoomIn { /kxRan (in) store } def /aZoomOut { /kxRan (out) store } def "
            "/aZoomAll { /kxRan (all) store } def /aZoomPrevious { /kxRan (previous) store } def aFileNew");
  for (const Case& c : kCases) {
    feExecute("/kxRan (none) store");
    platform::testing::queueInput(c.keys);
    // The name that ran, as the first of the candidates it equals.
    feExecute("mark [ 40 60 ] aViewPopup cleartomark");
    std::string text = "?";
    for (const char* name : {"in", "out", "all", "previous", "none"}) {
      feExecute((std::string("kxRan (") + name + ") eq").c_str());
      if (fePopBool()) text = name;
    }
    ran.push_back(text);
  }
  PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
}

TEST(ViewPopup, EachCommandRunsWhatTheViewMenuRuns) {
  ShippedProgram program("kxpopup");
  appSeamsReset();
  appSetReady(false);
  appSeams.trace = popUpAtReady;
  // Exit leaves the new drawing unsaved.
  platform::testing::clearAnswers();
  platform::testing::pushAnswer("box IDNO");
  ran.clear();
  ASSERT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "", SW_SHOW), 0);
  std::vector<std::string> expected;
  for (const Case& c : kCases) expected.push_back(c.ran);
  EXPECT_EQ(ran, expected);
  // The exit asks only when the drawing changed: an answer left unused would
  // answer a later test's box.
  platform::testing::clearAnswers();
  appSeamsReset();
}

}  // namespace
