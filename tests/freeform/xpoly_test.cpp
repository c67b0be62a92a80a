// The point buffer: adding under the spline tool's two types, growth that
// keeps points and marks, the block's layout, drawing through the world pen.
#include "freeform/xpoly.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/freeform/spldraw_testing.h"

namespace {

// Puts the global tool type back when a test ends, also when a failed ASSERT leaves it early.
// TheToolBufferIsMadeOnFirstUse reads the type without setting it, so a type left behind would
// change its result.
struct ToolTypeKept {
  int32_t saved = splToolType();
  ~ToolTypeKept() { splSetToolType(saved); }
};

// Three doubles per point, counted by pointCount and not by capacity, so unused slots never enter
// a comparison.
std::vector<double> pointsOf(const XPolyLine* b) { return {b->points, b->points + 3 * b->pointCount}; }

// The return value is 1 for a refused point and 0 for an added one. With the first point already
// in, a case leaves 2 - want points and sets changed to 1 - want: a refusal must not mark the
// buffer as changed.
TEST(XPolyLine, AddingUnderEachToolType) {
  ToolTypeKept kept;
  struct Case {
    const char* name;
    int32_t type;
    double next[3];
    int32_t want;
  } cases[] = {
      {"a repeat in through points", kSplToolThrough, {1, 2, 3}, 1},
      {"a repeat within 1e-8", kSplToolThrough, {1 + 4e-9, 2, 3 - 4e-9}, 1},
      {"a point 2e-8 away", kSplToolThrough, {1, 2 + 2e-8, 3}, 0},
      {"a repeat in control points", kSplToolControl, {1, 2, 3}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    splSetToolType(c.type);
    XPolyLine* b = AllocXPolyLine(4, 2);
    EXPECT_EQ(b->changed, 0);
    const double first[3] = {1, 2, 3};
    EXPECT_EQ(AddPointToXPolyLine(b, first), 0);
    EXPECT_EQ(b->changed, 1);
    // Cleared by hand so that the flag read below can come from the second add alone.
    b->changed = 0;
    EXPECT_EQ(AddPointToXPolyLine(b, c.next), c.want);
    EXPECT_EQ(b->pointCount, 2 - c.want);
    EXPECT_EQ(b->changed, 1 - c.want);
    FreeXPolyLine(b);
  }
  // A null buffer answers 1, the same as a refused repeat.
  EXPECT_EQ(AddPointToXPolyLine(nullptr, cases[0].next), 1);
  // Points further apart than a double holds are no repeat.
  splSetToolType(kSplToolThrough);
  // The x difference is 2e308, above the largest double (about 1.8e308), so it becomes infinite.
  // The comparison still has to end in "far apart" and add the point.
  XPolyLine* far = AllocXPolyLine(2, 0);
  const double a[3] = {1e308, 0, 0}, b[3] = {-1e308, 0, 0};
  EXPECT_EQ(AddPointToXPolyLine(far, a), 0);
  EXPECT_EQ(AddPointToXPolyLine(far, b), 0);
  EXPECT_EQ(far->pointCount, 2);
  FreeXPolyLine(far);
}

TEST(XPolyLine, TheBlockHoldsPointsThenMarkPointsThenVertices) {
  XPolyLine* b = AllocXPolyLine(5, 3);
  EXPECT_EQ(b->reserved, 0);
  EXPECT_EQ(b->pointCapacity, 5);
  EXPECT_EQ(b->markCapacity, 3);
  auto* base = static_cast<unsigned char*>(b->block);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(b->points), base);
  // A point is 3 doubles, 24 bytes. With 5 points and 3 marks the mark points start at 120 and the
  // vertices at 192; three 2-byte vertices then end the block at 198.
  EXPECT_EQ(reinterpret_cast<unsigned char*>(b->markPoints), base + 5 * 24);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(b->markVertices), base + 8 * 24);
  // The last vertex slot ends the block: capacity x 24 + marks x 26 bytes.
  b->markVertices[2] = 7;
  FreeXPolyLine(b);
  FreeXPolyLine(nullptr);
  // A negative capacity counts as 0 and still gives a usable buffer.
  XPolyLine* none = AllocXPolyLine(-3, 0);
  EXPECT_EQ(none->pointCapacity, 0);
  const double p[3] = {4, 5, 6};
  EXPECT_EQ(AddPointToXPolyLine(none, p), 0) << "an empty buffer grows";
  EXPECT_EQ(none->pointCapacity, 32);
  EXPECT_EQ(none->markCapacity, 10);
  FreeXPolyLine(none);
}

