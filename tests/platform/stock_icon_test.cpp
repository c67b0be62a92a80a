// The stock icons: DrawIcon paints each one's picture within its 32 pixels
// and refuses handles that are no loaded stock icon.
#include <gtest/gtest.h>

#include "platform/win/kernel.h"
#include "tests/platform/gdi_test_util.h"

namespace {

using gditest::MemDc;

// A grey that none of the expected icon colours equals, so a pixel left alone cannot pass for a
// painted one.
constexpr COLORREF kGround = RGB(128, 128, 128);

TEST(StockIcons, EachIsDrawnInItsColoursWithinItsSquare) {
  struct Case {
    LPCSTR id;
    int x, y;  // a point of the picture, from its corner
    COLORREF colour;
  } const cases[] = {
      {IDI_HAND, 6, 16, RGB(0xC0, 0, 0)},          {IDI_EXCLAMATION, 6, 16, RGB(0xFF, 0xC0, 0)},
      {IDI_ASTERISK, 6, 16, RGB(0, 0, 0x80)},      {IDI_QUESTION, 6, 16, RGB(0, 0, 0x80)},
      {IDI_APPLICATION, 16, 7, RGB(0, 0, 0x80)},   {IDI_WINLOGO, 16, 7, RGB(0, 0x80, 0x80)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(c.id));
    HICON icon = LoadIconA(HINSTANCE{}, c.id);
    ASSERT_TRUE(icon);
    MemDc dc(48, 48, kGround);
    // Drawn at (8, 4), the 32-pixel square covers x 8 to 39 and y 4 to 35 of the 48 by 48 bitmap,
    // leaving ground on all four sides to catch drawing that spills over.
    ASSERT_TRUE(DrawIcon(dc.dc, 8, 4, icon));
    EXPECT_EQ(dc.at(8 + c.x, 4 + c.y), c.colour);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x)
        if (x < 8 || x >= 40 || y < 4 || y >= 36) ASSERT_EQ(dc.at(x, y), kGround) << x << "," << y;
  }
}

TEST(StockIcons, OtherHandlesAreRefusedAndDrawNothing) {
  // An empty handle, a live handle of another kind (a cursor) and a number that no load call here
  // returned.
  const HICON others[] = {HICON{}, LoadCursorA(HINSTANCE{}, IDC_ARROW), HICON{0xFFFFFFu}};
  for (HICON h : others) {
    SCOPED_TRACE(h.v);
    MemDc dc(40, 40, kGround);
    // Cleared first, so the code read below must have been set by this DrawIcon call.
    SetLastError(0);
    EXPECT_FALSE(DrawIcon(dc.dc, 4, 4, h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ICON_HANDLE);
    EXPECT_EQ(dc.at(20, 20), kGround);
  }
}

}  // namespace
