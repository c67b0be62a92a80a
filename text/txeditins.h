// Typing into a text: characters inserted at the caret with the line-break
// rules of the insertion mode, backspace and forward deletion, and the
// removal of a range of characters that may span paragraphs.
#pragma once

#include <cstdint>

#include "text/txline.h"
#include "text/txobj.h"

// Inserts the characters: at the caret of the edited text (replacing the
// selection; 8 deletes backwards, CR and LF break paragraphs as the mode
// says), else appended to the last paragraph, each LF starting a new one.
// 0, or FE_LIMITCHECK when a paragraph would pass its length (the
// characters from there on are not inserted; appending inserts nothing).
// Draws under the text's device transform, which the caller makes current.
int32_t txInsertChars(TextObj* text, const char* chars, int32_t count);
// Message 804: txInsertChars under the text's transform, then the frame of
// a box text erased and invalidated for repainting.
int32_t txInsertMessage(TextObj* text, const char* chars, int32_t count);
// The backspace key: the selection, or the character before the caret, is
// removed, the text relaid out and the caret shown. Under the transform.
void txDelete(TextObj* text);
// Message 805: the selection, or the character after the caret; -1 when the
// text is not the edited one.
int32_t txDeleteForward(TextObj* text);
// Removes the characters from a up to b (a not after b). When b lies in a
// later paragraph the paragraphs between go and b's paragraph is joined to
// a's; b then points at the join. Should the join pass a paragraph's
// length, b's paragraph stays and b points at its start.
void txDelRange(TextObj* text, TxPos* a, TxPos* b);
// Relays out from the paragraph's first cached line (the whole text when it
// has none). Under the transform.
void txRelayoutFromPara(TextObj* text, TextPara* para);
