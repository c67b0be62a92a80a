// The two ways the layer gets an OpenGL context (internal): GLX on the X
// server when the X11 display is in use, EGL on Mesa's surfaceless platform
// headless. Either context draws into a buffer of our own (wgl.cpp), never
// into a window system surface, so both only need "current" and "not".
#pragma once

namespace platform::wgl {

struct GlBackend {
  const char* name;
  // A compatibility-profile context, or nullptr (the reason on stderr).
  void* (*create)();
  bool (*makeCurrent)(void* context);
  // Leaves this thread with no current context.
  void (*release)();
  void (*destroy)(void* context);
  void* (*proc)(const char* name);
};

// Null when the library or display is missing (the reason on stderr).
const GlBackend* eglBackend();
const GlBackend* glxBackend();

}  // namespace platform::wgl
