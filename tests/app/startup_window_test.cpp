/*
 * Checks the edition texts, the window helpers, the frame's settings, the document windows and the
 * help mode against a started program whose message loop is never run. The window tests share a
 * fixture that prepares fresh folders, calls appInit and registers a plain window class, then
 * undoes this in reverse. Since the program is already up when a test body begins, a test of
 * start-up settings closes it, writes the settings and starts it again. Messages are sent
 * directly, so their effects can be checked on the next line.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/pmw.h"
#include "platform/testing.h"
#include "platform/win/mdi.h"
#include "startup_testing.h"

namespace {

using namespace startup_testing;

struct InfoCase {
  int32_t kind;
  int32_t size;
  int result;
  const char* text;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// InfoCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const InfoCase& c, std::ostream* os) { *os << "kind " << c.kind << " size " << c.size; }

class ProductInfo : public ::testing::TestWithParam<InfoCase> {};

TEST_P(ProductInfo, GivesTheEditionsTexts) {
  appSetEdition(kEditionStandard);
  const InfoCase& c = GetParam();
  char buffer[80];
  // The fill makes a stray write visible: with size 9 the text and its NUL take bytes 0 to 8, and
  // byte 9 must still be '#'. Sizes in the table must stay below 80, because that byte is read
  // from this buffer.
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(appProductInfo(c.kind, buffer, c.size, "fallback"), c.result);
  EXPECT_STREQ(buffer, c.text);
  EXPECT_EQ(buffer[c.size], '#');  // nothing written past the size
}

// The size counts the NUL: 9 cuts "Kestrune v8 SP1" after its eighth character, and 4 leaves "fal"
// of the fallback. Kind 7 has no text, so it returns -2 and still fills the buffer from the
// fallback.
INSTANTIATE_TEST_SUITE_P(Table, ProductInfo,
                         ::testing::Values(InfoCase{0, 64, 0, "8.4.3"}, InfoCase{2, 64, 0, "Kestrune v8 SP1"},
                                           InfoCase{2, 9, 0, "Kestrune"}, InfoCase{7, 64, -2, "fallback"},
                                           InfoCase{7, 4, -2, "fal"}));

TEST(ProductInfoEdition, CustomEditionHasItsOwnVersionAndTitle) {
  appSetEdition(kEditionCustom);
  char buffer[64];
  appProductInfo(0, buffer, sizeof buffer, "");
  EXPECT_STREQ(buffer, "8.4.2");
  appProductInfo(2, buffer, sizeof buffer, "");
  EXPECT_STREQ(buffer, "Kestrune Customizable v8 SP1");
}

class WindowFunctions : public StartupTest {
 protected:
  void SetUp() override {
    // The base comes first because it resets the seams, the edition and the folders that appInit
    // then works with.
    StartupTest::SetUp();
    ASSERT_TRUE(appInit(HINSTANCE{}, SW_SHOW));
    WNDCLASSA wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "kxPlain";
    // The 2 is the window kind kept with the class; the tests read it back through
    // GetClassLongPtrA and pass it to winParent.
    ASSERT_NE(winRegisterClass(&wc, 2), 0);
  }
  void TearDown() override {
    // The program closes before its classes are unregistered, since Windows refuses to unregister
    // a class that still has windows.
    appClose(nullptr);
    // Classes are the process's: the suite's next test registers it again,
    // and a later start registers its own document windows' class.
    UnregisterClassA("kxPlain", HINSTANCE{});
    UnregisterClassA("pmwdoc", HINSTANCE{});
    StartupTest::TearDown();
  }
};

TEST_F(WindowFunctions, PopupAndChildWindows) {
  RECT r{10, 20, 110, 70};
  // Only WS_CAPTION is passed, so the popup style and the frame as owner, checked below, come from
  // winCreate.
  HWND popup = winCreate("kxPlain", WS_CAPTION, 0, "tools", &r, 2, nullptr);
  ASSERT_TRUE(IsWindow(popup));
  EXPECT_TRUE(GetWindowLongA(popup, GWL_STYLE) & static_cast<LONG>(WS_POPUP));
  EXPECT_EQ(GetWindow(popup, GW_OWNER), appMainWnd());
  EXPECT_EQ(GetClassLongPtrA(popup, 0), 2u);
  EXPECT_EQ(winParent(2), appMainWnd());

  HWND child = winCreateChild(popup, "kxPlain", WS_VISIBLE, "c", &r, 7, nullptr);
  ASSERT_TRUE(IsWindow(child));
  EXPECT_FALSE(IsWindowVisible(child));  // hidden after creation
  LONG style = GetWindowLongA(child, GWL_STYLE);
  EXPECT_TRUE(style & static_cast<LONG>(WS_CHILD));
  EXPECT_TRUE(style & static_cast<LONG>(WS_CLIPSIBLINGS));
  EXPECT_EQ(GetWindowLongA(child, GWL_ID), 7);

  // Gives the popup the mouse capture first; otherwise the last check would hold whatever
  // winDestroy did.
  SetCapture(popup);
  winDestroy(popup);
  EXPECT_FALSE(IsWindow(popup));
  EXPECT_EQ(GetCapture(), HWND{});
}

TEST_F(WindowFunctions, MessagesSetTheTitleShowOrPassTheText) {
  RECT r{0, 0, 50, 50};
  HWND w = winCreate("kxPlain", 0, 0, "", &r, 2, nullptr);
  const char text[] = "Drawing 1 and more";
  // The length rules, not the NUL: 9 of the 18 characters give "Drawing 1".
  EXPECT_EQ(winMessage(w, 1127, text, 9), 0);
  char title[32];
  GetWindowTextA(w, title, sizeof title);
  EXPECT_STREQ(title, "Drawing 1");
  EXPECT_EQ(winMessage(w, 1125, nullptr, 0), 0);
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(winMessage(w, WM_SETTEXT, "sent", 4), 1);
  GetWindowTextA(w, title, sizeof title);
  EXPECT_STREQ(title, "sent");
  winDestroy(w);
}

TEST_F(WindowFunctions, FrameTakesItsSizeFromTheSettings) {
  appClose(nullptr);
  writeFile(user / "Kestrune.ini",
            "[Defaults]\nScreenTop=40\nScreenLeft=30\nScreenHeight=500\nScreenWidth=700\n");
  ASSERT_TRUE(appInit(HINSTANCE{}, SW_SHOW));
  RECT r{};
  GetWindowRect(appMainWnd(), &r);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.right - r.left, 700);
  EXPECT_EQ(r.bottom - r.top, 500);
  char title[64];
  GetWindowTextA(appMainWnd(), title, sizeof title);
  EXPECT_STREQ(title, "Kestrune v8 SP1");
}

// The frame's end posts the quit its loop ends on; a program closed without
// that loop (a script's run, a test) leaves none for the next start's loop.
TEST_F(WindowFunctions, ClosingLeavesNoQuitForTheNextStart) {
  appClose(nullptr);
  // PM_NOREMOVE only looks, so the check itself takes no quit out of the queue.
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, HWND{}, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  ASSERT_TRUE(appInit(HINSTANCE{}, SW_SHOW));
}

TEST_F(WindowFunctions, OutOfScreenSettingsAreIgnored) {
  appClose(nullptr);
  writeFile(user / "Kestrune.ini",
            "[Defaults]\nScreen=FULL\nScreenTop=40\nScreenLeft=30\nScreenHeight=50000\nScreenWidth=700\n");
  ASSERT_TRUE(appInit(HINSTANCE{}, SW_SHOW));
  EXPECT_TRUE(IsZoomed(appMainWnd()));
  RECT r{};
  GetWindowRect(appMainWnd(), &r);
  EXPECT_NE(r.bottom - r.top, 50000);
}


}  // namespace

namespace {

// A window procedure is a plain function and captures nothing, so the test and docProc share these
// two variables. They outlive a test, which therefore has to reset them.
int activations = 0;
bool refuseEnd = false;

LRESULT docProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == 1225) ++activations;
  if (msg == WM_QUERYENDSESSION) return refuseEnd ? 0 : 1;
  return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}

TEST_F(WindowFunctions, DocumentWindowsAreMdiChildren) {
  WNDCLASSA wc;
  wc.lpfnWndProc = docProc;
  wc.lpszClassName = "pmwdoc";
  ASSERT_NE(winRegisterClass(&wc, 1), 0);
  EXPECT_TRUE(IsWindowVisible(appMdiClient()));
  RECT r{0, 0, 200, 100};
  HWND first = winCreate("pmwdoc", WS_VISIBLE, 0, "Drawing 1", &r, 1, nullptr);
  ASSERT_TRUE(IsWindow(first));
  EXPECT_EQ(GetParent(first), appMdiClient());
  EXPECT_EQ(winParent(1), appMdiClient());
  EXPECT_TRUE(IsZoomed(first));  // the first document window is maximised
  EXPECT_EQ(GetClassLongPtrA(first, 0), 1u);
  HWND second = winCreate("pmwdoc", WS_VISIBLE, 0, "Drawing 2", &r, 1, nullptr);
  EXPECT_TRUE(IsZoomed(second));  // as the active one is

  // Creating the windows may have raised the count already. Two documents are open, yet one
  // activation of the frame must add just one.
  activations = 0;
  SendMessageA(appMainWnd(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(activations, 1);

  EXPECT_NE(SendMessageA(appMainWnd(), WM_QUERYENDSESSION, 0, 0), 0);
  refuseEnd = true;
  EXPECT_EQ(SendMessageA(appMainWnd(), WM_QUERYENDSESSION, 0, 0), 0);
  refuseEnd = false;

  winDestroy(second);
  winDestroy(first);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_FALSE(IsWindow(second));
}

// A key the MDI client gets while it has the focus itself is the system beep.
TEST_F(WindowFunctions, KeysOnTheBareClientBeep) {
  platform::testing::clearBeeps();
  SetFocus(appMdiClient());
  // If the focus were elsewhere the test would not cover its case, so it stops here.
  ASSERT_EQ(GetFocus(), appMdiClient());
  SendMessageA(appMdiClient(), WM_KEYDOWN, 'A', 0);
  EXPECT_EQ(platform::testing::beepHistory(), std::vector<uint32_t>{MB_OK});
}

}  // namespace

// The frame's help mode is the help module's: the cursor is shown again only
// when the mode changes, and asking changes nothing.
TEST_F(WindowFunctions, HelpModeIsKeptAndTheFrameOnlyAsksForIt) {
  // A reference to the live history, so each later size() sees new entries; the start size
  // discounts cursors shown during start-up.
  const auto& shown = platform::testing::cursorHistory();
  const size_t start = shown.size();
  struct Step {
    int32_t request, previous;
    size_t changes;
  };
  // The last number is a running total. Turning the mode on makes it 1, repeating that adds
  // nothing, turning it off makes it 2, and 7 returns 0 without a change.
  const Step steps[] = {{kAppHelpModeAsk, 0, 0}, {1, 0, 1}, {1, 1, 1}, {kAppHelpModeAsk, 1, 1},
                        {0, 1, 2},               {0, 0, 2}, {7, 0, 2}};
  for (const Step& s : steps) {
    EXPECT_EQ(appSeams.uiHelpMode(s.request), s.previous) << s.request;
    EXPECT_EQ(shown.size() - start, s.changes) << s.request;
  }
  appSeams.uiHelpMode(1);
  // Taken after the mode is switched on, so the cursor shown by the switch is not counted as the
  // frame's.
  const size_t before = shown.size();
  EXPECT_EQ(SendMessageA(appMainWnd(), WM_SETCURSOR, appMainWnd().v, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), 1);
  EXPECT_EQ(platform::testing::systemCursorId(shown.back()), 32651) << "the help cursor";
  EXPECT_EQ(shown.size(), before + 1) << "only the help cursor";
  EXPECT_EQ(appSeams.uiHelpMode(kAppHelpModeAsk), 1) << "the frame's question left the mode on";
}
