// The PDF export's page mapping and emitters, drawn into the writer's pages
// and read back inflated; the names and dates of its attachments.
#include "exchange/pdfobj.h"

#include <gtest/gtest.h>

#include <string>

#include "exchange/pdfexport.h"
#include "exchange/pdfwrite.h"
#include "tests/exchange/pdf_files.h"
#include "tests/kit/checker.h"
#include "text/pdfwidth.h"

namespace {

const PdfPageCell kCell{100, 50, 300, 250, 400, 100};
const PdfRgb kBlack{0, 0, 0};

class PdfObj : public ::testing::Test {
 protected:
  void SetUp() override {
    pdfWidthsFreeAll();
    pdfNumberFonts();
    pdfObjLayersReset();
    path = checker::scratch("obj.pdf");
  }
  void TearDown() override {
    pdfAbandon();
    pdfObjLayersReset();
  }
  // The content of the one page `draw` makes, after the line join and cap.
  template <class F>
  std::string page(F draw, bool inverted = false) {
    EXPECT_EQ(pdfOpen(path.c_str()), 1);
    pdfObjPageBegin(kCell, inverted, 2);
    draw();
    EXPECT_EQ(pdfObjPageEnd(), 0);
    EXPECT_EQ(pdfFinish(), 0);
    const pdf_files::Structure s = pdf_files::structure(path);
    EXPECT_TRUE(s.sound) << s.why;
    const std::string content = s.streams.count(1) ? s.streams.at(1) : "";
    return content.rfind("1 j\n1 J\n", 0) == 0 ? content.substr(8) : content;
  }
  std::string path;
};

// The cell's corners go to the page's, y turned upwards, and lengths scale by
// W over the cell's width and H over its height.
TEST_F(PdfObj, ScreenPointsMapOntoTheCell) {
  struct Case {
    double sx, sy, x, y;
  } const cases[] = {
      {100, 250, 0, 0}, {300, 50, 400, 100}, {150, 200, 100, 25}, {50, 300, -100, -25}, {100.5, 249.5, 1, 0.25},
  };
  ASSERT_EQ(pdfOpen(path.c_str()), 1);
  pdfObjPageBegin(kCell, false, 2);
  for (const Case& c : cases) {
    double out[2];
    pdfScreenToPage(c.sx, c.sy, out);
    EXPECT_NEAR(out[0], c.x, 1e-9) << c.sx;
    EXPECT_NEAR(out[1], c.y, 1e-9) << c.sy;
  }
}

// A stroke: colour, width, dash, path; line font 0 solid, 1 dotted.
TEST_F(PdfObj, StrokesCarryColourWidthAndDash) {
  const double a[2] = {1, 2}, b[2] = {3, 4};
  EXPECT_EQ(page([&] {
              pdfStrokeLine(a, b, {65535, 0, 0}, 0, 0.72, -1);
              pdfStrokeLine(b, a, kBlack, 1, 0, -1);
            }),
            "0.999985 0.000000 0.000000 RG\n0.999985 0.000000 0.000000 rg\n0.720000 w\n[] 0 d\n"
            "1.000000 2.000000 m\n3.000000 4.000000 l\nS\n"
            "0.000000 0.000000 0.000000 RG\n0.000000 0.000000 0.000000 rg\n0.000000 w\n"
            "[0.500000 2.000000 ] 0.000000 d\n3.000000 4.000000 m\n1.000000 2.000000 l\nS\n");
}

// Consecutive objects of one layer share its marked content; a layer without
// a group is drawn unmarked; the page's end closes what is open.
TEST_F(PdfObj, LayersAreMarkedOncePerRun) {
  pdfObjLayerKnown(3);
  pdfObjLayerKnown(5);
  const double a[2] = {0, 0}, b[2] = {1, 1};
  std::string marks;
  const std::string content = page([&] {
    for (int32_t layer : {3, 3, 5, 7, 3}) pdfStrokeLine(a, b, kBlack, 0, 0, layer);
  });
  for (size_t at = 0; at < content.size(); at = content.find('\n', at) + 1) {
    const std::string line = content.substr(at, content.find('\n', at) - at);
    if (line.find("BDC") != std::string::npos || line == "EMC" || line == "S") marks += line + ";";
  }
  EXPECT_EQ(marks, "/OC /MC3 BDC ;S;S;EMC;/OC /MC5 BDC ;S;EMC;S;/OC /MC3 BDC ;S;EMC;");
}

// A polygon is filled and stroked in its colour, its width set before the
// path begins (no state may change inside one).
TEST_F(PdfObj, PolygonsAreFilledAndStroked) {
  const double pts[3][2] = {{0, 0}, {10, 0}, {5, 8}};
  EXPECT_EQ(page([&] { pdfPolygon(pts, 3, kBlack, -1); }),
            "0.000000 0.000000 0.000000 RG\n0.000000 0.000000 0.000000 rg\n0.000000 w\n"
            "0.000000 0.000000 m\n10.000000 0.000000 l\n5.000000 8.000000 l\nB\n");
}

// An inverted background: one black rectangle past the page's edges first.
TEST_F(PdfObj, InvertedPagesStartBlack) {
  EXPECT_EQ(page([] {}, true),
            "0.000000 0.000000 0.000000 RG\n0.000000 0.000000 0.000000 rg\n0.000000 0.000000 0.000000 rg\n"
            "-1.000000 -1.000000 m\n-1.000000 101.000000 l\n401.000000 101.000000 l\n401.000000 -1.000000 l\nB\n");
}

TEST(PdfExportNames, DateTextIsFourteenUtcDigits) {
  struct Case {
    int64_t seconds;
    const char* text;
  } const cases[] = {
      {0, "19700101000000"}, {951868799, "20000229235959"}, {1893456000, "20300101000000"}, {1000000001, "20010909014641"},
  };
  for (const Case& c : cases) EXPECT_EQ(pdfDateText(c.seconds), c.text) << c.seconds;
}

TEST(PdfExportNames, FileNamesAreBehindTheLastSeparator) {
  struct Case {
    const char* path;
    const char* name;
  } const cases[] = {
      {"/home/a/plan.kx6", "plan.kx6"}, {"C:\\Users\\a\\plan.kx6", "plan.kx6"}, {"plan.kx6", "plan.kx6"},
      {"/a\\b/c\\d.txt", "d.txt"},      {"/a/b/", ""},                         {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pdfFileName(c.path), c.name) << c.path;
}

}  // namespace
