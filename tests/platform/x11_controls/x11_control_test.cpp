// The controls on a real X server: xdotool types a non-ASCII letter into an
// edit field as a code-page byte; text copied or cut from it reads back as
// UTF-8 through xclip, and xclip's text pastes in the code page; held arrows
// repeat and a thumb drag tracks; the screen shows exactly the store.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <X11/keysym.h>

#include "platform/src/gdi_entry.h"
#include "platform/src/surface.h"
#include "platform/src/x11_backend.h"
#include "platform/win/clipboard.h"
#include "platform/win/gdi.h"
#include "tests/kit/display.h"
#include "tests/platform/store_snap.h"
#include "tests/platform/user_testing.h"

namespace {

using usertest::logged;

// Empties the message queue before each look at `done`, so the condition sees the effect of what
// was just dispatched and is tested at least once even when `ms` is 0. TranslateMessage is needed
// here because the edit field takes typed letters as character messages made from the key
// messages.
bool pumpUntil(const std::function<bool()>& done, int ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    MSG m;
    while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    usleep(2000);
  }
}

// A helper program (xclip) run while our loop turns, so that it can
// talk to us; its output is collected.
struct Helper {
  // Stays 0 when the program could not be started; `status` stays -1 until the child has been
  // reaped.
  pid_t pid = 0;
  int out = -1;
  std::string output;
  int status = -1;

  Helper(const char* path, std::vector<std::string> args, const std::string& input = {}) {
    int in[2], o[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(o, O_CLOEXEC) != 0) return;
    std::vector<char*> argv{const_cast<char*>(path)};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates on 0 and 1 lose the close-on-exec flag while the pipes' own descriptors keep
    // it. Otherwise the child would hold the write end of its own input and never see it end.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, o[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, path, &actions, nullptr, argv.data(), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(o[1]);
    if (pid && !input.empty() && write(in[1], input.data(), input.size()) < 0) input.size();
    // Ends the child's input; xclip -i reads to the end before it takes the selection.
    close(in[1]);
    out = o[0];
    // Reads must not block: xclip may be waiting for this very thread to serve the selection.
    fcntl(out, F_SETFL, O_NONBLOCK);
  }
  ~Helper() {
    if (pid && !ended()) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
  // Drains the pipe on each call, so a child with much to say is not stuck on a full pipe, then
  // polls for its exit. Once `status` is set the child is reaped and waitpid is not called again.
  bool ended() {
    char buf[4096];
    for (ssize_t n; (n = read(out, buf, sizeof buf)) > 0;) output.append(buf, static_cast<size_t>(n));
    if (status >= 0) return true;
    int st = 0;
    // With no child this reports the end at once, and `status` stays -1 so that finish() fails
    // without waiting out the timeout.
    if (!pid || waitpid(pid, &st, WNOHANG) != pid) return !pid;
    status = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
    return true;
  }
  bool finish() { return pumpUntil([&] { return ended(); }) && status == 0; }
};

// A captionless parent holding an edit field and a vertical scroll bar, made anew for each test.
// `xwin` is the parent's window as the X server knows it, found by its title over the test's own
// connection.
class X11Controls : public kit::DisplayTest {
 protected:
  static void SetUpTestSuite() {
    startServer();
    if (!dpy) return;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("PLATFORM_BACKEND", "x11", 1);
  }
  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    KX_NEEDS_XDOTOOL();
    if (access("/usr/bin/xclip", X_OK) != 0) KX_TOOL_MISSING("/usr/bin/xclip is not installed");
    static ATOM cls = usertest::registerLogging("X11ControlParent");
    ASSERT_TRUE(cls);
    usertest::Recorder::reset();
    parent = CreateWindowExA(0, "X11ControlParent", "X11 controls", WS_POPUP | WS_VISIBLE, 100, 100, 400, 260,
                             HWND{}, HMENU{}, HINSTANCE{}, nullptr);
    ASSERT_TRUE(parent);
    edit = CreateWindowExA(0, "edit", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 200, 24, parent,
                           HMENU(1), HINSTANCE{}, nullptr);
    bar = CreateWindowExA(0, "scrollbar", nullptr, WS_CHILD | WS_VISIBLE | SBS_VERT, 300, 10, 16, 200, parent,
                          HMENU(2), HINSTANCE{}, nullptr);
    // The drag test's pixel arithmetic rests on this range, this position and the bar's 16 x 200
    // size.
    SetScrollRange(bar, SB_CTL, 0, 100, FALSE);
    SetScrollPos(bar, SB_CTL, 50, TRUE);
    SetActiveWindow(parent);
    SetFocus(edit);
    ASSERT_TRUE(platform::x11::active());
    ASSERT_TRUE(pumpUntil([&] { return (xwin = kit::findWindow(dpy, "X11 controls")) != 0; }));
  }
  void TearDown() override {
    if (parent && IsWindow(parent)) DestroyWindow(parent);
    usertest::Recorder::reset();
    DisplayTest::TearDown();
  }
  std::string text() {
    char buffer[256] = {};
    GetWindowTextA(edit, buffer, sizeof buffer);
    return buffer;
  }
  // The parent's logged WM_VSCROLL messages in order, each as its scroll code and the position
  // sent with it.
  std::vector<std::pair<WORD, WORD>> codes() {
    std::vector<std::pair<WORD, WORD>> out;
    for (const auto& l : logged())
      if (l.hwnd == parent && l.msg == WM_VSCROLL)
        out.emplace_back(LOWORD(static_cast<DWORD>(l.wParam)), HIWORD(static_cast<DWORD>(l.wParam)));
    return out;
  }
  // Presses at a client point of the bar, and from another thread moves by
  // `dy` and lets go after `holdMs`, while our tracking loop runs (the
  // test's own connection is that thread's alone meanwhile).
  void pressAndLater(int x, int y, int dy, int holdMs) {
    POINT p{x, y};
    ClientToScreen(bar, &p);
    moveTo({p.x, p.y});
    press();
    std::thread later([this, p, dy, holdMs] {
      rest(holdMs);
      if (dy) moveTo({p.x, p.y + dy});
      rest(50);
      release();
    });
    // SB_ENDSCROLL closes each press, so it marks the end. The log must hold none from an earlier
    // press, or this returns before the new one has begun.
    pumpUntil([&] { return !codes().empty() && codes().back().first == SB_ENDSCROLL; });
    later.join();
  }

