/*
 * Copies a range of one text into a new text, pastes one text's paragraphs into another, and joins
 * a text's characters into one string. Copying duplicates whole paragraphs and then trims the two
 * ends; pasting opens the target paragraph and joins the pasted ends to what surrounds them. In
 * the edited text the range comes from the caret and anchor of the shared edit state, put in order
 * by txPosBefore. A paste checks lengths before it changes the selection, then hides, deletes,
 * inserts, lays out and shows the caret.
 */
#include "text/txeditclip.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/alloc.h"
#include "fe/obj.h"
#include "model/gobj.h"
#include "model/style.h"
#include "text/txedit.h"
#include "text/txeditins.h"
#include "text/txline.h"
#include "text/txpara.h"
#include "text/txpos.h"

namespace {

// The longest string the interpreter holds.
constexpr size_t kStringMax = 0xFFFF;

// Null for a text without paragraphs; otherwise the first one's prev, as the paragraphs form a
// ring.
TextPara* lastPara(const TextObj* t) { return t->firstPara ? t->firstPara->prev : nullptr; }

void paraCopy(TextObj* to, const TextPara* p) {
  txCreatePara(to, nullptr, p->paraStyle, p->text, p->length, p->runs.items, p->runs.count);
}

// Appends the paragraph's characters, or its cached lines each ending in LF.
void appendPara(std::string& out, const TextPara* p, bool lines) {
  const char* chars = p->text ? p->text : "";
  int32_t count = 0;
  if (lines) txLineFind(p, 0, &count);
  // Without cached lines the paragraph is written whole, as a single line.
  if (count == 0) {
    out.append(chars, static_cast<size_t>(p->length));
    if (lines) out += '\n';
    return;
  }
  for (int32_t k = 0; k < count; ++k) {
    const TxLine* l = txLineFind(p, k, nullptr);
    // Both ends are held inside the text: a line at 8 of length 5 in a paragraph of 10 gives 8 to
    // 10.
    const int32_t from = std::clamp<int32_t>(l->start, 0, p->length);
    const int32_t to = std::clamp<int32_t>(l->start + l->length, from, p->length);
    out.append(chars + from, static_cast<size_t>(to - from));
    out += '\n';
  }
}

}  // namespace

TextObj* txCopyRange(TextObj* src, TextPara* fromPara, int32_t from, TextPara* toPara, int32_t to,
                     bool emptyAfter) {
  TextObj* c = txNew();
  if (!c) return nullptr;
  Style* ts = nullptr;
  if (src->textStyle) styleCopyText(src->textStyle, &ts);
  if (ts) {
    styleRef(ts);
    styleUnref(c->textStyle);
    c->textStyle = styleRegister(ts);
  }
  for (TextPara* p = fromPara;; p = p->next) {
    paraCopy(c, p);
    // Also stops at the ring's end, so a toPara that is never met cannot make the loop run on.
    if (p == toPara || p->next == src->firstPara) break;
  }
  TextPara* first = c->firstPara;
  TextPara* last = lastPara(c);
  to = std::clamp<int32_t>(to, 0, last->length);
  // The tail is cut first so that to still counts from the original start. For abcdefgh from 2 to
  // 5, this leaves abcde, and the next call leaves cde.
  txDelText(c, last, to, last->length - to);
  txDelText(c, first, 0, std::clamp<int32_t>(from, 0, first->length));
  if (emptyAfter) txSplitPara(c, last, last->length);
  c->width = src->width;
  c->height = src->height;
  std::memcpy(c->matrix, src->matrix, sizeof c->matrix);
  c->flags = static_cast<uint16_t>(c->flags | (src->flags & (kTxBox | kTxOneLine)));
  c->xformChanged = src->xformChanged;
  objCopyHeader(&src->g, &c->g);
  return c;
}

int32_t txCopySel(TextObj* t, GObj** slot) {
  const TxEditState* e = txEditState();
  if (!txIsEdited(t) || !e->caret.para || !e->anchor.para || txSelEmpty(e)) return 1;
  const bool caretFirst = txPosBefore(t, &e->caret, &e->anchor);
  const TxPos& a = caretFirst ? e->caret : e->anchor;
  const TxPos& b = caretFirst ? e->anchor : e->caret;
  // The empty paragraph follows the anchor, whichever end it is.
  const bool emptyAfter = e->anchor.at.start >= e->anchor.para->length;
  TextObj* c = txCopyRange(t, a.para, a.at.start, b.para, b.at.start, emptyAfter);
  // The copy passes to the caller through the slot; without a slot it is freed here.
  if (slot) *slot = c ? &c->g : nullptr;
  else if (c) objFree(c);
  return 0;
}

