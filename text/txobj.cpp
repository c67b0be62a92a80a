#include "text/txobj.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/script.h"
#include "model/gobject.h"
#include "model/stream.h"
#include "model/style.h"
#include "model/viewseams.h"
#include "text/font.h"
#include "text/txapi.h"
#include "text/txdraw.h"
#include "text/txedit.h"
#include "text/txgeom.h"
#include "text/txline.h"
#include "text/txop.h"
#include "text/txpara.h"
#include "text/txstyle.h"
#include "view/forms.h"

// A text's document record (class revision 3), after the graphic-object
// header: "16dxxs3dii" (matrix row by row, width, height, the stored flag
// bits, anchor, justification, paragraph count), the text style, then per
// paragraph its style, "iiii" (caret and anchor index or -1, run count,
// character count), each run's style and "i" start, and "C" the characters.
// Revision 2 in format 6 adds after each paragraph's characters an "i"
// count of integers, read and ignored. The record brackets its styles, so
// that a text written alone (undo) numbers them as it reads them back.

namespace {

uint16_t txCls = 0;

constexpr uint16_t kTxRevision = 3;
// The fewest bytes a stored paragraph and a stored run take.
constexpr int64_t kParaMinBytes = 6;  // a style number, "iiii", an empty "C"
constexpr int64_t kRunMinBytes = 2;   // a style number and "i"
constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

int32_t parent(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return objMeth(gobjectClass(), msg, rec, a, b, c);
}
intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
int32_t add(int32_t n, int32_t m) { return n < 0 ? n : m < 0 ? m : n + m; }
int64_t bytesLeft(const IOStream* s) { return s->size - s->pos; }

int32_t paraCount(const TextObj* t) {
  int32_t n = 0;
  if (TextPara* p = t->firstPara) do {
      ++n;
      p = p->next;
    } while (p != t->firstPara);
  return n;
}

void releaseContent(TextObj* t) {
  while (t->firstPara) txDeletePara(t, t->firstPara);
  styleUnref(t->textStyle);
  t->textStyle = nullptr;
}

int newText(void* rec, intptr_t a) {
  auto** slot = reinterpret_cast<TextObj**>(a);
  if (!*slot) {
    TextObj* t = uAllocT(slot, nullptr, 1);
    std::memcpy(t->matrix, kIdentity, sizeof kIdentity);
    std::memcpy(t->savedMatrix, kIdentity, sizeof kIdentity);
    // Every text has its own text style, never shared.
    Style* s = nullptr;
    if (styleDefText()) styleCopyText(styleDefText(), &s);
    if (!s) s = styleNew(kStyleText);
    styleRef(s);
    t->textStyle = styleRegister(s);
    feProcRun(feproc::kTextUpdateNameArray);
  }
  return parent(objmNew, rec, a);
}

int freeText(TextObj* t) {
  if (txIsEdited(t)) txEditReset();
  releaseContent(t);
  return parent(objmFree, t);
}

// ---- The document record -------------------------------------------------------

int32_t caretIndex(const TextObj* t, const TextPara* p, const TxPos TxEditState::*which) {
  const TxEditState* e = txEditState();
  if (!txIsEdited(t) || (e->*which).para != p) return -1;
  return (e->*which).at.start;
}

int32_t writeRecord(TextObj* t, IOStream* s, int32_t n) {
  int32_t count = paraCount(t);
  uint16_t flags = t->flags & kTxStoredFlags;
  n = add(n, ioFormat(s, "16dxxs3dii", t->matrix, &t->width, &t->height, &flags, t->anchor, &t->justification,
                      &count));
  n = add(n, styleWrite(t->textStyle, s));
  TextPara* p = t->firstPara;
  for (int32_t k = 0; k < count && n >= 0; ++k, p = p->next) {
    n = add(n, styleWrite(p->paraStyle, s));
    int32_t caret = caretIndex(t, p, &TxEditState::caret), anchor = caretIndex(t, p, &TxEditState::anchor);
    int32_t runs = p->runs.count, chars = p->length;
    n = add(n, ioFormat(s, "iiii", &caret, &anchor, &runs, &chars));
    for (int32_t i = 0; i < runs && n >= 0; ++i) {
      n = add(n, styleWrite(p->runs.items[i].charStyle, s));
      n = add(n, ioFormat(s, "i", &p->runs.items[i].start));
    }
    uint16_t length = p->length;
    n = add(n, ioFormat(s, "C", &length, p->text ? p->text : ""));
  }
  return n;
}

// What went wrong with a record being read.
constexpr int32_t kStyleFailed = -1;

int32_t badData(IOStream* s) {
  ioAbort(s, errBadData, "SFile has been corrupted. Cannot read.", nullptr);
  return errBadData;
}

// A style of the kind read from the stream, counted for the caller; null
// when it cannot be read.
Style* readStyle(IOStream* s, uint16_t kind, int32_t* n) {
  Style* st = nullptr;
  const int32_t r = styleRead(&st, s);
  if (r < 0 || !st || st->kind != kind) return nullptr;
  *n = add(*n, r);
  styleRef(st);
  return st;
}

// Runs read for one paragraph, released however the read ends.
struct RunsHeld {
  TextRuns r{};
  ~RunsHeld() { txRunsFree(&r); }
};
struct StyleHeld {
  Style* s = nullptr;
  ~StyleHeld() { styleUnref(s); }
};

void restoreCaret(TxPos* pos, TextPara* p, int32_t index) {
  if (index < 0 || index > p->length) return;  // -1, or outside the paragraph
  *pos = TxPos{};
  pos->para = p;
  pos->at.start = index;
}

int32_t readPara(TextObj* t, IOStream* s, uint16_t revision, int32_t* n) {
  StyleHeld paraStyle{readStyle(s, kStylePara, n)};
  if (!paraStyle.s) return kStyleFailed;
  int32_t caret = -1, anchor = -1, runCount = 0, charCount = 0;
  *n = add(*n, ioFormat(s, "iiii", &caret, &anchor, &runCount, &charCount));
  if (*n < 0) return *n;
  if (runCount < 0 || runCount > bytesLeft(s) / kRunMinBytes || charCount < 0 || charCount > kTxParaMax ||
      charCount > bytesLeft(s))
    return badData(s);
  RunsHeld runs;
  if (runCount > 0) uAllocT(&runs.r.items, &runs.r.cap, runCount);
  for (int32_t i = 0; i < runCount; ++i) {
    Style* cs = readStyle(s, kStyleChar, n);
    if (!cs) return kStyleFailed;
    runs.r.items[runs.r.count++] = TextRun{cs, 0};
    *n = add(*n, ioFormat(s, "i", &runs.r.items[i].start));
    if (*n < 0) return *n;
  }
  std::vector<char> chars(static_cast<size_t>(charCount) + 1);
  uint16_t length = static_cast<uint16_t>(charCount);
  *n = add(*n, ioFormat(s, "C", &length, chars.data()));
  if (revision == 2 && s->version > 5) {
    int32_t extra = 0;
    *n = add(*n, ioFormat(s, "i", &extra));
    if (*n >= 0 && (extra < 0 || extra > bytesLeft(s))) return badData(s);
    for (int32_t i = 0; i < extra && *n >= 0; ++i) {
      int32_t ignored = 0;
      *n = add(*n, ioFormat(s, "i", &ignored));
    }
  }
  if (*n < 0) return *n;
  length = std::min<uint16_t>(length, static_cast<uint16_t>(charCount));
  for (int32_t i = 0; i < runs.r.count; ++i) runs.r.items[i].start = std::clamp<int32_t>(runs.r.items[i].start, 0, length);
  if (runs.r.count > 0) runs.r.items[0].start = 0;
  TextPara* p = txCreatePara(t, nullptr, paraStyle.s, chars.data(), length, runs.r.items, runs.r.count);
  if (txIsEdited(t)) {
    restoreCaret(&txEditState()->caret, p, caret);
    restoreCaret(&txEditState()->anchor, p, anchor);
  }
  return 0;
}

double det3(const double* m) {
  return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
         m[2] * (m[4] * m[9] - m[5] * m[8]);
}

bool degenerate(const double* m) {
  double scale = 1;
  for (int c = 0; c < 3; ++c) scale *= std::sqrt(m[c] * m[c] + m[4 + c] * m[4 + c] + m[8 + c] * m[8 + c]);
  const double d = det3(m);
  return !std::isfinite(d) || !(scale > 0) || !(std::fabs(d) > 1e-12 * scale);
}

// A zero axis gets its unit vector; false when the matrix stays degenerate.
bool repairMatrix(double* m) {
  if (!degenerate(m)) return true;
  for (int c = 0; c < 3; ++c)
    if (m[c] == 0 && m[4 + c] == 0 && m[8 + c] == 0) m[5 * c] = 1.0;
  return !degenerate(m);
}

void internAll(TextObj* t) {
  t->textStyle = styleIntern(t->textStyle);
  if (TextPara* p = t->firstPara) do {
      p->paraStyle = styleIntern(p->paraStyle);
      for (int32_t i = 0; i < p->runs.count; ++i) p->runs.items[i].charStyle = styleIntern(p->runs.items[i].charStyle);
      txRunsNormalise(&p->runs);
      p = p->next;
    } while (p != t->firstPara);
}

int32_t readRecord(TextObj* t, IOStream* s, uint16_t revision, int32_t n, GObj** slot) {
  const bool edited = txIsEdited(t);
  if (edited) {
    txEditState()->caret = TxPos{};
    txEditState()->anchor = TxPos{};
  }
  releaseContent(t);
  uint16_t flags = 0;
  int32_t count = 0;
  n = add(n, ioFormat(s, "16dxxs3dii", t->matrix, &t->width, &t->height, &flags, t->anchor, &t->justification,
                      &count));
  if (n < 0) return n;
  if (!(t->width <= kTxReadWidthMax)) t->width = kTxReadWidthMax;
  t->flags = static_cast<uint16_t>(t->flags | (flags & kTxStoredFlags) | kTxBox);
  t->xformChanged = 1;
  if (count < 0 || count > bytesLeft(s) / kParaMinBytes) return badData(s);
  t->textStyle = readStyle(s, kStyleText, &n);
  if (!t->textStyle) return kStyleFailed;
  for (int32_t k = 0; k < count; ++k)
    if (int32_t rc = readPara(t, s, revision, &n)) return rc;
  if (!t->firstPara) txCreatePara(t, nullptr, nullptr, nullptr, 0, nullptr, 0);
  internAll(t);
  if (edited) {
    TxEditState* e = txEditState();
    if (!e->caret.para) e->caret.para = t->firstPara;
    if (!e->anchor.para) e->anchor = e->caret;
    t->flags |= kTxCached;
    viewSeams.objDraw(&t->g);
  }
  if (!repairMatrix(t->matrix) && slot) *slot = nullptr;
  return n;
}

int32_t io(TextObj* t, IOStream* s, GObj** slot) {
  int32_t n = parent(objmIO, t, arg(s), arg(slot));
  if (n <= 0) return n;
  const uint16_t revision = ioClassVersion(s, txCls, kTxRevision);
  styleIOBegin(s);
  n = ioReading(s) ? readRecord(t, s, revision, n, slot) : writeRecord(t, s, n);
  styleIOEnd(s);
  if (n == kStyleFailed && ioReading(s) && slot) *slot = nullptr;
  return n;
}

}  // namespace

