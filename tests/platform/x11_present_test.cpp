/*
 * Checks how presentPieces cuts a rectangle of a pixel store into solid fills and image pieces,
 * working on memory alone with no display. The first test draws small stores as letters, verifies
 * the coverage of each cut pixel by pixel, then compares the pieces as sorted text with the
 * expected ones. The second builds a large, mostly plain window and bounds the number of pieces
 * and the image bytes.
 */
#include "platform/src/x11_present.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using platform::x11::PresentPiece;
using platform::x11::presentPieces;

// A store drawn as text, one letter per pixel value.
struct Store {
  std::vector<uint32_t> pixels;
  int32_t stride = 0;
  // The first row sets the stride, so there must be at least one row and all must be equally long.
  explicit Store(const std::vector<std::string>& rows) : stride(static_cast<int32_t>(rows[0].size())) {
    // The letter fills the three low bytes, 'a' (0x61) becoming 0x616161, so describe() can get it
    // back from the lowest byte.
    for (const std::string& r : rows)
      for (char ch : r) pixels.push_back(static_cast<uint32_t>(ch) * 0x010101u);
  }
};

std::string describe(const PresentPiece& p) {
  std::string s = (p.fill ? "fill " : "image ") + std::to_string(p.r.left) + "," + std::to_string(p.r.top) + " " +
                  std::to_string(p.r.right - p.r.left) + "x" + std::to_string(p.r.bottom - p.r.top);
  if (p.fill) s += " " + std::string(1, static_cast<char>(p.pixel & 0xFF));
  return s;
}

// Every pixel of the part lies in exactly one piece, and a fill holds only
// its own pixel: what the display shows is the store, whatever the cut.
void expectExactCover(const Store& s, const RECT& part, const std::vector<PresentPiece>& pieces) {
  std::vector<int> covered(s.pixels.size(), 0);
  for (const PresentPiece& p : pieces) {
    // Empty pieces are refused, and the bounds are checked before the loop below uses them to
    // index the store.
    ASSERT_LT(p.r.left, p.r.right);
    ASSERT_LT(p.r.top, p.r.bottom);
    ASSERT_GE(p.r.left, part.left);
    ASSERT_GE(p.r.top, part.top);
    ASSERT_LE(p.r.right, part.right);
    ASSERT_LE(p.r.bottom, part.bottom);
    for (LONG y = p.r.top; y < p.r.bottom; ++y)
      for (LONG x = p.r.left; x < p.r.right; ++x) {
        size_t at = static_cast<size_t>(y * s.stride + x);
        ++covered[at];
        if (p.fill) EXPECT_EQ(s.pixels[at], p.pixel) << describe(p) << " at " << x << "," << y;
      }
  }
  // Walks the whole store, not just the part, so a pixel outside the part must have a count of 0.
  for (LONG y = 0; y * s.stride < static_cast<LONG>(s.pixels.size()); ++y)
    for (LONG x = 0; x < s.stride; ++x) {
      bool inside = x >= part.left && x < part.right && y >= part.top && y < part.bottom;
      EXPECT_EQ(covered[static_cast<size_t>(y * s.stride + x)], inside ? 1 : 0) << x << "," << y;
    }
}

struct PresentCase {
  const char* name;
  std::vector<std::string> store;
  RECT part;
  // The areas add up to the part: in the border case the fill has 12 pixels and the images 8 + 2 +
  // 8 + 2, together the 32 of 8x4.
  std::vector<std::string> pieces;  // sorted descriptions
};

TEST(X11Present, StoresAreCutIntoFillsAndImagesThatCoverThePartOnce) {
  // Runs of 4 or more are fills here.
  const std::vector<PresentCase> cases = {
      {"one colour is one fill", {"aaaaaa", "aaaaaa", "aaaaaa"}, {0, 0, 6, 3}, {"fill 0,0 6x3 a"}},
      {"short runs stay one image", {"abcabc", "cbacba"}, {0, 0, 6, 2}, {"image 0,0 6x2"}},
      {"a border around a background",
       {"xyxyxyxy", "xaaaaaay", "xaaaaaay", "xyxyxyxy"},
       {0, 0, 8, 4},
       {"fill 1,1 6x2 a", "image 0,0 8x1", "image 0,1 1x2", "image 0,3 8x1", "image 7,1 1x2"}},
      {"a run that changes colour ends the piece above",
       {"aaaab", "aaaab", "ccccb"},
       {0, 0, 5, 3},
       {"fill 0,0 4x2 a", "fill 0,2 4x1 c", "image 4,0 1x3"}},
      {"a run exactly as wide as the least", {"aaaab"}, {0, 0, 5, 1}, {"fill 0,0 4x1 a", "image 4,0 1x1"}},
      {"one short of it", {"aaabb"}, {0, 0, 5, 1}, {"image 0,0 5x1"}},
      {"only the part is cut, in the store's coordinates",
       {"zzzzzzzz", "zbbbbbbz", "zbbbbxbz", "zzzzzzzz"},
       {1, 1, 7, 3},
       {"fill 1,1 6x1 b", "fill 1,2 4x1 b", "image 5,2 2x1"}},
      {"an empty part sends nothing", {"aaaa"}, {2, 0, 2, 1}, {}},
  };
  for (const PresentCase& c : cases) {
    SCOPED_TRACE(c.name);
    Store s(c.store);
    std::vector<PresentPiece> pieces = presentPieces(s.pixels.data(), s.stride, c.part, 4);
    expectExactCover(s, c.part, pieces);
    std::vector<std::string> got;
    for (const PresentPiece& p : pieces) got.push_back(describe(p));
    // Both lists are sorted because the order of the pieces is not being tested.
    std::sort(got.begin(), got.end());
    std::vector<std::string> want = c.pieces;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
}

// A window of background with a little drawn on it, as the frame is at
// start: the display gets a handful of requests, not a row of them per line.
TEST(X11Present, AMostlyPlainWindowTakesFewPieces) {
  const int32_t w = 640, h = 480;
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, 0x808080u);
  for (int32_t y = 0; y < h; ++y) px[static_cast<size_t>(y) * w] = px[static_cast<size_t>(y) * w + w - 1] = 0;
  // Neighbours in row 20 differ, so it holds no run to fill and splits the background in two.
  for (int32_t x = 0; x < w; ++x) px[static_cast<size_t>(20) * w + x] = static_cast<uint32_t>(x * 7);
  std::vector<PresentPiece> pieces = presentPieces(px.data(), w, RECT{0, 0, w, h});
  // Seven pieces suffice: two background fills, row 20 as an image, and each side column above and
  // below it.
  EXPECT_LE(pieces.size(), 8u);
  size_t imageBytes = 0;
  for (const PresentPiece& p : pieces)
    if (!p.fill) imageBytes += static_cast<size_t>(p.r.right - p.r.left) * (p.r.bottom - p.r.top) * 4;
  // The limit is 2560 + 3840 + 64 = 6464 bytes. Row 20 needs 2560 and the side columns 479 * 2 * 4
  // = 3832, 6392 in all, against 1228800 for the whole window.
  EXPECT_LT(imageBytes, static_cast<size_t>(w) * 4 + static_cast<size_t>(h) * 8 + 64);
}

}  // namespace
