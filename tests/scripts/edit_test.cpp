// Selecting and editing with the shipped scripts in the real program without
// a display: lines drawn with the line tool, then the select tool, the
// editing tools and the Edit and Modify commands as a user runs them, and
// Undo; "q" runs the row's checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scripts/script_steps.h"

namespace {

using script_steps::Step;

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
)"; std::string runCase(const std::string& setup, const std::string& checks, const std::string& input) {
    return run(std::string(kPart) + "/kxSnaps { /kxSnapString /(o) store " + setup + " } def\n/kxChecks {\n" + checks +
                   "\n} def\n",
               input);
  }
  // A line from one pixel to another with the line tool.
  static std::string line(Step a, Step b) { return key('l') + click(a) + click(b); }
  static std::string shiftClick(Step p) { return "keydown shift\n" + click(p) + "keyup shift\n" + pause(100); }
};

struct EditCase {
  const char* name;
  const char* setup;   // FE run when the document is new (the default snaps: on objects)
  std::string input;   // built from sheet-relative steps
  const char* checks;  // FE, each writing a verdict
};

TEST_F(Editing, TheSelectToolPicksBoxesTogglesAndDrags) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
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
    SCOPED_TRACE(c.name);
    script_steps::expectAllOk(runCase(c.setup, c.checks, c.input), log());
  }
}

// The Edit menu's commands on two lines, and Undo after each.
TEST_F(Editing, EditCommandsAndTheirUndo) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const std::string twoLines = line({40, 40}, {160, 40}) + line({40, 100}, {160, 100}) + key('s') + click({300, 220});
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

}  // namespace
