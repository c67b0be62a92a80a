// Menus and frames on a real X server: XTest clicks open a pull-down and
// choose from it, xdotool's Alt+F opens it, the screen shows the frame, its
// bar and the pull-down exactly as drawn headless, and on screens of other
// sizes the frame opens inside the screen with the workspace colour showing.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/src/gdi_entry.h"
#include "platform/src/surface.h"
#include "platform/src/x11_backend.h"
#include "platform/win/gdi.h"
#include "platform/win/user.h"
#include "tests/kit/display.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

// Runs a program with DISPLAY set and returns what it printed; empty on failure.
std::string runWithDisplay(const std::vector<std::string>& args, const std::string& display) {
  // The child writes to fds[1] and the parent reads fds[0]. A failed pipe gives the same empty
  // string as a failed program, which the caller's sscanf then rejects.
  int fds[2];
  if (pipe(fds) != 0) return "";
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The two settings go in first and inherited copies of them are dropped, so the child finds one
  // value for each name. The lengths 8 and 17 include the "=", so a longer name that merely starts
  // the same is still passed on.
  std::vector<std::string> envText{"DISPLAY=" + display, "PLATFORM_BACKEND=x11"};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "PLATFORM_BACKEND=", 17) != 0) envText.push_back(*e);
  // These pointers refer into envText, so they are taken only once it has stopped growing; a later
  // push_back could move the strings and leave them dangling.
  std::vector<char*> env;
  for (std::string& e : envText) env.push_back(e.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so args[0] must be the program's path.
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go before the read loop: while it is open, read
  // would never report end of file and the loop would not finish.
  close(fds[1]);
  std::string out;
  char buffer[256];
  ssize_t n;
  while (rc == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = -1;
  if (rc == 0) waitpid(pid, &status, 0);
  // Output counts only from a normal exit with status 0. The probe returns 2 when the X backend is
  // not active, so that case comes back as an empty string.
  return rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "";
}

TEST(X11Screen, FrameOpensInsideTheScreenShowingTheWorkspaceColour) {
  struct Case {
    const char* geometry;
    int width, height;
    bool publishWorkArea;  // as a window manager with a 30-pixel panel would
  };
  for (const Case& c : {Case{"1280x1024x24", 1280, 1024, false}, Case{"1024x768x24", 1024, 768, true}}) {
    SCOPED_TRACE(c.geometry);
    // The kit's server, its connection held until the case ends.
    struct Held : kit::Server {
      // The ASSERT below returns from the test body early, and the destructor stops the server on
      // that path too.
      ~Held() { stop(); }
    } server;
    if (!server.start(c.geometry)) KX_TOOL_MISSING(server.why);
    if (c.publishWorkArea) {
      // Xlib takes format-32 data as an array of long, even where long has 64 bits. The values are
      // x, y, width and height: for 1024x768 that is 0, 30, 1024, 738, so the work area's bottom
      // edge is 30 + 738 = 768.
      long area[4] = {0, 30, c.width, c.height - 30};
      XChangeProperty(server.dpy, DefaultRootWindow(server.dpy), XInternAtom(server.dpy, "_NET_WORKAREA", False),
                      XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(area), 4);
      // The server must have handled the property before the probe, a separate client, starts and
      // asks for the work area.
      XSync(server.dpy, False);
    }
    std::string out = runWithDisplay({std::string(KX_TEST_BIN_DIR) + "/KxScreenProbe"}, server.display);
    int sw = 0, sh = 0, wl = 0, wt = 0, wr = 0, wb = 0, fl = 0, ft = 0, fr = 0, fb = 0;
    unsigned pixel = 0;
    // Eleven conversions: two for the screen, four for the work area, four for the frame and one
    // for the colour. Empty output yields EOF, so a probe that failed stops the case here.
    ASSERT_EQ(std::sscanf(out.c_str(), "screen %d %d work %d %d %d %d frame %d %d %d %d client %x", &sw, &sh, &wl,
                          &wt, &wr, &wb, &fl, &ft, &fr, &fb, &pixel),
              11)
        << out;
    EXPECT_EQ(sw, c.width);
    EXPECT_EQ(sh, c.height);
    EXPECT_EQ(wt, c.publishWorkArea ? 30 : 0);
    EXPECT_EQ(wr, c.width);
    EXPECT_EQ(wb, c.height);
    EXPECT_GE(fl, wl);
    EXPECT_GE(ft, wt);
    EXPECT_LE(fr, wr);
    EXPECT_LE(fb, wb);
    EXPECT_EQ(pixel, 0x808080u);  // the application-workspace colour
  }
}

struct Logged {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
};
std::vector<Logged> gLog;
// Runs from frameProc on WM_ENTERIDLE, while the menu's own modal loop has control and the test
// body is blocked. This is how a test acts on an open menu; the argument is the pop-up's window.
std::function<void(HWND popup)> gOnIdle;

LRESULT frameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  gLog.push_back(Logged{h, m, w});
  if (m == WM_ENTERIDLE && gOnIdle) {
    // The copy keeps the callable alive while it runs, since a callback may set gOnIdle to nullptr
    // from inside itself.
    auto f = gOnIdle;
    f(HWND(static_cast<uint32_t>(l)));
  }
  return DefWindowProcA(h, m, w, l);
}

