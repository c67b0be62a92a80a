// Coming back to the program lowers a file dialog left above everything,
// whether the frame or one of the interface's windows is activated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "startup_testing.h"
#include "ui/windproc.h"

namespace {

using namespace startup_testing;

struct Trigger {
  const char* name;
  void (*activate)();
  bool lowers;
};
const Trigger kTriggers[] = {
    {"frame activated", [] { SendMessageA(appMainWnd(), WM_ACTIVATEAPP, TRUE, 0); }, true},
    {"frame deactivated", [] { SendMessageA(appMainWnd(), WM_ACTIVATEAPP, FALSE, 0); }, false},
    {"interface window activated", [] { uiSeams.appActivated(); }, true},
};

std::vector<std::string> failures;
void checkAtReady(const char* step) {
  if (std::string(step) != "ready") return;
  appPumpPaint(0);  // a request start-up's own activation left
  for (const Trigger& t : kTriggers) {
    HWND picker = CreateWindowExA(WS_EX_TOPMOST, "static", "FilePicker", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40,
                                  HWND{}, HMENU{}, HINSTANCE{}, nullptr);
    t.activate();
    appPumpPaint(0);
    const bool topmost = (GetWindowLongA(picker, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    if (topmost == t.lowers) failures.push_back(std::string(t.name) + (topmost ? ": still topmost" : ": lowered"));
    DestroyWindow(picker);
  }
  PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
}

TEST_F(StartupTest, ComingBackToTheProgramLowersTheFileDialog) {
  failures.clear();
  appSeams.trace = checkAtReady;
  ASSERT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "-f", SW_SHOW), 0);
  EXPECT_EQ(failures, std::vector<std::string>{});
}

}  // namespace
