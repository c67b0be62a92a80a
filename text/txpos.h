// Positions in the edited text and partial relayout, over the line cache:
// an index placed on its line, the index nearest a point, words and steps,
// the mapping between the device and the text box, the selection
// highlight, and relayout that redraws only the lines an edit changed and
// moves the following paragraphs by scrolling where the device can.
//
// Like layout, everything that draws runs under the text's device
// transform, which the caller makes current.
#pragma once

#include <cstdint>

#include "text/txline.h"
#include "text/txobj.h"

// Places the position's index (at.start) on its paragraph's cached line:
// x, the line's fields, the remaining length and width, the typing style.
// An absent paragraph uses the last cached one; an empty cache leaves the
// position as it was.
void txPosPlace(TextObj* text, TxPos* pos);
// The position nearest the point (x, depth) in text units.
void txPosAtPoint(TextObj* text, double x, double depth, TxPos* pos);
// The token (word-rule mode) around the position: pos moves to its start,
// end to its end, both placed.
void txPosWord(TextObj* text, int32_t mode, TxPos* pos, TxPos* end);
// Moves the position by count characters (negative: back); the end of a
// paragraph and the start of the next are one step apart.
void txPosStep(TextObj* text, TxPos* pos, int32_t count);
// True when the position p comes after q.
bool txPosAfter(const TxPos* p, const TxPos* q);

// The inverse of the plane mapping from text (x, y up) to device pixels
// under the current output transform; false when it is singular.
bool txTextToDevice(const TextObj* text, double inverse[9]);
// Text point (x, depth) of a device point; false when the point maps
// behind the eye.
bool txDeviceToText(const double inverse[9], const double device[2], double text[2]);

// Inverts the rectangles between the two positions, line by line (drawing
// it twice removes it).
void txHighlight(TextObj* text, const TxPos* from, const TxPos* to, int32_t on);

// Relayout from the position's line (the first of its paragraph) on:
// changed lines redrawn, later paragraphs moved or drawn again, the box
// height following.
void txRelayoutFrom(TextObj* text, const TxPos* line);
// Relayout of one paragraph from line index `line` whose top is at `top`;
// answers the paragraph's bottom.
double txRelayoutPara(TextObj* text, TextPara* para, double top, int32_t line);
// Moves the paragraphs after `changed` down by `by` (up for txPullUp) on the
// device and in the cache; stops at the first the device cannot scroll.
void txPushDown(TextObj* text, const TextPara* changed, double by);
void txPullUp(TextObj* text, const TextPara* changed, double by);
