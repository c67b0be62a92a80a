/*
 * Breaks paragraphs into lines, aligns them and draws them or reports them to a callback.
 * txLayoutAll goes round the ring of paragraphs, passing the depth reached by one as the top of
 * the next; for each, txDispParaAt runs walkPara, which has txLayLine measure and align one line
 * at a time. Margins and indents reach these steps through one shared record, so txRefreshLayout
 * must run for a paragraph before its lines are laid out. txLineWalk takes the same path through
 * walkPara without drawing, so both agree on the line breaks.
 */
#include "text/txlayout.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "gx/gx.h"
#include "model/gobj.h"
#include "model/style.h"
#include "text/fntbox.h"
#include "text/fntdraw.h"
#include "text/fntmeasure.h"
#include "text/txdraw.h"
#include "text/txedit.h"
#include "text/txpara.h"
#include "text/txpos.h"
#include "view/vwdraw.h"

namespace {

// Used when no editor record exists (a plug-in laying out before start-up).
TxLayoutParams ownParams{};

bool isSeparator(char c) {
  switch (c) {
    case ' ': case '\t': case '\r': case '\n': case '.': case ',': case '!': case ';': case ':':
    case '(': case ')': case '+': case '-': case '*': case '/': case '?':
      return true;
    default:
      return false;
  }
}
// The apostrophe is here but not among the separators, since it can also stand inside a word;
// txWordLength decides which case it is.
bool isTrailing(char c) {
  switch (c) {
    case '.': case ',': case '!': case '?': case ';': case ':': case '\'':
      return true;
    default:
      return false;
  }
}
// The cast matters: std::isdigit and std::isalnum are undefined for the negative values a plain
// char may hold.
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool isAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// A paragraph without a style gets a shared zeroed one, so callers can read fields without testing
// for null.
const StylePara* paraStyleOf(const TextPara* p) {
  static const StylePara kNone{};
  return p && p->paraStyle ? &p->paraStyle->para : &kNone;
}
const StyleText* textStyleOf(const TextObj* t) {
  static const StyleText kNone{};
  return t && t->textStyle ? &t->textStyle->text : &kNone;
}

// The size record of a piece; a style without a font measures nothing and
// lets everything fit, so that layout always moves on.
FntSizeResult measure(TextObj* t, const Style* s, double left, double right, const char* chars, int32_t n) {
  FntSizeResult r{};
  if (fntQuerySize(t, s, left, right, chars, n, &r) != 0) {
    r = FntSizeResult{};
    r.count = n;
  }
  return r;
}

// Width of characters [from, to) across their style runs, no limit.
double widthOf(TextObj* t, const TextPara* p, int32_t from, int32_t to) {
  double w = 0;
  for (int32_t i = from; i < to;) {
    int32_t rest = 0;
    Style* s = txRunAt(p, i, &rest);
    // The run may reach past `to`, so only the share asked for is measured. txRunAt gives at least
    // 1 in rest, which keeps the loop moving.
    const int32_t n = std::min(rest, to - i);
    w += measure(t, s, 0, kFntNoLimit, p->text + i, n).width;
    i += n;
  }
  return w;
}

bool interrupted() { return !objSeams.attnSuspended() && objSeams.checkAttn(); }

// Lays the paragraph out from its top at `depth`; each line goes to
// line(index, record, limit) before the next is measured. Answers the
// paragraph's bottom; *right receives the greatest right x of its lines.
template <class Fn>
double walkPara(TextObj* t, const TextPara* p, double depth, double* right, Fn&& line) {
  const TxLayoutParams& lp = *txLayoutParams();
  const StylePara* ps = paraStyleOf(p);
  const double limit = lp.rightEdge - lp.rightIndent;
  depth += ps->beforeLead;
  const int32_t len = p->length;
  int32_t start = 0, index = 0;
  TxLineMeasure m{};
  // The body runs at least once, so an empty paragraph still gets one line and takes up height;
  // its length of 0 then ends the loop.
  do {
    TxLine rec{};
    const double bottom = txLayLine(t, p, start, depth, &rec, &m);
    line(index, rec, bottom, limit);
    *right = std::max(*right, static_cast<double>(rec.x) + rec.width);
    depth = bottom;
    start += m.length;
    ++index;
  } while (m.length > 0 && start < len);
  return depth;
}

}  // namespace

