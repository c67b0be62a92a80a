/*
 * Picks the display once per process, on the first request, and returns that same choice from then
 * on. An X11 display that does not connect falls back to headless.
 */
#include "platform/src/backend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/src/x11_backend.h"

namespace platform::backend {

const Backend& current() {
  static const Backend* chosen = [] {
    const char* want = std::getenv("PLATFORM_BACKEND");
    const char* display = std::getenv("DISPLAY");
    // An unknown name still counts as asked, so it leads to headless even when DISPLAY is set.
    bool askedX11 = want && std::strcmp(want, "x11") == 0;
    bool asked = want && *want;
    if (asked && !askedX11 && std::strcmp(want, "headless") != 0)
      std::fprintf(stderr, "platform: backend \"%s\" is not known, running headless\n", want);
    // X11 when asked, or by default when a display is named and connects.
    if (askedX11 || (!asked && display && *display))
      if (const Backend* x = x11::connect()) return x;
    return &headless();
  }();
  return *chosen;
}

bool onX11() {
  // Called for its effect: the connection must have been tried before active() can answer.
  current();
  return x11::active();
}

}  // namespace platform::backend
