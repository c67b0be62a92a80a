// Scenes whose headless pictures are reviewed goldens, drawn by the same
// calls into a real window on a private X server: the window must come to
// show the golden exactly (both go through the same 24-bit store, so any
// difference is a fault, not rounding).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The fixtures first: the X11 headers define names the interpreter uses.
#include "tests/freeform/splclass_testing.h"
#include "tests/text/box_scene.h"
#include "tests/text/fntdraw_lines.h"
#include "tests/text/font_testing.h"
#include "tests/text/tx_testing.h"
#include "tests/text/txapi_scene.h"

#include "classes/ptmark.h"
#include "freeform/splclass.h"
#include "freeform/splhandle.h"
#include "freeform/spline.h"
#include "freeform/splinterp.h"
#include "freeform/xpoly.h"
#include "gx/gx.h"
#include "model/ctm.h"
#include "platform/src/gdi_entry.h"
#include "platform/src/png.h"
#include "platform/src/x11_backend.h"
#include "platform/win/gdi.h"
#include "platform/win/user.h"
#include "tests/gx/gx_testing.h"
#include "tests/kit/display.h"
#include "text/font.h"
#include "text/fntbox.h"
#include "text/fntmeasure.h"
#include "text/pdfwidth.h"
#include "text/txdraw.h"
#include "text/txlayout.h"
#include "text/txpos.h"
#include "view/vwframe.h"

