// Basic Windows-shaped types of the platform layer: fixed-width scalars,
// 32-bit validated handles, points and rectangles, and the packing helpers.
// Our own declarations; the numeric values are the documented Windows ones.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using INT = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using BOOL = int32_t;
using BOOLEAN = uint8_t;
using CHAR = char;
using UCHAR = unsigned char;
using WCHAR = uint16_t;
using FLOAT = float;
using ATOM = uint16_t;
using COLORREF = uint32_t;  // 0x00BBGGRR
using HRESULT = int32_t;

// Pointers travel in these, so they are 64 bits wide.
using WPARAM = uint64_t;
using LPARAM = int64_t;
using LRESULT = int64_t;
using UINT_PTR = uint64_t;
using ULONG_PTR = uint64_t;
using DWORD_PTR = uint64_t;
using INT_PTR = int64_t;
using LONG_PTR = int64_t;

using LPVOID = void*;
using LPCVOID = const void*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;
using LPBOOL = BOOL*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
constexpr DWORD MAX_PATH = 260;

// Handles: a 32-bit value, 0 for none. Bits 0-15 are a slot of the handle
// table, 16-23 a generation (never 0) and 24-30 the kind, so a stale or
// wrong-kind handle is recognised on every use instead of being trusted.
#define PLATFORM_DECLARE_HANDLE(Name)                                        \
  struct Name {                                                              \
    uint32_t v = 0;                                                          \
    constexpr Name() = default;                                              \
    constexpr explicit Name(uint32_t value) : v(value) {}                    \
    constexpr explicit operator bool() const { return v != 0; }              \
    friend constexpr bool operator==(Name a, Name b) { return a.v == b.v; }  \
  }

PLATFORM_DECLARE_HANDLE(HANDLE);
PLATFORM_DECLARE_HANDLE(HWND);
PLATFORM_DECLARE_HANDLE(HMENU);
PLATFORM_DECLARE_HANDLE(HICON);
PLATFORM_DECLARE_HANDLE(HDC);
PLATFORM_DECLARE_HANDLE(HMODULE);
PLATFORM_DECLARE_HANDLE(HGLOBAL);
PLATFORM_DECLARE_HANDLE(HMETAFILE);
PLATFORM_DECLARE_HANDLE(HGLRC);
PLATFORM_DECLARE_HANDLE(HGDIOBJ);
PLATFORM_DECLARE_HANDLE(HHOOK);
PLATFORM_DECLARE_HANDLE(HKEY);

using HCURSOR = HICON;  // one kind, as on Windows
using HINSTANCE = HMODULE;
using HLOCAL = HGLOBAL;

// GDI object kinds convert to HGDIOBJ and back (the back way is explicit, as
// the cast of a SelectObject result is).
#define PLATFORM_DECLARE_GDI_HANDLE(Name)                                    \
  struct Name {                                                              \
    uint32_t v = 0;                                                          \
    constexpr Name() = default;                                              \
    constexpr explicit Name(uint32_t value) : v(value) {}                    \
    constexpr explicit Name(HGDIOBJ h) : v(h.v) {}                           \
    constexpr operator HGDIOBJ() const { return HGDIOBJ(v); }                \
    constexpr explicit operator bool() const { return v != 0; }              \
    friend constexpr bool operator==(Name a, Name b) { return a.v == b.v; }  \
  }

PLATFORM_DECLARE_GDI_HANDLE(HPEN);
PLATFORM_DECLARE_GDI_HANDLE(HBRUSH);
PLATFORM_DECLARE_GDI_HANDLE(HFONT);
PLATFORM_DECLARE_GDI_HANDLE(HBITMAP);
PLATFORM_DECLARE_GDI_HANDLE(HRGN);
PLATFORM_DECLARE_GDI_HANDLE(HPALETTE);

inline const HANDLE INVALID_HANDLE_VALUE{0xFFFFFFFFu};

struct POINT {
  LONG x = 0;
  LONG y = 0;
};
using LPPOINT = POINT*;

struct POINTS {
  SHORT x = 0;
  SHORT y = 0;
};

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
};
using LPSIZE = SIZE*;

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

struct FILETIME {
  DWORD dwLowDateTime = 0;
  DWORD dwHighDateTime = 0;
};

constexpr WORD LOWORD(uint64_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uint64_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(uint64_t v) { return static_cast<BYTE>(v & 0xFF); }
constexpr BYTE HIBYTE(uint64_t v) { return static_cast<BYTE>((v >> 8) & 0xFF); }
constexpr DWORD MAKELONG(WORD lo, WORD hi) { return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16); }
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return MAKELONG(lo, hi); }
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return static_cast<LPARAM>(MAKELONG(lo, hi)); }
constexpr LRESULT MAKELRESULT(WORD lo, WORD hi) { return static_cast<LRESULT>(MAKELONG(lo, hi)); }
// Mouse positions are packed as two signed 16-bit values.
constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<SHORT>(LOWORD(static_cast<uint64_t>(lp))); }
constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<SHORT>(HIWORD(static_cast<uint64_t>(lp))); }

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
constexpr COLORREF PALETTEINDEX(WORD i) { return 0x01000000u | i; }
constexpr COLORREF PALETTERGB(BYTE r, BYTE g, BYTE b) { return 0x02000000u | RGB(r, g, b); }

// Resource names: an integer id travels in the pointer's low word.
inline LPCSTR MAKEINTRESOURCEA(WORD id) { return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id)); }
inline bool IS_INTRESOURCE(const void* p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

#define WINAPI
#define CALLBACK
#define PLATFORM_API extern "C" __attribute__((visibility("default")))
