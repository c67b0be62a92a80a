// The settings side of the shipped scripts, in the real program without a
// display: saved variables in the image, units, grid and variables kept by
// documents and preferences, the settings dialogs, the Window menu and a
// translated interface. A test part, run before "start" in a program
// started from the tests' image, runs after it and writes one verdict a line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/start_helpers/program_log.h"
#include "tests/app/start_helpers/spawn.h"
#include "tests/kit/checker.h"
#include "tests/scripts/scripts_testing.h"

namespace {

namespace fs = std::filesystem;

const fs::path kProgramDir = KX_PROGRAM_DIR;

using scripts_testing::readAll;

// After the verdict helpers: "kxNear" compares reals; "kxButton" runs a
// dialog's button as a click would, "kxType" puts a field's text.
const char* const kPrelude = R"(
/kxNear { sub abs 1e-6 lt } def
/kxDirty { [ ] aSetNewFormsData } def
/kxButton { aSetDlg [ 3 -1 roll /action ] aget exec } def
/kxOk { 20 kxButton } def
/kxCancel { 21 kxButton } def
/kxType { aSetDlg [ 4 -1 roll /text ] 3 -1 roll aput } def
/kxTick { aSetDlg [ 4 -1 roll /check ] 3 -1 roll aput } def
/kxStart /start load def
)";

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::temp_directory_path() / ("kxsettings_" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "scripts");
    start_spawn::writeFile(home / "Kestrune" / "verinfo.dat", "8.4.3");
    ini("");
  }
  void TearDown() override { fs::remove_all(home); }

  void ini(const std::string& extra) {
    start_spawn::writeFile(home / "Kestrune" / "Kestrune.ini",
                           "[Defaults]\nFEPath=" + (home / "scripts").string() + "/\n" + extra);
  }

  // Runs the program headless with `part` (after the prelude); its exit
  // code. From the tests' image, or with `fromText` from the shipped
  // sources' text with the part appended (where the text's own reading is
  // tested).
  int run(const std::string& part, const std::string& answers = "", const fs::path& input = {}) {
    const std::string whole = "/kxOut /(" + verdicts().string() + ") def\n/kxHome /(" + home.string() + "/) def\n" +
                              scripts_testing::kVerdictPrelude + kPrelude + part;
    if (fromText) {
      start_spawn::writeFile(home / "scripts" / "lang.fe", readAll(kProgramDir / "lang.fe"));
      start_spawn::writeFile(home / "scripts" / "draft.fe", readAll(kProgramDir / "draft.fe") + "\n" + whole);
      fs::create_directories(home / "scripts" / "Languages");  // where the sources write their image
    } else {
      scripts_testing::readyImageStart(home, home / "scripts", whole);
    }
    start_spawn::writeFile(home / "answers.txt", answers);
    fs::remove(verdicts());
    fs::remove(transcript());
    const std::string answersPath = (home / "answers.txt").string(), inputPath = input.string(),
                      transcriptPath = transcript().string();
    pid_t pid = start_spawn::spawn((kProgramDir / "Kestrune").string(),
                                   fromText ? std::vector<std::string>{"-f"} : std::vector<std::string>{},
                                   {{"DISPLAY", nullptr},
                                    {"PLATFORM_BACKEND", "headless"},
                                    {"XDG_DATA_HOME", home.c_str()},
                                    {"PLATFORM_ANSWERS", answersPath.c_str()},
                                    {"PLATFORM_INPUT", input.empty() ? nullptr : inputPath.c_str()},
                                    {"PLATFORM_TRANSCRIPT", transcriptPath.c_str()}},
                                   home, home / "err.txt");
    return start_spawn::waitExit(pid, 60000);
  }
  // Every verdict line is "ok ..." and the last is "done".
  void expectAllOk() {
    scripts_testing::expectVerdictsOk(verdicts(), log());
    program_log::expectNoBadHandles(log());
  }
  std::string log() const { return readAll(home / "err.txt") + readAll(home / "fe.log"); }
  fs::path verdicts() const { return home / "verdicts.txt"; }
  fs::path transcript() const { return home / "transcript.txt"; }
  std::vector<std::string> boxTexts() const { return scripts_testing::boxTexts(transcript()); }
  std::string path(const char* name) const { return (home / name).string(); }

  fs::path home;
  bool fromText = false;
};

