// Arc records in documents: every stored version read to its fields (the
// files written from the record's field table by arc_files.py), a round trip
// through the writer, and damaged records.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "model/pen.h"
#include "tests/classes/classes_files.h"

namespace {

using namespace vwio_testing;

class ArcFiles : public classes_files::ClassFiles {
 protected:
  void SetUp() override { startWith("arc_files.py"); }
  // The arcs of the document's first model, the circle (font 2) first.
  static std::vector<ArcObj*> arcs(Doc* d) { return byFont(d, arcOf); }
};

std::vector<double> at(Vertex* v) {
  double p[3];
  vertexPoint(v, p);
  return {p[0], p[1], p[2]};
}

// Reads three components without checking sizes, so both vectors must hold at least three.
void expectNear(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-12) << what << " [" << k << "]";
}

std::vector<double> normalOf(const ArcObj* a) {
  double n[3];
  arcPlaneNormal(a, n);
  return {n[0], n[1], n[2]};
}

struct VersionRow {
  int version;
  std::vector<double> end, normal, fourth;  // of the quarter arc
  bool fullFlag;                            // of the circle
  bool arrows;
  float size, width, height;
  double arrowNormal[3];
};

TEST_F(ArcFiles, EveryVersionReadsToItsFields) {
  // The quarter arc has centre (1, 1, 0), start (3, 1, 0) and radius 2. Version 0 turns it
  // clockwise, from angle 0 to -90 degrees, so its end is (1, -1, 0) and its normal points down;
  // the later rows end at (1, 3, 0) with the normal up. The full-circle flag is expected from
  // version 3 on, and arrowheads from version 4 on.
  const VersionRow rows[] = {
      // Centre, radius, start angle and a clockwise sweep.
      {0, {1, -1, 0}, {0, 0, -1}, {0, 0, 0}, false, false, 0, 0, 0, {0, 0, 1}},
      {1, {1, 3, 0}, {0, 0, 1}, {0, 0, 0}, false, false, 0, 0, 0, {0, 0, 1}},
      {2, {1, 3, 0}, {0, 0, 1}, {0, 0, 1}, false, false, 0, 0, 0, {0, 0, 1}},
      {3, {1, 3, 0}, {0, 0, 1}, {0, 0, 1}, true, false, 0, 0, 0, {0, 0, 1}},
      // One stored size: the length along, the height across and the size follow.
      {4, {1, 3, 0}, {0, 0, 1}, {0, 0, 1}, true, true, 0.252f, 1.2f, 0.6f, {0, 1, 0}},
      {5, {1, 3, 0}, {0, 0, 1}, {0, 0, 1}, true, true, 1.0f, 0.75f, 0.5f, {0, 1, 0}},
  };
  for (const VersionRow& r : rows) {
    SCOPED_TRACE("version " + std::to_string(r.version));
    Doc* d = newDoc();
    const std::string file = "arc-v" + std::to_string(r.version) + ".kx6";
    ASSERT_EQ(read(d, path(file.c_str())), 0);
    std::vector<ArcObj*> as = arcs(d);
    // Stops here on a wrong count, before as[0] and as[1] are indexed.
    ASSERT_EQ(as.size(), 2u);
    ArcObj* circle = as[0];
    ArcObj* quarter = as[1];
    expectNear(at(circle->centre), {0, 0, 5}, "circle centre");
    expectNear(at(circle->start), {2, 0, 5}, "circle start");
    // Holds for versions 0 to 2 as well, where the flag is clear, so a full turn must not depend
    // on the flag alone.
    EXPECT_EQ(circle->sweep, 1);
    EXPECT_NEAR(circle->radius, 2, 1e-12);
    EXPECT_EQ((circle->flags & kArcFullCircle) != 0, r.fullFlag);
    EXPECT_EQ(circle->style, 0);
    EXPECT_EQ(circle->g.color, 2);
    expectNear(at(quarter->centre), {1, 1, 0}, "centre");
    expectNear(at(quarter->start), {3, 1, 0}, "start");
    expectNear(at(quarter->end), r.end, "end");
    expectNear(normalOf(quarter), r.normal, "normal");
    expectNear(at(quarter->fourth), r.fourth, "fourth");
    EXPECT_NEAR(quarter->sweep, 0.25, 1e-12);
    EXPECT_NEAR(quarter->radius, 2, 1e-12);
    // Only the low five bits are compared here; the round trip below also sets bits above them.
    EXPECT_EQ(quarter->g.style & 31, 5);
    EXPECT_EQ(quarter->style & 0xC000, r.arrows ? 0xC000 : 0);
    // Without arrow bits there is no line style to look up, and the zero sizes in those rows are
    // not compared.
    if (r.arrows) {
      const LnStyle* s = lnstyleGet(quarter->style & kArcStyleIndex);
      EXPECT_EQ(s->kind, 6);
      EXPECT_FLOAT_EQ(s->pointSize, r.size);
      EXPECT_FLOAT_EQ(s->width, r.width);
      EXPECT_FLOAT_EQ(s->height, r.height);
      EXPECT_EQ(std::vector<double>(s->normal, s->normal + 3),
                std::vector<double>(r.arrowNormal, r.arrowNormal + 3));
    }
    vwDocRemove(d);
  }
}

