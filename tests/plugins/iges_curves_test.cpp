// The IGES reader's curve entities and their placement, run in this process
// over small files the tests write, with the drawing classes started: the
// objects of the group the import leaves are inspected.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/log.h"
#include "classes/clump.h"
#include "model/group.h"
#include "model/layer.h"
#include "model/pen.h"
#include "model/penc.h"
#include "model/tbl.h"
#include "model/units.h"
#include "platform/testing.h"
#include "plugins/IgesImport/igesin.h"
#include "plugins/IgesImport/igesplace.h"
#include "plugins/IgesImport/igesscan.h"
#include "plugins/IgesImport/igesstate.h"
#include "tests/app/misc_testing.h"
#include "tests/app/start_helpers/spawn.h"
#include "tests/kit/checker.h"
#include "tests/plugins/iges_files.h"
#include "tests/plugins/iges_import_fixture.h"
#include "tests/plugins/iges_world.h"
#include "tests/required_tool.h"

namespace {

namespace pt = platform::testing;
using namespace iges_files;

// Packs the characters '3' and 'D' into one number, 51 * 256 + 68 = 13124. objGetAttr takes it as
// the code for an attribute returned in three doubles, so the buffer passed with it must hold
// three; a single int32_t goes by the plain code 'I'.
constexpr int32_t kThreeDoubles = '3' * 256 + 'D';

using iges_world::keepPrint;
using iges_world::printed;

using iges_world::readBytes;

struct P3 {
  double x, y, z;
};

// Fixture for the tests below: a small file is imported and the resulting objects are read through
// objs_ in the order they were placed. A second import replaces what objs_ holds, so a test
// finishes with one file's objects before it imports the next.
class IgesCurves : public iges_world::ImportFixture {
 protected:
  // Imports the file; its objects in objs_, the warning boxes shown.
  std::vector<std::string> import(const IgesFile& f, int boxes = 0) {
    return importBytes(joined(f.lines(), "\n"), boxes);
  }

