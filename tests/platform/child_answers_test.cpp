// A child started under test answers its dialog with the next answer of the
// parent's answers file, so that one file drives both processes in order.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "platform/win/crt.h"
#include "platform/win/kernel.h"
#include "platform/win/threads.h"
#include "platform/win/user.h"

namespace {

namespace fs = std::filesystem;
namespace pt = platform::testing;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(ChildAnswers, TheChildTakesTheNextDialogAnswerAndTheParentKeepsTheRest) {
  const fs::path root = fs::temp_directory_path() / ("kxchildans_" + std::to_string(::getpid()));
  fs::create_directories(root);
  const std::string script = "if [ -n \"$PLATFORM_ANSWERS\" ]; then cat \"$PLATFORM_ANSWERS\"; else echo unset; fi > " +
                             (root / "child").string();
  struct Case {
    const char* file;   // the parent's answers file; null: none
    const char* child;  // what the child's file holds
    size_t left;        // answers the parent still has
  } const cases[] = {
      {"save /w/a.kx6\nbox IDNO\n", "save /w/a.kx6\n", 1},
      {"cancel\nbox IDYES\n", "cancel\n", 1},
      {"# comment\nopen /w/b c.kx6\n", "open /w/b c.kx6\n", 0},
      {"box IDYES\nopen /p\n", "", 2},  // a box's answer is never the child's
      {"", "", 0},  // none of ours left: the child reads the file as it stands
      {nullptr, "unset\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    pt::clearAnswers();
    if (c.file) {
      std::ofstream(root / "answers") << c.file;
      ::setenv("PLATFORM_ANSWERS", (root / "answers").c_str(), 1);
    } else {
      ::unsetenv("PLATFORM_ANSWERS");
    }
    fs::remove(root / "child");
    ASSERT_EQ(_spawnl(_P_WAIT, "/bin/sh", "sh", "-c", script.c_str(), nullptr), 0);
    EXPECT_EQ(readAll(root / "child"), c.child);
    EXPECT_EQ(pt::pendingAnswers(), c.left);
  }
  ::unsetenv("PLATFORM_ANSWERS");
  pt::clearAnswers();
  fs::remove_all(root);
}

// The program waits for the child that shows a dialog for it, reading and
// throwing away whatever comes meanwhile, as the file dialog's caller does.
// The keys the script typed ahead were meant for after the dialog: they
// wait, unread, and arrive in order once the program has closed the
// child's handle, or once the child has ended and the program waits for
// input. A child that took no dialog answer holds nothing back.
TEST(ChildAnswers, ScriptedInputWaitsWhileAChildAnswersADialogForUs) {
  const fs::path root = fs::temp_directory_path() / ("kxchildwait_" + std::to_string(::getpid()));
  fs::create_directories(root);
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "ChildAnswerWait";
  RegisterClassA(&wc);
  const HWND window = CreateWindowExA(0, "ChildAnswerWait", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, HWND{},
                                      HMENU{}, HINSTANCE{}, nullptr);
  ASSERT_TRUE(window);
  SetFocus(window);
  struct Case {
    const char* answers;
    bool held;
    bool closesHandle;  // false: the program waits for input with it open
  } const cases[] = {
      {"open /w/a.kx6\n", true, true},
      {"save /w/a.kx6\n", true, false},
      {"box IDNO\n", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    std::ofstream(root / "answers") << c.answers;
    ::setenv("PLATFORM_ANSWERS", (root / "answers").c_str(), 1);
    pt::clearAnswers();
    pt::clearInput();
    MSG m;
    while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    pt::queueInput("key a\nkey b\nkey c");
    // Held input waits out the child; input that is not held is all read
    // long before it ends, and the child is stopped then.
    const intptr_t child =
        _spawnl(_P_NOWAIT, "/bin/sh", "sh", "-c", c.held ? "sleep 0.3" : "exec sleep 30", nullptr);
    ASSERT_GT(child, 0);
    const HANDLE process(static_cast<uint32_t>(child));
    std::vector<WPARAM> lost;
    for (bool ended = false; !ended && lost.size() < 3;) {
      ended = WaitForSingleObject(process, 1) == WAIT_OBJECT_0;
      while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) {
        if (m.message == WM_KEYDOWN) lost.push_back(m.wParam);
        DispatchMessageA(&m);
      }
    }
    if (!c.held) {
      ::kill(static_cast<pid_t>(GetProcessId(process)), SIGKILL);
      WaitForSingleObject(process, INFINITE);
      CloseHandle(process);
      EXPECT_EQ(lost, (std::vector<WPARAM>{'A', 'B', 'C'}));
      continue;
    }
    EXPECT_TRUE(lost.empty()) << lost.size() << " keys read and thrown away during the wait";
    if (c.closesHandle) CloseHandle(process);
    std::vector<WPARAM> after;
    while (after.size() < 3 && GetMessageA(&m, HWND{}, 0, 0) > 0) {
      if (m.message == WM_KEYDOWN) after.push_back(m.wParam);
      DispatchMessageA(&m);
    }
    if (!c.closesHandle) CloseHandle(process);
    EXPECT_EQ(after, (std::vector<WPARAM>{'A', 'B', 'C'}));
  }
  DestroyWindow(window);
  UnregisterClassA("ChildAnswerWait", HINSTANCE{});
  ::unsetenv("PLATFORM_ANSWERS");
  pt::clearAnswers();
  pt::clearInput();
  fs::remove_all(root);
}

}  // namespace
