// The program's dialog of two edit fields and a list on a real X server:
// typed keys reach the field, a click selects an entry, and the window then
// shows the headless pixels of the same state.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/kit/display.h"
#include "tests/ui/lists_xvfb/lists_probe.h"

namespace {

using namespace kit;

using ListsProgramXvfb = DisplayTest;

TEST_F(ListsProgramXvfb, TypingAndAClickInTheProgramShowTheHeadlessPixels) {
  KX_NEEDS_XDOTOOL();
  std::vector<Snap> store = headlessStore(std::string(KX_TEST_BIN_DIR) + "/KxListsStore");
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(std::make_pair(store[0].width, store[0].height), std::make_pair(kListsWidth, kListsHeight));
  store[0].x = store[0].y = 0;  // the dialog's window is its client area

  const Session s = makeSession("lists", "");
  const pid_t pid = startFromSources(s, std::string(kListsScript) + " (lists made) print");
  ::Window dialog = 0;
  ASSERT_TRUE(until([&] { return (dialog = findWindow(dpy, "Lists")) != 0; }, 20000)) << s.logs();
  ASSERT_TRUE(until([&] { return clientArea(dpy, dialog, store[0]).size() == store[0].pixels.size(); }));

  auto logShows = [&](const std::string& line) {
    return until([&] { return readAll(s.feLog()).find(line) != std::string::npos; });
  };
  const Pixel at = placement(dpy, dialog).first;
  click({at.x + 120, at.y + 20});
  xdotool({"type", "--delay", "50", "ab"});
  EXPECT_TRUE(logShows("text ab\n")) << s.logs();
  click({at.x + 150, at.y + 84});
  EXPECT_TRUE(logShows("sel 0\n")) << s.logs();
  expectShows(dialog, store[0], "the X server shows the headless pixels");
  expectCloses(pid, s);
  EXPECT_NE(readAll(s.feLog()).find("lists made"), std::string::npos) << s.logs();
}

}  // namespace
