// The whole start-up with the real interpreter: the program runs "draft.fe"
// from the script folder and then its "start" procedure.
#include <gtest/gtest.h>

#include <string>

#include "app/tarvin.h"
#include "platform/testing.h"
#include "startup_testing.h"

namespace {

using namespace startup_testing;

void closeWhenReady(const char* step) {
  recordStep(step);
  if (std::string(step) == "ready") PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
}

struct ScriptCase {
  const char* name;
  const char* commandLine;
  std::string script;   // "OUT" stands for the result file's path
  std::string written;  // what the script leaves in the result file
  std::string logged;   // a line the log must hold
};

class StartScript : public StartupTest, public ::testing::WithParamInterface<ScriptCase> {};

// A procedure defined by "start", an error raised inside "stopped" and
// caught there, and the memory built-ins reachable by name.
const std::string kCatching =
    "/start {\n"
    "  /out (OUT) (w) file def\n"
    "  /greet { out (hello ) writestring } def\n"
    "  greet\n"
    "  { nosuchname } stopped { out (caught) writestring } { out (missed) writestring } ifelse\n"
    "  (200000) aSetReserverSize\n"
    "  aAllocInfo\n"
    "  out ( done) writestring\n"  // only when nothing above failed
    "  out closefile\n"
    "} def\n";

TEST_P(StartScript, RunsFromTheScriptFolderAndCloses) {
  const ScriptCase& c = GetParam();
  fs::path out = root / "result.txt";
  std::string script = c.script;
  if (size_t at = script.find("OUT"); at != std::string::npos) script.replace(at, 3, out.string());
  // Without "-f" the program starts from an image built from the script.
  if (std::string(c.commandLine).find("-f") == std::string::npos) {
    seedRealImage(script);
    fs::remove(out);
    writeFile(pgm / "draft.fe", "");  // never run: the image holds what it defined
  } else {
    writeFile(pgm / "draft.fe", script);
  }
  appSeams.trace = closeWhenReady;
  fs::current_path(root);  // an open console logs to "fe.log" here
  platform::testing::clearAnswers();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, c.commandLine, SW_SHOW), 0);
  std::string log = ::testing::internal::GetCapturedStderr() + readFile(root / "fe.log");
  EXPECT_NE(std::find(steps().begin(), steps().end(), "ready"), steps().end());
  EXPECT_EQ(steps().back(), "consoleClose");
  EXPECT_EQ(readFile(out), c.written);
  EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  EXPECT_EQ(log.find("Error: "), std::string::npos) << "an error the script caught is not reported\n" << log;
  for (const auto& box : platform::testing::transcript()) ADD_FAILURE() << "message box: " << box.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartScript,
    ::testing::Values(ScriptCase{"NoSwitch", "", kCatching, "hello caught done", "total           :"},
                      ScriptCase{"TextSources", "-f", kCatching, "hello caught done", "[draftInit] modifiers="},
                      // The image keeps a class instance: its class is known before the image is read.
                      ScriptCase{"AnImageHoldingACursor", "",
                                 "/kxKept [/data (ABCDEFGHIJKLMNOPQRSTUVWXYZ012345) /x 9 /y 11] aCursor def\n"
                                 "/start { /out (OUT) (w) file def\n"
                                 "  out kxKept (cursor) aObjInClass { kxKept /x get 3 string cvs } { (lost) } ifelse\n"
                                 "  writestring out closefile } def\n",
                                 "9", ""},
                      // Without "start" the program starts all the same.
                      ScriptCase{"NoStart", "-f", "/notstart { } def\n", "",
                                 "[draft.c] draftInit: (draft.fe) run [e n d]"}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

void escBeforeStart(const char* step) {
  if (std::string(step) == "defaultDirInit") PostMessageA(appMainWnd(), WM_KEYDOWN, VK_ESCAPE, 0);
  closeWhenReady(step);
}

// Once start-up has joined the interpreter to the program's interrupt flag,
// the flag stops the running script at once, whether "aSetAttn" set it or
// "aSpin" saw Esc, and stopped catches it as any error.
TEST_F(StartupTest, TheInterruptFlagStopsTheRunningScript) {
  fs::path out = root / "result.txt";
  writeFile(pgm / "draft.fe",
            "/start {\n"
            "  /out (" + out.string() + ") (w) file def\n"
            "  { 1 aSetAttn out (missed ) writestring } stopped { out (set ) writestring } if\n"
            "  0 aSetAttn\n"
            "  { 100000 { 1 aSpin pop } repeat } stopped { out (esc ) writestring } if\n"
            "  0 aSetAttn\n"
            "  out $error /errorname get 20 string cvs writestring\n"
            "  out closefile\n"
            "} def\n");
  appSeams.trace = escBeforeStart;
  fs::current_path(root);
  platform::testing::clearAnswers();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "-f", SW_SHOW), 0);
  std::string log = ::testing::internal::GetCapturedStderr() + readFile(root / "fe.log");
  EXPECT_EQ(readFile(out), "set esc interrupt");
  EXPECT_EQ(log.find("Error: "), std::string::npos) << log;
}

struct ErrorCase {
  const char* name;
  const char* script;
  int code;
  const char* report;
  bool startupFileBox;
};

class StartScriptError : public StartupTest, public ::testing::WithParamInterface<ErrorCase> {};

// An error that ends "draft.fe" or "start" leaves the interpreter's report in
// the log, and so fails every check for "Error: " lines in a run's log.
TEST_P(StartScriptError, IsReportedInTheLog) {
  const ErrorCase& c = GetParam();
  writeFile(pgm / "draft.fe", c.script);
  appSeams.trace = closeWhenReady;
  fs::current_path(root);
  platform::testing::clearAnswers();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "-f", SW_SHOW), c.code);
  std::string err = ::testing::internal::GetCapturedStderr();
  std::string log = readFile(root / "fe.log");
  EXPECT_NE(log.find(c.report), std::string::npos) << log;
  EXPECT_NE(log.find("Error: "), std::string::npos) << log;
  EXPECT_NE(err.find(c.report), std::string::npos) << "headless the console's lines reach stderr too";
  EXPECT_EQ(steps().back(), "consoleClose");
  const auto& boxes = platform::testing::transcript();
  bool box = !boxes.empty() && boxes.back().text.find("Error reading startup file.") != std::string::npos;
  EXPECT_EQ(box, c.startupFileBox) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartScriptError,
    ::testing::Values(ErrorCase{"DraftFe", "/x 1 def 60000 string\n", 0,
                                "%%[ Error: rangecheck; OffendingCommand: string ]%%", true},
                      ErrorCase{"Start", "/start { 1 0 idiv } def\n", 0,
                                "%%[ Error: rangecheck; OffendingCommand: idiv ]%%", false}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

}  // namespace
