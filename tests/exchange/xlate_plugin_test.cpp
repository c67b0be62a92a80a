// A plain-C plug-in's translators in the real program: registered by its
// ordinal-1 entry when a script loads it, listed and run by the built-ins,
// and gone with the library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/app/start_helpers/spawn.h"
#include "tests/scripts/scripts_testing.h"

namespace {

namespace fs = std::filesystem;
using scripts_testing::linesOf;
using scripts_testing::readAll;

const char kScript[] = R"(
/check { exch { (ok ) } { (FAIL ) } ifelse out exch writestring out exch writestring out (\n) writestring } def
/start {
  /out (DIR/verdicts.txt) (w) file def
  (LIB) aLoadDLL
  [ 1 aXlateList ] dup length 1 eq exch 0 get (Test) eq and (one reader) check
  [ 0 aXlateList ] dup length 1 eq exch 0 get (Test) eq and (one writer) check
  [ [(Formats)] 0 aXlateFTypes ]
  dup length 4 eq exch dup 1 get (Test) eq exch dup 2 get (*.tst) eq exch 3 get (TEST) eq and and and
  (the writer's name, pattern and type) check
  (Test) (DIR/in.tst) 0 aXlateIn null eq (the reader ran) check
  mark { (Test) (DIR/in5.tst) 5 aXlateIn } stopped $error /errorname get 5 eq and (its answer raised) check
  cleartomark
  (Test) (DIR/out.tst) 3 65536 null aXlateOut
  (LIB) aUnloadDLL
  mark { (Test) (DIR/after.tst) 0 aXlateIn } stopped $error /errorname get -1 eq and (none after the unload) check
  cleartomark
  [ 1 aXlateList ] length 0 eq (the list empty) check
  out (done\n) writestring out closefile
} def
)";

std::string replaced(std::string text, const std::string& what, const std::string& by) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
    text.replace(at, what.size(), by);
  return text;
}

TEST(XlatePlugin, ScriptsLoadListRunAndUnloadAPluginsTranslators) {
  const fs::path home = fs::temp_directory_path() / ("kxxlate_" + std::to_string(::getpid()));
  fs::remove_all(home);
  const fs::path scripts = home / "scripts";
  start_spawn::writeFile(scripts / "lang.fe", "");
  start_spawn::writeFile(scripts / "draft.fe",
                         replaced(replaced(kScript, "DIR", home.string()), "LIB", KX_TEST_XLATE_LIB));
  start_spawn::writeFile(home / "Kestrune" / "verinfo.dat", "8.4.3");  // keeps the INI below
  start_spawn::writeFile(home / "Kestrune" / "Kestrune.ini", "[Defaults]\nFEPath=" + scripts.string() + "/\n");
  pid_t pid = start_spawn::spawn(std::string(KX_PROGRAM_DIR) + "/Kestrune", {"-f"},
                                 {{"DISPLAY", nullptr}, {"PLATFORM_BACKEND", "headless"}, {"XDG_DATA_HOME", home.c_str()}},
                                 home, home / "err.txt");
  const int code = start_spawn::waitExit(pid, 60000);
  const std::string log = readAll(home / "err.txt") + readAll(home / "fe.log");
  EXPECT_EQ(code, 0) << log;
  const auto verdicts = linesOf(readAll(home / "verdicts.txt"));
  ASSERT_FALSE(verdicts.empty()) << log;
  EXPECT_EQ(verdicts.back(), "done") << log;
  for (const std::string& line : verdicts)
    if (line.rfind("ok ", 0) != 0 && line != "done") ADD_FAILURE() << line;
  // What each run of the translator saw: the path, its length, the option word.
  const std::string in = (home / "in.tst").string();
  EXPECT_EQ(readAll(home / "in.tst"), in + " " + std::to_string(in.size()) + " 0\n");
  const std::string in5 = (home / "in5.tst").string();
  EXPECT_EQ(readAll(home / "in5.tst"), in5 + " " + std::to_string(in5.size()) + " 5\n");
  const std::string out = (home / "out.tst").string();
  EXPECT_EQ(readAll(home / "out.tst"), out + " " + std::to_string(out.size()) + " " + std::to_string(0x03010000) + "\n");
  EXPECT_FALSE(fs::exists(home / "after.tst"));
  EXPECT_EQ(log.find("Error: "), std::string::npos) << log;
  if (!HasFailure()) fs::remove_all(home);
}

}  // namespace
