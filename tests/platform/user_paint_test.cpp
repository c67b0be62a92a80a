/*
 * Tests update areas, paint messages and the DC hooks of the window layer. A typical test makes a
 * pop-up frame, often with a child, drains the messages that creation caused, clears the log, then
 * invalidates, moves or shows something. It then looks at the update rectangle left over or at the
 * messages the logging window procedure recorded. An update area is expected to be one rectangle,
 * so several areas merge into their bounding box. The log and the hooks are shared state, which is
 * why the order of drain, clear and action matters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/src/user_gdi_hooks.h"
#include "platform/win/gdi.h"
#include "tests/platform/user_testing.h"

using usertest::logged;
using usertest::messagesOf;

// Found by argument lookup, so they live beside RECT.
inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Lets a failed comparison print the coordinates instead of raw bytes.
inline std::ostream& operator<<(std::ostream& os, const RECT& r) {
  return os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace {

// Offers two window classes: PaintWnd has no background brush and BrushWnd has one, so a test can
// choose whether the default erase handling has anything to fill with.
class PaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    usertest::registerLogging("PaintWnd");
    WNDCLASSA wc;
    wc.lpfnWndProc = usertest::loggingProc;
    // A class brush may be given as a system colour index plus one; the extra one keeps index 0
    // apart from "no brush".
    wc.hbrBackground = HBRUSH(static_cast<uint32_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = "BrushWnd";
    RegisterClassA(&wc);
  }
  void TearDown() override {
    // A class cannot be unregistered while windows of it exist, so the windows go first.
    for (HWND h : made_) DestroyWindow(h);
    usertest::drain();
    UnregisterClassA("PaintWnd", HINSTANCE{});
    UnregisterClassA("BrushWnd", HINSTANCE{});
    platform::user::windowDcHook = nullptr;
    platform::user::releaseDcHook = nullptr;
  }
  // Only windows without WS_CHILD are kept in made_, because destroying a top-level window takes
  // its children along. A test that destroys its frame itself has to clear made_, or TearDown
  // would be handed a stale handle.
  HWND make(const char* cls, DWORD style, HWND parent, int x, int y, int cx, int cy) {
    HWND h = CreateWindowExA(0, cls, "", style, x, y, cx, cy, parent, HMENU{}, HINSTANCE{}, nullptr);
    if (!(style & WS_CHILD)) made_.push_back(h);
    return h;
  }
  // A borderless visible frame with one visible child at (20,20)-(70,60).
  void frameWithChild(DWORD frameStyle) {
    frame_ = make("PaintWnd", WS_POPUP | WS_VISIBLE | frameStyle, HWND{}, 100, 100, 200, 100);
    child_ = make("PaintWnd", WS_CHILD | WS_VISIBLE, frame_, 20, 20, 50, 40);
    // Drops the messages and paints caused by creation, so that what a test sees afterwards comes
    // from its own calls.
    usertest::drain();
    logged().clear();
  }
  usertest::Recorder recorder_;
  std::vector<HWND> made_;
  HWND frame_, child_;
};

TEST_F(PaintTest, InvalidatingAParentReachesItsChildrenUnlessItClipsThem) {
  struct Case {
    const char* name;
    DWORD frameStyle;
    RECT area;  // in the frame's client coordinates; empty: whole client
    bool childInvalid;
    RECT childUpdate;
  };
  // The child's area is the overlap moved to its own origin. In the third row (0,0)-(30,30) meets
  // the child in (20,20)-(30,30), and taking off its position (20,20) gives (0,0)-(10,10).
  const Case cases[] = {
      {"whole, no clipping", 0, {}, true, {0, 0, 50, 40}},
      {"whole, WS_CLIPCHILDREN", WS_CLIPCHILDREN, {}, false, {}},
      {"overlapping part", 0, {0, 0, 30, 30}, true, {0, 0, 10, 10}},
      {"beside the child", 0, {100, 0, 200, 100}, false, {}},
  };
  for (const Case& c : cases) {
    frameWithChild(c.frameStyle);
    // A right edge of 0 marks the rows with an empty area, for which a null rectangle asks for the
    // whole client area.
    bool whole = c.area.right == 0;
    InvalidateRect(frame_, whole ? nullptr : &c.area, TRUE);
    RECT r;
    EXPECT_TRUE(GetUpdateRect(frame_, &r, FALSE)) << c.name;
    EXPECT_EQ(GetUpdateRect(child_, &r, FALSE) != 0, c.childInvalid) << c.name;
    // r still held the frame's area before the last call, so the rows without a child update also
    // check that GetUpdateRect empties the rectangle when there is nothing to report.
    EXPECT_EQ(r, c.childUpdate) << c.name;
    DestroyWindow(frame_);
    made_.clear();
  }
}

TEST_F(PaintTest, ShowingAHiddenParentPaintsTheChildrenItClips) {
  // Made without WS_VISIBLE, so the child is not on screen either, although it has the style
  // itself.
  frame_ = make("PaintWnd", WS_POPUP | WS_CLIPCHILDREN, HWND{}, 100, 100, 200, 100);
  child_ = make("BrushWnd", WS_CHILD | WS_VISIBLE, frame_, 20, 20, 50, 40);
  usertest::drain();
  logged().clear();
  ShowWindow(frame_, SW_SHOW);
  UpdateWindow(frame_);
  // The erase is sent while WM_PAINT is being handled, hence this order in the log.
  EXPECT_EQ(messagesOf(child_, {WM_PAINT, WM_ERASEBKGND}), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
}

TEST_F(PaintTest, PaintMessagesComeParentsFirstAndAfterPostedAndInput) {
  frameWithChild(0);
  InvalidateRect(frame_, nullptr, FALSE);
  // Posted after the invalidation but expected before it, as a paint message is produced only when
  // nothing posted is waiting.
  PostMessageA(child_, WM_USER, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER);
  ASSERT_TRUE(PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
  EXPECT_EQ(m.hwnd, frame_);
  // WM_PAINT stays until the window is painted.
  ASSERT_TRUE(PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, frame_);
  DispatchMessageA(&m);  // DefWindowProcA paints
  ASSERT_TRUE(PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
  EXPECT_EQ(m.hwnd, child_);
  DispatchMessageA(&m);
  EXPECT_FALSE(PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE));
}

TEST_F(PaintTest, BeginPaintErasesWhenAskedReportsTheAreaAndValidates) {
  struct Case {
    const char* cls;
    BOOL erase;
    bool erased;  // WM_ERASEBKGND sent
    BOOL fErase;  // left for the painter to do
  };
  const Case cases[] = {
      {"PaintWnd", TRUE, true, TRUE},   // no class brush: nothing was erased
      {"BrushWnd", TRUE, true, FALSE},  // the class brush erased it
      {"BrushWnd", FALSE, false, FALSE},
  };
  for (const Case& c : cases) {
    HWND h = make(c.cls, WS_POPUP | WS_VISIBLE, HWND{}, 0, 0, 300, 200);
    usertest::drain();
    logged().clear();
    RECT a{10, 10, 20, 20}, b{50, 40, 60, 45};
    // The two areas merge into their bounding box: left 10, top 10, right 60, bottom 45. The
    // second call asks for no erase, but it must not cancel the request made by the first.
    InvalidateRect(h, &a, c.erase);
    InvalidateRect(h, &b, FALSE);
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    EXPECT_EQ(messagesOf(h, {WM_ERASEBKGND}).size(), c.erased ? 1u : 0u) << c.cls;
    EXPECT_EQ(ps.fErase, c.fErase) << c.cls;
    EXPECT_EQ(ps.rcPaint, (RECT{10, 10, 60, 45})) << c.cls;
    // With a null rectangle the call only tells whether an area is left. It is made before
    // EndPaint because BeginPaint is what validates the window.
    EXPECT_FALSE(GetUpdateRect(h, nullptr, FALSE)) << c.cls;
    EndPaint(h, &ps);
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, h, WM_PAINT, WM_PAINT, PM_NOREMOVE)) << c.cls;
    DestroyWindow(h);
    made_.clear();
  }
}

TEST_F(PaintTest, AreasAreClippedToTheClientAndHiddenWindowsGetNoPaint) {
  HWND h = make("PaintWnd", WS_POPUP | WS_VISIBLE, HWND{}, 0, 0, 100, 80);
  usertest::drain();
  RECT outside{-50, -50, 30, 500};
  InvalidateRect(h, &outside, FALSE);
  RECT r;
  GetUpdateRect(h, &r, FALSE);
  // The client area is 100 x 80, so the left and top of -50 become 0 and the bottom of 500 becomes
  // 80, while the right edge of 30 lies inside and stays.
  EXPECT_EQ(r, (RECT{0, 0, 30, 80}));
  // Without this the next check would find the earlier area and not the result of the rectangle
  // beyond the client.
  ValidateRect(h, nullptr);
  RECT beyond{200, 200, 300, 300};
  InvalidateRect(h, &beyond, FALSE);
  EXPECT_FALSE(GetUpdateRect(h, &r, FALSE));

  ShowWindow(h, SW_HIDE);
  InvalidateRect(h, nullptr, TRUE);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, HWND{}, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST_F(PaintTest, ValidatingABandShrinksTheArea) {
  HWND h = make("PaintWnd", WS_POPUP | WS_VISIBLE, HWND{}, 0, 0, 100, 100);
  usertest::drain();
  RECT all{0, 0, 100, 100};
  InvalidateRect(h, &all, FALSE);
  // This band spans the full width at one edge, so what remains is still a single rectangle and
  // the area can shrink to (0,30)-(100,100).
  RECT top{0, 0, 100, 30};
  ValidateRect(h, &top);
  RECT r;
  GetUpdateRect(h, &r, FALSE);
  EXPECT_EQ(r, (RECT{0, 30, 100, 100}));
  RECT middle{40, 40, 60, 60};  // a hole cannot be kept in one rectangle
  ValidateRect(h, &middle);
  GetUpdateRect(h, &r, FALSE);
  EXPECT_EQ(r, (RECT{0, 30, 100, 100}));
  RECT rest{0, 30, 100, 100};
  ValidateRect(h, &rest);
  EXPECT_FALSE(GetUpdateRect(h, &r, FALSE));
}

TEST_F(PaintTest, InvalidatingARegionMarksItsBoundingBox) {
  HWND h = make("PaintWnd", WS_POPUP | WS_VISIBLE, HWND{}, 0, 0, 100, 100);
  usertest::drain();
  HRGN band = CreateRectRgn(10, 20, 30, 40);
  HRGN other = CreateRectRgn(50, 20, 60, 25);
  // Afterwards band holds both pieces. Their bounding box is x 10 to 60 and y 20 to 40, so the gap
  // between x 30 and 50 is marked as well.
  CombineRgn(band, band, other, RGN_OR);
  InvalidateRgn(h, band, FALSE);
  RECT r;
  ASSERT_TRUE(GetUpdateRect(h, &r, FALSE));
  EXPECT_EQ(r, (RECT{10, 20, 60, 40}));
  // InvalidateRgn does not take over the region, so the caller still has to delete it.
  DeleteObject(band);
  DeleteObject(other);
}

TEST_F(PaintTest, UpdateWindowPaintsAtOnceAndNeverLoopsOnAnUnpaintedWindow) {
  frameWithChild(0);
  // A handler that skips BeginPaint leaves its area invalid. UpdateWindow must still send each
  // window just one WM_PAINT, and none may be pending afterwards.
  usertest::override() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    *r = 0;
    return m == WM_PAINT;  // takes WM_PAINT without painting
  };
  InvalidateRect(frame_, nullptr, FALSE);
  ASSERT_TRUE(UpdateWindow(frame_));
  EXPECT_EQ(messagesOf(frame_, {WM_PAINT}).size(), 1u);
  EXPECT_EQ(messagesOf(child_, {WM_PAINT}).size(), 1u);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, HWND{}, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST_F(PaintTest, UpdateWindowPaintsOnlyItsOwnTreeParentsFirst) {
  frameWithChild(0);
  HWND grand = make("PaintWnd", WS_CHILD | WS_VISIBLE, child_, 2, 2, 10, 10);
  HWND second = make("PaintWnd", WS_CHILD | WS_VISIBLE, frame_, 100, 20, 50, 40);
  HWND other = make("PaintWnd", WS_POPUP | WS_VISIBLE, HWND{}, 400, 100, 50, 50);
  HWND otherChild = make("PaintWnd", WS_CHILD | WS_VISIBLE, other, 0, 0, 10, 10);
  usertest::drain();
  auto invalidateAll = [&] {
    for (HWND h : {frame_, child_, grand, second, other, otherChild}) InvalidateRect(h, nullptr, FALSE);
    logged().clear();
  };
  invalidateAll();
  ASSERT_TRUE(UpdateWindow(child_));
  std::vector<HWND> painted;
  for (const usertest::Logged& l : logged())
    if (l.msg == WM_PAINT) painted.push_back(l.hwnd);
  EXPECT_EQ(painted, (std::vector<HWND>{child_, grand}));
  RECT r;
  // Everything outside the tree of child_ keeps its update area, and that includes its parent.
  for (HWND h : {frame_, second, other, otherChild}) EXPECT_TRUE(GetUpdateRect(h, &r, FALSE));
  invalidateAll();
  ASSERT_TRUE(UpdateWindow(frame_));
  painted.clear();
  for (const usertest::Logged& l : logged())
    if (l.msg == WM_PAINT) painted.push_back(l.hwnd);
  // Children in Z order: the one made last sits on top and comes first.
  std::vector<HWND> expected{frame_};
  // The siblings' order is asked from the window layer rather than written out. The grandchild
  // belongs right after child_, because a whole subtree is painted before the next sibling.
  HWND z = GetWindow(frame_, GW_CHILD);
  for (; z; z = GetWindow(z, GW_HWNDNEXT)) {
    expected.push_back(z);
    if (z == child_) expected.push_back(grand);
  }
  EXPECT_EQ(painted, expected);
  EXPECT_TRUE(GetUpdateRect(other, &r, FALSE));
}

// Holds the arguments of one windowDcHook call. The clip is copied, since the pointer is only
// known to be good during the call; without a clip it is an empty rectangle and hasClip is false.
struct DcCall {
  HWND hwnd;
  RECT clip;
  bool hasClip, whole, paint;
};
// The hook lambdas capture nothing, so they reach their records through functions such as this
// one.
std::vector<DcCall>& dcCalls() {
  static std::vector<DcCall> c;
  return c;
}
std::vector<HDC>& released() {
  static std::vector<HDC> r;
  return r;
}

TEST_F(PaintTest, WindowDcsComeFromTheGdiHookWithThePaintClip) {
  dcCalls().clear();
  released().clear();
  // Returns a fixed handle, so the test can follow it from BeginPaint to the release hook.
  platform::user::windowDcHook = [](HWND h, const RECT* clip, bool whole, bool paint) {
    dcCalls().push_back(DcCall{h, clip ? *clip : RECT{}, clip != nullptr, whole, paint});
    return HDC{0x0A000001u};
  };
  platform::user::releaseDcHook = [](HWND, HDC dc) {
    released().push_back(dc);
    return 1;
  };
  HWND h = make("PaintWnd", WS_POPUP | WS_VISIBLE, HWND{}, 100, 200, 300, 200);
  usertest::drain();
  dcCalls().clear();
  released().clear();  // activation painted the frame
  RECT a{10, 20, 30, 40};
  InvalidateRect(h, &a, FALSE);
  PAINTSTRUCT ps;
  EXPECT_EQ(BeginPaint(h, &ps), HDC{0x0A000001u});
  ASSERT_EQ(dcCalls().size(), 1u);
  EXPECT_TRUE(dcCalls()[0].paint);
  EXPECT_TRUE(dcCalls()[0].hasClip);
  // The window stands at (100,200), so the client area (10,20)-(30,40) becomes
  // (110,220)-(130,240).
  EXPECT_EQ(dcCalls()[0].clip, (RECT{110, 220, 130, 240}));  // screen coordinates
  EndPaint(h, &ps);
  EXPECT_EQ(released(), (std::vector<HDC>{HDC{0x0A000001u}}));

  // The erase DC is cut to the same area: the background outside it stays.
  dcCalls().clear();
  InvalidateRect(h, &a, TRUE);
  EXPECT_TRUE(BeginPaint(h, &ps));
  // One DC is taken for the erase and one for the painting itself.
  ASSERT_EQ(dcCalls().size(), 2u);
  for (const DcCall& c : dcCalls()) {
    EXPECT_TRUE(c.hasClip);
    EXPECT_EQ(c.clip, (RECT{110, 220, 130, 240}));
  }
  EndPaint(h, &ps);

  // A window DC also covers the frame and caption, which the hook is told through whole.
  EXPECT_TRUE(GetWindowDC(h));
  EXPECT_TRUE(dcCalls().back().whole);
  EXPECT_EQ(ReleaseDC(h, HDC{0x0A000001u}), 1);
}

TEST_F(PaintTest, VisibleRectanglesHonourClipChildrenAndClipSiblings) {
  // Adding up the pieces gives the visible area only if they do not overlap, so an overlap shows
  // up as a total that is too large.
  auto area = [](const std::vector<RECT>& rects) {
    long a = 0;
    for (const RECT& r : rects) a += (r.right - r.left) * (r.bottom - r.top);
    return a;
  };
  // Each child covers 40 x 40, or 1600. When the frame clips both, the 20 x 20 overlap would be
  // taken off twice, so 400 is added back: 10000 - 1600 - 1600 + 400 = 7200.
  struct Case {
    const char* name;
    DWORD frameStyle;
    DWORD lowerStyle;
    long frameArea;
    long lowerArea;
  };
  // The frame (0,0)-(100,100) holds two overlapping children: "upper" at
  // (10,10)-(50,50) above "lower" at (30,30)-(70,70), overlapping by 20 x 20.
  const Case cases[] = {
      {"no clipping", 0, 0, 10000, 1600},
      {"frame clips children", WS_CLIPCHILDREN, 0, 10000 - 1600 - 1600 + 400, 1600},
      {"lower clips siblings", 0, WS_CLIPSIBLINGS, 10000, 1600 - 400},
  };
  for (const Case& c : cases) {
    HWND frame = make("PaintWnd", WS_POPUP | WS_VISIBLE | c.frameStyle, HWND{}, 0, 0, 100, 100);
    HWND upper = make("PaintWnd", WS_CHILD | WS_VISIBLE, frame, 10, 10, 40, 40);
    HWND lower = make("PaintWnd", WS_CHILD | WS_VISIBLE | c.lowerStyle, frame, 30, 30, 40, 40);
    // The expected areas hold only if the child made first is on top, so that is settled before
    // anything is measured.
    ASSERT_EQ(GetWindow(frame, GW_CHILD), upper);
    HWND top{};
    EXPECT_EQ(area(platform::user::visibleRects(frame, false, &top)), c.frameArea) << c.name;
    EXPECT_EQ(top, frame) << c.name;
    std::vector<RECT> lowerRects = platform::user::visibleRects(lower, false, &top);
    EXPECT_EQ(area(lowerRects), c.lowerArea) << c.name;
    for (const RECT& r : lowerRects) {
      EXPECT_GE(r.left, 30) << c.name;
      EXPECT_LE(r.right, 70) << c.name;
    }
    // The lower child keeps its own WS_VISIBLE style, but a hidden ancestor leaves it no visible
    // area.
    ShowWindow(frame, SW_HIDE);
    EXPECT_TRUE(platform::user::visibleRects(lower, false, &top).empty()) << c.name;
    DestroyWindow(frame);
    made_.clear();
  }
}

}  // namespace

namespace {

TEST_F(PaintTest, RedrawOffHoldsPaintingBackUntilItIsOn) {
  HWND h = make("PaintWnd", WS_POPUP | WS_VISIBLE, HWND{}, 0, 0, 100, 100);
  usertest::drain();
  SendMessageA(h, WM_SETREDRAW, FALSE, 0);
  InvalidateRect(h, nullptr, TRUE);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, HWND{}, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  EXPECT_TRUE(GetUpdateRect(h, nullptr, FALSE));  // the area is still kept
  // Nothing is invalidated again here, so the paint message that follows comes from the area kept
  // while redraw was off.
  SendMessageA(h, WM_SETREDRAW, TRUE, 0);
  ASSERT_TRUE(PeekMessageA(&m, HWND{}, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  EXPECT_EQ(m.hwnd, h);
}

}  // namespace

namespace {

std::vector<HWND>& destroyed() {
  static std::vector<HWND> d;
  return d;
}

TEST_F(PaintTest, GdiHearsOfEachWindowBeforeItsHandleGoesStale) {
  destroyed().clear();
  platform::user::windowDestroyedHook = [](HWND h) {
    EXPECT_TRUE(IsWindow(h));  // still usable for freeing what belongs to it
    destroyed().push_back(h);
  };
  HWND frame = make("PaintWnd", WS_POPUP, HWND{}, 0, 0, 10, 10);
  HWND child = make("PaintWnd", WS_CHILD, frame, 0, 0, 5, 5);
  DestroyWindow(frame);
  made_.clear();
  // TearDown does not reset this hook, so the test has to do it before any other window is
  // destroyed.
  platform::user::windowDestroyedHook = nullptr;
  // The child is reported before its parent, even though only the parent was passed to
  // DestroyWindow.
  EXPECT_EQ(destroyed(), (std::vector<HWND>{child, frame}));
}

}  // namespace

namespace {

TEST_F(PaintTest, MovingAChildRepaintsItAndWhatItUncovered) {
  // In both rows the frame must repaint the child's whole old rectangle, not only the strip it
  // uncovered. A moved child repaints completely, while one grown in place from 50 to 60 wide
  // repaints only the new strip, x 50 to 60.
  struct Case {
    const char* name;
    int x, y, cx, cy;
    RECT child;   // its update area afterwards, empty: none
    RECT parent;  // the frame's update area afterwards
  };
  // The child stands at (20,20)-(70,60) in a frame that clips its children.
  const Case cases[] = {
      {"moved", 30, 20, 50, 40, {0, 0, 50, 40}, {20, 20, 70, 60}},
      {"grown in place", 20, 20, 60, 40, {50, 0, 60, 40}, {20, 20, 70, 60}},
  };
  for (const Case& c : cases) {
    frameWithChild(WS_CLIPCHILDREN);
    MoveWindow(child_, c.x, c.y, c.cx, c.cy, TRUE);
    RECT r;
    GetUpdateRect(child_, &r, FALSE);
    EXPECT_EQ(r, c.child) << c.name;
    GetUpdateRect(frame_, &r, FALSE);
    EXPECT_EQ(r, c.parent) << c.name;
    DestroyWindow(frame_);
    made_.clear();
  }
}

}  // namespace
