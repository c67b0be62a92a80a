// The default folders: their built-ins as scripts call them, the folder
// browser's titles and answers, "$DEFAULTDIR" in documents, the file-name
// built-ins and the user-folder shortcuts.
#include "exchange/defdir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "app/sysops.h"
#include "base/sysbase.h"
#include "fe/exec.h"
#include "model/docvar.h"
#include "model/stream.h"
#include "platform/testing.h"
#include "ui/filepicker.h"
#include "tests/app/misc_testing.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a scratch folder and drives the built-ins through script text: result runs a
// script, checks that it left one value and turns that value into text, while folder and
// setFromText build the scripts for one kind.
class DefaultDirs : public misc_testing::MiscFixture {
 protected:
  void SetUp() override {
    MiscFixture::SetUp();
    // The process id keeps test processes running side by side out of each other's files;
    // remove_all clears what an earlier process with the same id may have left.
    root = fs::temp_directory_path() / ("kxdefdir_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "folder");
    std::ofstream(root / "file.txt") << "x";
    defaultDirInit();
    userFolderInit();
  }
  void TearDown() override {
    docVarClose();
    defDirSeamsReset();
    fs::remove_all(root);
    MiscFixture::TearDown();
  }

  // The string or null the script leaves, as text ("<null>" for null).
  std::string result(const std::string& script) {
    // Starting from an empty stack makes the depth check below mean that the script itself left
    // exactly one value.
    run("clear");
    EXPECT_EQ(run(script), 0) << script;
    EXPECT_EQ(depth(), 1) << script;
    FeObj v;
    fePopOpStack(&v);
    std::string text = "<null>";
    if (feIs(&v, FeType::String)) {
      const char* p;
      int32_t n;
      feValString(&v, &p, &n);
      text.assign(p, static_cast<size_t>(n));
    } else if (feIs(&v, FeType::Int)) {
      text = std::to_string(feValInt(&v));
    } else if (!feIs(&v, FeType::Null)) {
      text = "?";
    }
    feFree(&v);
    return text;
  }
  std::string folder(int32_t kind) { return result(std::to_string(kind) + " aGetDirectryPath"); }
  std::string setFromText(const std::string& path, int32_t kind) {
    // The path is pasted in as it is, so a backslash in it would have to be doubled first, as in
    // the rows of the file-name test.
    return result("(" + path + ") " + std::to_string(kind) + " aSetDirectryFromText");
  }

  fs::path root;
};

TEST_F(DefaultDirs, FoldersFromTextAreCheckedKeptAndForgotten) {
  const std::string dir = (root / "folder").string();
  EXPECT_EQ(folder(3), "");
  EXPECT_EQ(setFromText(dir, 3), "1");
  EXPECT_EQ(folder(3), dir);
  EXPECT_EQ(setFromText((root / "file.txt").string(), 3), "0") << "a file";
  EXPECT_EQ(setFromText((root / "missing").string(), 3), "0");
  EXPECT_EQ(folder(3), dir) << "kept";
  EXPECT_EQ(folder(2), "") << "another kind";

  // An existing folder whose path does not fit a field.
  fs::path deep = root;
  while (deep.string().size() < 300) deep /= "abcdefghijklmnopqrstuvwxyz";
  // With a 20-character root the loop adds 27 characters eleven times and stops at 317. The folder
  // really exists, so only its length can cause the refusal.
  fs::create_directories(deep);
  EXPECT_EQ(setFromText(deep.string(), 3), "0");
  EXPECT_EQ(folder(3), dir);
  // One character goes to the separator: with a 20-character root the name is 239 long, and 20 + 1
  // + 239 = 260.
  fs::path longest = root / std::string(260 - root.string().size() - 1, 'x');
  ASSERT_EQ(longest.string().size(), 260u);
  fs::create_directories(longest);
  EXPECT_EQ(setFromText(longest.string(), 5), "1") << "260 characters fit";
  EXPECT_EQ(folder(5), longest.string());

  // A number that is no kind stores nothing and answers 1.
  EXPECT_EQ(setFromText(dir, 9), "1");
  for (int32_t kind : {0, 6, 9, -1}) EXPECT_EQ(folder(kind), "") << kind;
  EXPECT_EQ(setFromText("", 9), "1");

  EXPECT_EQ(setFromText("", 3), "1");
  EXPECT_EQ(folder(3), "") << "forgotten";

  // Other modules read the same folders.
  const char* text = nullptr;
  int32_t length = -1;
  EXPECT_EQ(defDirPathGet(5, &text, &length), 0);
  EXPECT_EQ(std::string(text, static_cast<size_t>(length)), longest.string());
  // length still holds 260 from the call before, so the 0 shows that an unknown kind overwrites
  // it.
  EXPECT_EQ(defDirPathGet(7, &text, &length), 0);
  EXPECT_EQ(length, 0);
}

TEST_F(DefaultDirs, FileNamesAreTheTextBehindTheLastSeparator) {
  struct Row {
    const char* path;  // as an FE string
    const char* name;
  };
  const Row rows[] = {
      {R"(C:\\A\\B\\plan.kx6)", "plan.kx6"},
      {"/a/b/plan.kx6", "plan.kx6"},
      {"plan.kx6", "plan.kx6"},
      {R"(C:\\A\\)", ""},
      {R"(/mixed\\seps/last)", "last"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(result(std::string("(") + r.path + ") aDeletePath"), r.name) << r.path;
    EXPECT_EQ(result(std::string("(") + r.path + ") ShortFileName"), r.name) << r.path;
  }
  const std::string longName(5000, 'n');
  EXPECT_EQ(result("(/x/" + longName + ") ShortFileName"), longName) << "any length";
  EXPECT_EQ(result("(/x/" + longName + ") aDeletePath"), longName);
  // An empty path gives null from aDeletePath, whereas a path that ends in a separator gives an
  // empty string, as the fourth row shows.
  EXPECT_EQ(result("() aDeletePath"), "<null>") << "no result for an empty path";
  EXPECT_EQ(result("() ShortFileName"), "");
}

// browse has no parameter for test data, so the test sets its answer and collects the titles
// through these globals.
std::vector<std::string> titles;
std::string picked;
bool picks = false;
bool browse(const char* title, char* path, int32_t size) {
  titles.push_back(title);
  if (!picks) return false;
  std::snprintf(path, static_cast<size_t>(size), "%s", picked.c_str());
  return true;
}

TEST_F(DefaultDirs, TheBrowserIsTitledByKindAndCancelKeepsTheFolder) {
  titles.clear();
  defDirSeams.browse = browse;
  const std::string dir = (root / "folder").string();
  ASSERT_EQ(setFromText(dir, 4), "1");
  picks = false;
  // Seven kinds are tried but five titles come back: 0 and 6 open no browser, and the script still
  // succeeds.
  for (int32_t kind : {0, 1, 2, 3, 4, 5, 6}) EXPECT_EQ(run(std::to_string(kind) + " aSetDirectryFromDlog"), 0);
  EXPECT_EQ(titles, (std::vector<std::string>{"Select OPEN Directory", "Select SAVE Directory", "Select IMPORT Directory",
                                              "Select EXPORT Directory", "Select SYMBOL Directory"}));
  EXPECT_EQ(folder(4), dir) << "cancelled";

  picks = true;
  picked = "/picked/folder";
  EXPECT_EQ(run("4 aSetDirectryFromDlog"), 0);
  // This test does not create the folder, so the browser's answer is stored without the existence
  // check that a path given as text goes through.
  EXPECT_EQ(folder(4), picked);
  picked = "/" + std::string(260, 'p');
  EXPECT_EQ(run("4 aSetDirectryFromDlog"), 0);
  EXPECT_EQ(folder(4), "/picked/folder") << "a path that does not fit counts as cancelled";
}

// ---- "$DEFAULTDIR" ---------------------------------------------------------------

class DefaultDirVar : public DefaultDirs {
 protected:
  // A file of object data that `body` writes.
  fs::path write(const std::function<void(IOStream*)>& body) {
    const std::string target = (root / "var.kx6").string();
    IOStream* s = nullptr;
    EXPECT_EQ(ioOpen(&s, target.c_str(), static_cast<int32_t>(target.size()), kIoWrite, 6, nullptr), 0);
    body(s);
    EXPECT_EQ(ioClose(s), 0);
    return target;
  }
  // Reads the variable from it with the stream's flags.
  void read(const fs::path& file, uint32_t flags) {
    IOStream* s = nullptr;
    IoExit exit;
    ASSERT_EQ(ioOpen(&s, file.c_str(), static_cast<int32_t>(file.string().size()), kIoRead | flags, 0, &exit), 0);
    // The same function saves and loads; the mode the stream was opened with decides the
    // direction.
    defDirVarIO("$DEFAULTDIR", nullptr, s);
    ioClose(s);
  }
  // A record of `length` and `count` bytes of `fill`.
  fs::path record(int32_t length, int32_t count, uint8_t fill) {
    return write([&](IOStream* s) {
      // length is what the record claims and count is what really follows, so a test can make the
      // two disagree.
      ioFormat(s, "i", &length);
      std::vector<uint8_t> bytes(static_cast<size_t>(count), fill);
      if (count > 0) ioFormat(s, "*b", count, bytes.data());
    });
  }
};

TEST_F(DefaultDirVar, OnlyThePreferencesDocumentBringsItsFoldersBack) {
  const std::string dir = (root / "folder").string();
  ASSERT_EQ(setFromText(dir, 1), "1");
  const fs::path saved = write([](IOStream* s) { defDirVarIO("$DEFAULTDIR", nullptr, s); });
  // The null stream does no harm because a foreign name is turned away before the stream is used.
  EXPECT_EQ(defDirVarIO("$OTHER", nullptr, nullptr), 0) << "another name is not touched";
  // With the folder forgotten in memory, one found after read can only have come from the file.
  ASSERT_EQ(setFromText("", 1), "1");

  struct Row {
    const char* what;
    uint32_t flags;
    bool taken;
  };
  // The row that loads comes last, because a loaded folder stays and would fail the rows that
  // expect none. kIoSaveCopy alone is enough to load; either of the other two flags prevents it.
  for (const Row& r : {Row{"an ordinary document", 0, false}, Row{"a view import", kIoSaveCopy | kDocVarViewImport, false},
                       Row{"a locked preferences file", kIoSaveCopy | kIoLocked, false},
                       Row{"the preferences document", kIoSaveCopy, true}}) {
    read(saved, r.flags);
    EXPECT_EQ(folder(1), r.taken ? dir : "") << r.what;
  }
}

TEST_F(DefaultDirVar, StoredLengthsAreClampedAndShortRecordsLeaveTheRest) {
  ASSERT_EQ(setFromText((root / "folder").string(), 5), "1");
  // The folder of kind 5 starts at 4 × 261 = 1044, beyond the 100 bytes read next, so comparing
  // the whole block shows that it survives.
  const std::vector<uint8_t> before(defDirBlock().begin(), defDirBlock().end());

  read(record(100, 100, 'A'), kIoSaveCopy);
  std::vector<uint8_t> expected = before;
  std::fill_n(expected.begin(), 100, 'A');
  EXPECT_EQ(std::vector<uint8_t>(defDirBlock().begin(), defDirBlock().end()), expected) << "100 bytes read";

  // A negative length counts as 0 and not as a huge unsigned number, so the 'A' bytes stay.
  read(record(-5, 0, 0), kIoSaveCopy);
  EXPECT_EQ(std::vector<uint8_t>(defDirBlock().begin(), defDirBlock().end()), expected) << "no bytes read";

  read(record(3000, 3000, 'B'), kIoSaveCopy);
  EXPECT_EQ(std::vector<uint8_t>(defDirBlock().begin(), defDirBlock().end()), std::vector<uint8_t>(2382, 'B'));
  // Fields without their NUL read up to their end.
  EXPECT_EQ(folder(2), std::string(261, 'B'));
}

TEST_F(DefaultDirVar, TheReservedTailIsStoredAsLoaded) {
  std::vector<uint8_t> stored(2382, 0);
  // Five fields of 261 bytes end at 1305, and the tail fills the other 1077. The values run 175,
  // 182, 189 and so on and repeat only after 256 bytes, so a shifted tail would not match.
  for (size_t k = 1305; k < stored.size(); ++k) stored[k] = static_cast<uint8_t>(k * 7);
  const fs::path file = write([&](IOStream* s) {
    int32_t length = 2382;
    ioFormat(s, "i", &length);
    ioFormat(s, "*b", length, stored.data());
  });
  read(file, kIoSaveCopy);
  ASSERT_EQ(setFromText((root / "folder").string(), 2), "1");
  const fs::path again = write([](IOStream* s) { defDirVarIO("$DEFAULTDIR", nullptr, s); });
  std::vector<uint8_t> block(defDirBlock().begin(), defDirBlock().end());
  EXPECT_TRUE(std::equal(stored.begin() + 1305, stored.end(), block.begin() + 1305));
  // The written record: the length 2382, then the block.
  IOStream* s = nullptr;
  IoExit exit;
  // No kIoSaveCopy is needed here, because the record is read piece by piece and not through
  // defDirVarIO.
  ASSERT_EQ(ioOpen(&s, again.c_str(), static_cast<int32_t>(again.string().size()), kIoRead, 0, &exit), 0);
  int32_t length = 0;
  ioFormat(s, "i", &length);
  EXPECT_EQ(length, 2382);
  std::vector<uint8_t> written(2382);
  ioFormat(s, "*b", 2382, written.data());
  ioClose(s);
  EXPECT_EQ(written, block);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.data()) + 261), (root / "folder").string());
}

