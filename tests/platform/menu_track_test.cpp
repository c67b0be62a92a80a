// Menu tracking, headless: the messages a frame sees for clicks on its bar,
// Alt+letter, F10 and the arrows, Esc one level at a time, greyed items and
// unmatched letters; TrackPopupMenu's outcome; owner-drawn columns.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win/mdi.h"
#include "user_testing.h"

// Global for the same lookup reason as the printer below: gtest's templates must find both through
// RECT itself.
static bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Without this a failed rectangle comparison would print raw bytes instead of coordinates.
static std::ostream& operator<<(std::ostream& os, const RECT& r) {
  return os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace {

using usertest::logged;


// Menu windows are found from outside, as top-level windows of the system's menu class "#32768".
// Counting visible ones tells how many levels are open without asking the tracking code.
std::vector<HWND> popups() {
  std::vector<HWND> out;
  for (HWND h = GetWindow(GetDesktopWindow(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    char name[16] = {};
    GetClassNameA(h, name, sizeof name);
    if (std::string(name) == "#32768" && IsWindowVisible(h)) out.push_back(h);
  }
  return out;
}

class MenuTrack : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static local registers the class on the first test and keeps the answer for the rest,
    // since a second registration of the same name would fail.
    static bool registered = usertest::registerLogging("MenuTrackFrame") != 0;
    ASSERT_TRUE(registered);
    // Input and beeps are shared by the whole process, so leftovers of an earlier test would be
    // played into this one or counted in it.
    platform::testing::clearInput();
    platform::testing::clearBeeps();
    file = CreatePopupMenu();
    recent = CreatePopupMenu();
    edit = CreatePopupMenu();
    AppendMenuA(recent, MF_STRING, 201, "&One");
    AppendMenuA(file, MF_STRING, 101, "&Open\bCtrl+O");
    AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(file, MF_STRING | MF_GRAYED, 102, "&Save");
    AppendMenuA(file, MF_POPUP, recent.v, "&Recent");
    AppendMenuA(edit, MF_STRING, 301, "&Undo");
    AppendMenuA(edit, MF_STRING | MF_CHECKED, 302, "&Copy");
    bar = CreateMenu();
    AppendMenuA(bar, MF_POPUP, file.v, "&File");
    AppendMenuA(bar, MF_POPUP, edit.v, "&Edit");
    // Placed at the screen's origin with a fixed size, because barPoint and filePoint work out
    // screen positions from there.
    frame = CreateWindowExA(0, "MenuTrackFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, HWND{},
                            bar, HINSTANCE{}, nullptr);
    ASSERT_TRUE(frame);
    // Queued keys go to the window with the focus. The messages caused by setup are then drained
    // and cleared, so a test's log starts with its own input.
    SetFocus(frame);
    usertest::drain();
    logged().clear();
  }
  void TearDown() override {
    // One test destroys the frame itself. Otherwise this also frees the bar and, through it, the
    // pull-downs.
    if (IsWindow(frame)) DestroyWindow(frame);
    platform::testing::clearInput();
  }

  std::string nameOf(HMENU m) const {
    if (m == file) return "File";
    if (m == edit) return "Edit";
    if (m == recent) return "Recent";
    if (m == bar) return "bar";
    return "?";
  }

  // The menu messages the frame saw, in words; WM_ENTERIDLE left out.
  std::vector<std::string> story() const {
    std::vector<std::string> out;
    for (const auto& l : logged()) {
      if (l.hwnd != frame) continue;
      // WM_MENUSELECT carries its menu in lParam, WM_INITMENU and WM_INITMENUPOPUP in wParam. For
      // other messages the value means nothing and isn't read.
      HMENU m(static_cast<uint32_t>(l.msg == WM_MENUSELECT ? l.lParam : static_cast<LPARAM>(l.wParam)));
      char text[64];
      switch (l.msg) {
        case WM_ENTERMENULOOP: out.push_back("enter"); break;
        case WM_EXITMENULOOP: out.push_back("exit"); break;
        case WM_INITMENU: out.push_back("init " + nameOf(m)); break;
        case WM_INITMENUPOPUP: out.push_back("popup " + nameOf(m)); break;
        case WM_COMMAND:
          std::snprintf(text, sizeof text, "command %u", static_cast<unsigned>(LOWORD(l.wParam)));
          out.push_back(text);
          break;
        case WM_MENUSELECT: {
          UINT flags = HIWORD(l.wParam);
          // Has to come before the MF_POPUP test: 0xFFFF has that bit set too, so the closing
          // message would be taken for a selection of a sub-menu.
          if (flags == 0xFFFF && l.lParam == 0) {
            out.push_back("closed");
          } else if (flags & MF_POPUP) {
            // For an item with a sub-menu the low word is its position, not a command, so it is
            // written as menu#position: "select bar#1" is the Edit title.
            out.push_back("select " + nameOf(m) + "#" + std::to_string(LOWORD(l.wParam)));
          } else {
            std::snprintf(text, sizeof text, "select %u%s", static_cast<unsigned>(LOWORD(l.wParam)),
                          (flags & MF_GRAYED) ? " greyed" : "");
            out.push_back(text);
          }
          break;
        }
        default: break;
      }
    }
    return out;
  }

  // Screen points: the bar's first row and the File pull-down's rows.
  static constexpr int kFrame = 4, kCaption = 19, kMenu = 19;
  // The middle of the bar's row: barPoint(10) is (14, 32), from 4 + 10 across and 4 + 19 + 9 down.
  POINT barPoint(int x) const { return POINT{kFrame + x, kFrame + kCaption + kMenu / 2}; }
  // Counts rows of 18 pixels under the pull-down's 3-pixel border: row 0 is at y = 4 + 19 + 19 + 3
  // + 9 = 54. A separator is counted as a full row, so the formula isn't exact below one.
  POINT filePoint(int row) const { return POINT{kFrame + 30, kFrame + kCaption + kMenu + 3 + 18 * row + 9}; }

  // A chain of ownership: the frame owns the bar, the bar owns file and edit, and file owns
  // recent. None of them is destroyed separately.
  HMENU file, recent, edit, bar;
  HWND frame;
  usertest::Recorder recorder;
};

// Queues the input without running it. Tracking reads input in a loop of its own, so a test has to
// queue the whole gesture before it pumps or calls TrackPopupMenu.
void clickAt(POINT p) {
  char line[64];
  std::snprintf(line, sizeof line, "move %d %d\nclick left", static_cast<int>(p.x), static_cast<int>(p.y));
  platform::testing::queueInput(line);
}

TEST_F(MenuTrack, ClickOnTheBarThenOnAnItem) {
  clickAt(barPoint(10));
  clickAt(filePoint(0));
  usertest::pump();
  // The command comes after "exit" because it is posted: tracking is over before the frame gets to
  // act on the choice.
  EXPECT_EQ(story(), (std::vector<std::string>{"enter", "init bar", "select bar#0", "popup File", "select 101",
                                               "closed", "exit", "command 101"}));
  EXPECT_TRUE(popups().empty());
  // Tracking holds the mouse capture while it runs; a capture left behind would swallow the next
  // clicks.
  EXPECT_FALSE(GetCapture());
}

TEST_F(MenuTrack, KeyboardWaysIn) {
  struct Case {
    const char* name;
    const char* keys;
    std::vector<std::string> story;
  };
  // F10 or Alt alone selects the first title and opens nothing; Down or Enter then opens the
  // pull-down with its first item selected. With two titles, Left from title 0 wraps to title 1.
  // In File, Down steps from Open over the separator to the greyed Save, where Enter and its
  // letter do nothing, so two Escs are needed: one for the pull-down, one for the bar. With Recent
  // open it takes three.
  const Case cases[] = {
      {"Alt+F, O", "keydown alt\nkey f\nkeyup alt\nkey o",
       {"enter", "init bar", "select bar#0", "popup File", "select 101", "closed", "exit", "command 101"}},
      {"F10, Right, Down, Enter", "key f10\nkey right\nkey down\nkey enter",
       {"enter", "init bar", "select bar#0", "select bar#1", "popup Edit", "select 301", "closed", "exit",
        "command 301"}},
      {"Alt alone, Left wraps to the last title, Enter", "key alt\nkey left\nkey enter\nkey c",
       {"enter", "init bar", "select bar#0", "select bar#1", "popup Edit", "select 301", "select 302", "closed",
        "exit", "command 302"}},
      {"a greyed item chooses nothing", "keydown alt\nkey f\nkeyup alt\nkey down\nkey enter\nkey s\nkey esc\nkey esc",
       {"enter", "init bar", "select bar#0", "popup File", "select 101", "select 102 greyed", "closed", "exit"}},
      {"Esc closes one level at a time",
       "keydown alt\nkey f\nkeyup alt\nkey r\nkey esc\nkey esc\nkey esc",
       {"enter", "init bar", "select bar#0", "popup File", "select 101", "select File#3", "popup Recent",
        "select 201", "closed", "exit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logged().clear();
    platform::testing::queueInput(c.keys);
    usertest::pump();
    EXPECT_EQ(story(), c.story);
    EXPECT_TRUE(popups().empty());
  }
  // Checked once for the whole table: even the letter of the greyed Save, which matches an item
  // but can't choose it, makes no sound.
  EXPECT_TRUE(platform::testing::beepHistory().empty());
}

TEST_F(MenuTrack, EscClosesTheDeepestPopUpFirst) {
  std::vector<size_t> open;
  usertest::override() = [&open](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
    // WM_ENTERIDLE arrives when the menu has run out of input to handle, a good moment to count
    // windows. Repeats of the same count are dropped, and the empty test must come first because
    // back() on an empty vector is undefined.
    if (m == WM_ENTERIDLE && (open.empty() || open.back() != popups().size())) open.push_back(popups().size());
    return false;
  };
  platform::testing::queueInput("keydown alt\nkey f\nkeyup alt\nkey r\nkey esc\nkey esc\nkey esc");
  usertest::pump();
  // File, then File with Recent, then File alone, then no pull-down while the bar is still active.
  // The third Esc leaves the bar.
  EXPECT_EQ(open, (std::vector<size_t>{1, 2, 1, 0}));
}

TEST_F(MenuTrack, AltLetterOfACommandOnTheBarChoosesIt) {
  AppendMenuA(bar, MF_STRING, 401, "&Quit");
  // The new title has to be laid out in the bar before it can be used there.
  DrawMenuBar(frame);
  platform::testing::queueInput("keydown alt\nkey q\nkeyup alt");
  usertest::pump();
  // There is no "popup" step: a title without a sub-menu is chosen straight from the bar, and its
  // selection is logged by command instead of position.
  EXPECT_EQ(story(), (std::vector<std::string>{"enter", "init bar", "select 401", "closed", "exit", "command 401"}));
}

TEST_F(MenuTrack, OwnerDestroyedWhileTrackingEndsTheMenu) {
  // The timer message is dispatched by the tracking loop itself, so the owner disappears in the
  // middle of tracking. The edit menu belongs to the frame's bar and goes at the same moment,
  // while it is on screen.
  usertest::override() = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m != WM_TIMER) return false;
    DestroyWindow(h);
    return true;
  };
  // No input is queued in this test, so the timer is the one thing that can end the loop.
  SetTimer(frame, 7, 100, nullptr);
  EXPECT_FALSE(TrackPopupMenu(edit, 0, 100, 100, 0, frame, nullptr));
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_TRUE(popups().empty());
  EXPECT_FALSE(GetCapture());
}

TEST_F(MenuTrack, UnmatchedAltLetterBeepsAndOpensNothing) {
  platform::testing::queueInput("keydown alt\nkey q\nkeyup alt");
  usertest::pump();
  // Not even "enter" is logged: a letter that matches no title is turned down before the menu loop
  // starts.
  EXPECT_EQ(story(), std::vector<std::string>{});
  EXPECT_EQ(platform::testing::beepHistory().size(), 1u);
  // Inside a pull-down an unmatched letter beeps too and keeps it open.
  platform::testing::queueInput("keydown alt\nkey e\nkeyup alt\nkey z\nkey esc\nkey esc");
  usertest::pump();
  // The history keeps growing, so the second beep is the one for z. The two Escs after it close
  // the pull-down and then the bar.
  EXPECT_EQ(platform::testing::beepHistory().size(), 2u);
}

TEST_F(MenuTrack, GreyedItemsIgnoreClicksAndAnOutsideClickClosesQuietly) {
  clickAt(barPoint(10));
  clickAt(filePoint(1) /* separator row half */);
  // Works out to (34, 77). filePoint(2) would give y = 90, since it takes the separator for a
  // whole row, so this point is built by hand.
  POINT greyed{kFrame + 30, kFrame + kCaption + kMenu + 3 + 18 + 9 + 5};
  clickAt(greyed);
  clickAt(POINT{300, 200});  // the frame's client area, outside every menu
  usertest::pump();
  std::vector<std::string> s = story();
  EXPECT_EQ(std::count(s.begin(), s.end(), "command 102"), 0);
  // A chosen command would be logged after "exit", so "exit" at the end means that nothing was
  // chosen by any of the clicks.
  EXPECT_EQ(s.back(), "exit");
  // The menu swallows the click that closes it; the frame must not also take it as a click in its
  // client area.
  EXPECT_TRUE(usertest::messagesOf(frame, {WM_LBUTTONDOWN, WM_LBUTTONUP}).empty());
}

TEST_F(MenuTrack, TrackPopupMenuLeavesTheCommandQueuedOrReturnsFalse) {
  // Covers 600 to 800 both ways, so the outside click at (700, 700) lands on a real window that
  // could wrongly react to it.
  HWND victim = CreateWindowExA(0, "MenuTrackFrame", "Victim", WS_POPUP | WS_VISIBLE, 600, 600, 200, 200, HWND{},
                                HMENU{}, HINSTANCE{}, nullptr);
  usertest::drain();
  struct Case {
    const char* name;
    const char* input;
    BOOL result;
    UINT command;
  };
  // The pop-up opens at (100, 100): its second item's row is 100 + 3 + 18.
  const Case cases[] = {
      {"a click on an item", "move 130 130\nclick left", TRUE, 302},
      {"Esc", "key esc", FALSE, 0},
      {"an outside click", "move 700 700\nclick left", FALSE, 0},
      {"Down twice and Enter", "key down\nkey down\nkey enter", TRUE, 302},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logged().clear();
    platform::testing::queueInput(c.input);
    EXPECT_EQ(TrackPopupMenu(edit, TPM_LEFTALIGN | TPM_LEFTBUTTON, 100, 100, 0, frame, nullptr), c.result);
    MSG m;
    // Asks for WM_COMMAND alone and before anything is drained, because the choice is still
    // waiting in the queue when TrackPopupMenu returns.
    BOOL queued = PeekMessageA(&m, frame, WM_COMMAND, WM_COMMAND, PM_REMOVE);
    EXPECT_EQ(queued, c.command ? TRUE : FALSE);
    // The message is filled in just when one was found, so its wParam can be read in that case
    // alone.
    if (queued) {
      EXPECT_EQ(m.wParam, static_cast<WPARAM>(c.command));
    }
    usertest::drain();
    EXPECT_TRUE(usertest::messagesOf(victim, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEACTIVATE}).empty());
    EXPECT_TRUE(popups().empty());
  }
  DestroyWindow(victim);
}

TEST_F(MenuTrack, PopUpAtTheScreenCornerStaysOnScreen) {
  RECT seen{};
  usertest::override() = [&seen](HWND, UINT m, WPARAM, LPARAM l, LRESULT*) {
    // The lParam of WM_ENTERIDLE is the menu window's handle. Its rectangle has to be taken here,
    // as the window is gone by the time TrackPopupMenu returns.
    if (m == WM_ENTERIDLE) GetWindowRect(HWND(static_cast<uint32_t>(l)), &seen);
    return false;
  };
  for (POINT at : {POINT{1915, 1075}, POINT{-50, -50}}) {
    // Queued first because TrackPopupMenu doesn't return until something ends it.
    platform::testing::queueInput("key esc");
    EXPECT_FALSE(TrackPopupMenu(file, 0, at.x, at.y, 0, frame, nullptr));
    EXPECT_GE(seen.left, 0);
    EXPECT_GE(seen.top, 0);
    EXPECT_LE(seen.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(seen.bottom, GetSystemMetrics(SM_CYSCREEN));
    // An all-zero rectangle would pass the four bounds checks above, so the width is checked as
    // well.
    EXPECT_GT(seen.right - seen.left, 0);
  }
}

// Owner-drawn palette: three columns, items measured once, their 64-bit
// data handed back, rectangles from the measured sizes.
TEST_F(MenuTrack, OwnerDrawnColumnsGiveTheirItemRectangles) {
  struct Cell {
    UINT width, height;
    bool breakBefore;
  };
  // The breaks before the third and fifth items make columns of two, two and one. Widths and
  // heights differ within a column, so a mix-up of either shows in the rectangles.
  const Cell cells[] = {{20, 10, false}, {30, 12, false}, {15, 15, true}, {10, 15, false}, {40, 8, true}};
  HMENU palette = CreatePopupMenu();
  // For an owner-drawn item the text argument carries the item's data. The values need more than
  // 32 bits, so a cut to a narrower type on the way would be noticed.
  for (size_t i = 0; i < std::size(cells); ++i)
    AppendMenuA(palette, MF_OWNERDRAW | (cells[i].breakBefore ? MF_MENUBREAK : 0), 500 + i,
                reinterpret_cast<LPCSTR>(0x1234567890ABCD00ull + i));
  std::vector<ULONG_PTR> measured;
  std::vector<std::pair<UINT, RECT>> drawn;
  std::vector<ULONG_PTR> drawnData;
  usertest::override() = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT* r) {
    if (m == WM_MEASUREITEM) {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
      EXPECT_EQ(mis->CtlType, ODT_MENU);
      measured.push_back(mis->itemData);
      // Ids start at 500, so the id leads back to the cell.
      const Cell& c = cells[mis->itemID - 500];
      mis->itemWidth = c.width;
      mis->itemHeight = c.height;
      *r = TRUE;
      return true;
    }
    if (m == WM_DRAWITEM) {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
      // Redraws for a selection change are left out, which keeps the list in item order for the
      // comparison by index.
      if (dis->itemAction == ODA_DRAWENTIRE) {
        drawn.emplace_back(dis->itemID, dis->rcItem);
        drawnData.push_back(dis->itemData);
      }
      *r = TRUE;
      return true;
    }
    return false;
  };
  platform::testing::queueInput("key esc");
  TrackPopupMenu(palette, 0, 200, 200, 0, frame, nullptr);
  platform::testing::queueInput("key esc");
  TrackPopupMenu(palette, 0, 200, 200, 0, frame, nullptr);
  EXPECT_EQ(measured.size(), std::size(cells));  // once per item, not per showing
  for (size_t i = 0; i < measured.size(); ++i) EXPECT_EQ(measured[i], 0x1234567890ABCD00ull + i);
  // Width = measured + 13 (the check mark), a column as wide as its widest,
  // all inside a 3-pixel border.
  const std::vector<std::pair<UINT, RECT>> want = {
      {500, RECT{3, 3, 46, 13}},  {501, RECT{3, 13, 46, 25}},  {502, RECT{46, 3, 74, 18}},
      {503, RECT{46, 18, 74, 33}}, {504, RECT{74, 3, 127, 11}},
  };
  // At least, not exactly, because the palette is shown twice; the first five entries belong to
  // the first showing. The assertion also guards the indexing below.
  ASSERT_GE(drawn.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(drawn[i].first, want[i].first);
    EXPECT_EQ(drawn[i].second, want[i].second);
    EXPECT_EQ(drawnData[i], 0x1234567890ABCD00ull + i);
  }
  // The palette hangs on no bar, so no window frees it.
  DestroyMenu(palette);
}

}  // namespace
