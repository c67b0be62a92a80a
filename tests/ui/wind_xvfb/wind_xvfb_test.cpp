// Window records on a real X server: the program, started from its text
// sources, makes a dialog window whose client area stands where the script
// asked and shows exactly what the headless store holds; a real click
// reaches a document window only while no dialog window is visible; the
// small-caption tool window draws its own frame and behaves under xdotool.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/pmw.h"
#include "app/uistart.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "platform/src/gdi_entry.h"
#include "platform/src/png.h"
#include "platform/src/x11_backend.h"
#include "platform/win/user.h"
#include "tests/ui/xvfb_helpers/ui_xvfb.h"
#include "ui/uifont.h"
#include "ui/wind.h"

#include <X11/extensions/XTest.h>

namespace {

namespace fs = std::filesystem;
using ui_xvfb::readAll;

using WindXvfb = ui_xvfb::Suite;

TEST_F(WindXvfb, TheProgramsDialogStandsWhereTheScriptSaysAndShowsTheHeadlessStore) {
  pid_t pid = startProgram(KX_PROGRAM_DIR,
                           "/kxprobe << /type /dialog /name (Probe) /bbox [100 100 300 200] >> aWind def "
                           "(probe made) print");
  ::Window probe = 0;
  EXPECT_TRUE(ui_xvfb::until([&] { return (probe = xvfb_testing::findFrame(dpy, "Probe")) != 0; }, 20000))
      << readAll(errPath()) << readAll(logPath());
  if (probe) {
    const auto [at, size] = ui_xvfb::placement(dpy, probe);
    EXPECT_EQ(at, std::make_pair(100, 100)) << "the client area's corner";
    EXPECT_EQ(size, std::make_pair(200, 100));

    const fs::path expected = home / "probe.ppm";
    pid_t helper = start_spawn::spawn(std::string(KX_TEST_BIN_DIR) + "/KxWindProbeStore", {expected.string()},
                                      {{"DISPLAY", nullptr}, {"PLATFORM_BACKEND", "headless"},
                                       {"XDG_DATA_HOME", home.c_str()}},
                                      home, home / "helper.txt");
    ASSERT_EQ(start_spawn::waitExit(helper, 30000), 0) << readAll(home / "helper.txt");
    int w = 0, h = 0;
    std::vector<uint32_t> store = ui_xvfb::readPpm(expected, &w, &h);
    ASSERT_EQ(std::make_pair(w, h), std::make_pair(200, 100));
    EXPECT_TRUE(ui_xvfb::until([&] { return ui_xvfb::grab(dpy, probe, 200, 100) == store; }))
        << "the pixels differ from the headless store";
  }
  closeProgram(pid, "probe made");
}

// The window with the small caption draws its own frame on the X server too,
// takes the activation only while its caption is held, moves by its caption
// and closes on a double click there.
TEST_F(WindXvfb, TheSmallCaptionWindowOnTheServer) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  pid_t pid = startProgram(KX_PROGRAM_DIR, "/kxtool << /type /xtool /name (XT) /bbox [200 200 300 260] >> aWind def "
                                           "(xtool made) print");
  ::Window xt = 0;
  ASSERT_TRUE(ui_xvfb::until([&] { return (xt = xvfb_testing::findFrame(dpy, "XT")) != 0; }, 20000))
      << readAll(errPath()) << readAll(logPath());
  using Placement = std::pair<std::pair<int, int>, std::pair<int, int>>;
  EXPECT_EQ(ui_xvfb::placement(dpy, xt), (Placement{{199, 187}, {102, 74}}));

  platform::gdi::Surface golden;
  ASSERT_TRUE(platform::readPng(std::string(KX_SOURCE_DIR) + "/tests/golden/xtool_frame_inactive.png", golden));
  ASSERT_EQ(std::make_pair(golden.width, golden.height), std::make_pair(102, 74));
  std::vector<uint32_t> expected;
  for (int y = 0; y < 74; ++y)
    for (int x = 0; x < 102; ++x) expected.push_back(golden.row(y)[x] & 0xFFFFFF);
  EXPECT_TRUE(ui_xvfb::until([&] { return ui_xvfb::grab(dpy, xt, 102, 74) == expected; }))
      << "the pixels differ from the headless golden";

