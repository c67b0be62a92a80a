// Regions as y-banded rectangle lists: each band is a run of rows sharing the
// same sorted, disjoint, non-touching x spans; vertically adjacent bands with
// equal spans are merged, so equal areas have equal lists.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/win/types.h"

namespace platform::gdi {

struct Span {
  int32_t x1, x2;  // [x1, x2)
  friend bool operator==(const Span&, const Span&) = default;
};

struct Band {
  int32_t y1, y2;          // [y1, y2)
  uint32_t first, count;   // into Region::spans
};

struct Region {
  std::vector<Band> bands;
  std::vector<Span> spans;
};

enum class RgnOp { And, Or, Xor, Diff };

void rgnSetRect(Region& r, int32_t left, int32_t top, int32_t right, int32_t bottom);
void rgnClear(Region& r);
bool rgnEmpty(const Region& r);
RECT rgnBox(const Region& r);
// NULLREGION, SIMPLEREGION or COMPLEXREGION.
int rgnKind(const Region& r);
Region rgnCombine(const Region& a, const Region& b, RgnOp op);
void rgnOffset(Region& r, int32_t dx, int32_t dy);
bool rgnContains(const Region& r, int32_t x, int32_t y);
bool rgnEqual(const Region& a, const Region& b);
// The band holding row y, or nullptr.
const Band* rgnBandAt(const Region& r, int32_t y);
std::vector<RECT> rgnRects(const Region& r);
Region rgnFromRects(std::span<const RECT> rects);

// Appends a band built row by row; callers add rows top to bottom, and rows
// with spans equal to the previous band extend it.
void rgnAppendRow(Region& r, int32_t y, std::span<const Span> spans);

}  // namespace platform::gdi
