// The default folders in the real program: the built-ins from a script after
// start-up, and "$DEFAULTDIR" through documents, which only the preferences
// document brings back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "program_run.h"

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

// Runs the program twice on one home folder. The first start checks the built-ins and writes
// plain.kx6 while kind 1 is DIR/folder, then changes kind 1 to DIR/other. That document is put in
// place as Prefs.kx6, and the second start must find DIR/folder: the value stored in the document,
// not the last one the first run had set.
TEST(DefaultDirProgram, BuiltInsAfterStartAndThePreferencesDocument) {
  // The process id keeps test processes running at the same time out of each other's folders.
  const fs::path home = fs::temp_directory_path() / ("kxdefdirpg_" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home / "folder");
  fs::create_directories(home / "other");
  // A path that exists but is no folder, so the script's refusal of it turns on its kind and not
  // on its absence.
  std::ofstream(home / "file.txt") << "x";
  // Each pass adds a separator and 26 letters, 27 bytes, so a home of 40 bytes ends at 310 after
  // ten passes; the result is at least 300, while each added name stays short enough for the file
  // system.
  fs::path longFolder = home;
  while (longFolder.string().size() < 300) longFolder /= "abcdefghijklmnopqrstuvwxyz";
  // Really created, so that its refusal in the script comes from the length and not from a missing
  // folder.
  fs::create_directories(longFolder);

  std::string log;
  const std::string first = replaced(replaced(kFirstRun, "LONG", longFolder.string()), "DIR", home.string());
  EXPECT_EQ(program_run::run(home, first, &log), 0) << log;
  program_run::expectVerdicts(home / "first.txt", log, true);
  // Fatal, unlike the checks before it: the copy below would throw without this file, and the
  // second run would have no preferences to read.
  ASSERT_TRUE(fs::exists(home / "plain.kx6")) << log;

  // The document written becomes the preferences document of the next start.
  fs::copy_file(home / "plain.kx6", home / "Kestrune" / "Prefs.kx6", fs::copy_options::overwrite_existing);
  // The same home as before, so this start finds the Prefs.kx6 just copied in.
  EXPECT_EQ(program_run::run(home, replaced(kSecondRun, "DIR", home.string()), &log), 0) << log;
  program_run::expectVerdicts(home / "second.txt", log, true);
  // After a failure the folder stays, with the verdict files and documents to look into.
  if (!::testing::Test::HasFailure()) fs::remove_all(home);
}

}  // namespace
