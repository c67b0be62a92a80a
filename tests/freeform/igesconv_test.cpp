// The IGES conversions for plug-ins: 112 and 126 entities against their own
// polynomials and de Boor's algorithm (tests/freeform/iges_curves.py) and
// against OpenCASCADE's reader of the same entities written as a file; the
// refusals; boundary chains, the surface trim's codes and regions; the net
// read back; and a C plug-in loaded by "aLoadDLL" calling every function.
#include "freeform/igesconv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "freeform/nurbtrim.h"
#include "freeform/spleval.h"
#include "freeform/spline.h"
#include "model/group.h"
#include "model/sieve.h"
#include "tests/freeform/iges_plugin/kx_iges_plugin.h"
#include "tests/freeform/nurbsurf_testing.h"
#include "tests/kit/checker.h"
#include "ui/plugin.h"

namespace {

using freeform_testing::Rng;
using Pt = std::array<double, 2>;

// ---- Entities ---------------------------------------------------------------------------

struct E112 {
  int16_t n;
  std::vector<double> t, c;
};

struct E126 {
  int16_t k;
  int32_t m, poly;
  std::vector<double> t, w, p;  // p as the entity has it (not multiplied by the weights)
  double v0, v1;
  // The points as the conversion takes them: in the spline's stored form.
  std::vector<double> stored() const {
    std::vector<double> out = p;
    if (poly == 0)
      for (size_t i = 0; i < out.size(); ++i) out[i] *= w[i / 3];
    return out;
  }
  Spline* convert() const {
    const std::vector<double> s = stored();
    return IGES126toTarvinSpline(k, m, 0, 0, poly, t.data(), w.data(), s.data(), v0, v1);
  }
};

// Uneven breakpoints; each segment starts where the one before ends.
E112 random112(Rng& rng, int16_t n) {
  E112 e{n, {rng.uniform(-3, 3)}, {}};
  double start[3] = {rng.uniform(-5, 5), rng.uniform(-5, 5), rng.uniform(-5, 5)};
  for (int i = 0; i < n; ++i) {
    const double d = rng.uniform(0.05, 3);
    e.t.push_back(e.t.back() + d);
    for (double& a : start) {
      const double b = rng.uniform(-5, 5), c = rng.uniform(-3, 3), f = rng.uniform(-2, 2);
      e.c.insert(e.c.end(), {a, b, c, f});
      a = a + d * (b + d * (c + d * f));
    }
  }
  return e;
}

// Knots rising, one in four interior ones repeated (never to a break);
// clamped: the degree plus one at each end. V0 and V1 inside the curve's
// domain, or its ends when whole.
E126 random126(Rng& rng, bool clamped, bool rational, bool whole) {
  E126 e{};
  e.m = rng.integer(1, 6);
  e.k = static_cast<int16_t>(e.m + rng.integer(0, 6));
  e.poly = rational ? 0 : 1;
  const int32_t nk = e.k + e.m + 2;
  do {
    e.t.assign(1, rng.uniform(-5, 5));
    for (int32_t i = 1; i < nk; ++i) e.t.push_back(e.t.back() + rng.uniform(0.1, 1.0));
    if (clamped)
      for (int32_t i = 0; i <= e.m; ++i) e.t[i] = e.t[0], e.t[nk - 1 - i] = e.t[nk - 1];
    for (int32_t i = e.m + 2, run = 1; i <= e.k; ++i) {
      run = run < e.m && rng.integer(0, 3) == 0 ? run + 1 : 1;
      if (run > 1) e.t[i] = e.t[i - 1];
    }
  } while (!(e.t[e.m] < e.t[e.k + 1]));
  for (int32_t i = 0; i <= e.k; ++i) {
    e.w.push_back(rational ? rng.uniform(0.5, 2) : 1.0);
    for (int c = 0; c < 3; ++c) e.p.push_back(rng.uniform(-10, 10));
  }
  const double lo = e.t[e.m], hi = e.t[e.k + 1];
  e.v0 = whole ? e.t.front() : lo + (hi - lo) * rng.uniform(0, 0.4);
  e.v1 = whole ? e.t.back() : hi - (hi - lo) * rng.uniform(0, 0.4);
  return e;
}

void point(const Spline* s, double t, std::ostream& out) {
  double p[3] = {0, 0, 0};
  splEval(s, t, 0, t < 1 ? 1 : -1, p);
  out << ' ' << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
}

void write(std::ostream& out, const E112& e, Rng& rng) {
  Spline* s = IGES112toTarvinSpline(e.n, e.t.data(), e.c.data());
  ASSERT_NE(s, nullptr);
  out << "112 " << e.n << '\n';
  for (double v : e.t) out << v << ' ';
  out << '\n';
  for (double v : e.c) out << v << ' ';
  out << '\n' << 5 * e.n << '\n';
  for (int i = 0; i < e.n; ++i) {
    const double d = e.t[i + 1] - e.t[i];
    for (double s01 : {0.0, 1.0, rng.uniform(0, 1), rng.uniform(0, 1), rng.uniform(0, 1)}) {
      out << i << ' ' << s01 * d;
      point(s, (i + s01) / e.n, out);
    }
  }
  FreeSpline(s);
}

void write(std::ostream& out, const E126& e, Rng& rng) {
  Spline* s = e.convert();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->splineFlags & kSplPiecewise);
  out << "126 " << e.k << ' ' << e.m << ' ' << e.poly << '\n';
  for (const auto* row : {&e.t, &e.w, &e.p}) {
    for (double v : *row) out << v << ' ';
    out << '\n';
  }
  out << e.v0 << ' ' << e.v1 << '\n' << 22 << '\n';
  std::vector<double> ts = {0.0, 1.0};
  for (int i = 0; i < 20; ++i) ts.push_back(rng.uniform(0, 1));
  for (double t : ts) {
    out << t;
    point(s, t, out);
  }
  FreeSpline(s);
}

