// Picture files in the real program, headless: tests/exchange/pictfile.fe
// exports a group of lines and an arc as metafiles and bitmaps, imports the
// fixtures pictfile_fixtures.py built, asks for bitmap handles and the
// filter's refusals; pictfile_check.py then reads what it wrote with its own
// decoders, `file`, wmf2svg and bmptopnm.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program_run.h"
#include "tests/exchange/pdf_files.h"
#include "tests/kit/checker.h"
#include "tests/scripts/scripts_testing.h"

namespace {

namespace fs = std::filesystem;
using pdf_files::slurp;
using program_run::replaced;

TEST(PictFileProgram, MetafilesAndBitmapsWrittenAndRead) {
  for (const char* tool : {"ppmtobmp", "bmptopnm", "wmf2svg", "file"})
    if (checker::located(tool).empty()) KX_TOOL_MISSING(std::string(tool) + " (netpbm, libwmf-bin, file)");
  const fs::path dir = checker::scratch("pictfile");
  fs::remove_all(dir);
  fs::create_directories(dir / "home" / "scripts");
  KX_ASSERT_CHECKER(checker::python({checker::script("exchange/pictfile_fixtures.py"), dir.string()}));

  const std::string part = replaced(slurp(kxPath(KX_SOURCE_DIR, "/tests/exchange/pictfile.fe")), "DIR", dir.string());
  const fs::path home = dir / "home", verdicts = home / "verdicts.txt";
  const pid_t pid = scripts_testing::spawnShipped(home, part, verdicts, "");
  ASSERT_EQ(start_spawn::waitExit(pid, 120000), 0);
  scripts_testing::expectVerdictsOk(verdicts, scripts_testing::readAll(home / "err.txt"));
  KX_EXPECT_CHECKER(checker::python({checker::script("exchange/pictfile_check.py"), dir.string()}));
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
