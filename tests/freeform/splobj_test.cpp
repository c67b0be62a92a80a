// The spline as a drawing object: its handles, boxes, flat test,
// transformation, attributes, document record, screen cache and pick test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/errcodes.h"
#include "base/log.h"
#include "classes/arc.h"
#include "fe/class.h"
#include "freeform/mycurve.h"
#include "freeform/splbox.h"
#include "freeform/splcache.h"
#include "freeform/spleval.h"
#include "freeform/splclass.h"
#include "freeform/splhandle.h"
#include "freeform/spline.h"
#include "freeform/splinterp.h"
#include "freeform/splshow.h"
#include "freeform/xpoly.h"
#include "model/ctm.h"
#include "model/stream.h"
#include "tests/classes/classes_testing.h"
#include "tests/classes/curves_testing.h"
#include "tests/freeform/splclass_testing.h"
#include "tests/kit/checker.h"
#include "tools/pick.h"
#include "tools/polysel.h"

namespace {

using namespace classes_testing;

constexpr double kTwoPi = 6.283185307179586476925286766559;

class SplineObject : public splclass_testing::SplineWorld {
 protected:
  Spline* kept(Spline* s) {
    EXPECT_NE(s, nullptr);
    if (s) keep(&s->g);
    return s;
  }
  // The cubic through the points (x, y, 0).
  Spline* through(const std::vector<std::pair<double, double>>& pts) {
    XPolyLine* b = AllocXPolyLine(static_cast<int32_t>(pts.size()), 0);
    for (const auto& [x, y] : pts) {
      const double p[3] = {x, y, 0};
      AddPointToXPolyLine(b, p);
    }
    Spline* s = MakeInterpolatingSpline(b, 3);
    FreeXPolyLine(b);
    return kept(s);
  }
  // A clamped control-point cubic over the points (x, y, 0).
  Spline* controls(const std::vector<std::pair<double, double>>& pts) {
    std::vector<double> pv;
    for (const auto& [x, y] : pts) pv.insert(pv.end(), {x, y, 0});
    return kept(splMakeFromPoints(reinterpret_cast<const Vect3*>(pv.data()), static_cast<int32_t>(pts.size()), 0));
  }
  // The quarter circle of radius 2 about (1, 1) as a rational quadratic.
  Spline* arcSpline() { return toSpline(&quarter()->g); }
  static std::vector<double> at(Spline* s, double t) {
    double p[3] = {NAN, NAN, NAN};
    splEval(s, t, 0, t < 1 ? 1 : -1, p);
    return {p[0], p[1], p[2]};
  }
  static std::vector<double> handle(Spline* s, int32_t i) {
    return {getControlX(s, i), getControlY(s, i), getControlZ(s, i)};
  }
};

// ---- Handles ---------------------------------------------------------------------------

TEST_F(SplineObject, FiveInterpolationPointsGiveSevenHandles) {
  const std::vector<std::pair<double, double>> pts = {{0, 0}, {2, 3}, {5, 1}, {7, 4}, {9, 0}};
  Spline* s = through(pts);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->handleCount, 0) << "handles are made on demand";
  ASSERT_EQ(getNControl(s), 7);
  for (int i : {0, 2, 3, 4, 6}) {
    const auto& [x, y] = pts[i == 0 ? 0 : i - 1 - (i == 6)];
    EXPECT_NEAR(getControlX(s, i), x, 1e-12) << i;
    EXPECT_NEAR(getControlY(s, i), y, 1e-12) << i;
  }
  // The tangent handles are the second and second-to-last control points.
  const int32_t n = s->pointCount;
  EXPECT_EQ(handle(s, 1), (std::vector<double>{s->xRow[1], s->yRow[1], s->zRow[1]}));
  EXPECT_EQ(handle(s, 5), (std::vector<double>{s->xRow[n - 2], s->yRow[n - 2], s->zRow[n - 2]}));
  // Outside the handles: 0.
  EXPECT_EQ(handle(s, 7), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(handle(s, -1), (std::vector<double>{0, 0, 0}));
  // A copy carries the handles and their states.
  s->handles[3].state = kSplHandleLock;
  Spline* c = nullptr;
  splineCopy(s, &c);
  ASSERT_EQ(c->handleCount, 7);
  EXPECT_EQ(c->handles[3].state, kSplHandleLock);
  EXPECT_EQ(getControlY(c, 6), 0);
  FreeSpline(c);
}

TEST_F(SplineObject, HandleCountsFollowTheBSplineForm) {
  struct Row {
    const char* name;
    std::vector<std::pair<double, double>> pts;
    int32_t handles;
  } rows[] = {
      {"segment", {{0, 0}, {4, 1}}, 4},
      {"quadratic", {{0, 0}, {2, 3}, {4, 0}}, 4},
      {"one cubic span", {{0, 0}, {1, 2}, {3, 2}, {4, 0}}, 4},
      {"six control points", {{0, 0}, {1, 2}, {3, 2}, {4, 0}, {6, 1}, {7, 3}}, 6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Spline* s = controls(r.pts);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(getNControl(s), r.handles);
    EXPECT_EQ(handle(s, 0), at(s, 0));
    EXPECT_EQ(handle(s, r.handles - 1), at(s, 1));
  }
  // A B-spline form of no points makes nothing.
  Spline* empty = splineAlloc(4, 3, 4, false);
  Spline* host = splineAlloc(4, 3, 4, false);
  EXPECT_EQ(splMakeHandles(host, empty), kSplNoHandles);
  EXPECT_EQ(host->handleCount, 0);
  FreeSpline(empty);
  FreeSpline(host);
}

// ---- The edge cases of the class -------------------------------------------------------

TEST_F(SplineObject, AQuadraticAlwaysHitsThePickTest) {
  Spline* q = controls({{0, 0}, {2, 3}, {4, 0}});
  ASSERT_EQ(q->order, 3);
  double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  double* was = ctmCurOut();
  ctmSetCurOut(identity);
  const RECT far{1000, 1000, 1010, 1010};
  pickSetRect(&far);
  EXPECT_EQ(objPick(&q->g), 1);
  ctmSetCurOut(was);
}

TEST_F(SplineObject, PointAttributesMoveDefiningPoints) {
  // Through points: pt1.y moves the second interpolation point and the
  // curve is made through the new points.
  Spline* s = through({{0, 0}, {2, 3}, {5, 1}, {7, 4}});
  ASSERT_EQ(putReal(&s->g, "pt1.y", 6), 0);
  EXPECT_TRUE(s->splineFlags & kSplThrough);
  ASSERT_EQ(getNControl(s), 6);
  EXPECT_NEAR(getControlX(s, 2), 2, 1e-12);
  EXPECT_NEAR(getControlY(s, 2), 6, 1e-12);
  EXPECT_NEAR(getControlY(s, 3), 1, 1e-12);
  ASSERT_NE(s->linked, nullptr);
  EXPECT_EQ(s->linked->linked, s) << "the new B-spline form links back to the object";
  // Control points: pt1.y moves the second control point.
  Spline* c = controls({{0, 0}, {1, 2}, {3, 2}, {4, 0}, {6, 1}});
  ASSERT_EQ(putInt(&c->g, "pt1.y", 5), 0);
  const Spline* b = splLinkedForm(c);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->yRow[1], 5);
  EXPECT_EQ(b->xRow[1], 1);
  EXPECT_EQ(b->yRow[2], 2);
  EXPECT_TRUE(c->splineFlags & kSplPolygonShown);
  // Past the last point: refused, nothing changed. A key of four characters
  // goes to the parent, which does not know it.
  const std::vector<double> before(c->xRow, c->xRow + c->pointCount);
  auto send = [c](const char* key) {
    FeObj k, v;
    feMakeNameX(&k, key);
    feMakeReal(&v, 1);
    return objSend(&c->g, objmAttrPut, reinterpret_cast<intptr_t>(&k), reinterpret_cast<intptr_t>(&v));
  };
  EXPECT_EQ(send("pt5.x"), FE_RANGECHECK);
  EXPECT_EQ(send("pt-1.x"), FE_RANGECHECK);
  EXPECT_NE(send("pt.x"), 0);
  EXPECT_NE(send("ptx.x"), 0);
  EXPECT_NE(putReal(&c->g, "pt5.x", 1), 0);
  EXPECT_EQ(std::vector<double>(c->xRow, c->xRow + c->pointCount), before);
}

TEST_F(SplineObject, LastPointAndLengthAttributes) {
  Spline* s = controls({{0, 0}, {3, 0}});
  EXPECT_EQ(getPoint(&s->g, "lastPt"), (std::vector<double>{3, 0, 0}));
  EXPECT_NEAR(getReal(&s->g, "length"), 3, 1e-9);
  Spline* a = arcSpline();
  EXPECT_NEAR(getReal(&a->g, "length"), kTwoPi / 2, 1e-3);
}

TEST_F(SplineObject, BoxesOfRanges) {
  // A straight two-point spline: the box of its ends.
  Spline* seg = controls({{1, 2}, {4, -1}});
  double box[6];
  ASSERT_EQ(objRangeEnvelope(&seg->g, 0, 1, box), 0);
  EXPECT_EQ(std::vector<double>(box, box + 6), (std::vector<double>{1, -1, 0, 4, 2, 0}));
  // The hull of a range holds the curve's points over it and is near the
  // sampled box; both start from the empty box.
  Spline* s = controls({{0, 0}, {1, 4}, {3, -2}, {4, 3}, {6, 0}, {7, 5}});
  double hull[6], sampled[6];
  splineSubBox(s, 0.2, 0.7, hull);
  uSetDebugFlags(kSplSampledBoxFlag);
  splineSubBox(s, 0.2, 0.7, sampled);
  uSetDebugFlags(0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_LE(hull[k], sampled[k] + 1e-12);
    EXPECT_GE(hull[k + 3], sampled[k + 3] - 1e-12);
  }
  for (double t = 0.2; t <= 0.7; t += 0.01) {
    const std::vector<double> p = at(s, t);
    for (int k = 0; k < 2; ++k) {
      EXPECT_GE(p[k], hull[k] - 1e-12);
      EXPECT_LE(p[k], hull[k + 3] + 1e-12);
    }
  }
  EXPECT_NEAR(sampled[0], at(s, 0.2)[0], 1e-12);
  EXPECT_NEAR(sampled[3], at(s, 0.7)[0], 0.01);
}

TEST_F(SplineObject, TheFlatTest) {
  Spline* straight = controls({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 5}});
  for (double tol : {1e-9, 1e-3, 1.0}) EXPECT_EQ(splineIsFlat(straight, 0, 1, tol), 1) << tol;
  // A quarter circle approximated by one cubic.
  const double c = 0.5522847498;
  Spline* quarter = controls({{1, 0}, {1, c}, {c, 1}, {0, 1}});
  EXPECT_EQ(splineIsFlat(quarter, 0, 1, 1e-6), 0);
  EXPECT_EQ(splineIsFlat(quarter, 0, 1, 0.5), 1);
  // A small piece of it is flat at a coarse tolerance, not at a fine one.
  EXPECT_EQ(splineIsFlat(quarter, 0.5, 0.51, 1e-4), 1);
  EXPECT_EQ(splineIsFlat(quarter, 0.5, 0.51, 1e-9), 0);
  // Message 352 gives the same answers.
  const double t0 = 0, t1 = 1, tol = 1e-6;
  EXPECT_EQ(objSend(&quarter->g, objmIsFlat, reinterpret_cast<intptr_t>(&t0), reinterpret_cast<intptr_t>(&t1),
                    reinterpret_cast<intptr_t>(&tol)),
            0);
}

