// The drawing classes started as start-up starts them, over the document and
// drawing modules of the object-drawing tests, with the script variables the
// classes read; a work plane of the test's choice; helpers to make lines and
// points and to render into a memory store.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "classes/arrow.h"
#include "classes/clstool.h"
#include "classes/line.h"
#include "classes/point.h"
#include "classes/ptmark.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/name.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/pen.h"
#include "model/penop.h"
#include "model/vertex.h"
#include "platform/src/gdi_entry.h"
#include "platform/src/png.h"
#include "tests/classes/classes_start.h"
#include "tests/golden_update.h"
#include "tests/view/vwdraw_testing.h"

namespace classes_testing {

// The work plane the conversions use: its x and y axes and normal as rows.
inline double planeAxes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
inline void planeConvert(int32_t mode, const double in[3], double out[3]) {
  double r[3];
  for (int k = 0; k < 3; ++k)
    r[k] = mode < 2 ? in[0] * planeAxes[0][k] + in[1] * planeAxes[1][k] + in[2] * planeAxes[2][k]
                    : vectDot3(in, planeAxes[k]);
  vectCopy3(r, out);
}

struct ClassWorld : vwdraw_testing::DrawWorld {
  void startClasses() {
    start();
    ASSERT_TRUE(classes_start::start());
    lnstyleReset();
    planeAxes[0][0] = planeAxes[1][1] = planeAxes[2][2] = 1;
    planeAxes[0][1] = planeAxes[0][2] = planeAxes[1][0] = planeAxes[1][2] = planeAxes[2][0] = planeAxes[2][1] = 0;
    feApiSeams.wpXVect = planeConvert;
    ASSERT_EQ(feExecute("/aArrowPt 0 def /aArrowHeight 0 def /aArrowWidth 0 def"), 0);
  }
  void stopClasses() {
    for (GObj* o : made) objFree(o);
    made.clear();
    lnstyleReset();
    classes_start::stop();
    stop();
    vertexTableClose();
    classToolSeamsReset();
    splineSeamsReset();
    lineSeamsReset();
    feApiSeamsReset();
  }

  // An object the fixture frees at the end.
  GObj* keep(GObj* o) {
    made.push_back(o);
    return o;
  }
  LineObj* line(double x0, double y0, double z0, double x1, double y1, double z1) {
    const double p0[3] = {x0, y0, z0}, p1[3] = {x1, y1, z1};
    return reinterpret_cast<LineObj*>(keep(lineMake(p0, p1)));
  }
  LineObj* line(double x0, double y0, double x1, double y1) { return line(x0, y0, 0, x1, y1, 0); }

  std::vector<GObj*> made;
};

class Classes : public ::testing::Test, public ClassWorld {
 protected:
  void SetUp() override { startClasses(); }
  void TearDown() override { stopClasses(); }

  static Group* group(const std::vector<GObj*>& objs) {
    grpBegin();
    for (GObj* o : objs) grpAdd(o);
    return grpEnd();
  }
  // The group goes; its objects stay the fixture's.
  static void freeGroupKeeping(Group* g, const std::vector<GObj*>& objs) {
    for (GObj* o : objs) objRef(o);
    grpFree(g);
  }
  // The quarter circle of radius 2 about (1, 1) from (3, 1) to (1, 3).
  ArcObj* quarter() {
    auto* a = reinterpret_cast<ArcObj*>(keep(objNew(arcClass())));
    double c[3] = {1, 1, 0}, s[3] = {3, 1, 0}, e[3] = {1, 3, 0}, n[3] = {0, 0, 1};
    vertexSet(c, &a->centre);
    vertexSet(s, &a->start);
    vertexSet(e, &a->end);
    vertexSet(n, &a->fourth);
    arcSetNormal(a, n);
    objChanged(&a->g, 0);
    return a;
  }
  // The scene's store after the objects are drawn in the mode.
  std::vector<uint32_t> drawn(std::vector<GObj*> objs, int32_t mode = kGxCopy) {
    gxtest::MemDc m(vwdraw_testing::kSceneW, vwdraw_testing::kSceneH);
    gxtest::PortOn port(m.dc);
    Group* g = group(objs);
    vwDrawGroupIn(g, HWND{}, vwdraw_testing::kSceneXform, nullptr, mode);
    freeGroupKeeping(g, objs);
    return gxtest::snapshot(m);
  }
  // The colours of a store other than its first pixel's (the background).
  static std::set<uint32_t> inks(const std::vector<uint32_t>& px) {
    std::set<uint32_t> out(px.begin(), px.end());
    out.erase(px[0]);
    return out;
  }

