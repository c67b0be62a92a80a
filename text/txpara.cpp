#include "text/txpara.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/alloc.h"
#include "base/message.h"
#include "fe/obj.h"
#include "model/style.h"
#include "text/txline.h"
#include "view/vwsheet.h"

// A paragraph's runs are ordered by start and the first starts at 0; run i
// covers the characters up to the next run's start (the last up to the
// length), and every run holds one reference to its style. After each edit
// the list is normalised: a run with its predecessor's style record goes,
// and of two runs where the later does not start after the earlier, the
// earlier goes. Between edits two runs may share a start: the first is then
// empty and holds the style for typing there. A paragraph always has a run.
//
// The character buffer holds `capacity` characters and one byte more, kept
// NUL after the last character, so that plug-ins reading a paragraph as a C
// string stop at its end.

namespace {

void bufferResize(TextPara* p, int32_t capacity) {
  uint32_t cap = p->text ? static_cast<uint32_t>(p->capacity) + 1 : 0;
  uAllocT(&p->text, &cap, capacity + 1);
  p->capacity = capacity;
  p->text[std::min<int32_t>(p->length, capacity)] = 0;
}

void runInsert(TextRuns* r, int32_t at, Style* style, int32_t start) {
  if (r->count >= static_cast<int32_t>(r->cap)) uAllocT(&r->items, &r->cap, r->count + 4);
  std::memmove(&r->items[at + 1], &r->items[at], sizeof(TextRun) * static_cast<size_t>(r->count - at));
  if (style) styleRef(style);
  r->items[at] = TextRun{style, start};
  ++r->count;
}

void runErase(TextRuns* r, int32_t at) {
  styleUnref(r->items[at].charStyle);
  std::memmove(&r->items[at], &r->items[at + 1], sizeof(TextRun) * static_cast<size_t>(r->count - at - 1));
  --r->count;
}

// Runs starting at or after the length go; with none left the array goes too.
void runsTruncate(TextRuns* r, int32_t length) {
  while (r->count > 0 && r->items[r->count - 1].start >= length) runErase(r, r->count - 1);
  if (r->count == 0) txRunsFree(r);
}

// The runs after an insertion (count > 0, of `style`) or a deletion (count
// < 0) at index. Every run is moved, whatever its start. A run at the index
// itself that carries the inserted style stays, so the insertion joins it;
// where several runs start at the index, the empty ones before the last stay
// too, so an insertion of an empty run's style fills it.
void runsShift(TextRuns* r, int32_t index, int32_t count, const Style* style) {
  int32_t i = 0;
  while (i < r->count && r->items[i].start < index) ++i;
  if (i < r->count && r->items[i].start == index)
    while (i + 1 < r->count && r->items[i + 1].start == index) ++i;
  for (; i < r->count; ++i) {
    TextRun& run = r->items[i];
    const int32_t moved = run.start + count;
    if (run.start == index && run.charStyle == style && moved >= index) continue;
    run.start = std::max(moved, index);
  }
  // No run before the first: characters put ahead of it take its style.
  if (r->count > 0) r->items[0].start = 0;
  txRunsNormalise(r);
}

TextPara* allocPara(TextObj* text, TextPara* before) {
  TextPara* p = nullptr;
  uAllocT(&p, nullptr, 1);
  if (!text->firstPara) {
    p->next = p->prev = p;
    text->firstPara = p;
    return p;
  }
  TextPara* at = before ? before : text->firstPara;
  p->next = at;
  p->prev = at->prev;
  at->prev->next = p;
  at->prev = p;
  return p;
}

// Opens `count` characters of room at index.
void makeRoom(TextPara* p, int32_t index, int32_t count) {
  const int32_t length = p->length + count;
  if (!p->text || length > p->capacity) bufferResize(p, length + length / 4);
  std::memmove(p->text + index + count, p->text + index, static_cast<size_t>(p->length - index));
  p->length = static_cast<uint16_t>(length);
  p->text[length] = 0;
}

int32_t checkInsert(const TextPara* p, int32_t index, int32_t count) {
  if (!p || index < 0 || index > p->length || count < 0) return FE_RANGECHECK;
  if (p->length + count > kTxParaMax) return FE_LIMITCHECK;
  return 0;
}

}  // namespace

void txRunInsert(TextRuns* r, int32_t at, Style* style, int32_t start) { runInsert(r, at, style, start); }
void txRunErase(TextRuns* r, int32_t at) { runErase(r, at); }

