// Selecting and editing with the shipped scripts in the real program without
// a display: lines drawn with the line tool, then the select tool, the
// editing tools and the Edit and Modify commands as a user runs them, and
// Undo; "q" runs the row's checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scripts/script_steps.h"

namespace {

using script_steps::Step;

// Drives the program with pointer and key text and a PostScript part placed before each case.
// kPart wraps the existing onKey: "u", "m" and "v" are caught first, their two operands dropped,
// and aUndo, kxCommand or kxNote run; other keys go on to the saved procedure. kxCommand and
// kxNote start out empty, and a case's setup gives them bodies, so a key press can run PostScript
// at an exact point between two gestures. The y axis of the drawing runs upward while pixels run
// downward, so kxMinBy finds the line drawn at the largest pixel y.
class Editing : public script_steps::ScriptSteps {
 protected:
  // Keys pick the tools; "u" is Undo, "m" runs the row's menu command.
  static constexpr const char* kPart = R"(
/kxKeys [ /(s) 20 0 /(l) 22 0 /(c) 25 0 /(x) 27 0 /(r) 28 0 /(h) 29 0 /(f) 30 0 /(k) 31 0 ] def
/kxOnKeyWas /onKey load def
/onKey {
  dup /(u) eq { pop pop aUndo } { dup /(v) eq { pop pop kxNote } { dup /(m) eq { pop pop kxCommand } {
  kxOnKeyWas } ifelse } ifelse } ifelse
} def
/kxCommand { } def
/kxNote { } def
/kxCount { 0 exch { pop 1 add } forall } def
/kxSelCount { aSelected kxCount } def
% obj -- bool
/kxIsSel { false aSelected { 2 index eq or } forall exch pop } def
% lines -- line: the one whose start is lowest, or highest.
/kxMinBy { dup 0 get exch { 2 copy /pt0 get 1 get exch /pt0 get 1 get lt { exch } if pop } forall } def
/kxMaxBy { dup 0 get exch { 2 copy /pt0 get 1 get exch /pt0 get 1 get gt { exch } if pop } forall } def
/kxPlus { [ 3 1 roll 0 1 2 { 2 index 1 index get 2 index 3 -1 roll get add 3 1 roll } for pop pop ] } def
/kxMinus { [ 3 1 roll 0 1 2 { 2 index 1 index get 2 index 3 -1 roll get sub 3 1 roll } for pop pop ] } def
/kxEnds { dup /pt0 get exch /pt1 get } def
% The drawing's lines and count, to compare with after Undo.
/kxShot { /kxShotLines [ kxLines { kxEnds 2 array astore } forall ] def /kxShotAll kxAllCount def } def
/kxAsShot {
  kxShotLines length kxLines length eq kxShotAll kxAllCount eq and
  kxLines { kxEnds /kxQ1 exch def /kxQ0 exch def
    false kxShotLines { aload pop kxQ1 kxNear exch kxQ0 kxNear and or } forall and } forall
} def
% The line whose ends share y (index 1), or x (index 0).
/kxAlong { /kxK exch def null kxLines { dup kxEnds kxK get exch kxK get sub abs 1e-12 lt { exch pop } { pop } ifelse } forall } def
)"; std::string runCase(const std::string& setup, const std::string& checks, const std::string& input) {
    // Setup and checks are pasted into the bodies of kxSnaps and kxChecks, so each needs balanced
    // braces and parentheses. A newline follows the checks, so they may end in a % comment; setup
    // has none after it, and a % comment at its end would swallow the closing brace.
    return run(std::string(kPart) + "/kxSnaps { /kxSnapString /(o) store " + setup + " } def\n/kxChecks {\n" + checks +
                   "\n} def\n",
               input);
  }
  // A line from one pixel to another with the line tool.
  static std::string line(Step a, Step b) { return key('l') + click(a) + click(b); }
  // Shift is released right after the click, before the pause, so that the gestures which follow
  // are plain ones; without the keyup line, later clicks would toggle too.
  static std::string shiftClick(Step p) { return "keydown shift\n" + click(p) + "keyup shift\n" + pause(100); }
};

