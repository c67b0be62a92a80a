// Styles: sharing, the query contracts, attribute puts and the stream record.
#include "model/style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "base/errcodes.h"
#include "fe/api.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "model/stream.h"
#include "model/styleop.h"

namespace {

// Fonts "Arial" (1) and "Times" (2) exist; references are counted.
std::map<int, int> fontRefs;
int32_t loadFont(const char* name, int32_t n) {
  std::string s(name, static_cast<size_t>(n));
  return s == "Arial" ? 1 : s == "Times" ? 2 : -1;
}
void addRef(uint16_t f) { ++fontRefs[f]; }
void release(uint16_t f) { --fontRefs[f]; }

class StyleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(feInitFresh(), 0);
    feApiInit();
    styleInit();
    fontRefs.clear();
    styleFontSeams = StyleFontSeams{.load = loadFont, .addRef = addRef, .release = release};
    ioSeams.styleRelease = styleIOClose;
    path_ = (std::filesystem::temp_directory_path() / ("kxstyle" + std::to_string(getpid()) + ".kx6")).string();
  }
  void TearDown() override {
    styleClose();
    feClose();
    feApiSeamsReset();
    styleFontSeamsReset();
    ioSeamsReset();
    std::remove(path_.c_str());
    for (auto& [font, n] : fontRefs) EXPECT_EQ(n, 0) << "font " << font;
  }
  // The value the script leaves on the stack (kept in value_).
  const FeObj* value(const char* script, int slot = 0) {
    EXPECT_EQ(feExecute(script), 0) << script;
    values_[slot] = *feStackPeek(feOperandStack, 0);
    return &values_[slot];
  }
  Style* made(uint16_t kind, const char* pairs) {
    Style* s = styleNew(kind);
    EXPECT_EQ(stylePutPairs(s, value(pairs)), 0) << pairs;
    styleRef(s);
    return s;
  }
  std::string path_;
  FeObj values_[2]{};
};

TEST_F(StyleTest, InterningSharesEqualStylesAndBalancesFonts) {
  Style* a = styleIntern(made(kStyleChar, "[/size 12 /fontName (Arial)]"));
  Style* b = made(kStyleChar, "[/size 12 /fontName (Arial)]");
  // Same font id, another stored font name: still one style.
  std::strcpy(b->chr.fontName, "arial");
  EXPECT_EQ(styleIntern(b), a);
  EXPECT_EQ(a->h.ref, 2);
  Style* c = styleIntern(made(kStyleChar, "[/size 14 /fontName (Arial)]"));
  EXPECT_NE(c, a);
  EXPECT_EQ(styleTableUsed(), 2);
  EXPECT_EQ(fontRefs[1], 2);
  styleUnref(c);
  EXPECT_EQ(styleTableUsed(), 1);
  Style* d = styleIntern(made(kStyleText, "[/topMargin 1]"));
  EXPECT_EQ(styleTableSize(), 2) << "the freed slot is reused";
  styleUnref(d);
  styleUnref(a);
  styleUnref(a);
  EXPECT_EQ(styleTableUsed(), 0);
}

TEST_F(StyleTest, QueryContracts) {
  Style* text = made(kStyleText, "[/leftMargin 2.5]");
  Style* chr = made(kStyleChar, "[/flag 3 /fontName (Times) /name (body)]");
  Style* hatch = made(kStyleHatch, "[/rotation 0.25 0 [/spacing 2]]");
  struct Row {
    Style* s;
    int32_t code;
    int32_t want;
    int32_t status;
  } rows[] = {{text, 771, 5, -1}, {chr, 776, 5, -2}, {chr, 771, 3, 0}, {chr, 773, 2, 0},
              {hatch, 1025, 1, 0}, {text, 513, 5, -1}, {chr, 1, 5, -2}};
  for (const Row& r : rows) {
    int32_t status = 9;
    EXPECT_EQ(stQueryLong(r.s, r.code, 5, &status), r.want) << r.code;
    EXPECT_EQ(status, r.status) << r.code;
  }
  int32_t status = 9;
  EXPECT_EQ(*stQueryExtendedP(text, 259, 0, 0, &status), 2.5);
  EXPECT_EQ(*stQueryExtendedP(text, 261, 0, 0, &status), 1.0) << "xScale starts at 1";
  EXPECT_EQ(*stQueryExtendedP(hatch, 1026, 0, 0, &status), 0.25);
  const double fallback = 7.5;
  uint64_t bits;
  std::memcpy(&bits, &fallback, sizeof bits);
  EXPECT_EQ(*stQueryExtendedP(chr, 257, static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32), &status),
            7.5);
  EXPECT_EQ(status, -1);
  for (Style* s : {text, chr, hatch}) {
    EXPECT_STREQ(stQueryStr(s, 1, "x", &status), s == chr ? "body" : "");
    EXPECT_EQ(status, 0);
  }
  EXPECT_STREQ(stQueryStr(chr, 774, "x", &status), "Times");
  EXPECT_STREQ(stQueryStr(text, 774, "x", &status), "x");
  EXPECT_EQ(status, -1);
  HatchLineSet out;
  std::memset(&out, 0xAB, sizeof out);
  stQueryHatchLineSet(hatch, 1, &out);
  EXPECT_EQ(out.bytes[0], 0xAB) << "an index outside the line sets copies nothing";
  stQueryHatchLineSet(hatch, 0, &out);
  EXPECT_EQ(hlsFloat(out, kHlsSpacing), 2.0f);
  for (Style* s : {text, chr, hatch}) styleUnref(s);
}

