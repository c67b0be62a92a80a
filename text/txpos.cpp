/*
 * Converts between character indexes, points and cached lines, and lays edited text out again over
 * that same cache. The cache sits in the shared edit state; it keeps lines but no character
 * places, so a place inside a line is found by measuring its pieces again. Finding by point, word
 * or step settles a paragraph and an index, then hands over to txPosPlace for the remaining
 * fields. Relayout starts at the edited line, shifts the paragraphs below as lines grow or the
 * paragraph shrinks, then goes through those paragraphs comparing cached tops with the running
 * depth. A position holds copies of line fields, so it must be placed again after the cache
 * changes.
 */
#include "text/txpos.h"

#include <algorithm>
#include <cmath>

#include "fe/obj.h"
#include "model/ctm.h"
#include "model/style.h"
#include "text/fntbox.h"
#include "text/fntmeasure.h"
#include "text/txlayout.h"
#include "text/txpara.h"

namespace {

// The cache keeps floats: places are the same when they agree to 1e-6 or
// to a float's rounding of them.
bool samePlace(double a, double b) {
  // The tolerance grows with the value: at 100 it is 2e-5, while below 5 the fixed 1e-6 is the
  // larger and applies.
  return std::fabs(a - b) <= std::max(1e-6, 2e-7 * std::max(std::fabs(a), std::fabs(b)));
}

TxLineCache* cache() {
  TxEditState* e = txEditState();
  return e ? &e->lines : nullptr;
}

// Entries are searched by paragraph address; -1 covers both a missing cache and a paragraph that
// has no entry.
int32_t entryIndex(const TextPara* p) {
  const TxLineCache* c = cache();
  if (!c) return -1;
  for (int32_t i = 0; i < c->count; ++i)
    if (c->entries[i].para == p) return i;
  return -1;
}

// A failed measurement counts as zero width, so a walk goes on past the piece instead of stopping.
double widthOf(TextObj* t, const Style* s, const char* chars, int32_t n) {
  FntSizeResult r{};
  if (n <= 0 || fntQuerySize(t, s, 0, kFntNoLimit, chars, n, &r) != 0) return 0;
  return r.width;
}

// Walks the line's pieces (style runs and words with their trailing
// spaces) from its start; fn(style, index, count, x) answers false to stop
// before the piece. The line's extra space follows each word that ends in
// a space, except the line's last. Answers the index and x reached.
template <class Fn>
int32_t walkLine(TextObj* t, const TextPara* p, const TxLine& line, double* x, Fn&& fn) {
  const char* chars = p->text ? p->text : "";
  const int32_t end = std::min<int32_t>(line.start + line.length, p->length);
  int32_t i = line.start, runRest = 0, wordRest = 0;
  Style* style = nullptr;
  *x = line.x;
  while (i < end) {
    if (runRest <= 0) style = txRunAt(p, i, &runRest);
    // The floor of 1 keeps the walk moving even if no word is found. A piece ends at whichever
    // comes first, run or word: "ab cd" with a style change after "a" gives "a", "b " and "cd",
    // and the extra space is added once, after "b ".
    if (wordRest <= 0) wordRest = std::max(txWordLength(chars, i, end, kTxWordAfterSpaces | kTxWordWithSpaces), 1);
    const int32_t n = std::min({runRest, wordRest, end - i});
    if (!fn(style, i, n, *x)) break;
    *x += widthOf(t, style, chars + i, n);
    i += n;
    runRest -= n;
    wordRest -= n;
    if (wordRest == 0 && chars[i - 1] == ' ' && i < end) *x += line.extraPerGap;
  }
  return i;
}

// Fills the position from its line and index.
void fill(TextObj* t, TxPos* pos, TextPara* p, int32_t lineIndex, const TxLine& line, int32_t index, double x) {
  // The whole line is copied first, so depth, ascent and descent stay those of the line; the
  // assignments below then narrow the rest to what lies right of the index. On a line covering 10
  // to 30, index 25 leaves length 5.
  pos->at = line;
  pos->para = p;
  pos->line = lineIndex;
  pos->at.x = static_cast<float>(x);
  pos->at.start = index;
  pos->at.length = line.start + line.length - index;
  pos->at.width = static_cast<float>(line.width - (x - line.x));
  pos->at.style = txStyleAt(p, index);
  (void)t;
}

// The place of index i on the line.
double placeOn(TextObj* t, const TextPara* p, const TxLine& line, int32_t i) {
  // Pieces ending at or before i are passed over, so an index on a piece boundary takes the start
  // of the next piece, after any extra gap space. At the line's end no piece stops the walk and x
  // is where it finished.
  double x = 0;
  walkLine(t, p, line, &x, [&](Style* s, int32_t at, int32_t n, double from) {
    if (at + n <= i) return true;
    x = from + widthOf(t, s, p->text + at, i - at);
    return false;
  });
  // Stopped inside a piece: x holds the place already; else the walk's end.
  return x;
}

// A line's depth is its baseline, measured downwards from the top of the box.
double bottomOf(const TxLine& l) { return l.depth + l.descent; }

}  // namespace

