// Opens a frame as the program does (default position and size, an MDI
// client filling it) on the display in DISPLAY, and prints what the layer
// and the X server say: the screen, the work area, the frame's rectangle
// and the colour the MDI client shows on screen.
#include <cstdio>

#include "platform/src/x11_backend.h"
#include "platform/win/mdi.h"
#include "platform/win/user.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

HWND gClient;

LRESULT frameProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefFrameProcA(h, gClient, m, w, l); }

void pump() {
  MSG m;
  while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

}  // namespace

int main() {
  MSG m;
  PeekMessageA(&m, HWND{}, 0, 0, PM_NOREMOVE);
  if (!platform::x11::active()) return 2;
  WNDCLASSA wc{};
  wc.lpfnWndProc = frameProc;
  wc.lpszClassName = "ProbeFrame";
  RegisterClassA(&wc);
  HWND frame = CreateWindowExA(0, "ProbeFrame", "Probe", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
  CLIENTCREATESTRUCT ccs{HANDLE{}, 4100};
  gClient = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 0, 0, frame,
                            HMENU(1), HINSTANCE{}, &ccs);
  RECT area;
  GetClientRect(frame, &area);
  MoveWindow(gClient, 0, 0, area.right, area.bottom, TRUE);
  ShowWindow(frame, SW_SHOW);
  for (int i = 0; i < 20; ++i) {
    pump();
    UpdateWindow(frame);
    platform::x11::presentAll();
  }
  RECT work, r, client;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  GetWindowRect(frame, &r);
  GetClientRect(gClient, &client);
  POINT centre{client.right / 2, client.bottom / 2};
  ClientToScreen(gClient, &centre);
  Display* dpy = XOpenDisplay(nullptr);
  unsigned long pixel = 0xFFFFFFFF;
  if (dpy) {
    XSync(dpy, False);
    XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), centre.x, centre.y, 1, 1, AllPlanes, ZPixmap);
    if (img) {
      pixel = XGetPixel(img, 0, 0) & 0xFFFFFF;
      XDestroyImage(img);
    }
    XCloseDisplay(dpy);
  }
  std::printf("screen %d %d work %d %d %d %d frame %d %d %d %d client %06lx\n", GetSystemMetrics(SM_CXSCREEN),
              GetSystemMetrics(SM_CYSCREEN), static_cast<int>(work.left), static_cast<int>(work.top),
              static_cast<int>(work.right), static_cast<int>(work.bottom), static_cast<int>(r.left),
              static_cast<int>(r.top), static_cast<int>(r.right), static_cast<int>(r.bottom), pixel);
  DestroyWindow(frame);
  return 0;
}
