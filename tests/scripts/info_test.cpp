// The info palette of the shipped scripts in the real program without a
// display: the program opens a document with the palette up, makes and
// selects objects, and scripted keys type into the palette's length or angle field,
// undo, and note what the palette shows ("n"), one line a note.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/start_helpers/spawn.h"
#include "tests/scripts/scripts_testing.h"

namespace {

namespace fs = std::filesystem;

using scripts_testing::linesOf;
using scripts_testing::readAll;

// Appended to the shipped scripts. "f" and "g" put the typing into the
// length or angle field as a click on it would; "n" writes a note: the
// heading, the length and angle fields, the lengths of the lines (shortest first), the beeps so far and
// the active field; "p" whether the palette is up. A beep is counted and
// noted instead of sounded.
const char* const kPart = R"(
/kxBeeps 0 def
/aBeep { /kxBeeps kxBeeps 1 add store kxNote } def
/kxStart /start load def
/start { kxStart aFileNew aPostInfoPalette kxSetup } def
% x0 y0 x1 y1 -- line : a line made and selected.
/kxLineAt {
  [ 3 1 roll 0 ] 3 1 roll [ 3 1 roll 0 ] [ /pt0 3 -1 roll /pt1 5 -1 roll ] aLineMake
  dup aStore dup 1 aSelect
} def
/kxLens {
  [ aAll { dup /(line) aObjInClass { /length get } { pop } ifelse } forall ]
  dup length 2 eq { dup aload pop gt { aload pop exch 2 array astore } if } if
  /() exch { 1000 mul round cvi 12 string cvs aCat /(,) aCat } forall
} def
/kxNote {
  aInfoDlg [ 2 /text ] aget /(|) aCat aInfoDlg [ 14 /text ] aget aCat /(|) aCat
  aInfoDlg [ 15 /text ] aget aCat /(|) aCat
  kxLens aCat /(|) aCat kxBeeps 12 string cvs aCat /(|) aCat
  aInfoDlg aDialogActive { 12 string cvs } { /(none) } ifelse aCat
  kxLine
} def
/onKey {
  dup /(q) eq { pop pop /(done) kxLine quit } {
  dup /(n) eq { pop pop kxNote } {
  dup /(f) eq { pop pop aInfoDlg [ 14 /active ] true aput } {
  dup /(g) eq { pop pop aInfoDlg [ 15 /active ] true aput } {
  dup /(p) eq { pop pop aInfoWind null eq { /(palette closed) } { /(palette up) } ifelse kxLine } {
  tlOnKey } ifelse } ifelse } ifelse } ifelse } ifelse
} def
)";

class InfoPalette : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::temp_directory_path() / ("kxinfo_" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "scripts");
  }
  void TearDown() override { fs::remove_all(home); }

  // Runs the program with the set-up and the input (after start-up has
  // settled; "q" is added); the notes.
  std::string run(const std::string& setup, const std::string& input) {
    // Closing a changed document leaves it unsaved.
    pid_t pid = scripts_testing::spawnShipped(home, kPart + setup, notes(), pause(600) + input + "key q\n",
                                              "box IDNO\nbox IDNO\n");
    EXPECT_EQ(start_spawn::waitExit(pid, 60000), 0) << log();
    return readAll(notes());
  }
  std::string log() const { return readAll(home / "err.txt"); }
  fs::path notes() const { return home / "notes.txt"; }

  // Idle steps: the document window's timer ends the command and the
  // selection upkeep runs in between.
  static std::string pause(int steps) {
    std::string s;
    for (int i = 0; i < steps; ++i) s += "wait 2\n";
    return s;
  }
  static std::string note() { return "key n\n"; }
  // Typed into the length (f) or angle (g) field, then Return.
  static std::string typeInto(char field, const std::string& text) {
    return std::string("key ") + field + "\n" + pause(20) + "type " + text + "\nkey enter\n" + pause(150);
  }
  static std::string ctrl(char c) { return std::string("keydown ctrl\nkey ") + c + "\nkeyup ctrl\n" + pause(150); }

  fs::path home;
};

