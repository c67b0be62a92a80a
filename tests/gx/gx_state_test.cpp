// The drawing state: attributes, pen cache, stacks, ports, rectangles,
// markers, bit images and scrolling.
#include <set>
#include <tuple>

#include "platform/src/gdi_entry.h"
#include "tests/platform/user_testing.h"
#include "tests/gx/gx_testing.h"

using namespace gxtest;

namespace {

// Keeps the calls in their order, since the blit and brush tests compare them as a sequence.
std::vector<gdi::CallRecord> named(const std::vector<gdi::CallRecord>& calls, const char* name) {
  std::vector<gdi::CallRecord> out;
  for (const auto& c : calls)
    if (c.name == name) out.push_back(c);
  return out;
}

// A 1-bit plus sign, 5 x 5, hot spot in the middle.
constexpr uint8_t kPlus[5] = {0x20, 0x20, 0xF8, 0x20, 0x20};

}  // namespace

TEST_F(GxTest, OnePenPerColourWidthAndDottedHoweverOftenAColourRepeats) {
  MemDc m(8, 8);
  PortOn port(m.dc);
  std::vector<gdi::CallRecord> calls;
  gdi::recordInto(m.dc, &calls);
  // The first round asks for each kind of pen once; the four rounds after it must find them again
  // and add no new handle to the set.
  for (int round = 0; round < 5; ++round) {
    for (int c = 0; c < 4; ++c) gxColor(c);
    // The colour is still 3 from the loop, so this line asks for a dotted pen in colour 3 and the
    // next one for a dotted pen in colour 2.
    gxLineStyle(1);
    gxColor(2);
    gxLineStyle(0);
    gxPenWidth(3);
    gxPenWidth(1);
    gxMode(kGxXor);
    gxMode(kGxCopy);
  }
  gdi::recordInto(m.dc, nullptr);
  std::set<uint32_t> pens;
  std::set<std::tuple<COLORREF, int, int>> kinds;
  for (const auto& c : named(calls, "SelectPen")) pens.insert(static_cast<uint32_t>(c.args[0]));
  // colours 0-3 solid width 1; colours 3 and 2 dotted; colour 2 width 3;
  // white (exclusive-or) width 1.
  EXPECT_EQ(pens.size(), 8u);
}

// gxColor swaps 0 and 7 when the table is inverted and leaves other indices alone; gxColorRaw
// never swaps. The index 0x107 counts as its low byte, 7, and so becomes 0.
TEST_F(GxTest, ColourIndicesSwapBlackAndWhiteOnAnInvertedTable) {
  gxSeams.ctabInverted = [] { return true; };
  struct Case {
    void (*set)(int32_t);
    int32_t index, expect;
  } cases[] = {{gxColor, 0, 7}, {gxColor, 7, 0}, {gxColor, 0x107, 0}, {gxColor, 3, 3},
               {gxColorRaw, 0, 0}, {gxColorRaw, 7, 7}};
  for (const Case& c : cases) {
    // No case expects 5, so a setter that does nothing cannot pass.
    gxColorRaw(5);
    c.set(c.index);
    int32_t v = -1;
    gxGetParam(0, &v);
    EXPECT_EQ(v, c.expect) << c.index;
    EXPECT_EQ(gxGetRGB(), gxSeams.colorRef(c.expect));
  }
}

TEST_F(GxTest, StateStackRestoresAttributesAndWindow) {
  MemDc m(8, 8);
  PortOn port(m.dc);
  gxColor(3);
  gxMode(kGxXor);
  gxPenWidth(4);
  gxLineStyle(2);
  gxPushState();
  gxNormal();
  // The codes 0 to 4 give colour, background index, mode, pen width and line style, in that order.
  int32_t v[5];
  for (int i = 0; i < 5; ++i) gxGetParam(i, &v[i]);
  EXPECT_EQ(std::vector<int32_t>(v, v + 5), (std::vector<int32_t>{0, 7, 0, 1, 0}));
  EXPECT_EQ(GetROP2(m.dc), R2_COPYPEN);
  gxPopState();
  for (int i = 0; i < 5; ++i) gxGetParam(i, &v[i]);
  EXPECT_EQ(std::vector<int32_t>(v, v + 5), (std::vector<int32_t>{3, 7, 2, 4, 2}));
  // Popping must also bring the device back in step; restoring the recorded mode alone would leave
  // the next line drawn in copy mode.
  EXPECT_EQ(GetROP2(m.dc), R2_XORPEN);
  HWND w;
  gxGetWindow(&w);
  EXPECT_EQ(w, kGxPortWindow);
  EXPECT_TRUE(panics().empty());
}

