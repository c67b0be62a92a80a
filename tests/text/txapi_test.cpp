// The text programming interface over texts of the class: attribute lists
// applied and read back, fitting and placing at the anchor, box texts cut
// into paragraphs, the style messages with the run splitting of a
// character attribute, the paragraph properties, natural width and
// centring, and the selection tools' text seams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "classes/ptmark.h"
#include "fe/class.h"
#include "fe/string.h"
#include "model/ctm.h"
#include "model/group.h"
#include "platform/src/gdi_entry.h"
#include "tests/gx/gx_testing.h"
#include "tests/text/font_testing.h"
#include "tests/text/tx_device_testing.h"
#include "text/fntmeasure.h"
#include "text/fntsel.h"
#include "text/font.h"
#include "text/txapi.h"
#include "text/txline.h"
#include "text/txstyle.h"
#include "tools/polysel.h"
#include "tools/ptsel.h"
#include "ui/plugin.h"
#include "tests/text/text_plugin/kx_text_plugin.h"
#include "tests/text/txapi_scene.h"
#include "tests/golden_update.h"
#include "platform/src/png.h"
#include <filesystem>
#include "view/vwframe.h"
#include "view/wplane.h"

namespace {

using txapi_scene::kDpi;
using txapi_scene::kH;
using txapi_scene::kW;
constexpr const double* kOut = txapi_scene::kPlacementOut;

// Ownership runs on two lists: keep() puts a text on texts, while a group that holds a text goes
// on groups. A text belongs on one of them, since being on both would free it twice.
class TextApi : public tx_testing::TextOnDevice {
 protected:
  // Freeing a group drops its reference to the text inside, which for the box text made into a
  // group is the last one.
  void releaseHeld() override {
    for (Group* g : groups) grpFree(g);
  }
  // The text is freed with the world.
  TextObj* keep(GObj* obj) {
    // Takes the object as textMake returns it and hands back the record behind it, so a test can
    // create, register and inspect in one expression.
    texts.push_back(obj);
    return txOf(obj);
  }
  static std::vector<TextPara*> parasOf(const TextObj* t) {
    std::vector<TextPara*> out;
    // Paragraphs form a ring, so the walk ends on coming back to firstPara rather than at null.
    // The do-while lets the first one through before that test, and a text with no paragraphs
    // gives an empty vector.
    if (TextPara* p = t->firstPara) do {
        out.push_back(p);
        p = p->next;
      } while (p != t->firstPara);
    return out;
  }
  static std::vector<std::string> charsOfAll(const TextObj* t) {
    std::vector<std::string> out;
    for (TextPara* p : parasOf(t)) out.push_back(charsOf(p));
    return out;
  }
  // One-line extent of the first paragraph: least x, least y, greatest x, greatest y.
  static void extent(TextObj* t, double box[4]) {
    const TextPara* p = t->firstPara;
    // The whole paragraph is measured in the style of its first run, so the result holds for a
    // paragraph of a single run. A null text pointer is replaced by an empty string.
    fntMeasureString(t, p->text ? p->text : "", p->length, p->runs.items[0].charStyle, box);
  }
  // Text point (x, y) of the box mapped to world.
  static std::vector<double> world(const TextObj* t, double x, double y) {
    // The matrix is stored by rows with the translation in elements 3, 7 and 11. The text's x, y
    // and z axes are therefore its columns, and z is left out because text points lie in the plane
    // z = 0.
    const double* m = t->matrix;
    return {m[0] * x + m[1] * y + m[3], m[4] * x + m[5] * y + m[7], m[8] * x + m[9] * y + m[11]};
  }
  TextObj* arial(const char* chars, int32_t justification, const double anchor[3]) {
    // Variable arguments are not converted to the type the reader expects, so the length is cast
    // to int32_t and the size is written as a double. A size_t or an integer literal there would
    // be read wrongly.
    return keep(textMake(kTxAttrText, chars, static_cast<int32_t>(std::strlen(chars)), kTxAttrFontName, "Arial", 5,
                         kTxAttrSize, 0.25, kTxAttrJustify, justification, kTxAttrAnchor, anchor, kTxAttrEnd));
  }

  std::vector<Group*> groups;
};

// txSetAttrList over a list written in line.
int32_t setList(TextObj* text, ...) {
  va_list ap;
  va_start(ap, text);
  // The first code is taken off the list here because txSetAttrList wants it as a separate
  // argument. The list goes by address, so reading carries on with the value that follows that
  // code.
  const int32_t rc = txSetAttrList(text, va_arg(ap, int32_t), &ap);
  va_end(ap);
  return rc;
}

void expectNear3(const std::vector<double>& a, const double* b, const char* what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-9) << what << " [" << i << "]";
}

// ---- textMake, textSetAttr, textGetAttr ---------------------------------------

