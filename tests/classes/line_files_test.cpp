// Line and point records in documents: every stored version of a line read
// to its fields (the files written from the record's field table by
// line_files.py), round trips through the writer, and damaged records.
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "classes/line.h"
#include "classes/point.h"
#include "classes/ptmark.h"
#include "model/pen.h"
#include "tests/classes/classes_files.h"

namespace {

using namespace vwio_testing;

// Checks line and point records through the reader and the writer, using files that SetUp has
// generated before each test. Objects are found by walking the document's first model, and lines
// come back ordered by font, so the tests can address the solid line as the first and the dashed
// one as the second. Arrowhead styles live in a table outside the lines: a line holds an index in
// its styleWord, which the tests follow to compare the style itself.
class LineFiles : public classes_files::ClassFiles {
 protected:
  void SetUp() override { startWith("line_files.py"); }
  // The lines of the document's first model, solid (font 2) first.
  static std::vector<LineObj*> lines(Doc* d) { return byFont(d, lineOf); }
};

// Start and end in one list, so a single comparison covers all six coordinates.
std::vector<double> endsOf(const LineObj* l) {
  double p0[3], p1[3];
  lineStart(l, p0);
  lineEnd(l, p1);
  return {p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]};
}

// Holds just what differs between versions; values common to them are written out in the loop.
struct VersionRow {
  int version;
  uint8_t phase0, phase1;  // of the dashed line
  bool arrows;
  float size, width, height;
  double normal[3];
  uint8_t mid;
};

TEST_F(LineFiles, EveryVersionReadsToItsFields) {
  // Each version adds something: phases from 1, arrowheads from 2, the normal from 3, three
  // separate sizes from 4, the mid-point mark from 5. What a version lacks reads as the default,
  // such as phases 0x00 and 0x10 in version 0.
  const VersionRow rows[] = {
      {0, 0x00, 0x10, false, 0, 0, 0, {0, 0, 1}, 0},
      {1, 0x21, 0x13, false, 0, 0, 0, {0, 0, 1}, 0},
      // One stored size: the length along, the height across and the size follow from it.
      {2, 0x21, 0x13, true, 0.252f, 1.2f, 0.6f, {0, 0, 1}, 0},
      {3, 0x21, 0x13, true, 0.252f, 1.2f, 0.6f, {0, 1, 0}, 0},
      {4, 0x21, 0x13, true, 1.0f, 0.75f, 0.5f, {0, 1, 0}, 0},
      {5, 0x21, 0x13, true, 1.0f, 0.75f, 0.5f, {0, 1, 0}, 1},
  };
  for (const VersionRow& r : rows) {
    SCOPED_TRACE("version " + std::to_string(r.version));
    Doc* d = newDoc();
    const std::string file = "line-v" + std::to_string(r.version) + ".kx6";
    ASSERT_EQ(read(d, path(file.c_str())), 0);
    std::vector<LineObj*> ls = lines(d);
    ASSERT_EQ(ls.size(), 2u);
    LineObj* solid = ls[0];
    LineObj* dashed = ls[1];
    // Fonts 0 to 3 have no phase bytes: reading took none, and the next
    // record read whole.
    EXPECT_EQ(endsOf(solid), (std::vector<double>{1, 2, 0, 4, 6, 0}));
    EXPECT_EQ(solid->g.color, 1);
    EXPECT_EQ(solid->phase0, 0);
    EXPECT_EQ(solid->phase1, 0x10);
    EXPECT_EQ(solid->styleWord, 0);
    EXPECT_EQ(solid->midPoint, 0);
    EXPECT_EQ(endsOf(dashed), (std::vector<double>{0, 0, 0, 10, 0, 0}));
    // The low five bits of the style are the font.
    EXPECT_EQ(dashed->g.style & 31, 5);
    EXPECT_EQ(dashed->g.color, 2);
    EXPECT_EQ(dashed->phase0, r.phase0);
    EXPECT_EQ(dashed->phase1, r.phase1);
    EXPECT_EQ(dashed->midPoint, r.mid);
    EXPECT_EQ(dashed->styleWord & 0xC000, r.arrows ? 0xC000 : 0);
    if (r.arrows) {
      // The top two bits switch the arrowheads at the two ends, and the low eleven are the index
      // into the style table.
      const LnStyle* s = lnstyleGet(dashed->styleWord & 0x7FF);
      EXPECT_EQ(s->kind, 6);
      EXPECT_FLOAT_EQ(s->pointSize, r.size);
      EXPECT_FLOAT_EQ(s->width, r.width);
      EXPECT_FLOAT_EQ(s->height, r.height);
      EXPECT_EQ(std::vector<double>(s->normal, s->normal + 3), std::vector<double>(r.normal, r.normal + 3));
    }
    std::vector<std::vector<double>> points;
    for (GObj* o : objectsOf(d->models)) {
      if (o->head.cls != pointClass() && o->head.cls != originClass()) continue;
      double loc[3];
      vertexPoint(reinterpret_cast<PointObj*>(o)->v, loc);
      // The leading 1 marks an origin and 0 a point, so sorting puts the point first whatever the
      // order in the file.
      points.push_back({o->head.cls == originClass() ? 1.0 : 0.0, double(o->style & 31), loc[0], loc[1], loc[2]});
    }
    std::sort(points.begin(), points.end());
    EXPECT_EQ(points, (std::vector<std::vector<double>>{{0, 9, 3, 4, 5}, {1, 0, -1, 0.5, 2}}));
    vwDocRemove(d);
  }
}