// 112s of 1 to 40 segments; 126s of every kind: clamped or not, polynomial
// or rational, whole or a part. outside: only what another reader takes
// (no extrapolated ends of unclamped knots, as it trims to the domain).
std::string entities(bool outside) {
  Rng rng;
  std::ostringstream out;
  out.precision(17);
  for (int16_t n : {1, 2, 3, 7, 40})
    write(out, random112(rng, n), rng);
  for (int i = 0; i < 6; ++i) write(out, random112(rng, static_cast<int16_t>(rng.integer(1, 40))), rng);
  for (bool clamped : {true, false})
    for (bool rational : {false, true})
      for (int i = 0; i < 8; ++i) {
        if (outside && !clamped && i % 2) continue;
        write(out, random126(rng, clamped, rational, clamped && i < 3), rng);
      }
  return out.str();
}

TEST(IgesCurves, ConversionsAgreeWithTheEntitiesOwnNumbers) {
  const checker::Run r = checker::python({checker::script("freeform/iges_curves.py")}, checker::Io::text(entities(false)));
  KX_ASSERT_CHECKER(r) << r.out;
  double e112 = -1, e126 = -1;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "%lf %lf", &e112, &e126), 2) << r.out;
  EXPECT_LE(e112, 1e-8) << r.out;
  EXPECT_LE(e126, 1e-9) << r.out;
}

TEST(IgesCurves, AnotherReaderOfTheSameEntitiesMakesTheSameCurves) {
  const std::string tool = kxPath(KX_TEST_BIN_DIR, "/KxIgesCurveOcct");
  if (!std::filesystem::exists(tool)) GTEST_SKIP() << "OpenCASCADE's reader was not built";
  const std::string igs = checker::scratch("iges_curves.igs"), pts = checker::scratch("iges_curves.pts");
  KX_ASSERT_CHECKER(
      checker::python({checker::script("freeform/iges_curves.py"), "igs", igs, pts}, checker::Io::text(entities(true))));
  const checker::Run r = checker::run({tool, igs, pts});
  KX_ASSERT_CHECKER(r) << r.out << r.err;
  // The reader talks first; the tool's line comes last.
  const size_t last = r.out.find_last_of('\n', r.out.size() - 2);
  int shapes = 0, read = 0;
  double worst = -1;
  ASSERT_EQ(std::sscanf(r.out.c_str() + (last == std::string::npos ? 0 : last + 1), "%d %d %lf", &shapes, &read, &worst), 3)
      << r.out;
  EXPECT_EQ(shapes, read);
  EXPECT_LE(worst, 1e-8) << r.out;
  std::remove(igs.c_str());
  std::remove(pts.c_str());
}

// ---- The forms made ----------------------------------------------------------------------

TEST(IgesCurves, OneSegmentIsOneCubicSpanWhateverItsBreakpoints) {
  for (double width : {1.0, 0.001, 250.0}) {
    const double t[2] = {0, width};
    const double c[12] = {1, 2, 3, 4, 0, 1, 0, 0, 5, 0, 0, 1};
    Spline* s = IGES112toTarvinSpline(1, t, c);
    ASSERT_NE(s, nullptr);
    Spline* b = s->linked;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->linked, s);
    EXPECT_EQ(s->splineFlags, kSplPiecewise);
    EXPECT_EQ(s->spanCount, 1);
    EXPECT_EQ(s->pointCount, 4);
    EXPECT_EQ(b->order, 4);
    EXPECT_EQ(b->pointCount, 4);
    EXPECT_EQ(std::vector<double>(b->knots, b->knots + 8), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    // The second point uses the literal third.
    EXPECT_EQ(b->xRow[1], 1 + 2 * (width * 0.333333333));
    FreeSpline(s);
  }
}

