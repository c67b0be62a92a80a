// Annotated drawings generated from fixed seeds (texts of random contents,
// sizes and turns, linear, radius, diameter and angular dimensions, GD&T
// frames, labels with leaders, balloons), written at precision 8 by our
// IGES writer and read back by our reader into an empty document, in the
// dimension world (texts measured with the pinned fonts): classes, texts,
// what the dimensions show and measure, and colours compared, with only the
// differences listed in iges_round_trip.h.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/objattr.h"
#include "classes/contain.h"
#include "classes/fill.h"
#include "dimension/adimen.h"
#include "dimension/arclendi.h"
#include "dimension/dimen.h"
#include "dimension/gdt.h"
#include "dimension/label.h"
#include "dimension/ldimen.h"
#include "dimension/rdimen.h"
#include "fe/stack.h"
#include "model/group.h"
#include "plugins/IgesExport/igesout.h"
#include "plugins/IgesImport/igesin.h"
#include "tests/dimension/dimen_testing.h"
#include "tests/kit/checker.h"
#include "tests/plugins/iges_round_trip.h"
#include "tests/plugins/iges_notes_world.h"
#include "tests/plugins/iges_world.h"
#include "text/balloon.h"
#include "text/txapic.h"
#include "text/txlayout.h"
#include "text/txobj.h"
#include "view/vwsheet.h"

namespace {

using iges_notes_world::IgesNotesWorld;

using namespace iges_round_trip;

// The buffer starts zeroed, so the name ends properly at up to 31 characters. The test branches on
// these names.
std::string cls(GObj* o) {
  char name[32] = {};
  objClassName(o, name, sizeof name);
  return name;
}
// Starting from -1 keeps the result defined when the attribute read leaves the value alone.
int32_t intAttr(GObj* o, const char* name) {
  int32_t v = -1;
  objGetAttr(o, name, 'I', &v, nullptr);
  return v;
}

// The strings a text or a dimension's text shows, line by line.
std::vector<std::string>* walking = nullptr;
// Callback for txDxfText. Its arguments have no room for a context of ours, so the lines go to the
// vector that walking points to. The characters are copied by count and need no terminator.
int32_t walk(GObj*, Style*, const char* chars, int32_t count, double, double, double, double, double, const double*) {
  walking->emplace_back(chars, static_cast<size_t>(count));
  return 0;
}
// Points walking at the local vector for the length of one walk and clears it before the vector
// goes away. With a single pointer, two walks must not overlap.
std::vector<std::string> shown(GObj* text) {
  std::vector<std::string> out;
  walking = &out;
  txDxfText(text, walk);
  walking = nullptr;
  return out;
}

class IgesRoundTripNotes : public IgesNotesWorld, public ::testing::WithParamInterface<uint64_t> {
 protected:
  IgesRoundTripNotes() : IgesNotesWorld("igestripnotes") {}
  void SetUp() override {
    IgesNotesWorld::SetUp();
    // A fatal failure in the base's SetUp ends just that function, so it is checked here before
    // the writer is started.
    if (HasFatalFailure()) return;
    ASSERT_EQ(igesOutInit(), 0);
  }

