// The EPS writer over objects made in this process, the program's library
// answering its calls: the text it writes for lines, chains, arcs, splines
// and fills, layer names, the header and template, and the failures that
// must leave no file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "base/sysbase.h"
#include "classes/arcsub.h"
#include "classes/classesc.h"
#include "classes/clump.h"
#include "classes/fill.h"
#include "classes/hatch.h"
#include "classes/contain.h"
#include "classes/wall.h"
#include "freeform/splinec.h"
#include "model/ctab.h"
#include "model/group.h"
#include "model/layer.h"
#include "model/style.h"
#include "model/stylec.h"
#include "model/units.h"
#include "plugins/EpsExport/epswrite.h"
#include "text/txobj.h"
#include "tests/freeform/splclass_testing.h"
#include "tests/kit/checker.h"
#include "view/vwobj.h"

namespace {

namespace fs = std::filesystem;
using P = std::array<double, 2>;

// Reads in binary so a carriage return in the file reaches the checks unchanged. A path that
// cannot be opened gives an empty string, not an error, so exportOf can call this after an export
// that left no file.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits at newlines and drops them, keeping any carriage return. A text ending in "%%EOF\n\n"
// gives "%%EOF" and then one empty string, which is why the built-in template list below ends with
// an empty entry.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// The lines from the first layer's "Lb" up to the trailer's first line.
std::vector<std::string> layersOf(const std::string& text) {
  // The whole "Lb" line is matched, so the result is empty when no layer was written. The range
  // runs over every layer up to the trailer, not just the first. Without a "%%PageTrailer" line it
  // would run to the end of the text. Callers count on index 0 being "Lb", 1 the layer name and 2
  // the first colour.
  const auto all = linesOf(text);
  auto from = std::find(all.begin(), all.end(), "1 1 1 1 0 0 0 79 128 255 Lb");
  auto to = std::find(from, all.end(), "%%PageTrailer");
  return {from, to};
}

// The fixture for the writer's tests. The helpers make objects on a layer, layerA unless told
// otherwise, and exportOf groups them, runs epsExport and reads the file back. Fills and hatches
// are released by TearDown through the fills list; the other objects go through the base class's
// keep and line.
class EpsWrite : public splclass_testing::SplineWorld {
 protected:
  void SetUp() override {
    // The seams are set ahead of the base SetUp, so whatever it calls through them already finds
    // these functions. TearDown mirrors this and resets the contain seams after the base has been
    // torn down.
    gobjectSeams.textInit = txClassInit;
    containSeams.wallInit = wallInit;
    containSeams.wallExit = wallExit;
    SplineWorld::SetUp();
    fillInit();
    styleClassInit();
    hatchInit();
    // Defines three procedures with empty bodies in the interpreter, so a call to one of these
    // names during a test does nothing.
    ASSERT_EQ(feExecute("/aFillUpdateNameArray { } def /aCrosshatchUpdateNameArray { } def /aWallsUpdateNameArray { } def"), 0);
    table = ctabNew();
    ctabSetCur(table);
    Model* m = model();
    sheetMade = sheet(m, 0, 0);
    // With a scale of 1 and inch units, one world unit is 72 points. The expected coordinates in
    // most tests rest on this: a line to (1, 0) is written as " 72 0 L".
    sheetMade->scale = 1;
    // The writer needs a current sheet: without one epsExport answers kEpsNoSheet, as the last
    // test checks.
    vwSetCurSheet(sheetMade);
    // The process id keeps test processes running at the same time out of each other's folder. The
    // folder is emptied first, because a failed run leaves its files behind and the id can come
    // round again.
    dir = fs::temp_directory_path() / ("kxepsw_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "pgm" / "xcmd");
    // The program path points into the scratch folder, whose xcmd folder starts empty. A test
    // therefore gets the built-in template lines unless it writes an EPSEXPORT.CFG itself.
    aSetPgmPath(((dir / "pgm").string() + "/").c_str());
    layerA = layer("A");
    // An unknown layer number or a layer without a name gives an empty string, so the caller never
    // gets a null pointer. The lambda captures nothing, so it reaches the layers through
    // vwdraw_testing rather than through the fixture.
    objSeams.layerIdToName = [](int32_t n) {
      const LayerEntry* e = layerEntry(vwdraw_testing::layers(), n);
      return e && e->head.name ? static_cast<const char*>(e->head.name) : "";
    };
  }
  void TearDown() override {
    vwSetCurSheet(nullptr);
    aSetPgmPath(nullptr);
    // Fills and hatches go first, while their classes and the shared hatch style still exist. The
    // style reference is dropped next, and only then are hatchExit, styleClose and fillExit run.
    for (GObj* f : fills) objFree(f);
    if (hatchStyle) styleUnref(hatchStyle);
    hatchExit();
    styleClose();
    ctabFree(table);
    ctabClose();
    fillExit();
    SplineWorld::TearDown();
    containSeamsReset();
    // The scratch folder stays on disk after a failure, so the written files can be looked at.
    if (!HasFailure()) fs::remove_all(dir);
  }

  // Sets layer and colour in place and returns the same pointer, so it can wrap a constructor
  // call. The layer number is narrowed to eight bits. Calling it again on an object overwrites
  // both values, and the colour falls back to 1 when it is not given.
  GObj* on(GObj* o, int32_t layerNo, uint8_t colour = 1) {
    o->layer = static_cast<uint8_t>(layerNo);
    o->color = colour;
    return o;
  }
  // A negative layer stands for layerA, because a default argument cannot name a member of the
  // object.
  GObj* seg(P a, P b, int32_t layerNo = -1) { return on(&line(a[0], a[1], b[0], b[1])->g, layerNo < 0 ? layerA : layerNo); }
  // The arc about the centre from angle a0 counter-clockwise to a1; a full
  // circle when a1 - a0 is a turn.
  GObj* arc(P c, double r, double a0, double a1) {
    const double centre[3] = {c[0], c[1], 0}, n[3] = {0, 0, 1};
    // For a whole turn the start and end points would coincide and no longer tell a circle from an
    // empty arc. The circle is made from its centre and the point at angle 0 instead, so a0 does
    // not matter here. Angles are in radians.
    if (a1 - a0 >= 2 * std::numbers::pi) {
      const double p[3] = {c[0] + r, c[1], 0};
      return on(keep(circle2Pt(centre, p, n)), layerA);
    }
    const double s[3] = {c[0] + r * std::cos(a0), c[1] + r * std::sin(a0), 0};
    const double e[3] = {c[0] + r * std::cos(a1), c[1] + r * std::sin(a1), 0};
    return on(keep(makeArc(s, centre, e, n)), layerA);
  }
  // Makes a spline of a single span. The knots are order zeros followed by order ones, so pts must
  // hold exactly order points, and these are then the Bezier control points of the curve. The
  // weights are passed only for a rational spline; they are all 2, enough to make it count as
  // rational.
  GObj* spline(int32_t order, const std::vector<P>& pts, bool rational = false) {
    std::vector<double> x, y, z(pts.size(), 0), w(pts.size(), rational ? 2.0 : 1.0), knots;
    for (const P& p : pts) x.push_back(p[0]), y.push_back(p[1]);
    for (int32_t i = 0; i < order; ++i) knots.push_back(0);
    for (int32_t i = 0; i < order; ++i) knots.push_back(1);
    return on(keep(splMakeSplineObj(order, order, 0, x.data(), y.data(), z.data(), rational ? w.data() : nullptr,
                                    knots.data())),
              layerA);
  }
  // The boundary is grouped just for the call, and its objects outlive the group, so a test can go
  // on using them. A fill that was made is noted in fills for TearDown; if none was made the
  // failure is recorded and null is returned, which callers have to expect.
  GObj* fillOf(const std::vector<GObj*>& boundary, uint8_t colour = 2) {
    GObj* made = nullptr;
    Group* g = group(boundary);
    EXPECT_EQ(fillMake(g, 0.01, &made), 0);
    freeGroupKeeping(g, boundary);
    if (made) fills.push_back(made);
    return made ? on(made, layerA, colour) : nullptr;
  }
  // A hatch of one family of lines a unit apart.
  GObj* hatchOfBoundary(const std::vector<GObj*>& boundary, uint8_t colour = 2) {
    // The style is made on first use and shared by the later hatches of the same test. The fixture
    // holds its own reference, dropped in TearDown after the hatches are freed.
    if (!hatchStyle) {
      EXPECT_EQ(styleMakeHatch(nullptr, &hatchStyle), 0);
      styleRef(hatchStyle);
      stSetLong(hatchStyle, 1025, 1);
      hlsSetFloat(hatchStyle->hatch.sets[0], kHlsSpacing, 1);
      hlsSetShort(hatchStyle->hatch.sets[0], kHlsLines, 1);
    }
    Group* g = group(boundary);
    Group* made = nullptr;
    EXPECT_EQ(hatchMakeGrp(g, hatchStyle, &made), 0);
    freeGroupKeeping(g, boundary);
    GObj* h = made ? getObj(made, 0) : nullptr;
    if (!h) return nullptr;
    // The new hatch comes inside a group. The fixture takes its own reference before freeing that
    // group, so the hatch outlives it and can be released through fills.
    objRef(h);
    grpFree(made);
    hatchChange(h);
    fills.push_back(h);
    return on(h, layerA, colour);
  }
  std::vector<GObj*> square(double x, double y, double size, bool ccw = true) {
    std::vector<P> c = {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
    if (!ccw) std::reverse(c.begin(), c.end());
    std::vector<GObj*> out;
    // The index wraps round, so the fourth segment runs back to the first corner and the loop is
    // closed. square(0, 0, 4) gives (0,0)-(4,0), (4,0)-(4,4), (4,4)-(0,4) and (0,4)-(0,0).
    for (size_t i = 0; i < c.size(); ++i) out.push_back(seg(c[i], c[(i + 1) % c.size()]));
    return out;
  }

  // What one export left behind. The text is empty both when there is no file and when the file is
  // empty; exists tells the two apart.
  struct Result {
    int32_t code;
    std::string text;
    bool exists;
  };
  // Exports the objects in the order given. Option 0 writes each curve as its own path, option 1
  // joins curves that meet. The file stays in the scratch folder, so a later export to the same
  // name starts with an old file there; a test that checks for absence after an earlier success
  // should pass its own name.
  Result exportOf(const std::vector<GObj*>& objs, uint32_t option, const std::string& name = "out.eps") {
    const std::string path = (dir / name).string();
    Group* g = group(objs);
    // The program's selection holds a count (the operand stack's) while it
    // is written.
    objRef(reinterpret_cast<GObj*>(g));
    const int32_t code = epsExport(path.c_str(), static_cast<int32_t>(path.size()), g, option);
    freeGroupKeeping(g, objs);
    Result r{code, slurp(path), fs::exists(path)};
    return r;
  }

  ColorTable* table = nullptr;
  Sheet* sheetMade = nullptr;
  fs::path dir;
  int32_t layerA = 0;
  // Holds hatches as well as fills, one reference each, released in TearDown.
  std::vector<GObj*> fills;
  Style* hatchStyle = nullptr;
};

// --- Paths --------------------------------------------------------------------------------

TEST_F(EpsWrite, CurvesAloneOrJoinedIntoPaths) {
  // Every case uses one layer and colour 1, so these two lines open each result and "LB" closes
  // it. The cases differ only in what lies between.
  const std::vector<std::string> head = {"1 1 1 1 0 0 0 79 128 255 Lb", "(A) Ln"};
  struct Case {
    // In body, coordinates are world units times 72, so (0.5, 0.25) becomes "36 18". "S" strokes
    // an open path and "s" closes it first. The triangle's path starts at (144, 0), the far end of
    // its first line, runs back through (0, 0) and on to (0, 72), and returns to its start. A line
    // drawn backwards is turned, so only its free end is added.
    const char* what;
    std::vector<std::array<P, 2>> lines;
    uint32_t option;
    std::vector<std::string> body;
  } cases[] = {
      {"option 0: each line its own stroked path with its colour",
       {{P{0, 0}, P{1, 0}}, {P{1, 0}, P{1, 1}}},
       0,
       {" 0 1 1 0  K", " 0 0 m", " 72 0 L", "S", " 0 1 1 0  K", " 72 0 m", " 72 72 L", "S"}},
      {"two lines meeting: one path", {{P{0, 0}, P{1, 0}}, {P{1, 0}, P{1, 1}}}, 1,
       {" 0 1 1 0  K", " 0 0 m", " 72 0 L", " 72 72 L", "S"}},
      {"the second line drawn backwards", {{P{0, 0}, P{1, 0}}, {P{1, 1}, P{1, 0}}}, 1,
       {" 0 1 1 0  K", " 0 0 m", " 72 0 L", " 72 72 L", "S"}},
      {"a closed triangle closes its path", {{P{0, 0}, P{2, 0}}, {P{2, 0}, P{0, 1}}, {P{0, 1}, P{0, 0}}}, 1,
       {" 0 1 1 0  K", " 144 0 m", " 0 0 L", " 0 72 L", " 144 0 L", "s"}},
      {"a line joined to nothing", {{P{0, 0}, P{0.5, 0.25}}}, 1, {" 0 1 1 0  K", " 0 0 m", " 36 18 L", "S"}},
  };
  for (const Case& c : cases) {
    std::vector<GObj*> objs;
    for (const auto& l : c.lines) objs.push_back(seg(l[0], l[1]));
    const Result r = exportOf(objs, c.option);
    EXPECT_EQ(r.code, kEpsWritten) << c.what;
    // The whole layer block is compared, so an extra, missing or reordered line fails the case.
    std::vector<std::string> want = head;
    want.insert(want.end(), c.body.begin(), c.body.end());
    want.push_back("LB");
    EXPECT_EQ(layersOf(r.text), want) << c.what;
  }
}

// Each object's own colour, as stroke or as fill; a clump of a standard
// colour sets both for its members once.
TEST_F(EpsWrite, ColoursFollowEachObjectAsStrokeOrFill) {
  // Colours 1, 2 and 3 come out as the four ink values "0 1 1 0", "0 0 1 0" and "1 0 1 0". An
  // upper-case K sets the stroke colour, a lower-case k the fill colour.
  GObj* a = on(seg({0, 0}, {1, 0}), layerA, 1);
  GObj* b = on(seg({0, 1}, {1, 1}), layerA, 2);
  GObj* c = on(seg({0, 2}, {1, 2}), layerA, 1);
  GObj* f = fillOf(square(3, 0, 1), 1);
  std::vector<GObj*> inClump = {on(seg({0, 4}, {1, 4}), layerA, 2)};
  Group* inner = group(inClump);
  GObj* clump = on(keep(clumpMake2(inner)), layerA, 3);
  freeGroupKeeping(inner, inClump);
  const Result r = exportOf({a, b, c, f, clump}, 0);
  ASSERT_EQ(r.code, kEpsWritten);
  std::vector<std::string> colours;
  for (const std::string& l : layersOf(r.text))
    if (l.ends_with(" K") || l.ends_with(" k")) colours.push_back(l);
  // Three strokes and one fill give one colour line each. The clump then gives two, fill and
  // stroke, in its own colour 3. Its member has colour 2 but adds no line, so the clump's colour
  // rules.
  EXPECT_EQ(colours, (std::vector<std::string>{" 0 1 1 0  K", " 0 0 1 0  K", " 0 1 1 0  K", " 0 1 1 0  k",
                                               " 1 0 1 0  k", " 1 0 1 0  K"}));
}

// Every cubic's end points lie on the circle, its handles a third of the
// piece's arc length along the tangents.
TEST_F(EpsWrite, ArcsAreCubicPiecesOfAtMostAQuarterTurn) {
  const double pi = std::numbers::pi;
  // The expected counts follow from pieces of at most an eighth of a turn: pi/2 gives 2, pi gives
  // 4, a whole turn 8, and an arc of 0.1 radians stays a single piece.
  struct Case {
    double a0, a1;
    size_t pieces;
  } cases[] = {{0, pi / 2, 2}, {0, pi, 4}, {0, 2 * pi, 8}, {pi / 4, pi / 4 + 0.1, 1}, {-pi / 2, pi / 2, 4}};
  for (const Case& c : cases) {
    const Result r = exportOf({arc({1, 1}, 2, c.a0, c.a1)}, 0);
    ASSERT_EQ(r.code, kEpsWritten);
    const auto body = layersOf(r.text);
    std::vector<std::array<double, 6>> cubics;
    std::array<double, 2> start{};
    for (const std::string& line : body) {
      std::istringstream in(line);
      // Reading stops at the first word that is not a number, so v holds just the operands in
      // front of the operator. A cubic has six: two handles and then the end point.
      std::vector<double> v;
      double d;
      while (in >> d) v.push_back(d);
      if (line.ends_with(" m")) start = {v[0], v[1]};
      if (line.ends_with(" c")) cubics.push_back({v[0], v[1], v[2], v[3], v[4], v[5]});
    }
    ASSERT_EQ(cubics.size(), c.pieces) << c.a0 << ".." << c.a1 << "\n" << r.text << vwdraw_testing::logged;
    // d is the angle of one piece and r72 the radius in points, 2 * 72 = 144. For an eighth of a
    // turn the handle must be 144 * 0.7854 / 3 = 37.70 long. The tolerance of 0.144 is tight
    // enough to tell this from the other common choice, 4/3 * tan(d/4), which gives 38.19.
    const double d = (c.a1 - c.a0) / static_cast<double>(c.pieces), r72 = 2 * 72;
    auto onCircle = [&](double x, double y, double a) {
      EXPECT_NEAR(x, 72 + r72 * std::cos(a), 1e-3 * r72);
      EXPECT_NEAR(y, 72 + r72 * std::sin(a), 1e-3 * r72);
    };
    // The path must start at angle a0 and each piece must end where the next begins, so the loop
    // steps the angle by d and checks the end points and the second handle.
    onCircle(start[0], start[1], c.a0);
    for (size_t i = 0; i < cubics.size(); ++i) {
      const double a = c.a0 + d * static_cast<double>(i), b = a + d;
      onCircle(cubics[i][4], cubics[i][5], b);
      EXPECT_NEAR(std::hypot(cubics[i][2] - cubics[i][4], cubics[i][3] - cubics[i][5]), r72 * d / 3, 1e-3 * r72);
    }
    // The last line is "LB", so the one before it ends the path. It is the open stroke "S" even
    // for the whole circle.
    EXPECT_EQ(body[body.size() - 2], "S");
  }
}

// The box holds an arc as the arc's own envelope does (its ends and the
// points where x, y or z is extreme), z pulling the corners down and left:
// arcs in each quadrant, across the quadrant points, clockwise, all but
// whole, and standing in planes that are not flat.
TEST_F(EpsWrite, TheBoxHoldsArcsAsTheirEnvelopes) {
  const double pi = std::numbers::pi, r = 2;
  // The centre is (1, 1) and the radius 2, as for the centre given to makeArc below; the start and
  // end points have to lie on that circle.
  auto onCircle = [&](double a) {
    return std::array<double, 3>{1 + r * std::cos(a), 1 + r * std::sin(a), 0};
  };
  // The normal sets the sense of turning. With (0, 0, -1) the arc from pi/4 to 3pi/4 goes
  // clockwise the long way round, while the same two points with (0, 0, 1) give just the quarter
  // over the top.
  struct Case {
    const char* what;
    std::array<double, 3> start, end, normal;
  } cases[] = {
      {"a first quarter", onCircle(0), onCircle(pi / 2), {0, 0, 1}},
      {"over the top", onCircle(pi / 4), onCircle(3 * pi / 4), {0, 0, 1}},
      {"through the right", onCircle(-pi / 3), onCircle(pi / 5), {0, 0, 1}},
      {"all but a sliver", onCircle(pi / 2), onCircle(pi / 2 - 0.3), {0, 0, 1}},
      {"clockwise over the bottom", onCircle(-pi / 4), onCircle(-3 * pi / 4), {0, 0, -1}},
      {"clockwise the long way", onCircle(pi / 4), onCircle(3 * pi / 4), {0, 0, -1}},
      {"standing up", {3, 1, 0}, {1, 1, 2}, {0, -1, 0}},
      {"tilted", {3, 1, 0}, {1, 2.2, 1.6}, {0, -0.8, 0.6}},
  };
  for (const Case& c : cases) {
    const double centre[3] = {1, 1, 0};
    GObj* a = on(keep(makeArc(c.start.data(), centre, c.end.data(), c.normal.data())), layerA);
    double box[6] = {};
    // The expected box is derived from the arc's own envelope, two corners of x, y and z, so the
    // test holds the writer and the arc class to the same extremes.
    ASSERT_EQ(objEnvelope(a, box), 0) << c.what;
    const Result got = exportOf({a}, 0);
    ASSERT_EQ(got.code, kEpsWritten) << c.what;
    std::vector<double> want = {1e15, 1e15, -1e15, -1e15};
    for (const double* corner : {box, box + 3})
      for (int k = 0; k < 2; ++k) {
        // Each corner's x and y are reduced by that corner's z, scaled to points and widened by
        // half a point. For the arc standing up, the envelope runs from (1, 1, 0) to (3, 1, 2), so
        // x goes from (1 - 0) * 72 - 0.5 = 71.5 to (3 - 2) * 72 + 0.5 = 72.5, and y from (1 - 2) *
        // 72 - 0.5 = -72.5 to 72.5.
        want[static_cast<size_t>(k)] = std::min(want[static_cast<size_t>(k)], (corner[k] - corner[2]) * 72 - 0.5);
        want[static_cast<size_t>(k + 2)] = std::max(want[static_cast<size_t>(k + 2)], (corner[k] - corner[2]) * 72 + 0.5);
      }
    const auto all = linesOf(got.text);
    ASSERT_GT(all.size(), 4u);
    // The exact box is the fifth line of the file; the size check before this keeps the index
    // valid. The label is cut off by its length and the four numbers are read from the rest.
    std::istringstream in(all[4].substr(std::string("%%HiResBoundingBox:").size()));
    std::vector<double> hiRes;
    for (double v; in >> v;) hiRes.push_back(v);
    ASSERT_EQ(hiRes.size(), 4u) << c.what << ": " << all[4];
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(hiRes[k], want[k], 2e-3) << c.what << " " << k;
  }
}

// An ellipse runs through its frame: the point at angle t is C + cos t A1
// + sin t A2, its pieces split as an arc's.
TEST_F(EpsWrite, EllipsesThroughTheirFrame) {
  const double pi = std::numbers::pi;
  struct Case {
    double t0, t1;
    size_t pieces;
  } cases[] = {{0, 2 * pi, 8}, {0, pi, 4}, {pi / 2, pi, 2}};
  // The two axes are perpendicular, of length 2 and 0.5, and turned against the page axes, so
  // swapped or unrotated axes would show. At t = 0 the point is (2.6, 2.2), written as 187.2 and
  // 158.4.
  const double c[3] = {1, 1, 0}, a1[3] = {1.6, 1.2, 0}, a2[3] = {-0.3, 0.4, 0};
  for (const Case& k : cases) {
    GObj* e = on(keep(elMakeEllipseArc1(1, c, a1, a2, k.t0, k.t1)), layerA);
    // Makes sure the object really is of the ellipse class; otherwise the test could pass through
    // another class's code.
    ASSERT_TRUE(objInClass(e, "ellipse") > 0);
    const Result r = exportOf({e}, 0);
    ASSERT_EQ(r.code, kEpsWritten);
    std::vector<P> ends;
    for (const std::string& line : layersOf(r.text)) {
      std::istringstream in(line);
      std::vector<double> v;
      double d;
      while (in >> d) v.push_back(d);
      if (line.ends_with(" m")) ends.push_back({v[0], v[1]});
      if (line.ends_with(" c")) ends.push_back({v[4], v[5]});
    }
    // The start point and one end point per piece, hence pieces + 1. The points are evenly spaced
    // in the parameter t, not in distance along the curve. The handles are not checked here.
    ASSERT_EQ(ends.size(), k.pieces + 1) << k.t0 << ".." << k.t1;
    for (size_t i = 0; i < ends.size(); ++i) {
      const double t = k.t0 + (k.t1 - k.t0) * static_cast<double>(i) / static_cast<double>(k.pieces);
      EXPECT_NEAR(ends[i][0], 72 * (c[0] + std::cos(t) * a1[0] + std::sin(t) * a2[0]), 1e-3) << i;
      EXPECT_NEAR(ends[i][1], 72 * (c[1] + std::cos(t) * a1[1] + std::sin(t) * a2[1]), 1e-3) << i;
    }
  }
}

TEST_F(EpsWrite, SplinesOfOrderThreeAndFourFromTheirSpans) {
  // With one span the control points are already those of the cubic and are only scaled: (1, 2)
  // becomes "72 144", (3, 2) "216 144" and (4, 0) "288 0".
  const Result cubic = exportOf({spline(4, {{0, 0}, {1, 2}, {3, 2}, {4, 0}})}, 0);
  EXPECT_EQ(cubic.code, kEpsWritten);
  EXPECT_EQ(layersOf(cubic.text), (std::vector<std::string>{"1 1 1 1 0 0 0 79 128 255 Lb", "(A) Ln", " 0 1 1 0  K",
                                                            " 0 0 m", " 72 144 216 144 288 0 c", "S", "LB"}));
  // A quadratic is raised to the cubic of the same shape: P0 + 2/3 (Q1 -
  // P0) and Q2 + 2/3 (Q1 - Q2).
  const Result quad = exportOf({spline(3, {{0, 0}, {1.5, 3}, {3, 0}})}, 0);
  // Traced for this curve, the first handle is 2/3 of (1.5, 3) = (1, 2), or "72 144". The second
  // is (3, 0) + 2/3 * (-1.5, 3) = (2, 2), or "144 144".
  EXPECT_EQ(quad.code, kEpsWritten);
  EXPECT_EQ(layersOf(quad.text), (std::vector<std::string>{"1 1 1 1 0 0 0 79 128 255 Lb", "(A) Ln", " 0 1 1 0  K",
                                                           " 0 0 m", " 72 144 144 144 216 0 c", "S", "LB"}));
}

TEST_F(EpsWrite, FillsAndHatchesAreFilledLoopsWithTheirHolesTurnedTheOtherWay) {
  // A square with a square hole, both drawn counter-clockwise: the hole is
  // written clockwise, and both loops make one path filled once.
  for (bool hatch : {false, true}) {
    SCOPED_TRACE(hatch ? "a hatch" : "a fill");
    std::vector<GObj*> boundary = square(0, 0, 4);
    for (GObj* o : square(1, 1, 1)) boundary.push_back(o);
    GObj* f = hatch ? hatchOfBoundary(boundary) : fillOf(boundary);
    ASSERT_NE(f, nullptr);
    const Result r = exportOf({f}, 0);
    // The log line shows which branch of the writer handled the object, since the rest of the
    // expected output is the same for a hatch and a fill.
    EXPECT_NE(vwdraw_testing::logged.find(hatch ? "Exporting Hatch\n" : "Exporting Fill\n"), std::string::npos);
    ASSERT_EQ(r.code, kEpsWritten);
    const auto body = layersOf(r.text);
    ASSERT_GE(body.size(), 4u);
    EXPECT_EQ(body[2], " 0 0 1 0  k") << "colour 2 (red and green) as a fill colour";
    EXPECT_EQ(std::count(body.begin(), body.end(), " F"), 1);
    EXPECT_EQ(std::count_if(body.begin(), body.end(), [](const std::string& l) { return l.ends_with(" m"); }), 2);
    // Each loop has four edges and is written as one move and four lines, the last returning to
    // the start, so two loops give eight lines.
    EXPECT_EQ(std::count_if(body.begin(), body.end(), [](const std::string& l) { return l.ends_with(" L"); }), 8);
    // The signed area of each loop from its points.
    std::vector<std::vector<P>> loops;
    for (const std::string& line : body) {
      std::istringstream in(line);
      double x, y;
      // A move starts a new loop and the lines after it add to that loop, so a path has to open
      // with a move before a line is read.
      if (line.ends_with(" m")) loops.emplace_back();
      if ((line.ends_with(" m") || line.ends_with(" L")) && in >> x >> y) loops.back().push_back({x, y});
    }
    ASSERT_EQ(loops.size(), 2u);
    // The shoelace sum, positive for a loop that turns counter-clockwise with y upwards. The
    // repeated start point adds nothing. The outer square of side 4 must give -16 * 5184 = -82944
    // and the hole of side 1 must give +5184. With opposite turns the winding numbers cancel
    // inside the hole.
    auto area = [](const std::vector<P>& p) {
      double a = 0;
      for (size_t i = 0; i < p.size(); ++i) {
        const P& q = p[(i + 1) % p.size()];
        a += p[i][0] * q[1] - q[0] * p[i][1];
      }
      return a / 2;
    };
    EXPECT_NEAR(area(loops[0]), -16 * 72 * 72, 1) << "the outer loop turns clockwise";
    EXPECT_NEAR(area(loops[1]), 72 * 72, 1) << "the hole turns the other way";
  }
}

// A binary PGM, black where the store differs from its first pixel (the
// background).
void writeInk(const fs::path& to, const std::vector<uint32_t>& px, int width, int height) {
  // Binary mode keeps the bytes as they are, since one byte follows for each pixel. The store must
  // hold width * height pixels row by row, and its first pixel must be background; a drawing that
  // covers that corner would turn ink and paper round.
  std::ofstream out(to, std::ios::binary);
  out << "P5\n" << width << " " << height << "\n255\n";
  for (uint32_t p : px) out.put(p != px[0] ? '\0' : '\xff');
}

// Lines joined, a circle, an arc, an ellipse, splines of order 4 and 3 and a
// fill with a hole, drawn headless through the device layer at s pixels a
// world inch and exported with its curves joined: Ghostscript draws the file
// at 72 dpi (a point a pixel) with every ink pixel within 2 pixels of the
// device layer's and the other way round.
TEST_F(EpsWrite, GhostscriptDrawsTheExportAsTheDeviceLayerDoes) {
  // Ghostscript does the comparison drawing, so the test takes the missing-tool path when it is
  // not installed.
  if (checker::located("gs").empty()) KX_TOOL_MISSING("gs (ghostscript)");
  const double pi = std::numbers::pi;
  const double c[3] = {5.1, 0.8, 0}, a1[3] = {0.8, 0.3, 0}, a2[3] = {-0.2, 0.5, 0};
  std::vector<GObj*> boundary = square(4.6, 1.7, 1.2);
  for (GObj* o : square(5, 2.1, 0.4)) boundary.push_back(o);
  // The second line is drawn towards the point where the first one ends, so joining has to turn it
  // round. The fill's boundary is a square of side 1.2 with a square hole of side 0.4.
  const std::vector<GObj*> scene = {
      seg({0.2, 0.2}, {1.2, 0.2}),
      seg({1.2, 1}, {1.2, 0.2}),
      arc({2, 0.8}, 0.5, 0, 2 * pi),
      arc({3.4, 0.5}, 0.6, 0.3, 2.5),
      on(keep(elMakeEllipseArc1(1, c, a1, a2, 0, 2 * pi)), layerA),
      spline(4, {{0.2, 1.7}, {0.8, 2.9}, {1.6, 2.9}, {2.2, 1.7}}),
      spline(3, {{2.6, 1.7}, {3.3, 3.3}, {4, 1.7}}),
      fillOf(boundary),
  };
  constexpr int kW = 480, kH = 300;
  // Where the world origin lands on the bitmap: 20 pixels from the left and 280 down from the top,
  // leaving a margin on both sides.
  constexpr double kLeft = 20, kFoot = 280;
  const double s = 72;  // the sheet's scale is 1
  // Stored row by row. The minus sign turns y over, because bitmap rows count downwards: device x
  // = 20 + 72x and device y = 280 - 72y, so the point (1.2, 1) lands at (106.4, 208).
  const double xform[16] = {s, 0, 0, kLeft, 0, -s, 0, kFoot, 0, 0, 1, 0, 0, 0, 0, 1};
  gxtest::MemDc m(kW, kH);
  {
    gxtest::PortOn port(m.dc);
    Group* g = group(scene);
    vwDrawGroupIn(g, HWND{}, xform, nullptr, kGxCopy);
    freeGroupKeeping(g, scene);
  }
  // Both pictures must have the same size and origin, since the checker compares them pixel by
  // pixel.
  const fs::path device = dir / "device.pgm", page = dir / "page.pgm";
  writeInk(device, gxtest::snapshot(m), kW, kH);

  const Result r = exportOf(scene, 1);
  ASSERT_EQ(r.code, kEpsWritten) << vwdraw_testing::logged;
  // Each pixel's middle where the device puts the point.
  char prelude[200];
  // Half a pixel moves a point from a pixel's corner to its middle. PostScript counts y from the
  // bottom, so row 280 has its middle at 300 - 280.5 = 19.5 points up, and column 20 has its
  // middle at 20.5. A line width of 0 asks for the thinnest line the device can draw.
  std::snprintf(prelude, sizeof prelude, "<< /PageSize [%d %d] >> setpagedevice %g %g translate 0 setlinewidth", kW,
                kH, kLeft + 0.5, kH - kFoot - 0.5);
  // The order of the arguments matters: the prelude sets the page and origin first, then the
  // procedure file defines the operators, and only then is the exported file run, which uses them.
  const checker::Run gs = checker::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pgmraw", "-r72", "-o",
                                        page.string(), "-c", prelude, "-f", checker::script("plugins/eps_procset.ps"),
                                        (dir / "out.eps").string()});
  ASSERT_TRUE(gs.exitedZero()) << gs.err;
  // Searching for "rror" finds both "Error" and "error", so a message printed by a run that still
  // exits with zero fails the test too.
  EXPECT_EQ((gs.out + gs.err).find("rror"), std::string::npos) << gs.out << gs.err;
  KX_EXPECT_CHECKER(checker::python({checker::script("plugins/eps_check.py"), "ink", device.string(), page.string()}));
}

// --- Layers, header and template ---------------------------------------------------------

// A selection of many objects spans several chunks of its group, and more
// members than the interpreter's longest array.
TEST_F(EpsWrite, ALargeSelectionIsWrittenWhole) {
  // The fill comes last, after all the lines. Finding it along with exactly count strokes shows
  // that neither a chunk in the middle nor the tail of the selection was dropped or written twice.
  for (int count : {60, 33000}) {
    std::vector<GObj*> objs;
    for (int i = 0; i < count; ++i) objs.push_back(seg({i * 0.001, 0}, {i * 0.001, 1}));
    objs.push_back(fillOf(square(-3, 0, 1)));
    const Result r = exportOf(objs, 0);
    ASSERT_EQ(r.code, kEpsWritten) << count << vwdraw_testing::logged.substr(0, 2000);
    const auto body = layersOf(r.text);
    EXPECT_EQ(std::count(body.begin(), body.end(), "S"), count);
    EXPECT_EQ(std::count(body.begin(), body.end(), " F"), 1);
  }
}

TEST_F(EpsWrite, OneLayerPerDrawingLayerInOrderOfFirstUse) {
  // Parentheses and backslashes are special inside a PostScript string, so the names must be
  // written with a backslash in front of each.
  const int32_t paren = layer("a(b)"), slash = layer("a\\b");
  // The first and third lines share a layer with the second in between, so the writer has to
  // gather them: two layers, three strokes, and the names in the order in which their layers were
  // first met.
  const Result r = exportOf({seg({0, 0}, {1, 0}, paren), seg({2, 0}, {3, 0}, slash), seg({4, 0}, {5, 0}, paren)}, 0);
  ASSERT_EQ(r.code, kEpsWritten);
  const auto all = linesOf(r.text);
  EXPECT_NE(std::find(all.begin(), all.end(), "%AI5_NumLayers: 2"), all.end());
  // One digit 7 for each layer: "77" for two layers here, "7" for the single layer in the template
  // test.
  EXPECT_NE(std::find(all.begin(), all.end(), "%AI5_OpenViewLayers: 77"), all.end());
  std::vector<std::string> names;
  for (const std::string& l : all)
    if (l.ends_with(" Ln")) names.push_back(l);
  EXPECT_EQ(names, (std::vector<std::string>{"(a\\(b\\)) Ln", "(a\\\\b) Ln"}));
  const auto body = layersOf(r.text);
  EXPECT_EQ(std::count(body.begin(), body.end(), "S"), 3);
  EXPECT_EQ(std::count(body.begin(), body.end(), "LB"), 2);
}

TEST_F(EpsWrite, TheHeaderHoldsTheBoxAndTheTemplateSections) {
  // The box: integers outward, the exact values beside, both half a
  // point (half the default stroke) beyond the curves; z pulls a point
  // down and left.
  const Result r = exportOf({seg({0.1, 0.1}, {1.05, 2.3}), on(&line(2, 2, 0.5, 3, 3, 0.5)->g, layerA)}, 0);
  ASSERT_EQ(r.code, kEpsWritten);
  const auto all = linesOf(r.text);
  ASSERT_GT(all.size(), 6u);
  EXPECT_EQ(all[0], "%!PS-Adobe-3.0 EPSF-3.0");
  EXPECT_EQ(all[1], "%%Creator: Pelmor Tarvin 99 EPSF I/F");
  EXPECT_TRUE(all[2].starts_with("%%CreationDate: (")) << all[2];
  // The first line starts at 0.1 * 72 = 7.2, less half a point gives 6.7, rounded down to 6. The
  // second has z = 0.5 and ends at (3 - 0.5) * 72 = 180, plus half a point gives 180.5, rounded up
  // to 181. Its z also puts its start at 108, not 144.
  EXPECT_EQ(all[3], "%%BoundingBox: 6 6 181 181");
  EXPECT_EQ(all[4], "%%HiResBoundingBox: 6.7 6.7 180.5 180.5");
  EXPECT_EQ(r.text.find('\r'), std::string::npos);
  ASSERT_TRUE(r.text.ends_with("%%EOF\n\n"));

  // Without a template file: exactly the built-in lines, without the
  // skipped and the end lines.
  std::vector<std::string> sections(all.begin() + 5, all.end());
  // The two layer-count lines and the block of layers are the parts that depend on the drawing.
  // Once they are taken out, what is left after the five header lines must equal the built-in text
  // line by line.
  sections.erase(std::remove_if(sections.begin(), sections.end(),
                                [](const std::string& l) {
                                  return l.starts_with("%AI5_NumLayers") || l.starts_with("%AI5_OpenViewLayers");
                                }),
                 sections.end());
  const auto body = layersOf(r.text);
  // The block is looked up as one unbroken run of lines, so this also fails if something were
  // written between the layers.
  auto at = std::search(sections.begin(), sections.end(), body.begin(), body.end());
  ASSERT_NE(at, sections.end());
  sections.erase(at, at + static_cast<std::ptrdiff_t>(body.size()));
  const std::vector<std::string> builtIn = {
      "%%DocumentProcessColors: Cyan Magenta Yellow",
      "%%DocumentNeededResources: procset Adobe_level2_AI5 1.0 0",
      "%%+ procset Adobe_screens_AI5 1.0 0",
      "%%+ procset Adobe_IllustratorA_AI5 1.0 0",
      "%%+ procset Adobe_cshow 2.0 8",
      "%AI5_FileFormat 1.2",
      "%AI3_ColorUsage: Color",
      "%AI3_TemplateBox: 0 0 540 720",
      "%AI3_DocumentPreview: None",
      "%AI5_ArtSize: 540 720",
      "%AI5_RulerUnits: 2",
      "%AI5_ArtFlags: 1 0 0 1 0 0 1 1",
      "%AI5_TargetResolution: 800",
      "%AI3_PaperRect: 0 0 540 720",
      "%%EndComments",
      "%%BeginProlog",
      "%%IncludeResource: procset Adobe_level2_AI5 1.0 0",
      "%%IncludeResource: procset Adobe_screens_AI5 1.0 0",
      "%%IncludeResource: procset Adobe_IllustratorA_AI5 1.0 0",
      "%%IncludeResource: procset Adobe_cshow 2.0 8",
      "userdict /Adobe_Illustrator_AI5_vars 81 dict dup begin",
      "put",
      "end",
      "",
      "/ddef {",
      "\tAdobe_Illustrator_AI5_vars 3 1 roll put",
      "} def",
      "/Tf {",
      "\tdup 1000 div /_fScl exch ddef",
      "\tselectfont",
      "} def",
      "",
      "%%EndProlog",
      "%%BeginSetup",
      "Adobe_cshow /initialize get exec",
      "Adobe_level2_AI5 /initialize get exec",
      "Adobe_screens_AI5 /initialize get exec",
      "Adobe_IllustratorA_AI5 /initialize get exec",
      "%%IncludeFont: Helvetica",
      "%%EndSetup",
      "%%PageTrailer",
      "gsave annotatepage grestore showpage",
      "%%Trailer",
      "Adobe_IllustratorA_AI5 /terminate get exec",
      "Adobe_screens_AI5 /terminate get exec",
      "Adobe_level2_AI5 /terminate get exec",
      "Adobe_cshow /terminate get exec",
      "%%EOF",
      "",
  };
  EXPECT_EQ(sections, builtIn);
  // The log confirms that the template file was looked for and not found, so the lines compared
  // above came from the built-in text.
  EXPECT_NE(vwdraw_testing::logged.find("EPSEXPORT.CFG: cannot open file\n"), std::string::npos);
}

TEST_F(EpsWrite, TheTemplateFileGivesTheSectionsAndCarriageReturnsAreDropped) {
  // Three sections, each ended by a line of stars; other lines that begin with a star are left
  // out. The writer puts the layer counts after the first section and the layers after the second,
  // and leading spaces are kept.
  const std::vector<std::string> lines = {"%%One", "*skipped", "*****", "%%Two", "  spaced", "*****", "%%Three"};
  std::string lf, crlf;
  for (const std::string& l : lines) lf += l + "\n", crlf += l + "\r\n";
  std::string texts[2];
  for (int k = 0; k < 2; ++k) {
    // The file is written under two names: one with the backslash as an ordinary character of the
    // file name, as POSIX systems allow, and one inside the xcmd folder. The reader finds it
    // whichever way it spells the path.
    std::ofstream(dir / "pgm" / "xcmd\\EPSEXPORT.CFG", std::ios::binary) << (k ? crlf : lf);
    std::ofstream(dir / "pgm" / "xcmd" / "EPSEXPORT.CFG", std::ios::binary) << (k ? crlf : lf);
    const Result r = exportOf({seg({0, 0}, {1, 0})}, 0);
    ASSERT_EQ(r.code, kEpsWritten);
    // Cuts off everything up to the end of the creation date line, because the date may differ
    // between the two exports. The rest starts with a newline, so index 0 is empty, 1 and 2 are
    // the two boxes, and the template begins at 3.
    texts[k] = r.text.substr(r.text.find('\n', r.text.find("%%CreationDate")));
  }
  EXPECT_EQ(texts[0], texts[1]);
  const auto all = linesOf(texts[0]);
  const std::vector<std::string> head(all.begin() + 3, all.begin() + 8);
  EXPECT_EQ(head, (std::vector<std::string>{"%%One", "%AI5_NumLayers: 1", "%AI5_OpenViewLayers: 7", "%%Two",
                                            "  spaced"}));
  // With a template file nothing follows its last section, not even the empty line that ends the
  // built-in text.
  EXPECT_EQ(all.back(), "%%Three");

  // A line longer than the reader's buffer is a fault: no file.
  std::ofstream(dir / "pgm" / "xcmd" / "EPSEXPORT.CFG", std::ios::binary) << std::string(300, '%') << "\n";
  std::ofstream(dir / "pgm" / "xcmd\\EPSEXPORT.CFG", std::ios::binary) << std::string(300, '%') << "\n";
  const Result r = exportOf({seg({0, 0}, {1, 0})}, 0);
  EXPECT_EQ(r.code, kEpsWriteFault);
  EXPECT_FALSE(r.exists);
}

TEST_F(EpsWrite, NumbersAreTheCFormatWhateverTheLocale) {
  // Six significant digits with trailing zeros dropped. Numbers from a million up and below 0.0001
  // switch to an exponent with a capital E: 1234567 gives "1.23457E+06", while 100000 stays plain.
  struct Case {
    double v;
    const char* want;
  } cases[] = {{0, "0"}, {72, "72"}, {0.5, "0.5"}, {1234567, "1.23457E+06"}, {-0.000012345, "-1.2345E-05"},
               {1.0 / 3, "0.333333"}, {100000, "100000"}, {HUGE_VAL, "INF"}, {-HUGE_VAL, "-INF"}};
  const char* was = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because the next setlocale call may overwrite the string it returned.
  const std::string saved = was ? was : "C";
  // The German locale writes a comma for the decimal point. Where it is not installed the call
  // returns null and changes nothing, and the cases are still checked in the current locale.
  // Failures in the loop do not end the test, so the locale is put back below.
  const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  for (const Case& c : cases) {
    char b[40];
    epsFormatG(c.v, b, sizeof b);
    EXPECT_STREQ(b, c.want) << c.v << (comma ? " (German locale)" : "");
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// The writer rounds most numbers itself: it agrees with the C library's
// "%G" on numbers of every size, on coordinates in eighths and points, and
// on the numbers either side of a half in the sixth digit.
TEST_F(EpsWrite, NumbersAgreeWithTheCLibrary) {
  // The expected texts come from snprintf, which follows the locale, so the comparison only makes
  // sense with a point as the decimal sign.
  ASSERT_STREQ(std::localeconv()->decimal_point, ".");
  // The fixed seed gives the same numbers on each run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> exponent(-7, 7);
  // Picked by hand around the places where rounding changes the form: 999999.4 stays "999999",
  // while 999999.5 rounds up to "1E+06".
  std::vector<double> values = {0, -0.0, 1e-4, 0.00099999949999, 999999.5, 999999.4, 99999.95, 9.999995, 1e6, 0.1};
  for (int i = 0; i < 20000; ++i) {
    values.push_back(std::pow(10.0, exponent(rng)) * (rng() % 2 ? 1 : -1));
    values.push_back(static_cast<double>(static_cast<int64_t>(rng() % 2000000) - 1000000) / 8);
    values.push_back(static_cast<double>(rng() % 1000000) * 72 / 1000);
    // A six-digit whole number plus a half, scaled by a power of ten from 1e-9 to 1, such as
    // 123456.5 or 1.234565. The two neighbouring doubles are added as well, so rounding is tried
    // just below and just above the half.
    const double tie = (100000.5 + static_cast<double>(rng() % 900000)) * std::pow(10.0, static_cast<int>(rng() % 10) - 9);
    values.insert(values.end(), {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e9)});
  }
  size_t differ = 0;
  for (const double v : values) {
    char got[40], want[40];
    epsFormatG(v, got, sizeof got);
    std::snprintf(want, sizeof want, "%G", v);
    // Every difference is counted but only the first ten are reported, so a systematic fault does
    // not flood the log. The total is checked at the end.
    if (std::string(got) != want && ++differ <= 10) ADD_FAILURE() << std::setprecision(17) << v << ": " << got << " against " << want;
  }
  EXPECT_EQ(differ, 0u);
}

// The scale: the sheet's times 72 points an inch, or 2.83... points a
// millimetre when the document's units are metric.
TEST_F(EpsWrite, MetricUnitsScaleByPointsAMillimetre) {
  struct Case {
    int32_t metric;
    double sheet;
    const char* end;
  } cases[] = {{0, 1, " 72 0 L"}, {1, 1, " 2.83465 0 L"}, {0, 0.5, " 36 0 L"}, {1, 10, " 28.3465 0 L"}};
  for (const Case& c : cases) {
    // Metric units give 72 / 25.4 = 2.83465 points for one unit, and the sheet's scale multiplies
    // that: 10 gives 28.3465. With inches a scale of 0.5 gives 36.
    unitSetMetric(c.metric);
    sheetMade->scale = c.sheet;
    const Result r = exportOf({seg({0, 0}, {1, 0})}, 0);
    // The units are put back before the checks, because a failed ASSERT leaves the test at once
    // and would hand metric units on to later tests.
    unitSetMetric(0);
    ASSERT_EQ(r.code, kEpsWritten);
    const auto body = layersOf(r.text);
    EXPECT_NE(std::find(body.begin(), body.end(), c.end), body.end()) << c.metric << " " << c.sheet << "\n" << r.text;
  }
  sheetMade->scale = 1;
}

// A wall writes the lines of its outline, each its own stroked path.
TEST_F(EpsWrite, WallsWriteTheirOutline) {
  GObj* wall = on(keep(wallMake()), layerA);
  WallObj* w = wallOf(wall);
  ASSERT_NE(w, nullptr);
  w->thickness = 0.5;
  w->side = 1;
  const double p0[3] = {0, 0, 0}, p1[3] = {2, 0, 0};
  // The thickness and side are set first and the outline is then built from them between the two
  // points. The result is a rectangle 2 long and 0.5 thick above the x axis, 144 by 36 points.
  wallRebuild(w, p0, p1);
  const Result r = exportOf({wall}, 0);
  ASSERT_EQ(r.code, kEpsWritten);
  EXPECT_NE(vwdraw_testing::logged.find("Exporting Wall\n"), std::string::npos);
  const auto body = layersOf(r.text);
  EXPECT_EQ(std::count(body.begin(), body.end(), "S"), 4) << r.text;
  // The corners of the wall's rectangle, each the end of two lines.
  for (const char* corner : {" 0 0 ", " 144 0 ", " 144 36 ", " 0 36 "}) {
    // The corner text carries its own spaces, so adding the operator gives a complete line to
    // compare. Counting moves and lines together leaves it open in which direction an edge is
    // drawn.
    const std::string m = std::string(corner) + "m", l = std::string(corner) + "L";
    EXPECT_EQ(std::count_if(body.begin(), body.end(), [&](const std::string& s) { return s == m || s == l; }), 2)
        << corner << "\n" << r.text;
  }
}

// A text counts only directly in the selection, and draws nothing; a clump
// counts when a curve lies in it at any depth.
TEST_F(EpsWrite, TextsAreExportableOnlyOutsideClumps) {
  auto clumpOf = [&](std::vector<GObj*> members) {
    Group* inner = group(members);
    GObj* c = on(keep(clumpMake2(inner)), layerA);
    freeGroupKeeping(inner, members);
    return c;
  };
  GObj* text = on(keep(&txNew()->g), layerA);
  const Result alone = exportOf({text}, 0);
  // A text passes as exportable, so the export succeeds, but it yields a layer with a name and no
  // path.
  EXPECT_EQ(alone.code, kEpsWritten);
  EXPECT_EQ(layersOf(alone.text), (std::vector<std::string>{"1 1 1 1 0 0 0 79 128 255 Lb", "(A) Ln", "LB"}));
  EXPECT_NE(vwdraw_testing::logged.find("Exporting TextEdit\n"), std::string::npos);

  GObj* textInClump = clumpOf({on(keep(&txNew()->g), layerA)});
  // The file gets a name of its own because out.eps already exists from the export above, and the
  // check for absence would otherwise mean nothing.
  EXPECT_EQ(exportOf({textInClump}, 0, "clumped.eps").code, kEpsNothingToExport);
  EXPECT_FALSE(fs::exists(dir / "clumped.eps"));

  // The line lies two clumps deep beside a text. It makes the whole selection exportable and must
  // be written exactly once.
  GObj* deep = clumpOf({clumpOf({on(keep(&txNew()->g), layerA), seg({0, 0}, {1, 0})})});
  const Result nested = exportOf({deep}, 0);
  EXPECT_EQ(nested.code, kEpsWritten);
  const auto body = layersOf(nested.text);
  EXPECT_EQ(std::count(body.begin(), body.end(), " 72 0 L"), 1) << nested.text;
}

// --- Failures -----------------------------------------------------------------------------

TEST_F(EpsWrite, FailuresLeaveNoFile) {
  const int32_t second = layer("second"), third = layer("third");
  struct Case {
    const char* what;
    // A function rather than a finished list, so a case's objects are made only when its turn
    // comes.
    std::function<std::vector<GObj*>()> objs;
    int32_t code;
  } cases[] = {
      {"an order-5 spline on the second of three layers",
       [&] {
         // The bad object sits on the middle layer, so the failure comes with one layer before it
         // and another still to follow.
         return std::vector<GObj*>{seg({0, 0}, {1, 0}), on(spline(5, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 0}}), second),
                                   seg({0, 2}, {1, 2}, third)};
       },
       kEpsObjectFailed},
      {"a rational spline on the second of three layers",
       [&] {
         return std::vector<GObj*>{seg({0, 0}, {1, 0}), on(spline(4, {{0, 0}, {1, 1}, {2, 1}, {3, 0}}, true), second),
                                   seg({0, 2}, {1, 2}, third)};
       },
       kEpsObjectFailed},
      {"a carriage return in a layer name", [&] { return std::vector<GObj*>{seg({0, 0}, {1, 0}, layer("a\rb"))}; },
       kEpsWriteFault},
  };
  for (const Case& c : cases) {
    // An older file already stands at the path. A failed export must leave neither its own partial
    // output nor this old content.
    std::ofstream(dir / "out.eps") << "old";
    const Result r = exportOf(c.objs(), 1);
    EXPECT_EQ(r.code, c.code) << c.what;
    EXPECT_FALSE(r.exists) << c.what;
  }