void txRunsFree(TextRuns* r) {
  for (int32_t i = 0; i < r->count; ++i) styleUnref(r->items[i].charStyle);
  uFree(&r->items);
  *r = TextRuns{};
}

void txRunsNormalise(TextRuns* r) {
  int32_t i = 1;
  while (i < r->count) {
    if (r->items[i].charStyle == r->items[i - 1].charStyle) {
      runErase(r, i);
    } else if (r->items[i - 1].start >= r->items[i].start) {
      runErase(r, i - 1);
      i = std::max(i - 1, 1);
    } else {
      ++i;
    }
  }
}

Style* txFreshCharStyle() {
  Style* s = nullptr;
  if (styleDefChar()) styleCopyChar(styleDefChar(), &s);
  if (!s) s = styleNew(kStyleChar);
  // Sizes are stored for a view scale of 1; without a view there is no factor.
  const double factor = vwGetViewScaleCode(1);
  if (factor > 0) s->chr.size = static_cast<float>(s->chr.size / factor);
  styleRef(s);
  return styleIntern(s);
}

void txRunsEnsure(TextPara* p) {
  if (p->runs.count > 0) return;
  Style* s = txFreshCharStyle();
  runInsert(&p->runs, 0, s, 0);
  styleUnref(s);  // the run holds it
}

extern "C" TextPara* txCreatePara(TextObj* text, TextPara* before, Style* paraStyle, const char* chars,
                                  int32_t length, const TextRun* runs, int32_t runCount) {
  length = std::clamp(length, 0, kTxParaMax);
  TextPara* p = allocPara(text, before);
  if (paraStyle) {
    styleRef(paraStyle);
    p->paraStyle = paraStyle;
  } else {
    Style* s = nullptr;
    if (styleDefPara()) styleCopyPara(styleDefPara(), &s);
    if (!s) s = styleNew(kStylePara);
    styleRef(s);
    p->paraStyle = styleIntern(s);
  }
  if (length > 0 && chars) {
    bufferResize(p, length);
    std::memcpy(p->text, chars, static_cast<size_t>(length));
    p->length = static_cast<uint16_t>(length);
    p->text[length] = 0;
  }
  for (int32_t i = 0; i < runCount; ++i) runInsert(&p->runs, p->runs.count, runs[i].charStyle, runs[i].start);
  txRunsEnsure(p);
  return p;
}

extern "C" void txDeletePara(TextObj* text, TextPara* p) {
  if (!p) return;
  uFree(&p->text);
  txRunsFree(&p->runs);
  if (p->next == p) {
    text->firstPara = nullptr;
  } else {
    if (text->firstPara == p) text->firstPara = p->next;
    p->prev->next = p->next;
    p->next->prev = p->prev;
  }
  styleUnref(p->paraStyle);
  txDeleteLinePos(p);
  txEditForgetPara(p);
  uFree(&p);
}

extern "C" int32_t txInsertText(TextObj*, TextPara* p, int32_t index, const char* chars, int32_t count,
                                Style* style) {
  if (int32_t rc = checkInsert(p, index, count)) return rc;
  if (count == 0) return 0;
  if (!chars) return FE_RANGECHECK;
  const int32_t oldLength = p->length;
  makeRoom(p, index, count);
  std::memcpy(p->text + index, chars, static_cast<size_t>(count));
  runsShift(&p->runs, index, count, style);
  txLineShiftStarts(p, index, oldLength, count);
  return 0;
}

extern "C" void txDelText(TextObj*, TextPara* p, int32_t index, int32_t count) {
  if (!p || count <= 0 || index < 0 || index + count > p->length) return;
  const int32_t oldLength = p->length;
  const int32_t length = oldLength - count;
  std::memmove(p->text + index, p->text + index + count, static_cast<size_t>(oldLength - index - count));
  p->length = static_cast<uint16_t>(length);
  p->text[length] = 0;
  runsShift(&p->runs, index, -count, nullptr);
  txLineShiftStarts(p, index, oldLength, -count);
  runsTruncate(&p->runs, length);
  txRunsEnsure(p);
  if (p->capacity >= length + length / 4) bufferResize(p, std::max(length, 1));
}

