// Volume records in documents: the file volume_files.py writes from the
// record's field table read to its members and flags, a round trip through
// the writer checked by the script's own reader of the record, and damaged
// records (a member count of a billion).
#include <vector>

#include "base/errcodes.h"
#include "classes/contain.h"
#include "classes/surface.h"
#include "classes/volume.h"
#include "tests/classes/classes_files.h"
#include "tests/kit/checker.h"

namespace {

using namespace vwio_testing;

class VolumeFiles : public classes_files::ClassFiles {
 protected:
  void SetUp() override {
    gobjectSeams.containerInit = containerInit;
    gobjectSeams.surfaceInit = surfaceInit;
    startWith("volume_files.py");
    objSeams.surfaceClose = surfaceExit;
    ASSERT_EQ(feExecute("/aGroupsUpdateNameArray { } def /aSymbolsUpdateNameArray { } def"), 0);
    ASSERT_EQ(feExecute("/aVolumeUpdateNameArray { } def"), 0);
    // Started after the classes, and ended first in TearDown, ahead of the containers.
    volumeInit();
  }
  void TearDown() override {
    volumeExit();
    containerExit();
    ClassFiles::TearDown();
  }
  static std::vector<VolumeObj*> volumes(Doc* d) {
    std::vector<VolumeObj*> out;
    // A failed read can leave a document without a model; it then counts as holding no volumes,
    // which the test of damaged files relies on.
    if (!d->models) return out;
    for (GObj* o : objectsOf(d->models))
      if (VolumeObj* v = volumeOf(o)) out.push_back(v);
    return out;
  }
  // Follows the chain from first through next, so the result keeps the order of the members in the
  // record.
  static std::vector<GObj*> members(VolumeObj* v) {
    std::vector<GObj*> out;
    for (GObj* m = v->first; m; m = m->next) out.push_back(m);
    return out;
  }
  static std::string decoded(const std::string& file) {
    return checker::printed(checker::python({checker::script("classes/volume_files.py"), "decode", file}));
  }
  // Takes lines only. Both ends go into one list of six numbers, start before end, so that a
  // single comparison covers them.
  static std::vector<double> ends(GObj* o) {
    double p0[3], p1[3];
    lineStart(lineOf(o), p0);
    lineEnd(lineOf(o), p1);
    return {p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]};
  }
};

TEST_F(VolumeFiles, AStoredVolumeReadsToItsMembersAndFlags) {
  Doc* d = newDoc();
  ASSERT_EQ(read(d, path("volume-v1.kx6")), 0);
  std::vector<VolumeObj*> vs = volumes(d);
  ASSERT_EQ(vs.size(), 1u);
  VolumeObj* v = vs[0];
  EXPECT_EQ(v->vDivide, 4);
  EXPECT_EQ(v->uDivide, 5);
  EXPECT_EQ(v->g.color, 3);
  std::vector<GObj*> ms = members(v);
  ASSERT_EQ(ms.size(), 3u);
  const uint8_t colors[] = {1, 2, 4};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_NE(lineOf(ms[i]), nullptr);
    EXPECT_EQ(ms[i]->color, colors[i]);
    EXPECT_EQ(ms[i]->head.ref, 1);
    // Only the first member is hidden; the flag is kept for each member and not for the volume.
    EXPECT_EQ((ms[i]->flags & kGobjHidden) != 0, i == 0);
  }
  EXPECT_EQ(ends(ms[1]), (std::vector<double>{1, 0, 0, 1, 1, 0}));
  // This fixture keeps no list of documents, so each test removes its own.
  vwDocRemove(d);
}

TEST_F(VolumeFiles, HiddenFlagsAndCountsComeBackAndTheTailIsTheIdentity) {
  Doc* a = newDoc();
  Model* m = newModel(a);
  const double p[4][3] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  grpBegin();
  grpAdd(lineMake(p[0], p[1]));
  Group* hidden = grpEnd();
  grpBegin();
  // The remaining sides of the square, from corner 1 to 2, 2 to 3 and 3 to 0. The remainder by 4
  // closes the figure at k = 3.
  for (int k = 1; k < 4; ++k) grpAdd(lineMake(p[k], p[(k + 1) % 4]));
  Group* shown = grpEnd();
  Group* out = nullptr;
  ASSERT_EQ(volumeMake(hidden, shown, nullptr, &out), 0);
  grpFree(hidden);
  grpFree(shown);
  GObj* made = getObj(out, 0);
  FeObj three;
  feMakeInt(&three, 3);
  FeObj key;
  feMakeNameX(&key, "U-divide-num");
  // The attribute and the field differ by two: the 3 put here is read back below as a uDivide of
  // 5.
  ASSERT_EQ(objAttrPut(made, &key, &three), 0);
  store(m, made);
  // Freed only after the volume is stored, since until then this group is what holds it.
  grpFree(out);
  ASSERT_EQ(write(a, path("round.kx6")), 0);
  // After the 5 for uDivide and the member count 4 comes a flag and a kind for each member, with 1
  // for the hidden line. The last twelve numbers are the identity as three rows of four.
  EXPECT_EQ(decoded(path("round.kx6")), "0 5 4 1 line 0 line 0 line 0 line 1 0 0 0 0 1 0 0 0 0 1 0\n");

  Doc* b = newDoc();
  ASSERT_EQ(read(b, path("round.kx6")), 0);
  std::vector<VolumeObj*> vs = volumes(b);
  ASSERT_EQ(vs.size(), 1u);
  EXPECT_EQ(vs[0]->uDivide, 5);
  std::vector<GObj*> ms = members(vs[0]);
  ASSERT_EQ(ms.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    // The hidden group was given first to volumeMake, so its line must come back as member 0,
    // followed by the shown ones in order.
    EXPECT_EQ((ms[k]->flags & kGobjHidden) != 0, k == 0);
    EXPECT_EQ(ends(ms[k]), (std::vector<double>{p[k][0], p[k][1], 0, p[(k + 1) % 4][0], p[(k + 1) % 4][1], 0}));
  }
  vwDocRemove(a);
  vwDocRemove(b);
}

TEST_F(VolumeFiles, DamagedCountsNeitherCrashNorAllocateWithoutEnd) {
  Doc* billion = newDoc();
  EXPECT_EQ(read(billion, path("volume-bad-billion.kx6")), errBadData);
  vwDocRemove(billion);
  const int seen = forEachDamaged("volume", [](Doc* doc) {
    // The damage may or may not fail the read. Whatever volumes remain may hold no more than the
    // three members of the sound record.
    for (VolumeObj* v : volumes(doc)) EXPECT_LE(members(v).size(), 3u);
  });
  // Makes sure that the four damaged files were really tried.
  EXPECT_EQ(seen, 4);
}

}  // namespace
