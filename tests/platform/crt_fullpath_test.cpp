// _fullpath works the absolute form out from the text alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/win/crt.h"

namespace {

struct Case {
  const char* path;
  const char* expected;  // nullptr: fails
};

// Relative paths start at the current folder, so the test moves to /tmp to get fixed answers. For
// "..\etc\.\x" the ".." climbs from /tmp to the root, "." drops out and /etc/x remains. Climbing
// above the root stays at the root, and a trailing separator is kept.
TEST(CrtFullPath, FoldsTheTextOntoTheCurrentFolder) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir("/tmp"), 0);
  const Case cases[] = {
      {"a.kx6", "/tmp/a.kx6"},
      {"sub/../b.txt", "/tmp/b.txt"},
      {"..\\etc\\.\\x", "/etc/x"},
      {"/usr//lib/./", "/usr/lib/"},
      {"../../../..", "/"},
      {"/", "/"},
      {"", "/tmp"},
      {".", "/tmp"},
      {"d\\", "/tmp/d/"},
  };
  for (const Case& c : cases) {
    char out[_MAX_PATH];
    const char* got = _fullpath(out, c.path, sizeof out);
    ASSERT_NE(got, nullptr) << c.path;
    EXPECT_STREQ(got, c.expected) << c.path;
  }
  // With a null buffer the call allocates the result, and the caller must release it with free.
  char* made = _fullpath(nullptr, "x", 0);
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made, "/tmp/x");
  std::free(made);
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(CrtFullPath, ResultMustFitWithItsNul) {
  std::string fits = "/" + std::string(_MAX_PATH - 2, 'a');  // 259 characters
  char out[_MAX_PATH];
  EXPECT_NE(_fullpath(out, fits.c_str(), sizeof out), nullptr);
  errno = 0;
  EXPECT_EQ(_fullpath(out, (fits + "b").c_str(), sizeof out), nullptr);
  EXPECT_EQ(errno, ERANGE);
  // The length limit also holds for an allocated result, where the size argument is 0.
  EXPECT_EQ(_fullpath(nullptr, (fits + "b").c_str(), 0), nullptr);
  // Four characters and the NUL need five bytes, so size 4 fails and size 5 is just enough.
  EXPECT_EQ(_fullpath(out, "/abc", 4), nullptr);
  EXPECT_STREQ(_fullpath(out, "/abc", 5), "/abc");
}

}  // namespace
