// The console window: log text shown and never run, typed lines and the
// clipboard run as FE, trimming when full, placement, open and close.
#include "fe/conwin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/ini.h"
#include "base/log.h"
#include "fe/exec.h"
#include "fe/obj.h"
#include "fe/stack.h"
#include "platform/testing.h"
#include "platform/win/controls.h"

namespace pt = platform::testing;

namespace {

// Dispatches messages until the queue is empty and no scripted input is pending. An empty queue
// alone does not end the loop, because queued input may still have messages to produce; returning
// early would let a test check the window before its keys had arrived.
void pump() {
  MSG m;
  for (;;) {
    if (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    } else if (pt::pendingInput() == 0) {
      return;
    }
  }
}

class ConsoleWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() / ("conwin_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    ASSERT_EQ(feInitFresh(), 0);
    consoleOpen();
    ASSERT_TRUE(consoleWindow());
    SetFocus(consoleControl());
  }
  void TearDown() override {
    consoleClose();
    pt::clearInput();
    pt::clearClipboard();
    feStackClear(feOperandStack);
    feClose();
    logSeamsReset();
    consoleSeamsReset();
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

  // Reads in binary mode, so the line ends compare exactly as written. A file that cannot be
  // opened gives an empty string.
  std::string logText() const {
    std::ifstream in(dir_ / "fe.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The buffer has one character more than the text, for the terminator that GetWindowTextA
  // writes; the second resize cuts it off again.
  static std::string shown() {
    HWND c = consoleControl();
    std::string t(static_cast<size_t>(GetWindowTextLengthA(c)) + 1, '\0');
    t.resize(static_cast<size_t>(GetWindowTextA(c, t.data(), static_cast<int>(t.size()))));
    return t;
  }
  // Equal start and end place the caret without selecting anything.
  static void setText(const std::string& text, int32_t start, int32_t end) {
    SetWindowTextA(consoleControl(), text.c_str());
    SendMessageA(consoleControl(), EM_SETSEL, static_cast<WPARAM>(start), end);
  }
  static void keys(const char* script) {
    pt::queueInput(script);
    pump();
  }

  std::filesystem::path old_, dir_;
};

// The control shows the typed line, Enter's line end and then the output, while the log gets the
// output only. A "\n" in the log is "\r\n" in the control.
TEST_F(ConsoleWindowTest, TypedLineRunsOnEnterAndItsOutputFollows) {
  pt::typeText("1 2 add ==");
  keys("key enter");
  EXPECT_EQ(shown(), "1 2 add ==\r\n3\r\n");
  EXPECT_EQ(logText(), "3\n");
}

TEST_F(ConsoleWindowTest, WhatEnterRuns) {
  std::string longLine = "1 ==" + std::string(251, ' ') + "(past) ==";
  // "1 ==" and 251 spaces make 255 characters, so "(past) ==" starts just beyond the part that
  // runs. If more were run, "past" would turn up in the log.
  longLine.resize(300, ' ');
  struct Case {
    const char* name;
    std::string text;
    int32_t start, end;
    const char* keys;
    std::string log;
  };
  // Offsets count both characters of a line end. In the first case 7 + 2 + 2 = 11 ends the
  // selection after "==". In the second, 4 + 2 = 6 is the start of the next line, which must not
  // run. In the third, 6 + 2 = 8 starts the last line, so 9 is inside it.
  const Case cases[] = {
      {"two selected lines run as one text", "1 2 add\r\n==\r\n", 0, 11, "key enter", "3\n"},
      {"a selection ending where a line starts", "5 ==\r\n(no) ==", 0, 6, "key enter", "5\n"},
      {"the current line from anywhere in it", "(x) ==\r\n9 ==", 9, 9, "key enter", "9\n"},
      {"the first 255 characters of a long line", longLine, 300, 300, "key enter", "1\n"},
      {"shift+enter runs nothing", "1 2 add ==", 10, 10, "keydown shift\nkey enter\nkeyup shift", ""},
  };
  for (const Case& c : cases) {
    setText(c.text, c.start, c.end);
    // The log grows from case to case, so only what was added after this point is compared.
    std::string before = logText();
    keys(c.keys);
    EXPECT_EQ(logText().substr(before.size()), c.log) << c.name;
  }
  // The last case's text is 10 characters long; the rest is what Shift+Enter added.
  EXPECT_EQ(shown().substr(10), "\r\n") << "Shift+Enter is the control's own line end";
}

// Printing "7 7 add ==" as text must not evaluate it; a 14 in the window would mean that logged
// text had been run.
TEST_F(ConsoleWindowTest, LoggedTextIsShownNeverRun) {
  ASSERT_EQ(feExecute("(7 7 add ==\n) print"), 0);
  EXPECT_EQ(shown(), "7 7 add ==\r\n");
  EXPECT_EQ(logText(), "7 7 add ==\n");
  EXPECT_EQ(shown().find("14"), std::string::npos);
}

WNDPROC below;
int replaces;
// Stands in front of the control's own window procedure, counts the text insertions and passes
// every message on, so the control works as before. The state is global because a window procedure
// has a fixed signature.
LRESULT countReplaces(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == EM_REPLACESEL) ++replaces;
  return CallWindowProcA(below, h, m, w, l);
}

// Three insertions for 600 characters show that the text is split, and the comparison shows that
// nothing is lost or doubled where the pieces meet.
TEST_F(ConsoleWindowTest, LongLogTextArrivesWholeInPieces) {
  below = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(consoleControl(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&countReplaces)));
  replaces = 0;
  std::string text;
  for (int i = 0; i < 600; ++i) text += static_cast<char>('a' + i % 26);
  uLogWrite(text.data(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(replaces, 3);
  EXPECT_EQ(shown(), text);
}

// Insert only pastes. Ctrl+Shift+B runs the code, and its 6 follows "==" directly because no Enter
// put a line end between them.
TEST_F(ConsoleWindowTest, ClipboardKeys) {
  pt::foreignClipboardText("2 3 mul ==");
  keys("key insert");
  EXPECT_EQ(shown(), "2 3 mul ==");
  EXPECT_EQ(logText(), "") << "Insert pastes without running";
  keys("keydown ctrl\nkeydown shift\nkey b\nkeyup shift\nkeyup ctrl");
  EXPECT_EQ(logText(), "6\n");
  EXPECT_EQ(shown(), "2 3 mul ==6\r\n") << "no character of the key reaches the control";
}

// Fifty lines of 40 characters and a line end make 2100 characters, over twice the limit of 1000,
// so the control has to trim on the way. The newest line must still be whole at the end, and undo
// must not be able to bring dropped text back.
TEST_F(ConsoleWindowTest, FullControlDropsItsOlderHalfAndLosesNoLogText) {
  HWND c = consoleControl();
  SendMessageA(c, EM_SETLIMITTEXT, 1000, 0);
  std::string line;
  for (int i = 0; i < 50; ++i) {
    line = "line " + std::to_string(i) + std::string(40, '.');
    line.resize(40);
    print("%s\n", line.c_str());
  }
  std::string t = shown();
  EXPECT_LT(t.size(), 1000u);
  EXPECT_EQ(t.substr(t.size() - 42), line + "\r\n");
  EXPECT_EQ(t.find("line 0."), std::string::npos);
  EXPECT_FALSE(SendMessageA(c, EM_CANUNDO, 0, 0));
}

TEST_F(ConsoleWindowTest, CaretKeepsItsPlaceWhenOlderLinesGo) {
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "abcd\r\n";  // eleven lines: the cut is at line 5, 30 characters
  struct Case {
    int32_t caret, after;
  };
  // The cut takes 30 characters off the front, so a caret at 40 moves to 10 and one at 60 to 30. A
  // caret inside the dropped part, such as 10, goes to 0 and not to a negative place.
  const Case cases[] = {{10, 0}, {30, 0}, {40, 10}, {60, 30}};
  for (const Case& c : cases) {
    setText(ten, c.caret, c.caret);
    // Sends the notification that an edit control gives its parent when the text limit is reached,
    // so trimming can be tested without filling the control.
    SendMessageA(consoleWindow(), WM_COMMAND, MAKEWPARAM(1, EN_MAXTEXT), static_cast<LPARAM>(consoleControl().v));
    // 99 lies past the 30 characters that remain, so a result that was never written fails the
    // checks below.
    DWORD s = 99, e = 99;
    SendMessageA(consoleControl(), EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    EXPECT_EQ(shown().size(), 30u) << c.caret;
    EXPECT_EQ(static_cast<int32_t>(e), c.after) << c.caret;
    EXPECT_EQ(s, e) << c.caret;
  }
}

// WM_CLOSE destroys the window but leaves the log open, so "after" still reaches the file. A
// console opened later starts empty and shows only what is printed from then on. consoleClose ends
// both the window and the log.
TEST_F(ConsoleWindowTest, ClosingKeepsTheLogAndTheConsoleOpensAfresh) {
  HWND first = consoleWindow();
  SendMessageA(first, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_FALSE(consoleWindow());
  print("after\n");
  EXPECT_EQ(logText(), "[debug.c] Info: FE_Window freed. Local segment buffer was used.\nafter\n");
  consoleOpen();
  ASSERT_TRUE(consoleWindow());
  print("again\n");
  EXPECT_EQ(shown(), "again\r\n");
  HWND second = consoleWindow();
  consoleClose();
  EXPECT_FALSE(IsWindow(second));
  EXPECT_FALSE(uLogIsOpen());
}

TEST_F(ConsoleWindowTest, NoClassNoConsoleButTheLogOpens) {
  consoleClose();
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "FE_Window";
  // Registration succeeds only if consoleClose has given the class name up. Holding the name here
  // keeps the console from registering its own class.
  ASSERT_TRUE(RegisterClassA(&wc));
  consoleOpen();
  EXPECT_FALSE(consoleWindow());
  EXPECT_TRUE(uLogIsOpen());
  print("logged\n");
  EXPECT_EQ(logText(), "logged\n");
  // Frees the name again for the consoles of later tests.
  UnregisterClassA("FE_Window", HINSTANCE{});
}

TEST_F(ConsoleWindowTest, PlacementFollowsTheIniKey) {
  RECT work;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
  struct Case {
    const char* ini;
    bool minimized;
  };
  const Case cases[] = {{"FeWindowMinimized=TRUE\n", true},
                        {"FeWindowMinimized=true\n", true},
                        {"FeWindowMinimized=FALSE\n", false},
                        {"", false}};
  std::string path = (dir_ / "console.ini").string();
  for (const Case& c : cases) {
    consoleClose();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // uiIniSetup is given its path. The console is opened after that, since the key decides its
    // placement.
    std::ofstream(path, std::ios::binary) << "[Defaults]\n" << c.ini;
    uiIniSetup(path.c_str(), static_cast<int32_t>(path.size()));
    consoleOpen();
    RECT at, want = consolePlacement(&work, 0, 0, 0, 0, c.minimized);
    ASSERT_TRUE(GetWindowRect(consoleWindow(), &at)) << c.ini;
    EXPECT_EQ(at.left, want.left) << c.ini;
    EXPECT_EQ(at.top, want.top) << c.ini;
    EXPECT_EQ(at.right, want.right) << c.ini;
    EXPECT_EQ(at.bottom, want.bottom) << c.ini;
    uiIniClose();
  }
}

// The normal window takes the right half at full height, the minimized one the right fifth and the
// top quarter. Without a work area the height is 800 - 32 - 18 = 750, and a quarter of it, 187.5,
// is cut to 187.
TEST(ConsolePlacement, FromTheWorkAreaOrTheScreen) {
  const RECT work{0, 0, 1000, 800};
  struct Case {
    const RECT* area;
    bool minimized;
    RECT at;
  };
  // Without a work area: a 1000 x 800 screen less a 32-pixel icon and an 18-pixel caption.
  const Case cases[] = {
      {&work, false, {500, 0, 1000, 800}},
      {&work, true, {800, 0, 1000, 200}},
      {nullptr, false, {500, 0, 1000, 750}},
      {nullptr, true, {800, 0, 1000, 187}},
  };
  for (const Case& c : cases) {
    RECT r = consolePlacement(c.area, 1000, 800, 32, 18, c.minimized);
    EXPECT_EQ(r.left, c.at.left);
    EXPECT_EQ(r.top, c.at.top);
    EXPECT_EQ(r.right, c.at.right);
    EXPECT_EQ(r.bottom, c.at.bottom) << (c.area ? "work area" : "screen") << c.minimized;
  }
}

}  // namespace

// "-d" opens the console once the frame is up and active but before the
// program names its frame: the console comes in front with the focus, and
// stays above the frame when start-up activates the frame again.
TEST_F(ConsoleWindowTest, OpensInFrontOfTheActiveFrameWithTheFocus) {
  // SetUp has already opened a console without a frame; it has to be opened again while the frame
  // is active.
  consoleClose();
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "ConsoleTestFrame";
  ASSERT_TRUE(RegisterClassA(&wc));
  HWND frame = CreateWindowExA(0, "ConsoleTestFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400,
                               HWND{}, HMENU{}, HINSTANCE{}, nullptr);
  ASSERT_TRUE(frame);
  SetActiveWindow(frame);
  consoleOpen();
  ASSERT_TRUE(consoleWindow());
  EXPECT_EQ(GetActiveWindow(), consoleWindow());
  EXPECT_EQ(GetFocus(), consoleControl());
  // Windows keeps an owned window above its owner, which is why activating the frame below does
  // not cover the console.
  EXPECT_EQ(GetWindow(consoleWindow(), GW_OWNER), frame);
  SetActiveWindow(frame);
  EXPECT_EQ(GetWindow(frame, GW_HWNDPREV), consoleWindow());
  // The console goes first, because destroying an owner destroys the windows it owns. The class
  // can be unregistered only once its window is gone.
  consoleClose();
  DestroyWindow(frame);
  UnregisterClassA("ConsoleTestFrame", HINSTANCE{});
}
