// Makes the dialog of the Xvfb test headless and writes its client area, as
// its backing store holds it, to a binary PPM.
#include <cstdlib>
#include <fstream>

#include "app/pmw.h"
#include "app/uistart.h"
#include "fe/exec.h"
#include "platform/src/gdi_entry.h"
#include "platform/win/user.h"
#include "tests/ui/dialog_helpers/testctl.h"
#include "tests/ui/dialog_xvfb/probe_common.h"
#include "ui/wind.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  ::setenv("PLATFORM_BACKEND", "headless", 1);
  uiConnectFrame();
  if (feInitFresh() != 0) return 3;
  uiInit();
  testCtlInit();
  if (feExecute(kDialogProbeScript) != 0) return 4;
  MSG m;
  while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  HWND probe = windList() ? windList()->hwnd : HWND{};
  UpdateWindow(probe);
  for (HWND c = GetWindow(probe, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) UpdateWindow(c);
  const platform::gdi::Surface* store = platform::gdi::windowStore(probe);
  if (!store) return 5;
  RECT wr{}, client{};
  GetWindowRect(probe, &wr);
  GetClientRect(probe, &client);
  POINT origin{0, 0};
  ClientToScreen(probe, &origin);
  const int sx = origin.x - wr.left, sy = origin.y - wr.top;
  std::ofstream out(argv[1], std::ios::binary);
  out << "P6\n" << client.right << " " << client.bottom << "\n255\n";
  for (int y = 0; y < client.bottom; ++y)
    for (int x = 0; x < client.right; ++x) {
      uint32_t p = store->row(sy + y)[sx + x];
      char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
      out.write(rgb, 3);
    }
  feExecute("/kxd null def");
  uiExit();
  feClose();
  return out ? 0 : 6;
}