double txDispParaAt(TextObj* t, TextPara* p, double depth, double* right) {
  const TxLayoutParams& lp = *txLayoutParams();
  const bool edit = (t->flags & kTxEditDisplay) != 0;
  const bool measuring = (t->flags & kTxMeasureOnly) != 0;
  const bool cached = (t->flags & kTxCached) != 0;
  const double top = depth;
  const double lead = paraStyleOf(p)->beforeLead;
  // The line erases below start at each line's own top, so the lead before the paragraph has to be
  // cleared separately.
  if (edit && lead > 0) fntEraseRect(t, lp.leftEdge, depth, t->width, lead);
  int32_t lines = 0;
  const double bottom = walkPara(t, p, depth, right, [&](int32_t index, const TxLine& rec, double lineBottom,
                                                          double limit) {
    // Growing comes before drawing: txSetHeight erases the strip it adds, and afterwards it would
    // wipe out the line.
    txGrowTo(t, lineBottom + lp.bottomMargin);
    if (cached) txLineRecord(p, index, &rec);
    // A line that starts at or beyond the right limit is recorded but not drawn.
    if (rec.x < limit) {
      const double lineTop = rec.depth - rec.ascent;
      if (edit && !measuring) fntEraseRect(t, lp.leftEdge, lineTop, t->width, lineBottom - lineTop);
      if (!measuring) txDrawLine(t, p, &rec, false);
    }
    lines = index + 1;
  });
  if (cached) {
    // Records 0 to lines - 1 were just written; setting the count keeps those of an earlier,
    // longer layout from being taken for lines.
    txLineSetCount(p, lines);
    txParaSetPlace(p, lp.leftEdge + lp.leftIndent, top, bottom - top);
  }
  return bottom;
}

// Length of the next piece that must not be broken. With kTxWordAfterSpaces alone, "  ab, cd"
// gives 5: two spaces, the word and its comma; adding kTxWordWithSpaces gives 6. Without
// kTxWordAfterSpaces leading spaces are a piece of their own, here 2. An empty range gives 0.
int32_t txWordLength(const char* s, int32_t start, int32_t end, int32_t mode) {
  if (!s || start >= end) return 0;
  int32_t i = start;
  while (i < end && s[i] == ' ') ++i;
  if (i > start && !(mode & kTxWordAfterSpaces)) return i - start;
  if (i < end) {
    // A point directly before a digit begins a number, so ".5" is read as a word and not as a
    // separator.
    if (isSeparator(s[i]) && !(s[i] == '.' && i + 1 < end && isDigit(s[i + 1]))) {
      // Neighbouring separators form one piece, but the run stops after a line-break character and
      // before a space.
      while (i < end && isSeparator(s[i])) {
        const char c = s[i++];
        if (c == '\r' || c == '\n' || (i < end && s[i] == ' ')) break;
      }
    } else {
      const int32_t word = i;
      // Marks inside numbers and words do not end them: "1,234.5" is one word of 7 characters and
      // "don't" one of 5. A comma needs a digit on both sides, a point only one after it, and an
      // apostrophe a letter or digit on both sides.
      for (; i < end; ++i) {
        const char c = s[i];
        if (c == ' ') break;
        if (c == ',') {
          if (i > word && isDigit(s[i - 1]) && i + 1 < end && isDigit(s[i + 1])) continue;
          break;
        }
        if (c == '.') {
          if (i + 1 < end && isDigit(s[i + 1])) continue;
          break;
        }
        if (c == '\'') {
          if (i > word && isAlnum(s[i - 1]) && i + 1 < end && isAlnum(s[i + 1])) continue;
          break;
        }
        if (isSeparator(c)) break;
      }
    }
  }
  // Closing punctuation stays with its word, so that it is not pushed alone to the start of the
  // next line.
  if (!(mode & kTxWordBare))
    while (i < end && isTrailing(s[i])) ++i;
  if (mode & kTxWordWithSpaces)
    while (i < end && s[i] == ' ') ++i;
  return i - start;
}

