// Plug-in libraries: listed once per load, initialised through ordinal 1,
// freed entry by entry with the unload seam told first.
#include "ui/plugin.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fe/exec.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPlugin = "KxCountingPlugin";  // in the program folder

std::vector<HMODULE>& unloaded() {
  static std::vector<HMODULE> seen;
  return seen;
}
void recordUnload(HMODULE library) { unloaded().push_back(library); }

int initCalls(HMODULE library) {
  FARPROC calls = GetProcAddress(library, "kxPluginCalls");
  return calls ? static_cast<int>(calls()) : -1;
}

class Plugins : public ::testing::Test {
 protected:
  void SetUp() override {
    unloaded().clear();
    uiPluginSeams.unloading = recordUnload;
  }
  void TearDown() override {
    uiUnloadAll();
    uiPluginSeamsReset();
  }
};

TEST_F(Plugins, LoadedTwiceListedTwiceFreedByOneUnload) {
  int hooks = feAddExitHook([] {});
  EXPECT_EQ(aLoadDLL(kPlugin), 0);
  EXPECT_EQ(aLoadDLL("kxcountingplugin.dll"), 0);  // the Windows name, other case
  EXPECT_EQ(feAddExitHook([] {}), hooks + 2) << "uiUnloadAll joins the exit hooks on the first growth only";
  HMODULE library = GetModuleHandleA(kPlugin);
  ASSERT_TRUE(library);
  EXPECT_EQ(initCalls(library), 2);
  ASSERT_EQ(uiPluginList().size(), 2u);
  EXPECT_EQ(uiPluginList()[0], library);
  EXPECT_EQ(uiPluginList()[1], library);

  EXPECT_EQ(aUnloadDLL(kPlugin), 0);
  EXPECT_TRUE(uiPluginList().empty());
  EXPECT_EQ(unloaded(), (std::vector<HMODULE>{library, library}));
  EXPECT_FALSE(GetModuleHandleA(kPlugin)) << "still mapped";
  EXPECT_EQ(aUnloadDLL(kPlugin), -1) << "empty list";
}

// The interpreter's close runs its exit hooks once and forgets them: a
// plug-in loaded in a later run of the interpreter is freed by that run's
// close too.
TEST_F(Plugins, EachInterpreterCloseFreesThePluginsOfItsRun) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(feInitFresh(), 0);
    EXPECT_EQ(aLoadDLL(kPlugin), 0);
    HMODULE library = GetModuleHandleA(kPlugin);
    ASSERT_TRUE(library);
    feClose();
    EXPECT_TRUE(uiPluginList().empty());
    EXPECT_EQ(unloaded(), (std::vector<HMODULE>{library}));
    EXPECT_FALSE(GetModuleHandleA(kPlugin)) << "still mapped";
    unloaded().clear();
  }
}

TEST_F(Plugins, UnloadAllFreesNewestFirst) {
  // A second library: the same file under another name, outside the program
  // folder, so loaded by its full path.
  fs::path dir = fs::temp_directory_path() / ("kxplugin_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path copy = dir / "KxOther.so";
  fs::copy_file(fs::path(KX_TEST_BIN_DIR) / "KxCountingPlugin.so", copy, fs::copy_options::overwrite_existing);
  EXPECT_EQ(aLoadDLL(kPlugin), 0);
  EXPECT_EQ(aLoadDLL(copy.c_str()), 0);
  ASSERT_EQ(uiPluginList().size(), 2u);
  std::vector<HMODULE> listed(uiPluginList().begin(), uiPluginList().end());
  EXPECT_NE(listed[0], listed[1]);
  EXPECT_EQ(aUnloadDLL("KxMissing"), -1) << "a library that does not load";
  uiUnloadAll();
  EXPECT_TRUE(uiPluginList().empty());
  EXPECT_EQ(unloaded(), (std::vector<HMODULE>{listed[1], listed[0]}));
  EXPECT_FALSE(GetModuleHandleA(copy.c_str()));
  fs::remove_all(dir);
}

TEST_F(Plugins, LibrariesThatDoNotLoadAreLoggedAndIgnored) {
  // A relative name is sought in the program folder only, not the current one.
  fs::path dir = fs::temp_directory_path() / ("kxplugin_cwd_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::copy_file(fs::path(KX_TEST_BIN_DIR) / "KxCountingPlugin.so", dir / "KxHere.so",
                fs::copy_options::overwrite_existing);
  fs::path kept = fs::current_path();
  fs::current_path(dir);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(aLoadDLL("KxHere"), 0);
  EXPECT_EQ(aLoadDLL("KxMissing.dll"), 0);
  std::string log = ::testing::internal::GetCapturedStderr();
  fs::current_path(kept);
  EXPECT_TRUE(uiPluginList().empty());
  EXPECT_NE(log.find("KxHere"), std::string::npos) << log;
  EXPECT_NE(log.find("KxMissing.dll"), std::string::npos) << log;
  fs::remove_all(dir);
}

}  // namespace
