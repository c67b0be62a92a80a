// Scroll bars: codes from arrows, page areas, the thumb and keys, the
// repeat timer, window bars telling their own window, the values kept by
// Set/GetScroll*, and handles that are not scroll bars.
#include <gtest/gtest.h>

#include <utility>

#include "controls_test_util.h"
#include "platform/src/gdi_entry.h"
#include "platform/src/surface.h"

namespace {

using usertest::logged;
using Code = std::pair<WORD, WORD>;  // scroll code, the high word

// Picks the scroll messages out of the shared log by receiver, message and sender. A control sends
// its own handle in lParam and a window's own bar sends 0, so this argument tells the two apart.
// Codes keep their order, with the position in the second half of each pair.
std::vector<Code> scrolls(HWND to, LPARAM from, UINT msg = WM_VSCROLL) {
  std::vector<Code> out;
  for (const auto& l : logged())
    if (l.hwnd == to && l.msg == msg && l.lParam == from)
      out.emplace_back(LOWORD(static_cast<DWORD>(l.wParam)), HIWORD(static_cast<DWORD>(l.wParam)));
  return out;
}

// Provides one vertical scroll bar at a known position. Tests click or drag it at computed pixels
// and compare the codes the parent received. The bar reports and does not move by itself, so its
// position stays at 50 unless a test sets it.
class ScrollBars : public ctltest::Parent {
 protected:
  // The parent fixture goes first, since the bar is its child. The thumb's place follows from the
  // numbers: 200 less two arrows leaves 168, less the thumb 152 to travel, and 50 of 100 is 76.
  void SetUp() override {
    ctltest::Parent::SetUp();
    // Arrows 16 long, a 168-pixel track; at position 50 of 0..100 the
    // 16-pixel thumb starts 76 pixels into the track.
    bar = make("scrollbar", nullptr, SBS_VERT | WS_TABSTOP, 10, 10, 16, 200);
    ASSERT_TRUE(bar);
    // Started at -1 so that the 0 checked below must have been written by the call.
    int lo = -1, hi = -1;
    ASSERT_TRUE(GetScrollRange(bar, SB_CTL, &lo, &hi));
    EXPECT_EQ(hi, 0);  // a control's range starts empty
    SetScrollRange(bar, SB_CTL, 0, 100, FALSE);
    SetScrollPos(bar, SB_CTL, 50, TRUE);
    usertest::pump();
    logged().clear();
  }
  std::vector<Code> codes() { return scrolls(parent, static_cast<LPARAM>(bar.v)); }
  HWND bar;
};

TEST_F(ScrollBars, ClickCodesTable) {
  struct Case {
    const char* name;
    int y;
    WORD code;
  };
  // Seen from the bar's top the thumb covers 92 to 108, so 46 falls in the page area above it and
  // 136 in the one below.
  const Case cases[] = {
      {"up arrow", 5, SB_LINEUP},
      {"down arrow", 195, SB_LINEDOWN},
      {"page above the thumb", 16 + 30, SB_PAGEUP},
      {"page below the thumb", 16 + 120, SB_PAGEDOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logged().clear();
    // The bar lies at 10, 10 in the parent and is 16 wide, so x is its middle and y is shifted by
    // 10.
    ctltest::queueAt(parent, "click left", 10 + 8, 10 + c.y);
    usertest::pump();
    EXPECT_EQ(codes(), (std::vector<Code>{{c.code, 0}, {SB_ENDSCROLL, 0}}));
  }
  EXPECT_EQ(GetFocus(), bar);
  // Nobody answered the codes with SetScrollPos, so the position still stands. The table depends
  // on this: had the thumb moved, the later points would hit other parts.
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 50);
}

TEST_F(ScrollBars, ArrowsRepeatWhileHeldOverThem) {
  ctltest::queueAt(parent, "down left", 18, 15);
  // Held for 410 and then 60, the arrow gives three codes: one for the press and two from the
  // repeat timer. The waits are tuned to that timer, so a change of its delays has to be matched
  // here.
  platform::testing::queueInput("wait 410\nwait 60");
  ctltest::queueAt(parent, "wait 200", 18, 100);  // off the arrow: no more repeats
  ctltest::queueAt(parent, "up left", 18, 100);
  usertest::pump();
  EXPECT_EQ(codes(), (std::vector<Code>{{SB_LINEUP, 0}, {SB_LINEUP, 0}, {SB_LINEUP, 0}, {SB_ENDSCROLL, 0}}));
}

TEST_F(ScrollBars, ThumbDragTracksWithoutMovingThePosition) {
  // The middle of the thumb in the parent's coordinates: the bar's top, the arrow, 76 pixels of
  // track and half the thumb, together 110.
  int thumbY = 10 + 16 + 76 + 8;
  ctltest::queueAt(parent, "down left", 18, thumbY);
  // 38 of the 152 pixels of travel are a quarter of the range, so the tracked position is 50 + 25
  // = 75.
  ctltest::queueAt(parent, "wait 1", 18, thumbY + 38);   // half-way to the end
  ctltest::queueAt(parent, "wait 1", 18, thumbY + 500);  // past it: the last position
  ctltest::queueAt(parent, "up left", 18, thumbY + 500);
  usertest::pump();
  // Tracking reports positions without storing them. The release sends the final one as
  // SB_THUMBPOSITION, and SB_ENDSCROLL closes the series.
  EXPECT_EQ(codes(), (std::vector<Code>{
                         {SB_THUMBTRACK, 75}, {SB_THUMBTRACK, 100}, {SB_THUMBPOSITION, 100}, {SB_ENDSCROLL, 0}}));
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 50);
  SCROLLINFO info;
  info.fMask = SIF_TRACKPOS;
  ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &info));
  // After the drag the tracking position falls back to the stored one.
  EXPECT_EQ(info.nTrackPos, 50);
}

