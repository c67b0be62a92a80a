// Window records on a real X server: the program, started from its text
// sources, makes a dialog window whose client area stands where the script
// asked and shows exactly what the headless store holds; a real click
// reaches a document window only while no dialog window is visible; the
// small-caption tool window draws its own frame and behaves under xdotool.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/pmw.h"
#include "app/uistart.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "platform/src/png.h"
#include "platform/src/x11_backend.h"
#include "platform/win/user.h"
#include "tests/app/start_helpers/program_log.h"
#include "tests/app/start_helpers/spawn.h"
#include "tests/app/start_helpers/xvfb.h"
#include "tests/required_tool.h"
#include "ui/uifont.h"
#include "ui/wind.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

bool until(const std::function<bool()>& done, int ms = 5000) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (done()) return true;
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The rows of a binary PPM as 0x00RRGGBB, with its size.
std::vector<uint32_t> readPpm(const fs::path& p, int* width, int* height) {
  std::ifstream in(p, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> *width >> *height >> max;
  in.get();
  std::vector<uint32_t> pixels;
  if (magic != "P6" || max != 255) return pixels;
  for (int i = 0; i < *width * *height; ++i) {
    unsigned char rgb[3];
    if (!in.read(reinterpret_cast<char*>(rgb), 3)) return {};
    pixels.push_back(static_cast<uint32_t>(rgb[0]) << 16 | rgb[1] << 8 | rgb[2]);
  }
  return pixels;
}

class WindXvfb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = xvfb_testing::startXvfb(&display, &why);
    if (server <= 0) return;
    dpy = XOpenDisplay(display.c_str());
    XSetErrorHandler([](::Display*, XErrorEvent* e) { return e->error_code == BadWindow ? 0 : 1; });
  }
  static void TearDownTestSuite() {
    if (dpy) XCloseDisplay(dpy);
    dpy = nullptr;
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
  }
  void SetUp() override {
    if (!dpy) KX_TOOL_MISSING(why.empty() ? std::string("Xvfb did not take connections") : why);
    home = fs::temp_directory_path() / ("kxwindx_" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
  }
  void TearDown() override { fs::remove_all(home); }

  // The program from its text sources, with a "start" that runs `start`.
  pid_t startProgram(const std::string& start) {
    const fs::path scripts = home / "scripts", program(KX_PROGRAM_DIR);
    fs::create_directories(scripts / "Languages");  // the script writes an image there
    fs::copy_file(program / "lang.fe", scripts / "lang.fe");
    start_spawn::writeFile(scripts / "draft.fe", readAll(program / "draft.fe") + "\n/start { " + start + " } def\n");
    start_spawn::writeFile(home / "Kestrune" / "verinfo.dat", "8.4.3");  // keeps the INI below
    start_spawn::writeFile(home / "Kestrune" / "Kestrune.ini", "[Defaults]\nFEPath=" + scripts.string() + "/\n");
    return start_spawn::spawn(program / "Kestrune", {"-f"},
                              {{"DISPLAY", display.c_str()}, {"PLATFORM_BACKEND", "x11"},
                               {"XDG_DATA_HOME", home.c_str()}},
                              home, home / "err.txt");
  }
  // Closes the frame as the user would; the program ends cleanly having
  // printed `made`.
  void endProgram(pid_t pid, const char* made) {
    const fs::path err = home / "err.txt", log = home / "fe.log";
    ::Window frame = xvfb_testing::findFrame(dpy, "Kestrune v8 SP1");
    EXPECT_NE(frame, 0u);
    if (frame) xvfb_testing::sendCloseRequest(dpy, frame);
    int status = frame ? xvfb_testing::waitForExit(pid) : -1;
    if (status == -1) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readAll(err);
    EXPECT_NE(readAll(log).find(made), std::string::npos) << readAll(log);
    EXPECT_EQ(readAll(log).find("Error: "), std::string::npos) << readAll(log);
    program_log::expectNoBadHandles(readAll(err) + readAll(log));
  }

  static inline pid_t server = 0;
  static inline ::Display* dpy = nullptr;
  static inline std::string display, why;
  fs::path home;
};

TEST_F(WindXvfb, TheProgramsDialogStandsWhereTheScriptSaysAndShowsTheHeadlessStore) {
  const fs::path program(KX_PROGRAM_DIR), err = home / "err.txt", log = home / "fe.log";
  pid_t pid = startProgram("/kxprobe << /type /dialog /name (Probe) /bbox [100 100 300 200] >> aWind def "
                           "(probe made) print");

  ::Window probe = 0;
  EXPECT_TRUE(until([&] { return (probe = xvfb_testing::findFrame(dpy, "Probe")) != 0; }, 20000))
      << readAll(err) << readAll(log);
  if (probe) {
    int x = -1, y = -1;
    ::Window child;
    XTranslateCoordinates(dpy, probe, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    XWindowAttributes a{};
    XGetWindowAttributes(dpy, probe, &a);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(100, 100)) << "the client area's corner";
    EXPECT_EQ(std::make_pair(a.width, a.height), std::make_pair(200, 100));

    const fs::path expected = home / "probe.ppm";
    pid_t helper = start_spawn::spawn(std::string(KX_TEST_BIN_DIR) + "/KxWindProbeStore", {expected.string()},
                                      {{"DISPLAY", nullptr}, {"PLATFORM_BACKEND", "headless"},
                                       {"XDG_DATA_HOME", home.c_str()}},
                                      home, home / "helper.txt");
    ASSERT_EQ(start_spawn::waitExit(helper, 30000), 0) << readAll(home / "helper.txt");
    int w = 0, h = 0;
    std::vector<uint32_t> store = readPpm(expected, &w, &h);
    ASSERT_EQ(std::make_pair(w, h), std::make_pair(200, 100));
    int differing = -1;
    auto same = [&] {
      XImage* img = XGetImage(dpy, probe, 0, 0, 200, 100, AllPlanes, ZPixmap);
      if (!img) return false;
      differing = 0;
      for (int py = 0; py < 100; ++py)
        for (int px = 0; px < 200; ++px)
          differing += (XGetPixel(img, px, py) & 0xFFFFFF) != store[static_cast<size_t>(py * 200 + px)];
      XDestroyImage(img);
      return differing == 0;
    };
    EXPECT_TRUE(until(same)) << differing << " pixels differ from the headless store";
  }

  endProgram(pid, "probe made");
}

