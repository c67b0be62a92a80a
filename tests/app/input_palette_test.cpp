// Typed values through the input palette, in the whole program started from
// the shipped sources: a test part opens a document and picks a drawing
// tool as the tool palette does, or gives clicks a tool of its own that
// shows what it made the way selecting an object does; the input steps then
// click, type and press Return, and every Return writes what the drawing
// holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/appinfo.h"
#include "app/pmw.h"
#include "app/tarvin.h"
#include "base/sysbase.h"
#include "e2e_testing.h"
#include "platform/testing.h"

namespace {

using namespace e2e;

// Reports "name value" lines after each Return; "q" in the document quits
// (once: its key and its character both reach "onKey").
constexpr char kPart[] = R"(
/kxFile kxOut /(w) file def
/kxLine { kxFile exch writestring kxFile /(\n) writestring kxFile flushfile } def
/kxSay { 24 string cvs aCat kxLine } def
/kxReport {
  /(report) kxLine
  /(lines ) aAll /(line) aTypeCount kxSay
  aAll /(line) aTypeCount 0 gt { /(length ) aLast /length get kxSay /(angle ) aLast /angle get kxSay } if
  /(ellipses ) aAll /(ellipse) aTypeCount kxSay
  aAll /(ellipse) aTypeCount 0 gt { /(length1 ) aAll /length1 get kxSay /(length2 ) aAll /length2 get kxSay } if
  /(arcs ) aAll /(arc) aTypeCount kxSay
  aAll /(arc) aTypeCount 0 gt { /(radius ) aAll /radius get kxSay } if
  aInputWind null ne { aInputWind /visible get { /(said ) 0 /text aInputGet aCat kxLine } if } if
} def
/kxQuit true def
/kxReturn /aInputReturn load def
/aInputReturn { kxReturn kxReport } def
% The ellipse tool as a drag of its diagonal; what it made is stored,
% selected and shows its values.
/kxEllipse {
  2 [ aEventPos ] 0 [ 0 0 0 ] 0 0 0 0 /(pop) aEllipse
  dup aCount 0 gt { dup aStore dup 1 aSelect FeedBoxForObjects } if pop
} def
% The shipped keys and clicks, unless the run gives clicks its own tool.
/kxClick null def
/onKey {
  dup /(q) eq { pop pop kxQuit { /kxQuit false def quit } if } {
    1 index 4096 eq /kxClick load null ne and { pop pop kxClick } { tlOnKey } ifelse
  } ifelse
} def
/kxStart /start load def
/start {
  kxStart
  /kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc
  aNewCurrent kxSetup
  /(sheet ) aCurSheet /screenbox get { 12 string cvs aCat /( ) aCat } forall kxLine
} def
)";

// The report after each Return, as name -> value.
using Report = std::map<std::string, double>;

struct Outcome {
  std::vector<Report> reports;
  std::vector<std::string> said;  // the shown palette's prompt line at each Return
  size_t beeps = 0;
  std::string log;
};

fs::path outPath;
std::string pendingSteps;
// A run that would wait for input it never gets ends instead of aborting.
std::string failure;
void noteFailure(const char* message) { failure = message; }

// Once "start" has opened the document, the steps go to the sheet's middle.
void queueAtReady(const char* step) {
  if (std::string(step) != "ready") return;
  int box[4] = {0, 0, 0, 0};
  const std::string out = readFile(outPath);
  const size_t at = out.find("sheet ");
  if (at == std::string::npos || std::sscanf(out.c_str() + at, "sheet %d %d %d %d", &box[0], &box[1], &box[2], &box[3]) != 4) {
    platform::testing::queueInput("key q\n");
    return;
  }
  const int x = (box[0] + box[2]) / 2, y = (box[1] + box[3]) / 2;
  std::string steps = pendingSteps;
  for (std::string::size_type p; (p = steps.find("@X")) != std::string::npos;) steps.replace(p, 2, std::to_string(x));
  for (std::string::size_type p; (p = steps.find("@Y")) != std::string::npos;) steps.replace(p, 2, std::to_string(y));
  for (std::string::size_type p; (p = steps.find("@R")) != std::string::npos;) steps.replace(p, 2, std::to_string(x + 60));
  for (std::string::size_type p; (p = steps.find("@B")) != std::string::npos;) steps.replace(p, 2, std::to_string(y + 30));
  platform::testing::queueInput(steps);
}

