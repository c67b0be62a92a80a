// The resolve driver over stored lines, arcs and dimensions: a changed
// dimension text moves the geometry, shared vertices stay shared and undo
// gives every vertex back; the refusals, the height pass, the mask steps and
// the interrupt; the movie value, the names of dimension texts and the
// document's variables; parametric symbol copies; random drawings that land
// on their dimensions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "base/log.h"
#include "classes/arcsub.h"
#include "classes/contain.h"
#include "classes/symb.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/string.h"
#include "model/attrlist.h"
#include "model/event.h"
#include "tests/dimension/par_sketchgen.h"
#include "tests/dimension/resolve_stairs.h"
#include "tests/dimension/resolve_testing.h"
#include "text/txapic.h"
#include "tools/sel.h"
#include "view/docdata.h"
#include "view/undo.h"
#include "view/wplane.h"

namespace {

using resolve_testing::NearAll;
using resolve_testing::ResolveWorld;

using Resolve = ResolveWorld;

LineObj* asLine(GObj* o) { return lineOf(o); }

TEST_F(Resolve, AChangedTextMovesTheRectangleAndUndoGivesEveryVertexBack) {
  undoOn("resolve-rect");
  const std::vector<GObj*> sides = rectangle(4, 3);
  GObj* across = dimension("5", {0, 0}, {4, 0}, {4, -1});
  GObj* up = dimension("#", {4, 0}, {4, 3}, {5, 3});
  const auto before = allEnds(sides);
  ASSERT_EQ(run("aUndoStart"), 0);
  ASSERT_EQ(runOn({sides[0], sides[1], sides[2], sides[3], across, up}, "aResolve"), 0);
  const double w = lengthOf("5");
  EXPECT_THAT(ends(sides[0]), NearAll(std::vector<double>{0, 0, 0, w, 0, 0}, 1e-9));
  EXPECT_THAT(ends(sides[1]), NearAll(std::vector<double>{w, 0, 0, w, 3, 0}, 1e-9));
  EXPECT_THAT(ends(sides[2]), NearAll(std::vector<double>{w, 3, 0, 0, 3, 0}, 1e-9));
  EXPECT_THAT(ends(sides[3]), NearAll(std::vector<double>{0, 3, 0, 0, 0, 0}, 1e-9));
  // Corners stay one vertex.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(asLine(sides[i])->v1, asLine(sides[(i + 1) % 4])->v0) << i;
  EXPECT_NEAR(*dimValue(across), w, 1e-9);
  // Resolved again, the drawing stays as it is, vertex for vertex.
  std::vector<Vertex*> solved;
  for (GObj* l : sides) solved.insert(solved.end(), {asLine(l)->v0, asLine(l)->v1});
  ASSERT_EQ(runOn({sides[0], sides[1], sides[2], sides[3], across, up}, "aResolve"), 0);
  for (size_t i = 0; i < sides.size(); ++i) {
    EXPECT_EQ(asLine(sides[i])->v0, solved[2 * i]) << i;
    EXPECT_EQ(asLine(sides[i])->v1, solved[2 * i + 1]) << i;
  }
  ASSERT_EQ(run("aUndo"), 0);
  EXPECT_EQ(allEnds(sides), before);
  undoOff();
}

TEST_F(Resolve, RefusedSelectionsWarnAndMoveNothing) {
  const std::vector<GObj*> sides = rectangle(4, 3);
  GObj* across = dimension("5", {0, 0}, {4, 0}, {4, -1});
  GObj* text = hold(textMake(kTxAttrText, "x", 1, kTxAttrSize, 0.25, kTxAttrEnd));
  ASSERT_NE(text, nullptr);
  const char* typeName = "";
  objTypeName(text, &typeName);
  // Point to point from the plane to a point above it: along neither the
  // plane nor its normal.
  GObj* oblique = standingDimension("5", {0, 0, 0}, {4, 0, 2}, {3, 0, 3});
  struct Case {
    const char* what;
    GObj* extra;
    std::string warning;
  } cases[] = {
      {"a text", text,
       std::string("Cannot resolve objects of type ") + typeName + ".  Please de-select any items of this type"},
      {"an oblique dimension", oblique, "Cannot resolve dimension oblique to Work Plane"},
  };
  const auto before = allEnds(sides);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::testing::clearAnswers();
    EXPECT_EQ(runOn({sides[0], sides[1], sides[2], sides[3], across, c.extra}, "aResolve"), 1);
    EXPECT_THAT(shown(), ::testing::Contains(::testing::HasSubstr(c.warning)));
    EXPECT_EQ(allEnds(sides), before);
    EXPECT_EQ(parBadObject(), nullptr);
    EXPECT_EQ(ptOpModeGet(), kPtOpNone);
    run("clear");
  }
}

