// OpenGL contexts over window stores: one pixel format, and contexts whose
// drawing lands in a window's client area over what GDI painted there. Our
// own declarations; the numeric values are the documented Windows ones. The
// OpenGL and GLU calls themselves are Mesa's (<GL/gl.h>, <GL/glu.h>).
#pragma once

#include "platform/win/kernel.h"
#include "platform/win/types.h"

// dwFlags of a pixel format.
constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001;
constexpr DWORD PFD_STEREO = 0x00000002;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr DWORD PFD_DRAW_TO_BITMAP = 0x00000008;
constexpr DWORD PFD_SUPPORT_GDI = 0x00000010;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020;
constexpr DWORD PFD_GENERIC_FORMAT = 0x00000040;
constexpr DWORD PFD_NEED_PALETTE = 0x00000080;
constexpr DWORD PFD_GENERIC_ACCELERATED = 0x00001000;
constexpr DWORD PFD_DEPTH_DONTCARE = 0x20000000;
constexpr DWORD PFD_DOUBLEBUFFER_DONTCARE = 0x40000000;
constexpr DWORD PFD_STEREO_DONTCARE = 0x80000000;

constexpr BYTE PFD_TYPE_RGBA = 0;
constexpr BYTE PFD_TYPE_COLORINDEX = 1;
constexpr BYTE PFD_MAIN_PLANE = 0;
constexpr BYTE PFD_OVERLAY_PLANE = 1;
constexpr BYTE PFD_UNDERLAY_PLANE = 0xFF;  // -1 in a BYTE

constexpr DWORD ERROR_INVALID_PIXEL_FORMAT = 2000;

// In memory only (it never reaches a file): the Windows field order, which
// packs to 40 bytes without padding.
struct PIXELFORMATDESCRIPTOR {
  WORD nSize = 0;
  WORD nVersion = 0;
  DWORD dwFlags = 0;
  BYTE iPixelType = 0;
  BYTE cColorBits = 0;
  BYTE cRedBits = 0;
  BYTE cRedShift = 0;
  BYTE cGreenBits = 0;
  BYTE cGreenShift = 0;
  BYTE cBlueBits = 0;
  BYTE cBlueShift = 0;
  BYTE cAlphaBits = 0;
  BYTE cAlphaShift = 0;
  BYTE cAccumBits = 0;
  BYTE cAccumRedBits = 0;
  BYTE cAccumGreenBits = 0;
  BYTE cAccumBlueBits = 0;
  BYTE cAccumAlphaBits = 0;
  BYTE cDepthBits = 0;
  BYTE cStencilBits = 0;
  BYTE cAuxBuffers = 0;
  BYTE iLayerType = 0;
  BYTE bReserved = 0;
  DWORD dwLayerMask = 0;
  DWORD dwVisibleMask = 0;
  DWORD dwDamageMask = 0;
};
using LPPIXELFORMATDESCRIPTOR = PIXELFORMATDESCRIPTOR*;
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);

// There is one format, 1: draw to window, GDI and OpenGL support, single
// buffered, RGBA with 24 colour bits (8 each, red shifted 16, green 8, blue
// 0: the store's layout), 16 depth bits, no stencil or accumulation, main
// plane. Every request chooses it; 0 with ERROR_INVALID_HANDLE for a bad DC,
// ERROR_INVALID_PARAMETER without a descriptor.
PLATFORM_API int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* ppfd);
// Sets the format of the DC's window, once: setting format 1 again succeeds,
// any other format (or a DC of no window) fails with
// ERROR_INVALID_PIXEL_FORMAT. The descriptor is not read.
PLATFORM_API BOOL SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR* ppfd);
// 0 (ERROR_INVALID_PIXEL_FORMAT) before the window's format is set, then 1.
PLATFORM_API int GetPixelFormat(HDC hdc);
// The number of formats (1); with a descriptor, also writes format 1 into
// it, at most `bytes` of it. 0 with ERROR_INVALID_PARAMETER for another
// format number.
PLATFORM_API int DescribePixelFormat(HDC hdc, int format, UINT bytes, LPPIXELFORMATDESCRIPTOR ppfd);

// A compatibility-profile context for the DC's window, whose format must be
// set (else ERROR_INVALID_PIXEL_FORMAT). NULL when no context can be made:
// ERROR_NOT_SUPPORTED, the layer having logged why.
PLATFORM_API HGLRC wglCreateContext(HDC hdc);
// Makes the context current on this thread, drawing into the DC's window:
// the window's client pixels are loaded into the context's buffer (the
// bottom row first, as OpenGL counts rows), and read back into the store,
// inside the window's visible area, when the context stops being current
// (another wglMakeCurrent, NULL, or its deletion). A context current on
// another thread fails with ERROR_BUSY. NULL makes none current (TRUE).
PLATFORM_API BOOL wglMakeCurrent(HDC hdc, HGLRC hglrc);
// A current context is made not current first (its drawing kept).
PLATFORM_API BOOL wglDeleteContext(HGLRC hglrc);
PLATFORM_API HGLRC wglGetCurrentContext();
PLATFORM_API HDC wglGetCurrentDC();
