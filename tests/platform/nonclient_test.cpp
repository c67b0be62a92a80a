// The default non-client area of MDI children and frames: hit-testing,
// caption buttons tracking the press, caption double clicks, system menus
// from the box and the keyboard, a maximised child's buttons on the bar,
// a procedure that draws its own 13-pixel frame, and golden images.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/src/gdi_entry.h"
#include "platform/src/png.h"
#include "platform/src/surface.h"
#include "platform/win/gdi.h"
#include "platform/win/mdi.h"
#include "tests/golden_update.h"
#include "user_testing.h"

namespace {

using usertest::logged;


// The format must use exactly two %ld. The script may hold several commands split by newlines, and
// it has to fit in 95 characters or snprintf cuts it short.
void queue(const char* format, long a, long b) {
  char line[96];
  std::snprintf(line, sizeof line, format, a, b);
  platform::testing::queueInput(line);
}

// Walks the log in arrival order and keeps the WM_SYSCOMMAND entries of one window. The low four
// bits of wParam are used by the system itself, so they are masked off: 0xF063 counts as 0xF060,
// SC_CLOSE.
std::vector<WPARAM> sysCommands(HWND h) {
  std::vector<WPARAM> out;
  for (const auto& l : logged())
    if (l.hwnd == h && l.msg == WM_SYSCOMMAND) out.push_back(l.wParam & 0xFFF0);
  return out;
}

// Global because a window procedure has no way to reach the fixture. SetUp assigns it after the
// frame exists, so messages the frame gets during its own creation are passed on without this
// frame's client.
HWND gClient;

// Logs before asking the override, so a message the override swallows still shows up in the log.
// An override that returns true ends the message with the result it left in r; otherwise the
// default frame procedure, which needs the MDI client, handles it.
LRESULT frameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  logged().push_back(usertest::Logged{h, m, w, l});
  LRESULT r = 0;
  if (usertest::override() && usertest::override()(h, m, w, l, &r)) return r;
  return DefFrameProcA(h, gClient, m, w, l);
}

// Same order as frameProc: log, override, default. The child default takes no client handle.
LRESULT childProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  logged().push_back(usertest::Logged{h, m, w, l});
  LRESULT r = 0;
  if (usertest::override() && usertest::override()(h, m, w, l, &r)) return r;
  return DefMDIChildProcA(h, m, w, l);
}

std::string goldenDir() {
  std::string d = std::string(KX_TEST_BIN_DIR) + "/golden-out";
  std::filesystem::create_directories(d);
  return d;
}

// Set KX_UPDATE_GOLDEN=1 to write missing or changed references (then look
// at them); each rewrite fails its test.
void expectGolden(const std::string& name, HWND top) {
  // A missing store ends this helper, not the calling test, because a gtest ASSERT just returns
  // from the function it stands in.
  const platform::gdi::Surface* s = platform::gdi::windowStore(top);
  ASSERT_TRUE(s);
  std::string ref = std::string(KX_SOURCE_DIR) + "/tests/golden/" + name + ".png";
  // An empty string means the images match; any other text is the reason and appears in the
  // failure message.
  EXPECT_EQ(platform::goldenCompare(*s, ref, goldenDir() + "/" + name + ".actual.png",
                                    goldenDir() + "/" + name + ".diff.png", golden_update::on()),
            "");
}