TEST_F(GxTest, ClipStackKeepsBoxesAndReportsOverflowAndUnderflow) {
  MemDc m(100, 100);
  PortOn port(m.dc);
  GxRect inner{10, 20, 30, 40}, box;
  gxClipPush();
  // The change made between push and pop is what the pop has to undo: the box goes back to the
  // whole 100 x 100 bitmap.
  gxSetClip(&inner);
  gxGetClipBox(&box);
  EXPECT_EQ(std::tie(box.left, box.top, box.right, box.bottom), std::make_tuple(10, 20, 30, 40));
  gxClipPop();
  gxGetClipBox(&box);
  EXPECT_EQ(std::tie(box.left, box.top, box.right, box.bottom), std::make_tuple(0, 0, 100, 100));
  // The stack holds 32 entries. The 33rd push is reported and leaves them in place, so 32 of the
  // pops below succeed and only the last one underflows. The state stack differs: its 33rd push
  // starts again at the bottom.
  for (int i = 0; i < 33; ++i) gxClipPush();
  EXPECT_EQ(panics(), (std::vector<std::string>{"[gxClipPush] clip stack overflow"}));
  for (int i = 0; i < 33; ++i) gxClipPop();
  EXPECT_EQ(panics().back(), "[gxClipPop] clip stack underflow");
  EXPECT_EQ(panics().size(), 2u);
}

// A verb that is not known must name itself in the report and leave the pixels alone, even with a
// valid rectangle.
TEST_F(GxTest, UnknownVerbsAreReportedAndDrawNothing) {
  MemDc m(10, 10);
  PortOn port(m.dc);
  GxRect r{0, 0, 10, 10};
  gxRect(9, &r);
  gxCircle(3, &r, 0);
  EXPECT_EQ(panics(), (std::vector<std::string>{"unknown verb in gxRect [9]", "unknown verb in gxCircle [3]"}));
  EXPECT_TRUE(m.notColour(kWhite).empty());
}

// No port is opened here, so there is no device context. The setters still have to record their
// values, and the drawing calls have to return without one.
TEST_F(GxTest, WithoutOutputTheSettersRecordAndNothingIsDrawn) {
  gxColor(1);
  gxMode(kGxOpaque);
  GxRect r{0, 0, 5, 5};
  gxRect(kGxRectFrame, &r);
  gxDrawMarker(POINT{3, 3}, 0, -1);
  int32_t mode;
  gxGetParam(2, &mode);
  EXPECT_EQ(mode, kGxOpaque);
  EXPECT_EQ(gxGetRGB(), gxSeams.colorRef(1));
}

TEST_F(GxTest, RectVerbsOnPixels) {
  // verb, mode, what the 2x2 box at (1, 1) then shows on a black-dotted
  // white field (the other pixels are unchanged).
  struct Case {
    int32_t verb, mode;
    COLORREF inside;
  } cases[] = {
      {kGxRectFill, kGxCopy, kWhite},    // the window colour
      {kGxRectInvert, kGxCopy, kWhite},  // black becomes white
      {kGxRectErase, kGxCopy, kWhite},
      {kGxRectFill, kGxXor, kWhite},
  };
  for (const Case& c : cases) {
    MemDc m(4, 4, kBlack);
    PortOn port(m.dc);
    gxMode(c.mode);
    // Right and bottom are exclusive: the box covers pixels 1 and 2, and (3, 3) must stay black.
    GxRect r{1, 1, 3, 3};
    gxRect(c.verb, &r);
    EXPECT_EQ(m.at(1, 1), c.inside) << c.verb;
    EXPECT_EQ(m.at(2, 2), c.inside) << c.verb;
    EXPECT_EQ(m.at(0, 0), kBlack) << c.verb;
    EXPECT_EQ(m.at(3, 3), kBlack) << c.verb;
  }
}