  GObj* text(Rng& rng, double size) {
    // "x;y,z" holds the two characters IGES uses as its default delimiters, so a text has to
    // survive by its counted length.
    static const char* kWords[] = {"A", "Bolt M8", "R2.5", "SECTION A-A", "x;y,z", "Hole 3 x 12"};
    const std::string chars = kWords[rng.integer(0, 5)];
    const double turn = rng.uniform(0, 2 * M_PI), c = std::cos(turn), s = std::sin(turn);
    const P3 o = rng.point(size);
    // Rows of a turn about z, with the place in the fourth column. The z of the random point is
    // left out here and in the anchor, which keeps the text in the plane z = 0.
    const double m[16] = {c, -s, 0, o[0], s, c, 0, o[1], 0, 0, 1, 0, 0, 0, 0, 1};
    GObj* t = hold(textMake(kTxAttrText, chars.data(), static_cast<int32_t>(chars.size()), kTxAttrFontName, "Arial", 5,
                            kTxAttrSize, rng.uniform(0.01, 0.05) * size, kTxAttrEnd));
    const double anchor[3] = {o[0], o[1], 0};
    if (t) textSetAttr(t, kTxAttrMatrix, m, kTxAttrAnchor, anchor, kTxAttrEnd);
    return t;
  }
  // A dimension of the DXF type through the program's entry, brought up
  // to date.
  GObj* dim(int32_t type, const std::vector<P3>& pts, double textSize) {
    // Points not given stay zero. The copy stops at five while the count passed on is that of pts,
    // so callers must give five at most.
    double p[5][3] = {};
    for (size_t i = 0; i < pts.size() && i < 5; ++i)
      for (size_t k = 0; k < 3; ++k) p[i][k] = pts[i][k];
    GObj* d = hold(dimDXFIn(type, "#", 1, static_cast<int32_t>(pts.size()), p, 0, 0, 0));
    if (!d) return nullptr;
    put(d, "textsize", real(textSize));
    put(d, "arrowtype", integer(1));
    put(d, "fontName", dim_testing::DimWorld::text("Arial"));
    // Comes after the attributes, so that the dimension is brought up to date with the text size,
    // arrow and font just put.
    objChanged(d, 0);
    return d;
  }
  // Takes the group that the command left on the operand stack and holds its member before the
  // operand is freed. Returns null when the operand is no group; of several members the last would
  // be returned.
  GObj* popMember() {
    FeObj g;
    fePopOpStack(&g);
    void* rec = nullptr;
    GObj* out = nullptr;
    if (feFobConvert(&g, "group", &rec) == 0 && rec)
      grpForEach(static_cast<Group*>(rec), [&](GObj* m) {
        out = hold(m);
        return 0;
      });
    feFree(&g);
    return out;
  }
  // std::to_string writes six decimals, so a place sent through a command string is rounded to
  // 1e-6.
  static std::string num(double v) { return std::to_string(v); }
  GObj* frame(const std::string& datum, const P3& at) {
    EXPECT_EQ(feExecute(("aGDTClear 0 3 aSetGDT_S 1 (0.1) aGDTStr 2 (" + datum + ") aGDTStr " + num(at[0]) + " " +
                         num(at[1]) + " 0 0.5 3 aGDTStand")
                            .c_str()),
              0);
    return popMember();
  }
  GObj* label(int32_t kind, const P3& a, const P3& b) {
    // The two ends travel through the tracked state and not through the command string, so they
    // must be set before aGDTLabel runs.
    vectCopy3(a.data(), labelTracked().arrow);
    vectCopy3(b.data(), labelTracked().label);
    EXPECT_EQ(feExecute(("aGDTClear 0 3 aSetGDT_S 1 (0.1) aGDTStr [ ] " + std::to_string(kind) + " 1 3 0.5 aGDTLabel")
                            .c_str()),
              0);
    return popMember();
  }
  GObj* balloon(const P3& tip, const P3& end, const std::string& chars) {
    ballSetTracked(tip.data(), end.data());
    GObj* b = nullptr;
    EXPECT_EQ(ballCreate(nullptr, 0, 1, 0.6, 0.25, chars.c_str(), static_cast<int32_t>(chars.size()), "", 0, 5, &b), 0);
    return hold(b);
  }

  // The drawing of the seed: every annotation class, random places and
  // sizes in a level plane.
  std::vector<GObj*> drawing(uint64_t seed) {
    // The shapes draw from this one generator in turn, so a draw added or removed in one of them
    // changes those made after it.
    Rng rng(seed);
    // The exponent is uniform, so sizes from 1 to 100 are spread evenly by ratio: a draw of 0.5
    // gives about 3.16, a draw of 1 gives 10.
    const double size = std::pow(10.0, rng.uniform(0, 2));
    std::vector<GObj*> out;
    auto level = [&] {
      P3 p = rng.point(size);
      p[2] = 0;
      return p;
    };
    for (int32_t i = 0; i < 3; ++i) out.push_back(text(rng, size));
    const double ts = 0.02 * size;
    {
      // The first two points share their y, and the third stands a tenth of the size above the
      // second.
      const P3 a = level(), b{a[0] + rng.uniform(0.2, 1) * size, a[1], 0}, c{b[0], a[1] + 0.1 * size, 0};
      out.push_back(dim(0, {a, b, c}, ts));
    }
    // Type 4 is given the centre and a point of the circle, type 3 two opposite points of it. The
    // opposite one is 2c - p: a centre at x = 1 and a point at x = 3 give x = -1, a diameter of 4.
    for (int32_t type : {4, 3}) {
      const P3 c = level();
      const double r = rng.uniform(0.05, 0.5) * size, t = rng.uniform(0, 2 * M_PI);
      const P3 p{c[0] + r * std::cos(t), c[1] + r * std::sin(t), 0};
      out.push_back(type == 4 ? dim(4, {c, p}, ts) : dim(3, {P3{2 * c[0] - p[0], 2 * c[1] - p[1], 0}, p}, ts));
    }
    {
      const P3 v = level();
      // The opening lies between 0.4 and 2 radians, less than pi, so the mean angle used for m
      // falls inside the smaller angle. The vertex is passed twice, once for each leg.
      const double t0 = rng.uniform(0, 1), t1 = t0 + rng.uniform(0.4, 2), r = rng.uniform(0.2, 0.5) * size;
      const P3 a{v[0] + r * std::cos(t0), v[1] + r * std::sin(t0), 0}, b{v[0] + r * std::cos(t1), v[1] + r * std::sin(t1), 0};
      const double tm = (t0 + t1) / 2;
      const P3 m{v[0] + 0.7 * r * std::cos(tm), v[1] + 0.7 * r * std::sin(tm), 0};
      out.push_back(dim(2, {v, v, a, b, m}, ts));
    }
    out.push_back(frame(rng.integer(0, 1) ? "A" : "B", level()));
    for (int32_t kind : {0, 1}) {
      const P3 a = level();
      out.push_back(label(kind, a, P3{a[0] + 0.1 * size, a[1] + 0.05 * size, 0}));
    }
    const P3 tip = level();
    out.push_back(balloon(tip, P3{tip[0] + 0.1 * size, tip[1] + 0.08 * size, 0}, std::to_string(rng.integer(1, 99))));
    // Texts and dimensions are the objects whose colours the test compares, so they are the ones
    // given one.
    for (GObj* o : out)
      if (o && cls(o) != "gdt" && cls(o) != "label" && cls(o) != "balloon")
        objPutAttr(o, "colorno", 'I', rng.integer(0, 6));
    return out;
  }

