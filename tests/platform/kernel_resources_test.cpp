/*
 * Exercises string resources, debug output and special folder lookup through their Win32-style
 * calls. The string test loads texts by id, then replaces and removes one at run time. The debug
 * test captures stderr and compares it whole. The folder tests share a fixture that points HOME at
 * a scratch folder and unsets the two overriding variables, so each path starts from known
 * defaults and the caller's environment comes back afterwards.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/win/kernel.h"
#include "platform/win/resource.h"
#include "platform/win/shell.h"
#include "tests/platform/kernel_test_util.h"

namespace {

TEST(KernelResources, ProductStringsAndMissingIds) {
  struct Case {
    UINT id;
    const char* text;
  } cases[] = {{16, "Kestrune v8 SP1"}, {21, "8"}, {22, "4"}, {23, "3"}, {9999, ""}};
  HINSTANCE instance = GetModuleHandleA(nullptr);
  for (const Case& c : cases) {
    char buf[256] = "junk";
    // The result is the length without the terminator. The "junk" prefill shows that a missing id
    // such as 9999 returns 0 and still empties the buffer.
    EXPECT_EQ(LoadStringA(instance, c.id, buf, sizeof buf), static_cast<int>(std::string(c.text).size())) << c.id;
    EXPECT_STREQ(buf, c.text);
  }
  // Nine bytes hold eight characters and the terminator, so "Kestrune v8 SP1" is cut to "Kestrune"
  // and 8 is returned, not the full length.
  char small[9];
  EXPECT_EQ(LoadStringA(instance, 16, small, sizeof small), 8);
  EXPECT_STREQ(small, "Kestrune");
  EXPECT_EQ(LoadStringA(instance, 16, nullptr, 10), 0);

  platform::setStringResource(16, "Kestrune Customizable v8 SP1");
  char buf[64];
  EXPECT_EQ(LoadStringA(instance, 16, buf, sizeof buf), 28);
  // Null takes the text away instead of bringing back the first one, so id 16 then loads as a
  // missing id does.
  platform::setStringResource(16, nullptr);
  EXPECT_EQ(LoadStringA(instance, 16, buf, sizeof buf), 0);
}

TEST(KernelDebug, OutputGoesToStderrAndBreaksNeedADebugger) {
  ::testing::internal::CaptureStderr();
  OutputDebugStringA("[doInit] checkpoint");
  OutputDebugStringA("line\n");
  OutputDebugStringA(nullptr);
  DebugBreak();  // no tracer: nothing happens (a trap would end the test)
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[doInit] checkpoint\nline\n");
}

class KernelFolders : public ::testing::Test {
 protected:
  // Must stay the first member: home reads dir.path while being built, and the reverse order of
  // destruction restores the variables before the folder is removed.
  kxtest::TempDir dir;
  kxtest::EnvSet home{"HOME", dir.path.c_str()};
  kxtest::EnvSet dataHome{"XDG_DATA_HOME", nullptr};
  kxtest::EnvSet common{"PLATFORM_COMMON_APPDATA", nullptr};
};

TEST_F(KernelFolders, SpecialFoldersFollowTheXdgFolders) {
  char path[MAX_PATH];
  // Without the create flag a missing folder is an error.
  EXPECT_FALSE(SHGetSpecialFolderPathA(HWND(), path, CSIDL_APPDATA, FALSE));
  ASSERT_TRUE(SHGetSpecialFolderPathA(HWND(), path, CSIDL_APPDATA, TRUE));
  EXPECT_EQ(std::string(path), dir / ".local/share");
  struct stat st;
  ASSERT_EQ(stat(path, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The create flag may also come inside the folder id, with the last argument FALSE.
  ASSERT_TRUE(SHGetSpecialFolderPathA(HWND(), path, CSIDL_COMMON_APPDATA | CSIDL_FLAG_CREATE, FALSE));
  EXPECT_EQ(std::string(path), dir / ".local/share/all-users");
  ASSERT_TRUE(SHGetSpecialFolderPathA(HWND(), path, CSIDL_DESKTOP, FALSE));
  EXPECT_EQ(std::string(path), dir.path);

  // The trailing slash must not survive into the result: "data/" is returned as "data". The
  // fixture's members undo these direct setenv calls.
  setenv("XDG_DATA_HOME", (dir / "data/").c_str(), 1);
  setenv("PLATFORM_COMMON_APPDATA", (dir / "common").c_str(), 1);
  ASSERT_TRUE(SHGetSpecialFolderPathA(HWND(), path, CSIDL_APPDATA, TRUE));
  EXPECT_EQ(std::string(path), dir / "data");
  ASSERT_TRUE(SHGetSpecialFolderPathA(HWND(), path, CSIDL_COMMON_APPDATA, TRUE));
  EXPECT_EQ(std::string(path), dir / "common");

  // A relative data folder is ignored, and the lookup falls back to .local/share under HOME.
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  ASSERT_TRUE(SHGetSpecialFolderPathA(HWND(), path, CSIDL_APPDATA, TRUE));
  EXPECT_EQ(std::string(path), dir / ".local/share");

  EXPECT_FALSE(SHGetSpecialFolderPathA(HWND(), path, 0x2B /* program files */, TRUE));
}

TEST_F(KernelFolders, FolderNamesAppendedWithBackslashesReachTheFiles) {
  // The program appends "\Pelmor-Tarvin\Kestrune" to the folder it gets.
  char path[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathA(HWND(), path, CSIDL_APPDATA, TRUE));
  std::string userFolder = std::string(path) + "/Pelmor-Tarvin/Kestrune";
  std::filesystem::create_directories(userFolder);
  kxtest::writeFile(userFolder + "/Kestrune.ini", "x");
  // Differs from the file on disk both in its separators and in the case of its extension, .INI
  // against .ini.
  std::string winName = std::string(path) + "\\Pelmor-Tarvin\\Kestrune\\Kestrune.INI";
  EXPECT_EQ(GetFileAttributesA(winName.c_str()), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
