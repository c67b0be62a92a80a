// NURBS surfaces: evaluation against an outside tensor de Boor, iso-curves
// on the surface, the counts a make fills in, the divide numbers, the end
// rows, copies, transforms, point moves, the boundary curves, the trimmed
// pieces and trim curves, and the record through a stream and back.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/errcodes.h"
#include "base/log.h"
#include "classes/line.h"
#include "fe/api.h"
#include "fe/name.h"
#include "freeform/spleval.h"
#include "model/group.h"
#include "model/stream.h"
#include "tests/freeform/nurbsurf_testing.h"
#include "tests/kit/checker.h"

namespace {

using namespace nurbsurf_testing;
using freeform_testing::Rng;

// Every test here runs in the world set up by SurfaceWorld, where the spline and surface classes
// are registered and made() builds a surface from a Net and passes it to keep(). The tests compare
// surfaces through at() and worstIsoGap(), with netSize() as the scale for tolerances. Static
// variables recur because many callbacks are plain function pointers that cannot capture, so each
// one is cleared or set before use.
class NurbSurfaces : public SurfaceWorld {};

// Diagonal of the box around the control points. Tolerances are multiplied by it, so that 1e-9
// means a relative error whatever the size of the random net.
double netSize(const NurbSurf* s) {
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (int32_t i = 0; i < s->nu; ++i)
    for (int32_t j = 0; j < s->nv; ++j)
      for (int k = 0; k < 3; ++k) {
        // Stored points are homogeneous, so they are divided by their weight to get the real
        // position. Weights are read only when the rational flag is set; a plain net counts as
        // weight 1.
        const double w = (s->flags & kNurbRational) ? s->rows[i].weights[j] : 1.0;
        const double c = s->rows[i].points[3 * j + k] / w;
        lo[k] = std::min(lo[k], c);
        hi[k] = std::max(hi[k], c);
      }
  return std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                   (hi[2] - lo[2]) * (hi[2] - lo[2]));
}