// ---- The shortcuts ---------------------------------------------------------------

TEST_F(DefaultDirs, ShortcutsOpenTheUserFoldersInTheShell) {
  // The blanks and the semicolon would split the command if the path reached a shell unquoted.
  const fs::path home = root / "home with blanks; and more";
  fs::create_directories(home / "bin");
  const fs::path argsFile = root / "args.txt";
  {
    // The inner block closes the script before it is run; Linux refuses to execute a file that is
    // still open for writing.
    std::ofstream stub(home / "bin" / "xdg-open");
    stub << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << argsFile.string() << "'\n";
  }
  fs::permissions(home / "bin" / "xdg-open", fs::perms::owner_all);
  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Null means that the variable was unset, which the end of the test restores as unset and not as
  // empty. The value itself is copied because setenv may invalidate the pointer.
  const char* savedData = std::getenv("XDG_DATA_HOME");
  const std::string savedDataText = savedData ? savedData : "";
  ::setenv("PATH", ((home / "bin").string() + ":" + savedPath).c_str(), 1);
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  ::unsetenv("PLATFORM_COMMON_APPDATA");
  platform::testing::clearShellHistory();

  EXPECT_EQ(run("aGoToUserFolder aGoToAllUsersFolder"), 0);
  char* user = nullptr;
  char* all = nullptr;
  int32_t n = 0;
  ASSERT_EQ(userHomePath("", 0, &user, &n), 0);
  ASSERT_EQ(aAllUserHomePath("", 0, &all, &n), 0);
  const std::vector<std::string> folders = {user, all};
  uFree(&user);
  uFree(&all);
  const auto& history = platform::testing::shellHistory();
  ASSERT_EQ(history.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(history[k].verb, "open");
    EXPECT_EQ(history[k].target, folders[k]);
  }
  // The stub runs on its own; each folder arrives as one argument.
  std::vector<std::string> lines;
  // At most 250 tries of 20 ms, five seconds in all. Until a stub has created the file, opening it
  // fails and gives no lines.
  for (int waited = 0; waited < 5000; waited += 20) {
    std::ifstream in(argsFile);
    lines.clear();
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() >= 2) break;
    usleep(20000);
  }
  // The two stubs may append in either order, so both lists are sorted before they are compared.
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> expected = {"1|" + folders[0], "1|" + folders[1]};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);

  ::setenv("PATH", savedPath.c_str(), 1);
  if (savedData) ::setenv("XDG_DATA_HOME", savedDataText.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
}

}  // namespace

