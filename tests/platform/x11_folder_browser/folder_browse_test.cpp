// The folder browser on a real X server, worked by the hand: it opens in the
// desktop folder and lists its sub-folders after ".."; a double click opens
// one, whose window then shows exactly the dialog's store; OK chooses it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/src/gdi_entry.h"
#include "platform/src/surface.h"
#include "platform/src/x11_backend.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/shell.h"
#include "tests/kit/display.h"
#include "tests/platform/kernel_test_util.h"
#include "tests/platform/store_snap.h"

namespace {

class X11FolderBrowser;

// What the browser's callback saw and where the user will click; written on
// the dialog's thread, read by the user's once `ready` is set.
struct Seen {
  X11FolderBrowser* test = nullptr;
  std::vector<std::string> lines;
  kit::Pixel beta{}, ok{};
  std::atomic<bool> ready{false}, clicked{false}, compared{false};
  std::string opened;
};

kit::Pixel middleOf(HWND w, const RECT& r) {
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(w, &p);
  return {p.x, p.y};
}

// The fixture's checks run inside the dialog's loop, from its callback.
class X11FolderBrowser : public kit::DisplayTest {
 protected:
  static void SetUpTestSuite() {
    startServer();
    if (!dpy) return;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("PLATFORM_BACKEND", "x11", 1);
  }
  void SetUp() override {
    kit::DisplayTest::SetUp();
    // The backend is chosen at first use; a browser as the first thing
    // shown would find none yet.
    ASSERT_TRUE(win_hasDisplay());
  }

  static int callback(HWND dialog, UINT message, LPARAM lParam, LPARAM data) {
    auto& seen = *reinterpret_cast<Seen*>(data);
    HWND list{};
    for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
      if (SendMessageA(w, LB_GETCOUNT, 0, 0) > 0) list = w;
    if (message == BFFM_INITIALIZED && list) {
      const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
      for (LRESULT i = 0; i < n; ++i) {
        char text[64] = {};
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        seen.lines.emplace_back(text);
      }
      RECT row{}, ok{};
      SendMessageA(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row));
      seen.beta = middleOf(list, row);
      HWND okButton = GetDlgItem(dialog, IDOK);
      GetClientRect(okButton, &ok);
      seen.ok = middleOf(okButton, ok);
      seen.ready = true;
      return 0;
    }
    char path[MAX_PATH] = {};
    if (message != BFFM_SELCHANGED || !SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(lParam), path)) return 0;
    const std::string shown = path;
    if (shown.size() < 5 || shown.compare(shown.size() - 5, 5, "/beta") != 0) return 0;
    seen.opened = shown;
    // The user's connection is free once the double click is sent.
    kit::until([&] { return seen.clicked.load(); });
    UpdateWindow(dialog);
    for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) UpdateWindow(w);
    seen.test->compareWithStore(dialog);
    seen.compared = true;
    return 0;
  }

  void compareWithStore(HWND dialog) {
    platform::x11::presentAll();
    XSync(dpy, False);
    ::Window xwin = kit::findWindow(dpy, "Browse for Folder");
    ASSERT_NE(xwin, 0u) << kit::windowList(dpy);
    const platform::gdi::Surface* s = platform::gdi::windowStore(dialog);
    ASSERT_TRUE(s);
    RECT client, frame;
    GetClientRect(dialog, &client);
    GetWindowRect(dialog, &frame);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    expectShows(xwin, storeSnap(*s, client.right, client.bottom, origin.x - frame.left, origin.y - frame.top),
                "folder browser");
  }

  void run() {
    KX_NEEDS_XDOTOOL();
    kxtest::TempDir home;
    for (const char* name : {"beta", "alpha", ".hidden", "beta/inner"})
      ASSERT_EQ(mkdir((home / name).c_str(), 0700), 0);
    kxtest::writeFile(home / "plan.kx6", "x");
    const char* savedHome = std::getenv("HOME");
    const std::string saved = savedHome ? savedHome : "";
    setenv("HOME", home.path.c_str(), 1);
    IMalloc* alloc = nullptr;
    ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &alloc), S_OK);
    LPITEMIDLIST root = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(HWND{}, CSIDL_DESKTOP, &root), S_OK);

    Seen seen;
    seen.test = this;
    char display[MAX_PATH] = "kept";
    BROWSEINFOA info;
    info.pidlRoot = root;
    info.pszDisplayName = display;
    info.lpszTitle = "Select OPEN Directory";
    info.lpfn = callback;
    info.lParam = reinterpret_cast<LPARAM>(&seen);

    std::thread user([&] {
      if (!kit::until([&] { return seen.ready.load(); }, 15000)) return;
      kit::until([&] { return kit::findWindow(dpy, "Browse for Folder") != 0; });
      rest(200);
      click(seen.beta, 2);  // opens "beta"
      seen.clicked = true;
      kit::until([&] { return seen.compared.load(); }, 15000);
      rest(150);
      click(seen.ok);
    });
    LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
    user.join();
    if (savedHome) setenv("HOME", saved.c_str(), 1);
    alloc->lpVtbl->Free(alloc, root);

    EXPECT_EQ(seen.lines, (std::vector<std::string>{"..", "alpha", "beta"}));
    EXPECT_EQ(seen.opened, home / "beta");
    EXPECT_TRUE(seen.compared);
    char path[MAX_PATH] = {};
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(SHGetPathFromIDListA(chosen, path));
    EXPECT_EQ(std::string(path), home / "beta");
    EXPECT_STREQ(display, "beta");
    alloc->lpVtbl->Free(alloc, chosen);
    alloc->lpVtbl->Release(alloc);
  }
};

TEST_F(X11FolderBrowser, UserOpensASubFolderAndChoosesIt) { run(); }

}  // namespace
