// The OpenGL, EGL and GLX entry points the layer calls (internal), taken from
// their libraries the first time a context is wanted: a program that never
// draws with OpenGL never loads them, and loading and relocating them cost a
// start more than everything else it links.
#pragma once

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glx.h>

namespace platform::wgl {

struct GlCalls {
  decltype(&::glBindTexture) BindTexture;
  decltype(&::glDeleteTextures) DeleteTextures;
  decltype(&::glDrawBuffer) DrawBuffer;
  decltype(&::glFinish) Finish;
  decltype(&::glGenTextures) GenTextures;
  decltype(&::glGetIntegerv) GetIntegerv;
  decltype(&::glPixelStorei) PixelStorei;
  decltype(&::glPopClientAttrib) PopClientAttrib;
  decltype(&::glPushClientAttrib) PushClientAttrib;
  decltype(&::glReadBuffer) ReadBuffer;
  decltype(&::glReadPixels) ReadPixels;
  decltype(&::glScissor) Scissor;
  decltype(&::glTexImage2D) TexImage2D;
  decltype(&::glTexParameteri) TexParameteri;
  decltype(&::glTexSubImage2D) TexSubImage2D;
  decltype(&::glViewport) Viewport;
};

struct EglCalls {
  decltype(&::eglBindAPI) BindAPI;
  decltype(&::eglCreateContext) CreateContext;
  decltype(&::eglDestroyContext) DestroyContext;
  decltype(&::eglGetError) GetError;
  decltype(&::eglGetProcAddress) GetProcAddress;
  decltype(&::eglInitialize) Initialize;
  decltype(&::eglMakeCurrent) MakeCurrent;
};

struct GlxCalls {
  decltype(&::glXChooseVisual) ChooseVisual;
  decltype(&::glXCreateContext) CreateContext;
  decltype(&::glXDestroyContext) DestroyContext;
  decltype(&::glXGetProcAddressARB) GetProcAddressARB;
  decltype(&::glXMakeCurrent) MakeCurrent;
  decltype(&::glXQueryExtension) QueryExtension;
};

// Null when the library or one of its entry points is missing (the reason
// on stderr, once).
const GlCalls* glCalls();
const EglCalls* eglCalls();
const GlxCalls* glxCalls();

}  // namespace platform::wgl
