/*
 * Runs the editing of one text in place: clicks, drags, word picks and cursor codes become a caret
 * and an anchor, and the span between them is shown. txEditMessage picks the handler; the
 * selecting ones call txBecomeEdited, hide what is shown, move the positions in the shared
 * txEditState, and show again. Whether the caret is on the device is a flag of the text, while the
 * highlight is recorded in shown, so hiding has to come before the text changes. txEndEdit takes
 * the display down and resets the state. The text selection group is also held here, with its menu
 * bits.
 */
#include "text/txedit.h"

#include <algorithm>

#include "fe/class.h"
#include "gx/dpmouse.h"
#include "gx/gx.h"
#include "model/ctm.h"
#include "model/gobj.h"
#include "model/group.h"
#include "text/fntbox.h"
#include "text/txdraw.h"
#include "text/txeditclip.h"
#include "text/txeditins.h"
#include "text/txlayout.h"
#include "text/txpara.h"
#include "text/txpos.h"
#include "ui/menucmd.h"
#include "view/undo.h"
#include "view/vwevent.h"
#include "model/viewseams.h"

// The caret is drawn in exclusive-or and flag 0x0400 says it is on the
// device. The highlight is inverted, so it is kept here with the places it
// was drawn at: hiding inverts exactly what showing did, and nothing is
// ever inverted twice. Every change of the text hides first and shows
// after; a full layout erases both and shows again (txEditRedrawn).