struct InfoCase {
  const char* name;
  const char* setup;  // FE: kxSetup, run after the palette is up
  std::string input;
  std::vector<std::string> notes;  // heading|length|angle|line lengths x 1000|beeps|active field
};

TEST_F(InfoPalette, ShowsAndEditsTheSelection) {
  const std::vector<InfoCase> cases = {
      {"a 2-inch line: typed 3 makes it 3, Undo 2 again", "/kxSetup { 0 0 2 0 kxLineAt pop } def",
       note() + typeInto('f', "3") + note() + ctrl('z') + note(),
       {"1 line object|2|0\xB0|2000,|0|none", "1 line object|3|0\xB0|3000,|0|none",
        "1 line object|2|0\xB0|2000,|0|none"}},
      {"the same line in millimetres", "/kxSetup { aUnits /format /(mm) put 0 0 2 0 kxLineAt pop } def", note(),
       {"1 line object|50.8|0\xB0|2000,|0|none"}},
      {"lines of 1 and 2 show no length; typed 4 makes both 4",
       "/kxSetup { 0 0 1 0 kxLineAt pop 0 1 2 1 kxLineAt pop } def", note() + typeInto('f', "4") + note(),
       {"2 line objects||0\xB0|1000,2000,|0|none", "2 line objects|4|0\xB0|4000,4000,|0|none"}},
      // Typing on replaces the selected text.
      {"bad text beeps, stays selected and changes nothing", "/kxSetup { 0 0 2 0 kxLineAt pop } def",
       typeInto('f', "2+") + "type 5\nkey enter\n" + pause(150) + note(),
       {"1 line object|2+|0\xB0|2000,|1|14", "1 line object|5|0\xB0|5000,|1|none"}},
      // Read as an angle alone, bad text would turn the line to 0.
      {"a bad angle beeps; a good one turns the line", "/kxSetup { 0 0 0 2 kxLineAt pop } def",
       typeInto('g', "x") + "type 45\nkey enter\n" + pause(150) + note(),
       {"1 line object|2|x|2000,|1|15", "1 line object|2|45\xB0|2000,|1|none"}},
      {"a line and an arc: a count and no length",
       "/kxSetup { 0 0 2 0 kxLineAt pop [ /ctrpt [ 0 0 0 ] /radius 1 ] aArc dup aStore 1 aSelect } def", note(),
       {"2 objects|||2000,|0|none"}},
      // A new document has nothing selected; closing it brings the first
      // back, and closing the last closes the palette (keys reach the
      // scripts through a document window: a new one asks).
      {"the palette follows the current document", "/kxSetup { 0 0 2 0 kxLineAt pop } def",
       ctrl('n') + note() + ctrl('w') + note() + ctrl('w') + ctrl('n') + "key p\n",
       {"||||0|none", "1 line object|2|0\xB0|2000,|0|none", "palette closed"}},
      {"nothing selected: an empty palette", "/kxSetup { 0 0 2 0 kxLineAt 0 aSelect } def", note(),
       {"|||2000,|0|none"}},
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = linesOf(run(std::string(c.setup) + "\n", c.input));
    ASSERT_FALSE(lines.empty()) << log();
    EXPECT_EQ(lines.back(), "done") << log();
    lines.pop_back();
    EXPECT_EQ(lines, c.notes) << log();
    EXPECT_EQ(log().find("There is no Edit Object Tool"), std::string::npos) << log();
  }
}

// An event procedure that fails is named in the log, once.
TEST_F(InfoPalette, AFailingEventProcedureIsLogged) {
  const std::vector<std::string> lines = linesOf(run(
      "/kxSetup { { kxNoSuchProc } /(change) /(selection) aOnEvent 0 0 2 0 kxLineAt pop } def\n", note()));
  ASSERT_FALSE(lines.empty()) << log();
  EXPECT_EQ(lines.back(), "done") << log();
  const std::string text = log();
  const std::string logged = "An event procedure failed: undefined in kxNoSuchProc";
  const size_t at = text.find(logged);
  EXPECT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.find(logged, at + 1), std::string::npos) << text;
}

}  // namespace