namespace {

// Draws scenes into a popup window on a private X server and waits until the pixels read back from
// it equal a golden PNG. Each fixture joins a world of test objects with OnServer: the suite
// starts the server, SetUp opens the window before the world is set up, the test draws, and
// expectShowsGolden turns the message loop while it compares. TearDown takes the world down first
// and closes the window last. The server is static and shared, while the window, its DC and its
// size belong to one test.
LRESULT quietProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {  // the tests draw through gx themselves
    PAINTSTRUCT ps;
    // BeginPaint clears the update region. Without it WM_PAINT would return at each peek and the
    // loop in pumpUntil would not run dry.
    BeginPaint(h, &ps);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

// Messages dispatched while waiting for `done`: the backend flushes the
// window's store to the server from the loop.
bool pumpUntil(const std::function<bool()>& done, int ms = 10000) {
  return kit::until(
      [&] {
        // The queue is emptied before each call of done, so the check sees what the dispatched
        // messages caused.
        MSG m;
        while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        return done();
      },
      ms);
}

// One private server per suite, and a popup window of the scene's size on it.
struct OnServer {
  // Static, because SetUpTestSuite runs without a fixture object. A null dpy later tells
  // KX_NEED_SERVER that there is no connection.
  static inline kit::Server server;

  static void startServer() {
    if (!server.start("800x600x24")) return;
    // The last argument 1 overwrites a DISPLAY already set, so the window does not open on the
    // desktop of whoever runs the tests.
    setenv("DISPLAY", server.display.c_str(), 1);
    setenv("PLATFORM_BACKEND", "x11", 1);
  }
  // Before the drawing layer starts: the backend must be the server's.
  void open(int w, int h) {
    MSG m;
    // The result is ignored and no message is removed; the peek is a first call into the platform
    // layer, after which the X11 backend must be active.
    PeekMessageA(&m, HWND{}, 0, 0, PM_NOREMOVE);
    ASSERT_TRUE(platform::x11::active());
    // open runs for each test but a class name can be registered only once in a process, so a
    // static initialiser does it and keeps the answer.
    static bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = quietProc;
      wc.lpszClassName = "SceneXvfbWindow";
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    width = w, height = h;
    // A popup without border or caption has a client area as large as the window, which the size
    // checks below confirm; the goldens are compared pixel for pixel.
    frame = CreateWindowExA(0, "SceneXvfbWindow", "scene on X", WS_POPUP | WS_VISIBLE, 40, 30, w, h, HWND{},
                            HMENU{}, HINSTANCE{}, nullptr);
    ASSERT_TRUE(frame);
    // The X window is found by its title, and xwin keeps the id for reading the pixels later. The
    // loop must turn meanwhile.
    ASSERT_TRUE(pumpUntil([&] { return (xwin = kit::findWindow(server.dpy, "scene on X")) != 0; }));
    ASSERT_TRUE(kit::settled(server.dpy, xwin));
    RECT client;
    GetClientRect(frame, &client);
    ASSERT_EQ(client.right, w);
    ASSERT_EQ(client.bottom, h);
    dc = GetDC(frame);
    ASSERT_TRUE(dc);
  }
  // Also works after an open that stopped part way: each handle is tested before use, and both are
  // cleared so that a second call does nothing. The DC goes back while its window still exists.
  void close() {
    if (dc) ReleaseDC(frame, dc);
    if (frame && IsWindow(frame)) DestroyWindow(frame);
    dc = HDC{}, frame = HWND{};
  }

  // The window comes to show the golden `name` while the loop turns; if
  // not, both pictures are kept beside the goldens' output and named.
  void expectShowsGolden(const std::string& name) {
    platform::gdi::Surface png;
    ASSERT_TRUE(platform::readPng(std::string(KX_SOURCE_DIR) + "/tests/golden/" + name + ".png", png)) << name;
    ASSERT_EQ(png.width, width);
    ASSERT_EQ(png.height, height);
    // Serves twice: its size and zero origin tell clientArea what to read, and its pixels are the
    // expected picture.
    kit::Snap want;
    want.width = width, want.height = height, want.x = want.y = 0;
    // The mask drops the top byte, so 0xFF102030 in the PNG compares as 0x102030.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) want.pixels.push_back(png.row(y)[x] & 0xFFFFFF);
    // Declared outside the lambda so that the last picture read survives a timeout and can be
    // written out below.
    std::vector<uint32_t> shown;
    if (pumpUntil([&] {
          // Waits until the server has handled this connection's requests before the pixels are
          // read.
          XSync(server.dpy, False);
          shown = kit::clientArea(server.dpy, xwin, want);
          return shown == want.pixels;
        }))
      return;
    const std::filesystem::path out = std::filesystem::path(KX_TEST_BIN_DIR) / "golden-out";
    std::filesystem::create_directories(out);
    kit::writePpm(out / (name + ".xvfb.ppm"), shown, width, height);
    ADD_FAILURE() << name << ": the window differs from the golden"
                  << kit::differences(shown, want.pixels, width) << "; the window is in "
                  << (out / (name + ".xvfb.ppm")).string();
  }

  HWND frame{};
  HDC dc{};
  ::Window xwin = 0;
  int width = 0, height = 0;
};

// Expands to an if without braces, so use it as a statement of its own: an else after it would
// bind to this if. The server's own reason is reported when it has one.
#define KX_NEED_SERVER() \
  if (!OnServer::server.dpy) \
  KX_TOOL_MISSING(OnServer::server.why.empty() ? std::string("Xvfb did not take connections") : OnServer::server.why)

// ---- The box text, selected -------------------------------------------------------------

constexpr double kDpi = 96;
constexpr int kTextW = 400, kTextH = 300;
// Row by row, x pixel = 96x + 20 and y pixel = -96y + 20, so the world point (1, -1) falls on
// pixel (116, 116).
constexpr double kOut[16] = {kDpi, 0, 0, 20, 0, -kDpi, 0, 20, 0, 0, 1, 0, 0, 0, 0, 1};

class TextOnX : public tx_testing::TextWorld, public OnServer {
 protected:
  static void SetUpTestSuite() { startServer(); }
  static void TearDownTestSuite() { server.stop(); }
  void SetUp() override {
    KX_NEED_SERVER();
    ASSERT_TRUE(font_testing::fontsPinned);
    // A failed ASSERT inside open returns only from open; this wrapper makes SetUp stop as well.
    ASSERT_NO_FATAL_FAILURE(open(kTextW, kTextH));
    layer = std::make_unique<gxtest::GxLayer>();
    TextWorld::SetUp();
    fntConnectStyles();
    fntInit();
    fntConnectMeasure();
    viewFactor(1);
    port = std::make_unique<gxtest::PortOn>(dc, kDpi, GxRect{0, 0, kTextW, kTextH});
    ctmInit();
    ctmPush();
    ctmSet(kOut, 0);
    // Set last, because TearDown runs even when SetUp stopped early; with it false, only the
    // window is closed.
    started = true;
  }
  void TearDown() override {
    if (started) {
      ctmPop();
      ctmClose();
      port.reset();
      // The held styles are released before TextWorld::TearDown, which closes the style store.
      for (Style* s : held) styleUnref(s);
      held.clear();
      TextWorld::TearDown();
      ptMarkersForget();
      fontSeamsReset();
      vwTextWidthSeamReset();
      // The layer was made before the world and the port, so it goes after both.
      layer.reset();
    }
    close();
  }
  Style* font(const char* name, double size) { return box_scene::font(held, name, size); }
  // The golden's text: three paragraphs, left, centre, justified; two fonts.
  TextObj* three() { return box_scene::threeParagraphs(text(), held); }
  std::unique_ptr<gxtest::GxLayer> layer;
  std::unique_ptr<gxtest::PortOn> port;
  std::vector<Style*> held;
  bool started = false;
};

TEST_F(TextOnX, ASelectedBoxTextWithItsHighlightShowsTheGolden) {
  GxRect all{0, 0, kTextW, kTextH};
  gxFillRect(&all, 0);
  TextObj* t = three();
  t->g.flags |= kGobjSelected;
  t->flags |= kTxHandles | kTxCached;
  objSend(&t->g, objmDraw);
  std::vector<TextPara*> ps;
  TextPara* p = t->firstPara;
  // The paragraphs form a ring whose last one points back to the first, so the loop ends there. It
  // needs at least one paragraph.
  do ps.push_back(p), p = p->next;
  while (p != t->firstPara);
  ASSERT_EQ(ps.size(), 3u);
  TxPos from{}, to{};
  // The selection runs from 5 in the first paragraph to 19 in the third, so the middle paragraph
  // lies wholly inside it.
  from.para = ps[0], from.at.start = 5;
  to.para = ps[2], to.at.start = 19;
  // The push keeps the text's own transform local to the highlight. Both ends are placed under
  // that transform before txHighlight takes them.
  ctmPush();
  fntTextXform(t);
  txPosPlace(t, &from);
  txPosPlace(t, &to);
  txHighlight(t, &from, &to, 1);
  ctmPop();
  expectShowsGolden("text_box_selected");
}

TEST_F(TextOnX, TheNinePlacementsShowTheGolden) {
  static_assert(kTextW == txapi_scene::kW && kTextH == txapi_scene::kH);
  // The golden belongs to a scene with its own size and output matrix; these checks stop the test
  // if the fixture's values drift from them.
  for (int i = 0; i < 16; ++i) ASSERT_EQ(kOut[i], txapi_scene::kPlacementOut[i]);
  // Texts put in this list are freed by the world's TearDown.
  for (GObj* t : txapi_scene::drawPlacements()) texts.push_back(t);
  expectShowsGolden("text_placements");
}

// ---- Lines of text ----------------------------------------------------------------------

class LinesOnX : public font_testing::FontWorld, public OnServer {
 protected:
  static void SetUpTestSuite() { startServer(); }
  static void TearDownTestSuite() { server.stop(); }
  void SetUp() override {
    KX_NEED_SERVER();
    ASSERT_NO_FATAL_FAILURE(open(fntdraw_lines::kW, fntdraw_lines::kH));
    layer = std::make_unique<gxtest::GxLayer>();
    FontWorld::SetUp();
    fntConnectMeasure();
    port = std::make_unique<gxtest::PortOn>(dc, fntdraw_lines::kDpi,
                                            GxRect{0, 0, fntdraw_lines::kW, fntdraw_lines::kH});
    ctmInit();
    savedOut = ctmCurOut();
    started = true;
  }
  void TearDown() override {
    if (started) {
      // The transform in force before the test goes back before the stack is closed.
      ctmSetCurOut(savedOut);
      ctmClose();
      port.reset();
      FontWorld::TearDown();
      fontSeamsReset();
      vwTextWidthSeamReset();
      // The width tables outlive a fixture, so they are emptied here for the next test.
      pdfWidthsFreeAll();
      layer.reset();
    }
    close();
  }
  std::unique_ptr<gxtest::GxLayer> layer;
  std::unique_ptr<gxtest::PortOn> port;
  // A member and not a local of the test, so it still exists when TearDown puts savedOut back.
  fntdraw_lines::Xform view;
  double* savedOut = nullptr;
  bool started = false;
};

// The same calls as the headless picture, into a window: the lines show
// exactly the reviewed pixels.
TEST_F(LinesOnX, TheLinesOfTextShowTheGolden) {
  const auto fonts =
      fntdraw_lines::fonts([&](const std::string& name, const std::string& bytes) { return write(name, bytes); },
                           [&](const std::string& name, double size, uint16_t flag) { return style(name, size, flag); });
  // The skip comes after a complete SetUp, so started is true and TearDown undoes everything.
  if (!fonts) GTEST_SKIP() << "hershey-fonts-data is not installed";
  // The golden's memory store starts white.
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  RECT all{0, 0, fntdraw_lines::kW, fntdraw_lines::kH};
  FillRect(dc, &all, white);
  DeleteObject(white);
  fntdraw_lines::draw(*fonts, view);
  expectShowsGolden("text_lines");
}

// ---- Splines ----------------------------------------------------------------------------

class SplinesOnX : public splclass_testing::SplineWorld, public OnServer {
 protected:
  static void SetUpTestSuite() { startServer(); }
  static void TearDownTestSuite() { server.stop(); }
  void SetUp() override {
    KX_NEED_SERVER();
    ASSERT_NO_FATAL_FAILURE(open(vwdraw_testing::kSceneW, vwdraw_testing::kSceneH));
    SplineWorld::SetUp();
    started = true;
  }
  void TearDown() override {
    if (started) SplineWorld::TearDown();
    close();
  }
  // A null spline is recorded as a failure but still returned, so the caller goes on with null.
  Spline* kept(Spline* s) {
    EXPECT_NE(s, nullptr);
    if (s) keep(&s->g);
    return s;
  }
  bool started = false;
};

TEST_F(SplinesOnX, DrawnSplinesShowTheirGoldens) {
  const std::vector<std::pair<double, double>> pts = {{1, 1}, {4, 8}, {8, 3}, {12, 9}, {14, 2}};
  // Builds a new spline at each call, since the scenes set different flags on the same curve.
  auto through = [&] {
    XPolyLine* b = AllocXPolyLine(static_cast<int32_t>(pts.size()), 0);
    for (const auto& [x, y] : pts) {
      const double p[3] = {x, y, 0};
      AddPointToXPolyLine(b, p);
    }
    Spline* s = MakeInterpolatingSpline(b, 3);
    FreeXPolyLine(b);
    return kept(s);
  };
  Spline* ends = through();
  ends->g.flags &= static_cast<uint16_t>(~kGobjSelected);
  ends->g.undoMark |= 0x08;
  Spline* shown = through();
  shown->g.flags = static_cast<uint16_t>((shown->g.flags & ~kGobjSelected) | kGobjCtlPtsShown | kGobjPtsSelected);
  // Five points give seven control points, so the indexes 2 and 4 used below are in range.
  ASSERT_EQ(getNControl(shown), 7);
  shown->handles[2].state = kSplHandleSelected;
  shown->handles[4].state = kSplHandleLock;
  shown->splineFlags |= kSplHandleLocked;
  // Flat x, y, 0 triples, 15 doubles for the five points, read below as an array of Vect3.
  std::vector<double> pv;
  for (const auto& [x, y] : pts) pv.insert(pv.end(), {x, y, 0});
  Spline* drawing =
      kept(splMakeFromPoints(reinterpret_cast<const Vect3*>(pv.data()), static_cast<int32_t>(pts.size()), 0));
  drawing->g.flags &= static_cast<uint16_t>(~kGobjSelected);
  drawing->splineFlags |= kSplPolygonShown;
  XPolyLine* buffer = splToolBuffer();
  for (const auto& [x, y] : pts) {
    const double p[3] = {x, y, 0};
    AddPointToXPolyLine(buffer, p);
  }
  const struct {
    const char* name;
    Spline* s;
  } rows[] = {{"spline_end_markers", ends}, {"spline_handles", shown}, {"spline_drawing", drawing}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const GxRect all{0, 0, vwdraw_testing::kSceneW, vwdraw_testing::kSceneH};
    {
      // The goldens' store starts white and is drawn at 75 dots an inch.
      gxtest::PortOn port(dc);
      // The three scenes share one window, so each round first paints over the picture before it.
      gxFillRect(&all, 0);
      Group* g = group({&r.s->g});
      vwDrawGroupIn(g, HWND{}, vwdraw_testing::kSceneXform, &all, kGxCopy);
      // Takes the group apart but keeps the spline, which was handed to the world by kept.
      freeGroupKeeping(g, {&r.s->g});
    }
    // Stands outside the inner block, so the port on the DC is already gone when the loop turns.
    expectShowsGolden(r.name);
  }
}

}  // namespace
