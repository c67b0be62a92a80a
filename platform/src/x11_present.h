// How a part of a backing store goes to the display (internal): the pieces
// of one colour as fills, the rest as images, so that a window that is
// mostly background costs the display a few requests instead of its bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/types.h"

namespace platform::x11 {

struct PresentPiece {
  RECT r;
  bool fill;       // every pixel of r is `pixel`; else r is sent as an image
  uint32_t pixel;  // only for a fill
};

// Runs this wide or wider of one pixel value are filled.
constexpr int32_t kPresentFillRun = 64;

// Disjoint pieces covering `part` exactly; `origin` is the pixel at (0, 0)
// of part's coordinates, rows `stride` pixels apart. Pieces of the same
// columns and kind in consecutive rows are one piece.
std::vector<PresentPiece> presentPieces(const uint32_t* origin, int32_t stride, const RECT& part,
                                        int32_t minRun = kPresentFillRun);

}  // namespace platform::x11
