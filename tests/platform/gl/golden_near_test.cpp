// The GL golden comparison: a per-channel tolerance, a bound on the count of
// differing pixels, and a diff image marking only those beyond the tolerance.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/src/png.h"

namespace {

namespace fs = std::filesystem;

// Checks goldenCompareNear on small flat surfaces, whose empty verdict means a match. The first
// test walks the table: it paints a picture equal to the reference, shifts the green of some
// pixels, and compares the verdict with the row's expectation. For rows that must fail it also
// reads back the diff image and counts the pure red marks. The second test shows that a missing or
// differently sized reference is refused however loose the tolerance. Both tests write into the
// same folder.
struct NearCase {
  const char* what;
  int changed;      // pixels changed from the reference
  int by;           // how much their green channel moves
  platform::GoldenTolerance tolerance;
  bool matches;
};

const NearCase kCases[] = {
    {"identical", 0, 0, {0, 0}, true},
    {"within the channel tolerance", 50, 16, {16, 0}, true},
    {"one step past it", 1, 17, {16, 0}, false},
    {"past it, but as many pixels as allowed", 5, 40, {16, 5}, true},
    {"one pixel more than allowed", 6, 40, {16, 5}, false},
    {"downwards counts too", 1, -40, {16, 0}, false},
};

TEST(GoldenNear, ToleranceAndCountDecideAndTheDiffMarksOnlyWhatDiffers) {
  const fs::path dir = fs::path(KX_TEST_BIN_DIR) / "golden-out" / "near";
  fs::create_directories(dir);
  platform::gdi::Surface ref;
  ASSERT_TRUE(platform::gdi::surfaceAllocate(ref, 20, 10, false, 0x00406080u));
  const std::string refPath = (dir / "ref.png").string();
  ASSERT_TRUE(platform::writePng(refPath, ref));
  for (const NearCase& c : kCases) {
    SCOPED_TRACE(c.what);
    platform::gdi::Surface s;
    platform::gdi::surfaceAllocate(s, 20, 10, false, 0x00406080u);
    // Changed pixels fill the picture row by row: i = 49 lands on row 2, column 9. The green byte
    // becomes 0x60 + by, so 17 gives 0x00407180. Keep by between -96 and 159, or the sum leaves
    // the green byte and disturbs red.
    for (int i = 0; i < c.changed; ++i) s.row(i / 20)[i % 20] = 0x00400080u | static_cast<uint32_t>(0x60 + c.by) << 8;
    const std::string diff = (dir / "diff.png").string(), actual = (dir / "actual.png").string();
    // Without this, a diff left by an earlier row could be read as this row's result.
    fs::remove(diff);
    const std::string verdict = platform::goldenCompareNear(s, refPath, actual, diff, false, c.tolerance);
    EXPECT_EQ(verdict.empty(), c.matches) << verdict;
    if (c.matches) continue;
    platform::gdi::Surface d;
    ASSERT_TRUE(platform::readPng(diff, d));
    int red = 0;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x) red += (d.row(y)[x] & 0xFFFFFF) == 0xFF0000u;
    EXPECT_EQ(red, c.by > c.tolerance.channel || -c.by > c.tolerance.channel ? c.changed : 0);
  }
}

TEST(GoldenNear, AMissingOrResizedReferenceNeverMatches) {
  const fs::path dir = fs::path(KX_TEST_BIN_DIR) / "golden-out" / "near";
  fs::create_directories(dir);
  platform::gdi::Surface s;
  platform::gdi::surfaceAllocate(s, 4, 4, false, 0);
  // Would accept any 4 by 4 picture, so a refusal can only come from the reference itself.
  const platform::GoldenTolerance loose{255, 1000};
  EXPECT_NE(platform::goldenCompareNear(s, (dir / "absent.png").string(), (dir / "a.png").string(),
                                        (dir / "d.png").string(), false, loose),
            "");
  platform::gdi::Surface other;
  platform::gdi::surfaceAllocate(other, 5, 4, false, 0);
  ASSERT_TRUE(platform::writePng((dir / "wider.png").string(), other));
  EXPECT_NE(platform::goldenCompareNear(s, (dir / "wider.png").string(), (dir / "a.png").string(),
                                        (dir / "d.png").string(), false, loose),
            "");
}

}  // namespace