TEST_F(ScrollBars, KeysOnTheFocusedControl) {
  SetFocus(bar);
  const std::pair<const char*, WORD> keys[] = {
      {"up", SB_LINEUP}, {"down", SB_LINEDOWN}, {"pageup", SB_PAGEUP}, {"pagedown", SB_PAGEDOWN},
      {"home", SB_TOP},  {"end", SB_BOTTOM}};
  for (const auto& [key, code] : keys) {
    SCOPED_TRACE(key);
    logged().clear();
    platform::testing::queueInput(std::string("key ") + key);
    usertest::pump();
    EXPECT_EQ(codes(), (std::vector<Code>{{code, 0}, {SB_ENDSCROLL, 0}}));
  }
  EXPECT_EQ(SendMessageA(bar, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
}

TEST_F(ScrollBars, ValuesKeptAndClamped) {
  // SetScrollPos returns the previous position, not the new one; 500 is cut to the end of the
  // range.
  EXPECT_EQ(SetScrollPos(bar, SB_CTL, 500, TRUE), 50);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 100);
  SCROLLINFO set;
  set.fMask = SIF_RANGE | SIF_PAGE;
  set.nMin = 0;
  set.nMax = 99;
  set.nPage = 10;
  // SetScrollInfo returns the position now in force. The last one is 99 - 10 + 1 = 90, so the 100
  // stored before is pulled back although the call sets no position.
  EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &set, TRUE), 90);  // the page's end meets the range's end
  SCROLLINFO got;
  got.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &got));
  EXPECT_EQ(got.nMin, 0);
  EXPECT_EQ(got.nMax, 99);
  EXPECT_EQ(got.nPage, 10u);
  EXPECT_EQ(got.nPos, 90);
  int lo = -1, hi = -1;
  EXPECT_TRUE(SetScrollRange(bar, SB_CTL, -20, 20, FALSE));
  EXPECT_TRUE(GetScrollRange(bar, SB_CTL, &lo, &hi));
  EXPECT_EQ(lo, -20);
  EXPECT_EQ(hi, 20);
  // The page of 10 outlives the new range, so the last position is 20 - 10 + 1 = 11 and the 90 is
  // cut to it.
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 11);
  got.fMask = 0;
  EXPECT_FALSE(GetScrollInfo(bar, SB_CTL, &got));
  // A size that fits no form of the structure is refused, even with a proper mask.
  got.cbSize = 12;
  got.fMask = SIF_ALL;
  EXPECT_FALSE(GetScrollInfo(bar, SB_CTL, &got));
}

