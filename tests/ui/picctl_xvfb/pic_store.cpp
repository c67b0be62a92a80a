// Makes the picture test's dialog headless and writes its client area, as
// its backing store holds it, to a binary PPM.
#include <cstdlib>

#include "app/uistart.h"
#include "fe/exec.h"
#include "platform/win/user.h"
#include "tests/ui/picctl_xvfb/pic_probe.h"
#include "tests/ui/xvfb_helpers/store_ppm.h"
#include "ui/wind.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (!ui_xvfb::startHeadless()) return 3;
  if (feExecute(kPicProbeScript) != 0) return 4;
  HWND probe = windList() ? windList()->hwnd : HWND{};
  ui_xvfb::settle(probe);
  const bool written = ui_xvfb::writeStorePpm(probe, argv[1]);
  feExecute("/kxd null def");
  uiExit();
  feClose();
  return written ? 0 : 6;
}
