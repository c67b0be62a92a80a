// The line-font built-ins as scripts call them, the "linefont" block of the
// compiled image (written, read back at a restart, decoded apart from the
// program, and refused when damaged), and the line-font editor's picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/newbio.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "model/lnfont.h"
#include "model/lnfontop.h"
#include "model/pen.h"
#include "model/tbl.h"
#include "model_testing.h"
#include "tests/golden_update.h"
#include "tests/kit/checker.h"

namespace {

// Drives the line-font operators with script text and checks the operand stack and the font table,
// which nameOf and dashesOf read directly. The LineFontOps fixture starts the interpreter and the
// modules for each test; fresh and restart shut them down and start again, without or with an
// image, so that what aBOut wrote can be compared with what comes back. The block tests skip the
// interpreter and feed damaged bytes to linefontReadBlock. The picture tests look at the bitmap as
// a whole and pixel by pixel.
std::string nameOf(int32_t number) {
  const char* text = nullptr;
  int32_t length = 0;
  if (linefontNumToName(number, &text, &length) != 0) return "?";
  return std::string(text, static_cast<size_t>(length));
}

// A font without a pattern and a number without a font both give an empty vector, so a test that
// must tell them apart also checks the name.
std::vector<float> dashesOf(int32_t number) {
  const LnfontDash* dash = linefontGet(number, nullptr);
  return dash ? std::vector<float>(dash->dashes, dash->dashes + dash->count) : std::vector<float>{};
}

class LineFontOps : public ::testing::Test {
 protected:
  FeExecSeams savedExec{};
  void SetUp() override {
    // The seams are global; the copy lets TearDown put them back for tests that follow.
    savedExec = feExecSeams;
    feExecSeams.imageRead = feBReadPath;
    ASSERT_EQ(feInitFresh(), 0);
    moduleInits();
  }
  void TearDown() override {
    shutDown();
    feExecSeams = savedExec;
  }
  // Runs after the interpreter has started, on a first start as well as on a restart. The tests
  // rely on the same order in both.
  static void moduleInits() {
    feImageInit();
    penInit();
    lnfontPicInit();
    linefontInit();
  }
  // Also the first step of fresh and restart, because SetUp has already started everything once.
  static void shutDown() {
    linefontClose();
    feClose();
    feImageClose();
    objClassClose();
    penReset();
  }
  // A first start, without an image at the path.
  static void fresh(const std::string& image) {
    shutDown();
    ASSERT_EQ(feInitFresh(), 0);
    moduleInits();
    ASSERT_EQ(feImageCheckRegistration(image.c_str()), 0);
  }
  // Starts again from the image, as the program does.
  static void restart(const std::string& image) {
    shutDown();
    ASSERT_EQ(feInit(image.c_str(), static_cast<int32_t>(image.size())), 0);
    feEnterOps = false;  // the image already names every built-in
    moduleInits();
    ASSERT_EQ(feImageCheckRegistration(image.c_str()), 0);
    // The flag is global, so it is set back at once; left false, the next first start would not
    // enter the built-in names.
    feEnterOps = true;
  }
  static int run(const char* text) {
    // Operands left by an earlier script, or by one that failed, would otherwise mix with the
    // results the test reads.
    feStackClear(feOperandStack);
    return feExecute(text);
  }
  static int run(const std::string& text) { return run(text.c_str()); }
  // The reals of the array on top of the operand stack.
  static std::vector<double> topReals() {
    // Gives an empty vector if the top operand is no array, and skips elements that are not
    // numbers, so a wrong type shows up as a shorter list.
    std::vector<double> out;
    const FeObj* top = feStackPeek(feOperandStack, 0);
    if (!top || !feIs(top, FeType::Array)) return out;
    for (int32_t i = 0; i < feArrayLength(top); ++i) {
      FeObj v;
      double d = 0;
      if (feArrayGet(top, i, &v) == 0 && feValNum(&v, &d) == 0) out.push_back(d);
    }
    return out;
  }
};

TEST_F(LineFontOps, TableBuiltInsAnswerForTheLineFonts) {
  EXPECT_EQ(run("aListLineFonts"), 0);
  // The two reserved styles, whose names begin with a dot, are in the table but are not listed.
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"(Solid)", "(Dotted)"}));
  // Lookup ignores case, and the generator replaces ^0 with a number, here giving Dash1.
  EXPECT_EQ(run("(dotted) aLnFontNameToNumber 1 aLnFontNumberToName (Dash^0) aLnfontGenName"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"1", "(Dotted)", "(Dash1)"}));
  EXPECT_EQ(run("(Dashed) aLnFontNameToNumber"), errNotFound);
  EXPECT_EQ(linefontTable()->count, 4);  // scripts only look up
  // This variant answers -1 for an unknown name where aLnFontNameToNumber raises an error; it does
  // find the reserved styles.
  EXPECT_EQ(run("(.reserve2) aLnFontNameToNumber2 (Dashed) aLnFontNameToNumber2"), 0);
  EXPECT_EQ(modelOperands(), (std::vector<std::string>{"3", "-1"}));
  EXPECT_EQ(run("9 aLnFontNumberToName"), errNotFound);

  // Without the table the lookups never fall back on the layers.
  linefontClose();
  EXPECT_EQ(run("aListLineFonts"), 0);
  EXPECT_EQ(modelOperands(), std::vector<std::string>{});
  EXPECT_EQ(run("(Solid) aLnFontNameToNumber"), errNoTable);
  EXPECT_EQ(run("(Solid) aLnFontNameToNumber2"), 0);
  EXPECT_EQ(modelOperands(), std::vector<std::string>{"-1"});
}

