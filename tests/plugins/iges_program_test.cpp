// The IGES reader as the program runs it: loaded by a script through
// "aLoadDLL" (so its calls go through the plug-in interface library) and
// run by "aXlateIn", in two programs at once that share one per-user
// folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/exchange/program_run.h"
#include "tests/kit/checker.h"
#include "tests/plugins/iges_files.h"

namespace {

namespace fs = std::filesystem;
using program_run::replaced;
using scripts_testing::readAll;

// A new line runs the name-list procedure, here empty. The thermometer
// procedures stand in for the shipped ones: a string on top
// would be a title. The import leaves a group of the file's lines and the
// string beneath the operands.
const char kScript[] = R"(
/aLineUpdateNameArray { } def
/aThermPost { count 0 gt { dup type /stringtype eq { pop (FAIL a title was taken\n) print } if } if } def
/aThermUpdate { pop } def
/aThermUnpost { } def
/start {
  /out (verdicts.txt) (w) file def
  (LIB) aLoadDLL
  false [ 1 aXlateList ] { (IGES 4.0) eq or } forall (the reader registered) check
  (under the operands) (IGES 4.0) (FILE) 0 aXlateIn
  dup null ne (a group) check
  aCount 24 eq (every line) check
  (under the operands) eq (the string stays) check
  count 0 eq (nothing else left) check
  out (done\n) writestring out closefile
} def
)";

TEST(IgesProgram, TwoProgramsImportAtOnceThroughTheInterfaceLibrary) {
  const fs::path home = checker::scratch("home");
  fs::remove_all(home);
  // The reader prints to the console, whose cost grows with its text, so
  // the file stays short.
  iges_files::IgesFile f;
  for (int i = 0; i < 24; ++i) f.ents.push_back({110, "110,0.,0.,0.,1.,2.,0.;"});
  const fs::path input = home / "big.igs";
  start_spawn::writeFile(input, iges_files::joined(f.lines(), "\r\n"));

  const fs::path scripts = home / "scripts";
  start_spawn::writeFile(scripts / "lang.fe", "");
  start_spawn::writeFile(scripts / "draft.fe", std::string(program_run::kPrelude) +
                                                   replaced(replaced(kScript, "LIB", kxPath(KX_PROGRAM_DIR, "/IgesImport.so")), "FILE", input.string()));
  start_spawn::writeFile(home / "Kestrune" / "verinfo.dat", "8.4.3");
  start_spawn::writeFile(home / "Kestrune" / "Kestrune.ini", "[Defaults]\nFEPath=" + scripts.string() + "/\n");
  const std::vector<start_spawn::EnvChange> env{
      {"DISPLAY", nullptr}, {"PLATFORM_BACKEND", "headless"}, {"XDG_DATA_HOME", home.c_str()}};
  pid_t pids[2];
  const fs::path runs[2] = {home / "a", home / "b"};
  for (int i = 0; i < 2; ++i) {
    fs::create_directories(runs[i]);
    pids[i] = start_spawn::spawn(std::string(KX_PROGRAM_DIR) + "/Kestrune", {"-f"}, env, runs[i], runs[i] / "err.txt");
  }
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(runs[i].string());
    const int code = start_spawn::waitExit(pids[i], 90000);
    const std::string log = readAll(runs[i] / "err.txt") + readAll(runs[i] / "fe.log") + readAll(home / "fe.log");
    EXPECT_EQ(code, 0) << log;
    program_run::expectVerdicts(runs[i] / "verdicts.txt", log);
    EXPECT_EQ(log.find("[Hostlink]"), std::string::npos) << "a call reached a library fallback\n" << log;
    EXPECT_EQ(log.find("FAIL"), std::string::npos) << log;
  }
  // Each import's index files are gone; the error log counts every entity.
  for (const auto& entry : fs::directory_iterator(home / "Kestrune"))
    EXPECT_NE(entry.path().filename().string().rfind("IGES", 0), 0u) << entry.path();
  EXPECT_NE(readAll(home / "Kestrune" / "igesin.log").find("< 24 / 24 entities read >"), std::string::npos);
  fs::remove_all(home);
}

}  // namespace
