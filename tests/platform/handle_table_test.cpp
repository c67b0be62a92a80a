#include "platform/src/handle_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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

// Lookups take no lock: while another thread makes and frees handles (the
// table growing past several blocks), a live handle keeps giving its own
// object and a freed one never gives anything.
TEST(HandleTable, LookupsStayRightWhileAnotherThreadAddsAndFrees) {
  int kept = 0, gone = 0;
  const uint32_t live = h::add(h::Kind::Brush, &kept);
  const uint32_t freed = h::add(h::Kind::Brush, &gone);
  ASSERT_TRUE(h::remove(freed, h::Kind::Brush));
  std::atomic<bool> done{false};
  std::thread churn([&] {
    std::vector<uint32_t> made;
    std::vector<int> objects(1200);
    for (int round = 0; round < 20; ++round) {
      for (int& o : objects) made.push_back(h::add(h::Kind::Pen, &o));
      for (uint32_t m : made) h::remove(m, h::Kind::Pen);
      made.clear();
    }
    done = true;
  });
  long wrong = 0;
  while (!done) {
    wrong += h::get(live, h::Kind::Brush) != &kept;
    wrong += h::get(freed, h::Kind::Brush) != nullptr;
    wrong += h::kindOf(live) != h::Kind::Brush;
  }
  churn.join();
  EXPECT_EQ(wrong, 0);
  h::remove(live, h::Kind::Brush);
}