  static std::string cls(GObj* o) {
    char name[32] = {};
    objClassName(o, name, sizeof name);
    return name;
  }
  static P3 at(GObj* o, double t) {
    // The parameter runs from 0 at the curve's start to 1 at its end. The point starts as NaN so
    // that a failed evaluation also fails the comparison that follows, since no comparison with
    // NaN holds. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    double p[3] = {NAN, NAN, NAN};
    EXPECT_EQ(objEvalPt(o, t, p), 0) << cls(o);
    return {p[0], p[1], p[2]};
  }
  static P3 end(GObj* o, const char* which) {
    // Reads "pt0" or "pt1", attributes the tests ask of line objects; arcs and splines are
    // measured through at() instead.
    double p[3] = {NAN, NAN, NAN};
    EXPECT_EQ(objGetAttr(o, which, kThreeDoubles, p, nullptr), 0);
    return {p[0], p[1], p[2]};
  }
  static int32_t intAttr(GObj* o, const char* name) {
    int32_t v = -1;
    EXPECT_EQ(objGetAttr(o, name, 'I', &v, nullptr), 0) << name;
    return v;
  }
  // The layer's name through its number (the fixture shows no names).
  static int32_t layerNamed(const char* name) {
    int32_t n = -1;
    // The name is looked up with its full length, blanks included, so a numbered level has to be
    // spelled as the reader pads it: "      12", eight characters. An unknown name leaves -1 and
    // fails the check.
    EXPECT_EQ(tblName2Num(dxLayerTbl(), name, static_cast<int32_t>(std::strlen(name)), 0, &n), 0) << name;
    return n;
  }
};

void expectNear(const P3& p, double x, double y, double z, double tol = 1e-9) {
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
  EXPECT_NEAR(p.z, z, tol);
}

// ---- Readers --------------------------------------------------------------------------

TEST_F(IgesCurves, LinesPointsAndCircularArcs) {
  IgesFile f;
  // Parameters of a 100 are the height z, then centre, start and end as x, y pairs. The first arc
  // thus has z = 2, centre (1, 1) and radius 2, from (3, 1) back to (3, 1).
  f.ents = {{110, "110,1.,2.,3.,4.,5.,6.;"},
            // A full circle: the end equals the start.
            {100, "100,2.,1.,1.,3.,1.,3.,1.;"},
            // The end (0, 2) is off the circle of radius 1: moved onto it.
            {100, "100,0.,0.,0.,1.,0.,0.,2.;"},
            // An end in the centre gives nothing.
            {100, "100,0.,0.,0.,1.,0.,0.,0.;"}};
  import(f);
  // Four entities give three objects, because the arc ending in its own centre has no direction
  // for its end. The others keep the file's order, which the indices below rely on.
  ASSERT_EQ(objs_.size(), 3u);
  expectNear(end(objs_[0], "pt0"), 1, 2, 3);
  expectNear(end(objs_[0], "pt1"), 4, 5, 6);
  for (double t : {0.0, 0.3, 0.5, 0.8}) {
    const P3 p = at(objs_[1], t);
    EXPECT_NEAR(std::hypot(p.x - 1.0, p.y - 1.0), 2.0, 1e-9) << t;
    EXPECT_NEAR(p.z, 2.0, 1e-12);
  }
  // Start and end are compared with one another, which shows that the circle closes.
  expectNear(at(objs_[1], 0.0), at(objs_[1], 1.0).x, at(objs_[1], 1.0).y, 2.0);
  expectNear(at(objs_[2], 0.0), 1, 0, 0);
  expectNear(at(objs_[2], 1.0), 0, 1, 0);
  expectNear(at(objs_[2], 0.5), std::sqrt(0.5), std::sqrt(0.5), 0);
  // A point is read only inside a composite.
  IgesFile g;
  g.ents = {{116, "116,1.,2.,3.,0;"}};
  import(g);
  EXPECT_TRUE(objs_.empty());
  EXPECT_NE(logText().find("Unknown entity type : 116"), std::string::npos);
}

// Conic coefficients of the ellipse with centre (cx, cy), semi-axes a and
// b, the major axis at angle r.
std::vector<double> ellipseConic(double cx, double cy, double a, double b, double r) {
  const double c = std::cos(r), s = std::sin(r);
  // ((x c + y s)/a)^2 + ((-x s + y c)/b)^2 = 1 about the centre.
  const double A = c * c / (a * a) + s * s / (b * b), C = s * s / (a * a) + c * c / (b * b);
  // The cross term collects 2cs/a^2 from the first square and -2cs/b^2 from the second. It
  // vanishes for an unturned ellipse and for a circle.
  const double B = 2 * c * s * (1 / (a * a) - 1 / (b * b));
  // D, E and F come from putting x - cx and y - cy into the centred equation. For a unit circle
  // about (1, 2), A = C = 1 and B = 0, so D = -2, E = -4 and F = 1 + 4 - 1 = 4.
  const double D = -2 * A * cx - B * cy, E = -2 * C * cy - B * cx;
  const double F = A * cx * cx + B * cx * cy + C * cy * cy - 1;
  return {A, B, C, D, E, F};
}

// The left side of the conic's equation, zero on the curve. It is not a distance: it grows with
// the coefficients and with the square of the coordinates, so a tolerance on it must suit the
// conic's size.
double conicValue(const std::vector<double>& k, double x, double y) {
  return k[0] * x * x + k[1] * x * y + k[2] * y * y + k[3] * x + k[4] * y + k[5];
}

std::string conicParams(const std::vector<double>& k, double zt, double x1, double y1, double x2, double y2) {
  char text[400];
  // Seventeen significant digits bring each double back unchanged. A number takes at most 24
  // characters, so the record needs at most 4 + 11 * 24 + 11 = 279 of the 400.
  std::snprintf(text, sizeof text, "104,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g;", k[0], k[1],
                k[2], k[3], k[4], k[5], zt, x1, y1, x2, y2);
  std::string s = text;
  // Exponents are written with D, the double-precision form IGES files use, so that the reader's
  // handling of it is exercised too. The fixed part of the record holds no letter that this could
  // change.
  for (char& c : s)
    if (c == 'e') c = 'D';
  return s;
}

TEST_F(IgesCurves, EllipsesInStandardAndRotatedPosition) {
  // x^2 + 4 y^2 = 4 from the angle 3/4 pi to 1/4 pi: the start angle is
  // above the end angle, so the arc runs on through angle 0, by (0, -1)
  // and (2, 0). The angles' turn is 6.283185308, a little above 2 pi.
  IgesFile f;
  // The ellipse has semi-axes 2 and 1, so angle 3/4 pi is the point (-sqrt 2, sqrt 0.5), and its
  // mirror image is the end at 1/4 pi.
  const double r2 = std::sqrt(2.0), h = std::sqrt(0.5);
  f.ents = {{104, conicParams({1, 0, 4, 0, 0, -4}, 3.0, -r2, h, r2, h), 1}};
  import(f);
  ASSERT_EQ(objs_.size(), 1u);
  expectNear(at(objs_[0], 0.0), -r2, h, 3);
  // The sweep is from 3/4 pi to 9/4 pi, 3/2 pi in all. Half of it reaches 3/2 pi, the point (0,
  // -1), and five sixths reach 2 pi, the point (2, 0).
  expectNear(at(objs_[0], 0.5), 0, -1, 3, 1e-8);
  expectNear(at(objs_[0], 5.0 / 6.0), 2, 0, 3, 1e-8);
  expectNear(at(objs_[0], 1.0), r2, h, 3, 1e-8);

  struct Rotated {
    double cx, cy, a, b, r, t0, t1;
  } cases[] = {{1, 2, 3, 1, 0.5, 0.2, 2.0}, {-4, 0.5, 2, 1.5, 2.2, -1.0, 1.5}, {0, 0, 5, 1, -0.7, 3.0, 1.0}};
  for (const Rotated& c : cases) {
    SCOPED_TRACE(c.r);
    const std::vector<double> k = ellipseConic(c.cx, c.cy, c.a, c.b, c.r);
    auto point = [&](double t, double* x, double* y) {
      // t is the ellipse's own parameter, not the polar angle of the point: the semi-axes scale
      // cosine and sine first, then the result is turned by r and moved to the centre. The third
      // case runs from 3.0 to 1.0 and so passes through angle 0.
      const double u = c.a * std::cos(t), v = c.b * std::sin(t);
      *x = c.cx + u * std::cos(c.r) - v * std::sin(c.r);
      *y = c.cy + u * std::sin(c.r) + v * std::cos(c.r);
    };
    double x1, y1, x2, y2;
    point(c.t0, &x1, &y1);
    point(c.t1, &x2, &y2);
    IgesFile g;
    g.ents = {{104, conicParams(k, 0.5, x1, y1, x2, y2), 1}};
    import(g);
    ASSERT_EQ(objs_.size(), 1u);
    // The conic's coefficients carry the geometry to about 1e-9 of its size.
    expectNear(at(objs_[0], 0.0), x1, y1, 0.5, 1e-8);
    expectNear(at(objs_[0], 1.0), x2, y2, 0.5, 1e-8);
    for (int i = 0; i <= 10; ++i) {
      const P3 p = at(objs_[0], i / 10.0);
      EXPECT_NEAR(conicValue(k, p.x, p.y), 0.0, 1e-8) << i;
    }
  }
}

TEST_F(IgesCurves, ParabolasAndHyperbolasLieOnTheirConic) {
  struct Case {
    const char* name;
    std::vector<double> k;  // A to F
    double x1, y1, x2, y2;
    int steady = 1;  // the coordinate that moves one way from start to end
  } cases[] = {
      {"y = x^2 / 2 - 1", {0.5, 0, 0, 0, -1, -1}, -2, 1, 3, 3.5, 0},
      {"x = -y^2 + 4", {0, 0, 1, 1, 0, -4}, 0, 2, 3, -1},
      {"x^2/4 - y^2 = 1, right", {0.25, 0, -1, 0, 0, -1}, 2 * std::cosh(-1.0), std::sinh(-1.0), 2 * std::cosh(1.5),
       std::sinh(1.5)},
      {"x^2/4 - y^2 = 1, left", {0.25, 0, -1, 0, 0, -1}, -2 * std::cosh(0.5), std::sinh(0.5), -2 * std::cosh(-2.0),
       std::sinh(-2.0)},
      {"y^2/9 - x^2 = 1, upper", {-1, 0, 1.0 / 9, 0, 0, -1}, std::sinh(-1.0), 3 * std::cosh(-1.0), std::sinh(1.0),
       3 * std::cosh(1.0), 0},
      {"y^2/9 - x^2 = 1, lower", {-1, 0, 1.0 / 9, 0, 0, -1}, std::sinh(1.2), -3 * std::cosh(1.2), std::sinh(-0.4),
       -3 * std::cosh(-0.4), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IgesFile f;
    // Parabolas and hyperbolas both go in with form 0, so the kind of conic has to be told from
    // the coefficients.
    f.ents = {{104, conicParams(c.k, 2.0, c.x1, c.y1, c.x2, c.y2), 0}};
    import(f);
    ASSERT_EQ(objs_.size(), 1u);
    ASSERT_EQ(cls(objs_[0]), "clump");
    std::vector<GObj*> lines;
    // The curve arrives as one clump whose members are chained through next in the order they run
    // along the curve. The checks below depend on that order.
    for (GObj* m = clumpOf(objs_[0])->first; m; m = m->next) lines.push_back(m);
    const int32_t n = static_cast<int32_t>(lines.size());
    // Fifteen lines join sixteen points, however long the curve is.
    ASSERT_EQ(n, 15);
    double scale = 0;
    for (double v : c.k) scale = std::max(scale, std::fabs(v));
    for (int32_t i = 0; i < n; ++i) {
      GObj* l = lines[static_cast<size_t>(i)];
      const P3 a = end(l, "pt0"), b = end(l, "pt1");
      if (i == 0) expectNear(a, c.x1, c.y1, 2.0);
      if (i == n - 1) expectNear(b, c.x2, c.y2, 2.0);
      if (i > 0) expectNear(a, end(lines[static_cast<size_t>(i - 1)], "pt1").x, end(lines[static_cast<size_t>(i - 1)], "pt1").y, 2.0);
      // The conic's value is divided by its largest coefficient and by 1 + x^2 + y^2, so that one
      // tolerance serves points near and far. At (3, 3.5) on the first parabola the divisor is 1 *
      // 22.25.
      const double size = 1 + a.x * a.x + a.y * a.y;
      EXPECT_NEAR(conicValue(c.k, a.x, a.y) / (scale * size), 0.0, 1e-9) << i;
      EXPECT_NEAR(b.z, 2.0, 1e-12);
      // Points on the mirrored half would turn back.
      const double move = c.steady == 0 ? b.x - a.x : b.y - a.y;
      // The product is positive when a line moves the same way as the whole curve, whichever way
      // that is. On the lower hyperbola x falls from sinh 1.2 to sinh -0.4, so both factors are
      // negative.
      const double whole = c.steady == 0 ? c.x2 - c.x1 : c.y2 - c.y1;
      EXPECT_GT(move * whole, 0.0) << i;
    }
  }
}

TEST_F(IgesCurves, CopiousDataFormsAndInterpretations) {
  // After 106 come the interpretation and the number of points. Interpretation 1 gives a common z
  // and then x, y pairs; 2 gives x, y, z triples. A row without points must place nothing: a form
  // that is not read, interpretation 3, a single point, or too many points.
  struct Case {
    int form;
    const char* params;
    std::vector<P3> points;
  } cases[] = {
      {12, "106,2,4,0.,0.,1.,1.,0.,2.,1.,1.,3.,0.,1.,4.;", {{0, 0, 1}, {1, 0, 2}, {1, 1, 3}, {0, 1, 4}}},
      {11, "106,1,3,5.,0.,0.,1.,0.,1.,1.;", {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}}},
      {63, "106,1,3,0.,0.,0.,2.,0.,2.,2.;", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}},
      {1, "106,1,3,0.,0.,0.,2.,0.,2.,2.;", {}},
      {12, "106,3,3,0.,0.,0.,2.,0.,2.,2.;", {}},
      {12, "106,2,1,0.,0.,0.;", {}},
      {12, "106,2,5000,0.,0.,0.;", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    IgesFile f;
    f.ents = {{106, c.params, c.form}};
    import(f);
    // n points give n - 1 lines. The empty case is kept apart because the size is unsigned and 0 -
    // 1 would wrap round.
    const size_t lines = c.points.empty() ? 0 : c.points.size() - 1;
    ASSERT_EQ(objs_.size(), lines);
    for (size_t i = 0; i < lines; ++i) {
      expectNear(end(objs_[i], "pt0"), c.points[i].x, c.points[i].y, c.points[i].z);
      expectNear(end(objs_[i], "pt1"), c.points[i + 1].x, c.points[i + 1].y, c.points[i + 1].z);
    }
  }
  // The count is refused as it stands: the record promises 5000 points but holds three numbers.
  // That row is the last of the table, so its message is looked for after the loop.
  EXPECT_NE(printed().find("[copiousData] 5000 points: not read\n"), std::string::npos);
}

TEST_F(IgesCurves, CompositeMembersEachBecomeAnObject) {
  IgesFile f;
  // DE 1: the composite of DE 3 (a line), 5 (a 106, passed over), 7 (a
  // point) and 9 (an arc moved by its own matrix at DE 11).
  f.ents = {{102, "102,4,3,5,7,9;"},
            {110, "110,0.,0.,0.,1.,0.,0.;", 0, 0, 0, 0, 0, 1},
            {106, "106,1,2,0.,0.,0.,1.,1.;", 12, 0, 0, 0, 0, 1},
            {116, "116,4.,5.,6.,0;", 0, 0, 0, 0, 0, 1},
            {100, "100,0.,0.,0.,1.,0.,0.,1.;", 0, 0, 0, 11, 0, 1},
            {124, "124,1.,0.,0.,10.,0.,1.,0.,0.,0.,0.,1.,0.;"}};
  import(f);
  // Four members give three objects, as the 106 is passed over with a message. The point becomes a
  // line of no length, with both ends at (4, 5, 6).
  ASSERT_EQ(objs_.size(), 3u);
  expectNear(end(objs_[0], "pt1"), 1, 0, 0);
  expectNear(end(objs_[1], "pt0"), 4, 5, 6);
  expectNear(end(objs_[1], "pt1"), 4, 5, 6);
  // The arc from (1, 0) to (0, 1) is moved by 10 along x through its own matrix.
  expectNear(at(objs_[2], 0.0), 11, 0, 0);
  expectNear(at(objs_[2], 1.0), 10, 1, 0);
  EXPECT_NE(printed().find("[compositeCurve] no support 106 entity\n"), std::string::npos);
  // The members and the matrix are not counted on their own; the composite is the one entity in
  // the log.
  EXPECT_NE(logText().find("< 1 / 1 entities read >"), std::string::npos);
}

TEST_F(IgesCurves, SplinesAndTheirBounds) {
  IgesFile f;
  // A quadratic B-spline of three points, polynomial; a rational quarter
  // circle; a cubic 112 of one segment, x = t, y = t^2.
  const double w = std::sqrt(0.5);
  char rational[300];
  // The middle weight, sqrt 0.5, makes the quarter circle exact. With weight 1 the middle of the
  // curve would be (0.75, 0.75), which is 1.06 from the centre and would fail the radius check
  // below.
  std::snprintf(rational, sizeof rational,
                "126,2,2,1,0,0,0,0.,0.,0.,1.,1.,1.,1.,%.17g,1.,1.,0.,0.,1.,1.,0.,0.,1.,0.,0.,1.,0.,0.,1.;", w);
  f.ents = {{126, "126,2,2,1,0,1,0,0.,0.,0.,1.,1.,1.,1.,1.,1.,0.,0.,0.,1.,2.,0.,2.,0.,0.,0.,1.,0.,0.,1.;"},
            {126, rational},
            {112, "112,3,1,2,1,0.,1.,0.,1.,0.,0.,0.,0.,1.,0.,0.,0.,0.,0.,1.,2.,1.,0.,1.,2.,1.,0.,0.,0.,0.;"}};
  import(f);
  ASSERT_EQ(objs_.size(), 3u);
  for (int i = 0; i <= 10; ++i) {
    const double t = i / 10.0;
    const P3 q = at(objs_[0], t);
    // B(t) = (1-t)^2 (0,0) + 2t(1-t) (1,2) + t^2 (2,0).
    expectNear(q, 2 * t * (1 - t) + 2 * t * t, 4 * t * (1 - t), 0, 1e-9);
    // Equal steps of t are not equal angles on a rational arc, so the radius is checked here and
    // the position only at the two ends.
    const P3 c = at(objs_[1], t);
    EXPECT_NEAR(std::hypot(c.x, c.y), 1.0, 1e-9) << t;
    // The parametric spline is converted to about 1e-9.
    const P3 s = at(objs_[2], t);
    EXPECT_NEAR(s.y, s.x * s.x, 1e-8) << t;
  }
  expectNear(at(objs_[1], 0.0), 1, 0, 0);
  expectNear(at(objs_[1], 1.0), 0, 1, 0);

  IgesFile big;
  // Three counts out of bounds: a last control point index of 5000, no segments, and degree 0. The
  // records stop soon after the counts, so the refusal has to come before the arrays are read. All
  // three show the same box.
  big.ents = {{126, "126,5000,2,1,0,1,0,0.;"}, {112, "112,3,1,2,0,0.;"}, {126, "126,2,0,1,0,1,0,0.;"}};
  const std::vector<std::string> boxes = import(big, 3);
  EXPECT_TRUE(objs_.empty());
  ASSERT_EQ(boxes.size(), 3u);
  for (const std::string& b : boxes) EXPECT_NE(b.find("Too Many Spline Segments"), std::string::npos) << b;
}

TEST_F(IgesCurves, CurvesOfATrimmedSurfaceGoIntoItsParameterSquare) {
  // This test calls the builders without an import, so it resets the shared reader state and then
  // sets the surface's ranges itself. With u from 0 to 2 and v from 0 to 4, a point (x, y) lands
  // on (x / 2, y / 4).
  igesStateReset();
  IgesReader& r = igesState;
  r.paramSpace = true;
  r.u0 = 0;
  r.u1 = 2;
  r.v0 = 0;
  r.v1 = 4;
  // Collects what make places between grpBegin and grpEnd. The group is returned along with its
  // members because the caller reads the members first and then frees the group.
  auto built = [&](auto&& make) {
    grpBegin();
    make();
    Group* g = grpEnd();
    std::vector<GObj*> out;
    int32_t n = 0;
    grpCount(g, &n);
    for (int32_t i = 0; i < n; ++i) out.push_back(getObj(g, i));
    return std::pair{g, out};
  };
  // Degree 1 of one curve: lines, a repeated point passed over.
  r.singleCurve = true;
  // A last index of 4 at degree 1 needs 4 + 1 + 2 = 7 knots, 5 weights and 15 coordinates. The
  // second and third points are both (2, 0), so three lines come out, not four.
  double knots1[] = {0, 0, 1, 2, 3, 4, 4};
  double w1[] = {1, 1, 1, 1, 1};
  double p1[] = {0, 0, 0, 2, 0, 0, 2, 0, 0, 2, 8, 0, 0, 8, 0};
  auto [g1, lines] = built([&] { buildBSpline(4, 1, 0, 0, 1, knots1, w1, p1, 0, 4); });
  ASSERT_EQ(lines.size(), 3u);
  expectNear(end(lines[0], "pt0"), 0, 0, 0);
  expectNear(end(lines[0], "pt1"), 1, 0, 0);
  expectNear(end(lines[1], "pt1"), 1, 2, 0);
  expectNear(end(lines[2], "pt1"), 0, 2, 0);
  objFree(g1);
  // Degree 2 with a double knot inside: cut there into two curves.
  r.singleCurve = false;
  // At degree 2 the double knot at 1 makes the curve pass through its third control point, (4, 0).
  // That is where it is cut, and it lands on (2, 0) in the parameter square.
  double knots2[] = {0, 0, 0, 1, 1, 2, 2, 2};
  double w2[] = {1, 1, 1, 1, 1};
  double p2[] = {0, 0, 0, 2, 4, 0, 4, 0, 0, 2, 0, 0, 2, 4, 0};
  auto [g2, pieces] = built([&] { buildBSpline(4, 2, 0, 0, 1, knots2, w2, p2, 0, 2); });
  ASSERT_EQ(pieces.size(), 2u);
  expectNear(at(pieces[0], 0.0), 0, 0, 0);
  // The middle of a quadratic piece is (P0 + 2 P1 + P2) / 4, then divided by the range: x = 8 / 4
  // / 2 = 1 and y = 8 / 4 / 4 = 0.5.
  expectNear(at(pieces[0], 0.5), (0 + 2 * 2 + 4) / 4.0 / 2, (0 + 2 * 4 + 0) / 4.0 / 4, 0);
  expectNear(at(pieces[0], 1.0), 2, 0, 0);
  expectNear(at(pieces[1], 0.0), 2, 0, 0);
  expectNear(at(pieces[1], 0.5), (4 + 2 * 2 + 2) / 4.0 / 2, (0 + 0 + 4) / 4.0 / 4, 0);
  expectNear(at(pieces[1], 1.0), 1, 1, 0);
  objFree(g2);
  // An empty parameter range places nothing.
  r.u1 = r.u0;
  auto [g3, none] = built([&] {
    const double a[3] = {0, 0, 0}, b[3] = {1, 1, 0};
    buildLine(a, b);
  });
  EXPECT_TRUE(none.empty());
  objFree(g3);
}

// ---- Placement ------------------------------------------------------------------------

TEST_F(IgesCurves, InstanceMatricesApplyInTheirOrder) {
  IgesFile f;
  // DE 1: a quarter turn about z; DE 3: a move by (0, 5, 0).
  f.ents = {{124, "124,0.,-1.,0.,0.,1.,0.,0.,0.,0.,0.,1.,0.;"}, {124, "124,1.,0.,0.,0.,0.,1.,0.,5.,0.,0.,1.,0.;"}};
  const std::string path = home_ + "/m.igs";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // igesReadFile opens it.
  std::ofstream(path, std::ios::binary) << joined(f.lines(), "\n");
  igesStateReset();
  std::string copy = path;
  igesState.path = copy.data();
  ASSERT_EQ(igesReadFile(), kIgesScanOk);
  igesState.layers = dxLayerTbl();
  // A positive stack entry is the directory number of a matrix; a negative one names an instance,
  // -1 being instances[1]. The entry pushed last is applied first. In the last case (1, 0, 0) is
  // moved to (1, 5, 0) by DE 3 and then turned to (-5, 1, 0) by DE 1.
  struct Case {
    const char* name;
    int32_t instanceXform;
    std::vector<int32_t> stack;
    P3 want;  // where (1, 0, 0) goes
  } cases[] = {
      // Its own quarter turn, then the instance's scale 2 and move (1, 0, 0).
      {"entity matrix in an instance", 0, {-1, 1}, {1, 2, 0}},
      // The instance's own matrix comes after its scale, before its move.
      {"instance with its own matrix", 3, {-1}, {3, 5, 0}},
      {"both", 3, {-1, 1}, {1, 7, 0}},
      {"the top entry first", 0, {1, 3}, {-5, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The instance has its own matrix or 0 for none, the move (1, 0, 0) and the scale 2. In the
    // case "both" the point goes to (0, 1, 0) by the turn, (0, 2, 0) by the scale, (0, 7, 0) by DE
    // 3 and (1, 7, 0) by the move.
    igesState.instances[1] = {c.instanceXform, 1.0, 0.0, 0.0, 2.0};
    igesState.depth = 0;
    for (int32_t e : c.stack) igesState.stack[igesState.depth++] = e;
    grpBegin();
    const double p0[3] = {1, 0, 0}, p1[3] = {1, 0, 0};
    ksetup(lineMake(p0, p1), 3, 0);
    Group* g = grpEnd();
    int32_t n = 0;
    grpCount(g, &n);
    ASSERT_EQ(n, 1);
    expectNear(end(getObj(g, 0), "pt0"), c.want.x, c.want.y, c.want.z);
    EXPECT_EQ(intAttr(getObj(g, 0), "colorno"), 3);
    objFree(g);
  }
  igesState.depth = 0;
  grpBegin();
  // A null object is reported and passed over, and the open group must still be closed.
  ksetup(nullptr, 0, 0);
  objFree(grpEnd());
  EXPECT_NE(printed().find("[ksetup] skip a gobject !!!\n"), std::string::npos);
}

TEST_F(IgesCurves, AnArcUnderAnUnevenScaleStaysCircular) {
  IgesFile f;
  f.ents = {{100, "100,0.,0.,0.,1.,0.,0.,1.;", 0, 0, 0, 3}, {124, "124,2.,0.,0.,0.,0.,1.,0.,0.,0.,0.,1.,0.;"}};
  import(f);
  // The matrix doubles x and leaves y alone, which would turn the arc into an ellipse. The reader
  // keeps the length of the first axis for both, giving radius 2.
  ASSERT_EQ(objs_.size(), 1u);
  EXPECT_EQ(cls(objs_[0]).find("ellipse"), std::string::npos) << cls(objs_[0]);
  for (double t : {0.0, 0.4, 1.0}) {
    const P3 p = at(objs_[0], t);
    EXPECT_NEAR(std::hypot(p.x, p.y), 2.0, 1e-9) << t;
  }
  expectNear(at(objs_[0], 0.0), 2, 0, 0);
  EXPECT_EQ(misc_testing::xlateMessages.size(), 0u);

  double m[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  orthoArcMatrix(m);
  const double want[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], want[i], 1e-12) << i;
  // A skewed second axis is made perpendicular; a longer one is kept.
  double s[16] = {1, 1, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The axes are the matrix's columns. The second, (1, 3, 0), loses its part along the first, (1,
  // 0, 0), and becomes (0, 3, 0); its length 3 exceeds the first axis's 1 and stays.
  orthoArcMatrix(s);
  EXPECT_NEAR(s[1], 0.0, 1e-12);
  EXPECT_NEAR(s[5], 3.0, 1e-12);
  EXPECT_NEAR(s[10], 1.0, 1e-12);
}

TEST_F(IgesCurves, ViewsColoursLayersAndPens) {
  IgesFile f;
  // DE 1: a drawing of three views (DE 3, 5, 7) at their origins; DE 9: a
  // line shown in every view, level 12, colour 4, weight 2, font 2.
  Ent line{110, "110,0.,0.,0.,1.,0.,0.;"};
  line.level = 12;
  line.color = 4;
  line.weight = 2;
  line.font = 2;
  Ent plain{110, "110,0.,0.,0.,1.,0.,0.;"};
  plain.view = 3;
  f.ents = {{404, "404,3,3,10.,0.,5,20.,0.,7,30.,0.,0,0,0;"}, {410, "410,1,1.;"}, {410, "410,2,2.;"},
            {410, "410,3,1.;"}, line, plain};
  import(f);
  // The line shown in every view is placed three times, and the line bound to the view at DE 3
  // once, after them.
  ASSERT_EQ(objs_.size(), 4u);
  const double xs[3] = {10, 20, 30};
  std::vector<double> seen;
  for (int i = 0; i < 3; ++i) {
    seen.push_back(end(objs_[i], "pt0").x);
    EXPECT_EQ(intAttr(objs_[i], "colorno"), igesColorMap(4));
    EXPECT_EQ(intAttr(objs_[i], "linefontno"), igesFontMap(2));
    EXPECT_EQ(intAttr(objs_[i], "layerno"), layerNamed("      12"));
    EXPECT_EQ(intAttr(objs_[i], "linewidth"), intAttr(objs_[0], "linewidth"));
  }
  // Weight 2 gives the program's pen nearest to twice the file's step.
  const int32_t pen = intAttr(objs_[0], "linewidth");
  for (int32_t i = 0; i < kPenCount; ++i)
    EXPECT_LE(std::fabs(PenWidth(pen) - 2 * igesState.penStep), std::fabs(PenWidth(i) - 2 * igesState.penStep)) << i;
  // The copies are compared in sorted order, so the test does not depend on the order in which the
  // views are placed.
  std::sort(seen.begin(), seen.end());
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(seen[i], xs[i], 1e-12);
  // The second view doubles.
  for (GObj* o : objs_)
    if (std::fabs(end(o, "pt0").x - 20) < 1e-9) expectNear(end(o, "pt1"), 22, 0, 0);
  // Weight 0 leaves the pen the program gave; level 0 lands on "       0".
  const double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0};
  // A line made here carries the program's current pen, the value that weight 0 should leave. It
  // belongs to no group and is freed by hand.
  GObj* fresh = lineMake(p0, p1);
  EXPECT_EQ(intAttr(objs_[3], "linewidth"), intAttr(fresh, "linewidth"));
  objFree(fresh);
  EXPECT_EQ(intAttr(objs_[3], "layerno"), layerNamed("       0"));
  expectNear(end(objs_[3], "pt0"), 10, 0, 0);

  // A level renamed by its property keeps the entities' layer.
  IgesFile named;
  Ent l2{110, "110,0.,0.,0.,1.,0.,0.;"};
  l2.level = 12;
  // The property stands after the line in the file, yet the line must end up on the renamed layer.
  named.ents = {l2, {406, "406,2,12,5HWALLS;", 3}};
  import(named);
  ASSERT_EQ(objs_.size(), 1u);
  EXPECT_EQ(intAttr(objs_[0], "layerno"), layerNamed("WALLS"));
}

TEST_F(IgesCurves, FileUnitsScaleIntoTheDocumentUnit) {
  struct Case {
    int metricDoc;
    const char* unit;
    double want;
  } cases[] = {{0, "2,2HMM", 0.039370079}, {1, "1,2HIN", 25.4}, {1, "2,2HMM", 1.0}, {0, "1,2HIN", 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    // The document's unit has to be set before the import, as the scale follows from both units.
    // It outlives a case, so each row sets its own.
    unitSetMetric(c.metricDoc);
    IgesFile f;
    f.global = std::string("1H,,1H;,4HTEST,8HTEST.IGS,4HTEST,4HTEST,32,38,6,308,15,4HTEST,1.,") + c.unit + ",1,0.02;";
    f.ents = {{110, "110,1.,2.,0.,3.,0.,0.;"}};
    import(f);
    ASSERT_EQ(objs_.size(), 1u);
    expectNear(end(objs_[0], "pt0"), c.want, 2 * c.want, 0, 1e-8);
  }
}

}  // namespace

namespace {

// ---- Against another writer -----------------------------------------------------------

using Polyline = std::vector<P3>;

// Distance from a point to a segment: t is the foot of the perpendicular, held between the two
// ends. For p = (3, 1) and the segment (0, 0) to (2, 0), t = 1.5 becomes 1 and the distance is
// sqrt 2. A segment of no length counts as its first point.
double toSegment(const P3& p, const P3& a, const P3& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  const double len2 = dx * dx + dy * dy + dz * dz;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy + (p.z - a.z) * dz) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy, p.z - a.z - t * dz);
}

double toPolylines(const P3& p, const std::vector<Polyline>& lines) {
  // Without any segment the result stays infinite, so a missing curve fails the tolerance. Writing
  // i + 1 < size also lets an empty polyline through without wrapping round.
  double best = INFINITY;
  for (const Polyline& l : lines)
    for (size_t i = 0; i + 1 < l.size(); ++i) best = std::min(best, toSegment(p, l[i], l[i + 1]));
  return best;
}

TEST_F(IgesCurves, WireframeAgreesWithOpenCascade) {
#ifndef KX_IGES_OCCT
  KX_TOOL_MISSING("OpenCASCADE's data-exchange library (libocct-data-exchange-dev)");
#else
  const std::string out = home_ + "/occt.igs", samples = home_ + "/occt.txt";
  const pid_t pid = start_spawn::spawn(kxPath(KX_TEST_BIN_DIR, "/KxIgesOcct"), {out, "wireframe", "MM", samples}, {}, home_, home_ + "/log.txt");
  ASSERT_EQ(start_spawn::waitExit(pid, 60000), 0) << readBytes(home_ + "/log.txt");
  // Each edge as the library evaluates it: 11 points and a dense polyline.
  std::vector<Polyline> sparse, dense;
  std::ifstream in(samples);
  std::string letter;
  double lo = INFINITY, hi = -INFINITY;
  while (in >> letter) {
    // An E line opens a new edge in both lists, so it has to come before the edge's first point. S
    // points go to the sparse list and the others to the dense one.
    if (letter == "E") {
      sparse.emplace_back();
      dense.emplace_back();
      continue;
    }
    P3 p{};
    in >> p.x >> p.y >> p.z;
    (letter == "S" ? sparse : dense).back().push_back(p);
    lo = std::min({lo, p.x, p.y, p.z});
    hi = std::max({hi, p.x, p.y, p.z});
  }
  ASSERT_EQ(sparse.size(), 9u);
  // The tolerance is a millionth of the diagonal of a cube that spans the smallest to the largest
  // coordinate on any axis.
  const double tol = 1e-6 * (hi - lo) * std::sqrt(3.0);

  // The samples are in millimetres, so the document is made metric and the import leaves the
  // coordinates at their size.
  unitSetMetric(1);
  const std::string path = home_ + "/in.igs";
  std::ofstream(path, std::ios::binary) << readBytes(out);
  // What the fixture holds is given up before igesIn writes a new group into group_.
  release();
  ASSERT_EQ(igesIn(path.data(), static_cast<int32_t>(path.size()), 0, &group_), 0);
  int32_t n = 0;
  grpCount(group_, &n);
  for (int32_t i = 0; i < n; ++i) objs_.push_back(getObj(group_, i));
  ASSERT_EQ(objs_.size(), 9u) << printed();
  EXPECT_NE(logText().find("< 7 / 7 entities read >"), std::string::npos) << logText();

  std::vector<Polyline> ours;
  for (GObj* o : objs_) {
    SCOPED_TRACE(cls(o));
    // Our points are measured against the library's curves here, and its points against ours in
    // the last loop. Both directions are needed: an object covering just part of an edge would
    // pass this one alone.
    for (int i = 0; i <= 10; ++i) EXPECT_LT(toPolylines(at(o, i / 10.0), dense), tol) << i;
    Polyline l;
    // Distances are taken to the chords of this polyline, so it is drawn with 2000 steps to keep
    // the gap between chord and curve small beside the tolerance.
    for (int i = 0; i <= 2000; ++i) l.push_back(at(o, i / 2000.0));
    ours.push_back(l);
  }
  for (size_t e = 0; e < sparse.size(); ++e)
    for (const P3& p : sparse[e]) EXPECT_LT(toPolylines(p, ours), tol) << "edge " << e;
#endif
}

}  // namespace
