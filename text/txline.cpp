/*
 * Keeps the editor's state in one module-wide record and remembers where layout last put each
 * line. The recording functions look up a paragraph's entry by linear search, append one if
 * needed, and store its place, lines and line count; lookups only search and never create an
 * entry. Nothing here draws: the result of txLineRecord tells its caller whether a line still
 * matches what was stored. txEditInit has to run first, since without the record the setters store
 * nothing and the lookups find nothing.
 */
#include "text/txline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/alloc.h"

// Only one text is edited at a time, so there is one cache: an entry per
// paragraph laid out since editing began, in the order layout met them
// (which is ring order), each with its own array of lines. Entries point at
// paragraphs without counting them; a paragraph deleted takes its entry
// with it (txDeleteLinePos), so no entry outlives its paragraph.

namespace {

TxEditState* edit = nullptr;

constexpr double kTxLineTolerance = 1e-6;

// An index of 0 or more also proves that the editor record exists, so callers may then use `edit`
// unchecked.
int32_t entryIndex(const TextPara* para) {
  if (!edit || !para) return -1;
  for (int32_t i = 0; i < edit->lines.count; ++i)
    if (edit->lines.entries[i].para == para) return i;
  return -1;
}

TxParaLines* entryOf(const TextPara* para) {
  const int32_t i = entryIndex(para);
  return i < 0 ? nullptr : &edit->lines.entries[i];
}

// The paragraph's entry, added at the end when it has none.
TxParaLines* entryMade(TextPara* para) {
  if (!edit) return nullptr;
  if (TxParaLines* e = entryOf(para)) return e;
  TxLineCache& c = edit->lines;
  if (c.count >= static_cast<int32_t>(c.cap)) uAllocT(&c.entries, &c.cap, c.count + 8);
  // The slot may still hold the line pointer of an entry dropped or moved down earlier, so it is
  // cleared before use; otherwise two entries could own one array.
  TxParaLines* e = &c.entries[c.count++];
  *e = TxParaLines{};
  e->para = para;
  return e;
}

void growLines(TxParaLines* e, int32_t count) {
  if (count <= static_cast<int32_t>(e->cap)) return;
  const int32_t old = static_cast<int32_t>(e->cap);
  // Grows by half plus 4 to keep reallocations rare: from 4 lines, a request for 5 asks for max(5,
  // 4 + 2 + 4) = 10.
  uAllocT(&e->lines, &e->cap, std::max(count, old + old / 2 + 4));
  // Lines never recorded never match a record.
  for (int32_t i = old; i < static_cast<int32_t>(e->cap); ++i) e->lines[i].invalid = 1;
}

void dropEntries(int32_t from) {
  TxLineCache& c = edit->lines;
  for (int32_t i = from; i < c.count; ++i) uFree(&c.entries[i].lines);
  c.count = std::min(c.count, from);
}

// A NaN is near nothing, so a line holding one is stored anew each time.
bool near(float a, float b) { return std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= kTxLineTolerance; }

bool sameLine(const TxLine& a, const TxLine& b) {
  return near(a.x, b.x) && near(a.depth, b.depth) && near(a.ascent, b.ascent) && near(a.descent, b.descent) &&
         near(a.width, b.width) && near(a.widthWithSpaces, b.widthWithSpaces) &&
         near(a.extraPerGap, b.extraPerGap) && near(a.freeSpace, b.freeSpace) && a.start == b.start &&
         a.length == b.length && a.style == b.style;
}

}  // namespace

TxEditState* txEditState() { return edit; }

bool txIsEdited(const TextObj* text) { return edit && text && edit->text == text; }

void txEditInit() {
  if (edit) return;
  uAllocT(&edit, nullptr, 1);
  edit->insertMode = kTxInsertFast;
}

void txEditClose() {
  if (!edit) return;
  // The entries own their line arrays, so these go before the entry array, and that before the
  // record.
  dropEntries(0);
  uFree(&edit->lines.entries);
  uFree(&edit);
}

void txEditReset() {
  if (!edit) return;
  edit->text = nullptr;
  edit->caret = TxPos{};
  edit->anchor = TxPos{};
  // The layout parameters, remembered column and insertion mode survive a reset, as does the entry
  // array for reuse.
  dropEntries(0);
}

void txEditForgetPara(const TextPara* para) {
  if (!edit || !para) return;
  if (edit->caret.para == para) edit->caret = TxPos{};
  if (edit->anchor.para == para) edit->anchor = TxPos{};
}

int32_t txSetInsertMode(int32_t mode) {
  if (edit) edit->insertMode = mode;
  return mode;
}

TxLine* txLineFind(const TextPara* para, int32_t line, int32_t* count) {
  const TxParaLines* e = entryOf(para);
  if (count) *count = e ? e->count : 0;
  if (!e || line < 0 || line >= e->count) return nullptr;
  return &e->lines[line];
}

int32_t txLineRecord(TextPara* para, int32_t line, const TxLine* values) {
  if (line < 0) return 0;
  TxParaLines* e = entryMade(para);
  if (!e) return 0;
  if (line < e->count && !e->lines[line].invalid && sameLine(e->lines[line], *values)) return 1;
  growLines(e, line + 1);
  e->lines[line] = *values;
  e->lines[line].invalid = 0;
  e->count = std::max(e->count, line + 1);
  return 0;
}

void txLineSetCount(TextPara* para, int32_t count) {
  TxParaLines* e = entryMade(para);
  if (!e) return;
  count = std::max(count, 0);
  growLines(e, count);
  // Lowering the count leaves the records beyond it in place, but txLineRecord matches only below
  // the count.
  e->count = count;
}

void txParaSetPlace(TextPara* para, double x, double depth, double height) {
  TxParaLines* e = entryMade(para);
  if (!e) return;
  e->x = static_cast<float>(x);
  e->depth = static_cast<float>(depth);
  e->height = height;
}

bool txParaGetPlace(const TextPara* para, double* x, double* depth, double* height) {
  const TxParaLines* e = entryOf(para);
  if (x) *x = e ? e->x : 0;
  if (depth) *depth = e ? e->depth : 0;
  if (height) *height = e ? e->height : 0;
  return e != nullptr;
}

void txLineShiftStarts(const TextPara* para, int32_t index, int32_t limit, int32_t count) {
  TxParaLines* e = entryOf(para);
  if (!e) return;
  for (int32_t i = 0; i < e->count; ++i) {
    TxLine& l = e->lines[i];
    // With index 10, limit 40 and count -5, a start of 30 becomes 25, 12 becomes max(7, 10) = 10,
    // and 10 itself stays.
    if (l.start > index && l.start <= limit) l.start = std::max(l.start + count, index);
  }
}

void txLineDropAfter(const TextPara* para) {
  if (!edit) return;
  if (!para) {
    dropEntries(0);
    return;
  }
  const int32_t i = entryIndex(para);
  if (i >= 0) dropEntries(i + 1);
}

extern "C" void txDeleteLinePos(TextPara* para) {
  const int32_t i = entryIndex(para);
  if (i < 0) return;
  TxLineCache& c = edit->lines;
  uFree(&c.entries[i].lines);
  // Closing the gap keeps the entries in ring order, which txLineDropAfter relies on; deleting
  // entry 1 of 5 moves 3 down.
  std::memmove(&c.entries[i], &c.entries[i + 1], sizeof(TxParaLines) * static_cast<size_t>(c.count - i - 1));
  --c.count;
}