// One record serves all texts, so its values hold only for the paragraph last given to
// txRefreshLayout.
TxLayoutParams* txLayoutParams() {
  TxEditState* e = txEditState();
  return e ? &e->layout : &ownParams;
}

void txRefreshLayout(const TextObj* t, const TextPara* p) {
  const StyleText* ts = textStyleOf(t);
  const StylePara* ps = paraStyleOf(p);
  TxLayoutParams& lp = *txLayoutParams();
  lp.leftEdge = ts->leftMargin;
  lp.rightEdge = (t ? t->width : 0) - ts->rightMargin;
  lp.bottomMargin = ts->bottomMargin;
  lp.leftIndent = ps->leftIndent;
  lp.rightIndent = ps->rightIndent;
  lp.firstIndent = ps->firstLineIndent;
  // The order counts: the first-line tests use the side indents as already corrected. With edges 0
  // and 10, a left indent of 6 and a right indent of 5 leave no room (5 is not greater than 6), so
  // both become 0; a first-line indent of 12 then fails against 10 and becomes 0 too.
  if (lp.rightIndent < 0) lp.rightIndent = 0;
  if (lp.leftEdge + lp.leftIndent < 0) lp.leftIndent = 0;
  if (!(lp.rightEdge - lp.rightIndent > lp.leftEdge + lp.leftIndent)) lp.leftIndent = lp.rightIndent = 0;
  if (lp.leftEdge + lp.leftIndent + lp.firstIndent < 0) lp.firstIndent = 0;
  if (!(lp.rightEdge - lp.rightIndent > lp.leftEdge + lp.leftIndent + lp.firstIndent)) lp.firstIndent = 0;
}

double txLayLine(TextObj* t, const TextPara* p, int32_t start, double top, TxLine* rec, TxLineMeasure* m) {
  const TxLayoutParams& lp = *txLayoutParams();
  const StylePara* ps = paraStyleOf(p);
  const double limit = lp.rightEdge - lp.rightIndent;
  // The first-line indent applies only where the paragraph begins.
  const double x = lp.leftEdge + lp.leftIndent + (start == 0 ? lp.firstIndent : 0);
  const int32_t len = p->length;
  txMeasureLine(t, p, start, x, limit, m);
  double extra = 0;
  const double shift = txAlignLine(ps->align, x, m->width, limit, m->gaps, start + m->length >= len, &extra);
  const double drawn = m->width + m->gaps * extra;
  *rec = TxLine{};
  // The free space stored below comes to limit - x - drawn whatever the alignment. With x = 10, a
  // width of 60 and a limit of 100, centring shifts by 15, and 15 + 100 - 85 = 30, the whole room
  // and not just the part to the right.
  rec->x = static_cast<float>(x + shift);
  rec->depth = static_cast<float>(top + m->ascent);
  rec->ascent = static_cast<float>(m->ascent);
  rec->descent = static_cast<float>(m->descent);
  rec->width = static_cast<float>(drawn);
  rec->widthWithSpaces = static_cast<float>(m->widthWithSpaces + (drawn - m->width));
  rec->extraPerGap = static_cast<float>(extra);
  // The alignment shift and the room after the line's end.
  rec->freeSpace = static_cast<float>(std::max(0.0, shift + limit - (x + shift + drawn)));
  rec->start = start;
  rec->length = m->length;
  // At the paragraph's end there is no character at start, so the style comes from the position
  // instead.
  rec->style = start < len ? txStyleOfChar(p, start) : txStyleAt(p, start);
  return top + m->ascent + m->descent + ps->lineLead;
}

