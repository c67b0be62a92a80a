#include <time.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/src/backend.h"
#include "platform/src/xproc.h"
#include "platform/testing.h"
#include "platform/win/crt.h"
#include "platform/win/kernel.h"
#include "platform/win/user.h"
#include "tests/platform/kernel_test_util.h"
#include "tests/platform/user_testing.h"

namespace {

constexpr ULONG_PTR tagPELM = 0x50454C4D;  // "PELM", most significant byte first

// Each test gets its own socket folder, so windows of tests running beside
// it are never found; the tests after it find the process's own again.
class Handoff : public ::testing::Test {
 protected:
  kxtest::TempDir dir;
  kxtest::EnvSet runtime{"XDG_RUNTIME_DIR", dir.path.c_str()};
};

// Headless windows listen under their session's name.
std::string sessionName(const std::string& className) {
  const char* session = std::getenv("PLATFORM_HEADLESS_SESSION");
  return std::string(session ? session : "") + "-" + className;
}

HWND findWithin(const char* className, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  HWND h = FindWindowA(className, nullptr);
  while (!h && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    h = FindWindowA(className, nullptr);
  }
  return h;
}

TEST_F(Handoff, NameReachesTheWindowOfAnotherProcessAndItsAnswerComesBack) {
  std::string out = dir / "received";
  std::string helper = std::string(KX_TEST_BIN_DIR) + "/HandoffReceiver";
  intptr_t child = _spawnl(_P_NOWAIT, helper.c_str(), "HandoffReceiver", out.c_str(), nullptr);
  ASSERT_GT(child, 0);
  HANDLE process(static_cast<uint32_t>(child));

  HWND frame = findWithin("mpKestrune", 30000);  // a loaded machine starts slowly
  ASSERT_TRUE(frame);
  EXPECT_TRUE(IsWindow(frame));
  EXPECT_EQ(FindWindowA("MPKESTRUNE", nullptr), frame);  // one handle per class, any case
  // Titles never reach another process.
  EXPECT_FALSE(FindWindowA(nullptr, "Main"));
  EXPECT_FALSE(FindWindowA("mpKestrune", "Main"));
  EXPECT_FALSE(FindWindowA("Shell_TrayWnd", nullptr));
  // Only WM_COPYDATA travels.
  EXPECT_EQ(SendMessageA(frame, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(SendMessageA(frame, WM_USER + 1, 1, 2), 0);

  // A cp1252 name with a blank, a high byte and its NUL.
  const std::string name = std::string("C:\\Plans\\\xC9tage 2.kx6") + '\0';
  COPYDATASTRUCT cds;
  cds.dwData = tagPELM;
  cds.cbData = static_cast<DWORD>(name.size());
  cds.lpData = const_cast<char*>(name.data());
  EXPECT_EQ(SendMessageA(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)),
            static_cast<LRESULT>(name.size()) * 100 + 7);

  ASSERT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  EXPECT_EQ(code, 0u);

  std::ifstream in(out, std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, std::string("MLEP\0\0\0\0", 8) + name);

  // The receiver has closed its window: the class is gone everywhere.
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_FALSE(FindWindowA("mpKestrune", nullptr));
  EXPECT_EQ(SendMessageA(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
}

TEST_F(Handoff, NoListenerOfOurSessionMeansNoWindow) {
  EXPECT_FALSE(FindWindowA("mpKestrune", nullptr));
  EXPECT_FALSE(FindWindowA("", nullptr));
  // Listeners outside this headless session: another run, and an unscoped name.
  auto answer = [](ULONG_PTR, std::span<const BYTE>) -> LRESULT { return 1; };
  platform::xproc::Listener* other = platform::xproc::listen("1-mpKestrune", answer);
  platform::xproc::Listener* plain = platform::xproc::listen("mpKestrune", answer);
  ASSERT_TRUE(other && plain);
  EXPECT_FALSE(FindWindowA("mpKestrune", nullptr));
  platform::xproc::close(other);
  platform::xproc::close(plain);
}

LRESULT CALLBACK plainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(Handoff, ClassListensFromItsFirstTopLevelWindowToItsLast) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = plainProc;
  wc.lpszClassName = "HandoffFrame";
  ASSERT_TRUE(RegisterClassA(&wc));
  auto make = [](HWND parent, DWORD style) {
    return CreateWindowExA(0, "HandoffFrame", "", style, 0, 0, 50, 50, parent, HMENU{}, HINSTANCE{}, nullptr);
  };
  HWND first = make(HWND{}, WS_OVERLAPPEDWINDOW);
  HWND second = make(HWND{}, WS_POPUP);
  HWND child = make(first, WS_CHILD);
  ASSERT_TRUE(first && second && child);
  EXPECT_TRUE(platform::xproc::exists(sessionName("HandoffFrame")));
  DestroyWindow(first);  // takes the child with it
  EXPECT_TRUE(platform::xproc::exists(sessionName("HandoffFrame")));
  DestroyWindow(second);
  EXPECT_FALSE(platform::xproc::exists(sessionName("HandoffFrame")));
  UnregisterClassA("HandoffFrame", HINSTANCE{});
}

// A window of another class's kind, listening, with the repeating timer a
// document window keeps; nothing else happens.
struct IdleDocument {
  HWND window{};
  IdleDocument(UINT elapse) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = plainProc;
    wc.lpszClassName = "IdleDocument";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "IdleDocument", "", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, HWND{}, HMENU{}, HINSTANCE{},
                             nullptr);
    SetTimer(window, 1, elapse, nullptr);
    usertest::drain();
  }
  ~IdleDocument() {
    DestroyWindow(window);
    UnregisterClassA("IdleDocument", HINSTANCE{});
  }
};

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Headless, nobody can ever reach a window that listens while no peer is
// awaited; once its timer has fired on and on with nothing else happening
// the run ends as one without windows does, instead of firing it on the
// virtual clock for ever.
TEST_F(Handoff, AListeningWindowAndItsTimerKeepNoHeadlessRunAlive) {
  IdleDocument doc(100);
  ASSERT_TRUE(doc.window);
  ASSERT_TRUE(platform::xproc::exists(sessionName("IdleDocument")));
  usertest::CollectFailures collect;
  MSG m;
  int timers = 0, loops = 0;
  while (GetMessageA(&m, HWND{}, 0, 0) > 0 && ++loops < 10000) timers += m.message == WM_TIMER;
  EXPECT_EQ(timers, loops);
  EXPECT_GE(timers, 10);  // a handler counting a few ticks gets them
  EXPECT_LT(timers, 10000);
  ASSERT_EQ(usertest::failures().size(), 1u);
  EXPECT_NE(usertest::failures()[0].find("wait forever"), std::string::npos);
  // Anything else the loop takes starts the count again.
  PostMessageA(doc.window, WM_USER, 0, 0);
  int again = 0;
  loops = 0;
  while (GetMessageA(&m, HWND{}, 0, 0) > 0 && ++loops < 10000) again += m.message == WM_TIMER;
  EXPECT_EQ(again, timers);
  EXPECT_EQ(loops, timers + 1);
}

// Waiting for peers on the real clock, the loop sleeps in one wait over the
// listening socket until its timer is due: no wake-up in between, and next
// to no processor time.
TEST_F(Handoff, WaitingForPeersTheLoopSleepsInOneWaitUntilItsTimer) {
  platform::testing::useRealClock(true);
  platform::testing::setWaitForPeers(true);
  {
    // The timer's second counts from SetTimer: making the window and
    // draining its start-up messages take part of it, more on a loaded
    // machine.
    const auto start = std::chrono::steady_clock::now();
    IdleDocument doc(1000);
    ASSERT_TRUE(doc.window);
    const uint64_t waits = platform::backend::headlessWaits();
    const double cpu = threadCpuMs();
    MSG m;
    ASSERT_EQ(GetMessageA(&m, HWND{}, 0, 0), TRUE);
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_EQ(platform::backend::headlessWaits() - waits, 1u);
    EXPECT_LT(threadCpuMs() - cpu, 50.0);
  }
  platform::testing::setWaitForPeers(false);
  platform::testing::useRealClock(false);
}

}  // namespace
