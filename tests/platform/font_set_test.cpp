/*
 * Checks font enumeration, face-name matching, style choice and the kept copy of the font set
 * against a fixed fontconfig configuration, so the expected families do not depend on the machine.
 * Enumeration tests pass a registered DC handle and a callback that gathers results through its
 * LPARAM; matching tests call the font internals directly. FONTCONFIG_FILE is state shared by the
 * whole process: it is set during static initialisation, pointed at an empty configuration by one
 * test and set back by the last one. That last test reads, edits and rewrites a cache file to see
 * when its content is accepted.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

#include "platform/src/font_internal.h"
#include "platform/src/handle_table.h"
#include "platform/win/gdi_text.h"
#include "platform/win/kernel.h"

namespace {

namespace pf = platform::font;

// Being a namespace-scope constant, this runs before main and so before a test body can make
// fontconfig read its configuration. The stored result lets the first test stop if the variable
// could not be set.
const bool pinned = setenv("FONTCONFIG_FILE", kxPath(KX_SOURCE_DIR, "/platform/fonts/fonts.conf"), 1) == 0;

struct Seen {
  std::string name;
  int charSet;
  int pitchAndFamily;
  DWORD type;
  LONG weight;
  int italic;
};

// The LPARAM carries the address of the caller's vector, which must outlive the enumeration.
// Returning 1 asks for the next font; a zero would end the listing early.
int collect(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD type, LPARAM lp) {
  auto* out = reinterpret_cast<std::vector<Seen>*>(lp);
  EXPECT_GT(tm->tmHeight, 0);
  out->push_back({lf->lfFaceName, lf->lfCharSet, lf->lfPitchAndFamily, type, lf->lfWeight, lf->lfItalic});
  return 1;
}

// Both statics live for the whole process, so the handle is registered once, on the first call,
// and later tests share it. The int merely gives the table entry an address to hold.
HDC fakeDc() {
  static int dc;
  static uint32_t h = platform::handles::add(platform::handles::Kind::DC, &dc);
  return HDC(h);
}

TEST(FontSet, FamiliesOfThePinnedSetEnumerateInNameOrder) {
  ASSERT_TRUE(pinned);
  std::vector<Seen> seen;
  // The result is the callback's last return value, so 1 here means the listing was not stopped.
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
  // Fatal on purpose: the loop below indexes both vectors with the golden size.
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
  // The lower-case spelling shows that family names match without regard to case. With a name
  // given, each style is listed rather than one entry per family, in the order regular, bold,
  // italic, bold italic.
  EnumFontFamiliesA(fakeDc(), "liberation serif", collect, reinterpret_cast<LPARAM>(&seen));
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].weight, FW_NORMAL);
  EXPECT_EQ(seen[0].italic, 0);
  EXPECT_EQ(seen[1].weight, FW_BOLD);
  EXPECT_EQ(seen[2].italic, 1);
  EXPECT_EQ(seen[3].weight, FW_BOLD);
  EXPECT_EQ(seen[3].italic, 1);

  seen.clear();
  // Face matching does resolve this name, but enumeration does not go through aliases. The
  // callback never runs, and the result is 0.
  EXPECT_EQ(EnumFontFamiliesA(fakeDc(), "Arial", collect, reinterpret_cast<LPARAM>(&seen)), 0);
  EXPECT_TRUE(seen.empty()) << "aliases are not families";
}

TEST(FontSet, CallbackReturningZeroStopsAndBadDcsFail) {
  int calls = 0;
  auto stopAtSecond = [](const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM lp) {
    // The counter behind the LPARAM is raised before the test: the first call sees 1 and returns
    // 1, the second sees 2 and returns 0, which ends the listing.
    return ++*reinterpret_cast<int*>(lp) == 2 ? 0 : 1;
  };
  EXPECT_EQ(EnumFontFamiliesA(fakeDc(), nullptr, stopAtSecond, reinterpret_cast<LPARAM>(&calls)), 0);
  EXPECT_EQ(calls, 2);

  int pen;
  // A live handle of the wrong kind, so that a lookup which only checked for existence would be
  // caught.
  HDC notDc(platform::handles::add(platform::handles::Kind::Pen, &pen));
  for (HDC bad : {HDC(), HDC(0xFFFFFFFFu), notDc}) {
    calls = 0;
    // Cleared on each pass so that the error left by the previous bad handle cannot satisfy the
    // check.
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
  // Rows with an unknown or empty face exercise the fallback: fixed pitch or FF_MODERN gives the
  // monospaced family, FF_ROMAN the serif one, and the rest the sans one.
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
    // Only the end of the path is compared, since the folder depends on where the fonts are
    // installed.
    EXPECT_TRUE(ch.face->path.ends_with(c.file)) << ch.face->path;
    EXPECT_FALSE(ch.syntheticBold);
    EXPECT_FALSE(ch.syntheticItalic);
  }
  // A family with only a regular face makes the rest synthetic.
  pf::Family lone;
  // The face is copied into the new family, so the choice must point at this copy and not at the
  // one in the full set.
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
  // Replaces the pinned configuration for the rest of the process; a later test that needs the
  // pinned fonts has to set the variable again.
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

namespace {

// A file that cannot be opened reads as an empty string, which callers must tell apart from real
// content themselves. Binary mode keeps the bytes exact for later comparison.
std::string readAll(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

// Returns void because a fatal gtest assertion needs that. A failed open leaves this helper only;
// the calling test runs on.
void writeAll(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// Changes the first occurrence only. Text that is not found is reported as a failure, because an
// unchanged copy would otherwise make a damage case test nothing.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace

// The set is kept between runs and taken back only while the configuration
// and every file it names are as they were; a damaged or stale answer is
// asked for again and kept anew.
TEST(FontSet, TheKeptSetIsTakenBackOnlyWhileItsFilesAreUnchanged) {
  // Set again because an earlier test in the same process may have left the variable on the empty
  // configuration.
  setenv("FONTCONFIG_FILE", kxPath(KX_SOURCE_DIR, "/platform/fonts/fonts.conf"), 1);
  // The process id keeps test processes running side by side from overwriting each other's file.
  const std::string cache = std::string(KX_TEST_BIN_DIR) + "/font_set_cache_" + std::to_string(getpid());
  // With no file there, the first call has to ask for the set and write it.
  std::remove(cache.c_str());
  const std::vector<pf::Family> asked = pf::pinnedFamilies(cache);
  ASSERT_FALSE(asked.empty());
  const std::string kept = readAll(cache);
  ASSERT_FALSE(kept.empty());

  auto same = [](const std::vector<pf::Family>& a, const std::vector<pf::Family>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i].name != b[i].name || a[i].charSet != b[i].charSet || a[i].pitchAndFamily != b[i].pitchAndFamily ||
          a[i].faces.size() != b[i].faces.size())
        return false;
      for (size_t k = 0; k < a[i].faces.size(); ++k)
        if (a[i].faces[k].path != b[i].faces[k].path || a[i].faces[k].index != b[i].faces[k].index ||
            a[i].faces[k].bold != b[i].faces[k].bold || a[i].faces[k].italic != b[i].faces[k].italic)
          return false;
    }
    return true;
  };
  EXPECT_TRUE(same(pf::pinnedFamilies(cache), asked));

  // A kept answer comes back as it was kept: a family renamed in it shows.
  writeAll(cache, replaced(kept, " Liberation Serif\n", " Kept Serif\n"));
  // A fresh query would give the original name, so seeing the edited one proves that the file was
  // used.
  std::vector<pf::Family> back = pf::pinnedFamilies(cache);
  ASSERT_EQ(back.size(), asked.size());
  EXPECT_EQ(back.back().name, "Kept Serif");

  // The leading newline in the search ties the match to the start of a line; adding 1 steps past
  // it. The line taken below includes its own closing newline.
  const size_t faceAt = kept.find("\nface ") + 1;
  const std::string faceLine = kept.substr(faceAt, kept.find('\n', faceAt) + 1 - faceAt);
  // Each text spoils one thing in a good file. Putting a 1 in front of a stored number changes it
  // whatever its value, as 57 would become 157, and 300 is too large for a one-byte character set.
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"another header", replaced(kept, "font set 1", "font set 0")},
      {"cut short", kept.substr(0, kept.size() / 2)},
      {"a face file of another time", replaced(kept, faceLine, replaced(faceLine, " 0 0 0 ", " 0 0 0 1"))},
      {"a configuration of another time", replaced(kept, "config ", "config 1")},
      {"a folder of another time", replaced(kept, "\ndir ", "\ndir 1")},
      {"a family without faces", kept + "family 0 34 Lonely\n"},
      {"an unknown line", kept + "glyph 1\n"},
      {"a number out of range", replaced(kept, "family 0 ", "family 300 ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeAll(cache, c.text);
    EXPECT_TRUE(same(pf::pinnedFamilies(cache), asked));
    // Getting the right families is not enough: the damaged file must also have been replaced,
    // byte for byte, by the good one.
    EXPECT_EQ(readAll(cache), kept) << "kept anew";
  }
  std::remove(cache.c_str());
}
