// Contexts on the X server: GLX, current on a small window of the screen that
// is never mapped (the drawing goes to wgl.cpp's framebuffer object). The
// layer's own display connection stays untouched: GL gets its own.
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>

#include "platform/src/wgl_calls.h"
#include "platform/src/wgl_internal.h"
#include "platform/src/x11_calls.h"

namespace platform::wgl {
namespace {

using x11::xlib;

// Valid only once glxCalls() has returned a record; glxBackend() tests that before it calls glx().
const GlxCalls& glxLib() { return *glxCalls(); }

// The hidden window is created last, so a nonzero id means that the display and the visual are
// there too. A zero id is how the other functions recognise a failed setup.
struct Glx {
  ::Display* dpy = nullptr;
  XVisualInfo* visual = nullptr;
  ::Window hidden = 0;
};

Glx& glx() {
  // Setup runs once and its outcome is kept, even a partial one: after a failure hidden stays 0
  // and nothing is tried again.
  static Glx* g = [] {
    auto* s = new Glx;
    s->dpy = xlib.XOpenDisplay(nullptr);
    if (!s->dpy) {
      std::fprintf(stderr, "platform: cannot open the X display for OpenGL\n");
      return s;
    }
    int error = 0, event = 0;
    if (!glxLib().QueryExtension(s->dpy, &error, &event)) {
      std::fprintf(stderr, "platform: the X server has no GLX\n");
      return s;
    }
    int screen = DefaultScreen(s->dpy);
    // GLX_RGBA is a flag without a value, the other names are each followed by their minimum, and
    // None ends the list.
    int want[] = {GLX_RGBA, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 16, None};
    s->visual = glxLib().ChooseVisual(s->dpy, screen, want);
    if (!s->visual) {
      std::fprintf(stderr, "platform: no GLX visual with 24 colour and 16 depth bits\n");
      return s;
    }
    ::Window root = RootWindow(s->dpy, screen);
    XSetWindowAttributes a{};
    // The chosen visual may differ from the root window's, and X refuses a window whose colormap
    // does not match its visual, so the window gets a colormap of its own.
    a.colormap = xlib.XCreateColormap(s->dpy, root, s->visual->visual, AllocNone);
    a.override_redirect = True;
    s->hidden = xlib.XCreateWindow(s->dpy, root, 0, 0, 1, 1, 0, s->visual->depth, InputOutput, s->visual->visual,
                                   CWColormap | CWOverrideRedirect, &a);
    xlib.XFlush(s->dpy);
    return s;
  }();
  return *g;
}

void* create() {
  Glx& g = glx();
  if (!g.hidden) return nullptr;
  // The classic call gives a compatibility profile.
  GLXContext c = glxLib().CreateContext(g.dpy, g.visual, nullptr, True);
  if (!c) std::fprintf(stderr, "platform: glXCreateContext failed\n");
  return c;
}

bool makeCurrent(void* context) {
  Glx& g = glx();
  return glxLib().MakeCurrent(g.dpy, g.hidden, static_cast<GLXContext>(context)) == True;
}

void release() { glxLib().MakeCurrent(glx().dpy, None, nullptr); }

void destroy(void* context) { glxLib().DestroyContext(glx().dpy, static_cast<GLXContext>(context)); }

void* proc(const char* name) {
  return reinterpret_cast<void*>(glxLib().GetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

}  // namespace

const GlBackend* glxBackend() {
  static const GlBackend b{"glx", create, makeCurrent, release, destroy, proc};
  // glxCalls() must come first, as glx() calls through the record it loads.
  return glxCalls() && glx().hidden ? &b : nullptr;
}

}  // namespace platform::wgl
