#include "text/txfast.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/ctm.h"
#include "model/style.h"
#include "text/fntbox.h"
#include "text/fntdraw.h"
#include "text/fntmeasure.h"
#include "text/fntsel.h"
#include "text/txedit.h"
#include "text/txlayout.h"
#include "text/txpara.h"
#include "text/txpos.h"

// A line's content is seen as its bare part (what the layout measured: the
// tokens that fit, without the spaces after the last) and its trailing
// spaces, which never move to another line and draw nothing. A line that is
// not its paragraph's last always breaks after spaces here (a break after a
// separator or inside a word is left to the relayout), so the tokens on
// both sides of a break stay the same whatever is typed before it.
//
// Widths are the layout's own: a line of bare width w starting at x0 fits
// when x0 + w does not pass the limit. Decisions closer to the limit than
// the cache's rounding are refused rather than guessed.

TxFastDevice txFastDevice{fntScrollRect, fntQuerySize};

void txFastDeviceReset() { txFastDevice = TxFastDevice{fntScrollRect, fntQuerySize}; }

namespace {

constexpr double kNoCaret = -std::numeric_limits<double>::infinity();

// What the last insertion or deletion here changed, for the pull-up that
// follows it: the pair ending at `line` when its first token may have
// shrunk, the pair starting there when the line gained room.
struct Pending {
  const TextPara* para;
  int32_t line;
  int32_t index;  // of the insertion
  int32_t count;  // characters inserted
  bool prev, next;
};
Pending pending{};

// The paragraph being updated with its cached lines and layout limits.
struct Para {
  TextObj* t;
  TextPara* p;
  int16_t align;
  TxLine* lines;
  int32_t count;
  double limit, eps;
  const char* text;
  int32_t len;
  int32_t moves;  // words moved between lines
};

bool open(TextObj* t, TextPara* p, int16_t align, Para* c) {
  if (!t || !p || !txIsEdited(t) || !(t->flags & kTxCached) || (t->flags & kTxOneLine)) return false;
  if (!p->paraStyle || p->paraStyle->para.align != align) return false;
  // A turned text cannot scroll; its lines are drawn again.
  const double* m = ctmCurOut();
  if (!m || !xformIsUpright(m)) return false;
  c->lines = txLineFind(p, 0, &c->count);
  if (!c->lines) return false;
  txRefreshLayout(t, p);
  const TxLayoutParams& lp = *txLayoutParams();
  c->t = t;
  c->p = p;
  c->align = align;
  c->limit = lp.rightEdge - lp.rightIndent;
  // The cache keeps floats: closer than their rounding is a tie.
  c->eps = 1e-6 + 1e-6 * std::fabs(c->limit);
  c->text = p->text ? p->text : "";
  c->len = p->length;
  return true;
}

double x0Of(const Para&, const TxLine& l) {
  const TxLayoutParams& lp = *txLayoutParams();
  return lp.leftEdge + lp.leftIndent + (l.start == 0 ? lp.firstIndent : 0);
}
double roomOf(const Para& c, const TxLine& l) { return c.limit - x0Of(c, l) - l.width; }
double trailOf(const TxLine& l) { return static_cast<double>(l.widthWithSpaces) - l.width; }
double topOf(const TxLine& l) { return static_cast<double>(l.depth) - l.ascent; }
double heightOf(const TxLine& l) { return static_cast<double>(l.ascent) + l.descent; }
bool lastLine(const Para& c, int32_t k) { return k + 1 == c.count; }

// The x of a line of bare width w, as the layout aligns it.
double alignedX(const Para& c, const TxLine& l, double w) {
  const double x0 = x0Of(c, l);
  double extra = 0;
  return x0 + txAlignLine(c.align, x0, w, c.limit, 0, true, &extra);
}

// The record's geometry for bare width w and trailing width trail, as the
// layout computes it.
void place(const Para& c, TxLine& l, double w, double trail) {
  const double x0 = x0Of(c, l);
  const double x = alignedX(c, l, w);
  l.x = static_cast<float>(x);
  l.width = static_cast<float>(w);
  l.widthWithSpaces = static_cast<float>(w + trail);
  l.extraPerGap = 0;
  l.freeSpace = static_cast<float>(std::max(0.0, (x - x0) + c.limit - (x + w)));
  l.invalid = 0;
}

int32_t trailingSpaces(const Para& c, const TxLine& l) {
  int32_t e = l.start + l.length, n = 0;
  while (e - n > l.start && c.text[e - n - 1] == ' ') ++n;
  return n;
}

// Where the bare part ends: before the trailing spaces of a line that is
// not the paragraph's last (-1 when it breaks elsewhere than after spaces);
// at the end of the last line, all of whose characters the layout measured.
int32_t bareEnd(const Para& c, int32_t k) {
  const TxLine& l = c.lines[k];
  const int32_t end = l.start + l.length;
  if (lastLine(c, k)) return l.widthWithSpaces == l.width ? end : -1;
  const int32_t n = trailingSpaces(c, l);
  return n > 0 && end < c.len && c.text[end] != ' ' ? end - n : -1;
}

// The start of the last layout token of [from, bareEnd); -1 when a token
// crosses the end (a word cut by the line).
int32_t lastToken(const Para& c, int32_t from, int32_t bare) {
  int32_t i = from, last = -1;
  while (i < bare) {
    last = i;
    i += std::max(txWordLength(c.text, i, c.len, kTxWordAfterSpaces), 1);
  }
  return i == bare ? last : -1;
}

bool plainStyle(const Style* s) {
  return s && s->kind == kStyleChar && !(s->chr.flag & (kFntItalic | kFntUnderline | kFntStrikeOut)) &&
         s->chr.slant == 0;
}

// The one style of [from, to), or null when it holds several.
Style* oneStyle(const Para& c, int32_t from, int32_t to) {
  int32_t rest = 0;
  Style* s = txRunAt(c.p, from, &rest);
  return from + rest >= to ? s : nullptr;
}

bool measure(TextObj* t, const Style* s, const char* chars, int32_t n, FntSizeResult* r) {
  *r = FntSizeResult{};
  return txFastDevice.measure(t, s, 0, kFntNoLimit, chars, n, r) == 0 && r->count == n;
}
double widthOf(const Para& c, const Style* s, int32_t from, int32_t to) {
  FntSizeResult r{};
  if (to <= from) return 0;
  return measure(c.t, s, c.text + from, to - from, &r) ? r.width : -1;
}

bool whole(double v) { return std::fabs(v - std::round(v)) < 1e-3; }
// True when the text point (x, depth) falls on a whole device pixel.
// Pixels scrolled from or to a place between pixels land up to a pixel
// from where drawing puts the same characters (and a rectangle edge there
// may cut a column of ink), so such a scroll is one the device cannot do.
bool wholePixel(double x, double depth) {
  const double* m = ctmCurOut();
  return m && whole(m[0] * x - m[1] * depth + m[3]) && whole(m[4] * x - m[5] * depth + m[7]);
}

// Ink may pass a character's advance by a pixel or so. Where a moved piece
// borders blank room (a line's ends, the spaces between words), that much
// of the room moves with it, and erasing around a line leaves it alone.
double inkMargin() {
  const double* m = ctmCurOut();
  return m && m[0] != 0 ? 2 / std::fabs(m[0]) : 0;
}

// Moves the pixels of [x, x + w) of line `from` by dx onto line `to`, with
// the ink margin on the sides that border blank room.
bool move(const Para& c, const TxLine& from, double x, double w, const TxLine& to, double dx, bool left,
          bool right) {
  const double dy = topOf(to) - topOf(from);
  const double* m = ctmCurOut();
  if (!(w > 0) || !m || (std::fabs(m[0] * dx - m[1] * dy) < 1e-3 && std::fabs(m[4] * dx - m[5] * dy) < 1e-3))
    return true;
  if (!wholePixel(x, topOf(from)) || !wholePixel(x + dx, topOf(to))) return false;
  const double ink = inkMargin();
  const double from0 = left ? x - ink : x;
  const double width = w + (left ? ink : 0) + (right ? ink : 0);
  return txFastDevice.scroll(c.t, from0, topOf(from), width, heightOf(from), dx, dy) != 0;
}

void erase(const Para& c, const TxLine& l, double x, double w) {
  if (w > 0) fntEraseRect(c.t, x, topOf(l), w, heightOf(l));
}
// Erases the line's band left and right of its bare content and its ink
// margins.
void clearOutside(const Para& c, const TxLine& l, double x, double w) {
  const double left = txLayoutParams()->leftEdge, ink = inkMargin();
  erase(c, l, left, x - ink - left);
  erase(c, l, x + w + ink, c.t->width - (x + w + ink));
}

// Makes `need` of room on line k by moving its last words to the next line;
// the words must begin at or right of the caret's offset from the line's x
// and at or after index `from`. Lines already changed stay changed when a
// later step refuses.
bool makeRoom(Para& c, int32_t k, double need, double caretOffset, int32_t from) {
  for (;;) {
    if (k < 0 || lastLine(c, k)) return false;
    TxLine& l = c.lines[k];
    TxLine& n = c.lines[k + 1];
    if (l.invalid || n.invalid) return false;
    const double room = roomOf(c, l);
    if (need <= room - c.eps) return true;
    if (need < room + c.eps) return false;
    const int32_t end = l.start + l.length;
    const int32_t bare = bareEnd(c, k);
    if (bare < 0 || n.start != end) return false;
    const int32_t ts = lastToken(c, l.start, bare);
    if (ts < 0 || ts < from) return false;
    int32_t ws = ts;
    while (ws < bare && c.text[ws] == ' ') ++ws;
    // Without leading spaces the token is the line's first, or follows a
    // separator: left to the relayout.
    if (ws == ts || ws == bare) return false;
    const int32_t nEnd = n.start + n.length;
    Style* s = oneStyle(c, l.start, nEnd);
    if (!plainStyle(s) || n.ascent != l.ascent || n.descent != l.descent) return false;
    const double wWord = widthOf(c, s, ws, bare);
    const double wGap = widthOf(c, s, ts, ws);
    if (wWord < 0 || wGap < 0) return false;
    const double wToken = wWord + wGap;
    if (l.width - wToken < caretOffset - c.eps) return false;
    if (lastLine(c, k + 1) && n.widthWithSpaces != n.width) return false;
    const double trailL = trailOf(l);
    const double in = wWord + trailL;
    const double roomN = roomOf(c, n);
    if (in > roomN - c.eps) {
      if (in < roomN + c.eps) return false;
      if (!makeRoom(c, k + 1, in, kNoCaret, n.start + 1)) return false;
    }
    // Device: the next line's content to the right, the word to its front,
    // this line's remaining content to its new place.
    const double nOldX = n.x, nOldW = n.width, trailN = trailOf(n);
    const double lOldX = l.x, lOldW = l.width;
    const double lw = lOldW - wToken, nw = in + nOldW;
    TxLine nNew = n;
    nNew.start = ws;
    const double nx = alignedX(c, nNew, nw);
    const double lx = alignedX(c, l, lw);
    // The spaces around the word must hold its ink margins.
    if (wGap <= 2 * inkMargin() || trailL <= 2 * inkMargin()) return false;
    bool scrolled = move(c, n, nOldX, nOldW, n, nx + in - nOldX, true, true);
    if (scrolled) erase(c, n, nx + wWord, trailL);
    scrolled = scrolled &&
               move(c, l, lOldX + lOldW - wWord, wWord, n, nx - (lOldX + lOldW - wWord), true, true) &&
               move(c, l, lOldX, lw, l, lx - lOldX, true, true);
    if (!scrolled) {
      l.invalid = n.invalid = 1;
      return false;
    }
    clearOutside(c, n, nx, nw);
    clearOutside(c, l, lx, lw);
    ++c.moves;
    n.start = ws;
    n.length += end - ws;
    n.style = s;
    place(c, n, nw, trailN);
    l.length = ws - l.start;
    place(c, l, lw, wGap);
  }
}

// Pulls the first words of line q up to line q - 1 while they fit: 1 when
// one moved, 0 when none fits, -1 to refuse (lines already changed stay
// changed and valid; a line whose pixels moved before a refused scroll is
// marked invalid).
int32_t pullPair(Para& c, int32_t q) {
  int32_t moved = 0;
  for (;;) {
    if (q < 1 || q >= c.count) return moved;
    TxLine& r = c.lines[q - 1];
    TxLine& l = c.lines[q];
    if (r.invalid || l.invalid) return -1;
    const int32_t rBare = bareEnd(c, q - 1);
    const int32_t end = l.start + l.length;
    if (rBare < 0 || l.length <= 0 || l.start != r.start + r.length || c.text[l.start] == ' ') return -1;
    const int32_t we = l.start + std::max(txWordLength(c.text, l.start, c.len, kTxWordAfterSpaces), 1);
    if (we > end) return -1;
    Style* s = oneStyle(c, r.start, end);
    if (!plainStyle(s)) return -1;
    const double wWord = widthOf(c, s, l.start, we);
    if (wWord < 0) return -1;
    const double trailR = trailOf(r);
    const double need = trailR + wWord;
    const double room = roomOf(c, r);
    if (need > room + c.eps) return moved;
    if (need > room - c.eps) return -1;
    int32_t se = we;
    while (se < end && c.text[se] == ' ') ++se;
    // Emptying the line would change the paragraph's line count.
    if (se >= end || (lastLine(c, q) && l.widthWithSpaces != l.width && se >= bareEnd(c, q))) return -1;
    if (r.ascent != l.ascent || r.descent != l.descent) return -1;
    const double wSpaces = widthOf(c, s, we, se);
    if (wSpaces < 0) return -1;
    const double rOldX = r.x, rOldW = r.width, lOldX = l.x, lOldW = l.width, trailL = trailOf(l);
    const double rw = rOldW + need, lw = lOldW - wWord - wSpaces;
    TxLine lNew = l;
    lNew.start = se;
    const double rx = alignedX(c, r, rw);
    const double lx = alignedX(c, lNew, lw);
    if (wSpaces <= 2 * inkMargin() || trailR <= 2 * inkMargin()) return -1;
    bool scrolled = move(c, r, rOldX, rOldW, r, rx - rOldX, true, true);
    if (scrolled) erase(c, r, rx + rOldW, trailR);
    scrolled = scrolled && move(c, l, lOldX, wWord, r, rx + rOldW + trailR - lOldX, true, true) &&
               move(c, l, lOldX + wWord + wSpaces, lw, l, lx - (lOldX + wWord + wSpaces), true, true);
    if (!scrolled) {
      r.invalid = l.invalid = 1;
      return -1;
    }
    clearOutside(c, r, rx, rw);
    clearOutside(c, l, lx, lw);
    r.length += se - l.start;
    place(c, r, rw, wSpaces);
    l.length = end - se;
    l.start = se;
    l.style = s;
    place(c, l, lw, trailL);
    moved = 1;
    ++c.moves;
  }
}

// Pull-ups from pair (q - 1, q) on: that pair when `first`, the next one
// when `next` or when words left line q; on through the paragraph while
// words move. With `all` every pair to the paragraph's end is tried.
bool pullChain(Para& c, int32_t q, bool first, bool next, bool all) {
  for (bool check = first; q < c.count; ++q) {
    int32_t moved = 0;
    if (check || all) {
      moved = pullPair(c, q);
      if (moved < 0) return false;
    }
    check = moved > 0 || next;
    next = false;
    if (!check && !all) return true;
  }
  return true;
}

// The length of the line's first token.
int32_t firstToken(const Para& c, const TxLine& l) {
  return std::max(txWordLength(c.text, l.start, c.len, kTxWordAfterSpaces), 1);
}

bool hasSpace(const char* s, int32_t n) { return std::find(s, s + n, ' ') != s + n; }

int32_t fastInsert(TextObj* t, TxPos* caret, const char* s, int32_t n, int16_t align) {
  Para c{};
  pending = Pending{};
  if (!caret || !s || n <= 0 || !open(t, caret->para, align, &c)) return 0;
  if (c.len + n > kTxParaMax) return 0;
  for (int32_t j = 0; j < n; ++j)
    if (s[j] == '\r' || s[j] == '\n' || static_cast<uint8_t>(s[j]) == kFntEscape) return 0;
  const int32_t k = caret->line;
  if (k < 0 || k >= c.count) return 0;
  TxLine& l = c.lines[k];
  const int32_t i = caret->at.start, start = l.start, end = l.start + l.length;
  const bool last = lastLine(c, k);
  if (l.invalid || i < start || i > end || (i == end && !last)) return 0;
  const int32_t bare = bareEnd(c, k);
  if (bare < 0) return 0;
  const bool endsInSpace = s[n - 1] == ' ';
  const bool allSpaces = std::all_of(s, s + n, [](char ch) { return ch == ' '; });
  // At a line's start, spaces would end the line before and characters
  // after a word would join it.
  if (i == start && k > 0 && (s[0] == ' ' || c.text[i - 1] != ' ')) return 0;
  Style* style = txStyleAt(c.p, i);
  if (!plainStyle(style)) return 0;
  FntSizeResult m{};
  if (!measure(t, style, s, n, &m)) return 0;
  const double w = m.width;
  const auto ascent = static_cast<float>(m.ascent), descent = static_cast<float>(m.descent);
  if (l.length == 0 ? (ascent != l.ascent || descent != l.descent) : (ascent > l.ascent || descent > l.descent))
    return 0;
  const double offset = static_cast<double>(caret->at.x) - l.x;
  if (!(offset > -c.eps && offset < static_cast<double>(l.widthWithSpaces) + c.eps)) return 0;
  // The new bare width and trailing width.
  const bool inBare = i < bare || last;
  double newW = 0, newTrail = 0;
  if (inBare) {
    newW = l.width + w;
    newTrail = trailOf(l);
  } else if (allSpaces) {
    newW = l.width;
    newTrail = trailOf(l) + w;
  } else if (!endsInSpace) {
    newW = std::max(offset, static_cast<double>(l.width)) + w;
    newTrail = std::max(0.0, static_cast<double>(l.widthWithSpaces) - offset);
  } else {
    return 0;
  }
  const double room = roomOf(c, l);
  const double need = newW - l.width;
  if (need > room - c.eps) {
    // Room by moving words: only for characters inside the bare part that
    // do not run into the spaces before a word.
    if (need < room + c.eps || !inBare || last || (endsInSpace && c.text[i] == ' ')) return 0;
    if (!makeRoom(c, k, need, offset, i)) return 0;
    newW = l.width + w;
    newTrail = trailOf(l);
  }
  const double oldX = l.x;
  const double x = alignedX(c, l, newW);
  const double before = std::min(offset, static_cast<double>(l.width));
  if (!move(c, l, oldX + offset, l.width - offset, l, x - oldX + w, false, true) ||
      !move(c, l, oldX, before, l, x - oldX, true, false)) {
    l.invalid = 1;
    return 0;
  }
  // Pixels moved away leave their old place behind; with nothing moved the
  // band holds only the ink the character before may put there.
  if (std::fabs(x - oldX) > c.eps || offset < l.width) erase(c, l, x + before, offset + w - before);
  clearOutside(c, l, x, newW);
  double at = x + offset;
  fntDrawString(t, style, s, n, &at, l.depth);
  l.length += n;
  if (i == start) l.style = style;
  place(c, l, newW, newTrail);
  const TxLine line = l;
  caret->at = line;
  caret->at.x = static_cast<float>(x + offset + w);
  caret->at.start = i;
  caret->at.length = l.start + l.length - (i + n);
  caret->at.width = static_cast<float>(newW - (offset + w));
  caret->at.style = style;
  caret->line = k;
  // A space typed into the line's first token may let its start fit on
  // the line before.
  pending = Pending{c.p, k, i, n, k > 0 && hasSpace(s, n) && i <= start + firstToken(c, l), false};
  return 1;
}

int32_t pullUp(TextObj* t, TxPos* caret, int16_t align) {
  Para c{};
  const Pending was = pending;
  pending = Pending{};
  if (!caret || !open(t, caret->para, align, &c)) return 0;
  const int32_t k = std::max(caret->line, 0);
  const bool known = was.para == c.p && was.line == k && was.index == caret->at.start;
  if (known && !was.prev && !was.next) return 1;
  const bool ok = known ? pullChain(c, k, was.prev, was.next, false) : pullChain(c, std::max(k, 1), true, false, true);
  // Words that moved may have taken the caret's line or place with them.
  if (ok && c.moves > 0) {
    // Placed after the inserted characters, the index left for the caller.
    const int32_t inserted = known ? was.count : 0;
    caret->at.start += inserted;
    txPosPlace(t, caret);
    caret->at.start -= inserted;
  }
  return ok ? 1 : 0;
}

int32_t fastDelete(TextObj* t, TxPos* a, TxPos* b, int16_t align) {
  Para c{};
  pending = Pending{};
  if (!a || !b || a->para != b->para || a->line != b->line || !open(t, a->para, align, &c)) return 0;
  const int32_t k = a->line;
  if (k < 0 || k >= c.count) return 0;
  TxLine& l = c.lines[k];
  const int32_t i = a->at.start, removed = a->at.length - b->at.length;
  const int32_t start = l.start, end = l.start + l.length;
  const double wRemoved = static_cast<double>(b->at.x) - a->at.x;
  const double offset = static_cast<double>(a->at.x) - l.x;
  if (removed <= 0 || wRemoved < 0 || l.length <= 0 || i < start || i > end) return 0;
  const bool last = lastLine(c, k);
  if (last && l.widthWithSpaces != l.width) return 0;
  const int32_t trailing = last ? 0 : trailingSpaces(c, l);
  if (!last && (trailing == 0 || (end < c.len && c.text[end] == ' '))) return 0;
  // Before the removal the earlier end lay in the trailing spaces when no
  // bare width remained after it.
  const bool inTrail = !last && a->at.width <= c.eps;
  if (!inTrail) {
    // Spaces left at the bare part's end, or a line start joining the line
    // before, change the breaks.
    if (!last && (i > end - trailing || start == end - trailing)) return 0;
    if (i == start && k > 0 && (c.text[i] == ' ' || c.text[i - 1] != ' ')) return 0;
  }
  Style* s = oneStyle(c, start, end);
  if (!plainStyle(s)) return 0;
  FntSizeResult m{};
  if (!measure(t, s, "", 0, &m) || static_cast<float>(m.ascent) != l.ascent ||
      static_cast<float>(m.descent) != l.descent)
    return 0;
  const double newW = inTrail ? l.width : l.width - wRemoved;
  const double newTrail = inTrail ? trailOf(l) - wRemoved : trailOf(l);
  if (newW < -c.eps || newTrail < -c.eps) return 0;
  const double oldX = l.x;
  const double x = alignedX(c, l, std::max(newW, 0.0));
  if (!inTrail) {
    const double after = l.width - offset - wRemoved;
    // The removed characters' ink at a line's end cannot be told from the
    // ink its new last character puts there: drawn again.
    if (after <= c.eps || offset <= c.eps) return 0;
    if (!move(c, l, oldX + offset + wRemoved, after, l, x - oldX - wRemoved, false, true) ||
        !move(c, l, oldX, offset, l, x - oldX, true, false)) {
      l.invalid = 1;
      return 0;
    }
    clearOutside(c, l, x, newW);
  }
  if (i == start) l.style = s;
  place(c, l, std::max(newW, 0.0), std::max(newTrail, 0.0));
  // The removal marked the later lines changed; their pixels are as they were.
  for (int32_t q = k + 1; q < c.count; ++q) c.lines[q].invalid = 0;
  if (inTrail) return 1;
  const bool prev = k > 0 && i <= start + firstToken(c, l);
  return pullChain(c, k, prev, true, false) ? 1 : 0;
}

}  // namespace

