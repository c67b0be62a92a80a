// Help mode and the help built-ins against a help folder and a recording
// xdg-open put first on PATH.
#include "ui/help.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/testing.h"
#include "tests/ui/ui_fixture.h"
#include "ui/cursor.h"
#include "gx/gx.h"

namespace {

namespace fs = std::filesystem;
namespace pt = platform::testing;

// Runs the help built-ins with a small shell script in place of xdg-open, so that what the handler
// receives can be read back from a log. SetUp lays out the help pages, the topic map and an owner
// window; the tests then run scripts and compare both the platform's recorded calls and the log.
// The handler writes on its own time, so handed() waits for its closing "--" line. The log is
// appended to, so a test that checks several launches removes it in between.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

class HelpTest : public UiScriptTest {
 protected:
  void SetUp() override {
    UiScriptTest::SetUp();
    const fs::path bin = root_ / "bin";
    log_ = root_ / "xdg-open.log";
    // Each argument on a line of its own, then a line "--".
    write(bin / "xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + log_.string() +
                                "'\necho -- >> '" + log_.string() + "'\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // The old value is kept for TearDown to restore; an unset PATH becomes empty, as a std::string
    // must not be built from null.
    path_ = ::getenv("PATH") ? ::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + path_).c_str(), 1);
    const fs::path help = root_ / "help" / "Kestrune";
    for (const char* page : {"index.html", "genindex.html", "search.html", "topic42.html"}) write(help / page, "<p>");
    // Each line pairs a topic number with its page, so 42 opens topic42.html. 43 is left out on
    // purpose for RefusalsGiveUndefined.
    write(help / "context.map", "7 index.html\n42 topic42.html\n");
    // No such file is created: only the folder of the same name without the extension exists
    // beside it, and the pages are expected from there.
    file_ = (root_ / "help" / "Kestrune.chm").string();
    owner_ = CreateWindowExA(0, "static", "", WS_POPUP, 0, 0, 10, 10, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
    gxSetWindow(owner_);
    pt::clearShellHistory();
  }
  void TearDown() override {
    // The output window is unset before it is destroyed, so that gx is not left with a dead
    // handle.
    gxSetWindow(HWND{});
    DestroyWindow(owner_);
    ::setenv("PATH", path_.c_str(), 1);
    pt::clearShellHistory();
    UiScriptTest::TearDown();
  }
  // What the recording handler was given, once it has written it.
  std::string handed() {
    // Waits about five seconds at most, 500 rounds of 10 ms, and opens the log anew each round
    // because it may not exist yet.
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(log_);
      std::stringstream text;
      text << in.rdbuf();
      if (text.str().find("--\n") != std::string::npos) return text.str();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // No expected text equals this word, so a handler that never ran fails the comparison with a
    // readable message.
    return "nothing";
  }

  fs::path log_;
  std::string path_, file_;
  HWND owner_;
};

TEST_F(HelpTest, PagesByCommand) {
  const fs::path folder = root_ / "help" / "Kestrune";
  const struct {
    std::string script;
    const char* page;
  } cases[] = {
      {"3 (" + file_ + ") 42 aHelpWinHelp", "topic42.html"},
      {"7 (" + file_ + ") 0 aHelpWinHelp", "index.html"},
      {"1 (" + file_ + ") 0 aHelpWinHelp", "genindex.html"},
      {"2 (" + file_ + ") 0 aHelpWinHelp", "search.html"},
      {"(" + file_ + ") 42 aHelpContext", "topic42.html"},
      {"(" + file_ + ") aHelpContents", "index.html"},
      {"(" + file_ + ") aHelpIndex", "genindex.html"},
      {"(" + file_ + ") aHelpSearch", "search.html"},
  };
  for (const auto& c : cases) {
    pt::clearShellHistory();
    // An old log already holds a "--" line, and handed() would return it before the new handler
    // has written.
    fs::remove(log_);
    EXPECT_EQ(run(c.script), "") << c.script;
    // Stops the test unless exactly one call was recorded, which also guards the indexing below.
    ASSERT_EQ(pt::helpHistory().size(), 1u) << c.script;
    EXPECT_EQ(pt::helpHistory()[0].owner, owner_) << "the current output window owns it";
    EXPECT_EQ(pt::helpHistory()[0].page, (folder / c.page).string()) << c.script;
    EXPECT_EQ(handed(), (folder / c.page).string() + "\n--\n") << c.script;
  }
}

TEST_F(HelpTest, RefusalsGiveUndefined) {
  const std::string missing = (root_ / "elsewhere" / "Kestrune.chm").string();
  for (const std::string& script :
       {"(" + missing + ") aHelpContents", "3 (" + missing + ") 42 aHelpWinHelp", "(" + file_ + ") 43 aHelpContext",
        "(" + (root_ / "no such file.txt").string() + ") aHelpShowFile"})
    EXPECT_EQ(run(script), "error 265") << script;
  ::setenv("PATH", (root_ / "empty").c_str(), 1);
  // PATH now names only a folder that was not created, so the same contents request that succeeds
  // in PagesByCommand finds no handler.
  EXPECT_EQ(run("(" + file_ + ") aHelpContents"), "error 265") << "no handler to start";
  EXPECT_EQ(run("(https://example.test/) aHelpShowURL"), "error 265");
}

TEST_F(HelpTest, AnAddressArrivesAsOneArgument) {
  // Split at its spaces this would arrive as five lines, and a shell would end the command at the
  // semicolon. One line before "--" shows that it was passed whole.
  const std::string url = "https://example.test/a page;rm -rf x?q=1 2";
  EXPECT_EQ(run("(" + url + ") aHelpShowURL"), "");
  EXPECT_EQ(handed(), url + "\n--\n");
  ASSERT_EQ(pt::shellHistory().size(), 1u);
  EXPECT_EQ(pt::shellHistory()[0].verb, "open");
  // ShellExecute reports success with a value above 32.
  EXPECT_EQ(pt::shellHistory()[0].result, 42);

  fs::remove(log_);
  write(root_ / "Read Me.txt", "x");
  EXPECT_EQ(run("(" + (root_ / "Read Me.txt").string() + ") aHelpShowFile"), "");
  EXPECT_EQ(handed(), (root_ / "Read Me.txt").string() + "\n--\n");
}

TEST_F(HelpTest, HelpModeShowsTheCursorAgainWhenItChanges) {
  struct Case {
    int32_t request, before;
    bool cursorShown;
  };
  // The cases run in sequence on one state: 1 turns the mode on from 0, then 1, 5 and -1 each find
  // it at 1, so another nonzero request neither changes the answer nor shows the cursor. The first
  // 0 turns it off and shows the cursor; the second changes nothing.
  const Case cases[] = {{1, 0, true}, {1, 1, false}, {5, 1, false}, {-1, 1, false}, {0, 1, true}, {0, 0, false}};
  for (const Case& c : cases) {
    // The history grows over the cases, so each one is measured from its own starting size.
    const size_t shown = pt::cursorHistory().size();
    EXPECT_EQ(uiHelpMode(c.request), c.before) << c.request;
    EXPECT_EQ(pt::cursorHistory().size(), shown + (c.cursorShown ? 1 : 0)) << c.request;
  }
}

}  // namespace