double dist(const double* a, const double* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Point of the surface at u, v, both running from 0 to 1. A failed evaluation is reported with
// EXPECT, since a fatal assertion cannot be used in a function that returns a value.
std::vector<double> at(NurbSurf* s, double u, double v) {
  std::vector<double> p(3, 0.0);
  EXPECT_EQ(nurbSurfEval(s, u, v, 0, p.data()), 0);
  return p;
}

// Every iso-curve sampled lies on the surface at its own u or v.
double worstIsoGap(NurbSurf* s) {
  double worst = 0;
  // The iso array holds the iu curves of constant u first, then the iv curves of constant v, so
  // index k - iu picks from the second family.
  for (int32_t k = 0; k < s->iu + s->iv; ++k) {
    const bool constU = k < s->iu;
    const int32_t count = constU ? s->iu : s->iv;
    const int32_t index = constU ? k : k - s->iu;
    // The curves of a family are spread evenly from 0 to 1: with iu = 5, curve 1 lies at u = 0.25.
    // A count below 2 would divide by zero, so it is given 0.
    const double fixed = count < 2 ? 0.0 : static_cast<double>(index) / (count - 1);
    for (double t : {0.0, 0.13, 0.5, 0.77, 1.0}) {
      double c[3];
      EXPECT_EQ(objEvalPt(s->iso[k], t, c), 0);
      const std::vector<double> p = constU ? at(s, fixed, t) : at(s, t, fixed);
      worst = std::max(worst, dist(c, p.data()));
    }
  }
  return worst;
}

// Builds 32 random surfaces (orders 2 to 5 each way, plain and rational), writes nets, knots and
// evaluated samples to a text file, and lets a Python script compute the same points
// independently. The script's largest deviation comes back as a number on its output.
TEST_F(NurbSurfaces, EvaluationAgreesWithTensorDeBoorAndIsoCurvesLieOnTheSurface) {
  Rng rng;
  const std::string in = checker::scratch("nurbs_surface_input.txt");
  std::ofstream out(in);
  // 17 significant digits bring a double back unchanged from text, so the checker works on the
  // same numbers as the kernel.
  out.precision(17);
  int32_t count = 0;
  std::string samples;
  // The records are gathered here first because the file has to begin with the number of surfaces,
  // which is known only after the loops.
  std::ostringstream body;
  body.precision(17);
  for (int32_t ku = 2; ku <= 5; ++ku)
    for (int32_t kv = 2; kv <= 5; ++kv)
      for (bool rational : {false, true}) {
        // Point counts start at the order, because a net with fewer points than its order is
        // refused.
        const Net n = randomNet(rng, ku, kv, rng.integer(ku, 12), rng.integer(kv, 12), rational);
        NurbSurf* s = made(n, rng.integer(2, 6), rng.integer(2, 6));
        ASSERT_NE(s, nullptr);
        ++count;
        body << s->orderU << ' ' << s->orderV << ' ' << s->nu << ' ' << s->nv << '\n';
        // One line per control point, row by row: the homogeneous x, y, z and then the weight,
        // written as 1 for a plain net so that the format is the same for both kinds.
        for (int32_t i = 0; i < s->nu; ++i)
          for (int32_t j = 0; j < s->nv; ++j)
            body << s->rows[i].points[3 * j] << ' ' << s->rows[i].points[3 * j + 1] << ' '
                 << s->rows[i].points[3 * j + 2] << ' ' << (rational ? s->rows[i].weights[j] : 1.0) << '\n';
        for (int32_t i = 0; i < s->nu + s->orderU; ++i) body << s->uKnots[i] << ' ';
        body << '\n';
        for (int32_t i = 0; i < s->nv + s->orderV; ++i) body << s->vKnots[i] << ' ';
        body << '\n';
        // The values crowd around 0.00001, the distance from an end within which the end row
        // answers by itself: 0.0000099 falls inside it and 0.0000101 outside. 0.9999901 and
        // 0.999995 do the same job near 1, both inside.
        std::vector<double> ts = {0, 0.000005, 0.0000099, 0.0000101, 0.25, 0.5, 0.9999901, 0.999995, 1};
        for (int r = 0; r < 4; ++r) ts.push_back(rng.uniform(0, 1));
        // Nine fixed and four random values give 13, hence 169 samples for each surface.
        body << ts.size() * ts.size() << '\n';
        for (double u : ts)
          for (double v : ts) {
            const std::vector<double> p = at(s, u, v);
            body << u << ' ' << v << ' ' << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
          }
        EXPECT_LE(worstIsoGap(s), 1e-9 * netSize(s)) << "orders " << ku << ' ' << kv;
      }
  out << count << '\n' << body.str();
  out.close();
  const checker::Run r = checker::python({checker::script("freeform/nurbs_surface.py")}, checker::Io::file(in));
  KX_ASSERT_CHECKER(r) << r.out;
  double worst = -1;
  // Output that does not start with a number stops the test here, so the initial -1 can never pass
  // as a small deviation.
  ASSERT_EQ(std::sscanf(r.out.c_str(), "%lf", &worst), 1) << r.out;
  EXPECT_LE(worst, 1e-9) << r.out;
  std::remove(in.c_str());
}

// Returns the error code unchecked, so that callers can test refusals as well as successes.
int putDivide(GObj* o, const char* key, int32_t n) {
  FeObj k, v;
  feMakeNameX(&k, key);
  feMakeInt(&v, n);
  return objAttrPut(o, &k, &v);
}
int32_t getDivide(GObj* o, const char* key) {
  FeObj k, v;
  feMakeNameX(&k, key);
  EXPECT_EQ(objAttrGet(o, &k, &v), 0);
  return v.i;
}

// The two divide numbers count the curves between the edges, so the stored count is the number put
// plus 2. They are also crossed: the U number governs iv and the V number iu.
TEST_F(NurbSurfaces, MakingFillsInMissingIsoCountsAndTheDivideNumbersAreCrosswise) {
  Rng rng;
  const Net n = randomNet(rng, 3, 4, 5, 6, false);
  struct Row {
    int32_t iu, iv, wantIu, wantIv;
  };
  // A count below 2 is replaced by twice the number of control points in that direction. This net
  // has 5 by 6 points, so 1 and -4 become 10 and 0 becomes 12, while 2, 3 and 7 are kept.
  for (const Row& r : {Row{1, 0, 10, 12}, Row{2, 3, 2, 3}, Row{-4, 7, 10, 7}}) {
    NurbSurf* s = made(n, r.iu, r.iv);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->iu, r.wantIu) << r.iu;
    EXPECT_EQ(s->iv, r.wantIv) << r.iv;
    EXPECT_TRUE(s->g.flags & kGobjChanged);
    for (int32_t k = 0; k < s->iu + s->iv; ++k) ASSERT_NE(s->iso[k], nullptr);
  }

  NurbSurf* s = made(n, 4, 4);
  // "U-divide-num" is IV, "V-divide-num" is IU; each put rebuilds.
  ASSERT_EQ(putDivide(&s->g, "U-divide-num", 3), 0);
  // Putting 3 gives 3 + 2 = 5 curves of constant v and leaves iu alone.
  EXPECT_EQ(s->iv, 5);
  EXPECT_EQ(s->iu, 4);
  // Reading the attribute returns the full count, not the number that was put: 3 went in and 5
  // comes out.
  EXPECT_EQ(getDivide(&s->g, "U-divide-num"), 5);
  EXPECT_EQ(getDivide(&s->g, "V-divide-num"), 4);
  ASSERT_EQ(putDivide(&s->g, "V-divide-num", 0), 0);
  // Zero inner curves leaves just the two at the ends.
  EXPECT_EQ(s->iu, 2);
  EXPECT_LE(worstIsoGap(s), 1e-9 * netSize(s));
  // The info palette shows the counts less 2.
  static std::vector<std::pair<std::string, int32_t>> shown;
  // The vector is static and would keep entries from an earlier run of the test.
  shown.clear();
  // The whole seam table is saved and put back after the one call, so the recording hook does not
  // stay in place for later code.
  const ObjSeams saved = objSeams;
  objSeams.infoAddChoice = [](const char* name, int32_t index, char, int32_t, const char*) {
    shown.emplace_back(name, index);
  };
  objSend(&s->g, objmInfo);
  objSeams = saved;
  // The divide numbers come last in the palette. With iv = 5 and iu = 2 they show as 3 and 0.
  const std::vector<std::pair<std::string, int32_t>> divides(shown.end() - 2, shown.end());
  EXPECT_EQ(divides, (std::vector<std::pair<std::string, int32_t>>{{"U-divide-num", 3}, {"V-divide-num", 0}}));
  for (const auto& [name, index] : shown) {
    EXPECT_NE(name, "pattern");
    EXPECT_NE(name, "weight");
  }

  // Below 0 is refused and changes nothing, directly and through a volume.
  for (int32_t n : {-1, -2, 2147483647, 1 << 22}) {
    // Very large numbers are refused too, not just negative ones: adding 2 to 2147483647 would
    // overflow a 32-bit count. The check of iv shows that a refused put leaves the surface as it
    // was.
    EXPECT_EQ(putDivide(&s->g, "U-divide-num", n), FE_RANGECHECK) << n;
    EXPECT_EQ(s->iv, 5) << n;
  }
  FeObj k, v;
  feMakeNameX(&k, "U-divide-num");
  // A real number is a type error; it is not rounded to a whole one.
  feMakeReal(&v, 2.5);
  EXPECT_EQ(objAttrPut(&s->g, &k, &v), FE_TYPECHECK);
  grpBegin();
  grpAdd(&s->g);
  Group* visible = grpEnd();
  Group* out = nullptr;
  ASSERT_EQ(volumeMake(nullptr, visible, nullptr, &out), 0);
  // The temporary group is released but the surface in it is spared, as it is still used by the
  // fixture.
  freeGroupKeeping(visible, {&s->g});
  GObj* volume = getObj(out, 0);
  // The surface is searched for among the volume's members, and the checks below look at the one
  // found there instead of relying on s.
  NurbSurf* member = nullptr;
  for (GObj* m = volumeOf(volume)->first; m; m = m->next)
    if (nurbSurfOf(m)) member = nurbSurfOf(m);
  ASSERT_NE(member, nullptr);
  // The volume hands the put on to its member and returns the member's refusal. The accepted put
  // of 2 then gives 2 + 2 = 4 curves.
  EXPECT_EQ(putDivide(volume, "U-divide-num", -1), FE_RANGECHECK);
  EXPECT_EQ(member->iv, 5);
  EXPECT_EQ(putDivide(volume, "U-divide-num", 2), 0);
  EXPECT_EQ(member->iv, 4);
  grpFree(out);
}

