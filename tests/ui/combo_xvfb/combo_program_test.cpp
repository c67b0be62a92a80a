// The program's dialog of an editable combo box and a scroll box of 50 rows
// on a real X server: a click on the bar's down arrow scrolls one row and
// the window then shows the headless pixels of that state; a click opens
// the combo's list, a second chooses an entry, and the dialog read back by
// the action reports its selection.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/win/user.h"
#include "tests/kit/display.h"
#include "tests/ui/combo_xvfb/combo_probe.h"

namespace {

using namespace kit;

using ComboProgramXvfb = DisplayTest;

// A click sent while a busy program has not yet painted the dialog, or has
// not yet opened the list, lands on what the user could not have seen; each
// click waits for what it is aimed at to show.
TEST_F(ComboProgramXvfb, AnArrowClickScrollsOneRowAndTwoClicksChooseAnEntry) {
  std::vector<Snap> store = headlessStore(std::string(KX_TEST_BIN_DIR) + "/KxComboStore", {"before", "scrolled"});
  ASSERT_FALSE(HasFailure());
  for (Snap& s : store) {
    ASSERT_EQ(std::make_pair(s.width, s.height), std::make_pair(kComboWidth, kComboHeight));
    s.x = s.y = 0;  // the dialog's window is its client area
  }

  const Session s = makeSession("combo", "");
  const pid_t pid = startFromSources(s, std::string(kComboScript) + " (combo made) print");
  ::Window dialog = 0;
  ASSERT_TRUE(until([&] { return (dialog = findWindow(dpy, "Combos")) != 0; }, 20000)) << s.logs();
  expectShows(dialog, store[0], "before");

  const Pixel at = placement(dpy, dialog).first;
  const int arrow = GetSystemMetrics(SM_CXVSCROLL);
  click({at.x + kBoxRight - arrow / 2, at.y + kBoxBottom - arrow / 2});
  expectShows(dialog, store[1], "one row scrolled, as the headless store shows");
  click({at.x + 145, at.y + 20});  // the combo's button
  ASSERT_TRUE(until([&] { return popupMenu(dpy) != 0; })) << "the list drops; " << windowList(dpy);
  click({at.x + 20, at.y + 42});  // its first entry, just below
  EXPECT_TRUE(until([&] { return readAll(s.feLog()).find("sel 0\n") != std::string::npos; })) << s.logs();
  expectCloses(pid, s);
  EXPECT_NE(readAll(s.feLog()).find("combo made"), std::string::npos) << s.logs();
}

}  // namespace
