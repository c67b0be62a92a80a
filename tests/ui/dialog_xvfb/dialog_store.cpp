// Makes the dialog of the Xvfb test headless and writes its client area, as
// its backing store holds it, to a binary PPM.
#include <cstdlib>

#include "app/pmw.h"
#include "app/uistart.h"
#include "fe/exec.h"
#include "platform/win/user.h"
#include "tests/ui/dialog_helpers/testctl.h"
#include "tests/ui/dialog_xvfb/probe_common.h"
#include "tests/ui/xvfb_helpers/store_ppm.h"
#include "ui/wind.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (!ui_xvfb::startHeadless()) return 3;
  testCtlInit();
  if (feExecute(kDialogProbeScript) != 0) return 4;
  MSG m;
  while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  HWND probe = windList() ? windList()->hwnd : HWND{};
  UpdateWindow(probe);
  for (HWND c = GetWindow(probe, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) UpdateWindow(c);
  const bool written = ui_xvfb::writeStorePpm(probe, argv[1]);
  feExecute("/kxd null def");
  uiExit();
  feClose();
  return written ? 0 : 6;
}
