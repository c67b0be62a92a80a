// Light records in documents: records written by light_files.py from the
// record's field table read to their fields and frames, round trips
// through the writer, and damaged records refused whole.
#include <cmath>

#include "base/errcodes.h"
#include "classes/light.h"
#include "tests/classes/classes_files.h"

namespace {

using namespace vwio_testing;

class LightFiles : public classes_files::ClassFiles {
 protected:
  void SetUp() override {
    startWith("light_files.py");
    ASSERT_EQ(feExecute("/aLightsUpdateNameArray { } def"), 0);
    lightClassInit();
  }
  void TearDown() override {
    lightExit();
    ClassFiles::TearDown();
  }
  // The lights of the document's first model by type.
  static std::vector<LightObj*> lights(Doc* d) {
    std::vector<LightObj*> out;
    if (d->models)
      for (GObj* o : objectsOf(d->models))
        if (LightObj* l = lightOf(o)) out.push_back(l);
    std::sort(out.begin(), out.end(), [](LightObj* a, LightObj* b) { return a->type < b->type; });
    return out;
  }
};

// Type, intensity, colour, origin, target, direction (frame x axis).
std::vector<double> fieldsOf(const LightObj* l) {
  double o[3], t[3], x[3];
  lightGetOrigin(l->frame, o);
  lightTarget(l, t);
  lightGetDirection(l->frame, x);
  std::vector<double> out = {double(l->type), l->intensity, l->color[0], l->color[1], l->color[2]};
  for (const double* p : {o, t, x}) out.insert(out.end(), p, p + 3);
  for (double& v : out) v = std::round(v * 1e9) / 1e9 + 0.0;
  return out;
}

TEST_F(LightFiles, RecordsReadToTheirFieldsAndFrames) {
  Doc* d = newDoc();
  ASSERT_EQ(read(d, path("light.kx6")), 0);
  std::vector<LightObj*> ls = lights(d);
  ASSERT_EQ(ls.size(), 2u);
  // The frame is rebuilt: turned at the target, its axes the stored scale.
  EXPECT_EQ(fieldsOf(ls[0]), (std::vector<double>{0, 0.4, 0.2, 0.3, 0.4, -1, 2, 3, 0, 2, 3, 0.5, 0, 0}));
  EXPECT_EQ(fieldsOf(ls[1]), (std::vector<double>{3, 0.75, 1, 0.5, 0.25, 5, 0, 0, 5, 0, 4, 0, 0, 2}));
  EXPECT_EQ(ls[1]->g.color, 3);
  EXPECT_NEAR(lightScale(ls[1]->frame), 2, 1e-12);
  vwDocRemove(d);
}

TEST_F(LightFiles, LightsComeBackAsTheyWereWritten) {
  Doc* a = newDoc();
  Model* m = newModel(a);
  GObj* made = lightMakeDefault();
  LightObj* l = lightOf(made);
  ASSERT_NE(l, nullptr);
  l->type = kLightSpot;
  l->intensity = 0.125;
  l->color[1] = 0.375;
  const double origin[3] = {5, 0, 0}, up[3] = {0, 0, 1};
  l->frame[3] = origin[0];
  ASSERT_EQ(lightAim(l->frame, up), 0);
  lightSetScale(l->frame, 1.5);
  double target[3] = {5, 0, 1};
  vertexSet(target, &l->target);
  store(m, made);
  ASSERT_EQ(write(a, path("round.kx6")), 0);
  Doc* b = newDoc();
  ASSERT_EQ(read(b, path("round.kx6")), 0);
  std::vector<LightObj*> back = lights(b);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(fieldsOf(back[0]), fieldsOf(l));
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(back[0]->frame[i], l->frame[i], 1e-12) << i;
  vwDocRemove(a);
  vwDocRemove(b);
}

TEST_F(LightFiles, DamagedRecordsFailTheRead) {
  int seen = 0;
  std::ifstream list(path("light-bad.txt"));
  std::string name;
  while (std::getline(list, name)) {
    if (name.empty()) continue;
    ++seen;
    SCOPED_TRACE(name);
    Doc* d = newDoc();
    // A file cut short is refused as such before its records are read.
    const int32_t want = name.starts_with("cut-") ? errFileTruncated : errBadData;
    EXPECT_EQ(read(d, path(("light-bad-" + name + ".kx6").c_str())), want);
    for (LightObj* l : lights(d)) {
      EXPECT_LT(l->type, kLightTypes);
      EXPECT_GT(lightScale(l->frame), 0);
    }
    vwDocRemove(d);
  }
  EXPECT_GT(seen, 20);
}

}  // namespace
