#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/appinfo.h"
#include "app/draft.h"
#include "app/tarvin.h"
#include "base/alloc.h"
#include "fe/name.h"
#include "fe/op.h"
#include "platform/testing.h"
#include "startup_testing.h"

namespace {

using namespace startup_testing;

std::vector<std::string>& opened() {
  static std::vector<std::string> o;
  return o;
}
int recordOpen(const char* name, int32_t length) {
  opened().emplace_back(name, static_cast<size_t>(length));
  return 0;
}

LRESULT sendName(HWND to, ULONG_PTR tag, std::string name) {
  AppCopyData cd{tag, static_cast<DWORD>(name.size() + 1), name.data()};
  return SendMessageA(to, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cd));
}

void closeWhenReady(const char* step) {
  recordStep(step);
  if (std::string(step) == "ready") PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
}

std::vector<std::string> tail(const std::vector<std::string>& v, size_t n) {
  return std::vector<std::string>(v.end() - static_cast<ptrdiff_t>(std::min(n, v.size())), v.end());
}

TEST_F(StartupTest, ClosingTheFrameRunsTheCloseChainAndReturnsZero) {
  seedRealImage();
  appSeams.trace = closeWhenReady;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "", SW_SHOW), 0);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("WinMain: Calling Close routines...\n"), std::string::npos);
  const std::vector<std::string> chain = {
      "pdfWidthsFreeAll", "linefontClose", "lightExit", "ballClose", "docClose", "vwFreeViewStack", "ctmClose",
      "objClose", "translateClose", "uiExit", "feClose", "gxExit", "consoleClose"};
  EXPECT_EQ(tail(steps(), chain.size()), chain);
  // The traps went with the interface they report through.
  for (int sig : {SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction now {};
    ASSERT_EQ(sigaction(sig, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "signal " << sig;
  }
  // Start-up ran every init, in its order, before the ready flag.
  auto at = [&](const char* s) { return std::find(steps().begin(), steps().end(), s) - steps().begin(); };
  EXPECT_LT(at("gxInit"), at("feImageInit"));
  EXPECT_LT(at("feImageInit"), at("feApiInit"));
  EXPECT_LT(at("feApiInit"), at("translateInit"));
  EXPECT_LT(at("miscOpsInit"), at("createAttrInit"));
  EXPECT_LT(at("resolveInit"), at("linefontInit"));
  EXPECT_LT(at("linefontInit"), at("defaultDirInit"));
  EXPECT_LT(at("aPasteMenu"), at("ready"));
  EXPECT_EQ(appMainWnd(), HWND{});
  EXPECT_FALSE(uReserveHeld());
}

// Start-up starts the user interface inside the interpreter's API step,
// before that step registers its own built-ins.
TEST_F(StartupTest, TheUserInterfaceStartsBeforeTheInterpretersBuiltIns) {
  static void (*programUiInit)();
  static uint32_t afterUi;
  static std::string next;
  programUiInit = appSeams.uiInit;
  afterUi = 0;
  next.clear();
  appSeams.uiInit = [] {
    programUiInit();
    afterUi = feOps.count;
  };
  appSeams.trace = [](const char* step) {
    closeWhenReady(step);
    if (std::string(step) != "translateInit" || afterUi >= feOps.count) return;
    const char* text;
    int32_t n;
    feNameText(feOps.entries[afterUi].name, &text, &n);
    next.assign(text, static_cast<size_t>(n));
  };
  seedRealImage();
  EXPECT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "", SW_SHOW), 0);
  EXPECT_GT(afterUi, 0u);
  EXPECT_EQ(next, "aStringToLengthArray");
  appSeams.uiInit = programUiInit;
}

TEST_F(StartupTest, EditionCheckRefusesBesideTheOtherEdition) {
  static AppEdition edition = kEditionStandard;
  edition.otherEdition = "KxStartEditionPeer";
  appSetEdition(edition);
  Child peer("KxStartEditionPeer");
  ASSERT_TRUE(eventually(appOtherEditionRunning));
  platform::testing::clearAnswers();
  EXPECT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "", SW_SHOW), 0);
  ASSERT_EQ(platform::testing::transcript().size(), 1u);
  EXPECT_EQ(platform::testing::transcript()[0].text, "Kestrune and KestruneCustom can't run be simultaneously.");
  EXPECT_EQ(platform::testing::transcript()[0].title, "");
  EXPECT_TRUE(steps().empty());  // nothing started
  EXPECT_FALSE(fs::exists(user / "verinfo.dat"));
}

TEST(EditionNames, CompareWithoutCaseAndNeverMatchOurOwn) {
  appSetEdition(kEditionStandard);
  EXPECT_TRUE(appIsOtherEdition("KestruneCustom"));
  EXPECT_TRUE(appIsOtherEdition("kestrunecustom"));
  EXPECT_FALSE(appIsOtherEdition("Kestrune"));
  appSetEdition(kEditionCustom);
  EXPECT_TRUE(appIsOtherEdition("Kestrune"));
  EXPECT_TRUE(appIsOtherEdition("KESTRUNE"));
  EXPECT_FALSE(appIsOtherEdition("KestruneCustom"));
  EXPECT_FALSE(appIsOtherEdition("bash"));
}