TEST(IgesCurves, TheWholeClampedCurveComesBackPiecewise) {
  Rng rng;
  const E126 e = random126(rng, true, true, true);
  Spline* s = e.convert();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->splineFlags & kSplPiecewise);
  EXPECT_TRUE(s->splineFlags & kSplRational);
  ASSERT_NE(s->linked, nullptr);
  EXPECT_EQ(s->linked->order, e.m + 1);
  // Its B-spline form is the entity's: the same points and weights.
  EXPECT_EQ(s->linked->pointCount, e.k + 1);
  const std::vector<double> stored = e.stored();
  for (int32_t i = 0; i <= e.k; ++i) {
    EXPECT_NEAR(s->linked->xRow[i], stored[3 * i], 1e-12) << i;
    EXPECT_NEAR(s->linked->wRow[i], e.w[i], 1e-12) << i;
  }
  FreeSpline(s);
}

TEST(IgesCurves, ClampingCarriesTheEndSpansOutToTheWholeKnotRange) {
  // A uniform unclamped quadratic over 0..5: its first span [2, 3] carried
  // back to 0 and its last to 5, evaluated in the blossom's terms.
  std::vector<double> u = {0, 0.2, 0.4, 0.6, 0.8, 1.0};
  std::vector<std::vector<double>> rows = {{0, 1, 3}, {0, 0, 0}, {0, 0, 0}};
  ASSERT_TRUE(igesClampKnots(3, u, rows));
  EXPECT_EQ(u, (std::vector<double>{0, 0, 0, 1, 1, 1}));
  // The polynomial over [0.4, 0.6] is the one quadratic piece; at 0 and 1
  // it is x(t) = (P0 (0.6 - t)^2 + ...) carried on.
  const auto x = [](double t) {
    const double a = (t - 0.2) / 0.4, b = (t - 0.4) / 0.4;
    const double l0 = (1 - a) * 0 + a * 1, l1 = (1 - b) * 1 + b * 3;
    const double c = (t - 0.4) / 0.2;
    return (1 - c) * l0 + c * l1;
  };
  EXPECT_NEAR(rows[0][0], x(0), 1e-12);
  EXPECT_NEAR(rows[0][2], x(1), 1e-12);
  // No span with width: nothing changes.
  std::vector<double> flat = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
  EXPECT_FALSE(igesClampKnots(3, flat, rows));
  EXPECT_EQ(flat[0], 0.5);
}

// ---- Refusals ------------------------------------------------------------------------------

TEST(IgesCurves, ConversionsRefuseWhatTheKernelCannotHold) {
  const double nan = std::nan("");
  // 112: counts.
  for (int16_t n : {int16_t{0}, int16_t{-1}, int16_t{10923}, int16_t{32767}}) {
    const std::vector<double> t(std::max<int>(n, 0) + 1, 0.0), c(12 * std::max<int>(n, 0) + 12, 1.0);
    EXPECT_EQ(IGES112toTarvinSpline(n, t.data(), c.data()), nullptr) << n;
  }
  {
    // 3n + 1 = 32767 points still fits.
    std::vector<double> t(10923), c(12 * 10922, 0.5);
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<double>(i);
    Spline* s = IGES112toTarvinSpline(10922, t.data(), c.data());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pointCount, 32767);
    FreeSpline(s);
    c[5] = nan;
    EXPECT_EQ(IGES112toTarvinSpline(3, t.data(), c.data()), nullptr);
  }
  // 126: the good quadratic changed one way at a time.
  struct Case {
    const char* what;
    int16_t k;
    int32_t m;
    std::vector<double> t;
    double v0, v1;
    double point0;
  };
  const std::vector<double> good = {0, 0, 0, 1, 2, 2, 2};
  const std::vector<Case> cases = {
      {"degree 0", 3, 0, good, 0, 2, 0},
      {"order 17", 3, 16, std::vector<double>(21, 0.0), 0, 2, 0},
      {"fewer points than the order", 1, 2, {0, 0, 0, 2, 2}, 0, 2, 0},
      {"32768 points", 32767, 2, good, 0, 2, 0},
      {"negative index", -2, 2, good, 0, 2, 0},
      {"falling knots", 3, 2, {0, 0, 0, 1.5, 1, 2, 2}, 0, 2, 0},
      {"no knot range", 3, 2, {1, 1, 1, 1, 1, 1, 1}, 0, 2, 0},
      {"a break inside", 5, 2, {0, 0, 0, 1, 1, 1, 2, 2, 2}, 0, 2, 0},
      {"a knot not finite", 3, 2, {0, 0, 0, nan, 2, 2, 2}, 0, 2, 0},
      {"a point not finite", 3, 2, good, 0, 2, nan},
      {"V0 not finite", 3, 2, good, nan, 2, 0},
      {"V0 and V1 one parameter", 3, 2, good, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> t = c.t, w(8, 1.0), p = {c.point0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0};
    t.resize(std::max<size_t>(t.size(), 64), 2.0);
    p.resize(24, 1.0);
    EXPECT_EQ(IGES126toTarvinSpline(c.k, c.m, 0, 0, 1, t.data(), w.data(), p.data(), c.v0, c.v1), nullptr);
  }
  const std::vector<double> w(4, 1.0), p = {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0};
  Spline* s = IGES126toTarvinSpline(3, 2, 0, 0, 1, good.data(), w.data(), p.data(), 0, 2);
  ASSERT_NE(s, nullptr) << "the unchanged case converts";
  FreeSpline(s);
}

