// Ellipse and chain records in documents: the files ellipse_files.py writes
// from the records' field tables read to their fields, a round trip through
// the writer, and damaged records (a chain claiming a billion points).
#include <cmath>
#include <vector>

#include "base/errcodes.h"
#include "classes/ellipse.h"
#include "tests/classes/curves_testing.h"
#include "tests/classes/classes_files.h"

namespace {

using namespace vwio_testing;

// Checks that ellipse and chain records survive storage, on a fixture that wires both classes into
// the curve init before the document classes start and closes them before those stop. Each test
// reads files into fresh documents, gathers the objects of one class with byFont, compares their
// fields and removes the documents. One test builds its own model and takes it through the writer
// and the reader; the others read prepared files, sound or damaged.
class CurveFiles : public classes_files::ClassFiles {
 protected:
  void SetUp() override {
    curves_testing::wire();
    startWith("ellipse_files.py");
    ASSERT_EQ(feExecute("/aEllipseUpdateNameArray { } def"), 0);
  }
  void TearDown() override {
    curves_testing::close();
    ClassFiles::TearDown();
  }
};

// Nine doubles, row by row: row k holds coordinate k of A, B and C, so a first row of 2, 0.5, 1
// means A.x = 2, B.x = 0.5 and C.x = 1.
std::vector<double> frameOf(const EllipseObj* e) { return {&e->frame[0][0], &e->frame[0][0] + 9}; }

TEST_F(CurveFiles, StoredEllipsesReadToTheirFieldsAndCaches) {
  Doc* d = newDoc();
  ASSERT_EQ(read(d, path("ellipse-v1.kx6")), 0);
  std::vector<EllipseObj*> es = byFont(d, ellipseOf);
  ASSERT_EQ(es.size(), 2u);
  EllipseObj* arc = es[0];
  EXPECT_EQ(frameOf(arc), (std::vector<double>{2, 0.5, 1, 0, 1, -2, 0, 0, 0.5}));
  EXPECT_EQ(arc->t0, 0.25);
  EXPECT_EQ(arc->t1, 2.0);
  EXPECT_EQ(arc->flags, kEllipseCentred);
  EXPECT_EQ(arc->selected, kEllipseSelStart);
  EXPECT_EQ(arc->edit, nullptr);
  EXPECT_EQ(arc->startDir[0], std::cos(0.25));
  EXPECT_EQ(arc->endDir[1], std::sin(2.0));
  // x runs as 2 cos t + 0.5 sin t + 1, whose slope is zero where tan t = 0.5 / 2.
  EXPECT_NEAR(arc->extreme[0], std::atan2(0.5, 2.0), 1e-15);
  EXPECT_EQ(objIsClosed(&es[1]->g), 1);
  vwDocRemove(d);
}

TEST_F(CurveFiles, EllipsesAndChainsComeBackAsTheyWereWritten) {
  Doc* a = newDoc();
  Model* m = newModel(a);
  const double c[3] = {1, 2, 3}, v1[3] = {2, 0.5, 0}, v2[3] = {-0.25, 1, 0.5};
  GObj* e = ellipseMake(0, c, v1, v2, 1.0, 3.5);
  e->style = 3;
  ellipseOf(e)->selected = 0x21;
  store(m, e);
  const double pts[4][3] = {{0, 0, 0}, {1, 2, 3}, {-4.5, 6, 0.125}, {7, 7, 7}};
  GObj* ch = chainMake(4, pts);
  ch->style = 4;
  store(m, ch);
  ASSERT_EQ(write(a, path("round.kx6")), 0);
  Doc* b = newDoc();
  ASSERT_EQ(read(b, path("round.kx6")), 0);
  std::vector<EllipseObj*> es = byFont(b, ellipseOf);
  ASSERT_EQ(es.size(), 1u);
  // Made uncentred, the ellipse derives its frame from a corner and two full sides, so the
  // comparison takes the source object's frame, not c, v1 and v2.
  EXPECT_EQ(frameOf(es[0]), frameOf(ellipseOf(e)));
  EXPECT_EQ(es[0]->t0, 1.0);
  EXPECT_EQ(es[0]->t1, 3.5);
  EXPECT_EQ(es[0]->flags, 0);
  EXPECT_EQ(es[0]->selected, 0x21);
  std::vector<ChainObj*> cs = byFont(b, chainOf);
  ASSERT_EQ(cs.size(), 1u);
  ASSERT_EQ(cs[0]->count, 4);
  EXPECT_EQ(std::vector<double>(&cs[0]->points[0][0], &cs[0]->points[0][0] + 12),
            std::vector<double>(&pts[0][0], &pts[0][0] + 12));
  vwDocRemove(a);
  vwDocRemove(b);
}

TEST_F(CurveFiles, DamagedRecordsNeitherCrashNorAllocateWithoutEnd) {
  Doc* d = newDoc();
  ASSERT_EQ(read(d, path("chain-v0.kx6")), 0);
  std::vector<ChainObj*> cs = byFont(d, chainOf);
  ASSERT_EQ(cs.size(), 1u);
  EXPECT_EQ(chainLength(cs[0]), 7);
  vwDocRemove(d);
  Doc* billion = newDoc();
  EXPECT_EQ(read(billion, path("curves-bad-chain-billion.kx6")), errBadData);
  vwDocRemove(billion);
  const int seen = forEachDamaged("curves", [](Doc* doc) {
    for (ChainObj* ch : byFont(doc, chainOf)) EXPECT_LE(ch->count, 4);
  });
  EXPECT_EQ(seen, 4);
}

}  // namespace
