// What the tests of the shipped scripts share: a whole file and its lines.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace scripts_testing
