// Windows under a real window manager on a private Xvfb: what the window
// manager draws around a frame counts, so the frame, its maximised MDI child
// and that child's scroll bars lie inside the work area it gives.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/win/user.h"
#include "tests/kit/display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

// Up to `count` CARDINALs of a window's property; false when absent.
bool cardinals(::Display* dpy, ::Window w, const char* name, long* out, long count) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  Atom prop = XInternAtom(dpy, name, False);
  bool ok = XGetWindowProperty(dpy, w, prop, 0, count, False, AnyPropertyType, &type, &format, &items, &after,
                               &data) == Success &&
            data && format == 32 && items == static_cast<unsigned long>(count);
  for (long i = 0; ok && i < count; ++i) out[i] = reinterpret_cast<long*>(data)[i];
  if (data) XFree(data);
  return ok;
}

// The client window the window manager lists with a title beginning so (a
// maximised MDI child adds its own).
::Window managedWindow(::Display* dpy, const std::string& title) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  ::Window found = 0;
  if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_CLIENT_LIST", False), 0, 1024, False,
                         XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
      data) {
    for (unsigned long i = 0; i < items && !found; ++i) {
      ::Window w = reinterpret_cast<::Window*>(data)[i];
      char* name = nullptr;
      if (XFetchName(dpy, w, &name) && name) {
        if (std::string(name).rfind(title, 0) == 0) found = w;
        XFree(name);
      }
    }
  }
  if (data) XFree(data);
  return found;
}

LRESULT frameProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

class X11WindowManager : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!server.start("1280x1024x24")) return;
    if (::access("/usr/bin/openbox", X_OK) != 0) {
      why = "openbox (/usr/bin/openbox) is not installed";
      return;
    }
    setenv("DISPLAY", server.display.c_str(), 1);
    const char* argv[] = {"openbox", "--sm-disable", nullptr};
    if (posix_spawn(&wm, "/usr/bin/openbox", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      wm = 0;
      why = "openbox did not start";
      return;
    }
    long area[4];
    if (!kit::until([&] { return cardinals(server.dpy, DefaultRootWindow(server.dpy), "_NET_WORKAREA", area, 4); },
                    20000)) {
      why = "openbox published no work area within 20 s";
      return;
    }
    ready = true;
  }

  static void TearDownTestSuite() {
    if (wm) {
      ::kill(wm, SIGTERM);
      kit::waitOrKill(wm, 5000);
    }
    server.stop();
  }

  void SetUp() override {
    if (!server.dpy) KX_TOOL_MISSING(server.why);
    if (!ready) KX_TOOL_MISSING(why);
    static bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = frameProc;
      wc.lpszClassName = "WmTestFrame";
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
  }

  // Runs the program's side until `done`, as its message loop would.
  static bool pumpUntil(const std::function<bool()>& done, int ms = 15000) {
    return kit::until(
        [&] {
          MSG m;
          while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
          return done();
        },
        ms);
  }

  static RECT workArea() {
    long a[4] = {0, 0, 0, 0};
    cardinals(server.dpy, DefaultRootWindow(server.dpy), "_NET_WORKAREA", a, 4);
    return RECT{static_cast<LONG>(a[0]), static_cast<LONG>(a[1]), static_cast<LONG>(a[0] + a[2]),
                static_cast<LONG>(a[1] + a[3])};
  }

  // The window with the window manager's frame around it, on the screen;
  // empty until the window manager has framed it.
  static RECT outerRect(::Window w) {
    long e[4];
    XWindowAttributes a;
    int x = 0, y = 0;
    ::Window child;
    if (!cardinals(server.dpy, w, "_NET_FRAME_EXTENTS", e, 4) || !XGetWindowAttributes(server.dpy, w, &a) ||
        a.map_state != IsViewable ||
        !XTranslateCoordinates(server.dpy, w, DefaultRootWindow(server.dpy), 0, 0, &x, &y, &child))
      return RECT{};
    return RECT{static_cast<LONG>(x - e[0]), static_cast<LONG>(y - e[2]), static_cast<LONG>(x + a.width + e[1]),
                static_cast<LONG>(y + a.height + e[3])};
  }

  static bool inside(const RECT& in, const RECT& out) {
    return in.right > in.left && in.left >= out.left && in.top >= out.top && in.right <= out.right &&
           in.bottom <= out.bottom;
  }

  static std::string text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
  }

  // The X window showing `frame`'s client area, as a rectangle of ours.
  static RECT shownClient(HWND frame, ::Window xwin) {
    RECT client;
    GetClientRect(frame, &client);
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(server.dpy, xwin, DefaultRootWindow(server.dpy), 0, 0, &x, &y, &child);
    return RECT{x, y, x + client.right, y + client.bottom};
  }

  static inline kit::Server server;
  static inline pid_t wm = 0;
  static inline bool ready = false;
  static inline std::string why;
};

