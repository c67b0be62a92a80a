// The PDF export's text: text objects drawn through the text module into a
// page, read back by poppler (pdftotext, pdffonts) as searchable words at
// the places and widths the program measured and drew.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "exchange/pdfobj.h"
#include "exchange/pdfwrite.h"
#include "tests/exchange/pdf_content.h"
#include "tests/exchange/pdf_files.h"
#include "tests/kit/checker.h"
#include "tests/text/box_scene.h"
#include "tests/text/fnt_bytes.h"
#include "tests/text/tx_device_testing.h"
#include "text/fntmeasure.h"
#include "text/fntsel.h"
#include "text/font.h"
#include "text/pdfwidth.h"

namespace {

// Device pixels are points; device y runs down from the page's top.
const PdfPageCell kCell{0, 0, tx_testing::kDeviceW, tx_testing::kDeviceH, tx_testing::kDeviceW,
                        tx_testing::kDeviceH};

struct Word {
  double xMin, yMin, xMax, yMax;
  std::string text;
};

std::string unescape(std::string s) {
  const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""},
                                                          {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1)) s.replace(at, std::strlen(from), to);
  return s;
}

// pdftotext -bbox's words of the first page.
std::vector<Word> words(const std::string& pdf) {
  const checker::Run r = checker::run({"pdftotext", "-bbox", pdf, "-"});
  EXPECT_TRUE(r.exitedZero()) << r.err;
  std::vector<Word> out;
  const std::regex word(R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re");
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), word), end; it != end; ++it)
    out.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]),
                   unescape((*it)[5])});
  return out;
}

class PdfText : public tx_testing::TextOnDevice {
 protected:
  void SetUp() override {
    TextOnDevice::SetUp();
    if (checker::located("pdftotext").empty() || checker::located("pdffonts").empty())
      KX_TOOL_MISSING("pdftotext and pdffonts (poppler-utils)");
    pdfWidthsFreeAll();
    pdfNumberFonts();
    pdfObjLayersReset();
    path = checker::scratch("text.pdf");
  }
  void TearDown() override {
    pdfAbandon();
    pdfWidthsFreeAll();
    TextOnDevice::TearDown();
  }
  void releaseHeld() override {
    for (Style* s : held) styleUnref(s);
    held.clear();
  }
  // One line of the face at `size` inches, its top-left at (x, y) inches,
  // turned by `degrees`.
  TextObj* line(const std::string& chars, const char* face, double size, double x, double y, double degrees = 0) {
    TextObj* t = text();
    style = box_scene::font(held, face, size);
    TextRun run{style, 0};
    txCreatePara(t, nullptr, nullptr, chars.data(), static_cast<int32_t>(chars.size()), &run, 1);
    t->width = kTxNoWrap;
    const double turn = degrees * std::numbers::pi / 180, c = std::cos(turn), s = std::sin(turn);
    t->matrix[0] = c, t->matrix[4] = s;
    t->matrix[1] = -s, t->matrix[5] = c;
    t->matrix[3] = x, t->matrix[7] = y;
    return t;
  }
  // The page of the texts, written at `encoding`.
  std::string page(const std::vector<TextObj*>& texts, int32_t encoding = 2) {
    return pdf_content::onePage(path, kCell, encoding, [&] {
      for (TextObj* t : texts) pdfEmitObject(&t->g, nullptr);
    });
  }
  // The baseline points of the "cm" lines, in order.
  static std::vector<std::vector<double>> placements(const std::string& content) {
    std::vector<std::vector<double>> out;
    const std::regex cm(R"(([-\d.]+) ([-\d.]+) ([-\d.]+) ([-\d.]+) ([-\d.]+) ([-\d.]+) cm)");
    for (std::sregex_iterator it(content.begin(), content.end(), cm), end; it != end; ++it) {
      std::vector<double> v;
      for (int i = 1; i <= 6; ++i) v.push_back(std::stod((*it)[i]));
      out.push_back(v);
    }
    return out;
  }
  // The sizes of the "Tf" lines, in order.
  static std::vector<double> sizes(const std::string& content) {
    std::vector<double> out;
    const std::regex tf(R"(/F\d+ ([-\d.]+) Tf)");
    for (std::sregex_iterator it(content.begin(), content.end(), tf), end; it != end; ++it)
      out.push_back(std::stod((*it)[1]));
    return out;
  }
  double pixels(const std::string& chars) {
    double box[4];
    fntMeasureString(nullptr, chars.data(), static_cast<int32_t>(chars.size()), style, box);
    return box[2] * tx_testing::kDeviceDpi;
  }

  std::vector<Style*> held;
  Style* style = nullptr;
  std::string path;
};

// Poppler hangs a word's box from its baseline by the ascent and descent it
// takes for Arial (the standard sans face's 718 and 207 thousandths of the
// size): the baseline lies that share of the box's height below its top.
double baselineOf(const Word& w) { return w.yMin + (w.yMax - w.yMin) * 718 / 925; }

