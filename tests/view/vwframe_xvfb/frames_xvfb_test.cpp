// The active view's frame on a real X server: a document window opened by
// script with a second view placed natively; xdotool drags its title bar,
// which moves the frame, then its corner, which resizes it; the server then
// shows the sheet as the headless program shows it after the same drags fed
// through the scripted mouse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/xvfb_helpers/store_ppm.h"
#include "tests/view/sheet_display.h"
#include "tests/view/vwframe_xvfb/frames_probe.h"

#include "view/doc.h"

namespace {

namespace fs = std::filesystem;
using namespace sheet_display;
using FramesXvfb = SheetDisplayTest;

std::string box(const int32_t* r) {
  return std::to_string(r[0]) + " " + std::to_string(r[1]) + " " + std::to_string(r[2]) + " " + std::to_string(r[3]);
}

TEST_F(FramesXvfb, XdotoolDragsMoveAndResizeTheFrameAsTheScriptedMouseDoes) {
  KX_NEEDS_XDOTOOL();
  const Snap headless = headlessStore(std::string(KX_TEST_BIN_DIR) + "/KxFramesStore")[0];
  ASSERT_FALSE(HasFailure());
  const std::vector<uint32_t>& store = headless.pixels;
  ASSERT_GT(headless.width, 0);
  ASSERT_EQ(static_cast<size_t>(headless.width) * static_cast<size_t>(headless.height), store.size());

  startHere();
  if (HasFatalFailure()) return;
  Sheet* sheet = frames_probe::open();
  ASSERT_NE(sheet, nullptr) << readAll(logPath());
  View* view = sheet->activeView;
  HWND frame = appMainWnd();
  char frameTitle[256] = "";
  GetWindowTextA(frame, frameTitle, sizeof frameTitle);
  ::Window xframe = 0;
  ASSERT_TRUE(pumpFor(5000, [&] { return (xframe = findWindow(dpy, frameTitle)) != 0; }));
  ui_xvfb::settle(frame);
  pumpFor(300, [] { return false; });

  auto screen = [&](POINT p) {
    ClientToScreen(sheet->window, &p);
    return std::vector<std::string>{std::to_string(p.x), std::to_string(p.y)};
  };
  // Press, two moves a while apart and the release: the drag loop sees each.
  auto drag = [&](POINT from, POINT to) {
    std::vector<std::string> args{"mousemove"};
    auto add = [&](std::vector<std::string> more) { args.insert(args.end(), more.begin(), more.end()); };
    add(screen(from));
    add({"sleep", "0.3", "mousedown", "1", "sleep", "0.4", "mousemove"});
    add(screen(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2}));
    add({"sleep", "0.4", "mousemove"});
    add(screen(to));
    add({"sleep", "0.4", "mouseup", "1"});
    return start_spawn::spawn("/usr/bin/xdotool", args, {{"DISPLAY", display.c_str()}}, home, home / "xdotool.txt");
  };

  pid_t first = drag(frames_probe::kTitleFrom, frames_probe::kTitleTo);
  const int32_t moved[4] = {140, 110, 340, 210};
  EXPECT_TRUE(pumpFor(10000, [&] { return box(view->screen) == box(moved); })) << box(view->screen);
  EXPECT_EQ(start_spawn::waitExit(first, 10000), 0) << readAll(home / "xdotool.txt");
  EXPECT_TRUE(sheet->doc->flags & kDocDirty);

  pid_t second = drag(frames_probe::kCornerFrom, frames_probe::kCornerTo);
  EXPECT_TRUE(pumpFor(10000, [&] { return box(view->screen) == box(frames_probe::kAfter); }))
      << box(view->screen);
  EXPECT_EQ(start_spawn::waitExit(second, 10000), 0) << readAll(home / "xdotool.txt");

  // The pointer away from the sheet, so that no cursor shape differs.
  xdotool({"mousemove", "0", "0"});
  ui_xvfb::settle(frame);
  int width = 0, height = 0;
  {
    RECT c{};
    GetClientRect(frame, &c);
    width = c.right, height = c.bottom;
  }
  std::vector<uint32_t> shown;
  if (!pumpFor(5000, [&] {
        shown = frames_probe::sheetPixels(grabArea(dpy, xframe, 0, 0, width, height), width, sheet);
        return shown == store;
      })) {
    const int across = frames_probe::kCompare[2] - frames_probe::kCompare[0];
    ADD_FAILURE() << shown.size() << " against " << store.size() << " of " << box(sheet->screenBox)
                  << differences(shown, store, across) << "; the pictures are "
                  << keep("sheet_store.ppm", store, across, static_cast<int>(store.size()) / across).string() << " and "
                  << keep("sheet_x.ppm", shown, across, static_cast<int>(shown.size()) / across).string();
  }

  vwDocClose();
  vwFreeViewStack();
  stopHere();
}

}  // namespace
