// Files and paths: splitting, file information against python3, the copy
// that keeps its target, and folder walks.
#include "ui/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/sysops.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "tests/kit/checker.h"
#include "ui/fileops.h"

namespace {

namespace fs = std::filesystem;

// Checks path splitting by direct calls, then drives the file built-ins by running scripts against
// real files. The Files fixture gives each test its own scratch folder and a freshly started
// interpreter; run() executes a script and drains the operand stack into texts, and errorOf()
// builds on it for built-ins that take two paths. Walks adds a folder tree and two counters
// defined in the interpreter, which outlast a single run() within a test. Expected results come
// from tables, from python3 and cmp, and from reading files and folder entries back.
TEST(FilePaths, ExtractNameAndSplitPath) {
  struct Case {
    const char* path;
    const char* name;    // extract_name
    const char* parent;
    const char* folder;  // uiSplitPath
    const char* stem;
    const char* ext;
  };
  const Case cases[] = {
      {"C:\\a\\b.txt", "b.txt", "C:\\a", "C:\\a\\", "b", ".txt"},
      {"b.txt", "b.txt", "", "", "b", ".txt"},
      {"/home/u/x.tar.gz", "x.tar.gz", "/home/u", "/home/u/", "x.tar", ".gz"},
      {"dir.d\\name", "name", "dir.d", "dir.d\\", "name", ""},  // a dot before the separator is no extension
      {"dir\\", "", "dir", "dir\\", "", ""},
      {"", "", "", "", "", ""},
      {".hidden", ".hidden", "", "", "", ".hidden"},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    // One byte more than the path leaves room for the terminator when an output is the whole path.
    // The '#' filling keeps an output the call did not write from passing as an empty string.
    std::vector<char> name(path.size() + 1, '#'), parent(path.size() + 1, '#');
    extract_name(c.path, name.data(), parent.data());
    EXPECT_STREQ(name.data(), c.name) << c.path;
    EXPECT_STREQ(parent.data(), c.parent) << c.path;
    std::vector<char> folder(path.size() + 1), stem(path.size() + 1), ext(path.size() + 1);
    // A length left at -1 turns into a huge size_t below, and building the string then throws
    // instead of matching an empty result.
    int32_t nf = -1, ns = -1, ne = -1;
    uiSplitPath(c.path, static_cast<int32_t>(path.size()), folder.data(), &nf, stem.data(), &ns, ext.data(), &ne);
    EXPECT_EQ(std::string(folder.data(), static_cast<size_t>(nf)), c.folder) << c.path;
    EXPECT_EQ(std::string(stem.data(), static_cast<size_t>(ns)), c.stem) << c.path;
    EXPECT_EQ(std::string(ext.data(), static_cast<size_t>(ne)), c.ext) << c.path;
    // Any output may be left out.
    uiSplitPath(c.path, static_cast<int32_t>(path.size()), nullptr, nullptr, stem.data(), nullptr, nullptr, &ne);
    EXPECT_STREQ(stem.data(), c.stem) << c.path;
    EXPECT_EQ(ne, static_cast<int32_t>(std::string(c.ext).size())) << c.path;
  }
}

TEST(FilePaths, CreatorCodes) {
  // The code is the extension in capitals with its dot, or "." when there is none. Fourteen
  // characters after the dot are still kept, while fifteen give "." instead of a shortened code.
  const std::pair<const char*, const char*> cases[] = {
      {"NOTES", "."},         {"drawing.kx6", ".KX6"},        {"dir.x\\NOTES", "."},
      {"a.b-c", ".B-C"},      {"a.abcdefghijklmn", ".ABCDEFGHIJKLMN"}, {"a.abcdefghijklmno", "."},
  };
  for (auto [path, code] : cases) EXPECT_EQ(uiCreatorCode(path), code) << path;
}

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes that run at the same time out of each
    // other's folders.
    root = fs::temp_directory_path() / ("kxfiles_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    ::setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
    ::setenv("PLATFORM_COMMON_APPDATA", (root / "common").c_str(), 1);
    // A failure here leaves SetUp before the built-ins are set up, and gtest then skips the test
    // body but still runs TearDown.
    ASSERT_EQ(feInitFresh(), 0);
    uiSysInit();
    uiBuiltinsInit();
    copyFileInit();
  }
  void TearDown() override {
    // The seams are global and AFailedWriteLeavesTheTargetAndNoTemporary replaces one, so they are
    // reset before the next test in this process.
    uiFileSeamsReset();
    feClose();
    std::error_code ec;
    // Gives back the owner rights that some tests take from a file. Without the option to follow
    // directory links, this iteration does not descend into the loop that
    // LinkLoopsAndOverlongPathsAreLeftOut makes.
    for (auto& e : fs::recursive_directory_iterator(root, fs::directory_options::none, ec))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
  }