  // A write the system refuses (the file may not grow past 100 bytes):
  // 6, and the part written is removed.
  {
    rlimit was{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    // Going past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with an error that the writer can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = was;
    // Only the soft limit is lowered. An unprivileged process may raise it again up to the hard
    // limit, so the old value can be restored right after the export and before anything else is
    // written.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Result r = exportOf({seg({0, 0}, {1, 0})}, 0, "full.eps");
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(r.code, kEpsWriteFault);
    EXPECT_FALSE(r.exists);
  }

  // Nothing exportable: the file at the path is not touched.
  std::ofstream(dir / "kept.eps") << "old";
  GObj* pointOnly = on(keep(ptObjMake(std::array<double, 3>{1, 1, 0}.data())), layerA);
  GObj* held = seg({0, 0}, {1, 0});
  Group* inner = group({held});
  GObj* clumpOfLine = on(keep(clumpMake2(inner)), layerA);
  freeGroupKeeping(inner, {held});
  // Unlike the failures above, an empty selection is found before the file is opened, so the old
  // content must survive.
  EXPECT_EQ(exportOf({}, 0, "kept.eps").code, kEpsNothingToExport);
  EXPECT_EQ(slurp(dir / "kept.eps"), "old");
  EXPECT_EQ(exportOf({clumpOfLine}, 0, "clump.eps").code, kEpsWritten) << "a clump holding a line";
  EXPECT_EQ(exportOf({pointOnly}, 0, "point.eps").code, kEpsWritten) << "a point is a curve";
  EXPECT_EQ(epsExport("x.eps", 5, pointOnly, 0), kEpsNothingToExport) << "not a group";

  // A folder that cannot be written, and no current sheet.
  const std::string missing = (dir / "no" / "such" / "x.eps").string();
  GObj* one = seg({0, 0}, {1, 0});
  Group* g = group({one});
  const int32_t rc = epsExport(missing.c_str(), static_cast<int32_t>(missing.size()), g, 0);
  // Either code is accepted, since the test does not settle at which step the missing folder is
  // noticed. No file may appear in either case.
  EXPECT_TRUE(rc == kEpsCannotCreate || rc == kEpsCannotOpen) << rc;
  EXPECT_FALSE(fs::exists(missing));
  // The same group is used again without a sheet. The callback is then tried on the same path,
  // first in this state to get its failure answer and then with the sheet restored to get success.
  vwSetCurSheet(nullptr);
  const std::string path = (dir / "nosheet.eps").string();
  EXPECT_EQ(epsExport(path.c_str(), static_cast<int32_t>(path.size()), g, 0), kEpsNoSheet);
  EXPECT_FALSE(fs::exists(path));
  // The callback answers 1 for any failure, 0 for success.
  EXPECT_EQ(epsWriteCallback(path.c_str(), static_cast<int32_t>(path.size()), 0, g), 1);
  vwSetCurSheet(sheetMade);
  EXPECT_EQ(epsWriteCallback(path.c_str(), static_cast<int32_t>(path.size()), 0, g), 0);
  EXPECT_TRUE(fs::exists(path));
  freeGroupKeeping(g, {one});
}

}  // namespace
