// Picture frames: the corner-move table in a tilted plane, the keyed puts,
// the plane and up fallbacks, the frame's outline, corners and info fields,
// and how "meta" and "bitmap" pictures draw into a memory store.
#include "exchange/picture.h"

#include <array>
#include <cmath>

#include "exchange/dib.h"
#include "tests/exchange/picture_testing.h"
#include "tools/polysel.h"
#include "tools/sel.h"

namespace {

using namespace classes_testing;
using Corners = std::array<std::array<double, 3>, 4>;

// Builds frames on a known 4 × 2 rectangle lying obliquely in space, sends them messages or puts,
// and compares the four corners with ones worked out here by plain arithmetic. tilted() gives the
// start position, withCorners() forces it on a new frame, and cornersOf() copies the result out
// for expectCorners(). Corners run round the rectangle, 0 to 1 along the width and 0 to 3 along
// the height, and the tables and index arithmetic below depend on that order.
class Pictures : public picture_testing::PictureClasses {
 protected:
  PictureFrame* frame(GObj* o) { return pictureOf(keep(o)); }
  // A "meta" picture without a metafile whose corners are given.
  PictureFrame* withCorners(const Corners& c) {
    const double centre[3] = {0, 0, 0};
    // The centre and the 1 × 1 size do not last: pictureSetCorners puts the wanted corners in
    // before the frame is returned.
    PictureFrame* f = frame(pictureMakeMeta(HMETAFILE{}, centre, 1, 1));
    double raw[4][3];
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 3; ++k) raw[i][k] = c[i][k];
    pictureSetCorners(f, raw);
    return f;
  }
  static Corners cornersOf(const PictureFrame* f) {
    Corners c;
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 3; ++k) c[i][k] = f->corners[i][k];
    return c;
  }
};

// A 4 × 2 rectangle with corner 0 at (1, 2, 3), turned about an oblique axis.
Corners tilted() {
  // x and y are perpendicular unit vectors, so the factors 4 and 2 are the true width and height.
  // The corners come to (1, 2, 3), (3.4, 5.2, 3), (4.36, 4.48, 1.4) and (1.96, 1.28, 1.4).
  const double x[3] = {0.6, 0.8, 0}, y[3] = {-0.48, 0.36, 0.8}, o[3] = {1, 2, 3};
  Corners c;
  for (int k = 0; k < 3; ++k) {
    c[0][k] = o[k];
    c[1][k] = o[k] + 4 * x[k];
    c[2][k] = o[k] + 4 * x[k] - 2 * y[k];
    c[3][k] = o[k] - 2 * y[k];
  }
  return c;
}

// A tolerance of 0 asks for equal values, for a frame that must not have changed at all.
void expectCorners(const Corners& got, const Corners& want, double tol = 1e-9) {
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[i][k], want[i][k], tol) << "corner " << i << " axis " << k;
}

TEST_F(Pictures, EveryCornerMaskMovesTheCornersAsTheTableSays) {
  // S stays, F takes the whole in-plane drag, X and Y only its part along the width or the height.
  // Bit i of the mask is corner i: in row 1 corner 0 takes F, corner 1 follows by Y and corner 3
  // by X, so the frame stays a rectangle. Rows 3, 6, 9 and 12 slide one edge; a diagonal pair, or
  // three corners and more, moves the whole frame.
  enum { S, F, X, Y };
  // By mask: what each corner receives of the drag.
  const int table[16][4] = {{S, S, S, S}, {F, Y, S, X}, {Y, F, X, S}, {Y, Y, S, S}, {S, X, F, Y}, {F, F, F, F},
                            {S, X, X, S}, {F, F, F, F}, {X, S, Y, F}, {X, S, S, X}, {F, F, F, F}, {F, F, F, F},
                            {S, S, Y, Y}, {F, F, F, F}, {F, F, F, F}, {F, F, F, F}};
  // The drag has a part across the plane, which no corner takes.
  const double drag[3] = {0.7, -0.3, 1.1};
  // yDir points from corner 0 to corner 3, against the y of tilted(). The sign drops out, because
  // yPart multiplies the projection by the same vector again.
  const double xDir[3] = {0.6, 0.8, 0}, yDir[3] = {0.48, -0.36, -0.8};
  const double n[3] = {xDir[1] * yDir[2] - xDir[2] * yDir[1], xDir[2] * yDir[0] - xDir[0] * yDir[2],
                       xDir[0] * yDir[1] - xDir[1] * yDir[0]};
  double full[3], xPart[3], yPart[3];
  // Here across is -1.252, alongX 0.18 and alongY -0.436; full is therefore the sum of xPart and
  // yPart.
  const double across = vectDot3(drag, n), alongX = vectDot3(drag, xDir), alongY = vectDot3(drag, yDir);
  for (int k = 0; k < 3; ++k) {
    full[k] = drag[k] - across * n[k];
    xPart[k] = alongX * xDir[k];
    yPart[k] = alongY * yDir[k];
  }
  for (int mask = 0; mask < 16; ++mask) {
    SCOPED_TRACE("mask " + std::to_string(mask));
    // A new frame for each mask, so that neither the selection nor the moved corners of the last
    // one carry over.
    PictureFrame* f = withCorners(tilted());
    for (int i = 0; i < 4; ++i)
      if (mask & (1 << i)) objSend(&f->g, objmPtSelect, 0, 1, i);
    EXPECT_EQ(f->ptSel, static_cast<uint32_t>(mask));
    EXPECT_EQ((f->g.flags & kGobjPtsSelected) != 0, mask != 0);
    objSend(&f->g, objmPtMove, reinterpret_cast<intptr_t>(drag), -1);
    Corners want = tilted();
    for (int i = 0; i < 4; ++i) {
      // A null pointer stands for S: that corner is expected where it was.
      const double* by = table[mask][i] == F ? full : table[mask][i] == X ? xPart : table[mask][i] == Y ? yPart : nullptr;
      if (by)
        for (int k = 0; k < 3; ++k) want[i][k] += by[k];
    }
    expectCorners(cornersOf(f), want);
  }
}

