// Arrowheads on lines and arcs: the style word each unlocked line or arc of
// the group gets, the style the sizes make, the document's default ends,
// and a full style table changing nothing.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "fe/stack.h"
#include "gobj_testing.h"
#include "model/pen.h"
#include "model/penop.h"

namespace {

using namespace gobj_testing;

// Checks how arrow settings reach the style words of lines and arcs and the default of the
// document. One global record holds what the seams read and write: SetUp replaces it before
// hooking the seams up, a test fills in sizes, plane or document bits and adds its objects, and
// group() then gathers them for aLineArrow. In a style word 0x4000 switches on the start arrow and
// 0x8000 the end arrow, while the low 11 bits hold the number of the style that gives kind and
// sizes.
struct Arrows {
  uint16_t line = 0, arc = 0;
  // Map elements stay where they are when others are added, so the pointers that styleWord returns
  // remain good.
  std::map<const GObj*, uint16_t> words;
  std::vector<const GObj*> updated;
  double prefs[3] = {0, 0, 0};
  double workPlane[3] = {0, 0, 1};
  uint16_t* docBits = nullptr;
  bool selChanged = false;
  int resets = 0;
};
Arrows arrows;

class LineArrow : public ObjectModel {
 protected:
  void SetUp() override {
    ObjectModel::SetUp();
    // Has to come before the class numbers are stored, as it sets them back to 0.
    arrows = Arrows{};
    arrows.line = objClassDefD("line", world.curve, tlineMethod);
    arrows.arc = objClassDefD("arc", world.curve, tlineMethod);
    lnstyleReset();
    lineArrowReset();
    lineArrowSeams.styleWord = [](GObj* obj) -> uint16_t* {
      const uint16_t cls = obj->head.cls;
      // Any other class gets null and so has no arrows to set.
      return cls == arrows.line || cls == arrows.arc ? &arrows.words[obj] : nullptr;
    };
    lineArrowSeams.arrowGetPrefs = [](double out[3]) { vectCopy3(arrows.prefs, out); };
    lineArrowSeams.docArrowBits = [] { return arrows.docBits; };
    viewSeams.objUpdate = [](GObj* obj, int32_t mode) {
      EXPECT_EQ(mode, 1);
      arrows.updated.push_back(obj);
    };
    penViewSeams.workPlaneNormal = [](double n[3]) { vectCopy3(arrows.workPlane, n); };
    objSeams.selChanged = [] { return arrows.selChanged; };
    objSeams.aResetSelection = [] { ++arrows.resets; };
  }
  void TearDown() override {
    grpFree(group_);
    lnstyleReset();
    lineArrowReset();
    lineArrowSeamsReset();
    penViewSeamsReset();
    ObjectModel::TearDown();
  }
  GObj* add(uint16_t cls, uint16_t word, bool locked = false) {
    const double z[3] = {0, 0, 0};
    GObj* obj = &makeLine(cls, z, z, 0)->g;
    if (locked) obj->flags |= kGobjLocked;
    arrows.words[obj] = word;
    members_.push_back(obj);
    return obj;
  }
  Group* group() {
    // Built on first use only, so an object added later would not be in it.
    if (!group_) {
      grpBegin();
      for (GObj* m : members_) grpAdd(m);
      group_ = grpEnd();
    }
    return group_;
  }
  std::vector<GObj*> members_;
  Group* group_ = nullptr;
};

TEST_F(LineArrow, EndsAreSwitchedOnUnlockedLinesAndArcsWithTheStyleIndex) {
  struct Case {
    uint16_t word;
    int32_t ends;
    int32_t on;
    uint16_t expected;  // before the index is or'ed in
  };
  // In the first row 0xC7FF loses the end bit 0x8000 and the old index 0x07FF, which leaves
  // 0x4000; with style 1 or'ed in, the word ends as 0x4001.
  const Case cases[] = {
      {0xC7FF, 2, 0, 0x4000},  // end off: the start stays
      {0x0005, 2, 1, 0x8000},
      {0x8003, 1, 1, 0xC000},
      {0xC000, 3, 0, 0x0000},
      {0x0000, 3, 1, 0xC000},
      {0x3800, 1, 0, 0x3800},  // bits between the index and the ends are kept
  };
  std::vector<GObj*> lines, arcs;
  for (const Case& c : cases) {
    lines.push_back(add(arrows.line, c.word));
    arcs.push_back(add(arrows.arc, c.word));
  }
  GObj* locked = add(arrows.line, 0x0001, true);
  GObj* other = add(world.tline, 0x0001);
  group();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Earlier calls changed the whole group, so this row's two words are set again before its own
    // call.
    for (GObj* obj : {lines[i], arcs[i]}) arrows.words[obj] = c.word;
    // One call per case, on the whole group: the style is the same each time.
    ASSERT_EQ(aLineArrow(group(), 3, 0.0, c.ends, c.on), 0);
    EXPECT_EQ(arrows.words[lines[i]], c.expected | 1) << i;
    EXPECT_EQ(arrows.words[arcs[i]], c.expected | 1) << i;
  }
  EXPECT_EQ(arrows.words[locked], 0x0001);
  EXPECT_EQ(arrows.words[other], 0x0001);
  // Every line and arc was marked changed before each change, never the others.
  EXPECT_EQ(arrows.updated.size(), std::size(cases) * 2 * std::size(cases));
  // Six calls over six lines and six arcs make 72 updates.
  for (const GObj* obj : arrows.updated) EXPECT_TRUE(obj != locked && obj != other);
  // Style numbers start at 1 and the count includes number 0, so 2 means one style was made.
  EXPECT_EQ(lnstyleCount(), 2);
  EXPECT_EQ(aLineArrow(lines[0], 3, 0.0, 1, 1), FE_TYPECHECK);  // not a group
}