// A height measured along the plane's normal is solved in the second pass,
// which moves points only along the normal.
TEST_F(Resolve, AHeightDimensionMovesAlongTheNormalOnly) {
  GObj* base = stored(0, 0, 4, 0);
  const double foot[3] = {4, 0, 0}, top[3] = {4, 0, 2};
  GObj* post = lineMake(foot, top);
  objStore(post);
  GObj* span = dimension("#", {0, 0}, {4, 0}, {4, -1});
  GObj* height = standingDimension("3", {4, 0, 0}, {4, 0, 2}, {5, 0, 2});
  ASSERT_EQ(runOn({base, post, span, height}, "aResolve"), 0);
  const double h = lengthOf("3");
  EXPECT_THAT(ends(base), NearAll(std::vector<double>{0, 0, 0, 4, 0, 0}, 1e-9));
  EXPECT_THAT(ends(post), NearAll(std::vector<double>{4, 0, 0, 4, 0, h}, 1e-9));
  EXPECT_NEAR(*dimValue(height), h, 1e-9);
}

TEST_F(Resolve, AMaskWithoutTheSolveBuildsAndChecksOnly) {
  const std::vector<GObj*> sides = rectangle(4, 3);
  GObj* across = dimension("5", {0, 0}, {4, 0}, {4, -1});
  const auto before = allEnds(sides);
  ASSERT_EQ(runOn({sides[0], sides[1], sides[2], sides[3], across}, "16#043 aResolveWithMask aNGroups"), 0);
  int32_t groups = -1;
  ASSERT_EQ(feLongPop(&groups), 0);
  EXPECT_EQ(groups, 0);
  EXPECT_EQ(allEnds(sides), before);
  EXPECT_NE(parStore.points, 0) << "the problem stays for the diagnostics";
}

TEST_F(Resolve, TheMovieValueOnlyRisesUnlessCleared) {
  ASSERT_EQ(run("5 aSetMovieFlag 3 aSetMovieFlag"), 0);
  EXPECT_EQ(resolveMovie(), 5);
  ASSERT_EQ(run("0 aSetMovieFlag"), 0);
  EXPECT_EQ(resolveMovie(), 0);
}

TEST_F(Resolve, TheNamesOfDimensionTextsSortedOnceEach) {
  GObj* a = dimension("width*2", {0, 0}, {4, 0}, {4, -1});
  GObj* b = dimension("width+Width", {0, 0}, {0, 3}, {-1, 3});
  GObj* c = dimension("a10 - a9", {0, 3}, {4, 3}, {4, 4});
  GObj* measured = dimension("#", {4, 0}, {4, 3}, {5, 3});
  ASSERT_EQ(runOn({a, b, c, measured}, "aGetVars"), 0);
  FeObj v;
  fePopOpStack(&v);
  std::vector<std::string> names;
  for (int32_t i = 0; i < feArrayLength(&v); ++i) {
    FeObj e;
    feArrayGet(&v, i, &e);
    const char* bytes = nullptr;
    int32_t n = 0;
    feValString(&e, &bytes, &n);
    names.emplace_back(bytes, static_cast<size_t>(n));
    feFree(&e);
  }
  feFree(&v);
  EXPECT_EQ(names, (std::vector<std::string>{"a9", "a10", "Width", "width"}));
  ASSERT_EQ(runOn({measured}, "aGetVars length"), 0);
  int32_t none = -1;
  ASSERT_EQ(feLongPop(&none), 0);
  EXPECT_EQ(none, 0);
}

