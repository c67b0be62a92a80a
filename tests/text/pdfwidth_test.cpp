// The glyph-width store: tables made on first use, numbered in list order,
// widths truncated, codes by their low byte, and the store emptied at the end.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "text/pdfwidth.h"

namespace {

// Checks the store of glyph-width tables through its free functions. The tables live in one list
// outside the fixture, so TearDown empties it after each test; the counts, the numbers from 0 and
// the lookups that expect no table all rely on that clean start.
class PdfWidthStore : public ::testing::Test {
 protected:
  void TearDown() override { pdfWidthsFreeAll(); }
};

TEST_F(PdfWidthStore, SettingAWidthMakesTheMissingTable) {
  EXPECT_EQ(pdfWidthsFind("Plotter"), nullptr);
  const struct {
    int32_t code;
    double width;
    int32_t slot, stored;
  } rows[] = {
      {65, 12.9, 65, 12},  {66, -3.7, 66, -3}, {0x141, 5, 0x41, 5},   {-1, 7, 255, 7},
      {32, NAN, 32, 0},    {33, 1e20, 33, std::numeric_limits<int32_t>::max()},
  };
  // The six rows go into one table, so the count afterwards is 1. Code 0x141 lands in slot 0x41,
  // NAN is stored as 0, 1e20 stops at the largest int32_t, and the untouched slot 64 reads 0.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.code);
    pdfWidthSet("Plotter", r.code, r.width);
    const PdfWidths* t = pdfWidthsFind("Plotter");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->widths[r.slot], r.stored);
  }
  EXPECT_EQ(pdfWidthsCount(), 1);
  EXPECT_EQ(pdfWidthsFind("Plotter")->widths[64], 0);
}

TEST_F(PdfWidthStore, TablesAreNumberedInListOrderAndKeepTheirAddress) {
  int32_t widths[256];
  for (int i = 0; i < 256; ++i) widths[i] = i * 3;
  PdfWidths* first = pdfWidthsNew(widths, "Liberation Sans");
  widths[10] = -1;  // the table holds its own copy
  pdfWidthSet("Plotter", 1, 2);
  for (int k = 0; k < 40; ++k) pdfWidthsNew(nullptr, ("F" + std::to_string(k)).c_str());
  EXPECT_EQ(pdfWidthsFind("Liberation Sans"), first);
  EXPECT_EQ(first->widths[10], 30);
  EXPECT_EQ(first->number, 0);
  EXPECT_EQ(pdfWidthsFind("Plotter")->number, 1);
  // Liberation Sans is 0 and Plotter 1, so F0 is 2 and F39 is 41, the last.
  EXPECT_EQ(pdfWidthsAt(41)->name, "F39");
  EXPECT_EQ(pdfWidthsAt(41)->number, 41);
  EXPECT_EQ(pdfWidthsAt(42), nullptr);
  EXPECT_EQ(pdfWidthsFind("liberation sans"), nullptr) << "names are exact";
  pdfWidthsFreeAll();
  EXPECT_EQ(pdfWidthsCount(), 0);
  EXPECT_EQ(pdfWidthsFind("Plotter"), nullptr);
}

}  // namespace
