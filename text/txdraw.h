// Drawing a text object: message 302 and 303 of the class, the one-line
// form dimensions and balloons draw through, and the frame, corner handles
// and corner marks of box texts.
//
// The frame and marker functions draw in text-box coordinates (y up from
// the box's top-left) under the text's device transform, which the caller
// makes current, as txDraw does. A mode of -1 is the current drawing mode.
#pragma once

#include <cstdint>

#include "text/txobj.h"

// Marker kinds of handles and corner marks.
inline constexpr int32_t kTxHandleMarker = 1;
inline constexpr int32_t kTxCornerMarker = 10;
// The edit-display frame is first drawn in this colour in copy mode.
inline constexpr int32_t kTxFrameUnderColor = 7;

// Message 302.
int32_t txDraw(TextObj* text, intptr_t a, intptr_t b, intptr_t c);
// Message 303.
int32_t txErase(TextObj* text);
// The first paragraph as one line with its top at the origin: 2 when the
// drawing mode is exclusive-or (nothing drawn), else 0.
int32_t txDrawOneLine(TextObj* text);
// The same under the text's own device transform, which places it: how a
// dimension, frame or balloon draws the texts it holds.
void txDrawOneLinePlaced(GObj* text);
void txDrawFrame(TextObj* text, int32_t mode);
void txDrawHandles(TextObj* text, int32_t mode);
void txDrawCornerMarks(TextObj* text, int32_t mode);