TEST_F(GxTest, FrameAndCircleUseTheirPens) {
  MemDc m(20, 20);
  PortOn port(m.dc);
  gxColor(1);
  GxRect r{2, 2, 12, 12};
  gxRect(kGxRectFrame, &r);
  EXPECT_EQ(m.at(2, 2), kRed);
  EXPECT_EQ(m.at(5, 5), kWhite);  // hollow
  MemDc c(20, 20);
  PortOn port2(c.dc);
  // The circle fills the box of r, so its centre is painted while the corner (2, 2) lies outside
  // the curve and stays white.
  gxCircle(kGxCirclePaint, &r, 1);  // black stock brush, no outline
  EXPECT_EQ(c.at(7, 7), kBlack);
  EXPECT_EQ(c.at(2, 2), kWhite);
}

TEST_F(GxTest, MarkersInEveryModeAndTheirEdges) {
  ASSERT_EQ(gxAddMarker(2, 2, 5, 5, kPlus), 0);
  {
    MemDc m(12, 12);
    PortOn port(m.dc);
    gxColor(1);
    // Mode -1 means the current drawing mode; the loop below relies on this when it sets the mode
    // with gxMode.
    gxDrawMarker(POINT{5, 5}, 0, -1);
    EXPECT_EQ(m.at(5, 5), kRed);
    EXPECT_EQ(m.at(3, 5), kRed);
    EXPECT_EQ(m.at(4, 4), kWhite);  // not ink: left alone
    // Five pixels across and five down share the middle one, which makes 9. The hot spot is at (2,
    // 2), so a marker drawn at (5, 5) covers 3 to 7 in both directions.
    EXPECT_EQ(m.notColour(kWhite).size(), 9u);
    EXPECT_EQ(GetTextColor(m.dc), gxSeams.colorRef(1));  // restored
  }
  for (int mode : {kGxXor, kGxOpaque, kGxErase, kGxCopy}) {
    MemDc m(12, 12, RGB(10, 200, 30));
    PortOn port(m.dc);
    auto before = m.pixels();
    gxMode(mode);
    gxDrawMarker(POINT{5, 5}, 0, -1);
    // Checked for each mode, so that the exclusive-or case cannot pass by drawing nothing twice.
    EXPECT_NE(m.pixels(), before) << mode;
    if (mode == kGxXor) {
      gxDrawMarker(POINT{5, 5}, 0, -1);
      EXPECT_EQ(m.pixels(), before);
    }
    if (mode == kGxOpaque) {
      EXPECT_EQ(m.at(4, 4), kWhite);  // background index 7
    }
  }
  MemDc m(12, 12);
  PortOn port(m.dc);
  gxDrawMarker(POINT{0, 5}, 0, kGxCopy);
  gxDrawMarker(POINT{5, 0}, 0, kGxCopy);
  // Only marker 0 was added, so index 1 is skipped without harm.
  gxDrawMarker(POINT{5, 5}, 1, kGxCopy);  // not registered
  // From here the flag turns markers off; the same call with marker 0 at (5, 5) would otherwise
  // draw.
  gxSeams.drawFlags = [] { return kGxNoMarkers; };
  gxDrawMarker(POINT{5, 5}, 0, kGxCopy);
  EXPECT_TRUE(m.notColour(kWhite).empty());
}

TEST(GxTwoColours, MarkersAndTextBlitWithDestinationXnorSource) {
  // Set before the layer is made, so that the layer sees a two-colour device from its start. The
  // setting is global and is put back at the end of the test.
  gdi::setReportTwoColours(true);
  GxLayer layer;
  ASSERT_EQ(gxAddMarker(2, 2, 5, 5, kPlus), 0);
  MemDc m(12, 12);
  PortOn port(m.dc);
  std::vector<gdi::CallRecord> calls;
  gdi::recordInto(m.dc, &calls);
  gxDrawMarker(POINT{5, 5}, 0, kGxCopy);  // light background: AND
  EXPECT_EQ(m.at(5, 5), kBlack);
  auto drawn = m.pixels();
  // MERGEPAINT ors the destination with the inverted source. Ink is 0 in the source, so ink pixels
  // turn white and the others keep their value: the marker just drawn disappears.
  gxDrawMarker(POINT{5, 5}, 0, kGxErase);  // the opposite: merge-paint
  EXPECT_TRUE(m.notColour(kWhite).empty());
  gxDrawMarker(POINT{5, 5}, 0, kGxXor);
  EXPECT_EQ(m.pixels(), drawn);
  gxDrawMarker(POINT{5, 5}, 0, kGxXor);
  EXPECT_TRUE(m.notColour(kWhite).empty());
  gdi::recordInto(m.dc, nullptr);
  std::vector<int64_t> rops;
  for (const auto& c : named(calls, "BitBlt")) rops.push_back(c.args[7]);
  // Argument 7 of a recorded BitBlt is the raster operation. The code 0x00990066 gives NOT
  // (destination XOR source): where the source is 0 the destination flips, where it is 1 it stays,
  // so a second blit undoes the first.
  EXPECT_EQ(rops, (std::vector<int64_t>{SRCAND, MERGEPAINT, 0x00990066, 0x00990066}));
  GxFont font{0, 12, 0};
  gxDrawCachedText(POINT{1, 10}, &font, "x", 1);
  EXPECT_FALSE(m.notColour(kWhite).empty());
  // The same text at the same place flips the same pixels back, which shows that text uses the
  // reversible operation too.
  gxDrawCachedText(POINT{1, 10}, &font, "x", 1);
  EXPECT_TRUE(m.notColour(kWhite).empty());
  gdi::setReportTwoColours(false);
}

