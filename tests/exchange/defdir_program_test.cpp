// The default folders in the real program: the built-ins from a script after
// start-up, and "$DEFAULTDIR" through documents, which only the preferences
// document brings back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "tests/kit/checker.h"

namespace {

namespace fs = std::filesystem;
using program_run::replaced;

// DIR is the test's folder, LONG an existing folder of a 300-byte path.
const char kFirstRun[] = R"(
/start {
  /out (DIR/first.txt) (w) file def
  3 aGetDirectryPath () eq (kind 3 empty after start) check
  (DIR/folder) 3 aSetDirectryFromText 1 eq (a folder taken) check
  3 aGetDirectryPath (DIR/folder) eq (and read back) check
  (DIR/file.txt) 3 aSetDirectryFromText 0 eq (a file refused) check
  3 aGetDirectryPath (DIR/folder) eq (the folder kept) check
  (LONG) 3 aSetDirectryFromText 0 eq (a 300-byte path refused) check
  (DIR/other) 9 aSetDirectryFromText 1 eq (no kind: 1) check
  3 aGetDirectryPath (DIR/folder) eq (no kind changed nothing) check
  0 aGetDirectryPath () eq (kind 0 empty) check
  6 aGetDirectryPath () eq (kind 6 empty) check
  () 3 aSetDirectryFromText 1 eq (the empty text: 1) check
  3 aGetDirectryPath () eq (forgotten) check
  (C:\\A\\B\\plan.kx6) aDeletePath (plan.kx6) eq (aDeletePath of a Windows path) check
  (/a/b/plan.kx6) aDeletePath (plan.kx6) eq (aDeletePath of a path) check
  (plan.kx6) aDeletePath (plan.kx6) eq (aDeletePath of a name) check
  (C:\\A\\) aDeletePath () eq (aDeletePath of a folder) check
  (C:\\A\\B\\plan.kx6) ShortFileName (plan.kx6) eq (ShortFileName of a Windows path) check
  (/a/b/plan.kx6) ShortFileName (plan.kx6) eq (ShortFileName of a path) check
  (plan.kx6) ShortFileName (plan.kx6) eq (ShortFileName of a name) check
  (C:\\A\\) ShortFileName () eq (ShortFileName of a folder) check

  % Every saved document carries the folders; an ordinary one read leaves them.
  (DIR/folder) 1 aSetDirectryFromText pop
  null aNewDoc
  (DIR/plain.kx6) aWrite
  (DIR/other) 1 aSetDirectryFromText pop
  (DIR/plain.kx6) aEdit
  1 aGetDirectryPath (DIR/other) eq (an ordinary document leaves the folders) check
  out (done\n) writestring out closefile
} def
)";

// The preferences document is read with the first new document.
const char kSecondRun[] = R"(
/start {
  /out (DIR/second.txt) (w) file def
  1 aGetDirectryPath () eq (empty before the preferences are read) check
  null aNewDoc
  1 aGetDirectryPath (DIR/folder) eq (the preferences document brings its folders back) check
  out (done\n) writestring out closefile
} def
)";

// The browser answered headless, one answer a dialog in order.
const char kBrowserRun[] = R"(
/start {
  /out (DIR/browser.txt) (w) file def
  1 aSetDirectryFromDlog
  1 aGetDirectryPath (DIR/folder) eq (a folder chosen) check
  1 aSetDirectryFromDlog
  1 aGetDirectryPath (DIR/folder) eq (cancel keeps it) check
  7 aSetDirectryFromDlog
  0 aSetDirectryFromDlog
  5 aSetDirectryFromDlog
  5 aGetDirectryPath (DIR/other) eq (kind 5, after two numbers that are no kind showed nothing) check
  2 aSetDirectryFromDlog
  2 aGetDirectryPath () eq (a 300-byte path counts as cancelled) check
  3 aSetDirectryFromDlog
  4 aSetDirectryFromDlog
  4 aGetDirectryPath () eq (kind 4 cancelled) check
  out (done\n) writestring out closefile
} def
)";