TEST_F(Pictures, PointSelectionClearsSetsAndTogglesACornersBit) {
  PictureFrame* f = withCorners(tilted());
  struct Step {
    int mode, index;
    uint32_t mask;
  };
  // The steps build on each other. Mode 1 sets a bit and setting it twice changes nothing (4, 4);
  // mode 2 toggles, giving 4 + 1 = 5 and then 5 - 4 = 1; mode 0 clears. Indexes 7 and -1 name no
  // corner and leave the mask at 0.
  const Step steps[] = {{1, 2, 4}, {1, 2, 4}, {2, 0, 5}, {2, 2, 1}, {0, 0, 0}, {1, 7, 0}, {1, -1, 0}};
  for (const Step& s : steps) {
    objSend(&f->g, objmPtSelect, 0, s.mode, s.index);
    EXPECT_EQ(f->ptSel, s.mask) << "mode " << s.mode << " index " << s.index;
    EXPECT_EQ((f->g.flags & kGobjPtsSelected) != 0, s.mask != 0);
  }
}

TEST_F(Pictures, PutsMoveOrRebuildTheFrameInItsPlane) {
  PictureFrame* f = withCorners(tilted());
  EXPECT_NEAR(getReal(&f->g, "width"), 4, 1e-12);
  EXPECT_NEAR(getReal(&f->g, "height"), 2, 1e-12);

  // Width grows from 4 to 6 with edge 0-3 held, so corners 1 and 2 move 2 along x; corner 1 goes
  // from (3.4, 5.2, 3) to (4.6, 6.8, 3).
  ASSERT_EQ(putReal(&f->g, "width", 6), 0);
  Corners want = tilted();
  const double x[3] = {0.6, 0.8, 0};
  for (int k = 0; k < 3; ++k) {
    want[1][k] += 2 * x[k];
    want[2][k] += 2 * x[k];
  }
  expectCorners(cornersOf(f), want);

  // Height shrinks from 2 to 1 with edge 0-1 held, so corners 2 and 3 come up by 1 along y.
  ASSERT_EQ(putReal(&f->g, "height", 1), 0);
  const double y[3] = {-0.48, 0.36, 0.8};
  for (int k = 0; k < 3; ++k) {
    want[2][k] += y[k];
    want[3][k] += y[k];
  }
  expectCorners(cornersOf(f), want);
  EXPECT_NEAR(getReal(&f->g, "width"), 6, 1e-12);
  EXPECT_NEAR(getReal(&f->g, "height"), 1, 1e-12);

  // The origin is corner 0, whose z was 3. Setting one coordinate shifts the whole frame by the
  // difference, 7, and not just that corner.
  ASSERT_EQ(putReal(&f->g, "origin.z", 10), 0);
  for (auto& c : want) c[2] += 7;
  expectCorners(cornersOf(f), want);

  ASSERT_EQ(putPoint(&f->g, "origin", 0, 0, 0), 0);
  // The copy is needed because the loop turns want[0] into zero first, and the other corners still
  // have to subtract its old value.
  const Corners moved = want;
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) want[i][k] = moved[i][k] - moved[0][k];
  expectCorners(cornersOf(f), want);

  // A negative size is refused and changes nothing.
  const Corners before = cornersOf(f);
  EXPECT_EQ(putReal(&f->g, "width", -1), FE_RANGECHECK);
  EXPECT_EQ(putReal(&f->g, "height", -0.5), FE_RANGECHECK);
  EXPECT_EQ(putReal(&f->g, "width", INFINITY), FE_RANGECHECK);
  expectCorners(cornersOf(f), before, 0);
}

