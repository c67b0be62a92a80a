// Makes the combo test's dialog headless and scrolls its scroll box down by
// one line, as the click on the bar's arrow does, then writes the dialog's
// client area, as its backing store holds it, to a binary PPM.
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
  if (argc != 2) return 2;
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
  SendMessageA(inner, WM_VSCROLL, SB_LINEDOWN, 0);
  ui_xvfb::settle(probe);
  const bool written = ui_xvfb::writeStorePpm(probe, argv[1]);
  feExecute("/kxc null def");
  uiExit();
  feClose();
  return written ? 0 : 6;
}
