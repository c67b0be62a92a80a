// Runs the real program headless with "-f" from a script folder of its own,
// in a fresh home, and reads the verdicts its script wrote.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/start_helpers/spawn.h"
#include "tests/scripts/scripts_testing.h"

namespace program_run {

namespace fs = std::filesystem;

// "bool (label) check" writes "ok label" or "FAIL label" to the file "out",
// which "start" opens; "done" ends a run that got through.
inline constexpr char kPrelude[] =
    "/check { exch { (ok ) } { (FAIL ) } ifelse out exch writestring out exch writestring out (\\n) writestring } "
    "def\n";

// Replaces every `what` by `by`.
inline std::string replaced(std::string text, const std::string& what, const std::string& by) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
    text.replace(at, what.size(), by);
  return text;
}

// Writes the script as "draft.fe" and runs the program in `home`; its exit
// code, with its log in *log.
inline int run(const fs::path& home, const std::string& script, std::string* log) {
  const fs::path scripts = home / "scripts";
  start_spawn::writeFile(scripts / "lang.fe", "");
  start_spawn::writeFile(scripts / "draft.fe", std::string(kPrelude) + script);
  start_spawn::writeFile(home / "Kestrune" / "verinfo.dat", "8.4.3");  // keeps the INI below
  start_spawn::writeFile(home / "Kestrune" / "Kestrune.ini", "[Defaults]\nFEPath=" + scripts.string() + "/\n");
  pid_t pid = start_spawn::spawn(std::string(KX_PROGRAM_DIR) + "/Kestrune", {"-f"},
                                 {{"DISPLAY", nullptr}, {"PLATFORM_BACKEND", "headless"}, {"XDG_DATA_HOME", home.c_str()}},
                                 home, home / "err.txt");
  const int code = start_spawn::waitExit(pid, 60000);
  *log = scripts_testing::readAll(home / "err.txt") + scripts_testing::readAll(home / "fe.log");
  return code;
}

// Every verdict of the file is "ok ..." and the last is "done"; nothing
// failed but, where the script is a bare test script, the calls of the
// interface's hooks it does not define.
inline void expectVerdicts(const fs::path& file, const std::string& log, bool hooksUndefined = false) {
  const auto verdicts = scripts_testing::linesOf(scripts_testing::readAll(file));
  ASSERT_FALSE(verdicts.empty()) << log;
  EXPECT_EQ(verdicts.back(), "done") << log;
  for (const std::string& line : verdicts)
    if (line.rfind("ok ", 0) != 0 && line != "done") ADD_FAILURE() << line;
  for (size_t at = log.find("Error: "); at != std::string::npos; at = log.find("Error: ", at + 1))
    if (!hooksUndefined || log.compare(at, 17, "Error: undefined;") != 0) {
      ADD_FAILURE() << log.substr(at, 80);
      break;
    }
}

}  // namespace program_run
