// The document life cycle of the shipped scripts, in the real program
// without a display, started from the tests' image: a test part run before
// "start" runs the File menu's procedures after it and writes one verdict a line; the boxes
// and file dialogs take their answers, in order, from one answers file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/start_helpers/program_log.h"
#include "tests/app/start_helpers/spawn.h"
#include "tests/scripts/scripts_testing.h"
#include "tests/kit/checker.h"
#include "tests/pdf_check.h"

namespace {

namespace fs = std::filesystem;

const fs::path kProgramDir = KX_PROGRAM_DIR;

using scripts_testing::linesOf;
using scripts_testing::readAll;

// After the verdict helpers: "kxDirty" changes the current document.
const char* const kPrelude = R"(
/kxDirty { [ ] aSetNewFormsData } def
/kxCount { aDocNames dup { exch pop } repeat } def
/kxStart /start load def
)";

class Documents : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::temp_directory_path() / ("kxdocs_" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "scripts");
    fs::create_directories(home / "pdf");
    start_spawn::writeFile(home / "Kestrune" / "verinfo.dat", "8.4.3");
    start_spawn::writeFile(home / "Kestrune" / "Kestrune.ini",
                           "[Defaults]\nFEPath=" + (home / "scripts").string() + "/\n");
  }
  void TearDown() override { fs::remove_all(home); }

  // Runs the program headless with `part` (after the prelude) and the
  // answers, one a line; its exit code.
  int run(const std::string& part, const std::string& answers, std::vector<std::string> args = {}) {
    return start_spawn::waitExit(start(part, answers, std::move(args)), 60000);
  }
  // The same program started; its pid.
  pid_t start(const std::string& part, const std::string& answers, std::vector<std::string> args = {}) {
    scripts_testing::readyImageStart(
        home, home / "scripts",
        "/kxOut /(" + verdicts().string() + ") def\n" + scripts_testing::kVerdictPrelude + kPrelude + part);
    start_spawn::writeFile(home / "answers.txt", answers);
    fs::remove(verdicts());
    fs::remove(home / "transcript.txt");
    const std::string answersPath = (home / "answers.txt").string(), transcript = (home / "transcript.txt").string(),
                      printDir = (home / "pdf").string();
    return start_spawn::spawn((kProgramDir / "Kestrune").string(), args,
                              {{"DISPLAY", nullptr},
                               {"PLATFORM_BACKEND", "headless"},
                               {"XDG_DATA_HOME", home.c_str()},
                               {"PLATFORM_ANSWERS", answersPath.c_str()},
                               {"PLATFORM_TRANSCRIPT", transcript.c_str()},
                               {"PLATFORM_PRINT_DIR", printDir.c_str()}},
                              home, home / "err.txt");
  }
  // Every verdict line is "ok ..." and the last is "done".
  void expectAllOk() {
    scripts_testing::expectVerdictsOk(verdicts(), log());
    // Closing a window leaves nothing drawing on its handle.
    program_log::expectNoBadHandles(log());
  }
  // The boxes the program showed, by their answers.
  std::vector<std::string> boxes() const {
    std::vector<std::string> out;
    for (const std::string& line : linesOf(readAll(home / "transcript.txt")))
      if (line.rfind("answer=box", 0) == 0) out.push_back(line.substr(7));
    return out;
  }
  // The texts of the boxes the program showed, in order.
  std::vector<std::string> boxTexts() const { return scripts_testing::boxTexts(home / "transcript.txt"); }
  std::string log() const { return readAll(home / "err.txt"); }
  fs::path verdicts() const { return home / "verdicts.txt"; }
  // Until the running program has written the verdict line, by the clock.
  // A loaded machine may take minutes over many dialogs: the wait gives up
  // only when the program has ended, or when a minute has gone by without
  // it taking an answer or writing a verdict.
  bool untilVerdict(pid_t pid, const std::string& line) const {
    using Clock = std::chrono::steady_clock;
    std::string seen;
    Clock::time_point moved = Clock::now();
    for (;;) {
      const std::string written = readAll(verdicts());
      if (written.find(line) != std::string::npos) return true;
      if (!running(pid)) return false;
      const std::string now = written + readAll(home / "transcript.txt");
      if (now != seen) {
        seen = now;
        moved = Clock::now();
      } else if (Clock::now() - moved > std::chrono::seconds(60)) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Alive and not yet a zombie waiting to be reaped.
  static bool running(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
  }
  std::string drawing() const { return (home / "a.kx6").string(); }

  fs::path home;
};

// New, Save As, Close and Open leave one document named by the path; the
// file is a document file; the recent list has it first after a restart,
// and drops it once the file is gone.
TEST_F(Documents, SaveAsCloseOpenAndTheRecentFiles) {
  const std::string part = R"(
/start {
  kxStart
  aFileNew
  kxCount 1 eq (one new document) kxCheck
  aCurDoc /title get /(Document 1) eq (named Document 1) kxCheck
  kxDirty aCurDoc /dirty get (changed) kxCheck
  aFileSaveAs (saved as) kxCheck
  aCurDoc /dirty get not (clean after the save) kxCheck
  aFileClose (closed without a question) kxCheck
  kxCount 0 eq (none left) kxCheck
  aFileOpen
  kxCount 1 eq (one opened) kxCheck
  aCurDoc /title get kxPath eq (named by the path) kxCheck
  aRecentFiles 0 get kxPath eq (first of the recent files) kxCheck
  aFileNew aFileOpen
  kxCount 2 eq (an open document is not opened twice) kxCheck
  aCurDoc /title get kxPath eq (it is made current) kxCheck
  /(done) kxLine
} def
)";
  const std::string withPath = "/kxPath /(" + drawing() + ") def\n";
  ASSERT_EQ(run(withPath + part, "save " + drawing() + "\nopen " + drawing() + "\nopen " + drawing() + "\n"), 0)
      << log();
  expectAllOk();
  EXPECT_TRUE(boxes().empty()) << "a clean document closes without a question";

  const std::string bytes = readAll(drawing());
  ASSERT_GE(bytes.size(), 8u);
  const std::string check = "import sys; d=open(sys.argv[1],'rb').read(); "
                            "sys.exit(0 if (b'\\x00\\xab\\xcd\\xe0' in d or b'\\xe0\\xcd\\xab\\x00' in d) and "
                            "b'~Q@d2!h' in d else 1)";
  KX_EXPECT_CHECKER(checker::python({"-c", check, drawing()})) << "the magic and the trailer";

  // A restart lists it first; once it is gone, choosing it says so and drops it.
  const std::string again = R"(
/start {
  kxStart
  aRecentFiles length 1 eq (one recent file) kxCheck
  aRecentFiles 0 get kxPath eq (it is the saved one) kxCheck
  aFileMenu [ 11 /sub ] aget null ne (the recent menu is built) kxCheck
  kxPath aOpenRecent
  kxCount 0 eq (nothing opened) kxCheck
  aRecentFiles length 0 eq (dropped) kxCheck
  /(done) kxLine
} def
)";
  fs::remove(drawing());
  ASSERT_EQ(run(withPath + again, ""), 0) << log();
  expectAllOk();
  EXPECT_NE(log().find("Could not open " + drawing()), std::string::npos) << log();
}

