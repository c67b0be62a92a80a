// Made cursors and compiled-in bitmaps: what the layer accepts and refuses.
#include <gtest/gtest.h>

#include "platform/testing.h"
#include "platform/win/gdi.h"
#include "platform/win/kernel.h"
#include "platform/win/resource.h"
#include "platform/win/user.h"

namespace {

namespace pt = platform::testing;

// Takes each accepted cursor through its whole life: made, inspected, set as current, destroyed,
// then refused as a stale handle. The refused cases cover a zero, negative or too large size and a
// missing AND plane.
TEST(MadeCursor, PlanesAreKeptAndDestroyingEndsTheHandle) {
  // 64 bytes are enough for the accepted sizes, the largest of which needs 48. The 300 by 16 case
  // would need 38 * 16 = 608 bytes, so it has to be refused before its planes are read.
  uint8_t andPlane[64], xorPlane[64];
  for (int k = 0; k < 64; ++k) {
    andPlane[k] = 0xFF;
    // Each byte differs from the others, so a shifted or misordered copy would not compare equal.
    xorPlane[k] = static_cast<uint8_t>(k);
  }
  const struct {
    int x, y, w, h;
    bool planes, made;
  } cases[] = {
      {0, 0, 16, 16, true, true},   {15, 15, 16, 16, true, true}, {3, 4, 20, 12, true, true},
      {0, 0, 0, 16, true, false},   {0, 0, 16, -1, true, false},  {0, 0, 300, 16, true, false},
      {0, 0, 16, 16, false, false},
  };
  for (const auto& c : cases) {
    HCURSOR h = CreateCursor(HINSTANCE{}, c.x, c.y, c.w, c.h, c.planes ? andPlane : nullptr, xorPlane);
    EXPECT_EQ(static_cast<bool>(h), c.made) << c.w << "x" << c.h;
    if (!h) continue;
    pt::CursorImage image;
    ASSERT_TRUE(pt::createdCursor(h, &image));
    // Rows are padded to whole 16-bit words. A width of 20 takes (20 + 15) / 16 = 2 words, or 4
    // bytes, and 12 rows make 48 bytes.
    const size_t bytes = static_cast<size_t>((c.w + 15) / 16 * 2 * c.h);
    EXPECT_EQ(image.xorPlane, std::vector<uint8_t>(xorPlane, xorPlane + bytes));
    EXPECT_EQ(std::make_pair(image.hotX, image.hotY), std::make_pair(c.x, c.y));
    // Apart: the order of a call's arguments differs between compilers.
    const HCURSOR before = GetCursor();
    EXPECT_EQ(SetCursor(h), before) << "the cursor it replaces";
    EXPECT_EQ(GetCursor(), h);
    // The cursor is still the current one here, and destroying it must succeed all the same.
    EXPECT_TRUE(DestroyCursor(h));
    EXPECT_FALSE(pt::createdCursor(h, nullptr));
    EXPECT_FALSE(DestroyCursor(h)) << "stale";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_CURSOR_HANDLE);
  }
  HCURSOR arrow = LoadCursorA(HINSTANCE{}, IDC_ARROW);
  EXPECT_FALSE(DestroyCursor(arrow)) << "system cursors are shared";
  // The refused destroy must leave the shared cursor usable, so loading it again gives the same
  // handle.
  EXPECT_EQ(LoadCursorA(HINSTANCE{}, IDC_ARROW), arrow);
}

TEST(BitmapResource, TheSplashPictureIsCompiledIn) {
  // Resource names are found without regard to letter case.
  for (const char* name : {"bootsplash_kestrune", "BOOTSPLASH_KESTRUNE"}) {
    HBITMAP bmp = LoadBitmapA(HINSTANCE{}, name);
    ASSERT_TRUE(bmp) << name;
    BITMAP bm{};
    ASSERT_TRUE(GetObjectA(bmp, sizeof bm, &bm));
    EXPECT_EQ(std::make_pair(bm.bmWidth, bm.bmHeight), std::make_pair(420, 340));
    EXPECT_GT(bm.bmBitsPixel, 1) << "compatible with the screen, not monochrome";
    DeleteObject(bmp);
  }
  // A mere prefix of a real name, an unknown name, a numeric id and a null name all fail with the
  // same error.
  for (LPCSTR name : {"bootsplash_", "nothing", static_cast<LPCSTR>(MAKEINTRESOURCEA(1)), static_cast<LPCSTR>(nullptr)}) {
    EXPECT_FALSE(LoadBitmapA(HINSTANCE{}, name));
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  }
}

}  // namespace
