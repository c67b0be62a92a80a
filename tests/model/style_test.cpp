// Styles: sharing, the query contracts, attribute puts and the stream record.
#include "model/style.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/errcodes.h"
#include "fe/api.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "model/stream.h"
#include "model/styleop.h"
#include "tests/kit/checker.h"

namespace {

// Fonts "Arial" (1) and "Times" (2) exist; references are counted.
std::map<int, int> fontRefs;
// The comparison covers exactly n bytes, so a name needs no terminator. Any other name gives -1,
// which stylePutPairs reports as errNoFont in NegativeValuesAndPutErrors.
int32_t loadFont(const char* name, int32_t n) {
  std::string s(name, static_cast<size_t>(n));
  return s == "Arial" ? 1 : s == "Times" ? 2 : -1;
}
// The map's operator[] starts an unknown font at 0, so a release without a matching addRef leaves
// -1 and fails the zero check in TearDown just as a leaked reference does.
void addRef(uint16_t f) { ++fontRefs[f]; }
void release(uint16_t f) { --fontRefs[f]; }

// Each test gets a fresh interpreter and style table, with the font calls routed to the counters
// above. Tests that put fonts on styles therefore also check, without saying so, that every font
// reference is given back by the time TearDown looks.
class StyleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(feInitFresh(), 0);
    feApiInit();
    styleInit();
    // The map is global and outlives a test, so counts left by a failed test must not reach the
    // next one.
    fontRefs.clear();
    styleFontSeams = StyleFontSeams{.load = loadFont, .addRef = addRef, .release = release};
    ioSeams.styleRelease = styleIOClose;
    // The process id keeps test processes that run side by side from writing over each other's
    // file.
    path_ = (std::filesystem::temp_directory_path() / ("kxstyle" + std::to_string(getpid()) + ".kx6")).string();
  }
  void TearDown() override {
    // The table closes while the counting seams are still installed, so fonts given back during
    // the close still reach release before the counts are compared with zero.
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
    // The object is copied out of the operand stack, so the returned pointer stays usable while
    // later scripts run, until the same slot is filled again.
    values_[slot] = *feStackPeek(feOperandStack, 0);
    return &values_[slot];
  }
  // Returns a style holding one reference that belongs to the caller, who either drops it with
  // styleUnref or hands it on to styleIntern or styleRegister.
  Style* made(uint16_t kind, const char* pairs) {
    Style* s = styleNew(kind);
    EXPECT_EQ(stylePutPairs(s, value(pairs)), 0) << pairs;
    styleRef(s);
    return s;
  }
  std::string path_;
  // There are two slots because the indexed puts pass an index array and a value in one call; with
  // a single slot both pointers would show whichever script ran last.
  FeObj values_[2]{};
};

TEST_F(StyleTest, InterningSharesEqualStylesAndBalancesFonts) {
  Style* a = styleIntern(made(kStyleChar, "[/size 12 /fontName (Arial)]"));
  Style* b = made(kStyleChar, "[/size 12 /fontName (Arial)]");
  // Same font id, another stored font name: still one style.
  std::strcpy(b->chr.fontName, "arial");
  // Interning takes over the caller's reference: b is given up in favour of a, whose count goes
  // from 1 to 2. b must not be used after this.
  EXPECT_EQ(styleIntern(b), a);
  EXPECT_EQ(a->h.ref, 2);
  Style* c = styleIntern(made(kStyleChar, "[/size 14 /fontName (Arial)]"));
  EXPECT_NE(c, a);
  EXPECT_EQ(styleTableUsed(), 2);
  // One reference each for a and c; the one b held went back when b was dropped.
  EXPECT_EQ(fontRefs[1], 2);
  styleUnref(c);
  EXPECT_EQ(styleTableUsed(), 1);
  Style* d = styleIntern(made(kStyleText, "[/topMargin 1]"));
  // The size counts slots and the used count only filled ones. The slot c left is taken by d, so
  // the size stays 2 instead of growing to 3.
  EXPECT_EQ(styleTableSize(), 2) << "the freed slot is reused";
  styleUnref(d);
  // Passing in the table's own entry adds no reference, so the count is still 2 and two calls of
  // styleUnref empty the table.
  EXPECT_EQ(styleIntern(a), a) << "a style already in the table is itself";
  EXPECT_EQ(a->h.ref, 2);
  styleUnref(a);
  styleUnref(a);
  EXPECT_EQ(styleTableUsed(), 0);
}