TEST_F(NurbSurfaces, EndRowsEqualWeightsAndDerivativeRequests) {
  Rng rng;
  const Net n = randomNet(rng, 4, 3, 6, 5, true);
  NurbSurf* s = made(n, 3, 3);
  ASSERT_NE(s, nullptr);
  // Within 0.00001 of an end the end row itself answers, exactly.
  for (const auto& [u, row] : std::vector<std::pair<double, int>>{{0.000005, 0}, {-0.000009, 0}, {0.999995, 5}}) {
    double want[3];
    // A row curve runs along v, so evaluating row 0 or row 5, the last of six, at 0.3 must give
    // the surface point at that end. The value -0.000009 lies slightly outside the range and still
    // counts as the start.
    splEval(s->rowCurves[row], 0.3, 0, 0, want);
    const std::vector<double> got = at(s, u, 0.3);
    EXPECT_EQ(got, std::vector<double>(want, want + 3)) << u;
  }
  // A derivative is not computed: logged, the result left alone.
  std::string logged;
  static std::string* sink;
  // The hook writes through this pointer into a local string, so the log seams must be reset
  // before that string goes out of scope.
  sink = &logged;
  logSeams.consoleWrite = [](const char* text, int32_t length) {
    sink->append(text, static_cast<size_t>(length));
    return true;
  };
  // The sevens are marker values: if they survive the call, the refused request wrote nothing to
  // the result.
  double p[3] = {7, 7, 7};
  EXPECT_NE(nurbSurfEval(s, 0.5, 0.5, 1, p), 0);
  logSeamsReset();
  EXPECT_EQ(std::vector<double>(p, p + 3), (std::vector<double>{7, 7, 7}));
  EXPECT_NE(logged.find("nurbSurf ideriv>0 not implemented\n"), std::string::npos) << logged;

  // All weights 2 with the points given pre-multiplied: the plain surface's box.
  const Net plain = randomNet(rng, 3, 3, 4, 4, false);
  Net doubled = plain;
  // One weight for each of the 4 by 4 points. Doubling and halving are exact in binary floating
  // point, so the boxes can be compared for equality, while evaluated points get a tolerance.
  doubled.w.assign(16, 2.0);
  for (double& c : doubled.pts) c *= 2;
  double a[6], b[6];
  objEnvelope(&made(plain)->g, a);
  NurbSurf* d = made(doubled);
  objEnvelope(&d->g, b);
  EXPECT_EQ(std::vector<double>(a, a + 6), std::vector<double>(b, b + 6));
  EXPECT_LE(dist(at(made(plain), 0.4, 0.6).data(), at(d, 0.4, 0.6).data()), 1e-12);
}

