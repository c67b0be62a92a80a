// Makes the lists test's dialog headless in the state the keys and the click
// leave it in (the text typed, the entry selected, the list focused) and
// writes its client area, as its backing store holds it, to a binary PPM.
#include <cstdlib>
#include <string>

#include "app/uistart.h"
#include "fe/exec.h"
#include "platform/win/user.h"
#include "tests/ui/lists_xvfb/lists_probe.h"
#include "tests/ui/xvfb_helpers/store_ppm.h"
#include "ui/wind.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (!ui_xvfb::startHeadless()) return 3;
  if (feExecute(kListsScript) != 0) return 4;
  if (feExecute("kxl [2 /sel] [0] aput") != 0) return 5;
  HWND probe = windList() ? windList()->hwnd : HWND{};
  HWND field{}, list{};
  for (HWND c = GetWindow(probe, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char cls[32] = "";
    GetClassNameA(c, cls, sizeof cls);
    if (std::string(cls) == "listbox") list = c;
    else if (std::string(cls) == "edit" && !field) field = c;
  }
  if (!field || !list) return 7;
  // Typed as the keys type it, so the field is in the state they leave.
  SetFocus(field);
  for (char ch : {'a', 'b'}) SendMessageA(field, WM_CHAR, static_cast<WPARAM>(ch), 1);
  SetFocus(list);
  ui_xvfb::settle(probe);
  const bool written = ui_xvfb::writeStorePpm(probe, argv[1]);
  feExecute("/kxl null def");
  uiExit();
  feClose();
  return written ? 0 : 6;
}
