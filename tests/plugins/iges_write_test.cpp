// The IGES writer over objects made in this process, the program's library
// answering its calls: the sections and record layout (every file read back
// by the layout checker), the entity records of lines, arcs, splines,
// ellipses, groups, fills and surfaces, the failures that must leave nothing
// behind, and the files as OpenCASCADE's reader sees them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "base/sysbase.h"
#include "classes/arcsub.h"
#include "classes/classesc.h"
#include "classes/clump.h"
#include "classes/fill.h"
#include "exchange/xlate.h"
#include "freeform/igesconv.h"
#include "freeform/splinec.h"
#include "model/ctab.h"
#include "model/group.h"
#include "plugins/IgesExport/igesentity.h"
#include "plugins/IgesExport/igesout.h"
#include "platform/testing.h"
#include "tests/freeform/nurbsurf_testing.h"
#include "tests/kit/checker.h"
#include "tests/plugins/iges_out_file.h"
#include "tests/plugins/iges_world.h"
#include "tests/test_paths.h"
#include "tests/view/vwdraw_testing.h"

namespace {

namespace fs = std::filesystem;
using iges_out_file::Entity;
using iges_out_file::File;
using iges_out_file::parse;
using iges_out_file::slurp;

// The record offsets the writer reads surfaces by are the program's.
static_assert(offsetof(GObj, next) == kIgesGobjNextAt);
static_assert(offsetof(GObj, flags) == kIgesGobjFlagsAt);
static_assert(kGobjChanged == kIgesGobjChanged);
static_assert(offsetof(NurbSurf, flags) == kIgesSurfFlagsAt);
static_assert(offsetof(NurbSurf, regions) == kIgesSurfRegionsAt);
static_assert(offsetof(NurbSurf, regionCount) == kIgesSurfRegionCountAt);
static_assert(offsetof(TrimRegion, flags) == kIgesRegionFlagsAt);
static_assert(offsetof(TrimRegion, loops) == kIgesRegionLoopsAt);
static_assert(offsetof(TrimRegion, loopCount) == kIgesRegionLoopCountAt);
static_assert(offsetof(TrimRegion, trimCurves) == kIgesRegionTrimCurvesAt);
// Regions and loops lie in arrays (regions[i], loops[0]), so their sizes are pinned as well as
// their offsets: a grown record would shift the second element onward even with the field offsets
// unchanged.
static_assert(sizeof(TrimRegion) == kIgesRegionBytes);
static_assert(offsetof(TrimLoop, first) == kIgesLoopFirstAt);
static_assert(sizeof(TrimLoop) == kIgesLoopBytes);
static_assert(offsetof(VolumeObj, first) == kIgesVolumeFirstAt);
static_assert(kNurbTrimmed == kIgesSurfTrimmed && kTrimRegionRemoved == kIgesRegionRemoved);

// The signed area of the polygon, positive counter-clockwise.
double area(const std::vector<std::array<double, 2>>& pts) {
  // Shoelace sum: each edge adds the cross product of its ends, and half the total is the area.
  // For kOuter the terms are -0.12, 0.48, 0.48 and -0.12, so a is 0.72 and the result 0.36; the
  // same corners taken clockwise give -0.36.
  double a = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const auto& p = pts[i];
    // The modulo pairs the last point with the first, so callers do not repeat the starting point
    // to close the polygon.
    const auto& q = pts[(i + 1) % pts.size()];
    a += p[0] * q[1] - q[0] * p[1];
  }
  return a / 2;
}