TEST_F(ScrollBars, WindowBarsTellTheirWindow) {
  // Static, so the window class is registered once even if the test is repeated in the same
  // process.
  static bool registered = usertest::registerLogging("CtlTestScrolled") != 0;
  ASSERT_TRUE(registered);
  HWND w = CreateWindowExA(0, "CtlTestScrolled", nullptr, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 100, 20,
                           200, 150, parent, HMENU(5), HINSTANCE{}, nullptr);
  ASSERT_TRUE(w);
  SetScrollRange(w, SB_VERT, 0, 10, TRUE);
  SetScrollPos(w, SB_VERT, 5, TRUE);
  usertest::pump();
  logged().clear();
  // The vertical bar is the 16 pixels right of the client area: 184..200.
  ctltest::queueAt(parent, "click left", 100 + 190, 20 + 4);
  // The horizontal bar takes the lowest 16 of 150 pixels, so y 140 lies in it and x 5 on its left
  // arrow.
  ctltest::queueAt(parent, "click left", 100 + 5, 20 + 140);
  usertest::pump();
  EXPECT_EQ(scrolls(w, 0), (std::vector<Code>{{SB_LINEUP, 0}, {SB_ENDSCROLL, 0}}));
  EXPECT_EQ(scrolls(w, 0, WM_HSCROLL), (std::vector<Code>{{SB_LINELEFT, 0}, {SB_ENDSCROLL, 0}}));
  // The bar belongs to the window itself, so the window's parent must not hear of it.
  EXPECT_TRUE(scrolls(parent, static_cast<LPARAM>(w.v)).empty());
  // An empty range hides a window bar, a range shows it again.
  RECT before, after;
  GetClientRect(w, &before);
  EXPECT_TRUE(SetScrollRange(w, SB_VERT, 0, 0, TRUE));
  EXPECT_EQ(GetWindowLongPtrA(w, GWL_STYLE) & WS_VSCROLL, 0);
  GetClientRect(w, &after);
  // Hiding the bar gives its 16 pixels back to the client area, so code that lays out by the
  // client width sees it change.
  EXPECT_EQ(after.right, before.right + 16);
  SetScrollRange(w, SB_VERT, 0, 5, TRUE);
  EXPECT_NE(GetWindowLongPtrA(w, GWL_STYLE) & WS_VSCROLL, 0);
  DestroyWindow(w);
}

TEST_F(ScrollBars, ParentBrushFillsTheTrack) {
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  usertest::override() = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_CTLCOLORSCROLLBAR) return false;
    *r = static_cast<LRESULT>(green.v);
    return true;
  };
  InvalidateRect(bar, nullptr, TRUE);
  usertest::pump();
  // 20 pixels below the upper arrow is bare track, since the thumb begins 76 pixels down.
  EXPECT_EQ(pixel(bar, 8, 16 + 20), RGB(0, 255, 0));
  usertest::override() = nullptr;
  // The bar is destroyed before the brush it was given, so no later paint can use a deleted
  // object.
  DestroyWindow(bar);
  DeleteObject(green);
}