// ---- Transformation ----------------------------------------------------------------------

TEST_F(SplineObject, ARotatedScaledMovedArcStaysOnItsCircle) {
  Spline* a = arcSpline();
  ASSERT_TRUE(a->splineFlags & kSplRational);
  ASSERT_EQ(getNControl(a), 4);
  // Turned by 0.1 turn about z, scaled by 3, moved by (5, -2, 7).
  const double cs = std::cos(0.1 * kTwoPi), sn = std::sin(0.1 * kTwoPi);
  const double m[16] = {3 * cs, -3 * sn, 0, 5, 3 * sn, 3 * cs, 0, -2, 0, 0, 3, 7, 0, 0, 0, 1};
  const double c0[3] = {1, 1, 0};
  double centre[3];
  vectXform3(c0, m, centre);
  GObj* self = &a->g;
  ASSERT_EQ(objXform(&a->g, m, &self, 0), 0);
  EXPECT_EQ(self, &a->g);
  double worst = 0;
  for (int i = 0; i <= 200; ++i) {
    const std::vector<double> p = at(a, i / 200.0);
    worst = std::max({worst, std::fabs(std::hypot(p[0] - centre[0], p[1] - centre[1]) - 6), std::fabs(p[2] - 7)});
  }
  EXPECT_LE(worst, 1e-12);
  // Its B-spline form and its handles moved with it.
  const std::vector<double> start = at(splLinkedForm(a), 0);
  EXPECT_NEAR(start[0], centre[0] + 6 * cs, 1e-12);
  EXPECT_NEAR(start[1], centre[1] + 6 * sn, 1e-12);
  EXPECT_NEAR(getControlX(a, 0), start[0], 1e-12);
  EXPECT_NEAR(getControlY(a, 3), at(a, 1)[1], 1e-12);
  // Into an empty slot: a moved copy, the original where it was.
  GObj* slot = nullptr;
  const std::vector<double> was = at(a, 0.5);
  ASSERT_EQ(objXform(&a->g, m, &slot, 0), 0);
  ASSERT_NE(slot, nullptr);
  ASSERT_NE(slot, &a->g);
  keep(slot);
  EXPECT_EQ(at(a, 0.5), was);
  const std::vector<double> moved = at(reinterpret_cast<Spline*>(slot), 0.5);
  double expect[3];
  vectXform3(was.data(), m, expect);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(moved[k], expect[k], 1e-9);
  // The polygon selection's test point: the start, not the weighted value.
  double first[3];
  ASSERT_TRUE(splineFirstPt(&a->g, first));
  EXPECT_NEAR(first[0], at(a, 0)[0], 1e-12);
  EXPECT_NEAR(first[1], at(a, 0)[1], 1e-12);
  EXPECT_FALSE(splineFirstPt(&line(0, 0, 1, 1)->g, first));
  // A polygon around the moved arc selects it; one beside it does not.
  selPolySeams.splineFirstPt = splineFirstPt;
  auto square = [&](double x0, double y0, double x1, double y1) {
    const std::vector<double> v = {x0, y0, x1, y0, x1, y1, x0, y1};
    std::vector<GObj*> sides;
    for (int i = 0; i < 4; ++i)
      sides.push_back(&line(v[2 * i], v[2 * i + 1], v[(2 * i + 2) % 8], v[(2 * i + 3) % 8])->g);
    Group* edges = group(sides);
    const int32_t r = polyObjectTest(&a->g, 4, v.data(), edges);
    freeGroupKeeping(edges, sides);
    return r;
  };
  EXPECT_EQ(square(centre[0] - 10, centre[1] - 10, centre[0] + 10, centre[1] + 10), kPolyIn);
  EXPECT_EQ(square(centre[0] + 20, centre[1] - 10, centre[0] + 40, centre[1] + 10), kPolyOut);
  selPolySeamsReset();
}

