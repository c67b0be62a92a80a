/*
 * Turns typed characters into changes to paragraph text and cached lines, then brings the display
 * up to date. For the edited text, insertion walks the input token by token, storing each piece at
 * the shared caret and trying a fast path for the drawing. Other texts are only appended to.
 * Deletion, by key or by replacing a selection, goes through one range removal that shrinks cached
 * lines and may join paragraphs. Caret and anchor live in the shared edit state, so the selection
 * is hidden before the text changes and shown once the caret is placed again.
 */
#include "text/txeditins.h"

#include <algorithm>
#include <string>

#include "fe/obj.h"
#include "gx/gx.h"
#include "model/style.h"
#include "text/fntsel.h"
#include "text/txdraw.h"
#include "text/txedit.h"
#include "text/txeditfast.h"
#include "text/txlayout.h"
#include "text/txpara.h"
#include "text/txpos.h"

// Typing works at the earlier end of the selection; after the first step
// the selection is empty and caret and anchor move together. Every change
// that the fast paths do not take falls back to relaying out the
// paragraph where the typing began, once, after the walk.

namespace {

constexpr char kBackspace = 8;

bool isBreak(char c) { return c == '\r' || c == '\n'; }
bool isControl(char c) { return c == kBackspace || isBreak(c); }

bool italic(const Style* s) { return s && s->kind == kStyleChar && (s->chr.flag & kFntItalic); }

// The selection's ends in text order.
void ordered(TextObj* t, const TxEditState* e, TxPos* a, TxPos* b) {
  // With an empty selection neither end is before the other, so caretFirst is true and both
  // results are the same place.
  const bool caretFirst = !txPosBefore(t, &e->anchor, &e->caret);
  *a = caretFirst ? e->caret : e->anchor;
  *b = caretFirst ? e->anchor : e->caret;
}

void setBoth(TxEditState* e, const TxPos& p) { e->caret = e->anchor = p; }

// Appending to a text not being edited: nothing when a paragraph would
// pass its length.
int32_t append(TextObj* t, const char* s, int32_t n) {
  if (!t->firstPara) txCreatePara(t, nullptr, nullptr, nullptr, 0, nullptr, 0);
  // The paragraph list is circular, so the first paragraph's prev is the last one.
  TextPara* p = t->firstPara->prev;
  int32_t length = p->length;
  // A dry run over the whole input, so a refusal leaves the text untouched. Adding "ab\ncd" to a
  // paragraph of 10 counts 11, 12, 0, 1, 2.
  for (int32_t i = 0; i < n; ++i) {
    length = s[i] == '\n' ? 0 : length + 1;
    if (length > kTxParaMax) return FE_LIMITCHECK;
  }
  for (int32_t i = 0; i < n;) {
    if (s[i] == '\n') {
      txSplitPara(t, p, p->length);
      p = p->next;
      ++i;
      continue;
    }
    int32_t k = i;
    while (k < n && s[k] != '\n') ++k;
    txInsertText(t, p, p->length, s + i, k - i, txStyleAt(p, p->length));
    i = k;
  }
  return 0;
}

// The length of the token typed at i: the word rule with trailing spaces,
// cut before the next control character; at least 1.
int32_t tokenAt(const char* s, int32_t i, int32_t n) {
  int32_t end = i + 1;
  while (end < n && !isControl(s[end])) ++end;
  // The minimum of 1 keeps the caller's walk advancing.
  return std::max(txWordLength(s, i, end, kTxWordWithSpaces), 1);
}

int32_t insertEdited(TextObj* t, const char* s, int32_t n) {
  TxEditState* e = txEditState();
  if (!e->caret.para) return 0;
  txRefreshLayout(t, e->caret.para);
  if (!(txLayoutParams()->leftEdge < txLayoutParams()->rightEdge)) return 0;
  const int32_t mode = e->insertMode;
  const bool fastMode = (mode & kTxInsertFast) != 0;
  txHideSelShown(t);
  // Once set, fallback keeps later pieces off the fast paths, because the cached lines no longer
  // match the text. began keeps the first paragraph touched, where the relayout must start.
  bool fallback = false;
  TextPara* began = nullptr;
  int32_t rc = 0;
  for (int32_t i = 0; i < n;) {
    TxPos a{}, b{};
    ordered(t, e, &a, &b);
    const bool selected = !txSelEmpty(e);
    const char c = s[i];
    if (c == kBackspace) {
      txDelete(t);
      fallback = false;
      began = nullptr;
      // txDelete leaves the selection shown, so it is hidden again only when more characters
      // follow.
      if (++i < n) txHideSelShown(t);
      continue;
    }
    const bool join = (mode & kTxInsertJoinLines) != 0;
    // When joining lines, "a\nb" becomes "a b", while "a\n\nb" splits after a and consumes both
    // line feeds.
    if (isBreak(c) && (!join || (i + 1 < n && s[i + 1] == '\n'))) {
      if (selected) txDelRange(t, &a, &b);
      if (!began) began = a.para;
      txSplitPara(t, a.para, a.at.start);
      a.para = a.para->next;
      a.at.start = 0;
      a.line = 0;
      setBoth(e, a);
      fallback = true;
      i += join ? 2 : 1;
      continue;
    }
    if (selected) {
      txDelRange(t, &a, &b);
      fallback = true;
    }
    const int32_t len = isBreak(c) ? 1 : tokenAt(s, i, n);
    std::string piece(s + i, static_cast<size_t>(len));
    if (piece[0] == '\n') piece[0] = ' ';
    Style* style = txStyleAt(a.para, a.at.start);
    if (!began) began = a.para;
    const TxFastPaths* fast = txFastPathsFor(a.para);
    if (!fast || italic(style)) fallback = true;
    // The fast insert must run while the paragraph still holds its old text; the pull-up below
    // needs the new text. A missing fast table has already set fallback, so it is not
    // dereferenced.
    if (fastMode && !fallback && !fast->insert(t, &a, piece.data(), len)) fallback = true;
    rc = txInsertText(t, a.para, a.at.start, piece.data(), len, style);
    if (rc != 0) break;
    if (fastMode && !fallback && !fast->pullUp(t, &a)) fallback = true;
    // Advanced only after the pull-up, which recognises the insertion it follows by its starting
    // index.
    a.at.start += len;
    setBoth(e, a);
    i += len;
  }
  if (fastMode) {
    if (fallback && began) txRelayoutFromPara(t, began);
    // The fast paths leave the caret placed after what they drew.
    if (fallback || !began) txPosPlace(t, &e->caret);
    e->anchor = e->caret;
    txShowSelShown(t);
  }
  return rc;
}

void eraseFrame(TextObj* t) { txDrawFrame(t, kGxErase); }

}  // namespace