struct FitCase {
  const char* title;
  int x, y, width, height;  // -1: the work area as SPI_GETWORKAREA gives it
  int show;
};

TEST_F(X11WindowManager, FramesAndMaximisedChildrenFitTheWorkArea) {
  const FitCase cases[] = {
      {"Sized to the work area", -1, -1, -1, -1, SW_SHOWNORMAL},
      {"Maximised", 100, 100, 400, 300, SW_MAXIMIZE},
      {"Larger than the screen", 0, 0, 1600, 1300, SW_SHOWNORMAL},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.title);
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    RECT r = c.width < 0 ? work : RECT{c.x, c.y, c.x + c.width, c.y + c.height};
    HWND frame = CreateWindowExA(0, "WmTestFrame", c.title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, r.left, r.top,
                                 r.right - r.left, r.bottom - r.top, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
    ASSERT_TRUE(frame);
    CLIENTCREATESTRUCT ccs{};
    HWND mdi = CreateWindowExA(0, "MDICLIENT", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, frame,
                               HMENU{}, HINSTANCE{}, &ccs);
    ASSERT_TRUE(mdi);
    ShowWindow(frame, c.show);
    RECT fc;
    GetClientRect(frame, &fc);
    MoveWindow(mdi, 0, 0, fc.right, fc.bottom, TRUE);
    MDICREATESTRUCTA mcs{};
    mcs.szClass = "WmTestFrame";
    mcs.szTitle = "Document";
    mcs.x = mcs.y = mcs.cx = mcs.cy = CW_USEDEFAULT;
    mcs.style = WS_HSCROLL | WS_VSCROLL | WS_MAXIMIZE;
    auto doc = HWND(static_cast<uint32_t>(SendMessageA(mdi, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs))));
    ASSERT_TRUE(doc);
    ::Window xwin = 0;
    const RECT area = workArea();
    RECT outer{}, client{};
    // Settled: framed, inside the work area, and our rectangles agree with
    // the X window's place (the frame followed what the display gave).
    bool fits = pumpUntil([&] {
      if (!xwin) xwin = managedWindow(server.dpy, c.title);
      if (!xwin) return false;
      outer = outerRect(xwin);
      RECT fcNow;
      GetClientRect(frame, &fcNow);
      MoveWindow(mdi, 0, 0, fcNow.right, fcNow.bottom, TRUE);
      client = shownClient(frame, xwin);
      POINT origin{0, 0};
      ClientToScreen(frame, &origin);
      return inside(outer, area) && origin.x == client.left && origin.y == client.top;
    });
    EXPECT_TRUE(fits) << "outer " << text(outer) << " work area " << text(area);
    // The maximised child's window, scroll bars included, shows inside the
    // frame's client area, so on the screen inside the work area.
    RECT docRect;
    GetWindowRect(doc, &docRect);
    RECT mdiRect;
    GetWindowRect(mdi, &mdiRect);
    EXPECT_TRUE(inside(mdiRect, client)) << "MDI client " << text(mdiRect) << " shown " << text(client);
    RECT shownDoc{std::max(docRect.left, mdiRect.left), std::max(docRect.top, mdiRect.top),
                  std::min(docRect.right, mdiRect.right), std::min(docRect.bottom, mdiRect.bottom)};
    RECT docClient;
    GetClientRect(doc, &docClient);
    POINT bottomRight{docClient.right + GetSystemMetrics(SM_CXVSCROLL),
                      docClient.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    ClientToScreen(doc, &bottomRight);
    EXPECT_LE(bottomRight.x, shownDoc.right);
    EXPECT_LE(bottomRight.y, shownDoc.bottom);
    EXPECT_LE(bottomRight.y, area.bottom);
    DestroyWindow(frame);
    ASSERT_TRUE(pumpUntil([&] { return managedWindow(server.dpy, c.title) == 0; }));
  }
}

}  // namespace

