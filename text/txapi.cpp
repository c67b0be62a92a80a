/*
 * Makes, restyles, measures and places text objects for callers that pass attribute lists.
 * textMake and textSetAttr hand their list to txSetAttrList, which changes the record step by
 * step, and then txFitAndPlace measures the first paragraph, stores the box and moves the origin
 * so that the anchor fits the justification. Box texts skip the fitting and keep the size they are
 * given. Code that measures under the text's transform pushes the shared matrix stack and pops it
 * afterwards. GetPropPara keeps its last answer between calls, so its result depends on call
 * order.
 */
#include "text/txapi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "fe/class.h"
#include "model/ctm.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/style.h"
#include "model/vect.h"
#include "text/fntbox.h"
#include "text/fntmeasure.h"
#include "text/fntsel.h"
#include "text/font.h"
#include "text/txedit.h"
#include "text/txlayout.h"
#include "text/txline.h"
#include "text/txpara.h"
#include "text/txstyle.h"
#include "tools/polysel.h"
#include "tools/ptsel.h"
#include "view/wplane.h"

// The matrix is row by row: column 0 the text's x axis, 1 its y axis, 2 its
// z axis, 3 the origin (the box's top-left). Text units are scaled by the
// axes' lengths, so a character size in the style is the world size over
// the y axis's length.
//
// Fitting measures only the first paragraph: texts made here are one line
// (dimension values, balloon numbers, translated labels).

