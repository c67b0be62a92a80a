// Buttons and statics: clicks by mouse and Space, a drag out cancelling,
// which kinds change their own check, auto radio groups, owner-draw states,
// the parent's colours, and handles that are not buttons.
#include <gtest/gtest.h>

#include "controls_test_util.h"

namespace {

using ctltest::notifications;
using usertest::logged;

class Buttons : public ctltest::Parent {};

// Each row makes one button in the same place, clicks it twice and reads the check after each
// click. Two clicks are needed to tell a toggle (checked, unchecked) from a radio button (checked,
// checked) and from the three-state cycle (checked, indeterminate).
TEST_F(Buttons, MouseClickTable) {
  struct Case {
    const char* name;
    DWORD style;
    LRESULT checkAfterOne, checkAfterTwo;
  };
  const Case cases[] = {
      {"push", BS_PUSHBUTTON, 0, 0},
      {"default push", BS_DEFPUSHBUTTON, 0, 0},
      {"check box stays as set", BS_CHECKBOX, BST_UNCHECKED, BST_UNCHECKED},
      {"radio stays as set", BS_RADIOBUTTON, BST_UNCHECKED, BST_UNCHECKED},
      {"auto check box toggles", BS_AUTOCHECKBOX, BST_CHECKED, BST_UNCHECKED},
      {"auto radio checks", BS_AUTORADIOBUTTON, BST_CHECKED, BST_CHECKED},
      {"auto three-state cycles", BS_AUTO3STATE, BST_CHECKED, BST_INDETERMINATE},
      {"owner draw", BS_OWNERDRAW, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND b = make("button", "&Apply", c.style, 20, 20, 100, 24);
    ASSERT_TRUE(b);
    // Starts the log afresh, so that messages from creating the button do not mix with those of
    // the click.
    logged().clear();
    // The point is in the parent's coordinates. The button covers x 20 to 119 and y 20 to 43, so
    // 40,30 falls inside it.
    ctltest::queueAt(parent, "click left", 40, 30);
    usertest::pump();
    // BN_CLICKED is 0, so this expects one element holding zero, not an empty list.
    EXPECT_EQ(notifications(parent, b), std::vector<WORD>{BN_CLICKED});
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), c.checkAfterOne);
    EXPECT_EQ(GetFocus(), b);
    ctltest::queueAt(parent, "click left", 40, 30);
    usertest::pump();
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), c.checkAfterTwo);
    // The state word also carries the check and focus bits, so only the pushed bit is compared.
    EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
    DestroyWindow(b);
  }
}

// Follows one press through leaving the button and letting go outside, then repeats it with a
// return before the release. Pumping after each step of the first drag lets the state in between
// be read.
TEST_F(Buttons, DraggingOutShowsRaisedAndCancels) {
  HWND b = make("button", "OK", BS_PUSHBUTTON, 20, 20, 100, 24);
  ctltest::queueAt(parent, "down left", 40, 30);
  usertest::pump();
  EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
  // The wait does nothing by itself; it is there to bring the pointer to 200,200 while the mouse
  // button is still held.
  ctltest::queueAt(parent, "wait 1", 200, 200);
  usertest::pump();
  EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
  ctltest::queueAt(parent, "up left", 200, 200);
  usertest::pump();
  EXPECT_TRUE(notifications(parent, b).empty());
  // Back inside before letting go still clicks.
  ctltest::queueAt(parent, "down left", 40, 30);
  ctltest::queueAt(parent, "wait 1", 200, 200);
  // Only the release point decides: 41,31 is inside the button again, so the trip outside does not
  // matter.
  ctltest::queueAt(parent, "up left", 41, 31);
  usertest::pump();
  EXPECT_EQ(notifications(parent, b), std::vector<WORD>{BN_CLICKED});
}

// Space acts in two halves: key down only presses the button, and key up checks it and notifies
// the parent. The subclass is installed before any input, so it can record the state messages on
// the way.
TEST_F(Buttons, SpaceClicksTheFocusedButtonThroughTheSubclass) {
  HWND b = make("button", "Check", BS_AUTOCHECKBOX, 20, 20, 100, 24);
  ctltest::subclass(b);
  // Keys go to the window with the focus, so this must come before the input is queued.
  SetFocus(b);
  platform::testing::queueInput("keydown 32");
  usertest::pump();
  EXPECT_TRUE(notifications(parent, b).empty());
  // Compared whole, without a mask, to show that the box is not yet checked while Space is down.
  EXPECT_EQ(SendMessageA(b, BM_GETSTATE, 0, 0), BST_PUSHED | BST_FOCUS);
  platform::testing::queueInput("keyup 32");
  usertest::pump();
  EXPECT_EQ(notifications(parent, b), std::vector<WORD>{BN_CLICKED});
  // The layer's own state changes pass the subclassing procedure.
  EXPECT_EQ(ctltest::seenMessages({BM_SETSTATE, BM_SETCHECK}),
            (std::vector<UINT>{BM_SETSTATE, BM_SETSTATE, BM_SETCHECK}));
  EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
}

