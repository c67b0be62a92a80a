// Makes the dialog of the controls' Xvfb test headless and writes its client
// area, as its backing store holds it, to a binary PPM.
#include <cstdlib>

#include "app/uistart.h"
#include "fe/exec.h"
#include "platform/win/user.h"
#include "tests/ui/controls_xvfb/controls_script.h"
#include "tests/ui/xvfb_helpers/store_ppm.h"
#include "ui/wind.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (!ui_xvfb::startHeadless()) return 3;
  if (feExecute("/aDialogExec { exec } def") != 0 || feExecute(kControlsScript) != 0) return 4;
  MSG m;
  while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  HWND dialog = windList() ? windList()->hwnd : HWND{};
  UpdateWindow(dialog);
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) UpdateWindow(c);
  const bool written = ui_xvfb::writeStorePpm(dialog, argv[1]);
  feExecute("/kxc null def");
  uiExit();
  feClose();
  return written ? 0 : 6;
}
