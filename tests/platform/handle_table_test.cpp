#include "platform/src/handle_table.h"

#include <gtest/gtest.h>

#include "platform/win/kernel.h"

namespace h = platform::handles;

TEST(HandleTable, StaleWrongKindAndSentinelHandlesAreRefused) {
  int a = 1, b = 2;
  uint32_t ha = h::add(h::Kind::Pen, &a);
  ASSERT_NE(ha, 0u);
  EXPECT_EQ(h::get(ha, h::Kind::Pen), &a);
  EXPECT_EQ(h::kindOf(ha), h::Kind::Pen);

  SetLastError(0);
  EXPECT_EQ(h::get(ha, h::Kind::Brush, ERROR_INVALID_HANDLE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  for (uint32_t bad : {0u, 0xFFFFFFFFu, 0xFFFFFFFEu, ha ^ 0x00010000u})
    EXPECT_EQ(h::get(bad, h::Kind::Pen), nullptr) << std::hex << bad;

  EXPECT_TRUE(h::remove(ha, h::Kind::Pen));
  EXPECT_FALSE(h::remove(ha, h::Kind::Pen));
  EXPECT_EQ(h::get(ha, h::Kind::Pen), nullptr);

  // The freed slot comes back with a new generation; the old handle stays dead.
  uint32_t hb = h::add(h::Kind::Pen, &b);
  EXPECT_NE(hb, ha);
  EXPECT_EQ(h::get(ha, h::Kind::Pen), nullptr);
  EXPECT_EQ(h::get(hb, h::Kind::Pen), &b);
  h::remove(hb, h::Kind::Pen);
}

TEST(HandleTable, BitmapHandleCutToItsSlotStillResolves) {
  int bits = 0;
  uint32_t hb = h::add(h::Kind::Bitmap, &bits);
  EXPECT_EQ(h::getBySlot(hb & 0xFFFF, h::Kind::Bitmap), &bits);
  EXPECT_EQ(h::fullHandle(hb & 0xFFFF, h::Kind::Bitmap), hb);
  EXPECT_EQ(h::getBySlot(hb & 0xFFFF, h::Kind::Pen), nullptr);
  h::remove(hb, h::Kind::Bitmap);
  EXPECT_EQ(h::getBySlot(hb & 0xFFFF, h::Kind::Bitmap), nullptr);
}