int32_t txPaste(TextObj* t, TextObj* other) {
  if (!other || !other->firstPara) return -1;
  if (other == t) {
    // Pasting a text into itself: from a copy of it.
    TextObj* c = txCopyRange(t, t->firstPara, 0, lastPara(t), lastPara(t)->length, false);
    const int32_t rc = txPaste(t, c);
    objFree(c);
    return rc;
  }
  if (!t->firstPara) txCreatePara(t, nullptr, nullptr, nullptr, 0, nullptr, 0);
  TxEditState* e = txEditState();
  const bool edited = txIsEdited(t) && e->caret.para;
  TxUnderText under(t);
  TxPos a{}, b{};
  if (edited) {
    const bool caretFirst = !txPosBefore(t, &e->anchor, &e->caret);
    a = caretFirst ? e->caret : e->anchor;
    b = caretFirst ? e->anchor : e->caret;
  } else {
    a.para = lastPara(t);
    a.at.start = a.para->length;
    b = a;
  }
  // Whether every paragraph the paste makes keeps its length, before
  // anything changes. The selection's characters go first.
  TextPara* first = other->firstPara;
  TextPara* last = lastPara(other);
  const int32_t tail = a.para == b.para ? a.para->length - b.at.start : b.para->length - b.at.start;
  // The characters kept before and after the selection. In a paragraph of 10 with 3 to 7 selected,
  // head is 3 and tail is 3, so pasting one paragraph of 4 makes 10. With several paragraphs, the
  // first joins head and the last joins tail.
  const int32_t head = a.at.start;
  const bool fits = first == last ? head + first->length + tail <= kTxParaMax
                                  : head + first->length <= kTxParaMax && last->length + tail <= kTxParaMax;
  if (!fits) return FE_LIMITCHECK;
  if (edited) {
    txHideSelShown(t);
    if (!txSelEmpty(e)) txDelRange(t, &a, &b);
  }
  TextPara* p = a.para;
  TextPara* began = p;
  int32_t index = a.at.start;
  txInsertPara(t, p, first, index);
  if (first == last) {
    index += first->length;
  } else {
    // Pasting X, Y, Z into abcd at 2 gives abXcd, split here into abX and cd. Y is then created
    // ahead of cd, and Z goes to its front: abX, Y, Zcd, with the caret at 1 in the last.
    txSplitPara(t, p, index + first->length);
    TextPara* rest = p->next;
    for (TextPara* o = first->next; o != last; o = o->next)
      txCreatePara(t, rest, o->paraStyle, o->text, o->length, o->runs.items, o->runs.count);
    txInsertPara(t, rest, last, 0);
    p = rest;
    index = last->length;
  }
  if (edited) {
    TxPos caret{};
    caret.para = p;
    caret.at.start = index;
    // Set before the relayout, because the old positions may name paragraphs the deletion removed;
    // placed after it, when the lines are current.
    e->caret = e->anchor = caret;
    if (t->flags & kTxEditDisplay) txRelayoutFromPara(t, began);
    txPosPlace(t, &e->caret);
    e->anchor = e->caret;
    txShowSelShown(t);
  }
  return 0;
}

int32_t txGetString(TextObj* t, char** chars, int32_t* length, int32_t flags) {
  std::string out;
  const bool lines = (flags & kTxStringLines) != 0;
  // Paragraphs ab and c give ab, LF, c. With lines asked for and one line each, they give ab, LF,
  // LF, c, LF.
  if (TextPara* p = t->firstPara) do {
      if (p != t->firstPara) out += '\n';
      appendPara(out, p, lines);
      if (out.size() > kStringMax) return FE_LIMITCHECK;
      p = p->next;
    } while (p != t->firstPara);
  char* s = nullptr;
  uAlloc(&s, nullptr, static_cast<int32_t>(out.size()) + 1, 1);
  std::memcpy(s, out.data(), out.size());
  if (chars) *chars = s;
  else uFree(&s);
  if (length) *length = static_cast<int32_t>(out.size());
  return 0;
}