namespace {

constexpr int32_t kBaseCode = kTxAttrText;  // textGetAttr answers a code less this

void axis(const double* m, int c, double out[3]) { out[0] = m[c], out[1] = m[4 + c], out[2] = m[8 + c]; }
void setAxis(double* m, int c, const double v[3]) { m[c] = v[0], m[4 + c] = v[1], m[8 + c] = v[2]; }

// Converts between the two size scales: a world size is the style's size times this length.
// Callers that divide by it must rule out 0 first.
double yLength(const TextObj* t) {
  double y[3];
  axis(t->matrix, 1, y);
  return vectMag3(y);
}

// Gives null when there is no paragraph or no run, so callers must be ready for a text without a
// style.
Style* firstRunStyle(const TextObj* t) {
  const TextPara* p = t->firstPara;
  return p && p->runs.count > 0 ? p->runs.items[0].charStyle : nullptr;
}

const char* charsOf(const TextPara* p) { return p && p->text ? p->text : ""; }

void setFlag(TextObj* t, uint16_t bit, int32_t on) {
  t->flags = static_cast<uint16_t>(on ? t->flags | bit : t->flags & ~bit);
}

// Code 275: one paragraph with the characters, the first paragraph's
// paragraph style and first run; every old paragraph goes.
void setText(TextObj* t, const char* chars, int32_t length) {
  if (txIsEdited(t)) txEditReset();
  // A null pointer counts as empty text whatever length came with it. Text beyond kTxParaMax is
  // cut here, whereas txSetParagraphs carries it on into further paragraphs.
  if (!chars) length = 0;
  length = std::clamp(length, 0, kTxParaMax);
  TextPara* first = t->firstPara;
  TextRun run{};
  if (first && first->runs.count > 0) run = TextRun{first->runs.items[0].charStyle, 0};
  // The new paragraph is made while the old ones still exist, because its paragraph style and run
  // style come from the old first one.
  TextPara* fresh = txCreatePara(t, nullptr, first ? first->paraStyle : nullptr, chars, length, &run,
                                 run.charStyle ? 1 : 0);
  while (fresh->next != fresh) txDeletePara(t, fresh->next);
  // The ring has shrunk to the new paragraph, whose next is itself, so the text can start from it.
  t->firstPara = fresh;
}

// Code 437: new directions, each axis keeping its length; z across them at
// its old length. A zero direction keeps its axis.
void setAxes(TextObj* t, const double* axes) {
  double* m = t->matrix;
  for (int c = 0; c < 2; ++c) {
    double old[3], dir[3];
    axis(m, c, old);
    vectCopy3(axes + 3 * c, dir);
    const double n = vectMag3(dir);
    // Written as a negated test so that a NaN length is skipped along with zero, before the
    // division.
    if (!(n > 0)) continue;
    // With an old axis of length 2 and a direction (3, 4, 0), n is 5 and the factor 0.4, giving
    // (1.2, 1.6, 0), again of length 2.
    vectScale3(vectMag3(old) / n, dir, dir);
    setAxis(m, c, dir);
  }
  double x[3], y[3], z[3], cross[3];
  axis(m, 0, x);
  axis(m, 1, y);
  axis(m, 2, z);
  vectCross(x, y, cross);
  const double n = vectMag3(cross);
  // Parallel x and y axes have no perpendicular, so z then stays as it was.
  if (!(n > 0)) return;
  vectScale3(vectMag3(z) / n, cross, cross);
  setAxis(m, 2, cross);
}

void copyDoubles(const double* from, double* to, int n) {
  // A null pointer on either side makes this do nothing, so a null in an attribute list leaves the
  // value alone while its argument is still consumed.
  if (from && to) std::memcpy(to, from, sizeof(double) * static_cast<size_t>(n));
}

// The first paragraph's one-line extent under the text's own transform:
// least x, least y, greatest x, greatest y (y up from the baseline).
void measureFirst(TextObj* t, double box[4]) {
  box[0] = box[1] = box[2] = box[3] = 0;
  const TextPara* p = t->firstPara;
  if (!p) return;
  // The text's transform is set on a pushed matrix, so the caller's current one is back in place
  // after the measuring.
  ctmPush();
  fntTextXform(t);
  fntMeasureString(t, charsOf(p), p->length, firstRunStyle(t), box);
  ctmPop();
}

const StyleText& textStyleOf(const TextObj* t) {
  // Being static, the fallback can be returned by reference. It gives zero margins to a text with
  // no style of the text kind.
  static const StyleText none{};
  return t->textStyle && t->textStyle->kind == kStyleText ? t->textStyle->text : none;
}

void endTextSelection() {
  txSelGroupEnd();
  // An edited text outside the group ends too.
  if (TxEditState* e = txEditState(); e && e->text) objTextClrSel(&e->text->g);
}

// The current plane's axes with the origin at the point (null: 0).
void planeMatrix(const double* origin, double m[16]) {
  vwPlaneXforms(nullptr, m);
  m[3] = origin ? origin[0] : 0;
  m[7] = origin ? origin[1] : 0;
  m[11] = origin ? origin[2] : 0;
}

bool isBreak(char c) { return c == '\r' || c == '\n'; }

// What GetPropPara reported last.
struct ParaProps {
  int32_t bold, italic, underline;
  double size;
  char font[32];
};
// One record serves all callers, so two interleaved walks over paragraphs would be compared with
// each other.
ParaProps lastProps{};

bool polyTextBox(GObj* obj, double* width, double* height, double matrix[16]) {
  const TextObj* t = txOf(obj);
  if (!t) return false;
  *width = t->width;
  *height = t->height;
  // Width, height and matrix are the stored ones; nothing is measured here, so they are as fresh
  // as the last fit or layout.
  std::memcpy(matrix, t->matrix, sizeof t->matrix);
  return true;
}

}  // namespace