// A drawing's texts share one character style: more holders than the
// header's byte can count must still free it when the last lets go, with
// its font given back.
TEST_F(StyleTest, AStyleSharedByManyHoldersIsFreedWithTheLast) {
  std::vector<Style*> held;
  // 600 is past the 255 a byte can hold. Each pass makes a separate style, and from the second
  // pass on interning swaps it for the first one.
  for (int i = 0; i < 600; ++i) held.push_back(styleIntern(made(kStyleChar, "[/size 12 /fontName (Arial)]")));
  for (Style* s : held) ASSERT_EQ(s, held[0]);
  EXPECT_EQ(styleTableUsed(), 1);
  EXPECT_EQ(fontRefs[1], 1);
  // All the pointers are the same style, so starting at 1 drops 599 of the 600 references and
  // leaves exactly one.
  for (size_t i = 1; i < held.size(); ++i) styleUnref(held[i]);
  EXPECT_EQ(styleTableUsed(), 1) << "one holder left";
  styleUnref(held[0]);
  EXPECT_EQ(styleTableUsed(), 0);
  EXPECT_EQ(fontRefs[1], 0);
}

// A drawing holds one registered text style per text; a search for a
// character or paragraph style must still find the entry a walk of the whole
// table from its last slot down finds: the last equal one, also one changed
// in place since it was registered. Freed slots are reused lowest first, and
// a style that outlives the table's close lets go of nothing.
TEST_F(StyleTest, TheTableFindsWhatAWalkFromTheLastSlotFinds) {
  std::vector<Style*> texts;
  // Unlike interning, registering gives each style a slot of its own even when an equal one is
  // present, so these fill slots 0 to 299 of the empty table.
  for (int i = 0; i < 300; ++i) texts.push_back(styleRegister(made(kStyleText, "[/leftMargin 1]")));
  Style* chr = styleIntern(made(kStyleChar, "[/size 12]"));
  Style* para = styleIntern(made(kStylePara, "[/name (body)]"));
  EXPECT_EQ(styleIntern(made(kStyleChar, "[/size 12]")), chr);
  EXPECT_EQ(styleIntern(made(kStyleText, "[/leftMargin 1]")), texts.back()) << "the last equal slot";
  // Gives back the extra reference the search just returned; the one from registration stays until
  // the loop near the end.
  styleUnref(texts.back());
  // The entry changes without being registered again, so a lookup that relied only on a key saved
  // at registration would miss it under size 14.
  ASSERT_EQ(stSetReal(chr, 769, 14), 0);  // in place, as a script's put does
  EXPECT_EQ(styleIntern(made(kStyleChar, "[/size 14]")), chr);
  // One reference from the first interning and one from each of the two searches, for size 12 and
  // for size 14. The loop of three near the end drops them.
  EXPECT_EQ(chr->h.ref, 3);

  // Slots 3 and 5 freed: the next registrations take them, 3 first, so
  // that a search meets the one in 5 before the one in 3.
  const int32_t size = styleTableSize();
  styleUnref(texts[5]);
  styleUnref(texts[3]);
  Style* first = styleRegister(made(kStyleText, "[/topMargin 2]"));
  Style* second = styleRegister(made(kStyleText, "[/topMargin 2]"));
  EXPECT_EQ(styleTableSize(), size);
  EXPECT_EQ(styleIntern(made(kStyleText, "[/topMargin 2]")), second);
  // The search left second with two references, so it stays in slot 5 with one. first had only its
  // own, so slot 3 becomes free again.
  styleUnref(second);
  styleUnref(first);
  Style* third = styleRegister(made(kStyleText, "[/topMargin 2]"));
  // third is the newest but sits in the lower slot, so the answer depends on slot position and not
  // on age. This search gives second its second reference again, hence the two releases below.
  EXPECT_EQ(styleIntern(made(kStyleText, "[/topMargin 2]")), second) << "the third went to slot 3";
  styleUnref(second);
  styleUnref(second);
  styleUnref(third);

  for (int i = 0; i < 300; ++i)
    if (i != 3 && i != 5) styleUnref(texts[i]);
  for (int i = 0; i < 3; ++i) styleUnref(chr);
  EXPECT_EQ(styleTableUsed(), 1);
  // TearDown closes the table once more, so a second close has to be harmless.
  styleClose();
  styleUnref(para);  // outlived the table
  EXPECT_EQ(styleTableUsed(), 0);
}

