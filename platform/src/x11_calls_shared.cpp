// Xlib from the shared library, loaded at the first display.
#include <dlfcn.h>

#include <cstdio>

#include "platform/src/x11_calls.h"

namespace platform::x11 {

XlibCalls xlib;

bool xlibLoad() {
  // The initialiser runs once, even with several threads calling, so a failed load is not tried
  // again: later calls return the first result.
  static const bool loaded = [] {
    static constexpr const char* kLibrary = "libX11.so.6";
    void* lib = dlopen(kLibrary, RTLD_LAZY | RTLD_GLOBAL);
    if (!lib) {
      std::fprintf(stderr, "platform: cannot load %s (%s)\n", kLibrary, dlerror());
      return false;
    }
    bool all = true;
// A missing name clears the result but does not stop the loop, so one run reports all that are
// missing.
#define KX_XLIB_TAKE(name)                                                         \
  if (!(xlib.name = reinterpret_cast<decltype(xlib.name)>(dlsym(lib, #name)))) { \
    std::fprintf(stderr, "platform: %s has no %s\n", kLibrary, #name);            \
    all = false;                                                                 \
  }
    KX_XLIB_CALLS(KX_XLIB_TAKE)
#undef KX_XLIB_TAKE
    return all;
  }();
  return loaded;
}

}  // namespace platform::x11
