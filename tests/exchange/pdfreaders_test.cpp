// The writer's files as outside readers see them: qpdf, poppler's tools and
// Ghostscript, none of them ours.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/pdfwrite.h"
#include "tests/exchange/pdf_files.h"
#include "tests/kit/checker.h"
#include "tests/pdf_check.h"
#include "text/pdfwidth.h"

namespace {

using pdf_files::slurp;

// One missing tool is enough to answer false, since the tests between them call on the whole set.
bool toolsPresent() {
  for (const char* tool : {"qpdf", "pdfinfo", "pdfdetach", "pdftotext", "pdftoppm", "gs"})
    if (checker::located(tool).empty()) return false;
  return true;
}

// qpdf --check passes and says nothing is wrong.
void expectClean(const std::string& pdf) {
  std::string out;
  EXPECT_TRUE(pdf_check::qpdfCheck(pdf, &out)) << out;
  // A file can pass the check and still draw warnings, so the text is searched as well as the
  // result.
  EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
  const checker::Run info = checker::run({"pdfinfo", pdf});
  EXPECT_TRUE(info.exitedZero()) << info.err;
  // pdfinfo can report a syntax error on stderr, carry on with what it could read and still exit
  // with zero, so the exit code alone proves little.
  EXPECT_EQ(info.err.find("Syntax Error"), std::string::npos) << info.err;
  const pdf_files::Structure s = pdf_files::structure(pdf);
  EXPECT_TRUE(s.sound) << s.why;
}

// The gray level at (x, y) points from the bottom left of a 72 dpi rendering
// in PGM (`gray` 0 black .. 255 white).
int grayAt(const std::string& pgm, int x, int y) {
  // Header fields, skipping "#" comments, then one byte of white space.
  size_t at = 0;
  // Captures `at` by reference, so each call goes on where the last one stopped and leaves `at` on
  // the white space behind the token.
  auto field = [&]() {
    for (;;) {
      while (at < pgm.size() && std::isspace(static_cast<unsigned char>(pgm[at]))) ++at;
      // Stops on the comment's newline, which the next turn skips as white space; the loop
      // therefore copes with several comments in a row.
      if (at < pgm.size() && pgm[at] == '#') at = pgm.find('\n', at);
      else break;
    }
    const size_t from = at;
    while (at < pgm.size() && !std::isspace(static_cast<unsigned char>(pgm[at]))) ++at;
    return pgm.substr(from, at - from);
  };
  const std::string magic = field();
  // The two declarators are evaluated in order, so the width is read before the height, as PGM
  // stores them.
  const int w = std::atoi(field().c_str()), h = std::atoi(field().c_str());
  // The maximum value is read only to move `at` past it.
  field();
  // Rows are stored from the top, so y from the bottom becomes row h - 1 - y, and the 1 steps over
  // the single white space behind the header. For a 200 x 100 page the point (100, 25) is in row
  // 74, at byte 74 * 200 + 100 = 14900 of the pixels.
  const size_t pixel = at + 1 + static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) + static_cast<size_t>(x);
  // -1 lies outside the gray range and stands for data that is no binary PGM or a point behind its
  // end.
  if (magic != "P5" || pixel >= pgm.size()) return -1;
  return static_cast<unsigned char>(pgm[pixel]);
}

// The width tables and the writer are global state, so each test starts and ends with the tables
// freed and the fonts numbered anew. A failed ASSERT leaves a test early, possibly with a file
// still open, which is why TearDown abandons it.
class PdfReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!toolsPresent()) KX_TOOL_MISSING("qpdf, poppler-utils and ghostscript");
    pdfWidthsFreeAll();
    pdfNumberFonts();
  }
  void TearDown() override {
    pdfAbandon();
    pdfWidthsFreeAll();
    pdfNumberFonts();
  }
};

