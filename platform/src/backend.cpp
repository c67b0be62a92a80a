#include "platform/src/backend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::backend {

const Backend& current() {
  static const Backend* chosen = [] {
    const char* want = std::getenv("PLATFORM_BACKEND");
    // Only the headless display exists so far: an X11 request, or a DISPLAY
    // without a request, still runs headless.
    if (want && *want && std::strcmp(want, "headless") != 0)
      std::fprintf(stderr, "platform: backend \"%s\" is not available, running headless\n", want);
    return &headless();
  }();
  return *chosen;
}

}  // namespace platform::backend
