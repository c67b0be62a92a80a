// WGL over window stores: the one pixel format, and contexts that draw into a
// window's client area through a framebuffer object of our own.
//
// A context draws only while current, and only into its framebuffer object:
// a colour texture and a 16-bit depth buffer the size of the client area of
// the window it was made current for. Making it current loads the client
// pixels from the window's backing store into the texture, bottom row first
// (OpenGL's row 0 is the client's bottom row); making it not current (another
// context, NULL, or deletion) finishes the drawing and reads the texture back
// into the store, inside the window's visible area only. GDI and OpenGL thus
// take turns on the same pixels: GL draws over what GDI painted, and
// exclusive-or feedback drawn afterwards sees GL's pixels. The read-back goes
// through a window DC, which counts as a change of the store, so the X11
// display presents it. The buffers follow the client size at each
// make-current.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/src/backend.h"
#include "platform/src/gdi_internal.h"
#include "platform/src/handle_table.h"
#include "platform/src/user_internal.h"
#include "platform/src/wgl_calls.h"
#include "platform/src/wgl_internal.h"
#include "platform/src/x11_backend.h"
#include "platform/testing.h"
#include "platform/win/user.h"
#include "platform/win/wgl.h"

namespace platform::wgl {
namespace {

using handles::Kind;

// Only reached once a backend was chosen, which took the library.
const GlCalls& gl() { return *glCalls(); }

// Entry points past OpenGL 1.1, taken from the driver once.
struct FboCalls {
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DPROC framebufferTexture2D = nullptr;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
  bool loaded = false;
};

struct Context {
  const GlBackend* backend = nullptr;
  void* native = nullptr;
  std::thread::id owner;  // the thread it is current on, when it is
  bool current = false;
  HWND window;            // drawn into while current
  HDC dc;
  GLuint fbo = 0, colour = 0, depth = 0;
  int32_t width = 0, height = 0;  // of the buffers
  bool viewportSet = false;
  std::vector<uint32_t> rows;  // staging, bottom row first
};

struct State {
  std::mutex lock;
  std::unordered_set<uint32_t> formatSet;  // windows whose pixel format is 1
  const GlBackend* backend = nullptr;
  bool chosen = false;
  FboCalls fbo;
  bool failCreation = false;
};

State& state() {
  static auto* s = new State;
  return *s;
}

thread_local Context* tCurrent = nullptr;
thread_local HGLRC tCurrentHandle;

constexpr PIXELFORMATDESCRIPTOR theFormat() {
  PIXELFORMATDESCRIPTOR p;
  p.nSize = sizeof(PIXELFORMATDESCRIPTOR);
  p.nVersion = 1;
  p.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL;
  p.iPixelType = PFD_TYPE_RGBA;
  p.cColorBits = 24;
  p.cRedBits = 8;
  p.cRedShift = 16;
  p.cGreenBits = 8;
  p.cGreenShift = 8;
  p.cBlueBits = 8;
  p.cBlueShift = 0;
  p.cDepthBits = 16;
  p.iLayerType = PFD_MAIN_PLANE;
  return p;
}

// The DC's window: ERROR_INVALID_HANDLE for a bad DC or one whose window is
// gone, ERROR_INVALID_PIXEL_FORMAT for a DC of no window (a bitmap's).
HWND dcWindow(HDC hdc) {
  gdi::Dc* d = gdi::dcGet(hdc);
  if (!d) return HWND{};
  HWND w = WindowFromDC(hdc);
  if (!w) SetLastError(d->kind == gdi::DcKind::Window ? ERROR_INVALID_HANDLE : ERROR_INVALID_PIXEL_FORMAT);
  return w;
}

bool formatIsSet(HWND w) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  return s.formatSet.count(w.v) != 0;
}

const GlBackend* backendFor() {
  State& s = state();
  if (!s.chosen) {
    s.backend = !glCalls() ? nullptr : backend::onX11() ? glxBackend() : eglBackend();
    s.chosen = true;
  }
  return s.backend;
}

template <typename F>
bool loadProc(const GlBackend* b, F& slot, const char* name) {
  slot = reinterpret_cast<F>(b->proc(name));
  return slot != nullptr;
}

bool loadFboCalls(const GlBackend* b) {
  FboCalls& f = state().fbo;
  if (f.loaded) return true;
  f.loaded = loadProc(b, f.genFramebuffers, "glGenFramebuffers") &&
             loadProc(b, f.deleteFramebuffers, "glDeleteFramebuffers") &&
             loadProc(b, f.bindFramebuffer, "glBindFramebuffer") &&
             loadProc(b, f.framebufferTexture2D, "glFramebufferTexture2D") &&
             loadProc(b, f.genRenderbuffers, "glGenRenderbuffers") &&
             loadProc(b, f.deleteRenderbuffers, "glDeleteRenderbuffers") &&
             loadProc(b, f.bindRenderbuffer, "glBindRenderbuffer") &&
             loadProc(b, f.renderbufferStorage, "glRenderbufferStorage") &&
             loadProc(b, f.framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
             loadProc(b, f.checkFramebufferStatus, "glCheckFramebufferStatus");
  if (!f.loaded) std::fprintf(stderr, "platform: the OpenGL driver has no framebuffer objects\n");
  return f.loaded;
}

void freeBuffers(Context& c) {
  const FboCalls& f = state().fbo;
  if (c.fbo) f.deleteFramebuffers(1, &c.fbo);
  if (c.depth) f.deleteRenderbuffers(1, &c.depth);
  if (c.colour) gl().DeleteTextures(1, &c.colour);
  c.fbo = c.depth = c.colour = 0;
  c.width = c.height = 0;
}

// Buffers of the client size, bound for drawing and reading; the context is
// current. Texture and renderbuffer bindings the program may rely on are
// left as they were.
bool prepareBuffers(Context& c, int32_t w, int32_t h) {
  const FboCalls& f = state().fbo;
  if (c.fbo && c.width == w && c.height == h) {
    f.bindFramebuffer(GL_FRAMEBUFFER, c.fbo);
    return true;
  }
  freeBuffers(c);
  GLint oldTexture = 0, oldRenderbuffer = 0;
  gl().GetIntegerv(GL_TEXTURE_BINDING_2D, &oldTexture);
  gl().GetIntegerv(GL_RENDERBUFFER_BINDING, &oldRenderbuffer);
  gl().GenTextures(1, &c.colour);
  gl().BindTexture(GL_TEXTURE_2D, c.colour);
  gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl().TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  f.genRenderbuffers(1, &c.depth);
  f.bindRenderbuffer(GL_RENDERBUFFER, c.depth);
  f.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, w, h);
  f.genFramebuffers(1, &c.fbo);
  f.bindFramebuffer(GL_FRAMEBUFFER, c.fbo);
  f.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, c.colour, 0);
  f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, c.depth);
  gl().BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(oldTexture));
  f.bindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(oldRenderbuffer));
  c.width = w;
  c.height = h;
  if (f.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    std::fprintf(stderr, "platform: the OpenGL buffer of %dx%d is incomplete\n", w, h);
    f.bindFramebuffer(GL_FRAMEBUFFER, 0);
    freeBuffers(c);
    return false;
  }
  gl().DrawBuffer(GL_COLOR_ATTACHMENT0);
  gl().ReadBuffer(GL_COLOR_ATTACHMENT0);
  return true;
}