// ---- The file dialogs ------------------------------------------------------------

// A python3 peer in the file-dialog program's place records the request.
TEST(DefaultDirPicker, AnOpenDialogStartsInTheRememberedFolder) {
  const fs::path root = fs::temp_directory_path() / ("kxddpk" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "pgm");
  fs::create_directories(root / "run");
  fs::create_directories(root / "open here");
  fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
  fs::copy_file(fs::path(KX_SOURCE_DIR) / "tests/ui/picker_helpers/peer.py", root / "pgm" / "FilePickerHost");
  fs::permissions(root / "pgm" / "FilePickerHost", fs::perms::owner_all, fs::perm_options::replace);
  ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  ::setenv("PEER_OUT", (root / "request").c_str(), 1);
  ::setenv("PEER_MODE", "answer", 1);
  ::setenv("PEER_ANSWER", "/w/part.kx6", 1);
  aSetPgmPath((root / "pgm").string().append("/").c_str());
  ASSERT_EQ(feInitFresh(), 0);
  uiSysInit();
  uiBuiltinsInit();
  defaultDirInit();
  // This joins the two modules: the picker asks for its start folder through the hook, and
  // defDirPathGet answers from the folders set by script.
  filePickerSeams.dirPathGet = defDirPathGet;

  const std::string folder = (root / "open here").string();
  EXPECT_EQ(feExecute(("(" + folder + ") 1 aSetDirectryFromText pop").c_str()), 0);
  EXPECT_EQ(feExecute("[(Drawings) (*.kx6) 1] [/pathSetMode /OPEN_MODE] aGetFilePicker clear"), 0);
  std::ifstream in(root / "request", std::ios::binary);
  const std::string request((std::istreambuf_iterator<char>(in)), {});
  // The count is given because a C string would end at the first NUL: 16 visible characters and
  // two NULs make 18. The folder follows with a NUL of its own.
  const std::string sent = std::string("ODrawings|*.kx6|\0\0", 18) + folder + '\0';
  EXPECT_EQ(request.substr(0, sent.size()), sent);

  filePickerSeamsReset();
  docVarClose();
  feClose();
  fs::remove_all(root);
}