TEST_F(Pictures, PlaneAndUpFollowTheCornersWithAbsoluteFallbacks) {
  struct Row {
    const char* name;
    double scale;
    std::array<double, 3> normal, up;
  };
  // The normal is (corner 3 - corner 0) × (corner 1 - corner 0); up runs
  // from corner 3 to corner 0. Below 0.5 in length, either falls back.
  const Row rows[] = {
      {"large", 1, {0.64, -0.48, 0.6}, {-0.48, 0.36, 0.8}},
      {"small", 0.1, {0, 0, 1}, {0, 1, 0}},
  };
  // At full scale the cross product is 8 long and the up edge 2, so both are normalized. At 0.1
  // they are 0.08 and 0.2, both under 0.5, and the frame takes the z axis as normal and the y axis
  // as up.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Corners c = tilted();
    for (int i = 1; i < 4; ++i)
      for (int k = 0; k < 3; ++k) c[i][k] = c[0][k] + r.scale * (c[i][k] - c[0][k]);
    PictureFrame* f = withCorners(c);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(f->normal[k], r.normal[k], 1e-12);
      EXPECT_NEAR(f->up[k], r.up[k], 1e-12);
    }
    // The normal and d form the plane equation normal · p + d = 0, so corner 0 has to satisfy it:
    // d is -1.48 for the large frame and -3 for the small one.
    EXPECT_NEAR(f->d, -vectDot3(f->normal, f->corners[0]), 1e-12);
  }
}

TEST_F(Pictures, TheFrameAnswersItsBoxCornersOutlineAndInfo) {
  PictureFrame* f = withCorners(tilted());
  double box[6];
  ASSERT_EQ(objEnvelope(&f->g, box), 0);
  const Corners c = tilted();
  for (int k = 0; k < 3; ++k) {
    double lo = c[0][k], hi = c[0][k];
    for (const auto& p : c) {
      lo = std::min(lo, p[k]);
      hi = std::max(hi, p[k]);
    }
    EXPECT_DOUBLE_EQ(box[k], lo);
    EXPECT_DOUBLE_EQ(box[3 + k], hi);
  }
  // Static, because the lambdas are passed as plain function pointers and so can't capture a
  // local.
  static std::vector<std::array<double, 3>> points;
  points.clear();
  auto collect = [](const double* p, void*) {
    points.push_back({p[0], p[1], p[2]});
    return 0;
  };
  objLinearize(&f->g, 0.1, collect, collect, nullptr);
  // Five points for four corners: the outline returns to corner 0 to close, which the i % 4 below
  // checks.
  ASSERT_EQ(points.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(points[i], c[i % 4]);

  points.clear();
  auto each = [](void* p, void*) {
    const auto* q = static_cast<const double*>(p);
    points.push_back({q[0], q[1], q[2]});
    return 0;
  };
  EXPECT_EQ(objEnumPts(&f->g, each, nullptr, 0), 4);
  EXPECT_EQ(points.size(), 4u);
  objSend(&f->g, objmPtSelect, 0, 1, 3);
  points.clear();
  objPtEnumSel(&f->g, each, nullptr, 0);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0], c[3]);

  double corners[12];
  ASSERT_TRUE(selPolySeams.bitmapCorners(&f->g, corners));
  // The twelve numbers are the corners in order, three each, so corner 3 starts at index 9.
  EXPECT_EQ(corners[9], c[3][0]);
  EXPECT_EQ(infoFieldsOf(&f->g), (std::vector<std::string>{"origin", "width", "height"}));
  static std::vector<double> shown;
  shown.clear();
  objSeams.infoAddPoint = [](const char*, const double* p, int32_t) { shown.insert(shown.end(), p, p + 3); };
  objSeams.infoAddLength = [](const char*, double v, int32_t) { shown.push_back(v); };
  objSend(&f->g, objmInfo);
  // Three coordinates of the origin, then the width and the height, in the order the fields are
  // reported.
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0], 1);
  EXPECT_EQ(shown[2], 3);
  EXPECT_NEAR(shown[3], 4, 1e-12);
  EXPECT_NEAR(shown[4], 2, 1e-12);
}

TEST_F(Pictures, AnEditedFrameGetsAndDropsItsEditState) {
  PictureFrame* f = withCorners(tilted());
  objEditBegin(&f->g, 0);
  ASSERT_NE(f->edit, nullptr);
  EXPECT_NEAR(f->edit->xDir[0], 0.6, 1e-12);
  objSend(&f->g, objmPtSelect, 0, 1, 0);
  // One unit along the frame's width and wholly in its plane, so the single selected corner takes
  // all of it: x goes from 1 to 1.6.
  const double drag[3] = {0.6, 0.8, 0};
  objSend(&f->g, objmPtMove, reinterpret_cast<intptr_t>(drag), -1);
  EXPECT_NEAR(f->corners[0][0], 1.6, 1e-12);
  objEditEnd(&f->g, 0);
  EXPECT_EQ(f->edit, nullptr);
}

}  // namespace