TEST_F(TextApi, AnEmptyListMakesAnEmptyTextAtTheWorldOriginOnThePlaneAxes) {
  // The end code alone is a valid list, so what is checked below are the defaults textMake starts
  // from: one empty paragraph, zero width and zero margins.
  TextObj* t = keep(textMake(kTxAttrEnd));
  ASSERT_TRUE(t);
  ASSERT_EQ(parasOf(t).size(), 1u);
  EXPECT_EQ(t->firstPara->length, 0);
  EXPECT_EQ(t->width, 0);
  for (double m : {t->textStyle->text.topMargin, t->textStyle->text.bottomMargin, t->textStyle->text.leftMargin,
                   t->textStyle->text.rightMargin, t->firstPara->paraStyle->para.leftIndent,
                   t->firstPara->paraStyle->para.rightIndent, t->firstPara->paraStyle->para.firstLineIndent})
    EXPECT_EQ(m, 0);
  const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(t->matrix[i], identity[i]) << i;
  EXPECT_EQ(t->xformChanged, 1);
  EXPECT_EQ(t->flags & kTxBox, 0);

  // On a turned plane away from the world origin: the plane's axes, the
  // origin still the world's.
  const double origin[3] = {5, 6, 7}, x[3] = {0, 1, 0}, y[3] = {0, 0, 1};
  // The plane's x axis is world y and its y axis is world z, so its normal, x cross y, is world x.
  // Its origin (5, 6, 7) must not show up in the text's matrix.
  WPlane* plane = vwWPMake("Turned", 6, 0, origin, x, y);
  ASSERT_TRUE(plane);
  aSetWPlane(plane);
  TextObj* u = keep(textMake(kTxAttrEnd));
  // The current plane is cleared before vwWPFree, so that nothing is left pointing at a freed
  // plane when later texts are made.
  aSetWPlane(nullptr);
  vwWPFree(plane);
  // Read by columns: x = (0, 1, 0), y = (0, 0, 1), z = (1, 0, 0), and a zero translation in spite
  // of the plane's own origin.
  const double turned[16] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(u->matrix[i], turned[i], 1e-12) << i;
}

TEST_F(TextApi, GetAttrFillsTheSlotsUpToAnUnknownCode) {
  TextObj* t = keep(textMake(kTxAttrText, "abc", 3, kTxAttrBox, 1, kTxAttrEnd));
  const char* chars = nullptr;
  int32_t flag = -1;
  // The result is the code that stopped the reading less 275, so 12345 gives 12070. Slots before
  // that code are filled already. The text code takes two slots, characters and length, and a null
  // slot is passed over.
  EXPECT_EQ(textGetAttr(&t->g, kTxAttrText, &chars, static_cast<int32_t*>(nullptr), kTxAttrBox, &flag, 12345,
                        kTxAttrEnd),
            12070);
  ASSERT_TRUE(chars);
  // The length is given explicitly, so the check does not depend on the characters being
  // zero-terminated.
  EXPECT_EQ(std::string(chars, 3), "abc");
  // The box flag reads back as its bit in the flags word, not as the 1 it was set with.
  EXPECT_EQ(flag, kTxBox);

  // A whole list ends at 0; the codes set but never read stop it too.
  int32_t length = -1, j = -1;
  double size = 0, anchor[3] = {}, axes[6] = {}, matrix[16] = {};
  EXPECT_EQ(textGetAttr(&t->g, kTxAttrText, static_cast<const char**>(nullptr), &length, kTxAttrSize, &size,
                        kTxAttrJustify, &j, kTxAttrAnchor, anchor, kTxAttrAxes, axes, kTxAttrMatrix, matrix,
                        kTxAttrEnd),
            -275);
  EXPECT_EQ(length, 3);
  // These codes can be set but not read, so reading stops at the code itself and returns it less
  // 275, the same way as for an unknown one.
  for (int32_t code : {kTxAttrFontName, kTxAttrMeasure, kTxAttrOneLine})
    EXPECT_EQ(textGetAttr(&t->g, code, kTxAttrEnd), code - 275);
}

TEST_F(TextApi, SetAttrCodesChangeTheRecord) {
  TextObj* t = keep(textMake(kTxAttrEnd));
  const double anchor[3] = {1, 2, 3};
  // The y axis has length 2: a size of 0.5 is 0.25 in the style.
  const double matrix[16] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The list is applied in order: the matrix has to come before the size, because the size is
  // divided by the length of the y axis in force at that moment, here 0.5 / 2 = 0.25.
  double* m = textSetAttr(&t->g, kTxAttrMatrix, matrix, kTxAttrSize, 0.5, kTxAttrAnchor, anchor, kTxAttrOneLine, 1,
                          kTxAttrBox, 1, kTxAttrEnd);
  // The return value points at the text's own matrix, not at a copy or at the array passed in.
  EXPECT_EQ(m, t->matrix);
  EXPECT_FLOAT_EQ(t->firstPara->runs.items[0].charStyle->chr.size, 0.25f);
  double size = 0;
  textGetAttr(&t->g, kTxAttrSize, &size, kTxAttrEnd);
  // Reading multiplies the y axis's length back in, 0.25 * 2 = 0.5. The tolerance is wide because
  // the style holds the size as a float.
  EXPECT_NEAR(size, 0.5, 1e-6);
  EXPECT_EQ(t->flags & (kTxOneLine | kTxBox), kTxOneLine | kTxBox);
  expectNear3({1, 2, 3}, t->anchor, "anchor");
  textSetAttr(&t->g, kTxAttrOneLine, 0, kTxAttrBox, 0, kTxAttrEnd);
  EXPECT_EQ(t->flags & (kTxOneLine | kTxBox), 0);

  // The justification keeps its measuring bit whatever 321 says.
  struct Case {
    // Bit 0x8000 follows the measure code alone: measure 1 with 0x0031 gives 0x8031, and measure 0
    // with 0x8031 gives 0x31. The remaining bits are stored as given, as 0x1234 shows.
    int32_t measure, justify, expected;
  } cases[] = {{0, 0x8031, 0x31}, {1, 0x8031, 0x8031}, {1, 0x0031, 0x8031}, {0, 0x1234, 0x1234}};
  for (const Case& c : cases) {
    textSetAttr(&t->g, kTxAttrMeasure, c.measure, kTxAttrJustify, c.justify, kTxAttrEnd);
    EXPECT_EQ(t->justification, c.expected) << std::hex << c.justify;
    int32_t low = -1;
    textGetAttr(&t->g, kTxAttrJustify, &low, kTxAttrEnd);
    // Reading returns the low byte only, so the measuring bit and the other high bits stay hidden:
    // 0x8031 reads as 0x31 and 0x1234 as 0x34.
    EXPECT_EQ(low, c.expected & 0xFF);
  }
}

