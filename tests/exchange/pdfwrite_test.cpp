/*
 * Writes small PDF files through the writer's calls and checks the bytes, object numbers and free
 * entries read back from them, in some tests with qpdf as an outside judge. A file runs pdfOpen,
 * then layers, then pdfBeginContent, drawing and pdfEndContent, and last pdfFinish, whose result
 * tells whether the target was replaced. The writer, the width table and the font numbers are
 * shared by the whole process, so the fixture clears them around each test. Expected object
 * numbers follow from the counts of fonts and layers, so one more font in a test shifts the
 * numbers after it.
 */
#include "exchange/pdfwrite.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/exchange/pdf_files.h"
#include "tests/kit/checker.h"
#include "tests/pdf_check.h"
#include "base/sysbase.h"
#include "text/pdfwidth.h"

namespace {

using pdf_files::object;
using pdf_files::slurp;
using pdf_files::spit;
using pdf_files::structure;
using pdf_files::Structure;

// Files in `folder` whose names begin with `prefix`.
int filesStarting(const std::string& folder, const std::string& prefix) {
  int n = 0;
  // A folder that cannot be opened counts as 0, the same as one without a match.
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d)) n += std::string(e->d_name).rfind(prefix, 0) == 0;
    closedir(d);
  }
  return n;
}

// Needs a path with a slash in it: without one, rfind gives npos and the whole string comes back
// as the folder.
std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The scratch content files of the program's temporary folder.
int scratchFiles() {
  char path[kUiPathMax];
  // Only the folder of the returned name is used; the files in it are then counted by prefix.
  uiTmpPath("PDFTemp", path);
  return filesStarting(folderOf(path), "PDFTemp");
}

// Gives each test an empty font table, its own target path and its own data folder, and puts the
// environment back afterwards.
class PdfWrite : public ::testing::Test {
 protected:
  // A data folder of the test's own, so the scratch files counted are ours.
  void SetUp() override {
    pdfWidthsFreeAll();
    pdfNumberFonts();
    path = checker::scratch("out.pdf");
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied because setenv below may invalidate the pointer getenv returned. hadData is kept
    // apart since an empty string cannot tell a variable set to nothing from one not set.
    oldData = old ? old : "";
    hadData = old != nullptr;
    const std::string data = checker::scratch("data");
    ::mkdir(data.c_str(), 0700);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  }
  void TearDown() override {
    // A failed ASSERT leaves the test body at once, perhaps with a file still open; dropping it
    // here keeps it out of the next test.
    pdfAbandon();
    pdfWidthsFreeAll();
    pdfNumberFonts();
    if (hadData) ::setenv("XDG_DATA_HOME", oldData.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
  }
  std::string path, oldData;
  bool hadData = false;
};

TEST_F(PdfWrite, MinimalFileNumbersItsObjectsFromTheCounts) {
  ASSERT_EQ(pdfOpen(path.c_str()), 1);
  pdfBeginContent(595.0, 842.0);
  EXPECT_EQ(scratchFiles(), 1);
  pdfMoveTo(1, 2);
  pdfLineTo(3, 4);
  pdfStroke();
  ASSERT_EQ(pdfEndContent(), 0);
  ASSERT_EQ(pdfFinish(), 0);
  EXPECT_EQ(scratchFiles(), 0);
  const std::string file = slurp(path);
  const Structure s = structure(path);
  ASSERT_TRUE(s.sound) << s.why;
  // The size counts entry 0 too, so 10 means objects 1 to 9. With no font used, the two encodings
  // take 3 and 4 and the rest follow directly.
  EXPECT_EQ(s.size, 10);
  EXPECT_TRUE(s.free.empty());
  EXPECT_EQ(s.objects.at(1), 9);
  // The first two lines, round joins and round caps, come from pdfBeginContent and not from a
  // drawing call.
  EXPECT_EQ(s.streams.at(1), "1 j\n1 J\n1.000000 2.000000 m\n3.000000 4.000000 l\nS\n");
  EXPECT_NE(object(file, s, 3).find("/afii10023"), std::string::npos);
  EXPECT_NE(object(file, s, 4).find("/BaseEncoding/WinAnsiEncoding"), std::string::npos);
  EXPECT_EQ(object(file, s, 5), "5 0 obj\n<</CreatorInfo<</Subtype/Artwork>>>> \nendobj\n");
  EXPECT_NE(object(file, s, 6).find("/Type/Catalog"), std::string::npos);
  EXPECT_NE(object(file, s, 7).find("/Type/Outlines"), std::string::npos);
  EXPECT_NE(object(file, s, 8).find("/Kids [\n9 0 R\n]\n/Count 1"), std::string::npos);
  EXPECT_NE(object(file, s, 9).find("/Font << >>"), std::string::npos);
  EXPECT_NE(object(file, s, 9).find("/MediaBox [0 0 595.000000 842.000000]"), std::string::npos);
  std::string qpdf;
  EXPECT_TRUE(pdf_check::qpdfCheck(path, &qpdf)) << qpdf;
  EXPECT_EQ(qpdf.find("WARNING"), std::string::npos) << qpdf;
  auto info = pdf_check::info(path);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->pages, 1);
  EXPECT_EQ(info->width, 595.0);
}

