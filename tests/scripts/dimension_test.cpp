// The dimension tools, Resolve and its explanations in the real program
// without a display: scripted input picks the Dimension menu's tools by key
// and clicks on snapped end points in the sheet (96 pixels an inch); the
// checks read what the dimensions measure.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/scripts/script_steps.h"

namespace {

using script_steps::readAll;
using script_steps::Step;
namespace fs = std::filesystem;

class DimensionTools : public script_steps::ScriptSteps {
 protected:
  void runCases(const std::vector<script_steps::StepCase>& cases) {
    for (const script_steps::StepCase& c : cases) runCase(c);
  }
  // The snapshots the case's steps took (snap) stay in the run's folder
  // until the next case runs.
  void runCase(const script_steps::StepCase& c) {
    SCOPED_TRACE(c.name);
    const std::string out = run(std::string(kPrelude) + "/kxSnaps { /kxSnapString /(e) store " + c.setup +
                                    " } def\n/kxChecks {\n" + c.checks + "\n} def\n",
                                c.input);
    script_steps::expectAllOk(out, log());
    if (::testing::Test::HasFailure()) std::cerr << log();
  }
  // A step that writes the frame's client area, once painted, as `name`.
  std::string snap(const std::string& name) const {
    return pause(300) + "snap mpKestrune " + snapPath(name).string() + "\n";
  }
  fs::path snapPath(const std::string& name) const { return home / (name + ".ppm"); }
  // Whether two snapshots hold the same pixels; both must exist.
  void expectSameSnaps(const std::string& a, const std::string& b, bool same) {
    const std::string pa = readAll(snapPath(a)), pb = readAll(snapPath(b));
    ASSERT_FALSE(pa.empty() || pb.empty()) << a << ", " << b << " not written\n" << log();
    EXPECT_EQ(pa == pb, same) << a << (same ? " differs from " : " is the same as ") << b;
  }
  // Keys for the dimension tools beside the drawing tools' own; "kxValues"
  // the numbers the dimensions of a class show, in the order made.
  static constexpr char kPrelude[] = R"(
/kxKeys [ kxKeys aload pop /(h) 32 0 /(v) 33 0 /(g) 34 0 /(r) 35 0 /(i) 36 0 /(o) 37 0 /(u) 38 0
  /(j) 39 0 /(k) 40 0 /(m) 41 0 /(z) 42 0 ] def
/kxNum {
  /kxT exch def 0
  { dup kxT length ge { exit } if kxT 1 index get dup 48 ge 1 index 57 le and exch dup 46 eq exch 45 eq or or not { exit } if 1 add } loop
  kxT exch 0 exch getinterval dup length 0 eq { pop -1 } { cvr } ifelse
} def
/kxValues { [ exch kxOf { /dimtext get dup /(shows ) exch aCat kxLine kxNum } forall ] } def
/kxNearV { sub abs 0.0015 lt } def
% Digit keys run the procedures a case puts in kxDigits, by the digit.
/kxDigits [ ] def
/kxPartKey /onKey load def
/onKey {
  % After Esc in a dialog the headless keys come shifted.
  dup /(Q) eq { pop /(q) } if
  % A key comes as its press and as its character: the character runs it.
  dup length 1 eq 2 index 16#8000 and 0 eq and { dup 0 get 48 sub } { -1 } ifelse
  dup 0 ge 1 index kxDigits length lt and { 3 1 roll pop pop kxDigits exch get exec } { pop kxPartKey } ifelse
} def
% measure text -- : the dimensions that measure so much take the text.
/kxRetext {
  /kxTo exch def /kxFrom exch def
  /(ldimen) kxOf { dup /dimtext get kxNum kxFrom kxNearV { aGList [ /text kxTo ] aSetAttr } { pop } ifelse } forall
} def
% The explanations shown, in order.
/kxTexts [ ] def
/kxExplain /dmExplain load def
/dmExplain { kxExplain /kxTexts [ kxTexts aload pop dmExplText ] store } def
% text part -- bool
/kxHas { search { pop pop pop true } { pop false } ifelse } def
% values expected -- bool: the same numbers in some order.
/kxSameSet {
  /kxE exch def /kxV exch def kxV length kxE length eq
  kxE { /kxX exch def false kxV { kxX kxNearV or } forall and } forall
} def
)";
};