// ---- Boundaries and the trim -----------------------------------------------------------------

Pt at(GObj* c, double t) {
  double p[3] = {0, 0, 0};
  EXPECT_EQ(objEvalPt(c, t, p), 0);
  return {p[0], p[1]};
}

bool near(Pt a, Pt b) { return std::fabs(a[0] - b[0]) < 1e-12 && std::fabs(a[1] - b[1]) < 1e-12; }

class IgesTrim : public nurbsurf_testing::SurfaceWorld {
 protected:
  void TearDown() override {
    for (Group* g : groups) grpFree(g);
    uiUnloadAll();
    SurfaceWorld::TearDown();
  }
  // A group of lines, one for each pair of ends.
  Group* segments(const std::vector<std::array<Pt, 2>>& segs) {
    grpBegin();
    for (const auto& [a, b] : segs) {
      const double p0[3] = {a[0], a[1], 0}, p1[3] = {b[0], b[1], 0};
      grpAdd(lineMake(p0, p1));
    }
    return held(grpEnd());
  }
  // The closed polygon's sides.
  Group* lines(const std::vector<Pt>& pts) {
    std::vector<std::array<Pt, 2>> segs;
    for (size_t i = 0; i < pts.size(); ++i) segs.push_back({pts[i], pts[(i + 1) % pts.size()]});
    return segments(segs);
  }
  Group* empty() {
    grpBegin();
    return held(grpEnd());
  }
  Group* held(Group* g) {
    groups.push_back(g);
    return g;
  }
  // The flat patch (x, y) = (u, v), with iso-curves every 0.1.
  Group* surfaceGroup(NurbSurf** out = nullptr) {
    GObj* s = nurbsurf_testing::plane().make(11, 11);
    EXPECT_NE(s, nullptr);
    if (out) *out = nurbSurfOf(s);
    Group* g = grpObj(s);
    return held(g);
  }
  // The patch trimmed by the two loops; null (a failure) when the trim did
  // not answer 0.
  NurbSurf* trimmedPatch(const std::vector<Pt>& outer, const std::vector<Pt>& inner) {
    NurbSurf* s = nullptr;
    Group* g = surfaceGroup(&s);
    Group* b[2] = {lines(outer), lines(inner)};
    const int32_t rc = igesNurbSurfTrim(g, 2, b);
    EXPECT_EQ(rc, 0);
    return rc == 0 ? s : nullptr;
  }
  std::vector<Group*> groups;
};

void release(GObj** curves, int32_t count) {
  for (int32_t i = 0; i < count; ++i) objDeRef(&curves[i]);
  uFree(&curves);
}