// Two pages, three width tables, a shown and a hidden layer, two attachments.
TEST_F(PdfReaders, FullFileReadsBack) {
  const std::string pdf = checker::scratch("full.pdf");
  const std::string a = checker::scratch("a.bin"), b = checker::scratch("b.txt");
  std::string bytesA;
  // The largest product, 69999 * 7919, still fits an int. The cast keeps the low eight bits: i = 1
  // gives 7919 >> 3 = 989, stored as 221. The attachment is thus binary, zero bytes included, and
  // longer than 64 KiB.
  for (int i = 0; i < 70000; ++i) bytesA += static_cast<char>((i * 7919) >> 3);
  std::ofstream(a, std::ios::binary) << bytesA;
  std::ofstream(b, std::ios::binary) << "plain (text) \\ here\n";
  for (int c = 32; c < 256; ++c) pdfWidthSet("Plotter", c, 30);
  // Only "xx" is shown in the two Liberation fonts, so one width is enough for each.
  pdfWidthSet("Liberation Sans", 'x', 500);
  pdfWidthSet("Liberation Serif", 'x', 500);

  ASSERT_EQ(pdfOpen(pdf.c_str()), 1);
  // The name expected from pdfdetach below is the third argument, "first.bin", not the second; the
  // order of these calls matches its numbers 1 and 2.
  ASSERT_EQ(pdfEmbedFile(a.c_str(), "first", "first.bin", "20260102030405"), 0);
  ASSERT_EQ(pdfEmbedFile(b.c_str(), "second (2)", "second.txt", "20260102030405"), 0);
  // The number given here is the one pdfLayerBegin takes to mark content as belonging to the
  // layer.
  pdfAddLayer("Shown", 1, true);
  pdfAddLayer("Hidden", 2, false);
  pdfSetEncoding(2);
  for (int page = 0; page < 2; ++page) {
    // Widths of 200 and 300 make the pages distinguishable in pdfinfo's sizes.
    pdfBeginContent(200 + 100 * page, 100);
    // Six points wide, the stroke at y = 25 covers 22 to 28, so a sample at its middle is well
    // clear of the blended edges. The texts at y = 50 stay away from both sampled points.
    pdfLineWidth(6);
    pdfLayerBegin(1);
    pdfMoveTo(20, 25);
    pdfLineTo(180, 25);
    pdfStroke();
    pdfLayerEnd();
    pdfLayerBegin(2);
    pdfMoveTo(20, 75);
    pdfLineTo(180, 75);
    pdfStroke();
    pdfLayerEnd();
    pdfSelectFont(page ? "Liberation Serif" : "Liberation Sans", 10, page == 1, false);
    pdfShowText(20, 50, "xx", 2);
    pdfSelectFont("Plotter", 10, false, false);
    pdfShowText(100, 50, "Plot", 4);
    ASSERT_EQ(pdfEndContent(), 0);
  }
  ASSERT_EQ(pdfFinish(), 0);
  expectClean(pdf);

  // With a page range pdfinfo prints a size line for each page, not just one for the first.
  const checker::Run info = checker::run({"pdfinfo", "-f", "1", "-l", "2", pdf});
  EXPECT_NE(info.out.find("Pages:           2"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Page    1 size:  200 x 100 pts"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Page    2 size:  300 x 100 pts"), std::string::npos) << info.out;

  const checker::Run list = checker::run({"pdfdetach", "-list", pdf});
  EXPECT_NE(list.out.find("2 embedded files"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("1: first.bin"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("2: second.txt"), std::string::npos) << list.out;
  for (int i : {1, 2}) {
    const std::string saved = checker::scratch("saved" + std::to_string(i));
    const checker::Run r = checker::run({"pdfdetach", "-save", std::to_string(i), "-o", saved, pdf});
    EXPECT_TRUE(r.exitedZero()) << r.err;
    EXPECT_EQ(slurp(saved), slurp(i == 1 ? a : b)) << i;
  }

  // The hidden group only in /OFF, both in /Order and /OCGs.
  const char* query =
      "import json,sys\n"
      "d=json.load(open(sys.argv[1]))['qpdf'][1]\n"
      "cat=next(v['value'] for v in d.values() if isinstance(v,dict) and isinstance(v.get('value'),dict) and v['value'].get('/Type')=='/Catalog')\n"
      "oc=cat['/OCProperties']\n"
      "name=lambda r: d['obj:'+r]['value']['/Name']\n"
      "print(*(k+'='+','.join(sorted(name(r) for r in oc['/D'][k] if True)) for k in ['/ON','/OFF','/Order']),"
      "'/OCGs='+','.join(sorted(name(r) for r in oc['/OCGs'])))\n";
  const std::string json = checker::scratch("qpdf.json");
  const checker::Run j = checker::run({"qpdf", "--json=2", pdf, json});
  ASSERT_TRUE(j.exitedZero()) << j.err;
  // The query sorts the names, so the order of the groups in the file doesn't matter; "u:" is
  // qpdf's JSON prefix for text strings.
  const checker::Run q = checker::run({checker::kPython, "-c", query, json});
  EXPECT_EQ(q.out, "/ON=u:Shown /OFF=u:Hidden /Order=u:Hidden,u:Shown /OCGs=u:Hidden,u:Shown\n") << q.err;

  // The hidden layer's stroke is absent, the shown layer's present.
  const std::string ppm = checker::scratch("page");
  // At 72 dpi a pixel is a point, as grayAt needs, and -singlefile keeps the page number out of
  // the output's name.
  const checker::Run p = checker::run({"pdftoppm", "-gray", "-r", "72", "-f", "1", "-l", "1", "-singlefile", pdf, ppm});
  ASSERT_TRUE(p.exitedZero()) << p.err;
  const std::string poppler = slurp(ppm + ".pgm");
  EXPECT_LT(grayAt(poppler, 100, 25), 64);
  EXPECT_EQ(grayAt(poppler, 100, 75), 255);
  const std::string gsOut = checker::scratch("gs.pgm");
  const checker::Run g = checker::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pgmraw", "-r72",
                                       "-dFirstPage=1", "-dLastPage=1", "-o", gsOut, pdf});
  ASSERT_TRUE(g.exitedZero()) << g.err;
  EXPECT_EQ((g.out + g.err).find("free object"), std::string::npos) << g.out << g.err;
  // Matches both "Error" and "error"; Ghostscript may repair a file and still exit with zero.
  EXPECT_EQ((g.out + g.err).find("rror"), std::string::npos) << g.out << g.err;
  const std::string ghost = slurp(gsOut);
  EXPECT_LT(grayAt(ghost, 100, 25), 64);
  EXPECT_EQ(grayAt(ghost, 100, 75), 255);
}