// Each refusal must return -1 and clear the result pointer. The good net supplies four knots per
// direction, while order 17 with two points would need 19, so the shape has to be rejected before
// the knots are read.
TEST_F(NurbSurfaces, MakingRefusesShapesTheKernelCannotBuild) {
  const Net good = plane();
  struct Row {
    const char* what;
    int32_t ku, kv, nu, nv;
  };
  for (const Row& r : {Row{"order 1", 1, 2, 2, 2}, Row{"order 17", 17, 2, 2, 2}, Row{"fewer points than the order",
                                                                                       3, 2, 2, 2}}) {
    // A non-null junk value, so that the check for null below proves the call itself cleared it.
    GObj* out = reinterpret_cast<GObj*>(1);
    EXPECT_EQ(nurbSurfMake(r.ku, r.kv, r.nu, r.nv, good.pts.data(), nullptr, good.uk.data(), good.vk.data(), 0, 0,
                           &out),
              -1)
        << r.what;
    EXPECT_EQ(out, nullptr) << r.what;
  }
  // Knots must not decrease; these are the plane's own values in reverse.
  const double falling[4] = {1, 1, 0, 0};
  GObj* out = nullptr;
  EXPECT_EQ(nurbSurfMake(2, 2, 2, 2, good.pts.data(), nullptr, falling, good.vk.data(), 0, 0, &out), -1);
}

