// The program's dialog of two edit fields and a list on a real X server:
// typed keys reach the field, a click selects an entry, and the window then
// shows the headless pixels of the same state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/required_tool.h"
#include "tests/ui/lists_xvfb/lists_probe.h"
#include "tests/ui/xvfb_helpers/ui_xvfb.h"

namespace {

using ui_xvfb::readAll;

using ListsProgramXvfb = ui_xvfb::Suite;

TEST_F(ListsProgramXvfb, TypingAndAClickInTheProgramShowTheHeadlessPixels) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  const std::vector<uint32_t> store =
      headlessStore(std::string(KX_TEST_BIN_DIR) + "/KxListsStore", kListsWidth, kListsHeight);
  ASSERT_FALSE(HasFailure());

  pid_t pid = startProgram(KX_PROGRAM_DIR, std::string(kListsScript) + " (lists made) print");
  ::Window frame = 0;
  ASSERT_TRUE(ui_xvfb::until([&] { return (frame = xvfb_testing::findFrame(dpy, "Lists")) != 0; }, 20000))
      << readAll(errPath()) << readAll(logPath());
  auto shot = [&] { return ui_xvfb::grab(dpy, frame, kListsWidth, kListsHeight); };
  ASSERT_TRUE(ui_xvfb::until([&] { return shot().size() == store.size(); }));

  const auto at = ui_xvfb::placement(dpy, frame).first;
  clickAt(at, 120, 20);
  runXdotool({"type", "--delay", "50", "ab"});
  EXPECT_TRUE(logShows("text ab\n")) << readAll(logPath());
  clickAt(at, 150, 84);
  EXPECT_TRUE(logShows("sel 0\n")) << readAll(logPath());
  EXPECT_TRUE(ui_xvfb::until([&] { return shot() == store; })) << "the X server shows the headless pixels"
                                                              << ui_xvfb::differences(shot(), store, kListsWidth);
  closeProgram(pid, "lists made");
}

}  // namespace