TEST_F(TextApi, NewAxesKeepTheirLengthsAndZFollowsAtItsOwn) {
  TextObj* t = keep(textMake(kTxAttrEnd));
  // The axes start with the different lengths 2, 3 and 5, so that a mix-up between them would show
  // in the result.
  const double matrix[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 5, 0, 0, 0, 0, 1};
  const double axes[6] = {0, 1, 0, -4, 0, 0};  // x along world y, y along world -x
  textSetAttr(&t->g, kTxAttrMatrix, matrix, kTxAttrAxes, axes, kTxAttrEnd);
  double got[6] = {};
  EXPECT_EQ(textGetAttr(&t->g, kTxAttrAxes, got, kTxAttrEnd), -275);
  // The given axes supply directions and the old matrix the lengths: (0, 1, 0) at length 2 is (0,
  // 2, 0), and (-4, 0, 0) is first brought to unit length, then to 3, giving (-3, 0, 0).
  const double expected[6] = {0, 2, 0, -3, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], expected[i], 1e-12) << i;
  // z = x cross y, at its old length 5.
  EXPECT_NEAR(t->matrix[2], 0, 1e-12);
  EXPECT_NEAR(t->matrix[6], 0, 1e-12);
  EXPECT_NEAR(t->matrix[10], 5, 1e-12);
}

