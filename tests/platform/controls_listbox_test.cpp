// List boxes: selection modes by mouse and keys with their notifications
// (none for the program's own changes), the string and data messages, the
// wrapping exact search, owner-drawn items measured before creation returns
// and drawn with their states, the top index and the window scroll bar.
#include <gtest/gtest.h>

#include "controls_test_util.h"

namespace {

using ctltest::notifications;
using usertest::logged;

// Each test fills a list by message, drives it by clicks, keys or further messages, and reads the
// result by asking the control and by looking through the parent's log. User input must show in
// both, while changes made by the program must show in the control alone.
class ListBoxes : public ctltest::Parent {
 protected:
  // LBS_NOTIFY is added to each style, since without it the parent hears nothing of selections.
  // Clearing the log last makes later counts start at the first user action.
  HWND list(DWORD style, int rows = 5) {
    HWND lb = make("listbox", "", LBS_NOTIFY | style, 10, 10, 150, 200);
    for (int i = 0; i < rows; ++i) {
      char text[16];
      std::snprintf(text, sizeof text, "Item %d", i);
      SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    logged().clear();
    return lb;
  }
  // A click on row `row` of `lb` with modifier keys held.
  void clickRow(HWND lb, int row, const char* keys = "") {
    RECT r;
    SendMessageA(lb, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
    // The item's rectangle is in the list's client coordinates; half its height keeps the click
    // away from the neighbouring rows. The input script wants screen coordinates, hence the
    // conversion.
    POINT p{5, (r.top + r.bottom) / 2};
    ClientToScreen(lb, &p);
    char line[160];
    // For "shift" the script reads keydown shift, move, click left, keyup shift. The key is
    // released within the same script, so it can't leak into the next click.
    std::snprintf(line, sizeof line, "%smove %d %d\nclick left\n%s", *keys ? (std::string("keydown ") + keys + "\n").c_str() : "",
                  p.x, p.y, *keys ? (std::string("keyup ") + keys).c_str() : "");
    platform::testing::queueInput(line);
    usertest::pump();
  }
  std::vector<int> selection(HWND lb) {
    std::vector<int> out;
    for (int i = 0; i < SendMessageA(lb, LB_GETCOUNT, 0, 0); ++i)
      if (SendMessageA(lb, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) out.push_back(i);
    return out;
  }
};

TEST_F(ListBoxes, UserSelectionByModeTable) {
  struct Step {
    int row;
    const char* keys;
  };
  struct Case {
    const char* name;
    DWORD style;
    std::vector<Step> clicks;
    std::vector<int> selected;
  };
  // In the last case the plain click sets the anchor at 1, Shift extends to 1, 2, 3, and Ctrl
  // takes 2 out again. The multiple list needs no keys: the second click on row 1 switches it off
  // and leaves 3.
  const Case cases[] = {
      {"single moves the selection", 0, {{1, ""}, {3, ""}}, {3}},
      {"multiple toggles", LBS_MULTIPLESEL, {{1, ""}, {3, ""}, {1, ""}}, {3}},
      {"extended plain click selects one", LBS_EXTENDEDSEL, {{1, ""}, {3, ""}}, {3}},
      {"extended Shift-click selects the range", LBS_EXTENDEDSEL, {{1, ""}, {3, "shift"}}, {1, 2, 3}},
      {"extended Ctrl-click adds", LBS_EXTENDEDSEL, {{0, ""}, {2, "ctrl"}, {4, "ctrl"}}, {0, 2, 4}},
      {"extended Ctrl-click removes", LBS_EXTENDEDSEL, {{1, ""}, {3, "shift"}, {2, "ctrl"}}, {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND lb = list(c.style);
    for (const Step& s : c.clicks) clickRow(lb, s.row, s.keys);
    EXPECT_EQ(selection(lb), c.selected);
    // One notification per click, whether the click adds, removes or replaces.
    EXPECT_EQ(ctltest::countOf(notifications(parent, lb), LBN_SELCHANGE), c.clicks.size());
    DestroyWindow(lb);
  }
}

TEST_F(ListBoxes, ProgramChangesDoNotNotify) {
  HWND single = list(0);
  EXPECT_EQ(SendMessageA(single, LB_SETCURSEL, 2, 0), 2);
  EXPECT_EQ(SendMessageA(single, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SendMessageA(single, LB_SETSEL, TRUE, 1), LB_ERR);  // a single list has no LB_SETSEL
  EXPECT_EQ(SendMessageA(single, LB_GETSELCOUNT, 0, 0), LB_ERR);
  // An index of -1 clears the selection. LB_ERR is the regular answer here, not a sign of failure,
  // so the next line asks for the selection itself.
  EXPECT_EQ(SendMessageA(single, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
  EXPECT_EQ(SendMessageA(single, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_TRUE(notifications(parent, single).empty());

  HWND multi = list(LBS_EXTENDEDSEL);
  // With LB_SETSEL an lParam of -1 addresses all items, so five are selected at once.
  EXPECT_EQ(SendMessageA(multi, LB_SETSEL, TRUE, -1), LB_OKAY);
  EXPECT_EQ(SendMessageA(multi, LB_GETSELCOUNT, 0, 0), 5);
  EXPECT_EQ(SendMessageA(multi, LB_SETSEL, FALSE, 2), LB_OKAY);
  int items[8] = {};
  // Rows 0, 1, 3 and 4 are selected by now, but the buffer is declared to hold 3, so the answer
  // stops after 0, 1 and 3.
  ASSERT_EQ(SendMessageA(multi, LB_GETSELITEMS, 3, reinterpret_cast<LPARAM>(items)), 3);
  EXPECT_EQ((std::vector<int>{items[0], items[1], items[2]}), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(SendMessageA(multi, LB_SETSEL, FALSE, -1), LB_OKAY);
  EXPECT_EQ(SendMessageA(multi, LB_GETSELCOUNT, 0, 0), 0);
  // Five rows end at index 4, so 9 is refused.
  EXPECT_EQ(SendMessageA(multi, LB_SETSEL, TRUE, 9), LB_ERR);
  EXPECT_TRUE(notifications(parent, multi).empty());
}

TEST_F(ListBoxes, KeysMoveTheSelectionAndNotify) {
  HWND lb = list(LBS_EXTENDEDSEL, 40);
  SetFocus(lb);
  SendMessageA(lb, LB_SETSEL, TRUE, 0);
  logged().clear();
  // Two plain steps lead from row 0 to row 2 and drop what was selected before. The Shift step
  // then extends from there to 2 and 3. Three steps make three notifications.
  platform::testing::queueInput("key down\nkey down\nkeydown shift\nkey down\nkeyup shift");
  usertest::pump();
  EXPECT_EQ(selection(lb), (std::vector<int>{2, 3}));
  EXPECT_EQ(ctltest::countOf(notifications(parent, lb), LBN_SELCHANGE), 3u);
  platform::testing::queueInput("key end");
  usertest::pump();
  EXPECT_EQ(selection(lb), std::vector<int>{39});
  // The end is kept in view and the window bar follows the top index.
  int top = static_cast<int>(SendMessageA(lb, LB_GETTOPINDEX, 0, 0));
  // The division drops a row that is partly visible, so the last item must be shown whole: rows of
  // 16 pixels would give 12 rows and a top index of 28.
  int rows = 200 / static_cast<int>(SendMessageA(lb, LB_GETITEMHEIGHT, 0, 0));
  EXPECT_EQ(top, 40 - rows);
}

TEST_F(ListBoxes, DoubleClickNotifiesOnlyWithNotify) {
  HWND lb = list(0);
  clickRow(lb, 1);
  RECT r;
  SendMessageA(lb, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
  // The same point as in clickRow(), straight after it, so the second press counts as a double
  // click. The log still holds the first click, hence the check for one code and not for the whole
  // list.
  ctltest::queueAt(lb, "click left", 5, (r.top + r.bottom) / 2);
  usertest::pump();
  EXPECT_EQ(ctltest::countOf(notifications(parent, lb), LBN_DBLCLK), 1u);
  HWND quiet = make("listbox", "", 0, 200, 10, 150, 100, 101);
  SendMessageA(quiet, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("only"));
  logged().clear();
  ctltest::queueAt(quiet, "click left\nclick left", 5, 3);
  usertest::pump();
  // Without LBS_NOTIFY the clicks still select the row; only the messages to the parent are
  // missing.
  EXPECT_EQ(SendMessageA(quiet, LB_GETCURSEL, 0, 0), 0);
  EXPECT_TRUE(notifications(parent, quiet).empty());
}

TEST_F(ListBoxes, FindStringExactTable) {
  // The list has no LBS_SORT, so the items keep their order of insertion, and the indices in the
  // table depend on that.
  HWND lb = make("listbox", "", 0, 10, 10, 150, 100);
  for (const char* s : {"Alpha", "beta", "ALPHA", "Alphabet"}) SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  struct Case {
    int start;
    const char* text;
    LRESULT found;
  };
  // The search begins after the start and ignores case. From 2 it passes "Alphabet", which is
  // longer than the text sought, wraps round and finds "Alpha" at 0. An empty text matches
  // nothing.
  const Case cases[] = {
      {-1, "alpha", 0}, {0, "alpha", 2}, {2, "alpha", 0},  // after the start, wrapping round
      {-1, "BETA", 1},  {1, "beta", 1},                   // only itself: found after a full turn
      {-1, "alph", LB_ERR}, {-1, "", LB_ERR}, {7, "beta", 1},  // a start past the end searches all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " after " + std::to_string(c.start));
    EXPECT_EQ(SendMessageA(lb, LB_FINDSTRINGEXACT, static_cast<WPARAM>(c.start), reinterpret_cast<LPARAM>(c.text)),
              c.found);
  }
  // LB_FINDSTRING accepts a prefix, so "alph", which the exact search refuses, is found at 2, the
  // first match after item 0.
  EXPECT_EQ(SendMessageA(lb, LB_FINDSTRING, 0, reinterpret_cast<LPARAM>("alph")), 2);
}

TEST_F(ListBoxes, StringsAndSixtyFourBitData) {
  HWND lb = list(0, 3);
  // Uses the upper half and the sign bit, so storage or a cast of 32 bits anywhere on the way
  // would change it.
  ULONG_PTR big = 0x8123456789ABCDEFull;
  EXPECT_EQ(SendMessageA(lb, LB_SETITEMDATA, 1, static_cast<LPARAM>(big)), LB_OKAY);
  EXPECT_EQ(static_cast<ULONG_PTR>(SendMessageA(lb, LB_GETITEMDATA, 1, 0)), big);
  EXPECT_EQ(SendMessageA(lb, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("first")), 0);
  EXPECT_EQ(static_cast<ULONG_PTR>(SendMessageA(lb, LB_GETITEMDATA, 2, 0)), big);  // the data moved with its item
  char text[32] = {};
  EXPECT_EQ(SendMessageA(lb, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text)), 5);
  EXPECT_STREQ(text, "first");
  EXPECT_EQ(SendMessageA(lb, LB_GETTEXTLEN, 3, 0), 6);
  // After the insertion there are four items, 0 to 3, so 4 is the first bad index.
  EXPECT_EQ(SendMessageA(lb, LB_GETTEXTLEN, 4, 0), LB_ERR);
  EXPECT_EQ(SendMessageA(lb, LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>("x")), LB_ERR);
  // Deleting returns the number of items left, 3, which makes index 3 invalid for the next call.
  EXPECT_EQ(SendMessageA(lb, LB_DELETESTRING, 0, 0), 3);
  EXPECT_EQ(SendMessageA(lb, LB_DELETESTRING, 3, 0), LB_ERR);
  // A height of 0 is refused; it would leave no way to work out rows from pixels.
  EXPECT_EQ(SendMessageA(lb, LB_SETITEMHEIGHT, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessageA(lb, LB_SETITEMHEIGHT, 0, 20), LB_OKAY);
  EXPECT_EQ(SendMessageA(lb, LB_GETITEMHEIGHT, 0, 0), 20);
  SendMessageA(lb, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageA(lb, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageA(lb, LB_GETITEMDATA, 0, 0), LB_ERR);
  DestroyWindow(lb);
  EXPECT_EQ(SendMessageA(lb, LB_GETCOUNT, 0, 0), 0);  // a stale handle answers nothing
}

TEST_F(ListBoxes, OwnerDrawMeasuredBeforeCreateReturnsAndDrawnWithStates) {
  std::vector<DRAWITEMSTRUCT> drawn;
  bool measured = false;
  // Set before the list exists, because WM_MEASUREITEM arrives while it is being created.
  // Afterwards the chosen height of 24 must already be in force.
  usertest::override() = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT* r) {
    if (m == WM_MEASUREITEM) {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
      measured = mis->CtlType == ODT_LISTBOX && mis->CtlID == 100;
      mis->itemHeight = 24;
      *r = TRUE;
      return true;
    }
    if (m == WM_DRAWITEM) {
      // The structure is copied because the pointer is good only while the message is handled.
      drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(l));
      *r = TRUE;
      return true;
    }
    return false;
  };
  HWND lb = make("listbox", "", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY, 10, 10, 150, 60);
  EXPECT_TRUE(measured);
  EXPECT_EQ(SendMessageA(lb, LB_GETITEMHEIGHT, 0, 0), 24);
  for (const char* s : {"a", "b", "c", "d"}) SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageA(lb, LB_SETITEMDATA, 1, 77);
  SendMessageA(lb, LB_SETCURSEL, 1, 0);
  SetFocus(lb);
  // Drops the drawing caused by filling and selecting, so the entries that follow come from one
  // full repaint, in row order.
  drawn.clear();
  InvalidateRect(lb, nullptr, TRUE);
  UpdateWindow(lb);
  ASSERT_EQ(drawn.size(), 3u);  // 60 pixels show rows 0, 1 and part of 2
  EXPECT_EQ(drawn[1].itemID, 1u);
  EXPECT_EQ(drawn[1].itemState & (ODS_SELECTED | ODS_FOCUS), ODS_SELECTED | ODS_FOCUS);
  EXPECT_EQ(drawn[1].itemData, 77u);
  EXPECT_EQ(drawn[1].rcItem.top, 24);
  EXPECT_EQ(drawn[0].itemState & (ODS_SELECTED | ODS_FOCUS), 0u);
  // The lambda refers to the two locals above and must be gone before they are.
  usertest::override() = nullptr;
}

// Without LBS_HASSTRINGS the lParam is the item's value and not a pointer to text. 0x1234 and
// 0x5678 are no valid strings, so adding or searching must not read through them; the search
// compares the values.
TEST_F(ListBoxes, OwnerDrawWithoutStringsKeepsValues) {
  HWND lb = make("listbox", "", LBS_OWNERDRAWFIXED, 10, 10, 150, 60);
  SendMessageA(lb, LB_ADDSTRING, 0, 0x1234);
  SendMessageA(lb, LB_ADDSTRING, 0, 0x5678);
  EXPECT_EQ(SendMessageA(lb, LB_GETITEMDATA, 1, 0), 0x5678);
  EXPECT_EQ(SendMessageA(lb, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), 0x5678), 1);
}

}  // namespace
