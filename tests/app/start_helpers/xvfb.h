// A private Xvfb for the tests that run the real program on a display.
// Include after gtest: Xlib's macros would clash with its names.
#pragma once

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "../../required_tool.h"

extern char** environ;

namespace xvfb_testing {

// Starts Xvfb on a free display; 0 when it cannot, with the reason in *why.
inline pid_t startXvfb(std::string* display, std::string* why, const char* screen = "1280x800x24") {
  *why = "Xvfb (/usr/bin/Xvfb) is not installed";
  if (::access("/usr/bin/Xvfb", X_OK) != 0) return 0;
  *why = "Xvfb did not start";
  int fds[2];
  if (::pipe(fds) != 0) return 0;
  std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", nullptr};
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
  int ready = 0;
  while (rc == 0 && (ready = ::poll(&p, 1, 20000)) > 0) {
    char c;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (rc != 0) return 0;
  if (number.empty()) {
    ::kill(pid, SIGKILL);  // an Xvfb that failed has ended already and keeps its status
    int status = 0;
    ::waitpid(pid, &status, 0);
    *why = ready == 0 ? "Xvfb gave no display number within 20 s"
                      : "Xvfb " + required_tool::ended(status) + " before it gave its display number";
    return 0;
  }
  *display = ":" + number;
  return pid;
}

// The first viewable top-level window titled `title`.
inline Window findFrame(Display* dpy, const char* title) {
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

// The viewable override-redirect window without a title (a pop-up menu;
// the tool palette has one), or 0.
inline Window popupMenu(Display* dpy) {
  Window root = DefaultRootWindow(dpy), parent, *children = nullptr, found = 0;
  unsigned n = 0;
  if (!XQueryTree(dpy, root, &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a{};
    char* name = nullptr;
    const bool titled = XFetchName(dpy, children[i], &name) && name && *name;
    if (name) XFree(name);
    if (!titled && XGetWindowAttributes(dpy, children[i], &a) && a.override_redirect && a.map_state == IsViewable)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

// What the window manager sends when the user closes the window.
inline void sendCloseRequest(Display* dpy, Window frame) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = frame;
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, frame, False, NoEventMask, &e);
  XFlush(dpy);
}

// The program's wait status once it has ended within ten seconds, else -1.
inline int waitForExit(pid_t program) {
  int status = -1;
  for (int i = 0; i < 1000; ++i) {
    if (::waitpid(program, &status, WNOHANG) == program) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    status = -1;
  }
  return status;
}

}  // namespace xvfb_testing