// The image lists the saved variables by name, in the order documents
// rely on, with their flags: u16 count, the lengths, the flags, the names.
TEST(SettingsImage, TheSavedVariablesBlockListsTheSettingsInOrder) {
  const fs::path image = kProgramDir / "Languages" / "English(USA).feb";
  ASSERT_TRUE(fs::exists(image));
  const std::string reader = R"PY(
import struct, sys
b = open(sys.argv[1], 'rb').read()
at = 33 + 4
sizes = {5: 4, 7: 4, 1: 20, 3: 12, 4: 8192, 2: 1, 8: 1, 9: 1}
name = None
while at + 6 <= len(b):
    tag, n = struct.unpack_from('<HI', b, at)
    body = at + 6
    end = body + n * sizes[tag]
    if tag == 8:
        name = b[body:end].split(b'\0')[0]
    elif tag == 9 and name == b'varsave':
        blk = b[body:end]
        count = struct.unpack_from('<H', blk, 0)[0]
        lengths = blk[2:2 + count]
        flags = blk[2 + count:2 + 2 * count]
        names, p = [], 2 + 2 * count
        for l in lengths:
            names.append(blk[p:p + l].decode())
            p += l
        print(' '.join('%s:%d' % (x, f) for x, f in zip(names, flags)))
        sys.exit(0)
    at = end
sys.exit(1)
)PY";
  const checker::Run saved = checker::python({"-c", reader, image.string()});
  KX_EXPECT_CHECKER(saved);
  // Other parts may save variables of their own; ours stand together, in this order.
  const std::string& listed = saved.out;
  EXPECT_NE(listed.find("kxFilletRadius:0 kxChamfer1:0 kxChamfer2:0 kxHatchName:0 kxSnapString:0 kxAutoSave:1"),
            std::string::npos)
      << listed;
}

