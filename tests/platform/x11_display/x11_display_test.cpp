// The X11 display on a private Xvfb: real clicks and keys (XTest) arrive as
// messages at the right place, the screen shows the backing store exactly,
// and the window manager's close request and moves reach the program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/src/gdi_entry.h"
#include "platform/src/x11_backend.h"
#include "platform/testing.h"
#include "platform/win/gdi.h"
#include "platform/win/user.h"
#include "tests/required_tool.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

struct Logged {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Logged> gLog;
std::function<void(HWND)> gOnTimer;

LRESULT loggingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  gLog.push_back(Logged{h, m, w, l});
  if (m == WM_TIMER && gOnTimer) gOnTimer(h);
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    if (dc) {
      // Something every pixel format path must carry: pure channels and a grey.
      RECT r;
      GetClientRect(h, &r);
      HBRUSH colours[] = {CreateSolidBrush(RGB(255, 0, 0)), CreateSolidBrush(RGB(0, 255, 0)),
                          CreateSolidBrush(RGB(0, 0, 255)), CreateSolidBrush(RGB(0x12, 0x34, 0x56))};
      for (int i = 0; i < 4; ++i) {
        RECT band{r.right * i / 4, 0, r.right * (i + 1) / 4, r.bottom};
        FillRect(dc, &band, colours[i]);
        DeleteObject(colours[i]);
      }
    }
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

const Logged* find(HWND h, UINT msg) {
  for (const Logged& l : gLog)
    if (l.hwnd == h && l.msg == msg) return &l;
  return nullptr;
}

// Runs the program's loop until `done` or a few seconds have passed.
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

class X11Display : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    why = "Xvfb (/usr/bin/Xvfb) is not installed";
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    why = "Xvfb did not start";
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                          "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, devnull, 2);
    int rc = posix_spawn(&server, "/usr/bin/Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(devnull);
    close(fds[1]);
    if (rc != 0) {
      server = 0;
      close(fds[0]);
      return;
    }
    // Xvfb writes the display number it chose once it accepts clients.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    int ready = 0;
    while ((ready = ::poll(&p, 1, 20000)) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) {
      kill(server, SIGKILL);  // an Xvfb that failed has ended already and keeps its status
      int status = 0;
      waitpid(server, &status, 0);
      why = ready == 0 ? "Xvfb gave no display number within 20 s"
                       : "Xvfb " + required_tool::ended(status) + " before it gave its display number";
      server = 0;
      return;
    }
    std::string name = ":" + number;
    setenv("DISPLAY", name.c_str(), 1);
    setenv("PLATFORM_BACKEND", "x11", 1);
    dpy = XOpenDisplay(name.c_str());
    if (!dpy) why = "the tests cannot open Xvfb's display " + name;
    // The layer's windows come and go while this connection looks at them.
    XSetErrorHandler([](::Display*, XErrorEvent* e) { return e->error_code == BadWindow ? 0 : 1; });
  }

  static void TearDownTestSuite() {
    if (dpy) XCloseDisplay(dpy);
    dpy = nullptr;
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
    server = 0;
  }

