// File > Import and File > Export of the shipped scripts, in the real
// program without a display: the exchange plug-ins are loaded at start, the
// menus list their translators, fixtures come in at the document's unit,
// exports are read back, and every failure leaves the document as it was.
// A test part, run before "start" in a program started from the tests'
// image, runs after it and writes one verdict a line; the boxes and file dialogs take their answers in order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/start_helpers/spawn.h"
#include "tests/kit/checker.h"
#include "tests/plugins/iges_files.h"
#include "tests/scripts/scripts_testing.h"

namespace {

namespace fs = std::filesystem;

const fs::path kProgramDir = KX_PROGRAM_DIR;

using scripts_testing::readAll;

// After the verdict helpers: what the checks share. Each test's part
// defines "kxBody", run after start.
const char* const kPrelude = R"(
/kxStart /start load def
/start { kxStart kxBody /(done) kxLine quit } def
/kxCount { 0 aAll { pop 1 add } forall } def
% The objects of the drawing of a class, as a group.
/kxOf { /kxClass exch def aAll dup aSetNot aAll { dup kxClass aObjInClass { aGListAppend } { pop } ifelse } forall } def
/kxFirst { /kxClass exch def null aAll { dup kxClass aObjInClass { exch pop exit } { pop } ifelse } forall } def
/kxNear { true 0 1 2 { 3 index 1 index get 3 index 3 -1 roll get sub abs 1e-6 lt and } for 3 1 roll pop pop } def
% a b -- bool: the same elements in the same order.
/kxSameList {
  2 copy length exch length eq {
    true 0 1 3 index length 1 sub { 3 index 1 index get 3 index 3 -1 roll get eq and } for 3 1 roll pop pop
  } { pop pop false } ifelse
} def
/kxTimes { [ 3 1 roll exch { 1 index mul exch } forall pop ] } def
/kxDist { 0 0 1 2 { 3 index 1 index get 3 index 3 -1 roll get sub dup mul add } for sqrt 3 1 roll pop pop } def
% -- [x y 0]: the sums of the lines' ends.
% -- [[pt0 pt1] ...]: the lines' ends; a b -- bool: each pair of a is in b.
/kxEnds { [ /(line) kxOf { dup /pt0 get exch /pt1 get 2 array astore } forall ] } def
/kxEndsIn {
  /kxB exch def true exch {
    /kxP exch def false kxB { dup 0 get kxP 0 get kxNear exch 1 get kxP 1 get kxNear and or } forall and
  } forall
} def
/kxLineSum {
  0 0 /(line) kxOf {
    dup /pt0 get exch /pt1 get 2 copy 0 get exch 0 get add 5 -1 roll add 4 1 roll 1 get exch 1 get add add
  } forall 0 3 array astore
} def
% The titles the thermometer was posted with.
/kxTitles () def
/kxEdThermPost /edThermPost load def
/edThermPost { dup kxTitles exch aCat /(|) aCat /kxTitles exch store kxEdThermPost } def
% -- : a new document in inches or millimetres.
/kxInches { aFileNew false aSetMM } def
/kxMM { aFileNew true aSetMM } def
)";

class Exchange : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::temp_directory_path() / ("kxxlate_" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "scripts");
    start_spawn::writeFile(home / "Kestrune" / "verinfo.dat", "8.4.3");
    start_spawn::writeFile(home / "Kestrune" / "Kestrune.ini",
                           "[Defaults]\nFEPath=" + (home / "scripts").string() + "/\n");
    writeIges(iges(), false);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(home);
  }

  // Two lines, a circle and a note, in inches.
  fs::path iges() const { return home / "part.igs"; }
  static void writeIges(const fs::path& to, bool many) {
    iges_files::IgesFile f;
    auto add = [&](int type, const std::string& params) { f.ents.push_back({type, params}); };
    add(110, "110,0.,0.,0.,2.,1.,0.;");
    add(110, "110,2.,1.,0.,2.,3.,0.;");
    add(100, "100,0.,1.,1.,1.5,1.,1.5,1.;");
    add(212, "212,1,2,0.25,0.25,1,0.,0.,0,0,1.,2.,0.,2HAB;");
    // Enough lines that the reader takes a while.
    if (many)
      for (int i = 0; i < 10000; ++i)
        add(110, "110," + iges_files::num(i * 0.001) + ",5.,0.," + iges_files::num(i * 0.001) + ",6.,0.;");
    start_spawn::writeFile(to, iges_files::joined(f.lines(), "\n"));
  }

  // The program headless with `part` (after the prelude and kxDir, the
  // test's folder) and the answers, one a line; its exit code.
  int run(const std::string& part, const std::string& answers) {
    scripts_testing::readyImageStart(home, home / "scripts",
                                     "/kxOut /(" + verdicts().string() + ") def\n" + scripts_testing::kVerdictPrelude +
                                         kPrelude + "/kxDir /(" + home.string() + ") def\n/kxIges /(" +
                                         iges().string() + ") def\n" + part);
    start_spawn::writeFile(home / "answers.txt", answers);
    fs::remove(verdicts());
    fs::remove(home / "transcript.txt");
    const std::string answersPath = (home / "answers.txt").string(), transcript = (home / "transcript.txt").string();
    const pid_t pid = start_spawn::spawn((kProgramDir / "Kestrune").string(), {},
                                         {{"DISPLAY", nullptr},
                                          {"PLATFORM_BACKEND", "headless"},
                                          {"XDG_DATA_HOME", home.c_str()},
                                          {"PLATFORM_ANSWERS", answersPath.c_str()},
                                          {"PLATFORM_TRANSCRIPT", transcript.c_str()}},
                                         home, home / "err.txt");
    return start_spawn::waitExit(pid, 120000);
  }
  void expectAllOk() { scripts_testing::expectVerdictsOk(verdicts(), log()); }
  std::vector<std::string> boxTexts() const { return scripts_testing::boxTexts(home / "transcript.txt"); }
  std::string log() const { return readAll(home / "err.txt"); }
  fs::path verdicts() const { return home / "verdicts.txt"; }
  // The Claris CAD drawings the reader's tests use.
  void writeCadFixtures() {
    KX_ASSERT_CHECKER(checker::python({checker::script("plugins/cad_fixtures.py"), (home / "cad").string()}));
  }

  fs::path home;
};