// ---- The screen cache and the pick test --------------------------------------------------

TEST_F(SplineObject, PickingThroughTheScreenCache) {
  // y = 0 at both ends, bulging to y = 7.5 in the middle.
  Spline* s = controls({{0, 0}, {10, 10}, {20, 10}, {30, 0}});
  double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  double* was = ctmCurOut();
  ctmSetCurOut(identity);
  struct Row {
    RECT r;
    int hit;
  } rows[] = {
      {{13, 5, 17, 9}, 1},    // over the top of the bulge
      {{13, 9, 17, 12}, 0},   // just above it
      {{-6, -3, -2, 3}, 0},   // left of the start
      {{28, -2, 32, 2}, 1},   // at the end
  };
  for (const Row& r : rows) {
    pickSetRect(&r.r);
    EXPECT_EQ(objPick(&s->g), r.hit) << r.r.left << "," << r.r.top;
  }
  ASSERT_NE(s->screenCache, nullptr);
  const auto* built = static_cast<SplineCache*>(s->screenCache);
  EXPECT_GE(built->node.count, 4);
  EXPECT_TRUE(splScreenCacheCurrent(s));
  // Moved ten units right by the output transform: the cache is remade.
  double shifted[16] = {1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ctmSetCurOut(shifted);
  EXPECT_FALSE(splScreenCacheCurrent(s));
  const RECT old{12, 6, 15, 9}, now{22, 6, 25, 9};
  pickSetRect(&old);
  EXPECT_EQ(objPick(&s->g), 0);
  pickSetRect(&now);
  EXPECT_EQ(objPick(&s->g), 1);
  // While its control points show, a tangent handle inside the rectangle hits.
  ctmSetCurOut(identity);
  const RECT handleOnly{8, 9, 12, 11};
  pickSetRect(&handleOnly);
  EXPECT_EQ(objPick(&s->g), 0);
  s->g.flags |= kGobjCtlPtsShown;
  EXPECT_EQ(objPick(&s->g), 1);
  // Transforming the spline drops its cache.
  GObj* self = &s->g;
  objXform(&s->g, identity, &self, 0);
  EXPECT_EQ(s->screenCache, nullptr);
  ctmSetCurOut(was);
}

}  // namespace