  HWND parent, edit, bar;
  ::Window xwin = 0;
};

TEST_F(X11Controls, TypedCopiedCutAndPastedText) {
  platform::x11::presentAll();
  // Typed while our loop turns, from a key that stays bound.
  kit::BoundKey eacute(dpy, XK_eacute, XK_Eacute);
  ASSERT_TRUE(eacute.code) << "no free key to bind";
  std::thread typing([this] { xdotool({"type", "--delay", "30", "caf\xC3\xA9"}); });
  const bool typed = pumpUntil([&] { return text() == "caf\xE9"; });
  // Joined before any assertion can return, since destroying a running std::thread ends the
  // process.
  typing.join();
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(typed) << text();

  SendMessageA(edit, EM_SETSEL, 0, -1);
  SendMessageA(edit, WM_COPY, 0, 0);
  Helper copied("/usr/bin/xclip", {"-selection", "clipboard", "-o"});
  ASSERT_TRUE(copied.finish());
  EXPECT_EQ(copied.output, "caf\xC3\xA9");

  // Selects the third and fourth characters, so the cut takes "f\xE9" and leaves "ca".
  SendMessageA(edit, EM_SETSEL, 2, 4);
  SendMessageA(edit, WM_CUT, 0, 0);
  EXPECT_EQ(text(), "ca");
  Helper cut("/usr/bin/xclip", {"-selection", "clipboard", "-o"});
  ASSERT_TRUE(cut.finish());
  EXPECT_EQ(cut.output, "f\xC3\xA9");

  // With -quiet xclip stays in the foreground, so the destructor can end the process that holds
  // the selection.
  Helper theirs("/usr/bin/xclip", {"-selection", "clipboard", "-i", "-quiet"}, "na\xC3\xAFve ");
  // The owner becomes null once another program has taken the selection; pasting sooner could give
  // our own cut text.
  ASSERT_TRUE(pumpUntil([] { return !GetClipboardOwner(); }));
  SendMessageA(edit, EM_SETSEL, 0, 0);
  SendMessageA(edit, WM_PASTE, 0, 0);
  EXPECT_EQ(text(), "na\xEFve ca");
}

TEST_F(X11Controls, HeldArrowRepeatsAndThumbDragTracks) {
  platform::x11::presentAll();
  pressAndLater(8, 5, 0, 700);  // the up arrow, held past the first repeat
  auto held = codes();
  // At least two line-ups, the first step and one repeat, and then the end.
  ASSERT_GE(held.size(), 3u);
  for (size_t i = 0; i + 1 < held.size(); ++i) EXPECT_EQ(held[i], std::make_pair(SB_LINEUP, WORD{0}));
  EXPECT_EQ(held.back(), std::make_pair(SB_ENDSCROLL, WORD{0}));

  // Drops the first press's SB_ENDSCROLL, which would otherwise end the next wait at once.
  logged().clear();
  // Two 16-pixel arrows and a 16-pixel thumb leave 200 - 48 = 152 pixels of travel. Position 50 of
  // 100 puts the thumb 76 below the arrow, and 8 more is its middle. Moving 38 pixels adds 38 /
  // 152 * 100 = 25, hence 75.
  pressAndLater(8, 16 + 76 + 8, 38, 100);  // the thumb, dragged half-way to the end
  EXPECT_EQ(codes(), (std::vector<std::pair<WORD, WORD>>{
                         {SB_THUMBTRACK, 75}, {SB_THUMBPOSITION, 75}, {SB_ENDSCROLL, 0}}));
  // The bar only reports the drag; its position stays at 50 because the parent does not answer
  // with SetScrollPos.
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 50);
}

TEST_F(X11Controls, TheScreenShowsTheStore) {
  SetWindowTextA(edit, "Selected words");
  // Selects "words", so the comparison covers highlighted text as well as plain.
  SendMessageA(edit, EM_SETSEL, 9, 14);
  platform::x11::presentAll();
  XSync(dpy, False);
  const platform::gdi::Surface* s = platform::gdi::windowStore(parent);
  ASSERT_TRUE(s);
  expectShows(xwin, storeSnap(*s, 400, 260), "controls");
}

}  // namespace
