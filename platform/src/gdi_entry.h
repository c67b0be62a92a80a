// Internal entry points of GDI for the window layer, printing, metafiles and
// tests: DCs over a given surface, call recording, pixel access.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/src/surface.h"
#include "platform/win/gdi.h"

namespace platform::gdi {

// One recorded GDI call with the drawing state it ran under.
struct CallRecord {
  std::string name;
  std::vector<int64_t> args;
  int rop2 = 0;
  int penStyle = 0, penWidth = 0;
  COLORREF penColor = 0;
  UINT brushStyle = 0;
  COLORREF brushColor = 0;
  COLORREF textColor = 0, bkColor = 0;
  int bkMode = 0;
};
using CallSink = void (*)(void* ctx, const CallRecord& call);

// A DC drawing into `surface` (a window's backing store) with its (0, 0) at
// `origin` and drawing only inside `visible` (surface coordinates: the
// window's visible rectangles, already cut to the update region inside
// BeginPaint). The DC starts in the default state.
HDC createWindowDc(Surface* surface, POINT origin, std::span<const RECT> visible);
// Moves an existing window DC (a CS_OWNDC window's, whose state persists) to a
// new origin and visible area.
bool setWindowDcArea(HDC hdc, POINT origin, std::span<const RECT> visible);
// Ends a window DC made by createWindowDc.
bool releaseWindowDc(HDC hdc);
// A DC that answers metrics for the screen and draws nothing (GetDC(NULL)).
HDC createInfoDc();
// A printer page or export surface of the given size and resolution, white.
HDC createPageDc(int32_t width, int32_t height, int32_t dpiX, int32_t dpiY);
// An information context answering a page's metrics; it draws nothing.
HDC createPageInfoDc(int32_t width, int32_t height, int32_t dpiX, int32_t dpiY);
// Called with every DC DeleteDC ends, before it goes (the printer's jobs).
void setDcDeletedHook(void (*hook)(HDC hdc));
// A DC whose every call goes to `sink` and draws nothing (recording surfaces).
HDC createRecordingDc(CallSink sink, void* ctx);

// Sends every later call on hdc to sink as well as drawing it; null stops.
void setCallSink(HDC hdc, CallSink sink, void* ctx);
// A recorder collecting into a vector, for tests.
void recordInto(HDC hdc, std::vector<CallRecord>* out);

// Paints the set bytes of a one-byte-per-pixel mask (row-major, w x h) with
// its top-left at (left, top) in DC coordinates, in one colour through the
// DC's clip; text ink and opaque cells go through here and ignore ROP2.
bool paintMask(HDC hdc, int32_t left, int32_t top, int32_t w, int32_t h, const uint8_t* bits, COLORREF color);

// The pixels a DC draws on (its selected bitmap, page or store); null for none.
const Surface* dcSurface(HDC hdc);
const Surface* bitmapSurface(HBITMAP bmp);
// The backing store of a top-level window (for presenting and snapshots);
// null before anything drew into it.
const Surface* windowStore(HWND topLevel);
// Whether the top-level window's store holds pixels yet (it takes them at
// the first drawing); asking gives it none.
bool windowStoreHasPixels(HWND topLevel);
// What was drawn into a top-level window's store since the last call, as
// rectangles in store coordinates (none when nothing was), so that the
// display sends only those parts again.
std::vector<RECT> takeWindowDrawn(HWND topLevel);
// Moves on whenever a window DC is handed out or given back, and at every
// reading while one is out (nothing reaches a window's store otherwise), so
// the display presents only what may have changed.
uint64_t windowDrawCount();
// Screen facts reported by GetDeviceCaps and used by GetDC(NULL).
void setScreenSize(int32_t width, int32_t height);
// Makes every DC report 2 colours (NUMCOLORS), as a monochrome display does.
void setReportTwoColours(bool on);

}  // namespace platform::gdi