void txPosPlace(TextObj* t, TxPos* pos) {
  TxLineCache* c = cache();
  if (!c || c->count == 0) return;
  int32_t e = entryIndex(pos->para);
  if (e < 0) e = c->count - 1;
  TxParaLines& entry = c->entries[e];
  if (entry.count == 0) return;
  TextPara* p = entry.para;
  int32_t i = std::clamp(pos->at.start, 0, static_cast<int32_t>(p->length));
  int32_t k = 0;
  while (k + 1 < entry.count && entry.lines[k].start + entry.lines[k].length <= i) ++k;
  const TxLine& line = entry.lines[k];
  const int32_t end = line.start + line.length;
  // The cached lines may stop short of the paragraph; the index then falls back to the last
  // character they cover, so 15 against an end of 12 becomes 11.
  if (i > end) i = std::max(end - 1, 0);
  fill(t, pos, p, k, line, i, placeOn(t, p, line, i));
}

void txPosAtPoint(TextObj* t, double px, double pd, TxPos* pos) {
  TxLineCache* c = cache();
  if (!c || c->count == 0) return;
  int32_t e = 0;
  // Takes the first paragraph whose last line reaches down to the point. Paragraphs without lines
  // are passed over, and a point below everything ends on the last entry.
  while (e + 1 < c->count &&
         !(c->entries[e].count > 0 && bottomOf(c->entries[e].lines[c->entries[e].count - 1]) >= pd))
    ++e;
  TxParaLines& entry = c->entries[e];
  if (entry.count == 0) return;
  TextPara* p = entry.para;
  int32_t k = 0;
  while (k + 1 < entry.count && !(bottomOf(entry.lines[k]) >= pd)) ++k;
  const TxLine& line = entry.lines[k];
  // A point below the last line counts as being at its right edge, whatever its x.
  if (pd > bottomOf(line)) px = line.x + line.width;
  int32_t index = line.start;
  if (px > line.x) {
    double x = 0;
    int32_t inside = -1;
    const int32_t reached = walkLine(t, p, line, &x, [&](Style* s, int32_t at, int32_t n, double from) {
      const double w = widthOf(t, s, p->text + at, n);
      if (from + w <= px) return true;
      // Inside this piece: the characters that fit left of the point, then
      // the next one when the point is past its middle.
      FntSizeResult r{};
      int32_t fit = 0;
      if (fntQuerySize(t, s, from, px, p->text + at, n, &r) == 0) fit = std::clamp(r.count, 0, n);
      inside = at + fit;
      // With two characters fitting over 10 units from x 100 and a third 6 wide, the middle is at
      // 113: a point at 114 gives the index after the third character, one at 112 the index before
      // it.
      if (fit < n) {
        const double before = fit ? r.width : 0;
        const double cw = widthOf(t, s, p->text + at + fit, 1);
        if (px > from + before + cw / 2) ++inside;
      }
      return false;
    });
    // When no piece held the point, the walk ran to the line's end and that index is used.
    index = inside >= 0 ? inside : reached;
  }
  pos->para = p;
  pos->at.start = index;
  // A point right of a line that is not its paragraph's last gives the
  // line's end, which belongs to the next line.
  txPosPlace(t, pos);
}