TEST_F(LineFontOps, DefiningAndReadingPatterns) {
  // The negative length is stored as 0.125, and a fourth entry of 0 evens out the count.
  ASSERT_EQ(run("0 (Dashed) [0.25 -0.125 1] aDefLineFont (Dashed) aGetLineFont"), 0);
  EXPECT_EQ(topReals(), (std::vector<double>{0.25, 0.125, 1.0, 0.0}));
  EXPECT_EQ(linefontNameToNum("Dashed", 6), 4);
  // Above the device styles a number renames its font; the empty array keeps the pattern.
  ASSERT_EQ(run("4 (Long) [] aDefLineFont (Long) aGetLineFont"), 0);
  EXPECT_EQ(topReals(), (std::vector<double>{0.25, 0.125, 1.0, 0.0}));

  struct Case {
    const char* script;
    int result;
  };
  // Each script must fail with its own error: no pattern, a name lost by the renaming, an unused
  // number, no array, an element that is no number, and 17 lengths where 16 are allowed.
  const Case cases[] = {
      {"(Solid) aGetLineFont", FE_UNDEFINED},  // a device style has no pattern
      {"(Dashed) aGetLineFont", errNotFound},
      {"9 (Nine) [1 1] aDefLineFont", errNotFound},
      {"0 (Bad) 5 aDefLineFont", FE_TYPECHECK},
      {"0 (Bad) [1 (x)] aDefLineFont", FE_TYPECHECK},
      {"0 (Bad) [1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17] aDefLineFont", FE_RANGECHECK},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.script), c.result) << c.script;
  // The failed definitions of Bad must not leave an entry behind; the lookup would find one even
  // without dashes.
  EXPECT_LT(linefontNameToNum("Bad", 3), 0);
  ASSERT_EQ(run("0 (Sixteen) [1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16] aDefLineFont"), 0);
  EXPECT_EQ(dashesOf(linefontNameToNum("Sixteen", 7)).size(), 16u);
}

