// The text scripts in the real program without a display: the procedures
// the text, balloon and bill-of-materials modules run by name, and the text
// tool driven by scripted input as a user would type. Keys that letters
// would take go through a test "onKey": F12 runs the checks, F2 to F4
// choose Text menu items as the menu runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/scripts/script_steps.h"

namespace {

namespace fs = std::filesystem;
using script_steps::Step;

class TextScripts : public script_steps::ScriptSteps {
 protected:
  // The document holds a line beside what the steps make; `setup` runs
  // after it (the text tool is current unless it picks another). F1 to F11
  // run the entries of "kxFKeys" (procedures the test gives), F12 checks
  // and quits; every other key goes where a user's would.
  std::string part(const std::string& checks, const std::string& fkeys = "",
                   const std::string& setup = "") const {
    return "/kxSnaps { [ /pt0 [ 0 0 0 ] /pt1 [ 0.5 0.5 0 ] ] aLineMake aStore 43 tlPickTool " + setup + " } def\n"
           "/kxMenuRun { aTextMenu [ 4 -1 roll /sub ] aget [ 3 -1 roll /proc ] aget exec } def\n"
           "/kxHome /(" + home.string() + "/) def\n"
           "/kxExportTo { kxHome exch aCat 1 aTextExport pop } def\n"
           "/kxFKeys [ " + fkeys + " ] def\n"
           "/onKey {\n"
           "  1 index 16#FFFF and 16#807B eq { pop pop kxChecks /(done) kxLine quit } {\n"
           "  1 index 16#FFFF and 16#8070 sub dup 0 ge 1 index kxFKeys length lt and {\n"
           "    3 1 roll pop pop kxFKeys exch get exec } { pop tlOnKey } ifelse } ifelse\n"
           "} def\n"
           "/kxText { null aAll { dup /(textEd) aObjInClass { exch pop } { pop } ifelse } forall } def\n"
           "/kxChecks {\n" + checks + "\n} def\n";
  }
  static std::string fkey(int n) { return "key f" + std::to_string(n) + "\n" + pause(100); }
  static std::string chord(const char* mod, const char* key) {
    return std::string("keydown ") + mod + "\nkey " + key + "\nkeyup " + mod + "\n" + pause(100);
  }
  static std::string keys(const char* name, int n = 1) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::string("key ") + name + "\n" + pause(50);
    return s;
  }
  static std::string doubleClick(Step p) {
    return move(p) + "down left\nup left\n" + pause(50) + "down left\nup left\n" + pause(600);
  }
  std::string exported(const char* name) const { return script_steps::readAll(home / name); }
};

// What the native side runs: each name is defined and leaves the stack as
// its caller expects; the shipped font is in the catalogue.
TEST_F(TextScripts, TheNamesTheTextModulesRunKeepTheirContracts) {
  const std::string out = run(part(R"(
    [ aVFontList ] false exch { /(plotter) eq or } forall (the catalogue holds plotter) kxCheck
    count aTextUpdateNameArray count 1 sub eq (aTextUpdateNameArray leaves the stack) kxCheck
    count aBalloonsUpdateNameArray count 1 sub eq (aBalloonsUpdateNameArray leaves the stack) kxCheck
    count aTextFeedback exch count 2 sub eq exch pop (aTextFeedback leaves one value) kxCheck
    mark [ /(1) /(2) /(0) /(3) /(4) ] { aTextFeedback aFeedbackSetup } stopped not (which the palette takes) kxCheck
    cleartomark
    /aInfoStale false store aTextUpdateNameArray aInfoStale
    /aInfoStale false store aBalloonsUpdateNameArray aInfoStale and (each marks the info palette stale) kxCheck
    /kxAt -1 def 0 aBarMenus { aModifyMenu eq { dup /kxAt exch def } if 1 add } forall pop
    aBarMenus kxAt 1 add get aTextMenu eq (the Text menu follows Modify) kxCheck
    [ 43 44 45 ] { tlToolRow tlName aHelpId } forall 1923 eq exch 1922 eq and exch 1921 eq and
    aTextMenu [ 1 /helpid ] aget 1901 eq and aTextMenu [ 3 /helpid ] aget 1903 eq and
    (the tools' ids in the Text menu's block) kxCheck
    kxBOMDatabase aBOMLayoutGetList length 1 eq (a default bill-of-materials database) kxCheck
  )"),
                              fkey(12));
  script_steps::expectAllOk(out, log());
}