TEST_F(Resolve, DocumentVariablesEvaluateThroughEachOtherAndCyclesEnd) {
  double v = 0;
  EXPECT_EQ(aExpEval("b", 1, &v), kExprNoVariable) << "no drawing record";
  docInit();
  eventBroadcast(static_cast<int32_t>(kEvKindDocument) | 1, doc);
  eventBroadcast(static_cast<int32_t>(kEvKindDocument) | 4, doc);
  ASSERT_NE(docDataCur(), nullptr);
  AttrList** params = &docDataCur()->params;
  for (auto [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"a", "b*2"}, {"b", "2"}, {"p", "q"}, {"q", "p"}, {"x", "x+1"}})
    ASSERT_EQ(attrListPut(params, name.data(), static_cast<int32_t>(name.size()), text.data(),
                          static_cast<int32_t>(text.size())),
              0);
  struct Case {
    const char* text;
    int rc;
    double value;
  } cases[] = {{"b", 0, 2}, {"a", 0, 4}, {"a+b", 0, 6}, {"absent", kExprNoVariable, 0},
               {"p", kExprNoVariable, 0}, {"x", kExprNoVariable, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double v = -1;
    EXPECT_EQ(aExpEval(c.text, static_cast<int32_t>(std::strlen(c.text)), &v), c.rc);
    if (c.rc == 0) EXPECT_EQ(v, c.value);
  }
  EXPECT_EQ(exprEvalDepth(), 0);
  docClose();
}

// Arcs in planes at an angle to the work plane stay out of the problem
// however large the drawing (its tolerance is then large too).
TEST_F(Resolve, OnlyArcsParallelToTheWorkPlaneAreTaken) {
  const double c[3] = {0, 0, 0}, flatEnd[3] = {0, 1000, 0}, upEnd[3] = {0, 0, 1000}, start[3] = {1000, 0, 0};
  const double up[3] = {0, 0, 1}, side[3] = {0, -1, 0};
  GObj* flat = makeArc(start, c, flatEnd, up);
  GObj* standing = makeArc(start, c, upEnd, side);
  objStore(flat);
  objStore(standing);
  struct Case {
    const char* what;
    GObj* arc;
    int circles;
  } cases[] = {{"in the plane", flat, 1}, {"in a vertical plane", standing, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_EQ(runOn({k.arc}, "16#00b aResolveWithMask"), 0);
    int circles = 0;
    for (ParHandle h = parStore.circles; ParCircle* p = parCircle(h); h = p->n.nextKind) ++circles;
    EXPECT_EQ(circles, k.circles);
    EXPECT_GT(resolveTolerance(), 1);
  }
}

// The poll for the user's interrupt may run a script: a resolve it starts
// is refused while the outer one goes on.
int nestedResult = -1;
int polls = 0;
bool interruptMarking = false;

TEST_F(Resolve, ANestedResolveIsRefusedAndAnInterruptWhileMarkingMovesNothing) {
  const std::vector<GObj*> sides = rectangle(4, 3);
  GObj* across = dimension("5", {0, 0}, {4, 0}, {4, -1});
  GObj* up = dimension("#", {4, 0}, {4, 3}, {5, 3});
  const std::vector<GObj*> all = {sides[0], sides[1], sides[2], sides[3], across, up};
  const auto before = allEnds(sides);
  nestedResult = -1;
  polls = 0;
  interruptMarking = true;
  const ObjSeams saved = objSeams;
  objSeams.attnSuspended = [] { return false; };
  objSeams.checkAttn = [] {
    // Marking gives the newest point its flag first.
    const ParPoint* p = parPoint(parStore.points);
    return interruptMarking && p && (p->n.flags & kParUserPoint);
  };
  EXPECT_EQ(runOn(all, "aResolve"), 1);
  EXPECT_EQ(allEnds(sides), before);
  EXPECT_FALSE(resolveRunning());

  interruptMarking = false;
  objSeams.checkAttn = [] {
    if (++polls == 2) {
      nestedResult = feExecute("null aResolve");
      EXPECT_EQ(aParCleanup(), FE_INTERRUPT);
    }
    return false;
  };
  EXPECT_EQ(runOn(all, "aResolve"), 0);
  EXPECT_EQ(nestedResult, FE_INTERRUPT);
  EXPECT_NEAR(ends(sides[0])[3], lengthOf("5"), 1e-9);
  objSeams = saved;
}

}  // namespace