// Text in each encoding reads back as the characters meant, with poppler
// and with Ghostscript.
TEST_F(PdfReaders, EncodingsGiveTheirCharacters) {
  struct Case {
    int32_t selector;
    std::string bytes, utf8;
  };
  // Selector 2 must turn byte E9 into é and 80 into €, selector 1 byte CF into П and A8 into Ё.
  const Case cases[] = {
      {2, "Caf\xE9 \xE0 \xE8 \xF1 \xC4\xD6\xDC\xDF \x80\xB1\xB0", "Café à è ñ ÄÖÜß €±°"},
      {1, "\xCF\xF0\xE8\xE2\xE5\xF2, \xA8\xB8", "Привет, Ёё"},
  };
  for (int c = 32; c < 256; ++c) pdfWidthSet("Liberation Sans", c, 600);
  for (const Case& c : cases) {
    const std::string pdf = checker::scratch("text" + std::to_string(c.selector) + ".pdf");
    ASSERT_EQ(pdfOpen(pdf.c_str()), 1);
    pdfSetEncoding(c.selector);
    pdfBeginContent(400, 100);
    pdfSelectFont("Liberation Sans", 12, false, false);
    pdfShowText(20, 50, c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    ASSERT_EQ(pdfEndContent(), 0);
    ASSERT_EQ(pdfFinish(), 0);
    expectClean(pdf);
    const checker::Run t = checker::run({"pdftotext", "-enc", "UTF-8", pdf, "-"});
    EXPECT_NE(t.out.find(c.utf8), std::string::npos) << c.selector << ": " << t.out << t.err;
    // Ghostscript takes the standard encoding as the base where none is named.
    const checker::Run g = checker::run({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite", "-o", "-", pdf});
    EXPECT_NE(g.out.find(c.utf8), std::string::npos) << c.selector << ": " << g.out << g.err;
  }
}

// Names, attachment names and layer names with every byte 1..255.
TEST_F(PdfReaders, EveryByteInNamesAndStrings) {
  // Starts at 1 because a zero byte would end the C strings made from it. The bytes include
  // parentheses, backslash, "#", "/" and line ends, which have a meaning in PDF syntax.
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  const std::string pdf = checker::scratch("bytes.pdf"), file = checker::scratch("att");
  std::ofstream(file) << "x";
  ASSERT_EQ(pdfOpen(pdf.c_str()), 1);
  // The date gets the same bytes; the test asks only that the file stays well formed, not that the
  // names read back.
  ASSERT_EQ(pdfEmbedFile(file.c_str(), all.c_str(), all.c_str(), all.c_str()), 0);
  pdfAddLayer(all.c_str(), 1, true);
  pdfBeginContent(100, 100);
  pdfSelectFont(all.c_str(), 10, true, true);
  pdfShowText(0, 0, all.data(), static_cast<int32_t>(all.size()));
  ASSERT_EQ(pdfEndContent(), 0);
  ASSERT_EQ(pdfFinish(), 0);
  expectClean(pdf);
}

// Far past the old fixed limits of 100 pages and 24 width tables.
TEST_F(PdfReaders, ManyPagesAndTables) {
  const std::string pdf = checker::scratch("many.pdf");
  ASSERT_EQ(pdfOpen(pdf.c_str()), 1);
  for (int p = 0; p < 200; ++p) {
    pdfBeginContent(100, 100);
    const std::string font = "Font " + std::to_string(p % 30);
    // The flags change every 30 and every 60 pages, so each name meets all four combinations
    // within 120 pages: page 95 is "Font 5" with both set.
    pdfSelectFont(font.c_str(), 10, (p / 30) % 2 == 1, (p / 60) % 2 == 1);
    pdfShowText(10, 10, "x", 1);
    pdfMoveTo(0, 0);
    pdfLineTo(p, 100);
    pdfStroke();
    ASSERT_EQ(pdfEndContent(), 0);
  }
  ASSERT_EQ(pdfFinish(), 0);
  // Thirty, not 120: the flags add no tables, and SetUp left none from earlier tests.
  EXPECT_EQ(pdfWidthsCount(), 30);
  expectClean(pdf);
  auto info = pdf_check::info(pdf);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->pages, 200);
}

}  // namespace