// A change of position repaints only the thumb's old and new places: the
// pixels must be those of the whole bar painted afresh.
TEST_F(ScrollBars, AMovedThumbLooksLikeTheWholeBarRepainted) {
  static bool registered = usertest::registerLogging("CtlTestThumb") != 0;
  ASSERT_TRUE(registered);
  HWND window = CreateWindowExA(0, "CtlTestThumb", nullptr, WS_CHILD | WS_VISIBLE | WS_VSCROLL, 100, 20, 120, 150,
                                parent, HMENU(6), HINSTANCE{}, nullptr);
  HWND horz = make("scrollbar", nullptr, SBS_HORZ, 100, 200, 200, 16, 101);
  ASSERT_TRUE(window && horz);
  // Copies the parent's pixels after pending paints have run. Without a surface the copy is empty,
  // and the loop checks for that, since empty copies would compare equal.
  auto store = [&] {
    usertest::pump();
    const platform::gdi::Surface* s = platform::gdi::windowStore(parent);
    return s ? std::vector<uint32_t>(s->pixels, s->pixels + s->stride * s->height) : std::vector<uint32_t>{};
  };
  struct Case {
    const char* name;
    HWND h;
    int bar;
    int from, to;
    // The cases cover both directions and both calls. From 50 to 53 the thumb moves fewer pixels
    // than its own length, so the old and new places overlap and neither repaint may damage the
    // other.
    bool info;  // SetScrollInfo with SIF_POS instead of SetScrollPos
  } const cases[] = {
      {"control, a jump down", bar, SB_CTL, 10, 90, false},
      {"control, overlapping places", bar, SB_CTL, 50, 53, false},
      {"control, back up by info", bar, SB_CTL, 90, 5, true},
      {"horizontal control", horz, SB_CTL, 0, 100, false},
      {"window bar, down", window, SB_VERT, 20, 70, false},
      {"window bar, up by info", window, SB_VERT, 70, 60, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetScrollRange(c.h, c.bar, 0, 100, TRUE);
    SetScrollPos(c.h, c.bar, c.from, TRUE);
    // Setting the range again draws the whole bar at the starting position, so the first picture
    // doesn't depend on the partial repaint under test.
    SetScrollRange(c.h, c.bar, 0, 100, TRUE);
    const std::vector<uint32_t> before = store();
    if (c.info) {
      SCROLLINFO info{};
      info.cbSize = sizeof info;
      info.fMask = SIF_POS;
      info.nPos = c.to;
      SetScrollInfo(c.h, c.bar, &info, TRUE);
    } else {
      SetScrollPos(c.h, c.bar, c.to, TRUE);
    }
    const std::vector<uint32_t> moved = store();
    SetScrollRange(c.h, c.bar, 0, 100, TRUE);  // the whole bar
    const std::vector<uint32_t> whole = store();
    ASSERT_FALSE(whole.empty());
    // Without this check, a thumb that did not move would pass the comparison that follows.
    EXPECT_NE(before, whole) << "the thumb moved";
    EXPECT_EQ(moved, whole);
  }
  DestroyWindow(window);
}

TEST_F(ScrollBars, BadHandlesFailQuietly) {
  usertest::CollectFailures quiet;
  HWND stale = make("scrollbar", nullptr, SBS_HORZ, 0, 0, 50, 16);
  DestroyWindow(stale);
  HWND button = make("button", "x", BS_PUSHBUTTON, 50, 250, 40, 20);
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  int lo = 0, hi = 0;
  // A destroyed bar, a handle not given out, a null handle and a button: with SB_CTL each must
  // read as 0 or FALSE and record no failure.
  for (HWND h : {stale, HWND{0xFFFFFFFFu}, HWND{}, button}) {
    EXPECT_EQ(SetScrollPos(h, SB_CTL, 5, TRUE), 0);
    EXPECT_EQ(GetScrollPos(h, SB_CTL), 0);
    EXPECT_FALSE(GetScrollInfo(h, SB_CTL, &info));
    EXPECT_EQ(SetScrollInfo(h, SB_CTL, &info, TRUE), 0);
  }
  // Window bars are asked for on the first two handles only, as the button is a real window.
  for (HWND h : {stale, HWND{0xFFFFFFFFu}}) {
    EXPECT_EQ(SetScrollPos(h, SB_VERT, 5, TRUE), 0);
    EXPECT_FALSE(GetScrollRange(h, SB_HORZ, &lo, &hi));
    EXPECT_FALSE(SetScrollRange(h, SB_CTL, 0, 5, TRUE));
  }
  // The parent is a valid window, so it is the bar number 7 that makes this fail.
  EXPECT_FALSE(GetScrollRange(parent, 7, &lo, &hi));
  EXPECT_TRUE(usertest::failures().empty());
}

}  // namespace