TEST_F(IgesTrim, BoundariesBecomeChainsOrFailWithTheirCodes) {
  using Seg = std::array<Pt, 2>;
  const std::vector<Seg> square = {{{{0, 0}, {1, 0}}}, {{{1, 0}, {1, 1}}}, {{{1, 1}, {0, 1}}}, {{{0, 1}, {0, 0}}}};
  struct Case {
    const char* what;
    std::vector<Seg> chain;       // the lines as the chain should hold them
    std::vector<size_t> slot;     // where line i sits in the boundary
    std::vector<size_t> backward; // lines made running backwards
    int32_t rc;
    const char* log;
  };
  const char* failed = "[makeObjectTableLine] can't find loop of uvcurves!!!\n";
  const std::vector<Case> cases = {
      {"in order", square, {0, 1, 2, 3}, {}, 0, ""},
      {"the second backwards", square, {0, 1, 2, 3}, {1}, 0, ""},
      {"shuffled, two backwards", square, {0, 3, 1, 2}, {2, 3}, 0, ""},
      {"ends 0.00009 apart in x and in y meet",
       {{{{0, 0}, {1, 0}}}, {{{1.00009, 0.00009}, {1, 1}}}, {{{1, 1.00009}, {0, 0.00009}}}},
       {0, 1, 2},
       {},
       0,
       ""},
      {"a gap of 0.001", {{{{0, 0}, {1, 0}}}, {{{1.001, 0}, {1, 1}}}, {{{1, 1}, {0, 0}}}}, {0, 1, 2}, {}, 3, failed},
      {"one curve", {{{{0, 0}, {1, 0}}}}, {0}, {}, 0, ""},
      {"of two that fit, the first in the boundary goes next",
       {{{{0, 0}, {1, 0}}}, {{{1, 0}, {1, 1}}}, {{{1, 1}, {1, 0}}}},
       {0, 1, 2},
       {2},
       0,
       ""},
      {"a chain that does not close", {{{{0, 0}, {1, 0}}}, {{{1, 0}, {2, 1}}}}, {0, 1}, {1}, 0, ""},
  };
  // The lines live in a model, so that deleting one shows.
  Sieve* before = sieveCurrent();
  sieveSetCurrent(model()->sieve);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t n = c.chain.size();
    std::vector<GObj*> made(n);
    std::vector<size_t> lineAt(n);
    for (size_t i = 0; i < n; ++i) lineAt[c.slot[i]] = i;
    auto isBackward = [&](size_t i) { return std::find(c.backward.begin(), c.backward.end(), i) != c.backward.end(); };
    grpBegin();
    for (size_t slot = 0; slot < n; ++slot) {
      const size_t i = lineAt[slot];
      const Seg& seg = c.chain[i];
      const Pt& a = seg[isBackward(i) ? 1 : 0];
      const Pt& b = seg[isBackward(i) ? 0 : 1];
      const double p0[3] = {a[0], a[1], 0}, p1[3] = {b[0], b[1], 0};
      made[i] = lineMake(p0, p1);
      objStore(made[i]);
      grpAdd(made[i]);
    }
    Group* g = held(grpEnd());
    vwdraw_testing::logged.clear();
    GObj** curves = nullptr;
    int32_t count = -5;
    EXPECT_EQ(makeObjectTableLine(g, &curves, &count), c.rc);
    EXPECT_EQ(vwdraw_testing::logged, c.log);
    if (c.rc != 0) {
      EXPECT_EQ(curves, nullptr);
      EXPECT_EQ(count, 0);
    } else {
      ASSERT_EQ(count, static_cast<int32_t>(n));
      for (size_t i = 0; i < n; ++i) {
        // Each position holds line i running along the chain: a backward
        // one as a new reversed piece, the line taken out of its model.
        EXPECT_EQ(curves[i] == made[i], !isBackward(i)) << i;
        EXPECT_EQ((made[i]->flags & kGobjInSieve) != 0, !isBackward(i)) << i;
        EXPECT_TRUE(near(at(curves[i], 0), c.chain[i][0])) << i;
        EXPECT_TRUE(near(at(curves[i], 1), c.chain[i][1])) << i;
      }
      release(curves, count);
    }
    for (GObj* m : made)
      if (m->flags & kGobjInSieve) objDelete(m, 0);
  }
  sieveSetCurrent(before);
  GObj** curves = nullptr;
  int32_t count = 0;
  EXPECT_EQ(makeObjectTableLine(empty(), &curves, &count), -1);
  EXPECT_EQ(makeObjectTableLine(nullptr, &curves, &count), -1);
}

TEST_F(IgesTrim, CheckingAnArrayMeasuresDistancesAndNotesEachReversal) {
  // The triangle's lines shuffled, the second backwards: within 0.001 though
  // the third's start sits 0.0006 off in x and y (0.00085 away) ...
  auto array = [](double off) {
    const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, b2[3] = {1 + off, off, 0}, c[3] = {0, 1, 0};
    GObj** out = nullptr;
    uAllocT(&out, nullptr, 3);
    out[0] = lineMake(a, b);
    out[1] = lineMake(a, c);
    out[2] = lineMake(b2, c);
    for (int i = 0; i < 3; ++i) objRef(out[i]);
    return out;
  };
  {
    GObj** curves = array(0.0006);
    GObj* second = curves[2];
    vwdraw_testing::logged.clear();
    EXPECT_EQ(checkObjectTableLine(curves, 3, 0.001f), 0);
    EXPECT_EQ(vwdraw_testing::logged, "[insertObject] back search\n");
    EXPECT_EQ(curves[1], second);
    EXPECT_TRUE(near(at(curves[2], 0), {0, 1}));
    EXPECT_TRUE(near(at(curves[2], 1), {0, 0}));
    release(curves, 3);
  }
  {
    // ... but not within 0.0008, though each coordinate is.
    GObj** curves = array(0.0006);
    vwdraw_testing::logged.clear();
    EXPECT_EQ(checkObjectTableLineD(curves, 3, 0.0008), 3);
    EXPECT_EQ(vwdraw_testing::logged, "[checkObjectTableLine] can't find loop of uvcurves!!!\n");
    release(curves, 3);
  }
}

