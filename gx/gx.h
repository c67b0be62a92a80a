// Device drawing state: the current output and device context, drawing
// attributes, pen and marker caches, saved-state and clip stacks, output
// ports, the coordinate limit, and the rectangle, circle, marker and bitmap
// operations in device pixels.
#pragma once

#include <cstdint>

#include "platform/win/gdi.h"
#include "platform/win/user.h"

struct GxRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// One saved drawing state.
struct GxState {
  HWND window;
  int16_t penWidth = 1;
  uint16_t pattern = 0;
  int32_t mode = 0;
  uint8_t color = 0;
  uint8_t bkColor = 7;
  int16_t lineStyle = 0;
};

// A clip rectangle of a window.
struct GxClip {
  GxRect rect;
  HWND window;
};

// The output value meaning "the top pushed port".
inline const HWND kGxPortWindow{0xFFFFFFFFu};

enum GxMode : int32_t { kGxCopy = 0, kGxErase = 1, kGxXor = 2, kGxOpaque = 3 };

enum GxRectVerb : int32_t {
  kGxRectFrame = 2,
  kGxRectFill = 3,
  kGxRectInvert = 4,
  kGxRectEraseInvalidate = 5,
  kGxRectErase = 6,
  kGxRectValidate = 7,
};

enum GxCircleVerb : int32_t { kGxCirclePaint = 1, kGxCircleFrame = 2, kGxCircleErase = 6 };

// Fill pattern codes at and above this select a marker's pattern brush.
constexpr uint16_t kGxMarkerPattern = 0x8000;
constexpr int32_t kGxBadParam = -8193;
// Drawing flag: no point markers.
constexpr uint32_t kGxNoMarkers = 0x8;

// ---- Seams to modules built elsewhere ------------------------------------------
struct GxSeams {
  COLORREF (*colorRef)(int32_t index);   // the document colour table
  HBRUSH (*docBrush)();                  // background brush of document windows
  HFONT (*getFont)(int32_t face, int32_t size, bool bold);  // a cached device font
  bool (*ctabInverted)();                // black and white swapped
  uint32_t (*drawFlags)();               // the output transform's drawing flags
  int32_t (*isPrinting)();               // non-zero while a page is drawn
};
extern GxSeams gxSeams;
void gxSeamsReset();

// ---- Output and device context -------------------------------------------------
void gxSetWindow(HWND window);
void gxGetWindow(HWND* window);
HDC gxGetWindowDC(HWND* window, HDC* dc);
HDC gxSetDC(HDC dc);
void gxForgetWindow(HWND window);
int32_t gxClientToScreen(POINT* point);
void gxGetWindowRect(HWND window, GxRect* rect);
void gxGetScreenRect(GxRect* rect);
// resolution: x and y pixels per inch (y negative for a page).
void gxPushPort(HDC dc, const double resolution[2], const GxRect* page);
void gxPopPort();
void gxGetResolution(double* x, double* y, double* mean);
// Set by the metafile export around its drawing: gxSetWindow leaves the
// output alone meanwhile.
void gxSetMetafileOutput(bool on);

// ---- Attributes ----------------------------------------------------------------
void gxColor(int32_t index);
void gxColorRaw(int32_t index);
// Only the low 8 bits count; a change reselects the pen, then the pattern.
void gxSetColorIndex(int32_t index);
COLORREF gxSwapRGB(COLORREF rgb);
COLORREF gxGetRGB();
extern "C" void gxMode(int32_t mode);
void gxPenWidth(int32_t width);
void gxPenWidth16(int32_t sixteenths);
void gxLineStyle(int32_t style);
int32_t gxGetLineStyle();
void gxPattern(int32_t code);
extern "C" void gxNormal();
int32_t gxGetParam(int32_t code, int32_t* value);
void gxSelectPen();

// ---- Saved states and clipping -------------------------------------------------
void gxSaveState(GxState* state);
void gxRestoreState(const GxState* state);
extern "C" void gxPushState();
extern "C" void gxPopState();
void gxClipPush();
void gxClipPop();
void gxSetClip(const GxRect* rect);
void gxGetClipBox(GxRect* rect);
void gxSetClipRec(const GxClip* set, GxClip* save);
void gxSetLimit(const GxRect* rect);

// ---- Rectangles, circles, markers, bitmaps ------------------------------------
void gxRect(int32_t verb, const GxRect* rect);
void gxCircle(int32_t verb, const GxRect* rect, int32_t brushCode);
void gxFillRect(const GxRect* rect, int32_t brushCode);
HBRUSH gxStockBrush(int32_t code);
// rows: height rows of (width + 7) / 8 bytes, a set bit is ink. The new
// marker's index, or -1 for a size outside 1..1024 or no rows.
int32_t gxAddMarker(int32_t hotX, int32_t hotY, int32_t width, int32_t height, const uint8_t* rows);
void gxDrawMarker(POINT point, int32_t index, int32_t mode);
void gxSelectMarkerBrush(int32_t index);
void gxDrawBitmap(HDC dc, HBITMAP bitmap, const GxRect* rect, int32_t mode);
// image: width, height, then height rows of (width + 15) / 16 words, the
// leftmost pixel in a word's top bit, a set bit is ink.
void gxDrawBits(POINT point, const uint16_t* image, int32_t mode);
// What the move uncovers is filled with the document brush, unless the
// caller fills it with its own background (fillUncovered false).
void gxScrollRect(const GxRect* rect, POINT delta, bool fillUncovered = true);

// ---- Rectangle helpers ---------------------------------------------------------
void gxSetRect(GxRect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom);
void gxIntersectRect(const GxRect* a, const GxRect* b, GxRect* out);
int32_t gxPtInRect(POINT point, const GxRect* rect);
GxRect* gxInsetRect(GxRect* rect, int32_t dx, int32_t dy);

// ---- Life cycle ----------------------------------------------------------------
void gxInit();
void gxExit();