TEST(DefaultDirProgram, TheLayersBrowserAnswersHeadlessUnderEachKindsTitle) {
  const fs::path home = fs::temp_directory_path() / ("kxdefdirbr_" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home / "folder");
  fs::create_directories(home / "other");
  fs::path longFolder = home;
  while (longFolder.string().size() < 300) longFolder /= "abcdefghijklmnopqrstuvwxyz";
  fs::create_directories(longFolder);
  const std::string answers = "folder " + (home / "folder").string() + "\ncancel\nfolder " + (home / "other").string() +
                              "\nfolder " + longFolder.string() + "\ncancel\ncancel\n";
  start_spawn::writeFile(home / "answers.txt", answers);
  const std::string answerFile = (home / "answers.txt").string(), transcriptFile = (home / "transcript.txt").string();

  std::string log;
  EXPECT_EQ(program_run::run(home, replaced(kBrowserRun, "DIR", home.string()), &log,
                             {{"PLATFORM_ANSWERS", answerFile.c_str()}, {"PLATFORM_TRANSCRIPT", transcriptFile.c_str()}}),
            0)
      << log;
  program_run::expectVerdicts(home / "browser.txt", log, true);
  // Each dialog's title and answer, in order; the root is the desktop.
  std::vector<std::string> shown;
  for (const std::string& line : scripts_testing::linesOf(scripts_testing::readAll(transcriptFile)))
    if (line.rfind("title=", 0) == 0 || line.rfind("answer=", 0) == 0 || line.rfind("kind=", 0) == 0) shown.push_back(line);
  const std::string chosen = "answer=folder ";
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "kind=folder", "title=Select OPEN Directory", chosen + (home / "folder").string(),
                       "kind=folder", "title=Select OPEN Directory", "answer=cancel",
                       "kind=folder", "title=Select SYMBOL Directory", chosen + (home / "other").string(),
                       "kind=folder", "title=Select SAVE Directory", chosen + longFolder.string(),
                       "kind=folder", "title=Select IMPORT Directory", "answer=cancel",
                       "kind=folder", "title=Select EXPORT Directory", "answer=cancel"}))
      << log;
  if (!::testing::Test::HasFailure()) fs::remove_all(home);
}

TEST(DefaultDirProgram, BuiltInsAfterStartAndThePreferencesDocument) {
  const fs::path home = fs::temp_directory_path() / ("kxdefdirpg_" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home / "folder");
  fs::create_directories(home / "other");
  std::ofstream(home / "file.txt") << "x";
  fs::path longFolder = home;
  while (longFolder.string().size() < 300) longFolder /= "abcdefghijklmnopqrstuvwxyz";
  fs::create_directories(longFolder);

  std::string log;
  const std::string first = replaced(replaced(kFirstRun, "LONG", longFolder.string()), "DIR", home.string());
  EXPECT_EQ(program_run::run(home, first, &log), 0) << log;
  program_run::expectVerdicts(home / "first.txt", log, true);
  ASSERT_TRUE(fs::exists(home / "plain.kx6")) << log;

  // The document written becomes the preferences document of the next start.
  fs::copy_file(home / "plain.kx6", home / "Kestrune" / "Prefs.kx6", fs::copy_options::overwrite_existing);
  EXPECT_EQ(program_run::run(home, replaced(kSecondRun, "DIR", home.string()), &log), 0) << log;
  program_run::expectVerdicts(home / "second.txt", log, true);
  if (!::testing::Test::HasFailure()) fs::remove_all(home);
}

// ---- "$DEFAULTDIR" read apart from the program (defdir_var.py) ----------------------