// Names handed over while start-up runs wait, and are opened once, oldest
// first, when it has finished; only the hand-off tag is queued.
void handOverDuringStart(const char* step) {
  recordStep(step);
  if (std::string(step) != "ready") return;
  HWND frame = appMainWnd();
  EXPECT_EQ(sendName(frame, kAppHandOffTag, "first.kx6"), 1);
  EXPECT_EQ(sendName(frame, 0x1234, "other-tag.kx6"), 1);
  EXPECT_EQ(sendName(frame, kAppHandOffTag, "\"second name.kx6\""), 1);
  EXPECT_TRUE(opened().empty());
  PostMessageA(frame, WM_CLOSE, 0, 0);
}

TEST_F(StartupTest, NamesHandedOverDuringStartOpenAfterIt) {
  seedRealImage();
  opened().clear();
  appSeams.trace = handOverDuringStart;
  appSeams.fileRead = recordOpen;
  EXPECT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "", SW_SHOW), 0);
  EXPECT_EQ(opened(), (std::vector<std::string>{"first.kx6", "second name.kx6"}));
  EXPECT_EQ(appPendingCount(), 0u);
}

TEST_F(StartupTest, NameHandedOverWhileRunningOpensAtOnce) {
  appSeams.fileRead = recordOpen;
  ASSERT_TRUE(appInit(HINSTANCE{}, SW_SHOW));
  appSetReady(true);
  struct Case {
    std::string name;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"plain.kx6", {"plain.kx6"}},
      {"\"quoted.kx6\"", {"quoted.kx6"}},
      {"\"", {"\""}},          // too short to carry quotes
      {"\"half.kx6", {"\"half.kx6"}},
  };
  for (const Case& c : cases) {
    opened().clear();
    EXPECT_EQ(sendName(appMainWnd(), kAppHandOffTag, c.name), 1);
    EXPECT_EQ(opened(), c.expected) << c.name;
  }
  // A block without a terminating NUL inside it is ignored.
  opened().clear();
  char bytes[4] = {'a', 'b', 'c', 'd'};
  AppCopyData cd{kAppHandOffTag, sizeof bytes, bytes};
  EXPECT_EQ(SendMessageA(appMainWnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cd)), 0);
  EXPECT_TRUE(opened().empty());
  appClose(nullptr);
}

TEST_F(StartupTest, HandOffReachesTheFrameAndGivesUpWhenNoneAppears) {
  opened().clear();
  appSeams.fileRead = recordOpen;
  EXPECT_FALSE(appHandOff("late.kx6", 50));  // no frame: the wait is bounded
  ASSERT_TRUE(appInit(HINSTANCE{}, SW_SHOW));
  appSetReady(true);
  EXPECT_TRUE(appHandOff("doc.kx6", 50));
  EXPECT_EQ(opened(), std::vector<std::string>{"doc.kx6"});
  appClose(nullptr);
}

TEST(EarlierInstance, FoundWhenAProgramStartedBefore) {
  OwnSockets own;
  Child peer("KestruneStartPeer");
  ASSERT_TRUE(eventually([] {
    Child probe("KxStartProbe");
    return probe.wait() == 1;
  }));
}

// The walk sees only this test and what it starts, whatever else runs on the
// machine, so "none" can be asserted.
bool selfAndChildren(uint32_t pid, uint32_t parent) {
  return pid == static_cast<uint32_t>(::getpid()) || parent == static_cast<uint32_t>(::getpid());
}
struct OwnProcessesOnly {
  OwnProcessesOnly() { platform::testing::setProcessFilter(selfAndChildren); }
  ~OwnProcessesOnly() { platform::testing::setProcessFilter(nullptr); }
  OwnSockets sockets;
};

TEST(EarlierInstance, NotFoundWhenNoneOrOnlyALaterOneRuns) {
  OwnProcessesOnly own;
  EXPECT_FALSE(appEarlierInstance());
  // One started after this process is no earlier instance; the edition
  // check, told to look for it, shows the walk sees it.
  static AppEdition edition = kEditionStandard;
  edition.otherEdition = "KestruneStartPeer";
  appSetEdition(edition);
  Child later("KestruneStartPeer");
  ASSERT_TRUE(eventually(appOtherEditionRunning));
  EXPECT_FALSE(appEarlierInstance());
  appSetEdition(kEditionStandard);
}

TEST(EarlierInstance, OtherEditionNotFoundWhenItDoesNotRun) {
  OwnProcessesOnly own;
  appSetEdition(kEditionStandard);
  EXPECT_FALSE(appOtherEditionRunning());
  appSetEdition(kEditionCustom);
  EXPECT_FALSE(appOtherEditionRunning());
  appSetEdition(kEditionStandard);
}

