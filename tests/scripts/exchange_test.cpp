// Edit's Cut, Copy and Paste, pictures through File > Import and Export,
// File > Export PDF, Window > Folders... and Help's folder shortcuts, in the
// real program without a display: lines drawn with the line tool, the
// command keys and menu items as a user gives them, the file dialogs and
// boxes answered in order, and what was written read by outside checkers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/kit/checker.h"
#include "tests/scripts/script_steps.h"

namespace {

namespace fs = std::filesystem;
using script_steps::Step;
using script_steps::readAll;

class Sharing : public script_steps::ScriptSteps {
 protected:
  // "u" is Undo, "k" notes what the row's kxNote keeps, "m" runs the
  // row's command.
  static constexpr const char* kPart = R"(
/kxOnKeyWas /onKey load def
/onKey {
  dup /(u) eq { pop pop aUndo } { dup /(k) eq { pop pop kxNote } { dup /(m) eq { pop pop kxCommand } {
  kxOnKeyWas } ifelse } ifelse } ifelse
} def
/kxNote { } def
/kxCommand { } def
/kxCount { 0 exch { pop 1 add } forall } def
/kxEnds { dup /pt0 get exch /pt1 get } def
% The lines' ends, kept as kxWere to compare with later.
/kxShot { [ kxLines { kxEnds 2 array astore } forall ] } def
/kxSameLines {
  kxLines length kxWere length eq
  kxLines { kxEnds /kxQ1 exch def /kxQ0 exch def
    false kxWere { aload pop kxQ1 kxNear exch kxQ0 kxNear and or } forall and } forall
} def
% (menu) (item text) -- proc: the item's procedure, found by its text.
/kxItem {
  /kxT exch def aMenuByName /kxM exch def null
  1 1 kxM /nitems get { kxM exch 2 copy /text 2 array astore aget kxT eq { /proc 2 array astore aget exch pop } { pop pop } ifelse } for
} def
/kxEditEnabled { /kxI exch def aEditMenu [ kxI /enable ] aget } def
)";
  std::string runCase(const std::string& setup, const std::string& checks, const std::string& input,
                      const std::string& answers = "") {
    return run(std::string(kPart) + "/kxSnaps { /kxSnapString /(o) store " + setup + " } def\n/kxChecks {\n" + checks +
                   "\n} def\n",
               input, answers);
  }
  static std::string line(Step a, Step b) { return key('l') + click(a) + click(b); }
  static std::string ctrl(char c) { return std::string("keydown ctrl\nkey ") + c + "\nkeyup ctrl\n" + pause(300); }
  // Two lines, both selected by a box of the select tool.
  static std::string twoSelected() {
    return line({40, 40}, {160, 40}) + line({40, 100}, {160, 100}) + key('s') + drag({20, 20}, {200, 130});
  }
  fs::path path(const std::string& name) const { return home / name; }
};

// Copy once, paste twice: six lines, the second paste selected; Cut takes
// the selection away and one Undo brings it back; Paste is greyed until
// something was copied.
TEST_F(Sharing, CutCopyAndPasteFromTheKeys) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const std::vector<script_steps::StepCase> cases = {
      {"Ctrl+C, Ctrl+V, Ctrl+V on two selected lines",
       "/kxNote { /kxPasteBefore 6 kxEditEnabled def } def",
       twoSelected() + key('k') + ctrl('c') + ctrl('v') + ctrl('v'),
       R"(kxPasteBefore not (Paste greyed before a copy) kxCheck
          6 kxEditEnabled (Paste enabled after it) kxCheck
          kxLines length 6 eq (six lines) kxCheck
          aSelected kxCount 2 eq (the last two pasted are selected) kxCheck
          aUndo kxLines length 4 eq (one Undo takes one paste back) kxCheck)"},
      {"Ctrl+X then Undo",
       "/kxNote { /kxWere kxShot def /kxLeft kxAllCount def } def /kxCommand { /kxAfterCut kxAllCount def } def",
       twoSelected() + key('k') + ctrl('x') + key('m') + key('u'),
       R"(kxLeft 2 eq kxAfterCut 0 eq and (two lines before the cut, none after) kxCheck
          kxSameLines (one Undo restores both) kxCheck)"},
      {"Cut leaves nothing, then Paste brings the lines back selected",
       "/kxNote { /kxWere kxShot def } def /kxCommand { /kxAfterCut kxAllCount def } def",
       twoSelected() + key('k') + ctrl('x') + key('m') + ctrl('v'),
       R"(kxAfterCut 0 eq (the cut left nothing) kxCheck
          kxLines length 2 eq aSelected kxCount 2 eq and (two pasted, selected) kxCheck)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script_steps::expectAllOk(runCase(c.setup, c.checks, c.input), log());
  }
}