// ---- The document record -------------------------------------------------------------

namespace records {

std::string file(const char* name) { return testing::TempDir() + "/spl-" + name + ".kx6"; }

int32_t write(const std::string& p, GObj* o) {
  IoExit exit;
  IOStream* s = nullptr;
  try {
    if (int32_t r = ioOpen(&s, p.c_str(), static_cast<int32_t>(p.size()), kIoWrite, 6, &exit)) return r;
    EXPECT_GT(objWrite(o, s), 0);
    return ioClose(s);
  } catch (const IoAbort& abort) {
    return abort.code;
  }
}

// The first record's object (null when none), and the stream's code.
int32_t read(const std::string& p, GObj** out) {
  *out = nullptr;
  IoExit exit;
  IOStream* s = nullptr;
  try {
    if (int32_t r = ioOpen(&s, p.c_str(), static_cast<int32_t>(p.size()), kIoRead, 0, &exit)) return r;
    int32_t end = 0;
    void* obj = nullptr;
    objRead(s, &end, &obj);
    *out = static_cast<GObj*>(obj);
    return ioClose(s);
  } catch (const IoAbort& abort) {
    return abort.code;
  }
}

std::vector<uint8_t> bytes(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void put(const std::string& p, const std::vector<uint8_t>& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The same form: fields, rows and the knots that mean something.
void expectSameForm(const Spline* a, const Spline* b) {
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->order, b->order);
  EXPECT_EQ(a->dimension, b->dimension);
  ASSERT_EQ(a->pointCount, b->pointCount);
  EXPECT_EQ(a->spanCount, b->spanCount);
  EXPECT_EQ(a->splineFlags, b->splineFlags);
  const int32_t n = a->pointCount;
  EXPECT_EQ(std::vector<double>(a->xRow, a->xRow + n), std::vector<double>(b->xRow, b->xRow + n));
  EXPECT_EQ(std::vector<double>(a->yRow, a->yRow + n), std::vector<double>(b->yRow, b->yRow + n));
  EXPECT_EQ(std::vector<double>(a->zRow, a->zRow + n), std::vector<double>(b->zRow, b->zRow + n));
  ASSERT_EQ(a->wRow == nullptr, b->wRow == nullptr);
  if (a->wRow) EXPECT_EQ(std::vector<double>(a->wRow, a->wRow + n), std::vector<double>(b->wRow, b->wRow + n));
  const int32_t k = (a->splineFlags & kSplPiecewise) ? a->spanCount + 1 : a->order + n;
  EXPECT_EQ(std::vector<double>(a->knots, a->knots + k), std::vector<double>(b->knots, b->knots + k));
}

// Where the header "sss sss l" with these small values starts (the row
// capacity any); -1 when it is not there.
int64_t header(const std::vector<uint8_t>& b, int order, int count, int spans, int flags, int link, size_t from = 0) {
  for (size_t i = from; i + 7 <= b.size(); ++i)
    if (b[i] == order && b[i + 1] == 3 && b[i + 2] == count && b[i + 4] == spans && b[i + 5] == flags &&
        b[i + 6] == link)
      return static_cast<int64_t>(i);
  return -1;
}

}  // namespace records

TEST_F(SplineObject, RecordsReadBackBothFormsAndTheLink) {
  Spline* bare = kept(splMakeBSpline(3, 4, 0, std::vector<double>{0, 1, 2, 3}.data(),
                                     std::vector<double>{0, 2, 2, 0}.data(), std::vector<double>{1, 1, 1, 1}.data(),
                                     nullptr, std::vector<double>{0, 0, 0, 0.5, 1, 1, 1}.data()));
  bare->g.head.cls = splClass();
  const struct {
    const char* name;
    Spline* s;
  } rows[] = {
      {"through", through({{0, 0}, {2, 3}, {5, 1}, {7, 4}, {9, 0}})},
      {"control", controls({{0, 0}, {1, 2}, {3, 2}, {4, 0}, {6, 1}, {7, 3}})},
      {"rational", arcSpline()},
      {"bspline", bare},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string p = records::file(r.name);
    ASSERT_EQ(records::write(p, &r.s->g), 0);
    GObj* back = nullptr;
    ASSERT_EQ(records::read(p, &back), 0);
    ASSERT_NE(back, nullptr);
    keep(back);
    ASSERT_EQ(back->head.cls, splClass());
    auto* s = reinterpret_cast<Spline*>(back);
    records::expectSameForm(r.s, s);
    ASSERT_EQ(r.s->linked == nullptr, s->linked == nullptr);
    if (s->linked) {
      records::expectSameForm(r.s->linked, s->linked);
      EXPECT_EQ(s->linked->linked, s);
    }
    EXPECT_EQ(at(s, 0.37), at(r.s, 0.37));
    std::filesystem::remove(p);
  }
}

TEST_F(SplineObject, DamagedRecordsFailAndLeaveNothing) {
  // Order 4, thirteen points in four spans, then its B-spline form of seven.
  Spline* s = controls({{0, 0}, {1, 2}, {3, 2}, {4, 0}, {6, 1}, {7, 3}, {9, 0}});
  ASSERT_EQ(s->pointCount, 13);
  ASSERT_EQ(s->spanCount, 4);
  const std::string good = records::file("good");
  ASSERT_EQ(records::write(good, &s->g), 0);
  const std::vector<uint8_t> b = records::bytes(good);
  const int64_t outer = records::header(b, 4, 13, 4, kSplPiecewise, 1);
  ASSERT_GE(outer, 0);
  const int64_t inner = records::header(b, 4, 7, 0, 0, 0, static_cast<size_t>(outer) + 7);
  ASSERT_GE(inner, 0);
  // The B-spline form's knots end in four ones, a byte each.
  const std::vector<uint8_t> tail = {1, 1, 1, 1};
  const auto knots = std::search(b.begin() + inner, b.end(), tail.begin(), tail.end());
  ASSERT_NE(knots, b.end());
  const int64_t knotAt = knots - b.begin();
  struct Row {
    const char* name;
    int64_t at;
    int field;  // byte from there
    uint8_t value;
  } rows[] = {
      {"falling knots", knotAt, 0, 10},  // the first end knot becomes -2
      {"order 0", outer, 0, 0},
      {"order 17", outer, 0, 17},
      {"dimension 2", outer, 1, 2},
      {"count past the record", outer, 2, 61},  // with 20 spans below
      {"span count", outer, 4, 3},
      {"B-spline form with spans", inner, 4, 1},
      {"second link word", inner, 6, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<uint8_t> bad = b;
    bad[static_cast<size_t>(r.at + r.field)] = r.value;
    if (r.value == 61) bad[static_cast<size_t>(r.at + 4)] = 20;
    const std::string p = records::file("bad");
    records::put(p, bad);
    GObj* back = nullptr;
    EXPECT_EQ(records::read(p, &back), errBadData);
    EXPECT_EQ(back, nullptr);
    if (back) keep(back);
    std::filesystem::remove(p);
  }
  std::filesystem::remove(good);
}

TEST_F(SplineObject, ASavedSplineEvaluatesOutsideAsInside) {
  const std::vector<double> params = {0, 0.13, 0.5, 0.77, 1};
  const struct {
    const char* name;
    Spline* s;
  } rows[] = {
      {"through", through({{0, 0}, {2, 3}, {5, 1}, {7, 4}, {9, 0}})},
      {"rational", arcSpline()},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string p = records::file(r.name);
    ASSERT_EQ(records::write(p, &r.s->g), 0);
    std::vector<std::string> args = {checker::script("freeform/spline_files.py"), "decode", p};
    for (double t : params) args.push_back(std::to_string(t));
    std::istringstream out(checker::printed(checker::python(args)));
    for (double t : params) {
      double x = NAN, y = NAN, z = NAN;
      ASSERT_TRUE(out >> x >> y >> z) << t;
      const std::vector<double> ours = at(r.s, t);
      EXPECT_NEAR(x, ours[0], 1e-12) << t;
      EXPECT_NEAR(y, ours[1], 1e-12) << t;
      EXPECT_NEAR(z, ours[2], 1e-12) << t;
    }
    std::filesystem::remove(p);
  }
}

// ---- Drawing ---------------------------------------------------------------------------

TEST_F(SplineObject, DrawnSplinesMatchTheReviewedImages) {
  const std::vector<std::pair<double, double>> pts = {{1, 1}, {4, 8}, {8, 3}, {12, 9}, {14, 2}};
  // Through the points, with end markers.
  Spline* ends = through(pts);
  ends->g.flags &= static_cast<uint16_t>(~kGobjSelected);
  ends->g.undoMark |= 0x08;
  // Its control points shown: handles, tangent lines, one handle selected
  // and one locked.
  Spline* shown = through(pts);
  shown->g.flags = static_cast<uint16_t>((shown->g.flags & ~kGobjSelected) | kGobjCtlPtsShown | kGobjPtsSelected);
  ASSERT_EQ(getNControl(shown), 7);
  shown->handles[2].state = kSplHandleSelected;
  shown->handles[4].state = kSplHandleLock;
  shown->splineFlags |= kSplHandleLocked;
  // A control-point spline the tool is drawing: its buffer dotted.
  Spline* drawing = controls(pts);
  drawing->g.flags &= static_cast<uint16_t>(~kGobjSelected);
  drawing->splineFlags |= kSplPolygonShown;
  XPolyLine* buffer = splToolBuffer();
  for (const auto& [x, y] : pts) {
    const double p[3] = {x, y, 0};
    AddPointToXPolyLine(buffer, p);
  }
  const struct {
    const char* name;
    Spline* s;
  } rows[] = {{"spline_end_markers", ends}, {"spline_handles", shown}, {"spline_drawing", drawing}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    gxtest::MemDc m(vwdraw_testing::kSceneW, vwdraw_testing::kSceneH);
    gxtest::PortOn port(m.dc);
    Group* g = group({&r.s->g});
    const GxRect all{0, 0, vwdraw_testing::kSceneW, vwdraw_testing::kSceneH};
    vwDrawGroupIn(g, HWND{}, vwdraw_testing::kSceneXform, &all, kGxCopy);
    freeGroupKeeping(g, {&r.s->g});
    EXPECT_EQ(goldenMatches(m, r.name), "");
  }
  // Plain drawing leaves every decoration out: the marked spline draws as
  // the bare one.
  Spline* bare = through(pts);
  bare->g.flags &= static_cast<uint16_t>(~kGobjSelected);
  const uint32_t was = vwDrawFlags(kSplPlainDrawing);
  EXPECT_EQ(drawn({&shown->g}), drawn({&bare->g}));
  vwDrawFlags(was);
  EXPECT_NE(drawn({&shown->g}), drawn({&bare->g}));
}

// ---- Info ------------------------------------------------------------------------------

std::vector<std::string> infoFields;

TEST_F(SplineObject, InfoShowsTheLengthAndEveryDefiningPoint) {
  const ObjSeams saved = objSeams;
  infoFields.clear();
  objSeams.infoAddLength = [](const char* name, double v, int32_t edit) {
    infoFields.push_back(std::string(name) + " " + std::to_string(v) + (edit ? " edit" : ""));
  };
  objSeams.infoAddPoint = [](const char* name, const double p[3], int32_t edit) {
    infoFields.push_back(std::string(name) + " " + std::to_string(p[0]) + " " + std::to_string(p[1]) +
                         (edit ? " edit" : ""));
  };
  Spline* s = through({{0, 0}, {3, 4}, {6, 0}});
  EXPECT_EQ(objSend(&s->g, objmInfo), 0);
  ASSERT_GE(infoFields.size(), 4u);
  const std::vector<std::string> tail(infoFields.end() - 4, infoFields.end());
  EXPECT_EQ(tail[1], "pt0 0.000000 0.000000 edit");
  EXPECT_EQ(tail[2], "pt1 3.000000 4.000000 edit");
  EXPECT_EQ(tail[3], "pt2 6.000000 0.000000 edit");
  EXPECT_EQ(tail[0].rfind("length ", 0), 0u) << tail[0];
  EXPECT_NEAR(std::stod(tail[0].substr(7)), getReal(&s->g, "length"), 1e-6);
  // A piecewise form that lost its B-spline form answers 1 and adds nothing.
  Spline* orphan = through({{0, 0}, {3, 4}, {6, 0}});
  Spline* b = orphan->linked;
  orphan->linked = nullptr;
  b->linked = nullptr;
  FreeSpline(b);
  infoFields.clear();
  EXPECT_EQ(objSend(&orphan->g, objmInfo), 1);
  EXPECT_TRUE(infoFields.empty());
  objSeams = saved;
}
