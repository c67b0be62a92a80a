// The IGES writer as the program runs it: loaded by a script through
// "aLoadDLL" (its calls go through the plug-in interface library) and run by
// "aXlateOut". The files as outside readers see them: file(1), the layout
// checker, and OpenCASCADE's reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "tests/exchange/program_run.h"
#include "tests/kit/checker.h"
#include "tests/scripts/scripts_testing.h"

namespace {

namespace fs = std::filesystem;
using program_run::replaced;
using scripts_testing::readAll;

// "TYPE COUNT" lines as a table.
std::map<int, int> countsOf(const std::string& text, const char* prefix) {
  std::map<int, int> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(prefix)) continue;
    std::istringstream words(line.substr(std::string(prefix).size()));
    int type = 0, n = 0;
    std::string count;
    if (*prefix) words >> type >> count >> n;
    else words >> type >> n;
    out[type] = n;
  }
  return out;
}

TEST(IgesExportProgram, TheProgramWritesADrawingOthersRead) {
  if (checker::located("file").empty()) KX_TOOL_MISSING("file");
  const fs::path dir = checker::scratch("igesexport");
  fs::remove_all(dir);
  fs::create_directories(dir / "home" / "scripts");
  const std::string part = replaced(replaced(readAll(kxPath(KX_SOURCE_DIR, "/tests/plugins/igesexport.fe")), "DIR",
                                             dir.string()),
                                    "LIB", kxPath(KX_PROGRAM_DIR, "/IgesExport.so"));
  const fs::path home = dir / "home", verdicts = home / "verdicts.txt";
  const pid_t pid = scripts_testing::spawnShipped(home, part, verdicts, "");
  ASSERT_EQ(start_spawn::waitExit(pid, 120000), 0);
  const std::string log = readAll(home / "err.txt");
  scripts_testing::expectVerdictsOk(verdicts, log);
  EXPECT_EQ(log.find("[Hostlink]"), std::string::npos) << "a call reached a library fallback\n" << log;
  // No parameter file stays behind in the per-user folder.
  for (const auto& e : fs::recursive_directory_iterator(dir))
    EXPECT_FALSE(e.path().filename().string().starts_with("IGES0001")) << e.path();

  for (const char* name : {"drawing.igs", "empty.igs"}) {
    SCOPED_TRACE(name);
    const std::string igs = (dir / name).string();
    ASSERT_TRUE(fs::exists(igs)) << log;
    const checker::Run f = checker::run({"file", "-b", igs});
    EXPECT_EQ(f.out, "ASCII text, with CRLF line terminators\n");
    KX_EXPECT_CHECKER(checker::python({checker::script("plugins/iges_check.py"), igs}));
  }
#ifdef KX_IGES_OUT_OCCT
  // Two lines, the circle, and for each of the four quadrilaterals the fill
  // with a hole hands out: four boundary lines, their boundary and the area;
  // all read with no failed entity.
  const std::string igs = (dir / "drawing.igs").string();
  const checker::Run ours = checker::python({checker::script("plugins/iges_check.py"), igs, "--counts"});
  ASSERT_TRUE(ours.exitedZero()) << ours.err;
  EXPECT_EQ(countsOf(ours.out, ""), (std::map<int, int>{{100, 1}, {102, 4}, {110, 18}, {230, 4}})) << ours.out;
  const checker::Run occt = checker::run({kxPath(KX_TEST_BIN_DIR, "/KxIgesOutOcct"), igs});
  ASSERT_TRUE(occt.exitedZero()) << occt.err;
  EXPECT_EQ(countsOf(occt.out, "type"), countsOf(ours.out, "")) << occt.out;
  EXPECT_NE(occt.out.find("\nfails 0\n"), std::string::npos) << occt.out << occt.err;
  EXPECT_NE(occt.out.find("\nglobalfails 0\n"), std::string::npos) << occt.out << occt.err;
#endif
  EXPECT_FALSE(fs::exists(dir / "no"));
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
