#include "text/txstyle.h"

#include <algorithm>
#include <cstring>

#include "fe/class.h"
#include "fe/string.h"
#include "model/style.h"
#include "text/txline.h"
#include "text/txpara.h"

// Styles are shared: a put never changes a style in place. It changes a
// copy, interns it (an equal style already in the table is taken instead)
// and puts it where the old one was, releasing the old one. A failed put
// frees the copy and leaves everything as it was.
//
// Runs of a paragraph may share a start while a style waits for typing:
// the first of them is empty. The character put keeps that form, so its
// normalising is its own (only equal neighbours and runs past the end go).

namespace {

// The copy with the attribute set, interned and counted; null with *rc set
// when the style refused the attribute.
Style* withAttr(const Style* old, const FeObj* key, const FeObj* value, int32_t* rc) {
  Style* copy = nullptr;
  styleCopy(old, &copy);
  if (!copy) {
    *rc = -1;
    return nullptr;
  }
  *rc = styleAttrPut(copy, key, value);
  if (*rc != 0) {
    styleUnref(copy);  // count 0: freed
    return nullptr;
  }
  styleRef(copy);
  return styleIntern(copy);
}

bool replaceStyle(Style** slot, const FeObj* key, const FeObj* value, int32_t* rc) {
  Style* s = withAttr(*slot, key, value, rc);
  if (!s) return false;
  styleUnref(*slot);
  *slot = s;
  return true;
}

int32_t runStartingAt(const TextRuns& r, int32_t index) {
  for (int32_t i = 0; i < r.count; ++i)
    if (r.items[i].start == index) return i;
  return -1;
}

// The run holding the character at index: the last run starting at or
// before it.
int32_t runHolding(const TextRuns& r, int32_t index) {
  int32_t k = 0;
  for (int32_t i = 0; i < r.count && r.items[i].start <= index; ++i) k = i;
  return k;
}

// A new run at index with the style of the run holding it, after every run
// starting at or before index.
void splitAt(TextRuns* r, int32_t index) {
  const int32_t k = runHolding(*r, index);
  int32_t at = k + 1;
  while (at < r->count && r->items[at].start <= index) ++at;
  txRunInsert(r, at, r->items[k].charStyle, index);
}

void normaliseEqual(TextPara* p) {
  TextRuns* r = &p->runs;
  for (int32_t i = 1; i < r->count;) {
    if (styleEqual(r->items[i].charStyle, r->items[i - 1].charStyle) || r->items[i].start > p->length)
      txRunErase(r, i);
    else
      ++i;
  }
}

TextPara* lastPara(const TextObj* t) { return t->firstPara ? t->firstPara->prev : nullptr; }

// Paragraphs from the range's first to its last, in ring order.
template <class Fn>
int32_t eachPara(const TxRange& range, Fn&& fn) {
  TextPara* p = range.fromPara;
  for (;;) {
    if (int32_t rc = fn(p)) return rc;
    if (p == range.toPara) return 0;
    p = p->next;
    if (p == range.fromPara) return 0;  // the last end is not in the ring
  }
}

// True when p comes after q in the text: a later paragraph of the ring, or
// a greater index in the same one. Unplaced positions order as well.
bool after(const TextObj* t, const TxPos& p, const TxPos& q) {
  if (p.para == q.para) return p.at.start > q.at.start;
  for (const TextPara* r = t->firstPara; r; r = r->next) {
    if (r == q.para) return true;
    if (r == p.para || r->next == t->firstPara) return false;
  }
  return false;
}

// The character style at the caret, one step into the selection.
Style* caretStyle(const TextObj* t) {
  const TxEditState* e = txEditState();
  const TxPos& caret = e->caret;
  if (!caret.para) return nullptr;
  int32_t index = caret.at.start;
  if (e->anchor.para && after(t, e->anchor, caret)) ++index;
  else if (e->anchor.para && after(t, caret, e->anchor)) --index;
  return txStyleAt(caret.para, std::clamp<int32_t>(index, 0, caret.para->length));
}

int32_t getStyle(TextObj* t, int32_t msg, Style** out) {
  if (!out) return -1;
  const bool edited = txIsEdited(t);
  switch (msg) {
    case objmGetStyleText: *out = t->textStyle; return 0;
    case objmGetStylePara: {
      const TextPara* p = edited && txEditState()->caret.para ? txEditState()->caret.para : t->firstPara;
      if (!p) return -1;
      *out = p->paraStyle;
      return 0;
    }
    default: {
      Style* s = edited ? caretStyle(t) : (t->firstPara && t->firstPara->runs.count > 0
                                               ? t->firstPara->runs.items[0].charStyle
                                               : nullptr);
      if (!s) return -1;
      *out = s;
      return 0;
    }
  }
}

// A key and value made for one put and released after it.
struct KeyValue {
  FeObj key{}, value{};
  int32_t rc = 0;
  KeyValue(const char* name) {
    feMakeNull(&key);
    feMakeNull(&value);
    rc = feMakeName(&key, name, static_cast<int32_t>(std::strlen(name)));
  }
  ~KeyValue() {
    feFree(&key);
    feFree(&value);
  }
};

int32_t putByMessage(TextObj* t, int32_t msg, const FeObj* key, const FeObj* value, bool whole) {
  TxRange range{};
  if (msg != objmPutStyleText && !(whole ? txWholeRange(t, &range) : txStyleRange(t, &range))) return -1;
  switch (msg) {
    case objmPutStyleText: return txPutTextStyle(t, key, value);
    case objmPutStylePara: return txPutParaStyle(t, range, key, value);
    case objmPutStyleChar: return txPutCharStyle(t, range, key, value, !whole);
    default: return -1;
  }
}

}  // namespace