// Close of a dirty document asks: No closes without writing, Cancel keeps
// it, Yes with a cancelled Save As keeps it. Exit with a Cancel runs on.
TEST_F(Documents, TheCloseQuestionAndExit) {
  const std::string part = R"(
/start {
  kxStart
  aFileNew kxDirty aFileSaveAs (saved) kxCheck
  kxDirty aFileClose not (Cancel keeps it) kxCheck
  kxCount 1 eq (still open after Cancel) kxCheck
  aFileClose (No closes it) kxCheck
  kxCount 0 eq (closed after No) kxCheck
  aFileNew kxDirty aFileClose not (Yes and a cancelled save keep it) kxCheck
  kxCount 1 eq (still open after the cancelled save) kxCheck
  aFileExit
  kxCount 1 eq (Cancel stops the exit) kxCheck
  aFileExit
  kxCount 0 eq (No closes it and the exit goes on) kxCheck
  /(done) kxLine
} def
)";
  ASSERT_EQ(run(part, "save " + drawing() + "\nbox IDCANCEL\nbox IDNO\nbox IDYES\ncancel\nbox IDCANCEL\nbox IDNO\n"),
            0)
      << log();
  expectAllOk();
  EXPECT_EQ(boxes(), (std::vector<std::string>{"box IDCANCEL", "box IDNO", "box IDYES", "box IDCANCEL", "box IDNO"}));
  // The sheets let go of their windows, so that closing them is never refused.
  EXPECT_EQ(log().find("Can't close window"), std::string::npos) << log();
  EXPECT_EQ(log().find("Error: "), std::string::npos) << log();
}

