// Copy and paste between texts, and a text's characters as one string: the
// selection copied into a new text with its paragraphs and runs, another
// text's paragraphs put in place of the selection, all paragraphs joined by
// line feeds (or the laid-out lines, for export).
#pragma once

#include <cstdint>

#include "text/txobj.h"

// Export flag of txGetString: the laid-out lines, each ending in LF, and
// one LF more between paragraphs.
inline constexpr int32_t kTxStringLines = 2;

// A new text holding the characters from (fromPara, from) up to (toPara,
// to) with their paragraph styles and runs, the source's text style, box,
// matrix and header; with emptyAfter an empty paragraph follows.
TextObj* txCopyRange(TextObj* source, TextPara* fromPara, int32_t from, TextPara* toPara, int32_t to,
                     bool emptyAfter);
// Message 806: 0 with the copy in the slot; 1 when nothing is selected.
int32_t txCopySel(TextObj* text, GObj** slot);
// Message 807: the other text's paragraphs in place of the selection (at
// the end of a text not being edited), the caret after them. 0, or
// FE_LIMITCHECK when a paragraph would pass its length (nothing changes).
int32_t txPaste(TextObj* text, TextObj* other);
// Message 808: a new NUL-terminated string (uAlloc) and its length. 0, or
// FE_LIMITCHECK when it would pass 65535 bytes (the slots untouched).
int32_t txGetString(TextObj* text, char** chars, int32_t* length, int32_t flags);