// The window with the small caption draws its own frame on the X server too,
// takes the activation only while its caption is held, moves by its caption
// and closes on a double click there.
TEST_F(WindXvfb, TheSmallCaptionWindowOnTheServer) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  pid_t pid = startProgram("/kxtool << /type /xtool /name (XT) /bbox [200 200 300 260] >> aWind def "
                           "(xtool made) print");
  ::Window xt = 0;
  ASSERT_TRUE(until([&] { return (xt = xvfb_testing::findFrame(dpy, "XT")) != 0; }, 20000))
      << readAll(home / "err.txt") << readAll(home / "fe.log");
  auto geometry = [&] {
    int x = -1, y = -1;
    ::Window child;
    XTranslateCoordinates(dpy, xt, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    XWindowAttributes a{};
    XGetWindowAttributes(dpy, xt, &a);
    return std::vector<int>{x, y, a.width, a.height};
  };
  EXPECT_EQ(geometry(), (std::vector<int>{199, 187, 102, 74}));

  platform::gdi::Surface golden;
  ASSERT_TRUE(platform::readPng(std::string(KX_SOURCE_DIR) + "/tests/golden/xtool_frame_inactive.png", golden));
  ASSERT_EQ(std::make_pair(golden.width, golden.height), std::make_pair(102, 74));
  auto differing = [&] {
    XImage* img = XGetImage(dpy, xt, 0, 0, 102, 74, AllPlanes, ZPixmap);
    if (!img) return -1;
    int n = 0;
    for (int py = 0; py < 74; ++py)
      for (int px = 0; px < 102; ++px) n += (XGetPixel(img, px, py) & 0xFFFFFF) != (golden.row(py)[px] & 0xFFFFFF);
    XDestroyImage(img);
    return n;
  };
  EXPECT_TRUE(until([&] { return differing() == 0; })) << differing() << " pixels differ from the headless golden";

  // The caption's colour tells whether it is drawn active.
  const uint32_t inactive = golden.row(5)[50] & 0xFFFFFF;
  auto caption = [&] {
    XImage* img = XGetImage(dpy, xt, 50, 5, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0ul;
    unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
    XDestroyImage(img);
    return p;
  };
  auto xdotool = [&](const std::vector<std::string>& args) {
    pid_t t = start_spawn::spawn("/usr/bin/xdotool", args, {{"DISPLAY", display.c_str()}}, home,
                                 home / "xdotool.txt");
    EXPECT_EQ(start_spawn::waitExit(t, 10000), 0) << readAll(home / "xdotool.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  };
  xdotool({"mousemove", "250", "230", "click", "1"});
  EXPECT_FALSE(until([&] { return caption() != inactive; }, 1000)) << "a click into the client activates nothing";
  xdotool({"mousemove", "250", "192", "mousedown", "1"});
  EXPECT_TRUE(until([&] { return caption() != inactive; })) << "held on the caption it is active";
  xdotool({"mouseup", "1"});
  EXPECT_TRUE(until([&] { return caption() == inactive; })) << "the release hands the activation back";

  xdotool({"sleep", "0.6", "mousemove", "250", "192", "mousedown", "1", "mousemove", "290", "222", "mouseup", "1"});
  EXPECT_TRUE(until([&] { return geometry() == std::vector<int>{239, 217, 102, 74}; }))
      << "a caption drag moves it; now " << ::testing::PrintToString(geometry());

  xdotool({"sleep", "0.6", "mousemove", "290", "222", "click", "--repeat", "2", "--delay", "80", "1"});
  EXPECT_TRUE(until([&] { return xvfb_testing::findFrame(dpy, "XT") == 0; })) << "a double click closes it";
  endProgram(pid, "xtool made");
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
  ::setenv("DISPLAY", display.c_str(), 1);
  ::setenv("PLATFORM_BACKEND", "x11", 1);
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  MSG m;
  PeekMessageA(&m, HWND{}, 0, 0, PM_NOREMOVE);
  ASSERT_TRUE(platform::x11::active());
  ASSERT_TRUE(appInit(HINSTANCE{}, SW_SHOW));
  uiConnectFrame();
  ASSERT_EQ(feInitFresh(), 0);
  uiInit();
  Recorder recorder{{objClassDefD("wrecord", 0, recorderMethod), 255}, {}};

  ASSERT_EQ(feExecute("/kxdoc << /type /doc /name (Doc) >> aWind def"), 0);
  Wind* doc = windList();
  ASSERT_TRUE(doc && doc->hwnd);
  windAttach(doc, &recorder);
  auto pump = [] {
    MSG msg;
    while (PeekMessageA(&msg, HWND{}, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  };
  auto pumpFor = [&](int ms, const std::function<bool()>& done) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    do {
      pump();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (Clock::now() < end);
    return false;
  };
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
  uiExit();
  feClose();
  appClose(nullptr);
  windFrameSeamsReset();
  uiColorSeamsReset();
}

}  // namespace