// The row's setup is FE run when the document is new (the default snaps:
// on objects).
using EditCase = script_steps::StepCase;

// Draws lines at known pixels, changes to the select tool, and reads the selection or the line
// ends back in PostScript. The rubber box ends at x = 150, so the lines ending at 100 and 120 lie
// inside it and the one ending at 220 does not. In the last row the lines share x from 100 to 160,
// and the click at 130 falls on both.
TEST_F(Editing, TheSelectToolPicksBoxesTogglesAndDrags) {
  // A fatal check, so a missing sheet position ends the test here once instead of showing up as a
  // puzzling failure in row after row.
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  // Each row holds name, setup, input and checks, in that order. In the drag row the first line is
  // a ruler: it runs from x = 40 to 136, 96 pixels, the same as the drag from 100 to 196, and its
  // end minus its start gives the expected move of 1 inch. The "v" key must come after the drawing
  // and before the drag, because kxNote stores the ends that the checks add this move to and
  // compare with after Undo.
  const std::vector<EditCase> cases = {
      {"a rubber box selects exactly the objects wholly inside", "",
       line({40, 40}, {100, 40}) + line({40, 70}, {120, 70}) + line({40, 120}, {220, 120}) + key('s') +
           drag({20, 20}, {150, 140}),
       R"(kxSelCount 2 eq (two selected) kxCheck
          kxLines kxMinBy kxIsSel not (the line reaching out is not) kxCheck)"},
      {"Shift-click toggles, a plain click replaces", "",
       line({40, 40}, {160, 40}) + line({40, 100}, {160, 100}) + key('s') + click({100, 40}) + shiftClick({100, 100}) +
           shiftClick({100, 40}),
       R"(kxSelCount 1 eq (one left selected) kxCheck
          kxLines kxMinBy kxIsSel (the line clicked second) kxCheck)"},
      {"a drag moves both ends by the pointer's way; Undo puts them back",
       "/kxNote { kxLines kxMaxBy dup /pt0 get /kxWas0 exch def /pt1 get /kxWas1 exch def } def",
       line({40, 160}, {136, 160}) + line({40, 60}, {160, 60}) + key('s') + click({300, 220}) + click({100, 60}) +
           key('v') + drag({100, 60}, {196, 60}),
       R"(kxLines kxMinBy kxEnds exch kxMinus /kxD exch def
          kxD [ 1 0 0 ] kxNear (the pointer went 1 inch) kxCheck
          kxLines kxMaxBy /kxMoved exch def
          kxWas0 kxD kxPlus kxMoved /pt0 get kxNear (the start moved by the way) kxCheck
          kxWas1 kxD kxPlus kxMoved /pt1 get kxNear (the end moved by the way) kxCheck
          aUndo kxLines kxMaxBy kxEnds kxWas1 kxSame exch kxWas0 kxSame and (Undo puts it back) kxCheck)"},
      {"a click on two overlapping lines offers both; the choice selects that line only",
       "/kxPopped 0 def /kxPopWas /aDialogPopupShifted load def "
       "/aDialogPopupShifted { /kxPopped kxPopped 1 add store kxPopWas } def",
       line({40, 80}, {160, 80}) + line({100, 80}, {220, 80}) + key('s') + click({300, 220}) + click({130, 80}) +
           "key down\n" + pause(100) + "key enter\n" + pause(300),
       R"(kxPopped 1 eq (the pop-up showed) kxCheck
          kxSelCount 1 eq (one line selected) kxCheck
          aCountOfObjects 0 eq (the count is back to 0) kxCheck)"},
  };
  for (const EditCase& c : cases) {
    // Adds the row's name to failures reported from inside expectAllOk, which would otherwise not
    // tell which row they belong to. A fatal failure in there returns only from that function, so
    // the remaining rows still run.
    SCOPED_TRACE(c.name);
    // runCase takes the checks before the input, while a row lists the input first. The parameters
    // are all strings, so swapping them would still compile.
    script_steps::expectAllOk(runCase(c.setup, c.checks, c.input), log());
  }
}

