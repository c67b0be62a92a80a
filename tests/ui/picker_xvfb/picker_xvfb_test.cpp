// The open and save dialogs on a real X server: the file-dialog program
// shows the system's file chooser, xdotool drives it as a user would, and
// the path (or none) reaches the script. Every step waits for the window
// it is aimed at.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <functional>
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

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#undef Bool  // Xlib's macro hides the interpreter's type name

namespace {

using namespace kit;

std::string role(::Display* d, ::Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, w, XInternAtom(d, "WM_WINDOW_ROLE", False), 0, 64, False, XA_STRING, &type, &format,
                         &count, &after, &data) == Success &&
      data) {
    out.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return out;
}

long windowPid(::Display* d, ::Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long pid = 0;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    if (count == 1) pid = *reinterpret_cast<const long*>(data);
    XFree(data);
  }
  return pid;
}

// After a failed step: the file-dialog programs still showing a window are
// ended, so that the script waiting on them ends too.
void endPickers(::Display* d) {
  ::Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) return;
  for (unsigned i = 0; i < n; ++i) {
    long pid = windowPid(d, kids[i]);
    std::error_code ec;
    if (pid > 0 && fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).filename() == kPickerProgram)
      ::kill(static_cast<pid_t>(pid), SIGTERM);
  }
  if (kids) XFree(kids);
}

class PickerXvfb : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped()) return;
    KX_NEEDS_XDOTOOL();
    fs::create_directories(home / "pgm");
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    // This process stays headless; the file-dialog program alone goes on the display.
    ::setenv("PLATFORM_BACKEND", "headless", 1);
    ::unsetenv("DISPLAY");
    onDisplay(display);
    aSetPgmPath((home / "pgm").string().append("/").c_str());
    ASSERT_EQ(feInitFresh(), 0);
    uiSysInit();
    uiBuiltinsInit();
    ready = true;
  }
  void TearDown() override {
    keepShots();
    if (ready) feClose();
    DisplayTest::TearDown();
  }
  // The file-dialog program on that display, its settings and caches in
  // the test's home.
  void onDisplay(const std::string& where) {
    fs::path wrapper = home / "pgm" / kPickerProgram;
    std::ofstream(wrapper) << "#!/bin/sh\nexport PLATFORM_BACKEND=x11 DISPLAY=" << where << " HOME=" << home
                           << " XDG_RUNTIME_DIR=" << (home / "run") << " XDG_CONFIG_HOME=" << (home / "config")
                           << " XDG_DATA_HOME=" << (home / "data") << " XDG_CACHE_HOME=" << (home / "cache")
                           << "\nunset DBUS_SESSION_BUS_ADDRESS\nexec " << KX_PROGRAM_DIR << "/" << kPickerProgram
                           << " \"$@\"\n";
    fs::permissions(wrapper, fs::perms::owner_all, fs::perm_options::replace);
    // A blinking text cursor would hold up every wait for the chooser to
    // look settled.
    fs::create_directories(home / "config" / "gtk-3.0");
    std::ofstream(home / "config" / "gtk-3.0" / "settings.ini")
        << "[Settings]\ngtk-cursor-blink=false\ngtk-enable-animations=false\n";
  }

  // Runs the script while `user` acts on the dialogs; what it left on the
  // stack, bottom first (strings and booleans).
  std::vector<std::string> run(const std::string& script, const std::function<void()>& user) {
    std::thread hand([&] {
      user();
      if (HasFailure()) endPickers(dpy);
    });
    int rc = feExecute(script.c_str());
    hand.join();
    EXPECT_EQ(rc, 0) << script;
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
    return stack;
  }

  // The window so titled, up, painted and given the keyboard; its picture
  // kept as the step's. 0 (with a failure naming the windows) when it does
  // not come.
  ::Window focus(::Display* d, const std::string& title, const std::string& step) {
    ::Window w = awaitWindow(d, title, 60000);
    if (!w) {
      ADD_FAILURE() << step << ": no window \"" << title << "\"; " << windowList(d);
      return 0;
    }
    xdotool({"windowfocus", "--sync", std::to_string(w)});
    shots.push_back({step, grab(d, w), placement(d, w).second});
    return w;
  }
  // The steps' pictures beside the log when the test fails.
  void keepShots() {
    if (!HasFailure()) return;
    for (const Shot& shot : shots)
      if (!shot.pixels.empty()) keep("picker_" + shot.step + ".ppm", shot.pixels, shot.size.x, shot.size.y);
  }
  // Waits until no window so titled is up.
  bool gone(::Display* d, const std::string& title) {
    return until([&] { return findWindow(d, title) == 0; }, 30000);
  }
  // The text in the chooser's name or location field replaced by `text`,
  // then Return once the chooser has taken it in.
  void enter(::Window w, const std::string& text) {
    keys("ctrl+a");
    type(text);
    settled(dpy, w);
    keys("Return");
  }

  struct Shot {
    std::string step;
    std::vector<uint32_t> pixels;  // the window as the step found it
    Pixel size;
  };
  std::vector<Shot> shots;
  bool ready = false;
};

