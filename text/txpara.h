// The paragraph store of text objects: paragraphs made, cut, joined and
// deleted, characters inserted and removed with their style runs kept
// normalised, and the run queries typing and layout ask.
#pragma once

#include <cstdint>

#include "text/txobj.h"

// txRunNext's answer past the last change of style.
inline constexpr int32_t kTxNoRun = 0xFFFF;

extern "C" {
// A new paragraph linked ahead of `before` (null: at the end of the ring).
// A null paragraph style takes a fresh copy of the default; with no runs the
// paragraph gets the fresh default run.
TextPara* txCreatePara(TextObj* text, TextPara* before, Style* paraStyle, const char* chars, int32_t length,
                       const TextRun* runs, int32_t runCount);
void txDeletePara(TextObj* text, TextPara* para);
// 0, or FE_LIMITCHECK when the paragraph would pass kTxParaMax characters
// (nothing is inserted); FE_RANGECHECK for an index outside the paragraph.
int32_t txInsertText(TextObj* text, TextPara* para, int32_t index, const char* chars, int32_t count, Style* style);
void txDelText(TextObj* text, TextPara* para, int32_t index, int32_t count);
// Inserts every character of `other` at `index`, each keeping its style;
// `other` is left as it was. 0, FE_LIMITCHECK or FE_RANGECHECK as above.
int32_t txInsertPara(TextObj* text, TextPara* para, TextPara* other, int32_t index);
// Cuts the paragraph at `index`: the characters from there on go to a new
// paragraph linked after it, with the same paragraph style and their runs.
void txSplitPara(TextObj* text, TextPara* para, int32_t index);
}

// The style for characters typed at `index`; null (reported) for a
// paragraph without runs.
Style* txStyleAt(const TextPara* para, int32_t index);
// The characters from `index` up to the next change away from `style`, and
// the style beginning there; kTxNoRun and null when none follows.
int32_t txRunNext(const TextRuns* runs, const Style* style, int32_t index, Style** next);
// The style of the character at `index` (the last run starting at or before it).
Style* txStyleOfChar(const TextPara* para, int32_t index);

// A copy of the default character style with its size divided by the
// current view's scale factor, interned and counted for the caller.
Style* txFreshCharStyle();

// Replaces the characters (at most kTxParaMax), keeping the runs that
// start inside the new length and always the first.
void txParaSetChars(TextPara* para, const char* chars, int32_t length);

// Run-list upkeep, shared with the document reader.
void txRunsNormalise(TextRuns* runs);
void txRunsFree(TextRuns* runs);
// Gives the paragraph one fresh default run when it has none.
void txRunsEnsure(TextPara* para);
// A run inserted at item `at` (the style gains a reference), and a run
// removed with its reference; no normalising.
void txRunInsert(TextRuns* runs, int32_t at, Style* style, int32_t start);
void txRunErase(TextRuns* runs, int32_t at);
