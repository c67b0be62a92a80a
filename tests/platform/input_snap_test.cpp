// The input script's "snap CLASS FILE" step: the client area of the first
// top-level window of the class (or, "snaptitled", of the window so
// titled), as its store holds it once pending paints are done, with its
// offset in the part of the window a display shows. And the step after a
// "wait", which likewise lets the program paint and run its due timers
// first, as it would during that time on a display.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/gdi.h"
#include "tests/platform/user_testing.h"

namespace t = platform::testing;

namespace {

constexpr COLORREF kFill = RGB(10, 200, 30);
constexpr COLORREF kTicked = RGB(200, 20, 90);

void fillPart(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// Fills its client area with kFill when painted. Its timer's tick, once,
// fills it with kTicked outside a paint in two halves, looking at the queue
// between them as a long drawing looks for Esc.
LRESULT CALLBACK fillingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_TIMER) {
    KillTimer(h, w);
    HDC dc = GetDC(h);
    RECT r;
    GetClientRect(h, &r);
    fillPart(dc, RECT{0, 0, r.right / 2, r.bottom}, kTicked);
    MSG msg;
    PeekMessageA(&msg, HWND{}, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE);
    fillPart(dc, RECT{r.right / 2, 0, r.right, r.bottom}, kTicked);
    ReleaseDC(h, dc);
    return 0;
  }
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    HBRUSH b = CreateSolidBrush(kFill);
    FillRect(dc, &r, b);
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

// What the windows of class "OrderWnd" were sent, in order.
std::vector<std::pair<HWND, UINT>>& seen() {
  static std::vector<std::pair<HWND, UINT>> list;
  return list;
}

LRESULT CALLBACK orderProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    EndPaint(h, &ps);
  }
  if (m == WM_TIMER) KillTimer(h, w);
  if (m == WM_PAINT || m == WM_TIMER || m == WM_KEYDOWN) seen().emplace_back(h, m);
  return m == WM_PAINT || m == WM_TIMER ? 0 : DefWindowProcA(h, m, w, l);
}

struct Ppm {
  std::string comment;
  int width = 0, height = 0;
  std::string pixels;
};
Ppm readPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Ppm p;
  std::string magic;
  int max = 0;
  in >> magic >> std::ws;
  std::getline(in, p.comment);
  in >> p.width >> p.height >> max;
  in.get();
  p.pixels.assign(std::istreambuf_iterator<char>(in), {});
  return p;
}

class InputSnap : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = fillingProc;
    wc.lpszClassName = "SnapWnd";
    RegisterClassA(&wc);
    wc.lpfnWndProc = orderProc;
    wc.lpszClassName = "OrderWnd";
    RegisterClassA(&wc);
    seen().clear();
    path = ::testing::TempDir() + "snap.ppm";
    std::remove(path.c_str());
  }
  void TearDown() override {
    if (w) DestroyWindow(w);
    if (menu) DestroyMenu(menu);
    usertest::drain();
    UnregisterClassA("SnapWnd", HINSTANCE{});
    UnregisterClassA("OrderWnd", HINSTANCE{});
    std::remove(path.c_str());
  }
  HWND w{};
  HMENU menu{};
  std::string path;
};

TEST_F(InputSnap, UnreadableSnapStepsFailTheTest) {
  for (const char* line : {"snap", "snap SnapWnd", "snap SnapWnd   "}) {
    usertest::CollectFailures collect;
    t::queueInput(line);
    EXPECT_EQ(usertest::failures().size(), 1u) << line;
  }
  EXPECT_EQ(t::pendingInput(), 0u);
}

