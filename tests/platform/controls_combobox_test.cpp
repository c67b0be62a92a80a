// Combo boxes: the child edit reachable and subclassable, its notifications
// reaching the combo box's own subclass and passed on as CBN_* codes, none
// for the program's changes, the creation height as the dropped height,
// CB_SETITEMHEIGHT -1 resizing the window, and the drop state by message,
// keys and clicks with the list kept on screen.
#include <gtest/gtest.h>

#include "controls_test_util.h"

namespace {

using ctltest::notifications;
using usertest::logged;

// Messages seen by the edit's subclass. The list outlives a single test, so it is cleared before
// use.
std::vector<UINT>& editSeen() {
  static std::vector<UINT> list;
  return list;
}
WNDPROC editOriginal = nullptr;
// Records the message, then hands it to the procedure that was replaced. editOriginal must be set
// before the edit gets its next message.
LRESULT editSubclass(HWND h, UINT m, WPARAM w, LPARAM l) {
  editSeen().push_back(m);
  return CallWindowProcA(editOriginal, h, m, w, l);
}

class ComboBoxes : public ctltest::Parent {
 protected:
  // Makes a combo box holding Red, Green and Blue at indexes 0, 1 and 2. The 200 is the height
  // with the list dropped, not that of the closed field. The log is cleared last, so codes()
  // covers only what the test does afterwards.
  HWND combo(DWORD style, int x = 10, int y = 10) {
    HWND cb = make("combobox", "", style | WS_TABSTOP, x, y, 150, 200);
    for (const char* s : {"Red", "Green", "Blue"}) SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    logged().clear();
    return cb;
  }
  RECT windowRect(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    return r;
  }
  std::vector<WORD> codes(HWND cb) { return notifications(parent, cb); }
};

// Follows typed text along its whole route: the edit's subclass sees the characters, the edit
// notifies the combo box, whose own subclass sees the EN_ codes, and the parent receives them as
// CBN_ codes.
TEST_F(ComboBoxes, ChildEditNotificationsPassThroughTheComboSubclass) {
  HWND cb = combo(CBS_DROPDOWN | CBS_AUTOHSCROLL);
  HWND edit = GetWindow(cb, GW_CHILD);
  ASSERT_TRUE(edit);
  char cls[16] = {};
  GetClassNameA(edit, cls, sizeof cls);
  EXPECT_STREQ(cls, "edit");
  editSeen().clear();
  editOriginal = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&editSubclass)));
  // Both subclasses are in place before SetFocus, since the focus notifications are among those
  // counted.
  ctltest::subclass(cb);
  SetFocus(cb);
  // The combo box passes the focus on to its child edit, so that is where the typed keys go.
  EXPECT_EQ(GetFocus(), edit);
  platform::testing::queueInput("type ab");
  usertest::pump();
  EXPECT_EQ(ctltest::countOf(codes(cb), CBN_SETFOCUS), 1u);
  // Two letters typed, so one update and one change for each.
  EXPECT_EQ(ctltest::countOf(codes(cb), CBN_EDITUPDATE), 2u);
  EXPECT_EQ(ctltest::countOf(codes(cb), CBN_EDITCHANGE), 2u);
  EXPECT_GE(std::count(editSeen().begin(), editSeen().end(), WM_CHAR), 2);
  // The combo box's subclass saw the edit's own codes before they were passed on.
  std::vector<WORD> fromEdit;
  // WM_COMMAND carries the sender in lParam and the code in the high word of wParam; matching the
  // edit's handle leaves out commands from elsewhere.
  for (const auto& l : ctltest::seen())
    if (l.msg == WM_COMMAND && l.lParam == static_cast<LPARAM>(edit.v)) fromEdit.push_back(HIWORD(static_cast<DWORD>(l.wParam)));
  EXPECT_EQ(ctltest::countOf(fromEdit, EN_CHANGE), 2u);
  EXPECT_EQ(ctltest::countOf(fromEdit, EN_SETFOCUS), 1u);
  char text[16] = {};
  GetWindowTextA(cb, text, sizeof text);
  EXPECT_STREQ(text, "ab");
  DestroyWindow(cb);
  EXPECT_FALSE(IsWindow(edit));
}

