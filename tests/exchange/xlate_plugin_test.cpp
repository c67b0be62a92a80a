// A plain-C plug-in's translators in the real program: registered by its
// ordinal-1 entry when a script loads it, listed and run by the built-ins,
// and gone with the library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "program_run.h"

namespace {

namespace fs = std::filesystem;
using program_run::replaced;
using scripts_testing::readAll;

// Runs the real program on a script that loads the plug-in, lists and runs its translators,
// unloads it and writes a verdict for each check. DIR and LIB in the text are replaced by a fresh
// folder and the library's path before the run. The evidence comes from two sides: the script's
// verdicts, and the files in which the translator itself notes what it was given.
const char kScript[] = R"(
/start {
  /out (DIR/verdicts.txt) (w) file def
  (LIB) aLoadDLL
  [ 1 aXlateList ] dup length 3 eq exch 2 get (Test) eq and (its reader after the program's two) check
  [ 0 aXlateList ] dup length 3 eq exch 2 get (Test) eq and (its writer after the program's two) check
  [ [(Formats)] 0 aXlateFTypes ]
  dup length 10 eq exch dup 7 get (Test) eq exch dup 8 get (*.tst) eq exch 9 get (TEST) eq and and and
  (the writer's name, pattern and type) check
  (Test) (DIR/in.tst) 0 aXlateIn null eq (the reader ran) check
  mark { (Test) (DIR/in5.tst) 5 aXlateIn } stopped $error /errorname get 5 eq and (its answer raised) check
  cleartomark
  (Test) (DIR/out.tst) 3 65536 null aXlateOut
  (LIB) aUnloadDLL
  mark { (Test) (DIR/after.tst) 0 aXlateIn } stopped $error /errorname get -1 eq and (none after the unload) check
  cleartomark
  [ 1 aXlateList ] dup length 2 eq exch dup 0 get (MetaFiles) eq exch 1 get (Bitmaps) eq and and
  (the program's own left) check
  out (done\n) writestring out closefile
} def
)";

TEST(XlatePlugin, ScriptsLoadListRunAndUnloadAPluginsTranslators) {
  // The process id keeps simultaneous runs apart, and the removal clears what an earlier run with
  // the same id left behind.
  const fs::path home = fs::temp_directory_path() / ("kxxlate_" + std::to_string(::getpid()));
  fs::remove_all(home);
  std::string log;
  EXPECT_EQ(program_run::run(home, replaced(replaced(kScript, "DIR", home.string()), "LIB", kxPath(KX_TEST_BIN_DIR, "/KxTestXlate.so")), &log), 0)
      << log;
  program_run::expectVerdicts(home / "verdicts.txt", log);
  // What each run of the translator saw: the path, its length, the option word.
  const std::string in = (home / "in.tst").string();
  EXPECT_EQ(readAll(home / "in.tst"), in + " " + std::to_string(in.size()) + " 0\n");
  const std::string in5 = (home / "in5.tst").string();
  EXPECT_EQ(readAll(home / "in5.tst"), in5 + " " + std::to_string(in5.size()) + " 5\n");
  const std::string out = (home / "out.tst").string();
  // The option word is 3 shifted up 24 bits plus 65536. Its low byte is 0, so the translator
  // answers 0, whereas the 5 above came back as an error.
  EXPECT_EQ(readAll(home / "out.tst"), out + " " + std::to_string(out.size()) + " " + std::to_string(0x03010000) + "\n");
  // The translator creates the file it is given, so a file here would show that it still ran after
  // the unload.
  EXPECT_FALSE(fs::exists(home / "after.tst"));
  if (!HasFailure()) fs::remove_all(home);
}

}  // namespace