TEST_F(LineFiles, LinesAndPointsComeBackAsTheyWereWritten) {
  Doc* a = newDoc();
  Model* m = newModel(a);
  const double p0[3] = {1.5, -2, 0.25}, p1[3] = {7, 3.125, -1};
  auto* dashed = reinterpret_cast<LineObj*>(lineMake(p0, p1));
  // Font 4 with a 2 in the bits above it, 68 in all. The later comparison of the whole word shows
  // that the upper bits survive too.
  dashed->g.style = 4 | (2 << 5);
  dashed->phase0 = 0x28;
  dashed->phase1 = 0x31;
  const double normal[3] = {0, 0.6, 0.8};
  // Just one of the two arrowhead bits is set, so a writer or reader that mixed up the ends would
  // be noticed.
  dashed->styleWord = static_cast<uint16_t>(0x4000 | lnstyleFind(2, 0.5f, 0.25f, 0.125f, normal));
  dashed->midPoint = 1;
  // The same two points in the opposite order, which tells the two lines apart by their ends.
  auto* solid = reinterpret_cast<LineObj*>(lineMake(p1, p0));
  solid->g.style = 1;
  solid->g.color = 4;
  store(m, &dashed->g);
  store(m, &solid->g);
  const double at[3] = {3, 4, 5};
  GObj* pt = ptObjMake(at);
  pt->style = 9;
  store(m, pt);
  GObj* org = ptOriginMake(at);
  store(m, org);
  ASSERT_EQ(write(a, path("round.kx6")), 0);

  lnstyleReset();  // the styles come back from the file alone
  Doc* b = newDoc();
  ASSERT_EQ(read(b, path("round.kx6")), 0);
  std::vector<LineObj*> ls = lines(b);
  ASSERT_EQ(ls.size(), 2u);
  EXPECT_EQ(endsOf(ls[0]), endsOf(solid));
  EXPECT_EQ(ls[0]->g.color, 4);
  EXPECT_EQ(ls[0]->styleWord, 0);
  LineObj* back = ls[1];
  EXPECT_EQ(endsOf(back), endsOf(dashed));
  EXPECT_EQ(back->g.style, dashed->g.style);
  EXPECT_EQ(back->phase0, 0x28);
  EXPECT_EQ(back->phase1, 0x31);
  EXPECT_EQ(back->midPoint, 1);
  EXPECT_EQ(back->styleWord & 0xC000, 0x4000);
  // The index may differ from the one written, since the table was emptied in between. The
  // contents are therefore compared with the literal values and not through the old line.
  const LnStyle* s = lnstyleGet(back->styleWord & 0x7FF);
  EXPECT_EQ(s->kind, 2);
  EXPECT_EQ(s->pointSize, 0.5f);
  EXPECT_EQ(s->width, 0.25f);
  EXPECT_EQ(s->height, 0.125f);
  EXPECT_EQ(std::vector<double>(s->normal, s->normal + 3), std::vector<double>(normal, normal + 3));
  int points = 0, origins = 0;
  for (GObj* o : objectsOf(b->models)) {
    if (o->head.cls == originClass()) ++origins;
    else if (o->head.cls == pointClass()) ++points;
    else continue;
    double loc[3];
    vertexPoint(reinterpret_cast<PointObj*>(o)->v, loc);
    EXPECT_EQ(std::vector<double>(loc, loc + 3), (std::vector<double>{3, 4, 5}));
    if (o->head.cls == pointClass()) EXPECT_EQ(o->style & 31, 9);
  }
  EXPECT_EQ(points, 1);
  EXPECT_EQ(origins, 1);
  // The first document stays until here because its lines are still read in the comparisons above.
  vwDocRemove(a);
  vwDocRemove(b);
}

TEST_F(LineFiles, DamagedRecordsNeitherCrashNorLeaveNonsense) {
  const int seen = forEachDamaged("line", [](Doc* d) {
    for (LineObj* l : lines(d)) {
      // A damaged file may still leave some lines in the document, and whatever was kept has to be
      // usable.
      EXPECT_LE(l->midPoint, 1);
      for (double v : endsOf(l)) EXPECT_FALSE(std::isnan(v));
      if (l->styleWord & 0xC000) {
        const LnStyle* s = lnstyleGet(l->styleWord & 0x7FF);
        // Stops the check of this document before a null style is used; the remaining files are
        // still tried.
        ASSERT_NE(s, nullptr);
        double box[6];
        // The box is not examined: the call makes the line work through its arrowhead style,
        // whatever sizes were read.
        objEnvelope(&l->g, box);
      }
    }
  });
  // The exact count makes a missing or shortened set of files fail instead of passing with nothing
  // checked.
  EXPECT_EQ(seen, 9);
}

}  // namespace
