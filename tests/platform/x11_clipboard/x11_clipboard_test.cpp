// The clipboard as other X programs see it, on a private Xvfb with xclip as
// the other program: our text reads as UTF-8, theirs arrives in the code
// page, large texts pass both ways, and taking the selection from us empties
// our side with WM_DESTROYCLIPBOARD.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/src/x11_backend.h"
#include "platform/win/clipboard.h"
#include "tests/platform/user_testing.h"

#include "tests/kit/display.h"

namespace {

using namespace usertest;

constexpr const char* kXclip = "/usr/bin/xclip";

// Turns the program's loop until `done` or ten seconds have passed.
bool pumpUntil(const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    MSG m;
    while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    if (std::chrono::steady_clock::now() > end) return false;
    usleep(2000);
  }
  return true;
}

// xclip on the clipboard selection with `args`, fed `input` on its standard
// input; its output is read as it comes while the program's loop turns.
struct Xclip {
  pid_t pid = 0;
  int out = -1;
  std::string output;
  int status = -1;

  explicit Xclip(std::vector<std::string> args, const std::string& input = {}) {
    int in[2], o[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(o, O_CLOEXEC) != 0) return;
    std::vector<char*> argv{const_cast<char*>("xclip"), const_cast<char*>("-selection"),
                            const_cast<char*>("clipboard")};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, o[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, kXclip, &actions, nullptr, argv.data(), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(o[1]);
    for (size_t at = 0; pid && at < input.size();) {
      ssize_t n = write(in[1], input.data() + at, input.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    close(in[1]);
    out = o[0];
    fcntl(out, F_SETFL, O_NONBLOCK);
  }
  ~Xclip() {
    if (pid && !ended()) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
  bool ended() {
    char buf[65536];
    for (ssize_t n; (n = read(out, buf, sizeof buf)) > 0;) output.append(buf, static_cast<size_t>(n));
    if (status >= 0) return true;
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) != pid) return false;
    status = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
    return true;
  }
  // Waits for the end while our loop serves the selection.
  bool finish() { return pumpUntil([&] { return ended(); }) && (ended(), status == 0); }
};

HGLOBAL textBlock(const std::string& text) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1);
  std::memcpy(GlobalLock(h), text.data(), text.size());
  GlobalUnlock(h);
  return h;
}

class X11Clipboard : public kit::DisplayTest {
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
    if (access(kXclip, X_OK) != 0) KX_TOOL_MISSING("xclip (/usr/bin/xclip) is not installed");
    static ATOM cls = registerLogging("X11ClipboardWindow");
    ASSERT_TRUE(cls);
    owner = CreateWindowExA(0, "X11ClipboardWindow", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, HWND{}, HMENU{},
                            HINSTANCE{}, nullptr);
    ASSERT_TRUE(owner);
    ASSERT_TRUE(platform::x11::active());
    Recorder::reset();
  }
  void TearDown() override {
    if (owner) DestroyWindow(owner);
    DisplayTest::TearDown();
  }

  void put(const std::string& text) {
    ASSERT_TRUE(OpenClipboard(owner));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_TRUE(SetClipboardData(CF_TEXT, HANDLE(textBlock(text).v)));
    EXPECT_TRUE(CloseClipboard());
  }
  // The clipboard's text up to its NUL.
  std::string get() {
    if (!OpenClipboard(owner)) return "<not open>";
    HANDLE h = GetClipboardData(CF_TEXT);
    std::string text = "<none>";
    if (h) {
      text = static_cast<const char*>(GlobalLock(HGLOBAL(h.v)));
      GlobalUnlock(HGLOBAL(h.v));
    }
    CloseClipboard();
    return text;
  }
  bool told() { return !messagesOf(owner, {WM_DESTROYCLIPBOARD}).empty(); }

  HWND owner{};
  Recorder recorder;
};

// Code-page text over 300 KB, with bytes above 0x7F.
std::string largeText() {
  std::string text;
  while (text.size() < 300 * 1024) text += "line \xB1\xE9 " + std::to_string(text.size()) + "\n";
  return text;
}

std::string utf8Of(const std::string& cp1252) {
  std::string out;
  for (unsigned char c : cp1252) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {  // only Latin-1 letters in these texts
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

TEST_F(X11Clipboard, OurTextReadsAsUtf8) {
  put("\xB1 and \xE9");
  Xclip read({"-o"});
  ASSERT_TRUE(read.finish());
  EXPECT_EQ(read.output, "\xC2\xB1 and \xC3\xA9");
  Xclip latin1({"-o", "-t", "STRING"});
  ASSERT_TRUE(latin1.finish());
  EXPECT_EQ(latin1.output, "\xB1 and \xE9");
  Xclip targets({"-o", "-t", "TARGETS"});
  ASSERT_TRUE(targets.finish());
  EXPECT_NE(targets.output.find("UTF8_STRING"), std::string::npos) << targets.output;
}

TEST_F(X11Clipboard, TheirTextArrivesInTheCodePageAndEmptiesOurs) {
  put("ours");
  EXPECT_EQ(GetClipboardOwner(), owner);
  Xclip write({"-i", "-quiet"}, "x\xE2\x82\xAC\xE4\xB8\x80");  // x, the euro sign, a CJK character
  ASSERT_TRUE(pumpUntil([&] { return told(); })) << "no WM_DESTROYCLIPBOARD";
  EXPECT_EQ(GetClipboardOwner(), HWND{});
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(get(), "x\x80?");
  // Taking it back ends xclip, which then has nothing to serve.
  put("back");
  EXPECT_TRUE(pumpUntil([&] { return write.ended(); }));
}

TEST_F(X11Clipboard, LargeTextsPassBothWays) {
  std::string text = largeText();
  put(text);
  Xclip read({"-o"});
  ASSERT_TRUE(read.finish());
  EXPECT_EQ(read.output.size(), utf8Of(text).size());
  EXPECT_TRUE(read.output == utf8Of(text));

  Xclip write({"-i", "-quiet"}, utf8Of(text));
  ASSERT_TRUE(pumpUntil([&] { return told(); }));
  std::string back = get();
  EXPECT_EQ(back.size(), text.size());
  EXPECT_TRUE(back == text);
}

}  // namespace
