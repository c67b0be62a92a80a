// NURBS surface records in documents: a plain and a trimmed surface written
// by the program and decoded by nurbsurf_files.py (class version 4, the net
// as stored), read back equal; damaged records from the script's field
// table refused as damage with nothing read.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/errcodes.h"
#include "classes/arc.h"
#include "classes/line.h"
#include "classes/point.h"
#include "classes/surface.h"
#include "freeform/mycurve.h"
#include "freeform/nurbsurf.h"
#include "freeform/nurbsurfclass.h"
#include "freeform/splclass.h"
#include "freeform/spline.h"
#include "model/ctm.h"
#include "model/lnfont.h"
#include "tests/freeform/freeform_testing.h"
#include "tests/freeform/nurbsurf_testing.h"
#include "tests/kit/checker.h"
#include "tests/view/vwio_testing.h"

namespace {

using namespace vwio_testing;

// Compares surfaces as text: a surface is turned into one line in the script's own format, so the
// surface in memory, the script's decoding of the file and the surface read back can be checked as
// plain strings. SetUp connects the object classes and runs the script once on the test directory,
// before either test reads the files it prepares there. One test makes the round trip through a
// written document; the other reads the prepared files, first the readable ones and then the
// damaged ones.
class NurbSurfFiles : public DocWorld {
 protected:
  void SetUp() override {
    gobjectSeams.lineInit = lineInit;
    gobjectSeams.pointInit = pointInit;
    gobjectSeams.arcInit = arcInit;
    gobjectSeams.myCurveInit = myCurveInit;
    gobjectSeams.surfaceInit = surfaceInit;
    surfaceSeams.nurbsurfInit = nurbsurfInit;
    surfaceSeams.nurbsurfExit = nurbsurfExit;
    DocWorld::SetUp();
    objSeams.splineClose = splineExit;
    objSeams.surfaceClose = surfaceExit;
    ctmInit();  // trimming linearises the loops in world coordinates
    lnstyleReset();
    // Both names get empty procedures, so running them by name succeeds and does nothing.
    ASSERT_EQ(feExecute("/aLineUpdateNameArray { } def /aAcrUpdateNameArray { } def"), 0);
    KX_ASSERT_CHECKER(checker::python({checker::script("freeform/nurbsurf_files.py"), dir}));
  }
  // The surface seams are reset after DocWorld::TearDown, so the hooks from SetUp are still in
  // place while it runs.
  void TearDown() override {
    lnstyleReset();
    lineExit();
    arcExit();
    pointExit();
    ctmClose();
    DocWorld::TearDown();
    surfaceSeamsReset();
    splSetClass(0);
  }
  // A document without models gives an empty list, and objects that are not NURBS surfaces are
  // left out. The order is that of objectsOf, so callers sort before comparing.
  static std::vector<NurbSurf*> surfaces(Doc* d) {
    std::vector<NurbSurf*> out;
    if (!d->models) return out;
    for (GObj* o : objectsOf(d->models))
      if (NurbSurf* s = nurbSurfOf(o)) out.push_back(s);
    return out;
  }
  // The line the script prints for the surface.
  static std::string expected(const NurbSurf* s) {
    std::ostringstream o;
    // Seventeen digits carry a double through text unchanged, so equal strings mean equal values
    // and no tolerance is needed.
    o.precision(17);
    o << s->orderU << ' ' << s->orderV << ' ' << s->nu << ' ' << s->nv << ' ' << s->iu << ' ' << s->iv << ' '
      << int{s->flags};
    for (int32_t i = 0; i < s->nu; ++i)
      for (int32_t j = 0; j < s->nv; ++j) {
        o << " | " << int{s->rows[i].flags[j]};
        // Points lie in a row as x, y, z triples: j = 2 reads entries 6, 7 and 8. The weight
        // follows only for a rational surface.
        for (int k = 0; k < 3; ++k) o << ' ' << s->rows[i].points[3 * j + k];
        if (s->flags & kNurbRational) o << ' ' << s->rows[i].weights[j];
      }
    o << " |";
    // A direction has as many knots as points plus order: 4 points of order 3 give 7.
    for (int32_t i = 0; i < s->nu + s->orderU; ++i) o << ' ' << s->uKnots[i];
    o << " |";
    for (int32_t i = 0; i < s->nv + s->orderV; ++i) o << ' ' << s->vKnots[i];
    if (s->flags & kNurbTrimmed) {
      // Loops are written as curve counts only: loops of three and four curves give "[3 4]". A
      // trim curve that kept its place but changed its shape would not show in this string.
      o << " | " << s->regionCount;
      for (int32_t r = 0; r < s->regionCount; ++r) {
        o << ' ' << s->regions[r].flags << " [";
        for (int32_t l = 0; l < s->regions[r].loopCount; ++l) {
          int n = 0;
          for (GObj* c = s->regions[r].loops[l].first; c; c = c->next) ++n;
          o << (l ? " " : "") << n;
        }
        o << ']';
      }
    }
    return o.str();
  }
};

TEST_F(NurbSurfFiles, TheScriptFindsVersionFourAndTheNetAndTheSurfacesReadBackEqual) {
  freeform_testing::Rng rng;
  Doc* a = newDoc();
  Model* m = newModel(a);
  const nurbsurf_testing::Net plain = nurbsurf_testing::randomNet(rng, 3, 2, 4, 3, true);
  GObj* first = plain.make(3, 5);
  ASSERT_NE(first, nullptr);
  // The unequal indices 1 and 2 would also reveal rows and columns being swapped.
  nurbSurfOf(first)->rows[1].flags[2] = 1;
  GObj* second = nurbsurf_testing::randomNet(rng, 2, 4, 3, 5, false).make(4, 4);
  ASSERT_NE(second, nullptr);
  // A region of one loop: a triangle.
  nurbsurf_testing::trimByPolygon(nurbSurfOf(second), {{0.1, 0.1}, {0.9, 0.1}, {0.5, 0.9}});
  store(m, first);
  store(m, second);
  std::vector<std::string> want = {"version 4", expected(nurbSurfOf(first)), expected(nurbSurfOf(second))};
  // The version line must stay first, so sorting starts behind it.
  std::sort(want.begin() + 1, want.end());
  ASSERT_EQ(write(a, path("round.kx6")), 0);
  const checker::Run r =
      checker::python({checker::script("freeform/nurbsurf_files.py"), "decode", path("round.kx6")});
  KX_ASSERT_CHECKER(r);
  std::vector<std::string> printed;
  std::istringstream lines(r.out);
  for (std::string l; std::getline(lines, l);) printed.push_back(l);
  // The sort below starts at begin() + 1, which is out of range for an empty vector.
  ASSERT_FALSE(printed.empty());
  std::sort(printed.begin() + 1, printed.end());  // the index decides the order
  EXPECT_EQ(printed, want);

  Doc* b = newDoc();
  ASSERT_EQ(read(b, path("round.kx6")), 0);
  std::vector<NurbSurf*> back = surfaces(b);
  ASSERT_EQ(back.size(), 2u);
  std::vector<std::string> got, made;
  for (NurbSurf* s : back) got.push_back(expected(s));
  // These strings are made again from first and second, which belong to a's model by now, so a has
  // to stay until after this.
  made = {expected(nurbSurfOf(first)), expected(nurbSurfOf(second))};
  std::sort(got.begin(), got.end());
  std::sort(made.begin(), made.end());
  EXPECT_EQ(got, made);
  for (NurbSurf* s : back) {
    // The compared strings leave out iso, pieces and trimCurves, so these are checked separately;
    // the triangle must give three trim curves, one for each side.
    EXPECT_NE(s->iso, nullptr);
    if (s->flags & kNurbTrimmed) {
      ASSERT_EQ(s->regionCount, 1);
      EXPECT_NE(s->regions[0].pieces, nullptr);
      int trims = 0;
      for (GObj* c = s->regions[0].trimCurves; c; c = c->next) ++trims;
      EXPECT_EQ(trims, 3);
    }
  }
  vwDocRemove(a);
  vwDocRemove(b);
}

TEST_F(NurbSurfFiles, DamagedRecordsAreRefusedBeforeAnythingIsMade) {
  // The script's layout is the program's: its sound surface reads.
  Doc* sound = newDoc();
  // Reading this one first shows that the refusals further down come from the damage and not from
  // a layout the program does not know.
  ASSERT_EQ(read(sound, path("nurbsurf-sound.kx6")), 0);
  ASSERT_EQ(surfaces(sound).size(), 1u);
  NurbSurf* s = surfaces(sound)[0];
  EXPECT_EQ(s->iu, 4);
  double p[3];
  // At this point the surface returns its own parameters as x and y. As 0.5 and 0.25 differ,
  // swapped directions would show, and both are exact in binary, so the comparison can be exact.
  ASSERT_EQ(nurbSurfEval(s, 0.5, 0.25, 0, p), 0);
  EXPECT_EQ(std::vector<double>(p, p + 3), (std::vector<double>{0.5, 0.25, 0}));
  vwDocRemove(sound);
  // A trimmed record of version 3 keeps no regions: the surface shows whole.
  Doc* old = newDoc();
  ASSERT_EQ(read(old, path("nurbsurf-v3-trimmed.kx6")), 0);
  ASSERT_EQ(surfaces(old).size(), 1u);
  EXPECT_EQ(surfaces(old)[0]->flags & kNurbTrimmed, 0);
  EXPECT_EQ(surfaces(old)[0]->regionCount, 0);
  vwDocRemove(old);
  std::ifstream list(path("nurbsurf-bad.txt"));
  int seen = 0;
  for (std::string name; std::getline(list, name);) {
    if (name.empty()) continue;
    ++seen;
    SCOPED_TRACE(name);
    // A fresh document for each name keeps one refused read from affecting the next.
    Doc* d = newDoc();
    EXPECT_EQ(read(d, path(("nurbsurf-bad-" + name + ".kx6").c_str())), errBadData);
    EXPECT_TRUE(surfaces(d).empty());
    vwDocRemove(d);
  }
  // If the list could not be opened the loop would not run at all, and only this count would fail.
  EXPECT_EQ(seen, 9);
}

}  // namespace