// A BMP that ppmtobmp wrote and a metafile that File > Export wrote both
// come in through File > Import as pictures, selected; the metafile is one
// wmf2svg reads, and the Bitmaps export asks for Monochrome.
TEST_F(Sharing, PicturesComeInAndGoOutThroughTheMenus) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  std::string ppm = "P3\n4 3\n255\n";
  for (int i = 0; i < 12; ++i) ppm += i % 2 ? "255 0 0\n" : "0 0 255\n";
  const fs::path bmp = path("in.bmp"), wmf = path("out.wmf"), mono = path("mono.bmp");
  KX_ASSERT_CHECKER(checker::run({"ppmtobmp"}, [&] {
    checker::Io io = checker::Io::text(ppm);
    io.outFile = bmp.string();
    return io;
  }()));
  const std::string checks = R"(
    (Export) (MetaFiles) kxItem aMenuExec
    (Import) (Bitmaps) kxItem aMenuExec
    /(bitmap) kxOf length 1 eq (the BMP is a picture) kxCheck
    aSelected kxCount 1 eq aSelected { /(bitmap) aObjInClass } forall and (and alone selected) kxCheck
    (Import) (MetaFiles) kxItem aMenuExec
    /(meta) kxOf length 1 eq (the metafile is a picture) kxCheck
    aSelected kxCount 1 eq aSelected { /(meta) aObjInClass } forall and (and alone selected) kxCheck
    (Export) (Bitmaps) kxItem aMenuExec
    aSetDlg 0 aSetText (Monochrome) eq (Bitmaps asks for Monochrome) kxCheck
    aSetDlg [ 0 /check ] true aput aSetDlgAccept
    xlMono (remembered) kxCheck
  )";
  const std::string answers =
      "save " + wmf.string() + "\nopen " + bmp.string() + "\nopen " + wmf.string() + "\nsave " + mono.string() + "\n";
  script_steps::expectAllOk(runCase("", checks, twoSelected(), answers), log());
  KX_EXPECT_CHECKER(checker::run({"wmf2svg", "-o", path("out.svg").string(), wmf.string()}));
  // A one-bit BMP: the bit count at byte 28.
  const std::string written = readAll(mono);
  ASSERT_GT(written.size(), 30u);
  EXPECT_EQ(written.substr(0, 2), "BM");
  EXPECT_EQ(static_cast<int>(written[28]), 1);
}

// Export PDF with the drawing and one file attached: qpdf finds it sound
// and pdfdetach lists both; an empty drawing is said and writes nothing.
TEST_F(Sharing, ExportPdfWithAttachments) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  start_spawn::writeFile(path("notes.txt"), "Notes beside the drawing.\n");
  const fs::path pdf = path("drawing.pdf"), empty = path("empty.pdf");
  const std::string checks = R"(
    (File) (Export PDF...) kxItem aMenuExec
    aSetDlg null ne (the dialog is up) kxCheck
    aSetDlg [ 2 /text ] (the notes) aput exAttachAdd
    exAttachRows length 1 eq (one file listed) kxCheck
    exAttachRows 0 get 1 get (the notes) eq (with its description) kxCheck
    aSetDlg [ 0 /check ] true aput aSetDlgAccept
    aSetDlg null eq (OK closed it) kxCheck
    flagsAttach 0 eq AttachListN 0 eq and (the export took its list) kxCheck
  )";
  const std::string answers = "open " + path("notes.txt").string() + "\nsave " + pdf.string() + "\n";
  script_steps::expectAllOk(runCase("", checks, twoSelected(), answers), log());
  script_steps::expectAllOk(runCase("", R"(
    (File) (Export PDF...) kxItem aMenuExec
    aSetDlg null eq (nothing to export: no dialog) kxCheck
  )", "", "box IDOK\nsave " + empty.string() + "\n"), log());
  EXPECT_NE(log().find("There is nothing to export."), std::string::npos) << log();
  ASSERT_TRUE(fs::exists(pdf)) << log();
  KX_EXPECT_CHECKER(checker::run({"qpdf", "--check", pdf.string()}));
  const std::string listed = checker::printed(checker::run({"pdfdetach", "-list", pdf.string()}));
  EXPECT_NE(listed.find("2 embedded files"), std::string::npos) << listed;
  EXPECT_NE(listed.find("notes.txt"), std::string::npos) << listed;
  EXPECT_FALSE(fs::exists(empty));
}