TEST_F(NurbSurfaces, CopiesTransformsAndPointMovesKeepTheSurfaceConsistent) {
  Rng rng;
  const Net n = randomNet(rng, 3, 4, 5, 6, true);
  NurbSurf* s = made(n, 3, 4);
  GObj* c = keep(objDup(&s->g));
  NurbSurf* cs = nurbSurfOf(c);
  ASSERT_NE(cs, nullptr);
  ASSERT_EQ(cs->iu + cs->iv, 7);
  for (int32_t k = 0; k < 7; ++k) {
    // The copy must have curves of its own, each with a reference count of 1. Shared curves would
    // change in both surfaces when one is transformed or rebuilt.
    EXPECT_NE(cs->iso[k], s->iso[k]);
    EXPECT_EQ(cs->iso[k]->head.ref, 1);
  }
  EXPECT_EQ(at(cs, 0.3, 0.7), at(s, 0.3, 0.7));

  // A translation moves every point of the surface and its iso-curves.
  double m[16] = {1, 0, 0, 5, 0, 1, 0, -2, 0, 0, 1, 1, 0, 0, 0, 1};
  // Sampled before the transform, because the surface is changed in place and the old position
  // cannot be evaluated afterwards.
  const std::vector<double> before = at(s, 0.3, 0.7);
  GObj* self = &s->g;
  ASSERT_EQ(objXform(&s->g, m, &self, 0), 0);
  const std::vector<double> after = at(s, 0.3, 0.7);
  EXPECT_NEAR(after[0], before[0] + 5, 1e-9);
  EXPECT_NEAR(after[1], before[1] - 2, 1e-9);
  EXPECT_NEAR(after[2], before[2] + 1, 1e-9);
  EXPECT_LE(worstIsoGap(s), 1e-9 * netSize(s));

  // Moving the selected point of a rational net moves it by the vector.
  NurbSurf* p = made(plane(), 2, 2);
  // A nonzero flag selects the control point. Row 1, column 1 is the corner (1, 1, 1), which the
  // surface passes through at u = v = 1, so moving it by 2 in z must give exactly (1, 1, 3).
  p->rows[1].flags[1] = 1;
  const double by[3] = {0, 0, 2};
  objPtMove(&p->g, by, 0, 0);
  objEditEnd(&p->g, 0);
  EXPECT_EQ(at(p, 1, 1), (std::vector<double>{1, 1, 3}));
  static std::vector<std::vector<double>> seen;
  seen.clear();
  // The callback sees just the selected point, but the returned index advances over the whole net:
  // starting from 10, the 2 by 2 points give 14.
  EXPECT_EQ(objPtEnumSel(
                &p->g,
                [](void* pt, void*) {
                  auto* q = static_cast<double*>(pt);
                  seen.emplace_back(q, q + 3);
                  return 0;
                },
                nullptr, 10),
            14);
  EXPECT_EQ(seen, (std::vector<std::vector<double>>{{1, 1, 3}}));
  EXPECT_LE(worstIsoGap(p), 1e-12);
}

TEST_F(NurbSurfaces, BoundaryCurvesTypeNamesAndFlattening) {
  NurbSurf* s = made(plane(), 3, 4);
  std::vector<GObj*> edges;
  auto collect = [](void* item, void* data) {
    static_cast<std::vector<GObj*>*>(data)->push_back(static_cast<GObj*>(item));
    return 0;
  };
  objEnumEdges(&s->g, collect, &edges);
  // With 3 curves of constant u and 4 of constant v, the first family fills slots 0 to 2 and the
  // second 3 to 6. The edges are the first and last of each family.
  EXPECT_EQ(edges, (std::vector<GObj*>{s->iso[0], s->iso[2], s->iso[3], s->iso[6]}));
  std::vector<GObj*> members;
  objEnumMembers(&s->g, collect, &members, 0);
  EXPECT_EQ(members, edges);
  const char* name = nullptr;
  objSend(&s->g, objmTypeName, reinterpret_cast<intptr_t>(&name));
  EXPECT_STREQ(name, "nurbsurf");
  // The attribute names: the parents' first, then the divide numbers.
  static std::vector<std::string> keys;
  keys.clear();
  // The message argument is an integer, so the lambda is first turned into a plain function
  // pointer by the unary plus and then cast.
  objSend(&s->g, objmEnumAttrs,
          reinterpret_cast<intptr_t>(+[](const FeObj* key, void*) {
            const char* text = nullptr;
            int32_t n = 0;
            feNameText(key->u16, &text, &n);
            // The text comes with a length, so the string is built from both and does not depend
            // on a terminating zero.
            keys.emplace_back(text, static_cast<size_t>(n));
            return 0;
          }),
          0);
  ASSERT_GE(keys.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(keys.end() - 2, keys.end()),
            (std::vector<std::string>{"U-divide-num", "V-divide-num"}));
  GObj* flat = nullptr;
  ASSERT_EQ(objFlatten(&s->g, &flat), 0);
  auto* g = reinterpret_cast<Group*>(flat);
  // Flattening an untrimmed surface gives its iso-curves, 3 + 4 = 7.
  EXPECT_EQ(CountGroup(g), 7);
  grpFree(g);
}