  gxtest::GxLayer gx;
};

// "" when the store equals the reviewed image tests/golden/<name>.png.
inline std::string goldenMatches(const gxtest::MemDc& m, const std::string& name) {
  const std::string out = std::string(KX_TEST_BIN_DIR) + "/golden-out";
  std::filesystem::create_directories(out);
  const platform::gdi::Surface* s = platform::gdi::dcSurface(m.dc);
  if (!s) return "no surface";
  return platform::goldenCompare(*s, std::string(KX_SOURCE_DIR) + "/tests/golden/" + name + ".png",
                                 out + "/" + name + ".actual.png", out + "/" + name + ".diff.png", golden_update::on());
}

// Attribute access by key name.
inline int put(GObj* o, const char* key, const FeObj& value) {
  FeObj k;
  feMakeNameX(&k, key);
  return objAttrPut(o, &k, &value);
}
inline int putReal(GObj* o, const char* key, double v) {
  FeObj value;
  feMakeReal(&value, v);
  return put(o, key, value);
}
inline int putInt(GObj* o, const char* key, int32_t v) {
  FeObj value;
  feMakeInt(&value, v);
  return put(o, key, value);
}
inline int putPoint(GObj* o, const char* key, double x, double y, double z) {
  const double p[3] = {x, y, z};
  FeObj value;
  feMakeRealArray(&value, p, 3);
  const int rc = put(o, key, value);
  feFree(&value);
  return rc;
}
inline double getReal(GObj* o, const char* key) {
  FeObj k, v;
  feMakeNameX(&k, key);
  EXPECT_EQ(objAttrGet(o, &k, &v), 0) << key;
  double d = NAN;
  EXPECT_EQ(feValNum(&v, &d), 0) << key;
  feFree(&v);
  return d;
}
inline std::vector<double> getPoint(GObj* o, const char* key) {
  FeObj k, v;
  feMakeNameX(&k, key);
  EXPECT_EQ(objAttrGet(o, &k, &v), 0) << key;
  double p[3] = {NAN, NAN, NAN};
  EXPECT_EQ(feValVect3(&v, p), 0) << key;
  feFree(&v);
  return {p[0], p[1], p[2]};
}
// The names of the info fields the object lists after the header's own.
inline std::vector<std::string>& infoNames() {
  static std::vector<std::string> names;
  return names;
}
inline std::vector<std::string> infoFieldsOf(GObj* o) {
  infoNames().clear();
  objSeams.infoAddPoint = [](const char* n, const double*, int32_t) { infoNames().push_back(n); };
  objSeams.infoAddLength = [](const char* n, double, int32_t) { infoNames().push_back(n); };
  objSeams.infoAddAngle = [](const char* n, double, int32_t) { infoNames().push_back(n); };
  objSeams.infoAddReal = [](const char* n, double, int32_t) { infoNames().push_back(n); };
  objSeams.infoAddChoice = [](const char* n, int32_t, char, int32_t, const char*) { infoNames().push_back(n); };
  objSend(o, objmInfo);
  std::vector<std::string> out;
  for (const std::string& n : infoNames())
    if (n != "locked" && n != "layer" && n != "pattern" && n != "weight" && n != "control-pts") out.push_back(n);
  return out;
}

inline std::vector<double> ends(const LineObj* l) {
  double p0[3], p1[3];
  lineStart(l, p0);
  lineEnd(l, p1);
  return {p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]};
}

}  // namespace classes_testing
