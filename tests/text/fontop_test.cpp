// The font built-ins as scripts use them, over the program's pinned font set:
// the system families against fontconfig's own list, the size list, the
// catalogue, and character styles that now get font numbers. Also the
// system-font table as plug-ins read it, and its limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/errcodes.h"
#include "fe/api.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "font_testing.h"
#include "model/style.h"
#include "model/styleop.h"
#include "platform/win/gdi_text.h"
#include "text/fntsys.h"

namespace {

using namespace font_testing;

// The strings (or integers as text) the script leaves, bottom first.
std::vector<std::string> stackTexts() {
  std::vector<std::string> out;
  // Index 0 is the top of the operand stack, so counting down from depth - 1 puts the bottom value
  // first.
  for (int32_t i = feStackDepth(feOperandStack) - 1; i >= 0; --i) {
    const FeObj* v = feStackPeek(feOperandStack, i);
    if (feIs(v, FeType::Int)) {
      out.push_back(std::to_string(v->i));
    } else if (feIs(v, FeType::String)) {
      const char* text;
      int32_t n;
      feValString(v, &text, &n);
      out.emplace_back(text, static_cast<size_t>(n));
    } else {
      // A value of another type keeps its place, so the later ones do not shift.
      out.push_back("?");
    }
  }
  return out;
}

class FontOps : public FontWorld {
 protected:
  std::vector<std::string> run(const std::string& script) {
    // Clearing first means the texts returned are the script's own results.
    EXPECT_EQ(feExecute("clear"), 0);
    EXPECT_EQ(feExecute(script.c_str()), 0) << script;
    return stackTexts();
  }
};

TEST_F(FontOps, SystemFamiliesAreFontconfigsFirstFamilyNamesOnce) {
  const checker::Run fc = checker::run({"fc-list", "--format", "%{family[0]}\n"});
  KX_ASSERT_CHECKER(fc) << "fc-list could not list the pinned set";
  std::set<std::string> want;
  std::istringstream lines(fc.out);
  // fc-list prints a line for each font, so a family with several styles repeats; the set folds
  // these.
  for (std::string s; std::getline(lines, s);)
    if (!s.empty()) want.insert(s);
  ASSERT_FALSE(want.empty());
  const std::vector<std::string> got = run("aListSysFonts");
  // Needed beside the set comparison below, which would not notice a repeated family.
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size()) << "a family listed twice";
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), want);
  EXPECT_EQ(static_cast<int32_t>(got.size()), fntSysCount());
}

TEST_F(FontOps, EveryFamilyOffersEightScalableSizes) {
  EXPECT_EQ(run("(Liberation Sans) aListSysFontSize"), std::vector<std::string>(8, "1"));
  EXPECT_EQ(run("() aListSysFontSize"), std::vector<std::string>(8, "1"));
}

TEST_F(FontOps, ScriptsAnnounceAndListVectorFonts) {
  write("romans.FNT", fntBytes(21, 7, {{'A', 18, {0x22, 1, 0, 8, 21}}}));
  // Of the four, ROMANS.fnt repeats a listed name in another case and notes.txt has no font
  // suffix. Gothic.fnt is listed though no such file was written, since announcing a stroke file
  // does not need it to exist.
  const std::string script = "(" + dir + "/romans.FNT) aVFontInit (" + dir + "/ROMANS.fnt) aVFontInit (" + dir +
                             "/notes.txt) aVFontInit (" + dir + "/Gothic.fnt) aVFontInit aVFontList";
  EXPECT_EQ(run(script), (std::vector<std::string>{"romans", "Gothic"}));
}