TEST_F(LineFontOps, PlaceholderFontsAndBlankNames) {
  EXPECT_EQ(run("aLnfontFull"), 0);
  EXPECT_EQ(modelOperands(), std::vector<std::string>{"1"});
  // Dash takes number 4 and the two placeholders 5 and 6. Being full means having no placeholder
  // left, which is why the table answered 1 before these were added.
  ASSERT_EQ(run("0 (Dash) [1 1] aDefLineFont 0 (Free...1) [] aDefLineFont 0 (Free...2) [] aDefLineFont"), 0);
  // The blank name is passed over without using up a placeholder, so Centre takes the first one,
  // number 5.
  EXPECT_EQ(run("aLnfontFull () aMakeNewLnFont (Centre) aMakeNewLnFont"), 0);
  EXPECT_EQ(modelOperands(), std::vector<std::string>{"0"});
  EXPECT_EQ(nameOf(5), "Centre");
  EXPECT_EQ(nameOf(6), "Free...2");
  // A taken name is refused and the placeholder stays one.
  EXPECT_EQ(run("(dash) aMakeNewLnFont"), 0);
  EXPECT_EQ(nameOf(6), "Free...2");

  struct Blank {
    const char* text;
    int32_t blank;
  };
  // Space, tab, newline and return are blank, and so is the empty string. One other character
  // makes the name count, including the bytes 0xA0 and 0x85, which some locales class as spaces.
  const Blank blanks[] = {{"", 1}, {" \t\n\r", 1}, {" a ", 0}, {"a   ", 0}, {"\xA0", 0}, {"\x85 ", 0}};
  for (const Blank& b : blanks) {
    FeObj s;
    // The string is pushed as an object instead of being written into the script, so the scanner
    // cannot alter its control characters.
    ASSERT_EQ(feMakeString(&s, b.text, static_cast<int32_t>(std::strlen(b.text))), 0);
    feStackClear(feOperandStack);
    ASSERT_EQ(fePushFree(&feOperandStack, &s), 0);
    ASSERT_EQ(feExecute("aIsBlankLnFontName"), 0);
    EXPECT_EQ(modelOperands(), std::vector<std::string>{std::to_string(b.blank)}) << '"' << b.text << '"';
  }
}

TEST_F(LineFontOps, BuildingPlaceholdersStopsWhenTheTableIsFullOrARunAddsNone) {
  struct Case {
    const char* procedure;
    int32_t count;
  };
  // Each count includes the four device styles. The procedure with n adds one font in each of four
  // runs and then none, ending at 8; the empty one stops at once. An unknown name after one
  // definition ends the building at 5, yet the operator itself still returns 0.
  const Case cases[] = {
      {"{ 0 (Unused...^0) aLnfontGenName [] aDefLineFont }", kLnfontMax},
      {"{ 0 (Unused...^0) aLnfontGenName [] aDefLineFont 0 (Unused...^0) aLnfontGenName [] aDefLineFont }",
       kLnfontMax},
      {"{ }", 4},
      {"{ n 4 lt { /n n 1 add def 0 (Unused...^0) aLnfontGenName [] aDefLineFont } if }", 8},
      {"{ 0 (Unused...^0) aLnfontGenName [] aDefLineFont nosuchname }", 5},
  };
  for (const Case& c : cases) {
    // Back to the four device styles, so one case's fonts do not count in the next.
    linefontTableInit();
    EXPECT_EQ(run(std::string("/n 0 def /aBuildLnFontNoUse ") + c.procedure + " def aBuildLnFontNoUseAll"), 0);
    EXPECT_EQ(linefontTable()->count, c.count) << c.procedure;
  }
}

// ---- The image block -------------------------------------------------------------

struct ImageDir {
  std::string dir;
  ImageDir() {
    char tmpl[] = "/tmp/kxlinefontXXXXXX";
    // mkdtemp fills in the X characters in place, so tmpl holds the real path on success; an empty
    // dir marks failure.
    dir = mkdtemp(tmpl) ? tmpl : "";
  }
  ~ImageDir() { std::filesystem::remove_all(dir); }
};

TEST_F(LineFontOps, FontsComeBackFromTheImageAfterARestart) {
  ImageDir tmp;
  ASSERT_FALSE(tmp.dir.empty());
  const std::string image = tmp.dir + "/Kestrune.feb";
  ASSERT_EQ(feImageCheckRegistration(image.c_str()), 0);
  // These become fonts 4, 5 and 6. Empty has a name but no pattern, which the image must keep
  // apart from a pattern of zeros.
  ASSERT_EQ(run("0 (Dashed) [0.25 0.125] aDefLineFont 0 (Empty) [] aDefLineFont "
                "0 (Dash dot) [0.5 0.125 0 0.125] aDefLineFont (" + image + ") aBOut"),
            0);

  // The script decodes the image without the program's own reader, so a mistake shared by writer
  // and reader would still show.
  const checker::Run decoded = checker::python({checker::script("model/linefont_block.py"), image});
  KX_EXPECT_CHECKER(decoded);
  EXPECT_EQ(decoded.out, "Dashed: 0.25 0.125\nEmpty:\nDash dot: 0.5 0.125 0 0.125\n");

  restart(image);
  EXPECT_EQ(nameOf(4), "Dashed");
  EXPECT_EQ(dashesOf(4), (std::vector<float>{0.25f, 0.125f}));
  // The block stores lengths but no sum, so the total has to be worked out again on reading: 0.25
  // + 0.125.
  EXPECT_FLOAT_EQ(linefontGet(4, nullptr)->total, 0.375f);
  EXPECT_EQ(nameOf(5), "Empty");
  EXPECT_EQ(linefontGet(5, nullptr), nullptr);
  EXPECT_EQ(dashesOf(6), (std::vector<float>{0.5f, 0.125f, 0, 0.125f}));
  // The restarted program hands the same fonts to its next image.
  EXPECT_EQ(run("(Dash dot) aGetLineFont"), 0);
  EXPECT_EQ(topReals(), (std::vector<double>{0.5, 0.125, 0, 0.125}));
}