int32_t txSetAttrList(TextObj* t, int32_t code, va_list* ap) {
  int32_t result = 0;
  // Each case must take exactly its own arguments, because the next va_arg is read as a code.
  for (; code != kTxAttrEnd; code = va_arg(*ap, int32_t)) {
    switch (code) {
      case kTxAttrText: {
        const char* chars = va_arg(*ap, const char*);
        const int32_t length = va_arg(*ap, int32_t);
        setText(t, chars, length);
        break;
      }
      case kTxAttrSize: {
        const double size = va_arg(*ap, double);
        const double y = yLength(t);
        // The size has already been taken from the list, so the codes after it are still read and
        // applied; only the result records the failure.
        if (!(y > 0)) {
          print("[textSetAttr] size %g on a text whose y axis has length 0\n", size);
          result = -1;
          break;
        }
        // A world size of 6 on a y axis of length 2 is stored as 3. The axis is the one in force
        // now, so a matrix later in the same list changes the world size.
        txPutStyleReal(t, objmPutStyleChar, "size", size / y);
        break;
      }
      case kTxAttrFontName: {
        const char* chars = va_arg(*ap, const char*);
        const int32_t length = va_arg(*ap, int32_t);
        txPutStyleChars(t, objmPutStyleChar, "fontName", chars, length);
        break;
      }
      case kTxAttrJustify: {
        const int32_t j = va_arg(*ap, int32_t);
        // The measuring bit survives and cannot be set this way: 0x8021 on a word without the bit
        // stores 0x21.
        t->justification = (t->justification & kTxJustMeasureGeneral) | (j & ~kTxJustMeasureGeneral);
        break;
      }
      case kTxAttrAnchor: copyDoubles(va_arg(*ap, const double*), t->anchor, 3); break;
      case kTxAttrAxes: {
        const double* axes = va_arg(*ap, const double*);
        if (axes) setAxes(t, axes);
        break;
      }
      case kTxAttrBox: setFlag(t, kTxBox, va_arg(*ap, int32_t)); break;
      case kTxAttrMeasure: {
        const int32_t on = va_arg(*ap, int32_t);
        t->justification = on ? t->justification | kTxJustMeasureGeneral : t->justification & ~kTxJustMeasureGeneral;
        break;
      }
      // The origin in the given matrix does not last, as textMake and textSetAttr both call
      // txFitAndPlace afterwards, which overwrites it.
      case kTxAttrMatrix: copyDoubles(va_arg(*ap, const double*), t->matrix, 16); break;
      case kTxAttrOneLine: setFlag(t, kTxOneLine, va_arg(*ap, int32_t)); break;
      default:
        // Its arguments are unknown: reading on would take them for codes.
        print("[textSetAttr] unknown attribute code %d: the rest of the list is not applied\n", code);
        return -1;
    }
  }
  return result;
}

void txMoveOrigin(TextObj* t, const double p[3]) {
  t->matrix[3] = p[0];
  t->matrix[7] = p[1];
  t->matrix[11] = p[2];
  // The matrix and axes codes do not set this mark themselves; it is set when the fit that follows
  // them comes through here.
  t->xformChanged = 1;
}

void txFitAndPlace(TextObj* t) {
  double width = 0, height = 0, baseline = 0;
  if (t->justification & kTxJustMeasureGeneral) {
    FntSizeResult r{};
    const TextPara* p = t->firstPara;
    // If there is no paragraph or the query fails, width, height and baseline stay 0.
    if (p && fntQuerySize(t, firstRunStyle(t), 0, kFntNoLimit, charsOf(p), p->length, &r) == 0) {
      width = r.width;
      height = r.ascent + r.descent;
      baseline = r.ascent;
    }
  } else {
    double box[4];
    measureFirst(t, box);
    const StyleText& ts = textStyleOf(t);
    // Width runs from x 0 to the greatest x, plus the side margins. A box of (0, -2, 30, 8) with
    // margins of 1 gives width 32, height 10 and baseline 8.
    width = box[2] + ts.leftMargin + ts.rightMargin;
    height = box[3] - box[1];
    baseline = box[3];
  }
  t->width = width;
  t->height = height;
  // The offset from the anchor to the box's top-left, in text units with y up. A box of 32 by 10,
  // centred and middle, gives (-16, 5); left and top leave it at 0.
  double o[3] = {0, 0, 0};
  switch (t->justification & 0xF0) {
    case kTxJustCentre: o[0] -= width / 2; break;
    case kTxJustRight: o[0] -= width; break;
    default: break;
  }
  switch (t->justification & 0x0F) {
    case kTxJustBottom: o[1] += height; break;
    case kTxJustBaseline: o[1] += baseline; break;
    case kTxJustMiddle: o[1] += height / 2; break;
    default: break;
  }
  double shift[3], at[3];
  // The offset passes through the matrix to become a world offset before it is added to the
  // anchor.
  vectXform0(o, t->matrix, shift);
  txMoveOrigin(t, vectAdd3(t->anchor, shift, at));
}

void txSetParagraphs(TextObj* t, const char* chars, int32_t length) {
  // Paragraphs the text already has are not removed here, so a fresh text is expected when only
  // these characters should remain.
  if (!chars || length < 0) length = 0;
  int32_t start = 0, made = 0;
  // The do loop runs at least once, so an empty line still makes an empty paragraph.
  auto emit = [&](int32_t end) {
    // A line longer than a paragraph holds goes on in the next one.
    do {
      const int32_t n = std::min(end - start, kTxParaMax);
      txCreatePara(t, nullptr, nullptr, chars + start, n, nullptr, 0);
      start += n;
      ++made;
    } while (start < end);
  };
  for (int32_t i = 0; i < length; ++i) {
    if (!isBreak(chars[i])) continue;
    emit(i);
    // Only two different break characters form a pair: "a\r\nb" gives two paragraphs, while
    // "a\n\nb" gives three, the middle one empty.
    if (i + 1 < length && isBreak(chars[i + 1]) && chars[i + 1] != chars[i]) ++i;  // CR LF or LF CR
    start = i + 1;
  }
  // A final break adds no empty paragraph, so "a\n" makes one; empty input also makes one, through
  // the test on made.
  if (start < length || made == 0) emit(length);
}