// ---- Trim regions ----------------------------------------------------------------------

// One region bounded by the square [lo, hi]² in the parameter plane.
void trimBySquare(NurbSurf* s, double lo, double hi) { trimByPolygon(s, {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}}); }

// Collects a list linked through next into a vector; a null head gives an empty one.
std::vector<GObj*> chain(GObj* first) {
  std::vector<GObj*> out;
  for (GObj* c = first; c; c = c->next) out.push_back(c);
  return out;
}

TEST_F(NurbSurfaces, ATrimmedSurfaceDrawsThePiecesInsideItsRegionAndTheLoopOnTheSurface) {
  Rng rng;
  NurbSurf* s = made(randomNet(rng, 3, 3, 5, 4, true), 5, 5);
  trimBySquare(s, 0.2, 0.8);
  const TrimRegion& r = s->regions[0];
  // Interior curves at 0.25, 0.5, 0.75 of each family, cut at 0.2 and 0.8.
  const std::vector<GObj*> pieces = chain(r.pieces);
  // Five curves per family lie at 0, 0.25, 0.5, 0.75 and 1. The outer two miss the square from 0.2
  // to 0.8, which leaves three pieces per family.
  ASSERT_EQ(pieces.size(), 6u);
  const double levels[3] = {0.25, 0.5, 0.75};
  for (size_t k = 0; k < 6; ++k) {
    const bool alongU = k < 3;  // the family at constant v comes first
    const double level = levels[k % 3];
    for (double t : {0.0, 1.0}) {
      double p[3];
      ASSERT_EQ(objEvalPt(pieces[k], t, p), 0);
      // Each piece has its own parameter from 0 to 1 over the part that was kept, so t = 0 falls
      // at 0.2 and t = 1 at 0.8.
      const double a = 0.2 + 0.6 * t;
      const std::vector<double> want = alongU ? at(s, a, level) : at(s, level, a);
      EXPECT_LE(dist(p, want.data()), 1e-9 * netSize(s)) << k << ' ' << t;
    }
    EXPECT_EQ(pieces[k]->head.ref, 1);
  }
  const std::vector<GObj*> trims = chain(r.trimCurves);
  ASSERT_EQ(trims.size(), 4u);
  double p[3];
  // The trim curves follow the order of the polygon's sides. Side 0 starts at (0.2, 0.2); side 1
  // runs up at u = 0.8 and ends at (0.8, 0.8).
  ASSERT_EQ(objEvalPt(trims[0], 0, p), 0);
  EXPECT_LE(dist(p, at(s, 0.2, 0.2).data()), 1e-9 * netSize(s));
  ASSERT_EQ(objEvalPt(trims[1], 1, p), 0);
  EXPECT_LE(dist(p, at(s, 0.8, 0.8).data()), 1e-9 * netSize(s));

  const char* name = nullptr;
  objSend(&s->g, objmTypeName, reinterpret_cast<intptr_t>(&name));
  EXPECT_STREQ(name, "trimmed nurbsurf");
  std::vector<GObj*> edges;
  objEnumEdges(
      &s->g,
      [](void* item, void* data) {
        static_cast<std::vector<GObj*>*>(data)->push_back(static_cast<GObj*>(item));
        return 0;
      },
      &edges);
  // Once trimmed, the surface reports the trim curves as its edges in place of the outer
  // iso-curves.
  EXPECT_EQ(edges, trims);
  GObj* flat = nullptr;
  ASSERT_EQ(objFlatten(&s->g, &flat), 0);
  // Six pieces and four trim curves; the full iso-curves are not part of the result.
  EXPECT_EQ(CountGroup(reinterpret_cast<Group*>(flat)), 10);
  grpFree(reinterpret_cast<Group*>(flat));

  // A deep copy: its own loops, pieces and trim curves.
  NurbSurf* c = nurbSurfOf(keep(objDup(&s->g)));
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->regionCount, 1);
  EXPECT_NE(c->regions[0].loops[0].first, r.loops[0].first);
  EXPECT_EQ(chain(c->regions[0].pieces).size(), 6u);
  EXPECT_EQ(chain(c->regions[0].trimCurves).size(), 4u);

  // There is one region, so index 1 is out of range and refused, while keeping region 0 succeeds.
  EXPECT_EQ(nurbSurfKeepRegion(s, 1), -1);
  EXPECT_EQ(nurbSurfKeepRegion(s, 0), 0);
  GObj* onSurface = nullptr;
  EXPECT_EQ(nurbSurfCurveOnSurface(nullptr, s, &onSurface), -1);
  ASSERT_EQ(nurbSurfCurveOnSurface(r.loops[0].first, s, &onSurface), 0);
  keep(onSurface);
  // The loop's first line goes from (0.2, 0.2) to (0.8, 0.2) in the parameter plane, so its image
  // on the surface must end at the point for (0.8, 0.2).
  ASSERT_EQ(objEvalPt(onSurface, 1, p), 0);
  EXPECT_LE(dist(p, at(s, 0.8, 0.2).data()), 1e-9 * netSize(s));
}