// Fixture over a started surface world. Its helpers make objects, write() runs the writer on them
// and hands back the parsed file, and TearDown releases what was made. Curves and surfaces are
// handed to keep(), while fills are held in a list of their own because they must go before
// fillExit().
class IgesWrite : public nurbsurf_testing::SurfaceWorld {
 protected:
  void SetUp() override {
    SurfaceWorld::SetUp();
    fillInit();
    ASSERT_EQ(feExecute("/aFillUpdateNameArray { } def"), 0);
    table = ctabNew();
    ctabSetCur(table);
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir = fs::temp_directory_path() / ("kxigesw_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The log text is a global that outlives a test, so it starts empty here; tests that search it
    // for a message clear it again just before the write.
    vwdraw_testing::logged.clear();
    logSeams.consoleWrite = [](const char* text, int32_t length) {
      vwdraw_testing::logged.append(text, static_cast<size_t>(length));
      return true;
    };
    // A per-user folder of its own: the readers' tests run beside it and
    // make their own temporary files in theirs.
    home.enter(checker::scratch("igeswrite"));
    // Asked for only after home.enter() has set XDG_DATA_HOME, so the folder that tempsLeft()
    // lists is the one in force while the test writes.
    char folder[kUiPathMax] = {};
    uiTmpPath("", folder);
    tempFolder = folder;
  }
  void TearDown() override {
    // Both failure switches outlive a test. A fatal assertion can leave a test before its own
    // reset, so they are turned off here for the next one.
    igesOutFailWriteAt(0);
    igesOutFailParameterFile(false);
    // Fills are freed while the fill class and the colour table still exist; ctabFree() and
    // fillExit() come after.
    for (GObj* f : fills) objFree(f);
    ctabFree(table);
    ctabClose();
    fillExit();
    logSeams.consoleWrite = nullptr;
    SurfaceWorld::TearDown();
    // After a failure the scratch home and the output folder are both left on disk, so the written
    // files can be looked at.
    home.leave(HasFailure());
    if (!HasFailure()) fs::remove_all(dir);
  }

  // The parameter files of the writer left in the per-user folder.
  std::vector<std::string> tempsLeft() const {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code given, a folder that cannot be opened yields an empty range instead of
    // an exception, and so counts as no files left.
    for (const auto& e : fs::directory_iterator(tempFolder, ec))
      if (e.path().filename().string().starts_with("IGES0001-")) out.push_back(e.path().string());
    return out;
  }

  // What one write gave: the writer's return code, the file as parsed afterwards, and whether it
  // is on disk at all. The last one tells a missing file from one without entities.
  struct Result {
    int32_t code;
    File file;
    bool exists;
  };
  // The option is the number of decimals written, as the precision test shows; the name is taken
  // inside the test's own output folder.
  Result write(const std::vector<GObj*>& objs, uint32_t option, const std::string& name = "out.igs") {
    return writeTo((dir / name).string(), objs, option);
  }
  // Runs the writer once on a temporary group and reads the result back. The objects outlive the
  // group, so the same ones can be written again with other options.
  Result writeTo(const std::string& path, const std::vector<GObj*>& objs, uint32_t option) {
    Group* g = group(objs);
    // The group is still needed after the call, by freeGroupKeeping(), so a reference is taken
    // first. The tests that call the writer or xlateRun() directly do the same.
    objRef(reinterpret_cast<GObj*>(g));
    const int32_t code = igesWriteCallback(path.data(), static_cast<int32_t>(path.size()), option, g);
    freeGroupKeeping(g, objs);
    Result r{code, parse(slurp(path)), fs::exists(path)};
    // Checked after each write made through this helper, whether it succeeded or not: the
    // parameter file is only a working file and must be gone on return.
    EXPECT_TRUE(tempsLeft().empty());
    // Only a file the writer reported as good is put through the layout checker.
    if (r.exists && code == 0) checkLayout(path);
    return r;
  }
  static void checkLayout(const std::string& path) {
    KX_EXPECT_CHECKER(checker::python({checker::script("plugins/iges_check.py"), path}));
  }

  // The arguments here are centre, start, end, normal, but makeArc() takes the start before the
  // centre; the swap in the call is intended.
  GObj* arc(std::array<double, 3> c, std::array<double, 3> s, std::array<double, 3> e, std::array<double, 3> n) {
    return keep(makeArc(s.data(), c.data(), e.data(), n.data()));
  }
  // The second point lies on the circle, so its distance from the centre is the radius.
  GObj* circle(std::array<double, 3> c, std::array<double, 3> p, std::array<double, 3> n) {
    return keep(circle2Pt(c.data(), p.data(), n.data()));
  }
  // Builds a spline with clamped, evenly spaced knots on 0 to 1. For order 4 and 5 points that is
  // four zeros, 1/2 and four ones: 9 knots, the point count plus the order. There must be at least
  // as many points as the order.
  GObj* spline(int32_t order, const std::vector<std::array<double, 3>>& pts, const std::vector<double>& w) {
    std::vector<double> x, y, z, knots;
    for (const auto& p : pts) x.push_back(p[0]), y.push_back(p[1]), z.push_back(p[2]);
    const int32_t n = static_cast<int32_t>(pts.size());
    for (int32_t i = 0; i < order; ++i) knots.push_back(0);
    for (int32_t i = 1; i < n - order + 1; ++i) knots.push_back(static_cast<double>(i) / (n - order + 1));
    for (int32_t i = 0; i < order; ++i) knots.push_back(1);
    // An empty weight list is passed as a null pointer, which makes a spline without weights
    // rather than one whose weights are all 1; the spline test covers both.
    return keep(splMakeSplineObj(order, n, 0, x.data(), y.data(), z.data(), w.empty() ? nullptr : w.data(),
                                 knots.data()));
  }
  // The angles are in radians, and the point at angle t is c + cos(t) a + sin(t) b. The two axes
  // need not be perpendicular.
  GObj* ellipse(std::array<double, 3> c, std::array<double, 3> a, std::array<double, 3> b, double t0, double t1) {
    return keep(elMakeEllipseArc1(1, c.data(), a.data(), b.data(), t0, t1));
  }
  // Makes a fill from boundary curves that stay the caller's. The fill goes into the fixture's
  // list, not to keep(). Null comes back when none was made, so callers check before use.
  GObj* fillOf(const std::vector<GObj*>& boundary, uint8_t colour = 2) {
    GObj* made = nullptr;
    Group* g = group(boundary);
    EXPECT_EQ(fillMake(g, 0.01, &made), 0);
    freeGroupKeeping(g, boundary);
    if (made) fills.push_back(made);
    if (made) made->color = colour;
    return made;
  }
  // Four lines joined end to end, the last returning to the first corner. square(5, 5, 2) runs
  // (5,5), (7,5), (7,7), (5,7) and back; with ccw false the corners are taken in reverse order.
  std::vector<GObj*> square(double x, double y, double size, bool ccw = true) {
    std::vector<std::array<double, 2>> c = {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
    if (!ccw) std::reverse(c.begin(), c.end());
    std::vector<GObj*> out;
    for (size_t i = 0; i < c.size(); ++i) {
      const auto& a = c[i];
      const auto& b = c[(i + 1) % c.size()];
      out.push_back(&line(a[0], a[1], b[0], b[1])->g);
    }
    return out;
  }
  // The patch z = 0 over [0, 4] x [0, 3], trimmed by the outer polygon and
  // the hole (x is u, y is v of the unit square).
  GObj* trimmedPlane(const std::vector<std::array<double, 2>>& outer, const std::vector<std::array<double, 2>>& hole) {
    // The four control points run with v fastest: (0,0), (0,3), (4,0), (4,3). The patch is
    // therefore linear with x = 4u and y = 3v, and an area in the unit square becomes 12 times as
    // large on the patch.
    nurbsurf_testing::Net n{2, 2, 2, 2, {0, 0, 0, 0, 3, 0, 4, 0, 0, 4, 3, 0}, {}, {0, 0, 1, 1}, {0, 0, 1, 1}};
    GObj* s = n.make(3, 3);
    EXPECT_NE(s, nullptr);
    Group* g = grpObj(s);
    // Gathers the closed polygon as lines in parameter space, with z zero, into a new group. These
    // groups only serve the trim call and are freed below.
    auto polygon = [](const std::vector<std::array<double, 2>>& pts) {
      grpBegin();
      for (size_t i = 0; i < pts.size(); ++i) {
        const double a[3] = {pts[i][0], pts[i][1], 0};
        const double b[3] = {pts[(i + 1) % pts.size()][0], pts[(i + 1) % pts.size()][1], 0};
        grpAdd(lineMake(a, b));
      }
      return grpEnd();
    };
    // Without a hole the second entry is null and the count passed to the trim is 1, so that entry
    // is not offered as a loop.
    Group* b[2] = {polygon(outer), hole.empty() ? nullptr : polygon(hole)};
    EXPECT_EQ(igesNurbSurfTrim(g, hole.empty() ? 1 : 2, b), 0);
    // The region inside the outer polygon (and outside the hole) is kept.
    NurbSurf* t = nurbSurfOf(s);
    // The loop's area2 is twice its signed area, hence the factor. For kOuter that is 0.72; a
    // clockwise loop has a negative value and cannot match, so the sign helps pick the region as
    // much as the size does.
    const double kept = 2 * area(outer);
    for (int32_t i = 0; t && i < t->regionCount; ++i)
      if (std::fabs(t->regions[i].loops[0].area2 - kept) < 1e-9) nurbSurfKeepRegion(t, i);
    for (Group* x : b)
      if (x) grpFree(x);
    // The surface outlives the group that holds it, so its own reference is taken before that
    // group is freed.
    objRef(s);
    grpFree(g);
    return keep(s);
  }

  // Made in SetUp and set as the current table; freed in TearDown once the fills are gone.
  ColorTable* table = nullptr;
  iges_world::ScratchHome home;
  // The output files go here, while tempFolder below is where the writer's parameter files appear;
  // the two are checked separately.
  fs::path dir;
  std::string tempFolder;
  std::vector<GObj*> fills;
};

// Corners in the unit square: the outer loop runs counter-clockwise with area 0.36, the hole
// clockwise with area -0.04. The region kept between them covers 0.32.
const std::vector<std::array<double, 2>> kOuter = {{0.2, 0.2}, {0.8, 0.2}, {0.8, 0.8}, {0.2, 0.8}};
const std::vector<std::array<double, 2>> kHole = {{0.4, 0.4}, {0.4, 0.6}, {0.6, 0.6}, {0.6, 0.4}};

// --- Sections ----------------------------------------------------------------------------

TEST_F(IgesWrite, AnEmptySelectionGivesStartGlobalAndTerminate) {
  // No object is selected, yet this is a success and gives a complete file, not an error.
  const Result r = write({}, 6);
  ASSERT_EQ(r.code, 0);
  ASSERT_GE(r.file.lines.size(), 3u);
  // The text is 47 characters, padded by 25 to column 72; the section letter and a number seven
  // wide fill columns 73 to 80.
  EXPECT_EQ(r.file.lines[0], std::string("IGES Start section created by Pelmor Tarvin v99").append(25, ' ') + "S      1");
  const auto g = r.file.section('G');
  ASSERT_FALSE(g.empty());
  // One Start line and one Terminate line besides the Global ones, so no Directory or Parameter
  // line was written.
  EXPECT_EQ(r.file.lines.size(), 2 + g.size());
  const std::string t = r.file.lines.back();
  char want[81];
  // Four counts of 8 columns, 40 blanks, then the T and its number make 80 characters; the array
  // has one more for the ending zero.
  std::snprintf(want, sizeof want, "S%7dG%7dD%7dP%7d%40sT%7d", 1, static_cast<int>(g.size()), 0, 0, "", 1);
  EXPECT_EQ(t, want);
  // The Global parameters in order, an inch document.
  std::string global;
  // Only columns 1 to 72 carry parameters. Dropping the last 8 columns of each line lets the text
  // be compared as one run.
  for (const std::string& l : g) global += l.substr(0, 72);
  const std::string path = (dir / "out.igs").string();
  // A Hollerith string is its length, an H and the characters. The count is worked out here
  // because the temporary folder's length differs between machines.
  const std::string h = std::to_string(path.size()) + "H" + path + ",";
  const std::string head = "1H,,1H;,10HTarvinIGES," + h + "17HPelmor Tarvin v99,8HIGES 4.0,16,8,24,8,24," + h +
                           "1.0,1,4HINCH,8,0.05,13H";
  EXPECT_EQ(global.substr(0, head.size()), head);
  // The time of writing cannot be known beforehand, so only its shape is checked: 13 characters,
  // digits except for a point at index 6.
  const std::string date = global.substr(head.size(), 13);
  for (size_t i = 0; i < date.size(); ++i) EXPECT_TRUE(i == 6 ? date[i] == '.' : std::isdigit(date[i])) << date;
  // What follows the date, less the blanks that pad the last Global line to column 72.
  std::string tail = global.substr(head.size() + 13);
  while (!tail.empty() && tail.back() == ' ') tail.pop_back();
  EXPECT_EQ(tail, ",1.0E-06,,7HUnknown,19HPelmor Incorporated,6,0;");
  EXPECT_EQ(r.file.text.find('\xFF'), std::string::npos);
}

TEST_F(IgesWrite, ALongPathCrossesIntoTheSecondGlobalLineFilledTo72) {
  // The fourth parameter begins at column 23 and runs past 72.
  const std::string name = std::string(60, 'n') + ".igs";
  const Result r = write({}, 3, name);
  ASSERT_EQ(r.code, 0);
  const auto g = r.file.section('G');
  ASSERT_GE(g.size(), 3u);
  const std::string path = (dir / name).string();
  const std::string first = "1H,,1H;,10HTarvinIGES," + std::to_string(path.size()) + "H" + path;
  // Makes sure the path really crosses the line end; otherwise the comparisons below would pass
  // without testing the split.
  ASSERT_GT(first.size(), 72u);
  EXPECT_EQ(g[0].substr(0, 72), first.substr(0, 72));
  EXPECT_EQ(g[0].substr(72), "G      1");
  // Joined again, the lines must give the path and its comma with nothing between, so no blank is
  // put in where the line was cut.
  std::string joined;
  for (const std::string& l : g) joined += l.substr(0, 72);
  EXPECT_EQ(joined.substr(0, first.size() + 1), first + ",");
}

TEST_F(IgesWrite, PrecisionGivesTheDecimalsClampedTo15) {
  // 1.25 and 5.5 show the rounding, -2 the sign, and the whole numbers show that zeros are written
  // out to the chosen precision.
  GObj* l = &line(1.25, -2, 3, 4, 5.5, 6)->g;
  struct Case {
    uint32_t option;
    std::string record;
  } cases[] = {
      {0, "110,1,-2,3,4,6,6;"},  // "%.0f" rounds half to even
      {2, "110,1.25,-2.00,3.00,4.00,5.50,6.00;"},
      {40, "110,1.250000000000000,-2.000000000000000,3.000000000000000,4.000000000000000,"
           "5.500000000000000,6.000000000000000;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const Result r = write({l}, c.option);
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(r.file.entities.size(), 1u);
    EXPECT_EQ(r.file.entities[0].record, c.record);
    if (c.option == 0) EXPECT_EQ(r.file.entities[0].record.find('.'), std::string::npos);
  }
}

TEST_F(IgesWrite, ParametersOver64ColumnsSpanLinesOfOneEntity) {
  // At 15 decimals 1e50 is a parameter of 67 characters.
  GObj* l = &line(1e50, 0, 0, 1, 1, 1)->g;
  GObj* m = &line(0, 0, 0, 1, 1, 1)->g;
  const Result r = write({m, l}, 15);
  ASSERT_EQ(r.code, 0);
  ASSERT_EQ(r.file.entities.size(), 2u);
  const Entity& e = r.file.entities[1];
  const auto p = r.file.section('P');
  // The start line in the directory counts from 1, so one is taken off to index the Parameter
  // lines.
  const int32_t start = e.field(1);
  // The record is "110," plus 68 characters for the long number with its comma and 18 for each of
  // the other five: 162 characters, more than two lines of 64 can hold.
  ASSERT_GE(e.lines(), 3);
  for (int32_t k = 0; k < e.lines(); ++k) {
    const std::string& line = p[static_cast<size_t>(start - 1 + k)];
    EXPECT_EQ(line.substr(64, 8), "       3") << line;
  }
  // The long number is cut at column 64 and continues on the next line.
  EXPECT_EQ(p[static_cast<size_t>(start - 1)].substr(0, 4), "110,");
  // 51 digits, the point and 15 decimals make 67 characters; reading them all back shows that
  // nothing was lost at the cut.
  EXPECT_EQ(e.params()[1].size(), 67u);
  EXPECT_DOUBLE_EQ(std::stod(e.params()[1]), 1e50);
}

TEST_F(IgesWrite, HollerithStringsStayWholeAndTheMarkerIsDropped) {
  // The record functions work through the global igesOut. It is pointed at a local state here and
  // must be set back to null before that state goes out of scope.
  IgesOut state;
  igesOut = &state;
  state.par = std::tmpfile();
  ASSERT_NE(state.par, nullptr);
  const std::string text(70, ',');
  std::string record = "212,1,";
  record += kIgesHollerith;
  record += "70H" + text + ";";
  // The result is the number of lines used, and the second argument is the directory number
  // printed on each. The line counter at the right runs on from one call to the next.
  EXPECT_EQ(igesWriteParams(record, 7), 3);
  EXPECT_EQ(igesWriteParams("110,1,2;", 9), 1);
  igesWriteTerminate();
  // The buffer goes out at 512 bytes; the rest is in the buffer.
  std::string written(state.parBuf);
  // Going back to the start reads what was written, and C requires a reposition between writing
  // and reading one stream.
  std::fseek(state.par, 0, SEEK_SET);
  char bytes[2048];
  const size_t n = std::fread(bytes, 1, sizeof bytes, state.par);
  // The file's bytes are older than those still in the buffer, so they go in front.
  written.insert(0, bytes, n);
  std::fclose(state.par);
  igesOut = nullptr;
  std::vector<std::string> lines;
  // A line is 80 columns plus carriage return and line feed, so the step is 82 and the two end
  // characters are left out.
  for (size_t at = 0; at < written.size(); at += 82) lines.push_back(written.substr(at, 80));
  ASSERT_EQ(lines.size(), 5u);
  // The string's count and its 70 commas are never cut at a comma: the
  // first line holds what comes before it, the string starts the next
  // line and runs across 64 columns.
  EXPECT_EQ(lines[0], std::string("212,1,").append(58, ' ') + "       7P      1");
  // 3 characters of count and H leave room for 61 commas in 64 columns; the other 9 and the
  // closing semicolon go to the next line, which makes 70.
  EXPECT_EQ(lines[1], "70H" + std::string(61, ',') + "       7P      2");
  EXPECT_EQ(lines[2], std::string(9, ',') + ";" + std::string(54, ' ') + "       7P      3");
  EXPECT_EQ(written.find('\xFF'), std::string::npos);
  EXPECT_EQ(lines[3], std::string("110,1,2;").append(56, ' ') + "       9P      4");
  // The Terminate line reports the 4 Parameter lines written here, and 0 for the Global and
  // Directory sections, which this test does not write.
  EXPECT_EQ(lines[4].substr(0, 32), "S      1G      0D      0P      4");
}

// A Hollerith count the splitter cannot read is shown as a warning and the
// record is written as far as it goes.
TEST_F(IgesWrite, BrokenHollerithStringsWarn) {
  namespace pt = platform::testing;
  // Each row gives the record to split, a part of the warning expected, and the text expected in
  // the file, which is the record without its marker.
  struct Case {
    const char* what;
    std::string record;
    const char* shown;
    std::string written;
  } cases[] = {
      {"no count before H", std::string("212,") + kIgesHollerith + "xHab;", "Incompatible H String", "212,xHab;"},
      {"a count past the end", std::string("212,") + kIgesHollerith + "9Hab;", "String too long", "212,9Hab;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IgesOut state;
    igesOut = &state;
    state.par = std::tmpfile();
    ASSERT_NE(state.par, nullptr);
    // The warning is a message box, so an answer is queued before the call. Old answers are
    // cleared so that each case uses only its own.
    pt::clearAnswers();
    pt::pushAnswer("box IDOK");
    // The transcript keeps growing, so the size before the call shows that exactly one box came
    // up.
    const size_t before = pt::transcript().size();
    EXPECT_EQ(igesWriteParams(c.record, 1), 1);
    ASSERT_EQ(pt::transcript().size(), before + 1);
    EXPECT_NE(pt::transcript().back().text.find(c.shown), std::string::npos) << pt::transcript().back().text;
    EXPECT_EQ(state.parBuf.substr(0, 64), c.written + std::string(64 - c.written.size(), ' '));
    std::fclose(state.par);
    igesOut = nullptr;
  }
}

TEST_F(IgesWrite, ColoursFontsAndArrowFormsMap) {
  IgesOut state;
  igesOut = &state;
  // The index is the program's colour and the value the number in the file. Colours 0 and 7 both
  // become 1, so the mapping cannot be undone.
  const int32_t basic[8] = {1, 2, 5, 3, 7, 4, 6, 1};
  for (int32_t c = 0; c < 8; ++c) EXPECT_EQ(igesColorNumber(c), basic[c]) << c;
  // Several names share a number: DASHED, HIDDEN and STITCH all give 2. Names without a pattern of
  // their own, such as DIVIDE or BORDER, fall back to 1.
  const std::pair<const char*, int32_t> fonts[] = {{"CONTINUOUS", 1}, {"CENTER", 4}, {"DASHED", 2}, {"DOT", 5},
                                                   {"DIVIDE", 1},     {"HIDDEN", 2}, {"STITCH", 2}, {"PHANTOM", 3},
                                                   {"PLAIN", 1},      {"BORDER", 1}, {"", 1}};
  for (const auto& [name, n] : fonts) EXPECT_EQ(igesFontNumber(name), n) << name;
  const int32_t arrows[9] = {1, 3, 2, 4, 9, 9, 6, 5, 3};
  for (int32_t k = 0; k < 9; ++k) EXPECT_EQ(igesArrowForm(k), arrows[k]) << k;
  // A kind below the table gives form 3 instead of reading outside it.
  EXPECT_EQ(igesArrowForm(-1), 3);
  igesOut = nullptr;
}

// --- Curves ------------------------------------------------------------------------------

TEST_F(IgesWrite, ArcsLevelReversedAndTilted) {
  // Centre (1,1) and a point at (3,1) give radius 2 at height 2. The record holds the height, then
  // centre, start and end; start and end are both (3,1), which is how a full circle is written.
  GObj* full = circle({1, 1, 2}, {3, 1, 2}, {0, 0, 1});
  // With the normal down, the arc runs clockwise from (1,0) to (0,1), three quarters of a turn. An
  // arc record runs counter-clockwise, and from (0,1) to (1,0) that covers the same points.
  GObj* down = arc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1});
  GObj* vertical = arc({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0});
  const Result r = write({full, down, vertical}, 6);
  ASSERT_EQ(r.code, 0);
  const auto arcs = r.file.ofType(100);
  ASSERT_EQ(arcs.size(), 3u);
  EXPECT_EQ(arcs[0]->record, "100, 2.000000, 1.000000, 1.000000, 3.000000, 1.000000, 3.000000, 1.000000;");
  EXPECT_EQ(arcs[0]->xform(), 0);
  // Clockwise seen from +z: written from its end to its start.
  EXPECT_EQ(arcs[1]->reals(), (std::vector<double>{100, 0, 0, 0, 0, 1, 1, 0}));
  // In the plane x = 0: a 124 whose frame has x along the start and z the
  // normal, the arc a quarter turn from (1, 0) in it.
  ASSERT_NE(arcs[2]->xform(), 0);
  const Entity& x = r.file.at(arcs[2]->xform());
  EXPECT_EQ(x.type(), 124);
  EXPECT_EQ(x.status(), "00010000");
  // After the type come three rows of four: a row of the rotation, then that row's shift. Read
  // down the columns, x is (0,1,0), y is (0,0,1) and z is (1,0,0), so (1,0) lands on the arc's
  // start and (0,1) on its end.
  EXPECT_EQ(x.reals(), (std::vector<double>{124, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(arcs[2]->reals(), (std::vector<double>{100, 0, 0, 0, 1, 0, 0, 1}));
}

TEST_F(IgesWrite, SplinesWriteTheirNetAndLeaveTheDocumentsSplineAlone) {
  const std::vector<std::array<double, 3>> pts = {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 0}, {5, 1, 0}};
  struct Case {
    const char* what;
    std::vector<double> w;
    // The flag expected in the record: 1 when the weights are all equal, even if they are not 1,
    // and 0 when they differ.
    int32_t polynomial;
  } cases[] = {
      {"no weights", {}, 1},
      {"weights all 1", {1, 1, 1, 1, 1}, 1},
      {"weights all 2", {2, 2, 2, 2, 2}, 1},
      {"weights differ", {1, 0.5, 2, 0.7, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GObj* s = spline(4, pts, c.w);
    ASSERT_NE(s, nullptr);
    int32_t count = 0, cap = 0, order = 0;
    double *x, *y, *z, *w, *k;
    // The pointers lead to the spline's own arrays, not to copies, so calling rows() again after
    // the write shows any change made to them.
    ASSERT_EQ(SplineData(reinterpret_cast<Spline*>(s), &count, &cap, &order, &x, &y, &z, &w, &k), 0);
    auto rows = [&] {
      std::vector<double> all(x, x + count);
      all.insert(all.end(), y, y + count);
      all.insert(all.end(), z, z + count);
      if (w) all.insert(all.end(), w, w + count);
      return all;
    };
    const std::vector<double> before = rows();
    const Result r = write({s}, 15);
    ASSERT_EQ(r.code, 0);
    // Compared byte by byte: dividing by the weights and multiplying back could leave a last-digit
    // difference that a tolerance would hide.
    EXPECT_EQ(std::memcmp(before.data(), rows().data(), before.size() * sizeof(double)), 0);
    ASSERT_EQ(r.file.entities.size(), 1u);
    const std::vector<double> v = r.file.entities[0].reals();
    // Type and six header values, 9 knots, 5 weights, 5 points of three coordinates, then 5
    // closing values: 41 in all. The weights therefore start at 16 and the points at 21.
    ASSERT_EQ(v.size(), 7u + 9 + 5 + 15 + 5);
    // The header holds the highest point index and the degree, not the counts: 5 points give 4,
    // and order 4 gives 3.
    EXPECT_EQ(v[1], 4);
    EXPECT_EQ(v[2], 3);
    EXPECT_EQ(v[5], c.polynomial);
    for (int32_t i = 0; i < 5; ++i) {
      // The spline stores its coordinates multiplied by the weight, while the file wants the plain
      // point, hence the divisions. A spline without weights counts as all ones.
      const double wi = w ? w[i] : 1.0;
      EXPECT_NEAR(v[16 + i], wi, 1e-15);
      EXPECT_NEAR(v[21 + 3 * i], x[i] / wi, 1e-12);
      EXPECT_NEAR(v[22 + 3 * i], y[i] / wi, 1e-12);
      EXPECT_NEAR(v[23 + 3 * i], z[i] / wi, 1e-12);
    }
    // The parameter range from 0 to 1, followed by the vector (0, 0, 1).
    EXPECT_EQ(std::vector<double>(v.end() - 5, v.end()), (std::vector<double>{0, 1, 0, 0, 1}));
  }
}

TEST_F(IgesWrite, EllipsesOnTheirPrincipalAxes) {
  struct Case {
    const char* what;
    std::array<double, 3> a, b;
    // Zeros mark the skewed case, whose principal axes are not the given ones; there only their
    // order is checked.
    double a2, b2;  // the semi-axes written
  } cases[] = {
      {"perpendicular axes", {3, 0, 0}, {0, 1, 0}, 3, 1},
      {"the shorter first", {0, 1, 0}, {-3, 0, 0}, 1, 3},
      {"skewed axes", {2, 0, 0}, {1, 1, 0}, 0, 0},
      {"tilted", {0, 2, 2}, {1, 0, 0}, 2 * std::numbers::sqrt2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GObj* e = ellipse({1, 2, 3}, c.a, c.b, 0.1 * 2 * std::numbers::pi, 0.6 * 2 * std::numbers::pi);
    ASSERT_NE(e, nullptr);
    const Result r = write({e}, 12);
    ASSERT_EQ(r.code, 0);
    const auto conics = r.file.ofType(104);
    ASSERT_EQ(conics.size(), 1u);
    const Entity& x = r.file.at(conics[0]->xform());
    EXPECT_EQ(x.type(), 124);
    EXPECT_EQ(x.status(), "00000000");
    EXPECT_EQ(conics[0]->form(), 1);
    const std::vector<double> v = conics[0]->reals(), m = x.reals();
    // The conic is written as A x² + C y² = 1, so a semi-axis is one over the root of its
    // coefficient: an axis of 3 is written as A = 1/9.
    const double sa = 1 / std::sqrt(v[1]), sb = 1 / std::sqrt(v[3]);
    if (c.a2 > 0) {
      EXPECT_NEAR(sa, c.a2, 1e-9);
      EXPECT_NEAR(sb, c.b2, 1e-9);
    } else {
      // When the axes had to be worked out, the longer one comes first. Axes that are
      // perpendicular already keep their given order, as the case with 1 before 3 shows.
      EXPECT_GE(sa, sb);
    }
    // Both ends lie on the conic and, taken through the 124, on the
    // ellipse at the stored angles.
    for (int32_t k = 0; k < 2; ++k) {
      // The start point is at 8 and 9, the end point at 10 and 11.
      const double px = v[8 + 2 * k], py = v[9 + 2 * k];
      EXPECT_NEAR(px * px * v[1] + py * py * v[3], 1, 1e-9);
      double world[3];
      // Row i of the 124 begins at 1 + 4i, with the shift as its fourth value. The third column is
      // left out since the conic lies at z = 0 in its own frame.
      for (int32_t i = 0; i < 3; ++i) world[i] = m[1 + 4 * i] * px + m[2 + 4 * i] * py + m[4 + 4 * i];
      const double t = (k == 0 ? 0.1 : 0.6) * 2 * std::numbers::pi;
      const double centre[3] = {1, 2, 3};
      for (int32_t i = 0; i < 3; ++i)
        EXPECT_NEAR(world[i], centre[i] + std::cos(t) * c.a[i] + std::sin(t) * c.b[i], 1e-9);
    }
    // The frame turns like the ellipse: its z along a x b.
    const double n[3] = {c.a[1] * c.b[2] - c.a[2] * c.b[1], c.a[2] * c.b[0] - c.a[0] * c.b[2],
                         c.a[0] * c.b[1] - c.a[1] * c.b[0]};
    // The frame's third column must point along a x b, not against it. A flipped frame could still
    // pass through both ends but would trace the other part of the ellipse.
    EXPECT_GT(m[3] * n[0] + m[7] * n[1] + m[11] * n[2], 0);
  }
}

TEST_F(IgesWrite, ClumpsAreFlattenedAndFillsWriteTheirBoundaries) {
  std::vector<GObj*> members = {&line(0, 0, 1, 0)->g, circle({0, 0, 0}, {1, 0, 0}, {0, 0, 1})};
  Group* g = group(members);
  // The group only gathers the members; it is freed at once, and the clump is then handed to
  // keep().
  GObj* k = clumpMake2(g);
  freeGroupKeeping(g, members);
  ASSERT_NE(k, nullptr);
  keep(k);
  GObj* f = fillOf(square(5, 5, 2), 3);
  ASSERT_NE(f, nullptr);
  const Result r = write({k, f}, 6);
  ASSERT_EQ(r.code, 0);
  std::vector<int32_t> types;
  for (const Entity& e : r.file.entities) types.push_back(e.type());
  // The clump has no entity of its own, just its line and circle. The fill gives its four boundary
  // lines, the composite joining them, and last the area that points to the composite, so that
  // what is pointed to comes first.
  EXPECT_EQ(types, (std::vector<int32_t>{110, 100, 110, 110, 110, 110, 102, 230}));
  const auto area = r.file.ofType(230);
  ASSERT_EQ(area.size(), 1u);
  EXPECT_EQ(area[0]->record, "230, 13, 19, 0., 0., 0., 0., 0., 0;");
  EXPECT_EQ(area[0]->status(), "00000000");
  EXPECT_EQ(area[0]->colour(), 3);
  // Entity k, counted from 0, has directory number 2k + 1. The boundary lines are entities 2 to 5,
  // hence 5, 7, 9 and 11, and the composite is 13.
  EXPECT_EQ(r.file.at(13).record, "102, 4,5,7,9,11;");
  // The second pair of digits, 01, marks an entity that belongs to another one. The clump's line
  // at 1 stays independent.
  for (int32_t p : {5, 7, 9, 11, 13}) EXPECT_EQ(r.file.at(p).status(), "00010000") << p;
  EXPECT_EQ(r.file.at(1).status(), "00000000");
}

// --- Surfaces ----------------------------------------------------------------------------

TEST_F(IgesWrite, SurfacesPlainTrimmedAndRefused) {
  // Order 5 in u is refused with its message.
  freeform_testing::Rng rng;
  GObj* quintic = keep(nurbsurf_testing::randomNet(rng, 5, 2, 6, 3, false).make());
  ASSERT_NE(quintic, nullptr);
  vwdraw_testing::logged.clear();
  Result r = write({quintic}, 6);
  // Refusing one surface is not a failure of the run: the code is still 0 and the file is
  // complete, with the surface left out and a line in the log.
  ASSERT_EQ(r.code, 0);
  EXPECT_TRUE(r.file.entities.empty());
  EXPECT_NE(vwdraw_testing::logged.find("[igesNurbSurfOut] degree is over   !!! skip\n"), std::string::npos);

  // A rational cubic-by-quadratic net: the points divided by the weights.
  const nurbsurf_testing::Net net = nurbsurf_testing::randomNet(rng, 4, 3, 5, 4, true);
  GObj* s = keep(net.make());
  ASSERT_NE(s, nullptr);
  r = write({s}, 15);
  ASSERT_EQ(r.code, 0);
  ASSERT_EQ(r.file.entities.size(), 1u);
  const std::vector<double> v = r.file.entities[0].reals();
  // Highest indices 4 and 3 for the 5 by 4 net, degrees 3 and 2 for orders 4 and 3, then five
  // flags, all 0.
  EXPECT_EQ(std::vector<double>(v.begin(), v.begin() + 10), (std::vector<double>{128, 4, 3, 3, 2, 0, 0, 0, 0, 0}));
  // 5 + 4 knots in u and 4 + 3 in v. The 20 weights follow them, then the 20 points, then four
  // values for the parameter range.
  const size_t n = 20, knots = 9 + 7;
  ASSERT_EQ(v.size(), 10 + knots + n + 3 * n + 4);
  std::vector<double> x(n), y(n), z(n), w(n);
  getNurbSurfData(s, x.data(), y.data(), z.data(), w.data(), nullptr, nullptr);
  for (size_t i = 0; i < n; ++i) {
    EXPECT_NEAR(v[10 + knots + i], w[i], 1e-15);
    EXPECT_NEAR(v[10 + knots + n + 3 * i], x[i] / w[i], 1e-12);
  }

  // Trimmed with a hole: the surface, then the outer and the inner loop on
  // it, each a 142 of two composites, then the 144.
  GObj* t = trimmedPlane(kOuter, kHole);
  vwdraw_testing::logged.clear();
  r = write({t}, 10);
  ASSERT_EQ(r.code, 0);
  const auto trimmed = r.file.ofType(144);
  ASSERT_EQ(trimmed.size(), 1u) << vwdraw_testing::logged << r.file.text;
  const std::vector<double> tv = trimmed[0]->reals();
  // The type, the surface, the outer boundary flag, the number of inner loops, then the outer loop
  // and the one inner loop.
  ASSERT_EQ(tv.size(), 6u);
  EXPECT_EQ(r.file.at(static_cast<int32_t>(tv[1])).type(), 128);
  EXPECT_EQ(tv[2], 1);
  EXPECT_EQ(tv[3], 1);
  for (double p : {tv[4], tv[5]}) {
    const Entity& loop = r.file.at(static_cast<int32_t>(p));
    EXPECT_EQ(loop.type(), 142);
    const std::vector<double> lv = loop.reals();
    EXPECT_EQ(lv[1], 0);
    // Both loops must point back to the very surface the 144 names, not to a second copy of it.
    EXPECT_EQ(lv[2], tv[1]);
    EXPECT_EQ(lv[5], 1);
    const Entity& uv = r.file.at(static_cast<int32_t>(lv[3]));
    EXPECT_EQ(uv.type(), 102);
    // In a composite's record the count is at 1 and the first member at 2. The 05 in this member's
    // status marks a curve in the surface's parameter plane, not in space.
    EXPECT_EQ(r.file.at(static_cast<int32_t>(uv.reals()[2])).status(), "00010500");
    EXPECT_EQ(r.file.at(static_cast<int32_t>(lv[4])).type(), 102);
    EXPECT_EQ(loop.status(), "00010000");
  }
  EXPECT_EQ(r.file.at(static_cast<int32_t>(tv[1])).status(), "00010000");
  EXPECT_EQ(trimmed[0]->status(), "00000000");

  // Two kept regions: skipped with the count.
  NurbSurf* two = nurbSurfOf(trimmedPlane(kOuter, kHole));
  ASSERT_GE(two->regionCount, 2);
  // The removed flag is cleared everywhere and then set on region 0 alone, which leaves
  // regionCount - 1 kept, the number the message must show. The cast is there because ~ widens the
  // flag to int.
  for (int32_t i = 0; i < two->regionCount; ++i) two->regions[i].flags &= static_cast<uint16_t>(~kTrimRegionRemoved);
  two->regions[0].flags |= kTrimRegionRemoved;
  vwdraw_testing::logged.clear();
  r = write({&two->g}, 6);
  ASSERT_EQ(r.code, 0);
  EXPECT_TRUE(r.file.entities.empty());
  EXPECT_NE(vwdraw_testing::logged.find("[igesTrimmedNurbSurfOut] solid regions number is " +
                                        std::to_string(two->regionCount - 1) + " (isn't 1) !!! skip\n"),
            std::string::npos)
      << vwdraw_testing::logged;
}

TEST_F(IgesWrite, AVolumeWritesItsSurfaces) {
  freeform_testing::Rng rng;
  // The surface goes into the volume's hidden group and the line into its shown group. Only the
  // surface is expected in the file, as the single 128 at the end shows.
  GObj* surface = keep(nurbsurf_testing::randomNet(rng, 3, 3, 4, 4, false).make());
  ASSERT_NE(surface, nullptr);
  GObj* edge = &line(0, 0, 0, 1, 1, 1)->g;
  Group* hidden = group({surface});
  Group* shown = group({edge});
  Group* made = nullptr;
  ASSERT_EQ(volumeMake(hidden, shown, nullptr, &made), 0);
  freeGroupKeeping(hidden, {surface});
  freeGroupKeeping(shown, {edge});
  ASSERT_NE(made, nullptr);
  GObj* volume = getObj(made, 0);
  // Same order as in trimmedPlane(): the volume gets its own reference before the group that
  // returned it is freed.
  objRef(volume);
  grpFree(made);
  keep(volume);
  const Result r = write({volume}, 8);
  ASSERT_EQ(r.code, 0);
  ASSERT_EQ(r.file.entities.size(), 1u);
  EXPECT_EQ(r.file.entities[0].type(), 128);
}

// --- Failures ----------------------------------------------------------------------------

TEST_F(IgesWrite, FailuresRaiseCannotOpenFileAndLeaveNothing) {
  igesOutInit();
  std::vector<GObj*> many;
  // Forty lines give enough text for several separate writes, so that a later one can fail after
  // earlier ones have reached the disk.
  for (int32_t i = 0; i < 40; ++i) many.push_back(&line(i, 0, i, 1)->g);
  struct Case {
    const char* what;
    std::string path;
    // Which write fails, counting from 1; 0 lets them all through. The row for the last write gets
    // its number inside the loop.
    int32_t failAt;
  } cases[] = {
      {"an unwritable folder", (dir / "no" / "such" / "x.igs").string(), 0},
      {"the first write fails", (dir / "a.igs").string(), 1},
      {"a later write fails", (dir / "b.igs").string(), 5},
      {"the last write fails", (dir / "c.igs").string(), 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "the last write fails") {
      // Count the writes of a good run, then fail its last one.
      int32_t writes = 0;
      // A run succeeds as soon as the failing write lies past its end. If it makes 12 writes, n =
      // 1 to 12 fail and 13 succeeds, so writes becomes 12.
      for (int32_t n = 1; n < 100 && !writes; ++n) {
        igesOutFailWriteAt(n);
        Group* g = group(many);
        objRef(reinterpret_cast<GObj*>(g));
        const std::string p = (dir / "probe.igs").string();
        const int32_t rc = igesWriteCallback(p.data(), static_cast<int32_t>(p.size()), 6, g);
        freeGroupKeeping(g, many);
        if (rc == 0) writes = n - 1;
      }
      // Also stops the test if no run succeeded, as writes would then still be 0 and no write
      // would be made to fail.
      ASSERT_GT(writes, 1);
      c.failAt = writes;
      fs::remove(dir / "probe.igs");
    }
    igesOutFailWriteAt(c.failAt);
    Group* g = group(many);
    objRef(reinterpret_cast<GObj*>(g));
    const int32_t rc = xlateRun("IGES 4.0", 0, c.path, 6, g);
    freeGroupKeeping(g, many);
    // Turned off before the checks, so the next case starts clean whatever they find.
    igesOutFailWriteAt(0);
    // Failing to open the file and failing while writing it give the caller the same code.
    EXPECT_EQ(rc, -4101);
    EXPECT_FALSE(fs::exists(c.path));
    EXPECT_TRUE(tempsLeft().empty());
  }

  // No parameter file can be made: the output is not even created.
  igesOutFailParameterFile(true);
  Group* g = group(many);
  objRef(reinterpret_cast<GObj*>(g));
  const std::string path = (dir / "d.igs").string();
  const int32_t rc = xlateRun("IGES 4.0", 0, path, 6, g);
  freeGroupKeeping(g, many);
  igesOutFailParameterFile(false);
  EXPECT_EQ(rc, -4101);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_NE(vwdraw_testing::logged.find("[igesOpenFile] Cannot create temp file; errno: "), std::string::npos);
}

// --- OpenCASCADE ------------------------------------------------------------------------

#ifdef KX_IGES_OUT_OCCT
// Points along each object, for the distance check: its size and the points.
void sample(GObj* obj, double size, std::ostream& out) {
  // 17 significant digits are enough for a double to be read back unchanged, so the text adds no
  // error of its own to the distances.
  out.precision(17);
  // The 21 must agree with the loop below, which takes i from 0 to 20 and so includes both ends of
  // the curve.
  out << size << " 21\n";
  for (int32_t i = 0; i <= 20; ++i) {
    double p[3] = {};
    objEvalPt(obj, i / 20.0, p);
    out << p[0] << " " << p[1] << " " << p[2] << "\n";
  }
}

TEST_F(IgesWrite, OpenCascadeReadsTheDrawingAsWritten) {
  // Kept apart from the other objects because these are also sampled point by point; surfaces, the
  // fill and the clump are only in the drawing.
  std::vector<GObj*> curves = {
      &line(0, 0, 0, 4, 1, 0)->g,
      circle({2, 2, 1}, {3, 2, 1}, {0, 0, 1}),
      arc({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}),
      arc({5, 0, 0}, {5, 1, 0}, {5, 0, 1}, {1, 0, 0}),
      arc({0, 5, 0}, {1, 5, 0}, {0, 5, 1}, {0, -1, 0}),
      arc({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}),
      ellipse({8, 8, 0}, {3, 0, 0}, {0, 1, 0}, 0, 2 * std::numbers::pi),
      ellipse({8, 8, 2}, {2, 0, 0}, {1, 1, 0}, 0.6, 2.5),
      ellipse({-8, 8, 2}, {0, 2, 2}, {1, 0, 0}, 1.2, 5.6),
      spline(4, {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, 0}, {5, 1, 0}}, {}),
      spline(3, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, {1, std::numbers::sqrt2 / 2, 1}),
  };
  std::vector<GObj*> inClump = {&line(10, 10, 11, 10)->g, circle({10, 10, 0}, {11, 10, 0}, {0, 0, 1})};
  Group* held = group(inClump);
  GObj* k = keep(clumpMake2(held));
  freeGroupKeeping(held, inClump);
  GObj* f = fillOf(square(20, 0, 2));
  freeform_testing::Rng rng;
  GObj* surface = keep(nurbsurf_testing::randomNet(rng, 4, 3, 5, 4, true).make());
  GObj* trimmed = trimmedPlane(kOuter, kHole);
  std::vector<GObj*> all = curves;
  for (GObj* o : {k, f, surface, trimmed}) all.push_back(o);
  const Result r = write(all, 12, "drawing.igs");
  ASSERT_EQ(r.code, 0);
  const std::string path = (dir / "drawing.igs").string();
  const checker::Run file = checker::run({"file", "-b", path});
  // Exact text on purpose: a byte outside ASCII or a bare line feed would change the description.
  EXPECT_EQ(file.out, "ASCII text, with CRLF line terminators\n");

  std::ofstream pts(dir / "points.txt");
  for (GObj* c : curves) {
    double box[6] = {};
    objEnvelope(c, box);
    // The box holds the three minima, then the three maxima, so the size is the longest of its
    // sides.
    sample(c, std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]}), pts);
  }
  // The clump itself is not sampled, but its members are, since the writer puts them in the file
  // one by one.
  for (GObj* m : inClump) sample(m, 2, pts);
  // Closed before the checker starts, so that all points are on disk when it reads them.
  pts.close();
  const checker::Run occt = checker::run({kxPath(KX_TEST_BIN_DIR, "/KxIgesOutOcct"), path, (dir / "points.txt").string()});
  ASSERT_TRUE(occt.exitedZero()) << occt.err;
  std::map<int32_t, int32_t> theirs, ours;
  std::istringstream in(occt.out);
  // Starting values that fail the checks below, so a line missing from the checker's output is not
  // taken for a good result. The same goes for worst.
  int32_t fails = -1, globalFails = -1, faces = -1;
  double worst = 1;
  std::vector<double> areas;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string word, count;
    words >> word;
    if (word == "type") {
      // The line reads "type", the number, a word and the count; the string named count only takes
      // up that word.
      int32_t t = 0, n = 0;
      words >> t >> count >> n;
      theirs[t] = n;
    } else if (word == "fails") {
      words >> fails;
    } else if (word == "globalfails") {
      words >> globalFails;
    } else if (word == "faces") {
      words >> faces;
    } else if (word == "worst") {
      words >> worst;
    } else if (word == "area") {
      areas.emplace_back();
      words >> areas.back();
    }
  }
  for (const Entity& e : r.file.entities) ++ours[e.type()];
  // Comparing the whole maps finds a type that only one side has, as well as a differing count.
  EXPECT_EQ(theirs, ours) << occt.out;
  EXPECT_EQ(fails, 0) << occt.err;
  // The Global section too: its resolution is given.
  EXPECT_EQ(globalFails, 0) << occt.err;
  // One face for the plain surface and one for the trimmed patch.
  EXPECT_EQ(faces, 2) << occt.out;
  // The trimmed patch of 4 x 3: the outer square of 0.6 less the hole of
  // 0.2, in the unit square's terms.
  EXPECT_TRUE(std::any_of(areas.begin(), areas.end(), [](double a) { return std::fabs(a - 12 * 0.32) < 1e-6; }))
      << occt.out;
  EXPECT_LT(worst, 1e-12) << occt.out;
}
#endif

}  // namespace