// Each test gets a fresh 480 x 360 frame at the screen's origin, with a two-item menu bar, an MDI
// client filling its client area and one 200 x 150 child. The pixel sums in the tests rest on
// these sizes.
class MdiFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static initialiser registers both classes once per process. Registering a name again for
    // a later test would fail, and its false result would stop SetUp.
    static bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = frameProc;
      wc.lpszClassName = "NcTestFrame";
      RegisterClassA(&wc);
      wc.lpfnWndProc = childProc;
      // A class brush may be a system colour index plus one, so that index 0 is not taken for no
      // brush. The frame class was registered before this line and has none.
      wc.hbrBackground = HBRUSH(static_cast<uint32_t>(COLOR_WINDOW + 1));
      wc.lpszClassName = "NcTestDoc";
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    platform::testing::clearInput();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 101, "&Open...\bCtrl+O");
    bar = CreateMenu();
    AppendMenuA(bar, MF_POPUP, file.v, "&File");
    AppendMenuA(bar, MF_STRING, 102, "&Help");
    frame = CreateWindowExA(0, "NcTestFrame", "Kestrune", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0,
                            480, 360, HWND{}, bar, HINSTANCE{}, nullptr);
    ASSERT_TRUE(frame);
    // Child windows get ids from 4100 up, which must stay clear of the menu commands used here
    // (101 to 104 and 201), since both reach the frame as WM_COMMAND.
    CLIENTCREATESTRUCT ccs{HANDLE{}, 4100};
    gClient = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 0, 0, frame,
                              HMENU(1), HINSTANCE{}, &ccs);
    RECT r;
    GetClientRect(frame, &r);
    MoveWindow(gClient, 0, 0, r.right, r.bottom, TRUE);
    child = make("Drawing1", 10, 10);
    usertest::pump();
    // Creation and activation messages are dropped here, so the tests count just what their own
    // input causes.
    logged().clear();
  }
  void TearDown() override {
    // Comes before DestroyWindow, whose messages still run through frameProc and childProc.
    // Overrides set by a test capture its locals by reference, and those are gone by now.
    usertest::Recorder::reset();
    DestroyWindow(frame);
    platform::testing::clearInput();
  }
  // SendMessageA returns after the child is created, so the structure can live on the stack. The
  // position is relative to the MDI client, not the screen.
  HWND make(const char* title, int x, int y) {
    MDICREATESTRUCTA mcs{"NcTestDoc", title, HANDLE{}, x, y, 200, 150, 0, 0};
    return HWND(static_cast<uint32_t>(SendMessageA(gClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs))));
  }
  RECT windowRect(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    return r;
  }
  HMENU bar;
  HWND frame, child;
};