// The client area of the window in its store through a fresh window DC: the
// DC's origin is the client's top-left corner and its visible region what
// may be drawn on.
struct ClientPixels {
  HDC dc;
  gdi::Dc* d = nullptr;
  int32_t width = 0, height = 0;
};
ClientPixels clientPixels(HWND w) {
  ClientPixels p;
  RECT r{};
  GetClientRect(w, &r);
  p.width = std::max<int32_t>(r.right - r.left, 0);
  p.height = std::max<int32_t>(r.bottom - r.top, 0);
  p.dc = GetDC(w);
  p.d = p.dc ? gdi::dcGet(p.dc) : nullptr;
  if (p.d && (!p.d->surface || !gdi::surfaceReady(*p.d->surface))) p.d = nullptr;
  return p;
}

// Store -> texture, flipped so that OpenGL's row 0 is the client's bottom
// row; opaque alpha, as a window is.
void upload(Context& c, HWND w) {
  ClientPixels p = clientPixels(w);
  const int32_t width = c.width, height = c.height;
  c.rows.assign(static_cast<size_t>(width) * height, 0xFF000000u);
  if (p.d) {
    const gdi::Surface& s = *p.d->surface;
    const POINT o = p.d->origin;
    const int32_t x0 = std::max<int32_t>(0, -o.x), x1 = std::min<int32_t>(width, s.width - o.x);
    for (int32_t y = 0; y < height && x1 > x0; ++y) {
      const int32_t sy = o.y + y;
      if (sy < 0 || sy >= s.height) continue;
      const uint32_t* from = s.row(sy) + o.x;
      uint32_t* to = c.rows.data() + static_cast<size_t>(height - 1 - y) * width;
      for (int32_t x = x0; x < x1; ++x) to[x] = from[x] | 0xFF000000u;
    }
  }
  if (p.dc) ReleaseDC(w, p.dc);
  gl().PushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  gl().PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl().PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  gl().PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  gl().PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  gl().PixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  gl().PixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  GLint oldTexture = 0;
  gl().GetIntegerv(GL_TEXTURE_BINDING_2D, &oldTexture);
  gl().BindTexture(GL_TEXTURE_2D, c.colour);
  gl().TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, c.rows.data());
  gl().BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(oldTexture));
  gl().PopClientAttrib();
}

