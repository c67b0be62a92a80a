/*
 * Opens a driver library with dlopen and fills a record of function pointers from it, so that
 * OpenGL, EGL and GLX are looked up at run time. Each accessor passes its library and a name list
 * to one shared loader, which keeps its result in statics, one set per record type. Callers get
 * either a complete record or null.
 */
#include "platform/src/wgl_calls.h"

#include <dlfcn.h>

#include <cstdio>

namespace platform::wgl {
namespace {

// Every entry named, in the record's order: the record is filled in place.
template <class Calls, size_t N>
const Calls* load(const char* library, const char* const (&names)[N]) {
  static_assert(sizeof(Calls) == N * sizeof(void*), "one name per entry point");
  static Calls calls;
  // The lambda runs once per record type, so a failure is remembered too: later calls return null
  // without trying or printing again.
  static const Calls* loaded = [&]() -> const Calls* {
    void* lib = dlopen(library, RTLD_LAZY | RTLD_GLOBAL);
    if (!lib) {
      std::fprintf(stderr, "platform: cannot load %s (%s), no OpenGL\n", library, dlerror());
      return nullptr;
    }
    // The record is written as a plain array of pointers, so names[3], "glFinish", lands in the
    // fourth member, Finish. The assertion above checks the count, not the order.
    auto* slots = reinterpret_cast<void**>(&calls);
    for (size_t i = 0; i < N; ++i)
      if (!(slots[i] = dlsym(lib, names[i]))) {
        std::fprintf(stderr, "platform: %s has no %s, no OpenGL\n", library, names[i]);
        return nullptr;
      }
    return &calls;
  }();
  return loaded;
}

}  // namespace

const GlCalls* glCalls() {
  static constexpr const char* names[] = {
      "glBindTexture", "glDeleteTextures", "glDrawBuffer",   "glFinish",          "glGenTextures", "glGetIntegerv",
      "glPixelStorei", "glPopClientAttrib", "glPushClientAttrib", "glReadBuffer", "glReadPixels",  "glScissor",
      "glTexImage2D",  "glTexParameteri",  "glTexSubImage2D", "glViewport"};
  return load<GlCalls>("libOpenGL.so.0", names);
}

const EglCalls* eglCalls() {
  static constexpr const char* names[] = {"eglBindAPI",        "eglCreateContext", "eglDestroyContext",
                                          "eglGetError",       "eglGetProcAddress", "eglInitialize",
                                          "eglMakeCurrent"};
  return load<EglCalls>("libEGL.so.1", names);
}

const GlxCalls* glxCalls() {
  static constexpr const char* names[] = {"glXChooseVisual",      "glXCreateContext", "glXDestroyContext",
                                          "glXGetProcAddressARB", "glXMakeCurrent",   "glXQueryExtension"};
  return load<GlxCalls>("libGLX.so.0", names);
}

}  // namespace platform::wgl
