// Device operations on a text box, in text-box units (x right, y down from
// the box's top-left): its device transform, erasing, invalidating and
// inverting rectangles, scrolling, the caret and the box's corners.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

struct TextObj;

inline constexpr int32_t kFntRectErase = 0;
inline constexpr int32_t kFntRectInval = 1;
inline constexpr int32_t kFntRectInvert = 2;
// The caret's colour index, drawn in exclusive-or.
inline constexpr int32_t kFntCaretColor = 255;

// Makes the text's device transform the current output transform: made again
// when the text moved (xformChanged) or the coordinate system changed.
void fntTextXform(TextObj* text);
// Rectangles are cut to the box and mapped to the device.
void fntTextRectOp(TextObj* text, int32_t mode, double x, double y, double w, double h);
void fntEraseRect(TextObj* text, double x, double y, double w, double h);
void fntInvalRect(TextObj* text, double x, double y, double w, double h);
extern "C" void fntInvertRect(TextObj* text, double x, double y, double w, double h);
// Four device points: a rectangle through the rectangle calls, any other
// quadrilateral as a polygon region.
void fntQuadOp(const POINT quad[4], int32_t mode);
// 1 scrolled (or nothing to scroll); 0 the caller must draw it again.
int32_t fntScrollRect(TextObj* text, double x, double y, double w, double h, double dx, double dy);
void fntCaretDraw(TextObj* text, double x, double y, double h);
void fntCaretRedraw();
// Device coordinates of (0, 0), (width, 0), (width, -height), (0, -height).
void fntBoxCorners(TextObj* text, double corners[8]);
