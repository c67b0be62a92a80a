// Text of the drawing layer: the face-name list, font records and their
// dotted names ("face.12.b.n"), text through the current font, the text-bitmap
// cache for feedback labels, and the banner of printed pages.
#pragma once

#include <cstdint>

#include "platform/win/gdi.h"
#include "gx/gx.h"

struct GxFont {
  int16_t face = 0;   // index into the face-name list
  int16_t size = 0;   // points
  int16_t style = 0;  // bit 0 bold
};
constexpr int16_t kGxBold = 1;

void gxDrawString(POINT point, const char* text, int32_t offset, int32_t count);
// Returns the current record through `previous`, then makes `font` current.
void gxSetFont(const GxFont* font, GxFont* previous);
// Draws text as an inversion of the pixels under its glyphs, from a bitmap
// rendered once per text and font.
void gxDrawCachedText(POINT point, const GxFont* font, const char* text, int32_t length);
// "face.12.b": 0, or -1 when a face is unknown (earlier parts stay set).
int32_t gxParseFontSpec(const char* text, int32_t length, GxFont* font);
int32_t gxFontSpecText(const GxFont* font, char* buffer, int32_t size);
void gxDrawBanner(const char* text, const GxRect* page);

// The face-name list: the number of faces and one face's name (null outside).
int32_t gxFaceCount();
const char* gxFaceName(int32_t index);

// The device font of a face at a size (points) and weight, from the layer's
// own cache; the least stand-in for the user interface's font cache.
HFONT gxOwnFont(int32_t face, int32_t size, bool bold);

// Starts the face-name list afresh (made at the first face asked for);
// gxTextExit frees it with the text and font caches.
void gxTextInit();
void gxTextExit();
