#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/src/font_internal.h"
#include "platform/src/handle_table.h"
#include "platform/win/gdi_text.h"
#include "platform/win/kernel.h"

namespace {

namespace pf = platform::font;

const bool pinned = setenv("FONTCONFIG_FILE", kxPath(KX_SOURCE_DIR, "/platform/fonts/fonts.conf"), 1) == 0;

struct Seen {
  std::string name;
  int charSet;
  int pitchAndFamily;
  DWORD type;
  LONG weight;
  int italic;
};

int collect(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD type, LPARAM lp) {
  auto* out = reinterpret_cast<std::vector<Seen>*>(lp);
  EXPECT_GT(tm->tmHeight, 0);
  out->push_back({lf->lfFaceName, lf->lfCharSet, lf->lfPitchAndFamily, type, lf->lfWeight, lf->lfItalic});
  return 1;
}

HDC fakeDc() {
  static int dc;
  static uint32_t h = platform::handles::add(platform::handles::Kind::DC, &dc);
  return HDC(h);
}

TEST(FontSet, FamiliesOfThePinnedSetEnumerateInNameOrder) {
  ASSERT_TRUE(pinned);
  std::vector<Seen> seen;
  EXPECT_EQ(EnumFontFamiliesA(fakeDc(), nullptr, collect, reinterpret_cast<LPARAM>(&seen)), 1);
  // Swiss 0x22, roman 0x12, modern fixed 0x31; all TrueType with Latin-1.
  const std::vector<Seen> golden = {
      {"DejaVu Sans", 0, 0x22, TRUETYPE_FONTTYPE, FW_NORMAL, 0},
      {"DejaVu Sans Mono", 0, 0x31, TRUETYPE_FONTTYPE, FW_NORMAL, 0},
      {"DejaVu Serif", 0, 0x12, TRUETYPE_FONTTYPE, FW_NORMAL, 0},
      {"Liberation Mono", 0, 0x31, TRUETYPE_FONTTYPE, FW_NORMAL, 0},
      {"Liberation Sans", 0, 0x22, TRUETYPE_FONTTYPE, FW_NORMAL, 0},
      {"Liberation Serif", 0, 0x12, TRUETYPE_FONTTYPE, FW_NORMAL, 0},
  };
  ASSERT_EQ(seen.size(), golden.size());
  for (size_t i = 0; i < golden.size(); ++i) {
    SCOPED_TRACE(golden[i].name);
    EXPECT_EQ(seen[i].name, golden[i].name);
    EXPECT_EQ(seen[i].charSet, golden[i].charSet);
    EXPECT_EQ(seen[i].pitchAndFamily, golden[i].pitchAndFamily);
    EXPECT_EQ(seen[i].type, golden[i].type);
    EXPECT_EQ(seen[i].weight, golden[i].weight);
  }
}

TEST(FontSet, NamedFamilyListsItsStylesAndUnknownNamesListNothing) {
  std::vector<Seen> seen;
  EnumFontFamiliesA(fakeDc(), "liberation serif", collect, reinterpret_cast<LPARAM>(&seen));
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].weight, FW_NORMAL);
  EXPECT_EQ(seen[0].italic, 0);
  EXPECT_EQ(seen[1].weight, FW_BOLD);
  EXPECT_EQ(seen[2].italic, 1);
  EXPECT_EQ(seen[3].weight, FW_BOLD);
  EXPECT_EQ(seen[3].italic, 1);

  seen.clear();
  EXPECT_EQ(EnumFontFamiliesA(fakeDc(), "Arial", collect, reinterpret_cast<LPARAM>(&seen)), 0);
  EXPECT_TRUE(seen.empty()) << "aliases are not families";
}

