// File > Import and File > Export of the shipped scripts, in the real
// program without a display: the exchange plug-ins are loaded at start, the
// menus list their translators, fixtures come in at the document's unit,
// exports are read back, and every failure leaves the document as it was.
// A test part appended to "draft.fe" runs after "start" and writes one
// verdict a line; the boxes and file dialogs take their answers in order.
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

using scripts_testing::linesOf;
using scripts_testing::readAll;

// After the verdict helpers: what the checks share.
const char* const kPrelude = R"(
/kxStart /start load def
/kxCount { 0 aAll { pop 1 add } forall } def
% The objects of the drawing of a class, as a group.
/kxOf { /kxClass exch def aAll dup aSetNot aAll { dup kxClass aObjInClass { aGListAppend } { pop } ifelse } forall } def
/kxFirst { /kxClass exch def null aAll { dup kxClass aObjInClass { exch pop exit } { pop } ifelse } forall } def
/kxNear { true 0 1 2 { 3 index 1 index get 3 index 3 -1 roll get sub abs 1e-6 lt and } for 3 1 roll pop pop } def
/kxTimes { [ 3 1 roll exch { 1 index mul exch } forall pop ] } def
/kxDist { 0 0 1 2 { 3 index 1 index get 3 index 3 -1 roll get sub dup mul add } for sqrt 3 1 roll pop pop } def
% -- [x y 0]: the sums of the lines' ends.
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
    fs::create_directories(home / "scripts" / "Languages");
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
    start_spawn::writeFile(home / "scripts" / "lang.fe", readAll(kProgramDir / "lang.fe"));
    start_spawn::writeFile(home / "scripts" / "draft.fe",
                           readAll(kProgramDir / "draft.fe") + "\n/kxOut /(" + verdicts().string() + ") def\n" +
                               scripts_testing::kVerdictPrelude + kPrelude + "/kxDir /(" + home.string() +
                               ") def\n/kxIges /(" + iges().string() + ") def\n" + part);
    start_spawn::writeFile(home / "answers.txt", answers);
    fs::remove(verdicts());
    fs::remove(home / "transcript.txt");
    const std::string answersPath = (home / "answers.txt").string(), transcript = (home / "transcript.txt").string();
    const pid_t pid = start_spawn::spawn((kProgramDir / "Kestrune").string(), {"-f"},
                                         {{"DISPLAY", nullptr},
                                          {"PLATFORM_BACKEND", "headless"},
                                          {"XDG_DATA_HOME", home.c_str()},
                                          {"PLATFORM_ANSWERS", answersPath.c_str()},
                                          {"PLATFORM_TRANSCRIPT", transcript.c_str()}},
                                         home, home / "err.txt");
    return start_spawn::waitExit(pid, 120000);
  }
  void expectAllOk() { scripts_testing::expectVerdictsOk(verdicts(), log()); }
  // The texts of the boxes the program showed, in order.
  std::vector<std::string> boxTexts() const {
    std::vector<std::string> out;
    bool inBox = false;
    std::string text;
    for (const std::string& line : linesOf(readAll(home / "transcript.txt"))) {
      if (line.rfind("kind=", 0) == 0) {
        inBox = line == "kind=box";
        text.clear();
      } else if (inBox && line.rfind("answer=", 0) == 0) {
        out.push_back(text);
      } else if (inBox && line.rfind("title=", 0) != 0 && line.rfind("flags=", 0) != 0) {
        text += (text.empty() ? "" : "\n") + line;
      }
    }
    return out;
  }
  std::string log() const { return readAll(home / "err.txt") + readAll(home / "fe.log"); }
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
/kxSameList {
  2 copy length exch length eq {
    true 0 1 3 index length 1 sub { 3 index 1 index get 3 index 3 -1 roll get eq and } for 3 1 roll pop pop
  } { pop pop false } ifelse
} def
/kxTexts { /kxM exch def [ 1 1 kxM /nitems get { kxM exch /text 2 array astore aget } for ] } def
/start {
  kxStart
  [ 1 aXlateList ] /kxIn exch def [ 0 aXlateList ] /kxOut exch def
  /(IGES 4.0) kxIn kxHas /(Claris CAD) kxIn kxHas and (the readers) kxCheck
  /(IGES 4.0) kxOut kxHas /(EPS) kxOut kxHas and (the writers) kxCheck
  (Import) aMenuByName kxTexts kxIn kxSameList (Import lists every reader in order) kxCheck
  (Export) aMenuByName kxTexts kxOut kxSameList (Export lists every writer in order) kxCheck
  aFileMenu [ 15 /helpid ] aget 1115 eq aFileMenu [ 16 /helpid ] aget 1116 eq and (the help ids) kxCheck
  aFileMenu [ 15 /sub ] aget /name get (Import) eq (File's item 15 is Import) kxCheck
  /(done) kxLine
  quit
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
/start {
  kxStart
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
  /(done) kxLine
  quit
} def
)";
  ASSERT_EQ(run("/kxCad /(" + (home / "cad" / "small.cad").string() + ") def\n" + part, ""), 0) << log();
  expectAllOk();
}

}  // namespace