// Outside the test because the table's lambdas must capture nothing to convert to plain function
// pointers.
const double kDashes[] = {3, 1.5};

// Each operator's bytes in the inflated content, numbers as "%f" in the C
// locale; an operator with a number that is not finite is left out.
TEST_F(PdfWrite, ContentOperatorsWriteTheirBytes) {
  const double inf = INFINITY, nan = NAN;
  struct Case {
    void (*draw)();
    const char* text;
  };
  // Colour parts are divided by 65536, so 65535 gives 0.999985 and 32768 gives 0.5. pdfClipRect
  // takes two corners and writes a size, 15 - 10 = 5 by 40 - 20 = 20, after a "q" of its own.
  // pdfTransform takes cosine, sine and origin. Text positions have three decimals, so 1.23456
  // becomes 1.235.
  const Case cases[] = {
      {[] { pdfMoveTo(-0.5, 1e7); }, "-0.500000 10000000.000000 m\n"},
      {[] { pdfCurveTo(1, 2, 3, 4, 5, 6); }, "1.000000 2.000000 3.000000 4.000000 5.000000 6.000000 c\n"},
      {[] { pdfFillStroke(); }, "B\n"},
      {[] { pdfSave(); }, "q\n"},
      {[] { pdfRestore(); }, "Q\n"},
      {[] { pdfClipRect(10, 20, 15, 40); }, "q\n10.000000 20.000000 5.000000 20.000000 re W n\n"},
      {[] { pdfLineWidth(0.25); }, "0.250000 w\n"},
      {[] { pdfSolidLine(); }, "[] 0 d\n"},
      {[] { pdfDash(kDashes, 2, 0.5); }, "[3.000000 1.500000 ] 0.500000 d\n"},
      {[] { pdfColor(65535, 0, 32768); }, "0.999985 0.000000 0.500000 RG\n0.999985 0.000000 0.500000 rg\n"},
      {[] { pdfFillColor(0, 16384, 0); }, "0.000000 0.250000 0.000000 rg\n"},
      {[] { pdfTransform(0, 1, 7, 8); }, "0.000000 1.000000 -1.000000 0.000000 7.000000 8.000000 cm\n"},
      {[] { pdfLayerBegin(12); }, "/OC /MC12 BDC \n"},
      {[] { pdfLayerEnd(); }, "EMC\n"},
      {[] { pdfShowText(1.23456, -2, "a(b)\\c", 6); }, "BT\n/F1 20.000000 Tf\n1.235 -2.000 Td\n(a\\(b\\)\\\\c) Tj\nET\n"},
  };
  ASSERT_EQ(pdfOpen(path.c_str()), 1);
  pdfBeginContent(100, 100);
  std::string expected = "1 j\n1 J\n";
  for (const Case& c : cases) {
    c.draw();
    expected += c.text;
  }
  // Nothing is added to the expected text from here on, so even a partly written operator fails
  // the comparison.
  pdfMoveTo(inf, 0);
  pdfLineTo(0, nan);
  pdfLineWidth(-inf);
  // The first dash is finite, so a writer that checked each number only while writing it would
  // leave half an array behind.
  const double bad[] = {1, nan};
  pdfDash(bad, 2, 0);
  pdfTransform(1, 0, nan, 0);
  ASSERT_EQ(pdfEndContent(), 0);
  ASSERT_EQ(pdfFinish(), 0);
  const Structure s = structure(path);
  ASSERT_TRUE(s.sound) << s.why;
  EXPECT_EQ(s.streams.at(1), expected);
}