TEST(FontSet, CallbackReturningZeroStopsAndBadDcsFail) {
  int calls = 0;
  auto stopAtSecond = [](const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM lp) {
    return ++*reinterpret_cast<int*>(lp) == 2 ? 0 : 1;
  };
  EXPECT_EQ(EnumFontFamiliesA(fakeDc(), nullptr, stopAtSecond, reinterpret_cast<LPARAM>(&calls)), 0);
  EXPECT_EQ(calls, 2);

  int pen;
  HDC notDc(platform::handles::add(platform::handles::Kind::Pen, &pen));
  for (HDC bad : {HDC(), HDC(0xFFFFFFFFu), notDc}) {
    calls = 0;
    SetLastError(0);
    EXPECT_EQ(EnumFontFamiliesA(bad, nullptr, stopAtSecond, reinterpret_cast<LPARAM>(&calls)), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
}

TEST(FontSet, FaceNamesResolveThroughAliasesThenPitchAndFamily) {
  struct Case {
    const char* face;
    BYTE pitchAndFamily;
    const char* family;
  } cases[] = {
      {"Arial", 0, "Liberation Sans"},
      {"times new roman", 0, "Liberation Serif"},
      {"Courier New", VARIABLE_PITCH | FF_SWISS, "Liberation Mono"},  // the name wins
      {"DejaVu Serif", 0, "DejaVu Serif"},
      {"No Such Face", 0, "Liberation Sans"},
      {"No Such Face", FIXED_PITCH, "Liberation Mono"},
      {"No Such Face", FF_MODERN, "Liberation Mono"},
      {"No Such Face", VARIABLE_PITCH | FF_ROMAN, "Liberation Serif"},
      {"", FF_SWISS, "Liberation Sans"},
  };
  for (const Case& c : cases) {
    const pf::Family* f = pf::matchFamily(c.face, c.pitchAndFamily);
    ASSERT_NE(f, nullptr) << c.face;
    EXPECT_EQ(f->name, c.family) << c.face << " / " << int(c.pitchAndFamily);
  }
}

TEST(FontSet, StylesPickTheirOwnFaceWithoutSynthesis) {
  const pf::Family* sans = pf::matchFamily("Liberation Sans", 0);
  ASSERT_NE(sans, nullptr);
  struct Case {
    bool bold, italic;
    const char* file;
  } cases[] = {
      {false, false, "LiberationSans-Regular.ttf"},
      {true, false, "LiberationSans-Bold.ttf"},
      {false, true, "LiberationSans-Italic.ttf"},
      {true, true, "LiberationSans-BoldItalic.ttf"},
  };
  for (const Case& c : cases) {
    pf::FaceChoice ch = pf::chooseFace(*sans, c.bold, c.italic);
    ASSERT_NE(ch.face, nullptr);
    EXPECT_TRUE(ch.face->path.ends_with(c.file)) << ch.face->path;
    EXPECT_FALSE(ch.syntheticBold);
    EXPECT_FALSE(ch.syntheticItalic);
  }
  // A family with only a regular face makes the rest synthetic.
  pf::Family lone;
  lone.faces.push_back(sans->faces.front());
  pf::FaceChoice ch = pf::chooseFace(lone, true, true);
  EXPECT_EQ(ch.face, &lone.faces.front());
  EXPECT_TRUE(ch.syntheticBold);
  EXPECT_TRUE(ch.syntheticItalic);
}

TEST(FontSet, AnEmptyPinnedSetFallsBackToTheSystemFonts) {
  // Before any font is used in this process: a configuration naming no fonts.
  std::string conf = std::string(KX_TEST_BIN_DIR) + "/font_set_empty.conf";
  std::FILE* f = std::fopen(conf.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n", f);
  std::fclose(f);
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  EXPECT_FALSE(pf::families().empty());
  EXPECT_NE(pf::matchFamily("Arial", 0), nullptr);
  LOGFONTA lf;
  lf.lfHeight = -12;
  HFONT h = CreateFontIndirectA(&lf);
  EXPECT_TRUE(h);
  pf::destroy(h);
}

}  // namespace
