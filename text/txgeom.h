// A text as a graphic object: its envelope, snap points, whole copy,
// nearest point, transform, the corners of its box and the handles that
// move and resize a box text, its outline, info fields and feedback, and
// its keyed attributes.
//
// The box runs from (0, 0) to (width, -height) in text units, y up; the
// handle bits 1, 2, 4, 8 name its top-left, top-right, bottom-left and
// bottom-right corners, the order in which its corners are enumerated.
#pragma once

#include <cstdint>

#include "text/txobj.h"

// True for the messages txGeomMessage answers.
bool txGeomAnswers(int32_t msg);
int32_t txGeomMessage(TextObj* text, int32_t msg, intptr_t a, intptr_t b, intptr_t c);

// A copy of the whole text: its paragraphs with their styles and runs, a
// copy of its text style, box, matrix, anchor, justification and the box
// and one-line bits. Count 0.
TextObj* txCopyWhole(TextObj* text);

// The box corner of handle index k (0 to 3) in world coordinates.
void txHandleCorner(const TextObj* text, int32_t k, double out[3]);

// The attribute check list, made at the class's start and freed at its close.
void txGeomInit();
void txGeomClose();