// Texture -> store, inside the window's visible area; the context is current
// and its drawing finished.
void readBack(Context& c, HWND w) {
  if (!c.fbo || !user::lookup(w, 0)) return;
  const int32_t width = c.width, height = c.height;
  c.rows.resize(static_cast<size_t>(width) * height);
  state().fbo.bindFramebuffer(GL_FRAMEBUFFER, c.fbo);
  gl().ReadBuffer(GL_COLOR_ATTACHMENT0);
  gl().PushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  gl().PixelStorei(GL_PACK_ALIGNMENT, 4);
  gl().PixelStorei(GL_PACK_ROW_LENGTH, 0);
  gl().PixelStorei(GL_PACK_SKIP_ROWS, 0);
  gl().PixelStorei(GL_PACK_SKIP_PIXELS, 0);
  gl().PixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
  gl().PixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
  gl().ReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, c.rows.data());
  gl().PopClientAttrib();
  ClientPixels p = clientPixels(w);
  if (p.d) {
    gdi::Surface& s = *p.d->surface;
    const POINT o = p.d->origin;
    // Only the part of the buffer that is still the client area: a resize
    // between make-current and release shrinks it.
    const int32_t cw = std::min(width, p.width), ch = std::min(height, p.height);
    for (const RECT& r : gdi::rgnRects(p.d->visible)) {
      const int32_t left = std::max<int32_t>(r.left - o.x, 0), right = std::min<int32_t>(r.right - o.x, cw);
      const int32_t top = std::max<int32_t>(r.top - o.y, 0), bottom = std::min<int32_t>(r.bottom - o.y, ch);
      for (int32_t y = top; y < bottom; ++y) {
        const uint32_t* from = c.rows.data() + static_cast<size_t>(height - 1 - y) * width;
        uint32_t* to = s.row(o.y + y) + o.x;
        for (int32_t x = left; x < right; ++x) to[x] = from[x] & 0x00FFFFFFu;
      }
      gdi::noteStoreDrawn(s, RECT{o.x + left, o.y + top, o.x + right, o.y + bottom});
    }
  }
  if (p.dc) ReleaseDC(w, p.dc);
}

// Ends the thread's current context, keeping its drawing.
void releaseCurrent() {
  Context* c = tCurrent;
  if (!c) return;
  gl().Finish();
  readBack(*c, c->window);
  c->backend->release();
  c->current = false;
  c->window = HWND{};
  c->dc = HDC{};
  tCurrent = nullptr;
  tCurrentHandle = HGLRC{};
}