void txCopyTextStyle(GObj* source, GObj* target) {
  TextObj* s = txOf(source);
  TextObj* t = txOf(target);
  // A text copied onto itself is refused, because erasing the target's runs could release the
  // source style that is still read afterwards.
  if (!s || !t || s == t || !s->firstPara || !t->firstPara) return;
  TextPara* tp = t->firstPara;
  // Both first paragraphs must have a run before items[0] is read below.
  txRunsEnsure(s->firstPara);
  txRunsEnsure(tp);
  const Style* from = s->firstPara->runs.items[0].charStyle;
  Style* copy = nullptr;
  // The change is made on a copy of the target's style, so other holders of that style keep theirs
  // and attributes not listed below stay the target's.
  styleCopyChar(tp->runs.items[0].charStyle, &copy);
  if (!copy) return;
  stSetReal(copy, 769, from->chr.size);
  stSetReal(copy, 770, from->chr.slant);
  stSetLong(copy, 771, from->chr.flag);
  styleRef(copy);
  // Interning may give back a different style, so only the returned pointer is used from here on.
  copy = styleIntern(copy);
  // Saved before the runs are erased, because the single new run begins where the first one did.
  const int32_t start = tp->runs.items[0].start;
  while (tp->runs.count > 0) txRunErase(&tp->runs, tp->runs.count - 1);
  txRunInsert(&tp->runs, 0, copy, start);
  styleUnref(copy);  // the run holds it
  // The font goes on through the name, as every font put does.
  txPutStyleChars(t, objmPutStyleChar, "fontName", from->chr.fontName, from->chr.fontNameLen);
}

void txApiConnect() {
  // The selection tools reach text objects through these pointers, so this has to run before they
  // need a text's box or style.
  selPolySeams.textBox = polyTextBox;
  ptSelSeams.copyTextStyle = txCopyTextStyle;
}