// ---- The record through a stream ---------------------------------------------------------

std::string file(const char* name) { return testing::TempDir() + "/nurbsurf-" + name + ".kx6"; }

// Returns 0 on success. Stream errors arrive in two ways, as a code from opening or closing and as
// a thrown IoAbort, and both end up as the return value.
int32_t writeOne(const std::string& p, GObj* o) {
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

// The result starts as null and is set only after the read has finished, so an abort during
// reading leaves null with the code.
int32_t readOne(const std::string& p, GObj** out) {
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

void expectSameNet(const NurbSurf* a, const NurbSurf* b) {
  // The row and point counts must match before the loops below index both nets, so a difference
  // here ends the comparison at once.
  ASSERT_EQ(a->nu, b->nu);
  ASSERT_EQ(a->nv, b->nv);
  EXPECT_EQ(a->orderU, b->orderU);
  EXPECT_EQ(a->orderV, b->orderV);
  EXPECT_EQ(a->iu, b->iu);
  EXPECT_EQ(a->iv, b->iv);
  // Just the two lowest flag bits are compared; a difference in the others is not reported.
  EXPECT_EQ(a->flags & 3, b->flags & 3);
  for (int32_t i = 0; i < a->nu; ++i) {
    EXPECT_EQ(std::vector<double>(a->rows[i].points, a->rows[i].points + 3 * a->nv),
              std::vector<double>(b->rows[i].points, b->rows[i].points + 3 * b->nv));
    EXPECT_EQ(std::vector<uint8_t>(a->rows[i].flags, a->rows[i].flags + a->nv),
              std::vector<uint8_t>(b->rows[i].flags, b->rows[i].flags + b->nv));
    if (a->flags & kNurbRational) {
      EXPECT_EQ(std::vector<double>(a->rows[i].weights, a->rows[i].weights + a->nv),
                std::vector<double>(b->rows[i].weights, b->rows[i].weights + b->nv));
    }
  }
  EXPECT_EQ(std::vector<double>(a->uKnots, a->uKnots + a->nu + a->orderU),
            std::vector<double>(b->uKnots, b->uKnots + b->nu + b->orderU));
  EXPECT_EQ(std::vector<double>(a->vKnots, a->vKnots + a->nv + a->orderV),
            std::vector<double>(b->vKnots, b->vKnots + b->nv + b->orderV));
}

// The samples are compared for exact equality, with no tolerance: curves rebuilt from the same
// stored numbers must come out identical.
void expectSameCurves(const std::vector<GObj*>& a, const std::vector<GObj*>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t k = 0; k < a.size(); ++k)
    for (double t : {0.0, 0.3, 1.0}) {
      double p[3], q[3];
      ASSERT_EQ(objEvalPt(a[k], t, p), 0);
      ASSERT_EQ(objEvalPt(b[k], t, q), 0);
      EXPECT_EQ(std::vector<double>(p, p + 3), std::vector<double>(q, q + 3)) << k << ' ' << t;
    }
}

TEST_F(NurbSurfaces, PlainAndTrimmedRecordsComeBackWithTheirCurvesRebuilt) {
  Rng rng;
  for (bool trimmed : {false, true})
    for (bool rational : {false, true}) {
      SCOPED_TRACE(std::string(trimmed ? "trimmed" : "plain") + (rational ? " rational" : ""));
      NurbSurf* s = made(randomNet(rng, 4, 3, 7, 5, rational), 4, 6);
      // Selects one control point so that the comparison of point flags has something other than
      // zeros to find in the record.
      s->rows[2].flags[3] = 1;
      if (trimmed) trimBySquare(s, 0.3, 0.6);
      const std::string p = file("round");
      ASSERT_EQ(writeOne(p, &s->g), 0);
      GObj* o = nullptr;
      ASSERT_EQ(readOne(p, &o), 0);
      ASSERT_NE(o, nullptr);
      keep(o);
      NurbSurf* b = nurbSurfOf(o);
      ASSERT_NE(b, nullptr);
      expectSameNet(s, b);
      EXPECT_TRUE(b->g.flags & kGobjChanged);
      std::vector<GObj*> isoA(s->iso, s->iso + s->iu + s->iv), isoB(b->iso, b->iso + b->iu + b->iv);
      expectSameCurves(isoA, isoB);
      ASSERT_EQ(b->regionCount, s->regionCount);
      // A plain surface has no regions and skips this loop. A trimmed one has a single region with
      // a single loop, so looking at loop 0 covers it.
      for (int32_t r = 0; r < s->regionCount; ++r) {
        ASSERT_EQ(b->regions[r].loopCount, s->regions[r].loopCount);
        // Each loop curve that was read back must be held by its loop alone, with a count of 1.
        for (GObj* c : chain(b->regions[r].loops[0].first)) EXPECT_EQ(c->head.ref, 1);
        expectSameCurves(chain(s->regions[r].loops[0].first), chain(b->regions[r].loops[0].first));
        expectSameCurves(chain(s->regions[r].pieces), chain(b->regions[r].pieces));
        expectSameCurves(chain(s->regions[r].trimCurves), chain(b->regions[r].trimCurves));
      }
      std::remove(p.c_str());
    }
}

}  // namespace

