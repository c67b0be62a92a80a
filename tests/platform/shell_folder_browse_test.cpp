// The folder browser without a display and the calls around it: the task
// allocator, item lists as a path in a block, the special folders' lists,
// and the browser's headless answers with their transcript entries.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel_test_util.h"
#include "platform/testing.h"
#include "platform/win/shell.h"
#include "user_testing.h"

namespace {

struct Allocator {
  IMalloc* m = nullptr;
  Allocator() { EXPECT_EQ(CoGetMalloc(MEMCTX_TASK, &m), S_OK); }
  ~Allocator() {
    if (m) m->lpVtbl->Release(m);
  }
  void free(void* block) const { m->lpVtbl->Free(m, block); }
};

std::string pathOf(LPCITEMIDLIST list) {
  char path[MAX_PATH];
  std::memset(path, 'x', sizeof path);
  if (!SHGetPathFromIDListA(list, path)) return "(failed:" + std::string(path) + ")";
  return path;
}

TEST(ShellFolders, AllocatorCountsReferencesAndKnowsOnlyTheTaskContext) {
  IMalloc* a = nullptr;
  IMalloc* b = nullptr;
  ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &a), S_OK);
  ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &b), S_OK);
  EXPECT_EQ(a, b);
  EXPECT_EQ(b->lpVtbl->Release(b), 1u);
  a->lpVtbl->Free(a, nullptr);
  EXPECT_EQ(a->lpVtbl->Release(a), 0u);
  IMalloc* other = reinterpret_cast<IMalloc*>(1);
  EXPECT_EQ(CoGetMalloc(2, &other), E_INVALIDARG);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(CoGetMalloc(MEMCTX_TASK, nullptr), E_INVALIDARG);
}

TEST(ShellFolders, ItemListIsTheDesktopsPathInABlock) {
  kxtest::TempDir home;
  const std::string slashed = home.path + "/";
  kxtest::EnvSet at("HOME", slashed.c_str());
  Allocator alloc;
  LPITEMIDLIST list = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(HWND{}, CSIDL_DESKTOP, &list), S_OK);
  ASSERT_TRUE(list);
  // The block: its size (counting itself, the path and the NUL), little-endian,
  // the path, the NUL, then the empty item that ends the list.
  const auto* bytes = reinterpret_cast<const uint8_t*>(list);
  const size_t item = 2 + home.path.size() + 1;
  // The size and the path first: the end item is read only where they say it is.
  ASSERT_EQ(bytes[0] | bytes[1] << 8, static_cast<int>(item));
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(bytes + 2)), home.path);
  EXPECT_EQ(bytes[item] | bytes[item + 1], 0);
  EXPECT_EQ(pathOf(list), home.path);
  alloc.free(list);

  list = reinterpret_cast<LPITEMIDLIST>(1);
  EXPECT_EQ(SHGetSpecialFolderLocation(HWND{}, 0x7777, &list), E_INVALIDARG);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(pathOf(nullptr), "(failed:)");
}

TEST(ShellFolders, HeadlessAnswersTable) {
  kxtest::TempDir root;
  ASSERT_EQ(mkdir((root / "alpha").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((root / "beta").c_str(), 0700), 0);
  kxtest::writeFile(root / "plan.kx6", "x");
  // A folder whose path is longer than an item list's path may be read back.
  std::string deep = root.path;
  while (deep.size() < MAX_PATH + 20) {
    deep += "/" + std::string(40, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  struct Case {
    const char* name;
    std::string queued;  // empty: none
    std::string path;    // what the chosen list holds; empty: cancelled
    const char* display;
    size_t failures;
  };
  const Case cases[] = {
      {"an absolute folder", "folder " + root / "beta", root / "beta", "beta", 0},
      {"a trailing separator", "folder " + root / "alpha/", root / "alpha", "alpha", 0},
      {"relative to the root", "folder alpha", root / "alpha", "alpha", 0},
      {"the top", "folder /", "/", "/", 0},
      {"cancel", "cancel", "", "kept", 0},
      {"none queued is cancelled", "", "", "kept", 0},
      {"a file fails", "folder " + root / "plan.kx6", "", "kept", 1},
      {"a missing folder fails", "folder " + root / "gamma", "", "kept", 1},
      {"another kind fails", "open " + root / "plan.kx6", "", "kept", 1},
  };
  LPITEMIDLIST rootList = nullptr;
  {
    kxtest::EnvSet at("HOME", root.path.c_str());
    ASSERT_EQ(SHGetSpecialFolderLocation(HWND{}, CSIDL_DESKTOP, &rootList), S_OK);
  }
  Allocator alloc;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    usertest::CollectFailures collect;
    platform::testing::clearAnswers();
    if (!c.queued.empty()) platform::testing::pushAnswer(c.queued);
    char display[MAX_PATH] = "kept";
    BROWSEINFOA info;
    info.pidlRoot = rootList;
    info.pszDisplayName = display;
    info.lpszTitle = "Select IMPORT Directory";
    LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
    if (c.path.empty()) {
      EXPECT_EQ(chosen, nullptr);
    } else {
      EXPECT_EQ(pathOf(chosen), c.path);
    }
    EXPECT_STREQ(display, c.display);
    EXPECT_EQ(usertest::failures().size(), c.failures);
    ASSERT_EQ(platform::testing::transcript().size(), 1u);
    const auto& entry = platform::testing::transcript()[0];
    EXPECT_EQ(entry.kind, "folder");
    EXPECT_EQ(entry.title, "Select IMPORT Directory");
    EXPECT_EQ(entry.text, "root=" + root.path);
    EXPECT_EQ(entry.answer, c.queued.empty() ? "cancel" : c.queued);
    alloc.free(chosen);
  }

  // A chosen folder too long for a path read back: the list holds it whole,
  // the read fails with the empty text.
  platform::testing::clearAnswers();
  platform::testing::pushAnswer("folder " + deep);
  BROWSEINFOA info;
  info.pidlRoot = rootList;
  LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(pathOf(chosen), "(failed:)");
  alloc.free(chosen);
  alloc.free(rootList);
  platform::testing::clearAnswers();
}

}  // namespace
