// Run-time file and folder calls: Windows rules over our file system.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/crt.h"
#include "tests/platform/kernel_test_util.h"

namespace {

using kxtest::TempDir;
using kxtest::exists;
using kxtest::readFile;
using kxtest::writeFile;

// The defaulted comparison covers all three fields, so a whole listing can be checked against an
// expected vector, order included.
struct Entry {
  std::string name;
  uint32_t attrib;
  int64_t size;
  bool operator==(const Entry&) const = default;
};

// Collects the matches in the order the find calls deliver them. A pattern that matches nothing
// gives an empty vector, because _findfirst then returns -1 and there is no handle to close.
std::vector<Entry> list(const std::string& pattern) {
  std::vector<Entry> out;
  _finddata_t d;
  intptr_t h = _findfirst(pattern.c_str(), &d);
  if (h == -1) return out;
  do out.push_back({d.name, d.attrib, d.size});
  while (_findnext(h, &d) == 0);
  // ENOENT tells the normal end of a listing from a real failure. It is read before _findclose,
  // which could change errno.
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(_findclose(h), 0);
  return out;
}

TEST(CrtDir, StatReportsKindPermissionSizeAndTimes) {
  TempDir dir;
  writeFile(dir / "Data.bin", std::string(1234, 'x'));
  ::mkdir((dir / "sub").c_str(), 0755);
  win_stat_t st;
  ASSERT_EQ(_stat((dir.path + "\\DATA.BIN").c_str(), &st), 0);  // separators and case of the path edge
  // The struct keyword is needed because stat is also the name of a function.
  struct ::stat ref;
  ASSERT_EQ(::stat((dir / "Data.bin").c_str(), &ref), 0);
  EXPECT_EQ(st.mode & _S_IFMT, _S_IFREG);
  EXPECT_EQ(st.size, 1234);
  EXPECT_EQ(st.mtime, ref.st_mtim.tv_sec);
  EXPECT_EQ(st.ino, ref.st_ino);
  EXPECT_LE(st.ctime, st.mtime);  // the birth time, or the modification time
  EXPECT_TRUE(st.mode & _S_IWRITE);
  ASSERT_EQ(_stat((dir / "sub").c_str(), &st), 0);
  EXPECT_EQ(st.mode & _S_IFMT, _S_IFDIR);
  EXPECT_EQ(_stat((dir / "none").c_str(), &st), -1);
  EXPECT_EQ(win_errno(), ENOENT);
}

// POSIX unlink asks for write permission on the folder, not on the file, so a plain call would
// delete the read-only file here. The Windows rule refuses with EACCES until _chmod gives the
// write bit back.
TEST(CrtDir, ChmodUnlinkAndTheReadOnlyBit) {
  TempDir dir;
  std::string f = dir / "f.txt";
  writeFile(f, "keep");
  ASSERT_EQ(_chmod(f.c_str(), _S_IREAD), 0);
  win_stat_t st;
  ASSERT_EQ(_stat(f.c_str(), &st), 0);
  EXPECT_FALSE(st.mode & _S_IWRITE);
  EXPECT_EQ(_unlink(f.c_str()), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(readFile(f), "keep");
  ASSERT_EQ(_chmod(f.c_str(), _S_IREAD | _S_IWRITE), 0);
  EXPECT_EQ(_unlink(f.c_str()), 0);
  EXPECT_FALSE(exists(f));
  ::mkdir((dir / "d").c_str(), 0755);
  EXPECT_EQ(_unlink((dir / "d").c_str()), -1);  // a folder is no file
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(_unlink((dir / "none").c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
}

// POSIX rename silently replaces an existing target. Here the call must fail with EEXIST, and both
// files are read back to show that neither was touched.
TEST(CrtDir, RenameNeverReplaces) {
  TempDir dir;
  writeFile(dir / "a", "A");
  writeFile(dir / "b", "B");
  EXPECT_EQ(win_rename((dir / "a").c_str(), (dir / "b").c_str()), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(readFile(dir / "a"), "A");
  EXPECT_EQ(readFile(dir / "b"), "B");
  EXPECT_EQ(win_rename((dir / "a").c_str(), (dir / "c").c_str()), 0);
  EXPECT_EQ(readFile(dir / "c"), "A");
  // Another letter case of the same file renames it.
  EXPECT_EQ(win_rename((dir / "c").c_str(), (dir / "C").c_str()), 0);
  // The target name differs from the source only in case, so a check for an existing target that
  // ignores case must not take the file itself for an obstacle.
  EXPECT_TRUE(exists(dir / "C"));
  EXPECT_FALSE(exists(dir / "c"));
  EXPECT_EQ(win_rename((dir / "none").c_str(), (dir / "none2").c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(CrtDir, DescriptorsCreateReadAndWrite) {
  TempDir dir;
  std::string f = dir / "n.bin";
  int fd = _creat(f.c_str(), _S_IREAD | _S_IWRITE);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(_write(fd, "a\r\nb", 4), 4);  // binary: bytes unchanged
  EXPECT_EQ(_commit(fd), 0);
  EXPECT_EQ(_close(fd), 0);
  fd = _open(f.c_str(), _O_RDONLY | _O_BINARY);
  ASSERT_GE(fd, 0);
  char buf[8];
  EXPECT_EQ(_read(fd, buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "a\r\nb");
  // The four bytes were used up by the read before, so the end of the file shows as 0, not as the
  // error value -1.
  EXPECT_EQ(_read(fd, buf, sizeof buf), 0);
  _close(fd);
  // The file is still there from _creat, and _O_EXCL allows only a new one.
  EXPECT_EQ(_open(f.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(_open(dir.path.c_str(), _O_RDONLY), -1);  // a folder
  EXPECT_EQ(_mkdir((dir / "m").c_str()), 0);
  EXPECT_EQ(_mkdir((dir / "m").c_str()), -1);
  EXPECT_EQ(errno, EEXIST);
  // Creating with _S_IREAD alone still hands back a descriptor; the missing write bit shows in the
  // later _stat.
  fd = _creat((dir / "ro").c_str(), _S_IREAD);
  ASSERT_GE(fd, 0);
  _close(fd);
  win_stat_t st;
  ASSERT_EQ(_stat((dir / "ro").c_str(), &st), 0);
  EXPECT_FALSE(st.mode & _S_IWRITE);
}

TEST(CrtDir, ListingsCarryWindowsAttributes) {
  TempDir dir;
  writeFile(dir / "b.KX6", "12345");
  writeFile(dir / "A.kx6", "");
  writeFile(dir / ".h.kx6", "");
  writeFile(dir / "note", "");
  ::chmod((dir / "note").c_str(), 0444);
  ::mkdir((dir / "sub.kx6").c_str(), 0755);
  ::symlink(dir.path.c_str(), (dir / "up").c_str());
  std::vector<Entry> all = list(dir.path + "\\*");
  // The order counts, since the vectors are compared element by element. A leading dot gives the
  // hidden attribute, mode 0444 gives read-only, and neither entry carries _A_ARCH. The link
  // points at a folder, so it has the folder bit and the link bit together. Folders and links
  // report size 0; of the files only b.KX6 has content, its 5 bytes.
  std::vector<Entry> expected = {
      {".", _A_SUBDIR, 0},         {"..", _A_SUBDIR, 0},   {".h.kx6", _A_HIDDEN, 0},
      {"A.kx6", _A_ARCH, 0},        {"b.KX6", _A_ARCH, 5},  {"note", _A_RDONLY, 0},
      {"sub.kx6", _A_SUBDIR, 0},    {"up", _A_SUBDIR | WIN_A_LINK, 0},
  };
  EXPECT_EQ(all, expected);
  std::vector<std::string> names;
  for (const Entry& e : list(dir.path + "/*.kx6")) names.push_back(e.name);
  // The suffix matches in either case, so b.KX6 is found by a lower-case pattern, and folders and
  // hidden files are listed like other entries.
  EXPECT_EQ(names, (std::vector<std::string>{".h.kx6", "A.kx6", "b.KX6", "sub.kx6"}));
  EXPECT_EQ(list(dir.path + "/*.*").size(), all.size());  // "*.*" names every entry
  _finddata_t d;
  EXPECT_EQ(_findfirst((dir.path + "/*.none").c_str(), &d), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(_findfirst((dir.path + "/missing/*").c_str(), &d), -1);
  // No _findfirst call in this test returned this number, so both calls must refuse it with -1
  // rather than use it as a handle.
  EXPECT_EQ(_findnext(12345, &d), -1);
  EXPECT_EQ(_findclose(12345), -1);
}

}  // namespace
