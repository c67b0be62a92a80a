// Walls in document files: both record versions, the side repair on
// reading, and damaged records.
#include <cstring>

#include "base/errcodes.h"
#include "model/stream.h"
#include "platform/testing.h"
#include "tests/classes/wall_testing.h"
#include "tests/golden_update.h"
#include "view/vwio.h"

namespace {

using namespace wall_testing;

constexpr double kMarkThickness = 1.2345678;

class WallFiles : public WallWorld {
 protected:
  static std::vector<WallObj*> walls(Doc* d) {
    std::vector<WallObj*> out;
    for (GObj* o : objectsOf(d->models))
      if (WallObj* w = wallOf(o)) out.push_back(w);
    std::sort(out.begin(), out.end(), [](WallObj* a, WallObj* b) {
      double p[3], q[3];
      wallStart(a, p);
      wallStart(b, q);
      return p[0] < q[0];
    });
    return out;
  }
  static int repairMessages() {
    int n = 0;
    for (const auto& e : platform::testing::transcript())
      if (e.text.find("inconsistency has been found in some walls") != std::string::npos) ++n;
    return n;
  }
  // A side-1 wall whose outline was built for side -1.
  GObj* flipped(double x) {
    GObj* g = stored(x, 0, x + 10, 0, 2, -1);
    W(g)->side = 1;
    return g;
  }
  // Where the marked thickness's count of outline lines is in the file
  // (after the thickness, the side 0 and the flag, one byte each when
  // packed); -1 when absent.
  static long countAt(const std::vector<uint8_t>& bytes) {
    // Doubles are stored packed; the low bytes of the fraction stay whole.
    uint8_t le[8], tail[5];
    std::memcpy(le, &kMarkThickness, 8);
    for (int i = 0; i < 5; ++i) tail[i] = le[4 - i];
    for (size_t i = 0; i + 5 <= bytes.size(); ++i)
      if (std::memcmp(&bytes[i], tail, 5) == 0) return static_cast<long>(i + 5 + 2);
    return -1;
  }
};

TEST_F(WallFiles, BothVersionsRoundTrip) {
  for (int32_t version : {6, 2}) {
    SCOPED_TRACE(version);
    Doc* a = newDoc();
    Model* m = newModel(a);
    sieveSetCurrent(m->sieve);
    GObj* g = wall(1, 2, 11, 2, 3, -1);
    loose.pop_back();
    store(m, g);
    GObj* c = wall(0, 5, 0, 9, 0.5, 0);
    loose.pop_back();
    store(m, c);
    ASSERT_EQ(write(a, path("round.kx6"), 0, version), 0);
    Doc* b = newDoc();
    ASSERT_EQ(read(b, path("round.kx6")), 0);
    std::vector<WallObj*> ws = walls(b);
    ASSERT_EQ(ws.size(), 2u);
    EXPECT_EQ(ws[0]->side, 0);
    EXPECT_EQ(ws[0]->thickness, 0.5);
    EXPECT_EQ(ws[1]->side, -1);
    EXPECT_EQ(ws[1]->thickness, 3);
    double p[3];
    wallEnd(ws[1], p);
    EXPECT_EQ(std::vector<double>(p, p + 3), (std::vector<double>{11, 2, 0}));
    EXPECT_EQ(chain(ws[1]->outline), chain(W(g)->outline));
    // Read walls wait for the idle pass.
    EXPECT_TRUE(ws[1]->update & kWallUpdate);
    EXPECT_TRUE(wallChanged());
    EXPECT_EQ(repairMessages(), 0);
    sieveSetCurrent(model->sieve);
    vwDocRemove(a);
    vwDocRemove(b);
  }
}

TEST_F(WallFiles, AWallWithItsOutlineOnTheOtherSideIsRepairedOnReading) {
  GObj* bad1 = flipped(0);
  GObj* bad2 = flipped(20);
  GObj* good = stored(40, 0, 50, 0, 2, 1);
  (void)bad1, (void)bad2, (void)good;
  ASSERT_EQ(write(doc, path("flipped.kx6")), 0);
  platform::testing::clearAnswers();
  Doc* b = newDoc();
  ASSERT_EQ(read(b, path("flipped.kx6")), 0);
  std::vector<WallObj*> ws = walls(b);
  ASSERT_EQ(ws.size(), 3u);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(ws[k]->side, -1) << k;
    EXPECT_EQ(ws[k]->g.color, kWallRepairColor) << k;
    for (GObj* l = ws[k]->outline; l; l = l->next) EXPECT_EQ(l->color, kWallRepairColor);
  }
  EXPECT_EQ(ws[2]->side, 1);
  EXPECT_NE(ws[2]->g.color, kWallRepairColor);
  EXPECT_EQ(repairMessages(), 1);
  vwDocRemove(b);
}