uint16_t txClass() { return txCls; }

TextObj* txOf(GObj* obj) {
  return obj && txCls != 0 && obj->head.cls == txCls ? reinterpret_cast<TextObj*>(obj) : nullptr;
}

TextObj* txNew() { return reinterpret_cast<TextObj*>(objNew(txCls)); }

int32_t txMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* t = static_cast<TextObj*>(rec);
  switch (msg) {
    case objmFree: return freeText(t);
    case objmNew: return newText(rec, a);
    case objmIO: return io(t, reinterpret_cast<IOStream*>(a), reinterpret_cast<GObj**>(b));
    case objmDraw: return txDraw(t, a, b, c);
    case objmErase: return txErase(t);
    case objmGetStyleText:
    case objmGetStylePara:
    case objmGetStyleChar:
    case objmPutStyleText:
    case objmPutStylePara:
    case objmPutStyleChar: return txStyleMessage(t, msg, a, b);
    case objmTextSetSel:
    case objmTextDblSel:
    case objmTextAllSel:
    case objmTextClrSel:
    case objmTextIns:
    case objmTextDel:
    case objmTextCopySel:
    case objmTextPaste:
    case objmTextGetString:
    case objmTextCursCtl: return txEditMessage(t, msg, a, b, c);
    default:
      if (txGeomAnswers(msg)) return txGeomMessage(t, msg, a, b, c);
      return parent(msg, rec, a, b, c);
  }
}