// A write the system refuses is shown and leaves the document dirty; a
// title another open document has is refused and said so.
TEST_F(Documents, RefusedSavesAreShownAndLoseNothing) {
  const std::string part = R"(
/start {
  kxStart
  aFileNew kxDirty
  aFileSaveAs not (a refused write is no save) kxCheck
  aCurDoc /dirty get (still dirty) kxCheck
  aFileSaveAs (saved where it can be) kxCheck
  aFileNew kxDirty
  aFileSaveAs not (the other's name is refused) kxCheck
  aCurDoc /title get /(Document 1) eq (the name kept) kxCheck
  aCurDoc /dirty get (and still dirty) kxCheck
  kxCount 2 eq (both open) kxCheck
  /(done) kxLine
} def
)";
  const std::string missing = (home / "no such folder" / "x.kx6").string();
  ASSERT_EQ(run(part, "save " + missing + "\nbox IDOK\nsave " + drawing() + "\nsave " + drawing() + "\nbox IDOK\n"),
            0)
      << log();
  expectAllOk();
  EXPECT_NE(log().find("Could not save " + missing), std::string::npos) << log();
  EXPECT_NE(log().find("Another open document is already named " + drawing()), std::string::npos) << log();
  EXPECT_FALSE(fs::exists(missing));
}

// An automatic save of an untitled document names it "Autosave n.kx6" in
// the per-user folder, the first n no file has, and a later Save goes there.
TEST_F(Documents, AutoSaveAsTakesTheFirstFreeName) {
  start_spawn::writeFile(home / "Kestrune" / "Autosave 1.kx6", "taken");
  const std::string part = R"(
/start {
  kxStart
  aFileNew kxDirty aAutoSaveAs
  aCurDoc /title get kxWanted eq (named Autosave 2) kxCheck
  aCurDoc /untitled get not (titled) kxCheck
  kxDirty aFileSave (saved again without a question) kxCheck
  /(done) kxLine
} def
)";
  const fs::path wanted = home / "Kestrune" / "Autosave 2.kx6";
  ASSERT_EQ(run("/kxWanted /(" + wanted.string() + ") def\n" + part, ""), 0) << log();
  expectAllOk();
  EXPECT_TRUE(fs::exists(wanted));
  EXPECT_EQ(readAll(home / "Kestrune" / "Autosave 1.kx6"), "taken");
  EXPECT_TRUE(boxes().empty());
}

// The file a No left alone is the one saved, byte for byte.
TEST_F(Documents, NoLeavesTheFileAsItWas) {
  const std::string part = R"(
/start {
  kxStart
  aFileNew kxDirty aFileSaveAs (saved) kxCheck
  kxDirty aFileClose (closed) kxCheck
  /(done) kxLine
} def
)";
  ASSERT_EQ(run(part, "save " + drawing() + "\nbox IDNO\n"), 0) << log();
  expectAllOk();
  const std::string saved = readAll(drawing());
  EXPECT_FALSE(saved.empty());
  // A second run that saves, then changes and closes with No: the bytes stay.
  const std::string second = R"(