int32_t txInsertChars(TextObj* t, const char* s, int32_t n) {
  if (!s || n <= 0) return 0;
  return txIsEdited(t) ? insertEdited(t, s, n) : append(t, s, n);
}

int32_t txInsertMessage(TextObj* t, const char* s, int32_t n) {
  TxUnderText under(t);
  const int32_t rc = txInsertChars(t, s, n);
  eraseFrame(t);
  return rc;
}

void txRelayoutFromPara(TextObj* t, TextPara* p) {
  const TxLine* first = txLineFind(p, 0, nullptr);
  if (!first) {
    txLayoutAll(t, nullptr, nullptr);
    return;
  }
  TxPos line{};
  line.para = p;
  line.at = *first;
  line.line = 0;
  txRelayoutFrom(t, &line);
}

void txDelRange(TextObj* t, TxPos* a, TxPos* b) {
  TextPara* p = a->para;
  TextPara* q = b->para;
  if (!p || !q) return;
  const int32_t from = std::clamp<int32_t>(a->at.start, 0, p->length);
  const int32_t to = q == p ? std::clamp<int32_t>(b->at.start, from, p->length) : p->length;
  int32_t lines = 0;
  txLineFind(p, 0, &lines);
  for (int32_t k = std::max(a->line, 0); k < lines; ++k) {
    TxLine* l = txLineFind(p, k, nullptr);
    // The part of this line inside the removed range, in indices from before the removal. Removing
    // [7, 12) from lines [0, 10) and [10, 18) takes 3 from the first and 2 from the second.
    const int32_t held = std::min(l->start + l->length, to) - std::max(l->start, from);
    if (held > 0) l->length -= held;
    l->invalid = 1;
  }
  const int32_t inQ = q == p ? 0 : std::clamp<int32_t>(b->at.start, 0, q->length);
  txDelText(t, p, from, to - from);
  b->para = p;
  b->at.start = from;
  if (q == p) return;
  while (p->next != q && p->next != t->firstPara) txDeletePara(t, p->next);
  // With "abcd", "x", "efgh", a at 2 and b at 1, p is now "ab" and q becomes "fgh"; the join gives
  // "abfgh" with b at 2.
  txDelText(t, q, 0, inQ);
  if (txInsertPara(t, p, q, p->length) == 0) {
    txDeletePara(t, q);
    return;
  }
  // Joined, p would pass a paragraph's length: q stays on its own.
  b->para = q;
  b->at.start = 0;
  b->line = 0;
}

void txDelete(TextObj* t) {
  TxEditState* e = txEditState();
  if (!e->caret.para) return;
  txHideSelShown(t);
  TxPos a{}, b{};
  const bool selected = !txSelEmpty(e);
  if (selected) {
    ordered(t, e, &a, &b);
  } else {
    a = b = e->caret;
    txPosStep(t, &a, -1);
    // The step back did not move, so there is nothing before the caret to remove.
    if (a.para == b.para && a.at.start == b.at.start) {
      txShowSelShown(t);
      return;
    }
  }
  // Decided before txDelRange, which rewrites b's paragraph and start.
  const bool oneLine = !selected && a.para == b.para && a.line == b.line;
  // The first paragraph is excluded because its prev wraps round to the last.
  TextPara* from = a.at.start == 0 && a.para != t->firstPara ? a.para->prev : a.para;
  txDelRange(t, &a, &b);
  setBoth(e, a);
  const TxFastPaths* fast = oneLine ? txFastPathsFor(a.para) : nullptr;
  // The removal changed only b's paragraph and start here, so its x and remaining length still
  // describe the old line. The fast erase takes the removed width and count from their differences
  // with a.
  const bool done = fast && !italic(txStyleAt(a.para, a.at.start)) && fast->erase(t, &a, &b);
  if (!done) txRelayoutFromPara(t, from);
  txPosPlace(t, &e->caret);
  e->anchor = e->caret;
  txShowSelShown(t);
}

int32_t txDeleteForward(TextObj* t) {
  if (!txIsEdited(t)) return -1;
  TxEditState* e = txEditState();
  if (!e->caret.para) return -1;
  TxUnderText under(t);
  txHideSelShown(t);
  if (txSelEmpty(e)) {
    TxPos next = e->caret;
    txPosStep(t, &next, 1);
    if (next.para == e->caret.para && next.at.start == e->caret.at.start) {
      txShowSelShown(t);
      eraseFrame(t);
      return 0;
    }
    // Moving the caret alone leaves the anchor behind, which selects one character. txDelete then
    // removes it as a selection, so this path ends in a relayout rather than the fast erase.
    e->caret = next;
  }
  txDelete(t);
  eraseFrame(t);
  return 0;
}