// WS_GROUP starts a new group, so One and Two belong together and Three stands alone. Clicking Two
// must clear One and leave Three checked.
TEST_F(Buttons, AutoRadioButtonsUncheckTheirGroupOnly) {
  HWND r1 = make("button", "One", BS_AUTORADIOBUTTON | WS_GROUP, 10, 10, 90, 20, 1);
  HWND r2 = make("button", "Two", BS_AUTORADIOBUTTON, 10, 40, 90, 20, 2);
  HWND r3 = make("button", "Three", BS_AUTORADIOBUTTON | WS_GROUP, 10, 70, 90, 20, 3);
  // BM_SETCHECK sets both checks directly, so each group has a checked button before the click.
  SendMessageA(r1, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageA(r3, BM_SETCHECK, BST_CHECKED, 0);
  // y 50 lies in the second button, which covers 40 to 59.
  ctltest::queueAt(parent, "click left", 20, 50);
  usertest::pump();
  EXPECT_EQ(SendMessageA(r1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(r2, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(r3, BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(Buttons, OwnerDrawStates) {
  struct Drawn {
    UINT action, state;
  };
  std::vector<Drawn> drawn;
  // Answers WM_DRAWITEM in the parent's place and notes each request. It holds drawn by reference,
  // so it may run only while this test's locals are alive.
  usertest::override() = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT* r) {
    if (m != WM_DRAWITEM) return false;
    auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
    EXPECT_EQ(dis->CtlType, ODT_BUTTON);
    EXPECT_EQ(dis->CtlID, 7u);
    drawn.push_back(Drawn{dis->itemAction, dis->itemState});
    *r = TRUE;
    return true;
  };
  HWND b = make("button", "", BS_OWNERDRAW, 20, 20, 60, 30, 7);
  usertest::pump();
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back().action, ODA_DRAWENTIRE);
  // Emptied so that the next check cannot be met by a draw from the step before.
  drawn.clear();
  ctltest::queueAt(parent, "down left", 30, 30);
  usertest::pump();
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back().action, ODA_SELECT);
  // Only the last request is compared, because the press also moves the focus and may cause other
  // draws first.
  EXPECT_EQ(drawn.back().state, ODS_SELECTED | ODS_FOCUS);
  ctltest::queueAt(parent, "up left", 30, 30);
  usertest::pump();
  EXPECT_EQ(drawn.back().action, ODA_SELECT);
  // The list was not cleared after the press, but its last entry then had ODS_SELECTED. A state of
  // ODS_FOCUS alone therefore proves a new draw on release.
  EXPECT_EQ(drawn.back().state, ODS_FOCUS);
  drawn.clear();
  EnableWindow(b, FALSE);
  // Asks for a repaint outright, so the check does not depend on EnableWindow causing one.
  InvalidateRect(b, nullptr, TRUE);
  usertest::pump();
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back().state & ODS_DISABLED, ODS_DISABLED);
}

TEST_F(Buttons, SetStyleAndDialogCodes) {
  HWND b = make("button", "OK", BS_PUSHBUTTON, 20, 20, 80, 24);
  EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
  SendMessageA(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  // The button kind shares the style word with the WS_ bits, so it is masked out before comparing.
  EXPECT_EQ(GetWindowLongPtrA(b, GWL_STYLE) & BS_TYPEMASK, static_cast<LONG_PTR>(BS_DEFPUSHBUTTON));
  EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  HWND r = make("button", "R", BS_RADIOBUTTON, 20, 60, 80, 24);
  EXPECT_EQ(SendMessageA(r, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_RADIOBUTTON);
  HWND s = make("static", "text", SS_LEFT, 20, 100, 80, 24);
  EXPECT_EQ(SendMessageA(s, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
  // Push buttons keep no check.
  SendMessageA(b, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  HFONT font = HFONT(GetStockObject(ANSI_VAR_FONT));
  SendMessageA(b, WM_SETFONT, font.v, TRUE);
  EXPECT_EQ(SendMessageA(b, WM_GETFONT, 0, 0), static_cast<LRESULT>(font.v));
}

TEST_F(Buttons, ParentColoursAreUsed) {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // The parent answers the colour request twice over: it sets the text colour on the DC passed in
  // wParam, and returns the brush for the background.
  usertest::override() = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT* r) {
    if (m != WM_CTLCOLORSTATIC && m != WM_CTLCOLORBTN) return false;
    SetTextColor(HDC(static_cast<uint32_t>(w)), RGB(0, 0, 255));
    *r = static_cast<LRESULT>(red.v);
    return true;
  };
  HWND s = make("static", "Hi", SS_LEFT, 10, 10, 120, 30);
  HWND c = make("button", "Hi", BS_CHECKBOX, 10, 50, 120, 30);
  usertest::pump();
  // 100,25 is near the lower right corner, clear of the short text at the left, so it shows plain
  // background.
  EXPECT_EQ(pixel(s, 100, 25), RGB(255, 0, 0));
  EXPECT_EQ(pixel(c, 100, 25), RGB(255, 0, 0));
  // The text is drawn in the parent's colour.
  bool blue = false;
  for (int y = 0; y < 30 && !blue; ++y)
    for (int x = 0; x < 30 && !blue; ++x) blue = pixel(s, x, y) == RGB(0, 0, 255);
  EXPECT_TRUE(blue);
  // The handler refers to the local brush, so it is removed and both windows are destroyed before
  // the brush is deleted. Otherwise a late repaint could be handed a dead brush.
  usertest::override() = nullptr;
  DestroyWindow(s);
  DestroyWindow(c);
  DeleteObject(red);
}

TEST_F(Buttons, StaticRepaintsOnSetText) {
  HWND s = make("static", "", SS_CENTER, 10, 10, 120, 30);
  usertest::pump();
  // Counts the pure black pixels of the whole 120 by 30 static; each comparison adds 0 or 1.
  auto inked = [&] {
    int n = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 120; ++x) n += pixel(s, x, y) == RGB(0, 0, 0);
    return n;
  };
  EXPECT_EQ(inked(), 0);
  SetWindowTextA(s, "Print in progress");
  // The test does not pump after changing the text, so the new ink has to show without it.
  EXPECT_GT(inked(), 0);
}

TEST_F(Buttons, BadHandlesFailQuietly) {
  usertest::CollectFailures quiet;
  HWND stale = make("button", "x", BS_AUTOCHECKBOX, 0, 0, 10, 10);
  DestroyWindow(stale);
  HWND s = make("static", "text", SS_LEFT, 20, 100, 80, 24);
  // A destroyed button, a handle never given out, a null handle and a live window of another
  // class. Each must answer 0 to the button messages without reporting a failure.
  const HWND bad[] = {stale, HWND{0xFFFFFFFFu}, HWND{}, s};
  for (HWND h : bad) {
    EXPECT_EQ(SendMessageA(h, BM_SETCHECK, BST_CHECKED, 0), 0);
    EXPECT_EQ(SendMessageA(h, BM_GETCHECK, 0, 0), 0);
    EXPECT_EQ(SendMessageA(h, BM_SETSTATE, TRUE, 0), 0);
    EXPECT_EQ(SendMessageA(h, BM_CLICK, 0, 0), 0);
  }
  EXPECT_TRUE(usertest::failures().empty());
}

TEST(DialogUnits, BaseUnitsAndMapping) {
  EXPECT_EQ(GetDialogBaseUnits(), static_cast<LONG>(MAKELONG(8, 16)));
  HWND w = CreateWindowExA(0, "static", "", WS_POPUP, 0, 0, 10, 10, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
  // With base units of 8 by 16, x is scaled by 8/4 and y by 16/8, so every edge doubles: 1,2,30,41
  // becomes 2,4,60,82.
  RECT r{1, 2, 30, 41};
  EXPECT_TRUE(MapDialogRect(w, &r));
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.top, 4);
  EXPECT_EQ(r.right, 60);
  EXPECT_EQ(r.bottom, 82);
  DestroyWindow(w);
  EXPECT_FALSE(MapDialogRect(w, &r));
  INITCOMMONCONTROLSEX icc;
  EXPECT_TRUE(InitCommonControlsEx(&icc));
}

}  // namespace