void txPosWord(TextObj* t, int32_t mode, TxPos* pos, TxPos* end) {
  const TextPara* p = pos->para;
  if (!p) return;
  const int32_t len = p->length, idx = pos->at.start;
  int32_t from = idx, to = idx;
  // Tokens are counted from the paragraph's start, because a boundary depends on what precedes it.
  // An index at the paragraph's end lies in no token, so both positions stay there and the range
  // is empty.
  for (int32_t i = 0; i < len;) {
    const int32_t n = std::max(txWordLength(p->text, i, len, mode), 1);
    if (idx < i + n) {
      from = i, to = i + n;
      break;
    }
    i += n;
  }
  *end = *pos;
  pos->at.start = from;
  end->at.start = to;
  txPosPlace(t, pos);
  txPosPlace(t, end);
}

void txPosStep(TextObj* t, TxPos* pos, int32_t count) {
  TextPara* p = pos->para;
  if (!p) return;
  int32_t i = pos->at.start;
  // Crossing a paragraph boundary uses up one count: from index 3 of a 3-character paragraph, one
  // step gives index 0 of the next. The paragraphs form a ring, so firstPara marks both ends and
  // stops the walk there.
  for (; count < 0; ++count) {
    if (i > 0) --i;
    else if (p != t->firstPara) p = p->prev, i = p->length;
    else break;
  }
  for (; count > 0; --count) {
    if (i < p->length) ++i;
    else if (p->next != t->firstPara) p = p->next, i = 0;
    else break;
  }
  pos->para = p;
  pos->at.start = i;
  txPosPlace(t, pos);
}

// Depths are compared exactly, which works for positions placed from the same cached line; x
// decides only between equal depths.
bool txPosAfter(const TxPos* p, const TxPos* q) {
  return p->at.depth > q->at.depth || (p->at.depth == q->at.depth && p->at.x > q->at.x);
}

bool txTextToDevice(const TextObj* t, double inv[9]) {
  const double* out = ctmCurOut();
  if (!out) return false;
  double prod[16];
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) {
      double s = 0;
      for (int j = 0; j < 4; ++j) s += out[r * 4 + j] * t->matrix[j * 4 + k];
      prod[r * 4 + k] = s;
    }
  // Text lies in the plane z = 0, so the z column adds nothing, and the z row is not needed for a
  // pixel. Dropping both leaves a 3 by 3 plane mapping, inverted below as its cofactors over the
  // determinant.
  constexpr int kPick[3] = {0, 1, 3};
  double h[9];
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) h[r * 3 + k] = prod[kPick[r] * 4 + kPick[k]];
  const double det = h[0] * (h[4] * h[8] - h[5] * h[7]) - h[1] * (h[3] * h[8] - h[5] * h[6]) +
                     h[2] * (h[3] * h[7] - h[4] * h[6]);
  if (det == 0 || !std::isfinite(det)) return false;
  inv[0] = (h[4] * h[8] - h[5] * h[7]) / det;
  inv[1] = (h[2] * h[7] - h[1] * h[8]) / det;
  inv[2] = (h[1] * h[5] - h[2] * h[4]) / det;
  inv[3] = (h[5] * h[6] - h[3] * h[8]) / det;
  inv[4] = (h[0] * h[8] - h[2] * h[6]) / det;
  inv[5] = (h[2] * h[3] - h[0] * h[5]) / det;
  inv[6] = (h[3] * h[7] - h[4] * h[6]) / det;
  inv[7] = (h[1] * h[6] - h[0] * h[7]) / det;
  inv[8] = (h[0] * h[4] - h[1] * h[3]) / det;
  return true;
}