  // Runs the script; the error code, and the operand stack as texts
  // (strings bare, others by their printed integer).
  int run(const std::string& script, std::vector<std::string>* values = nullptr) {
    int rc = feExecute(script.c_str());
    std::vector<std::string> out;
    // Popping yields the top first, so inserting at the front restores the order of pushing: a
    // script "1 2 3" gives {"1", "2", "3"}. Draining also keeps leftovers of one script away from
    // the next, even after an error.
    while (feStackDepth(feOperandStack) > 0) {
      FeObj v;
      fePop(feOperandStack, &v);
      if (feIs(&v, FeType::String)) {
        const char* text;
        int32_t length;
        feValString(&v, &text, &length);
        out.insert(out.begin(), std::string(text, static_cast<size_t>(length)));
      } else {
        out.insert(out.begin(), feIs(&v, FeType::Int) ? std::to_string(v.i) : "?");
      }
      feFree(&v);
    }
    if (values) *values = out;
    return rc;
  }
  // The error value an "!SS#I" file built-in answers.
  int errorOf(const char* op, const fs::path& a, const fs::path& b) {
    std::vector<std::string> values;
    // The paths go between the parentheses unescaped, so they must not hold backslashes or
    // unbalanced parentheses.
    EXPECT_EQ(run("(" + a.string() + ") (" + b.string() + ") " + op, &values), 0);
    // -1000 marks a script that left no value or more than one, and cannot be mistaken for an
    // errno value.
    return values.size() == 1 ? std::stoi(values[0]) : -1000;
  }
  static void write(const fs::path& p, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the caller goes on.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // Directory iteration has no set order; sorting makes the list comparable with a literal one.
    // The order is by bytes, so capitals come first.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root;
};

// Sizes and times as python3's os.stat gives them.
TEST_F(Files, InformationMatchesPython) {
  write(root / "small.txt", "abc");
  // 70001 does not fit in 16 bits, so a size cut to that width would show.
  write(root / "big.bin", std::string(70001, 'z'));
  fs::create_directory(root / "folder");
  std::vector<std::string> py{"-c", "import os,sys\nfor p in sys.argv[1:]: s=os.stat(p); print(s.st_size, int(s.st_mtime))"};
  // python3 prints one line for each path in argument order, and the loop below reads them back by
  // position, so both name lists must stay the same.
  for (const char* name : {"small.txt", "big.bin", "folder"}) py.push_back((root / name).string());
  const checker::Run stat = checker::python(py);
  KX_ASSERT_CHECKER(stat);
  std::istringstream printed(stat.out);
  for (const char* name : {"small.txt", "big.bin", "folder"}) {
    long long size = -1, mtime = -1;
    ASSERT_TRUE(printed >> size >> mtime) << "python3 os.stat of " << name;
    std::vector<std::string> v;
    ASSERT_EQ(run("(" + (root / name).string() + ") aGetFileStat", &v), 0);
    // A folder answers four values with the time at index 1 and then 1 and 0; a file answers nine,
    // with the time at index 3 and the size at index 5.
    if (std::string(name) == "folder") {
      ASSERT_EQ(v.size(), 4u);
      EXPECT_EQ(v[1], std::to_string(mtime));
      EXPECT_EQ(v[2] + v[3], "10");
      continue;
    }
    ASSERT_EQ(v.size(), 9u) << name;
    EXPECT_EQ(v[3], std::to_string(mtime)) << name;
    EXPECT_EQ(v[5], std::to_string(size)) << name;
  }
}

TEST_F(Files, CopyMakesAnIdenticalFile) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 gen(7);
  // Covers an empty file, exactly 32 KiB, one byte more, and a length that is no multiple of 32
  // KiB.
  for (size_t size : {0u, 32768u, 32769u, 1000000u}) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(gen());
    fs::path src = root / ("src" + std::to_string(size)), dst = root / ("dst" + std::to_string(size));
    write(src, bytes);
    write(dst, std::string(2000000, 'o'));  // an older, longer target is replaced whole
    EXPECT_EQ(errorOf("aCopyFile", src, dst), 0) << size;
    KX_EXPECT_CHECKER(checker::run({"cmp", "-s", src.string(), dst.string()})) << size;
  }
  // src0 is the empty file from the first round of the loop.
  EXPECT_EQ(errorOf("aCopyFile", root / "src0", root / "new"), 0);  // a new target
  EXPECT_TRUE(fs::exists(root / "new"));
}

