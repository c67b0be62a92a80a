// The grid's preference variables in a document file: written from the
// current grid, found in the variable section by a reader of our own
// (grid_vars.py), read back into the current grid; a bad stored spacing
// leaves the grid as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "classes/grid.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "model/event.h"
#include "model/sieve.h"
#include "model/stream.h"
#include "model/vertex.h"
#include "platform/testing.h"
#include "tests/kit/checker.h"
#include "view/doc.h"
#include "view/vwobj.h"

namespace fs = std::filesystem;

namespace {

class GridVars : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kxgridvarsXXXXXX";
    dir = mkdtemp(pattern);
    platform::testing::clearAnswers();
    ASSERT_EQ(feInitFresh(), 0);
    vertexTableInit();
    sieveInit();
    vwViewObjClassesInit();
    vwDocClassInit();
    docInit();
    gridInit();
    docDataOwners.gridSlice = gridDocEvent;
    Doc* d = vwDocNew();
    vwDocLink(d);
    vwSetCurDoc(d);
    slice = gridCurrent();
    ASSERT_EQ(slice, docDataOf(d)->grid);
  }
  void TearDown() override {
    gridReset();
    docClose();
    vwDocClose();
    docSeamsReset();
    docDataOwnersReset();
    sieveClose();
    eventClose();
    ioTablesReset();
    ioSeamsReset();
    vertexTableClose();
    feClose();
    objClassClose();
    fs::remove_all(dir);
  }
  // Writes or reads the whole file; 0 or the abort's code.
  static int32_t stream(const std::string& target, uint32_t flags) {
    IoExit exit;
    IOStream* s = nullptr;
    try {
      int32_t rc = ioOpen(&s, target.c_str(), static_cast<int32_t>(target.size()), flags, 6, &exit);
      if (rc) return rc;
      return ioClose(s);
    } catch (const IoAbort& abort) {
      if (abort.exit != &exit) throw;
      return abort.code;
    }
  }
  static std::string listed(const std::string& file) {
    return checker::printed(checker::python({checker::script("classes/grid_vars.py"), file}));
  }

  std::string dir;
  uint8_t* slice = nullptr;
};

TEST_F(GridVars, TheSpacingTravelsAsADoubleAndTheTicksAsAnInteger) {
  ASSERT_TRUE(gridSetSpacing(slice, 0.3));
  gridSetTicks(slice, 5);
  const std::string file = dir + "/grid.kx6";
  ASSERT_EQ(stream(file, kIoWrite), 0);
  const std::string out = listed(file);
  char expected[64];
  std::snprintf(expected, sizeof expected, "$GRIDSPACING %.17g\n", double{0.3f});
  EXPECT_NE(out.find(expected), std::string::npos) << out;
  EXPECT_NE(out.find("$GRIDTICKS 5\n"), std::string::npos) << out;

  ASSERT_TRUE(gridSetSpacing(slice, 2));
  gridSetTicks(slice, 1);
  ASSERT_EQ(stream(file, kIoRead), 0);
  EXPECT_EQ(gridLoad(slice).spacing, 0.3f);
  EXPECT_EQ(gridLoad(slice).ticks, 5);
}

TEST_F(GridVars, ABadStoredSpacingOrTickCountIsNotTaken) {
  const std::string file = dir + "/bad.kx6";
  GridRec g = gridLoad(slice);
  g.spacing = -2;  // as a damaged file would carry it
  g.ticks = -7;
  gridStore(slice, g);
  ASSERT_EQ(stream(file, kIoWrite), 0);
  ASSERT_TRUE(gridSetSpacing(slice, 0.75));
  gridSetTicks(slice, 3);
  ASSERT_EQ(stream(file, kIoRead), 0);
  EXPECT_EQ(gridLoad(slice).spacing, 0.75f);
  EXPECT_EQ(gridLoad(slice).ticks, 1);
}

}  // namespace