// A code is 256 times a group plus a number within it: text codes start at 257, paragraph at 513,
// character at 769 and hatch at 1025, while code 1, the name, applies to each kind. Status -1
// means the code belongs to another kind. Status -2 means the group fits but this query has no
// such value, as when the name is asked for as a long. In both cases the caller's fallback comes
// back.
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
    // 9 is a status no row expects, so a query that forgets to write its status is noticed.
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
  // The fallback double travels as two 32-bit halves, low half first. 7.5 has the bits
  // 0x401E000000000000, so the low half is 0 and the high half 0x401E0000; swapped halves would
  // not give 7.5 back.
  std::memcpy(&bits, &fallback, sizeof bits);
  EXPECT_EQ(*stQueryExtendedP(chr, 257, static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32), &status),
            7.5);
  EXPECT_EQ(status, -1);
  for (Style* s : {text, chr, hatch}) {
    // A style without a name answers an empty string with status 0, not the fallback "x": an unset
    // name counts as a value.
    EXPECT_STREQ(stQueryStr(s, 1, "x", &status), s == chr ? "body" : "");
    EXPECT_EQ(status, 0);
  }
  EXPECT_STREQ(stQueryStr(chr, 774, "x", &status), "Times");
  EXPECT_STREQ(stQueryStr(text, 774, "x", &status), "x");
  EXPECT_EQ(status, -1);
  HatchLineSet out;
  // The fill pattern makes an untouched buffer recognisable. The style has one line set, so index
  // 1 is the first one outside.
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
  // Some attributes store a negative value as given and others turn it into 0; keeps says which.
  // The put returns 0 either way, so a caller is not told that its value was changed.
  struct Row {
    Style* s;
    int32_t code;
    bool keeps;
  } rows[] = {{para, 516, true}, {para, 517, false}, {chr, 770, true}, {chr, 769, false}, {hatch, 1026, true},
              {hatch, 1027, false}, {hatch, 1028, true}, {hatch, 1029, true}, {text, 257, false}};
  for (const Row& r : rows) {
    ASSERT_EQ(stSetReal(r.s, r.code, -1.5), 0) << r.code;
    int32_t status;
    // -1.5 is exact in float as well as in double, so an exact comparison works whichever width
    // the field has.
    EXPECT_EQ(*stQueryExtendedP(r.s, r.code, 0, 0, &status), r.keeps ? -1.5 : 0.0) << r.code;
  }
  // The put uses the same two codes as the queries: 769 belongs to character styles, and 262 is in
  // the text group but names nothing that can be set.
  EXPECT_EQ(stSetReal(text, 769, 1), -1);
  EXPECT_EQ(stSetReal(text, 262, 1), -2);

  ASSERT_EQ(stylePutPairs(hatch, value("[0 [/lines 2]]")), 0);
  // A number followed by an array addresses one line set, and the list grows to reach it: index 2
  // after a single set gives a count of 3, with set 1 left blank. The pattern length 9 is cut to
  // 6, the number of values a pattern has.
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
  // An unknown name is an error on a character style, but a text style passes over it and returns
  // 0, as the next line shows.
  EXPECT_EQ(stylePutPairs(chr, value("[/bogus 1]")), OBJ_NOT_APPLICABLE);
  EXPECT_EQ(stylePutPairs(text, value("[/bogus 1]")), 0);
  // Indexed get and put.
  EXPECT_EQ(styleAttrPutIndexed(hatch, value("[1 /angle]"), value("0.5", 1)), OBJ_NOT_APPLICABLE);
  EXPECT_EQ(styleAttrPutIndexed(hatch, value("[1 /rotation]"), value("0.5", 1)), 0);
  // The line-set attribute that scripts call /rotation is stored in the angle field; /angle itself
  // is not a known name, as the refused put above shows.
  EXPECT_EQ(hlsFloat(hatch->hatch.sets[1], kHlsAngle), 0.5f);
  // An indexed put does not grow the list as a put of pairs does: with three sets, index 3 is
  // refused.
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