// Runs the same program-made changes on a combo box with an edit and on one without. The list of
// codes is checked once at the end, so a notification from any of the steps would fail it.
TEST_F(ComboBoxes, ProgramChangesDoNotNotifyTable) {
  for (DWORD style : {CBS_DROPDOWN, CBS_DROPDOWNLIST}) {
    SCOPED_TRACE(style);
    HWND cb = combo(style);
    EXPECT_EQ(SendMessageA(cb, CB_SETCURSEL, 1, 0), 1);
    char text[16] = {};
    GetWindowTextA(cb, text, sizeof text);
    EXPECT_STREQ(text, "Green");
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 1);
    // Starting at -1 searches from the first item, and the match ignores case: "BLUE" finds "Blue"
    // at index 2.
    EXPECT_EQ(SendMessageA(cb, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("BLUE")), 2);
    EXPECT_EQ(SendMessageA(cb, CB_GETLBTEXTLEN, 2, 0), 4);
    EXPECT_EQ(SendMessageA(cb, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text)), 4);
    EXPECT_STREQ(text, "Blue");
    // Has bits set at both ends of a 64-bit value; cut down to 32 bits it would read back as 1.
    SendMessageA(cb, CB_SETITEMDATA, 2, static_cast<LPARAM>(0x7000000000000001ll));
    EXPECT_EQ(SendMessageA(cb, CB_GETITEMDATA, 2, 0), 0x7000000000000001ll);
    // There are only three items, so 7 is refused. The refusal also drops the selection of Green,
    // as the next check shows.
    EXPECT_EQ(SendMessageA(cb, CB_SETCURSEL, 7, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), CB_ERR);
    // Only CBS_DROPDOWN has an edit whose text can be selected, so the drop-down list answers
    // CB_ERR.
    EXPECT_EQ(SendMessageA(cb, CB_SETEDITSEL, 0, MAKELPARAM(0, 2)), style == CBS_DROPDOWN ? TRUE : CB_ERR);
    EXPECT_TRUE(codes(cb).empty());
    DestroyWindow(cb);
  }
}

