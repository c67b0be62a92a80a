/*
 * Runs openbox on a test's X display and reads what it publishes there. A start spawns it, then
 * polls the root window through `cardinals` until a work area appears, the sign that it is
 * managing the screen. `managed` uses the same reader to find a client window by title.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include "tests/kit/display.h"
#include "tests/kit/window_manager.h"

extern char** environ;

namespace kit {

bool WindowManager::start(::Display* dpy, const std::string& display) {
  why = "openbox (/usr/bin/openbox) is not installed";
  if (!dpy || ::access("/usr/bin/openbox", X_OK) != 0) return false;
  std::vector<std::string> env;
  // The inherited DISPLAY is dropped so that the one added below is the only entry.
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
  env.push_back("DISPLAY=" + display);
  // These pointers reach into the strings of `env`, which must not change before the spawn.
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const char* argv[] = {"openbox", "--sm-disable", nullptr};
  if (posix_spawn(&pid, "/usr/bin/openbox", nullptr, nullptr, const_cast<char**>(argv), envp.data()) != 0) {
    pid = 0;
    why = "openbox did not start";
    return false;
  }
  std::vector<long> area;
  // On a timeout `pid` stays set, so `stop` must still be called to end the process.
  if (!until([&] { return cardinals(dpy, DefaultRootWindow(dpy), "_NET_WORKAREA", &area, 4); }, 20000)) {
    why = "openbox published no work area within 20 s";
    return false;
  }
  why.clear();
  return true;
}

void WindowManager::stop() {
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    waitOrKill(pid, 5000);
  }
  pid = 0;
}

bool cardinals(::Display* dpy, ::Window w, const char* name, std::vector<long>* out, long count) {
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  const bool ok = XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, count, False, AnyPropertyType, &type,
                                     &format, &n, &after, &data) == Success &&
                  data && format == 32;
  out->clear();
  // Xlib hands back format 32 items as longs, even where a long has 64 bits.
  for (unsigned long i = 0; ok && i < n; ++i) out->push_back(reinterpret_cast<long*>(data)[i]);
  if (data) XFree(data);
  return ok && !out->empty();
}

::Window managed(::Display* dpy, const std::string& titlePrefix) {
  std::vector<long> list;
  if (!cardinals(dpy, DefaultRootWindow(dpy), "_NET_CLIENT_LIST", &list, 1024)) return 0;
  for (long w : list) {
    char* name = nullptr;
    const bool match =
        XFetchName(dpy, static_cast<::Window>(w), &name) && name && std::string(name).rfind(titlePrefix, 0) == 0;
    // Freed before the return, so a match does not leak its name.
    if (name) XFree(name);
    if (match) return static_cast<::Window>(w);
  }
  return 0;
}

}  // namespace kit
