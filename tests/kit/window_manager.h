// A small window manager (openbox) on a suite's private server, and what it
// publishes (the work area, managed windows, frame extents). Include after
// gtest and display.h.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace kit {

// openbox on `display`, up once it has published its work area; `why` says
// what is missing when it is not.
struct WindowManager {
  pid_t pid = 0;
  std::string why;
  bool start(::Display* dpy, const std::string& display);
  void stop();
};

// Up to `count` 32-bit items of a window's property; false when absent.
bool cardinals(::Display* dpy, ::Window w, const char* name, std::vector<long>* out, long count);
// The managed window whose title begins so, from the window manager's list
// (its windows are no children of the root: the manager's frames are); 0
// when none.
::Window managed(::Display* dpy, const std::string& titlePrefix);

// A suite on its own server of 1280x1024 with openbox; a test is skipped,
// saying why, where openbox cannot run.
class WindowManagerTest : public DisplayTest {
 protected:
  static void SetUpTestSuite() {
    startServer("1280x1024x24");
    wm.start(dpy, display);
  }
  static void TearDownTestSuite() {
    wm.stop();
    DisplayTest::TearDownTestSuite();
  }
  void SetUp() override {
    DisplayTest::SetUp();
    if (!wm.why.empty()) KX_TOOL_MISSING(wm.why);
  }
  static inline WindowManager wm;
};

}  // namespace kit
