// A script's dialog in the program on the kit's server, against the picture
// a store program writes of the same dialog headless. Include after gtest.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/kit/display.h"

namespace kit {

class DialogProgramTest : public DisplayTest {
 protected:
  // The store program's one picture, of a dialog whose window is its client
  // area, of that size; callers check HasFailure.
  Snap dialogStore(const std::string& program, int width, int height) {
    std::vector<Snap> store = headlessStore(std::string(KX_TEST_BIN_DIR) + "/" + program);
    if (store.empty()) return {};
    EXPECT_EQ(std::make_pair(store[0].width, store[0].height), std::make_pair(width, height)) << program;
    store[0].x = store[0].y = 0;
    return store[0];
  }
  // The program from its sources with `start`, once the dialog so titled
  // shows; 0 (with a failure) when it does not within 20 s.
  ::Window startShowing(const Session& s, const std::string& start, const std::string& title, pid_t* pid) {
    *pid = startFromSources(s, start);
    ::Window w = 0;
    EXPECT_TRUE(until([&] { return (w = findWindow(dpy, title)) != 0; }, 20000)) << s.logs() << windowList(dpy);
    return w;
  }
  // The frame's close ends the program cleanly, having logged the marker.
  void expectClosesMarked(pid_t pid, const Session& s, const std::string& marker) {
    expectCloses(pid, s);
    EXPECT_NE(readAll(s.feLog()).find(marker), std::string::npos) << s.logs();
  }
};

}  // namespace kit