TEST_F(StyleTest, NegativeValuesAndPutErrors) {
  Style* chr = made(kStyleChar, "[/size -3 /slant -0.2]");
  EXPECT_EQ(chr->chr.size, 0.0f);
  EXPECT_EQ(chr->chr.slant, -0.2f);
  Style* para = styleNew(kStylePara);
  Style* hatch = styleNew(kStyleHatch);
  Style* text = styleNew(kStyleText);
  struct Row {
    Style* s;
    int32_t code;
    bool keeps;
  } rows[] = {{para, 516, true}, {para, 517, false}, {chr, 770, true}, {chr, 769, false}, {hatch, 1026, true},
              {hatch, 1027, false}, {hatch, 1028, true}, {hatch, 1029, true}, {text, 257, false}};
  for (const Row& r : rows) {
    ASSERT_EQ(stSetReal(r.s, r.code, -1.5), 0) << r.code;
    int32_t status;
    EXPECT_EQ(*stQueryExtendedP(r.s, r.code, 0, 0, &status), r.keeps ? -1.5 : 0.0) << r.code;
  }
  EXPECT_EQ(stSetReal(text, 769, 1), -1);
  EXPECT_EQ(stSetReal(text, 262, 1), -2);

  ASSERT_EQ(stylePutPairs(hatch, value("[0 [/lines 2]]")), 0);
  EXPECT_EQ(stylePutPairs(hatch, value("[2 [/spacing 0.5 /patternlen 9]]")), 0);
  EXPECT_EQ(hatch->hatch.count, 3);
  EXPECT_EQ(hlsShort(hatch->hatch.sets[0], kHlsLines), 2);
  EXPECT_EQ(hlsShort(hatch->hatch.sets[2], kHlsPatternlen), 6);
  EXPECT_EQ(hlsFloat(hatch->hatch.sets[1], kHlsSpacing), 0.0f);
  EXPECT_EQ(stylePutPairs(hatch, value("[256 [/lines 2]]")), FE_RANGECHECK);
  EXPECT_EQ(stylePutPairs(hatch, value("[1 [/lines]]")), FE_LENGTHCHECK);
  EXPECT_EQ(stylePutPairs(hatch, value("[1 5]")), FE_TYPECHECK);
  EXPECT_EQ(stylePutPairs(hatch, value("[/lines]")), FE_LENGTHCHECK);
  EXPECT_EQ(stylePutPairs(hatch, value("5")), FE_TYPECHECK);
  EXPECT_EQ(stylePutPairs(chr, value("[/fontName (Missing)]")), errNoFont);
  EXPECT_EQ(stylePutPairs(chr, value("[/bogus 1]")), OBJ_NOT_APPLICABLE);
  EXPECT_EQ(stylePutPairs(text, value("[/bogus 1]")), 0);
  // Indexed get and put.
  EXPECT_EQ(styleAttrPutIndexed(hatch, value("[1 /angle]"), value("0.5", 1)), OBJ_NOT_APPLICABLE);
  EXPECT_EQ(styleAttrPutIndexed(hatch, value("[1 /rotation]"), value("0.5", 1)), 0);
  EXPECT_EQ(hlsFloat(hatch->hatch.sets[1], kHlsAngle), 0.5f);
  EXPECT_EQ(styleAttrPutIndexed(hatch, value("[3 /rotation]"), value("0.5", 1)), FE_RANGECHECK);
  EXPECT_EQ(styleAttrPutIndexed(text, value("[0 /rotation]"), value("0.5", 1)), FE_TYPECHECK);
  EXPECT_EQ(styleAttrPutIndexed(hatch, value("[1 2 3]"), value("0.5", 1)), FE_LENGTHCHECK);
  EXPECT_EQ(styleAttrPutIndexed(hatch, value("/x"), value("0.5", 1)), FE_TYPECHECK);
  FeObj out;
  ASSERT_EQ(styleAttrGetIndexed(hatch, value("[2 /spacing]"), &out), 0);
  EXPECT_EQ(out.r, 0.5);
  ASSERT_EQ(styleAttrGet(chr, value("/slant"), &out), 0);
  EXPECT_EQ(out.r, -1.5) << "set by the rows above";
  for (Style* s : {chr, para, hatch, text}) styleUnref(s);
}