TEST_F(IgesTrim, TheUnitSquareRunsClockwiseFromItsLowerRightCorner) {
  GObj** curves = nullptr;
  int32_t count = 0;
  ASSERT_EQ(igesUnitSquareLoop(&curves, &count), 0);
  ASSERT_EQ(count, 4);
  const Pt corners[5] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(near(at(curves[i], 0), corners[i])) << i;
    EXPECT_TRUE(near(at(curves[i], 1), corners[i + 1])) << i;
  }
  release(curves, count);
}

const std::vector<Pt> kOuter = {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}};  // counter-clockwise
const std::vector<Pt> kInner = {{0.4, 0.4}, {0.4, 0.6}, {0.6, 0.6}, {0.6, 0.4}};  // clockwise

TEST_F(IgesTrim, TheTrimAnswersByWhichBoundariesFailed) {
  const char* chainFailed = "[makeObjectTableLine] can't find loop of uvcurves!!!\n";
  const std::vector<std::array<Pt, 2>> gapped = {
      {{{0.3, 0.3}, {0.5, 0.3}}}, {{{0.501, 0.3}, {0.5, 0.5}}}, {{{0.5, 0.5}, {0.3, 0.3}}}};
  struct Case {
    const char* what;
    std::vector<int> boundaries;  // 0 outer, 1 inner, 2 gapped, 3 empty, 4 not reversible
    int32_t rc;
    int32_t regions;
    std::string log;
  };
  const std::vector<Case> cases = {
      {"outer and inner", {0, 1}, 0, 3, ""},
      {"the outer alone", {0}, 0, 2, ""},
      {"no boundary", {}, -1, 0, ""},
      {"every boundary failed", {2, 3}, -1, 0, chainFailed},
      {"the outer failed", {2, 1}, -7, 2, chainFailed},
      {"an inner failed", {0, 2}, -8, 2, chainFailed},
      {"the trim failed", {0, 4}, 4, 0, "[igesNurbSurfTrim] nurbSurfTrimByLoopedCurves error return \n"},
  };
  // A curve the trim cannot reverse: a spline without its B-spline form.
  auto unreversible = [&] {
    const double t[2] = {0, 1}, c[12] = {0.3, 0.4, 0, 0, 0.3, 0, 0.4, 0, 0, 0, 0, 0};
    Spline* s = IGES112toTarvinSpline(1, t, c);
    Spline* b = s->linked;
    s->linked = b->linked = nullptr;
    FreeSpline(b);
    return held(grpObj(&s->g));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NurbSurf* s = nullptr;
    Group* g = surfaceGroup(&s);
    std::vector<Group*> b;
    for (int k : c.boundaries)
      b.push_back(k == 4   ? unreversible()
                  : k == 3 ? empty()
                  : k == 2 ? segments(gapped)
                           : lines(k == 0 ? kOuter : kInner));
    vwdraw_testing::logged.clear();
    EXPECT_EQ(igesNurbSurfTrim(g, static_cast<int32_t>(b.size()), b.data()), c.rc);
    EXPECT_EQ(vwdraw_testing::logged, c.log);
    EXPECT_EQ(s->regionCount, c.regions);
    EXPECT_EQ(nurbSurfIsTrimmed(s) != 0, c.regions > 0);
  }
  // A group without a surface.
  vwdraw_testing::logged.clear();
  Group* none = lines(kOuter);
  EXPECT_EQ(igesNurbSurfTrim(none, 1, &none), 2);
  EXPECT_EQ(vwdraw_testing::logged, "[igesNurbSurfTrim] no nurbSurf !!!\n");
}

// The signed area of the polygon of the loop's curves' ends.
double area(const TrimLoop& l) {
  double a = 0;
  for (GObj* c = l.first; c; c = c->next) {
    const Pt p = at(c, 0), q = at(c, 1);
    a += p[0] * q[1] - q[0] * p[1];
  }
  return a / 2;
}

// Within 1e-9 of one of the loop's lines.
bool onLoop(const TrimLoop& l, Pt p) {
  for (GObj* c = l.first; c; c = c->next) {
    const Pt a = at(c, 0), b = at(c, 1);
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double s = std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    if (std::hypot(a[0] + s * dx - p[0], a[1] + s * dy - p[1]) < 1e-9) return true;
  }
  return false;
}