bool txDeviceToText(const double inv[9], const double dev[2], double text[2]) {
  double x = inv[0] * dev[0] + inv[1] * dev[1] + inv[2];
  double y = inv[3] * dev[0] + inv[4] * dev[1] + inv[5];
  const double w = inv[6] * dev[0] + inv[7] * dev[1] + inv[8];
  // Under perspective the result is homogeneous and must be divided by w. The negated test also
  // turns away a w that is not a number.
  if (w != 1) {
    if (!(w > 0)) return false;
    x /= w;
    y /= w;
  }
  text[0] = x;
  // y points up while depth grows downwards.
  text[1] = -y;
  return true;
}

void txHighlight(TextObj* t, const TxPos* from, const TxPos* to, int32_t) {
  // Only the local pointers are swapped; the caller's positions keep their order.
  if (txPosAfter(from, to)) std::swap(from, to);
  TxLineCache* c = cache();
  if (!c) return;
  int32_t e = entryIndex(from->para), last = entryIndex(to->para);
  if (e < 0 || last < 0) return;
  int32_t k = from->line;
  for (; e <= last; ++e, k = 0) {
    const TxParaLines& entry = c->entries[e];
    const int32_t lastLine = e == last ? to->line : entry.count - 1;
    for (; k <= lastLine && k < entry.count; ++k) {
      const TxLine& l = entry.lines[k];
      // The first line starts at the from position and the last ends at the to position; lines
      // between are inverted over their full width. Both limits apply when the two share a line.
      const double x0 = (e == entryIndex(from->para) && k == from->line) ? from->at.x : l.x;
      const double x1 = (e == last && k == to->line) ? to->at.x : l.x + l.width;
      if (x1 > x0) fntInvertRect(t, x0, l.depth - l.ascent, x1 - x0, l.ascent + l.descent);
    }
  }
}

double txRelayoutPara(TextObj* t, TextPara* p, double top, int32_t k) {
  const TxLayoutParams& lp = *txLayoutParams();
  const StylePara* ps = &p->paraStyle->para;
  const double limit = lp.rightEdge - lp.rightIndent;
  int32_t start = 0;
  if (k > 0) {
    const TxLine* l = txLineFind(p, k, nullptr);
    if (l) start = l->start;
    else k = 0;
  }
  double paraX = 0, paraTop = 0, ignored = 0;
  const bool placed = txParaGetPlace(p, &paraX, &paraTop, &ignored);
  // When starting at a later line, the paragraph's own top has not moved and the cached one is
  // kept. From the first line it is worked out again, with the lead before the paragraph lying
  // above that line.
  if (k == 0 || !placed) paraTop = top - ps->beforeLead;
  const TextPara* next = p->next != t->firstPara ? p->next : nullptr;
  const int32_t len = p->length;
  TxLineMeasure m{};
  // The body runs once even for an empty paragraph, which thus keeps one line for the caret. A
  // line that takes no characters ends the loop, which would otherwise repeat forever.
  do {
    TxLine rec{};
    const double bottom = txLayLine(t, p, start, top, &rec, &m);
    txGrowTo(t, bottom + lp.bottomMargin);
    double nextTop = 0;
    // The next paragraph is moved away before this line is erased and drawn, or its pixels would
    // be wiped out. With its top at 40 and this line's bottom at 52 it goes down by 12.
    if (next && txParaGetPlace(next, nullptr, &nextTop, nullptr) && nextTop < bottom && !samePlace(nextTop, bottom))
      txPushDown(t, p, bottom - nextTop);
    if (!txLineRecord(p, k, &rec) && rec.x < limit) {
      // The band down to the next line's top: a line that moved leaves
      // nothing behind in what is now lead.
      fntEraseRect(t, lp.leftEdge, top, t->width, bottom - top);
      txDrawLine(t, p, &rec, true);
    }
    top = bottom;
    start += m.length;
    ++k;
  } while (m.length > 0 && start < len);
  // Sets the count to the lines just laid out, so a paragraph that became shorter keeps no old
  // ones at its end.
  txLineSetCount(p, k);
  txParaSetPlace(p, lp.leftEdge + lp.leftIndent, paraTop, top - paraTop);
  double nextTop = 0;
  if (next && txParaGetPlace(next, nullptr, &nextTop, nullptr) && nextTop > top && !samePlace(nextTop, top))
    txPullUp(t, p, nextTop - top);
  return top;
}

