// The named-table built-ins as scripts call them, registered with a table
// as the layer and line-font modules will.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/errcodes.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "model/tbl.h"
#include "model/tblop.h"

#include "model_testing.h"

namespace {

// Read by the capture-less seam lambda at each call, so a test can switch the current layer table,
// or remove it, by assigning here.
NamedTbl* layers;

class TblOps : public ::testing::Test {
 protected:
  NamedTbl* fonts = nullptr;
  // A second pointer to the layer table: a test sets layers to null, and TearDown still needs the
  // address to free it.
  NamedTbl* ownLayers = nullptr;
  void SetUp() override {
    ASSERT_EQ(feInitFresh(), 0);
    fonts = tblNew(32, 16);
    layers = ownLayers = tblNew(0, 16);
    tblSeams.curLayerTbl = [] { return layers; };
    // The table's address travels as the operator's data. Operators installed with 0 instead work
    // on the current layer table, so one function serves both kinds.
    auto p = reinterpret_cast<intptr_t>(fonts);
    ASSERT_EQ(feInstallOpDS<tblOpNumber>("tLayerNumber", "PSI<0>#I", 0), 0);
    ASSERT_EQ(feInstallOpDS<tblOpGenName>("tLayerGenName", "PS#S", 0), 0);
    ASSERT_EQ(feInstallOpDS<tblOpNumber>("tFontNumber", "PSI<0>#I", p), 0);
    ASSERT_EQ(feInstallOpDS<tblOpNumToName>("tFontName", "Pi#S", p), 0);
    ASSERT_EQ(feInstallOpDS<tblOpListNames>("tListFonts", "!P", p), 0);
  }
  // The interpreter closes first because its installed operators still carry the address of fonts.
  void TearDown() override {
    feClose();
    objClassClose();
    tblFree(&fonts);
    tblFree(&ownLayers);
    tblSeamsReset();
  }
  // Clearing first means modelOperands() shows what this text left, without operands from an
  // earlier run.
  int run(const char* text) {
    feStackClear(feOperandStack);
    return feExecute(text);
  }
};

TEST_F(TblOps, NumbersNamesAndLists) {
  for (const char* name : {"Solid", "Dash", ".hidden"}) tblAdd(fonts, name, static_cast<int32_t>(strlen(name)));
  // The create flag is the signature's constant 0: scripts only look up.
  EXPECT_EQ(run("(dash) tFontNumber (.HIDDEN) tFontNumber"), 0);
  // Operands are listed bottom first. A dot name is found by lookup although it is left out of
  // name lists.
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(run("(Dot) tFontNumber"), errNotFound);
  EXPECT_EQ(run("1 tFontName"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"(Dash)"}));
  EXPECT_EQ(run("9 tFontName"), errNotFound);
  tblReName(fonts, "Solid", 5, "", 0);
  EXPECT_EQ(run("tListFonts"), 0);
  // The freed entry 0 appears as an empty string, while the trailing place of ".hidden" adds no
  // operand.
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"()", "(Dash)"}));
}

TEST_F(TblOps, ANullTableIsTheCurrentLayerTable) {
  tblAdd(layers, "Base", 4);
  EXPECT_EQ(run("(base) tLayerNumber (Layer^0) tLayerGenName"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"0", "(Layer1)"}));
  // Generating "Layer1" did not create it.
  EXPECT_EQ(layers->count, 1);
  layers = nullptr;
  EXPECT_EQ(run("(Base) tLayerNumber"), errNoTable);
  EXPECT_EQ(run("(L^0) tLayerGenName"), errNoTable);
}

}  // namespace
