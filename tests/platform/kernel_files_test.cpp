/*
 * Runs the Win32-style file calls on a scratch folder and checks their results along with the
 * error codes they leave. Existing entries are matched whatever their case, and backslashes count
 * as slashes, so many tests reach a file by another spelling on purpose. The first tests call the
 * path resolver directly; the later ones see its effect through attributes, copy, move and delete.
 * A fixture builds the same small tree before each of these, while the temporary-path test needs
 * only an environment variable.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/src/path_edge.h"
#include "platform/win/kernel.h"
#include "tests/platform/kernel_test_util.h"

namespace {

using kxtest::exists;
using kxtest::readFile;
using kxtest::writeFile;

class KernelFiles : public ::testing::Test {
 protected:
  kxtest::TempDir dir;
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works without its
    // scratch folder.
    ASSERT_FALSE(dir.path.empty());
    mkdir((dir / "Languages").c_str(), 0755);
    writeFile(dir / "Kestrune.INI", "[Memory]\n");
    writeFile(dir / "Languages/French.feb", "fr");
  }
};

// Only the parts that exist are respelled: below /Missing there is nothing to match, so
// Kestrune.ini keeps its given case there. A closing slash survives.
TEST_F(KernelFiles, PathEdgeFindsExistingFilesWhateverTheirCase) {
  struct Case {
    std::string given;  // below the scratch folder
    std::string expected;
  } cases[] = {
      {"/Kestrune.INI", "/Kestrune.INI"},
      {"/Kestrune.ini", "/Kestrune.INI"},
      {"/KESTRUNE.ini", "/Kestrune.INI"},
      {"\\Kestrune.ini", "/Kestrune.INI"},
      {"/languages\\french.FEB", "/Languages/French.feb"},
      {"/LANGUAGES/French.feb", "/Languages/French.feb"},
      // New names keep their spelling; only the existing folder is matched.
      {"/languages/New.feb", "/Languages/New.feb"},
      {"/Missing/Kestrune.ini", "/Missing/Kestrune.ini"},
      {"/languages/", "/Languages/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::paths::resolve(dir.path + c.given), dir.path + c.expected) << c.given;
  }
}

TEST_F(KernelFiles, PathEdgeTakesBackslashFolders) {
  std::string win = dir.path + "\\languages\\FRENCH.feb";
  EXPECT_EQ(platform::paths::resolve(win), dir / "Languages/French.feb");
  // Relative names, as the program uses them from its current folder.
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  // A relative name comes back relative, with . and .. kept in place.
  EXPECT_EQ(platform::paths::resolve("languages\\french.feb"), "Languages/French.feb");
  EXPECT_EQ(platform::paths::resolve(".\\KESTRUNE.ini"), "./Kestrune.INI");
  EXPECT_EQ(platform::paths::resolve("Languages\\..\\kestrune.ini"), "Languages/../Kestrune.INI");
}

// An exact match wins even over a twin that sorts earlier. K (0x4B) comes before k (0x6B), so
// KESTRUNE.INI, which matches neither exactly, gives Kestrune.INI.
TEST_F(KernelFiles, PathEdgePrefersTheExactNameOverCaseTwins) {
  writeFile(dir / "kestrune.ini", "lower");
  EXPECT_EQ(platform::paths::resolve(dir / "kestrune.ini"), dir / "kestrune.ini");
  EXPECT_EQ(platform::paths::resolve(dir / "Kestrune.INI"), dir / "Kestrune.INI");
  // Neither spelling given: the first in byte order, every time.
  EXPECT_EQ(platform::paths::resolve(dir / "KESTRUNE.INI"), dir / "Kestrune.INI");
}

TEST_F(KernelFiles, GetFileAttributesReportsFolderReadOnlyAndHidden) {
  writeFile(dir / "ro.txt", "x");
  chmod((dir / "ro.txt").c_str(), 0444);
  writeFile(dir / ".hidden", "x");
  struct Case {
    std::string name;
    DWORD attrs;
  } cases[] = {
      {"kestrune.ini", FILE_ATTRIBUTE_NORMAL},
      {"LANGUAGES", FILE_ATTRIBUTE_DIRECTORY},
      {"ro.txt", FILE_ATTRIBUTE_READONLY},
      {".hidden", FILE_ATTRIBUTE_HIDDEN},
  };
  // Compared for equality, so each flag must come alone. Read-only follows from the file mode and
  // hidden from the leading dot.
  for (const Case& c : cases) EXPECT_EQ(GetFileAttributesA((dir / c.name).c_str()), c.attrs) << c.name;

  SetLastError(0);
  EXPECT_EQ(GetFileAttributesA((dir / "none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // The error code tells a missing last name from a missing folder on the way to it.
  EXPECT_EQ(GetFileAttributesA((dir / "none/deeper").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(KernelFiles, CopyFileCopiesAndHonoursFailIfExists) {
  ASSERT_TRUE(CopyFileA((dir / "kestrune.ini").c_str(), (dir / "copy.ini").c_str(), TRUE));
  EXPECT_EQ(readFile(dir / "copy.ini"), "[Memory]\n");

  // Different text in the target shows whether the refused copy touched it.
  writeFile(dir / "copy.ini", "old");
  EXPECT_FALSE(CopyFileA((dir / "Kestrune.ini").c_str(), (dir / "copy.ini").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(readFile(dir / "copy.ini"), "old");

  ASSERT_TRUE(CopyFileA((dir / "Kestrune.ini").c_str(), (dir / "copy.ini").c_str(), FALSE));
  EXPECT_EQ(readFile(dir / "copy.ini"), "[Memory]\n");

  EXPECT_FALSE(CopyFileA((dir / "absent").c_str(), (dir / "x").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(CopyFileA((dir / "Kestrune.ini").c_str(), (dir / "no/x").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // No temporary copies are left behind, whatever happened.
  size_t entries = 0;
  // Counts names with a leading dot; directory_iterator itself leaves out . and .., so zero can be
  // reached.
  for (auto& e : std::filesystem::directory_iterator(dir.path)) entries += e.path().filename().string()[0] == '.';
  EXPECT_EQ(entries, 0u);
}

TEST_F(KernelFiles, MoveFileFailsOnAnExistingTarget) {
  writeFile(dir / "a", "A");
  writeFile(dir / "b", "B");
  EXPECT_FALSE(MoveFileA((dir / "a").c_str(), (dir / "b").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(readFile(dir / "a"), "A");
  EXPECT_EQ(readFile(dir / "b"), "B");
  EXPECT_FALSE(MoveFileExA((dir / "a").c_str(), (dir / "b").c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

  EXPECT_FALSE(MoveFileA((dir / "absent").c_str(), (dir / "c").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(MoveFileA((dir / "a").c_str(), (dir / "no/c").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // Relies on the refused moves above having left the source in place.
  ASSERT_TRUE(MoveFileA((dir / "a").c_str(), (dir / "c").c_str()));
  EXPECT_FALSE(exists(dir / "a"));
  EXPECT_EQ(readFile(dir / "c"), "A");
}

TEST_F(KernelFiles, MoveFileExReplacesAtomically) {
  writeFile(dir / "doc.kx6", "version 0");
  // A reader opening the target all the while must always find a whole file.
  std::atomic<bool> stop{false};
  std::atomic<int> missing{0}, torn{0};
  std::thread reader([&] {
    while (!stop) {
      std::string s = readFile(dir / "doc.kx6");
      // Each version starts with the same prefix, so an empty read counts as a missing file and
      // any other beginning as a torn one.
      if (s.empty())
        ++missing;
      else if (s.rfind("version ", 0) != 0)
        ++torn;
    }
  });
  for (int i = 1; i <= 300; ++i) {
    writeFile(dir / "doc.tmp", "version " + std::to_string(i));
    // The new text is complete in doc.tmp before the move, so the reader should meet either the
    // old version or the new one. The target's other spelling puts case matching to the test as
    // well.
    ASSERT_TRUE(MoveFileExA((dir / "doc.tmp").c_str(), (dir / "DOC.kx6").c_str(), MOVEFILE_REPLACE_EXISTING));
  }
  // The reader leaves its loop only on this flag, so it must be set before the join; after the
  // join the counters are final.
  stop = true;
  reader.join();
  EXPECT_EQ(missing.load(), 0);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(readFile(dir / "doc.kx6"), "version 300");
  EXPECT_FALSE(exists(dir / "DOC.kx6"));  // the existing name was replaced, not a twin made
}

// POSIX rename goes by the folder's permissions, not by the mode of the file it replaces, so the
// refused move cannot be left to the system call alone.
TEST_F(KernelFiles, ReadOnlyTargetsAreNeverReplaced) {
  writeFile(dir / "new", "new");
  writeFile(dir / "kept", "kept");
  chmod((dir / "kept").c_str(), 0444);
  EXPECT_FALSE(CopyFileA((dir / "new").c_str(), (dir / "kept").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(MoveFileExA((dir / "new").c_str(), (dir / "KEPT").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(readFile(dir / "kept"), "kept");
  EXPECT_EQ(readFile(dir / "new"), "new");
  // A read-only source copies, and the copy keeps its mode.
  ASSERT_TRUE(CopyFileA((dir / "kept").c_str(), (dir / "copy").c_str(), TRUE));
  EXPECT_EQ(GetFileAttributesA((dir / "copy").c_str()), FILE_ATTRIBUTE_READONLY);
}

TEST_F(KernelFiles, DeleteFileRefusesReadOnlyFilesAndFolders) {
  writeFile(dir / "ro", "x");
  chmod((dir / "ro").c_str(), 0444);
  EXPECT_FALSE(DeleteFileA((dir / "ro").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(exists(dir / "ro"));
  EXPECT_FALSE(DeleteFileA((dir / "Languages").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Another spelling deletes the real Kestrune.INI, which is why the next try, with the exact
  // name, finds no file.
  EXPECT_TRUE(DeleteFileA((dir / "KESTRUNE.ini").c_str()));
  EXPECT_FALSE(exists(dir / "Kestrune.INI"));
  EXPECT_FALSE(DeleteFileA((dir / "Kestrune.INI").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(KernelTempPath, EndsInSlashAndReportsTheSizeNeeded) {
  char buf[MAX_PATH];
  {
    kxtest::EnvSet tmp("TMPDIR", "/var/tmp");
    // On success the result is the length without the NUL, 9 here. A buffer of 5 is too small, and
    // the result is then the size needed with the NUL, 10.
    EXPECT_EQ(GetTempPathA(sizeof buf, buf), 9u);
    EXPECT_STREQ(buf, "/var/tmp/");
    EXPECT_EQ(GetTempPathA(5, buf), 10u);
  }
  // A TMPDIR that is not absolute gives way to /tmp/. The earlier setting has its own block, so it
  // ends before this one begins.
  kxtest::EnvSet tmp("TMPDIR", "relative");
  EXPECT_EQ(GetTempPathA(sizeof buf, buf), 5u);
  EXPECT_STREQ(buf, "/tmp/");
}

}  // namespace
