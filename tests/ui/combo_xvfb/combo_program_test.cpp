// The program's dialog of an editable combo box and a scroll box of 50 rows
// on a real X server: a click on the bar's down arrow scrolls one row and
// the window then shows the headless pixels of that state; a click opens
// the combo's list, a second chooses an entry, and the dialog read back by
// the action reports its selection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/win/user.h"
#include "tests/required_tool.h"
#include "tests/ui/combo_xvfb/combo_probe.h"
#include "tests/ui/xvfb_helpers/ui_xvfb.h"

namespace {

using ui_xvfb::readAll;

using ComboProgramXvfb = ui_xvfb::Suite;

TEST_F(ComboProgramXvfb, AnArrowClickScrollsOneRowAndTwoClicksChooseAnEntry) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  const std::vector<uint32_t> store =
      headlessStore(std::string(KX_TEST_BIN_DIR) + "/KxComboStore", kComboWidth, kComboHeight);
  ASSERT_FALSE(HasFailure());

  pid_t pid = startProgram(KX_PROGRAM_DIR, std::string(kComboScript) + " (combo made) print");
  ::Window frame = 0;
  ASSERT_TRUE(ui_xvfb::until([&] { return (frame = xvfb_testing::findFrame(dpy, "Combos")) != 0; }, 20000))
      << readAll(errPath()) << readAll(logPath());
  auto shot = [&] { return ui_xvfb::grab(dpy, frame, kComboWidth, kComboHeight); };
  ASSERT_TRUE(ui_xvfb::until([&] { return shot().size() == store.size(); }));

  const auto at = ui_xvfb::placement(dpy, frame).first;
  const int arrow = GetSystemMetrics(SM_CXVSCROLL);
  clickAt(at, kBoxRight - arrow / 2, kBoxBottom - arrow / 2);
  EXPECT_TRUE(ui_xvfb::until([&] { return shot() == store; })) << "one row scrolled, as the headless store shows"
                                                              << ui_xvfb::differences(shot(), store, kComboWidth);
  clickAt(at, 145, 20);  // the combo's button
  clickAt(at, 20, 42);   // its first entry, just below
  EXPECT_TRUE(logShows("sel 0\n")) << readAll(logPath());
  closeProgram(pid, "combo made");
}

}  // namespace