// A box dragged with the text tool takes typed cp1252 text and a second
// paragraph; a double click picks a word, which the Text menu makes bold
// and 18 points; Ctrl+A while editing selects the whole text, not the
// drawing.
TEST_F(TextScripts, TypingStylingAndSelectAllInATextBox) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const std::string typed = "Shaft \xD8"
                            "20 \xB1"
                            "0.1";
  const std::string input = drag({100, 100}, {400, 160}) + "type " + typed + "\n" + pause(100) + keys("enter") +
                            "type second line\n" + pause(100) + doubleClick({110, 108}) + fkey(1) + fkey(2) + fkey(3) +
                            chord("ctrl", "a") + pause(200) + fkey(4) + fkey(12);
  const std::string out = run(part(std::string(R"(
    /kxT kxText def
    kxT null ne (a text was made) kxCheck
    kxT /string get /()" + typed + R"(\nsecond line) eq (string reads back as typed) kxCheck
    txEditing (the text is still edited) kxCheck
    txCharStyle /flag get 1 and 0 ne (bold from the menu) kxCheck
    txCharStyle txSizeOf 18 sub abs 1e-4 lt (18 points from the menu) kxCheck
    txMenuChecks txStyleMenu [ 1 /check ] aget txSizeMenu [ 6 /check ] aget and (the menu checks them) kxCheck
    aSelected aCount 0 eq (Ctrl+A selected nothing of the drawing) kxCheck
  )"),
                                   "{ 7 1 kxMenuRun } { 6 6 kxMenuRun } { /(sel.txt) kxExportTo } { /(all.txt) kxExportTo }"),
                              input);
  script_steps::expectAllOk(out, log());
  EXPECT_EQ(exported("sel.txt"), "Shaft ") << "the double-clicked word with its space";
  EXPECT_EQ(exported("all.txt"), typed + "\nsecond line\n") << "Ctrl+A selected the whole text (its end closes a paragraph)";
}

// The caret keys, BackSpace and Delete act in the edited text; Shift
// extends the selection; Esc ends the typing and picks the select tool; a
// click elsewhere ends it too, and a text left empty does not stay.
TEST_F(TextScripts, CaretKeysDeletionAndTheEndOfTyping) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const std::string input = drag({100, 100}, {400, 160}) + "type abcd\n" + pause(100) + keys("left", 2) +
                            keys("backspace") + keys("delete") + keys("home") + "type <\n" + pause(100) + keys("end") +
                            "type >\n" + pause(100) + chord("shift", "left") + chord("shift", "left") + fkey(1) +
                            click({100, 250}) + fkey(2) + keys("escape") + pause(200) + fkey(12);
  const std::string out = run(part(R"(
    [ aAll { dup /(textEd) aObjInClass not { pop } if } forall ] /kxTexts exch def
    kxTexts length 1 eq (the empty second text did not stay) kxCheck
    kxTexts length 1 ge { kxTexts 0 get /string get /(<ad>) eq } { false } ifelse (the keys edited the text) kxCheck
    txEditing not (Esc ended the typing) kxCheck
    tlTool 20 eq (and picked the select tool) kxCheck
    kxEditingAfterClick (a click elsewhere started a new text) kxCheck
  )",
                                   "{ /(sel.txt) kxExportTo } { /kxEditingAfterClick txEditing aTextSize 0 eq and def }"),
                              input);
  script_steps::expectAllOk(out, log());
  EXPECT_EQ(exported("sel.txt"), "d>\n") << "Shift+Left twice from the end (its paragraph ends the copy)";
}