TEST_F(ArcFiles, ArcsComeBackAsTheyWereWritten) {
  Doc* a = newDoc();
  Model* m = newModel(a);
  auto* arc = reinterpret_cast<ArcObj*>(objNew(arcClass()));
  // The end lies a quarter turn counter-clockwise from the start, but the normal points down, so
  // the arc runs the long way round, three quarters of a turn.
  double c[3] = {1.5, -2, 0.25}, s[3] = {3.5, -2, 0.25}, e[3] = {1.5, 0, 0.25}, n[3] = {0, 0, -1};
  // Not a point of the arc, so it comes back right only if it is stored as given and not derived.
  double f[3] = {0.1, 0.2, 0.3};
  vertexSet(c, &arc->centre);
  vertexSet(s, &arc->start);
  vertexSet(e, &arc->end);
  vertexSet(f, &arc->fourth);
  arcSetNormal(arc, n);
  arc->g.style = 4 | (2 << 5);
  const double normal[3] = {0, 0.6, 0.8};
  // The three sizes are powers of two, exact in binary, which lets the checks after reading use
  // plain equality.
  arc->style = static_cast<uint16_t>(kArcArrowStart | lnstyleFind(2, 0.5f, 0.25f, 0.125f, normal));
  // Must follow the vertices and the normal, since the radius and sweep are worked out from them.
  objChanged(&arc->g, 0);
  auto* circle = reinterpret_cast<ArcObj*>(objNew(arcClass()));
  vertexSet(c, &circle->centre);
  vertexSet(s, &circle->start);
  vertexAssign(circle->start, &circle->end);
  arcSetNormal(circle, n);
  circle->flags = kArcFullCircle;
  circle->g.style = 1;
  objChanged(&circle->g, 0);
  // The arc is stored first but is as[1] after reading, because byFont puts font 1 ahead of font
  // 4.
  store(m, &arc->g);
  store(m, &circle->g);
  ASSERT_EQ(write(a, path("round.kx6")), 0);

  lnstyleReset();  // the styles come back from the file alone
  Doc* b = newDoc();
  ASSERT_EQ(read(b, path("round.kx6")), 0);
  std::vector<ArcObj*> as = arcs(b);
  ASSERT_EQ(as.size(), 2u);
  EXPECT_EQ(as[0]->flags & kArcFullCircle, kArcFullCircle);
  EXPECT_EQ(as[0]->sweep, 1);
  ArcObj* back = as[1];
  for (auto [x, y] : {std::pair{back->centre, arc->centre}, std::pair{back->start, arc->start},
                      std::pair{back->end, arc->end}, std::pair{back->axis, arc->axis},
                      std::pair{back->fourth, arc->fourth}})
    EXPECT_EQ(at(x), at(y));
  EXPECT_EQ(back->sweep, arc->sweep);
  EXPECT_EQ(arcIsClockwise(back), 1);
  EXPECT_EQ(back->g.style, arc->g.style);
  // Only the arrow bits are compared, not the index: the style table was reset, so the same style
  // may sit at another index. Its contents are checked below instead.
  EXPECT_EQ(back->style & 0xC000, kArcArrowStart);
  const LnStyle* st = lnstyleGet(back->style & kArcStyleIndex);
  EXPECT_EQ(st->kind, 2);
  EXPECT_EQ(st->pointSize, 0.5f);
  EXPECT_EQ(st->width, 0.25f);
  EXPECT_EQ(st->height, 0.125f);
  EXPECT_EQ(std::vector<double>(st->normal, st->normal + 3), std::vector<double>(normal, normal + 3));
  vwDocRemove(a);
  vwDocRemove(b);
}

TEST_F(ArcFiles, DamagedRecordsNeitherCrashNorLeaveNonsense) {
  const int seen = forEachDamaged("arc", [](Doc* d) {
    for (ArcObj* a : arcs(d)) {
      // No flag bit other than the full-circle one may survive from a damaged record.
      EXPECT_EQ(a->flags & ~kArcFullCircle, 0);
      // A failed assertion leaves only the lambda, so the remaining documents are still visited.
      if (a->style & 0xC000) ASSERT_NE(lnstyleGet(a->style & kArcStyleIndex), nullptr);
      // Everything a drawing asks of it answers without a fault.
      double box[6];
      objEnvelope(&a->g, box);
      double p[3];
      objEvalPt(&a->g, 0.5, p);
    }
  });
  // Pins the number of documents visited, so the test cannot pass by finding none.
  EXPECT_EQ(seen, 13);
}

}  // namespace