// Units, grid and a document variable survive a save and a restart; two open
// documents keep their own values; feet stay feet.
TEST_F(Settings, DocumentsKeepUnitsGridAndVariablesAcrossARestart) {
  const std::string save = R"(
/start {
  kxStart
  aFileNew
  aCurUnits /format /(mm) put
  true /(5mm) aStringToLength 1 aGridSetParm
  /kxFilletRadius 3 store
  aFileSaveAs (saved in millimetres) kxCheck
  aFileNew
  kxFilletRadius 0.25 kxNear (a new document starts from the preferences) kxCheck
  /kxFilletRadius 7 store
  aCurUnits /format /(' ") put
  aFileSaveAs (saved in feet) kxCheck
  kxPathA aWindowActivate
  kxFilletRadius 3 kxNear (switching back brings the first value) kxCheck
  aWindowMenu [ 1 /sub ] aget
  dup /nitems get 2 eq (two documents in the Window menu) kxCheck
  dup [ 1 /text ] aget kxPathA eq 1 index [ 1 /check ] aget and
  exch [ 2 /text ] aget kxPathA eq or (the current one is checked) kxCheck
  kxPathB aWindowActivate
  kxFilletRadius 7 kxNear (and the second's) kxCheck
  /(done) kxLine
} def
)";
  const std::string paths = "/kxPathA /(" + path("a.kx6") + ") def /kxPathB /(" + path("b.kx6") + ") def\n";
  ASSERT_EQ(run(paths + save, "save " + path("a.kx6") + "\nsave " + path("b.kx6") + "\n"), 0) << log();
  expectAllOk();

  const std::string reopen = R"(
/start {
  kxStart
  kxPathA aOpenPath (opened) kxCheck
  aCurUnits /format get /(mm) eq (millimetres) kxCheck
  aGridGetParm pop /(5mm) aStringToLength kxNear (a 5 mm grid) kxCheck pop
  kxFilletRadius 3 kxNear (the fillet radius) kxCheck
  kxPathB aOpenPath pop
  aCurUnits /format get /(' ") eq (feet) kxCheck
  kxFilletRadius 7 kxNear (its own radius) kxCheck
  /(done) kxLine
} def
)";
  ASSERT_EQ(run(paths + reopen), 0) << log();
  expectAllOk();
}

// Save As Preferences: after a restart new documents take the units and
// grid, and the automatic save runs after its minutes of virtual time.
TEST_F(Settings, PreferencesGiveNewDocumentsTheirSettingsAndTheAutomaticSave) {
  const std::string save = R"(
/start {
  kxStart
  aFileNew
  aCurUnits /format /(cm) put
  true /(2cm) aStringToLength 4 aGridSetParm
  /kxAutoSave 5 store
  aFileSavePrefs (preferences saved) kxCheck
  /(done) kxLine
} def
)";
  ASSERT_EQ(run(save, "box IDYES\nbox IDOK\n"), 0) << log();
  expectAllOk();
  EXPECT_NE(log().find("The settings that new documents start from were replaced"), std::string::npos) << log();

  // The clock moves on a second at a time for four minutes, then for six:
  // the save comes in the second run only. The first ends there (Ctrl+Q,
  // not saving): left idle, it would save at five minutes.
  const std::string restart = R"(
/kxSaved false def
/kxAutoSaveSave /autoSaveSave load def
/autoSaveSave { kxAutoSaveSave /kxSaved true store } def
/start {
  kxStart
  aFileNew
  kxAutoSave 5 eq (the global variable came from the preferences) kxCheck
  aCurUnits /format get /(cm) eq (a new document has the units) kxCheck
  aGridGetParm 4 eq (and the grid's divisions) kxCheck
  /(2cm) aStringToLength kxNear (and spacing) kxCheck pop
  kxDirty kxHome /(c.kx6) aCat aSaveTo (saved) kxCheck kxDirty
  /(done) kxLine
} def
)";
  for (int minutes : {4, 6}) {
    std::string steps;
    for (int k = 0; k < minutes * 60; ++k) steps += "wait 1000\n";
    if (minutes == 4) steps += "keydown ctrl\nkey q\nkeyup ctrl\n";
    start_spawn::writeFile(home / "input.txt", steps);
    ASSERT_EQ(run(restart, "box IDNO\n", home / "input.txt"), 0) << log();
    expectAllOk();
    EXPECT_EQ(fs::exists(home / "c.sav"), minutes > 5) << minutes << " minutes";
  }
}

