/*
 * Checks how the command line is split into switch bits, an INI path and a document argument, and
 * which INI paths are accepted. Parsing and checking are separate steps: appParseCommandLine only
 * cuts the text, while appCheckIniPath looks at the file system and answers with an empty string
 * for a path it refuses.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/tarvin.h"

namespace {

// Bit 0 is 'a', so 'd' gives 1 << 3 = 8. Only lower-case letters are valid here.
constexpr uint32_t bit(char c) { return 1u << (c - 'a'); }

struct SwitchCase {
  const char* line;
  uint32_t switches;
  bool leave;
  const char* ini;
  const char* doc;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << '[' << c.line << ']'; }
class CommandLine : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(CommandLine, Parses) {
  const SwitchCase& c = GetParam();
  AppCommandLine cl = appParseCommandLine(c.line);
  EXPECT_EQ(cl.switches, c.switches) << c.line;
  EXPECT_EQ(cl.leaveControlWord, c.leave) << c.line;
  EXPECT_EQ(cl.iniPath, c.ini) << c.line;
  EXPECT_EQ(cl.docArg, c.doc) << c.line;
}

// Switches are read until the first word that is not one, and the rest is the document, so the
// "-d" after a quoted name sets no bit. A switch is a single letter in either case followed by a
// blank or the end, which is why "/i=b.ini" and "/x/y" are documents. "d" also turns on "b".
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(
        SwitchCase{"", 0, false, "", ""},
        SwitchCase{"-d", bit('d') | bit('b'), false, "", ""},
        SwitchCase{"/D", bit('d') | bit('b'), false, "", ""},
        SwitchCase{"  -m  -n", bit('m') | bit('n'), true, "", ""},
        SwitchCase{"-b -n", bit('b') | bit('n'), false, "", ""},
        SwitchCase{"-x drawing.kx6", bit('x'), false, "", "drawing.kx6"},
        // The document argument is the rest of the line, quotes and all.
        SwitchCase{"-f \"my part.kx6\" -d", bit('f'), false, "", "\"my part.kx6\" -d"},
        // "i" takes the rest of the line after an optional ":" or "=".
        SwitchCase{"-i /tmp/my settings.ini", bit('i'), false, "/tmp/my settings.ini", ""},
        SwitchCase{"-i :  a.ini -d", bit('i'), false, "a.ini -d", ""},
        SwitchCase{"/i=b.ini", 0, false, "", "/i=b.ini"},
        SwitchCase{"/i b.ini", bit('i'), false, "b.ini", ""},
        // An absolute path is a document, not the switch "h".
        SwitchCase{"/home/u/a.kx6", 0, false, "", "/home/u/a.kx6"},
        SwitchCase{"-d /home/u/a.kx6", bit('d') | bit('b'), false, "", "/home/u/a.kx6"},
        SwitchCase{"/x/y", 0, false, "", "/x/y"},
        SwitchCase{"- d", 0, false, "", "- d"}));

TEST(CommandLine, IniPathIsCutTo259Characters) {
  // Longer than the limit, so 141 of the 400 characters must be dropped.
  std::string longName(400, 'n');
  AppCommandLine cl = appParseCommandLine("-i " + longName);
  EXPECT_EQ(cl.iniPath.size(), 259u);
}

TEST(CommandLine, IniPathCheck) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("kxcl_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "given.ini") << "[Defaults]\n";
  // The accepted path comes back in canonical form, so a temporary folder reached through a
  // symbolic link still compares equal.
  EXPECT_EQ(appCheckIniPath((dir / "given.ini").string()), fs::canonical(dir / "given.ini").string());
  // Both patterns would match given.ini, yet a wildcard is refused rather than expanded.
  EXPECT_EQ(appCheckIniPath((dir / "g*.ini").string()), "");
  EXPECT_EQ(appCheckIniPath((dir / "giv?n.ini").string()), "");
  EXPECT_EQ(appCheckIniPath((dir / "missing.ini").string()), "");
  EXPECT_EQ(appCheckIniPath(dir.string()), "");  // a folder is no INI file
  EXPECT_EQ(appCheckIniPath(""), "");
  fs::remove_all(dir);
}

}  // namespace
