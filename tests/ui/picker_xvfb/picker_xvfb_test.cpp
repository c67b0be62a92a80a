// The save dialog on a real X server: the file-dialog program shows its
// name field, xdotool types a name into it, and the path reaches the script
// with the default extension added.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/sysops.h"
#include "base/sysbase.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "tests/app/start_helpers/xvfb.h"
#include "tests/required_tool.h"
#include "ui/filepicker.h"

#include <X11/Xutil.h>
#undef Bool  // Xlib's macro hides the interpreter's type name

namespace {

namespace fs = std::filesystem;

// The window's pixels as a binary PPM; how many differ from the first.
bool screenshot(Display* dpy, Window w, const fs::path& to, int* varied) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, w, &a)) return false;
  XImage* image = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                            ZPixmap);
  if (!image) return false;
  std::ofstream out(to, std::ios::binary);
  out << "P6\n" << a.width << " " << a.height << "\n255\n";
  unsigned long first = XGetPixel(image, 0, 0);
  *varied = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      unsigned long p = XGetPixel(image, x, y);
      char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
      if (p != first) ++*varied;
      out.write(rgb, 3);
    }
  XDestroyImage(image);
  return true;
}

TEST(PickerXvfb, ATypedNameReachesTheScript) {
  std::string display, why;
  pid_t server = xvfb_testing::startXvfb(&display, &why);
  if (server <= 0) KX_TOOL_MISSING(why);
  if (::access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("/usr/bin/xdotool is not installed");
  Display* dpy = XOpenDisplay(display.c_str());
  ASSERT_NE(dpy, nullptr);

  fs::path root = fs::temp_directory_path() / ("kxpx" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "pgm");
  fs::create_directories(root / "run");
  fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
  ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  // This process stays headless; the file-dialog program alone goes on the display.
  fs::path wrapper = root / "pgm" / kPickerProgram;
  std::ofstream(wrapper) << "#!/bin/sh\nPLATFORM_BACKEND=x11 DISPLAY=" << display << " exec " KX_PROGRAM_DIR "/"
                         << kPickerProgram << " \"$@\"\n";
  fs::permissions(wrapper, fs::perms::owner_all, fs::perm_options::replace);
  aSetPgmPath((root / "pgm").string().append("/").c_str());
  ASSERT_EQ(feInitFresh(), 0);
  uiSysInit();
  uiBuiltinsInit();

  fs::path shot = fs::path(KX_TEST_BIN_DIR) / "picker_xvfb.ppm";
  int varied = -1;
  bool found = false;
  std::string typed = (root / "typed").string();
  std::thread user([&] {
    Window dialog = 0;
    for (int i = 0; i < 500 && !dialog; ++i) {
      dialog = xvfb_testing::findFrame(dpy, "Save As");
      if (!dialog) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    found = dialog != 0;
    if (!found) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // painted
    screenshot(dpy, dialog, shot, &varied);
    std::string id = std::to_string(dialog);
    std::string env = "DISPLAY=" + display + " ";
    std::system((env + "xdotool mousemove --window " + id + " 300 20 click 1").c_str());
    std::string erase = "xdotool key --delay 5 End";
    for (int i = 0; i < 80; ++i) erase += " BackSpace";
    std::system((env + erase).c_str());
    std::system((env + "xdotool type --delay 20 '" + typed + "'").c_str());
    std::system((env + "xdotool key Return").c_str());
  });
  int rc = feExecute(("[(Drawings) (*.kx6) 1] [/file (old) /pathSetMode (" + root.string() + ")] aPutFilePicker").c_str());
  user.join();
  ASSERT_TRUE(found) << "no save dialog appeared";
  EXPECT_EQ(rc, 0);
  EXPECT_GT(varied, 100) << "the dialog shows nothing: " << shot;
  std::vector<std::string> stack;
  while (feStackDepth(feOperandStack) > 0) {
    FeObj v;
    fePop(feOperandStack, &v);
    std::string text = feIs(&v, FeType::Bool) ? (v.i ? "true" : "false") : "?";
    if (feIs(&v, FeType::String)) {
      const char* t;
      int32_t n;
      feValString(&v, &t, &n);
      text.assign(t, static_cast<size_t>(n));
    }
    stack.insert(stack.begin(), text);
    feFree(&v);
  }
  EXPECT_EQ(stack, (std::vector<std::string>{typed + ".kx6", "true"}));
  feClose();
  XCloseDisplay(dpy);
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  fs::remove_all(root);
}

}  // namespace