// The Edit menu's commands on two lines, and Undo after each.
TEST_F(Editing, EditCommandsAndTheirUndo) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  // Two level lines, 60 pixels apart, then the select tool and a click on an empty spot, so that
  // each row's command begins from the same state and makes its own selection.
  const std::string twoLines = line({40, 40}, {160, 40}) + line({40, 100}, {160, 100}) + key('s') + click({300, 220});
  // The checks run after all the input, Undo included, so whatever must be judged before Undo is
  // stored by kxCommand itself: kxLeft, kxMade, kxSel and kxStep. For Duplicate, each copy's start
  // less one grid step in x and y must meet the start of some line in kxMade. That list holds the
  // copies as well, and with a step of zero each copy would match itself, which is why the step is
  // also checked to be above zero.
  const std::vector<EditCase> cases = {
      {"Select All, then Deselect", "/kxCommand { edSelectAll /kxAll kxSelCount def edDeselect } def",
       twoLines + key('m'), R"(kxAll 2 eq (both selected) kxCheck kxSelCount 0 eq (none after Deselect) kxCheck)"},
      {"Delete removes the selection; Undo brings it back", "/kxCommand { edSelectAll edDelete /kxLeft kxAllCount def } def",
       twoLines + key('m') + key('u'),
       R"(kxLeft 0 eq (nothing left) kxCheck kxLines length 2 eq (both back after Undo) kxCheck)"},
      {"Duplicate copies one grid step up and right, selected; Undo removes them",
       "/kxCommand { edSelectAll edDuplicate /kxMade kxLines def /kxSel [ aSelected { } forall ] def "
       "/kxStep aCurDoc /grid get /spacing get def } def",
       twoLines + key('m') + key('u'),
       R"(kxMade length 4 eq (two copies) kxCheck
          kxSel length 2 eq (only the copies selected) kxCheck
          kxSel { /pt0 get } forall 2 array astore
          true exch { /kxP exch def false kxMade { /pt0 get [ kxP 0 get kxStep sub kxP 1 get kxStep sub kxP 2 get ] kxNear or } forall and } forall
          (each copy is one grid step from a line) kxCheck
          kxStep 0 gt (the grid has a step) kxCheck
          kxLines length 2 eq (Undo leaves the lines) kxCheck)"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    script_steps::expectAllOk(runCase(c.setup, c.checks, c.input), log());
  }
}