TEST_F(PickerXvfb, OpenTakesASubfolderAndDocumentTypedInTheLocationField) {
  fs::create_directories(home / "docs" / "sub");
  std::ofstream(home / "docs" / "sub" / "doc.kx6") << "x";
  std::string chooserRole;
  auto stack = run("[(Drawings) (*.kx6) 1] [/pathSetMode (" + (home / "docs").string() + ")] aGetFilePicker", [&] {
    ::Window w = focus(dpy, "Open", "open");
    if (!w) return;
    chooserRole = role(dpy, w);
    keys("ctrl+l");
    // Relative to the folder shown: only the folder asked gives the document.
    enter(w, "sub/doc.kx6");
  });
  EXPECT_EQ(chooserRole, "GtkFileChooserDialog");
  ASSERT_EQ(stack.size(), 3u);  // the path, the first filter's value, true
  EXPECT_EQ(stack[0], (home / "docs" / "sub" / "doc.kx6").string());
  EXPECT_EQ(stack[2], "true");
}

TEST_F(PickerXvfb, SaveIntoANewFolderThenAsksBeforeReplacing) {
  fs::create_directories(home / "new");
  const std::string part = (home / "new" / "part").string();
  const std::string script =
      "[(Drawings) (*.kx6) 1] [/file (old) /pathSetMode (" + home.string() + ")] aPutFilePicker";
  auto first = run(script, [&] {
    if (::Window w = focus(dpy, "Save As", "save")) enter(w, part);
  });
  EXPECT_EQ(first, (std::vector<std::string>{part + ".kx6", "true"}));
  std::ofstream(part + ".kx6") << "kept";

  bool stayed = false;
  auto second = run(script, [&] {
    ::Window w = focus(dpy, "Save As", "save_again");
    if (!w) return;
    enter(w, part);  // the default extension makes it the file saved before
    if (!focus(dpy, "Confirm Replace", "replace_question")) return;
    keys("Escape");  // no
    stayed = gone(dpy, "Confirm Replace") && findWindow(dpy, "Save As") == w;
    if (focus(dpy, "Save As", "save_after_no")) keys("Escape");
  });
  EXPECT_TRUE(stayed) << "the chooser did not stay after the answer no";
  EXPECT_EQ(second, (std::vector<std::string>{"false"}));
  EXPECT_EQ(readAll(part + ".kx6"), "kept");
}