// The balloon tool numbers its balloons on from the settings; the info
// palette has balloon rows; with the select tool a selected balloon's leader
// end is dragged.
TEST_F(TextScripts, BalloonsAreNumberedAndTheirLeaderDragged) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const std::string input = drag({100, 150}, {200, 100}) + drag({100, 250}, {200, 200}) + fkey(1) +
                            click({150, 225}) + fkey(2) + drag({200, 200}, {260, 230}) + fkey(12);
  const std::string out = run(part(R"(
    [ aAll { dup /(balloon) aObjInClass not { pop } if } forall ] /kxBalls exch def
    kxBalls length 2 eq (two balloons) kxCheck
    0 kxBalls { /text1 get cvi dup mul add } forall 5 eq (numbered 1 and 2) kxCheck
    kxBallText1 /(3) eq (the next is 3) kxCheck
    aInfoClassRows { aload pop exch /(balloon) eq { /kxRows exch def } { pop } ifelse } forall
    kxRows txInfoBalloonRows eq (the info palette's balloon rows) kxCheck
    kxBalls 1 get aGetEnvelope /kxAfter exch def
    false 0 1 5 { dup kxBefore exch get exch kxAfter exch get sub abs 1e-6 gt or } for (the drag moved the leader's end) kxCheck
  )",
                                   "{ 20 tlPickTool } { aSelected aGetEnvelope /kxBefore exch def }", "44 tlPickTool"),
                              input);
  script_steps::expectAllOk(out, log());
}

// A plain-text file chosen in the open dialog becomes a new text, a line a
// paragraph. (The checks run from the same key: once the dialog has closed,
// keys no longer reach the headless document window.)
TEST_F(TextScripts, ImportThroughTheOpenDialog) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  start_spawn::writeFile(home / "notes.txt", "first\nsecond\n");
  const std::string out = run(part(R"(
    kxText dup null ne { /string get /(first\nsecond\n) eq } { pop false } ifelse (the file's lines) kxCheck
    aSelected aCount 1 eq (the new text is selected) kxCheck
  )",
                                   "{ 10 aTextMenu [ 3 -1 roll /proc ] aget exec kxChecks /(done) kxLine quit }"),
                              fkey(1), "open " + (home / "notes.txt").string() + "\n");
  script_steps::expectAllOk(out, log());
}

// Parts tagged through the tag dialog, one labelled with the label tool,
// a table placed with a click and the bill of materials exported through
// the save dialog as tab-separated rows.
TEST_F(TextScripts, BillOfMaterialsTagLabelTableAndExport) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const std::string input = click({60, 300}) + click({160, 300}) + click({60, 340}) + click({160, 340}) + fkey(1) +
                            fkey(2) + drag({100, 300}, {130, 260}) + fkey(3) + click({300, 100}) + fkey(4);
  const fs::path bom = home / "bom.txt";
  const std::string out = run(part(R"(
    [ aAll { dup /(balloon) aObjInClass not { pop } if } forall ] /kxBalls exch def
    kxBalls length 1 eq { kxBalls 0 get /text1 get /(1) eq } { false } ifelse (one balloon numbered 1) kxCheck
    kxBalls length 1 eq { kxBalls 0 get aBOMBallTest } { false } ifelse (a bill-of-materials balloon) kxCheck
    kxBOMNextNumber 2 eq (the next number is 2) kxCheck
    0 aAll { /(clump) aObjInClass { 1 add } if } forall 1 eq (a table was placed) kxCheck
    0 aAll { kxBOMDatabase kxBOMLayout aBOMAttributeGetList 0 get aBOMTagGet exch pop add } forall 3 eq
    (three parts tagged) kxCheck
  )",
                                   "{ aDocAll 1 aSelect bmTagDialog aSetDlg [ 0 /text ] /(Bolt) aput aSetDlgAccept "
                                   "aSelected 0 aSelect } { 45 tlPickTool } { bmPlaceTable } "
                                   "{ bmExport kxChecks /(done) kxLine quit }",
                                   "22 tlPickTool"),
                              input, "save " + bom.string() + "\n");
  script_steps::expectAllOk(out, log());
  // Each cell ends in a tab; parts without a balloon have no number and
  // come first in ascending order.
  EXPECT_EQ(script_steps::readAll(bom), "Item\tAttribute 1\t\n\tBolt\t\n\tBolt\t\n1\tBolt\t\n");
}