TEST_F(Files, CopyRefusalsLeaveTheTarget) {
  write(root / "Data.bin", "original");
  fs::create_hard_link(root / "Data.bin", root / "link.bin");
  write(root / "target", "kept");
  write(root / "locked", "locked");
  // Replacing a file by rename needs write permission on its folder, not on the file, so the
  // EACCES expected below has to come from a look at the target itself.
  fs::permissions(root / "locked", fs::perms::owner_write, fs::perm_options::remove);
  struct Case {
    const char* source;
    const char* target;
    int error;
  };
  const Case cases[] = {
      {"Data.bin", "Data.bin", EINVAL},  // onto itself
      {"Data.bin", "DATA.BIN", EINVAL},  // the same file in another letter case
      {"Data.bin", "link.bin", EINVAL},  // a hard link to it
      {"missing", "target", ENOENT},
      {"Data.bin", "locked", EACCES},
  };
  for (const Case& c : cases)
    EXPECT_EQ(errorOf("aCopyFile", root / c.source, root / c.target), c.error) << c.source << " " << c.target;
  EXPECT_EQ(read(root / "Data.bin"), "original");
  EXPECT_EQ(read(root / "target"), "kept");
  EXPECT_EQ(read(root / "locked"), "locked");
  // The exact list also shows that no DATA.BIN was created beside Data.bin and that no temporary
  // stayed behind.
  EXPECT_EQ(entries(root), (std::vector<std::string>{"Data.bin", "link.bin", "locked", "target"}));
}

TEST_F(Files, AFailedWriteLeavesTheTargetAndNoTemporary) {
  write(root / "src", std::string(100000, 's'));
  write(root / "target", "kept");
  // Writes nothing and reports one byte too few, such as 32767 for 32768. The copy has to take the
  // short count as a full disk, since no call here returns an error.
  uiFileSeams.write = [](int, const void*, uint32_t count) { return static_cast<int>(count) - 1; };
  EXPECT_EQ(errorOf("aCopyFile", root / "src", root / "target"), ENOSPC);
  EXPECT_EQ(read(root / "target"), "kept");
  EXPECT_EQ(entries(root), (std::vector<std::string>{"src", "target"}));
}

TEST_F(Files, RenameAndDeleteKeepFilesTheyMayNotTouch) {
  write(root / "a", "A");
  write(root / "b", "B");
  // A rename onto an existing name is refused, and both files must keep their contents.
  EXPECT_EQ(errorOf("aRenameFile", root / "a", root / "b"), EEXIST);
  EXPECT_EQ(read(root / "a"), "A");
  EXPECT_EQ(read(root / "b"), "B");
  // POSIX lets the owner of a folder unlink a read-only file in it, so the refusal below cannot be
  // left to unlink.
  fs::permissions(root / "a", fs::perms::owner_write, fs::perm_options::remove);
  std::vector<std::string> v;
  ASSERT_EQ(run("(" + (root / "a").string() + ") aDeleteFile", &v), 0);
  EXPECT_EQ(v, std::vector<std::string>{std::to_string(EACCES)});
  EXPECT_EQ(read(root / "a"), "A");
  int32_t error = -1;
  std::string b = (root / "b").string();
  uiDeleteFile(b.data(), static_cast<int32_t>(b.size()), &error);  // as plug-ins call it
  EXPECT_EQ(error, 0);
  EXPECT_FALSE(fs::exists(root / "b"));
  // The name is free again after the deletion above, so the file found afterwards was made by this
  // call.
  uiCreateFile(b.data(), static_cast<int32_t>(b.size()), "TEXT", 4, "PELM", 4, &error);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(fs::exists(root / "b"));
}

