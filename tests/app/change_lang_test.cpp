// "aChangeLang" in the running program: it installs another language's
// image and preferences from the program folder, quits, and the next start
// shows that language's menus. The second language is made here, from the
// shipped scripts with a translation table of the test's own.
#include <gtest/gtest.h>

#include <string>

#include "app/pmw.h"
#include "app/tarvin.h"
#include "e2e_testing.h"
#include "fe/exec.h"
#include "platform/testing.h"

namespace {

using namespace e2e;

// What one start saw at its end, and whether the frame was asked to close.
struct Seen {
  std::string firstMenu;
  int changeLang = -1;
  bool closeAsked = false;
};
Seen seen;
std::string atReady;  // script run once start-up has ended
AppSeams real;  // the services the steps run scripts through

std::string firstMenuText() {
  char text[64] = {};
  GetMenuStringA(GetMenu(appMainWnd()), 0, text, sizeof text, MF_BYPOSITION);
  std::string plain;
  for (const char* c = text; *c; ++c)
    if (*c != '&') plain += *c;
  return plain;
}

void onStep(const char* step) {
  if (std::string(step) != "ready") return;
  seen.firstMenu = firstMenuText();
  if (atReady.empty()) {
    PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
    return;
  }
  seen.changeLang = real.feExecute(atReady.c_str());
  // A script that does not quit leaves the run to the test to end.
  MSG m;
  seen.closeAsked = PeekMessageA(&m, appMainWnd(), WM_CLOSE, WM_CLOSE, PM_NOREMOVE) != 0;
  if (!seen.closeAsked) PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
}

class ChangeLang : public ::testing::Test {
 protected:
  void TearDown() override { appSeamsReset(); }

  // One start through the real start-up; atReady runs at its end.
  int start(const char* commandLine, const std::string& script = "", const char* answer = nullptr) {
    appSeamsReset();
    appSetReady(false);
    real = appSeams;
    appSeams.trace = onStep;
    platform::testing::clearAnswers();
    if (answer) platform::testing::pushAnswer(answer);
    seen = Seen{};
    atReady = script;
    return WinMain(HINSTANCE{}, HINSTANCE{}, commandLine, SW_SHOW);
  }

  // The test language's image and preferences in the program folder: the
  // shipped scripts with its table, written by a run from the sources.
  void makeLanguage() {
    writeFile(pgm / "lang.fe", "(File) (Arkiv)\n(Exit) (Avsluta)\n/aLangName /(Testish) def\n");
    writeFile(user / "verinfo.dat", "8.4.3");  // keeps the INI below
    writeFile(user / "Kestrune.ini", "[Defaults]\nSkipFebBuild=FALSE\n");
    const fs::path prefs = pgm / "Prefs" / "Testish.kx6";
    fs::create_directories(prefs.parent_path());
    ASSERT_EQ(start("-f", "null aNewDoc (" + prefs.string() + ") aWrite aCurDoc aRemoveDoc"), 0);
    ASSERT_EQ(seen.changeLang, 0);
    ASSERT_TRUE(fs::exists(pgm / "Languages" / "Testish.feb"));
    ASSERT_TRUE(fs::exists(prefs));
    fs::remove(pgm / "lang.fe");
    fs::remove_all(user);
  }

  ShippedProgram program{"kxlang"};
  const fs::path& pgm = program.pgm;
  const fs::path user = program.home / "Kestrune";
};

TEST_F(ChangeLang, QuitsAndTheNextStartShowsTheNewLanguagesMenus) {
  makeLanguage();
  if (HasFatalFailure()) return;

  ASSERT_EQ(start("", "(Testish) aChangeLang", "box IDYES"), 0);
  EXPECT_EQ(seen.firstMenu, "File");
  EXPECT_EQ(seen.changeLang, 0);
  EXPECT_TRUE(seen.closeAsked) << "the program did not quit";
  // (Compared as truths: the images are too long to print.)
  EXPECT_TRUE(readFile(user / "Kestrune.feb") == readFile(pgm / "Languages" / "Testish.feb"));
  EXPECT_TRUE(readFile(user / "PREFS.kx6") == readFile(pgm / "Prefs" / "Testish.kx6"));

  ASSERT_EQ(start(""), 0);
  EXPECT_EQ(seen.firstMenu, "Arkiv");
}

// Declining keeps the language and the program running.
TEST_F(ChangeLang, DeclinedChangesNothing) {
  writeFile(pgm / "Languages" / "Testish.feb", "not used");
  ASSERT_EQ(start("", "(Testish) aChangeLang", "box IDNO"), 0);
  EXPECT_EQ(seen.changeLang, 0);
  EXPECT_FALSE(seen.closeAsked);
  EXPECT_TRUE(readFile(user / "Kestrune.feb") == readFile(pgm / kImage));
}

}  // namespace