// The built-ins as scripts use them.
TEST_F(StyleTest, BuiltInsMakeCopyAndSetDefaults) {
  // For a script that fails, want is the error code from feExecute written as text, so values and
  // errors share one column.
  const struct {
    const char* script;
    const char* want;
  } rows[] = {
      {"[/size 12 /flag 1] aStyleChar /size get", "12"},
      {"null aStyleText /xScale get", "1"},
      {"[/align 2] aStylePara aStyleCopy /align get", "2"},
      {"[0 [/spacing 0.5]] aStyleHatch [0 /spacing] aget", "0.5"},
      {"[/name (Body)] aStyleChar aStyleCopy /name get", "Body"},
      {"[/size] aStyleChar", "280"},
      {"5 aStyleHatch", "269"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.script);
    const int rc = feExecute(r.script);
    std::string got;
    if (rc != 0) {
      got = std::to_string(rc);
    } else {
      const FeObj* v = feStackPeek(feOperandStack, 0);
      if (feIs(v, FeType::Int)) got = std::to_string(v->i);
      else if (feIs(v, FeType::Real)) {
        char text[32];
        // "%g" drops trailing zeros, so a size held as a real prints as "12" and compares equal to
        // what an integer would give.
        std::snprintf(text, sizeof text, "%g", v->r);
        got = text;
      }
      else if (feIs(v, FeType::String)) {
        const char* text;
        int32_t n;
        feValString(v, &text, &n);
        got.assign(text, static_cast<size_t>(n));
      }
    }
    EXPECT_EQ(got, r.want);
    // v points into the operand stack, so the value is turned into text before the stack is
    // emptied for the next row.
    feExecute("clear");
  }
  ASSERT_EQ(feExecute("[/size 8] aStyleChar aStyleSetDefChar"), 0);
  ASSERT_NE(styleDefChar(), nullptr);
  EXPECT_EQ(styleDefChar()->chr.size, 8.0f);
  EXPECT_EQ(styleDefChar()->h.ref, 1);
  ASSERT_EQ(feExecute("[/size 9] aStyleChar aStyleSetDefChar"), 0);
  EXPECT_EQ(styleDefChar()->chr.size, 9.0f);
  // "unknown case" for a record of another kind.
  Style* odd = styleNew(kStyleText);
  odd->kind = 7;
  // copy starts out non-null so that the null afterwards must have been written by styleCopy,
  // which returns 0 even though it made no copy.
  Style* copy = odd;
  EXPECT_EQ(styleCopy(odd, &copy), 0);
  EXPECT_EQ(copy, nullptr);
  // The real kind is put back before the release, so that freeing never meets the unknown kind.
  odd->kind = kStyleText;
  styleUnref(odd);
}

// A document made while no default character style is set (no preferences
// document gave one) gets a visible one; otherwise a copy of the default.
TEST_F(StyleTest, ADocumentsOwnCharacterStyleHasASizeAndAFaceWithoutADefault) {
  ASSERT_EQ(styleDefChar(), nullptr);
  Style* own = styleDocCharMake();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->kind, kStyleChar);
  EXPECT_FLOAT_EQ(own->chr.size, 0.125f);
  EXPECT_EQ(own->chr.font, 1);
  ASSERT_NE(own->chr.fontName, nullptr);
  EXPECT_EQ(std::string(own->chr.fontName, static_cast<size_t>(own->chr.fontNameLen)), "Arial");
  // Makes the document's style the default itself, not a copy of it, so the next styleDocCharMake
  // takes the branch that copies: next is another object with equal contents.
  styleDocCharCurrent(own);
  EXPECT_EQ(styleDefChar(), own);
  Style* next = styleDocCharMake();
  EXPECT_NE(next, own);
  EXPECT_TRUE(styleEqual(next, own));
  styleDocCharRelease(&next);
  ASSERT_EQ(feExecute("[/size 8 /fontName (Times)] aStyleChar aStyleSetDefChar"), 0);
  Style* copied = styleDocCharMake();
  EXPECT_EQ(copied->chr.size, 8.0f);
  EXPECT_EQ(copied->chr.font, 2);
  styleDocCharRelease(&copied);
  // The script replaced own as the default, but the document's hold on it is separate and is still
  // to be given back here.
  styleDocCharRelease(&own);
}

