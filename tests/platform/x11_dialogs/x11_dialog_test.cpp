// A dialog on a real X server, worked from another thread as a user would: type into the edit, Tab to the check box and tick it with
// Space, Tab through the list (Down chooses) to the combo box, open it with a
// click on its button (its list is its own X window), click an item, and
// press Enter: the dialog's procedure sees IDOK with the values. The screen
// shows exactly the dialog's and the open list's stores.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/src/gdi_entry.h"
#include "platform/src/surface.h"
#include "platform/src/x11_backend.h"
#include "platform/win/dialog.h"
#include "tests/kit/display.h"
#include "tests/platform/store_snap.h"

namespace {

bool pumpDialog(HWND dlg, const std::function<bool()>& done, int ms = 15000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    MSG m;
    while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) {
      if (IsDialogMessageA(dlg, &m)) continue;
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    usleep(2000);
  }
}

enum : int { kEdit = 10, kCheck = 11, kList = 12, kCombo = 13 };

struct Values {
  bool ended = false;
  int command = 0;
  std::string edit;
  LRESULT check = 0, list = -1, combo = -1;
};
Values values;

INT_PTR formProc(HWND h, UINT m, WPARAM w, LPARAM) {
  if (m == WM_INITDIALOG) return TRUE;
  if (m != WM_COMMAND) return FALSE;
  int id = LOWORD(static_cast<DWORD>(w));
  if (id != IDOK && id != IDCANCEL) return FALSE;
  char text[64] = {};
  GetDlgItemTextA(h, kEdit, text, sizeof text);
  values.edit = text;
  values.check = SendDlgItemMessageA(h, kCheck, BM_GETCHECK, 0, 0);
  values.list = SendDlgItemMessageA(h, kList, LB_GETCURSEL, 0, 0);
  values.combo = SendDlgItemMessageA(h, kCombo, CB_GETCURSEL, 0, 0);
  values.command = id;
  values.ended = true;
  return TRUE;
}

// The viewable top-level X window at a screen rectangle.
::Window windowAt(Display* dpy, const RECT& r) {
  ::Window root = DefaultRootWindow(dpy), parent, *children = nullptr, found = 0;
  unsigned n = 0;
  if (!XQueryTree(dpy, root, &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable && a.x == r.left && a.y == r.top &&
        a.width == r.right - r.left && a.height == r.bottom - r.top)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

class X11Dialogs : public kit::DisplayTest {
 protected:
  static void SetUpTestSuite() {
    startServer();
    if (!dpy) return;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("PLATFORM_BACKEND", "x11", 1);
  }
};

TEST_F(X11Dialogs, UserTabsChoosesInTheComboAndEntersOk) {
  KX_NEEDS_XDOTOOL();
  platform::DialogTemplateBuilder b(WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 50, 200, 150, "Form");
  b.item(kDlgAtomEdit, "", kEdit, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 50, 5, 100, 12);
  b.item(kDlgAtomButton, "&Check", kCheck, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 5, 20, 80, 10);
  b.item(kDlgAtomListBox, "", kList, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 5, 35, 80, 50);
  b.item(kDlgAtomComboBox, "", kCombo, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 100, 35, 80, 60);
  b.item(kDlgAtomButton, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 100, 120, 40, 14);
  b.item(kDlgAtomButton, "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 150, 120, 40, 14);
  DLGTEMPLATEA block = b.block();
  HWND dlg = CreateDialogIndirectParamA(HINSTANCE{}, &block, HWND{}, formProc, 0);
  ASSERT_TRUE(dlg);
  ASSERT_TRUE(platform::x11::active());
  for (const char* s : {"one", "two", "three"}) SendDlgItemMessageA(dlg, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  for (const char* s : {"Red", "Green", "Blue"}) SendDlgItemMessageA(dlg, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  ::Window xwin = 0;
  ASSERT_TRUE(pumpDialog(dlg, [&] { return (xwin = kit::findWindow(dpy, "Form")) != 0; }));

  // Where the user will click, worked out here on the UI thread.
  RECT combo;
  GetWindowRect(GetDlgItem(dlg, kCombo), &combo);
  int row = static_cast<int>(SendDlgItemMessageA(dlg, kCombo, CB_GETITEMHEIGHT, 0, 0));
  POINT button{combo.right - 5, (combo.top + combo.bottom) / 2};
  POINT blue{combo.left + 10, combo.bottom + 1 + 2 * row + row / 2};

  std::atomic<bool> userDone{false};
  // The user works from another thread while this one turns the dialog's
  // loop; the test's own connection is the user's alone meanwhile.
  std::thread user([&, button, blue] {
    auto key = [&](const char* name) {
      keys(name);
      rest(150);
    };
    rest(150);
    key("a");
    key("b");
    key("Tab");    // the check box
    key("space");  // ticks it
    key("Tab");    // the list
    key("Down");   // moves from the first line to the second
    key("Tab");    // the combo box
    click({button.x, button.y});  // opens its list
    kit::until([&] { return kit::popupMenu(dpy) != 0; });
    click({blue.x, blue.y});  // chooses "Blue"
    rest(150);
    key("Return");
    userDone = true;
  });
  bool ended = pumpDialog(dlg, [&] { return values.ended && userDone; });
  user.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(values.command, IDOK);
  EXPECT_EQ(values.edit, "ab");
  EXPECT_EQ(values.check, BST_CHECKED);
  EXPECT_EQ(values.list, 1);
  EXPECT_EQ(values.combo, 2);

  // The screen shows the stores: the dialog, and the open list in its own window.
  platform::x11::presentAll();
  XSync(dpy, False);
  const platform::gdi::Surface* s = platform::gdi::windowStore(dlg);
  ASSERT_TRUE(s);
  RECT client, frame;
  GetClientRect(dlg, &client);
  GetWindowRect(dlg, &frame);
  POINT origin{0, 0};
  ClientToScreen(dlg, &origin);
  expectShows(xwin, storeSnap(*s, client.right, client.bottom, origin.x - frame.left, origin.y - frame.top), "dialog");

  HWND cb = GetDlgItem(dlg, kCombo);
  SendMessageA(cb, CB_SHOWDROPDOWN, TRUE, 0);
  HWND list{};
  for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (IsWindowVisible(w) && GetWindow(w, GW_OWNER) == dlg) list = w;
  ASSERT_TRUE(list);
  RECT lr;
  GetWindowRect(list, &lr);
  ::Window listWin = 0;
  ASSERT_TRUE(pumpDialog(dlg, [&] { return (listWin = windowAt(dpy, lr)) != 0; }));
  EXPECT_NE(listWin, xwin);
  platform::x11::presentAll();
  XSync(dpy, False);
  const platform::gdi::Surface* ls = platform::gdi::windowStore(list);
  ASSERT_TRUE(ls);
  expectShows(listWin, storeSnap(*ls, lr.right - lr.left, lr.bottom - lr.top), "list");
  DestroyWindow(dlg);
}

}  // namespace
