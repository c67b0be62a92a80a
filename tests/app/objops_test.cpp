// The object operators on a model of lines and points: flags, arrays,
// sweeps, clean-up, masks, lengths and transforms as the scripts call them.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "app/misc.h"
#include "app/objops.h"
#include "classes/classesc.h"
#include "classes/point.h"
#include "fe/class.h"
#include "fe/dict.h"
#include "fe/name.h"
#include "model/group.h"
#include "model/layer.h"
#include "tests/tools/tools_testing.h"

namespace {

using Pt = std::array<double, 3>;

// Runs the object operators as script text against a small model and reads the result back from
// the objects themselves. A test typically makes lines and points, binds them to the script name g
// with defGroup, executes one operator through run, and then inspects flags, counts or the sorted
// start points. SetUp connects the layer services and installs the operators after the base
// fixture is up; TearDown resets the object services after the base has gone down. Objects belong
// to the model, so the helpers hand out plain pointers that are valid until an operator or aDelete
// removes the object.
class ObjOps : public tools_testing::Tools {
 protected:
  void SetUp() override {
    Tools::SetUp();
    layerConnectObjSeams();
    miscOpsInit();
  }
  void TearDown() override {
    Tools::TearDown();
    objSeamsReset();
  }

  GObj* line(double x0, double y0, double x1, double y1) {
    const double a[3] = {x0, y0, 0}, b[3] = {x1, y1, 0};
    GObj* l = lineMake(a, b);
    objStore(l);
    return l;
  }
  // Goes through the script because the point is made by script operators, which hand back no
  // pointer here. The object is then found as the last point in the model's listing, so the result
  // is null when the model holds none.
  static GObj* point(double x, double y) {
    char text[96];
    std::snprintf(text, sizeof text, "[ /loc [%g %g 0] ] aPointMake aStore", x, y);
    EXPECT_EQ(feExecute(text), 0);
    std::vector<GObj*> pts;
    for (GObj* o : objects())
      if (objInClass(o, "point") > 0) pts.push_back(o);
    return pts.empty() ? nullptr : pts.back();
  }
  // The model's objects.
  static std::vector<GObj*> objects() {
    Group* g = nullptr;
    opGroup("all", &g);
    std::vector<GObj*> out;
    grpForEach(g, [&out](GObj* o) {
      out.push_back(o);
      return 0;
    });
    // Frees the temporary group; the objects it listed stay in the model, so the returned pointers
    // outlive it.
    grpFree(g);
    return out;
  }
  static std::vector<GObj*> lines() {
    std::vector<GObj*> out;
    for (GObj* o : objects())
      if (objInClass(o, "line") > 0) out.push_back(o);
    return out;
  }
  // Defines the script name as a group of the objects.
  static void defGroup(const char* name, const std::vector<GObj*>& objs) {
    grpBegin();
    for (GObj* o : objs) grpAdd(o);
    Group* g = grpEnd();
    FeObj key, value;
    feMakeName(&key, name, static_cast<int32_t>(std::strlen(name)));
    feFobMake(&value, g);
    ASSERT_EQ(feDictDef(&key, &value), 0);
    feFree(&value);
  }
  static Pt at(GObj* o, double t) {
    Pt p{};
    objEvalPt(o, t, p.data());
    // Rounding to six decimals lets computed coordinates equal exact literals: a rotation that
    // yields 6e-17 becomes 0. Adding 0.0 turns a negative zero into a plain one, so failure
    // messages stay readable.
    for (double& v : p) v = std::round(v * 1e6) / 1e6 + 0.0;
    return p;
  }
  // Sorted by x, then y, then z, so expectations do not depend on the order in which an operator
  // stores its copies. Arcs and points are left out, since the objects come from lines().
  static std::vector<Pt> starts() {
    std::vector<Pt> out;
    for (GObj* o : lines()) out.push_back(at(o, 0));
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(ObjOps, FlagModesClearSetOrToggle) {
  GObj* a = line(0, 0, 1, 0);
  GObj* b = line(0, 1, 1, 1);
  a->flags |= kGobjLocked;
  defGroup("g", {a, b});
  struct Row {
    const char* script;
    uint16_t flag;
    bool a, b;
  };
  // Each row starts from a locked, b unlocked (for the mask flag: a masked).
  for (const Row& r : {Row{"g 2 aSetLock", kGobjLocked, false, true}, Row{"g 0 aSetLock", kGobjLocked, false, false},
                       Row{"g 1 aSetLock", kGobjLocked, true, true}, Row{"g 2 aSetUnSelect", kGobjMasked, false, true},
                       Row{"g 1 aSetXVis", kGobjCtlPtsShown, true, true}}) {
    // Clears all three flags before setting the row's own, so nothing carries over from the
    // previous row. For kGobjCtlPtsShown both objects start clear, so mode 1 has to set the flag
    // on each of them.
    a->flags = static_cast<uint16_t>((a->flags & ~(kGobjLocked | kGobjMasked | kGobjCtlPtsShown)) | (r.flag == kGobjCtlPtsShown ? 0 : r.flag));
    b->flags &= static_cast<uint16_t>(~(kGobjLocked | kGobjMasked | kGobjCtlPtsShown));
    ASSERT_EQ(run(r.script), 0) << r.script;
    EXPECT_EQ((a->flags & r.flag) != 0, r.a) << r.script;
    EXPECT_EQ((b->flags & r.flag) != 0, r.b) << r.script;
  }
}

TEST_F(ObjOps, LinearDuplicationFillsAGridEitherWay) {
  struct Row {
    const char* spec;
    std::vector<Pt> starts;
  };
  // A spec alternates counts and step vectors, and a count includes the source: 3 along x and 2
  // along y give 6 starts. A negative count steps backwards, so -3 gives 0, -1 and -2. A count of
  // 0 leaves just the source.
  const Row rows[] = {
      {"[3 [1 0 0] 2 [0 1 0]]", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}}},
      {"[-3 [1 0 0]]", {{-2, 0, 0}, {-1, 0, 0}, {0, 0, 0}}},
      {"[0 [1 0 0]]", {{0, 0, 0}}},
  };
  for (const Row& r : rows) {
    // objects() returns a separate vector, so deleting from the model does not disturb the loop.
    for (GObj* o : objects()) aDelete(o);
    defGroup("g", {line(0, 0, 0.5, 0)});
    ASSERT_EQ(run(std::string("g ") + r.spec + " aLinearDup"), 0) << r.spec;
    EXPECT_EQ(starts(), r.starts) << r.spec;
  }
  // An operand that is no array fails on type. A count without its vector, or five count and
  // vector pairs, fails on length.
  for (const auto& [script, code] : std::vector<std::pair<std::string, int>>{
           {"g 5 aLinearDup", FE_TYPECHECK}, {"g [3] aLinearDup", FE_LENGTHCHECK},
           {"g [1 [1 0 0] 1 [1 0 0] 1 [1 0 0] 1 [1 0 0] 1 [1 0 0]] aLinearDup", FE_LENGTHCHECK}}) {
    EXPECT_EQ(run(script), code) << script;
    // Empties the operand stack so that leftovers of a failed call cannot become operands of the
    // next script.
    feStackClear(feOperandStack);
  }
}

TEST_F(ObjOps, RotationalSweepSpreadsCopiesAndAddsGeneratorArcs) {
  struct Row {
    double turns;
    int count;
    std::vector<Pt> starts;
  };
  // Both rows step by a quarter turn. A full turn divides by the count, 1/4, because a further
  // copy would land on the source; a partial turn includes both ends, 0.5/(3-1).
  const Row rows[] = {
      {1, 4, {{-1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {1, 0, 0}}},
      {0.5, 3, {{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}}},
  };
  for (const Row& r : rows) {
    for (GObj* o : objects()) aDelete(o);
    defGroup("g", {line(1, 0, 2, 0)});
    char text[96];
    std::snprintf(text, sizeof text, "g [0 0 0] [0 0 1] %g %d 0 aRSweep", r.turns, r.count);
    ASSERT_EQ(run(text), 0);
    EXPECT_EQ(starts(), r.starts) << text;
    std::vector<GObj*> arcs;
    for (GObj* o : objects())
      if (objInClass(o, "arc") > 0) arcs.push_back(o);
    // One arc for each end of the swept line, at radius 1 and radius 2.
    ASSERT_EQ(arcs.size(), 2u) << text;
    for (GObj* arc : arcs) {
      const Pt s = at(arc, 0), e = at(arc, 1);
      EXPECT_EQ(s[1], 0) << text;
      // A full turn closes the circle; half a turn ends opposite.
      EXPECT_EQ(e[0], r.turns == 1 ? s[0] : -s[0]) << text;
    }
  }
}

// Without the free-form module no surface is made, and the curve it would
// have replaced stays.
TEST_F(ObjOps, SurfaceSweepKeepsTheCurvesItCouldNotSweep) {
  // The last operand is 1 here, where the arc test passes 0. The check counts all objects, so it
  // also shows that no copies or arcs were left behind.
  defGroup("g", {line(1, 0, 2, 0)});
  ASSERT_EQ(run("g [0 0 0] [0 0 1] 1 4 1 aRSweep"), 0);
  EXPECT_EQ(objects().size(), 1u);
}

TEST_F(ObjOps, LinearSweepAddsOneGeneratorPerDistinctEnd) {
  // The lines share the corner (1, 0), so their four ends are three distinct points.
  defGroup("g", {line(0, 0, 1, 0), line(1, 0, 1, 1)});
  ASSERT_EQ(run("g [0 0 5] false aLSweep"), 0);
  // Two sources, two copies, three generators.
  EXPECT_EQ(lines().size(), 7u);
}

TEST_F(ObjOps, CleanUpDeletesDuplicatesAndZeroLengthButKeepsPoints) {
  GObj* a = line(0, 0, 1, 0);
  GObj* b = line(0, 0, 1, 0);
  GObj* z = line(2, 2, 2, 2);
  GObj* other = line(0, 0, 0, 1);
  GObj* p = point(5, 5);
  ASSERT_NE(p, nullptr);
  defGroup("g", {a, b, z, other, p});
  ASSERT_EQ(run("g aCleanUp length"), 0);
  // The length is that of the returned group: one of the equal pair a and b, then other and p.
  // Which of the pair survives is left open.
  EXPECT_EQ(popReal(), 3);
  EXPECT_EQ(lines().size(), 2u);
  const std::vector<GObj*> left = objects();
  EXPECT_NE(std::find(left.begin(), left.end(), p), left.end());
  // Compares z as an address and does not read through it, because the object may already be
  // deleted.
  EXPECT_EQ(std::find(left.begin(), left.end(), z), left.end());
}

TEST_F(ObjOps, CleanUp2MergesOverlappingCollinearLines) {
  defGroup("g", {line(0, 0, 1, 0), line(1, 0, 2, 0)});
  ASSERT_EQ(run("g aCleanUp2 pop"), 0);
  ASSERT_EQ(lines().size(), 1u);
  // The merged line may run either way, so the checks use the smaller and larger x of its ends.
  const Pt s = at(lines()[0], 0), e = at(lines()[0], 1);
  EXPECT_EQ(std::min(s[0], e[0]), 0);
  EXPECT_EQ(std::max(s[0], e[0]), 2);
}

TEST_F(ObjOps, BoxHashFoldsBytesByNine) {
  const double box[6] = {};
  EXPECT_EQ(objOpsBoxHash(box), 0u);
  const double one[6] = {1, 0, 0, 0, 0, 0};
  // 1.0 is 00 .. 00 f0 3f little-endian: (0xf0 * 9 + 0x3f) * 9^24 folded.
  uint32_t h = 0;
  // Counts bytes, so the reduction comes after every fifth one. The loop covers 32 bytes, the
  // first four of the six doubles. After byte 8 the value is 240 * 9 + 63 = 2223, after byte 10 it
  // is 180063. Five more steps would give 10632540087, which wraps at 32 bits, so a wider type
  // would change the result.
  int n = 0;
  const uint8_t bytes[8] = {0, 0, 0, 0, 0, 0, 0xf0, 0x3f};
  for (int k = 0; k < 32; ++k) {
    h = h * 9 + (k < 8 ? bytes[k] : 0);
    if (++n % 5 == 0) h %= 346711;
  }
  EXPECT_EQ(objOpsBoxHash(one), h);
}

TEST_F(ObjOps, SelectionMaskByClassAndNulls) {
  GObj* l = line(0, 0, 1, 0);
  GObj* p = point(3, 3);
  ASSERT_EQ(run("[/line] null null aSetSelMask"), 0);
  EXPECT_FALSE(l->flags & kGobjMasked);
  // The flag marks what the lists leave out: a point is no line, so it is masked. Three nulls
  // restrict nothing and clear it again.
  EXPECT_TRUE(p->flags & kGobjMasked);
  ASSERT_EQ(run("null null null aSetSelMask"), 0);
  EXPECT_FALSE(l->flags & kGobjMasked);
  EXPECT_FALSE(p->flags & kGobjMasked);
  EXPECT_EQ(run("5 null null aSetSelMask"), FE_TYPECHECK);
  feStackClear(feOperandStack);
}

TEST_F(ObjOps, SelectionMaskIgnoresListedNumbersBeyondTheObjects) {
  GObj* l = line(0, 0, 1, 0);
  // A layer numbered far beyond every class, layer and colour present.
  int32_t far = -1;
  for (int k = 0; k < 200 && far < 250; ++k) {
    const std::string name = "far" + std::to_string(k);
    far = objSeams.layerLookup(name.c_str(), 1);
  }
  // A negative number means the lookup yielded no layer, so there is nothing to list.
  if (far < 0) GTEST_SKIP() << "no layer table";
  const std::string script = "null [(far" + std::to_string(199) + ")] [/COLOR_NONE] aSetSelMask";
  ASSERT_EQ(run(script), 0);
  // The line was put on none of the far layers, so it has to end up masked.
  EXPECT_TRUE(l->flags & kGobjMasked);
}

TEST_F(ObjOps, SetLengthRefusesATinyLength) {
  defGroup("g", {line(0, 0, 1, 0)});
  EXPECT_EQ(run("g 1e-9 aSetLength"), FE_RANGECHECK);
  feStackClear(feOperandStack);
  ASSERT_EQ(run("g 3 aSetLength"), 0);
  const Pt s = at(lines()[0], 0), e = at(lines()[0], 1);
  // Measures between the ends, so the check holds whichever end the operator moves.
  EXPECT_NEAR(std::hypot(e[0] - s[0], e[1] - s[1]), 3, 1e-9);
}

TEST_F(ObjOps, TransformCopiesLeaveTempObjectsAlone) {
  GObj* kept = line(0, 0, 1, 0);
  GObj* temp = line(0, 5, 1, 5);
  // Makes sure that number 0 belongs to "base", so that ".temp" gets a number of its own.
  ASSERT_EQ(objSeams.layerLookup("base", 1), 0);
  temp->layer = static_cast<uint8_t>(objSeams.layerLookup(".temp", 1));
  defGroup("g", {kept, temp});
  // The matrix is written row by row with the translation in the fourth column, so it adds 10 to
  // x. The operand 1 asks for one copy: kept gains one at x = 10, while temp gains none and does
  // not move.
  ASSERT_EQ(run("g [1 0 0 10  0 1 0 0  0 0 1 0  0 0 0 1] 1 aTransform"), 0);
  EXPECT_EQ(starts(), (std::vector<Pt>{{0, 0, 0}, {0, 5, 0}, {10, 0, 0}}));
  ASSERT_EQ(run("g [1 0 0 10  0 1 0 0  0 0 1 0  0 0 0 1] 0 aTransform"), 0);
  // With 0 copies the members of g move themselves, temp included. The earlier copy is not in g
  // and stays at x = 10, where kept now joins it, hence the repeated point.
  EXPECT_EQ(starts(), (std::vector<Pt>{{10, 0, 0}, {10, 0, 0}, {10, 5, 0}}));
}

TEST_F(ObjOps, TransformInPlaceUndoesToTheOriginals) {
  undoOn("objops-undo");
  GObj* l = line(0, 0, 1, 0);
  GObj* locked = line(0, 3, 1, 3);
  locked->flags |= kGobjLocked;
  defGroup("g", {l, locked});
  ASSERT_EQ(run("aUndoStart g [1 0 0 10  0 1 0 0  0 0 1 0  0 0 0 1] 0 aTransform"), 0);
  // The locked line stays at (0, 3) although it is in the group; the other moves by 10.
  EXPECT_EQ(starts(), (std::vector<Pt>{{0, 3, 0}, {10, 0, 0}}));
  ASSERT_EQ(run("aUndoStart aUndo"), 0);
  EXPECT_EQ(starts(), (std::vector<Pt>{{0, 0, 0}, {0, 3, 0}}));
  // Lets the script name go of its group while undo is still on.
  ASSERT_EQ(run("/g null def"), 0);
  undoOff();
}

// A line has no flattened form: it stays, and the result is empty.
TEST_F(ObjOps, FlattenKeepsWhatDoesNotFlatten) {
  defGroup("g", {line(0, 0, 1, 0)});
  ASSERT_EQ(run("g aFlatten length"), 0);
  EXPECT_EQ(popReal(), 0);
  EXPECT_EQ(lines().size(), 1u);
  // Unlike aFlatten, this one returns the unflattened line in its result group, so the length is 1
  // rather than 0.
  ASSERT_EQ(run("g aFlattenGroup length"), 0);
  EXPECT_EQ(popReal(), 1);
  EXPECT_EQ(lines().size(), 1u);
}

TEST_F(ObjOps, PreTranslationAddsEachRowTimesTheVector) {
  // The turned and scaled axes tell the right sum from a plain addition of the vector: the rows
  // give 2, -1 and 6, whereas adding v directly would give 6, 8 and 10 in the last column.
  double m[16] = {0, 1, 0, 5, -1, 0, 0, 6, 0, 0, 2, 7, 0, 0, 0, 1}, out[16];
  const double v[3] = {1, 2, 3};
  xformPreTranslate(m, v, out);
  EXPECT_EQ(out[3], 5 + 2);
  EXPECT_EQ(out[7], 6 - 1);
  EXPECT_EQ(out[11], 7 + 6);
  EXPECT_EQ(out[0], 0);
}

}  // namespace
