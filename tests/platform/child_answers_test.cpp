// A child started under test answers its dialog with the next answer of the
// parent's answers file, so that one file drives both processes in order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing.h"
#include "platform/win/crt.h"

namespace {

namespace fs = std::filesystem;
namespace pt = platform::testing;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(ChildAnswers, TheChildTakesTheNextDialogAnswerAndTheParentKeepsTheRest) {
  const fs::path root = fs::temp_directory_path() / ("kxchildans_" + std::to_string(::getpid()));
  fs::create_directories(root);
  const std::string script = "if [ -n \"$PLATFORM_ANSWERS\" ]; then cat \"$PLATFORM_ANSWERS\"; else echo unset; fi > " +
                             (root / "child").string();
  struct Case {
    const char* file;   // the parent's answers file; null: none
    const char* child;  // what the child's file holds
    size_t left;        // answers the parent still has
  } const cases[] = {
      {"save /w/a.kx6\nbox IDNO\n", "save /w/a.kx6\n", 1},
      {"cancel\nbox IDYES\n", "cancel\n", 1},
      {"# comment\nopen /w/b c.kx6\n", "open /w/b c.kx6\n", 0},
      {"box IDYES\nopen /p\n", "", 2},  // a box's answer is never the child's
      {"", "", 0},  // none of ours left: the child reads the file as it stands
      {nullptr, "unset\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    pt::clearAnswers();
    if (c.file) {
      std::ofstream(root / "answers") << c.file;
      ::setenv("PLATFORM_ANSWERS", (root / "answers").c_str(), 1);
    } else {
      ::unsetenv("PLATFORM_ANSWERS");
    }
    fs::remove(root / "child");
    ASSERT_EQ(_spawnl(_P_WAIT, "/bin/sh", "sh", "-c", script.c_str(), nullptr), 0);
    EXPECT_EQ(readAll(root / "child"), c.child);
    EXPECT_EQ(pt::pendingAnswers(), c.left);
  }
  ::unsetenv("PLATFORM_ANSWERS");
  pt::clearAnswers();
  fs::remove_all(root);
}

}  // namespace
