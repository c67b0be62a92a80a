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

using script_steps::Step;

class TextScripts : public script_steps::ScriptSteps {
 protected:
  // The document holds a line beside what the steps make; the text tool is
  // current; F12 checks and quits; F2..F4 run the procs of Text menu items.
  std::string part(const std::string& checks) const {
    return "/kxSnaps { [ /pt0 [ 0 0 0 ] /pt1 [ 0.5 0.5 0 ] ] aLineMake aStore 43 tlPickTool } def\n"
           "/kxMenuRun { aTextMenu [ 4 -1 roll /sub ] aget [ 3 -1 roll /proc ] aget exec } def\n"
           "/kxExportSel { /(" + (home / "sel.txt").string() + ") 1 aTextExport pop } def\n"
           "/kxExportAll { /(" + (home / "all.txt").string() + ") 1 aTextExport pop } def\n"
           "/onKey {\n"
           "  1 index 16#FFFF and\n"
           "  dup 16#807B eq { pop pop pop kxChecks /(done) kxLine quit } {\n"
           "  dup 16#8071 eq { pop pop pop 7 1 kxMenuRun } {\n"
           "  dup 16#8072 eq { pop pop pop 6 6 kxMenuRun } {\n"
           "  dup 16#8073 eq { pop pop pop kxExportSel } {\n"
           "  dup 16#8074 eq { pop pop pop kxExportAll } {\n"
           "  pop tlOnKey } ifelse } ifelse } ifelse } ifelse } ifelse\n"
           "} def\n"
           "/kxText { null aAll { dup /(textEd) aObjInClass { exch pop } { pop } ifelse } forall } def\n"
           "/kxChecks {\n" + checks + "\n} def\n";
  }
  static std::string fkey(int n) { return "key f" + std::to_string(n) + "\n" + pause(100); }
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
    mark 43 tlToolRow tlName aHelpId 1901 eq 44 tlToolRow tlName aHelpId 1902 eq and
    45 tlToolRow tlName aHelpId 1903 eq and (the tools take the Text menu's ids) kxCheck cleartomark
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
  const std::string input = drag({100, 100}, {400, 160}) + "type " + typed + "\n" + pause(100) + "key enter\n" +
                            pause(100) + "type second line\n" + pause(100) + doubleClick({110, 108}) + fkey(2) + fkey(3) + fkey(4) +
                            "keydown ctrl\nkey a\nkeyup ctrl\n" + pause(300) + fkey(5) + fkey(12);
  const std::string out = run(part(std::string(R"(
    /kxT kxText def
    kxT null ne (a text was made) kxCheck
    kxT /string get /()" + typed + R"(\nsecond line) eq (string reads back as typed) kxCheck
    txEditing (the text is still edited) kxCheck
    txCharStyle /flag get 1 and 0 ne (bold from the menu) kxCheck
    txCharStyle txSizeOf 18 sub abs 1e-4 lt (18 points from the menu) kxCheck
    txMenuChecks txStyleMenu [ 1 /check ] aget txSizeMenu [ 6 /check ] aget and (the menu checks them) kxCheck
    aSelected aCount 0 eq (Ctrl+A selected nothing of the drawing) kxCheck
  )")),
                              input);
  script_steps::expectAllOk(out, log());
  EXPECT_EQ(exported("sel.txt"), "Shaft ") << "the double-clicked word with its space";
  EXPECT_EQ(exported("all.txt"), typed + "\nsecond line\n") << "Ctrl+A selected the whole text (its end closes a paragraph)";
}

}  // namespace