  // Returns the objects in the order of the group read, by which the test pairs them with its own.
  // If nothing was read the vector is empty and the caller's count check fails.
  std::vector<GObj*> roundTrip(const std::vector<GObj*>& objs) {
    const std::string path = scratch_.path + "/trip.igs";
    grpBegin();
    for (GObj* o : objs) grpAdd(o);
    Group* g = grpEnd();
    objRef(reinterpret_cast<GObj*>(g));
    EXPECT_EQ(igesWriteCallback(path.data(), static_cast<int32_t>(path.size()), 8, g), 0);
    grpFree(g);
    EXPECT_EQ(igesIn(path.data(), static_cast<int32_t>(path.size()), 0, &back_), 0);
    std::vector<GObj*> read;
    int32_t n = 0;
    if (back_) grpCount(back_, &n);
    for (int32_t i = 0; i < n; ++i) read.push_back(getObj(back_, i));
    return read;
  }

};

// The class each comes back as: the GD&T frames, the labels and the balloons
// are general symbols, made clumps (their leaders see "leader arrowheads");
// radius and diameter dimensions are both radial.
std::string backAs(const std::string& kind) {
  if (kind == "gdt" || kind == "label" || kind == "balloon") return "clump";
  if (kind == "raddimen" || kind == "diadimen") return "rdimen";
  return kind;
}

TEST_P(IgesRoundTripNotes, EveryAnnotationComesBackWithOnlyTheListedDifferences) {
  const std::vector<GObj*> mine = drawing(GetParam());
  for (GObj* o : mine) ASSERT_NE(o, nullptr);
  const std::vector<GObj*> back = roundTrip(mine);
  auto classes = [](const std::vector<GObj*>& objs) {
    std::string out;
    for (GObj* o : objs) {
      out += cls(o) + " ";
      if (cls(o) == "textEd")
        for (const std::string& l : shown(o)) out += "[" + l + "] ";
    }
    return out;
  };
  // A text comes back as one text per laid-out line (see "text lines").
  size_t want = 0;
  // The count is settled before the comparison, because the loop below steps through back without
  // checking its end.
  for (GObj* o : mine) want += cls(o) == "textEd" ? shown(o).size() : 1;
  ASSERT_EQ(back.size(), want) << classes(mine) << "\n" << classes(back);
  // j runs ahead of i by the extra lines: a first text of two lines uses back[0] and back[1], and
  // the second object is then compared with back[2].
  size_t j = 0;
  for (size_t i = 0; i < mine.size(); ++i) {
    GObj* a = mine[i];
    const std::string kind = cls(a);
    SCOPED_TRACE(std::to_string(i) + " " + kind);
    if (kind == "textEd") {
      // The walk over a has finished before the body walks b, so the shared walking pointer serves
      // one of them at a time.
      for (const std::string& line : shown(a)) {
        GObj* b = back[j++];
        ASSERT_GT(objInClass(b, "textEd"), 0) << cls(b);
        // Its characters: the reader's box may wrap the line again.
        std::string chars;
        for (const std::string& piece : shown(b)) chars += piece;
        EXPECT_EQ(chars, line);
        EXPECT_EQ(intAttr(b, "colorno"), intAttr(a, "colorno"));
      }
      continue;
    }
    GObj* b = back[j++];
    EXPECT_GT(objInClass(b, backAs(kind).c_str()), 0) << cls(b);
    if (dimIsDimension(a)) {
      // The dimension read back is brought up to date before its text and value are looked at, as
      // dim() does for the one drawn.
      objChanged(b, 0);
      const DimObj *da = reinterpret_cast<DimObj*>(a), *db = reinterpret_cast<DimObj*>(b);
      EXPECT_EQ(shown(db->d.text), shown(da->d.text));
      // The tolerance is relative above 1 and absolute below it: 5e-5 for a value of 50, 1e-6 for
      // one of 0.3.
      EXPECT_NEAR(db->d.value, da->d.value, 1e-6 * std::max(1.0, std::fabs(da->d.value)));
      EXPECT_EQ(intAttr(b, "colorno"), intAttr(a, "colorno"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, IgesRoundTripNotes, ::testing::ValuesIn(kSeeds));

}  // namespace