/start {
  kxStart
  kxPath aOpenPath (opened) kxCheck
  kxDirty aFileClose (closed) kxCheck
  /(done) kxLine
} def
)";
  const std::string before = readAll(drawing());
  ASSERT_EQ(run("/kxPath /(" + drawing() + ") def\n" + second, "box IDNO\n"), 0) << log();
  expectAllOk();
  EXPECT_EQ(readAll(drawing()), before);
}

// The command line's words, joined by blanks, name the document opened.
TEST_F(Documents, TheCommandLineOpensItsDocument) {
  const std::string save = R"(
/start { kxStart aFileNew aFileSaveAs (saved) kxCheck /(done) kxLine } def
)";
  ASSERT_EQ(run(save, "save " + (home / "a b.kx6").string() + "\n"), 0) << log();
  expectAllOk();
  const std::string part = R"(
/start {
  kxStart
  kxCount 1 eq (one opened) kxCheck
  aCurDoc /title get dup length 7 sub 7 getinterval /(a b.kx6) eq (a b.kx6) kxCheck
  /(done) kxLine
} def
)";
  ASSERT_EQ(run(part, "", {"a", "b.kx6"}), 0) << log();
  expectAllOk();
}

// Print makes one PDF of every page of the current document's sheets.
TEST_F(Documents, PrintWritesEveryPage) {
  if (!pdf_check::haveTools()) GTEST_SKIP() << "pdfinfo and qpdf are needed";
  const std::string part = R"(
/start {
  kxStart
  aFileNew
  aCurSheet /pagesacross 2 put aCurSheet /pagesdown 2 put
  aFilePrint
  /(done) kxLine
} def
)";
  ASSERT_EQ(run(part, "print copies=1\n"), 0) << log();
  expectAllOk();
  std::vector<fs::path> pdfs;
  for (const auto& e : fs::directory_iterator(home / "pdf")) pdfs.push_back(e.path());
  ASSERT_EQ(pdfs.size(), 1u) << log();
  auto info = pdf_check::info(pdfs[0].string());
  ASSERT_TRUE(info) << log();
  EXPECT_EQ(info->pages, 4);
  KX_EXPECT_CHECKER(checker::run({"qpdf", "--check", pdfs[0].string()}));
}

// The PDF is named by the document's file name, never by its folders, and
// an alert says where it went.
TEST_F(Documents, PrintNamesTheFileByTheDocumentAndSaysWhereItWent) {
  const std::string part = R"(
/start {
  kxStart
  aFileNew aFilePrint
  aFileSaveAs (saved) kxCheck
  aFilePrint
  /(done) kxLine
} def
)";
  ASSERT_EQ(run(part, "print copies=1\nbox IDOK\nsave " + drawing() + "\nprint copies=1\nbox IDOK\n"), 0) << log();
  expectAllOk();
  const fs::path untitled = home / "pdf" / "Document 1.pdf", titled = home / "pdf" / "a.pdf";
  EXPECT_TRUE(fs::exists(untitled));
  EXPECT_TRUE(fs::exists(titled));
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{"The drawing was printed to " + untitled.string() + ".",
                                                  "The drawing was printed to " + titled.string() + "."}));
}

