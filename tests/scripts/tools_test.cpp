// The drawing tools of the shipped scripts in the real program without a
// display: the program opens a document, scripted input picks tools by key
// and clicks and drags in the sheet, and "q" runs the row's checks, which
// write one verdict a line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/start_helpers/spawn.h"
#include "tests/scripts/scripts_testing.h"

namespace {

namespace fs = std::filesystem;

using scripts_testing::linesOf;
using scripts_testing::readAll;

// Appended to the shipped scripts. Keys pick tools (the row's snaps are set
// first), "w" notes the sheet point under the pointer and "q" runs kxChecks.
const char* const kPart = R"(
/kxInt { 12 string cvs } def
/kxStart /start load def
/start {
  kxStart aFileNew kxSnaps
  /(sheet at) aCurSheet /screenbox get { kxInt /( ) exch aCat aCat } forall kxLine
} def
/kxKeys [ /(s) 20 0 /(p) 21 0 /(l) 22 0 /(n) 23 0 /(a) 24 0 /(b) 24 1 /(t) 24 2 /(c) 25 0 /(d) 25 1 /(e) 26 0 /(f) 26 1 ] def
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

class DrawingTools : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    struct Probe : DrawingTools {
      void TestBody() override {}
    } probe;
    probe.SetUp();
    const std::string out = probe.run("/kxSnaps { } def /kxChecks { } def\n", "");
    const size_t at = out.find("sheet at ");
    if (at != std::string::npos) std::sscanf(out.c_str() + at, "sheet at %d %d", &sheetX, &sheetY);
    probe.TearDown();
  }
  void SetUp() override {
    home = fs::temp_directory_path() / ("kxtools_" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "scripts" / "Languages");
  }
  void TearDown() override { fs::remove_all(home); }

  // Runs the program with the checks and the input (after start-up has
  // settled; "q" is added); the verdicts.
  std::string run(const std::string& checks, const std::string& input) {
    std::string steps;
    for (int i = 0; i < 600; ++i) steps += "wait 0\n";
    pid_t pid = scripts_testing::spawnShipped(home, kPart + checks, verdicts(), steps + input + "key q\n");
    EXPECT_EQ(start_spawn::waitExit(pid, 60000), 0) << log();
    return readAll(verdicts());
  }
  std::string log() const { return readAll(home / "err.txt") + readAll(home / "fe.log"); }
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
  static std::string key(char c) { return std::string("key ") + c + "\n" + pause(100); }

  static inline int sheetX = -1, sheetY = -1;
  fs::path home;
};

struct ToolCase {
  const char* name;
  const char* snaps;   // the default snap letters for the row
  std::string input;   // built from sheet-relative steps
  const char* checks;  // FE, each writing a verdict
};

