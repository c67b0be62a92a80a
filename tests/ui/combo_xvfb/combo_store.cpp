// Makes the combo test's dialog headless and writes its client area, as its
// backing store holds it, to the first binary PPM; then scrolls its scroll
// box down by one line, as the click on the bar's arrow does, and writes it
// to the second.
#include <cstdlib>
#include <string>

#include "app/uistart.h"
#include "fe/exec.h"
#include "platform/win/controls.h"
#include "platform/win/user.h"
#include "tests/ui/combo_xvfb/combo_probe.h"
#include "tests/ui/xvfb_helpers/store_ppm.h"
#include "ui/wind.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  if (!ui_xvfb::startHeadless()) return 3;
  if (feExecute(kComboScript) != 0) return 4;
  HWND probe{};
  for (Wind* w = windList(); w && !probe; w = w->next)
    if (w->kind == kWindDialog) probe = w->hwnd;
  HWND inner{};
  for (HWND c = GetWindow(probe, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char cls[32] = "";
    GetClassNameA(c, cls, sizeof cls);
    if (std::string(cls) == "scrollbox") inner = c;
  }
  if (!probe || !inner) return 7;
  ui_xvfb::settle(probe);
  bool written = ui_xvfb::writeStorePpm(probe, argv[1]);
  SendMessageA(inner, WM_VSCROLL, SB_LINEDOWN, 0);
  ui_xvfb::settle(probe);
  written = ui_xvfb::writeStorePpm(probe, argv[2]) && written;
  feExecute("/kxc null def");
  uiExit();
  feClose();
  return written ? 0 : 6;
}
