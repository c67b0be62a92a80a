// A style put on a stored poly-curve undone and redone through the
// document's undo files: one step takes the pcurve, every member and every
// hole (and theirs) back together, and the next step back is the put
// before.
#include <string>
#include <vector>

#include "classes/pcurve.h"
#include "classes/surface.h"
#include "fe/string.h"
#include "tests/classes/pcurve_testing.h"
#include "tests/tools/tools_testing.h"

namespace {

using pcurve_testing::holes;
using pcurve_testing::members;
using pcurve_testing::squareOfLines;

class PcurveUndo : public tools_testing::Tools {
 protected:
  void SetUp() override {
    Tools::SetUp();
    surfaceSeams.pcurveInit = pcurveInit;
    surfaceSeams.pcurveExit = pcurveExit;
    surfaceInit(gobjectClass());
    savedColour = objSeams.colorNameToIndex;
    // "c" and a digit name the colour of that index.
    objSeams.colorNameToIndex = [](const char* name, int32_t n) {
      return n == 2 && name[0] == 'c' && name[1] >= '0' && name[1] <= '9' ? int32_t{name[1] - '0'} : -1;
    };
  }
  void TearDown() override {
    objSeams.colorNameToIndex = savedColour;
    Tools::TearDown();
    surfaceExit();
    surfaceSeamsReset();
  }

  // The colours of the pcurve, its members, its holes and theirs, as they
  // are found from the pcurve now (an undo may put new members in).
  static std::vector<int> colours(PcurveObj* p) {
    std::vector<int> out{p->g.color};
    for (GObj* m : members(p)) out.push_back(m->color);
    for (PcurveObj* h : holes(p))
      for (int c : colours(h)) out.push_back(c);
    return out;
  }
  // The shape: members then holes, depth first.
  static std::vector<size_t> shape(PcurveObj* p) {
    std::vector<size_t> out{members(p).size(), holes(p).size()};
    for (PcurveObj* h : holes(p))
      for (size_t n : shape(h)) out.push_back(n);
    return out;
  }
  static void attach(GObj* owner, GObj* hole) {
    grpBegin();
    grpAdd(hole);
    Group* g = grpEnd();
    EXPECT_EQ(pcurveAttachHoles(owner, g), 1);
    grpFree(g);
  }
  decltype(objSeams.colorNameToIndex) savedColour = nullptr;
};

TEST_F(PcurveUndo, AColourPutUndoesAndRedoesInOneStep) {
  undoOn("pcurve-undo");
  GObj* outer = squareOfLines(0, 0, 10, 1);
  GObj* hole = squareOfLines(4, 4, 2, 1);
  attach(hole, squareOfLines(4.5, 4.5, 0.5, 1));
  attach(outer, hole);
  outer->color = 1;
  hole->color = 1;
  holes(pcurveOf(hole))[0]->g.color = 1;
  ASSERT_EQ(objStore(outer), 0);
  PcurveObj* p = pcurveOf(outer);
  const std::vector<size_t> before = shape(p);
  ASSERT_EQ(before, (std::vector<size_t>{4, 1, 4, 1, 4, 0}));
  const std::vector<int> ones(colours(p).size(), 1);
  ASSERT_EQ(colours(p), ones);

  struct Step {
    const char* what;
    const char* script;  // nothing: the put of `put`
    int put;
    int everywhere;  // the colour of every part after the step
  };
  const Step steps[] = {
      {"the first put", nullptr, 2, 2},
      {"the second put", nullptr, 4, 4},
      {"one undo goes back to the first put", "aUndo", 0, 2},
      {"and the next to before it", "aUndo", 0, 1},
      {"a redo brings the first put back", "aRedo", 0, 2},
      {"and the next the second", "aRedo", 0, 4},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.script) {
      ASSERT_EQ(run(std::string("aUndoStart ") + s.script), 0);
    } else {
      ASSERT_EQ(run("aUndoStart"), 0);
      const std::string name = "c" + std::to_string(s.put);
      FeObj value;
      feMakeString(&value, name.c_str(), 2);
      ASSERT_EQ(classes_testing::put(outer, "color", value), 0);
      feFree(&value);
    }
    EXPECT_EQ(colours(p), std::vector<int>(ones.size(), s.everywhere));
    EXPECT_EQ(shape(p), before);
  }
  undoOff();
}

}  // namespace