namespace {

// Written only in txSelGroupSet, which keeps the reference and the menu bit in step with it.
Group* selGroup = nullptr;

// A null text means no highlight is recorded. The positions hold paragraph pointers, so the
// highlight has to be hidden before a paragraph they name is removed.
struct Highlight {
  const TextObj* text;
  TxPos from, to;
};
Highlight shown{};

void menuBit(uint32_t bit, bool on) {
  const uint32_t word = vwMenuState();
  vwMenuStateSet(on ? word | bit : word & ~bit);
}

// Compares paragraph and index alone, so positions not yet placed can be compared too.
bool samePos(const TxPos& p, const TxPos& q) { return p.para == q.para && p.at.start == q.at.start; }

// The line cache filled without drawing, for a text the view did not draw
// (hidden, or on a layer not shown).
void ensureCache(TextObj* t) {
  // Cached lines mean the draw already did the work. Afterwards the whole flag word is put back,
  // not just the measuring bit.
  const TxEditState* e = txEditState();
  if (e->lines.count > 0) return;
  const uint16_t flags = t->flags;
  t->flags |= kTxMeasureOnly;
  txLayoutAll(t, nullptr, nullptr);
  t->flags = flags;
  if (e->caret.para) txPosPlace(t, &txEditState()->caret);
  if (e->anchor.para) txPosPlace(t, &txEditState()->anchor);
}

// The device point in text units; false when it cannot be mapped.
bool textPoint(TextObj* t, double dx, double dy, double out[2]) {
  // Call this before TxUnderText, since the mapping is made under the view's transform.
  double inv[9];
  const double dev[2] = {dx, dy};
  return txTextToDevice(t, inv) && txDeviceToText(inv, dev, out);
}

void collapseOnCaret(TxEditState* e) { e->anchor = e->caret; }

// Click and drag (800).
int32_t clickAt(TextObj* t, const double* x, const double* y) {
  if (!x || !y) return -1;
  txBecomeEdited(t);
  TxEditState* e = txEditState();
  double inv[9], p[2];
  const double dev[2] = {*x, *y};
  // The mapping is made under the view's transform, before the text's own.
  if (!txTextToDevice(t, inv) || !txDeviceToText(inv, dev, p)) return -1;
  TxUnderText under(t);
  txHideSelShown(t);
  txPosAtPoint(t, p[0], p[1], &e->caret);
  collapseOnCaret(e);
  txShowSelShown(t);
  // The far-off start value makes the first mouse point count as a move; later repeats of the same
  // pixel are skipped.
  POINT m{}, last{-1000000, -1000000};
  while (dpFollowMouse(&m, false)) {
    if (m.x == last.x && m.y == last.y) continue;
    last = m;
    const double at[2] = {static_cast<double>(m.x), static_cast<double>(m.y)};
    double q[2];
    if (!txDeviceToText(inv, at, q)) continue;
    TxPos next{};
    txPosAtPoint(t, q[0], q[1], &next);
    if (!next.para || samePos(next, e->anchor)) continue;
    // Only the part between the old and the new anchor changes.
    if (t->flags & kTxCaretShown) {
      fntCaretRedraw();
      t->flags &= static_cast<uint16_t>(~kTxCaretShown);
    }
    const bool had = shown.text == t;
    // With the caret at 5 and the anchor going from 9 to 7, inverting 7 to 9 leaves 5 to 7 lit.
    // Going from 9 to 3 instead turns 5 to 9 off and 3 to 5 on.
    txHighlight(t, had ? &e->anchor : &e->caret, &next, 1);
    e->anchor = next;
    // Back on the caret nothing is left inverted, so the record is dropped without another
    // highlight call and the caret returns.
    if (samePos(e->anchor, e->caret)) {
      shown = Highlight{};
      txShowSelShown(t);
    } else {
      shown = Highlight{t, e->caret, e->anchor};
      menuBit(kTxMenuRange, true);
    }
  }
  txPosPlace(t, &e->anchor);
  e->column = e->caret.at.x;
  undoRemember(&t->g, 0);
  return 0;
}

// Word selection (801).
int32_t selectWord(TextObj* t, const double* x, const double* y) {
  if (!x || !y) return -1;
  txBecomeEdited(t);
  TxEditState* e = txEditState();
  double p[2];
  if (!textPoint(t, *x, *y, p)) return -1;
  TxUnderText under(t);
  txHideSelShown(t);
  txPosAtPoint(t, p[0], p[1], &e->caret);
  txPosWord(t, kTxWordWithSpaces | kTxWordBare, &e->caret, &e->anchor);
  e->column = e->caret.at.x;
  txShowSelShown(t);
  undoRemember(&t->g, 0);
  return 0;
}

// 802.
int32_t selectAll(TextObj* t) {
  txBecomeEdited(t);
  TxEditState* e = txEditState();
  if (!t->firstPara) return 0;
  TxUnderText under(t);
  txHideSelShown(t);
  e->caret = txPosAt(t, t->firstPara, 0);
  // Paragraphs form a ring, so the first one's prev is the last.
  e->anchor = txPosAt(t, t->firstPara->prev, t->firstPara->prev->length);
  txShowSelShown(t);
  return 0;
}

// The position at x on the given line of the paragraph.
void toColumn(TextObj* t, TextPara* p, int32_t line, double x, TxPos* pos) {
  // When the line is not in the cache the position stays as it was.
  const TxLine* l = txLineFind(p, line, nullptr);
  if (!l) return;
  txPosAtPoint(t, x, l->depth, pos);
}

int32_t lineCount(const TextPara* p) {
  int32_t n = 0;
  txLineFind(p, 0, &n);
  return n;
}

// 815.
int32_t moveCursor(TextObj* t, int32_t code) {
  if (!txIsEdited(t)) return -1;
  TxEditState* e = txEditState();
  if (!e->caret.para) return -1;
  TxUnderText under(t);
  txHideSelShown(t);
  TxPos& c = e->caret;
  TextPara* p = c.para;
  const bool keep = (code & kTxMoveKeepAnchor) != 0;
  int32_t result = 0;
  bool vertical = false;
  switch (code & 0xFF) {
    case 0: txPosStep(t, &c, -1); break;
    case 1: {
      int32_t n = 1;
      if (code & kTxMoveByWords) {
        const int32_t mode = keep ? kTxWordAfterSpaces : kTxWordWithSpaces;
        // At a paragraph's end the token is empty: step over the break.
        n = std::max(txWordLength(p->text ? p->text : "", c.at.start, p->length, mode), 1);
      }
      txPosStep(t, &c, n);
      break;
    }
    case 2:
      vertical = true;
      // From a paragraph's first line the move goes to the last line of the paragraph before; on
      // the text's first line it only returns to the kept column.
      if (c.line > 0) toColumn(t, p, c.line - 1, e->column, &c);
      else if (p != t->firstPara) toColumn(t, p->prev, lineCount(p->prev) - 1, e->column, &c);
      else toColumn(t, p, c.line, e->column, &c);
      break;
    case 3:
      vertical = true;
      // A next equal to firstPara marks the last paragraph, so on the text's last line the caret
      // stays put.
      if (c.line + 1 < lineCount(p)) toColumn(t, p, c.line + 1, e->column, &c);
      else if (p->next != t->firstPara) toColumn(t, p->next, 0, e->column, &c);
      break;
    case 4:
      // Already at a paragraph's start, the move goes on to the start of the one before, except in
      // the first paragraph.
      c = c.at.start > 0 || p == t->firstPara ? txPosAt(t, p, 0) : txPosAt(t, p->prev, 0);
      break;
    case 5:
      // Already at a paragraph's end, it goes on to the end of the next, except in the last
      // paragraph.
      c = c.at.start < p->length || p->next == t->firstPara ? txPosAt(t, p, p->length)
                                                             : txPosAt(t, p->next, p->next->length);
      break;
    default: result = 1; break;
  }
  // Up and down collapse the selection even with kTxMoveKeepAnchor set.
  if (vertical || !keep) collapseOnCaret(e);
  // The column follows sideways moves only, so going down from x 40 through a line that ends at 12
  // comes back to 40 on a longer line.
  if (!vertical && result == 0) e->column = c.at.x;
  txShowSelShown(t);
  return result;
}

// Offsets of the text (a paragraph break counts one) as positions.
TxPos posAtOffset(TextObj* t, int32_t offset) {
  // With paragraphs of 5 and 3 characters, offset 5 is the end of the first, 6 the start of the
  // second, and 7 gives 7 - 6 = 1 in the second. Offset 20 is cut to its end, 3. The text must
  // have a paragraph.
  TextPara* p = t->firstPara;
  offset = std::max(offset, 0);
  while (offset > p->length && p->next != t->firstPara) {
    offset -= p->length + 1;
    p = p->next;
  }
  return txPosAt(t, p, std::min<int32_t>(offset, p->length));
}

}  // namespace

