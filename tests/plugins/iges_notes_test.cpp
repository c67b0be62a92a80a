// The IGES reader's notes, leaders and dimensions, run in this process over
// small files the tests write, in the dimension world (texts measured with
// the pinned fonts): the objects of the group the import leaves are
// inspected through their attributes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "app/objattr.h"
#include "base/log.h"
#include "classes/contain.h"
#include "classes/fill.h"
#include "classes/clump.h"
#include "dimension/adimen.h"
#include "dimension/arclendi.h"
#include "dimension/dimen.h"
#include "dimension/ldimen.h"
#include "dimension/rdimen.h"
#include "model/group.h"
#include "plugins/IgesImport/igesin.h"
#include "plugins/IgesImport/igesnote.h"
#include "tests/dimension/dimen_testing.h"
#include "tests/kit/checker.h"
#include "tests/plugins/iges_files.h"
#include "tests/plugins/iges_notes_world.h"
#include "text/txapic.h"

namespace {

using namespace iges_files;

class IgesNotes : public iges_notes_world::IgesNotesWorld {
 protected:
  IgesNotes() : IgesNotesWorld("notes") {}
  void TearDown() override {
    release();
    IgesNotesWorld::TearDown();
  }
  void release() {
    if (group_) objFree(group_);
    group_ = nullptr;
    objs_.clear();
  }
  // Imports the file with the option word; its objects in objs_.
  void import(const IgesFile& f, uint32_t option = 0) {
    release();
    logged.clear();
    const std::string path = scratch_.path + "/in.igs";
    std::ofstream(path, std::ios::binary) << joined(f.lines(), "\n");
    ASSERT_EQ(igesIn(path.data(), static_cast<int32_t>(path.size()), option, &group_), 0);
    int32_t n = 0;
    if (group_) grpCount(group_, &n);
    for (int32_t i = 0; i < n; ++i) objs_.push_back(getObj(group_, i));
  }
  // The objects made of the class or its subclasses.
  std::vector<GObj*> of(const char* name) const {
    std::vector<GObj*> out;
    for (GObj* o : objs_)
      if (objInClass(o, name) > 0) out.push_back(o);
    return out;
  }
  std::string str(GObj* o, const char* key) {
    FeObj v = get(o, key);
    const char* bytes = nullptr;
    int32_t n = 0;
    feValString(&v, &bytes, &n);
    std::string s(bytes ? bytes : "", static_cast<size_t>(bytes ? n : 0));
    feFree(&v);
    return s;
  }
  static std::vector<double> anchor(GObj* t) {
    std::vector<double> a(3);
    textGetAttr(t, kTxAttrAnchor, a.data(), kTxAttrEnd);
    return a;
  }
  static std::vector<double> matrix(GObj* t) {
    std::vector<double> m(16);
    textGetAttr(t, kTxAttrMatrix, m.data(), kTxAttrEnd);
    return m;
  }
  // What the dimension measures (its shown text is the file's).
  static double measured(GObj* d) {
    objChanged(d, 0);
    return reinterpret_cast<DimObj*>(d)->d.value;
  }
  static double size(GObj* t) {
    double s = 0;
    textGetAttr(t, kTxAttrSize, &s, kTxAttrEnd);
    return s;
  }

  Group* group_ = nullptr;
  std::vector<GObj*> objs_;
};

// A note string: box width and height, angle, start point and text.
std::string str212(double wt, double ht, double angle, double x, double y, const std::string& text) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "%d,%g,%g,1,0.,%.17g,0,0,%g,%g,0.,%dH%s", static_cast<int>(text.size()), wt, ht, angle,
                x, y, static_cast<int>(text.size()), text.c_str());
  return buf;
}

Ent sub(int type, const std::string& params, int form = 0) {
  Ent e{type, params};
  e.form = form;
  e.subord = 1;
  return e;
}

