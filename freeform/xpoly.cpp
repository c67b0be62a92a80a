#include "freeform/xpoly.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/alloc.h"
#include "freeform/spleval.h"
#include "view/vwdrawc.h"

// A buffer owns one block: pointCapacity points of three doubles, then
// markCapacity mark points, then markCapacity 16-bit vertex indexes, so
// that the block is capacity x 24 + mark capacity x 26 bytes and the three
// array pointers always point into it. Counts never pass their capacities.

namespace {

int32_t toolType = kSplToolThrough;
XPolyLine* toolBuffer = nullptr;

int16_t capacityOf(int32_t n) { return static_cast<int16_t>(std::clamp(n, 0, kXplMaxCount)); }

// Lays the three arrays out in a fresh block of the given capacities.
void layOut(XPolyLine* b, int16_t points, int16_t marks, void** block) {
  const int32_t bytes = points * kXplPointBytes + marks * kXplMarkBytes;
  *block = nullptr;
  if (bytes > 0) uAlloc(block, nullptr, bytes, 1);
  auto* base = static_cast<unsigned char*>(*block);
  b->points = base ? reinterpret_cast<double*>(base) : nullptr;
  b->markPoints = base ? reinterpret_cast<double*>(base + points * kXplPointBytes) : nullptr;
  b->markVertices = base ? reinterpret_cast<int16_t*>(base + (points + marks) * kXplPointBytes) : nullptr;
  b->pointCapacity = points;
  b->markCapacity = marks;
}

}  // namespace

XPolyLine* AllocXPolyLine(int32_t pointCapacity, int32_t markCapacity) {
  XPolyLine* b = nullptr;
  uAllocT(&b, nullptr, 1);
  layOut(b, capacityOf(pointCapacity), capacityOf(markCapacity), &b->block);
  return b;
}

void FreeXPolyLine(XPolyLine* buffer) {
  if (!buffer) return;
  uFree(&buffer->block);
  uFree(&buffer);
}

void xplGrow(XPolyLine* b, int32_t points, int32_t marks) {
  if (!b) return;
  XPolyLine old = *b;
  void* block = nullptr;
  layOut(b, capacityOf(points), capacityOf(marks), &block);
  b->pointCount = std::min(old.pointCount, b->pointCapacity);
  b->markCount = std::min(old.markCount, b->markCapacity);
  if (b->pointCount > 0) std::memcpy(b->points, old.points, b->pointCount * size_t{kXplPointBytes});
  if (b->markCount > 0) {
    std::memcpy(b->markPoints, old.markPoints, b->markCount * size_t{kXplPointBytes});
    std::memcpy(b->markVertices, old.markVertices, b->markCount * sizeof(int16_t));
  }
  uFree(&old.block);
  b->block = block;
  b->changed = 1;
}

int32_t AddPointToXPolyLine(XPolyLine* b, const double* point) {
  if (!b || !point) return 1;
  if (b->pointCount >= b->pointCapacity) {
    if (b->pointCount >= kXplMaxCount) return 1;
    xplGrow(b, b->pointCount + kXplGrowPoints, b->markCount + kXplGrowMarks);
  }
  double* at = b->points + 3 * b->pointCount;
  if (toolType == kSplToolThrough && b->pointCount > 0) {
    const double* last = at - 3;
    if (splSign(xplDistance(point, last)) == 0) return 1;
  }
  std::copy_n(point, 3, at);
  ++b->pointCount;
  b->changed = 1;
  return 0;
}

void xplDraw(const XPolyLine* b) {
  if (!b || b->pointCount <= 0) return;
  fMoveTo(b->points);
  for (int32_t i = 1; i < b->pointCount; ++i) fLineTo(b->points + 3 * i);
  for (int32_t m = 0; m < b->markCount; ++m) {
    const int32_t v = b->markVertices[m];
    // A vertex index from a plug-in is checked: marks are drawn, never trusted.
    if (v < 0 || v >= b->pointCount) continue;
    fMoveTo(b->points + 3 * v);
    fLineTo(b->markPoints + 3 * m);
  }
}

double xplDistance(const double* a, const double* b) {
  const double d = std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
  // Differences past the largest double come back as NaN from hypot.
  const auto finite = [](const double* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); };
  return std::isnan(d) && finite(a) && finite(b) ? INFINITY : d;
}

int32_t splToolType() { return toolType; }
void splSetToolType(int32_t type) { toolType = type; }

XPolyLine* splToolBuffer() {
  if (!toolBuffer) toolBuffer = AllocXPolyLine(kXplGrowPoints, kXplGrowMarks);
  return toolBuffer;
}

void xplClose() {
  FreeXPolyLine(toolBuffer);
  toolBuffer = nullptr;
  toolType = kSplToolThrough;
}
