// What the tests of the shipped scripts share: a whole file and its lines.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/start_helpers/spawn.h"

namespace scripts_testing {

inline std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The texts of the message boxes a program showed, in order, from the
// transcript file its PLATFORM_TRANSCRIPT named.
inline std::vector<std::string> boxTexts(const std::filesystem::path& transcript) {
  std::vector<std::string> out;
  bool inBox = false;
  std::string text;
  for (const std::string& line : linesOf(readAll(transcript))) {
    if (line.rfind("kind=", 0) == 0) {
      inBox = line == "kind=box";
      text.clear();
    } else if (inBox && line.rfind("answer=", 0) == 0) {
      out.push_back(text);
    } else if (inBox && line.rfind("title=", 0) != 0 && line.rfind("flags=", 0) != 0) {
      text += (text.empty() ? "" : "\n") + line;
    }
  }
  return out;
}

// The children of `parent` that have ended and not been waited for.
inline int zombiesOf(pid_t parent) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    // pid (name) state ppid ...: the name may hold blanks, the last ')' ends it.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t ppid = 0;
    if (rest >> state >> ppid && ppid == parent && state == 'Z') ++n;
  }
  return n;
}

// Verdict helpers a test part starts with, once "kxOut" names the verdict
// file: "bool (label) kxCheck" writes "ok label" or "FAIL label".
inline constexpr char kVerdictPrelude[] = R"(
/kxFile kxOut /(w) file def
/kxLine { kxFile exch writestring kxFile /(\n) writestring kxFile flushfile } def
/kxCheck { exch { /(ok ) } { /(FAIL ) } ifelse exch aCat kxLine } def
)";

// Every verdict line is "ok ..." and the last is "done"; the log explains
// a failure.
inline void expectVerdictsOk(const std::filesystem::path& verdicts, const std::string& log) {
  const std::vector<std::string> lines = linesOf(readAll(verdicts));
  ASSERT_FALSE(lines.empty()) << log;
  EXPECT_EQ(lines.back(), "done") << log;
  for (const std::string& line : lines)
    if (line.rfind("ok ", 0) != 0 && line != "done") ADD_FAILURE() << line << "\n" << log;
}

// The image the script tests start from (start_image/): the shipped
// scripts, whose "start" first runs "part.fe" of the script folder, so that a
// test's own definitions need no run of the sources' text.
inline std::filesystem::path startImage() { return std::filesystem::path(KX_TEST_BIN_DIR) / "scripts_start.feb"; }

// The user folder under `home` starts from that image, running `part` from
// the script folder `scripts` (the INI's FEPath) before "start".
inline void readyImageStart(const std::filesystem::path& home, const std::filesystem::path& scripts,
                            const std::string& part) {
  start_spawn::writeFile(scripts / "part.fe", part);
  std::filesystem::create_directories(home / "Kestrune");
  std::filesystem::copy_file(startImage(), home / "Kestrune" / "Kestrune.feb",
                             std::filesystem::copy_options::overwrite_existing);
}

// The program from the shipped scripts, in the user folder `home`, with
// the verdict prelude and `part` run after "kxOut" names `out`: the frame in
// the same place and size on every run, driven by the input steps, a save
// question taking the answers when there are any. Its pid; the log is
// home/err.txt.
inline pid_t spawnShipped(const std::filesystem::path& home, const std::string& part,
                          const std::filesystem::path& out, const std::string& input,
                          const std::string& answers = "") {
  const std::filesystem::path program = KX_PROGRAM_DIR, scripts = home / "scripts";
  readyImageStart(home, scripts, "/kxOut /(" + out.string() + ") def\n" + kVerdictPrelude + part);
  start_spawn::writeFile(home / "Kestrune" / "verinfo.dat", "8.4.3");
  start_spawn::writeFile(home / "Kestrune" / "Kestrune.ini", "[Defaults]\nFEPath=" + scripts.string() +
                                                                 "/\nScreenTop=0\nScreenLeft=0\nScreenHeight=420\n"
                                                                 "ScreenWidth=640\n");
  start_spawn::writeFile(home / "input.txt", input);
  start_spawn::writeFile(home / "answers.txt", answers);
  std::filesystem::remove(out);
  // Window sockets of its own: in the user's shared folder it would meet
  // other tests' programs, refuse to start beside one taken for the other
  // edition, or hand its document to one.
  const std::filesystem::path sockets = home / "run";
  std::filesystem::create_directories(sockets);
  std::filesystem::permissions(sockets, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  const std::string inputPath = (home / "input.txt").string(), answersPath = (home / "answers.txt").string();
  return start_spawn::spawn((program / "Kestrune").string(), {},
                            {{"DISPLAY", nullptr}, {"PLATFORM_BACKEND", "headless"},
                             {"XDG_DATA_HOME", home.c_str()}, {"XDG_RUNTIME_DIR", sockets.c_str()},
                             {"PLATFORM_INPUT", inputPath.c_str()},
                             {"PLATFORM_ANSWERS", answers.empty() ? nullptr : answersPath.c_str()}},
                            home, home / "err.txt");
}

}  // namespace scripts_testing