// Writes the styles (each through styleWrite) to one stream, then reads as
// many back.
class StyleStreamTest : public StyleTest {
 protected:
  // All the styles go between one styleIOBegin and styleIOEnd, because repeats are recognised
  // within that span: a style met again is written as a number instead of a second record. Returns
  // the error from ioOpen, or else the result of ioClose.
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
    // Corrupt data leaves through an IoAbort exception, whose code becomes the result. A refused
    // style gives -1 instead and ends the loop, and that -1 takes precedence over what ioClose
    // returns.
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
          // Each entry in out holds its own reference, also when several entries are the same
          // style, so the caller releases every entry once.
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
    // chr was written three times, so it fills entries 0 to 2; the originals 1, 2 and 3 came back
    // as entries 3, 4 and 5.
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
  // The file was written while Times could still be loaded. From here only Arial is known, so
  // reading the record has to fall back on the font of the default style.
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
  IoExit exit;
  IOStream* s = nullptr;
  ASSERT_EQ(ioOpen(&s, path_.c_str(), static_cast<int32_t>(path_.size()), kIoWrite, 6, &exit), 0);
  // The stream holds only a number where a style is expected. Numbers refer to styles already met
  // in the stream, 1 being the first, and none has been met, so 5 points past an empty list.
  int32_t five = 5;
  ioFormat(s, "l", &five);
  ASSERT_EQ(ioClose(s), 0);
  std::vector<Style*> back;
  EXPECT_EQ(read(1, &back), -1);
  EXPECT_TRUE(back.empty());
}

// What the records script printed.
std::string records(const std::vector<std::string>& args) {
  std::vector<std::string> argv{checker::script("model/style_records.py")};
  argv.insert(argv.end(), args.begin(), args.end());
  return checker::printed(checker::python(argv));
}

std::vector<uint8_t> fromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  // Reads two digits per byte and stops at the newline the script prints: "0A41" gives 10 and 65.
  // An odd digit at the end is ignored.
  for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST_F(StyleStreamTest, AnIndependentDecoderSeesOneRecordThenNumbers) {
  Style* chr = made(kStyleChar, "[/size 9 /fontName (Arial)]");
  ASSERT_EQ(write({chr, chr, chr}), 0);
  const std::string out = records({"decode", path_, "3"});
  ASSERT_EQ(out.rfind("record ", 0), 0u) << out;
  // After the line for the full record come the two repeats, each just the number 1 for the first
  // style in the stream.
  EXPECT_EQ(out.substr(out.find('\n') + 1), "1\n1\n");
  styleUnref(chr);
}

// The record body a python writer made, written by a stand-in method of
// class "style" at that class version.
std::vector<uint8_t> recordBody;
int32_t recordVersion = 0;
// Only the stream message is handled. The class version goes out before the raw bytes, so the real
// method reads them back by the rules of that version.
int32_t rawStyleMethod(void*, int32_t msg, intptr_t a, intptr_t, intptr_t) {
  if (msg != objmIO) return 0;
  auto* s = reinterpret_cast<IOStream*>(a);
  ioClassVersion(s, styleClass(), static_cast<uint16_t>(recordVersion));
  return ioFormat(s, "*c", static_cast<int32_t>(recordBody.size()), reinterpret_cast<const char*>(recordBody.data()));
}

class StyleRecordTest : public StyleStreamTest {
 protected:
  // Writes recordBody as one style record, then reads it back (into back_).
  int32_t roundTrip(int32_t version) {
    recordVersion = version;
    Style* carrier = styleNew(kStyleText);
    styleRef(carrier);
    objClassDefD("style", 0, rawStyleMethod);
    const int32_t written = write({carrier});
    styleClassInit();
    styleUnref(carrier);
    EXPECT_EQ(written, 0);
    return read(1, &back_);
  }
  void TearDown() override {
    // The styles are released before the base class closes the table and checks that the font
    // counts are back at zero.
    for (Style* b : back_) styleUnref(b);
    StyleStreamTest::TearDown();
  }
  std::vector<Style*> back_;
};

