// Window DCs over top-level backing stores: visible-area clipping, the paint
// clip, CS_OWNDC state, GetDC(NULL), and ScrollWindowEx.
#include "platform/src/gdi_entry.h"
#include "tests/platform/gdi_test_util.h"
#include "tests/platform/user_testing.h"

using namespace gditest;
namespace gdi = platform::gdi;

namespace {

class GdiWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    usertest::registerLogging("GdiWnd");
    usertest::registerLogging("GdiOwnWnd", CS_OWNDC);
  }
  void TearDown() override {
    for (HWND h : made_) DestroyWindow(h);
    usertest::drain();
    UnregisterClassA("GdiWnd", HINSTANCE{});
    UnregisterClassA("GdiOwnWnd", HINSTANCE{});
  }
  HWND make(const char* cls, DWORD style, HWND parent, int x, int y, int cx, int cy) {
    HWND h = CreateWindowExA(0, cls, "", style, x, y, cx, cy, parent, HMENU{}, HINSTANCE{}, nullptr);
    if (!(style & WS_CHILD)) made_.push_back(h);
    return h;
  }
  static uint32_t px(HWND top, int x, int y) { return gdi::windowStore(top)->row(y)[x]; }
  // A shown CS_OWNDC window and its DC, kept as the drawing code keeps it.
  HDC keptOwnDc(HWND* own) {
    *own = make("GdiOwnWnd", WS_POPUP | WS_VISIBLE, HWND{}, 0, 0, 100, 60);
    usertest::drain();
    return GetDC(*own);
  }
  static void fill(HDC dc, COLORREF c) {
    RECT all{-1000, -1000, 1000, 1000};
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &all, b);
    DeleteObject(b);
  }
  usertest::Recorder recorder_;
  std::vector<HWND> made_;
};

constexpr uint32_t kRedPx = 0x00FF0000u, kBlackPx = 0u, kWhitePx = 0x00FFFFFFu;

}  // namespace

TEST_F(GdiWindow, ChildrenShareTheStoreAndClipChildrenKeepsThemOut) {
  HWND frame = make("GdiWnd", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, HWND{}, 100, 100, 120, 80);
  HWND child = make("GdiWnd", WS_CHILD | WS_VISIBLE, frame, 20, 20, 40, 30);
  usertest::drain();
  HDC dc = GetDC(frame);
  ASSERT_TRUE(dc);
  fill(dc, kBlack);
  ReleaseDC(frame, dc);
  EXPECT_EQ(px(frame, 0, 0), kBlackPx);
  EXPECT_EQ(px(frame, 119, 79), kBlackPx);
  EXPECT_EQ(px(frame, 30, 30), kWhitePx);  // the child's pixels are not the parent's

  HDC cdc = GetDC(child);
  fill(cdc, RGB(255, 0, 0));
  SetPixel(cdc, 0, 0, RGB(0, 0, 255));  // child coordinates start at its corner
  ReleaseDC(child, cdc);
  EXPECT_EQ(px(frame, 20, 20), 0x000000FFu);
  EXPECT_EQ(px(frame, 59, 49), kRedPx);
  EXPECT_EQ(px(frame, 60, 49), kBlackPx);  // clipped to the child
}

TEST_F(GdiWindow, BeginPaintDrawsOnlyInTheUpdateArea) {
  HWND frame = make("GdiWnd", WS_POPUP | WS_VISIBLE, HWND{}, 0, 0, 100, 60);
  usertest::drain();
  RECT area{10, 10, 30, 20};
  InvalidateRect(frame, &area, FALSE);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(frame, &ps);
  ASSERT_TRUE(dc);
  fill(dc, kBlack);
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.bottom, 20);
  EndPaint(frame, &ps);
  EXPECT_EQ(px(frame, 10, 10), kBlackPx);
  EXPECT_EQ(px(frame, 29, 19), kBlackPx);
  EXPECT_EQ(px(frame, 30, 19), kWhitePx);
  EXPECT_EQ(px(frame, 9, 10), kWhitePx);
}

TEST_F(GdiWindow, OwnDcKeepsItsStateAndOthersStartFresh) {
  HWND own = make("GdiOwnWnd", WS_POPUP | WS_VISIBLE, HWND{}, 0, 0, 50, 50);
  HWND plain = make("GdiWnd", WS_POPUP | WS_VISIBLE, HWND{}, 60, 0, 50, 50);
  usertest::drain();
  HDC a = GetDC(own);
  SetROP2(a, R2_XORPEN);
  EXPECT_EQ(ReleaseDC(own, a), 1);
  HDC b = GetDC(own);
  EXPECT_EQ(a, b);
  EXPECT_EQ(GetROP2(b), R2_XORPEN);
  ReleaseDC(own, b);

  HDC c = GetDC(plain);
  SetROP2(c, R2_XORPEN);
  ReleaseDC(plain, c);
  HDC d = GetDC(plain);
  EXPECT_EQ(GetROP2(d), R2_COPYPEN);
  ReleaseDC(plain, d);
}

