// Text styles by key: messages 809 to 814 of text objects, which read the
// text, paragraph and character styles and set one attribute of them over
// the edited range (the whole text when it is not edited), and the run
// splitting a character attribute on part of a paragraph needs.
#pragma once

#include <cstdint>

#include "fe/obj.h"
#include "text/txobj.h"

// A range of a text: from (para, index) up to (para, index).
struct TxRange {
  TextPara* fromPara;
  int32_t from;
  TextPara* toPara;
  int32_t to;
};

// The edited text's selection in order, else the whole text (first
// paragraph's start to the last one's end). False for a text without
// paragraphs.
bool txStyleRange(const TextObj* text, TxRange* range);
bool txWholeRange(const TextObj* text, TxRange* range);

// Messages 809 to 814; a and b as the wrappers pass them (style slot, or
// key and value).
int32_t txStyleMessage(TextObj* text, int32_t msg, intptr_t a, intptr_t b);

// 812: a copy of the text style gets the attribute, is interned and
// replaces it. 0, or the style's error (nothing changed).
int32_t txPutTextStyle(TextObj* text, const FeObj* key, const FeObj* value);
// 813 over the paragraphs of the range.
int32_t txPutParaStyle(TextObj* text, const TxRange& range, const FeObj* key, const FeObj* value);
// 814 over the runs of the range; with trimSpaces the spaces just before
// the range's end (in its last paragraph) are left out, as a selection's
// are.
int32_t txPutCharStyle(TextObj* text, const TxRange& range, const FeObj* key, const FeObj* value,
                       bool trimSpaces = true);

// The attribute on the runs of [c, d) of the paragraph: runs split at c
// and d, an empty range made an empty run at c that holds the style for
// what is typed there. 0, or the style's error.
int32_t txApplyCharAttr(TextPara* para, int32_t c, int32_t d, const FeObj* key, const FeObj* value);

// The same puts with the key named and a number or characters as the
// value, as the programming interface sets them. msg is 812, 813 or 814;
// the range is the whole text, every character of it.
int32_t txPutStyleReal(TextObj* text, int32_t msg, const char* key, double value);
int32_t txPutStyleChars(TextObj* text, int32_t msg, const char* key, const char* chars, int32_t length);