bool txWholeRange(const TextObj* t, TxRange* range) {
  if (!t->firstPara) return false;
  TextPara* last = lastPara(t);
  *range = TxRange{t->firstPara, 0, last, last->length};
  return true;
}

bool txStyleRange(const TextObj* t, TxRange* range) {
  const TxEditState* e = txIsEdited(t) ? txEditState() : nullptr;
  if (!e || !e->caret.para || !e->anchor.para) return txWholeRange(t, range);
  const bool anchorFirst = after(t, e->caret, e->anchor);
  const TxPos& a = anchorFirst ? e->anchor : e->caret;
  const TxPos& b = anchorFirst ? e->caret : e->anchor;
  *range = TxRange{a.para, std::clamp<int32_t>(a.at.start, 0, a.para->length), b.para,
                   std::clamp<int32_t>(b.at.start, 0, b.para->length)};
  return true;
}

int32_t txPutTextStyle(TextObj* t, const FeObj* key, const FeObj* value) {
  int32_t rc = 0;
  replaceStyle(&t->textStyle, key, value, &rc);
  return rc;
}

int32_t txPutParaStyle(TextObj*, const TxRange& range, const FeObj* key, const FeObj* value) {
  return eachPara(range, [&](TextPara* p) {
    int32_t rc = 0;
    replaceStyle(&p->paraStyle, key, value, &rc);
    return rc;
  });
}

int32_t txPutCharStyle(TextObj*, const TxRange& range, const FeObj* key, const FeObj* value, bool trimSpaces) {
  return eachPara(range, [&](TextPara* p) {
    const int32_t c = p == range.fromPara ? range.from : 0;
    int32_t d = p == range.toPara ? range.to : p->length;
    if (p == range.toPara && trimSpaces)
      while (d > c && p->text[d - 1] == ' ') --d;
    return txApplyCharAttr(p, c, d, key, value);
  });
}

int32_t txApplyCharAttr(TextPara* p, int32_t c, int32_t d, const FeObj* key, const FeObj* value) {
  txRunsEnsure(p);
  TextRuns* r = &p->runs;
  c = std::clamp<int32_t>(c, 0, p->length);
  d = std::clamp<int32_t>(d, c, p->length);
  const bool startsAtC = runStartingAt(*r, c) >= 0;
  if (c == d) {
    // Two runs at c: the first, empty, takes the attribute; the second
    // keeps the old style for the characters after c.
    if (!startsAtC) splitAt(r, c);
    if (c < p->length || startsAtC) splitAt(r, c);
  } else {
    if (!startsAtC) splitAt(r, c);
    if (d < p->length && runStartingAt(*r, d) < 0) splitAt(r, d);
  }
  const int32_t first = runStartingAt(*r, c);
  for (int32_t i = first; i < r->count; ++i) {
    const int32_t start = r->items[i].start;
    const bool inRange = c == d ? (i == first || p->length == 0) && start == c : start >= c && start < d;
    if (!inRange) {
      if (start > d || (c != d && start >= d)) break;
      continue;
    }
    int32_t rc = 0;
    if (!replaceStyle(&r->items[i].charStyle, key, value, &rc)) {
      normaliseEqual(p);
      return rc;
    }
  }
  normaliseEqual(p);
  return 0;
}

int32_t txStyleMessage(TextObj* t, int32_t msg, intptr_t a, intptr_t b) {
  if (msg >= objmGetStyleText && msg <= objmGetStyleChar) return getStyle(t, msg, reinterpret_cast<Style**>(a));
  const auto* key = reinterpret_cast<const FeObj*>(a);
  const auto* value = reinterpret_cast<const FeObj*>(b);
  if (!key || !value) return -1;
  return putByMessage(t, msg, key, value, false);
}

int32_t txPutStyleReal(TextObj* t, int32_t msg, const char* key, double value) {
  KeyValue kv(key);
  if (kv.rc) return kv.rc;
  feMakeReal(&kv.value, value);
  return putByMessage(t, msg, &kv.key, &kv.value, true);
}

int32_t txPutStyleChars(TextObj* t, int32_t msg, const char* key, const char* chars, int32_t length) {
  KeyValue kv(key);
  if (kv.rc) return kv.rc;
  if (int rc = feMakeString(&kv.value, chars ? chars : "", chars ? std::max(length, 0) : 0)) return rc;
  return putByMessage(t, msg, &kv.key, &kv.value, true);
}