namespace {

// Parametric symbols: each set of parameter values gets a copy of the
// contents solved with those values for the names of its dimension texts.
class ResolveSymbols : public ResolveWorld {
 protected:
  void SetUp() override {
    gobjectSeams.containerInit = containerInit;
    ResolveWorld::SetUp();
    objSeams.instEnumMembers = instSeamMembers;
    objSeams.instPlacement = instSeamPlacement;
    docDataOwners.symbolsFree = symbFreeAll;
    docInit();
    eventBroadcast(static_cast<int32_t>(kEvKindDocument) | 1, doc);
    eventBroadcast(static_cast<int32_t>(kEvKindDocument) | 4, doc);
    ASSERT_NE(docDataCur(), nullptr);
  }
  void TearDown() override {
    docClose();
    ResolveWorld::TearDown();
    containerExit();
  }
};

TEST_F(ResolveSymbols, AnInstancesCopyMeasuresTheParameterItWasGiven) {
  const double a[3] = {0, 0, 0}, b[3] = {4, 0, 0}, at[3] = {4, -1, 0};
  grpBegin();
  grpAdd(lineMake(a, b));
  grpAdd(MakeLinearDimension("w", a, b, at, nullptr));
  Group* g = grpEnd();
  SymbolMaster* plate = nullptr;
  ASSERT_EQ(symbDefine(g, "Plate", 5, nullptr, &plate), 0);
  grpFree(g);
  SymbParam p{const_cast<char*>("w"), 2.5};
  GObj* inst = hold(instMake(plate, 1, symbParamsCopy(1, &p), nullptr));
  ASSERT_NE(instOf(inst), nullptr);
  EXPECT_EQ(instLastResolveError(), 0);
  ASSERT_EQ(run("aInstanceError"), 0);
  EXPECT_FALSE(fePopBool());
  const Group* contents = symbContents(instOf(inst)->symbol);
  ASSERT_EQ(CountGroup(contents), 1) << "the dimension stays behind";
  GObj* line = getObj(contents, 0);
  EXPECT_NEAR(length(line), 2.5, 1e-9);
  // The names reach through an instance of the master itself (a solved
  // copy keeps no dimensions).
  GObj* plain = hold(instMake(plate, 0, nullptr, nullptr));
  ASSERT_EQ(runOn({plain}, "aGetVars 0 get"), 0);
  const char* bytes = nullptr;
  int32_t n = 0;
  FeObj v;
  fePopOpStack(&v);
  feValString(&v, &bytes, &n);
  EXPECT_EQ(std::string(bytes, static_cast<size_t>(n)), "w");
  feFree(&v);
}

}  // namespace

namespace {

using resolve_stairs::Staircase;

std::string dimText(GObj* d) { return reinterpret_cast<const DimObj*>(d)->d.templ; }

TEST_F(Resolve, RandomStaircasesMeasureTheirDimensionsAfterEachResolve) {
  std::mt19937_64 gen(150);
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    const Staircase s = resolve_stairs::staircase(gen, 1 + static_cast<int>(gen() % 5));
    const size_t n = s.corners.size();
    std::vector<GObj*> sides, dims, all;
    for (size_t i = 0; i < n; ++i) {
      const auto& a = s.corners[i];
      const auto& b = s.corners[(i + 1) % n];
      sides.push_back(stored(a[0], a[1], b[0], b[1]));
    }
    for (size_t k = 0; k < s.want.size(); ++k) {
      const auto& a = s.corners[k + 1];
      const auto& b = s.corners[k + 2];
      const auto at = resolve_stairs::dimensionLine(s, k);
      char text[32];
      std::snprintf(text, sizeof text, "%.12g", s.want[k]);
      dims.push_back(dimension(text, {a[0], a[1]}, {b[0], b[1]}, {at[0], at[1]}));
    }
    all = sides;
    all.insert(all.end(), dims.begin(), dims.end());
    ASSERT_EQ(runOn(all, "aResolve"), 0);
    for (size_t k = 0; k < dims.size(); ++k) {
      objChanged(dims[k], 0);
      const auto* d = reinterpret_cast<const DimObj*>(dims[k]);
      EXPECT_NEAR(d->d.value, lengthOf(d->d.templ), resolveTolerance()) << k;
      EXPECT_GT(d->d.value, 0.5) << k;
    }
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(asLine(sides[i])->v1, asLine(sides[(i + 1) % n])->v0) << i;
    // The bottom closes the steps: as wide as the left steps together.
    double width = 0;
    for (size_t k = 1; k < s.want.size(); k += 2) width += lengthOf(dimText(dims[k]).c_str());
    EXPECT_THAT(ends(sides[0]), NearAll(std::vector<double>{0, 0, 0, width, 0, 0}, 1e-9));
    for (GObj* o : all) objDelete(o, 0);
  }
}

}  // namespace