TEST_F(LineFontOps, PenWidthsComeBackFromTheImageUnlessTheBlockIsAnotherSize) {
  const double widths[kPenCount] = {0.001, 0.003, 0.007, 0.011, 0.013, 0.017, 0.019, 0.1};
  const double defaults[kPenCount] = {0.002, 0.005, 0.01, 0.016, 0.02, 0.032, 0.04, 0.05};
  // One byte less than eight doubles take, so the reader must turn the block down and keep the
  // default widths.
  static const uint8_t shortBlock[63] = {};
  struct Case {
    const char* what;
    bool damage;
    const double* expected;
  };
  for (const Case& c : {Case{"kept", false, widths}, Case{"63 bytes", true, defaults}}) {
    ImageDir tmp;
    const std::string image = tmp.dir + "/Kestrune.feb";
    fresh(image);
    penWidthsSwap(kPenCount, widths, nullptr);
    // Replaces the block before aBOut writes the image, so the damage reaches the restart through
    // the file.
    if (c.damage) feBSetBlock("penwidth", shortBlock, sizeof shortBlock);
    ASSERT_EQ(run("(" + image + ") aBOut"), 0) << c.what;
    restart(image);
    for (int32_t i = 0; i < kPenCount; ++i) EXPECT_EQ(PenWidth(i), c.expected[i]) << c.what << " pen " << i;
    // Both lists rise, so the largest width is the last one. It has to follow the widths whether
    // they were read or left at the defaults.
    EXPECT_EQ(penMaxWidth(), c.expected[kPenCount - 1]) << c.what;
  }
}

// A block as the writer makes it, for damaging.
std::vector<uint8_t> sampleBlock() {
  // Starting from the device styles alone makes the block hold exactly the two fonts below,
  // whatever ran before. The second call removes them again, so the caller begins without them.
  linefontTableInit();
  const double a[] = {0.25, 0.125}, b[] = {1, 0.5, 0.25, 0.5};
  linefontDefine(0, "Ab", 2, 2, a);
  linefontDefine(0, "Cde", 3, 4, b);
  std::vector<uint8_t> block = linefontBlock();
  linefontTableInit();
  return block;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  // Writes the low byte first, the order of the block's numbers, whatever the byte order of the
  // machine.
  for (int k = 0; k < 4; ++k) b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
}