TEST_F(MdiFrame, ChildHitTestTable) {
  RECT r = windowRect(child);
  // Frame 4, caption 19; buttons 16 x 14 two pixels in, close apart.
  struct Case {
    const char* name;
    int x, y;  // from the window's corner
    int hit;
  };
  // The box sums give the middle of each button: close at 200 - 4 - 2 - 8 = 186, maximise at 168,
  // minimise at 152. Close covers 178 to 193, then come two free pixels, then maximise from 160
  // and minimise from 144 without a gap. The corner case 199, 149 is the last pixel inside a 200 x
  // 150 window.
  const Case cases[] = {
      {"top-left corner", 1, 1, HTTOPLEFT},      {"top edge", 100, 1, HTTOP},
      {"left edge", 1, 75, HTLEFT},              {"bottom-right corner", 199, 149, HTBOTTOMRIGHT},
      {"system box", 10, 12, HTSYSMENU},         {"caption", 100, 12, HTCAPTION},
      {"close box", 200 - 4 - 2 - 8, 12, HTCLOSE}, {"maximise box", 200 - 4 - 2 - 16 - 2 - 8, 12, HTMAXBUTTON},
      {"minimise box", 200 - 4 - 2 - 16 - 2 - 16 - 8, 12, HTMINBUTTON},
      {"client", 100, 80, HTCLIENT},             {"outside", 250, 80, HTNOWHERE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // WM_NCHITTEST takes screen coordinates, so the window's corner is added to the table's
    // offsets.
    EXPECT_EQ(SendMessageA(child, WM_NCHITTEST, 0, MAKELPARAM(r.left + c.x, r.top + c.y)), c.hit);
  }
  // The frame's bar row.
  RECT f = windowRect(frame);
  // The bar starts below the 4-pixel frame and the 19-pixel caption, so this point is five pixels
  // into it.
  EXPECT_EQ(SendMessageA(frame, WM_NCHITTEST, 0, MAKELPARAM(f.left + 20, f.top + 4 + 19 + 5)), HTMENU);
}

TEST_F(MdiFrame, CloseBoxActsOnReleaseOverIt) {
  RECT r = windowRect(child);
  POINT close{r.right - 4 - 2 - 8, r.top + 12};
  // Pressed, moved away and released: nothing.
  queue("move %ld %ld\ndown left", close.x, close.y);
  // Sixty pixels left of the button's middle is offset 126, plain caption to the left of the
  // minimise box, so the release hits no other button.
  queue("move %ld %ld\nup left", close.x - 60, close.y);
  usertest::pump();
  EXPECT_EQ(sysCommands(child), std::vector<WPARAM>{});
  EXPECT_TRUE(IsWindow(child));
  // Pressed, moved away and back, released over it: SC_CLOSE.
  queue("move %ld %ld\ndown left", close.x, close.y);
  queue("move %ld %ld\nup left", close.x - 60, close.y);
  platform::testing::queueInput("");
  // The pair before this one ends off the box and must send nothing. Here the release is one pixel
  // beside the press, still inside the 16-pixel box, so the whole log holds a single SC_CLOSE.
  queue("move %ld %ld\ndown left", close.x, close.y);
  queue("move %ld %ld\nup left", close.x + 1, close.y);
  usertest::pump();
  EXPECT_EQ(sysCommands(child), std::vector<WPARAM>{SC_CLOSE});
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(MdiFrame, CaptionDoubleClickMaximisesAndRestores) {
  RECT r = windowRect(child);
  // Offset 100, 12 is caption in the hit-test table. Two clicks in a row on the same point make
  // the double click.
  queue("move %ld %ld\nclick left\nclick left", r.left + 100, r.top + 12);
  usertest::pump();
  EXPECT_TRUE(IsZoomed(child));
  // The maximised child's restore button now sits on the frame's bar.
  RECT f = windowRect(frame);
  int right = f.right - 4 - 2;  // the bar's right end, close box inset
  // With the frame's right edge at 480 the bar's end is 474. Skipping the close box (16), the gap
  // (2) and half a button (8) gives x = 448, and y = 4 + 19 + 9 = 32 lies in the bar row.
  queue("move %ld %ld\nclick left", right - 16 - 2 - 8, f.top + 4 + 19 + 9);
  usertest::pump();
  EXPECT_FALSE(IsZoomed(child));
  // Compares the last command alone, because the double click may have logged one of its own
  // before it.
  EXPECT_EQ(sysCommands(child).back(), static_cast<WPARAM>(SC_RESTORE));
}

TEST_F(MdiFrame, MaximisedChildsCloseOnTheBar) {
  // Maximising by message instead of by mouse leaves no WM_SYSCOMMAND in the child's log, so the
  // list below can be compared whole.
  SendMessageA(gClient, WM_MDIMAXIMIZE, static_cast<WPARAM>(child.v), 0);
  usertest::pump();
  expectGolden("nc_maximised_child_on_bar", frame);
  RECT f = windowRect(frame);
  queue("move %ld %ld\nclick left", f.right - 4 - 2 - 8, f.top + 4 + 19 + 9);
  usertest::pump();
  EXPECT_EQ(sysCommands(child), std::vector<WPARAM>{SC_CLOSE});
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(MdiFrame, SystemMenusFromTheBoxAndTheKeyboard) {
  HMENU sys = GetSystemMenu(child, FALSE);
  ASSERT_TRUE(sys);
  // A second call must give the same handle, because the override below recognises the menu by it.
  EXPECT_EQ(GetSystemMenu(child, FALSE), sys);
  std::vector<UINT> states;
  // Samples the item states as the menu is about to open. The vector is cleared on every opening,
  // so it describes the latest one. Returning false lets the default handling go on.
  usertest::override() = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT*) {
    if (m == WM_INITMENUPOPUP && HMENU(static_cast<uint32_t>(w)) == sys) {
      states.clear();
      for (UINT id : {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE})
        states.push_back(GetMenuState(sys, id, MF_BYCOMMAND) & MF_GRAYED);
    }
    return false;
  };
  // Alt+"-" opens the active child's menu (the frame is told); Esc leaves it.
  SetFocus(child);
  platform::testing::queueInput("keydown alt\nkey 0xBD\nkeyup alt\nkey esc");
  usertest::pump();
  // The order is that of the id list above: for a child in its normal state Restore alone is
  // greyed.
  EXPECT_EQ(states, (std::vector<UINT>{MF_GRAYED, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(usertest::messagesOf(frame, {WM_INITMENUPOPUP}).empty());
  // From the box: "x" maximises; then Restore is the one enabled.
  RECT r = windowRect(child);
  queue("move %ld %ld\nclick left\nkey x", r.left + 10, r.top + 12);
  usertest::pump();
  EXPECT_TRUE(IsZoomed(child));
  SetFocus(child);
  platform::testing::queueInput("keydown alt\nkey 0xBD\nkeyup alt\nkey esc");
  usertest::pump();
  // Once maximised, Move, Size and Maximise are greyed, while Restore, Minimize and Close can be
  // chosen.
  EXPECT_EQ(states, (std::vector<UINT>{0, MF_GRAYED, MF_GRAYED, 0, MF_GRAYED, 0}));
  // Restoring puts the system box back in the child's own caption; the rectangle is read again
  // afterwards for the double click.
  ShowWindow(child, SW_RESTORE);
  usertest::pump();
  // A double click on the box closes.
  logged().clear();
  r = windowRect(child);
  queue("move %ld %ld\nclick left\nclick left", r.left + 10, r.top + 12);
  usertest::pump();
  EXPECT_EQ(sysCommands(child).back(), static_cast<WPARAM>(SC_CLOSE));
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(MdiFrame, AltLetterInAChildOpensTheFramesPullDown) {
  SetFocus(child);
  platform::testing::queueInput("keydown alt\nkey f\nkeyup alt\nkey o");
  usertest::pump();
  std::vector<WPARAM> commands;
  for (const auto& l : logged())
    if (l.hwnd == frame && l.msg == WM_COMMAND) commands.push_back(l.wParam);
  // The exact list also catches a command delivered twice. 101 is the Open item.
  EXPECT_EQ(commands, std::vector<WPARAM>{101});
  EXPECT_EQ(GetFocus(), child);
}

TEST_F(MdiFrame, SetMenuThroughTheClientReturnsTheOldBar) {
  HMENU other = CreateMenu();
  AppendMenuA(other, MF_STRING, 1, "&Window");
  // From here the frame holds the new bar and the old one belongs to no window, so the test has to
  // destroy it.
  HMENU old = HMENU(static_cast<uint32_t>(SendMessageA(gClient, WM_MDISETMENU, other.v, 0)));
  EXPECT_EQ(old, bar);
  EXPECT_EQ(GetMenu(frame), other);
  EXPECT_EQ(GetMenuItemCount(old), 2);  // handed back, not destroyed
  DestroyMenu(old);
}

TEST_F(MdiFrame, GoldenChildrenBarAndPullDown) {
  // The new child takes the activation, so one image shows both an active and an inactive caption.
  make("Drawing2", 120, 90);
  usertest::pump();
  expectGolden("nc_active_inactive_children", frame);
  // The pull-down: key text, a check mark, a separator, a greyed item, a cascade.
  HMENU file = GetSubMenu(bar, 0);
  HMENU recent = CreatePopupMenu();
  AppendMenuA(recent, MF_STRING, 201, "&One");
  AppendMenuA(file, MF_STRING | MF_CHECKED, 103, "&Grid\bF7");
  AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(file, MF_STRING | MF_GRAYED, 104, "&Save");
  AppendMenuA(file, MF_POPUP, recent.v, "&Recent");
  int shots = 0;
  usertest::override() = [&](HWND h, UINT m, WPARAM, LPARAM l, LRESULT*) {
    // WM_ENTERIDLE reaches the menu's owner once the pull-down is up and waiting for input, with
    // the menu window in lParam. The counter comes last in the condition, so it counts the frame's
    // idle messages alone, and images are taken on the first, before the Down key moves the
    // selection.
    if (m == WM_ENTERIDLE && h == frame && shots++ == 0) {
      expectGolden("menu_pull_down", HWND(static_cast<uint32_t>(l)));
      expectGolden("menu_bar_tracking", frame);
    }
    return false;
  };
  // The first Esc closes the pull-down, the second leaves the bar.
  platform::testing::queueInput("keydown alt\nkey f\nkeyup alt\nkey down\nkey esc\nkey esc");
  usertest::pump();
  // Without this check the test would pass with no menu image compared if the idle message did not
  // arrive.
  EXPECT_EQ(shots > 0, true);
}

// A procedure drawing its own 13-pixel frame: client inset 1, 13, 1, 1.
LRESULT toolProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  auto frameRect = [h] {
    RECT r;
    GetWindowRect(h, &r);
    return r;
  };
  // The window DC has its origin at the window's corner, so the rectangles start from 0, 0. On a
  // window 100 wide the caption covers x 13 to 98 and y 1 to 11; what is left of the band keeps
  // the frame colour.
  auto paintFrame = [h](bool active) {
    HDC dc = GetWindowDC(h);
    RECT r;
    GetWindowRect(h, &r);
    RECT band{0, 0, r.right - r.left, 13};
    FillRect(dc, &band, GetSysColorBrush(COLOR_WINDOWFRAME));
    RECT caption{13, 1, r.right - r.left - 1, 12};
    FillRect(dc, &caption, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    ReleaseDC(h, dc);
  };
  switch (m) {
    case WM_NCCALCSIZE: {
      // The cast holds for both forms of the message: NCCALCSIZE_PARAMS also begins with the
      // proposed window rectangle, which is turned into the client rectangle in place.
      auto* r = reinterpret_cast<RECT*>(l);
      *r = RECT{r->left + 1, r->top + 13, r->right - 1, r->bottom - 1};
      return 0;
    }
    case WM_NCHITTEST: {
      RECT r = frameRect();
      POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      // Right and bottom edges are exclusive, as in every Win32 rectangle.
      if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) return HTNOWHERE;
      if (p.x >= r.left + 1 && p.x < r.right - 1 && p.y >= r.top + 13 && p.y < r.bottom - 1) return HTCLIENT;
      if (p.x >= r.left + 1 && p.x < r.left + 12 && p.y >= r.top + 1 && p.y < r.top + 12) return HTSYSMENU;
      if (p.x >= r.left + 13 && p.y >= r.top + 1 && p.y < r.top + 12) return HTCAPTION;
      // Whatever the tests above leave over is border, including column 12 between the system box
      // and the caption.
      return HTBORDER;
    }
    case WM_NCPAINT: paintFrame(GetActiveWindow() == h); return 0;
    // Must return nonzero, since zero would refuse a deactivation. It does not go on to
    // DefWindowProcA, which would draw the standard caption over this one.
    case WM_NCACTIVATE: paintFrame(w != 0); return 1;
    default: return DefWindowProcA(h, m, w, l);
  }
}

TEST(OwnFrame, ThirteenPixelFrameHitTestsAndPaintsItsOwn) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = toolProc;
  wc.hbrBackground = HBRUSH(static_cast<uint32_t>(COLOR_WINDOW + 1));
  wc.lpszClassName = "NcTestTool";
  // Static, so a repeated run in the same process keeps the first atom instead of registering the
  // name again.
  static ATOM atom = RegisterClassA(&wc);
  ASSERT_TRUE(atom);
  HWND h = CreateWindowExA(WS_EX_TOOLWINDOW, "NcTestTool", "Tools", WS_POPUP | WS_SYSMENU | WS_VISIBLE, 50, 60, 100,
                           80, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
  usertest::pump();
  RECT c;
  GetClientRect(h, &c);
  // The 100 x 80 window loses 1 + 1 across and 13 + 1 down, which leaves 98 x 66.
  EXPECT_EQ(c.right, 98);
  EXPECT_EQ(c.bottom, 66);
  struct Case {
    int x, y, hit;
  };
  // Screen points for a window at 50, 60: 55, 65 is offset 5, 5 in the system box, and 50, 100 is
  // column 0, the left border.
  for (const Case& k : {Case{55, 65, HTSYSMENU}, Case{100, 65, HTCAPTION}, Case{100, 100, HTCLIENT},
                        Case{50, 100, HTBORDER}, Case{20, 20, HTNOWHERE}})
    EXPECT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(k.x, k.y)), k.hit);
  const platform::gdi::Surface* s = platform::gdi::windowStore(h);
  ASSERT_TRUE(s);
  // The store is indexed from the window's corner: row 0 is the band's edge, row 5 the caption,
  // row 40 the client area. Column 50 lies well past the caption's start at 13.
  EXPECT_EQ(platform::gdi::rgbFromPixel(s->row(0)[50]), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(platform::gdi::rgbFromPixel(s->row(5)[50]), GetSysColor(COLOR_ACTIVECAPTION));
  EXPECT_EQ(platform::gdi::rgbFromPixel(s->row(40)[50]), GetSysColor(COLOR_WINDOW));
  // Alt+Space opens an undecorated window's system menu; "c" closes it.
  SetFocus(h);
  platform::testing::queueInput("keydown alt\nkey space\nkeyup alt\nkey c");
  usertest::pump();
  EXPECT_FALSE(IsWindow(h));
}

}  // namespace