TEST_F(TextApi, ASizeOnAFlatYAxisFailsAndTheRestStillApplies) {
  TextObj* t = keep(textMake(kTxAttrEnd));
  const float before = t->firstPara->runs.items[0].charStyle->chr.size;
  // The second column is zero, so the y axis has no length and a size cannot be divided by it.
  const double flat[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  textSetAttr(&t->g, kTxAttrMatrix, flat, kTxAttrEnd);
  // setList is used because textSetAttr returns the matrix and would hide the error code. The -1
  // reports the failed size, yet the box code after it is still carried out, unlike after an
  // unknown code.
  EXPECT_EQ(setList(t, kTxAttrSize, 0.5, kTxAttrBox, 1, kTxAttrEnd), -1);
  EXPECT_EQ(t->firstPara->runs.items[0].charStyle->chr.size, before);
  EXPECT_EQ(t->flags & kTxBox, kTxBox);
  EXPECT_NE(logged.find("y axis has length 0"), std::string::npos) << logged;
}

TEST_F(TextApi, AnUnknownCodeStopsTheListAndIsLoggedOnce) {
  TextObj* t = keep(textMake(kTxAttrEnd));
  // Emptied first so that the count of line ends below covers the messages of this one call.
  logged.clear();
  textSetAttr(&t->g, kTxAttrBox, 1, 12345, kTxAttrOneLine, 1, kTxAttrEnd);
  EXPECT_EQ(t->flags & kTxBox, kTxBox) << "the code before it applies";
  EXPECT_EQ(t->flags & kTxOneLine, 0) << "the code after it does not";
  EXPECT_NE(logged.find("12345"), std::string::npos) << logged;
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
}

TEST_F(TextApi, SettingTheTextLeavesOneParagraphWithTheFirstOnesStyles) {
  TextObj* t = text();
  para(t, "one", "B0");
  para(t, "two", "C0");
  para(t, "three", "D0");
  Style* firstParaStyle = t->firstPara->paraStyle;
  // Its paragraphs go, so an edit of it ends.
  txEditState()->text = t;
  // The caret is put on the second paragraph, one of those that setting the text removes. If the
  // edit state were kept, its caret would point at a freed paragraph.
  txEditState()->caret.para = t->firstPara->next;
  textSetAttr(&t->g, kTxAttrText, "new", 3, kTxAttrEnd);
  EXPECT_FALSE(txIsEdited(t));
  EXPECT_FALSE(txEditState()->caret.para);
  ASSERT_EQ(charsOfAll(t), std::vector<std::string>{"new"});
  // runsOf writes a run as its style's letter and its first character, so B0 is a single run of
  // style B from character 0, the first paragraph's style before the change.
  EXPECT_EQ(runsOf(t->firstPara), "B0");
  EXPECT_EQ(t->firstPara->paraStyle, firstParaStyle);
  // A lone paragraph is its own neighbour, which keeps the ring closed for code that walks until
  // it returns to firstPara.
  EXPECT_EQ(t->firstPara->next, t->firstPara);
}

// The anchor sits where the justification says: top-left, top centre,
// bottom right, on the baseline.
TEST_F(TextApi, FitAndPlacePutsTheAnchorWhereTheJustificationSays) {
  const double anchor[3] = {2, 1, 0};
  // The low digit places vertically (0 top, 1 bottom, 2 baseline), the next one horizontally (0
  // left, 2 centre, 3 right), and 0x8000 is the measuring bit, tried with two of the placements.
  for (int32_t j : {0x00, 0x20, 0x31, 0x02, 0x8000, 0x8031}) {
    SCOPED_TRACE(j);
    TextObj* t = arial("Placed", j, anchor);
    double box[4];
    extent(t, box);
    EXPECT_GT(t->width, 0.5);
    // With the measuring bit set, the width and height need not equal the plain extent, so they
    // are compared only without it.
    if (!(j & 0x8000)) {
      EXPECT_NEAR(t->width, box[2], 1e-9);
      EXPECT_NEAR(t->height, box[3] - box[1], 1e-9);
    }
    std::vector<double> expectedAt;
    // The measuring bit is masked off because it changes the size of the box and not the corner
    // used: 0x8031 is expected at the bottom right, like 0x31.
    switch (j & 0xFF) {
      case 0x00: expectedAt = world(t, 0, 0); break;
      case 0x20: expectedAt = world(t, t->width / 2, 0); break;
      case 0x31: expectedAt = world(t, t->width, -t->height); break;
      // Text y is 0 at the top of the box and goes negative downwards, while the extent is
      // measured from the baseline. The baseline therefore lies the extent's greatest y below the
      // top.
      case 0x02: expectedAt = world(t, 0, -box[3]); break;
    }
    expectNear3(expectedAt, anchor, "anchor");
    EXPECT_EQ(t->xformChanged, 1);
  }
}

TEST_F(TextApi, CornersOfTheBoxAndOfTheLineWithAMargin) {
  const double anchor[3] = {1, 1, 0};
  TextObj* t = arial("Corner", 0, anchor);
  double c[12];
  txCorners(&t->g, c);
  // The corners go round from the top left to the top right, bottom right and bottom left, three
  // coordinates apiece, hence the twelve doubles.
  const std::vector<std::vector<double>> box = {
      world(t, 0, 0), world(t, t->width, 0), world(t, t->width, -t->height), world(t, 0, -t->height)};
  for (int i = 0; i < 4; ++i) expectNear3(box[i], c + 3 * i, "box corner");
  double e[4];
  extent(t, e);
  const double margin[2] = {0.1, 0.05};
  textCorners(&t->g, c, margin);
  // With a margin, the sides come from the measured extent of the line instead of 0 and the width.
  // The first margin, 0.1, moves the left and right sides out, and the second, 0.05, the top and
  // bottom.
  const std::vector<std::vector<double>> line = {world(t, e[0] - 0.1, 0.05), world(t, e[2] + 0.1, 0.05),
                                                 world(t, e[2] + 0.1, -t->height - 0.05),
                                                 world(t, e[0] - 0.1, -t->height - 0.05)};
  for (int i = 0; i < 4; ++i) expectNear3(line[i], c + 3 * i, "line corner");
}

// ---- Box texts ------------------------------------------------------------------

TEST_F(TextApi, BoxTextsBreakAtEveryKindOfLineEnd) {
  // A pair of unlike characters, CR LF or LF CR, counts as one line end, while the same character
  // twice counts as two. A line end that closes the text adds no paragraph, so "a\n" is one
  // paragraph and "a\r\n\nb" is three.
  struct Case {
    std::string chars;
    std::vector<std::string> paras;
  } cases[] = {
      {"a\r\n\nb", {"a", "", "b"}}, {"a\n", {"a"}},           {"", {""}},
      {"a\n\rb", {"a", "b"}},       {"a\r\rb", {"a", "", "b"}}, {"\n", {""}},
      {"a\rb\r\n", {"a", "b"}},     {"\n\nx", {"", "", "x"}},
  };
  // A negative length is taken as no characters, and the text still gets its one empty paragraph.
  EXPECT_EQ(charsOfAll(keep(txMakeTextBox("ab", -1, 2, 1, nullptr, nullptr))), std::vector<std::string>{""});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.chars));
    TextObj* t = keep(txMakeTextBox(c.chars.data(), static_cast<int32_t>(c.chars.size()), 2, 1, nullptr, nullptr));
    EXPECT_EQ(charsOfAll(t), c.paras);
  }
}