TEST(LineFontBlock, ADamagedBlockDefinesNothing) {
  // The head is four 32-bit numbers: font count, name offset, dash offset and total size. Pairs of
  // name length and dash count follow from byte 16, then the dashes as doubles, the names and a
  // closing star. Two pairs take 16 bytes and six dashes 48.
  const std::vector<uint8_t> good = sampleBlock();
  // k 2; names at 16 + 16 + 48 = 80; dashes at 32; total 80 + 5 + 1.
  ASSERT_EQ(good.size(), 86u);
  struct Damage {
    const char* what;
    void (*apply)(std::vector<uint8_t>& b);
  };
  const Damage damages[] = {
      {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
      {"shorter than a head", [](std::vector<uint8_t>& b) { b.resize(15); }},
      {"negative count", [](std::vector<uint8_t>& b) { put32(b, 0, 0xFFFFFFFFu); }},
      {"more fonts than numbers", [](std::vector<uint8_t>& b) { put32(b, 0, 125); }},
      {"count beyond the pairs", [](std::vector<uint8_t>& b) { put32(b, 0, 3); }},
      {"pairs past the end",
       [](std::vector<uint8_t>& b) {
         // The dash offset is moved to 96 to agree with ten pairs, so the head is consistent in
         // that respect while the pairs run past the 86 bytes.
         put32(b, 0, 10);
         put32(b, 8, 16 + 8 * 10);
       }},
      {"name offset moved", [](std::vector<uint8_t>& b) { put32(b, 4, 79); }},
      {"dash offset moved", [](std::vector<uint8_t>& b) { put32(b, 8, 40); }},
      {"total larger", [](std::vector<uint8_t>& b) { put32(b, 12, 87); }},
      {"negative name length", [](std::vector<uint8_t>& b) { put32(b, 16, 0xFFFFFFFEu); }},
      {"name runs over", [](std::vector<uint8_t>& b) { put32(b, 24, 4); }},
      {"huge dash count", [](std::vector<uint8_t>& b) { put32(b, 20, 0x7FFFFFFFu); }},
      {"negative dash count", [](std::vector<uint8_t>& b) { put32(b, 28, 0x80000000u); }},
      {"no closing star", [](std::vector<uint8_t>& b) { b.back() = '#'; }},
  };
  for (const Damage& d : damages) {
    std::vector<uint8_t> block = good;
    d.apply(block);
    linefontTableInit();
    EXPECT_FALSE(linefontReadBlock(block)) << d.what;
    // The count matters as much as the result: damage in the second font must not leave the first
    // one defined, so the whole block has to be checked before anything is added.
    EXPECT_EQ(linefontTable()->count, 4) << d.what;
  }
  linefontTableInit();
  // The undamaged block is accepted by the same call, which shows that the refusals above came
  // from the damage.
  ASSERT_TRUE(linefontReadBlock(good));
  EXPECT_EQ(nameOf(4), "Ab");
  EXPECT_EQ(dashesOf(5), (std::vector<float>{1, 0.5f, 0.25f, 0.5f}));
  // This test has no fixture to close the table for it.
  linefontClose();
}

// ---- The editor's picture --------------------------------------------------------

constexpr int32_t kPicWidth = 120, kPicHeight = 48, kPicRowBytes = (kPicWidth + 7) / 8;

TEST_F(LineFontOps, EditorPictureRefusesWhatDoesNotFit) {
  struct Case {
    const char* script;
    int result;
  };
  // Twelve lengths pass and thirteen do not. The buffer needs height times the row bytes: 64 by 8
  // takes 64, so 63 is refused. Size is checked before type: the name is too short for 8 by 16 but
  // passes for 8 by 1 and then fails as no string. A selection of 99 and a scale of 1e300 are
  // accepted.
  const Case cases[] = {
      {"12 6 null [1 1 1 1 1 1 1 1 1 1 1 1 1] 1.0 8 8 64 string aLnEditPic", FE_LENGTHCHECK},
      {"12 6 null [1 1] 1.0 8 32768 100 string aLnEditPic", FE_UNDEFINED},
      {"12 6 null [1 1] 1.0 262144 1 100 string aLnEditPic", FE_UNDEFINED},
      {"12 6 null [1 1] 1.0 -16 1 100 string aLnEditPic", FE_UNDEFINED},
      {"12 6 null [1 1] 1.0 64 8 63 string aLnEditPic", FE_LENGTHCHECK},
      {"12 6 null 5 1.0 8 8 64 string aLnEditPic", FE_LENGTHCHECK},
      {"12 6 null [1 (a)] 1.0 8 8 64 string aLnEditPic", FE_TYPECHECK},
      {"12 6 (x) [1 1] 1.0 8 8 64 string aLnEditPic", FE_TYPECHECK},
      {"12 6 null [1 1] 1.0 8 16 /aLnEditPic aLnEditPic", FE_LENGTHCHECK},
      {"12 6 null [1 1] 1.0 8 1 /aLnEditPic aLnEditPic", FE_TYPECHECK},  // a name is no buffer
      {"12 6 null [1 1 1 1 1 1 1 1 1 1 1 1] -1.0 8 8 64 string aLnEditPic", 0},
      {"12 6 99 [1 1] 1e300 8 8 64 string aLnEditPic", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.script), c.result) << c.script;
}

// Raw PBM packs eight pixels to a byte, leftmost in the high bit, with rows filled up to whole
// bytes. The picture buffer has the same layout, so a header is enough: 15 bytes by 48 rows, 720
// in all.
std::string pbmOf(const std::string& bits) {
  return "P4\n" + std::to_string(kPicWidth) + " " + std::to_string(kPicHeight) + "\n" + bits;
}

TEST_F(LineFontOps, EditorPictureMatchesTheReviewedBitmap) {
  // Dash 1 selected; dash 2 given negative and the scale too: both count by size.
  ASSERT_EQ(run("/buf " + std::to_string(kPicRowBytes * kPicHeight) +
                " string def 12 6 1 [0.25 0.125 -0.5 0.125] -100.0 " + std::to_string(kPicWidth) + " " +
                std::to_string(kPicHeight) + " buf aLnEditPic buf"),
            0);
  // The script ends by pushing buf again, which leaves the filled string on top.
  const FeObj* top = feStackPeek(feOperandStack, 0);
  ASSERT_TRUE(top && feIs(top, FeType::String));
  const uint8_t* bytes;
  int32_t length;
  feValString(top, &bytes, &length);
  const std::string pbm = pbmOf(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)));

  ImageDir tmp;
  const std::string written = tmp.dir + "/pic.pbm";
  std::ofstream(written, std::ios::binary) << pbm;
  // An outside tool reads the header, so the file is known to be a real PBM before its bits are
  // compared.
  const checker::Run pnmfile = checker::run({"pnmfile", written});
  KX_EXPECT_CHECKER(pnmfile) << pnmfile.out;
  const std::string& described = pnmfile.out;
  EXPECT_NE(described.find("PBM raw, 120 by 48"), std::string::npos) << described;

  const std::string path = std::string(KX_SOURCE_DIR) + "/tests/golden/lnedit_pic.pbm";
  std::ifstream in(path, std::ios::binary);
  std::stringstream want;
  want << in.rdbuf();
  // In update mode a difference rewrites the golden file and still fails the test, so a run that
  // changed the file does not count as a pass.
  if (golden_update::on() && want.str() != pbm) {
    std::ofstream(path, std::ios::binary) << pbm;
    FAIL() << golden_update::rewrote(path);
  }
  ASSERT_TRUE(in) << path;
  EXPECT_EQ(pbm, want.str());
}

