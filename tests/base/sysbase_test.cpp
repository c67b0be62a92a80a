/*
 * Checks how data, program and full paths are built and how the program ends on a fatal error. The
 * fixture points XDG_DATA_HOME at a temporary root, so the folders made by userHomePath and
 * uiTmpPath land there. Paths come back either in allocated memory, released with uFree, or in a
 * caller's buffer of kUiPathMax bytes. Calls that end the process are run as death tests.
 */
#include "base/sysbase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/alloc.h"
#include "platform/testing.h"

namespace {

namespace fs = std::filesystem;

class SysPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // folders.
    root = fs::temp_directory_path() /
           ("kxsys_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
  }
  void TearDown() override {
    // The flag is global. Left set, it would make a folder failure in a later test end the whole
    // test process.
    uiFolderFailureFatal = false;
    fs::remove_all(root);
  }
  fs::path root;
};

TEST_F(SysPaths, UserHomePathMakesTheFolderChain) {
  char* path = nullptr;
  int32_t n = 0;
  ASSERT_EQ(userHomePath("a b.kx6", 7, &path, &n), 0);
  std::string expected = (root / "Kestrune" / "a b.kx6").string();
  EXPECT_EQ(std::string(path, static_cast<size_t>(n)), expected);
  EXPECT_EQ(path[n], '\0');
  uFree(&path);
  EXPECT_TRUE(fs::is_directory(root / "Kestrune" / "Scripts"));
  EXPECT_TRUE(fs::is_directory(root / "Kestrune" / "Layouts"));

  char buffer[kUiPathMax];
  EXPECT_EQ(uiTmpPath("undof00.tmp", buffer), 0);
  EXPECT_EQ(std::string(buffer), (root / "Kestrune" / "undof00.tmp").string());
  // A name longer than the buffer is cut, never overflows it.
  std::string longName(400, 'x');
  uiTmpPath(longName.c_str(), buffer);
  // The last byte of the buffer holds the terminator, so at most kUiPathMax - 1 characters of the
  // path fit.
  EXPECT_EQ(std::strlen(buffer), static_cast<size_t>(kUiPathMax - 1));
}

TEST_F(SysPaths, ProgramPathDropsTrailingBlanks) {
  aSetPgmPath("/opt/kx/");
  EXPECT_EQ(uiPgmFolder(), "/opt/kx/");
  EXPECT_EQ(uiPgmPathOf("xcmd  ", 6), "/opt/kx/xcmd");
  char buffer[kUiPathMax];
  uiPgmPath("Prefs/Swedish.kx6 ", buffer);
  EXPECT_STREQ(buffer, "/opt/kx/Prefs/Swedish.kx6");
}

TEST_F(SysPaths, FolderFailureEndsTheProgramOnlyDuringStartUp) {
  // A file where the folder belongs blocks it, whoever runs the test.
  { std::FILE* f = std::fopen((root / "Kestrune").c_str(), "w"); std::fclose(f); }
  char* path = nullptr;
  int32_t n = 0;
  EXPECT_NE(userHomePath("x", 1, &path, &n), 0);  // later failures are returned
  uFree(&path);
  uiFolderFailureFatal = true;
  // The statement runs in a child process, so the exit does not end the test run. The pattern is
  // matched against what the child wrote to stderr.
  EXPECT_EXIT(userHomePath("x", 1, &path, &n), ::testing::ExitedWithCode(1),
              "Kestrune cannot create folder .*Kestrune.\nPlease check your permission.");
}

TEST_F(SysPaths, FullPathFromTheText) {
  struct Case {
    std::string path;
    std::string expected;  // "-": null
  };
  std::string cwd = fs::current_path().string();
  std::string longest = "/" + std::string(kUiPathMax - 1, 'a');  // 260 characters
  // Relative texts are joined to the current directory, backslashes count as separators, and "."
  // and ".." are resolved, so \opt\kx\..\Prefs loses its kx. The limit is 260 characters without
  // the terminator; one more gives null.
  const Case cases[] = {
      {"doc.kx6", cwd + "/doc.kx6"},
      {"../up/./x", fs::current_path().parent_path().string() + "/up/x"},
      {"\\opt\\kx\\..\\Prefs\\a.ini", "/opt/Prefs/a.ini"},
      {longest, longest},
      {longest + "b", "-"},
  };
  for (const Case& c : cases) {
    char* full = uiFullPath(c.path.data(), static_cast<int32_t>(c.path.size()));
    EXPECT_EQ(full ? std::string(full) : "-", c.expected) << c.path;
    uFree(&full);
  }
}

TEST(SysFatal, ShowsTheCutMessageAndExitsWithOne) {
  // The pattern wants a line end right after 255 letters, so a longer message would fail as well
  // as a shorter one.
  EXPECT_EXIT(
      {
        std::string longText(300, 'm');
        uiFatal("Kestrune", longText.c_str());
      },
      ::testing::ExitedWithCode(1), "Kestrune: m{255}\n");
}

}  // namespace