  void SetUp() override {
    if (!dpy) KX_TOOL_MISSING(why);
    MSG m;
    PeekMessageA(&m, HWND{}, 0, 0, PM_NOREMOVE);  // chooses the backend
    ASSERT_TRUE(platform::x11::active()) << "the layer did not connect to the X server";
    static bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = loggingProc;
      wc.lpszClassName = "X11TestWindow";
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    gLog.clear();
    frame = CreateWindowExA(0, "X11TestWindow", "X11 test frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 400,
                            300, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
    ASSERT_TRUE(frame);
    child = CreateWindowExA(0, "X11TestWindow", "", WS_CHILD | WS_VISIBLE, 20, 30, 200, 100, frame, HMENU(1),
                            HINSTANCE{}, nullptr);
    ASSERT_TRUE(child);
    ASSERT_TRUE(pumpUntil([&] { return (xwin = xWindowNamed("X11 test frame")) != 0 && viewable(xwin); }));
  }

  void TearDown() override {
    gOnTimer = nullptr;
    if (IsWindow(frame)) DestroyWindow(frame);
  }

  // The X window the layer made, found as any other client would.
  static ::Window xWindowNamed(const char* title) {
    ::Window root = DefaultRootWindow(dpy), parent, *children = nullptr;
    unsigned n = 0;
    ::Window found = 0;
    if (!XQueryTree(dpy, root, &root, &parent, &children, &n)) return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(dpy, children[i], &name) && name) {
        if (std::strcmp(name, title) == 0) found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
    return found;
  }

  static bool viewable(::Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
  }

  // Where a point of a window's client area is on the X screen, through the
  // X window's own position.
  POINT rootPoint(HWND h, POINT client) {
    POINT inFrame = client, frameOrigin{0, 0};
    ClientToScreen(h, &inFrame);
    ClientToScreen(frame, &frameOrigin);
    int rx = 0, ry = 0;
    ::Window c;
    XTranslateCoordinates(dpy, xwin, DefaultRootWindow(dpy), 0, 0, &rx, &ry, &c);
    return POINT{rx + inFrame.x - frameOrigin.x, ry + inFrame.y - frameOrigin.y};
  }

  static inline pid_t server = 0;
  static inline ::Display* dpy = nullptr;
  static inline std::string why;  // why there is no display
  HWND frame, child;
  ::Window xwin = 0;
};

TEST_F(X11Display, ClickOnAChildArrivesAtItsClientPoint) {
  POINT at = rootPoint(child, POINT{15, 25});
  XTestFakeMotionEvent(dpy, -1, at.x, at.y, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  XFlush(dpy);
  ASSERT_TRUE(pumpUntil([&] { return find(child, WM_LBUTTONUP) != nullptr; }));
  const Logged* down = find(child, WM_LBUTTONDOWN);
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(GET_X_LPARAM(down->lParam), 15);
  EXPECT_EQ(GET_Y_LPARAM(down->lParam), 25);
  EXPECT_EQ(find(frame, WM_LBUTTONDOWN), nullptr);
}

TEST_F(X11Display, WheelTurnsArriveAsWheelMessages) {
  SetFocus(child);
  POINT at = rootPoint(child, POINT{5, 5});
  XTestFakeMotionEvent(dpy, -1, at.x, at.y, CurrentTime);
  XTestFakeButtonEvent(dpy, 5, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 5, False, CurrentTime);
  XFlush(dpy);
  ASSERT_TRUE(pumpUntil([&] { return find(child, WM_MOUSEWHEEL) != nullptr; }));
  EXPECT_EQ(static_cast<SHORT>(HIWORD(find(child, WM_MOUSEWHEEL)->wParam)), -WHEEL_DELTA);
}

TEST_F(X11Display, TypedKeysArriveAsKeyDownAndChar) {
  SetFocus(child);
  ASSERT_EQ(GetFocus(), child);
  POINT at = rootPoint(child, POINT{5, 5});
  XTestFakeMotionEvent(dpy, -1, at.x, at.y, CurrentTime);
  KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
  KeyCode a = XKeysymToKeycode(dpy, XK_a);
  KeyCode one = XKeysymToKeycode(dpy, XK_1);
  ASSERT_TRUE(pumpUntil([&] { return platform::x11::active(); }, 100));
  XSync(dpy, False);
  XTestFakeKeyEvent(dpy, a, True, CurrentTime);
  XTestFakeKeyEvent(dpy, a, False, CurrentTime);
  XTestFakeKeyEvent(dpy, shift, True, CurrentTime);
  XTestFakeKeyEvent(dpy, one, True, CurrentTime);
  XTestFakeKeyEvent(dpy, one, False, CurrentTime);
  XTestFakeKeyEvent(dpy, shift, False, CurrentTime);
  XFlush(dpy);
  auto chars = [&] {
    std::string s;
    for (const Logged& l : gLog)
      if (l.hwnd == child && l.msg == WM_CHAR) s += static_cast<char>(l.wParam);
    return s;
  };
  ASSERT_TRUE(pumpUntil([&] { return chars().size() >= 2; })) << "typed so far: \"" << chars() << "\"";
  EXPECT_EQ(chars(), "a!");
  std::vector<WPARAM> downs;
  for (const Logged& l : gLog)
    if (l.hwnd == child && l.msg == WM_KEYDOWN) downs.push_back(l.wParam);
  EXPECT_EQ(downs, (std::vector<WPARAM>{'A', VK_SHIFT, '1'}));
}

TEST_F(X11Display, ScreenShowsTheBackingStoreByteForByte) {
  UpdateWindow(frame);
  const platform::gdi::Surface* store = platform::gdi::windowStore(frame);
  ASSERT_NE(store, nullptr);
  RECT win, client;
  GetWindowRect(frame, &win);
  GetClientRect(frame, &client);
  POINT origin{0, 0};
  ClientToScreen(frame, &origin);
  int sx = origin.x - win.left, sy = origin.y - win.top;
  auto matches = [&] {
    XSync(dpy, False);
    XImage* img = XGetImage(dpy, xwin, 0, 0, static_cast<unsigned>(client.right), static_cast<unsigned>(client.bottom),
                            AllPlanes, ZPixmap);
    if (!img) return false;
    bool same = true;
    for (int y = 0; y < client.bottom && same; ++y)
      for (int x = 0; x < client.right && same; ++x)
        same = (XGetPixel(img, x, y) & 0xFFFFFF) == (store->row(sy + y)[sx + x] & 0xFFFFFF);
    XDestroyImage(img);
    return same;
  };
  EXPECT_TRUE(pumpUntil(matches));
  // The store really holds the drawing, so the comparison means something.
  EXPECT_EQ(store->row(sy + 1)[sx + 1] & 0xFFFFFF, 0xFF0000u);
}

TEST_F(X11Display, CloseRequestArrivesAsSysCommandClose) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = xwin;
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, xwin, False, NoEventMask, &e);
  XFlush(dpy);
  ASSERT_TRUE(pumpUntil([&] { return !IsWindow(frame); }));
  const Logged* sys = find(frame, WM_SYSCOMMAND);
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(sys->wParam & 0xFFF0, SC_CLOSE);
  EXPECT_TRUE(pumpUntil([&] { return xWindowNamed("X11 test frame") == 0; }));
}