TEST_F(PickerXvfb, CancelAndAVanishingServerGiveNoPath) {
  auto cancelled = run("[(Drawings) (*.kx6) 1] [/pathSetMode (" + home.string() + ")] aGetFilePicker", [&] {
    if (focus(dpy, "Open", "cancel")) keys("Escape");
  });
  EXPECT_EQ(cancelled, (std::vector<std::string>{"false"}));

  // A server of its own, ended under the open dialog.
  Server lost;
  ASSERT_TRUE(lost.start("800x600x24")) << lost.why;
  onDisplay(lost.display);
  auto vanished = run("[(Drawings) (*.kx6) 1] [/pathSetMode (" + home.string() + ")] aGetFilePicker", [&] {
    if (awaitWindow(lost.dpy, "Open", 60000) == 0) ADD_FAILURE() << "no dialog on the second server";
    lost.stop();
  });
  EXPECT_EQ(vanished, (std::vector<std::string>{"false"}));
}

// The program from its image on the server, its file dialogs the system's
// chooser: a new document saved into a fresh folder, Save As again with the
// same name declined at the question, a cancelled Open, and an Open of the
// document typed through the location field relative to the folder asked.
TEST_F(PickerXvfb, TheProgramSavesAndOpensThroughTheChooser) {
  const Session s = makeSession("program", kWideIni);
  fs::create_directories(s.dir / "drawings" / "new");
  const fs::path part = s.dir / "drawings" / "new" / "part.kx6";
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);  // the settings onDisplay wrote
  const pid_t pid = startOnServer(s);
  ASSERT_NE(awaitStart(s), 0u);
  keys("ctrl+n");
  ASSERT_TRUE(until([&] { return findWindow(dpy, kFrameNew) != 0; }, 30000)) << s.logs() << windowList(dpy);
  auto titled = [&](const std::string& name) {
    return until([&] {
      ::Window f = findPrefixed(dpy, std::string(kFrame) + " - [");
      return f && findWindow(dpy, kFrameNew) == 0 && windowList(dpy).find(name) != std::string::npos;
    }, 30000);
  };

  keys("ctrl+s");
  if (::Window w = focus(dpy, "Save As", "program_save")) {
    ::Window over = 0;
    EXPECT_TRUE(XGetTransientForHint(dpy, w, &over) && over == findWindow(dpy, kFrameNew))
        << "the chooser is not kept above the frame";
    enter(w, (s.dir / "drawings" / "new" / "part").string());
  }
  ASSERT_TRUE(until([&] { return fs::exists(part); }, 30000)) << s.logs() << windowList(dpy);
  EXPECT_TRUE(titled("part.kx6")) << windowList(dpy);
  const std::string saved = readAll(part);

  keys("ctrl+shift+s");
  if (::Window w = focus(dpy, "Save As", "program_save_again")) {
    enter(w, part.string());
    if (focus(dpy, "Confirm Replace", "program_replace_question")) {
      keys("Escape");
      EXPECT_TRUE(gone(dpy, "Confirm Replace"));
      EXPECT_EQ(findWindow(dpy, "Save As"), w) << "the chooser stays after the answer no";
      if (focus(dpy, "Save As", "program_after_no")) keys("Escape");
    }
  }
  EXPECT_TRUE(gone(dpy, "Save As"));
  EXPECT_EQ(readAll(part), saved);

  keys("ctrl+w");
  ASSERT_TRUE(until([&] { return findWindow(dpy, kFrame) != 0; }, 30000)) << windowList(dpy);
  keys("ctrl+o");
  if (focus(dpy, "Open", "program_cancel")) keys("Escape");
  EXPECT_TRUE(gone(dpy, "Open"));
  EXPECT_NE(findWindow(dpy, kFrame), 0u) << "a cancelled Open opens nothing; " << windowList(dpy);

  keys("ctrl+o");
  if (::Window w = focus(dpy, "Open", "program_open")) {
    keys("ctrl+l");
    enter(w, "drawings/new/part.kx6");  // relative to the folder the program asked
  }
  EXPECT_TRUE(titled("part.kx6")) << s.logs() << windowList(dpy);
  expectQuits(pid, s);
}

}  // namespace
