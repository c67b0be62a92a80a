// Thumbnail scaling by coverage: each target pixel is the average of the
// source area it covers, a source pixel straddling two target pixels split
// between them by the share each covers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "preview/prvbmp.h"

// Weights of at most this are left out.
inline constexpr double kThumbNegligible = 0.0001;

// One pixel's pair: w0 for the current pixel; w1 > 0 also feeds the next,
// and w1 = -1 (or any |w1| above negligible) moves on to it afterwards.
struct ThumbWeight {
  double w0;
  double w1;
};

// A 24-bit picture (blue, green, red), rows bottom-up, each row padded to a
// multiple of 4 bytes.
struct ThumbImage {
  int32_t width = 0;
  int32_t height = 0;
  size_t stride = 0;
  std::vector<uint8_t> bits;

  const uint8_t* row(int32_t r) const { return bits.data() + stride * static_cast<size_t>(r); }
  uint8_t* row(int32_t r) { return bits.data() + stride * static_cast<size_t>(r); }
};

// The weights of one axis from m source to n target pixels: one pair per
// source pixel when reducing (n <= m), one per target pixel when enlarging.
std::vector<ThumbWeight> thumbWeights(int32_t m, int32_t n);

// Source to target when both axes shrink or keep their size.
void thumbReduce(const PreviewBmp& src, ThumbImage* dst);
// Source to target when neither axis shrinks.
void thumbEnlarge(const PreviewBmp& src, ThumbImage* dst);

// The source scaled to width x height; false (nothing made) when one axis
// would grow and the other shrink, or a size is not positive.
bool thumbResample(const PreviewBmp& src, int32_t width, int32_t height, ThumbImage* out);
