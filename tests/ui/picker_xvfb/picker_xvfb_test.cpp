// The save dialog on a real X server: the file-dialog program shows its
// name field, xdotool types a name into it, and the path reaches the script
// with the default extension added.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/sysops.h"
#include "base/sysbase.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "tests/kit/display.h"
#include "ui/filepicker.h"

#undef Bool  // Xlib's macro hides the interpreter's type name

namespace {

using namespace kit;

// How many of the pixels differ from the first.
int varied(const std::vector<uint32_t>& px) {
  int n = 0;
  for (uint32_t p : px) n += !px.empty() && p != px[0];
  return n;
}

using PickerXvfb = DisplayTest;

TEST_F(PickerXvfb, ATypedNameReachesTheScript) {
  KX_NEEDS_XDOTOOL();
  fs::create_directories(home / "pgm");
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
  ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
  // This process stays headless; the file-dialog program alone goes on the display.
  ::setenv("PLATFORM_BACKEND", "headless", 1);
  ::unsetenv("DISPLAY");
  fs::path wrapper = home / "pgm" / kPickerProgram;
  std::ofstream(wrapper) << "#!/bin/sh\nPLATFORM_BACKEND=x11 DISPLAY=" << display << " exec " KX_PROGRAM_DIR "/"
                         << kPickerProgram << " \"$@\"\n";
  fs::permissions(wrapper, fs::perms::owner_all, fs::perm_options::replace);
  aSetPgmPath((home / "pgm").string().append("/").c_str());
  ASSERT_EQ(feInitFresh(), 0);
  uiSysInit();
  uiBuiltinsInit();

  int shown = -1;
  bool found = false;
  fs::path shot;
  const std::string typed = (home / "typed").string();
  // The user, while this process runs the dialog: each step waits for what
  // it is aimed at to show.
  std::thread user([&] {
    ::Window dialog = 0;
    found = until([&] { return (dialog = findWindow(dpy, "Save As")) != 0; }, 10000);
    if (!found) return;
    until([&] { return (shown = varied(grab(dpy, dialog))) > 100; });  // painted
    const auto [at, size] = placement(dpy, dialog);
    shot = keep("picker_xvfb.ppm", grab(dpy, dialog), size.x, size.y);
    click({at.x + 300, at.y + 20});
    std::vector<std::string> erase = {"key", "--delay", "5", "End"};
    for (int i = 0; i < 80; ++i) erase.push_back("BackSpace");
    xdotool(erase);
    type(typed);
    keys("Return");
  });
  int rc = feExecute(("[(Drawings) (*.kx6) 1] [/file (old) /pathSetMode (" + home.string() + ")] aPutFilePicker").c_str());
  user.join();
  ASSERT_TRUE(found) << "no save dialog appeared; " << windowList(dpy);
  EXPECT_EQ(rc, 0);
  EXPECT_GT(shown, 100) << "the dialog shows nothing: " << shot;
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
}

}  // namespace
