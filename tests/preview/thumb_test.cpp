// Scaling by coverage weights: the weight tables, reduction, enlargement,
// the refused sizes and the twin BMP layouts.
#include "preview/thumb.h"

#include <gtest/gtest.h>

#include <cmath>

#include "preview_docs.h"

namespace {

using namespace preview_docs;

// Each target pixel's share of the weights, walked as the scalers walk
// them; the walk moves on n times (n targets of a reduction, n sources of an
// enlargement).
std::vector<double> targetSums(const std::vector<ThumbWeight>& t, bool reduce, int32_t n) {
  // The extra slot is where the walk stands after the last entry, whose -1 moves it on once more.
  std::vector<double> sums(static_cast<size_t>(n) + 1, 0.0);
  size_t at = 0;
  for (const ThumbWeight& w : t) {
    sums[at] += reduce ? w.w0 : 1.0;
    // A positive w1 is the part of a source pixel that reaches into the next target. A -1 also
    // moves the walk on but carries no share, so it is kept out of the sums, and a w1 of 0 stays
    // on the same target.
    if (w.w1 > kThumbNegligible) sums[at + 1] += reduce ? w.w1 : 0.0;
    if (std::fabs(w.w1) > kThumbNegligible) ++at;
  }
  // A walk that ended short or went past n would have the scalers leave pixels out or step outside
  // the picture.
  EXPECT_EQ(at, static_cast<size_t>(n));
  return sums;
}

TEST(ThumbWeights, FourPixelsToThree) {
  const std::vector<ThumbWeight> t = thumbWeights(4, 3);
  // Each source pixel is 3/4 of a target wide. The first target takes 0.75 + 0.25, the second 0.5
  // + 0.5 and the third 0.25 + 0.75, where the -1 closes it.
  const ThumbWeight want[] = {{0.75, 0}, {0.25, 0.5}, {0.5, 0.25}, {0.75, -1}};
  ASSERT_EQ(t.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(t[i].w0, want[i].w0) << i;
    EXPECT_DOUBLE_EQ(t[i].w1, want[i].w1) << i;
  }
  const std::vector<double> sums = targetSums(t, true, 3);
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(sums[i], 1.0) << i;
}

TEST(ThumbWeights, EnlargementPairs) {
  const std::vector<ThumbWeight> t = thumbWeights(2, 3);
  // An enlargement has one entry per target, not per source. The first target is all of source 0,
  // the second is half of each, and the third is all of source 1.
  const ThumbWeight want[] = {{1, 0}, {0.5, 0.5}, {1, -1}};
  ASSERT_EQ(t.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(t[i].w0, want[i].w0) << i;
    EXPECT_DOUBLE_EQ(t[i].w1, want[i].w1) << i;
  }
}

// Every target pixel of a reduction gets weights summing to 1; every pair
// of an enlargement sums to 1; both end on a -1 (the last pixel complete).
TEST(ThumbWeights, SumsToOneForManySizes) {
  const std::pair<int32_t, int32_t> sizes[] = {{4, 3}, {7, 7}, {401, 128}, {1000, 999}, {128, 1}, {3, 2}, {97, 96}};
  for (auto [m, n] : sizes) {
    SCOPED_TRACE(testing::Message() << m << " to " << n);
    const std::vector<ThumbWeight> reduce = thumbWeights(m, n);
    ASSERT_EQ(reduce.size(), static_cast<size_t>(m));
    EXPECT_EQ(reduce.back().w1, -1);
    const std::vector<double> sums = targetSums(reduce, true, n);
    for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(sums[i], 1.0, 1e-12) << i;
    // The same pair with its sides swapped gives the enlargement. Its table is again m long, since
    // the length follows the larger side; 7 to 7 goes through both halves unchanged.
    const std::vector<ThumbWeight> enlarge = thumbWeights(n, m);
    ASSERT_EQ(enlarge.size(), static_cast<size_t>(m));
    EXPECT_EQ(enlarge.back().w1, -1);
    // Called for the check inside it, that the walk passes all n sources; the sums are not needed
    // here.
    targetSums(enlarge, false, n);
    // The closing -1 is a mark and not a share, so only a positive w1 is added.
    for (const ThumbWeight& w : enlarge) EXPECT_NEAR(w.w0 + (w.w1 > 0 ? w.w1 : 0), 1.0, 1e-12);
  }
}

// Blue channel of each pixel, bottom row first.
std::vector<std::vector<int>> blues(const ThumbImage& t) {
  std::vector<std::vector<int>> rows;
  for (int32_t r = 0; r < t.height; ++r) {
    rows.emplace_back();
    for (int32_t x = 0; x < t.width; ++x) rows.back().push_back(t.row(r)[3 * x]);
  }
  return rows;
}

// Without ok the scaling is expected to succeed. A caller that passes ok gets the answer instead
// and has to check it, as the refusal test does.
ThumbImage scaled(const Bytes& file, int32_t w, int32_t h, bool* ok = nullptr) {
  PreviewBmp b;
  EXPECT_TRUE(previewToBitmap(file, &b));
  ThumbImage t;
  const bool made = thumbResample(b, w, h, &t);
  if (ok)
    *ok = made;
  else
    EXPECT_TRUE(made);
  return t;
}

TEST(ThumbResample, ValuesTable) {
  using Rows = std::vector<std::vector<int>>;
  const uint32_t row4[] = {0, 100, 200, 40};
  const auto four = bmp(4, 1, false, [&](int32_t x, int32_t) { return row4[x]; });
  // The top row is 1, 2 and the bottom row 2, 3. As results are listed bottom row first, the copy
  // is expected as {2, 3}, {1, 2}.
  const auto square = bmp(2, 2, false, [](int32_t x, int32_t y) { return static_cast<uint32_t>(1 + x + y); });
  // The file's y runs from the top while the results start at the bottom, so "taller only" begins
  // with 10. Its middle row is half of each source row, (10 + 250) / 2 = 130.
  struct Case {
    const char* name;
    Bytes file;
    int32_t w, h;
    Rows want;
  } cases[] = {
      // 0.75·0 + 0.25·100, 0.5·100 + 0.5·200, 0.25·200 + 0.75·40.
      {"four to three", four, 3, 1, {{25, 150, 80}}},
      // (1 + 2 + 2 + 3) / 4 = 2; 3/4 truncates to 0.
      {"two by two to one", square, 1, 1, {{2}}},
      {"truncated, not rounded", bmp(2, 2, false, [](int32_t x, int32_t y) { return x || y ? 1u : 0u; }),
       1, 1, {{0}}},
      {"the same size is a copy", square, 2, 2, {{2, 3}, {1, 2}}},
      {"two to three across", bmp(2, 1, false, [](int32_t x, int32_t) { return x ? 200u : 100u; }), 3, 1,
       {{100, 150, 200}}},
      {"one to three both ways", bmp(1, 1, false, [](int32_t, int32_t) { return 77u; }), 3, 3,
       {{77, 77, 77}, {77, 77, 77}, {77, 77, 77}}},
      {"taller only", bmp(1, 2, false, [](int32_t, int32_t y) { return y ? 10u : 250u; }), 1, 3, {{10}, {130}, {250}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(blues(scaled(c.file, c.w, c.h)), c.want);
  }
}

TEST(ThumbResample, OneAxisGrowingAndTheOtherShrinkingIsRefused) {
  const Bytes b = bmp(100, 100, false, [](int32_t, int32_t) { return 0u; });
  // The first two pairs grow one side of the 100 x 100 picture and shrink the other; the last two
  // have a side below 1. ok starts as true, so the refusal has to be reported and not merely left
  // unset.
  for (auto [w, h] : {std::pair{120, 80}, {80, 120}, {0, 50}, {50, -1}}) {
    bool ok = true;
    const ThumbImage t = scaled(b, w, h, &ok);
    EXPECT_FALSE(ok) << w << " x " << h;
    EXPECT_TRUE(t.bits.empty());
  }
}

TEST(ThumbResample, ATopDownPictureScalesAsItsBottomUpTwin) {
  auto pixel = [](int32_t x, int32_t y) { return static_cast<uint32_t>((x * 37 + y * 11) * 0x010307 ^ (x * y)); };
  // From 200 x 100 the first size is a reduction and the second an enlargement, so both ways of
  // scaling are compared for the two layouts.
  for (auto [w, h] : {std::pair{96, 48}, {250, 125}}) {
    const ThumbImage up = scaled(bmp(200, 100, false, pixel), w, h), down = scaled(bmp(200, 100, true, pixel), w, h);
    EXPECT_EQ(up.bits, down.bits) << w;
  }
}

}  // namespace