// Ten saves, five opens and three prints through the dialogs: once they are
// done, seen from outside while the program still runs, no file-dialog
// program is left a zombie and no temporary file of a save or a print stays.
TEST_F(Documents, SavesOpensAndPrintsLeaveNoZombieAndNoTemporaryFile) {
  const fs::path checked = home / "checked";
  const std::string part = "/kxPath /(" + drawing() + ") def\n/kxChecked /(" + checked.string() + ") def\n" + R"(
/start {
  kxStart
  aFileNew
  10 { kxDirty aFileSaveAs pop } repeat
  5 { aFileClose pop aFileOpen } repeat
  kxCount 1 eq (opened again) kxCheck
  3 { aFilePrint } repeat
  true (ready) kxCheck
  { kxChecked aFileExists { exit } if } loop
  /(done) kxLine
} def
)";
  std::string answers;
  for (int i = 0; i < 10; ++i) answers += "save " + drawing() + "\n";
  for (int i = 0; i < 5; ++i) answers += "open " + drawing() + "\n";
  for (int i = 0; i < 3; ++i) answers += "print copies=1\nbox IDOK\n";
  const pid_t pid = start(part, answers);
  ASSERT_GT(pid, 0);
  const bool ready = untilVerdict(pid, "ok ready\n");
  EXPECT_TRUE(ready) << log();
  if (ready) {
    EXPECT_EQ(scripts_testing::zombiesOf(pid), 0);
    for (const char* name : {"preview.tmp", "zpreview.tmp"}) EXPECT_FALSE(fs::exists(home / "Kestrune" / name)) << name;
    for (const auto& e : fs::directory_iterator(home))
      if (e.path().filename().string().rfind("a.kx", 0) == 0) EXPECT_EQ(e.path().string(), drawing());
    size_t pdfs = 0;
    for (const auto& e : fs::directory_iterator(home / "pdf")) {
      EXPECT_EQ(e.path().extension(), ".pdf") << e.path();
      ++pdfs;
    }
    EXPECT_EQ(pdfs, 3u);
  }
  start_spawn::writeFile(checked, "");
  ASSERT_EQ(start_spawn::waitExit(pid, 60000), 0) << log();
  expectAllOk();
}

