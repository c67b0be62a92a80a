// The shipped interface scripts in the real program, headless and from the
// text sources the build joined: a test part appended to "draft.fe" runs
// after "start" and writes one verdict a line; the test reads those, the
// log, "menu.log" and the pages help opened.
#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

namespace fs = std::filesystem;

const fs::path kProgramDir = KX_PROGRAM_DIR;

using scripts_testing::linesOf;
using scripts_testing::readAll;

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class ShippedScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::temp_directory_path() / ("kxscripts_" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "bin");
    // Help pages are opened by the desktop's handler: this one only notes them.
    start_spawn::writeFile(home / "bin" / "xdg-open",
                           "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (home / "opened.txt").string() + "'\n");
    fs::permissions(home / "bin" / "xdg-open", fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(home); }

  // Runs the program headless from the shipped "draft.fe" with `part`
  // appended (after "kxOut" names the verdict file) and the given language
  // file; its exit code.
  int run(const std::string& part, const std::string& lang) {
    const fs::path scripts = home / "scripts";
    fs::create_directories(scripts / "Languages");
    start_spawn::writeFile(scripts / "lang.fe", lang);
    start_spawn::writeFile(scripts / "draft.fe", readAll(kProgramDir / "draft.fe") + "\n/kxOut /(" +
                                                     verdicts().string() + ") def\n" + part);
    start_spawn::writeFile(home / "Kestrune" / "verinfo.dat", "8.4.3");  // keeps the INI below
    start_spawn::writeFile(home / "Kestrune" / "Kestrune.ini", "[Defaults]\nFEPath=" + scripts.string() + "/\n");
    const std::string path = (home / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    pid_t pid = start_spawn::spawn((kProgramDir / "Kestrune").string(), {"-f"},
                                   {{"DISPLAY", nullptr}, {"PLATFORM_BACKEND", "headless"},
                                    {"XDG_DATA_HOME", home.c_str()}, {"PATH", path.c_str()}},
                                   home, home / "err.txt");
    return start_spawn::waitExit(pid, 60000);
  }
  // Every verdict line is "ok ..." and the last is "done".
  void expectAllOk() {
    const std::vector<std::string> lines = linesOf(readAll(verdicts()));
    ASSERT_FALSE(lines.empty()) << log();
    EXPECT_EQ(lines.back(), "done") << log();
    for (const std::string& line : lines)
      if (line.rfind("ok ", 0) != 0 && line != "done") ADD_FAILURE() << line;
  }
  std::string log() const { return readAll(home / "err.txt") + readAll(home / "fe.log"); }
  fs::path verdicts() const { return home / "verdicts.txt"; }

  fs::path home;
};

// Every name the program runs is defined and leaves the stack as its caller
// relies on; menu and dialog actions leave it as they found it whatever they
// run, and log an error once; the command keys show on their items; the
// help ids all differ and open their menu's page.
TEST_F(ShippedScripts, ChecksOfTheNamesTheProgramRunsAndTheMenus) {
  ASSERT_EQ(run(readAll(fs::path(KX_SOURCE_DIR) / "tests/scripts/checks.fe"), readAll(kProgramDir / "lang.fe")), 0)
      << log();
  expectAllOk();

  const std::string text = readAll(home / "fe.log");
  EXPECT_EQ(occurrences(text, "[draft.fe] start"), 2u) << "once by the program, once by the check";
  // The raising menu item and dialog action, once each; nothing else failed.
  EXPECT_EQ(occurrences(text, "Error: rangecheck; OffendingCommand: idiv"), 1u) << text;
  EXPECT_EQ(occurrences(text, "Error: undefined; OffendingCommand: kxNoSuchName"), 1u) << text;
  EXPECT_EQ(occurrences(text, "Error: "), 2u) << text;
  program_log::expectNoBadHandles(log());

  const std::string listing = readAll(home / "menu.log");
  EXPECT_NE(listing.find("&Save\bCtrl+S"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Save &As...\bShift+Ctrl+S"), std::string::npos) << listing;
  EXPECT_NE(listing.find("&Exit\bCtrl+Q"), std::string::npos) << listing;
  EXPECT_NE(listing.find("&Undo\bCtrl+Z"), std::string::npos) << listing;

  // Save's help is File's page; the common dialogs' help is the contents.
  // The handlers run on their own, so either may note its page first.
  std::vector<std::string> opened;
  for (int waited = 0; waited < 5000 && (opened = linesOf(readAll(home / "opened.txt"))).size() < 2; waited += 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened,
            (std::vector<std::string>{(kProgramDir / "Help" / "file.html").string(),
                                      (kProgramDir / "Help" / "index.html").string()}));
}

// Every feedback text a class runs, with an array of its size, leaves the
// stack as it was and fills the input palette's fields; a wrong size is
// refused quietly; the step's prompt, "aUpdate" and the line's "aInit".
TEST_F(ShippedScripts, FeedbackTextsFillTheInputPalette) {
  ASSERT_EQ(run(readAll(fs::path(KX_SOURCE_DIR) / "tests/scripts/input_checks.fe"), readAll(kProgramDir / "lang.fe")),
            0)
      << log();
  expectAllOk();
  EXPECT_EQ(log().find("Error: "), std::string::npos) << log();
}

// A language file's table translates the texts the user reads as the
// sources are scanned: "Open..." through its stem "Open", dots kept. Texts
// written /(...) stay as they are even when the table names them.
TEST_F(ShippedScripts, ALanguageFileTranslatesTheMenusAndLeavesPathsAlone) {
  const std::string lang = readAll(kProgramDir / "lang.fe") +
                           "(Open) (Ouvrir)\n(File) (Fichier)\n([draft.fe] start) (demarrage)\n"
                           "(Help.chm) (Aide.chm)\n";
  const std::string part = R"(
/kxFile kxOut /(w) file def
/kxLine { kxFile exch writestring kxFile /(\n) writestring } def
/kxStart /start load def
/start {
  kxStart
  aFileMenu [ 2 /text ] aget kxLine
  aFileMenu /name get kxLine
  aFileMenu [ 1 /text ] aget kxLine
  aHelpFile kxLine
  /(done) kxLine
  kxFile closefile
} def
)";
  ASSERT_EQ(run(part, lang), 0) << log();
  EXPECT_EQ(linesOf(readAll(verdicts())),
            (std::vector<std::string>{"Ouvrir...", "&Fichier", "New", (kProgramDir / "Help.chm").string(), "done"}))
      << log();
  EXPECT_NE(log().find("[draft.fe] start"), std::string::npos) << log();
  EXPECT_EQ(log().find("Error: "), std::string::npos) << log();
}

}  // namespace
