// The text programming interface: texts made and restyled from attribute
// lists, fitted to their first paragraph and placed at their anchor, box
// texts made from characters, corners, natural width, centring, the
// paragraph properties, and the seams of the selection tools that need a
// text's box or style.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "text/txapic.h"
#include "text/txobj.h"

// textSetAttr's list on the record: every code up to 0 or the first it does
// not know (logged, nothing more read). 0, or -1 when a step failed (a size
// on a text whose y axis has length 0; the other steps still apply).
int32_t txSetAttrList(TextObj* text, int32_t code, va_list* args);

// Measures the first paragraph, stores width and height, and moves the
// matrix's origin so that the anchor sits where the justification says.
void txFitAndPlace(TextObj* text);
// Moves the matrix's origin to the point (the axes stay).
void txMoveOrigin(TextObj* text, const double point[3]);

// Characters cut into paragraphs at CR, LF, CR LF and LF CR; at least one.
void txSetParagraphs(TextObj* text, const char* chars, int32_t length);

// The eyedropper's text rule: the target's first paragraph becomes one run
// with the size, slant, flag and font of the source's first run, and the
// source's font name is put on the whole target.
void txCopyTextStyle(GObj* source, GObj* target);

// Fills the selection tools' seams (polygon selection's text box, the
// eyedropper's text style).
void txApiConnect();