TEST_F(FontOps, CharacterStylesGetFontNumbersAndShareThem) {
  write("romans.FNT", fntBytes(21, 7, {{'A', 18, {0x22, 1, 0, 8, 21}}}));
  ASSERT_EQ(feExecute(("(" + dir + "/romans.FNT) aVFontInit").c_str()), 0);
  ASSERT_EQ(feExecute("/a [/fontName (romans)] aStyleChar def /b [/size 9 /fontName (romans.fnt)] aStyleChar def"), 0);
  ASSERT_EQ(feExecute("/c [/fontName (Liberation Sans)] aStyleChar def"), 0) << "a system family is a font";
  // Each style gives back the name it was made with, though a and b share one font.
  EXPECT_EQ(run("a /fontName get b /fontName get c /fontName get"),
            (std::vector<std::string>{"romans", "romans.fnt", "Liberation Sans"}));
  int32_t romans = -1;
  // Finds the font already loaded for the styles and adds no reference, so the count below is
  // theirs alone.
  ASSERT_EQ(fntLoad("romans", 6, &romans), 0);
  FontRec* rec = nullptr;
  ASSERT_EQ(fntGet(romans, &rec), 0);
  EXPECT_EQ(rec->kind, kFntKindStroke);
  EXPECT_EQ(rec->refCount, 2u) << "both styles hold the one font";
  EXPECT_EQ(fntTableCount(), 2);
  // An empty name is still no font.
  EXPECT_EQ(feExecute("clear [/fontName ()] aStyleChar"), errNoFont);
  // Let the styles go: the counts return to zero and the fonts are unloaded.
  ASSERT_EQ(feExecute("clear /a null def /b null def /c null def"), 0);
  EXPECT_EQ(fntGet(romans, &rec), kFntEmptySlot);
}

// ---- The table plug-ins read -----------------------------------------------------------

TEST_F(FontOps, EntriesAreFortyBytesInTheOrderEnumerated) {
  const char* names = nullptr;
  int32_t count = 0;
  addrListFont(&names, &count);
  ASSERT_EQ(count, fntSysCount());
  ASSERT_GT(count, 0);
  bool sans = false;
  for (int32_t i = 0; i < count; ++i) {
    // Plug-ins get one block of entries, kSysFontEntrySize bytes apart, each starting with its
    // zero-terminated face name; the terminator must fit too, hence the strict limit below.
    const auto* e = reinterpret_cast<const uint8_t*>(names) + i * kSysFontEntrySize;
    const std::string face(reinterpret_cast<const char*>(e));
    EXPECT_LT(face.size(), static_cast<size_t>(kSysFontFaceSize));
    EXPECT_EQ(face, fntSysEntry(i).face);
    if (face != "Liberation Sans") continue;
    sans = true;
    EXPECT_EQ(e[33], 0x22) << "swiss, variable pitch";
    EXPECT_EQ(e[34] | e[35], 0);
    // The font type, a 32-bit number stored low byte first.
    EXPECT_EQ(e[36] | e[37] << 8 | e[38] << 16 | e[39] << 24, static_cast<int>(TRUETYPE_FONTTYPE));
  }
  // Without this, a set lacking the family would pass with its flag bytes unchecked.
  EXPECT_TRUE(sans);
}

TEST_F(FontOps, AFullTableLogsAndKeepsItsEntries) {
  const int32_t listed = fntSysCount();
  // A repeat counts as success, 0, and adds nothing, unlike the -1 of a full table.
  EXPECT_EQ(fntSysAdd(fntSysEntry(0).face.c_str(), 0, 0, 4), 0) << "a listed face is skipped";
  EXPECT_EQ(fntSysCount(), listed);
  // Fills the rest with new names; the index is part of the name, so the last is "Face 1023" in
  // slot 1023.
  for (int32_t i = listed; i < kSysFontMax; ++i)
    ASSERT_EQ(fntSysAdd(("Face " + std::to_string(i)).c_str(), 0, 0, 4), 0);
  log.clear();
  EXPECT_EQ(fntSysAdd("One Too Many", 0, 0, 4), -1);
  EXPECT_EQ(fntSysCount(), kSysFontMax);
  EXPECT_EQ(log, "[font.c:EnumFunc] Exceeding FontIndex:1024\n");
  // The refused face has not overwritten the last slot.
  EXPECT_EQ(fntSysEntry(kSysFontMax - 1).face, "Face 1023");
}

}  // namespace
