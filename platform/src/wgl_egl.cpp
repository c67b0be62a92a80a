// Headless contexts: EGL on Mesa's surfaceless platform, made current with no
// surface at all (the drawing goes to wgl.cpp's framebuffer object).
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <mutex>

#include "platform/src/wgl_calls.h"
#include "platform/src/wgl_internal.h"

namespace platform::wgl {
namespace {

// Dereferences without a check, so it may be used only after eglCalls() has returned a record;
// eglBackend() tests that first.
const EglCalls& egl() { return *eglCalls(); }

// One display for the process: bringing the software driver up costs more
// than a whole shaded drawing, and every context shares it.
EGLDisplay display() {
  // Initialised on the first call only. A failure is kept as EGL_NO_DISPLAY, so later calls give
  // the same answer without starting the driver again.
  static EGLDisplay dpy = [] {
    auto platformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(egl().GetProcAddress("eglGetPlatformDisplayEXT"));
    if (!platformDisplay) {
      std::fprintf(stderr, "platform: EGL has no platform displays, no OpenGL headless\n");
      return EGL_NO_DISPLAY;
    }
    EGLDisplay d = platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (d == EGL_NO_DISPLAY || !egl().Initialize(d, &major, &minor)) {
      std::fprintf(stderr, "platform: the surfaceless EGL display does not start (0x%x), no OpenGL headless\n",
                   static_cast<unsigned>(egl().GetError()));
      return EGL_NO_DISPLAY;
    }
    return d;
  }();
  return dpy;
}

void* create() {
  EGLDisplay dpy = display();
  if (dpy == EGL_NO_DISPLAY) return nullptr;
  // EGL keeps the bound API per thread and starts with OpenGL ES, so desktop OpenGL is bound
  // before each context is created.
  if (!egl().BindAPI(EGL_OPENGL_API)) {
    std::fprintf(stderr, "platform: EGL offers no desktop OpenGL\n");
    return nullptr;
  }
  const EGLint compat[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                           EGL_NONE};
  // No config is needed because the context is never paired with an EGL surface, and no context is
  // passed to share objects with.
  EGLContext c = egl().CreateContext(dpy, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, compat);
  if (c == EGL_NO_CONTEXT) {
    std::fprintf(stderr, "platform: eglCreateContext failed (0x%x)\n", static_cast<unsigned>(egl().GetError()));
    return nullptr;
  }
  return c;
}

bool makeCurrent(void* context) {
  // Without surfaces there is no default framebuffer to draw on, so a framebuffer object has to be
  // bound before drawing.
  return egl().MakeCurrent(display(), EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context)) == EGL_TRUE;
}

void release() { egl().MakeCurrent(display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

void destroy(void* context) { egl().DestroyContext(display(), static_cast<EGLContext>(context)); }

void* proc(const char* name) { return reinterpret_cast<void*>(egl().GetProcAddress(name)); }

}  // namespace

const GlBackend* eglBackend() {
  static const GlBackend b{"egl", create, makeCurrent, release, destroy, proc};
  // The order matters: display() calls through egl(), which needs the record that eglCalls() has
  // just proved to be there.
  return !eglCalls() || display() == EGL_NO_DISPLAY ? nullptr : &b;
}

}  // namespace platform::wgl