void txRelayoutFrom(TextObj* t, const TxPos* pos) {
  TextPara* p = pos->para;
  if (!p) return;
  txRefreshLayout(t, p);
  // The top of the starting line comes from the position's depth and ascent, so the position must
  // have been placed beforehand.
  double depth = txRelayoutPara(t, p, pos->at.depth - pos->at.ascent, pos->line);
  for (TextPara* q = p->next; q != t->firstPara; q = q->next) {
    double x = 0, top = 0, height = 0;
    const bool cached = txParaGetPlace(q, &x, &top, &height);
    // An edit may have marked its lines changed without moving it.
    int32_t lines = 0;
    const TxLine* l = txLineFind(q, 0, &lines);
    const bool changed = l && std::any_of(l, l + lines, [](const TxLine& k) { return k.invalid != 0; });
    // A paragraph already in place and unchanged costs only its height. One that scrolling could
    // not move still has its old top in the cache, fails this test and is drawn again.
    if (cached && samePlace(top, depth) && !changed) {
      depth += height;
      continue;
    }
    if (!cached) txLineDropAfter(q->prev);
    txRefreshLayout(t, q);
    double right = 0;
    depth = txDispParaAt(t, q, depth, &right);
    if (feSeams.pollAttn()) break;
  }
  const double bottom = depth + txLayoutParams()->bottomMargin;
  if (std::fabs(bottom - t->height) > kTxHeightTolerance) txSetHeight(t, bottom);
}

void txPushDown(TextObj* t, const TextPara* changed, double a) {
  TxLineCache* c = cache();
  // A paragraph without an entry gives -1 + 1 = 0, which the next test turns away.
  const int32_t first = entryIndex(changed) + 1;
  if (!c || first <= 0) return;
  const double bottomMargin = txLayoutParams()->bottomMargin;
  // Goes from the last paragraph upwards, so each one scrolls into space already left and does not
  // cover one still to be moved. Its cached depths change only after its scroll worked.
  for (int32_t e = c->count - 1; e >= first; --e) {
    TxParaLines& entry = c->entries[e];
    txGrowTo(t, entry.depth + entry.height + a + bottomMargin);
    if (!fntScrollRect(t, 0, entry.depth, t->width, entry.height, 0, a)) return;
    entry.depth = static_cast<float>(entry.depth + a);
    for (int32_t k = 0; k < entry.count; ++k) entry.lines[k].depth = static_cast<float>(entry.lines[k].depth + a);
  }
  // The first entry's depth is already the new one, so the band cleared is the one it left: moved
  // from 40 to 52, it clears 40 to 52.
  if (first < c->count) fntEraseRect(t, 0, c->entries[first].depth - a, t->width, a);
}

void txPullUp(TextObj* t, const TextPara* changed, double g) {
  TxLineCache* c = cache();
  const int32_t first = entryIndex(changed) + 1;
  if (!c || first <= 0) return;
  const double floor = t->height - txLayoutParams()->bottomMargin;
  // Moving up needs the opposite order, topmost first.
  for (int32_t e = first; e < c->count; ++e) {
    TxParaLines& entry = c->entries[e];
    // Only paragraphs wholly inside the box are scrolled; the others keep their old cached depth,
    // and txRelayoutFrom then finds them out of place.
    if (!(entry.depth > 0 && entry.depth + entry.height <= floor + 1e-6)) continue;
    if (!fntScrollRect(t, 0, entry.depth, t->width, entry.height, 0, -g)) return;
    entry.depth = static_cast<float>(entry.depth - g);
    for (int32_t k = 0; k < entry.count; ++k) entry.lines[k].depth = static_cast<float>(entry.lines[k].depth - g);
  }
  // Clears what the upward move left below the last paragraph, down to the present box height,
  // which is adjusted only later.
  const TxParaLines& last = c->entries[c->count - 1];
  const double end = last.depth + last.height;
  if (end < t->height) fntEraseRect(t, 0, end, t->width, t->height - end);
}