// A string twice as wide as its box is narrowed to 0.7, not 0.5; each
// string keeps its own place, height and angle.
TEST_F(IgesNotes, ANoteGivesOneTextPerString) {
  IgesFile f;
  f.ents = {{212, "212,3," + str212(100, 0.5, 0, 1, 2, "AB") + "," + str212(100, 0.25, M_PI / 2, 5, 6, "CD") + "," +
                      str212(0.01, 0.5, 0, 8, 9, "WIDE") + ";"}};
  import(f);
  const std::vector<GObj*> texts = of("textEd");
  ASSERT_EQ(texts.size(), 3u) << logged;
  struct Want {
    double x, y, size, angle, narrowing;
  } want[] = {{1, 2, 0.5, 0, 1}, {5, 6, 0.25, 90, 1}, {8, 9, 0.5, 0, 0.7}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::vector<double> a = anchor(texts[i]), m = matrix(texts[i]);
    EXPECT_NEAR(a[0], want[i].x, 1e-9);
    EXPECT_NEAR(a[1], want[i].y, 1e-9);
    EXPECT_NEAR(size(texts[i]), want[i].size, 1e-9);
    // Columns are the axes: x along the angle, narrowed against y.
    EXPECT_NEAR(std::atan2(m[4], m[0]) * 180 / M_PI, want[i].angle, 1e-6);
    const double x = std::hypot(m[0], m[4]), y = std::hypot(m[1], m[5]);
    EXPECT_NEAR(x / y, want[i].narrowing, 1e-9);
  }
}