TEST_F(X11Display, MovesAndSizesFromOutsideBecomeMoveAndSize) {
  RECT before;
  GetClientRect(frame, &before);
  XMoveResizeWindow(dpy, xwin, 300, 200, static_cast<unsigned>(before.right + 40), static_cast<unsigned>(before.bottom + 20));
  XFlush(dpy);
  ASSERT_TRUE(pumpUntil([&] {
    RECT r;
    GetClientRect(frame, &r);
    return r.right == before.right + 40 && r.bottom == before.bottom + 20;
  }));
  POINT origin{0, 0};
  ClientToScreen(frame, &origin);
  EXPECT_EQ(origin.x, 300);
  EXPECT_EQ(origin.y, 200);
  EXPECT_NE(find(frame, WM_MOVE), nullptr);
  // The child stays where it was inside the frame.
  POINT c{0, 0};
  ClientToScreen(child, &c);
  EXPECT_EQ(c.x - origin.x, 20);
  EXPECT_EQ(c.y - origin.y, 30);
}

TEST_F(X11Display, TitlesReachTheWindowManagerInUtf8) {
  SetWindowTextA(frame, "Plan \xB1 1");  // the code page's plus-minus
  Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
  auto title = [&] {
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    std::string s;
    if (XGetWindowProperty(dpy, xwin, netName, 0, 256, False, AnyPropertyType, &type, &format, &n, &after, &data) ==
            Success &&
        data) {
      s.assign(reinterpret_cast<char*>(data), n);
      XFree(data);
    }
    return s;
  };
  EXPECT_TRUE(pumpUntil([&] { return title() == "Plan \xC2\xB1 1"; })) << title();
}

// A box a user answers: the owner is disabled, its timer keeps firing,
// Enter and Esc give the default and the cancelling button, and a button's
// underlined letter gives that button.
TEST_F(X11Display, MessageBoxRunsModallyAndTakesEnterAndEsc) {
  struct Case {
    UINT type;
    KeySym key;
    int expected;
  };
  const Case cases[] = {
      {MB_OKCANCEL | MB_ICONQUESTION, XK_Return, IDOK},
      {MB_OKCANCEL | MB_ICONQUESTION, XK_Escape, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON2 | MB_ICONEXCLAMATION, XK_Return, IDNO},
      {MB_OK | MB_ICONHAND, XK_Escape, IDOK},
      {MB_YESNOCANCEL | MB_ICONQUESTION, XK_n, IDNO},
      {MB_YESNO | MB_DEFBUTTON2, XK_y, IDYES},
      {MB_ABORTRETRYIGNORE, XK_r, IDRETRY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    int ticks = 0;
    bool ownerDisabled = false, sent = false;
    gOnTimer = [&](HWND h) {
      if (h != frame) return;
      ++ticks;
      ownerDisabled = ownerDisabled || !IsWindowEnabled(frame);
      // Type only once the box holds the X focus, as a user would.
      ::Window focus = 0, box = xWindowNamed("Question");
      int revert;
      XGetInputFocus(dpy, &focus, &revert);
      if (!sent && box && focus == box && ticks >= 3) {
        KeyCode k = XKeysymToKeycode(dpy, c.key);
        XTestFakeKeyEvent(dpy, k, True, CurrentTime);
        XTestFakeKeyEvent(dpy, k, False, CurrentTime);
        XFlush(dpy);
        sent = true;
      }
    };
    SetTimer(frame, 7, 20, nullptr);
    int result = MessageBoxA(frame, "Keep the changes to the drawing?", "Question", c.type);
    KillTimer(frame, 7);
    gOnTimer = nullptr;
    EXPECT_EQ(result, c.expected);
    EXPECT_GE(ticks, 3);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(frame));
    EXPECT_TRUE(pumpUntil([&] { return xWindowNamed("Question") == 0; })) << "the box is gone from the screen";
  }
}