Style* txRunAt(const TextPara* p, int32_t index, int32_t* rest) {
  Style* s = txStyleOfChar(p, index);
  Style* next = nullptr;
  // Without a next run, or with one beyond the text, the rest is cut at the paragraph's end; it is
  // then raised to at least 1, on which the loops that advance by it depend.
  int32_t n = txRunNext(&p->runs, s, index, &next);
  if (n == kTxNoRun || index + n > p->length) n = p->length - index;
  *rest = std::max(n, 1);
  return s;
}

void txMeasureLine(TextObj* t, const TextPara* p, int32_t start, double x, double limit, TxLineMeasure* out) {
  *out = TxLineMeasure{};
  const int32_t len = p->length;
  const char* chars = p->text ? p->text : "";
  {
    int32_t rest = 0;
    // Measuring an empty string gives the line the height of the style at its start, so a line
    // without characters still has an ascent and a descent.
    const FntSizeResult f = measure(t, start < len ? txRunAt(p, start, &rest) : txStyleAt(p, start), 0, 0, "", 0);
    out->ascent = f.ascent;
    out->descent = f.descent;
  }
  if (start >= len) return;
  int32_t i = start, runRest = 0, wordRest = 0, firstFit = -1;
  Style* style = nullptr;
  Style* firstStyle = nullptr;
  double at = x;
  while (i < len) {
    const bool newWord = wordRest <= 0;
    // Spaces are measured with the word after them. If that word does not fit, its spaces are not
    // part of the drawn width and are picked up at the end of the function.
    if (newWord) wordRest = std::max(txWordLength(chars, i, len, kTxWordAfterSpaces), 1);
    if (runRest <= 0) style = txRunAt(p, i, &runRest);
    const int32_t n = std::min(wordRest, runRest);
    const FntSizeResult r = measure(t, style, at, limit, chars + i, n);
    // A piece goes on the line whole or not at all. Only for the first piece is the number of
    // fitting characters kept, for the case where nothing fits whole.
    if (r.count < n) {
      if (i == start) firstFit = r.count, firstStyle = style;
      break;
    }
    at += r.width;
    out->width += r.width;
    out->ascent = std::max(out->ascent, r.ascent);
    out->descent = std::max(out->descent, r.descent);
    wordRest -= n;
    runRest -= n;
    // Counts the pieces that begin with a space, before i moves on: "a bc d" is cut into "a", "
    // bc" and " d" and has 2 gaps.
    if ((wordRest == 0 || runRest == 0) && chars[i] == ' ') ++out->gaps;
    i += n;
  }
  if (i == start) {
    // Nothing fitted whole: as much of the first piece as fits, at least one.
    int32_t n = std::max(firstFit, 0);
    FntSizeResult r = measure(t, firstStyle, x, limit, chars + i, n);
    // One character is taken even when it overruns the limit; with a length of 0 the layout would
    // never get past it.
    if (n == 0) {
      n = 1;
      r = measure(t, firstStyle, 0, kFntNoLimit, chars + i, 1);
    }
    out->width = r.width;
    out->ascent = std::max(out->ascent, r.ascent);
    out->descent = std::max(out->descent, r.descent);
    i += n;
  }
  // bareLength leaves out the spaces at the break, length takes them in, so the next line starts
  // at a character that is no space. If only "ab" of "ab  cd" fits, they are 2 and 4.
  out->bareLength = i - start;
  out->widthWithSpaces = out->width;
  if (i < len) {
    const int32_t from = i;
    while (i < len && chars[i] == ' ') ++i;
    out->widthWithSpaces += widthOf(t, p, from, i);
  }
  out->length = i - start;
}