class InputPalette : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("kxinput_" + std::to_string(::getpid()));
    fs::remove_all(root);
    pgm = root / "pgm";
    fs::create_directories(root / "home");
    for (const char* f : {"KestruneCustom.ini", "lang.fe", kImage}) writeFile(pgm / f, readFile(kProgramDir / f));
    writeFile(pgm / "Kestrune.ini",
              "[Defaults]\nScreen=Default\nScreenTop=0\nScreenLeft=0\nScreenHeight=420\nScreenWidth=640\n");
    ::setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
    ::setenv("LANG", "en_US.UTF-8", 1);
    aSetPgmPath((pgm.string() + "/").c_str());
    appSetEdition(kEditionStandard);
    appSeamsReset();
    appSeams.trace = queueAtReady;
    outPath = root / "out.txt";
    fs::current_path(root);
    platform::testing::clearAnswers();
    platform::testing::clearInput();
  }
  void TearDown() override {
    appSeamsReset();
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(root);
  }

  // The program with the setup run once the document is open (picking a
  // tool, or defining "kxClick"), driven by the steps; "key q" ends it.
  Outcome run(const char* setup, const std::string& steps) {
    writeFile(pgm / "draft.fe", "/(" + (kProgramDir / "draft.fe").string() + ") run\n/kxOut /(" +
                                    outPath.string() + ") def\n/kxSetup { " + setup + " } def\n" + kPart);
    pendingSteps = steps + "key q\n";
    platform::testing::clearBeeps();
    failure.clear();
    platform::testing::FailureHandler previous = platform::testing::setFailureHandler(noteFailure);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "-f", SW_SHOW), 0);
    // The frame's end posts a quit the loop no longer takes: the next run
    // in this process would end at once.
    for (MSG m; PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE);) {
    }
    Outcome r;
    r.log = ::testing::internal::GetCapturedStderr() + readFile(root / "fe.log");
    r.beeps = platform::testing::beepHistory().size();
    platform::testing::setFailureHandler(previous);
    EXPECT_EQ(failure, "") << "the steps did not end in the document's \"q\"";
    for (const std::string& line : linesOf(readFile(outPath))) {
      if (line == "report") r.reports.emplace_back();
      if (line.rfind("said ", 0) == 0) {
        r.said.push_back(line.substr(5));
        continue;
      }
      const size_t space = line.find(' ');
      if (line.rfind("sheet", 0) == 0 || space == std::string::npos || r.reports.empty()) continue;
      r.reports.back()[line.substr(0, space)] = std::stod(line.substr(space + 1));
    }
    return r;
  }

  fs::path root, pgm;
};

// The hand resting after a press or release, so that the tracking loop
// sees the button's state.
std::string pause() {
  std::string steps = "wait 100\n";
  for (int i = 0; i < 64; ++i) steps += "wait 0\n";
  return steps;
}
std::string click(const std::string& at = "@X @Y") {
  return "move 0 0\nmove " + at + "\ndown left\n" + pause() + "up left\n" + pause();
}

constexpr double kTurnOf45 = 0.125;

struct LineCase {
  const char* name;
  const char* typed;  // after the first click, up to and with the last Return
  size_t beeps;
  size_t reports;
  double length, angle;
  const char* firstSaid = nullptr;  // the palette's prompt line at the first Return
};

class TypedLines : public InputPalette, public ::testing::WithParamInterface<LineCase> {};

