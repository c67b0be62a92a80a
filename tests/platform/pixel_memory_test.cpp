#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/src/surface.h"

namespace {

namespace gdi = platform::gdi;

// Blocks of every size class, the middling ones cut from shared huge pages:
// each keeps its own pixels while others are made and freed around it, and
// memory freed and made again is whole. Under the sanitizers a block handed
// out twice, or a chunk unmapped under a live block, fails here.
TEST(PixelMemory, BlocksOfEverySizeKeepTheirPixelsWhileOthersComeAndGo) {
  // Small (heap), middling (shared), from half a huge page up (own pages).
  const size_t sizes[] = {100, 16 * 1024, 40 * 1024, 100 * 1024, 200 * 1024, 300 * 1024, 600 * 1024};
  struct Live {
    gdi::PixelMemory m;
    uint32_t mark;
  };
  std::vector<Live> live;
  uint32_t next = 1;
  auto make = [&](size_t n) {
    Live l{gdi::pixelMemory(n), next++};
    ASSERT_EQ(l.m.size(), n);
    for (uint32_t& p : l.m) p = l.mark;
    live.push_back(std::move(l));
  };
  auto check = [&] {
    for (Live& l : live)
      for (size_t i = 0; i < l.m.size(); i += 997)
        ASSERT_EQ(l.m.data()[i], l.mark) << "block " << l.mark << " size " << l.m.size() << " at " << i;
  };
  for (int round = 0; round < 6; ++round) {
    for (size_t n : sizes) make(n);
    check();
    // Free every other one, oldest first, so chunks empty out both while
    // being cut from and after.
    for (size_t i = 0; i < live.size(); i += 2) live.erase(live.begin() + static_cast<ptrdiff_t>(i));
    check();
  }
  while (!live.empty()) {
    live.pop_back();
    check();
  }
  make(100 * 1024);
  check();
}

TEST(PixelMemory, MovedBlocksLeaveNothingBehindToFreeTwice) {
  gdi::PixelMemory a = gdi::pixelMemory(50 * 1024);
  ASSERT_FALSE(a.empty());
  a.data()[0] = 7;
  gdi::PixelMemory b(std::move(a));
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(b.data()[0], 7u);
  gdi::PixelMemory c = gdi::pixelMemory(60 * 1024);
  c = std::move(b);
  EXPECT_EQ(c.data()[0], 7u);
  EXPECT_EQ(c.size(), 50u * 1024);
}

// Under AddressSanitizer a write one pixel past a shared block lands in the
// poisoned gap before its neighbour and is reported, as past a heap block.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
TEST(PixelMemoryDeathTest, AWritePastASharedBlockIsReported) {
  EXPECT_DEATH(
      {
        gdi::PixelMemory m = gdi::pixelMemory(20 * 1024);
        gdi::PixelMemory next = gdi::pixelMemory(20 * 1024);
        volatile uint32_t* p = m.data();
        p[m.size()] = 1;
      },
      "AddressSanitizer");
}

// A fill is checked as one run, not pixel by pixel: one reaching a pixel past
// its block is still reported, whether it starts inside or at the end.
TEST(PixelMemoryDeathTest, AFillRunningPastASharedBlockIsReported) {
  for (size_t from : {size_t{0}, size_t{20 * 1024 - 1}, size_t{20 * 1024}}) {
    SCOPED_TRACE(from);
    EXPECT_DEATH(
        {
          gdi::PixelMemory m = gdi::pixelMemory(20 * 1024);
          gdi::PixelMemory next = gdi::pixelMemory(20 * 1024);
          gdi::fillPixels(m.data() + from, m.size() + 1 - from, 0x00FFFFFFu);
        },
        "AddressSanitizer");
  }
}
#endif
#endif

}  // namespace
