// What the headless tests of the tools share: the real program started from
// the tests' image with checks of their own, driven by scripted input at
// sheet-relative pixels; "q" runs the checks, which write one verdict a
// line.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/start_helpers/spawn.h"
#include "tests/scripts/scripts_testing.h"

namespace script_steps {

namespace fs = std::filesystem;

using scripts_testing::linesOf;
using scripts_testing::readAll;

inline const fs::path kProgramDir = KX_PROGRAM_DIR;

// The frame in the same place and size on every run.
inline constexpr char kScreen[] = "ScreenTop=0\nScreenLeft=0\nScreenHeight=420\nScreenWidth=640\n";

// Run before the shipped "start". Keys pick tools (the row's snaps are set
// first), "w" notes the sheet point under the pointer and "q" runs kxChecks.
inline const char* const kPart = R"(
/kxFile kxOut /(w) file def
/kxLine { kxFile exch writestring kxFile /(\n) writestring kxFile flushfile } def
/kxCheck { exch { /(ok ) } { /(FAIL ) } ifelse exch aCat kxLine } def
/kxInt { 12 string cvs } def
/kxStart /start load def
% The steps are in pixels and their checks in inches: the sheet is drawn at
% 96 pixels an inch about the window's middle, not fitted to its page.
/kxUnitZoom {
  aSheetShown aload pop 3 -1 roll add 2 idiv 3 1 roll add 2 idiv exch 2 copy aCurSheet 1.0 0 7 3 roll aScaleSheet2
} def
/start {
  kxStart aFileNew kxUnitZoom kxSnaps
  /(sheet at) aCurSheet /screenbox get { kxInt /( ) exch aCat aCat } forall kxLine
} def
/kxKeys [ /(s) 20 0 /(p) 21 0 /(l) 22 0 /(n) 23 0 /(a) 24 0 /(b) 24 1 /(t) 24 2 /(c) 25 0 /(d) 25 1 /(e) 26 0 /(f) 26 1 /(x) 27 0 /(y) 28 0 ] def
% (c) -- bool: a tool key picks its tool.
/kxKey {
  false 0 3 kxKeys length 1 sub {
    kxKeys 1 index get 3 index eq { kxKeys exch 1 add 2 getinterval aload pop tlPickVariant pop true exit } { pop } ifelse
  } for
  exch pop
} def
/onKey {
  dup /(q) eq { pop pop kxChecks /(done) kxLine quit } {
  dup /(w) eq { pop pop kxNoteSheetPoint } {
  dup kxKey { pop pop } { tlOnKey } ifelse } ifelse } ifelse
} def
% What the input palette was handed.
/kxTyped () def
/aInputKey { kxTyped exch aCat /kxTyped exch store } def
% The objects of the drawing of a type.
/kxOf { /kxType exch def [ aAll { dup kxType aObjInClass not { pop } if } forall ] } def
/kxAllCount { 0 aAll { pop 1 add } forall } def
/kxLines { /(line) kxOf } def
% Points are equal in every coordinate.
/kxSame { true 0 1 2 { 3 index 1 index get 3 index 3 -1 roll get eq and } for 3 1 roll pop pop } def
/kxNear { true 0 1 2 { 3 index 1 index get 3 index 3 -1 roll get sub abs 1e-9 lt and } for 3 1 roll pop pop } def
/kxMid { [ 3 1 roll 0 1 2 { 2 index 1 index get 2 index 3 -1 roll get add 2 div 3 1 roll } for pop pop ] } def
/kxDist { 0 0 1 2 { 3 index 1 index get 3 index 3 -1 roll get sub dup mul add } for sqrt 3 1 roll pop pop } def
% Whether two lines share an end exactly.
/kxShareEnd {
  /kxB exch def /kxA exch def false
  [ kxA /pt0 get kxA /pt1 get ] { [ kxB /pt0 get kxB /pt1 get ] { 1 index kxSame 3 -1 roll or exch } forall pop } forall
} def
% The sheet point under the pointer, from the sheet's own mapping.
/kxNoteSheetPoint {
  /kxAt [ aCurPos ] def
  0.0 0.0 aSheetToScreen /kxY0 exch def /kxX0 exch def
  1000.0 0.0 aSheetToScreen pop kxX0 sub 1000 div /kxSx exch def
  0.0 1000.0 aSheetToScreen exch pop kxY0 sub 1000 div /kxSy exch def
  /kxSheetPt [ kxAt 0 get kxX0 sub kxSx div kxAt 1 get kxY0 sub kxSy div ] def
} def
)";