// A typed import folder is where the next Import's dialog starts (a bare
// name answered is found there), a save folder where Save As's does; a
// missing folder is refused in words. The folder outlives a restart only
// when Save As Preferences ran.
TEST_F(Sharing, TheImportFolderAndItsKeeping) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const fs::path pictures = path("pictures");
  fs::create_directories(pictures);
  KX_ASSERT_CHECKER(checker::run({"ppmtobmp"}, [&] {
    checker::Io io = checker::Io::text("P3\n2 2\n255\n0 0 0\n255 255 255\n255 255 255\n0 0 0\n");
    io.outFile = (pictures / "start.bmp").string();
    return io;
  }()));
  const std::string set = "/kxDir /(" + pictures.string() + ") def /kxMissing /(" + path("missing").string() + ") def\n";
  const std::string typed = set + R"(
    (Window) (Folders...) kxItem aMenuExec
    aSetDlg 4 aSetText () eq (no import folder at first) kxCheck
    aSetDlg [ 4 /text ] kxMissing aput aSetDlgAccept
    aSetDlg null ne 3 aGetDirectryPath () eq and (a missing folder is refused) kxCheck
    aSetDlg [ 4 /text ] kxDir aput aSetDlgAccept
    aSetDlg null eq 3 aGetDirectryPath kxDir eq and (the folder taken) kxCheck
    (Import) (Bitmaps) kxItem aMenuExec
    /(bitmap) kxOf length 1 eq (the bare name was found in it) kxCheck
    (Window) (Folders...) kxItem aMenuExec aSetDlg [ 2 /text ] kxDir aput aSetDlgAccept
    aFileSaveAs (Save As saved) kxCheck
  )";
  std::string out = runCase("", typed, "", "box IDOK\nopen start.bmp\nsave saved.kx6\n");
  script_steps::expectAllOk(out, log());
  EXPECT_NE(log().find("is not an existing folder."), std::string::npos) << log();
  EXPECT_TRUE(fs::exists(pictures / "saved.kx6")) << "Save As starts in the save folder";
  const std::string kept = set + "3 aGetDirectryPath kxDir eq (kept after the restart) kxCheck\n";
  const std::string gone = set + "3 aGetDirectryPath () eq (forgotten after the restart) kxCheck\n";
  script_steps::expectAllOk(runCase("", gone, ""), log());
  script_steps::expectAllOk(
      runCase("", set + "3 kxDir exch aSetDirectryFromText 1 eq (set) kxCheck aFileSavePrefs (saved) kxCheck\n", "",
              "box IDYES\nbox IDOK\n"),
      log());
  script_steps::expectAllOk(runCase("", kept, ""), log());
}

// Help > Open My Folder hands "open" of the user's folder to the desktop.
TEST_F(Sharing, OpenMyFolder) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  const fs::path bin = path("bin"), opened = path("opened.txt");
  start_spawn::writeFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const std::string was = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + was).c_str(), 1);
  const std::string out = runCase("", "(Help) (Open My Folder) kxItem aMenuExec\n", "");
  ::setenv("PATH", was.c_str(), 1);
  script_steps::expectAllOk(out, log());
  // The desktop's opener runs on its own; it is given a while.
  for (int i = 0; i < 50 && !fs::exists(opened); ++i) ::usleep(100000);
  const std::string seen = readAll(opened);
  EXPECT_EQ(fs::path(seen.substr(0, seen.find('\n'))).lexically_normal(), (home / "Kestrune/").lexically_normal())
      << seen;
  EXPECT_EQ(seen.find('\n'), seen.size() - 1) << "opened once: " << seen;
}

// While a text is edited the keys work on its characters: Ctrl+C of two
// and Ctrl+V at the end doubles them, Ctrl+X takes the three before the
// caret away; the drawing's objects stay as they were.
TEST_F(Sharing, CutCopyAndPasteInAnEditedText) {
  ASSERT_GE(sheetX, 0) << "the sheet's place was not logged";
  // F1 notes the text, F12 checks; every other key goes where a user's would.
  const std::string part = R"(
/kxSnaps { [ /pt0 [ 0 0 0 ] /pt1 [ 0.5 0.5 0 ] ] aLineMake aStore 43 tlPickTool } def
/kxText { null aAll { dup /(textEd) aObjInClass { exch pop } { pop } ifelse } forall } def
/onKey {
  1 index 16#FFFF and 16#807B eq { pop pop kxChecks /(done) kxLine quit } {
  1 index 16#FFFF and 16#8070 eq { pop pop /kxPasted kxText /string get def } { tlOnKey } ifelse } ifelse
} def
/kxChecks {
  kxPasted 0 6 getinterval /(abcdcd) eq (Ctrl+C, End, Ctrl+V doubled the two) kxCheck
  kxText /string get dup length kxPasted length 3 sub eq exch 0 4 getinterval /(abcd) eq and
    (Ctrl+X took the three before the caret away) kxCheck
  txEditing (the text is still edited) kxCheck
  0 aAll { pop 1 add } forall 2 eq (the line and the text, no more) kxCheck
} def
)";
  const auto keys = [](const char* name, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::string("key ") + name + "\n" + pause(50);
    return s;
  };
  const auto shiftLeft = [&](int n) { return "keydown shift\n" + keys("left", n) + "keyup shift\n" + pause(100); };
  const std::string input = drag({100, 100}, {400, 160}) + "type abcd\n" + pause(100) + shiftLeft(2) + ctrl('c') +
                            keys("end", 1) + ctrl('v') + keys("f1", 1) + shiftLeft(3) + ctrl('x') + keys("f12", 1);
  script_steps::expectAllOk(run(part, input), log());
}

}  // namespace
