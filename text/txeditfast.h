// The fast paths of typing and deleting inside one line, one table per
// paragraph alignment (left, right, centre): shifting the line's pixels and
// moving words between lines instead of relaying out the paragraph. Every
// entry may refuse; a refusal makes the caller relay out the paragraph,
// which is always right. The entries are text/txfast's.
#pragma once

#include <cstdint>

#include "text/txline.h"
#include "text/txobj.h"

struct TxFastPaths {
  // Before the characters are inserted: 1 when the line was updated.
  int32_t (*insert)(TextObj* text, TxPos* caret, const char* chars, int32_t count);
  // Room of `width` on the line for an insertion at caret x.
  int32_t (*makeRoom)(TextObj* text, TextPara* para, int32_t line, double width, double caretX);
  // After an insertion or a fast deletion: words pulled up to the lines
  // that now have room.
  int32_t (*pullUp)(TextObj* text, TxPos* caret);
  // After the characters between a and b were removed.
  int32_t (*erase)(TextObj* text, TxPos* a, TxPos* b);
};

// Indexed by alignment 0 to 2.
extern TxFastPaths txFastPaths[3];

// The entry of the paragraph's alignment, or null (justified and others).
const TxFastPaths* txFastPathsFor(const TextPara* para);
// Puts the fast entries back (tests).
void txFastPathsReset();
// Every entry refuses: the relayout alone (tests, benchmarks).
void txFastPathsRefuse();