// PRE runs before the preferences document is read with the first new
// document; then kinds 1 and 5 go to paths.txt and the document is written
// as NAME.
const char kVarRun[] = R"(
/start {
  /out (DIR/var.txt) (w) file def
  PRE
  null aNewDoc
  /paths (DIR/paths.txt) (w) file def
  paths 1 aGetDirectryPath writestring paths (\n) writestring
  paths 5 aGetDirectryPath writestring paths (\n) writestring
  paths closefile
  (DIR/NAME) aWrite
  out (done\n) writestring out closefile
} def
)";

class DefaultDirFile : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::temp_directory_path() / ("kxdefdirvar_" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "folder");
    fs::create_directories(home / "other");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(home);
  }
  // Kinds 1 and 5 after the preferences document was read.
  std::vector<std::string> runWith(const std::string& pre, const std::string& name) {
    std::string log;
    const std::string script = replaced(replaced(replaced(kVarRun, "PRE", pre), "NAME", name), "DIR", home.string());
    EXPECT_EQ(program_run::run(home, script, &log), 0) << log;
    program_run::expectVerdicts(home / "var.txt", log, true);
    return scripts_testing::linesOf(scripts_testing::readAll(home / "paths.txt"));
  }
  std::string show(const std::string& name) {
    return checker::printed(checker::python({checker::script("exchange/defdir_var.py"), "show", (home / name).string()}));
  }
  // The document written again as the preferences document with the record changed.
  void prefsFrom(const std::string& name, const std::vector<std::string>& change) {
    std::vector<std::string> args = {checker::script("exchange/defdir_var.py"), "write", (home / name).string(),
                                     (home / "Kestrune" / "Prefs.kx6").string()};
    args.insert(args.end(), change.begin(), change.end());
    KX_ASSERT_CHECKER(checker::python(args));
  }
  std::string folder(const char* sub) const { return (home / sub).string(); }

  fs::path home;
};

std::string zeros(size_t bytes) { return std::string(bytes * 2, '0'); }

TEST_F(DefaultDirFile, TheRecordHoldsTheBlockAndTheTailSurvivesThePreferencesDocument) {
  runWith("(" + folder("folder") + ") 1 aSetDirectryFromText pop (" + folder("other") + ") 5 aSetDirectryFromText pop",
          "a.kx6");
  EXPECT_EQ(show("a.kx6"), "length 2382\nbytes 2382\npath 1 " + folder("folder") + "\npath 2 \npath 3 \npath 4 \npath 5 " +
                               folder("other") + "\ntail " + zeros(1077) + "\n");

  // A pattern in the reserved tail comes back in the next document written.
  prefsFrom("a.kx6", {"2382", "tail"});
  EXPECT_EQ(runWith("", "b.kx6"), (std::vector<std::string>{folder("folder"), folder("other")}));
  const std::string pattern =
      checker::printed(checker::python({checker::script("exchange/defdir_var.py"), "pattern"}));
  EXPECT_EQ(show("b.kx6"), "length 2382\nbytes 2382\npath 1 " + folder("folder") + "\npath 2 \npath 3 \npath 4 \npath 5 " +
                               folder("other") + "\ntail " + pattern);
}

TEST_F(DefaultDirFile, StoredLengthsAreClampedWhenThePreferencesDocumentIsRead) {
  runWith("", "plain.kx6");
  struct Row {
    const char* what;
    std::vector<std::string> change;  // the stored length, the fill, how many bytes
    std::vector<std::string> kinds;   // 1 and 5 after reading
  };
  const Row rows[] = {
      {"longer than the block: its first 2382 bytes", {"3000", "B", "3000"}, {std::string(261, 'B'), std::string(261, 'B')}},
      {"shorter: the rest kept", {"100", "A", "100"}, {std::string(100, 'A'), folder("other")}},
      {"negative: no bytes", {"-5", "A", "0"}, {folder("folder"), folder("other")}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    prefsFrom("plain.kx6", r.change);
    EXPECT_EQ(runWith("(" + folder("folder") + ") 1 aSetDirectryFromText pop (" + folder("other") +
                          ") 5 aSetDirectryFromText pop",
                      "after.kx6"),
              r.kinds);
  }
}

}  // namespace
