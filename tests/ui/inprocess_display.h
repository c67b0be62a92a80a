// The test's own process on the kit's server: the frame, the interpreter and
// the interface started here as the program starts them, with this
// process's messages pumped while the test waits. The kit leaves out the
// interface's headers; the tests that run in-process share this instead.
// Include after gtest.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include <thread>

#include "app/pmw.h"
#include "app/uistart.h"
#include "fe/exec.h"
#include "platform/src/x11_backend.h"
#include "platform/win/user.h"
#include "tests/kit/display.h"
#include "ui/uifont.h"
#include "ui/wind.h"

namespace kit {

// Dispatches every message waiting in this process's queue.
inline void pump() {
  MSG msg;
  while (PeekMessageA(&msg, HWND{}, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Pumps until done or the time is up; whether it came true.
inline bool pumpFor(int ms, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    pump();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

class InProcessTest : public DisplayTest {
 protected:
  // This process on the server; callers check HasFatalFailure.
  void startHere() {
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("PLATFORM_BACKEND", "x11", 1);
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    MSG m;
    PeekMessageA(&m, HWND{}, 0, 0, PM_NOREMOVE);
    ASSERT_TRUE(platform::x11::active());
    ASSERT_TRUE(appInit(HINSTANCE{}, SW_SHOW));
    uiConnectFrame();
    ASSERT_EQ(feInitFresh(), 0);
    uiInit();
  }
  static void stopHere() {
    uiExit();
    feClose();
    appClose(nullptr);
    windFrameSeamsReset();
    uiColorSeamsReset();
  }
  // As expectShows, pumping this process's messages while it waits: the
  // window comes to show the snapshot where its client area lies, else both
  // pictures are kept and named.
  void expectShowsHere(::Window w, const Snap& want, const std::string& name) {
    ASSERT_FALSE(want.empty()) << "no headless picture " << name;
    std::string difference;
    if (pumpFor(5000, [&] {
          const std::vector<uint32_t> shown = clientArea(dpy, w, want);
          difference = differences(shown, want.pixels, want.width);
          return shown == want.pixels;
        }))
      return;
    ADD_FAILURE() << name << difference << "; the pictures are "
                  << keep(name + "_headless.ppm", want.pixels, want.width, want.height).string() << " and "
                  << keep(name + "_x.ppm", clientArea(dpy, w, want), want.width, want.height).string();
  }
};

}  // namespace kit