double txAlignLine(int32_t align, double x, double w, double limit, int32_t gaps, bool lastLine, double* extra) {
  *extra = 0;
  // With x = 10, w = 60 and limit = 100 the room is 30: right alignment shifts by 30, centring by
  // 15, and justifying over 3 gaps puts 10 into each. A character wider than the line makes the
  // room negative, and the shift then goes to the left.
  const double room = limit - (x + w);
  switch (align) {
    case kTxAlignRight: return room;
    case kTxAlignCentre: return room / 2;
    case kTxAlignJustify:
      // The last line of a paragraph is not stretched, nor is one without gaps, which would divide
      // by zero.
      if (!lastLine && gaps > 0) *extra = room / gaps;
      return 0;
    default: return 0;
  }
}

void txDrawLine(TextObj* t, const TextPara* p, const TxLine* line, bool knownHeight) {
  if (!p->text) return;
  // txDispParaAt passes false, having cleared the whole strip of an edited text itself. With a
  // known height each widened gap is erased on its own before x steps over it.
  const bool eraseGaps = knownHeight && (t->flags & kTxEditDisplay);
  double x = line->x;
  txLinePieces(t, p, line->start, line->length, line->extraPerGap, [&](Style* s, int32_t i, int32_t n, double extra) {
    if (extra != 0 && eraseGaps)
      fntEraseRect(t, x, line->depth - line->ascent, extra, line->ascent + line->descent);
    x += extra;
    fntDrawString(t, s, p->text + i, n, &x, line->depth);
  });
}

extern "C" void txDispPara(GObj* obj, TextPara* para, double* position) {
  TextObj* t = txOf(obj);
  if (!t || !para || !position) return;
  txRefreshLayout(t, para);
  double right = 0;
  // position[1] brings the depth in and takes the paragraph's bottom out, so calls with the same
  // array stack paragraphs; position[0] gets the right edge.
  position[1] = txDispParaAt(t, para, position[1], &right);
  position[0] = right;
}

void txLayoutAll(TextObj* t, double leftTop[2], double rightBottom[2]) {
  const uint32_t flags = vwDrawFlags(kVwDrawFlagsRead);
  const bool keepMarks = (flags & kVwDrawNoTextMarks) != 0;
  const bool edit = (t->flags & kTxEditDisplay) && !(t->flags & kTxMeasureOnly);
  const StyleText* ts = textStyleOf(t);
  if (!keepMarks) {
    // Old records go before txDispParaAt writes the new ones.
    if (t->flags & kTxCached) txLineDropAfter(nullptr);
    if (t->flags & kTxCaretShown) {
      fntCaretRedraw();
      t->flags &= static_cast<uint16_t>(~kTxCaretShown);
    }
    if (edit) fntEraseRect(t, ts->leftMargin, 0, t->width, t->height);
  }
  // kFntNoLimit stands for "no paragraph seen yet"; if it is still there after the loop, the left
  // margin takes its place.
  double depth = ts->topMargin, left = kFntNoLimit, right = 0;
  if (TextPara* p = t->firstPara) do {
      txRefreshLayout(t, p);
      const TxLayoutParams& lp = *txLayoutParams();
      left = std::min(left, lp.leftEdge + lp.leftIndent);
      depth = txDispParaAt(t, p, depth, &right);
      p = p->next;
      // Looked at only between paragraphs, so each one begun is finished, and the first is laid
      // out in any case.
      if (p != t->firstPara && interrupted()) break;
    } while (p != t->firstPara);
  if (left == kFntNoLimit) left = ts->leftMargin;
  left -= ts->leftMargin;
  right += ts->rightMargin;
  // Done before the bottom margin is added, so that the strip under the last line is cleared as
  // well.
  if (!keepMarks && edit && depth < t->height) fntEraseRect(t, 0, depth, t->width, t->height - depth);
  depth += ts->bottomMargin;
  if (std::fabs(depth - t->height) > kTxHeightTolerance) txSetHeight(t, depth);
  // The caret and the anchor take their places on the new lines (also
  // after an interrupt), and the editor shows them again.
  if ((t->flags & kTxEditDisplay) && (t->flags & kTxCached) && txIsEdited(t)) {
    TxEditState* e = txEditState();
    if (e->caret.para) txPosPlace(t, &e->caret);
    if (e->anchor.para) txPosPlace(t, &e->anchor);
    if (edit && !keepMarks) txEditRedrawn(t);
  }
  if (leftTop) leftTop[0] = left, leftTop[1] = 0;
  if (rightBottom) rightBottom[0] = right, rightBottom[1] = depth;
}