// The editing tools and commands on small drawings, each undone after.
TEST_F(Editing, EditingToolsAndUndo) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  // An upright and a level line meeting at (40, 140), 100 and 120 pixels long. At 96 pixels to the
  // inch both are longer than the 0.5 radius, which takes 48 pixels off each and leaves 52 and 72.
  // The rows click at (55, 125), just inside the corner.
  const std::string corner = line({40, 40}, {40, 140}) + line({40, 140}, {160, 140});
  // Four separate lines drawn head to tail, the last ending where the first began, so they enclose
  // an area. The rows click at (100, 80), its middle. A fill or hatch added to them makes five
  // objects in all.
  const std::string rectangle =
      line({40, 40}, {160, 40}) + line({160, 40}, {160, 120}) + line({160, 120}, {40, 120}) + line({40, 120}, {40, 40});
  // Most rows edit, check the result, then call aUndo within the checks and compare with the
  // picture taken by "v". Trim clicks at x = 170, right of the crossing at 120, so the piece from
  // 40 to 120 stays. The chamfer takes 0.25 off each line, so the cut is the square root of 0.0625
  // + 0.0625 = 0.125, about 0.354 long. The fill's envelope may exceed the rectangle by a margin
  // under 0.1, but by the same margin on all four sides. Rotate and Scale are two commands and
  // need two Undos.
  const std::vector<EditCase> cases = {
      {"Trim on one side of a crossing: the other part ends exactly at the crossing", "",
       line({40, 100}, {200, 100}) + line({120, 40}, {120, 160}) + key('v') + key('x') + click({170, 100}),
       R"(kxLines length 2 eq (two lines) kxCheck
          1 kxAlong kxEnds 0 get exch 0 get 2 copy lt { exch } if pop
          0 kxAlong /pt0 get 0 get sub abs 1e-9 lt (the kept part ends at the crossing) kxCheck
          1 kxAlong kxEnds 0 get exch 0 get 2 copy gt { exch } if pop
          kxShotLines { aload pop 2 copy 1 get exch 1 get eq { 0 get exch 0 get 2 copy gt { exch } if pop } { pop pop } ifelse }
          forall sub abs 1e-12 lt (the far end is kept) kxCheck
          aUndo kxAsShot (Undo: the lines as before) kxCheck)"},
      {"Fillet 0.5 at a right angle: an arc tangent to both, the lines ending at its ends",
       "/kxFilletRadius 0.5 store", corner + key('v') + key('r') + click({55, 125}),
       R"(/(arc) kxOf dup length 1 eq (one arc) kxCheck 0 get /kxArc exch def
          kxArc /radius get 0.5 sub abs 1e-9 lt (radius 0.5) kxCheck
          kxArc /ctrpt get 0 get 0 kxAlong /pt0 get 0 get sub abs 0.5 sub abs 1e-6 lt
          kxArc /ctrpt get 1 get 1 kxAlong /pt0 get 1 get sub abs 0.5 sub abs 1e-6 lt and (tangent to both lines) kxCheck
          true kxLines { kxEnds 2 array astore false exch
            { dup kxArc /startpt get kxNear exch kxArc /endpt get kxNear or or } forall and } forall
          (each line ends at an end of the arc) kxCheck
          aUndo kxAsShot (Undo: the corner as before) kxCheck)"},
      {"Chamfer 0.25 and 0.25 at a right angle: a line between the trimmed ends",
       "/kxChamfer1 0.25 store /kxChamfer2 0.25 store", corner + key('v') + key('h') + click({55, 125}),
       R"(kxLines length 3 eq (three lines) kxCheck
          false kxLines { kxEnds kxDist 0.125 sqrt sub abs 1e-9 lt or } forall (one of them cuts the corner) kxCheck
          aUndo kxAsShot (Undo: the corner as before) kxCheck)"},
      {"a click inside a rectangle of four lines, Fill: one fill over the rectangle", "",
       rectangle + key('v') + key('f') + click({100, 80}),
       R"(/(fill) kxOf length 1 eq (one fill) kxCheck
          kxAllCount 5 eq (nothing else left) kxCheck
          kxSelCount 1 eq (the fill selected) kxCheck
          /(fill) kxOf 0 get aGetEnvelope /kxEnv exch def
          [ kxLines { kxEnds } forall ] /kxPts exch def
          /kxMin { /kxI exch def kxPts 0 get kxI get kxPts { kxI get 2 copy gt { exch } if pop } forall } def
          /kxMax { /kxI exch def kxPts 0 get kxI get kxPts { kxI get 2 copy lt { exch } if pop } forall } def
          % The fill's envelope is the rectangle's grown by its pen all round.
          /kxM 0 kxMin kxEnv 0 get sub def
          kxM 0 ge kxM 0.1 lt and
          kxEnv 3 get 0 kxMax sub kxM sub abs 1e-9 lt and
          1 kxMin kxEnv 1 get sub kxM sub abs 1e-9 lt and
          kxEnv 4 get 1 kxMax sub kxM sub abs 1e-9 lt and (the fill covers the rectangle exactly) kxCheck
          aUndo kxAsShot (Undo: the lines alone) kxCheck)"},
      {"a click inside a rectangle of four lines, Hatch: one hatch", "",
       rectangle + key('v') + key('k') + click({100, 80}),
       R"(/(hatch) kxOf length 1 eq (one hatch) kxCheck
          kxAllCount 5 eq (nothing else left) kxCheck
          aUndo kxAsShot (Undo: the lines alone) kxCheck)"},
      {"Hatch of three selected sides, not closed, leaves nothing behind", "/kxCommand { edSelectAll edHatch } def",
       line({40, 40}, {160, 40}) + line({160, 40}, {160, 120}) + line({40, 120}, {40, 40}) + key('v') + key('m'),
       R"(kxAsShot (the three lines alone) kxCheck /(hatch) kxOf length 0 eq (no hatch) kxCheck)"},
      {"Move by typed values: every end moves by them, the prompt shows the move",
       "/kxCommand { edSelectAll 1 0.5 edMoveBy } def", line({40, 40}, {160, 40}) + key('v') + key('m'),
       R"(kxLines 0 get kxEnds kxShotLines 0 get aload pop 3 -1 roll exch kxMinus [ 1 0.5 0 ] kxNear 3 1 roll kxMinus
          [ 1 0.5 0 ] kxNear and (moved by 1 across and 0.5 up) kxCheck
          edPromptText (Move 1, 0.5) eq (the prompt shows it) kxCheck
          aUndo kxAsShot (Undo: as before) kxCheck)"},
      {"Rotate and Scale by typed values turn and grow about the middle",
       "/kxCommand { edSelectAll 90 edRotateBy edSelectAll 2 edScaleBy } def", line({40, 40}, {160, 40}) + key('v') + key('m'),
       R"(kxLines 0 get kxEnds /kxB exch def /kxA exch def kxShotLines 0 get aload pop /kxD exch def /kxC exch def
          kxA 0 get kxB 0 get sub abs 1e-9 lt (the line stands upright) kxCheck
          kxA kxB kxDist kxC kxD kxDist 2 mul sub abs 1e-9 lt (twice as long) kxCheck
          kxA kxB kxMid kxC kxD kxMid kxNear (about its middle) kxCheck
          edPromptText (Scale 2) eq (the prompt shows the last) kxCheck
          aUndo aUndo kxAsShot (two Undos: as before) kxCheck)"},
      {"To Chain on a circle: one closed chain; Undo brings the circle back",
       "/kxCommand { edSelectAll edToChain } def", key('c') + drag({120, 100}, {170, 100}) + key('v') + key('m'),
       R"(/(chain) kxOf length 1 eq (one chain) kxCheck
          /(arc) kxOf length 0 eq (the circle replaced) kxCheck
          mark aSelected 0.01 0 { aFill } stopped { cleartomark false } { cleartomark true } ifelse (the chain is closed) kxCheck
          aUndo /(arc) kxOf length 1 eq kxAllCount 1 eq and (Undo: the circle alone) kxCheck)"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Makes "v" take the picture of the drawing, so a row whose checks use kxAsShot has to press
    // it after drawing and before editing. The definition comes ahead of the row's setup, which
    // could therefore still replace it. kxAsShot wants the same number of lines and of objects,
    // and for each line a pictured one with the same start and the same end; objects other than
    // lines are compared by number only.
    script_steps::expectAllOk(runCase(std::string("/kxNote { kxShot } def ") + c.setup, c.checks, c.input), log());
  }
}