TEST_F(GxTest, MarkerBrushIsRemadeOnlyWhenTheColourChanges) {
  ASSERT_EQ(gxAddMarker(0, 0, 8, 8, std::vector<uint8_t>(8, 0xAA).data()), 0);
  MemDc m(8, 8);
  PortOn port(m.dc);
  std::vector<gdi::CallRecord> calls;
  gdi::recordInto(m.dc, &calls);
  // With a marker brush selected, a colour call selects a brush again. The first two selections
  // must give one handle, since colour 0 was already set; colour 1 brings a second handle, and
  // repeating it must not bring a third.
  gxSelectMarkerBrush(0);
  gxColor(0);  // same colour: same brush
  gxColor(1);  // new colour: a new brush
  gxColor(1);
  gdi::recordInto(m.dc, nullptr);
  std::vector<int64_t> brushes;
  for (const auto& c : named(calls, "SelectBrush")) brushes.push_back(c.args[0]);
  // Guards the fixed indices below.
  ASSERT_GE(brushes.size(), 3u);
  EXPECT_EQ(brushes[0], brushes[1]);
  EXPECT_NE(brushes[1], brushes[2]);
  EXPECT_EQ(brushes.back(), brushes[2]);
  GxRect r{0, 0, 8, 8};
  // PatBlt paints with whatever brush the device holds, so the pixels show the pattern and its
  // colour: ink in red, the gaps in white.
  PatBlt(m.dc, 0, 0, 8, 8, PATCOPY);
  EXPECT_EQ(m.at(0, 0), kRed);
  EXPECT_EQ(m.at(1, 0), kWhite);
  (void)r;
}

TEST_F(GxTest, APoppedStatePaintsItsMarkerPatternInItsOwnColour) {
  ASSERT_EQ(gxAddMarker(0, 0, 8, 8, std::vector<uint8_t>(8, 0xFF).data()), 0);
  MemDc m(8, 8);
  PortOn port(m.dc);
  gxColor(1);
  gxSelectMarkerBrush(0);
  gxPushState();
  // The marker brush is in use when the colour changes, so it is remade in colour 5. The pop
  // cannot simply take that brush back; it needs one in colour 1. The marker is solid, so any
  // pixel shows which colour was used.
  gxColor(5);
  gxPattern(0);
  gxPopState();
  PatBlt(m.dc, 0, 0, 8, 8, PATCOPY);
  EXPECT_EQ(m.at(3, 3), kRed);
}

// An index with no marker behind it falls back to black instead of leaving the previous brush
// selected.
TEST_F(GxTest, MarkerBrushWithoutMarkersIsTheBlackBrush) {
  MemDc m(4, 4);
  PortOn port(m.dc);
  gxSelectMarkerBrush(3);
  PatBlt(m.dc, 0, 0, 4, 4, PATCOPY);
  EXPECT_EQ(m.at(2, 2), kBlack);
}