// After start every plug-in's translators are registered, and File >
// Import and File > Export list them by name, found by their menus' names,
// with the next help ids of File.
TEST_F(Exchange, StartLoadsThePluginsAndTheMenusListTheirFormats) {
  const std::string part = R"(
/kxHas { false exch { 2 index eq or } forall exch pop } def
/kxTexts { /kxM exch def [ 1 1 kxM /nitems get { kxM exch /text 2 array astore aget } for ] } def
/kxBody {
  [ 1 aXlateList ] /kxIn exch def [ 0 aXlateList ] /kxOut exch def
  /(IGES 4.0) kxIn kxHas /(Claris CAD) kxIn kxHas and (the readers) kxCheck
  /(IGES 4.0) kxOut kxHas /(EPS) kxOut kxHas and (the writers) kxCheck
  (Import) aMenuByName kxTexts kxIn kxSameList (Import lists every reader in order) kxCheck
  (Export) aMenuByName kxTexts kxOut kxSameList (Export lists every writer in order) kxCheck
  aFileMenu [ 15 /helpid ] aget 1115 eq aFileMenu [ 16 /helpid ] aget 1116 eq and (the help ids) kxCheck
  aFileMenu [ 15 /sub ] aget /name get (Import) eq (File's item 15 is Import) kxCheck
} def
)";
  ASSERT_EQ(run(part, ""), 0) << log();
  expectAllOk();
  EXPECT_EQ(log().find("aLoadDLL: cannot load"), std::string::npos) << log();
}

// An IGES drawing and a Claris CAD drawing (whose reader gives inches) come
// in at the document's unit: the same sizes in an inch and a millimetre
// document, 25.4 times the numbers in the second. What came in is selected,
// and the thermometer was titled with the format.
TEST_F(Exchange, FixturesComeInAtTheDocumentsUnit) {
  writeCadFixtures();
  if (HasFatalFailure()) return;
  const std::string part = R"(
/kxBody {
  [ (inches) 1 (millimetres) 25.4 ] {
    dup type /stringtype eq { /kxUnit exch def } {
      /kxK exch def kxK 1 eq { kxInches } { kxMM } ifelse
      /(IGES 4.0) kxIges 0 xlImportFile (IGES imported in ) kxUnit aCat kxCheck
      kxCount 4 eq (two lines, a circle and a note in ) kxUnit aCat kxCheck
      aSelected aCount 4 eq (all of it selected) kxCheck
      kxTitles /(IGES 4.0|) eq (the thermometer titled IGES 4.0) kxCheck /kxTitles () store
      aThermTitle null eq (the default title back) kxCheck
      kxLineSum [ 6 5 0 ] kxK kxTimes kxNear (the lines' ends in ) kxUnit aCat kxCheck
      /(arc) kxFirst dup /radius get 0.5 kxK mul sub abs 1e-6 lt exch /ctrpt get [ 1 1 0 ] kxK kxTimes kxNear and
        (the circle in ) kxUnit aCat kxCheck
      /(textEd) kxFirst null ne (the note) kxCheck
      kxInches
      /(Claris CAD) kxCad 0 xlImportFile pop
      /(line) kxFirst dup /pt0 get exch /pt1 get /kxInchB exch def /kxInchA exch def
      kxK 1 eq { kxInches } { kxMM } ifelse
      /(Claris CAD) kxCad 0 xlImportFile (Claris CAD imported in ) kxUnit aCat kxCheck
      kxCount 1 eq (its line) kxCheck
      /(line) kxFirst dup /pt0 get exch /pt1 get
      kxInchB kxK kxTimes kxNear exch kxInchA kxK kxTimes kxNear and (scaled about the origin in ) kxUnit aCat kxCheck
    } ifelse
  } forall
  kxInchA kxInchB kxDist 1.5 gt (the Claris CAD line is inches long) kxCheck
} def
)";
  ASSERT_EQ(run("/kxCad /(" + (home / "cad" / "small.cad").string() + ") def\n" + part, ""), 0) << log();
  expectAllOk();
}