extern "C" {

GObj* textMake(int32_t code, ...) {
  TextObj* t = txNew();
  if (!t) return nullptr;
  // The paragraph comes first so that the style puts and the attribute list have something to act
  // on.
  txCreatePara(t, nullptr, nullptr, nullptr, 0, nullptr, 0);
  for (const char* key : {"topMargin", "bottomMargin", "rightMargin", "leftMargin"})
    txPutStyleReal(t, objmPutStyleText, key, 0);
  for (const char* key : {"leftIndent", "rightIndent", "firstLineIndent"})
    txPutStyleReal(t, objmPutStylePara, key, 0);
  // The plane's axes must be in place before the list is read, since a size is divided by the y
  // axis's length and new directions keep the existing lengths.
  planeMatrix(nullptr, t->matrix);
  va_list ap;
  va_start(ap, code);
  // The first code is the named parameter and the rest come from the list. Passing its address
  // lets the callee move this same list forward.
  txSetAttrList(t, code, &ap);
  va_end(ap);
  txFitAndPlace(t);
  return &t->g;
}

double* textSetAttr(GObj* text, int32_t code, ...) {
  TextObj* t = txOf(text);
  if (!t) return nullptr;
  va_list ap;
  va_start(ap, code);
  txSetAttrList(t, code, &ap);
  va_end(ap);
  // Runs even when the list stopped early, so the box matches whatever was applied. A list of just
  // 0 therefore refits the text.
  txFitAndPlace(t);
  return t->matrix;
}

int32_t textGetAttr(GObj* text, ...) {
  TextObj* t = txOf(text);
  if (!t) return -1;
  va_list ap;
  va_start(ap, text);
  int32_t code = kTxAttrEnd;
  for (;;) {
    code = va_arg(ap, int32_t);
    if (code == kTxAttrText) {
      auto** chars = va_arg(ap, const char**);
      auto* length = va_arg(ap, int32_t*);
      // Points at the paragraph's own characters, so it is good only until that paragraph is
      // changed or replaced.
      if (chars) *chars = charsOf(t->firstPara);
      if (length) *length = t->firstPara ? t->firstPara->length : 0;
    } else if (code == kTxAttrSize) {
      auto* size = va_arg(ap, double*);
      const Style* s = firstRunStyle(t);
      // Undoes the division made when setting: a stored 3 on a y axis of length 2 answers 6.
      if (size) *size = (s && s->kind == kStyleChar ? s->chr.size : 0) * yLength(t);
    } else if (code == kTxAttrJustify) {
      if (auto* j = va_arg(ap, int32_t*)) *j = t->justification & 0xFF;
    } else if (code == kTxAttrAnchor) {
      copyDoubles(t->anchor, va_arg(ap, double*), 3);
    } else if (code == kTxAttrAxes) {
      if (auto* axes = va_arg(ap, double*)) {
        axis(t->matrix, 0, axes);
        axis(t->matrix, 1, axes + 3);
      }
    } else if (code == kTxAttrBox) {
      if (auto* flag = va_arg(ap, int32_t*)) *flag = t->flags & kTxBox;
    } else if (code == kTxAttrMatrix) {
      copyDoubles(t->matrix, va_arg(ap, double*), 16);
    } else {
      // Codes that can only be set end the list too: the font name code 307 returns 32.
      break;
    }
  }
  va_end(ap);
  return code - kBaseCode;
}

void textCorners(GObj* text, double* corners, const double* margin) {
  TextObj* t = txOf(text);
  if (!t || !corners) return;
  double box[4];
  measureFirst(t, box);
  // Sides come from a new measurement but the height is the stored one. With x from 0 to 30,
  // height 10 and margins (1, 2), the corners run from (-1, 2) to (31, -12) before the transform.
  const double mx = margin ? margin[0] : 0, my = margin ? margin[1] : 0, h = t->height;
  const double own[4][3] = {
      {box[0] - mx, my, 0}, {box[2] + mx, my, 0}, {box[2] + mx, -h - my, 0}, {box[0] - mx, -h - my, 0}};
  for (int i = 0; i < 4; ++i) vectXform3(own[i], t->matrix, corners + 3 * i);
}

void txCorners(GObj* text, double* corners) {
  const TextObj* t = txOf(text);
  if (t && corners) textBoxCorners(t->width, t->height, t->matrix, corners);
}

GObj* txMakeTextBox(const char* chars, int32_t length, double width, double height, const double* origin,
                    Group** group) {
  // The current text selection and editing end before the new text is made.
  endTextSelection();
  TextObj* t = txNew();
  if (!t) return nullptr;
  txSetParagraphs(t, chars, length);
  planeMatrix(origin, t->matrix);
  // The caller's size stands and the origin is already the top-left, so txFitAndPlace is not
  // called.
  t->width = width;
  t->height = height;
  t->flags |= kTxBox;
  t->xformChanged = 1;
  if (group) *group = grpObj(&t->g);
  return &t->g;
}

int32_t txGetMaxParaWidth(GObj* text, TextPara** slot) {
  const TextObj* t = txOf(text);
  // A text without paragraphs gives null in the slot, and the result is still 0. Among equally
  // long paragraphs the first one wins.
  TextPara* best = t ? t->firstPara : nullptr;
  if (best)
    for (TextPara* p = best->next; p != t->firstPara; p = p->next)
      if (p->length > best->length) best = p;
  if (slot) *slot = best;
  return 0;
}

int32_t txNaturalWidth(GObj* text, double* width) {
  TextObj* t = txOf(text);
  if (!t || !t->firstPara) return -1;
  // The layout works on the record itself, so the size and flags are saved here and put back
  // before returning.
  const double savedWidth = t->width, savedHeight = t->height;
  const uint16_t savedFlags = t->flags;
  // Measuring only: nothing is drawn, and an edited text's line cache and
  // caret stay as they are.
  t->flags = static_cast<uint16_t>((savedFlags | kTxMeasureOnly) & ~(kTxCached | kTxEditDisplay | kTxCaretShown));
  t->width = kTxNoWrap;
  double leftTop[2] = {0, 0}, rightBottom[2] = {0, 0};
  ctmPush();
  fntTextXform(t);
  txLayoutAll(t, leftTop, rightBottom);
  ctmPop();
  t->width = savedWidth;
  t->height = savedHeight;
  t->flags = savedFlags;
  // Widens the extent by 1/256, so 256 becomes 257.
  if (width) *width = (rightBottom[0] - leftTop[0]) * 1.00390625;
  return 0;
}

void txFitWidth(GObj* text) {
  TextObj* t = txOf(text);
  double w = 0;
  if (t && txNaturalWidth(text, &w) == 0) {
    // Only the width changes; the height and origin stay, so the box grows or shrinks from its
    // left edge.
    t->width = w;
    t->xformChanged = 1;
  }
}

void txCentreLine(GObj* text) {
  TextObj* t = txOf(text);
  // The font has to be selected first, because fntAscentDescent answers for the selected one.
  if (!t || !firstRunStyle(t) || fntSelect(firstRunStyle(t)) != 0) return;
  double ascent = 0, descent = 0;
  if (fntAscentDescent(&ascent, &descent) != 0) return;
  const double a = ascent + descent, b = t->height;
  const StyleText& ts = textStyleOf(t);
  // Acts only when the line fits the box but not together with its margins. A line of 10 in a box
  // of 12 with margins of 2 and 2 gets 1 and 1; a box of 14 or more is left alone.
  if (a < b && b < a + ts.topMargin + ts.bottomMargin) {
    txPutStyleReal(t, objmPutStyleText, "topMargin", (b - a) / 2);
    txPutStyleReal(t, objmPutStyleText, "bottomMargin", (b - a) / 2);
  }
}

double getTextScale(GObj* text) {
  const TextObj* t = txOf(text);
  return t ? yLength(t) : 0;
}

void GetPropPara(TextPara* para, int32_t* bold, int32_t* italic, int32_t* underline, double* size, char* fontName,
                 int32_t* changed, int32_t* notSystem, int32_t first) {
  const Style* s = para && para->runs.count > 0 ? para->runs.items[0].charStyle : nullptr;
  if (!s || s->kind != kStyleChar) {
    // The other slots and the remembered values are left untouched, so the next call compares with
    // the last paragraph that had a character style.
    if (changed) *changed = 0;
    return;
  }
  ParaProps now{};
  now.bold = (s->chr.flag & kFntBold) != 0;
  now.italic = (s->chr.flag & kFntItalic) != 0;
  now.underline = (s->chr.flag & kFntUnderline) != 0;
  now.size = s->chr.size;
  // Names are cut to 31 bytes, and the zeroed buffer supplies the closing NUL. Two names that
  // differ only after that count as equal.
  const size_t n = std::min<size_t>(s->chr.fontName ? s->chr.fontNameLen : 0, sizeof now.font - 1);
  if (n) std::memcpy(now.font, s->chr.fontName, n);
  FontRec* rec = nullptr;
  // A style without a font, or one whose lookup fails, is reported as not a system font.
  const bool system = s->chr.font != kStyleNoFont && fntGet(s->chr.font, &rec) == 0 && rec && rec->isSystem;
  if (bold) *bold = now.bold;
  if (italic) *italic = now.italic;
  if (underline) *underline = now.underline;
  if (size) *size = now.size;
  if (fontName) std::memcpy(fontName, now.font, n + 1);
  if (notSystem) *notSystem = system ? 0 : 1;
  int32_t bits = 0;
  // A walk passes a nonzero first for its opening paragraph and 0 after it. Going from size 3 to 4
  // with the rest equal gives 0x8.
  if (!first) {
    bits |= now.bold != lastProps.bold ? 0x1 : 0;
    bits |= now.italic != lastProps.italic ? 0x2 : 0;
    bits |= now.underline != lastProps.underline ? 0x4 : 0;
    bits |= now.size != lastProps.size ? 0x8 : 0;
    bits |= std::strcmp(now.font, lastProps.font) != 0 ? 0x10 : 0;
  }
  if (changed) *changed = bits;
  // Stored on an opening call too, which gives the second call something to compare with.
  lastProps = now;
}

// Stepping from the first paragraph leads to the last one, so a loop over these visits the ring
// backwards.
TextPara* getNext(TextPara* para) { return PrevPara(para); }
TextPara* nextObj(TextPara* para) { return PrevPara(para); }

}  // extern "C"