// Every failure a user can meet in the File and Help menus and the input
// palette is told in a box or the palette's prompt line, in words, and
// changes nothing: the document count, the current document's title,
// untitled and dirty flags, and the recent files are as before each row.
TEST_F(Documents, EveryFailureIsToldAndChangesNothing) {
  const std::string h = home.string(), missing = h + "/no such folder/x.kx6", notDocument = h + "/notes.txt",
                    gone = h + "/gone.kx6", denied = "/sys/kx_denied.kx6";
  start_spawn::writeFile(notDocument, "Notes for the drawing, a plain text file that is longer than a document's header.\n");
  const std::string cannotSave = "Could not save " + missing + ": The folder " + h + "/no such folder does not exist.";
  const std::string replace = "Replace the settings that new documents start from?";
  struct Row {
    const char* label;
    std::string action;                 // FE, leaves nothing
    std::string answers;                // one a line
    std::vector<std::string> boxes;     // the texts shown, in order
  };
  const Row rows[] = {
      {"Save As into a missing folder", "aFileSaveAs not (refused) kxCheck", "save " + missing + "\nbox IDOK\n",
       {cannotSave}},
      {"Save As where writing is denied", "aFileSaveAs not (refused) kxCheck", "save " + denied + "\nbox IDOK\n",
       {"Could not save " + denied + ": Permission denied."}},
      {"Close, Yes and a refused save", "aFileClose not (kept open) kxCheck",
       "box IDYES\nsave " + missing + "\nbox IDOK\n", {"Save the changes to Document 1?", cannotSave}},
      {"Exit, Yes and a refused save", "aFileExit", "box IDYES\nsave " + missing + "\nbox IDOK\n",
       {"Save the changes to Document 1?", cannotSave}},
      {"Open of a file that is no document", "kxNotDocument aOpenPath not (refused) kxCheck kxPalettes", "box IDOK\n",
       {"Could not open " + notDocument + ": It is not a document."}},
      {"Open of a file that is gone", "kxGone aOpenPath not (refused) kxCheck kxPalettes", "box IDOK\n",
       {"Could not open " + gone + ": The file does not exist."}},
      {"Save As Preferences answered No", "aFileSavePrefs not (not saved) kxCheck", "box IDNO\n", {replace}},
      {"Save As Preferences into a missing folder",
       "/aPrefFile { kxHome /(/no such folder/p.kx6) aCat } def aFileSavePrefs not (refused) kxCheck "
       "/aPrefFile /kxPrefFile load def",
       "box IDYES\nbox IDOK\n",
       {replace, "Could not save the preferences to " + h + "/no such folder/p.kx6: The folder " + h +
                     "/no such folder does not exist."}},
      {"Help > Contents without its pages",
       "/aHelpFile { kxHome /(/nohelp.chm) aCat } def aHelpMenu [ 1 /proc ] aget exec", "box IDOK\n",
       {"The help could not be shown. Open " + h + "/nohelp/index.html to read it."}},
      {"context help without its pages", "/FileSave aHelpId aMenuExecHelp /aHelpFile /kxHelpFile load def",
       "box IDOK\n", {"The help could not be shown. Open " + h + "/nohelp/index.html to read it."}},
      {"a typed length that is none",
       "16 /text /(abc) aInputPut 16 /dirty true aInputPut aInputReturn "
       "0 /text aInputGet /(Not a length: abc) eq (the prompt says why) kxCheck",
       "", {}},
      {"a typed angle that is none",
       "16 /dirty false aInputPut 17 /text /(xyz) aInputPut 17 /dirty true aInputPut aInputReturn "
       "0 /text aInputGet /(Not an angle: xyz) eq (the prompt says why) kxCheck",
       "", {}},
      {"Print into a folder that is gone", "aFilePrint", "print copies=1\nbox IDOK\n",
       {"Could not print: No such file or directory."}},
  };
  std::string part = "/kxHome /(" + h + ") def\n/kxNotDocument /(" + notDocument + ") def\n/kxGone /(" + gone +
                     ") def\n/kxMissing /(" + missing + ") def\n" + R"(
/kxPrefFile /aPrefFile load def
% The input palette is still there to take values.
/kxPalettes { null { pop 0 /text aInputGet pop } aTry (the palettes stay) kxCheck } def
/kxHelpFile /aHelpFile load def
/kxSame {
  /kxB exch def /kxA exch def
  kxA length kxB length eq dup { 0 1 kxA length 1 sub { dup kxA exch get exch kxB exch get eq and } for } if
} def
/kxState {
  [ kxCount aCurDoc dup /title get exch dup /untitled get exch /dirty get aRecentFiles aload pop ]
} def
/start {
  kxStart
  kxMissing aRecentFileAppend
  aFileNew kxDirty
  aPostInputPalette [ 0 0 0 3 4 0 5 0.125 ] aLineFeedback aFeedbackSetup aFeedBoxShow
)";
  std::string answers;
  std::vector<std::string> boxes;
  for (const Row& r : rows) {
    part += "  kxState /kxBefore exch def\n  " + r.action + "\n  kxState kxBefore kxSame (" + r.label +
            ": nothing changed) kxCheck\n";
    answers += r.answers;
    boxes.insert(boxes.end(), r.boxes.begin(), r.boxes.end());
  }
  // Only a save that succeeded names the document and lists it first.
  part += R"(
  aFileSaveAs (saved where it can be) kxCheck
  aCurDoc /title get kxPath eq (named by the path) kxCheck
  aRecentFiles 0 get kxPath eq (first of the recent files) kxCheck
  /(done) kxLine
} def
)";
  answers += "save " + drawing() + "\n";
  fs::remove_all(home / "pdf");
  ASSERT_EQ(run("/kxPath /(" + drawing() + ") def\n" + part, answers), 0) << log();
  expectAllOk();
  EXPECT_EQ(boxTexts(), boxes);
  EXPECT_FALSE(fs::exists(home / "no such folder"));
  EXPECT_FALSE(fs::exists(home / "Kestrune" / "PREFS.kx6")) << "the preferences file is left alone";
  // No script error reaches the console.
  EXPECT_EQ(log().find("OffendingCommand"), std::string::npos) << log();
}

}  // namespace