// Variant numbers stay fixed whether used or not; an unused variant's two
// numbers are free entries that nothing references.
TEST_F(PdfWrite, UnusedVariantsAreFreeAndUnnamed) {
  ASSERT_EQ(pdfOpen(path.c_str()), 1);
  // Encoding 2 picks the second encoding object, 12 here, the one based on WinAnsi.
  pdfSetEncoding(2);
  pdfBeginContent(200, 100);
  pdfSelectFont("Liberation Sans", 12, false, false);
  pdfShowText(10, 10, "Hi", 2);
  // Italic alone is variant 3, after regular 0, bold 1 and bold italic 2. Its font object is 4 + 2
  // * 3 = 10 and its resource name /F4; the skipped variants 1 and 2 leave 5 to 8 free.
  pdfSelectFont("Liberation Sans", 12, false, true);
  pdfShowText(10, 30, "Hi", 2);
  ASSERT_EQ(pdfEndContent(), 0);
  ASSERT_EQ(pdfFinish(), 0);
  const std::string file = slurp(path);
  const Structure s = structure(path);
  ASSERT_TRUE(s.sound) << s.why;
  // B = 3; variants 0..3 at 3..10; encodings 11, 12; creator 13; catalog 14.
  EXPECT_EQ(s.free, (std::vector<int>{5, 6, 7, 8}));
  EXPECT_EQ(s.size, 18);
  const std::string page = object(file, s, 17);
  EXPECT_NE(page.find("/Font << /F1 4 0 R\n/F4 10 0 R\n>>"), std::string::npos) << page;
  EXPECT_NE(object(file, s, 10).find("/BaseFont/LiberationSans-Italic\n"), std::string::npos);
  EXPECT_NE(object(file, s, 4).find("/Encoding 12 0 R\n"), std::string::npos);
  std::string qpdf;
  EXPECT_TRUE(pdf_check::qpdfCheck(path, &qpdf)) << qpdf;
  EXPECT_EQ(qpdf.find("WARNING"), std::string::npos) << qpdf;
}

TEST_F(PdfWrite, WidthsOfThePlotterTableAreScaled) {
  pdfWidthSet("Plotter", 'A', 40.9);
  pdfWidthSet("Sys Font", 'A', 555);
  // 0x100 + 'B' must land on 'B', which is why 321 is expected there below.
  pdfWidthSet("Sys Font", 0x100 + 'B', 321);  // low 8 bits
  ASSERT_EQ(pdfOpen(path.c_str()), 1);
  pdfBeginContent(100, 100);
  pdfSelectFont("Plotter", 10, true, false);
  pdfShowText(0, 0, "A", 1);
  pdfSelectFont("Sys Font", 10, true, true);
  pdfShowText(0, 0, "A", 1);
  // Numbers start at 1, leaving 0 for an unknown name. Font n's variants start at 4 * (n - 1), so
  // Sys Font bold italic is 4 + 2 = 6 and its object 4 + 2 * 6 = 16.
  EXPECT_EQ(pdfFontNumber("Plotter"), 1);
  EXPECT_EQ(pdfFontNumber("Sys Font"), 2);
  EXPECT_EQ(pdfFontNumber("none"), 0);
  ASSERT_EQ(pdfEndContent(), 0);
  ASSERT_EQ(pdfFinish(), 0);
  const std::string file = slurp(path);
  const Structure s = structure(path);
  ASSERT_TRUE(s.sound) << s.why;
  // B = 3: Plotter bold is variant 1 (font 6), Sys Font bold italic variant 6 (font 16).
  auto widths = [&](int n) {
    const std::string f = object(file, s, n);
    const size_t at = f.find("/Widths [") + 9;
    std::istringstream in(f.substr(at, f.find(']', at) - at));
    std::vector<int> v;
    for (int x; in >> x;) v.push_back(x);
    return v;
  };
  const std::vector<int> plotter = widths(6), sys = widths(16);
  // One width for each code from 31 to 255, 225 in all, so 'A' (65) sits at index 34.
  ASSERT_EQ(plotter.size(), 225u);
  ASSERT_EQ(sys.size(), 225u);
  // Only Plotter's width is rescaled, 40.9 to 714; Sys Font's 555 comes out unchanged.
  EXPECT_EQ(plotter['A' - 31], 714);
  EXPECT_EQ(plotter['B' - 31], 0);
  EXPECT_EQ(sys['A' - 31], 555);
  EXPECT_EQ(sys['B' - 31], 321);
  EXPECT_EQ(sys['C' - 31], 0);
  // Plotter is written under another face's name, while Sys Font keeps its own without the space.
  EXPECT_NE(object(file, s, 6).find("/BaseFont/ArialNarrow-Bold\n"), std::string::npos);
  EXPECT_NE(object(file, s, 16).find("/BaseFont/SysFont-BoldItalic\n"), std::string::npos);
  // No encoding was set in this test, so a choice carried over from an earlier one would show
  // here.
  EXPECT_NE(object(file, s, 16).find("/Encoding /MacRomanEncoding\n"), std::string::npos);
}