TEST_F(LineArrow, TheFirstStyleHasNoSizesAndLaterOnesTheScriptsInTheWorkPlane) {
  arrows.prefs[0] = 0.1;   // width
  arrows.prefs[1] = 0.2;   // height
  arrows.prefs[2] = 12;    // point size
  // The length is 5, so the stored normal is expected as 0, 0.6, 0.8.
  vectSet3(arrows.workPlane, 0, 3, 4);
  GObj* line = add(arrows.line, 0);
  group();
  ASSERT_EQ(aLineArrow(group(), 2, 0.0, 2, 1), 0);
  EXPECT_EQ(arrows.words[line], 0x8001);
  const LnStyle* first = lnstyleGet(1);
  EXPECT_EQ(first->kind, 2);
  EXPECT_EQ(first->pointSize, 0.0f);
  EXPECT_EQ(first->width, 0.0f);
  EXPECT_EQ(first->height, 0.0f);

  // The same call again now uses the sizes, which makes a second style instead of finding the
  // first.
  ASSERT_EQ(aLineArrow(group(), 2, 0.0, 2, 1), 0);
  EXPECT_EQ(arrows.words[line], 0x8002);
  const LnStyle* second = lnstyleGet(2);
  EXPECT_EQ(second->pointSize, 12.0f);
  EXPECT_EQ(second->width, 0.1f);
  EXPECT_EQ(second->height, 0.2f);
  EXPECT_DOUBLE_EQ(second->normal[0], 0.0);
  EXPECT_DOUBLE_EQ(second->normal[1], 0.6);
  EXPECT_DOUBLE_EQ(second->normal[2], 0.8);
  // The same sizes find the same style.
  ASSERT_EQ(aLineArrow(group(), 2, 0.0, 1, 1), 0);
  // The start bit joins the end bit left by the call before: 0x8000 + 0x4000 + 2.
  EXPECT_EQ(arrows.words[line], 0xC002);
}

TEST_F(LineArrow, TheScriptsSizeVariablesGiveTheSizes) {
  lineArrowSeamsReset();
  double out[3] = {-1, -1, -1};
  // The 7 stays on the stack so that an extra or a missing operand shows in the depth.
  ASSERT_EQ(feExecute("7"), 0);
  lineArrowSeams.arrowGetPrefs(out);  // undefined: zeros, the stack as it was
  EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(feStackDepth(feOperandStack), 1);
  ASSERT_EQ(feExecute("/aArrowPt 12 def /aArrowHeight 0.25 def /aArrowWidth 0.125 def"), 0);
  lineArrowSeams.arrowGetPrefs(out);
  EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{0.125, 0.25, 12}));
  EXPECT_EQ(feStackDepth(feOperandStack), 1);
}

TEST_F(LineArrow, TheDocumentKeepsTheDefaultEnds) {
  uint16_t bits = 0x0001;
  arrows.docBits = &bits;
  struct Case {
    int32_t ends, on;
    bool selChanged;
    uint16_t bits;
    int resets;
  };
  // The bits carry over from row to row, 1, 3, 2, 3, and the selection is reset only where it has
  // not changed, so the second row leaves the count at 1.
  const Case cases[] = {{2, 1, false, 0x0003, 1}, {1, 0, true, 0x0002, 1}, {3, 1, false, 0x0003, 2}};
  for (const Case& c : cases) {
    arrows.selChanged = c.selChanged;
    ASSERT_EQ(aLineArrow(nullptr, 1, 0.0, c.ends, c.on), 0);
    EXPECT_EQ(bits, c.bits) << c.ends << " " << c.on;
    EXPECT_EQ(arrows.resets, c.resets) << c.ends << " " << c.on;
  }
}

TEST_F(LineArrow, AFullStyleTableChangesNoObject) {
  // Each size differs, so every call makes a new style until the last number, kLnstyleMax - 1, is
  // taken.
  for (int32_t i = 1; i < kLnstyleMax; ++i) ASSERT_EQ(lnstyleFind(9, static_cast<float>(i), 0, 0, nullptr), i);
  GObj* line = add(arrows.line, 0x4005);
  uint16_t bits = 0;
  arrows.docBits = &bits;
  EXPECT_EQ(aLineArrow(group(), 1, 0.0, 2, 1), -1);
  EXPECT_EQ(arrows.words[line], 0x4005);
  EXPECT_TRUE(arrows.updated.empty());
  EXPECT_EQ(bits, 0x0002);  // the document's default is set before the style is looked for
}

}  // namespace