  // The caption's colour tells whether it is drawn active.
  const uint32_t inactive = expected[5 * 102 + 50];
  auto captionActive = [&] {
    const std::vector<uint32_t> px = ui_xvfb::grab(dpy, xt, 102, 74);
    return !px.empty() && px[5 * 102 + 50] != inactive;
  };
  auto xdotool = [&](const std::vector<std::string>& args) {
    pid_t t = start_spawn::spawn("/usr/bin/xdotool", args, {{"DISPLAY", display.c_str()}}, home,
                                 home / "xdotool.txt");
    EXPECT_EQ(start_spawn::waitExit(t, 10000), 0) << readAll(home / "xdotool.txt");
  };
  xdotool({"mousemove", "250", "230", "click", "1"});
  EXPECT_FALSE(ui_xvfb::until(captionActive, 1000)) << "a click into the client activates nothing";
  xdotool({"mousemove", "250", "192", "mousedown", "1"});
  EXPECT_TRUE(ui_xvfb::until(captionActive)) << "held on the caption it is active";
  xdotool({"mouseup", "1"});
  EXPECT_TRUE(ui_xvfb::until([&] { return !captionActive(); })) << "the release hands the activation back";

  xdotool({"sleep", "0.6", "mousemove", "250", "192", "mousedown", "1", "mousemove", "290", "222", "mouseup", "1"});
  EXPECT_TRUE(ui_xvfb::until([&] { return ui_xvfb::placement(dpy, xt) == Placement{{239, 217}, {102, 74}}; }))
      << "a caption drag moves it";

  xdotool({"sleep", "0.6", "mousemove", "290", "222", "click", "--repeat", "2", "--delay", "80", "1"});
  EXPECT_TRUE(ui_xvfb::until([&] { return xvfb_testing::findFrame(dpy, "XT") == 0; })) << "a double click closes it";
  closeProgram(pid, "xtool made");
}

// An attached object that records the messages its window is offered.
struct Recorder {
  ObjHeader h;
  std::vector<UINT> seen;
};
int32_t recorderMethod(void* rec, int32_t msg, intptr_t a, intptr_t, intptr_t) {
  if (msg == kObjmWinMessage) static_cast<Recorder*>(rec)->seen.push_back(static_cast<UINT>(a));
  return 0;
}

TEST_F(WindXvfb, AClickReachesADocumentWindowOnlyWhileNoDialogIsVisible) {
  startHere();
  if (HasFatalFailure()) return;
  Recorder recorder{{objClassDefD("wrecord", 0, recorderMethod), 255}, {}};

  ASSERT_EQ(feExecute("/kxdoc << /type /doc /name (Doc) >> aWind def"), 0);
  Wind* doc = windList();
  ASSERT_TRUE(doc && doc->hwnd);
  windAttach(doc, &recorder);
  using ui_xvfb::pump;
  using ui_xvfb::pumpFor;
  char title[256] = "";
  GetWindowTextA(appMainWnd(), title, sizeof title);
  ASSERT_TRUE(pumpFor(5000, [&] { return xvfb_testing::findFrame(dpy, title) != 0; })) << title;
  POINT at{60, 60};
  ClientToScreen(doc->hwnd, &at);
  auto pressed = [&] { return std::count(recorder.seen.begin(), recorder.seen.end(), WM_LBUTTONDOWN) > 0; };
  auto click = [&](int waitMs) {
    recorder.seen.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));  // never a double click
    XTestFakeMotionEvent(dpy, -1, at.x, at.y, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XFlush(dpy);
    return pumpFor(waitMs, pressed);
  };
  EXPECT_TRUE(click(5000)) << "the document window takes clicks";
  ASSERT_EQ(feExecute("/kxdlg << /type /dialog /name (Modal) /bbox [700 500 900 600] >> aWind def"), 0);
  pump();
  EXPECT_FALSE(click(1500)) << "a visible dialog keeps the click from the document window";
  ASSERT_EQ(feExecute("kxdlg /visible false put"), 0);
  EXPECT_TRUE(click(5000)) << "the hidden dialog lets it through again";

  windDetach(doc, &recorder);
  stopHere();
}

}  // namespace