TEST(IgesFit, NarrowsToTheBoxButNotBelowSevenTenths) {
  struct Case {
    double box, line, ratio;
  } cases[] = {{2, 1, 1}, {1, 1, 1}, {0.8, 1, 0.8}, {1, 2, 0.7}, {1, 0, 1}, {1, 1e-30, 1}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(fitRatio(c.box, c.line), c.ratio) << c.box << " " << c.line;
  const int32_t kinds[] = {0, 0, 2, 1, 3, 7, 6, 0, 0, 4, 4, 2};
  for (int32_t form = 0; form < 12; ++form) EXPECT_EQ(arrowKind(form), kinds[form]) << form;
  EXPECT_EQ(arrowKind(12), 0);
  EXPECT_EQ(arrowKind(-1), 0);
}

// DE 1 the note, 3 and 5 the leaders, 7 and 9 the witness lines, 11 the
// dimension.
IgesFile linear(const std::string& noteStrings, const std::string& dim) {
  IgesFile f;
  f.ents = {sub(212, "212," + noteStrings + ";"),
            sub(214, "214,1,0.1,0.05,0.,0.,3.,1.,3.;", 2),
            sub(214, "214,1,0.1,0.05,0.,4.,3.,3.,3.;", 2),
            sub(106, "106,1,3,0.,0.,0.1,0.,2.,0.,3.;", 40),
            sub(106, "106,1,3,0.,4.,0.1,4.,2.,4.,3.;", 40),
            {216, dim}};
  return f;
}

TEST_F(IgesNotes, ALinearDimensionShowsTheFilesText) {
  import(linear("1," + str212(1, 0.25, 0, 1.5, 3.2, "4.00"), "216,1,3,5,7,9;"));
  const std::vector<GObj*> dims = of("ldimen");
  ASSERT_EQ(dims.size(), 1u) << logged;
  EXPECT_EQ(objs_.size(), 1u);
  EXPECT_NEAR(measured(dims[0]), 4, 1e-9);
  EXPECT_EQ(str(dims[0], "text"), "4.00");
  EXPECT_EQ(str(dims[0], "dimtext"), "4.00");
  FeObj size = get(dims[0], "textsize");
  EXPECT_NEAR(feValReal(&size), 0.25, 1e-6);
  FeObj arrow = get(dims[0], "arrowtype");
  EXPECT_EQ(arrow.i, 2) << "leader form 2";
}

// Two numbers stack with the layout codes; the byte 255 never shows.
TEST_F(IgesNotes, TwoNumbersStack) {
  import(linear("2," + str212(1, 0.25, 0, 1.5, 3.2, "4.01") + "," + str212(1, 0.25, 0, 1.5, 2.9, "3.99"),
                "216,1,3,5,7,9;"));
  const std::vector<GObj*> dims = of("ldimen");
  ASSERT_EQ(dims.size(), 1u) << logged;
  EXPECT_EQ(str(dims[0], "text"), "\x01^4.01\x01\n3.99\x01@");
  EXPECT_EQ(str(dims[0], "dimtext").find('\xFF'), std::string::npos);
}

// One witness line: the first leader as lines, no dimension; a pointer past
// the index: nothing of the dimension.
TEST_F(IgesNotes, ADimensionWithoutAllItsPartsIsNotMade) {
  struct Case {
    const char* name;
    const char* dim;
    size_t lines;
  } cases[] = {
      {"one witness line", "216,1,3,5,7,0;", 1},
      {"note past the index", "216,99,3,5,7,9;", 0},
      {"leader past the index", "216,1,991,5,7,9;", 0},
      {"witness past the index", "216,1,3,5,7,9999;", 0},
      {"witness not a copious data", "216,1,3,5,7,3;", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    import(linear("1," + str212(1, 0.25, 0, 1.5, 3.2, "4.00"), c.dim));
    EXPECT_TRUE(of("ldimen").empty());
    EXPECT_EQ(of("line").size(), c.lines);
    EXPECT_EQ(objs_.size(), c.lines);
  }
}

TEST_F(IgesNotes, DiameterRadiusAndAngularDimensions) {
  // 206 without its second leader: the second arrow opposite the first.
  IgesFile dia;
  dia.ents = {sub(212, "212,1," + str212(1, 0.25, 0, 3, 1, "n2.00") + ";"),
              sub(214, "214,1,0.1,0.05,0.,1.,0.,2.,1.;", 3), {206, "206,1,3,0,0.,0.;"}};
  import(dia);
  ASSERT_EQ(of("rdimen").size(), 1u) << logged;
  GObj* d = of("rdimen")[0];
  EXPECT_NEAR(measured(d), 2, 1e-9);
  EXPECT_EQ(str(d, "text"), "n2.00") << "only the sender of quirk M turns n into a diameter sign";

  IgesFile rad;
  rad.ents = {sub(212, "212,1," + str212(1, 0.25, 0, 3, 1, "R1.50") + ";"),
              sub(214, "214,1,0.1,0.05,0.,0.,1.5,1.,2.;", 1), {222, "222,1,3,0.,0.;"}};
  import(rad);
  ASSERT_EQ(of("rdimen").size(), 1u) << logged;
  d = of("rdimen")[0];
  EXPECT_NEAR(measured(d), 1.5, 1e-9);

  // 202 from the sender of quirk M: "~" shows as the byte 248.
  IgesFile ang;
  ang.global = "1H,,1H;,4HTEST,8HTEST.IGS,18HMacBRAVO! Detailer,4HTEST,32,38,6,308,15,4HTEST,1.,1,2HIN,1,0.02;";
  ang.ents = {sub(212, "212,1," + str212(1, 0.25, 0, 2, 2, "90~") + ";"),
              sub(214, "214,1,0.1,0.05,0.,2.,0.,2.,1.;", 1),
              sub(214, "214,1,0.1,0.05,0.,0.,2.,1.,2.;", 1),
              {202, "202,1,0,0,0.,0.,2.,3,5;"}};
  import(ang);
  ASSERT_EQ(of("adimen").size(), 1u) << logged;
  d = of("adimen")[0];
  EXPECT_EQ(str(d, "text"), "90\xF8");
  EXPECT_NEAR(measured(d), 0.25, 1e-9) << "a quarter turn";
}

// With option bit 0 only geometry and leaders are read.
TEST_F(IgesNotes, SkippingAnnotationsKeepsLeaders) {
  IgesFile f;
  f.ents = {{212, "212,1," + str212(1, 0.25, 0, 3, 1, "AB") + ";"},
            {214, "214,2,0.1,0.05,0.,0.,0.,1.,0.,1.,1.;", 1},
            {110, "110,0.,0.,0.,5.,0.,0.;"}};
  import(f, 1);
  EXPECT_EQ(of("line").size(), 3u);
  EXPECT_TRUE(of("textEd").empty());
  import(f, 0);
  EXPECT_EQ(of("line").size(), 3u);
  EXPECT_EQ(of("textEd").size(), 1u);
}

// Labels, ordinate dimensions and symbols gather their parts in one clump;
// a symbol of too many parts is refused with its log line.
TEST_F(IgesNotes, AnnotationsOfSeveralPartsBecomeClumps) {
  const Ent note = sub(212, "212,1," + str212(1, 0.25, 0, 3, 1, "AB") + ";");
  const Ent leader = sub(214, "214,2,0.1,0.05,0.,0.,0.,1.,0.,1.,1.;", 1);
  const Ent line = sub(110, "110,0.,0.,0.,5.,0.,0.;");
  struct Case {
    const char* name;
    std::vector<Ent> ents;
    size_t clumps;
    const char* log;
  } cases[] = {
      {"ordinate", {note, leader, {218, "218,1,3;"}}, 1, nullptr},
      {"label", {note, leader, leader, {210, "210,1,2,3,5;"}}, 1, nullptr},
      {"symbol", {note, line, leader, {228, "228,1,1,3,1,5;"}}, 1, nullptr},
      {"label leader past the index", {note, leader, {210, "210,1,2,3,99;"}}, 0, nullptr},
      {"label without leaders", {note, {210, "210,1,0;"}}, 0, nullptr},
      {"symbol of 3000", {note, line, {228, "228,1,3000,3,0;"}}, 0, "[igesin] symbolGen Error: N=3000 is out-of-bounds.\n"},
      {"symbol of 2999 leaders past", {note, line, {228, "228,1,1,3,3001;"}}, 0, "[igesin] symbolGen Error Lptr:3001\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IgesFile f;
    f.ents = c.ents;
    import(f);
    EXPECT_EQ(of("clump").size(), c.clumps) << logged;
    EXPECT_EQ(objs_.size(), c.clumps) << "nothing outside the clump";
    if (c.log) EXPECT_NE(logged.find(c.log), std::string::npos) << logged;
    if (!c.clumps || of("clump").empty()) continue;
    int32_t n = 0, texts = 0;
    containEach(clumpOf(of("clump")[0])->first, [&](GObj* m) {
      ++n;
      texts += objInClass(m, "textEd") > 0;
    });
    EXPECT_EQ(texts, 1);
    EXPECT_GE(n, 3) << "the text and the leader's two lines";
  }
}

// Outer instance at (10, 0) scaled 2, inner at (1, 0) scaled 3: the inner
// transformation comes first.
TEST_F(IgesNotes, NestedSubfiguresApplyTheInnerInstanceFirst) {
  IgesFile f;
  f.ents = {sub(110, "110,0.,0.,0.,1.,0.,0.;"),  // DE 1
            {308, "308,0,1HB,1,1;"},              // DE 3
            sub(408, "408,3,1.,0.,0.,3.;"),      // DE 5
            {308, "308,1,1HA,1,5;"},              // DE 7
            {408, "408,7,10.,0.,0.,2.;"}};       // DE 9
  f.ents[1].subord = 1;
  f.ents[3].subord = 1;
  import(f);
  const std::vector<GObj*> lines = of("line");
  ASSERT_EQ(lines.size(), 1u) << logged;
  double a[3] = {}, b[3] = {};
  objGetAttr(lines[0], "pt0", '3' * 256 + 'D', a, nullptr);
  objGetAttr(lines[0], "pt1", '3' * 256 + 'D', b, nullptr);
  EXPECT_NEAR(a[0], 12, 1e-9);
  EXPECT_NEAR(b[0], 18, 1e-9);
}

TEST_F(IgesNotes, SectionedAreasOfSolidPatternBecomeFills) {
  for (int pattern : {1, 19}) {
    SCOPED_TRACE(pattern);
    IgesFile f;
    f.ents = {sub(110, "110,0.,0.,0.,1.,0.,0.;"), sub(110, "110,1.,0.,0.,1.,1.,0.;"),
              sub(110, "110,1.,1.,0.,0.,0.,0.;"), sub(102, "102,3,1,3,5;"),
              {230, "230,7," + std::to_string(pattern) + ",0.,0.,0.,0.1,0.,0;"}};
    import(f);
    EXPECT_EQ(of("line").size(), 0u);
    EXPECT_EQ(objs_.size(), pattern == 19 ? 1u : 0u) << logged;
    EXPECT_EQ(of("fill").size(), objs_.size());
  }
}

// The drawing's annotations are read when it has properties and no
// associativities, in model placement whatever its views.
TEST_F(IgesNotes, ADrawingReadsItsAnnotations) {
  for (int properties : {1, 0}) {
    SCOPED_TRACE(properties);
    IgesFile f;
    f.ents = {{410, "410,1,1.,0,0,0,0,0,0;"}, {410, "410,2,1.,0,0,0,0,0,0;"}, {410, "410,3,1.,0,0,0,0,0,0;"},
              sub(212, "212,1," + str212(1, 0.25, 0, 3, 1, "AB") + ";"),
              {406, "406,2,17.,11.;", 16},
              {404, "404,3,1,0.,0.,3,0.,0.,5,0.,0.,1,7,0," + std::to_string(properties) +
                        (properties ? ",9;" : ";")}};
    f.ents[4].subord = 1;
    import(f);
    const std::vector<GObj*> texts = of("textEd");
    ASSERT_EQ(texts.size(), static_cast<size_t>(properties)) << logged;
    if (properties) EXPECT_NEAR(anchor(texts[0])[0], 3, 1e-9);
  }
}

}  // namespace
