// The drawing layer on a real X server: a busy tracking loop polling the
// mouse sees real presses, moves and the release, and what gx draws into a
// window reaches the screen exactly as it draws into a memory store.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

// The drawing fixture first: the X11 headers define names the interpreter uses.
#include "tests/view/vwdraw_testing.h"

#include "platform/src/gdi_entry.h"
#include "platform/src/x11_backend.h"
#include "platform/win/gdi.h"
#include "platform/win/user.h"
#include "tests/kit/display.h"
#include "gx/dpmouse.h"
#include "gx/gx.h"
#include "gx/gxplot.h"
#include "gx/gxtext.h"

#include <X11/extensions/XTest.h>

namespace {

using kit::DisplayTest;
using kit::Snap;

using Clock = std::chrono::steady_clock;

LRESULT quietProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {  // the tests draw through gx themselves
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

bool pumpUntil(const std::function<bool()>& done, int ms = 5000) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    MSG m;
    while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    if (done()) return true;
    if (Clock::now() > end) return false;
    usleep(5000);
  }
}

// Lines, a dotted line, arcs, a curve, a polygon, markers and text.
void drawScene(int w, int h) {
  GxRect all{0, 0, w, h};
  gxFillRect(&all, 0);
  gxSetLimit(&all);
  auto plot = [](int isLine, double x, double y) {
    const double p[2] = {x, y};
    gxPlot(isLine, p);
  };
  gxColor(1);
  plot(0, 5, 5);
  plot(1, w - 5.0, h - 5.0);
  plot(1, -1e9, h / 2.0);
  gxColor(5);
  gxLineStyle(1);
  gxMoveTo(POINT{10, h - 10});
  gxLineTo(POINT{w - 10, 10});
  gxLineStyle(0);
  gxPenWidth(3);
  const double c[2] = {w / 2.0, h / 2.0}, a[2] = {w / 2.0 + 60, h / 2.0}, b[2] = {w / 2.0, h / 2.0 + 60};
  gxArc(c, a, b, 0.1, 0.7);
  gxPenWidth(1);
  const double e[2] = {w / 2.0 + 30, h / 2.0 + 10}, f[2] = {w / 2.0 - 10, h / 2.0 + 40};
  gxArc(c, e, f, 0, 1);
  plot(0, 20, 20);
  const double c1[2] = {200, 10}, c2[2] = {10, 200}, end[2] = {250, 150};
  gxCurveTo(c1, c2, end);
  gxColor(3);
  gxPolygon(0);
  plot(0, 30, 100);
  plot(1, 90, 110);
  plot(1, 60, 170);
  gxPolygon(1);
  gxMode(kGxXor);
  static const uint8_t plus[5] = {0x20, 0x20, 0xF8, 0x20, 0x20};
  static int32_t marker = gxAddMarker(2, 2, 5, 5, plus);
  gxDrawMarker(POINT{150, 40}, marker, -1);
  GxFont font{0, 12, kGxBold};
  gxDrawCachedText(POINT{120, 80}, &font, "Snap 12", 7);
  gxMode(kGxCopy);
}

class GxXvfb : public DisplayTest {
 protected:
  static void SetUpTestSuite() {
    startServer();
    if (!dpy) return;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("PLATFORM_BACKEND", "x11", 1);
  }

  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    MSG m;
    PeekMessageA(&m, HWND{}, 0, 0, PM_NOREMOVE);
    ASSERT_TRUE(platform::x11::active());
    static bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = quietProc;
      wc.lpszClassName = "GxXvfbWindow";
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    gxInit();
    frame = CreateWindowExA(0, "GxXvfbWindow", "gx on X", WS_POPUP | WS_VISIBLE, 50, 40, 320, 240, HWND{},
                            HMENU{}, HINSTANCE{}, nullptr);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(pumpUntil([&] { return (xwin = kit::findWindow(dpy, "gx on X")) != 0; }));
    gxSetWindow(frame);
  }
  void TearDown() override {
    if (frame) {
      gxForgetWindow(frame);
      gxExit();
      dpMouseReset();
      if (IsWindow(frame)) DestroyWindow(frame);
    }
    DisplayTest::TearDown();
  }

  // Where a client point of the frame is on the X screen.
  POINT rootPoint(POINT client) {
    int rx = 0, ry = 0;
    ::Window child;
    XTranslateCoordinates(dpy, xwin, DefaultRootWindow(dpy), client.x, client.y, &rx, &ry, &child);
    return POINT{rx, ry};
  }

  // The window comes to show what the store holds while the loop turns;
  // if not, both pictures are kept and named.
  void expectShowsStore(const platform::gdi::Surface& store, int w, int h, const std::string& name) {
    Snap want;
    want.width = w, want.height = h, want.x = want.y = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) want.pixels.push_back(store.row(y)[x] & 0xFFFFFF);
    std::string difference;
    if (pumpUntil([&] {
          XSync(dpy, False);
          const std::vector<uint32_t> shown = kit::clientArea(dpy, xwin, want);
          difference = kit::differences(shown, want.pixels, w);
          return shown == want.pixels;
        }))
      return;
    ADD_FAILURE() << name << difference << "; the pictures are "
                  << keep(name + "_store.ppm", want.pixels, w, h).string() << " and "
                  << keep(name + "_x.ppm", kit::clientArea(dpy, xwin, want), w, h).string();
  }

  HWND frame{};
  ::Window xwin = 0;
};