// The words come back as written (parentheses and backslash escaped in the
// file), each starting where the program placed it and as wide as it
// measured it, on the baseline its own drawing shows.
TEST_F(PdfText, WordsComeBackAtTheirPlacesWithTheMeasuredWidths) {
  const std::string chars = "Caf\xE9 3,5 mm (a) b\\c";
  TextObj* t = line(chars, "Arial", 0.25, 0.5, -0.5);
  const std::string content = page({t});
  for (const char* written : {"(Caf\xE9) Tj", "(\\(a\\)) Tj", "(b\\\\c) Tj"})
    EXPECT_NE(content.find(written), std::string::npos) << written << " in " << content;
  const std::vector<Word> got = words(path);
  std::vector<std::string> texts;
  for (const Word& w : got) texts.push_back(w.text);
  ASSERT_EQ(texts, (std::vector<std::string>{"Café", "3,5", "mm", "(a)", "b\\c"}));
  // The baseline: where the ink of "mm" ends in the program's own drawing.
  objSend(&t->g, objmDraw);
  const uint32_t bg = mem->at(0, 0);
  int bottom = -1;
  for (int y = 0; y < tx_testing::kDeviceH; ++y)
    for (int x = static_cast<int>(got[2].xMin) + 1; x < static_cast<int>(got[2].xMax) - 1; ++x)
      if (mem->at(x, y) != bg) bottom = y;
  ASSERT_GT(bottom, 0);
  // Each word from the line's start, as the text module measures them, on
  // that baseline (the foot of the last row of ink pixels).
  const double x0 = 20 + 0.5 * tx_testing::kDeviceDpi;
  size_t from = 0;
  for (const Word& w : got) {
    std::string raw = w.text == "Café" ? "Caf\xE9" : w.text;
    const size_t at = chars.find(raw, from);
    ASSERT_NE(at, std::string::npos) << w.text;
    from = at + raw.size();
    EXPECT_NEAR(w.xMin, x0 + pixels(chars.substr(0, at)), 0.5) << w.text;
    EXPECT_NEAR(w.xMax - w.xMin, pixels(raw), 0.5) << w.text;
    EXPECT_NEAR(baselineOf(w), bottom + 1, 0.5) << w.text;
  }

  const checker::Run fonts = checker::run({"pdffonts", path});
  ASSERT_TRUE(fonts.exitedZero()) << fonts.err;
  EXPECT_TRUE(std::regex_search(fonts.out, std::regex(R"(\nArial +TrueType +\S+ +no +no +no )"))) << fonts.out;
}

// A turned text turns about its corner: its baseline is the upright one's
// turned, in the upright's size, and it is as long. Poppler gives turned
// text a box per run of characters, upright: from the first character's
// origin to the last one's end across, and from the highest baseline less
// the ascent to the lowest plus the descent down (the standard sans face's
// 718 and 207 thousandths of the size), so the first character sits on its
// box's bottom less the descent. Each turned character is placed on a whole
// pixel, which may move it half a pixel either way.
TEST_F(PdfText, TurnedTextTurnsAboutItsCorner) {
  const std::string chars = "Turned words";
  const std::vector<double> uprightSizes = sizes(page({line(chars, "Arial", 0.2, 1, -1)}));
  const std::vector<Word> flat = words(path);
  ASSERT_EQ(flat.size(), 2u);
  ASSERT_FALSE(uprightSizes.empty());
  const double em = uprightSizes[0];
  TextObj* turned = line(chars, "Arial", 0.2, 1, -1, 30);
  const std::string content = page({turned});
  const std::vector<double> turnedSizes = sizes(content);
  EXPECT_EQ(turnedSizes, std::vector<double>(turnedSizes.size(), em));
  const std::vector<std::vector<double>> cm = placements(content);
  ASSERT_FALSE(cm.empty());
  EXPECT_NEAR(cm[0][0], std::cos(std::numbers::pi / 6), 1e-5);
  EXPECT_NEAR(cm[0][1], std::sin(std::numbers::pi / 6), 1e-5);
  std::vector<Word> pieces = words(path);
  ASSERT_FALSE(pieces.empty());
  std::string read;
  for (const Word& w : pieces) read += w.text;
  std::erase(read, ' ');
  EXPECT_EQ(read.size(), chars.size() - 1) << read;
  // The corner (device y down), the upright baseline's start from it, and
  // that start turned a twelfth of a turn the positive way on the page (up
  // on the page is up the device).
  const double ox = 20 + 96, oy = 20 + 96;
  const double dx = flat[0].xMin - ox, dy = baselineOf(flat[0]) - oy;
  const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
  const double sx = ox + c * dx + s * dy, sy = oy - s * dx + c * dy;
  const double descent = em * 207 / 1000;
  const Word* first = &pieces[0];
  const Word* last = &pieces[0];
  for (const Word& w : pieces) {
    if (w.xMin < first->xMin) first = &w;
    if (w.xMax > last->xMax) last = &w;
  }
  EXPECT_NEAR(first->xMin, sx, 0.5);
  EXPECT_NEAR(first->yMax - descent, sy, 0.5);
  // The last run starts on the same baseline, within its own half pixel
  // each way and the upright baseline's rounding.
  EXPECT_NEAR(last->yMax - descent, sy - s / c * (last->xMin - sx), 0.5 * (1 + s / c) + 0.5 / c);
  // As long as upright, and as the text module measures it but for the
  // rounding of the font's height to whole pixels.
  const double along = (last->xMax - sx) / c;
  EXPECT_NEAR(along, flat[1].xMax - flat[0].xMin, 1.0);
  EXPECT_NEAR(along, pixels(chars), 1.0 + pixels(chars) * 0.5 / fntSys.pixelHeight);
  // In drawing order the words read as written.
  const checker::Run r = checker::run({"pdftotext", "-raw", path, "-"});
  EXPECT_NE(r.out.find(chars), std::string::npos) << r.out;
}

