/*
 * Splits a rectangle of pixels into solid fills and image pieces that tile it without overlap.
 * Each row is cut on its own, then matched against the pieces still open from the row above: those
 * with equal columns and kind grow down by a row, the others are finished.
 */
#include "platform/src/x11_present.h"

#include <cstddef>

namespace platform::x11 {
namespace {

bool sameColumns(const PresentPiece& a, const PresentPiece& b) {
  return a.r.left == b.r.left && a.r.right == b.r.right && a.fill == b.fill && (!a.fill || a.pixel == b.pixel);
}

// One row cut into runs of one value at least minRun wide and the images
// between them.
void rowPieces(const uint32_t* row, LONG left, LONG right, LONG y, int32_t minRun, std::vector<PresentPiece>& out) {
  out.clear();
  LONG imageFrom = left;
  for (LONG x = left; x < right;) {
    LONG end = x + 1;
    while (end < right && row[end] == row[x]) ++end;
    // With minRun 3, the row 5 5 5 7 8 from column 0 gives a fill over 0 to 3 and an image over 3
    // to 5; shorter runs stay in the pending image.
    if (end - x >= minRun) {
      if (imageFrom < x) out.push_back({RECT{imageFrom, y, x, y + 1}, false, 0});
      out.push_back({RECT{x, y, end, y + 1}, true, row[x]});
      imageFrom = end;
    }
    x = end;
  }
  if (imageFrom < right) out.push_back({RECT{imageFrom, y, right, y + 1}, false, 0});
}

}  // namespace

std::vector<PresentPiece> presentPieces(const uint32_t* origin, int32_t stride, const RECT& part, int32_t minRun) {
  std::vector<PresentPiece> done, open, next, row;
  for (LONG y = part.top; y < part.bottom; ++y) {
    rowPieces(origin + static_cast<ptrdiff_t>(y) * stride, part.left, part.right, y, minRun, row);
    // Both lists cut the same columns, left to right.
    size_t i = 0;
    next.clear();
    // An open piece that starts left of p can match nothing further along this row, so it is
    // finished.
    for (const PresentPiece& p : row) {
      while (i < open.size() && open[i].r.left < p.r.left) done.push_back(open[i++]);
      if (i < open.size() && sameColumns(open[i], p)) {
        next.push_back(open[i++]);
        next.back().r.bottom = y + 1;
      } else {
        next.push_back(p);
      }
    }
    while (i < open.size()) done.push_back(open[i++]);
    open.swap(next);
  }
  done.insert(done.end(), open.begin(), open.end());
  return done;
}

}  // namespace platform::x11
