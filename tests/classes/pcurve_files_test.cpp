// Poly-curve records in documents: the file pcurve_files.py writes from the
// record's field table read back with its holes reversed, a round trip
// through the writer checked by the script's own reader, and damaged records
// (counts of a billion, holes nested a hundred deep).
#include <vector>

#include "base/errcodes.h"
#include "classes/line.h"
#include "classes/pcurve.h"
#include "classes/surface.h"
#include "model/group.h"
#include "tests/classes/classes_files.h"
#include "tests/classes/pcurve_testing.h"
#include "tests/kit/checker.h"

namespace {

using pcurve_testing::holes;
using pcurve_testing::members;

using namespace vwio_testing;

// Every test works on files in the fixture's directory: those the Python script wrote, or one
// written here and read back. The poly-curve class is reached through the surface seams, so these
// are set before the fixture starts. The tests then look at the pcurves of the read document's
// models, or have the script decode what the writer made.
class PcurveFiles : public classes_files::ClassFiles {
 protected:
  void SetUp() override {
    gobjectSeams.surfaceInit = surfaceInit;
    surfaceSeams.pcurveInit = pcurveInit;
    surfaceSeams.pcurveExit = pcurveExit;
    startWith("pcurve_files.py");
    objSeams.surfaceClose = surfaceExit;
  }
  void TearDown() override {
    // The base shuts down first, while the seams still name pcurveExit; only then are they put
    // back.
    ClassFiles::TearDown();
    surfaceSeamsReset();
  }
  static std::vector<PcurveObj*> pcurves(Doc* d) {
    std::vector<PcurveObj*> out;
    // A document without models gives an empty list, and objects for which pcurveOf gives null are
    // passed over.
    if (!d->models) return out;
    for (GObj* o : objectsOf(d->models))
      if (PcurveObj* p = pcurveOf(o)) out.push_back(p);
    return out;
  }
  static double startX(PcurveObj* p) {
    double s[3];
    // Tells loops apart by the x at which their first member starts, so that member has to be a
    // line.
    lineStart(lineOf(p->first), s);
    return s[0];
  }
  static std::string decoded(const std::string& file) {
    return checker::printed(checker::python({checker::script("classes/pcurve_files.py"), "decode", file}));
  }
  // A pcurve of lines around the square, holding the holes (in list order).
  static GObj* square(double x, double y, double size, const std::vector<GObj*>& hs = {}) {
    GObj* p = pcurve_testing::squareOfLines(x, y, size);
    // Each attach puts its hole at the head of the list, so going backwards leaves {A, B} as A, B.
    for (auto h = hs.rbegin(); h != hs.rend(); ++h) {
      Group* g = grpObj(*h);
      pcurveAttachHoles(p, g);
      grpFree(g);
    }
    return p;
  }
};

const char* const kRows = "1 0 0 0 0 1 0 0 0 0 1 0";

TEST_F(PcurveFiles, AStoredPcurveReadsWithItsHolesReversed) {
  Doc* d = newDoc();
  ASSERT_EQ(read(d, path("pcurve-v2.kx6")), 0);
  std::vector<PcurveObj*> ps = pcurves(d);
  ASSERT_EQ(ps.size(), 1u);
  PcurveObj* p = ps[0];
  std::vector<GObj*> ms = members(p);
  ASSERT_EQ(ms.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    // The colors 1 to 4 number the members in the order the file holds them.
    EXPECT_EQ(ms[k]->color, k + 1) << "stored order";
    EXPECT_EQ(ms[k]->head.ref, 1);
  }
  std::vector<PcurveObj*> hs = holes(p);
  ASSERT_EQ(hs.size(), 2u);
  // The file holds the hole at x = 1 first, then the one at x = 5; putting each at the head turns
  // them round.
  EXPECT_EQ(startX(hs[0]), 5);  // B, then A
  EXPECT_EQ(startX(hs[1]), 1);
  for (PcurveObj* h : hs) {
    EXPECT_EQ(h->owner, p);
    EXPECT_EQ(h->g.head.ref, 1);
  }
  vwDocRemove(d);
}

TEST_F(PcurveFiles, HolesAndNestedHolesComeBackAndTheTailIsTheIdentity) {
  Doc* a = newDoc();
  Model* m = newModel(a);
  GObj* inner = square(1.2, 1.2, 0.5);
  GObj* holeA = square(1, 1, 2, {inner});
  GObj* holeB = square(5, 5, 2);
  GObj* made = square(0, 0, 10, {holeA, holeB});
  store(m, made);
  ASSERT_EQ(write(a, path("round.kx6")), 0);
  const std::string hole = std::string("4 line line line line 0 ") + kRows;
  // The decoded text gives the member count and kinds, the hole count, each hole in parentheses,
  // then the twelve matrix numbers. Hole A therefore shows one nested hole before its own rows.
  const std::string nestedA = std::string("4 line line line line 1 (") + hole + ") " + kRows;
  EXPECT_EQ(decoded(path("round.kx6")),
            std::string("4 line line line line 2 (") + nestedA + ") (" + hole + ") " + kRows + "\n");

  Doc* b = newDoc();
  ASSERT_EQ(read(b, path("round.kx6")), 0);
  std::vector<PcurveObj*> ps = pcurves(b);
  ASSERT_EQ(ps.size(), 1u);
  std::vector<PcurveObj*> hs = holes(ps[0]);
  ASSERT_EQ(hs.size(), 2u);
  // The writer followed the list, A then B, and reading reversed it, so A with its nested hole is
  // now second.
  EXPECT_EQ(startX(hs[0]), 5);
  EXPECT_EQ(startX(hs[1]), 1);
  ASSERT_EQ(holes(hs[1]).size(), 1u);
  EXPECT_EQ(holes(hs[1])[0]->owner, hs[1]);
  EXPECT_EQ(startX(holes(hs[1])[0]), 1.2);
  vwDocRemove(a);
  vwDocRemove(b);
}

TEST_F(PcurveFiles, DamagedCountsAndDeepNestingNeitherCrashNorAllocateWithoutEnd) {
  for (const char* name : {"billion-members", "billion-holes", "nested-100"}) {
    SCOPED_TRACE(name);
    Doc* d = newDoc();
    EXPECT_EQ(read(d, path((std::string("pcurve-bad-") + name + ".kx6").c_str())), errBadData);
    vwDocRemove(d);
  }
  const int seen = forEachDamaged("pcurve", [](Doc* doc) {
    // The intact record has four members, so a damaged one must not yield more.
    for (PcurveObj* p : pcurves(doc)) EXPECT_LE(members(p).size(), 4u);
  });
  // Shows that the callback had damaged files to work on and did not pass over an empty set.
  EXPECT_EQ(seen, 5);
}

}  // namespace