TEST_F(PdfWrite, LiteralStringsAndNamesAreEscaped) {
  ASSERT_EQ(pdfOpen(path.c_str()), 1);
  pdfAddLayer("Wall (new)", 1, true);
  pdfAddLayer("a\\b", 2, false);
  pdfBeginContent(100, 100);
  pdfSelectFont("Odd/Name (x)#", 10, false, false);
  pdfShowText(0, 0, "x", 1);
  ASSERT_EQ(pdfEndContent(), 0);
  ASSERT_EQ(pdfFinish(), 0);
  const std::string file = slurp(path);
  EXPECT_NE(file.find("/Name(Wall \\(new\\))/Type/OCG"), std::string::npos);
  EXPECT_NE(file.find("/Name(a\\\\b)/Type/OCG"), std::string::npos);
  // Names escape differently from strings: the space is dropped, and slash, parentheses and #
  // become # with two hex digits.
  EXPECT_NE(file.find("/BaseFont/Odd#2FName#28x#29#23\n"), std::string::npos);
  std::string qpdf;
  EXPECT_TRUE(pdf_check::qpdfCheck(path, &qpdf)) << qpdf;
  EXPECT_EQ(qpdf.find("WARNING"), std::string::npos) << qpdf;
}

TEST_F(PdfWrite, EachFileHasOnlyItsOwnLayers) {
  const std::string second = checker::scratch("second.pdf");
  ASSERT_EQ(pdfOpen(path.c_str()), 1);
  pdfAddLayer("First", 1, true);
  pdfBeginContent(100, 100);
  ASSERT_EQ(pdfEndContent(), 0);
  ASSERT_EQ(pdfFinish(), 0);
  ASSERT_EQ(pdfOpen(second.c_str()), 1);
  pdfAddLayer("Second", 2, false);
  pdfBeginContent(100, 100);
  ASSERT_EQ(pdfEndContent(), 0);
  ASSERT_EQ(pdfFinish(), 0);
  const std::string a = slurp(path), b = slurp(second);
  EXPECT_NE(a.find("(First)"), std::string::npos);
  EXPECT_EQ(a.find("(Second)"), std::string::npos);
  EXPECT_NE(b.find("(Second)"), std::string::npos);
  EXPECT_EQ(b.find("(First)"), std::string::npos);
  // A layer added with false is listed under OFF but still in Order and OCGs. A layer left from
  // the first file would add a second reference to these lists.
  EXPECT_NE(b.find("/ON[] \n/OFF[5 0 R ] \n/Order [5 0 R ] >> \n/OCGs [5 0 R ] >>"), std::string::npos);
  EXPECT_TRUE(structure(second).sound);
}

// A failed export leaves the old file; no sibling is left behind.
TEST_F(PdfWrite, FailuresLeaveTheOldFile) {
  spit(path, "old");
  struct Case {
    const char* what;
    void (*run)();
  };
  const Case cases[] = {
      {"no page", [] {}},
      {"page left open", [] { pdfBeginContent(10, 10); }},
      {"page of no size", [] {
         // The bad size is reported when the page ends, and pdfFinish must then fail as well.
         pdfBeginContent(NAN, 10);
         EXPECT_EQ(pdfEndContent(), -1);
       }},
      {"embedding after a page", [] {
         pdfBeginContent(10, 10);
         pdfEndContent();
         EXPECT_EQ(pdfEmbedFile("/nonexistent", "n", "n", "2020"), -1);
         pdfBeginContent(10, 10);
       }},
  };
  for (const Case& c : cases) {
    // Reopening the same path on each round also shows that a failed pdfFinish leaves the writer
    // ready for another file.
    ASSERT_EQ(pdfOpen(path.c_str()), 1) << c.what;
    c.run();
    EXPECT_EQ(pdfFinish(), -1) << c.what;
    EXPECT_EQ(slurp(path), "old") << c.what;
    EXPECT_EQ(filesStarting(folderOf(path), path.substr(path.rfind('/') + 1) + ".kxpdf-"), 0) << c.what;
  }
  // The scratch content goes away on failure too, even for the page that was never ended.
  EXPECT_EQ(scratchFiles(), 0);
  // With its folder missing, the file already fails to open, so the embedding after it runs with
  // no file open and must be refused.
  EXPECT_EQ(pdfOpen((checker::scratch("missing") + "/dir/x.pdf").c_str()), -1);
  EXPECT_EQ(pdfEmbedFile("/nonexistent", "n", "n", "2020"), -1);
}

}  // namespace