// Inside or on the loop.
bool inside(const TrimLoop& l, Pt p) {
  if (onLoop(l, p)) return true;
  bool in = false;
  for (GObj* c = l.first; c; c = c->next) {
    const Pt a = at(c, 0), b = at(c, 1);
    if ((a[1] > p[1]) != (b[1] > p[1]) && p[0] < a[0] + (p[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1])) in = !in;
  }
  return in;
}

TEST_F(IgesTrim, AnOuterAndAnInnerBoundaryMakeThreeRegions) {
  NurbSurf* s = trimmedPatch(kOuter, kInner);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->regionCount, 3);
  // The square less the outer boundary, the outer less the inner, the inner.
  struct Want {
    double outer, hole;
    Pt in, out;
  };
  std::vector<Want> want = {{1, -0.36, {0.1, 0.1}, {0.5, 0.3}}, {0.36, -0.04, {0.3, 0.3}, {0.5, 0.5}},
                            {0.04, 0, {0.5, 0.5}, {0.3, 0.3}}};
  for (int32_t r = 0; r < 3; ++r) {
    const TrimRegion& region = s->regions[r];
    const double a = area(region.loops[0]);
    auto w = std::find_if(want.begin(), want.end(), [a](const Want& x) { return std::fabs(x.outer - a) < 1e-9; });
    ASSERT_NE(w, want.end()) << "an outer loop of area " << a;
    SCOPED_TRACE(a);
    ASSERT_EQ(region.loopCount, w->hole != 0 ? 2 : 1);
    if (w->hole != 0) EXPECT_NEAR(area(region.loops[1]), w->hole, 1e-9);
    auto within = [&](Pt p) {
      if (!inside(region.loops[0], p)) return false;
      for (int32_t h = 1; h < region.loopCount; ++h)
        if (inside(region.loops[h], p) && !onLoop(region.loops[h], p)) return false;
      return true;
    };
    EXPECT_TRUE(within(w->in));
    EXPECT_FALSE(within(w->out));
    // Every piece of an iso-curve kept for the region lies inside it: its
    // points mapped back to the plane (u, v) = (x, y) of the flat patch.
    int pieces = 0;
    for (GObj* c = region.pieces; c; c = c->next, ++pieces)
      for (double t : {0.25, 0.5, 0.75}) {
        double p[3];
        ASSERT_EQ(objEvalPt(c, t, p), 0);
        EXPECT_TRUE(within({p[0], p[1]})) << p[0] << ' ' << p[1];
      }
    EXPECT_GT(pieces, 0);
    want.erase(w);
  }
}

// What a reader does with the trim's regions: keeps one, or takes the
// trim back; an object that is no surface, or a region past the last, is
// refused and nothing changes.
TEST_F(IgesTrim, AReaderKeepsOneRegionOrTakesTheTrimBack) {
  NurbSurf* s = trimmedPatch(kOuter, kInner);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->regionCount, 3);
  auto removed = [s] {
    std::vector<int> r;
    for (int32_t k = 0; k < s->regionCount; ++k) r.push_back(s->regions[k].flags & kTrimRegionRemoved);
    return r;
  };
  EXPECT_EQ(igesNurbSurfKeepRegion(&s->g, 1), 0);
  EXPECT_EQ(removed(), (std::vector<int>{1, 0, 1}));
  for (int32_t index : {3, -1}) EXPECT_EQ(igesNurbSurfKeepRegion(&s->g, index), -1) << index;
  EXPECT_EQ(igesNurbSurfKeepRegion(&line(0, 0, 1, 1)->g, 0), -1);
  EXPECT_EQ(igesNurbSurfKeepRegion(nullptr, 0), -1);
  EXPECT_EQ(removed(), (std::vector<int>{1, 0, 1}));

  EXPECT_EQ(igesNurbSurfUntrim(&line(0, 0, 1, 1)->g), -1);
  EXPECT_EQ(igesNurbSurfUntrim(&s->g), 0);
  EXPECT_FALSE(nurbSurfIsTrimmed(s));
  EXPECT_EQ(s->regionCount, 0);
  EXPECT_EQ(s->regions, nullptr);
  EXPECT_EQ(igesNurbSurfKeepRegion(&s->g, 0), -1);
}