class Walks : public Files {
 protected:
  void SetUp() override {
    Files::SetUp();
    walk = root / "walk";
    // The folder carries the wanted extension itself, so a walk that reported folders as files
    // would show it among the visits.
    fs::create_directories(walk / "sub.kx6");
    // The names cover mixed letter case, a hidden file, another extension, and a sub-folder whose
    // files are created in reverse order.
    for (const char* name : {"B.kx6", "a.kx6", ".c.kx6", "other.txt", "sub.kx6/z.kx6", "sub.kx6/y.kx6"})
      write(walk / name, "");
    // The procedure notes each path; handleerror counts its runs.
    ASSERT_EQ(run("/seen 0 def /errors 0 def /handleerror { /errors errors 1 add def } def"
                  "/note { pop /seen seen 1 add def } def"),
              0);
  }
  // The paths the walk gave the procedure, in order, and the handleerror runs.
  std::vector<std::string> visits(const std::string& call, const std::string& procedure = "{}") {
    std::vector<std::string> v;
    // With the empty procedure each path stays on the stack and is gathered into an array; aload
    // spreads it again and pop drops the array itself, so run() sees only the path strings.
    EXPECT_EQ(run("[ " + call + " " + procedure + " aFilterFiles ]  aload pop", &v), 0) << call;
    return v;
  }
  // The walk joins names with a backslash, while the folder given to it keeps its forward slashes.
  std::string in(const std::string& rel) { return walk.string() + "\\" + rel; }
  fs::path walk;
};

TEST_F(Walks, VisibleMatchesInAlphabeticalOrderSubFoldersFirst) {
  std::string folder = "(" + walk.string() + ") () () (.kx6) ";
  // By byte values "B" (66) would come before "a" (97), so this order shows that letter case is
  // ignored.
  EXPECT_EQ(visits(folder + "false"), (std::vector<std::string>{in("a.kx6"), in("B.kx6")}));
  EXPECT_EQ(visits(folder + "true"), (std::vector<std::string>{in("sub.kx6\\y.kx6"), in("sub.kx6\\z.kx6"),
                                                              in("a.kx6"), in("B.kx6")}));
}

TEST_F(Walks, AFailureEndsOnlyItsFolderAndRunsHandleerrorOnce) {
  std::vector<std::string> v;
  std::string call = "(" + walk.string() + ") () () (.kx6) true";
  // Fails on y.kx6: the sub-folder's walk ends there, the top folder goes on.
  std::string procedure = "{ dup (y.kx6) search { pop pop pop pop nosuchname } { pop } ifelse }";
  // The zero result shows that a failing procedure does not fail the script that called the walk.
  // The stack ends as a.kx6, B.kx6, the count 2 and errors 1.
  EXPECT_EQ(run(call + " " + procedure + " aFilterFiles count errors", &v), 0);
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v.back(), "1") << "handleerror runs once";
  EXPECT_EQ(run("clear"), 0);
  // A failure in the top folder stops its walk after the first file.
  EXPECT_EQ(run("/errors 0 def " + call + " { note nosuchname } aFilterFiles seen errors", &v), 0);
  EXPECT_EQ(v, (std::vector<std::string>{"2", "2"}));  // y.kx6 in the sub-folder, then a.kx6
}

TEST_F(Walks, LinkLoopsAndOverlongPathsAreLeftOut) {
  // The link leads back to the top folder, so following it would visit the same files again.
  fs::create_directory_symlink(walk, walk / "sub.kx6" / "loop.kx6");
  // The separator and ".kx6" add five characters: a walk path of 60 gets 192 letters, and 60 + 1 +
  // 196 is 257. The walk path must be no longer than 252, or the unsigned subtraction wraps.
  std::string longName(252 - walk.string().size(), 'n');  // the path passes 255
  longName += ".kx6";
  write(walk / longName, "");
  std::string folder = "(" + walk.string() + ") () () (.kx6) true";
  EXPECT_EQ(visits(folder), (std::vector<std::string>{in("sub.kx6\\y.kx6"), in("sub.kx6\\z.kx6"), in("a.kx6"),
                                                     in("B.kx6")}));
}

TEST_F(Walks, LayoutsOfTheUserThenOfAllUsers) {
  fs::path user = root / "home" / "Kestrune" / "Layouts" / "plans";
  fs::path all = root / "common" / "Kestrune" / "Layouts" / "plans";
  fs::create_directories(user);
  fs::create_directories(all);
  write(user / "u.kx6", "");
  write(all / "c.kx6", "");
  std::vector<std::string> v;
  // The doubled backslash in C++ reaches the script as two, which its string syntax reads as one.
  // No folder named "anything" exists here; the files are found by "plans" under the two Layouts
  // folders.
  EXPECT_EQ(run("[ (anything\\\\plans) () () (.kx6) false {} aFilterFiles2 ]  aload pop", &v), 0);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_NE(v[0].find("home"), std::string::npos) << v[0];
  EXPECT_NE(v[0].find("u.kx6"), std::string::npos) << v[0];
  EXPECT_NE(v[1].find("common"), std::string::npos) << v[1];
  EXPECT_NE(v[1].find("c.kx6"), std::string::npos) << v[1];
}

}  // namespace