// The picture's geometry, by pixel: the handles fall from the top towards
// the bar, the drawn dashes fill the bar, and the ticks reach down to it.
TEST(LineFontPicture, HandlesBarAndTicksSitWhereTheDashesEnd) {
  // Starts with each bit set, so the pixels expected to be 0 show that the picture clears its
  // background.
  std::vector<uint8_t> bits(kPicRowBytes * kPicHeight, 0xFF);
  const double dashes[] = {0.25, 0.125, 0.5, 0.125};
  lnfontEditPic(12, 6, 1, dashes, 100, kPicWidth, kPicHeight, bits.data());
  // Picks the byte by row and x / 8, then counts from the high bit: x = 12 is byte 1, shifted
  // right by 3.
  auto at = [&](int x, int y) { return (bits[static_cast<size_t>(y * kPicRowBytes + x / 8)] >> (7 - x % 8)) & 1; };
  // The first argument, 12, is the bar's height, so the bar starts at row 36. At scale 100 the
  // dashes end at 25, 37.5, 87.5 and 100.
  const int bar = kPicHeight - 12;
  EXPECT_EQ(at(0, 0), 1);
  // Upright strokes are two columns wide: the outer frame reaches the last
  // column but leaves the last row.
  EXPECT_EQ(at(kPicWidth - 1, 5), 1);
  EXPECT_EQ(at(5, kPicHeight - 1), 0);
  EXPECT_EQ(at(12, bar + 5), 1);       // inside drawn dash 0 (0 to 25)
  EXPECT_EQ(at(31, bar + 5), 0);       // inside the gap (25 to 37.5)
  EXPECT_EQ(at(60, bar + 5), 1);       // inside dash 2 (38 to 88)
  EXPECT_EQ(at(25, 10), 1);            // the tick at the end of dash 0
  EXPECT_EQ(at(20, 10), 0);
  // Dash 1's handle (selected) is filled; dash 0's is an open square.
  const int y1 = static_cast<int>(3 + bar / 4.5 + 0.5);
  // y1 is 3 + 8 + 0.5 cut to 11, so this is pixel (40, 14), just right of where dash 1 ends.
  EXPECT_EQ(at(40, y1 + 3), 1);
  EXPECT_EQ(at(28, 6), 0);
  EXPECT_EQ(at(25, 6), 1);
}

}  // namespace