// The units the scripts add, the pen's arrowheads for new lines, and the
// View menu's commands on the current sheet.
TEST_F(Settings, UnitsArrowHeadsAndTheViewCommands) {
  const std::string part = R"(
/kxZoom { aCurSheet /zoom get } def
/start {
  kxStart
  aFileNew
  [ [ /(1') 12 ] [ /(2.54cm) 1 ] [ /(1m) 1000 25.4 div ] [ /(72pt) 1 ] [ /(1' 6") 18 ] ] {
    aload pop exch dup aStringToLength 3 -1 roll kxNear exch kxCheck
  } forall
  aArrowPt 0 gt aArrowHeight 0 gt and aArrowWidth 0 gt and (the arrowheads have a size) kxCheck
  2 aSetArrowHead aArrowHeadNo 2 eq (arrowheads at the end) kxCheck
  7 aSetArrowHead aArrowHeadNo 2 eq (an unknown setting changes nothing) kxCheck
  kxZoom aZoomIn kxZoom exch div 2 kxNear (Zoom In doubles) kxCheck
  kxZoom aZoomOut kxZoom div 2 kxNear (Zoom Out halves) kxCheck
  kxZoom aZoomIn aZoomPrevious kxZoom kxNear (Previous Zoom goes back) kxCheck
  aCurDoc /plotshow get aShowPageToggle aCurDoc /plotshow get ne (Show Page toggles) kxCheck
  % The default object's settings go with their document.
  aDefaultObject /color /(Red) put
  aCloseAll
  aZoomIn aZoomOut aZoomPrevious aShowPageToggle true (without a document they do nothing) kxCheck
  /(done) kxLine
} def
/aCloseAll { aDocNames { pop aFileClose pop } repeat } def
)";
  ASSERT_EQ(run(part, "box IDNO\n"), 0) << log();
  expectAllOk();
}

// `n` message boxes answered OK.
std::string oks(int n) {
  std::string all;
  for (int i = 0; i < n; ++i) all += "box IDOK\n";
  return all;
}

// Each dialog refuses bad text with the field selected and stays open;
// Cancel changes nothing; OK applies.
TEST_F(Settings, DialogsRefuseBadTextAndCancelChangesNothing) {
  const std::string part = R"(
% dialog field -- : the field refuses each bad text and is selected; the
% dialog stays open. Lists take an empty text.
/kxBad [ /(abc) /(1e400) /() ] def
/kxRefuses { kxBad kxRefusesAll } def
/kxRefusesAll {
  exch /kxField exch def exch /kxOpen exch def {
    kxOpen
    kxField exch kxType
    kxOk
    aSetDlg null ne (the dialog stays open) kxCheck
    aSetDlg [ kxField /sel ] aget dup 0 get 0 eq exch 1 get aSetDlg kxField aSetText length eq and
    aSetDlg [ kxField /active ] aget and (the field has the focus, its text selected) kxCheck
    kxCancel
  } forall
  aSetDlg null eq (Cancel closed it) kxCheck
} def

/start {
  kxStart
  aFileNew
  aCurUnits /format get /kxFormat exch def
  aUnitsDialog 0 /(cm) kxType kxCancel
  aCurUnits /format get kxFormat eq (Cancel keeps the units) kxCheck
  { aUnitsDialog } 1 kxRefuses
  { aUnitsDialog } 0 kxRefuses
  aUnitsDialog 0 /(xyz) kxType kxOk aSetDlg null ne (an unknown unit is refused) kxCheck kxCancel
  aUnitsDialog 0 /(' ") kxType 1 /(1/16) kxType kxOk
  aCurUnits /format get /(' ") eq (OK sets the units) kxCheck
  aCurUnits /precision get 0.0625 kxNear (and the precision) kxCheck

  aGridGetParm /kxTicks exch def /kxSpacing exch def pop
  aGridDialog 0 /(3mm) kxType kxCancel
  aGridGetParm pop kxSpacing kxNear (Cancel keeps the grid) kxCheck pop
  { aGridDialog } 0 kxRefuses
  { aGridDialog } 1 kxRefuses
  aGridDialog 0 /(1/2) kxType 1 /(4) kxType kxOk
  aGridGetParm 4 eq (OK sets the divisions) kxCheck 0.5 kxNear (and the spacing, 1/2) kxCheck pop

  aHitRad /kxRad exch def
  aSnapsDialog 0 /(30) kxType 3 false kxTick kxCancel
  aHitRad kxRad eq kxSnapString /(emciqoga) eq and (Cancel keeps the snaps) kxCheck
  { aSnapsDialog } 0 kxRefuses
  { aSnapsDialog } 1 [ /(abc) /(1e400) /(25 100) ] kxRefusesAll
  { aSnapsDialog } 2 [ /(abc) /(30 1e400) ] kxRefusesAll
  % The snaps are named boxes (items 3 to 14), ticked as the default snaps are.
  aSnapsDialog
  true [ (End points) (Middle points) (Centers) (Intersections) (Quadrants) (Vertices) (Perpendiculars)
         (Tangents) (On curves) (Grid) (Alignments) (Percent points) ]
  0 exch { aSetDlg 2 index 3 add aSetText eq 3 -1 roll and exch 1 add } forall pop (each snap's box by its name) kxCheck
  true [ 3 4 5 6 7 11 12 13 ] { aSetDlg exch aSetChecked and } forall
  [ 8 9 10 14 ] { aSetDlg exch aSetChecked not and } forall (the boxes of the default snaps ticked) kxCheck
  kxCancel
  aSnapsDialog 0 /(8) kxType 1 /(25 50) kxType 2 /(30 45/2) kxType 6 1 14 { false kxTick } for kxOk
  aHitRad 8 eq (OK sets the hit radius) kxCheck
  aCurDoc /snap get /percent get length 2 eq (the percent points) kxCheck
  aCurDoc /snap get /align get 1 get 22.5 kxNear (the alignment angles) kxCheck
  kxSnapString /(emc) eq (the default snaps) kxCheck
  aSnapsDialog 1 /() kxType kxOk
  aCurDoc /snap get /percent get length 0 eq (an empty list clears the percent points) kxCheck
  aSnapsDialog 8 true kxTick kxOk kxSnapString /(emcv) eq (a newly ticked snap joins at the end) kxCheck
  /kxSnapString /(eBm) store aSnapsDialog 4 false kxTick kxOk
  kxSnapString /(eB) eq (a snap no box offers is kept) kxCheck

  /kxLayers { { false aListLayers } aLayerNamesOf } def
  /kxShown { { false aListVisLayers } aLayerNamesOf } def
  /kxPick { aSetDlg [ 0 /sel ] [ 4 -1 roll ] aput } def
  /kxSame { 2 copy length exch length eq { true 0 1 3 index length 1 sub { 3 index 1 index get 3 index 3 -1 roll get eq and } for 3 1 roll pop pop } { pop pop false } ifelse } def
  aLayersDialog /(Dimension) kxPick 6 kxButton /(Layer1) kxPick 5 kxButton kxCancel
  kxLayers [ /(Constraints) /(Construction) /(Dimension) /(Layer1) ] kxSame (Cancel keeps the layers) kxCheck
  [ /() /(Layer1) /(.temp) ] { aLayersDialog 1 exch kxType 4 kxButton
    aSetDlg [ 1 /active ] aget (a name that is empty, taken or internal is refused) kxCheck kxCancel } forall
  aLayersDialog
  1 /(Walls) kxType 4 kxButton
  /(Layer1) kxPick 1 /(Plan) kxType 5 kxButton
  /(Plan) kxPick 6 kxButton
  aSetDlg [ 0 /list ] aget length 5 eq (the work layer is not deleted) kxCheck
  /(Dimension) kxPick 2 kxButton
  /(Construction) kxPick 3 kxButton
  /(Constraints) kxPick 6 kxButton
  kxOk
  kxLayers [ /(Construction) /(Dimension) /(Plan) /(Walls) ] kxSame (OK defines, renames and deletes) kxCheck
  aCurLayer /name get /(Dimension) eq (and sets the work layer) kxCheck
  kxShown [ /(Dimension) /(Plan) /(Walls) ] kxSame (and hides a layer) kxCheck

  aDefaultObject /color get /kxColor exch def
  aPenDialog aPenSwatches 2 aMenuDoExec aSetDlg [ 4 /sel ] [ 2 ] aput kxCancel
  aDefaultObject /color get kxColor eq aArrowHeadNo 0 eq and (Cancel keeps the pen) kxCheck
  aPenDialog aPenSwatches 2 aMenuDoExec
  aSetDlg [ 1 /text ] aget /(Red) eq (a swatch shows its colour) kxCheck
  aSetDlg [ 2 /sel ] [ 1 ] aput aSetDlg [ 3 /sel ] [ 4 ] aput aSetDlg [ 4 /sel ] [ 3 ] aput
  kxOk
  aDefaultObject /color get /(Red) eq (OK sets the colour) kxCheck
  aDefaultObject /linefont get [ aListLineFonts ] 1 get eq (the line font) kxCheck
  aDefaultObject /linewidth get 4 eq (the pen width) kxCheck
  aArrowHeadNo 3 eq (the arrowheads) kxCheck
  aPenDialog 5 kxButton
  aSetDlg [ 1 /text ] aget /(Blue) eq (More Colours takes the table's nearest colour) kxCheck kxCancel

  aAutoSaveDialog 0 /(5) kxType kxCancel
  kxAutoSave 0 eq (Cancel keeps the automatic save off) kxCheck
  { aAutoSaveDialog } 0 kxRefuses
  aAutoSaveDialog 0 /(5000) kxType kxOk aSetDlg null ne (more than 3600 minutes is refused) kxCheck kxCancel
  aAutoSaveDialog 0 /(10) kxType kxOk
  kxAutoSave 10 eq (OK sets the minutes) kxCheck
  /(done) kxLine
} def
)";
  // Each refusal is said in a box: 25 before More Colours, 4 after it.
  ASSERT_EQ(run(part, oks(25) + "color 0 0 250\n" + oks(4) + "box IDNO\n"), 0) << log();
  expectAllOk();
  EXPECT_EQ(boxTexts().size(), 29u);
}

// A refused field says in a box, before it is selected, what is wrong with
// its text and what it takes, by its label.
TEST_F(Settings, ARefusalSaysWhatIsWrongAndWhatTheFieldTakes) {
  struct Case {
    const char* open;  // the dialog
    int field;
    const char* text;
    const char* act;   // what takes the text
    const char* said;
  };
  const Case cases[] = {
      {"aAutoSaveDialog", 0, "abc", "kxOk", "Minutes between saves (0: never): \"abc\" is not a whole number from 0 to 3600."},
      {"aAutoSaveDialog", 0, "", "kxOk",
       "Minutes between saves (0: never): The field is empty; it takes a whole number from 0 to 3600."},
      {"aUnitsDialog", 1, "2", "kxOk", "Precision: \"2\" is not a number greater than 0 and at most 1."},
      {"aGridDialog", 0, "-1", "kxOk", "Spacing: \"-1\" is not a length greater than 0."},
      {"aSnapsDialog", 1, "25 100", "kxOk",
       "Percent points: \"25 100\" is not a list of numbers from 0.001 to 99.999 separated by blanks."},
      {"aLayersDialog", 1, ".temp", "4 kxButton",
       "Name: \".temp\" is not a name no other layer has, not beginning with \".\"."},
  };
  std::string part = "/start {\n  kxStart\n  aFileNew\n";
  std::vector<std::string> said;
  for (const Case& c : cases) {
    part += "  " + std::string(c.open) + " " + std::to_string(c.field) + " /(" + c.text + ") kxType " + c.act +
            " aSetDlg [ " + std::to_string(c.field) + " /active ] aget (" + c.open +
            ": the refused field has the focus) kxCheck kxCancel\n";
    said.emplace_back(c.said);
  }
  part += "  /(done) kxLine\n} def\n";
  ASSERT_EQ(run(part, oks(static_cast<int>(std::size(cases)))), 0) << log();
  expectAllOk();
  EXPECT_EQ(boxTexts(), said);
}

// Pen widths are shown in the unit the document shows lengths in, whatever
// unit was asked for last: in the Pen and Colour dialog and in the names
// the selection's weight is set and read by.
TEST_F(Settings, PenWidthsShowInTheDocumentsUnit) {
  const std::string part = R"(
% text suffix -- bool
/kxEndsWith { 2 copy length exch length le { exch dup length 2 index length sub 2 index length getinterval eq } { pop pop false } ifelse } def
/kxPenList { aPenDialog aSetDlg [ 3 /list ] aget kxCancel } def
/start {
  kxStart
  aFileNew
  [ [ /(mm) /(mm) ] [ /(cm) /(mm) ] [ /(m) /(mm) ] [ /(") /(") ] [ /(' ") /(") ] [ /(pt) /(") ] ] {
    aload pop /kxUnit exch def /kxFormat exch def
    aCurUnits /format kxFormat put
    % Asked last in the other unit.
    kxUnit /(mm) eq { mark false aListPenSizes cleartomark } { mark true aListPenSizes cleartomark } ifelse
    kxPenList dup length 8 eq exch 0 get kxUnit kxEndsWith and
    /(the dialog lists eight widths in ) kxFormat aCat kxCheck
    mark true aListPenSizes cleartomark
    [ aListPenSizesShown ] 2 get dup aSetSelectWeight
    kxUnit /(mm) eq { mark false aListPenSizes cleartomark } { mark true aListPenSizes cleartomark } ifelse
    aGetSelectWeight eq /(the weight named as shown in ) kxFormat aCat kxCheck
  } forall
  /(done) kxLine
} def
)";
  ASSERT_EQ(run(part), 0) << log();
  expectAllOk();
}

// From the keyboard: Return in a field is OK, Esc is Cancel.
TEST_F(Settings, ReturnIsOkAndEscIsCancel) {
  std::string settle;
  for (int i = 0; i < 40; ++i) settle += "wait 0\n";
  const std::string open = "keydown alt\nkey w\nkeyup alt\nkey u\n" + settle;
  start_spawn::writeFile(home / "input.txt", settle + "keydown ctrl\nkey n\nkeyup ctrl\n" + settle + open +
                                                 "type cm\nkey return\n" + settle + open +
                                                 "type mm\nkey escape\n" + settle +
                                                 "keydown ctrl\nkey q\nkeyup ctrl\n");
  const std::string part = R"(
/kxExit /aFileExit load def
/aFileExit {
  aCurUnits /format get /(cm) eq (Return applied the units, Esc changed nothing) kxCheck
  aSetDlg null eq (and closed the dialog) kxCheck
  /(done) kxLine
  kxExit
} def
)";
  ASSERT_EQ(run(part, "", home / "input.txt"), 0) << log();
  expectAllOk();
}

// A language file named in the INI translates menus, dialogs and messages;
// texts written /(...) stay as they are.
TEST_F(Settings, ALanguageFileTranslatesMenusDialogsAndMessages) {
  start_spawn::writeFile(home / "test-lang.fe", R"(% a test language
/aLangName /(Test) def
(New) (Nouveau)
(Cancel) (Annuler)
(Units) (Unites)
(Could not save the preferences to ) (Echec de l'enregistrement des preferences dans )
)");
  ini("LangFile=" + path("test-lang.fe") + "\n");
  fromText = true;  // an image holds the translations it was made with
  const std::string part = R"(
/start {
  kxStart
  aLangName /(Test) eq (the file names its language) kxCheck
  aFileMenu [ 1 /text ] aget /(Nouveau) eq (a menu item) kxCheck
  aFileNew aUnitsDialog
  aSetDlg [ 21 /text ] aget /(Annuler) eq (a dialog's button) kxCheck
  aSetDlgWind /name get /(Unites) eq (a dialog's title) kxCheck
  kxCancel
  /(Units) length 5 eq (a /(...) text stays) kxCheck
  /aPrefFile { kxHome /(no/such/folder/p.kx6) aCat } def
  aFileSavePrefs not (a refused preferences file) kxCheck
  /(done) kxLine
} def
)";
  ASSERT_EQ(run(part, "box IDYES\nbox IDOK\nbox IDNO\n"), 0) << log();
  expectAllOk();
  EXPECT_NE(log().find("Echec de l'enregistrement des preferences dans"), std::string::npos) << log();
}

}  // namespace