// The layouts dialog renames an attribute and sets its type, refusing an
// unknown one; the bill-of-materials database and counters are saved
// variables: a document written with a second layout and reopened brings
// them back.
TEST_F(TextScripts, TheBillOfMaterialsTravelsWithTheDocument) {
  const fs::path doc = home / "parts.kx6";
  const std::string out = run(part(R"(
    kxBOMDatabase aBOMLayoutNew /kxBOMLayout exch store /kxBOMDatabase exch store
    /kxBOMNextNumber 7 store
    bmLayoutDialog aSetDlg [ 23 /text ] /(number) aput aSetDlgAccept
    aSetDlg null ne (the layouts dialog refuses a type it does not know) kxCheck
    aSetDlg [ 22 /text ] /(Qty) aput aSetDlg [ 23 /text ] /(qttytype) aput aSetDlgAccept
    kxBOMDatabase kxBOMLayout aBOMAttributeGetList 0 get /(Qty) eq (and renames an attribute) kxCheck
    kxBOMDatabase kxBOMLayout /(Qty) aBOMAttributeGetDef 2 get /qttytype eq (and sets its type) kxCheck
    /()" + doc.string() + R"() aSaveTo (the document was written) kxCheck
    /kxBOMDatabase aBOMLayoutMakeDefaultDB store /kxBOMNextNumber 1 store
    aFileClose pop /()" + doc.string() + R"() aOpenPath (and opened again) kxCheck
    kxBOMDatabase aBOMLayoutGetList length 2 eq (with both layouts) kxCheck
    kxBOMNextNumber 7 eq (and the next number) kxCheck
  )"),
                              fkey(12));
  script_steps::expectAllOk(out, log());
}

// The layouts dialog shows every attribute of a layout, a page at a time;
// names may trade places, but one name given twice or none is refused and
// changes nothing.
TEST_F(TextScripts, TheLayoutsDialogShowsEveryAttribute) {
  const std::string out = run(part(R"(
    13 { kxBOMDatabase kxBOMLayout aBOMAttributeNew pop /kxBOMDatabase exch store } repeat
    /kxNames kxBOMDatabase kxBOMLayout aBOMAttributeGetList def
    kxNames length 14 eq (a layout of 14 attributes) kxCheck
    bmLayoutDialog
    true 0 1 11 { dup 4 mul 22 add aSetDlg exch [ exch /text ] aget exch kxNames exch get eq and } for
    (the first page shows twelve of them in order) kxCheck
    aSetDlg [ 7 /text ] aget /(More Attributes) eq (and a button to the next) kxCheck
    aSetDlg [ 7 /action ] aget exec
    aSetDlg [ 22 /text ] aget kxNames 12 get eq aSetDlg [ 26 /text ] aget kxNames 13 get eq and
    (the next page shows the last two) kxCheck
    aSetDlg [ 26 /text ] /(Qty) aput aSetDlg [ 27 /text ] /(qttytype) aput aSetDlg [ 28 /text ] /(1) aput
    aSetDlg [ 29 /check ] false aput aSetDlgAccept
    kxBOMDatabase kxBOMLayout /(Qty) aBOMAttributeGetDef dup 0 get /(1) eq exch dup 2 get /qttytype eq exch 3 get not
    and and (the last attribute renamed, typed, given a default and left out of tables) kxCheck
    /bmPage 0 store bmLayoutDialog
    aSetDlg [ 22 /text ] kxNames 1 get aput aSetDlg [ 26 /text ] kxNames 0 get aput aSetDlgAccept
    kxBOMDatabase kxBOMLayout aBOMAttributeGetList dup 0 get kxNames 1 get eq exch 1 get kxNames 0 get eq and
    (two names trade places) kxCheck
    [ [ 22 /(Qty) ] [ 22 () ] ] {
      aload pop /kxV exch def /kxI exch def
      /kxBefore kxBOMDatabase kxBOMLayout aBOMAttributeGetList aload length array astore def
      bmLayoutDialog aSetDlg [ kxI /text ] kxV aput aSetDlgAccept
      kxBOMDatabase kxBOMLayout aBOMAttributeGetList /kxAfter exch def
      aSetDlg null ne kxAfter length kxBefore length eq and
      0 1 kxAfter length 1 sub { dup kxAfter exch get exch kxBefore exch get eq and } for
      (the name ) kxV aCat /( is refused and nothing changes) aCat kxCheck
      aSetDlgClose
    } forall
  )"),
                              fkey(12));
  script_steps::expectAllOk(out, log());
}