namespace {

// A curved 3 x 3 quadratic patch with its lower left corner at x0, y0.
Net patch(double x0, double y0) {
  Net n{3, 3, 3, 3, {}, {}, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // The middle column is pushed 1 to the right and the middle row 1.5 up, which bends the
      // patch. With the corner at (0.5, 1), the centre point lands at x = 0.5 + 2.5 + 1 = 4 and y
      // = 1 + 4 + 1.5 = 6.5.
      n.pts.push_back(x0 + 2.5 * i + (j == 1 ? 1.0 : 0.0));
      n.pts.push_back(y0 + 4 * j + (i == 1 ? 1.5 : 0.0));
      n.pts.push_back(0);
    }
  return n;
}

TEST_F(NurbSurfaces, APlainAndATrimmedSurfaceDrawTheirCurves) {
  // The control points of this patch reach x = 6.5 at most and the other patch starts at 8, so the
  // two drawings do not overlap.
  NurbSurf* plain = made(patch(0.5, 1), 5, 5);
  NurbSurf* trimmed = made(patch(8, 1), 7, 7);
  trimBySquare(trimmed, 0.2, 0.8);
  // The selected bit is cleared so that both surfaces are drawn in their unselected state. The
  // cast is needed because the complement is computed as an int.
  for (NurbSurf* s : {plain, trimmed}) s->g.flags &= static_cast<uint16_t>(~kGobjSelected);
  gxtest::MemDc m(vwdraw_testing::kSceneW, vwdraw_testing::kSceneH);
  gxtest::PortOn port(m.dc);
  Group* g = group({&plain->g, &trimmed->g});
  const GxRect all{0, 0, vwdraw_testing::kSceneW, vwdraw_testing::kSceneH};
  vwDrawGroupIn(g, HWND{}, vwdraw_testing::kSceneXform, &all, kGxCopy);
  // Frees the group but not the surfaces in it, which made() has already handed to keep().
  freeGroupKeeping(g, {&plain->g, &trimmed->g});
  // An empty string means the picture matches the stored one; otherwise the returned text appears
  // in the failure message.
  EXPECT_EQ(classes_testing::goldenMatches(m, "nurbsurf_plain_trimmed"), "");
}

}  // namespace