struct Step {
  int x, y;
};

class ScriptSteps : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    struct Probe : ScriptSteps {
      void TestBody() override {}
    } probe;
    probe.SetUp();
    const std::string out = probe.run("/kxSnaps { } def /kxChecks { } def\n", "");
    const size_t at = out.find("sheet at ");
    if (at != std::string::npos) std::sscanf(out.c_str() + at, "sheet at %d %d", &sheetX, &sheetY);
    probe.TearDown();
  }
  void SetUp() override {
    home = fs::temp_directory_path() / ("kxsteps_" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "scripts");
  }
  void TearDown() override { fs::remove_all(home); }

  // Runs the program with the checks and the input (after start-up has
  // settled; "q" is added); the verdicts. File dialogs and boxes take the
  // answers, one a line, when there are any.
  std::string run(const std::string& checks, const std::string& input, const std::string& answers = "") {
    const fs::path scripts = home / "scripts";
    scripts_testing::readyImageStart(home, scripts, "/kxOut /(" + verdicts().string() + ") def\n" + kPart + checks);
    start_spawn::writeFile(home / "Kestrune" / "verinfo.dat", "8.4.3");
    start_spawn::writeFile(home / "Kestrune" / "Kestrune.ini",
                           "[Defaults]\nFEPath=" + scripts.string() + "/\n" + kScreen);
    std::string steps;
    for (int i = 0; i < 600; ++i) steps += "wait 0\n";
    start_spawn::writeFile(home / "input.txt", steps + input + "key q\n");
    start_spawn::writeFile(home / "answers.txt", answers);
    fs::remove(verdicts());
    const std::string inputPath = (home / "input.txt").string(), answersPath = (home / "answers.txt").string();
    pid_t pid = start_spawn::spawn((kProgramDir / "Kestrune").string(), {},
                                   {{"DISPLAY", nullptr}, {"PLATFORM_BACKEND", "headless"},
                                    {"XDG_DATA_HOME", home.c_str()}, {"PLATFORM_INPUT", inputPath.c_str()},
                                    {"PLATFORM_ANSWERS", answers.empty() ? nullptr : answersPath.c_str()}},
                                   home, home / "err.txt");
    EXPECT_EQ(start_spawn::waitExit(pid, 60000), 0) << log();
    return readAll(verdicts());
  }
  std::string log() const { return readAll(home / "err.txt"); }
  fs::path verdicts() const { return home / "verdicts.txt"; }

  // Input steps at sheet-relative pixels, the hand resting between them.
  static std::string pause(int ms) {
    std::string s = "wait " + std::to_string(ms) + "\n";
    for (int i = 0; i < 64; ++i) s += "wait 0\n";
    return s;
  }
  static std::string move(Step p) {
    return "move " + std::to_string(sheetX + p.x) + " " + std::to_string(sheetY + p.y) + "\n" + pause(100);
  }
  static std::string click(Step p) { return move(p) + "down left\n" + pause(100) + "up left\n" + pause(600); }
  static std::string drag(Step from, Step to) {
    return move(from) + "down left\n" + pause(200) + move({(from.x + to.x) / 2, (from.y + to.y) / 2}) + move(to) +
           "up left\n" + pause(600);
  }
  // A drag as a loaded machine hands it over: the move and the release come
  // at the program's first looks after the press, before its tracking has
  // seen the button held anywhere but where it went down.
  static std::string lateDrag(Step from, Step to) {
    return move(from) + "down left\nmove " + std::to_string(sheetX + to.x) + " " + std::to_string(sheetY + to.y) +
           "\nup left\n" + pause(600);
  }
  static std::string key(char c) { return std::string("key ") + c + "\n" + pause(100); }

  static inline int sheetX = -1, sheetY = -1;
  fs::path home;
};

// A row of a table of cases: what the row sets up when the document is new
// (the test says how), the input built from sheet-relative steps, and FE
// checks that each write a verdict.
struct StepCase {
  const char* name;
  const char* setup;
  std::string input;
  const char* checks;
};

// Runs the checks once the steps are done: every line "ok ..." and the
// last "done".
inline void expectAllOk(const std::string& out, const std::string& log) {
  const std::vector<std::string> lines = linesOf(out);
  ASSERT_FALSE(lines.empty()) << log;
  EXPECT_EQ(lines.back(), "done") << out << log;
  for (const std::string& line : lines)
    if (line.rfind("FAIL", 0) == 0) ADD_FAILURE() << line << "\n" << out;
}

}  // namespace script_steps
