// Menus as data: items by position and by command, previous states or -1,
// sub-menus destroyed with their parents, bad handles failing quietly, and
// the bar in the frame's non-client area agreeing with AdjustWindowRectEx.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "user_testing.h"

// Kept at global scope, outside the unnamed namespace, because EXPECT_EQ compares inside gtest's
// own templates, where argument-dependent lookup finds an operator for RECT here but not in the
// unnamed namespace below.
static bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace {

// -1 as an unsigned value, which is how the calls returning UINT or DWORD report a missing item.
// InsertMenuA also takes it as a position, meaning the end of the menu.
constexpr UINT kMissing = 0xFFFFFFFFu;

// The buffer starts zeroed, so a lookup that writes nothing comes back as an empty string. Texts
// must stay under 64 bytes to come back whole.
std::string textOf(HMENU m, UINT item, UINT flags) {
  char buffer[64] = {};
  GetMenuStringA(m, item, buffer, sizeof buffer, flags);
  return buffer;
}

// File menu: Open (101) with its key text, a separator, Save (102) greyed,
// Recent (a sub-menu holding 201).
struct FileMenu {
  // Both menus exist before the constructor body runs, so the body can fill the sub-menu first and
  // then hang it on its parent.
  HMENU menu = CreatePopupMenu();
  HMENU recent = CreatePopupMenu();
  FileMenu() {
    EXPECT_TRUE(AppendMenuA(recent, MF_STRING, 201, "One"));
    EXPECT_TRUE(AppendMenuA(menu, MF_STRING, 101, "&Open\bCtrl+O"));
    EXPECT_TRUE(AppendMenuA(menu, MF_SEPARATOR, 0, nullptr));
    EXPECT_TRUE(AppendMenuA(menu, MF_STRING | MF_GRAYED, 102, "&Save"));
    // MF_POPUP turns the id argument into the sub-menu's handle value, hence recent.v. From this
    // call on the parent owns the sub-menu.
    EXPECT_TRUE(AppendMenuA(menu, MF_POPUP, recent.v, "&Recent"));
  }
  // Destroying the parent takes the attached sub-menu with it. A test that detaches the sub-menu
  // has to destroy it itself, and one that destroys the menu early has to null the member.
  ~FileMenu() { DestroyMenu(menu); }
};

TEST(MenuApi, ItemsByPositionAndByCommand) {
  FileMenu f;
  EXPECT_EQ(GetMenuItemCount(f.menu), 4);
  EXPECT_EQ(GetMenuItemID(f.menu, 0), 101u);
  EXPECT_EQ(GetMenuItemID(f.menu, 3), kMissing);  // a pop-up item has no command
  EXPECT_EQ(GetMenuItemID(f.menu, 9), kMissing);
  // The item hands back the very handle it was given; an ordinary item, as at position 0, has none
  // and answers null.
  EXPECT_EQ(GetSubMenu(f.menu, 3), f.recent);
  EXPECT_FALSE(GetSubMenu(f.menu, 0));

  struct Case {
    const char* name;
    UINT item, flags;
    UINT state;
  };
  // For an item with a sub-menu, the low byte of the state holds the flags and the next byte the
  // number of items in that sub-menu. Recent holds one item, so the expected value is 0x100 | 0x10
  // = 0x110. Command 201 is looked up through the parent although it lives one level down.
  const Case states[] = {
      {"open by command", 101, MF_BYCOMMAND, MF_STRING},
      {"separator by position", 1, MF_BYPOSITION, MF_SEPARATOR},
      {"greyed save", 102, MF_BYCOMMAND, MF_GRAYED},
      {"pop-up: items in the high byte", 3, MF_BYPOSITION, (1u << 8) | MF_POPUP},
      {"an item of a sub-menu by command", 201, MF_BYCOMMAND, MF_STRING},
      {"missing command", 999, MF_BYCOMMAND, kMissing},
      {"position past the end", 4, MF_BYPOSITION, kMissing},
  };
  for (const Case& c : states) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetMenuState(f.menu, c.item, c.flags), c.state);
  }

  // Enable and check answer the previous state, -1 for a missing item.
  EXPECT_EQ(EnableMenuItem(f.menu, 102, MF_ENABLED), static_cast<DWORD>(MF_GRAYED));
  // The call before enabled the item, so its new state is what comes back here, and the item ends
  // up greyed again.
  EXPECT_EQ(EnableMenuItem(f.menu, 102, MF_GRAYED), static_cast<DWORD>(MF_ENABLED));
  EXPECT_EQ(EnableMenuItem(f.menu, 999, MF_GRAYED), kMissing);
  // Position 0 and command 101 are the same item, so the mark set here by position is the previous
  // state that the next line reads back by command.
  EXPECT_EQ(CheckMenuItem(f.menu, 0, MF_BYPOSITION | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(CheckMenuItem(f.menu, 101, MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  // The command search goes down into Recent. The line after asks the sub-menu directly, to prove
  // that the mark landed on its item and not on one of the parent's.
  EXPECT_EQ(CheckMenuItem(f.menu, 201, MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(GetMenuState(f.recent, 0, MF_BYPOSITION), MF_CHECKED);
  EXPECT_EQ(CheckMenuItem(f.menu, 7, MF_BYPOSITION | MF_CHECKED), kMissing);

  // Insert before a position, before a command, and -1 appends.
  EXPECT_TRUE(InsertMenuA(f.menu, 0, MF_BYPOSITION, 100, "&New"));
  // After New went in front, Save sits at position 3. Inserting before command 102 puts Save As at
  // 3 and moves Save to 4.
  EXPECT_TRUE(InsertMenuA(f.menu, 102, MF_BYCOMMAND, 103, "Save &As"));
  EXPECT_TRUE(InsertMenuA(f.menu, kMissing, MF_BYPOSITION, 109, "E&xit"));
  // An unknown command is a failure and not a request to append, so 104 must be missing from the
  // list collected below.
  EXPECT_FALSE(InsertMenuA(f.menu, 555, MF_BYCOMMAND, 104, "Nowhere"));
  std::vector<UINT> ids;
  for (int i = 0; i < GetMenuItemCount(f.menu); ++i) ids.push_back(GetMenuItemID(f.menu, i));
  // Separators report id 0 and the pop-up item reports -1. Four original items and three
  // successful insertions make seven.
  EXPECT_EQ(ids, (std::vector<UINT>{100, 101, 0, 103, 102, kMissing, 109}));

  // Modifying replaces the command id along with the text: the item answers to 111 afterwards and
  // 101 finds nothing.
  EXPECT_TRUE(ModifyMenuA(f.menu, 101, MF_BYCOMMAND | MF_STRING, 111, "&Open...\bCtrl+O"));
  EXPECT_EQ(textOf(f.menu, 111, MF_BYCOMMAND), "&Open...\bCtrl+O");
  EXPECT_EQ(GetMenuState(f.menu, 101, MF_BYCOMMAND), kMissing);
  EXPECT_FALSE(ModifyMenuA(f.menu, 42, MF_BYPOSITION, 1, "x"));
}

TEST(MenuApi, SubMenusGoWithTheirParentsUnlessRemoved) {
  {
    FileMenu f;
    // The handle is copied because the checks go on using it after the item that held it has gone.
    HMENU kept = f.recent;
    EXPECT_TRUE(RemoveMenu(f.menu, 3, MF_BYPOSITION));
    EXPECT_EQ(GetMenuItemCount(kept), 1);  // removed, not destroyed
    // Detached from its parent, the sub-menu is out of reach of the fixture's destructor, so it is
    // destroyed here. Success also proves that the handle was still live.
    EXPECT_TRUE(DestroyMenu(kept));
  }
  {
    FileMenu f;
    HMENU gone = f.recent;
    // Same position and flags as the RemoveMenu case, but deleting the item destroys its sub-menu
    // as well; the count of -1 is the answer for a dead handle.
    EXPECT_TRUE(DeleteMenu(f.menu, 3, MF_BYPOSITION));
    EXPECT_EQ(GetMenuItemCount(gone), -1);
  }
  {
    FileMenu f;
    HMENU gone = f.recent;
    // Needs no DestroyMenu of its own: once the second ModifyMenuA attaches it, it goes with
    // f.menu.
    HMENU other = CreatePopupMenu();
    // Re-set with its own sub-menu, an item keeps it; with another, the old one goes.
    EXPECT_TRUE(ModifyMenuA(f.menu, 3, MF_BYPOSITION | MF_POPUP, gone.v, "&Recent"));
    EXPECT_EQ(GetMenuItemCount(gone), 1);
    EXPECT_TRUE(ModifyMenuA(f.menu, 3, MF_BYPOSITION | MF_POPUP, other.v, "&Recent"));
    EXPECT_EQ(GetMenuItemCount(gone), -1);
    EXPECT_EQ(GetSubMenu(f.menu, 3), other);
  }
  FileMenu f;
  HMENU sub = f.recent;
  // A menu never becomes its own sub-menu, even through another.
  EXPECT_FALSE(AppendMenuA(f.menu, MF_POPUP, f.menu.v, "Self"));
  // The sub-menu already hangs under f.menu, so this would close a circle, and a walk down the
  // sub-menus, such as the one that destroys them, would have no end.
  EXPECT_FALSE(AppendMenuA(sub, MF_POPUP, f.menu.v, "Loop"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(DestroyMenu(f.menu));
  EXPECT_EQ(GetMenuItemCount(sub), -1);
  // The menu is already destroyed, so the member is cleared to keep the destructor from passing
  // the old handle value on again.
  f.menu = HMENU{};
  EXPECT_EQ(GetMenuCheckMarkDimensions(), MAKELONG(13, 13));
}

TEST(MenuApi, BadHandlesFailQuietly) {
  HMENU stale = CreateMenu();
  DestroyMenu(stale);
  // Gives the list below a live handle of the wrong kind, and gives TrackPopupMenu and SetMenu a
  // valid window, so that the menu handle is the one bad argument.
  HWND window = CreateWindowExA(0, "static", "", WS_POPUP, 0, 0, 10, 10, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
  struct Bad {
    const char* name;
    HMENU h;
  };
  const Bad bad[] = {{"null", HMENU{}}, {"stale", stale}, {"-1", HMENU{0xFFFFFFFFu}}, {"a window's handle", HMENU(window.v)}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    // Cleared on every pass; otherwise the error left by the previous handle could satisfy the
    // check after DestroyMenu.
    SetLastError(0);
    EXPECT_FALSE(DestroyMenu(b.h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
    EXPECT_FALSE(InsertMenuA(b.h, 0, MF_BYPOSITION, 1, "x"));
    EXPECT_FALSE(AppendMenuA(b.h, 0, 1, "x"));
    EXPECT_FALSE(ModifyMenuA(b.h, 0, MF_BYPOSITION, 1, "x"));
    EXPECT_FALSE(DeleteMenu(b.h, 0, MF_BYPOSITION));
    EXPECT_FALSE(RemoveMenu(b.h, 0, MF_BYPOSITION));
    EXPECT_EQ(EnableMenuItem(b.h, 0, MF_BYPOSITION), kMissing);
    EXPECT_EQ(CheckMenuItem(b.h, 0, MF_BYPOSITION), kMissing);
    EXPECT_EQ(GetMenuState(b.h, 0, MF_BYPOSITION), kMissing);
    EXPECT_EQ(GetMenuItemCount(b.h), -1);
    EXPECT_EQ(GetMenuItemID(b.h, 0), kMissing);
    EXPECT_FALSE(GetSubMenu(b.h, 0));
    EXPECT_EQ(GetMenuStringA(b.h, 0, nullptr, 0, MF_BYPOSITION), 0);
    EXPECT_EQ(TrackPopupMenu(b.h, 0, 0, 0, 0, window, nullptr), FALSE);
    // A valid parent is used here, so the refusal can come from nothing but the bad sub-menu
    // handle.
    HMENU popup = CreatePopupMenu();
    EXPECT_FALSE(AppendMenuA(popup, MF_POPUP, b.h.v, "sub"));
    DestroyMenu(popup);
    // Null is left out because SetMenu accepts it as the request to take the bar away. After a
    // refusal the window must still have no menu.
    if (b.h) {
      EXPECT_FALSE(SetMenu(window, b.h));
      EXPECT_FALSE(GetMenu(window));
    }
  }
  DestroyWindow(window);
}

LRESULT barFrameProc(HWND h, UINT m, WPARAM w, LPARAM l) { return usertest::loggingProc(h, m, w, l); }

class MenuBar : public ::testing::Test {
 protected:
  void SetUp() override {
    // A class name can be registered once per process, while SetUp runs for each test. The static
    // local keeps the first result for the tests that follow.
    static bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = barFrameProc;
      wc.lpszClassName = "MenuBarFrame";
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
  }
  usertest::Recorder recorder;
};

TEST_F(MenuBar, ClientAreaAgreesWithAdjustWindowRectEx) {
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_STRING, 1, "&File");
  AppendMenuA(bar, MF_STRING, 2, "&Edit");
  struct Case {
    const char* name;
    DWORD style, exStyle;
  };
  const Case cases[] = {
      {"overlapped", WS_OVERLAPPEDWINDOW, 0},
      {"dialog frame", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0},
      {"thin border", WS_POPUP | WS_BORDER, 0},
      {"client edge", WS_OVERLAPPEDWINDOW, WS_EX_CLIENTEDGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The wanted client area is the starting point: it is widened to a window rectangle, a window
    // of that size is made, and its client area must come out as 400 by 300 again.
    RECT want{0, 0, 400, 300};
    RECT r = want;
    // TRUE reserves room for one menu row, so the bar made below has a single short title that
    // can't wrap. The adjusted left and top can be negative, which is why the window is sized from
    // differences.
    ASSERT_TRUE(AdjustWindowRectEx(&r, c.style, TRUE, c.exStyle));
    HMENU own = CreateMenu();
    AppendMenuA(own, MF_STRING, 1, "&File");
    HWND h = CreateWindowExA(c.exStyle, "MenuBarFrame", "Bar", c.style, 10, 10, r.right - r.left, r.bottom - r.top,
                             HWND{}, own, HINSTANCE{}, nullptr);
    ASSERT_TRUE(h);
    EXPECT_EQ(GetMenu(h), own);
    RECT client;
    GetClientRect(h, &client);
    EXPECT_EQ(client, want);
    // Without its bar the client area grows by one row.
    ASSERT_TRUE(SetMenu(h, HMENU{}));
    GetClientRect(h, &client);
    EXPECT_EQ(client.bottom, want.bottom + GetSystemMetrics(SM_CYMENU));
    DestroyWindow(h);
    // SetMenu with null detached the bar without destroying it, so the test still owns it and
    // frees it on the next line.
    EXPECT_EQ(GetMenuItemCount(own), 1);  // no longer its bar, so not destroyed with it
    DestroyMenu(own);
  }
  DestroyMenu(bar);
}

TEST_F(MenuBar, WrappingToASecondRowSendsTheFrameWmSize) {
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_STRING, 1, "&File");
  HWND h = CreateWindowExA(0, "MenuBarFrame", "Bar", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 240, 200, HWND{}, bar,
                           HINSTANCE{}, nullptr);
  ASSERT_TRUE(h);
  RECT before;
  GetClientRect(h, &before);
  // Creation and showing log sizes too; clearing here leaves just those that the new row causes.
  usertest::logged().clear();
  for (const char* name : {"&Edit", "&View", "&Insert", "F&ormat", "&Tools", "&Window", "&Help"})
    AppendMenuA(bar, MF_STRING, 2, name);
  // Appending changes the menu but not the window around it. The frame is laid out anew here,
  // where eight titles no longer fit across 240 pixels.
  ASSERT_TRUE(DrawMenuBar(h));
  RECT after;
  GetClientRect(h, &after);
  EXPECT_EQ(after.bottom, before.bottom - GetSystemMetrics(SM_CYMENU));
  std::vector<LPARAM> sizes;
  for (const auto& l : usertest::logged())
    if (l.hwnd == h && l.msg == WM_SIZE) sizes.push_back(l.lParam);
  // Exactly one WM_SIZE is expected, carrying the new client size. A repeated message or one with
  // the old height would fail.
  EXPECT_EQ(sizes, (std::vector<LPARAM>{MAKELPARAM(after.right, after.bottom)}));
  // The bar is its own: it goes with the window.
  DestroyWindow(h);
  EXPECT_EQ(GetMenuItemCount(bar), -1);
}

TEST_F(MenuBar, NonClientPaintFollowsShowSizeAndActivation) {
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_STRING, 1, "&File");
  HWND h = CreateWindowExA(0, "MenuBarFrame", "Bar", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, HWND{}, bar,
                           HINSTANCE{}, nullptr);
  // Clears the log first, so messages sent directly by the call under test don't count; what
  // remains is the painting that the queue delivers. The loop ends once no paint is pending for
  // the thread.
  auto ncPaints = [h] {
    usertest::logged().clear();
    MSG m;
    while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    return usertest::messagesOf(h, {WM_NCPAINT, WM_ERASEBKGND, WM_PAINT});
  };
  // WM_PAINT leads because the other two are sent from inside its handling, when painting begins.
  const std::vector<UINT> full{WM_PAINT, WM_NCPAINT, WM_ERASEBKGND};
  ShowWindow(h, SW_SHOW);
  EXPECT_EQ(ncPaints(), full);
  // Shrinking uncovers no client pixels, but the frame moved.
  const std::vector<UINT> frameOnly{WM_PAINT, WM_NCPAINT};
  MoveWindow(h, 0, 0, 250, 180, TRUE);
  EXPECT_EQ(ncPaints(), frameOnly);
  // Neither position, size nor order changes here; the frame-changed flag alone has to bring a
  // frame repaint.
  SetWindowPos(h, HWND{}, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(ncPaints(), frameOnly);
  // Nothing happened since the last pump, so an empty list shows that painting cleared the update
  // state and doesn't repeat itself.
  EXPECT_EQ(ncPaints(), std::vector<UINT>{});
  DestroyWindow(h);
}

}  // namespace
