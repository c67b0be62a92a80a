/*
 * Runs doInit and the whole of WinMain inside the test process, to check the floating-point setup,
 * the refusal of an unusable image and the handling of command-line arguments. A WinMain run that
 * gets as far as "ready" is ended by the trace seam, which posts a close to the frame; a refused
 * image ends the run before that step. Steps, message boxes and seams outlast a run, so a test
 * that starts the program twice clears or restores them in between.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <string>

#include "app/draft.h"
#include "app/tarvin.h"
#include "fe/exec.h"
#include "platform/testing.h"
#include "platform/win/crt.h"
#include "startup_testing.h"

namespace {

using namespace startup_testing;

// `selfTest` says whether the log must show the exception test as passed, `keepsWord` whether the
// control word must be left as it was found. With "-b -m" the self-test runs and the word is set
// in spite of "m".
struct FpCase {
  const char* line;
  bool selfTest;
  bool keepsWord;
};
void PrintTo(const FpCase& c, std::ostream* os) { *os << '[' << c.line << ']'; }

class FloatingPoint : public StartupTest, public ::testing::WithParamInterface<FpCase> {};

// Every exception stays masked whatever the switches ask, so division by
// zero gives infinity; "m" leaves the word alone, "n" skips the self-test.
TEST_P(FloatingPoint, SwitchesAndControlWord) {
  const FpCase& c = GetParam();
  appSetSwitchWord(appParseCommandLine(c.line).switches);
  // Clears the mask bit, so the checks below can tell a word that doInit set from one it left
  // alone.
  _control87(0, _EM_ZERODIVIDE);  // a word someone else left unmasked
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(doInit(), 1);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("[doInit] Floating point exception test: passed") != std::string::npos, c.selfTest);
  uint32_t word = _control87(0, 0);
  if (c.keepsWord) {
    EXPECT_EQ(word & _EM_ZERODIVIDE, 0u);
  } else {
    EXPECT_EQ(word & kAppFpMask, kAppFpControlWord);
  }
  // Volatile keeps the compiler from working out the quotient itself, so the division runs under
  // the word now in force. It must give infinity even for "-m", where the zero-divide bit still
  // reads as unmasked.
  volatile double zero = 0.0;
  EXPECT_TRUE(std::isinf(1.0 / zero));
  // The suite's cases share a process: each start is closed, and the fault
  // handlers it set (an abort's box) are put back.
  appCloseModules();
  for (int sig : {SIGFPE, SIGILL, SIGABRT}) win_signal(sig, SIG_DFL);
}

INSTANTIATE_TEST_SUITE_P(Table, FloatingPoint,
                         ::testing::Values(FpCase{"", false, false}, FpCase{"-b", true, false},
                                           FpCase{"-b -m", true, false}, FpCase{"-b -n", false, false},
                                           FpCase{"-m", false, true}));

// Records the step first, so "ready" is in the list the tests search, then posts the close that
// lets WinMain return.
void closeWhenReady(const char* step) {
  recordStep(step);
  if (std::string(step) == "ready") PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
}

void truncateHalf(const fs::path& image) {
  std::string bytes = readFile(image);
  writeFile(image, bytes.substr(0, bytes.size() / 2));
}
// For the case where the image itself is good and the program's built-ins are what differ.
void leaveIntact(const fs::path&) {}
int extraBuiltIn() { return 0; }
// Held outside the test because registerOneMore is called through a plain function pointer. It
// must be set before that function runs.
void (*programUiInit)();
// Registers the program's own built-ins and then one that the image was made without, so the two
// no longer match.
void registerOneMore() {
  programUiInit();
  feInstallOpDS<extraBuiltIn>("kxNotInTheImage", "");
}

struct DamageCase {
  const char* name;
  void (*damage)(const fs::path& userImage);
  void (*uiInit)();  // the interface init of this run; null: the program's
};
class DamagedImage : public StartupTest, public ::testing::WithParamInterface<DamageCase> {};

// A per-user image that cannot be used is refused with the message and
// deleted, start-up ends, and the next start copies a fresh one and runs.
TEST_P(DamagedImage, IsRefusedDeletedAndCopiedAfresh) {
  const DamageCase& c = GetParam();
  programUiInit = appSeams.uiInit;
  seedRealImage();
  appProvisionUserFolder();
  fs::path userImage = user / "Kestrune.feb";
  // Proves that the user's copy was made and is whole, so a later refusal comes from the case's
  // change.
  ASSERT_TRUE(readFile(userImage) == readFile(programImage()));
  // Only the user's copy is touched; the program's image stays good as the source of the fresh
  // copy.
  c.damage(userImage);
  appSeams.trace = closeWhenReady;
  if (c.uiInit) appSeams.uiInit = c.uiInit;
  // Makes entry 0 of the transcript the first box of this run.
  platform::testing::clearAnswers();
  EXPECT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "", SW_SHOW), 1);
  ASSERT_FALSE(platform::testing::transcript().empty());
  EXPECT_EQ(platform::testing::transcript()[0].text, "Unable to Read FEB file!");
  EXPECT_EQ(std::find(steps().begin(), steps().end(), "ready"), steps().end());
  EXPECT_EQ(steps().back(), "consoleClose");  // the modules were still closed
  EXPECT_FALSE(fs::exists(userImage));

  // The second start needs the program's own built-ins again, or the fresh copy would be refused
  // as well.
  appSeams.uiInit = programUiInit;
  steps().clear();
  platform::testing::clearAnswers();
  EXPECT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "", SW_SHOW), 0);
  EXPECT_NE(std::find(steps().begin(), steps().end(), "ready"), steps().end());
  EXPECT_TRUE(readFile(userImage) == readFile(programImage()));  // a fresh copy
  // The second start must show no box; one that appears is reported with its text.
  for (const auto& box : platform::testing::transcript()) ADD_FAILURE() << "message box: " << box.text;
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedImage,
                         ::testing::Values(DamageCase{"Truncated", truncateHalf, nullptr},
                                           DamageCase{"OtherBuiltIns", leaveIntact, registerOneMore}),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST_F(StartupTest, IniSwitchUsesAGivenFile) {
  seedRealImage();
  writeFile(root / "given settings.ini", "[Defaults]\nScreenTop=0\n");
  appSeams.trace = closeWhenReady;
  // The blank in the file name needs no quotes, since "i" takes the rest of the line.
  std::string line = "-i " + (root / "given settings.ini").string();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, line.c_str(), SW_SHOW), 0);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("INI from cmd line\nINI:" + (root / "given settings.ini").string()), std::string::npos) << log;
  EXPECT_TRUE(appSwitch('i'));
}

TEST_F(StartupTest, IniSwitchWithWildcardFallsBackToTheUserIni) {
  seedRealImage();
  appSeams.trace = closeWhenReady;
  std::string line = "-i " + (root / "*.ini").string();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, line.c_str(), SW_SHOW), 0);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("INI from program name!\n"), std::string::npos);
  EXPECT_NE(log.find("INI from pgm name\nINI:" + (user / "Kestrune.ini").string()), std::string::npos) << log;
  // A refused path also turns the switch off, unlike the accepted one above, where it stays on.
  EXPECT_FALSE(appSwitch('i'));
}

TEST_F(StartupTest, DocumentArgumentIsLeftForTheScripts) {
  seedRealImage();
  appSeams.trace = closeWhenReady;
  EXPECT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "-x \"/home/u/my part.kx6\"", SW_SHOW), 0);
  // The switch is cut off, but the quotes stay for the scripts to deal with.
  EXPECT_STREQ(appDocArg(), "\"/home/u/my part.kx6\"");
}

}  // namespace