// The wParam is compared only when anyW is false: seen(WM_COMMAND) accepts any command,
// seen(WM_COMMAND, 101, false) only item 101.
bool seen(UINT msg, WPARAM w = 0, bool anyW = true) {
  for (const Logged& l : gLog)
    if (l.msg == msg && (anyW || l.wParam == w)) return true;
  return false;
}

// Empties the queue before asking done(), so even a condition that is already true gets one full
// round of messages. The deadline is looked at only between rounds; a dispatch that enters a menu
// loop can outlast it.
bool pumpUntil(const std::function<bool()>& done, int ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    MSG m;
    while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    usleep(5000);
  }
}

class X11Menus : public kit::DisplayTest {
 protected:
  static void SetUpTestSuite() {
    startServer("1920x1080x24");
    if (!dpy) return;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("PLATFORM_BACKEND", "x11", 1);
  }

  void SetUp() override {
    DisplayTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked before going on without a server.
    if (IsSkipped() || HasFatalFailure()) return;
    MSG m;
    PeekMessageA(&m, HWND{}, 0, 0, PM_NOREMOVE);
    ASSERT_TRUE(platform::x11::active());
    static bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = frameProc;
      // A class background may be a system colour index plus one in place of a brush, which keeps
      // zero free to mean no brush.
      wc.hbrBackground = HBRUSH(static_cast<uint32_t>(COLOR_APPWORKSPACE + 1));
      wc.lpszClassName = "X11MenuFrame";
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 101, "&Open...\bCtrl+O");
    AppendMenuA(file, MF_STRING | MF_CHECKED, 102, "&Grid\bF7");
    AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(file, MF_STRING | MF_GRAYED, 103, "&Save");
    HMENU bar = CreateMenu();
    // With MF_POPUP the item's id parameter carries the handle of the submenu.
    AppendMenuA(bar, MF_POPUP, file.v, "&File");
    AppendMenuA(bar, MF_STRING, 104, "&Help");
    // Cleared before the frame exists, so the log holds this test's messages, those of window
    // creation included.
    gLog.clear();
    gOnIdle = nullptr;
    frame = CreateWindowExA(0, "X11MenuFrame", "X11 menu frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 400, 300,
                            HWND{}, bar, HINSTANCE{}, nullptr);
    ASSERT_TRUE(frame);
    SetFocus(frame);
    ASSERT_TRUE(pumpUntil([&] { return (xwin = topWindow(false, RECT{})) != 0; }));
  }
  void TearDown() override {
    // The callback refers to locals of a test body that has ended, and destroying the frame sends
    // messages through frameProc, so it is dropped first.
    gOnIdle = nullptr;
    if (frame && IsWindow(frame)) DestroyWindow(frame);
    DisplayTest::TearDown();
  }

  // The frame's X window (named), or the viewable override-redirect window
  // at `where` (a pop-up).
  ::Window topWindow(bool popup, RECT where) {
    ::Window root = DefaultRootWindow(dpy), parent, *children = nullptr;
    unsigned n = 0;
    ::Window found = 0;
    if (!XQueryTree(dpy, root, &root, &parent, &children, &n)) return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
      if (popup) {
        // The height is not compared; left, top and width identify the pop-up.
        if (a.override_redirect && a.x == where.left && a.y == where.top && a.width == where.right - where.left)
          found = children[i];
        continue;
      }
      char* name = nullptr;
      if (XFetchName(dpy, children[i], &name) && name && std::strcmp(name, "X11 menu frame") == 0) found = children[i];
      if (name) XFree(name);
    }
    if (children) XFree(children);
    return found;
  }

  POINT rootOf(::Window w, int x, int y) {
    int rx = 0, ry = 0;
    ::Window c;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), x, y, &rx, &ry, &c);
    return POINT{rx, ry};
  }

  void click(POINT p) { DisplayTest::click({p.x, p.y}); }

  // Pixels of an X window that differ from the top-level window's store,
  // which it shows from (dx, dy) on; what lies under `skip` (the X window's
  // coordinates: a pop-up above it) is left out. Both pictures are kept,
  // under `name`, when any differ.
  int differences(::Window w, HWND top, int dx, int dy, const std::string& name, RECT skip = RECT{}) {
    // The store must reach the X server before the window is read back, or the comparison would
    // see an older picture.
    platform::x11::presentAll();
    XSync(dpy, False);
    XWindowAttributes a;
    const platform::gdi::Surface* s = platform::gdi::windowStore(top);
    // -1 means no comparison took place, which the tests' check for 0 also rejects.
    if (!s || !XGetWindowAttributes(dpy, w, &a)) return -1;
    XImage* img = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                            ZPixmap);
    if (!img) return -1;
    int diff = 0;
    std::vector<uint32_t> shown, stored;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        shown.push_back(XGetPixel(img, x, y) & 0xFFFFFF);
        // With dx 4 and dy 23, the X window's pixel (0, 0) is held against the store's (4, 23).
        // The offsets must keep the whole window within the store.
        stored.push_back(s->row(y + dy)[x + dx] & 0xFFFFFF);
        // The default empty rectangle skips nothing, as no x is both >= 0 and < 0.
        if (!(x >= skip.left && x < skip.right && y >= skip.top && y < skip.bottom) && shown.back() != stored.back())
          ++diff;
      }
    XDestroyImage(img);
    if (diff) {
      keep(name + "_store.ppm", stored, a.width, a.height);
      keep(name + "_x.ppm", shown, a.width, a.height);
    }
    return diff;
  }

  HWND frame{};
  ::Window xwin = 0;
};