// A selection written as IGES reads back as the same lines and circle; as
// EPS it is a file `file` knows, and so is the whole drawing when nothing
// is selected.
TEST_F(Exchange, ASelectionGoesOutAsIgesAndEps) {
  const std::string part = R"(
/kxBody {
  kxInches /(IGES 4.0) kxIges 0 xlImportFile pop
  aSelected 0 aSelect /(line) kxOf 1 aSelect /(arc) kxOf 1 aSelect
  aSelected aCount 3 eq (the lines and the circle selected) kxCheck
  /kxWere kxEnds def
  /(arc) kxFirst dup /ctrpt get /kxCentre exch def /radius get /kxRadius exch def
  /(IGES 4.0) kxDir /(/selection.igs) aCat 8 xlExportFile (written as IGES) kxCheck
  kxTitles /(IGES 4.0|) eq (the reader's thermometer titled) kxCheck
  /(EPS) kxDir /(/selection.eps) aCat 1 xlExportFile (written as EPS) kxCheck
  aSelected 0 aSelect
  /(EPS) kxDir /(/drawing.eps) aCat 0 xlExportFile (the whole drawing written as EPS) kxCheck
  kxInches /(IGES 4.0) kxDir /(/selection.igs) aCat 0 xlImportFile (read back) kxCheck
  kxCount 3 eq (three objects, no note) kxCheck
  kxEnds dup length 2 eq exch kxWere kxEndsIn and (the same lines) kxCheck
  /(arc) kxFirst dup /ctrpt get kxCentre kxNear exch /radius get kxRadius sub abs 1e-6 lt and (the same circle) kxCheck
} def
)";
  ASSERT_EQ(run(part, ""), 0) << log();
  expectAllOk();
  for (const char* eps : {"selection.eps", "drawing.eps"}) {
    const checker::Run file = checker::run({"file", "-b", (home / eps).string()});
    EXPECT_EQ(file.out, "PostScript document text conforming DSC level 3.0, type EPS\n") << eps;
  }
}

// A file that is not there, one of another kind and a folder that does not
// exist: each is said in a box naming the file and the error, and the
// document stays as it was, nothing stored, selected or written.
TEST_F(Exchange, FailuresLeaveTheDocumentAsItWas) {
  start_spawn::writeFile(home / "notes.txt", "These are notes, not a drawing.\n");
  const std::string part = R"(
/kxState { [ kxCount aSelected aCount aCurDoc /dirty get ] } def
/kxSameState { kxBefore kxState kxSameList } def
/kxBody {
  kxInches
  /kxBefore kxState def
  [ /(IGES 4.0) /(/missing.igs) /(IGES 4.0) /(/notes.txt) /(Claris CAD) /(/missing.cad) /(Claris CAD) /(/notes.txt) ] {
    dup 0 get 47 eq {
      kxDir exch aCat /kxName exch def /kxFormat exch def
      kxFormat kxName 0 xlImportFile not kxSameState and (refused, the document as it was: ) kxFormat aCat /( ) aCat kxName aCat kxCheck
    } if
  } forall
  /(IGES 4.0) kxIges 0 xlImportFile pop
  /kxBefore kxState def
  [ /(IGES 4.0) /(/no such folder/a.igs) /(EPS) /(/no such folder/a.eps) ] {
    dup 0 get 47 eq {
      kxDir exch aCat /kxName exch def /kxFormat exch def
      kxFormat kxName 8 xlExportFile not kxSameState and (refused, the document as it was: ) kxFormat aCat kxCheck
    } if
  } forall
  aThermTitle null eq (the default title back) kxCheck
  kxInches /(EPS) kxDir /(/empty.eps) aCat 0 xlExportFile not (an empty drawing is not written) kxCheck
} def
)";
  ASSERT_EQ(run(part, ""), 0) << log();
  expectAllOk();
  const std::vector<std::string> boxes = boxTexts();
  std::string all;
  for (const std::string& b : boxes) all += b + "\n";
  const std::string dir = home.string();
  for (const std::string& want :
       {"Could not import " + dir + "/missing.cad: The file could not be opened (CannotOpenFile).",
        "Could not import " + dir + "/notes.txt: ", "Could not export " + dir + "/no such folder/a.igs: ",
        "Could not export " + dir + "/no such folder/a.eps: ", std::string("There is nothing to export.")})
    EXPECT_NE(all.find(want), std::string::npos) << want << "\n" << all;
  EXPECT_FALSE(fs::exists(home / "no such folder"));
  EXPECT_FALSE(fs::exists(home / "empty.eps"));
}