TEST_F(IgesTrim, TheNetComesBackUIndexFastestWithItsWeights) {
  for (bool rational : {false, true}) {
    SCOPED_TRACE(rational);
    Rng rng;
    const nurbsurf_testing::Net n = nurbsurf_testing::randomNet(rng, 3, 2, 4, 3, rational);
    NurbSurf* s = made(n);
    ASSERT_NE(s, nullptr);
    int32_t nu = 0, nv = 0, ku = 0, kv = 0;
    EXPECT_EQ(getNurbSurfInfo(&s->g, &nu, &nv, &ku, &kv), 2);
    EXPECT_EQ((std::array<int32_t, 4>{nu, nv, ku, kv}), (std::array<int32_t, 4>{4, 3, 3, 2}));
    std::vector<double> x(12), y(12), z(12), w(12), uk(7), vk(5);
    EXPECT_EQ(getNurbSurfData(&s->g, x.data(), y.data(), z.data(), w.data(), uk.data(), vk.data()), 5);
    for (int32_t i = 0; i < 4; ++i)
      for (int32_t j = 0; j < 3; ++j) {
        const size_t at = static_cast<size_t>(j * 4 + i), from = static_cast<size_t>(i * 3 + j);
        EXPECT_EQ(x[at], n.pts[3 * from]);
        EXPECT_EQ(y[at], n.pts[3 * from + 1]);
        EXPECT_EQ(z[at], n.pts[3 * from + 2]);
        EXPECT_EQ(w[at], rational ? n.w[from] : 1.0);
      }
    EXPECT_EQ(uk, std::vector<double>(s->uKnots, s->uKnots + 7));
    EXPECT_EQ(vk, std::vector<double>(s->vKnots, s->vKnots + 5));
  }
  // Not a surface: nothing written.
  int32_t nu = 7;
  EXPECT_EQ(getNurbSurfInfo(nullptr, &nu, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(nu, 0);
  EXPECT_EQ(getNurbSurfData(&line(0, 0, 1, 1)->g, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

// ---- A plug-in -------------------------------------------------------------------------------

TEST_F(IgesTrim, ACPlugInCallsEveryFunction) {
  ASSERT_EQ(aLoadDLL("kx_iges_plugin"), 0);
  HMODULE library = GetModuleHandleA("kx_iges_plugin");
  ASSERT_TRUE(library) << "the plug-in did not load";
  using ResultFn = const KxIgesPluginResult* (*)();
  auto resultOf = reinterpret_cast<ResultFn>(reinterpret_cast<void*>(GetProcAddress(library, "kxIgesPluginResult")));
  ASSERT_TRUE(resultOf);
  const KxIgesPluginResult r = *resultOf();
  for (Group* g : r.groups)
    if (g) held(g);
  ASSERT_EQ(r.ran, 1);
  EXPECT_EQ(r.points112, 7);
  EXPECT_EQ(r.spans112, 2);
  EXPECT_EQ(r.order126, 3);
  EXPECT_EQ(r.spans126, 2);
  EXPECT_NEAR(r.end126[0], 3, 1e-12);
  EXPECT_EQ(r.makeRc, 0);
  EXPECT_EQ(r.makeCount, 3);
  EXPECT_EQ(r.checkRc, 0);
  // The triangle's second side from (0.3, 0.1) to (0.2, 0.3), made backwards.
  EXPECT_NEAR(r.checkedEnds[0], 0.3, 1e-12);
  EXPECT_NEAR(r.checkedEnds[4], 0.3, 1e-12);
  EXPECT_EQ(r.squareRc, 0);
  EXPECT_EQ(r.squareCount, 4);
  EXPECT_EQ(r.squareStart[0], 1);
  EXPECT_EQ(r.trimRc, 0);
  const NurbSurf* trimmed = nurbSurfOf(getObj(r.groups[0], 0));
  ASSERT_EQ(trimmed->regionCount, 3);
  EXPECT_EQ(r.keepRc, 0);
  EXPECT_EQ(r.keepPastRc, -1);
  for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(trimmed->regions[k].flags & kTrimRegionRemoved, k == 2 ? 0 : 1) << k;
  EXPECT_EQ(r.untrimRc, -1);
  EXPECT_EQ(r.infoRc, 2);
  EXPECT_EQ((std::array<int32_t, 4>{r.nu, r.nv, r.orderU, r.orderV}), (std::array<int32_t, 4>{2, 2, 2, 2}));
  EXPECT_EQ(r.dataRc, 4);
  // Entry j * nu + i: (i, j) = (1, 0) is the second entry.
  EXPECT_EQ((std::array<double, 4>{r.x[0], r.x[1], r.x[2], r.x[3]}), (std::array<double, 4>{0, 1, 0, 1}));
  EXPECT_EQ((std::array<double, 4>{r.z[0], r.z[1], r.z[2], r.z[3]}), (std::array<double, 4>{0, 2, 0, 2}));
  EXPECT_EQ((std::array<double, 4>{r.w[0], r.w[1], r.w[2], r.w[3]}), (std::array<double, 4>{1, 1, 1, 1}));
  EXPECT_EQ((std::array<double, 4>{r.uKnots[0], r.uKnots[1], r.uKnots[2], r.uKnots[3]}),
            (std::array<double, 4>{0, 0, 1, 1}));
}

}  // namespace