// Modify > Hatch Pattern on a selected hatch: a sample and the name of
// every style, the current one checked; a click checks another; Cancel
// changes nothing; OK sets it for new hatches and restyles the selected
// hatch as one step that Undo takes back.
TEST_F(Editing, TheHatchPatternDialogChoosesAndAppliesAStyle) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const std::string rectangle =
      line({40, 40}, {160, 40}) + line({160, 40}, {160, 120}) + line({160, 120}, {40, 120}) + line({40, 120}, {40, 40});
  // edHatchStyles is a flat list of name and style in turn, and the dialog has two items per
  // pattern from edPatFirst on: the sample, then its label. Pattern 3 thus has its name at 6, its
  // style at 7, and its items at edPatFirst + 6 and + 7. Before Undo the hatch's style is matched
  // with eq, which for composite objects means the very same object. Afterwards kxSig and kxSame
  // compare angle, spacing and scale within 1e-9, which proves something only because Grid was
  // first shown to differ from the first style. kxSame is redefined here for these triples.
  const std::string out = runCase("", R"(
      /kxHatch { /(hatch) kxOf dup length 1 eq { 0 get } { pop null } ifelse } def
      % style -- [ angle spacing scale ]: what tells the shipped patterns apart.
      /kxSig { /kxS exch def [ kxS [ 0 /rotation ] aget kxS [ 0 /spacing ] aget kxS /scale get ] } def
      /kxSame { true 0 1 2 { 3 index 1 index get 3 index 3 -1 roll get sub abs 1e-9 lt and } for 3 1 roll pop pop } def
      % -- name: the pattern whose style the hatch shares.
      /kxStyleName {
        kxHatch dup null eq { pop () } { aHatchGetStyle /kxHS exch def
          () 0 2 edHatchStyles length 1 sub { dup 1 add edHatchStyles exch get kxHS eq { edHatchStyles exch get exch pop exit } { pop } ifelse } for
        } ifelse
      } def
      /kxButton { edPatDlg [ 3 -1 roll /action ] aget exec } def
      % k -- bool: the k-th sample alone is checked.
      /kxOnly { /kxK exch def true 0 1 edPatN 1 sub { dup 2 mul edPatFirst add edPatDlg [ 3 -1 roll /check ] aget exch kxK eq eq and } for } def
      /kxIndexOf { /kxName exch def -1 0 2 edHatchStyles length 1 sub { dup edHatchStyles exch get kxName eq { 2 idiv exch pop exit } { pop } ifelse } for } def
      kxHatch null ne (a hatch made) kxCheck
      kxSelCount 1 eq (and selected) kxCheck
      kxStyleName /kxFirst exch def
      kxFirst edHatchStyles 0 get eq (with the first style) kxCheck
      /(Grid) kxIndexOf 2 mul 1 add edHatchStyles exch get kxSig edHatchStyles 1 get kxSig kxSame not (the first and Grid differ by value) kxCheck
      edHatchPattern
      edPatDlg null ne (the dialog is open) kxCheck
      edPatN 2 mul edHatchStyles length eq edPatN 4 ge and (a sample for every style) kxCheck
      true 0 1 edPatN 1 sub { dup 2 mul edPatFirst add 1 add edPatDlg [ 3 -1 roll /text ] aget exch 2 mul edHatchStyles exch get eq and } for
      (each under its name) kxCheck
      true 0 1 edPatN 1 sub { 2 mul edPatFirst add edPatDlg [ 3 -1 roll /draw ] aget null ne and } for (each drawn) kxCheck
      0 kxOnly (the current style checked) kxCheck
      /(Grid) edPatPick /(Grid) kxIndexOf dup 0 gt exch kxOnly and (a click checks another, alone) kxCheck
      kxHatchName /() eq kxStyleName kxFirst eq and (not applied before OK) kxCheck
      2 kxButton edPatWind null eq (Cancel closes) kxCheck
      kxHatchName /() eq kxStyleName kxFirst eq and (Cancel changes nothing) kxCheck
      edHatchPattern /(Grid) edPatPick 1 kxButton
      edPatWind null eq (OK closes) kxCheck
      kxHatchName /(Grid) eq (OK sets the style of new hatches) kxCheck
      kxStyleName /(Grid) eq (and of the selected hatch) kxCheck
      edHatchPattern /(Grid) kxIndexOf kxOnly (the dialog shows it as current) kxCheck edPatClose
      % Undo reads the hatch back: its style is the first's by value.
      aUndo kxHatch null ne { kxHatch aHatchGetStyle kxSig edHatchStyles 1 get kxSig kxSame } { false } ifelse
      (one Undo: the hatch with its old style) kxCheck)",
                                  rectangle + key('v') + key('k') + click({100, 80}));
  script_steps::expectAllOk(out, log());
}