TEST_F(StyleRecordTest, RecordsOfEveryVersionRead) {
  struct Row {
    int32_t version;
    const char* kind;
  } rows[] = {{2, "char"}, {2, "hatch"}, {3, "text"}, {3, "para"}, {3, "hatch"},
              {5, "char"}, {5, "text"}, {5, "para"}, {5, "hatch"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.version) + " " + r.kind);
    recordBody = fromHex(records({"write", std::to_string(r.version), r.kind}));
    ASSERT_FALSE(recordBody.empty());
    // Drops what the previous row read, since read appends to back_ and the test expects exactly
    // one style per row.
    for (Style* b : back_) styleUnref(b);
    back_.clear();
    ASSERT_EQ(roundTrip(r.version), 0);
    ASSERT_EQ(back_.size(), 1u);
    const Style* s = back_[0];
    const std::string kind = r.kind;
    if (kind == "char") {
      EXPECT_EQ(s->kind, kStyleChar);
      EXPECT_STREQ(s->name, "Title");
      EXPECT_EQ(s->chr.size, 10.5f);
      EXPECT_EQ(s->chr.slant, -0.25f);
      EXPECT_EQ(s->chr.color, 4);
      EXPECT_EQ(s->chr.width, 3);
      EXPECT_EQ(s->chr.font, 2);
    } else if (kind == "text") {
      EXPECT_EQ(s->text.rightMargin, 4.0);
      // A text record ends after its four margins, as the body built in LongNamesAreCutToTheBuffer
      // shows, so xScale keeps its starting value of 1.
      EXPECT_EQ(s->text.xScale, 1.0f);
    } else if (kind == "para") {
      EXPECT_EQ(s->para.align, 1);
      EXPECT_EQ(s->para.firstLineIndent, -0.25);
      EXPECT_EQ(s->para.rightIndent, 3.0);
    } else {
      ASSERT_EQ(s->hatch.count, 1);
      EXPECT_EQ(s->hatch.scale, 2.0f);
      EXPECT_EQ(s->hatch.extra[1], r.version >= 5 ? 2.0f : 0.0f);
      const HatchLineSet& set = s->hatch.sets[0];
      EXPECT_EQ(hlsFloat(set, kHlsInset), 5.0f);
      EXPECT_EQ(hlsShort(set, kHlsLineType), 7);
      EXPECT_EQ(hlsFloat(set, kHlsPhaseAngle), 7.0f);
      EXPECT_EQ(hlsShort(set, kHlsPatternlen), r.version >= 4 ? 2 : 0);
      // Offsets count bytes, so adding 4 gives the second float of the pattern. Records before
      // version 4 carry no pattern and leave it zero, as those before version 5 do with extra[1].
      EXPECT_EQ(hlsFloat(set, kHlsPattern + 4), r.version >= 4 ? 0.25f : 0.0f);
    }
  }
}