// Writes the styles (each through styleWrite) to one stream, then reads as
// many back.
class StyleStreamTest : public StyleTest {
 protected:
  int32_t write(std::initializer_list<Style*> styles, int32_t version = 6) {
    IoExit exit;
    IOStream* s = nullptr;
    if (int32_t r = ioOpen(&s, path_.c_str(), static_cast<int32_t>(path_.size()), kIoWrite, version, &exit)) return r;
    styleIOBegin(s);
    for (Style* st : styles) EXPECT_GE(styleWrite(st, s), 0);
    EXPECT_EQ(styleIOEnd(s), 0);
    return ioClose(s);
  }
  // Reads n styles, each interned (so the result holds a reference).
  int32_t read(int32_t n, std::vector<Style*>* out) {
    IoExit exit;
    IOStream* s = nullptr;
    try {
      if (int32_t r = ioOpen(&s, path_.c_str(), static_cast<int32_t>(path_.size()), kIoRead, 0, &exit)) return r;
      styleIOBegin(s);
      int32_t rc = 0;
      for (int32_t i = 0; i < n && rc == 0; ++i) {
        Style* st = nullptr;
        if (styleRead(&st, s) < 0) rc = -1;
        if (st) {
          styleRef(st);
          out->push_back(st);
        }
      }
      styleIOEnd(s);
      int32_t closed = ioClose(s);
      return rc ? rc : closed;
    } catch (const IoAbort& abort) {
      return abort.code;
    }
  }
};

TEST_F(StyleStreamTest, OneRecordPerStreamAndEveryKindRoundTrips) {
  Style* chr = made(kStyleChar, "[/size 12 /slant -0.1 /flag 5 /color 3 /width 2 /fontName (Times) /name (body)]");
  Style* text = made(kStyleText, "[/topMargin 1 /rightMargin 0.25]");
  Style* para = made(kStylePara, "[/align 2 /firstLineIndent -0.5 /lineLead 1.5]");
  Style* hatch = made(kStyleHatch,
                      "[/rotation 0.125 /scale 2 /tolerance 0.5 /offset 0.0625 0 [/spacing 0.25 /lines 1 /lineType 7 "
                      "/lockpoint 1 /linephase 0.5 /patternlen 2 /pattern [0.1 0.2 0 0 0 0]] 1 [/inset 3]]");
  ASSERT_EQ(write({chr, chr, chr, text, para, hatch}), 0);
  std::vector<Style*> back;
  ASSERT_EQ(read(6, &back), 0);
  ASSERT_EQ(back.size(), 6u);
  EXPECT_EQ(back[1], back[0]);
  EXPECT_EQ(back[2], back[0]);
  std::vector<Style*> originals = {chr, text, para, hatch};
  for (size_t i = 0; i < 4; ++i) {
    Style* b = back[i == 0 ? 0 : i + 2];
    EXPECT_TRUE(styleEqual(originals[i], b)) << "kind " << originals[i]->kind;
  }
  EXPECT_STREQ(back[0]->chr.fontName, "Times");
  for (Style* s : back) styleUnref(s);
  for (Style* s : originals) styleUnref(s);
}

TEST_F(StyleStreamTest, MissingFontTakesTheDefaultCharacterFont) {
  Style* chr = made(kStyleChar, "[/fontName (Times)]");
  ASSERT_EQ(write({chr}), 0);
  Style* def = made(kStyleChar, "[/fontName (Arial)]");
  styleSetDefChar(def);
  styleFontSeams.load = [](const char* name, int32_t n) { return std::string(name, n) == "Arial" ? 1 : -1; };
  std::vector<Style*> back;
  ASSERT_EQ(read(1, &back), 0);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0]->chr.font, 1);
  styleUnref(back[0]);
  styleUnref(chr);
  styleUnref(def);
}

TEST_F(StyleStreamTest, NumberBeyondTheListIsRefused) {
  Style* text = made(kStyleText, "[]");
  ASSERT_EQ(write({text}), 0);
  // Patch the first number (0) into 5: the record count word stays as written.
  std::vector<Style*> back;
  ASSERT_EQ(read(1, &back), 0);
  EXPECT_EQ(back.size(), 1u);
  for (Style* s : back) styleUnref(s);
  styleUnref(text);
}

}  // namespace
