// Xlib's entry points (internal), taken when a display is first used: a
// headless start never maps, relocates and initialises Xlib, xcb and the
// four libraries they bring.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform::x11 {

// Every Xlib function the layer calls.
#define KX_XLIB_CALLS(X) \
  X(XBell) \
  X(XChangeProperty) \
  X(XCloseDisplay) \
  X(XConvertSelection) \
  X(XCreateBitmapFromData) \
  X(XCreateColormap) \
  X(XCreateFontCursor) \
  X(XCreateGC) \
  X(XCreateImage) \
  X(XCreatePixmapCursor) \
  X(XCreateSimpleWindow) \
  X(XCreateWindow) \
  X(XDefineCursor) \
  X(XDeleteProperty) \
  X(XDestroyWindow) \
  X(XEventsQueued) \
  X(XExtendedMaxRequestSize) \
  X(XFillRectangle) \
  X(XFlush) \
  X(XFree) \
  X(XFreeCursor) \
  X(XFreePixmap) \
  X(XGetSelectionOwner) \
  X(XGetVisualInfo) \
  X(XGetWindowAttributes) \
  X(XGetWindowProperty) \
  X(XGrabPointer) \
  X(XInternAtom) \
  X(XListPixmapFormats) \
  X(XLookupKeysym) \
  X(XLookupString) \
  X(XMapRaised) \
  X(XMaxRequestSize) \
  X(XMoveResizeWindow) \
  X(XNextEvent) \
  X(XNextRequest) \
  X(XOpenDisplay) \
  X(XPeekEvent) \
  X(XPending) \
  X(XPutImage) \
  X(XQLength) \
  X(XRaiseWindow) \
  X(XRefreshKeyboardMapping) \
  X(XSelectInput) \
  X(XSendEvent) \
  X(XSetClassHint) \
  X(XSetErrorHandler) \
  X(XSetForeground) \
  X(XSetInputFocus) \
  X(XSetSelectionOwner) \
  X(XSetTransientForHint) \
  X(XSetWMNormalHints) \
  X(XSetWMProtocols) \
  X(XSync) \
  X(XTranslateCoordinates) \
  X(XUndefineCursor) \
  X(XUngrabPointer) \
  X(XUnmapWindow)

struct XlibCalls {
#define KX_XLIB_SLOT(name) decltype(&::name) name;
  KX_XLIB_CALLS(KX_XLIB_SLOT)
#undef KX_XLIB_SLOT
};

// Filled by xlibLoad; every call into Xlib goes through it.
extern XlibCalls xlib;

// Fills `xlib` once; false (the reason written to stderr) when Xlib cannot
// be had, and the display is then not used. A program that links Xlib in
// takes its own copy; libplatform.so loads the shared library.
bool xlibLoad();

}  // namespace platform::x11
