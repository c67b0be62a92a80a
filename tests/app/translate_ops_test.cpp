// The translation built-ins: tables loaded from script arrays and from
// translation files, and the literal-translation switch.
#include <cstdio>
#include <string>

#include "misc_testing.h"

namespace {

using misc_testing::MiscFixture;
using misc_testing::xlateMessages;

// Direction 0 goes from the original text to its translation and 1 goes back. A null result
// becomes an empty string, so it fails a comparison instead of crashing.
std::string translated(int32_t direction, const char* text) {
  const char* out = nullptr;
  translate(direction, text, &out);
  return out ? out : "";
}

TEST_F(MiscFixture, ScriptsLoadTablesAndSwitchLiteralTranslation) {
  EXPECT_EQ(runScript("translate_ops.fe"), "");
  EXPECT_EQ(translated(0, "Yes"), "Oui");
  EXPECT_EQ(translated(0, "No"), "Non") << "names count as texts";
  EXPECT_EQ(translated(1, "Non"), "No");
  // A text without an entry comes back unchanged, which is how the checks tell that nothing was
  // loaded.
  EXPECT_EQ(translated(0, "Alone"), "Alone") << "a refused list adds nothing";
  EXPECT_EQ(translated(0, "Five"), "Five") << "a refused list adds nothing";
}

TEST_F(MiscFixture, TranslationFileLoadsPairsSkipsCommentsAndRunsScript) {
  std::string path = ::testing::TempDir() + "kx_misc_lang.txt";
  // Binary mode writes the line ends as given, so one line really ends in \r\n among the others.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // The comment lines hold pairs too, so loading one by mistake would show. The file has a
  // backslash and a t in Close, which must be read as a tab.
  std::fputs("% a comment (Open) (Kommentar)\n"
             "[ (Save) (Ignored) ]\n"
             "  (Open) (Oeffnen)\r\n"
             "(Close\\t(x)) (Schliessen (x))\n"
             "/kxLangRan true def\n"
             "(Quit) (Beenden) (extra)\n"
             "\n"
             "(Print) (Drucken)\n",
             f);
  std::fclose(f);
  EXPECT_EQ(run("(" + path + ") aTransRun"), 0);
  std::remove(path.c_str());

  EXPECT_EQ(translated(0, "Open"), "Oeffnen");
  EXPECT_EQ(translated(0, "Close\t(x)"), "Schliessen (x)");
  EXPECT_EQ(translated(0, "Print"), "Drucken") << "lines after a bad one still load";
  EXPECT_EQ(translated(0, "Save"), "Save") << "a line starting with [ is a comment";
  EXPECT_EQ(translated(0, "Quit"), "Quit") << "three texts are not an entry";
  EXPECT_EQ(run("kxLangRan true (the script line ran) expect"), 0);
  ASSERT_EQ(xlateMessages.size(), 1u);
  EXPECT_EQ(xlateMessages[0], "SLine ^0: syntax error in translation table|6");
}

}  // namespace
