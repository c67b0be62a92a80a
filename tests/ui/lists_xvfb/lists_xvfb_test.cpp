// A dialog with a list box and two edit fields on a real X server: real keys
// type into the active field and Tab moves on to the next one, and a real
// click selects an entry, drawn inverted and read back as the selection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fe/stack.h"
#include "platform/win/controls.h"
#include "tests/ui/inprocess_display.h"
#include "ui/dialog.h"
#include "ui/etxtctl.h"
#include "ui/lboxctl.h"

namespace {

using namespace kit;
using ListsXvfb = InProcessTest;

// Builds a dialog of two edit fields and a list box in this process, then drives it with real keys
// and clicks sent through the X server. Input comes back as events, so the checks that follow it
// pump messages until their condition holds or a time limit passes. Results are read from the
// windows, from the script's selection and from the pixels on the server.
constexpr char kScript[] =
    "/aDialogExec { exec } def "
    "/kxd << /type /dialog /name (Lists) /dbox [60 60 160 160] "
    "0 << /type /edittext /bbox [60 10 190 30] /label (One) /active true >> "
    "1 << /type /edittext /bbox [60 40 190 60] /label (Two) >> "
    "2 << /type /listbox /bbox [10 80 190 190] /onlyone true /list [(red) (green) (blue)] >> >> aDialog def";

std::string text(HWND h) {
  char t[256] = "";
  GetWindowTextA(h, t, sizeof t);
  return t;
}

// Gives the number of selected entries and the first index: "1:1" is entry 1 alone, and an empty
// selection reads "0:-1".
std::string readSel() {
  feStackClear(feOperandStack);
  if (feExecute("kxd 2 get /sel get length kxd 2 get /sel get dup length 0 gt { 0 get } { pop -1 } ifelse") != 0)
    return "error";
  FeObj first, n;
  fePop(feOperandStack, &first);
  fePop(feOperandStack, &n);
  return std::to_string(n.i) + ":" + std::to_string(first.i);
}

TEST_F(ListsXvfb, TypingTabAndAClickOnTheServer) {
  KX_NEEDS_XDOTOOL();
  startHere();
  if (HasFatalFailure()) return;
  ASSERT_EQ(feExecute(kScript), 0);
  HWND dlg = windList()->hwnd;
  ::Window frame = 0;
  ASSERT_TRUE(pumpFor(10000, [&] { return (frame = findWindow(dpy, "Lists")) != 0; }));
  SetActiveWindow(dlg);
  ASSERT_EQ(feExecute("kxd [0 /active] true aput"), 0);

  HWND first{}, second{}, list{};
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char cls[32] = "";
    GetClassNameA(c, cls, sizeof cls);
    RECT r{};
    GetWindowRect(c, &r);
    POINT p{r.left, r.top};
    // In client coordinates the fields start at about 10 and 40, so 35 tells them apart whatever
    // order the windows come in.
    ScreenToClient(dlg, &p);
    if (std::string(cls) == "listbox") list = c;
    else if (std::string(cls) == "edit") (p.y < 35 ? first : second) = c;
  }
  ASSERT_TRUE(first && second && list);
  pumpFor(2000, [&] { return GetFocus() == first; });
  keys("a");
  keys("b");
  EXPECT_TRUE(pumpFor(5000, [&] { return text(first) == "ab"; })) << text(first);
  keys("Tab");
  EXPECT_TRUE(pumpFor(5000, [&] { return GetFocus() == second; }));

  RECT item{};
  SendMessageA(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
  POINT at{150, (item.top + item.bottom) / 2};
  ClientToScreen(list, &at);
  click({at.x, at.y});
  EXPECT_TRUE(pumpFor(5000, [&] { return readSel() == "1:1"; })) << readSel();

  POINT origin{0, 0};
  ClientToScreen(dlg, &origin);
  // Far right of the short text and 2 pixels below the entry's top, so the sample hits background.
  POINT px{150, item.top + 2};
  ClientToScreen(list, &px);
  const int x = px.x - origin.x, y = px.y - origin.y;
  RECT client{};
  GetClientRect(dlg, &client);
  EXPECT_TRUE(pumpFor(5000, [&] {
    const std::vector<uint32_t> shot = grabArea(dpy, frame, 0, 0, client.right, client.bottom);
    // The size is checked first, as a failed or short grab must not be indexed.
    return shot.size() == static_cast<size_t>(client.right * client.bottom) &&
           (shot[static_cast<size_t>(y * client.right + x)] & 0xFFFFFF) == 0;
  })) << "the selected entry is drawn inverted";

  // The dialog goes while the display is still up.
  feExecute("/kxd null def");
  stopHere();
}

}  // namespace