TEST_F(GxTest, BitImagesDrawInkAndNothingInExclusiveOr) {
  // Width and height come first, then one 16-bit word per row with the leftmost pixel in the
  // highest bit.
  const uint16_t image[] = {3, 2, 0xA000, 0x4000};  // x.x / .x.
  // The modes are converted to int because the list also holds the plain number 9 and needs a
  // single type. 9 is no known mode and has to draw as copy does.
  for (int mode : {int{kGxCopy}, int{kGxOpaque}, int{kGxXor}, 9}) {
    MemDc m(6, 6, RGB(0, 0, 255));
    PortOn port(m.dc);
    gxColor(1);
    gxDrawBits(POINT{1, 1}, image, mode);
    if (mode == kGxXor) {
      EXPECT_TRUE(m.notColour(RGB(0, 0, 255)).empty());
      continue;
    }
    EXPECT_EQ(m.at(1, 1), kRed) << mode;
    EXPECT_EQ(m.at(3, 1), kRed) << mode;
    EXPECT_EQ(m.at(2, 2), kRed) << mode;
    // The gap between the two ink pixels of the first row: opaque fills it with the background
    // colour, the other modes leave the blue.
    EXPECT_EQ(m.at(2, 1), mode == kGxOpaque ? kWhite : RGB(0, 0, 255)) << mode;
  }
}

TEST_F(GxTest, BitmapIsCentredOrCutToTheRectangle) {
  MemDc src(4, 4, kBlack);
  MemDc m(10, 10);
  // A bitmap can be selected into only one device context at a time, so it has to leave src.dc
  // before gxDrawBitmap can use it.
  SelectObject(src.dc, src.oldBmp);  // free the bitmap for selecting elsewhere
  GxRect r{0, 0, 10, 10};
  gxDrawBitmap(m.dc, src.bmp, &r, 1);
  // Centring leaves (10 - 4) / 2 = 3 pixels on each side, so the bitmap covers 3 to 6.
  EXPECT_EQ(m.at(3, 3), kBlack);
  EXPECT_EQ(m.at(6, 6), kBlack);
  EXPECT_EQ(m.at(7, 7), kWhite);
  EXPECT_EQ(m.at(2, 2), kWhite);
  MemDc cut(10, 10);
  GxRect small{1, 1, 3, 3};
  gxDrawBitmap(cut.dc, src.bmp, &small, 2);
  // The rectangle is 2 x 2, smaller than the bitmap, so 4 pixels are drawn and nothing spills
  // outside.
  EXPECT_EQ(cut.notColour(kWhite).size(), 4u);
  // Selects the bitmap back, so that src is again in the state its destructor expects.
  src.oldBmp = SelectObject(src.dc, src.bmp);
}

TEST_F(GxTest, RectangleHelpers) {
  GxRect a{0, 0, 10, 10}, b{5, -5, 20, 6}, out;
  gxIntersectRect(&a, &b, &out);
  EXPECT_EQ(std::tie(out.left, out.top, out.right, out.bottom), std::make_tuple(5, 0, 10, 6));
  GxRect c{20, 20, 30, 30};
  gxIntersectRect(&a, &c, &out);
  // Rectangles that do not meet give four zeros, not a rectangle with its sides reversed.
  EXPECT_EQ(std::tie(out.left, out.top, out.right, out.bottom), std::make_tuple(0, 0, 0, 0));
  EXPECT_TRUE(gxPtInRect(POINT{0, 0}, &a));
  EXPECT_FALSE(gxPtInRect(POINT{10, 5}, &a));
  EXPECT_FALSE(gxPtInRect(POINT{5, 10}, &a));
  // The low 16 bits of 0x1FFFF are 0xFFFF, which is -1 when signed. The box shrinks by 2 at left
  // and right but grows by 1 at top and bottom.
  gxInsetRect(&a, 2, 0x1FFFF);  // 16-bit: -1
  EXPECT_EQ(std::tie(a.left, a.top, a.right, a.bottom), std::make_tuple(2, -1, 8, 11));
  GxRect screen;
  gxGetScreenRect(&screen);
  EXPECT_GT(screen.right, 0);
  GxRect kept{1, 2, 3, 4};
  // A port has no window to measure, so the rectangle keeps its old values; a null window stands
  // for the screen.
  gxGetWindowRect(kGxPortWindow, &kept);
  EXPECT_EQ(kept.left, 1);
  gxGetWindowRect(HWND{}, &kept);
  EXPECT_EQ(kept.right, screen.right);
}