TxUnderText::TxUnderText(TextObj* t) {
  ctmPush();
  fntTextXform(t);
}
// Pops what the constructor pushed, so handlers may return early with the transform stack
// balanced.
TxUnderText::~TxUnderText() { ctmPop(); }

extern "C" Group* txSelGroup() { return selGroup; }

void txSelGroupSet(Group* g) {
  // The new reference is taken before the old one is dropped, so setting the same group again
  // cannot free it.
  if (g) objRef(g);
  if (selGroup) objDeRef(&selGroup);
  selGroup = g;
  menuBit(kTxMenuEditing, g != nullptr);
  if (!g) menuBit(kTxMenuRange, false);
}

void txSelGroupEnd() {
  if (Group* g = selGroup) {
    objRef(g);  // the members may end the selection themselves
    grpForEach(g, [](GObj* member) {
      objTextClrSel(member);
      return 0;
    });
    txSelGroupSet(nullptr);
    objDeRef(&g);
  }
  // Reached without a group as well, so the bits are cleared in either case.
  menuBit(kTxMenuEditing | kTxMenuRange, false);
}

bool txSelEmpty(const TxEditState* e) { return samePos(e->caret, e->anchor); }

bool txPosBefore(const TextObj* t, const TxPos* p, const TxPos* q) {
  if (p->para == q->para) return p->at.start < q->at.start;
  // Whichever paragraph the walk meets first decides. The ring has no null end, so coming round to
  // firstPara stops it.
  for (const TextPara* r = t->firstPara; r; r = r->next) {
    if (r == p->para) return true;
    if (r == q->para || r->next == t->firstPara) return false;
  }
  return false;
}

// The index is not clamped here: the caller keeps it between 0 and the paragraph's length.
TxPos txPosAt(TextObj* t, TextPara* para, int32_t index) {
  TxPos pos{};
  pos.para = para;
  pos.at.start = index;
  txPosPlace(t, &pos);
  return pos;
}

void txShowSelShown(TextObj* t) {
  TxEditState* e = txEditState();
  if (!txIsEdited(t) || !(t->flags & kTxEditDisplay) || !e->caret.para) return;
  if (txSelEmpty(e)) {
    menuBit(kTxMenuRange, false);
    if (t->flags & kTxCaretShown) return;
    const TxLine& c = e->caret.at;
    fntCaretDraw(t, c.x, c.depth + c.descent, c.ascent + c.descent);
    t->flags |= kTxCaretShown;
    return;
  }
  menuBit(kTxMenuRange, true);
  // A highlight already up is left alone even if the selection has moved, so callers hide before
  // changing either end.
  if (shown.text == t) return;
  txHighlight(t, &e->caret, &e->anchor, 1);
  shown = Highlight{t, e->caret, e->anchor};
}

void txHideSelShown(TextObj* t) {
  if (t->flags & kTxCaretShown) {
    fntCaretRedraw();
    t->flags &= static_cast<uint16_t>(~kTxCaretShown);
  }
  if (shown.text == t) {
    // Uses the recorded ends, not the caret and anchor, which may have moved since.
    txHighlight(t, &shown.from, &shown.to, 0);
    shown = Highlight{};
  }
}

void txEditRedrawn(TextObj* t) {
  // Only the record is dropped: inverting pixels that the layout has repainted would light them
  // again.
  if (shown.text == t) shown = Highlight{};
  txShowSelShown(t);
}