// "aThermPost" takes a string on top as its title and leaves any other
// value where it was, showing the running translator's format or a default.
TEST_F(Exchange, TheThermometersTitle) {
  const std::string part = R"(
/kxBody {
  count /kxDepth exch def
  mark 5 aThermPost
  5 eq counttomark 1 eq and exch pop count kxDepth 1 add eq and (a value that is no string stays) kxCheck
  kxTitles /(Working|) eq (the default title) kxCheck aThermUnpost
  /kxTitles () store
  (T) aThermPost count kxDepth eq kxTitles /(T|) eq and (a string is the title) kxCheck aThermUnpost
  /kxTitles () store
  /aThermTitle /(EPS) store mark aThermPost cleartomark kxTitles /(EPS|) eq (the running format's name) kxCheck
  xlUntitled edThermWind null eq (gone with the run) kxCheck
} def
)";
  ASSERT_EQ(run(part, ""), 0) << log();
  expectAllOk();
}

// The menus' items with their options: IGES asks whether to skip
// annotations, remembered for the next time; a Cancel of the open dialog
// imports nothing; the IGES writer's decimals must be a whole number from
// 0 to 15 and reach the file; EPS asks whether to join curves.
TEST_F(Exchange, TheMenusAskForTheirOptions) {
  const std::string part = R"(
% (menu) (format) -- proc: the sub menu's item of that format.
/kxItem {
  /kxF exch def aMenuByName /kxM exch def null
  1 1 kxM /nitems get { kxM exch 2 copy /text 2 array astore aget kxF eq { /proc 2 array astore aget exch pop } { pop pop } ifelse } for
} def
/kxBody {
  kxInches
  (Import) /(IGES 4.0) kxItem aMenuExec
  aSetDlg null ne (IGES asks first) kxCheck
  aSetDlg [ 0 /check ] true aput aSetDlgAccept
  aSetDlg null eq (and closes) kxCheck
  kxCount 3 eq (annotations skipped) kxCheck
  kxInches
  (Import) /(IGES 4.0) kxItem aMenuExec
  aSetDlg 0 aSetChecked (remembered) kxCheck
  aSetDlg [ 0 /check ] false aput aSetDlgAccept
  kxCount 4 eq (annotations read) kxCheck
  (Import) /(Claris CAD) kxItem aMenuExec
  aSetDlg null eq kxCount 4 eq and (Claris CAD asks nothing; a Cancel imports nothing) kxCheck
  (Export) /(IGES 4.0) kxItem aMenuExec
  aSetDlg 0 aSetText /(8) eq (the decimals offered) kxCheck
  aSetDlg [ 0 /text ] /(16) aput aSetDlgAccept
  aSetDlg null ne (16 refused) kxCheck
  aSetDlg [ 0 /text ] /(2.5) aput aSetDlgAccept
  aSetDlg null ne (2.5 refused) kxCheck
  aSetDlg [ 0 /text ] /(4) aput aSetDlgAccept
  aSetDlg null eq xlDecimals 4 eq and (4 taken) kxCheck
  (Export) /(EPS) kxItem aMenuExec
  aSetDlg 0 aSetChecked not (curves not joined at first) kxCheck
  aSetDlg [ 0 /check ] true aput aSetDlgAccept
  xlJoin (joined) kxCheck
} def
)";
  const std::string igs = (home / "menu.igs").string(), eps = (home / "menu.eps").string();
  ASSERT_EQ(run(part, "open " + iges().string() + "\nopen " + iges().string() + "\ncancel\nbox IDOK\nbox IDOK\nsave " +
                          igs + "\nsave " + eps + "\n"),
            0)
      << log();
  expectAllOk();
  const std::string written = readAll(igs);
  EXPECT_NE(written.find("2.0000,"), std::string::npos) << written;
  EXPECT_EQ(written.find("2.00000"), std::string::npos) << written;
  EXPECT_TRUE(fs::exists(eps));
  const std::vector<std::string> boxes = boxTexts();
  EXPECT_EQ(boxes, (std::vector<std::string>{"Decimals: \"16\" is not a whole number from 0 to 15.",
                                              "Decimals: \"2.5\" is not a whole number from 0 to 15."}));
}

}  // namespace