TEST_F(DimensionTools, EachToolMeasuresBetweenSnappedEnds) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const std::vector<script_steps::StepCase> cases = {
      {"horizontal on a 2-inch line's ends", "",
       key('l') + click({48, 144}) + click({240, 144}) + key('h') + click({49, 145}) + click({239, 143}) +
           click({144, 190}),
       R"(/(ldimen) kxValues [ 2 ] kxSameSet (measures 2) kxCheck
          /(ldimen) kxOf 0 get /kxD exch def kxLines 0 get /kxL exch def
          kxD /pt0 get kxL /pt0 get kxSame kxD /pt1 get kxL /pt1 get kxSame and
          kxD /pt0 get kxL /pt1 get kxSame kxD /pt1 get kxL /pt0 get kxSame and or (on the line's very ends) kxCheck
          kxD /textpt get 1 get kxL /pt0 get 1 get sub -46 96 div kxNearV (its line through the text's click) kxCheck
          aSelected { /(ldimen) aObjInClass } forall (the new dimension is selected) kxCheck)"},
      {"vertical across a slanted line", "",
       key('l') + click({48, 48}) + click({96, 240}) + key('v') + click({48, 48}) + click({96, 240}) +
           click({20, 144}),
       R"(/(ldimen) kxValues [ 2 ] kxSameSet (measures the 2-inch rise) kxCheck)"},
      {"aligned along a slanted line", "",
       key('l') + click({48, 48}) + click({144, 120}) + key('g') + click({48, 48}) + click({144, 120}) +
           click({120, 60}),
       R"(/(ldimen) kxValues [ 1.25 ] kxSameSet (measures 1.25 along it) kxCheck)"},
      {"perpendicular to a slanted reference line", "",
       key('l') + click({48, 240}) + click({144, 144}) + key('l') + click({48, 240}) + click({240, 240}) + key('r') +
           click({96, 192}) + click({48, 240}) + click({240, 240}) + click({200, 150}),
       R"(/(ldimen) kxValues [ 2 sqrt ] kxSameSet (measures 2 inches' component square to it) kxCheck)"},
      {"perpendicular to a horizontal reference line", "",
       key('l') + click({48, 240}) + click({240, 240}) + key('l') + click({48, 144}) + click({240, 192}) + key('r') +
           click({144, 240}) + click({48, 144}) + click({240, 192}) + click({280, 170}),
       R"(/(ldimen) kxValues [ 0.5 ] kxSameSet (measures the half inch square to it) kxCheck)"},
      {"baseline: both from the first point", "",
       key('l') + click({48, 144}) + click({144, 144}) + key('l') + click({144, 144}) + click({240, 144}) + key('i') +
           click({48, 144}) + click({144, 144}) + click({96, 100}) + click({240, 144}),
       R"(/(ldimen) kxValues [ 1 2 ] kxSameSet (1 and 2 from the base) kxCheck)"},
      {"continued: each from the last one's end", "",
       key('l') + click({48, 144}) + click({144, 144}) + key('l') + click({144, 144}) + click({240, 144}) + key('o') +
           click({48, 144}) + click({144, 144}) + click({96, 100}) + click({240, 144}),
       R"(/(ldimen) kxValues [ 1 1 ] kxSameSet (1 and 1 end to end) kxCheck)"},
      {"ordinate: each from the datum", "",
       key('l') + click({48, 144}) + click({144, 144}) + key('l') + click({144, 144}) + click({240, 144}) + key('u') +
           click({48, 144}) + click({144, 144}) + click({144, 100}) + click({240, 144}),
       R"(/(ldimen) kxValues [ 1 2 ] kxSameSet (1 and 2 from the datum) kxCheck)"},
      {"radius and diameter of a circle", "",
       key('c') + drag({144, 144}, {240, 144}) + key('j') + click({240, 144}) + key('k') + click({144, 48}),
       R"(/(raddimen) kxValues [ 1 ] kxSameSet (radius 1) kxCheck
          /(diadimen) kxValues [ 2 ] kxSameSet (diameter 2) kxCheck)"},
      {"angle between two lines", "",
       key('l') + click({48, 240}) + click({240, 240}) + key('l') + click({48, 240}) + click({48, 48}) + key('m') +
           click({144, 240}) + click({48, 144}),
       R"(/(adimen) kxValues [ 90 ] kxSameSet (90 degrees) kxCheck)"},
      {"arc length keeps the arc", "",
       key('a') + click({48, 144}) + click({144, 48}) + click({240, 144}) + key('z') + click({144, 48}),
       R"(/(arclendi) kxValues [ 3.14159 ] kxSameSet (half a turn of radius 1) kxCheck
          /(arc) kxOf length 1 eq (the arc is still there) kxCheck)"},
  };
  runCases(cases);
}

TEST_F(DimensionTools, TheMenuListsItsToolsAndCommandsOnly) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  runCases({{"Dimension after Draw", "", "",
             R"(aBarMenus 4 get aDimensionMenu eq (after Draw) kxCheck
                aDimensionMenu [ 1 /text ] aget (Horizontal) eq (its first tool) kxCheck
                aDimensionMenu [ 11 /text ] aget (Arc Length) eq (its last tool) kxCheck
                aDimensionMenu [ 14 /helpid ] aget 1814 eq (GD&T...) kxCheck
                aDimensionMenu [ 15 /text ] aget (Resolve) eq (Resolve) kxCheck
                aDimensionMenu [ 15 /helpid ] aget 1815 eq (its help id) kxCheck
                true 1400 tlRowsOf { tlNum dup 32 ge exch 42 le and { pop false } if } forall
                aDrawMenu [ 1400 tlRowsOf length 2 add /text ] aget (Snap) eq and (Draw keeps its own tools) kxCheck
                32 tlPickTool aDimensionMenu [ 1 /check ] aget aDrawMenu [ 1 /check ] aget not and
                (the tool is checked where it is listed) kxCheck)"}});
}

// A rectangle with a horizontal and a vertical dimension: a text typed into
// the horizontal one makes the resolve stretch the rectangle. A triangle's
// hypotenuse that cannot be conflicts with the legs, two lines tied by
// nothing fall into two groups: the explanation says so and highlights the
// conflict or the group, Next steps on, and Close erases the highlight.
// Keys 0 to 2: the texts set, all selected, Resolve.
TEST_F(DimensionTools, ResolveMakesTheDrawingMeasureItsTextsOrSaysWhyNot) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const std::string rectangle = key('n') + click({48, 240}) + click({240, 240}) + click({240, 144}) +
                                click({48, 144}) + move({48, 240}) + "down left\nup left\ndown left\nup left\n" +
                                pause(600) + key('h') + click({48, 240}) + click({240, 240}) + click({144, 280}) +
                                key('v') + click({240, 240}) + click({240, 144}) + click({280, 192});
  runCase({"a rectangle 5 wide", "", rectangle,
           R"(2 /(5) kxRetext aAll 1 aSelect dmResolve
              0 kxLines { dup /pt0 get 0 get exch /pt1 get 0 get sub abs 5 kxNearV { 1 add } if } forall
              2 eq (both long sides 5 wide) kxCheck
              /(ldimen) kxValues [ 5 1 ] kxSameSet (the dimensions measure 5 and 1) kxCheck
              dmExplWind null eq (no explanation) kxCheck)"});

  // The explanation takes the keys: Return is its Next, Esc its Close. Esc
  // anywhere also drops the selection: what Close leaves is the drawing as
  // it was with nothing selected.
  const std::string explained = key('0') + "key escape\n" + snap("plain") + key('1') + snap("before") + key('2') +
                                snap("shown") + "key return\n" + snap("next") + "key escape\n" + snap("closed");
  const auto keys = [](const char* retext) {
    return std::string("/kxDigits [ { ") + retext + " kxRetext } { aAll 1 aSelect } { dmResolve } ] store";
  };
  const std::string hypotenuse = keys("2.828 /(3)"), longer = keys("2 /(3)");
  runCase({"an over-dimensioned triangle", hypotenuse.c_str(),
           key('n') + click({48, 240}) + click({240, 240}) + click({48, 48}) + move({48, 240}) +
               "down left\nup left\ndown left\nup left\n" + pause(600) + key('h') + click({48, 240}) +
               click({240, 240}) + click({144, 280}) + key('v') + click({48, 240}) + click({48, 48}) +
               click({20, 144}) + key('g') + click({240, 240}) + click({48, 48}) + click({180, 120}) + explained,
           R"(kxTexts length 2 eq (the explanation showed) kxCheck
              kxTexts 0 get (Conflict 1 of ) kxHas (it names the first conflict) kxCheck
              kxTexts 1 get (Conflict ) aNConflicts 1 gt { 2 } { 1 } ifelse kxInt aCat ( of ) aCat kxHas
              (Next steps on, round to the first after the last) kxCheck
              dmExplWind null eq (Close takes it away) kxCheck)"});
  expectSameSnaps("before", "shown", false);
  expectSameSnaps("plain", "closed", true);

  runCase({"two lines tied by nothing", longer.c_str(),
           key('l') + click({48, 96}) + click({240, 96}) + key('l') + click({48, 240}) + click({144, 240}) +
               key('h') + click({48, 96}) + click({240, 96}) + click({144, 60}) + key('h') + click({48, 240}) +
               click({144, 240}) + click({96, 280}) + explained,
           R"(kxTexts length 2 eq (the explanation showed) kxCheck
              kxTexts 0 get (into 2 separate groups. Group 1 is highlighted.) kxHas (two groups, the first shown) kxCheck
              kxTexts 1 get (Group 2 is highlighted.) kxHas (Next shows the second) kxCheck
              dmExplWind null eq (Close takes it away) kxCheck
              [ kxLines { dup /pt0 get exch /pt1 get kxDist } forall ] [ 1 2 ] kxSameSet (the lines kept their lengths) kxCheck)"});
  expectSameSnaps("before", "shown", false);
  expectSameSnaps("shown", "next", false);
  expectSameSnaps("plain", "closed", true);
}

// Esc in the middle of a linear dimension gives its clicks up: the window
// comes back as it was before the tool was picked, and the tool picked
// again starts from its first point (a click there makes nothing).
TEST_F(DimensionTools, EscGivesUpAHalfMadeDimension) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const std::string line = key('l') + click({48, 144}) + click({240, 144}) + "key escape\n" + snap("before");
  const auto esc = [this](char tool) { return "key escape\n" + snap("after") + key(tool) + click({144, 250}); };
  const char* nothing = R"(/(ldimen) kxOf length 0 eq (no dimension from the clicks given up) kxCheck)";
  for (const script_steps::StepCase& c : std::vector<script_steps::StepCase>{
           {"after the first point", "", line + key('h') + click({48, 144}) + esc('h'), nothing},
           {"after the second point", "", line + key('h') + click({48, 144}) + click({240, 144}) + esc('h'), nothing},
           {"the reference line of a perpendicular one", "", line + key('r') + click({144, 144}) + esc('r'), nothing},
       }) {
    runCase(c);
    expectSameSnaps("before", "after", true);
  }
}

// The GD&T dialog makes a position frame with 0.1 and datum A where the
// next double click goes; a double click opens the dialog filled from it
// (noted as it opens: Esc closes it, since it takes the keys), and datum B
// replaces the frame in place. Two clicks make a label instead.
TEST_F(DimensionTools, GdtFramesAndLabelsFromTheDialog) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const char* fill = R"(/kxDialog /dmGDTDialog load def /kxSeen [ ] def
                        /dmGDTDialog {
                          kxDialog /kxSeen [ dmGDTSym 0 get dmGDTDlg [ 121 /text ] aget
                                             dmGDTDlg [ 123 /text ] aget ] store
                        } def
                        % After Esc in the dialog the headless keys come shifted.
                        /kxOnKey /onKey load def /onKey { dup /(Q) eq { pop /(q) } if kxOnKey } def
                        dmGDTMenu 0 12 dmGDTPick dmGDTDlg [ 121 /text ] /(0.1) aput
                        dmGDTDlg [ 123 /text ] /(A) aput dmGDTOk)";
  const std::string twice = "down left\nup left\n" + pause(50) + "down left\nup left\n" + pause(600);
  runCases({
      {"a frame, reopened and replaced", fill, move({300, 200}) + twice + twice + "key escape\n" + pause(300),
       R"(/(gdt) kxOf length 1 eq (one frame) kxCheck
          kxSeen length 3 eq (the double click opened it) kxCheck
          kxSeen aload pop /(A) eq (datum A) kxCheck /(0.1) eq (0.1) kxCheck 13 eq (position) kxCheck
          /(gdt) kxOf 0 get aGList aGDTEdit pop pop pop /kxX exch def
          /(gdt) kxOf 0 get aGList dmGDTOpenOn dmGDTDlg [ 123 /text ] /(B) aput dmGDTOk
          /(gdt) kxOf length 1 eq (still one frame) kxCheck
          /(gdt) kxOf 0 get aGList aGDTEdit pop pop pop kxX sub abs 1e-9 lt (in the same place) kxCheck
          2 aGetGDTStr /(B) eq (it has datum B) kxCheck)"},
      {"a modifier other than M, L or S",
       R"(/kxAlerted () def /aAlert { /kxAlerted exch store } def
          dmGDTMenu dmGDTDlg [ 121 /text ] /(0.1) aput dmGDTDlg [ 122 /text ] /(X) aput dmGDTOk
          /kxKept dmGDTWind null ne def /kxSaid kxAlerted def
          dmGDTDlg [ 122 /text ] /(m) aput dmGDTOk)",
       "",
       R"(kxKept (X keeps the dialog open) kxCheck kxSaid (M, L or S) kxHas (it says what a modifier is) kxCheck
          dmGDTWind null eq (m is taken) kxCheck 0 0 aGetGDT_M /(M) eq (as M) kxCheck)"},
      {"a label by two clicks", fill, click({100, 300}) + click({220, 240}),
       R"(/(label) kxOf length 1 eq (one label) kxCheck /(gdt) kxOf length 0 eq (no loose frame) kxCheck)"},
  });
}