// A program keeps its own DC across paints: after EndPaint it draws
// everywhere the window shows again, not only where the last paint was.
TEST_F(GdiWindow, AKeptOwnDcDrawsBeyondTheLastPaintOnceItEnds) {
  HWND own{};
  HDC kept = keptOwnDc(&own);
  ASSERT_TRUE(kept);
  RECT area{10, 10, 30, 20};
  InvalidateRect(own, &area, FALSE);
  PAINTSTRUCT ps;
  ASSERT_EQ(BeginPaint(own, &ps), kept);
  fill(kept, kBlack);
  EndPaint(own, &ps);
  EXPECT_EQ(px(own, 50, 40), kWhitePx);
  fill(kept, kBlack);
  EXPECT_EQ(px(own, 50, 40), kBlackPx);
  EXPECT_EQ(px(own, 0, 0), kBlackPx);
  ReleaseDC(own, kept);
}

// The display presents the stores when their count moves: drawing through a
// DC the program keeps must move it, and nothing else may.
TEST_F(GdiWindow, DrawingThroughAKeptOwnDcCountsAsAChangeOfTheStores) {
  HWND own{};
  HDC kept = keptOwnDc(&own);
  ASSERT_TRUE(kept);
  const uint64_t before = gdi::windowDrawCount();
  EXPECT_EQ(gdi::windowDrawCount(), before) << "nothing drawn";
  MoveToEx(kept, 0, 0, nullptr);
  LineTo(kept, 50, 40);
  const uint64_t drawn = gdi::windowDrawCount();
  EXPECT_NE(drawn, before);
  RECT r{0, 0, 10, 10};
  ScrollDC(kept, 5, 0, &r, nullptr, HRGN{}, nullptr);
  EXPECT_NE(gdi::windowDrawCount(), drawn);
  ReleaseDC(own, kept);
}

TEST_F(GdiWindow, ScreenDcAnswersMetricsAndDrawsNothing) {
  HDC dc = GetDC(HWND{});
  ASSERT_TRUE(dc);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
  EXPECT_TRUE(Rectangle(dc, 0, 0, 10, 10));
  EXPECT_EQ(ReleaseDC(HWND{}, dc), 1);
}

TEST_F(GdiWindow, ScrollWindowExMovesPixelsAndThePendingUpdateArea) {
  HWND frame = make("GdiWnd", WS_POPUP | WS_VISIBLE, HWND{}, 0, 0, 100, 100);
  usertest::drain();
  HDC dc = GetDC(frame);
  SetPixel(dc, 5, 5, kBlack);
  ReleaseDC(frame, dc);
  RECT pending{40, 40, 50, 50};
  InvalidateRect(frame, &pending, FALSE);
  RECT uncovered;
  EXPECT_EQ(ScrollWindowEx(frame, 0, 10, nullptr, nullptr, HRGN{}, &uncovered, SW_INVALIDATE), SIMPLEREGION);
  EXPECT_EQ(px(frame, 5, 15), kBlackPx);
  EXPECT_EQ(px(frame, 5, 5), kBlackPx);  // the strip scrolled into view keeps old pixels until painted
  EXPECT_EQ(uncovered.top, 0);
  EXPECT_EQ(uncovered.bottom, 10);
  EXPECT_EQ(uncovered.right, 100);
  RECT upd;
  ASSERT_TRUE(GetUpdateRect(frame, &upd, FALSE));
  // The moved pending area (40..50 -> 50..60) joined with the uncovered strip.
  EXPECT_EQ(upd.top, 0);
  EXPECT_EQ(upd.bottom, 60);

  // Without SW_INVALIDATE only the pending area moves, and out of view it is gone.
  ValidateRect(frame, nullptr);
  InvalidateRect(frame, &pending, FALSE);
  ScrollWindowEx(frame, 0, -70, nullptr, nullptr, HRGN{}, nullptr, 0);
  EXPECT_FALSE(GetUpdateRect(frame, &upd, FALSE));
}