TEST_F(GxXvfb, ABusyTrackingLoopSeesThePressTheMovesAndTheRelease) {
  POINT start = rootPoint(POINT{40, 50}), moved = rootPoint(POINT{90, 70}), last = rootPoint(POINT{120, 100});
  moveTo({start.x, start.y});
  press();
  // The loops below never dispatch a message: only the poll reads the display.
  auto busyUntil = [](const std::function<bool(int32_t, POINT)>& done) {
    auto end = Clock::now() + std::chrono::seconds(5);
    POINT p{};
    int32_t down;
    do down = dpGetMouse(&p);
    while (!done(down, p) && Clock::now() < end);
    return std::make_pair(down, p);
  };
  // The button and the position may arrive in either order.
  auto [down, p] = busyUntil([](int32_t d, POINT q) { return d == 1 && q.x == 40 && q.y == 50; });
  ASSERT_EQ(down, 1);
  EXPECT_EQ(std::make_pair(p.x, p.y), std::make_pair(40, 50));
  moveTo({moved.x, moved.y});
  std::tie(down, p) = busyUntil([](int32_t, POINT q) { return q.x == 90 && q.y == 70; });
  EXPECT_EQ(std::make_pair(p.x, p.y), std::make_pair(90, 70));
  EXPECT_EQ(down, 1);
  moveTo({last.x, last.y});
  release();
  std::tie(down, p) = busyUntil([](int32_t d, POINT q) { return d == 0 && q.x == 120 && q.y == 100; });
  EXPECT_EQ(down, 0) << "the loop did not see the release";
  EXPECT_EQ(std::make_pair(p.x, p.y), std::make_pair(120, 100));
}

// Processor time of the calling thread so far, in ms.
double threadCpuMs() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// A loop that follows a held button while the hand rests sleeps on the
// display's connection instead of asking it again and again, and still
// sees the release at once.
TEST_F(GxXvfb, AFollowingLoopSleepsWhileTheButtonIsHeldStill) {
  const POINT start = rootPoint(POINT{40, 50});
  moveTo({start.x, start.y});
  press();
  POINT at{};
  const auto seen = Clock::now() + std::chrono::seconds(5);
  while (!(dpGetMouse(&at) && at.x == 40 && at.y == 50) && Clock::now() < seen) {
  }
  ASSERT_EQ(std::make_pair(at.x, at.y), std::make_pair(40, 50)) << "the press never showed";
  // The release comes from a connection of its own while this thread loops.
  const std::string server = display;
  std::thread hand([server] {
    ::Display* other = XOpenDisplay(server.c_str());
    if (!other) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    XTestFakeButtonEvent(other, 1, False, CurrentTime);
    XSync(other, False);
    XCloseDisplay(other);
  });
  const double cpu0 = threadCpuMs();
  const auto t0 = Clock::now(), give = t0 + std::chrono::seconds(10);
  int passes = 0;
  while (dpFollowMouse(&at, false) && Clock::now() < give) ++passes;
  const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  const double cpuMs = threadCpuMs() - cpu0;
  hand.join();
  EXPECT_LT(wallMs, 5000) << "the release was not seen";
  EXPECT_GE(wallMs, 500);
  EXPECT_LT(cpuMs, wallMs / 5) << passes << " passes in " << wallMs << " ms";
  EXPECT_EQ(std::make_pair(at.x, at.y), std::make_pair(40, 50));
}

TEST_F(GxXvfb, AWindowDrawnThroughGxShowsWhatAMemoryStoreHolds) {
  RECT client;
  GetClientRect(frame, &client);
  drawScene(client.right, client.bottom);
  // The same scene into a memory store, output through a port at screen
  // dot spacing.
  HDC mem = CreateCompatibleDC(HDC{});
  HBITMAP bmp = CreateBitmap(client.right, client.bottom, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(mem, bmp);
  const double res[2] = {75, -75};
  const GxRect page{0, 0, client.right, client.bottom};
  gxPushPort(mem, res, &page);
  drawScene(client.right, client.bottom);
  gxPopPort();
  const platform::gdi::Surface* expect = platform::gdi::bitmapSurface(bmp);
  ASSERT_NE(expect, nullptr);
  expectShowsStore(*expect, client.right, client.bottom, "scene");
  // The scene really drew.
  int ink = 0;
  for (int y = 0; y < client.bottom; ++y)
    for (int x = 0; x < client.right; ++x) ink += (expect->row(y)[x] & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_GT(ink, 1000);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}

TEST_F(GxXvfb, AViewDrawnIntoAWindowShowsWhatTheHeadlessStoreHolds) {
  using namespace vwdraw_testing;
  DrawWorld world;
  world.start();
  sceneLineFonts();
  Model* m = world.model();
  View* view = vwNewSheet(world.doc, m, frame)->draftView;
  for (TSeg* t : sceneSegments()) sieveInsert(m->sieve, &t->g);
  ctmSet(kSceneXform, 0);
  RECT client;
  GetClientRect(frame, &client);
  const int w = client.right, h = client.bottom;
  GxRect all{0, 0, w, h};
  gxFillRect(&all, 0);
  vwDrawView(view, -1);
  ASSERT_EQ(counts.msgs[objmDraw], 8);

  // The same view drawn again into a memory store, installed as picture
  // exports install theirs, so that the view's window does not take over.
  gxtest::MemDc mem(w, h);
  {
    gxtest::PortOn port(mem.dc, 75, all);
    gxSetMetafileOutput(true);
    vwDrawView(view, -1);
    gxSetMetafileOutput(false);
  }
  const platform::gdi::Surface* expect = platform::gdi::dcSurface(mem.dc);
  ASSERT_NE(expect, nullptr);
  expectShowsStore(*expect, w, h, "view");
  world.stop();
}

}  // namespace