// Each edition refuses to start only beside the other one: a second
// instance of its own edition passes the check.
TEST_F(StartupTest, EachEditionRefusesOnlyBesideTheOther) {
  OwnProcessesOnly own;
  struct Case {
    const AppEdition* edition;
    const char* peer;  // its name holds the edition's name
    bool refused;
  } cases[] = {
      {&kEditionCustom, "KestruneCustomPeer", false},
      {&kEditionCustom, "KestruneStartPeer", true},
      {&kEditionStandard, "KestruneStartPeer", false},
      {&kEditionStandard, "KestruneCustomPeer", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.edition->programName) + " beside " + c.peer);
    Child peer(c.peer);
    // The walk sees the peer: an edition told to look for its very name
    // finds it.
    static AppEdition seeker = kEditionStandard;
    seeker.otherEdition = c.peer;
    appSetEdition(seeker);
    ASSERT_TRUE(eventually(appOtherEditionRunning));
    appSetEdition(*c.edition);
    EXPECT_EQ(appOtherEditionRunning(), c.refused);
    if (!c.refused) continue;
    platform::testing::clearAnswers();
    steps().clear();
    EXPECT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "", SW_SHOW), 0);
    ASSERT_EQ(platform::testing::transcript().size(), 1u);
    EXPECT_EQ(platform::testing::transcript()[0].text, "Kestrune and KestruneCustom can't run be simultaneously.");
    EXPECT_TRUE(steps().empty());
  }
  appSetEdition(kEditionStandard);
}

// With no earlier instance a start with a document name starts up at once,
// without waiting for a frame to hand the name to.
uint64_t clockAtReady = 0;
void noteClockAndClose(const char* step) {
  recordStep(step);
  if (std::string(step) != "ready") return;
  clockAtReady = platform::testing::clockNow();
  PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
}

TEST_F(StartupTest, DocumentNameWithoutAnEarlierInstanceStartsAtOnce) {
  OwnProcessesOnly own;
  ASSERT_TRUE(platform::testing::clockIsVirtual());
  seedRealImage();
  appSeams.trace = noteClockAndClose;
  // The clock is the process's: earlier tests may have moved it on.
  const uint64_t started = platform::testing::clockNow();
  EXPECT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "doc.kx6", SW_SHOW), 0);
  EXPECT_STREQ(appDocArg(), "doc.kx6");
  EXPECT_LT(clockAtReady - started, kAppHandOffWaitMs);
}

int resets = 0;
void countReset() { ++resets; }

LRESULT abandoningProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) throw UAbandon{"test"};
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(StartupTest, AbandonResetsTheRunStateAndTheLoopGoesOn) {
  resets = 0;  // counted afresh when the test runs again in the process
  appSeams.feExecReset = countReset;
  ASSERT_TRUE(appInit(HINSTANCE{}, SW_SHOW));
  WNDCLASSA wc;
  wc.lpfnWndProc = abandoningProc;
  wc.lpszClassName = "kxAbandon";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "kxAbandon", "", WS_POPUP, 0, 0, 10, 10, appMainWnd(), HMENU{}, HINSTANCE{}, nullptr);
  for (int i = 0; i < 5; ++i) dpShowSpin();
  evSetAttn(1);
  PostMessageA(w, WM_USER, 0, 0);
  PostMessageA(w, WM_USER, 0, 0);
  PostMessageA(appMainWnd(), WM_CLOSE, 0, 0);
  appMessageLoop();
  EXPECT_EQ(resets, 2);
  EXPECT_EQ(dpSpinCount(), 0);
  EXPECT_FALSE(evAttn());
  EXPECT_FALSE(IsWindow(appMainWnd()));  // the close after the abandons still closed the frame
  appClose(nullptr);
}

TEST_F(StartupTest, InterruptDuringStartEndsWithCodeZero) {
  seedRealImage();
  appSeams.bootWindow = [](int32_t show) { fprintf(stderr, "splash %d\n", show); };
  EXPECT_EXIT(
      {
        platform::testing::queueInput("key esc");
        WinMain(HINSTANCE{}, HINSTANCE{}, "", SW_SHOW);
      },
      ::testing::ExitedWithCode(0), "splash 1\n(.|\n)*Interrupt set(.|\n)*splash 0\n");
}

// Without an image the text sources run; here they cannot be read.
TEST_F(StartupTest, FailedStartScriptWarnsAndRunsOn) {
  fs::remove(programImage());
  appSeams.feExecute = [](const char* text) { return std::string(text).find("draft.fe") != std::string::npos ? 272 : 0; };
  appSeams.trace = closeWhenReady;
  platform::testing::clearAnswers();
  EXPECT_EQ(WinMain(HINSTANCE{}, HINSTANCE{}, "", SW_SHOW), 0);
  std::vector<std::string> texts;
  for (const auto& e : platform::testing::transcript()) texts.push_back(e.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Cannot find or read *.FEB file [272]", "Cannot find 'draft.fe'.",
                                             "Error reading startup file."}));
  EXPECT_EQ(std::find(steps().begin(), steps().end(), "defaultDirInit"), steps().end());
}

}  // namespace