// A window's store takes its pixels only when something lands in it: a DC
// that only measures, one of a hidden window or of the desktop costs no
// pixels; the first drawing gives the store, white where nothing drew.
TEST_F(GdiWindow, StoresTakeTheirPixelsAtTheFirstDrawing) {
  struct Case {
    const char* what;
    bool desktop;
    DWORD style;
    bool draws;         // a fill through the DC
    bool expectPixels;  // the store holds pixels afterwards
  };
  const Case cases[] = {
      {"shown, measured only", false, WS_POPUP | WS_VISIBLE, false, false},
      {"hidden, drawn in", false, WS_POPUP, true, false},
      {"desktop, measured only", true, 0, false, false},
      {"shown, drawn in", false, WS_POPUP | WS_VISIBLE, true, true},
  };
  for (const Case& c : cases) {
    HWND w = c.desktop ? GetDesktopWindow() : make("GdiWnd", c.style, HWND{}, 0, 0, 90, 50);
    if (!c.desktop) usertest::drain();
    HDC dc = GetDC(w);
    ASSERT_TRUE(dc) << c.what;
    TEXTMETRICA tm{};
    EXPECT_TRUE(GetTextMetricsA(dc, &tm)) << c.what;
    if (c.draws) {
      RECT part{0, 0, 10, 10};
      FillRect(dc, &part, HBRUSH(GetStockObject(BLACK_BRUSH)));
    }
    EXPECT_EQ(gdi::windowStoreHasPixels(w), c.expectPixels) << c.what;
    if (c.expectPixels) {
      EXPECT_EQ(px(w, 5, 5), kBlackPx) << c.what;
      EXPECT_EQ(px(w, 50, 30), kWhitePx) << c.what;  // never drawn: the fill it was given
    }
    ReleaseDC(w, dc);
  }
}

// A hidden window's DC draws nothing; once the window shows, the same kind of
// DC draws, and the store grown meanwhile keeps the window's whole size.
TEST_F(GdiWindow, AStoreWithoutPixelsGrowsFreeAndDrawsOnceShown) {
  HWND w = make("GdiWnd", WS_POPUP, HWND{}, 0, 0, 40, 30);
  HDC dc = GetDC(w);
  fill(dc, kBlack);
  ReleaseDC(w, dc);
  EXPECT_FALSE(gdi::windowStoreHasPixels(w));
  SetWindowPos(w, HWND{}, 0, 0, 120, 90, SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(w, SW_SHOWNA);
  usertest::drain();
  dc = GetDC(w);
  fill(dc, RGB(255, 0, 0));
  ReleaseDC(w, dc);
  ASSERT_TRUE(gdi::windowStoreHasPixels(w));
  EXPECT_GE(gdi::windowStore(w)->width, 120);
  EXPECT_EQ(px(w, 119, 89), kRedPx);
}

// The display sends again only what each store says was drawn: the part a
// drawing touched within the DC's clip, not the DC's whole area, and each
// store for itself.
TEST_F(GdiWindow, AStoreTellsWhereItWasDrawnOnceAndOtherStoresStayClean) {
  HWND frame = make("GdiWnd", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, HWND{}, 100, 100, 120, 80);
  HWND child = make("GdiWnd", WS_CHILD | WS_VISIBLE, frame, 20, 20, 40, 30);
  HWND other = make("GdiWnd", WS_POPUP | WS_VISIBLE, HWND{}, 300, 100, 50, 50);
  usertest::drain();
  gdi::takeWindowDrawn(frame);
  gdi::takeWindowDrawn(other);
  auto drawnIn = [](HWND top) {
    std::vector<RECT> parts = gdi::takeWindowDrawn(top);
    RECT box{};
    for (const RECT& r : parts)
      box = box.right > box.left ? RECT{std::min(box.left, r.left), std::min(box.top, r.top),
                                        std::max(box.right, r.right), std::max(box.bottom, r.bottom)}
                                 : r;
    return std::make_pair(parts.size(), box);
  };
  struct Case {
    const char* what;
    RECT fill;       // in the frame's client, drawn through GetDC(frame)
    RECT expected;   // in store coordinates; empty when nothing shows
  } cases[] = {
      {"a small rectangle", {5, 6, 15, 12}, {5, 6, 15, 12}},
      {"cut by the store's edge", {100, 70, 200, 200}, {100, 70, 120, 80}},
      {"wholly outside", {200, 200, 300, 300}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HDC dc = GetDC(frame);
    HBRUSH b = CreateSolidBrush(kBlack);
    FillRect(dc, &c.fill, b);
    DeleteObject(b);
    ReleaseDC(frame, dc);
    auto [n, box] = drawnIn(frame);
    EXPECT_EQ(box.left, c.expected.left);
    EXPECT_EQ(box.top, c.expected.top);
    EXPECT_EQ(box.right, c.expected.right);
    EXPECT_EQ(box.bottom, c.expected.bottom);
    EXPECT_EQ(drawnIn(frame).first, 0u);  // taken once
    EXPECT_EQ(drawnIn(other).first, 0u);
  }
  // A fill of the whole frame leaves out its child, which is not drawn on.
  HDC dc = GetDC(frame);
  fill(dc, kBlack);
  ReleaseDC(frame, dc);
  std::vector<RECT> parts = gdi::takeWindowDrawn(frame);
  int64_t area = 0;
  for (const RECT& r : parts) area += int64_t{r.right - r.left} * (r.bottom - r.top);
  EXPECT_EQ(area, 120 * 80 - 40 * 30);
  (void)child;
}
