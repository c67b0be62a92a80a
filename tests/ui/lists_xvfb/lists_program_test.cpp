// The program's dialog of two edit fields and a list on a real X server:
// typed keys reach the field, a click selects an entry, and the window then
// shows the headless pixels of the same state.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/ui/dialog_program.h"
#include "tests/ui/lists_xvfb/lists_probe.h"

namespace {

using namespace kit;

using ListsProgramXvfb = DialogProgramTest;

TEST_F(ListsProgramXvfb, TypingAndAClickInTheProgramShowTheHeadlessPixels) {
  KX_NEEDS_XDOTOOL();
  const Snap store = dialogStore("KxListsStore", kListsWidth, kListsHeight);
  ASSERT_FALSE(HasFailure());

  const Session s = makeSession("lists", "");
  pid_t pid = 0;
  const ::Window dialog = startShowing(s, std::string(kListsScript) + " (lists made) print", "Lists", &pid);
  ASSERT_NE(dialog, 0u);
  ASSERT_TRUE(until([&] { return clientArea(dpy, dialog, store).size() == store.pixels.size(); }));

  auto logShows = [&](const std::string& line) {
    return until([&] { return readAll(s.feLog()).find(line) != std::string::npos; });
  };
  const Pixel at = placement(dpy, dialog).first;
  click({at.x + 120, at.y + 20});
  xdotool({"type", "--delay", "50", "ab"});
  EXPECT_TRUE(logShows("text ab\n")) << s.logs();
  click({at.x + 150, at.y + 84});
  EXPECT_TRUE(logShows("sel 0\n")) << s.logs();
  expectShows(dialog, store, "the X server shows the headless pixels");
  expectClosesMarked(pid, s, "lists made");
}

}  // namespace
