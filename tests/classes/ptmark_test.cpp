// Point markers: the fourteen bitmaps as drawn into a store, the marker each
// point style shows, and erasing adding to the damage region.
#include "classes_testing.h"
#include "model/cbox.h"
#include "model/damage.h"

namespace {

using namespace classes_testing;

using PointMarkers = Classes;

// 14 markers in a row of 14-pixel cells, world units of one cell.
constexpr int kCell = 14, kW = kCell * kPtMarkers + 4, kH = 20;
constexpr double kMarkerXform[16] = {kCell, 0, 0, 2, 0, -kCell, 0, 10, 0, 0, 1, 0, 0, 0, 0, 1};

TEST_F(PointMarkers, TheFourteenMarkersMatchTheReviewedImage) {
  gxtest::MemDc m(kW, kH);
  gxtest::PortOn port(m.dc);
  double xform[16];
  std::copy_n(kMarkerXform, 16, xform);
  vwSetCurOut(xform);
  for (int32_t kind = 0; kind < kPtMarkers; ++kind) {
    const double p[3] = {kind + 0.5, 0, 0};
    ptDrawMode(p, kind, kGxCopy);
  }
  EXPECT_EQ(goldenMatches(m, "point_markers"), "");
}

TEST_F(PointMarkers, EachStyleShowsItsMarker) {
  const int32_t expected[32] = {2, 5, 3, 4, 0, 1, 3, 6, 8, 11, 13, 2, 2, 2, 2, 2,
                                2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  for (int32_t style = 0; style < 32; ++style) EXPECT_EQ(ptMarkerOfStyle(style), expected[style]) << style;

  // A point draws the marker of its style: style 4 the open square, a new
  // point (style 0) the plus.
  gxtest::MemDc drawn(40, 40), direct(40, 40);
  double xform[16] = {1, 0, 0, 0, 0, -1, 0, 40, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int32_t style : {4, 0}) {
    const double at[3] = {20, 20, 0};
    GObj* p = keep(ptObjMake(at));
    p->style = static_cast<uint8_t>(style);
    for (auto* m : {&drawn, &direct}) {
      gxtest::PortOn port(m->dc);
      vwSetCurOut(xform);
      gxMode(kGxCopy);
      if (m == &drawn) objSend(p, objmDraw);
      else ptDrawMode(at, style == 4 ? 0 : 2, kGxCopy);
    }
    EXPECT_EQ(gxtest::snapshot(drawn), gxtest::snapshot(direct)) << style;
    gxtest::MemDc blank(40, 40);
    EXPECT_NE(gxtest::snapshot(drawn), gxtest::snapshot(blank)) << style;
  }
}

TEST_F(PointMarkers, ErasingAMarkerAddsItsPointToTheDamageRegion) {
  gxtest::MemDc m(40, 40);
  gxtest::PortOn port(m.dc);
  double xform[16] = {1, 0, 0, 0, 0, -1, 0, 40, 0, 0, 1, 0, 0, 0, 0, 1};
  vwSetCurOut(xform);
  cboxEmpty(damageRegion());
  const double p[3] = {12.5, 17.25, 3};
  ptDrawMode(p, 1, kGxCopy);
  ptDrawMode(p, 1, kGxXor);
  EXPECT_TRUE(cboxIsEmpty(damageRegion()));
  ptDrawMode(p, 1, kGxErase);
  ASSERT_FALSE(cboxIsEmpty(damageRegion()));
  int16_t box[6];
  double lo[3] = {p[0], p[1], p[2]}, hi[3] = {p[0], p[1], p[2]};
  cboxMake(lo, hi, box);
  EXPECT_TRUE(cboxContains(damageRegion(), box));
}

}  // namespace