namespace {

// The solver's own random polygons as drawing objects: every edge but the
// last measured (point to point) by the length of the perturbed copy, the
// corners between measured edges held by angular dimensions of their drawn
// angle ("#"), the base along +x from the origin. The last edge closes the
// chain, so each resolves. The dimension lines lie off the polygon: every
// dimension has both extension lines and the builder logs none missing (a
// resolve that re-placed the texts before the solve collapsed them).
TEST_F(Resolve, TheSolversRandomPolygonsAsDrawingObjects) {
  static std::string logged;
  logged.clear();
  logSeams.consoleWrite = [](const char* text, int32_t length) {
    logged.append(text, static_cast<size_t>(length));
    return true;
  };
  for (uint64_t seed = 1; seed <= 120; ++seed) {
    SCOPED_TRACE(seed);
    const par_testing::GenSketch g = par_testing::makeSketch(seed);
    const size_t n = g.sketch.lines.size();  // the polygon's corners lead the points
    const auto& pts = g.sketch.points;
    std::vector<GObj*> sides, dims, all;
    for (size_t i = 0; i < n; ++i) {
      const auto& a = pts[i];
      const auto& b = pts[(i + 1) % n];
      sides.push_back(stored(a[0], a[1], b[0], b[1]));
    }
    std::vector<double> want;
    for (size_t i = 0; i + 1 < n; ++i) {
      want.push_back(par_testing::length(g.want[i], g.want[i + 1]));
      char text[32];
      std::snprintf(text, sizeof text, "%.12g", want.back());
      const par_testing::Pt2 u = par_testing::unit(pts[i], pts[i + 1]);
      GObj* d = dimension(text, {pts[i][0], pts[i][1]}, {pts[i + 1][0], pts[i + 1][1]},
                          {pts[i + 1][0] - u[1], pts[i + 1][1] + u[0]});
      if (LDimObj* l = ldimOf(d)) {
        l->dimType = kLDimPointToPoint;
        objChanged(d, 0);
      }
      dims.push_back(d);
    }
    for (size_t i = 1; i + 1 < n; ++i) {
      GObj* angle = nullptr;
      Group* pair = group({sides[i - 1], sides[i]});
      ASSERT_EQ(adimMake(pair, nullptr, &angle), 0);
      dropGroup(pair);
      objStore(angle);
      dims.push_back(angle);
    }
    all = sides;
    all.insert(all.end(), dims.begin(), dims.end());
    ASSERT_EQ(runOn(all, "aResolve"), 0);
    for (size_t i = 0; i + 1 < n; ++i) {
      const std::vector<double> e = ends(sides[i]);
      EXPECT_NEAR(std::hypot(e[3] - e[0], e[4] - e[1]), lengthOf(dimText(dims[i]).c_str()), resolveTolerance()) << i;
    }
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(asLine(sides[i])->v1, asLine(sides[(i + 1) % n])->v0) << i;
    for (GObj* o : all) objDelete(o, 0);
  }
  logSeamsReset();
  EXPECT_EQ(logged.find("Dimension line not found"), std::string::npos) << logged.substr(0, 400);
}

}  // namespace