// Under the Cyrillic code page the letters read as Cyrillic, and 0xB3 and
// 0xD8 stay the letters they are there; under the Western one they become
// plus-minus and the slashed o.
TEST_F(PdfText, TheCodePageChoosesTheLetters) {
  const std::string cyrillic = "\xCF\xF0\xE8\xE2\xE5\xF2 \xB3\xD8";  // "Привет іШ"
  std::string content = page({line(cyrillic, "Arial", 0.25, 0.5, -0.5)}, 1);
  checker::Run r = checker::run({"pdftotext", path, "-"});
  EXPECT_NE(r.out.find("Привет"), std::string::npos) << r.out;
  EXPECT_NE(content.find(" \xB3\xD8) Tj"), std::string::npos) << content;
  content = page({line("10\xB3" "2 \xD8", "Arial", 0.25, 0.5, -0.5)}, 2);
  EXPECT_NE(content.find("(10\xB1" "2 \xAF) Tj"), std::string::npos) << content;
  r = checker::run({"pdftotext", path, "-"});
  EXPECT_NE(r.out.find("10±2 ø"), std::string::npos) << r.out;
}

// A string longer than 2048 bytes is cut there; escaping doubles what is
// kept without losing any of it.
TEST_F(PdfText, LongStringsAreCutAt2048BytesAndKeptWholeWhenEscaped) {
  LOGFONTA lf{};
  lf.lfHeight = -20;
  std::strcpy(lf.lfFaceName, "Arial");
  HFONT font = CreateFontIndirectA(&lf);
  ASSERT_TRUE(font);
  HGDIOBJ old = SelectObject(mem->dc, font);
  const std::string parens(3000, ')');
  const std::vector<int32_t> advances(parens.size(), 7);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(mem->dc, &tm));
  const double em = tm.tmHeight - tm.tmExternalLeading - tm.tmInternalLeading;
  const std::string content = pdf_content::onePage(path, kCell, 2, [&] {
    pdfTextOut(mem->dc, 10, 10, parens.data(), static_cast<int32_t>(parens.size()), advances.data(), 0);
  });
  SelectObject(mem->dc, old);
  DeleteObject(font);
  std::string escaped;
  for (int i = 0; i < 2048; ++i) escaped += "\\)";
  EXPECT_NE(content.find("(" + escaped + ") Tj"), std::string::npos);
  // The width of ")" is its advance per thousand of the em height.
  const PdfWidths* widths = pdfWidthsFind("Arial");
  ASSERT_NE(widths, nullptr);
  EXPECT_EQ(widths->widths[')'], static_cast<int32_t>(7 * 1000 / em));
}

// A text in a vector font reaches the page, while the export substitutes,
// as text in the system face standing in for it; without the substitution
// it is strokes on the screen and nothing on the page.
TEST_F(PdfText, VectorTextComesOutInItsSystemSubstitute) {
  std::vector<fnt_bytes::Glyph> glyphs;
  for (char c : std::string("0123456789A /")) glyphs.push_back({static_cast<uint8_t>(c), 10, {0x22, 0, 0, 10, 20}});
  // The catalogue names a font after its file.
  const std::string dir = checker::scratch("fonts");
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/romans.FNT";
  std::ofstream(file, std::ios::binary) << fnt_bytes::fntBytes(20, 6, glyphs);
  ASSERT_EQ(fntVFontInit(file.data(), static_cast<int32_t>(file.size())), 0);
  TextObj* t = line("10 A", "romans", 0.25, 0.5, -0.5);
  fntSubstVector(1);
  const std::string content = page({t});
  fntSubstVector(0);
  EXPECT_NE(content.find("(10 A) Tj"), std::string::npos) << content;
  const checker::Run fonts = checker::run({"pdffonts", path});
  EXPECT_NE(fonts.out.find(kFntSubstFace), std::string::npos) << fonts.out;
  EXPECT_EQ(page({t}).find("Tj"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