// The shipped pattern file: every pattern becomes a style whose first
// family keeps the file's angle and whose own rotation is 0, so that hatches
// and the samples draw the first family at the file's angle; nothing is
// warned while it is read.
TEST_F(Editing, TheShippedPatternsKeepTheirAngles) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  // Name and first angle of each pattern in file order, read here apart from the program's own
  // reader so that the two readings can be compared.
  std::vector<std::pair<std::string, double>> want;
  std::istringstream file(script_steps::readAll(script_steps::kProgramDir / "Hatches.pat"));
  // True from a pattern's header row until its first family row has been read; the later families
  // of the same pattern are then passed over.
  bool first = false;
  for (std::string row; std::getline(file, row);) {
    // With a start position of 0, rfind looks only at the beginning of the row, so an asterisk
    // further along does not count as a header.
    if (row.rfind("*", 0) == 0) {
      // The name lies between the asterisk and the first comma: in "*Grid,text" the comma is at 5,
      // so four characters from position 1 are taken. Without a comma the length is huge and
      // substr takes the rest of the row.
      want.emplace_back(row.substr(1, row.find(',') - 1), 0);
      first = true;
    } else if (first && !row.empty() && row[0] != ';') {
      // strtod stops at the first character that is not part of the number, so only the leading
      // angle is read. The file has degrees and the styles have fractions of a full turn: 90
      // becomes 0.25 and 45 becomes 0.125.
      want.back().second = std::strtod(row.c_str(), nullptr) / 360;
      first = false;
    }
  }
  // Keeps the comparison below from passing on an empty or nearly empty list.
  ASSERT_GE(want.size(), 4u);
  // Prints three rows per pattern: its name, the rotation of its first family and the rotation of
  // the style itself. The input is empty because nothing has to be drawn. cvs writes into strings
  // of 12 characters and raises an error if a number's text is longer.
  const std::string out = runCase("", R"(
      edHatchLoad
      0 2 edHatchStyles length 1 sub {
        dup edHatchStyles exch get kxLine
        edHatchStyles exch 1 add get dup [ 0 /rotation ] aget 12 string cvs kxLine /rotation get 12 string cvs kxLine
      } for
      /kxHatchName /(Grid) store edHatchStyle [ 1 /rotation ] aget 0.25 sub abs 1e-6 lt (the named style is used) kxCheck)",
                                  "");
  const std::vector<std::string> lines = script_steps::linesOf(out);
  // One line comes before the patterns' rows and two after, the check's result and a last line.
  // Four patterns would give 15 lines: 0, then 1 to 12, then 13 and 14. The check is fatal because
  // the indexes below rely on this layout.
  ASSERT_EQ(lines.size(), 3 * want.size() + 3) << out << log();
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].first);
    EXPECT_EQ(lines[1 + 3 * i], want[i].first);
    // The angle has passed through printed text, so it is compared with a tolerance: 60 degrees is
    // 0.1666..., and printed as 0.166667 it is off by about 3.3e-7.
    EXPECT_NEAR(std::strtod(lines[2 + 3 * i].c_str(), nullptr), want[i].second, 1e-6);
    EXPECT_EQ(std::strtod(lines[3 + 3 * i].c_str(), nullptr), 0.0);
  }
  EXPECT_EQ(lines[lines.size() - 2], "ok the named style is used");
  // Both searches use the fixed part of a warning's text, so they match whatever pattern it names.
  // The fragments have to keep step with the program's wording, since a reworded warning would no
  // longer be found.
  EXPECT_EQ(log().find("Pattern '"), std::string::npos) << log();
  EXPECT_EQ(log().find("Too many dashes"), std::string::npos) << log();
}

}  // namespace