// Each row draws with the tools as a user would and checks the geometry the
// snaps promise.
TEST_F(DrawingTools, EachToolMakesWhatItsSnapsPromise) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const std::vector<ToolCase> cases = {
      {"a line from a snapped end shares it", "e",
       key('l') + click({40, 40}) + click({140, 40}) + drag({140, 120}, {143, 42}),
       R"(kxLines dup length 2 eq (two lines) kxCheck
          dup length 2 eq { aload pop kxShareEnd } { pop false } ifelse (the end is shared exactly) kxCheck
          kxAllCount 2 eq (no start point left) kxCheck)"},
      {"a centre-point circle on a midpoint", "m",
       key('l') + click({40, 40}) + click({140, 40}) + key('c') + drag({91, 41}, {130, 90}),
       R"(kxLines 0 get dup /pt0 get exch /pt1 get kxMid
          /(arc) kxOf dup length 1 eq (one circle) kxCheck
          0 get /ctrpt get kxNear (centred on the midpoint) kxCheck)"},
      {"a three-point arc passes its snapped points", "e",
       key('l') + click({40, 40}) + click({140, 60}) + click({60, 140}) + click({160, 160}) + key('a') +
           click({42, 41}) + click({142, 61}) + click({62, 141}),
       R"(/(arc) kxOf dup length 1 eq (one arc) kxCheck 0 get /kxArc exch def
          /kxR kxArc /radius get def /kxC kxArc /ctrpt get def
          [ kxLines { dup /pt0 get exch /pt1 get } forall ] 0 exch { kxC kxDist kxR sub abs 1e-9 lt { 1 add } if } forall
          3 eq (through the three ends) kxCheck)"},
      {"a tangent arc goes on from the lines' end", "e",
       key('n') + click({40, 40}) + click({140, 40}) + click({140, 100}) + key('t') + click({200, 160}),
       R"(/(arc) kxOf dup length 1 eq (one arc) kxCheck 0 get /kxArc exch def
          false kxLines { kxArc kxShareEnd or } forall (it starts where the lines ended) kxCheck
          kxLines length 2 eq (the lines are kept) kxCheck)"},
      {"an ellipse by diagonal has that frame", "e",
       key('l') + click({40, 40}) + click({160, 120}) + key('e') + drag({41, 41}, {161, 121}),
       R"(/(ellipse) kxOf dup length 1 eq (one ellipse) kxCheck 0 get /kxE exch def
          kxLines 0 get dup /pt0 get /kxA exch def /pt1 get /kxB exch def
          kxE /center get kxA kxB kxMid kxNear (centred in the frame) kxCheck
          kxE /length1 get kxB 0 get kxA 0 get sub abs sub abs 1e-9 lt
          kxE /length2 get kxB 1 get kxA 1 get sub abs sub abs 1e-9 lt and (its axes span the diagonal) kxCheck)"},
      {"four clicks and a double click make four lines end to end", "e",
       key('n') + click({40, 40}) + click({140, 40}) + click({140, 140}) + click({60, 140}) + move({60, 200}) +
           "down left\nup left\ndown left\nup left\n" + pause(600),
       R"(kxLines length 4 eq (four lines) kxCheck
          kxAllCount 4 eq (no start point left) kxCheck
          0 kxLines { /kxO exch def kxLines { dup kxO ne { kxO exch kxShareEnd { 1 add } if } { pop } ifelse } forall } forall
          6 eq (three joints, each counted from both sides) kxCheck)"},
      {"a point survives deselection", "e", key('p') + click({80, 80}),
       R"(/(point) kxOf length 1 eq (one point) kxCheck
          aSelected 0 aSelect aAll 1 aSelect aAll 0 aSelect /(point) kxOf length 1 eq (kept when deselected) kxCheck)"},
      {"Esc after a line's first click", "e", key('l') + click({40, 40}) + "key escape\n" + pause(300),
       R"(kxAllCount 0 eq (no object) kxCheck
          tlTool 20 eq (the select tool) kxCheck
          aDrawMenu [ 1 /check ] aget (select checked) kxCheck
          aDrawMenu [ 3 /check ] aget not (line not checked) kxCheck)"},
      {"Delete removes the selection, typed values go to the input palette", "e",
       key('l') + click({40, 40}) + click({140, 40}) + "key delete\n" + pause(300) + "type 1.5-x\n" + pause(300),
       R"(kxAllCount 0 eq (the new line is gone) kxCheck
          kxTyped /(1.5-) eq (digits, point and minus typed, other keys not) kxCheck)"},
      {"a wheel step keeps the point under the pointer", "e",
       move({150, 110}) + key('w') + "wheel 120\n" + pause(300),
       R"(kxSheetPt aload pop aSheetToScreen kxAt 1 get sub abs 1 le exch kxAt 0 get sub abs 1 le and
          (under the pointer within a pixel) kxCheck
          1000.0 0.0 aSheetToScreen pop 0.0 0.0 aSheetToScreen pop sub 1000 div kxSx div 1.25 sub abs 0.01 lt
          (zoomed in by 1.25) kxCheck)"},
  };
  for (const ToolCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out =
        run(std::string("/kxSnaps { /kxSnapString /(") + c.snaps + ") store } def\n/kxChecks {\n" + c.checks + "\n} def\n", c.input);
    const std::vector<std::string> lines = linesOf(out);
    ASSERT_FALSE(lines.empty()) << log();
    EXPECT_EQ(lines.back(), "done") << out << log();
    for (const std::string& line : lines)
      if (line.rfind("FAIL", 0) == 0) ADD_FAILURE() << line << "\n" << out;
  }
}

}  // namespace