// A program's first call can be a message box, before any window: the layer
// chooses its display then, and the user answers the box there.
TEST_F(X11Display, AMessageBoxBeforeAnyWindowComesUpOnTheDisplay) {
  const char* earlyBox = kxPath(KX_TEST_BIN_DIR, "/EarlyBox");
  const char* argv[] = {earlyBox, nullptr};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "PLATFORM_BACKEND=", 17) != 0 && std::strncmp(*e, "PLATFORM_ANSWERS=", 17) != 0)
      env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, earlyBox, nullptr, nullptr, const_cast<char**>(argv), envp.data()), 0);
  ::Window box = 0;
  const bool shown = pumpUntil([&] { return (box = xWindowNamed("Early box")) != 0 && viewable(box); }, 20000);
  if (shown) {
    // Keys reach the box once it holds the focus, as a user's would.
    pumpUntil([&] {
      ::Window focus = 0;
      int revert;
      XGetInputFocus(dpy, &focus, &revert);
      return focus == box;
    });
    KeyCode k = XKeysymToKeycode(dpy, XK_Escape);
    XTestFakeKeyEvent(dpy, k, True, CurrentTime);
    XTestFakeKeyEvent(dpy, k, False, CurrentTime);
    XFlush(dpy);
  }
  int status = 0;
  const bool ended = pumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20000);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_TRUE(shown) << "no box on the display";
  EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == IDCANCEL) << "status " << status;
}

// The beep is the display's bell: recorded, and the connection carries on.
TEST_F(X11Display, BeepRingsTheBell) {
  platform::testing::clearBeeps();
  EXPECT_TRUE(MessageBeep(MB_OK));
  EXPECT_EQ(platform::testing::beepHistory(), std::vector<uint32_t>{MB_OK});
  SetWindowTextA(frame, "after the bell");
  EXPECT_TRUE(pumpUntil([&] { return xWindowNamed("after the bell") != 0; }));
}