// The balloon settings dialog keeps each field where it belongs, lengths
// typed in the document's units.
TEST_F(TextScripts, BalloonSettingsKeepEachField) {
  const std::string out = run(part(R"(
    txBallDialog
    [ [ 0 /(2) ] [ 1 /(3) ] [ 2 /(0.75) ] [ 3 /(0.2) ] [ 4 /(9) ] [ 5 /(B) ] ] { aload pop aSetDlg [ 4 -1 roll /text ] 3 -1 roll aput } forall
    aSetDlgAccept
    aSetDlg null eq (the settings are taken) kxCheck
    kxBallFrame 2 eq kxBallArrow 3 eq and (frame and arrowhead kinds) kxCheck
    kxBallWidth 0.75 txToInches sub abs 1e-9 lt kxBallSize 0.2 txToInches sub abs 1e-9 lt and (width and text size) kxCheck
    kxBallText1 /(9) eq kxBallText2 /(B) eq and (the two texts) kxCheck
  )"),
                              fkey(12));
  script_steps::expectAllOk(out, log());
}

// The table options reach the export: no position column, the rows sorted
// by a column and descending; a colour or column the document does not
// know is refused and changes nothing.
TEST_F(TextScripts, TableOptionsReachTheExport) {
  const fs::path bom = home / "sorted.txt";
  const std::string out = run(part(R"(
    /kxAttr kxBOMDatabase kxBOMLayout aBOMAttributeGetList 0 get def
    [ /(Bolt) /(Washer) /(Nut) ] {
      [ /pt0 [ 0 0 0 ] /pt1 [ 1 1 0 ] ] aLineMake dup aStore exch kxAttr exch aBOMTagSet
    } forall
    [ [ 3 /(NoSuchColour) ] [ 4 /(No Such Column) ] [ 6 /(-1) ] [ 9 /(1 x) ] ] {
      aload pop /kxV exch def /kxI exch def
      bmOptionsDialog aSetDlg [ kxI /text ] kxV aput aSetDlg [ 1 /check ] false aput aSetDlgAccept
      aSetDlg null ne kxBOMPosition and (the field ) kxV aCat /( is refused) aCat kxCheck
      aSetDlgClose
    } forall
    bmOptionsDialog
    aSetDlg [ 1 /check ] false aput aSetDlg [ 4 /text ] kxAttr aput aSetDlg [ 5 /check ] false aput
    aSetDlg [ 0 /text ] /(Pos) aput aSetDlgAccept
    aSetDlg null eq (the options are taken) kxCheck
    bmOptions dup /sortby get kxAttr eq exch /sorttype get /(stringtype) eq and (sorted as text by the column) kxCheck
    kxHome /(sorted.txt) aCat bmOptions kxBOMDatabase kxBOMLayout aExportBOMTable
  )"),
                              fkey(12));
  script_steps::expectAllOk(out, log());
  EXPECT_EQ(script_steps::readAll(bom), "Attribute 1\t\nWasher\t\nNut\t\nBolt\t\n");
}

}  // namespace