TEST_F(InputSnap, NoWindowOfTheClassFailsTheTest) {
  usertest::CollectFailures collect;
  t::queueInput("snap SnapWnd " + path);
  usertest::pump();
  ASSERT_EQ(usertest::failures().size(), 1u);
  EXPECT_NE(usertest::failures()[0].find("SnapWnd"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Two windows of one class: the title picks which; a title no window has
// fails the test, naming it.
TEST_F(InputSnap, ByTitleAmongWindowsOfOneClass) {
  w = CreateWindowExA(0, "SnapWnd", "First", WS_POPUP | WS_VISIBLE, 10, 10, 60, 40, HWND{}, HMENU{}, HINSTANCE{},
                      nullptr);
  HWND second = CreateWindowExA(0, "SnapWnd", "Second", WS_POPUP | WS_VISIBLE, 90, 10, 80, 30, HWND{}, HMENU{},
                                HINSTANCE{}, nullptr);
  ASSERT_TRUE(w && second);
  t::queueInput("snaptitled Second " + path);
  usertest::pump();
  const Ppm p = readPpm(path);
  EXPECT_EQ(p.width, 80);
  EXPECT_EQ(p.height, 30);
  DestroyWindow(second);

  usertest::CollectFailures collect;
  t::queueInput("snaptitled Second " + path);
  usertest::pump();
  ASSERT_EQ(usertest::failures().size(), 1u);
  EXPECT_NE(usertest::failures()[0].find("titled \"Second\""), std::string::npos) << usertest::failures()[0];
}

// The window is shown and not yet painted when the step is queued: the
// picture holds what its paint drew, and the offset leaves out what the
// window manager would draw (caption and frame) but counts the menu bar.
TEST_F(InputSnap, ThePaintedClientAreaWithItsOffsetBelowTheBar) {
  menu = CreateMenu();
  AppendMenuA(menu, MF_STRING, 1, "File");
  w = CreateWindowExA(0, "SnapWnd", "snap", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30, 200, 150, HWND{}, menu,
                      HINSTANCE{}, nullptr);
  ASSERT_TRUE(w);
  t::queueInput("snap SnapWnd " + path);
  usertest::pump();

  const Ppm p = readPpm(path);
  RECT client;
  GetClientRect(w, &client);
  ASSERT_EQ(p.width, client.right);
  ASSERT_EQ(p.height, client.bottom);
  ASSERT_EQ(p.pixels.size(), static_cast<size_t>(p.width * p.height * 3));
  for (size_t i = 0; i < p.pixels.size(); i += 3)
    ASSERT_EQ(std::string(p.pixels, i, 3), std::string({10, static_cast<char>(200), 30})) << "pixel " << i / 3;

  // The bar's rows stand between the caption and the client area.
  RECT window;
  GetWindowRect(w, &window);
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  const int frame = GetSystemMetrics(SM_CXSIZEFRAME);
  const int bar = origin.y - window.top - frame - GetSystemMetrics(SM_CYCAPTION);
  EXPECT_GT(bar, 0);
  EXPECT_EQ(p.comment, "# client 0 " + std::to_string(bar));
}

// A timer due when the step comes runs first, and the picture is not taken
// from the poll its drawing makes half-way: it waits until the program
// waits for input.
TEST_F(InputSnap, TheDueTimersDrawingWhole) {
  w = CreateWindowExA(0, "SnapWnd", "snap", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30, 200, 150, HWND{}, HMENU{},
                      HINSTANCE{}, nullptr);
  ASSERT_TRUE(w);
  UpdateWindow(w);
  SetFocus(w);
  SetTimer(w, 1, 100, nullptr);
  // The key gives the loop a message to end on.
  t::queueInput("wait 200\nsnap SnapWnd " + path + "\nkey a");
  MSG m;
  while (t::pendingInput() > 0 && GetMessageA(&m, HWND{}, 0, 0)) DispatchMessageA(&m);

  const Ppm p = readPpm(path);
  ASSERT_GT(p.width, 0);
  ASSERT_EQ(p.pixels.size(), static_cast<size_t>(p.width * p.height * 3));
  int other = 0;
  const std::string ticked{static_cast<char>(200), 20, 90};
  for (size_t i = 0; i < p.pixels.size(); i += 3) other += std::string(p.pixels, i, 3) != ticked;
  EXPECT_EQ(other, 0) << "pixels not drawn by the tick";
}

// A wait is time the program has: the windows left to paint and the timer
// falling due in it are served before the key after it, one paint per look
// of the program's as much as all of them.
TEST_F(InputSnap, TheStepAfterAWaitComesOnceTheProgramHasPaintedAndTicked) {
  HWND a = CreateWindowExA(0, "OrderWnd", "a", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30, 200, 150, HWND{}, HMENU{},
                           HINSTANCE{}, nullptr);
  w = CreateWindowExA(0, "OrderWnd", "b", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 30, 200, 150, HWND{}, HMENU{},
                      HINSTANCE{}, nullptr);
  ASSERT_TRUE(a && w);
  UpdateWindow(a);
  UpdateWindow(w);
  SetFocus(w);
  seen().clear();
  InvalidateRect(a, nullptr, FALSE);
  InvalidateRect(w, nullptr, FALSE);
  SetTimer(w, 1, 100, nullptr);
  t::queueInput("wait 200\nkey a");
  MSG m;
  while (t::pendingInput() > 0 && GetMessageA(&m, HWND{}, 0, 0)) DispatchMessageA(&m);
  while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  DestroyWindow(a);

  ASSERT_EQ(seen().size(), 4u);
  EXPECT_EQ(seen()[2], std::make_pair(w, static_cast<UINT>(WM_TIMER)));
  EXPECT_EQ(seen()[3], std::make_pair(w, static_cast<UINT>(WM_KEYDOWN)));
  EXPECT_EQ(seen()[0].second, static_cast<UINT>(WM_PAINT));
  EXPECT_EQ(seen()[1].second, static_cast<UINT>(WM_PAINT));
}

// A loop that only polls for keys, as a drag polls for moves, leaves the
// paint waiting: the step after the wait still reaches it.
TEST_F(InputSnap, ALoopThatOnlyPollsStillGetsTheStepAfterAWait) {
  w = CreateWindowExA(0, "OrderWnd", "b", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 30, 200, 150, HWND{}, HMENU{},
                      HINSTANCE{}, nullptr);
  ASSERT_TRUE(w);
  UpdateWindow(w);
  SetFocus(w);
  InvalidateRect(w, nullptr, FALSE);
  t::queueInput("wait 200\nkey a");
  MSG m;
  bool key = false;
  for (int look = 0; look < 100000 && !key; ++look) key = PeekMessageA(&m, HWND{}, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
  EXPECT_TRUE(key);
  usertest::drain();
}

}  // namespace