// A window manager takes a window on in steps: it reparents it into its
// frame at the frame's first spot, then tells its frame's size and moves the
// frame to where the window asked, and maps it last. The steps before the
// map are no place of the user's to follow, and the frame told on the way
// still counts: the window ends fitted to the screen with that frame around
// it. Played here by a window manager of a few lines, the program's side
// seeing the first step before the rest.
TEST_F(X11Display, AWindowBeingFramedFitsTheFrameNotTheSpotsOnTheWay) {
  constexpr long kLeft = 1, kRight = 1, kTop = 20, kBottom = 5;
  // Closing the window manager's connection ends its redirection too.
  std::unique_ptr<::Display, int (*)(::Display*)> held(XOpenDisplay(nullptr), XCloseDisplay);
  ::Display* wm = held.get();
  ASSERT_NE(wm, nullptr);
  const ::Window root = DefaultRootWindow(wm);
  XSelectInput(wm, root, SubstructureRedirectMask);
  XSync(wm, False);
  // The layer raises and focuses the fixture's frame meanwhile; the window
  // manager passes such requests on.
  auto passOn = [&](const XConfigureRequestEvent& r) {
    XWindowChanges c{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
    XConfigureWindow(wm, r.window, static_cast<unsigned>(r.value_mask), &c);
  };
  // A synthetic notice of the client's place on the root, as a reparenting
  // window manager sends after each change.
  auto tell = [&](::Window client, int x, int y, int width, int height) {
    XEvent e{};
    e.xconfigure.type = ConfigureNotify;
    e.xconfigure.event = e.xconfigure.window = client;
    e.xconfigure.x = x;
    e.xconfigure.y = y;
    e.xconfigure.width = width;
    e.xconfigure.height = height;
    XSendEvent(wm, client, False, StructureNotifyMask, &e);
  };

  HWND big = CreateWindowExA(0, "X11TestWindow", "Being framed", WS_OVERLAPPEDWINDOW, 100, 80, 600, 400, HWND{},
                             HMENU{}, HINSTANCE{}, nullptr);
  ASSERT_TRUE(big);
  ShowWindow(big, SW_MAXIMIZE);
  ::Window client = 0, frame = 0;
  XEvent e;
  ASSERT_TRUE(pumpUntil([&] {
    while (!client && XPending(wm)) {
      XNextEvent(wm, &e);
      if (e.type == MapRequest) {
        char* name = nullptr;
        if (XFetchName(wm, e.xmaprequest.window, &name) && name && std::strcmp(name, "Being framed") == 0)
          client = e.xmaprequest.window;
        else
          XMapWindow(wm, e.xmaprequest.window);
        if (name) XFree(name);
      } else if (e.type == ConfigureRequest) {
        passOn(e.xconfigurerequest);
      }
    }
    return client != 0;
  }));
  XWindowAttributes asked;
  ASSERT_TRUE(XGetWindowAttributes(wm, client, &asked));
  // First step: into a frame at the root's corner, the client at 0,0.
  frame = XCreateSimpleWindow(wm, root, 0, 0, static_cast<unsigned>(asked.width + kLeft + kRight),
                              static_cast<unsigned>(asked.height + kTop + kBottom), 0, 0, 0);
  XSelectInput(wm, frame, SubstructureRedirectMask);
  XReparentWindow(wm, client, frame, 0, 0);
  tell(client, 0, 0, asked.width, asked.height);
  XSync(wm, False);
  pumpUntil([] { return false; }, 300);  // the program sees that step by itself
  // Then the frame's size, the frame moved so the client stays where it
  // asked, and the map.
  const long extents[4] = {kLeft, kRight, kTop, kBottom};
  XChangeProperty(wm, client, XInternAtom(wm, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(extents), 4);
  XMoveWindow(wm, client, kLeft, kTop);
  XMoveWindow(wm, frame, asked.x - kLeft, asked.y - kTop);
  XMapWindow(wm, client);
  XMapWindow(wm, frame);
  tell(client, asked.x, asked.y, asked.width, asked.height);
  XSync(wm, False);

  // Settled: the client with the frame around it inside the screen, and our
  // window where the X window is.
  const int screenW = DisplayWidth(wm, DefaultScreen(wm)), screenH = DisplayHeight(wm, DefaultScreen(wm));
  int x = 0, y = 0;
  XWindowAttributes now{};
  POINT origin{};
  const bool fits = pumpUntil([&] {
    while (XPending(wm)) {
      XNextEvent(wm, &e);
      if (e.type == ConfigureRequest && e.xconfigurerequest.window == client) {
        // Static gravity: the place asked is the client's own.
        const XConfigureRequestEvent& r = e.xconfigurerequest;
        XMoveResizeWindow(wm, frame, r.x - kLeft, r.y - kTop, static_cast<unsigned>(r.width + kLeft + kRight),
                          static_cast<unsigned>(r.height + kTop + kBottom));
        XResizeWindow(wm, client, static_cast<unsigned>(r.width), static_cast<unsigned>(r.height));
        tell(client, r.x, r.y, r.width, r.height);
      } else if (e.type == ConfigureRequest) {
        passOn(e.xconfigurerequest);
      } else if (e.type == MapRequest) {
        XMapWindow(wm, e.xmaprequest.window);
      }
    }
    XSync(wm, False);
    ::Window child;
    if (!XGetWindowAttributes(wm, client, &now) ||
        !XTranslateCoordinates(wm, client, root, 0, 0, &x, &y, &child))
      return false;
    origin = POINT{0, 0};
    ClientToScreen(big, &origin);
    return x - kLeft >= 0 && y - kTop >= 0 && x + now.width + kRight <= screenW &&
           y + now.height + kBottom <= screenH && origin.x == x && origin.y == y;
  });
  EXPECT_TRUE(fits) << "client " << x << "," << y << " " << now.width << "x" << now.height << " in a screen of "
                    << screenW << "x" << screenH << "; our client area at " << origin.x << "," << origin.y;
  DestroyWindow(big);
  EXPECT_TRUE(pumpUntil([&] { return !XGetWindowAttributes(wm, client, &now); }));
}

}  // namespace