Context* contextGet(HGLRC h) { return static_cast<Context*>(handles::get(h.v, Kind::GLContext, ERROR_INVALID_HANDLE)); }

}  // namespace
}  // namespace platform::wgl

namespace platform::testing {
void failGlContexts(bool on) { platform::wgl::state().failCreation = on; }
}  // namespace platform::testing

using namespace platform::wgl;
namespace handles = platform::handles;

int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* ppfd) {
  if (!platform::gdi::dcGet(hdc)) return 0;
  if (!ppfd) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return 1;
}

BOOL SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR*) {
  HWND w = dcWindow(hdc);
  if (!w) return FALSE;
  if (format != 1) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return FALSE;
  }
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  // Handles of windows that are gone may come back for new windows.
  std::erase_if(s.formatSet, [](uint32_t h) { return !platform::user::lookup(HWND(h), 0); });
  s.formatSet.insert(w.v);
  return TRUE;
}

int GetPixelFormat(HDC hdc) {
  HWND w = dcWindow(hdc);
  if (!w) return 0;
  if (!formatIsSet(w)) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return 0;
  }
  return 1;
}

int DescribePixelFormat(HDC hdc, int format, UINT bytes, LPPIXELFORMATDESCRIPTOR ppfd) {
  if (!platform::gdi::dcGet(hdc)) return 0;
  if (!ppfd) return 1;
  if (format != 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  static constexpr PIXELFORMATDESCRIPTOR kFormat = theFormat();
  std::memcpy(ppfd, &kFormat, std::min<size_t>(bytes, sizeof kFormat));
  return 1;
}

HGLRC wglCreateContext(HDC hdc) {
  HWND w = dcWindow(hdc);
  if (!w) return HGLRC{};
  if (!formatIsSet(w)) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return HGLRC{};
  }
  const GlBackend* b = state().failCreation ? nullptr : backendFor();
  void* native = b ? b->create() : nullptr;
  if (!native) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return HGLRC{};
  }
  auto* c = new Context;
  c->backend = b;
  c->native = native;
  HGLRC h(handles::add(Kind::GLContext, c));
  if (!h) {
    b->destroy(native);
    delete c;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return h;
}

BOOL wglMakeCurrent(HDC hdc, HGLRC hglrc) {
  if (!hglrc) {
    releaseCurrent();
    return TRUE;
  }
  Context* c = contextGet(hglrc);
  if (!c) return FALSE;
  if (c->current && c->owner != std::this_thread::get_id()) {
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  HWND w = dcWindow(hdc);
  if (!w) return FALSE;
  if (!formatIsSet(w)) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return FALSE;
  }
  releaseCurrent();
  if (!c->backend->makeCurrent(c->native) || !loadFboCalls(c->backend)) {
    c->backend->release();
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  RECT r{};
  GetClientRect(w, &r);
  const int32_t width = std::max<int32_t>(r.right - r.left, 1), height = std::max<int32_t>(r.bottom - r.top, 1);
  if (!prepareBuffers(*c, width, height)) {
    c->backend->release();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  if (!c->viewportSet) {
    // As a window's context starts: viewport and scissor box on the client.
    gl().Viewport(0, 0, width, height);
    gl().Scissor(0, 0, width, height);
    c->viewportSet = true;
  }
  upload(*c, w);
  c->current = true;
  c->owner = std::this_thread::get_id();
  c->window = w;
  c->dc = hdc;
  tCurrent = c;
  tCurrentHandle = hglrc;
  return TRUE;
}

BOOL wglDeleteContext(HGLRC hglrc) {
  Context* c = contextGet(hglrc);
  if (!c) return FALSE;
  if (c->current && c->owner != std::this_thread::get_id()) {
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  // The buffers die with the context; only its drawing is kept.
  if (c->current) releaseCurrent();
  handles::remove(hglrc.v, Kind::GLContext);
  c->backend->destroy(c->native);
  delete c;
  return TRUE;
}

HGLRC wglGetCurrentContext() { return tCurrentHandle; }

HDC wglGetCurrentDC() { return tCurrent ? tCurrent->dc : HDC{}; }
