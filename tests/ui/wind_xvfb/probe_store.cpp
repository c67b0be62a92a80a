// Makes the "Probe" dialog of the Xvfb test headless and writes its client
// area, as its backing store holds it, to a binary PPM: the pixels the real
// program must show on the X server.
#include <cstdio>
#include <cstdlib>

#include "app/pmw.h"
#include "app/uistart.h"
#include "fe/exec.h"
#include "platform/win/user.h"
#include "tests/ui/xvfb_helpers/store_ppm.h"
#include "ui/wind.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (!ui_xvfb::startHeadless()) return 3;
  if (feExecute("<< /type /dialog /name (Probe) /bbox [100 100 300 200] >> aWind /kxprobe exch def") != 0) return 4;
  MSG m;
  while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  HWND probe = windList() ? windList()->hwnd : HWND{};
  UpdateWindow(probe);
  const bool written = ui_xvfb::writeStorePpm(probe, argv[1]);
  uiExit();
  feClose();
  return written ? 0 : 6;
}