TEST_F(GxTest, PortsGiveTheirResolutionAndRestoreTheWindow) {
  MemDc m(4, 4);
  double x, y, mean;
  {
    PortOn port(m.dc, 300);
    gxGetResolution(&x, &y, &mean);
    EXPECT_EQ(x, 300);
    // The vertical resolution is negative, on a port as well as on the screen.
    EXPECT_EQ(y, -300);
    EXPECT_EQ(mean, 300);
    POINT p{1, 1};
    // There is no window whose position could be added, so the call answers -1.
    EXPECT_EQ(gxClientToScreen(&p), -1);
    HDC dc;
    gxGetWindowDC(nullptr, &dc);
    EXPECT_EQ(dc, m.dc);
  }
  HWND w;
  HDC dc;
  gxGetWindowDC(&w, &dc);
  EXPECT_FALSE(w);
  EXPECT_FALSE(dc);
  // With no output the resolution still has positive x and negative y values, and the mean may be
  // left out with a null pointer.
  gxGetResolution(&x, &y, nullptr);
  EXPECT_GT(x, 0);
  EXPECT_LT(y, 0);
}

namespace {

HWND makeWindow(int w, int h) {
  // Static, so the class is registered once although more than one test makes a window.
  static ATOM cls = usertest::registerLogging("gxTestWindow");
  (void)cls;
  HWND hwnd = CreateWindowExA(0, "gxTestWindow", "gx", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, w, h, HWND{},
                              HMENU{}, HINSTANCE{}, nullptr);
  // Handles the messages that come from creating the window, so that an update region found later
  // is the test's own doing.
  usertest::drain();
  return hwnd;
}

}  // namespace

TEST_F(GxTest, WindowVerbsInvalidateAndValidate) {
  HWND hwnd = makeWindow(200, 150);
  gxSetWindow(hwnd);
  GxRect r{10, 10, 20, 20};
  gxRect(kGxRectEraseInvalidate, &r);
  RECT u;
  ASSERT_TRUE(GetUpdateRect(hwnd, &u, FALSE));
  EXPECT_EQ(std::tie(u.left, u.top, u.right, u.bottom), std::make_tuple(10, 10, 20, 20));
  gxRect(kGxRectValidate, &r);
  EXPECT_FALSE(GetUpdateRect(hwnd, &u, FALSE));
  // The layer lets go of the window before it is destroyed.
  gxSetWindow(HWND{});
  DestroyWindow(hwnd);
}

TEST_F(GxTest, ScrollMovesThePixelsAndTheUpdateRegion) {
  HWND hwnd = makeWindow(200, 150);
  gxSetWindow(hwnd);
  HDC dc;
  gxGetWindowDC(nullptr, &dc);
  SetPixel(dc, 40, 45, RGB(255, 0, 0));
  RECT pending{40, 40, 50, 50};
  InvalidateRect(hwnd, &pending, FALSE);
  // The window is painted at once; it then has to paint the uncovered strip
  // (30..35) and the pending area moved with the pixels (45..55).
  RECT painted{};
  int paints = 0;
  // Returning true marks the message as handled. The update rectangle is read inside the handler,
  // while the region is still pending.
  usertest::override() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m != WM_PAINT) return false;
    ++paints;
    GetUpdateRect(h, &painted, FALSE);
    return true;
  };
  GxRect band{30, 40, 100, 50}, clipBefore;
  gxGetClipBox(&clipBefore);
  // Moves the band 5 to the right: the red pixel goes from x = 40 to 45 and the pending area from
  // 40..50 to 45..55. Together with the uncovered strip 30..35 its bounding box is 30..55, which
  // is what the paint must see.
  gxScrollRect(&band, POINT{5, 0});
  // The handler refers to local variables, so it has to be removed before they go out of scope.
  usertest::override() = nullptr;
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(std::tie(painted.left, painted.top, painted.right, painted.bottom), std::make_tuple(30, 40, 55, 50));
  EXPECT_EQ(GetPixel(dc, 45, 45), RGB(255, 0, 0));
  EXPECT_NE(GetPixel(dc, 40, 45), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 32, 45), GetSysColor(COLOR_WINDOW));  // uncovered, filled
  GxRect clip;
  gxGetClipBox(&clip);
  // Scrolling must leave the caller's clip as it was.
  EXPECT_EQ(std::tie(clip.left, clip.top, clip.right, clip.bottom),
            std::tie(clipBefore.left, clipBefore.top, clipBefore.right, clipBefore.bottom));
  gxSetWindow(HWND{});
  DestroyWindow(hwnd);
}
