// The real program under a private Xvfb: it starts from an image, shows its
// frame and ends with code 0 when the window manager asks its window to close.
#include <gtest/gtest.h>
// After gtest: Xlib's macros would clash with its names.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "../start_helpers/spawn.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

pid_t startXvfb(std::string* display) {
  int fds[2];
  if (::pipe(fds) != 0) return 0;
  std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, "/usr/bin/Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (rc == 0 && ::poll(&p, 1, 10000) > 0) {
    char c;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (rc != 0) return 0;
  *display = ":" + number;
  return number.empty() ? 0 : pid;
}

// The first viewable top-level window titled `title`.
Window findFrame(Display* dpy, const char* title) {
  Window root = DefaultRootWindow(dpy), parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (!XQueryTree(dpy, root, &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes a;
    if (XFetchName(dpy, children[i], &name) && name && std::string(name) == title &&
        XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable)
      found = children[i];
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return found;
}

TEST(ProgramOnXvfb, ShowsItsFrameAndQuitsOnTheCloseRequest) {
  if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
  std::string display;
  pid_t server = startXvfb(&display);
  ASSERT_GT(server, 0);
  Display* dpy = XOpenDisplay(display.c_str());
  ASSERT_NE(dpy, nullptr);

  fs::path home = fs::temp_directory_path() / ("kxxvfb_" + std::to_string(::getpid()));
  fs::create_directories(home);
  ASSERT_TRUE(start_spawn::makeUserImage(home));
  std::string log = (home / "out.txt").string();
  pid_t program = ::fork();
  if (program == 0) {
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("PLATFORM_BACKEND", "x11", 1);
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 2);
    std::string path = std::string(KX_PROGRAM_DIR) + "/Kestrune";
    ::execl(path.c_str(), "Kestrune", static_cast<char*>(nullptr));
    ::_exit(127);
  }

  Window frame = 0;
  for (int i = 0; i < 500 && !frame; ++i) {
    frame = findFrame(dpy, "Kestrune v8 SP1");
    if (!frame) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(frame, 0u) << "no frame window appeared";

  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = frame;
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, frame, False, NoEventMask, &e);
  XFlush(dpy);

  int status = -1;
  for (int i = 0; i < 1000; ++i) {
    if (::waitpid(program, &status, WNOHANG) == program) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    status = -1;
  }
  if (status == -1) {
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
  }
  std::ifstream in(log);
  std::string output((std::istreambuf_iterator<char>(in)), {});
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_EQ(output.find("no MDI client"), std::string::npos) << output;
  EXPECT_NE(output.find("WinMain: Calling Close routines..."), std::string::npos) << output;
  EXPECT_EQ(output.find("Feb "), std::string::npos) << output;  // the image was read

  XCloseDisplay(dpy);
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  fs::remove_all(home);
}

}  // namespace