// The stored drawing (also a seed of the document reader's fuzz target): an
// L of two walls and a side-1 wall whose outline lies on its right.
TEST_F(WallFiles, AStoredDrawingWithAFlippedWallIsRepaired) {
  const std::string fixture = kxPath(KX_SOURCE_DIR, "/tests/fixtures/walls/flipped.kx6");
  if (golden_update::on()) {
    stored(0, 0, 10, 0, 1, 1);
    stored(10, 0, 10, 10, 1, 1);
    wallUpdateOpenings();
    flipped(20);
    ASSERT_EQ(write(doc, fixture), 0);
    FAIL() << golden_update::rewrote(fixture);
  }
  platform::testing::clearAnswers();
  Doc* b = newDoc();
  ASSERT_EQ(read(b, fixture), 0);
  std::vector<WallObj*> ws = walls(b);
  ASSERT_EQ(ws.size(), 3u);
  EXPECT_EQ(ws[0]->side, 1);
  EXPECT_EQ(ws[1]->side, 1);
  EXPECT_EQ(chain(ws[0]->outline).size(), 3u);  // the joined outline as it was saved
  EXPECT_EQ(ws[2]->side, -1);
  EXPECT_EQ(ws[2]->g.color, kWallRepairColor);
  EXPECT_NE(ws[0]->g.color, kWallRepairColor);
  EXPECT_EQ(repairMessages(), 1);
  vwDocRemove(b);
}

TEST_F(WallFiles, DamagedOutlinesNeitherCrashNorKeepOtherObjects) {
  GObj* g = stored(0, 0, 10, 0, kMarkThickness, 0);
  // A wall where a line belongs: written, but not kept on reading.
  GObj* stray = wall(0, 0, 1, 0);
  loose.pop_back();
  ContainAppender(&W(g)->outline).add(stray);
  ASSERT_EQ(write(doc, path("wall.kx6")), 0);
  const std::vector<uint8_t> bytes = vwio_testing::fileBytes(path("wall.kx6"));
  const long at = countAt(bytes);
  ASSERT_GT(at, 0);
  ASSERT_LE(static_cast<size_t>(at) + 4, bytes.size());
  ASSERT_EQ(bytes[static_cast<size_t>(at)], 5);  // four sides and the stray wall, packed

  Doc* b = newDoc();
  ASSERT_EQ(read(b, path("wall.kx6")), 0);
  std::vector<WallObj*> ws = walls(b);
  ASSERT_EQ(ws.size(), 1u);
  EXPECT_EQ(chain(ws[0]->outline).size(), 4u);
  for (GObj* l = ws[0]->outline; l; l = l->next) EXPECT_NE(lineOf(l), nullptr);
  vwDocRemove(b);

  struct Case {
    const char* name;
    int32_t count;
  } cases[] = {{"billion", 1000000000}, {"negative", -2}, {"past the end", 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t packed[kIoLongMax];
    const int32_t n = ioEncodeLong(c.count, packed);
    std::vector<uint8_t> bad(bytes.begin(), bytes.begin() + at);
    bad.insert(bad.end(), packed, packed + n);
    bad.insert(bad.end(), bytes.begin() + at + 1, bytes.end());
    vwio_testing::writeBytes(path("bad.kx6"), bad);
    Doc* d = newDoc();
    EXPECT_EQ(read(d, path("bad.kx6")), errBadData);
    vwDocRemove(d);
  }
}

}  // namespace