// After the first click the typed length and angle make a line from the
// click; a length in millimetres is read in the inch document; text that is
// no angle beeps, makes nothing and stays selected, so that typing again
// replaces it. The palette is not shown at first: typing shows it, letters
// too, so that text that is no length is refused there in words.
TEST_P(TypedLines, ReturnAddsTheTypedLine) {
  const LineCase& c = GetParam();
  Outcome r = run("22 0 tlPickVariant", click() + c.typed);
  EXPECT_EQ(r.log.find("Error: "), std::string::npos) << r.log;
  EXPECT_EQ(r.beeps, c.beeps);
  ASSERT_EQ(r.reports.size(), c.reports) << r.log << readFile(outPath);
  for (size_t i = 0; i + 1 < r.reports.size(); ++i) EXPECT_EQ(r.reports[i]["lines"], 0) << "report " << i;
  Report& last = r.reports.back();
  EXPECT_EQ(last["lines"], 1);
  EXPECT_NEAR(last["length"], c.length, 1e-6);  // the report writes six digits
  EXPECT_NEAR(last["angle"], c.angle, 1e-6);
  if (c.firstSaid) {
    ASSERT_FALSE(r.said.empty()) << "no input palette shown at the first Return";
    EXPECT_EQ(r.said[0], c.firstSaid);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TypedLines,
    ::testing::Values(LineCase{"LengthAndAngle", "type 2\nkey tab\ntype 45\nkey enter\n", 0, 1, 2, kTurnOf45},
                      LineCase{"Millimetres", "type 2mm\nkey tab\ntype 0\nkey enter\n", 0, 1, 2 / 25.4, 0},
                      LineCase{"BadAngleBeeps", "type 2\nkey tab\ntype abc\nkey enter\ntype 45\nkey enter\n", 1, 2, 2,
                               kTurnOf45, "Not an angle: abc"},
                      LineCase{"LettersAreNoLength", "type abc\nkey enter\ntype 2\nkey tab\ntype 45\nkey enter\n", 1, 2,
                               2, kTurnOf45, "Not a length: abc"}),
    [](const auto& info) { return std::string(info.param.name); });

// A drawn ellipse shows its values (as selecting it does); its axes typed
// as 3 and 1 give it those axes.
TEST_F(InputPalette, TypedAxesRemakeTheEllipse) {
  Outcome r = run("26 0 tlPickVariant", "move 0 0\nmove @X @Y\ndown left\n" + pause() + "move @R @B\n" + pause() + "up left\n" + pause() +
                               "type 3\nkey tab\ntype 1\nkey enter\n");
  EXPECT_EQ(r.log.find("Error: "), std::string::npos) << r.log;
  EXPECT_EQ(r.beeps, 0u);
  ASSERT_EQ(r.reports.size(), 1u) << r.log;
  EXPECT_EQ(r.reports[0]["ellipses"], 1);
  EXPECT_NEAR(r.reports[0]["length1"], 3, 1e-6);
  EXPECT_NEAR(r.reports[0]["length2"], 1, 1e-6);
}

// A line that shows its values (as selecting it does): typed ones change
// that line instead of adding one.
TEST_F(InputPalette, TypedValuesChangeTheLineShown) {
  Outcome r = run("/kxClick { [ aEventPos ] 0 aLineTrack FeedBoxForObjects } def", click() + click("@R @Y") + "type 3\nkey enter\n");
  EXPECT_EQ(r.log.find("Error: "), std::string::npos) << r.log;
  ASSERT_EQ(r.reports.size(), 1u) << r.log << readFile(outPath);
  EXPECT_EQ(r.reports[0]["lines"], 1);
  EXPECT_NEAR(r.reports[0]["length"], 3, 1e-6);
  EXPECT_NEAR(r.reports[0]["angle"], 0, 1e-6);
}

// The circle tool's click (centre and point) gives the centre; a diameter typed then makes
// the circle of that size about it.
TEST_F(InputPalette, ATypedDiameterSizesTheCircle) {
  Outcome r = run("25 0 tlPickVariant", click() + "type 3\nkey enter\n");
  EXPECT_EQ(r.log.find("Error: "), std::string::npos) << r.log;
  ASSERT_EQ(r.reports.size(), 1u) << r.log << readFile(outPath);
  EXPECT_EQ(r.reports[0]["lines"], 0);
  EXPECT_EQ(r.reports[0]["arcs"], 1);
  EXPECT_NEAR(r.reports[0]["radius"], 1.5, 1e-6);
}

// After a start whose script could not be read, in the same process, a
// typed line is read as at a first start: that start's close let go of the
// units it had set up.
TEST_F(InputPalette, ATypedLineAfterAFailedStartInTheSameProcess) {
  fs::remove(pgm / kImage);
  appSeams.feExecute = [](const char* text) { return std::string(text).find("draft.fe") != std::string::npos ? 272 : 0; };
  appSeams.trace = [](const char* step) {
    if (std::string(step) == "ready") PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
  };
  // No script defines the frame's close command.
  appSeams.menuExecCmd = [](int32_t cmd, int32_t, int32_t) {
    if (cmd != kAppCloseCmd) return 0;
    DestroyWindow(appMainWnd());
    return 1;
  };
  EXPECT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "", SW_SHOW), 0);
  platform::testing::clearAnswers();
  appSeamsReset();
  appSeams.trace = queueAtReady;

  Outcome r = run("22 0 tlPickVariant", click() + "type 2\nkey tab\ntype 45\nkey enter\n");
  EXPECT_EQ(r.log.find("Error: "), std::string::npos) << r.log;
  ASSERT_EQ(r.reports.size(), 1u) << r.log << readFile(outPath);
  EXPECT_EQ(r.reports[0]["lines"], 1);
  EXPECT_NEAR(r.reports[0]["length"], 2, 1e-6);
  EXPECT_NEAR(r.reports[0]["angle"], kTurnOf45, 1e-6);
}

}  // namespace