// Dimension Settings: the selected dimension and new ones take the values;
// the select tool drags a selected dimension's text; the input palette
// shows a dimension's template and tolerances; Variables stores a name's
// value in the drawing, and a dimension naming it resolves to it.
TEST_F(DimensionTools, SettingsTextDragsFeedbackAndVariables) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const std::string line = key('l') + click({48, 144}) + click({240, 144}) + key('h') + click({48, 144}) +
                           click({240, 144}) + click({144, 190});
  runCases({
      {"settings", "", line,
       R"(dmSettingsDialog aSetDlg [ 1 /sel ] [ 1 ] aput aSetDlg [ 2 /text ] /(0.01) aput
          aSetDlg [ 4 /text ] /(0.01) aput aSetDlgAccept
          aSetDlg null eq (the dialog closed) kxCheck
          /(ldimen) kxOf 0 get dup /dimstyle get 1 eq (symmetric tolerance) kxCheck /precision get 2 eq (2 decimals) kxCheck
          aDimenDefault { /dimstyle get 1 eq } forall (new ones too) kxCheck
          dmSettingsDialog aSetDlg [ 12 /text ] /(300) aput aSetDlgAccept
          aSetDlg null ne (a size past 127 is refused) kxCheck)"},
      {"a selected dimension's text dragged", "", line + key('s') + click({144, 190}) + drag({144, 190}, {200, 230}),
       R"(/(ldimen) kxOf 0 get /textpt get 1 get kxLines 0 get /pt0 get 1 get sub -86 96 div kxNearV
          (the text went down with the pointer) kxCheck
          /(ldimen) kxValues [ 2 ] kxSameSet (it measures as before) kxCheck)"},
      {"the dimensions' feedback", "", "",
       R"([ /(#) /(.500) /(-.500) ] aADimenFeedback aFeedbackSetup aInputLayout aInputDimenLayout eq
          (the input palette takes the template and tolerances) kxCheck)"},
      {"variables", "", line,
       R"(/(ldimen) kxOf 0 get aGList [ /text /(w+1) ] aSetAttr
          aSelected 0 aSelect dmVariables aSetDlg [ 0 /text ] /(2) aput aSetDlgAccept
          aDocAttr /(w) get /(2) eq (stored in the drawing) kxCheck
          aAll 1 aSelect dmResolve
          kxLines 0 get dup /pt0 get exch /pt1 get kxDist 3 kxNearV (the line is 3 long) kxCheck)"},
  });
}

}  // namespace