TEST(XPolyLine, GrowthKeepsPointsAndMarks) {
  ToolTypeKept kept;
  splSetToolType(kSplToolControl);
  XPolyLine* b = AllocXPolyLine(2, 1);
  b->markCount = 1;
  const double mark[3] = {9, 8, 7};
  std::memcpy(b->markPoints, mark, sizeof mark);
  b->markVertices[0] = 1;
  std::vector<double> want;
  // Growth falls on i = 2 and i = 34. Each point differs from the others, so one lost or moved in
  // a copy shows in the comparison with want.
  for (int i = 0; i < 40; ++i) {
    const double p[3] = {double(i), double(-i), 0.5};
    ASSERT_EQ(AddPointToXPolyLine(b, p), 0);
    want.insert(want.end(), p, p + 3);
  }
  // Full at 2 it grows to 2 + 32 and the marks to 1 + 10; full again at 34.
  EXPECT_EQ(b->pointCapacity, 66);
  EXPECT_EQ(b->markCapacity, 11);
  EXPECT_EQ(pointsOf(b), want);
  ASSERT_EQ(b->markCount, 1);
  EXPECT_EQ(std::vector<double>(b->markPoints, b->markPoints + 3), std::vector<double>(mark, mark + 3));
  EXPECT_EQ(b->markVertices[0], 1);

  // Shrinking cuts the counts to what fits and keeps the rest.
  b->changed = 0;
  // The capacity may go below the count: 40 points become 3 and the single mark goes, which counts
  // as a change.
  xplGrow(b, 3, 0);
  EXPECT_EQ(b->pointCount, 3);
  EXPECT_EQ(b->markCount, 0);
  EXPECT_EQ(b->changed, 1);
  want.resize(9);
  EXPECT_EQ(pointsOf(b), want);
  FreeXPolyLine(b);
}

TEST(XPolyLine, AFullBufferOf32767PointsRefusesMore) {
  ToolTypeKept kept;
  // Control points accept repeats, so the refusal below can come only from the full buffer and not
  // from a comparison with the last slot, which was never written.
  splSetToolType(kSplToolControl);
  XPolyLine* b = AllocXPolyLine(kXplMaxCount, 0);
  b->pointCount = kXplMaxCount;
  const double p[3] = {1, 1, 1};
  EXPECT_EQ(AddPointToXPolyLine(b, p), 1);
  EXPECT_EQ(b->pointCount, kXplMaxCount);
  // Both sizes are brought into range: 100000 down to kXplMaxCount, -5 up to 0.
  xplGrow(b, 100000, -5);
  EXPECT_EQ(b->pointCapacity, kXplMaxCount);
  EXPECT_EQ(b->markCapacity, 0);
  FreeXPolyLine(b);
}

using spldraw_testing::Plotted;

TEST(XPolyLine, DrawingThePolylineThenItsMarks) {
  ToolTypeKept kept;
  splSetToolType(kSplToolControl);
  XPolyLine* b = AllocXPolyLine(4, 2);
  for (double x : {0.0, 10.0, 20.0}) {
    const double p[3] = {x, x / 2, 0};
    AddPointToXPolyLine(b, p);
  }
  const double marks[2][3] = {{5, 50, 0}, {6, 60, 0}};
  std::memcpy(b->markPoints, marks, sizeof marks);
  b->markVertices[0] = 2;
  b->markVertices[1] = 3;  // past the points: not drawn
  b->markCount = 2;
  {
    // The inner block ends the redirected output before plotted is compared.
    spldraw_testing::IdentityOut out;
    xplDraw(b);
  }
  // The polyline comes first, then a move to vertex 2 at (20, 10) and a line to its mark point (5,
  // 50). Vertices count from 0, so vertex 3 is already one past the three points.
  const std::vector<Plotted> want = {{0, 0, 0}, {1, 10, 5}, {1, 20, 10}, {0, 20, 10}, {1, 5, 50}};
  EXPECT_EQ(spldraw_testing::plotted, want);
  FreeXPolyLine(b);
}

TEST(XPolyLine, TheToolBufferIsMadeOnFirstUse) {
  // Drops a buffer that earlier use may have left, so the next call has to make one.
  xplClose();
  EXPECT_EQ(splToolType(), kSplToolThrough);
  XPolyLine* b = splToolBuffer();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->pointCapacity, 32);
  EXPECT_EQ(b->markCapacity, 10);
  EXPECT_EQ(splToolBuffer(), b);
  xplClose();
}

}  // namespace