// Record bodies of corrupt files: the stream aborts, nothing is kept.
TEST_F(StyleRecordTest, CorruptRecordsFailCleanly) {
  struct Row {
    const char* what;
    std::vector<uint8_t> body;
  } rows[] = {
      // a character style named by 60000 bytes with ten left
      {"long name", {0x00, 0x50, 0xEA, 0x60, 0x50, 0xEA, 0x60, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"kind code 9", {0x09, 0x00}},
      // a hatch style of 65535 line sets with a few bytes left
      {"line-set count", {0x03, 0x00, 0x50, 0xFF, 0xFF, 0, 0, 0, 0, 1, 2, 3}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    recordBody = r.body;
    // The counts claim far more data than follows: 0xEA60 is 60000 and 0xFFFF is 65535. The reader
    // must abort on them with errBadData, which read returns from its catch.
    EXPECT_EQ(roundTrip(5), errBadData);
    EXPECT_TRUE(back_.empty());
  }
}

TEST_F(StyleRecordTest, LongNamesAreCutToTheBuffer) {
  // A text style named by 300 bytes, then its four margins 1, 2, 3, 4.
  recordBody = {0x01, 0x41, 0x2C, 0x41, 0x2C};
  // The length stands twice before the name, each time as the two bytes 0x41 0x2C: 0x412C without
  // the 0x4000 mark is 0x012C, or 300.
  recordBody.insert(recordBody.end(), 300, 'n');
  for (double d : {1.0, 2.0, 3.0, 4.0}) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    recordBody.push_back(0x80);
    // A double is the byte 0x80 and then its eight bytes, highest first: 1.0 becomes 3F F0 and six
    // zeros. That makes nine bytes per value.
    for (int k = 0; k < 8; ++k) recordBody.push_back(static_cast<uint8_t>(bits >> (56 - 8 * k)));
  }
  ASSERT_EQ(roundTrip(5), 0);
  ASSERT_EQ(back_.size(), 1u);
  EXPECT_EQ(back_[0]->nameLen, kStyleNameMax);
  // Only the stored name is cut; all 300 bytes still have to be consumed. Otherwise the margins
  // would be read from the middle of the name and the last one would not be 4.
  EXPECT_EQ(back_[0]->text.rightMargin, 4.0);
}

TEST_F(StyleRecordTest, PatternLengthIsClamped) {
  recordBody = fromHex(records({"write", "5", "hatch"}));
  // patternlen 2 is the long before the six nine-byte pattern values.
  const size_t at = recordBody.size() - 6 * 9 - 1;
  // Checks that the computed position really holds the pattern length before it is overwritten, so
  // a change in the record layout fails here and not in a confusing way later.
  ASSERT_EQ(recordBody[at], 2);
  recordBody[at] = 0x40;  // the long 200
  // The value 200 needs two bytes, 0x40 0xC8, where 2 took one, so the second byte is inserted and
  // the pattern values move up by one.
  recordBody.insert(recordBody.begin() + static_cast<ptrdiff_t>(at) + 1, 0xC8);
  ASSERT_EQ(roundTrip(5), 0);
  ASSERT_EQ(back_.size(), 1u);
  EXPECT_EQ(hlsShort(back_[0]->hatch.sets[0], kHlsPatternlen), 6);
}

// The plug-in looks up the style functions by name with dlopen(NULL), so this passes only if the
// test program exports them with C names. Its result 2 to 6 tells which symbol was missing.
TEST_F(StyleTest, PlainCPluginQueriesThroughTheProgramSymbols) {
  void* lib = dlopen(kxPath(KX_TEST_BIN_DIR, "/kx_style_plugin.so"), RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  using RunFn = int (*)(const Style*, const char*, int32_t*, Style**);
  auto run = reinterpret_cast<RunFn>(dlsym(lib, "kxStylePluginRun"));
  ASSERT_NE(run, nullptr);
  Style* hatch = made(kStyleHatch,
                      "[/name (Brick) /rotation 0.25 0 [/offset 1 /rotation 0.5 /spacing 2 /interLineSpace 3 /inset 4 "
                      "/phase 5 /phaseAngle 6 /lines 7 /lineType 8 /lockpoint 9 /linephase 10 /patternlen 3 "
                      "/pattern [11 12 13 14 15 16]]]");
  const std::string out = path_ + ".hls";
  int32_t results[6] = {};
  Style* fresh = nullptr;
  ASSERT_EQ(run(hatch, out.c_str(), results, &fresh), 0);
  // The rotation 0.25 comes back as 250 because the plug-in multiplies by 1000 to fit it into an
  // integer.
  const int32_t want[6] = {1, 0, 250, 0, 'B', 0};  // count, status, rotation, status, name, new count
  for (int i = 0; i < 6; ++i) EXPECT_EQ(results[i], want[i]) << i;
  styleUnref(fresh);
  // The "=" format has no padding: 28 bytes of floats, 6 of shorts, a float at offset 34, a short,
  // then 24 bytes of pattern, 64 in all. Nearly every field was given a different value, so two
  // swapped fields would show.
  const std::string unpacked = checker::printed(checker::python(
      {"-c", "import struct,sys; print(struct.unpack('=7f3HfH6f', open(sys.argv[1],'rb').read()))", out}));
  EXPECT_EQ(unpacked, "(1.0, 0.5, 2.0, 3.0, 4.0, 5.0, 6.0, 7, 8, 9, 10.0, 3, 11.0, 12.0, 13.0, 14.0, 15.0, 16.0)\n");
  // TearDown removes only path_, so this second file has to be deleted here.
  std::remove(out.c_str());
  styleUnref(hatch);
  dlclose(lib);
}

}  // namespace