TEST_F(ComboBoxes, CreationHeightIsTheDroppedHeightAndFieldHeightResizes) {
  HWND cb = combo(CBS_DROPDOWNLIST);
  RECT r = windowRect(cb);
  // Index -1 means the field itself instead of a row of the list.
  LRESULT field = SendMessageA(cb, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  // Created with a height of 200, yet the closed window takes up only the field.
  EXPECT_LT(r.bottom - r.top, 60);
  EXPECT_EQ(SendMessageA(cb, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field + 10), CB_OKAY);
  RECT taller = windowRect(cb);
  EXPECT_EQ(taller.bottom - taller.top, r.bottom - r.top + 10);
  // A field height of 0 is refused, so the later checks can still rely on the taller size.
  EXPECT_EQ(SendMessageA(cb, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), 0), CB_ERR);
  SendMessageA(cb, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_TRUE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
  // The list hangs below the field and reaches the creation height.
  HWND list{};
  // The list is a top-level window owned by the parent, not a child of the combo box, so it is
  // looked for among the desktop's children by owner and visibility.
  for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (IsWindowVisible(w) && GetWindow(w, GW_OWNER) == parent) list = w;
  ASSERT_TRUE(list);
  RECT lr = windowRect(list);
  EXPECT_EQ(lr.top, taller.bottom);
  // The dropped height is measured from the top of the combo box, so the taller field leaves less
  // room for the list: the bottom edge stays at top + 200.
  EXPECT_EQ(lr.bottom, taller.top + 200);
  SendMessageA(cb, CB_SHOWDROPDOWN, FALSE, 0);
  EXPECT_FALSE(IsWindowVisible(list));
  // Closing by message counts as a cancel, hence CBN_SELENDCANCEL ahead of CBN_CLOSEUP.
  EXPECT_EQ(codes(cb), (std::vector<WORD>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
}

TEST_F(ComboBoxes, ListIsKeptOnScreen) {
  int screenH = GetSystemMetrics(SM_CYSCREEN);
  // The parent sits in the bottom 100 pixels of the screen and the combo box 40 below its top. At
  // most 60 pixels are left, too few for a dropped height of 200.
  SetWindowPos(parent, HWND{}, 0, screenH - 100, 400, 100, SWP_NOZORDER);
  HWND cb = combo(CBS_DROPDOWNLIST, 10, 40);
  SendMessageA(cb, CB_SHOWDROPDOWN, TRUE, 0);
  RECT r = windowRect(cb);
  for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (IsWindowVisible(w) && GetWindow(w, GW_OWNER) == parent) {
      RECT lr = windowRect(w);
      EXPECT_EQ(lr.bottom, r.top);  // no room below: it opens upwards
    }
}

// Each row plays a key script on a new combo box with nothing selected, so the first Down lands on
// index 0 and a cancelled list leaves CB_ERR.
TEST_F(ComboBoxes, KeysOpenChooseAndClose) {
  struct Case {
    const char* name;
    DWORD style;
    const char* keys;
    std::vector<WORD> codes;
    LRESULT selection;
  };
  const Case cases[] = {
      {"F4 opens, Enter closes", CBS_DROPDOWNLIST, "key f4\nkey down\nkey enter",
       {CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}, 0},
      {"Alt+Down opens, Esc cancels", CBS_DROPDOWNLIST, "keydown alt\nkey down\nkeyup alt\nkey esc",
       {CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}, CB_ERR},
      {"arrows in the edit choose", CBS_DROPDOWN, "key down\nkey down", {CBN_SELCHANGE, CBN_EDITUPDATE, CBN_SELCHANGE}, 1},
      {"F4 in the edit opens", CBS_DROPDOWN, "key f4\nkey f4", {CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP}, CB_ERR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND cb = combo(c.style);
    SetFocus(cb);
    usertest::pump();
    // Gaining the focus sends its own code; pumping and then clearing keeps it out of the
    // comparison.
    logged().clear();
    platform::testing::queueInput(c.keys);
    usertest::pump();
    std::vector<WORD> got;
    // Edit codes are taken out of what was received, and CBN_EDITUPDATE out of what the row lists,
    // so only the order of the opening, choosing and closing codes is compared.
    for (WORD code : codes(cb))
      if (code != CBN_EDITUPDATE && code != CBN_EDITCHANGE) got.push_back(code);
    std::vector<WORD> want;
    for (WORD code : c.codes)
      if (code != CBN_EDITUPDATE) want.push_back(code);
    EXPECT_EQ(got, want);
    EXPECT_FALSE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), c.selection);
    DestroyWindow(cb);
  }
}

TEST_F(ComboBoxes, ClickOpensAndAClickInTheListChooses) {
  HWND cb = combo(CBS_DROPDOWN);
  RECT r = windowRect(cb);
  // Four pixels in from the right edge at mid height lands on the drop button, not in the edit.
  platform::testing::mouseMove(r.right - 4, (r.top + r.bottom) / 2);
  platform::testing::queueInput("click left");
  usertest::pump();
  ASSERT_TRUE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
  LRESULT rowHeight = SendMessageA(cb, CB_GETITEMHEIGHT, 0, 0);
  char line[64];
  // Aims at the middle of the third row, as the list begins at the bottom of the field. With rows
  // of 16 pixels, that is 32 + 8 = 40 below it, inside the row for Blue.
  std::snprintf(line, sizeof line, "move %d %d\nclick left", static_cast<int>(r.left + 10),
                static_cast<int>(r.bottom + 2 * rowHeight + rowHeight / 2));
  platform::testing::queueInput(line);
  usertest::pump();
  EXPECT_FALSE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 2);
  char text[16] = {};
  GetWindowTextA(GetWindow(cb, GW_CHILD), text, sizeof text);
  EXPECT_STREQ(text, "Blue");
  std::vector<WORD> got;
  // The opening click also brings the focus, which is not part of the sequence under test.
  for (WORD code : codes(cb))
    if (code != CBN_SETFOCUS) got.push_back(code);
  EXPECT_EQ(got, (std::vector<WORD>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
}

}  // namespace