TEST_F(TextApi, ABoxTextTakesItsSizeOriginFlagAndGroup) {
  const double origin[3] = {3, 4, 5};
  Group* g = nullptr;
  // txOf is used here and not keep(), because the text goes into the group made through the null
  // pointer, and the group is what frees it.
  TextObj* t = txOf(txMakeTextBox("ab", 2, 2.5, 1.5, origin, &g));
  ASSERT_TRUE(g);
  groups.push_back(g);  // the group's reference is the text's only one
  EXPECT_EQ(CountGroup(g), 1);
  EXPECT_EQ(grpEntries(g)[0], &t->g);
  EXPECT_EQ(t->width, 2.5);
  EXPECT_EQ(t->height, 1.5);
  EXPECT_EQ(t->flags & kTxBox, kTxBox);
  EXPECT_EQ(t->xformChanged, 1);
  EXPECT_EQ(t->matrix[3], 3);
  EXPECT_EQ(t->matrix[7], 4);
  EXPECT_EQ(t->matrix[11], 5);
}

TEST_F(TextApi, ABoxTextEndsTheTextBeingEdited) {
  TextObj* edited = keep(txMakeTextBox("x", 1, 1, 1, nullptr, nullptr));
  txEditState()->text = edited;
  txEditState()->caret.para = edited->firstPara;
  // The editing state and the two flags are set by hand, which puts the text in the state that the
  // next creation has to undo.
  edited->flags |= kTxEditDisplay | kTxCached;
  keep(txMakeTextBox("y", 1, 1, 1, nullptr, nullptr));
  EXPECT_FALSE(txIsEdited(edited));
  EXPECT_EQ(edited->flags & (kTxEditDisplay | kTxCached), 0);
}

TEST_F(TextApi, TheLongestParagraphIsTheFirstOfEqualOnes) {
  // The twelve characters make paragraphs of 2, 3, 3 and 1 characters. "abc" and "xyz" tie, and
  // the earlier one is kept.
  TextObj* t = keep(txMakeTextBox("ab\nabc\nxyz\na", 12, 2, 1, nullptr, nullptr));
  TextPara* p = nullptr;
  EXPECT_EQ(txGetMaxParaWidth(&t->g, &p), 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(charsOf(p), "abc");
}

// ---- The style messages ------------------------------------------------------------

struct Put {
  // A key and value pair for the style messages. They receive the value's address as an integer,
  // so the Put has to outlive the call it is used in.
  FeObj key{}, value{};
  Put(const char* k, double v) {
    feMakeName(&key, k, static_cast<int32_t>(std::strlen(k)));
    feMakeReal(&value, v);
  }
  Put(const char* k, const char* v) {
    feMakeName(&key, k, static_cast<int32_t>(std::strlen(k)));
    feMakeString(&value, v, static_cast<int32_t>(std::strlen(v)));
  }
  ~Put() { feFree(&value); }
};

// Sizes are the letters' places: "size" 26 makes a run's style Z.
TEST_F(TextApi, ACharacterAttributeSplitsTheRunsAtTheRangeEnds) {
  st('Z');
  struct Case {
    const char* chars;
    // Runs are written as a style letter and the first character it covers, so "A0 B4" is style A
    // on characters 0 to 3 and B from 4 on.
    const char* runs;
    // The range runs from c up to but not including d, and c equal to d is an empty range, which
    // still leaves a run for the new style.
    int32_t c, d;
    const char* expected;
  } cases[] = {
      {"abcdefgh", "A0 B4", 2, 6, "A0 Z2 B6"},      // split at c and at d
      {"abcdefgh", "A0 B4", 2, 4, "A0 Z2 B4"},      // d at a run start
      {"abcdefgh", "A0 B4", 0, 8, "Z0"},            // everything
      {"abcdefgh", "A0 B4", 2, 2, "A0 Z2 A2 B4"},   // empty inside a run: two runs at c
      {"abcdefgh", "A0 B4", 4, 4, "A0 Z4 B4"},      // empty at a run start
      {"abcdefgh", "A0 B4", 0, 0, "Z0 A0 B4"},      // empty at the start
      {"abcdefgh", "A0 B4", 8, 8, "A0 B4 Z8"},      // empty at the end
      {"abcdefgh", "A0 Z4", 0, 4, "Z0"},            // equal neighbours join
      {"", "A0", 0, 0, "Z0"},                       // an empty paragraph: both runs change
  };
  Put size("size", 26);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.runs) + " [" + std::to_string(c.c) + "," + std::to_string(c.d) + ")");
    TextObj* t = text();
    TextPara* p = para(t, c.chars, c.runs);
    EXPECT_EQ(txApplyCharAttr(p, c.c, c.d, &size.key, &size.value), 0);
    EXPECT_EQ(runsOf(p), c.expected);
  }
}

TEST_F(TextApi, ARefusedAttributeLeavesTheRunsAsTheyWere) {
  TextObj* t = text();
  TextPara* p = para(t, "abcdefgh", "A0 B4");
  Put bad("noSuchKey", 1.0);
  EXPECT_NE(txApplyCharAttr(p, 2, 6, &bad.key, &bad.value), 0);
  // Characters 2 to 6 would need splits at both ends, so the unchanged runs show that a refused
  // key leaves no split behind.
  EXPECT_EQ(runsOf(p), "A0 B4");
}