extern "C" int32_t txInsertPara(TextObj*, TextPara* p, TextPara* other, int32_t index) {
  if (!other) return FE_RANGECHECK;
  const int32_t count = other->length;
  if (int32_t rc = checkInsert(p, index, count)) return rc;
  if (count == 0) return 0;
  const int32_t oldLength = p->length;
  // The style of the character now at index, for the characters after the
  // inserted ones (a paragraph may be inserted into itself).
  Style* after = index < oldLength ? txStyleOfChar(p, index) : nullptr;
  if (after) styleRef(after);
  TextRuns theirs{};
  for (int32_t i = 0; i < other->runs.count; ++i)
    runInsert(&theirs, theirs.count, other->runs.items[i].charStyle, other->runs.items[i].start);
  // A copy first: a paragraph may be inserted into itself.
  const std::string chars(other->text, static_cast<size_t>(count));
  makeRoom(p, index, count);
  std::memcpy(p->text + index, chars.data(), static_cast<size_t>(count));
  TextRuns& r = p->runs;
  int32_t at = 0;
  while (at < r.count && r.items[at].start <= index) ++at;
  for (int32_t i = at; i < r.count; ++i) r.items[i].start += count;
  for (int32_t i = 0; i < theirs.count; ++i) runInsert(&r, at++, theirs.items[i].charStyle, theirs.items[i].start + index);
  if (after) {
    runInsert(&r, at, after, index + count);
    styleUnref(after);
  }
  txRunsFree(&theirs);
  txRunsNormalise(&r);
  txLineShiftStarts(p, index, oldLength, count);
  return 0;
}

extern "C" void txSplitPara(TextObj* text, TextPara* p, int32_t index) {
  if (!p) return;
  index = std::clamp<int32_t>(index, 0, p->length);
  TextPara* q = txCreatePara(text, p->next, p->paraStyle, p->text ? p->text + index : nullptr, p->length - index,
                             p->runs.items, p->runs.count);
  // The new paragraph's runs from the split on: each moves back by index;
  // those that started before collapse onto 0, and normalising keeps the
  // last of them, the style at the split.
  for (int32_t i = 0; i < q->runs.count; ++i) q->runs.items[i].start = std::max(q->runs.items[i].start - index, 0);
  txRunsNormalise(&q->runs);
  if (index < p->length) {
    p->length = static_cast<uint16_t>(index);
    p->text[index] = 0;
    // An emptied paragraph keeps its first run, the style to type in.
    while (p->runs.count > 1 && p->runs.items[p->runs.count - 1].start >= index) runErase(&p->runs, p->runs.count - 1);
  }
}

void txParaSetChars(TextPara* p, const char* chars, int32_t length) {
  length = std::clamp(length, 0, kTxParaMax);
  if (length > p->capacity || !p->text) bufferResize(p, length);
  if (length > 0) std::memmove(p->text, chars, static_cast<size_t>(length));
  p->length = static_cast<uint16_t>(length);
  p->text[length] = 0;
  while (p->runs.count > 1 && p->runs.items[p->runs.count - 1].start >= length) runErase(&p->runs, p->runs.count - 1);
  txRunsEnsure(p);
  txDeleteLinePos(p);
}

Style* txStyleOfChar(const TextPara* p, int32_t index) {
  const TextRuns& r = p->runs;
  Style* s = nullptr;
  for (int32_t i = 0; i < r.count && r.items[i].start <= index; ++i) s = r.items[i].charStyle;
  return s ? s : (r.count ? r.items[0].charStyle : nullptr);
}

Style* txStyleAt(const TextPara* p, int32_t index) {
  const TextRuns& r = p->runs;
  if (r.count == 0) {
    uError(0, "TtxSetStyle zero case", nullptr);
    return nullptr;
  }
  int32_t i = 1;
  while (i < r.count && r.items[i].start < index) ++i;
  if (i == r.count || r.items[i].start > index) return r.items[i - 1].charStyle;
  if (i + 1 < r.count && r.items[i + 1].start == index) return r.items[i].charStyle;
  if (index == p->length || (index > 0 && p->text && p->text[index - 1] == ' ')) return r.items[i].charStyle;
  return r.items[i - 1].charStyle;
}

int32_t txRunNext(const TextRuns* r, const Style* style, int32_t index, Style** next) {
  int32_t i = 0;
  while (i < r->count && r->items[i].start < index) ++i;
  while (i < r->count &&
         (r->items[i].charStyle == style || (i + 1 < r->count && r->items[i].start == r->items[i + 1].start)))
    ++i;
  if (i == r->count) {
    if (next) *next = nullptr;
    return kTxNoRun;
  }
  if (next) *next = r->items[i].charStyle;
  return r->items[i].start - index;
}