void txClassInit() {
  txCls = objClassDefD("textEd", gobjectClass(), txMethod);
  txGeomInit();
  txEditInit();
  feAddExitHook(txClose);
}

void txInit() {
  txCls = objClassDefD("textEd", gobjectClass(), txMethod);
  // The style module started at its own place; the fonts start here, then
  // the built-ins, the attribute list and the editor.
  fntInit();
  txOpsInit();
  txGeomInit();
  txEditInit();
  feAddExitHook(txClose);
}

void txClose() {
  txEditClose();
  txGeomClose();
  // The class number goes with the interpreter's class table: a later one
  // may give it to another class, and a text made through it would be that
  // class's record.
  txCls = 0;
}

void txConnect() {
  formsSeams.text = txFormsText;
  formsSeams.setText = txFormsSetText;
  txApiConnect();
  txEditConnect();
}

bool txFormsText(GObj* obj, const char** text, int32_t* length) {
  TextObj* t = txOf(obj);
  if (!t) return false;
  const TextPara* p = t->firstPara;
  *text = p && p->text ? p->text : "";
  *length = p ? p->length : 0;
  return true;
}

void txFormsSetText(GObj* obj, const char* text, int32_t length) {
  TextObj* t = txOf(obj);
  if (!t) return;
  if (txIsEdited(t)) txEditReset();
  length = std::clamp(length, 0, kTxParaMax);
  if (!t->firstPara) txCreatePara(t, nullptr, nullptr, nullptr, 0, nullptr, 0);
  txParaSetChars(t->firstPara, text, length);
}

extern "C" {

TextPara* FirstPara(GObj* text) {
  const TextObj* t = txOf(text);
  return t ? t->firstPara : nullptr;
}
const char* FirstParaText(GObj* text) {
  const TextPara* p = FirstPara(text);
  return p ? p->text : nullptr;
}
TextPara* NextPara(TextPara* para) { return para ? para->next : nullptr; }
TextPara* PrevPara(TextPara* para) { return para ? para->prev : nullptr; }
int32_t ParaTextLen(TextPara* para) { return para ? para->length : 0; }
const char* ParaText(TextPara* para) { return para ? para->text : nullptr; }
int32_t GetTextFlag(GObj* text) {
  const TextObj* t = txOf(text);
  return t ? t->flags : 0;
}

}  // extern "C"