extern "C" void txRemoveSel(GObj* obj, int32_t from, int32_t to) {
  TextObj* t = txOf(obj);
  if (!t || !txIsEdited(t) || !t->firstPara) return;
  TxUnderText under(t);
  if (from == to) {
    if (t->flags & kTxCaretShown) {
      fntCaretRedraw();
      t->flags &= static_cast<uint16_t>(~kTxCaretShown);
    }
    return;
  }
  const TxPos a = posAtOffset(t, from), b = posAtOffset(t, to);
  txHighlight(t, &a, &b, 0);
  if (shown.text == t) shown = Highlight{};
}

void txBecomeEdited(TextObj* t) {
  // Set even for a text already being edited, whose caret and selection then stay as they are.
  t->flags |= kTxCached | kTxEditDisplay;
  if (txIsEdited(t)) return;
  TxEditState* e = txEditState();
  // The other text ends its edit while the shared state is still its own, before the reset.
  if (e->text) txEndEdit(e->text);
  txEditReset();
  e->text = t;
  // The caret needs a paragraph to stand in, so a text without one gets an empty one.
  if (!t->firstPara) txCreatePara(t, nullptr, nullptr, nullptr, 0, nullptr, 0);
  e->caret = TxPos{};
  e->caret.para = t->firstPara;
  e->anchor = e->caret;
  e->column = 0;
  shown = Highlight{};
  // Drawing fills the line cache, places the caret and shows it.
  viewSeams.objDraw(&t->g);
  TxUnderText under(t);
  ensureCache(t);
  txPosPlace(t, &e->caret);
  e->anchor = e->caret;
}

int32_t txEndEdit(TextObj* t) {
  if (!txIsEdited(t)) return -1;
  TxEditState* e = txEditState();
  {
    TxUnderText under(t);
    if (!txSelEmpty(e)) {
      txHideSelShown(t);
      txPosPlace(t, &e->caret);
      collapseOnCaret(e);
    }
    if (t->flags & kTxCaretShown) {
      fntCaretRedraw();
      t->flags &= static_cast<uint16_t>(~kTxCaretShown);
    }
    if (!(t->g.flags & kGobjCtlPtsShown)) txDrawFrame(t, kGxErase);
    // The reset comes after the hiding above, which still needs the caret and anchor.
    txEditReset();
    if (shown.text == t) shown = Highlight{};
    t->flags &= static_cast<uint16_t>(~(kTxCached | kTxEditDisplay));
    fntInvalRect(t, 0, 0, t->width, t->height);
  }
  menuBit(kTxMenuRange, false);
  return 0;
}

// The meaning of a, b and c depends on msg: coordinate pointers for clicks, a move code for the
// cursor, result slots for copying and for the string. An unlisted message gives -1.
int32_t txEditMessage(TextObj* t, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  switch (msg) {
    case objmTextSetSel: return clickAt(t, reinterpret_cast<double*>(a), reinterpret_cast<double*>(b));
    case objmTextDblSel: return selectWord(t, reinterpret_cast<double*>(a), reinterpret_cast<double*>(b));
    case objmTextAllSel: return selectAll(t);
    case objmTextClrSel: return txEndEdit(t);
    case objmTextIns: return txInsertMessage(t, reinterpret_cast<const char*>(a), static_cast<int32_t>(b));
    case objmTextDel: return txDeleteForward(t);
    case objmTextCopySel: return txCopySel(t, reinterpret_cast<GObj**>(a));
    case objmTextPaste: return txPaste(t, txOf(reinterpret_cast<GObj*>(a)));
    case objmTextGetString:
      return txGetString(t, reinterpret_cast<char**>(a), reinterpret_cast<int32_t*>(b), static_cast<int32_t>(c));
    case objmTextCursCtl: return moveCursor(t, static_cast<int32_t>(a));
    default: return -1;
  }
}

bool txEnterTyped(const SheetEvent* ev) {
  if (!selGroup) return false;
  if (ev->key & 0x8000) return true;  // the key-down: its character follows
  if (ev->ch != '\r' && ev->ch != '\n') return false;  // the timer's tick
  static const char kBreak[] = "\r";
  Group* g = selGroup;
  // An insertion may end the selection and drop its reference, so the group is held during the
  // walk.
  objRef(g);
  grpForEach(g, [](GObj* member) { return objTextIns(member, kBreak, 1) >= 0 ? 1 : 0; });
  objDeRef(&g);
  return true;
}

void txEditConnect() { vwEnterSeam.typed = txEnterTyped; }