void txGrowTo(TextObj* t, double depth) {
  // Only ever grows the box, because the paragraphs still to come are not known yet; shrinking
  // waits for the end of txLayoutAll.
  if (depth - t->height > kTxHeightTolerance * std::fabs(t->height)) txSetHeight(t, depth);
}

void txSetHeight(TextObj* t, double h) {
  // While measuring, the height changes without touching a pixel or reporting the object as
  // changed.
  if (t->flags & kTxMeasureOnly) {
    t->height = h;
    return;
  }
  const bool frame = (t->flags & kTxBox) && (t->flags & kTxEditDisplay);
  // Frame and marks are erased while t->height is still the old one, since they are drawn from it,
  // and drawn again after the change.
  if (frame) txDrawFrame(t, kGxErase);
  txDrawCornerMarks(t, kGxErase);
  const double old = t->height;
  if (h > old) {
    t->height = h;
    fntEraseRect(t, 0, old, t->width, h - old);
  } else if (h < old) {
    fntInvalRect(t, 0, h, t->width, old - h);
    t->height = h;
  }
  objChanged(&t->g, 0);
  if (frame) txDrawFrame(t, -1);
  txDrawCornerMarks(t, -1);
}

extern "C" int32_t txDxfText(GObj* obj, TxDxfFn fn) {
  TextObj* t = txOf(obj);
  return t ? txLineWalk(t, fn) : 0;
}

int32_t txLineWalk(TextObj* t, TxDxfFn fn) {
  GObj* obj = &t->g;
  if (!t->firstPara) return 0;
  if (t->flags & kTxOneLine) {
    TextPara* p = t->firstPara;
    Style* s = txStyleOfChar(p, 0);
    double box[4] = {};
    fntMeasureString(t, p->text ? p->text : "", p->length, s, box);
    // The top of the measured box serves as both depth and ascent, which puts the top of the text
    // at depth 0. A box from -3 to 9 gives depth 9, ascent 9 and descent 3.
    return fn ? fn(obj, s, p->text ? p->text : "", p->length, 0, box[3], box[2] - box[0], box[3], -box[1], t->matrix)
              : 0;
  }
  double depth = textStyleOf(t)->topMargin;
  TextPara* p = t->firstPara;
  do {
    // Overwrites the shared layout record, so a caller in the middle of another paragraph must
    // refresh it afterwards.
    txRefreshLayout(t, p);
    double right = 0;
    depth = walkPara(t, p, depth, &right, [&](int32_t, const TxLine& rec, double, double) {
      if (!fn || rec.length == 0) return;
      double x = rec.x;
      txLinePieces(t, p, rec.start, rec.length, rec.extraPerGap, [&](Style* s, int32_t i, int32_t n, double extra) {
        // In a justified line the extra room lies before the piece, so x moves over it first and
        // over the piece's own width after the call.
        x += extra;
        const FntSizeResult r = measure(t, s, 0, kFntNoLimit, p->text + i, n);
        fn(obj, s, p->text + i, n, x, rec.depth, r.width, r.ascent, r.descent, t->matrix);
        x += r.width;
      });
    });
    p = p->next;
  } while (p != t->firstPara);
  return 0;
}