TEST_F(X11Menus, ClicksOpenAPullDownAndChooseWhatTheScreenShowsExactly) {
  // The X window shows the bar and the client area: frame 4, caption 19 are the window manager's.
  constexpr int kFrame = 4, kCaption = 19;
  // Starting at -1 makes the test fail if the callback never gets as far as comparing.
  int frameDiff = -1, popupDiff = -1, idles = 0;
  gOnIdle = [&](HWND popup) {
    // WM_ENTERIDLE can come more than once for one menu; only the first may compare and click.
    if (idles++ > 0) return;
    RECT r;
    GetWindowRect(popup, &r);
    ::Window px = 0;
    kit::until(
        [&] {
          platform::x11::presentAll();
          XSync(dpy, False);
          return (px = topWindow(true, r)) != 0;
        },
        1000);
    ASSERT_TRUE(px);
    POINT corner = rootOf(xwin, 0, 0);
    // The pop-up's screen rectangle is moved into the frame window's coordinates, because the
    // frame's own pixels cannot be read where the pop-up covers it.
    RECT under{r.left - corner.x, r.top - corner.y, r.right - corner.x, r.bottom - corner.y};
    frameDiff = differences(xwin, frame, kFrame, kFrame + kCaption, "frame", under);
    popupDiff = differences(px, popup, 0, 0, "popup");
    // Clicked last, since choosing an item closes the pop-up that was just compared.
    click(rootOf(px, 30, 3 + 9));  // "Open..."
  };
  click(rootOf(xwin, 10, 9));  // "File" on the bar
  ASSERT_TRUE(pumpUntil([] { return seen(WM_COMMAND); }));
  EXPECT_EQ(frameDiff, 0) << "the pictures are kept in " << keptFolder();
  EXPECT_EQ(popupDiff, 0) << "the pictures are kept in " << keptFolder();
  EXPECT_TRUE(seen(WM_COMMAND, 101, false));
  EXPECT_TRUE(seen(WM_INITMENUPOPUP));
}

TEST_F(X11Menus, AClickOutsideEveryWindowClosesTrackPopupMenu) {
  gOnIdle = [&](HWND) {
    platform::x11::presentAll();  // the pop-up shown and the pointer grabbed, as a poll would
    // The frame covers 100..500 by 80..380, so this point is outside it yet still on the 1920x1080
    // screen.
    click(POINT{1800, 1000});     // the bare root window
    gOnIdle = nullptr;
  };
  HMENU popup = GetSubMenu(GetMenu(frame), 0);
  // The call is modal and returns once the outside click has closed the menu, so the checks after
  // it see the final state.
  EXPECT_FALSE(TrackPopupMenu(popup, 0, 200, 200, 0, frame, nullptr));
  EXPECT_FALSE(seen(WM_COMMAND));
  EXPECT_FALSE(GetCapture());
}

TEST_F(X11Menus, XdotoolAltFOpensThePullDown) {
  KX_NEEDS_XDOTOOL();
  bool opened = false;
  gOnIdle = [&](HWND popup) {
    if (opened) return;
    opened = IsWindowVisible(popup) != 0;
    // One Escape closes the pull-down and the next leaves the menu bar, which ends the menu loop
    // awaited below.
    keys("Escape Escape");
  };
  // The layer gives the active frame the X focus as it syncs its windows.
  ASSERT_TRUE(pumpUntil([] { return true; }));
  platform::x11::presentAll();
  keys("alt+f");
  ASSERT_TRUE(pumpUntil([] { return seen(WM_EXITMENULOOP); }));
  EXPECT_TRUE(opened);
  EXPECT_FALSE(seen(WM_COMMAND));
}

}  // namespace
