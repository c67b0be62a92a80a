// Fill records in documents: a fill comes back with its boundary, tolerance
// and plane axes and its trapezoids rebuilt; a damaged boundary count is the
// stream's bad data.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/errcodes.h"
#include "classes/arc.h"
#include "classes/fill.h"
#include "classes/line.h"
#include "classes/point.h"
#include "model/ctm.h"
#include "model/group.h"
#include "model/pen.h"
#include "model/stream.h"
#include "model/style.h"
#include "tests/view/vwio_testing.h"

namespace {

using namespace vwio_testing;

// Builds a document that holds a filled ring, writes it, and reads it back whole or with a few
// bytes changed. Both tests start from ringDocument(), whose fill carries recognisable values, so
// that one test can compare them and the other can find the record in the file by them.
class FillFiles : public DocWorld {
 protected:
  void SetUp() override {
    // These seams are set before DocWorld::SetUp runs. The three inits are not called directly
    // here, but TearDown pairs them with lineExit, arcExit and pointExit.
    gobjectSeams.lineInit = lineInit;
    gobjectSeams.pointInit = pointInit;
    gobjectSeams.arcInit = arcInit;
    DocWorld::SetUp();
    lnstyleReset();
    ctmInit();
    ioSeams.styleRelease = styleIOClose;  // the record brackets the style calls
    fillInit();
    ASSERT_EQ(feExecute("/aLineUpdateNameArray { } def /aAcrUpdateNameArray { } def /aFillUpdateNameArray { } def"),
              0);
  }
  void TearDown() override {
    lnstyleReset();
    // The fill class goes before the line, arc and point classes, whose objects a fill's boundary
    // may hold.
    fillExit();
    ctmClose();
    lineExit();
    arcExit();
    pointExit();
    DocWorld::TearDown();
  }

  // A ring of lines filled, stored in a new document's model.
  Doc* ringDocument(FillObj** out) {
    Doc* d = newDoc();
    Model* m = newModel(d);
    grpBegin();
    const double ring[2][4][2] = {{{0, 0}, {6, 0}, {6, 6}, {0, 6}}, {{2, 2}, {4, 2}, {4, 4}, {2, 4}}};
    // The modulo closes each square: for i = 3 the outer line runs from (0, 6) back to (0, 0). Two
    // squares of four lines give the eight boundary members the tests expect.
    for (const auto& square : ring)
      for (int i = 0; i < 4; ++i) {
        const double p0[3] = {square[i][0], square[i][1], 0};
        const double p1[3] = {square[(i + 1) % 4][0], square[(i + 1) % 4][1], 0};
        grpAdd(lineMake(p0, p1));
      }
    Group* g = grpEnd();
    GObj* made = nullptr;
    EXPECT_EQ(fillMake(g, kTolerance, &made), 0);
    // The group can go at once, because the fill keeps a boundary of its own.
    grpFree(g);
    FillObj* f = fillOf(made);
    f->reserved = kReserved;
    f->g.color = 3;
    // From here the model holds the fill; the pointer handed out is only borrowed and must not be
    // used after the document is removed.
    store(m, made);
    *out = f;
    return d;
  }

  static FillObj* firstFill(Doc* d) {
    for (GObj* o : objectsOf(d->models))
      if (FillObj* f = fillOf(o)) return f;
    return nullptr;
  }

  // The tolerance and the reserved value are compared for exact equality after reading, and they
  // also open the byte pattern that the damage test searches for.
  static constexpr double kTolerance = 0.0123;
  static constexpr double kReserved = 2.75;
};

// Sorting makes the comparison independent of the order in which the rebuilt trapezoids are
// linked.
std::vector<std::vector<double>> corners(const FillObj* f) {
  std::vector<std::vector<double>> out;
  for (const FillTrapezoid* t = f->trapezoids; t; t = t->next)
    for (const auto& c : t->corners) out.push_back({c[0], c[1], c[2]});
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(FillFiles, AFillComesBackWithItsBoundary) {
  FillObj* f = nullptr;
  Doc* a = ringDocument(&f);
  ASSERT_EQ(write(a, path("fill.kx6")), 0);
  Doc* b = newDoc();
  ASSERT_EQ(read(b, path("fill.kx6")), 0);
  FillObj* back = firstFill(b);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->tolerance, kTolerance);
  EXPECT_EQ(back->reserved, kReserved);
  EXPECT_EQ(back->g.color, 3);
  EXPECT_EQ(std::vector<double>(back->xAxis, back->xAxis + 3), std::vector<double>(f->xAxis, f->xAxis + 3));
  EXPECT_EQ(std::vector<double>(back->yAxis, back->yAxis + 3), std::vector<double>(f->yAxis, f->yAxis + 3));
  EXPECT_EQ(CountGroup(back->boundary), 8);
  EXPECT_EQ(corners(back), corners(f));
  // The documents are removed last, since f and back point into them.
  vwDocRemove(a);
  vwDocRemove(b);
}

// The boundary count follows the eight doubles of the record: found by
// their encoding, and damaged in place.
TEST_F(FillFiles, ADamagedBoundaryCountIsBadData) {
  FillObj* f = nullptr;
  Doc* a = ringDocument(&f);
  ASSERT_EQ(write(a, path("fill.kx6")), 0);
  vwDocRemove(a);
  const std::vector<uint8_t> good = fileBytes(path("fill.kx6"));
  // Encoded doubles vary in length, so the buffer starts at the largest possible size and is cut
  // to the n bytes used; spare zeros at the end would spoil the search.
  std::vector<uint8_t> doubles(8 * kIoDoubleMax);
  int32_t n = 0;
  // The order is that of the record: reserved, tolerance, then the x axis (1, 0, 0) and the y axis
  // (0, 1, 0).
  for (double v : {kReserved, kTolerance, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0}) n += ioEncodeDouble(v, doubles.data() + n);
  doubles.resize(static_cast<size_t>(n));
  auto at = std::search(good.begin(), good.end(), doubles.begin(), doubles.end());
  ASSERT_NE(at, good.end());
  const size_t count = static_cast<size_t>(at - good.begin()) + doubles.size();
  // Proves that the offset is right before anything is damaged: the eight boundary lines are
  // encoded as the single byte 8.
  ASSERT_EQ(good[count], 8);
  // Wider counts overwrite the start of the first member: the count is
  // refused before any member is read.
  const struct {
    const char* name;
    int32_t count;
  } rows[] = {{"negative", -1}, {"past the end", 1000000}, {"far past the end", 0x7FFFFFFF}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> bad = good;
    uint8_t encoded[kIoLongMax];
    const int32_t width = ioEncodeLong(row.count, encoded);
    // The bytes are overwritten, not inserted, so the file keeps its length and everything before
    // the count stays intact.
    std::copy_n(encoded, width, bad.begin() + static_cast<std::ptrdiff_t>(count));
    writeBytes(path("bad.kx6"), bad);
    Doc* d = newDoc();
    EXPECT_EQ(read(d, path("bad.kx6")), errBadData);
    vwDocRemove(d);
  }
}

}  // namespace