int32_t txFastInsertLeft(TextObj* t, TxPos* c, const char* s, int32_t n) { return fastInsert(t, c, s, n, kTxAlignLeft); }
int32_t txFastInsertRight(TextObj* t, TxPos* c, const char* s, int32_t n) {
  return fastInsert(t, c, s, n, kTxAlignRight);
}
int32_t txFastInsertCentre(TextObj* t, TxPos* c, const char* s, int32_t n) {
  return fastInsert(t, c, s, n, kTxAlignCentre);
}

namespace {
int32_t makeRoomAt(TextObj* t, TextPara* p, int32_t line, double width, double caretX, int16_t align) {
  Para c{};
  if (!open(t, p, align, &c) || line < 0 || line >= c.count) return 0;
  return makeRoom(c, line, width, caretX - c.lines[line].x, 0) ? 1 : 0;
}
}  // namespace

int32_t txMakeRoomLeft(TextObj* t, TextPara* p, int32_t line, double width, double caretX) {
  return makeRoomAt(t, p, line, width, caretX, kTxAlignLeft);
}
int32_t txMakeRoomRight(TextObj* t, TextPara* p, int32_t line, double width, double caretX) {
  return makeRoomAt(t, p, line, width, caretX, kTxAlignRight);
}
int32_t txMakeRoomCentre(TextObj* t, TextPara* p, int32_t line, double width, double caretX) {
  return makeRoomAt(t, p, line, width, caretX, kTxAlignCentre);
}

int32_t txPullUpLeft(TextObj* t, TxPos* c) { return pullUp(t, c, kTxAlignLeft); }
int32_t txPullUpRight(TextObj* t, TxPos* c) { return pullUp(t, c, kTxAlignRight); }
int32_t txPullUpCentre(TextObj* t, TxPos* c) { return pullUp(t, c, kTxAlignCentre); }

int32_t txFastDeleteLeft(TextObj* t, TxPos* a, TxPos* b) { return fastDelete(t, a, b, kTxAlignLeft); }
int32_t txFastDeleteRight(TextObj* t, TxPos* a, TxPos* b) { return fastDelete(t, a, b, kTxAlignRight); }
int32_t txFastDeleteCentre(TextObj* t, TxPos* a, TxPos* b) { return fastDelete(t, a, b, kTxAlignCentre); }
