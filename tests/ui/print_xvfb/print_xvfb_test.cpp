// Printing on a real X server: the program's script asks to print, the
// print dialog shows, Return in it prints, the "Printing" dialog shows while
// the pages go out, and the file arrives. Screenshots of both dialogs are
// kept in tests/screenshots/ of the build folder.
#include <gtest/gtest.h>

#include <set>

#include "tests/ui/xvfb_helpers/ui_xvfb.h"

#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace {

namespace fs = std::filesystem;
using ui_xvfb::until;

// Writes the window's pixels as a PPM; the number of distinct colours in it
// (a window that shows its controls has several).
size_t screenshot(::Display* dpy, ::Window w, const fs::path& to) {
  auto [corner, size] = ui_xvfb::placement(dpy, w);
  std::vector<uint32_t> px = ui_xvfb::grab(dpy, w, size.first, size.second);
  std::ofstream out(to, std::ios::binary);
  out << "P6\n" << size.first << " " << size.second << "\n255\n";
  for (uint32_t p : px) {
    const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
    out.write(rgb, 3);
  }
  return std::set<uint32_t>(px.begin(), px.end()).size();
}

using PrintXvfb = ui_xvfb::Suite;

TEST_F(PrintXvfb, TheDialogsShowAndReturnPrints) {
  const fs::path shots = fs::path(KX_TEST_BIN_DIR) / "screenshots", out = home / "out";
  fs::create_directories(shots);
  fs::create_directories(out);
  ::setenv("PLATFORM_PRINT_DIR", out.c_str(), 1);
  pid_t pid = startProgram(KX_PROGRAM_DIR, "[/name (Screen plan) /minpage 1 /maxpage 8] aPrint pop (printed) print");
  ::unsetenv("PLATFORM_PRINT_DIR");

  ::Window dialog = 0;
  ASSERT_TRUE(until([&] { return (dialog = xvfb_testing::findFrame(dpy, "Print")) != 0; }, 30000))
      << ui_xvfb::readAll(errPath()) << ui_xvfb::readAll(logPath());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // drawn after it is mapped
  EXPECT_GT(screenshot(dpy, dialog, shots / "print_dialog.ppm"), 2u);

  auto [corner, size] = ui_xvfb::placement(dpy, dialog);
  XTestFakeMotionEvent(dpy, -1, corner.first + size.first / 2, corner.second + size.second / 2, CurrentTime);
  KeyCode ret = XKeysymToKeycode(dpy, XK_Return);
  XTestFakeKeyEvent(dpy, ret, True, CurrentTime);
  XTestFakeKeyEvent(dpy, ret, False, CurrentTime);
  XFlush(dpy);

  ::Window printing = 0;
  EXPECT_TRUE(until([&] { return (printing = xvfb_testing::findFrame(dpy, "Printing")) != 0; }, 30000));
  if (printing) EXPECT_GT(screenshot(dpy, printing, shots / "printing_dialog.ppm"), 1u);
  EXPECT_TRUE(until([&] { return ui_xvfb::readAll(logPath()).find("printed") != std::string::npos; }, 80000));
  EXPECT_TRUE(fs::exists(out / "Screen plan.pdf")) << "the pages were printed";
  EXPECT_TRUE(until([&] { return xvfb_testing::findFrame(dpy, "Printing") == 0; }, 5000))
      << "the Printing dialog goes when the job ends";
  closeProgram(pid, "printed");
}

}  // namespace
