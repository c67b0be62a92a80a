// The C forms plug-ins call where the program's own function has another
// shape: the layer table with or without a document, and the default style
// as the drawing state.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "model/gobject.h"
#include "tests/model/layer_testing.h"

namespace {

using namespace layer_testing;

class CForms : public LayerModel {};

TEST_F(CForms, LayerTableIsTheDocumentsElseOneStandardTableForTheRun) {
  EXPECT_EQ(dxLayerTbl(), doc.table);
  doc.present = false;
  NamedTbl* standIn = dxLayerTbl();
  ASSERT_NE(standIn, nullptr);
  EXPECT_NE(standIn, doc.table);
  EXPECT_EQ(dxLayerTbl(), standIn);  // made once
  int32_t number = -1;
  EXPECT_EQ(tblName2Num(standIn, "Construction", 12, 0, &number), 0);
  EXPECT_EQ(number, 2);
  doc.present = true;
  EXPECT_EQ(dxLayerTbl(), doc.table);  // a document's table again; the stand-in is freed at close
}

std::vector<std::array<int32_t, 2>> applied;  // {what, value}: 0 colour, 1 line font, 2 pen

TEST_F(CForms, DefaultStyleSetsTheDefaultObjectsColourLineFontAndPen) {
  applied.clear();
  viewSeams.gxColorRaw = [](int32_t c) { applied.push_back({0, c}); };
  objSeams.linefontSelect = [](int32_t f) { applied.push_back({1, f}); };
  objSeams.penSelect = [](uint8_t s) { applied.push_back({2, s}); };
  defaultStyle();  // no document: nothing
  EXPECT_TRUE(applied.empty());
  doc.defaultObject = &makeLine(world.gobject, std::array<double, 3>{}.data(), std::array<double, 3>{}.data(), 0)->g;
  doc.defaultObject->color = 6;
  doc.defaultObject->style = 2 * 32 + 7;
  defaultStyle();
  EXPECT_EQ(applied, (std::vector<std::array<int32_t, 2>>{{0, 6}, {1, 7}, {2, 2 * 32 + 7}}));
}

}  // namespace