namespace {

// A palette keeps its place as the screen place of its client area and is
// made again around it: under a window manager each round trip must land on
// the same pixel, the frame the window manager adds counted nowhere.
TEST_F(X11WindowManager, APaletteReopensWhereItWasClosed) {
  constexpr DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  RECT place{40, 320, 350, 432};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string title = "Palette " + std::to_string(round);
    RECT outer = place;
    AdjustWindowRectEx(&outer, style, FALSE, 0);
    HWND owner = CreateWindowExA(0, "WmTestFrame", "Palette owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, HWND{},
                                 HMENU{}, HINSTANCE{}, nullptr);
    HWND palette = CreateWindowExA(0, "WmTestFrame", title.c_str(), style | WS_VISIBLE, outer.left, outer.top,
                                   outer.right - outer.left, outer.bottom - outer.top, owner, HMENU{}, HINSTANCE{},
                                   nullptr);
    ASSERT_TRUE(palette);
    ::Window xwin = 0;
    RECT shown{};
    // Settled: framed by the window manager, and our place agrees with the
    // X window's.
    bool framed = pumpUntil([&] {
      if (!xwin) xwin = managedWindow(server.dpy, title);
      if (!xwin || outerRect(xwin).right == 0) return false;
      shown = shownClient(palette, xwin);
      POINT origin{0, 0};
      ClientToScreen(palette, &origin);
      return origin.x == shown.left && origin.y == shown.top;
    });
    ASSERT_TRUE(framed);
    EXPECT_EQ(shown.left, place.left);
    EXPECT_EQ(shown.top, place.top);
    // Closed: the place kept is the client area's on the screen.
    POINT origin{0, 0};
    ClientToScreen(palette, &origin);
    RECT client;
    GetClientRect(palette, &client);
    place = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    DestroyWindow(owner);
    ASSERT_TRUE(pumpUntil([&] { return managedWindow(server.dpy, title) == 0; }));
  }
  EXPECT_EQ(place.left, 40);
  EXPECT_EQ(place.top, 320);
}

}  // namespace

namespace {

// Whether the window manager offers to resize the window (and so draws its
// sizing handle under it).
bool offersResize(::Display* dpy, ::Window w) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom resize = XInternAtom(dpy, "_NET_WM_ACTION_RESIZE", False);
  bool found = false;
  if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_ALLOWED_ACTIONS", False), 0, 64, False, XA_ATOM, &type,
                         &format, &items, &after, &data) == Success &&
      data && format == 32)
    for (unsigned long i = 0; i < items; ++i) found = found || reinterpret_cast<Atom*>(data)[i] == resize;
  if (data) XFree(data);
  return found;
}

// A window without a sizing border (a message box, a palette) is one the
// window manager must not offer to resize; when the program gives it
// another size, the window manager follows.
TEST_F(X11WindowManager, OnlyAWindowWithASizingBorderIsOfferedResizing) {
  struct Case {
    const char* title;
    DWORD style;
    bool resizable;
  };
  const Case cases[] = {
      {"Fixed box", WS_POPUP | WS_CAPTION | WS_SYSMENU, false},
      {"Sizing frame", WS_OVERLAPPEDWINDOW, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    HWND h = CreateWindowExA(0, "WmTestFrame", c.title, c.style | WS_VISIBLE, 200, 200, 300, 120, HWND{}, HMENU{},
                             HINSTANCE{}, nullptr);
    ASSERT_TRUE(h);
    ::Window xwin = 0;
    ASSERT_TRUE(pumpUntil([&] {
      if (!xwin) xwin = managedWindow(server.dpy, c.title);
      return xwin && outerRect(xwin).right != 0;
    }));
    EXPECT_EQ(offersResize(server.dpy, xwin), c.resizable);
    SetWindowPos(h, HWND{}, 0, 0, 360, 150, SWP_NOMOVE | SWP_NOZORDER);
    RECT client;
    GetClientRect(h, &client);
    XWindowAttributes a{};
    EXPECT_TRUE(pumpUntil([&] {
      return XGetWindowAttributes(server.dpy, xwin, &a) && a.width == client.right && a.height == client.bottom;
    })) << "shown " << a.width << "x" << a.height << ", asked " << client.right << "x" << client.bottom;
    DestroyWindow(h);
    ASSERT_TRUE(pumpUntil([&] { return managedWindow(server.dpy, c.title) == 0; }));
  }
}

}  // namespace