TEST_F(TextApi, TheCharacterPutCoversTheWholeTextOrTheSelection) {
  st('Z');
  Put size("size", 26);
  // Not edited: every paragraph, the last one's trailing spaces left out.
  TextObj* t = text();
  para(t, "one two ", "A0");
  para(t, "three  ", "B0");
  EXPECT_EQ(objPutStyleChar(&t->g, &size.key, reinterpret_cast<intptr_t>(&size.value)), 0);
  EXPECT_EQ(runsOf(t->firstPara), "Z0");
  // "three  " has 7 characters, of which the last 2 are spaces, so the new style stops at 5 and
  // style B goes on from there. The trailing space of the first paragraph does change, as it is
  // not in the last paragraph.
  EXPECT_EQ(runsOf(t->firstPara->next), "Z0 B5");
  // A size set through the attribute list reaches every character.
  TextObj* listed = text();
  para(listed, "value  ", "A0");
  // A y axis of length 1 makes the size pass into the style undivided, 26 / 1 = 26, which is the
  // letter Z.
  const double unit[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  textSetAttr(&listed->g, kTxAttrMatrix, unit, kTxAttrSize, 26.0, kTxAttrEnd);
  EXPECT_EQ(runsOf(listed->firstPara), "Z0");

  // Edited: the word in the middle, the selection made either way.
  for (bool backwards : {false, true}) {
    SCOPED_TRACE(backwards);
    TextObj* u = text();
    TextPara* p = para(u, "one two three", "A0");
    TxEditState* e = txEditState();
    e->text = u;
    e->caret.para = e->anchor.para = p;
    // "two" covers characters 4 to 7, the end not included. The caret may lie before or after the
    // anchor, so the put has to order the two ends itself.
    e->caret.at.start = backwards ? 7 : 4;
    e->anchor.at.start = backwards ? 4 : 7;
    EXPECT_EQ(objPutStyleChar(&u->g, &size.key, reinterpret_cast<intptr_t>(&size.value)), 0);
    EXPECT_EQ(runsOf(p), "A0 Z4 A7");
    // The style read one step into the selection.
    Style* s = nullptr;
    EXPECT_EQ(objGetStyleChar(&u->g, &s), 0);
    EXPECT_EQ(letterOf(s), 'Z');
    // The edit state is shared between texts, so it is reset before the next round makes another
    // text and before this one is freed.
    txEditReset();
  }
}

TEST_F(TextApi, TextAndParagraphPutsReplaceTheSharedStyles) {
  TextObj* t = text();
  para(t, "one", "A0");
  para(t, "two", "A0");
  Put margin("leftMargin", 0.5), indent("leftIndent", 0.25);
  Style* oldText = t->textStyle;
  EXPECT_EQ(objPutStyleText(&t->g, &margin.key, reinterpret_cast<intptr_t>(&margin.value)), 0);
  EXPECT_NE(t->textStyle, oldText);
  EXPECT_EQ(t->textStyle->text.leftMargin, 0.5);
  EXPECT_EQ(objPutStylePara(&t->g, &indent.key, reinterpret_cast<intptr_t>(&indent.value)), 0);
  for (TextPara* p : parasOf(t)) EXPECT_EQ(p->paraStyle->para.leftIndent, 0.25);
  // Both paragraphs hold the same pointer, so a style reached through one must not be changed in
  // place: the other would change too.
  EXPECT_EQ(t->firstPara->paraStyle, t->firstPara->next->paraStyle) << "equal styles are shared";
  Style* got = nullptr;
  EXPECT_EQ(objGetStyleText(&t->g, &got), 0);
  EXPECT_EQ(got, t->textStyle);
  EXPECT_EQ(objGetStylePara(&t->g, &got), 0);
  EXPECT_EQ(got, t->firstPara->paraStyle);
}

// ---- Properties, natural width, centring ------------------------------------------

TEST_F(TextApi, ParagraphPropertiesReportWhatChangedSinceTheLastCall) {
  auto make = [&](const char* font, int32_t flag, double size) {
    TextObj* t = keep(textMake(kTxAttrText, "x", 1, kTxAttrFontName, font, static_cast<int32_t>(std::strlen(font)),
                               kTxAttrSize, size, kTxAttrEnd));
    Style* s = nullptr;
    // The run's style may be shared, so the flag is changed on a copy. styleIntern can hand back
    // an equal style that already exists, which is why its result is stored in the run, and the
    // reference to the old style is given up.
    styleCopyChar(t->firstPara->runs.items[0].charStyle, &s);
    s->chr.flag = static_cast<uint16_t>(flag);
    styleRef(s);
    s = styleIntern(s);
    styleUnref(t->firstPara->runs.items[0].charStyle);
    t->firstPara->runs.items[0].charStyle = s;
    return t->firstPara;
  };
  TextPara* base = make("Arial", 0, 0.25);
  struct Case {
    TextPara* para;
    // What differs from the call before, not from the base: 0x10 is the font, 0x8 the size, and
    // 0x1, 0x2 and 0x4 the three style flags. The second case thus reports 0x10 again, because the
    // font goes back to Arial.
    int32_t changed;
  } cases[] = {
      {make("DejaVu Serif", 0, 0.25), 0x10},
      {make("Arial", 1, 0.25), 0x1 | 0x10},
      {make("Arial", 1 | 2 | 4, 0.25), 0x2 | 0x4},
      {make("Arial", 1 | 2 | 4, 0.5), 0x8},
      {make("Arial", 1 | 2 | 4, 0.5), 0},
  };
  int32_t bold = -1, italic = -1, underline = -1, changed = -1, notSystem = -1;
  double size = 0;
  char name[32];
  // The last argument, 1, starts the comparison afresh, so nothing is reported as changed. The
  // calls in the loop pass 0 and compare with the call before them, which makes the order of the
  // cases matter.
  GetPropPara(base, &bold, &italic, &underline, &size, name, &changed, &notSystem, 1);
  EXPECT_EQ(changed, 0);
  EXPECT_STREQ(name, "Arial");
  EXPECT_EQ(notSystem, 0) << "Arial is a system font";
  EXPECT_NEAR(size, 0.25, 1e-6);
  for (const Case& c : cases) {
    GetPropPara(c.para, &bold, &italic, &underline, &size, name, &changed, &notSystem, 0);
    EXPECT_EQ(changed, c.changed) << name << " " << bold << italic << underline << " " << size;
  }
  EXPECT_EQ(bold + italic + underline, 3);
}

TEST_F(TextApi, NaturalWidthIsTheWidestUnwrappedLineAndChangesNothing) {
  TextObj* t = keep(textMake(kTxAttrText, "short", 5, kTxAttrFontName, "Arial", 5, kTxAttrSize, 0.25, kTxAttrEnd));
  Style* s = t->firstPara->runs.items[0].charStyle;
  const char* longer = "a longer paragraph of words";
  // The second paragraph uses the runs of the first, so both are in one style and the longer
  // string gives the wider line.
  txCreatePara(t, nullptr, nullptr, longer, static_cast<int32_t>(std::strlen(longer)), t->firstPara->runs.items, 1);
  t->width = 1;  // wraps
  t->height = 0.7;
  t->flags |= kTxBox;
  // Taken after the box flag is set, so the later comparison shows that measuring puts back
  // whatever it changes for the purpose.
  const uint16_t flags = t->flags;
  double w = 0;
  EXPECT_EQ(txNaturalWidth(&t->g, &w), 0);
  FntSizeResult r{};
  fntQuerySize(nullptr, s, 0, kFntNoLimit, longer, static_cast<int32_t>(std::strlen(longer)), &r);
  // The factor is 257 / 256: the natural width is the measured width of the longer line plus one
  // part in 256.
  EXPECT_NEAR(w, r.width * 1.00390625, 0.01);
  EXPECT_EQ(t->width, 1);
  EXPECT_EQ(t->height, 0.7);
  EXPECT_EQ(t->flags, flags);
  // Unlike txNaturalWidth, this one stores the width, and it must come to exactly the same value.
  txFitWidth(&t->g);
  EXPECT_EQ(t->width, w);

  TextObj* empty = txNew();
  texts.push_back(&empty->g);
  // A text straight from txNew has no line to measure, which is reported as -1.
  EXPECT_EQ(txNaturalWidth(&empty->g, &w), -1);
}

TEST_F(TextApi, CentringALineSharesTheRoomBetweenTheMargins) {
  TextObj* t = keep(textMake(kTxAttrText, "x", 1, kTxAttrFontName, "Arial", 5, kTxAttrSize, 0.25, kTxAttrEnd));
  // fntAscentDescent takes no style and answers for the selected font, so the text's own style has
  // to be selected first.
  fntSelect(t->firstPara->runs.items[0].charStyle);
  double ascent = 0, descent = 0;
  fntAscentDescent(&ascent, &descent);
  const double a = ascent + descent;
  struct Case {
    double height, margins, expected;
  } cases[] = {
      {a + 0.1, 0.1, 0.05},  // room between a and a + both margins: shared
      {a + 0.3, 0.1, 0.1},   // more room than the margins: left alone
      {a - 0.01, 0.1, 0.1},  // less than the line: left alone
  };
  for (const Case& c : cases) {
    // Both margins are set again in each round, because centring overwrites them: the first case
    // leaves 0.05 where the next one needs 0.1.
    txPutStyleReal(t, objmPutStyleText, "topMargin", c.margins);
    txPutStyleReal(t, objmPutStyleText, "bottomMargin", c.margins);
    t->height = c.height;
    txCentreLine(&t->g);
    // In the first case the room is 0.1, less than the two margins' 0.2, and half of it goes to
    // each side: 0.05.
    EXPECT_NEAR(t->textStyle->text.topMargin, c.expected, 1e-9) << c.height;
    EXPECT_NEAR(t->textStyle->text.bottomMargin, c.expected, 1e-9) << c.height;
  }
  EXPECT_NEAR(getTextScale(&t->g), 1, 1e-12);
}

// ---- The selection tools' seams --------------------------------------------------

TEST_F(TextApi, TheEyedropperCopiesTheFirstRunsStyleAndTheFont) {
  // Connects the text functions to the selection tools, so that the copy below goes through the
  // same seam the tools use.
  txApiConnect();
  TextObj* source =
      keep(textMake(kTxAttrText, "source", 6, kTxAttrFontName, "DejaVu Serif", 12, kTxAttrSize, 0.4, kTxAttrEnd));
  TextObj* target = text();
  para(target, "target text", "A0 B3 C7");
  para(target, "more", "D0");
  ptSelSeams.copyTextStyle(&source->g, &target->g);
  // The seams are global, so the tables of both tools are put back before the checks. An ASSERT
  // that ends the test early then cannot leave them connected for another test.
  ptSelSeamsReset();
  selPolySeamsReset();
  // The target's three runs, A0 B3 C7, collapse into one, as the copy gives the whole paragraph a
  // single style.
  ASSERT_EQ(target->firstPara->runs.count, 1);
  const Style* from = source->firstPara->runs.items[0].charStyle;
  for (TextPara* p : parasOf(target)) {
    const Style* s = p->runs.items[0].charStyle;
    EXPECT_EQ(std::string(s->chr.fontName, s->chr.fontNameLen), "DejaVu Serif");
    EXPECT_EQ(s->chr.font, from->chr.font);
  }
  const Style* s = target->firstPara->runs.items[0].charStyle;
  EXPECT_EQ(s->chr.size, from->chr.size);
  EXPECT_EQ(s->chr.slant, from->chr.slant);
  EXPECT_EQ(s->chr.flag, from->chr.flag);
}

// ---- A plug-in ----------------------------------------------------------------

TEST_F(TextApi, ACPlugInMakesATextWithEveryCodeAndReadsItBack) {
  ASSERT_EQ(aLoadDLL("kx_text_plugin"), 0);
  // This looks up the library that aLoadDLL has already loaded and adds no reference to it, so the
  // handle is of no use after uiUnloadAll.
  HMODULE library = GetModuleHandleA("kx_text_plugin");
  ASSERT_TRUE(library) << "the plug-in did not load";
  using ResultFn = const KxTextPluginResult* (*)();
  auto resultOf = reinterpret_cast<ResultFn>(GetProcAddress(library, "kxTextPluginResult"));
  ASSERT_TRUE(resultOf);
  // The result is copied by value because it lives in the plug-in, whose memory is gone once
  // uiUnloadAll returns.
  const KxTextPluginResult r = *resultOf();
  uiUnloadAll();
  ASSERT_TRUE(r.text);
  // The text outlives the plug-in that made it and is handed to the fixture to free.
  TextObj* t = keep(r.text);
  EXPECT_EQ(r.matrix, t->matrix);
  EXPECT_EQ(r.getResult, -275);
  ASSERT_TRUE(r.chars);
  EXPECT_EQ(std::string(r.chars, static_cast<size_t>(r.length)), "Plug-in text");
  EXPECT_NEAR(r.size, 0.5, 1e-6);
  EXPECT_FLOAT_EQ(t->firstPara->runs.items[0].charStyle->chr.size, 0.25f) << "over the y axis's length 2";
  EXPECT_EQ(r.justification, 0x31);
  // The record keeps the measuring bit, while the value the plug-in read back is the low byte,
  // 0x31.
  EXPECT_EQ(t->justification, 0x8031);
  expectNear3({1, 2, 0}, r.anchor, "anchor");
  const double axes[6] = {0, 2, 0, -2, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(r.axes[i], axes[i], 1e-12) << i;
  EXPECT_NEAR(t->matrix[10], 2, 1e-12) << "z across the axes at its length";
  EXPECT_EQ(r.box, kTxBox);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r.matrixBack[i], t->matrix[i]) << i;
  EXPECT_STREQ(r.fontName, "DejaVu Serif");
  EXPECT_EQ(r.flags & (kTxBox | kTxOneLine), kTxBox | kTxOneLine);
  // Placed by its bottom right corner.
  expectNear3(world(t, t->width, -t->height), r.anchor, "bottom right");
}

// ---- The reviewed picture ---------------------------------------------------------

TEST_F(TextApi, TheNinePlacementsAroundTheirAnchorsAreTheReviewedPicture) {
  // The picture is finished when drawPlacements returns. The loop only registers the nine texts,
  // which the caller has to free.
  for (GObj* t : txapi_scene::drawPlacements()) keep(t);
  const std::string dir = std::string(KX_TEST_BIN_DIR) + "/golden-out";
  // The directory must exist before the comparison, which is given paths in it for the actual
  // picture and the difference. Creating one that already exists is no error.
  std::filesystem::create_directories(dir);
  // An empty string means the pictures agree, and anything else is the message shown on failure.
  // The last argument passes on whether the run is meant to update the reviewed picture.
  EXPECT_EQ(platform::goldenCompare(mem->surf(), std::string(KX_SOURCE_DIR) + "/tests/golden/text_placements.png",
                                    dir + "/text_placements.actual.png", dir + "/text_placements.diff.png",
                                    golden_update::on()),
            "");
}

}  // namespace
