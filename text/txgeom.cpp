/*
 * Answers the messages a text receives as a graphic object. txGeomMessage picks a handler by
 * message number and gives the three integer arguments the types that handler needs; a number
 * without a case goes to the parent class. Handlers work from the matrix, width and height and
 * compute the box corners afresh, so no cached corner can go stale. In a handle drag editBegin
 * saves the box, ptMove or xform changes it between feedbackBefore and feedbackAfter, and editEnd
 * damages the saved area. The keyed attributes go through a check list that txGeomInit has to
 * build first.
 */
#include "text/txgeom.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/alloc.h"
#include "classes/classesc.h"
#include "classes/clstool.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/api.h"
#include "fe/exec.h"
#include "fe/obj.h"
#include "fe/string.h"
#include "fe/stack.h"
#include "gx/gx.h"
#include "model/achkl.h"
#include "model/damage.h"
#include "model/gobject.h"
#include "model/plane.h"
#include "model/style.h"
#include "model/units.h"
#include "model/vect.h"
#include "model/viewseams.h"
#include "text/fntbox.h"
#include "text/txapi.h"
#include "text/txapic.h"
#include "text/txdraw.h"
#include "text/txedit.h"
#include "text/txeditclip.h"
#include "text/txpara.h"
#include "text/txpos.h"
#include "text/txstyle.h"

// The matrix is row by row: columns 0 and 1 the text's x and y axes in the
// world, column 3 the origin (the box's top-left). Handle drags work in
// text units along those axes, so a sheared or scaled text resizes along
// its own edges.

namespace {

// Built from kTxChkl by txGeomInit and shared by attrGet and attrPut, which look their keys up in
// it; both need it built before they are called.
AChklEntry* txChkl = nullptr;

// Numbering starts at 1 because the closing entry of kTxChkl has id 0.
enum TxAttr : int16_t {
  kOrigin = 1,
  kOriginX,
  kOriginY,
  kOriginZ,
  kWidth,
  kHeight,
  kTopMargin,
  kBottomMargin,
  kLeftMargin,
  kRightMargin,
  kString,
  kFlags
};
// An id listed here without a case in attrGet or attrPut, such as origin.x, is handed on to the
// parent class there.
constexpr AChklDef kTxChkl[] = {
    {kOrigin, "origin", "3W"},       {kOriginX, "origin.x", "R"},         {kOriginY, "origin.y", "R"},
    {kOriginZ, "origin.z", "R"},     {kWidth, "width", "R"},              {kHeight, "height", "R"},
    {kTopMargin, "topMargin", "R"},  {kBottomMargin, "bottomMargin", "R"}, {kLeftMargin, "leftMargin", "R"},
    {kRightMargin, "rightMargin", "R"}, {kString, "string", "S"},         {kFlags, "flags", "I"},
    {0, nullptr, nullptr}};

// Snap parameters: the edges' midpoints and the centre.
constexpr double kSnapTolerance = 1e-6;
// Lies outside the range 0 to kSnapLast, so evalSnap has to accept it by a test of its own.
constexpr double kSnapCentre = -0.5;
constexpr double kSnapLast = 12;
constexpr int32_t kSnapInvalid = 999;

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
int32_t parent(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return objMeth(gobjectClass(), msg, rec, a, b, c);
}

void axis(const double* m, int c, double out[3]) { out[0] = m[c], out[1] = m[4 + c], out[2] = m[8 + c]; }
void origin(const TextObj* t, double out[3]) { axis(t->matrix, 3, out); }

// Points of the box lie in the text's own plane, hence z = 0; y is negative below the top edge.
void toWorld(const double* matrix, double x, double y, double out[3]) {
  const double p[3] = {x, y, 0};
  vectXform3(p, matrix, out);
}

// The corners around a box: top-left, top-right, bottom-right, bottom-left.
void ringCorners(const double* matrix, double w, double h, double c[4][3]) {
  toWorld(matrix, 0, 0, c[0]);
  toWorld(matrix, w, 0, c[1]);
  toWorld(matrix, w, -h, c[2]);
  toWorld(matrix, 0, -h, c[3]);
}
void ringCorners(const TextObj* t, double c[4][3]) { ringCorners(t->matrix, t->width, t->height, c); }

bool near(double a, double b) { return std::fabs(a - b) <= kSnapTolerance; }

// ---- Drawing while a handle or the whole text is dragged -------------------------

// The frame in exclusive-or (drawn or taken away), or erased with the handles.
void frameFeedback(TextObj* t, int32_t mode) {
  TxUnderText under(t);
  txDrawFrame(t, mode);
  if (mode == kGxErase) txDrawHandles(t, kGxErase);
}
// Before a change: a positive step takes the last feedback away, step 0
// erases the frame as drawn; after it, a step that is not negative draws
// the feedback again.
void feedbackBefore(TextObj* t, intptr_t step) {
  // Drawing the same frame twice in exclusive-or restores the pixels, which works only while
  // matrix, width and height are still those of the last feedbackAfter. A handler must therefore
  // call this before it changes any of them.
  if (step > 0) frameFeedback(t, kGxXor);
  else if (step == 0) frameFeedback(t, kGxErase);
}
void feedbackAfter(TextObj* t, intptr_t step) {
  if (step >= 0) frameFeedback(t, kGxXor);
}

// ---- Messages ---------------------------------------------------------------------

void boxEnvelope(const double* matrix, double w, double h, double* box) {
  // All four corners count, since a rotated or sheared matrix can put any of them at an extreme.
  // The box starts as the first corner alone, lower bounds in box[0..2] and upper bounds in
  // box[3..5], and grows by the other three.
  double c[4][3];
  ringCorners(matrix, w, h, c);
  vectCopy3(c[0], box);
  vectCopy3(c[0], box + 3);
  for (int k = 1; k < 4; ++k) vectExpand3(c[k], box, box + 3);
}

int32_t envelope(const TextObj* t, double* box) {
  if (!box) return -1;
  boxEnvelope(t->matrix, t->width, t->height, box);
  return 0;
}

// Each edge spans 3 units of the parameter, clockwise from the top-left, so its midpoint lies at
// 1.5, 4.5, 7.5 or 10.5. With an identity matrix, width 4 and height 2, the parameter 4.5 takes
// corners 1 and 2, (4, 0) and (4, -2), and gives (4, -1).
int32_t evalSnap(const TextObj* t, ObjEvalBlock* b) {
  if (!b) return -1;
  const double s = b->t;
  // Written as a negated range test so that a parameter that is not a number is refused too.
  if (!(s >= 0 && s <= kSnapLast) && !near(s, kSnapCentre)) return kSnapInvalid;
  // Snap points are isolated, so a derivative is answered as the zero vector with result 1.
  if (b->order != 0) {
    if (b->out) vectZero3(b->out);
    return 1;
  }
  double c[4][3];
  ringCorners(t, c);
  int from = -1, to = -1;
  if (near(s, 1.5)) from = 0, to = 1;
  else if (near(s, 4.5)) from = 1, to = 2;
  else if (near(s, 7.5)) from = 2, to = 3;
  else if (near(s, 10.5)) from = 3, to = 0;
  else if (near(s, kSnapCentre)) from = 0, to = 2;
  if (from < 0) return 0;
  if (b->out)
    for (int i = 0; i < 3; ++i) b->out[i] = (c[from][i] + c[to][i]) / 2;
  return 0;
}

// An empty slot receives a whole new copy before the parent's message runs; a slot already filled
// keeps its object and only the parent's message is sent. A failed copy answers -1 and leaves the
// slot empty.
int32_t copy(TextObj* t, GObj** slot) {
  if (!slot) return -1;
  if (!*slot) {
    TextObj* c = txCopyWhole(t);
    if (!c) return -1;
    *slot = &c->g;
  }
  return parent(objmCopy, t, arg(slot));
}

int32_t nearest(TextObj* t, ObjNearest2dBlock* b) {
  if (!b || !b->point) return -1;
  double inv[9], p[2];
  // Both the edges and b->point are in device coordinates for the distances; p is the same point
  // in text units, needed for the inside test alone.
  if (!txTextToDevice(t, inv) || !txDeviceToText(inv, b->point, p)) return -1;
  double c[8];
  {
    TxUnderText under(t);
    fntBoxCorners(t, c);
  }
  // bestT is the edge number plus the u found on that edge: u = 0.5 on edge 1 gives 1.5. The
  // strict comparison below keeps the earlier edge when two are equally near, as at a corner.
  double best = INFINITY, bestT = 0;
  for (int k = 0; k < 4; ++k) {
    double u = 0, d = 0;
    geomLinePtDist(2, c + 2 * k, c + 2 * ((k + 1) % 4), b->point, 0, &u, &d, nullptr);
    if (d < best) best = d, bestT = k + u;
  }
  // p is (x, depth): depth grows downwards from the top edge.
  if (p[0] >= 0 && p[0] < t->width && p[1] >= 0 && p[1] < t->height) best = 0;
  // A point inside the box has distance 0, yet out2 still names the place on the nearest edge.
  if (b->out1) *b->out1 = best;
  if (b->out2) *b->out2 = bestT;
  return 0;
}

// Tells a matrix that has collapsed: a scale of 0 along world x, for instance, leaves row 0 of the
// product all zero.
bool allZeroRowOrColumn(const double* m) {
  for (int i = 0; i < 4; ++i) {
    bool row = true, column = true;
    for (int k = 0; k < 4; ++k) {
      row = row && m[4 * i + k] == 0;
      column = column && m[4 * k + i] == 0;
    }
    if (row || column) return true;
  }
  return false;
}

int32_t xform(TextObj* t, const double* x, GObj** slot, intptr_t step) {
  if (!x) return -1;
  const bool editing = t->flags & kTxHandleEdit;
  if (editing) feedbackBefore(t, step);
  // The product x * matrix is built aside because each of its elements reads a whole column of the
  // old matrix. With x on the left the new transform acts after the text's own.
  double m[16];
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) {
      double s = 0;
      for (int j = 0; j < 4; ++j) s += x[4 * r + j] * t->matrix[4 * j + k];
      m[4 * r + k] = s;
    }
  std::memcpy(t->matrix, m, sizeof m);
  t->xformChanged = 1;
  // The anchor is a world point, so it takes x itself and not the product.
  vectXform3(t->anchor, x, t->anchor);
  if (classToolSeams.dxMode && classToolSeams.dxMode() == 3) {
    // With row 2 set to 0 0 1 0, toWorld gives z = 0 for every point of the box, so the text lies
    // flat; the anchor's z follows.
    const double flat[4] = {0, 0, 1, 0};
    std::memcpy(t->matrix + 8, flat, sizeof flat);
    t->anchor[2] = 0;
  }
  if (editing) feedbackAfter(t, step);
  // A collapsed text is reported by a null slot, although its matrix has already been replaced.
  if (slot) *slot = allZeroRowOrColumn(t->matrix) ? nullptr : &t->g;
  return 0;
}

// Handle corners in handle-bit order, in text units.
constexpr double kHandleAt[4][2] = {{0, 0}, {1, 0}, {0, -1}, {1, -1}};

// Answers index + 4 whether or not fn was called for a corner, so an unselected corner still takes
// up its number. Without fn only the count is made.
int32_t enumCorners(TextObj* t, ObjEnumFn fn, void* data, intptr_t index, bool onlySelected) {
  for (int32_t k = 0; k < 4; ++k) {
    if (!fn || (onlySelected && !(t->flags & (1u << k)))) continue;
    double p[3];
    txHandleCorner(t, k, p);
    fn(p, data);
  }
  return static_cast<int32_t>(index + 4);
}

int32_t select(TextObj* t, intptr_t mode) {
  // Set before the parent's message, so that the bit is already there while the parent handles the
  // selection.
  if ((t->flags & kTxBox) && (mode == 0 || mode == 2)) t->flags |= kTxEraseFrame;
  return parent(objmSelect, t, mode);
}

int32_t ptSelect(TextObj* t, intptr_t mode, intptr_t index) {
  if (index < 0 || index > 3) return 0;
  const uint16_t bit = static_cast<uint16_t>(1u << index);
  const bool was = t->flags & bit;
  // Mode 1 selects, mode 0 deselects and any other value toggles.
  const bool now = mode == 1 ? true : mode == 0 ? false : !was;
  t->flags = static_cast<uint16_t>(now ? t->flags | bit : t->flags & ~bit);
  // The object's own flag mirrors whether at least one handle bit is left, so it has to follow
  // every change of the bits.
  if (t->flags & kTxHandles) t->g.flags |= kGobjPtsSelected;
  else t->g.flags &= static_cast<uint16_t>(~kGobjPtsSelected);
  // A marker is drawn or erased only on a real change. Its point is in text units, not world
  // units, because the text's transform applies while `under` lives.
  if (now != was) {
    TxUnderText under(t);
    const double p[3] = {kHandleAt[index][0] * t->width, kHandleAt[index][1] * t->height, 0};
    ptDrawMode(p, kTxHandleMarker, now ? kGxCopy : kGxErase);
  }
  return 0;
}

// What a handle drag does, by the mask of selected handles: the origin
// moves along x and y, and width and height change by dx and dy times the
// signs.
struct HandleAction {
  bool alongX, alongY;
  int8_t width, height;
};
constexpr HandleAction kMove{true, true, 0, 0};
// Indexed by the sum of the selected handle bits. The left edge is 1 + 4 = 5: with dx = 2 a box of
// width 10 moves its origin 2 to the right and becomes 8 wide, so its right edge stays in place.
// Along y the origin is the top edge, so a top handle adds dy to the height and a bottom handle
// subtracts it.
constexpr HandleAction kHandleActions[16] = {
    {false, false, 0, 0},  // none
    {true, true, -1, 1},   // top-left
    {false, true, 1, 1},   // top-right
    {false, true, 0, 1},   // the top edge
    {true, false, -1, -1}, // bottom-left
    {true, false, -1, 0},  // the left edge
    kMove,                 // two diagonal corners
    kMove,
    {false, false, 1, -1}, // bottom-right
    kMove,                 // two diagonal corners
    {false, false, 1, 0},  // the right edge
    kMove,
    {false, false, 0, -1}, // the bottom edge
    kMove,
    kMove,
    kMove};

int32_t ptMove(TextObj* t, const double* d, intptr_t step) {
  if (!d) return 0;
  // Has to see the old origin and size to take the old frame away.
  feedbackBefore(t, step);
  double x[3], y[3];
  axis(t->matrix, 0, x);
  axis(t->matrix, 1, y);
  // Dividing by the squared axis length turns the world drag into text units: for an axis (2, 0,
  // 0) and d = (6, 0, 0), dx = 12 / 4 = 3. An axis of length zero gives 0 instead of a division by
  // zero.
  const double xx = vectDot3(x, x), yy = vectDot3(y, y);
  const double dx = xx > 0 ? vectDot3(d, x) / xx : 0;
  const double dy = yy > 0 ? vectDot3(d, y) / yy : 0;
  const HandleAction& act = kHandleActions[t->flags & kTxHandles];
  double o[3];
  origin(t, o);
  // Along the normalised axes by the projection of d on each: dx x and dy y.
  if (act.alongX) vectExtrapolate3(dx, o, x, o);
  if (act.alongY) vectExtrapolate3(dy, o, y, o);
  txMoveOrigin(t, o);
  // Sizes stop at 0, so dragging a handle past the opposite edge cannot make them negative.
  t->width = std::max(0.0, t->width + act.width * dx);
  t->height = std::max(0.0, t->height + act.height * dy);
  t->xformChanged = 1;
  feedbackAfter(t, step);
  return 0;
}

int32_t editBegin(TextObj* t, intptr_t a) {
  std::memcpy(t->savedMatrix, t->matrix, sizeof t->matrix);
  t->savedWidth = t->width;
  t->savedHeight = t->height;
  parent(objmEditBegin, t, a);
  // Turns on the feedback in xform and tells editEnd that the saved matrix and size belong to this
  // edit.
  t->flags |= kTxHandleEdit;
  // The text draws its own feedback: the drag leaves it out of its group.
  return -1;
}

int32_t editEnd(TextObj* t, intptr_t a) {
  if (t->flags & kTxHandleEdit) {
    // The box as it stood when the edit began: its size too, since a
    // shrunk box would leave pixels of the old one behind.
    double box[6];
    boxEnvelope(t->savedMatrix, t->savedWidth, t->savedHeight, box);
    damageAddBox(box, box + 3);
  }
  // Cleared only after the test above, which relies on it to know that a saved box exists.
  t->flags &= static_cast<uint16_t>(~kTxHandleEdit);
  t->xformChanged = 1;
  if (t->g.flags & (kGobjSelected | kGobjCtlPtsShown) || (t->flags & kTxEditDisplay)) {
    TxUnderText under(t);
    txDrawFrame(t, -1);
    objSelectPen();
    txDrawHandles(t, -1);
    txDrawCornerMarks(t, -1);
  }
  viewSeams.objDrawDeferred(&t->g);
  return parent(objmEditEnd, t, a);
}

int32_t linearize(const TextObj* t, const ObjLinearizeBlock* b) {
  if (!b) return -1;
  double c[4][3];
  ringCorners(t, c);
  for (int k = 0; k < 4; ++k) {
    // The callbacks get copies, so whatever one does to its point, the next edge starts from an
    // unchanged corner. Each edge is sent as a pair of its own, and either callback may be absent.
    double from[3], to[3];
    vectCopy3(c[k], from);
    vectCopy3(c[(k + 1) % 4], to);
    if (b->moveTo) b->moveTo(from, b->data);
    if (b->lineTo) b->lineTo(to, b->data);
  }
  return 0;
}

// World units per text unit along the height; info uses it to show the character size as it
// appears in the world.
double yAxisLength(const TextObj* t) {
  double y[3];
  axis(t->matrix, 1, y);
  return vectMag3(y);
}

// The first run's style, and whether every run of every paragraph agrees
// with it on the size and on the font name.
struct Uniform {
  const Style* first = nullptr;
  bool size = true, font = true;
};
Uniform uniformRuns(const TextObj* t) {
  Uniform u;
  // Paragraphs form a ring, so the walk ends when it comes back to the first one; the test in
  // front covers a text without any.
  if (TextPara* p = t->firstPara) do {
      for (int32_t i = 0; i < p->runs.count; ++i) {
        const Style* s = p->runs.items[i].charStyle;
        // Runs without a character style are passed over and do not break the agreement.
        if (!s || s->kind != kStyleChar) continue;
        if (!u.first) {
          u.first = s;
          continue;
        }
        const StyleChar &a = u.first->chr, &b = s->chr;
        u.size = u.size && a.size == b.size;
        // A missing name counts as length 0, so two styles without a font agree and memcmp never
        // sees a null pointer.
        const uint16_t an = a.fontName ? a.fontNameLen : 0, bn = b.fontName ? b.fontNameLen : 0;
        u.font = u.font && an == bn && (an == 0 || std::memcmp(a.fontName, b.fontName, an) == 0);
      }
      p = p->next;
    } while (p != t->firstPara);
  return u;
}

// A text without a style, or a key that cannot be read from it, gives 0. `out` starts zeroed and
// is freed on every path.
double styleReal(const TextObj* t, const char* key) {
  FeObj name{}, out{};
  double v = 0;
  if (feMakeName(&name, key, static_cast<int32_t>(std::strlen(key))) == 0 && t->textStyle && styleAttrGet(t->textStyle, &name, &out) == 0)
    feValNum(&out, &v);
  feFree(&out);
  return v;
}

int32_t info(TextObj* t) {
  parent(objmInfo, t);
  // A locked object shows the same fields, but none of them can be edited.
  const int32_t edit = (t->g.flags & kGobjLocked) ? 0 : 1;
  double o[3];
  origin(t, o);
  objSeams.infoAddPoint("origin", o, edit);
  objSeams.infoAddLength("width", t->width, edit);
  objSeams.infoAddLength("height", t->height, edit);
  for (const char* key : {"topMargin", "bottomMargin", "leftMargin", "rightMargin"})
    objSeams.infoAddLength(key, styleReal(t, key), edit);
  const Uniform u = uniformRuns(t);
  // Mixed sizes leave the size field out altogether, while mixed fonts below still give a font
  // field, with an empty name. A size of 12 at view scale 1 with a y axis of length 2 is shown as
  // 24.
  if (u.first && u.size) {
    const double scale = viewSeams.viewScale ? viewSeams.viewScale(1) : 1;
    objSeams.infoAddTextSize("size", u.first->chr.size * (scale > 0 ? scale : 1) * yAxisLength(t), edit);
  }
  const bool named = u.first && u.font && u.first->chr.fontName;
  objSeams.infoAddText("font", named ? u.first->chr.fontName : "", named ? u.first->chr.fontNameLen : 0, edit);
  return 0;
}

int32_t feedbackSetup(const TextObj* t) {
  double c[4][3];
  ringCorners(t, c);
  // Origin first, then the world x extent of the top edge and the world y step from top to bottom.
  // Unrotated at (1, 5), 4 wide and 2 high, the values are 1, 5, 0, 4 and -2.
  const double values[5] = {c[0][0], c[0][1], c[0][2], c[1][0] - c[0][0], c[2][1] - c[0][1]};
  FeObj texts[5];
  for (int i = 0; i < 5; ++i) {
    char buf[64] = {};
    unitLengthToStr(values[i], buf, sizeof buf, 255);
    buf[sizeof buf - 1] = 0;
    feMakeString(&texts[i], buf, static_cast<int32_t>(std::strlen(buf)));
  }
  FeObj array;
  feMakeArray(&array, texts, 5);
  // The commands find the strings on the operand stack, so the push has to come before them.
  fePushFree(&feOperandStack, &array);
  feExecuteX("aTextFeedback aFeedbackSetup");
  feExecuteX("aFeedBoxShowDim");
  return 0;
}

// ---- Keyed attributes --------------------------------------------------------------

int32_t attrGet(TextObj* t, const FeObj* key, FeObj* out, intptr_t c) {
  AChklValue v;
  const int id = uiAIdl(txChkl, key, &v);
  // Declared outside the switch because v.ptr still points to it when uiASetl reads the value
  // after the switch.
  double o[3];
  switch (id) {
    case kOrigin:
      origin(t, o);
      v.ptr = o;
      v.number = 3;
      break;
    case kWidth: v.real = t->width; break;
    case kHeight: v.real = t->height; break;
    case kTopMargin:
    case kBottomMargin:
    case kLeftMargin:
    case kRightMargin: return t->textStyle ? styleAttrGet(t->textStyle, key, out) : -1;
    case kString: {
      char* chars = nullptr;
      int32_t length = 0;
      if (int32_t rc = txGetString(t, &chars, &length, 0)) return rc;
      v.ptr = chars;
      v.number = length;
      // The characters are freed here, so uiASetl must have run before that.
      uiASetl(txChkl, id, out, &v);
      uFree(&chars);
      return 0;
    }
    case kFlags: v.number = t->flags; break;
    default: return parent(objmAttrGet, t, arg(key), arg(out), c);
  }
  uiASetl(txChkl, id, out, &v);
  return 0;
}

// Called before a change, with `changed` after it. A text that is not in the sieve changes without
// an undo record or a notice.
void remember(TextObj* t) {
  if (t->g.flags & kGobjInSieve) objSeams.undoRemember(&t->g);
}
void changed(TextObj* t) {
  if (t->g.flags & kGobjInSieve) objChanged(&t->g, 0);
}

int32_t attrPut(TextObj* t, const FeObj* key, const FeObj* value, intptr_t c) {
  AChklValue v;
  // Here the key alone decides who answers; the value is checked later, and only for the keys this
  // class stores itself.
  const int id = uiAIdl(txChkl, key, &v);
  switch (id) {
    case kOrigin:
    case kWidth:
    case kHeight:
    case kFlags: break;
    case kTopMargin:
    case kBottomMargin:
    case kLeftMargin:
    case kRightMargin:
      // Through the text's own copy of the style: a text style interned
      // with another text's must not change that text's margins.
      return txStyleMessage(t, objmPutStyleText, arg(key), arg(value));
    default: return parent(objmAttrPut, t, arg(key), arg(value), c);
  }
  // Comes before any `remember`, so a refused value leaves neither an undo record nor a half-made
  // change.
  if (uiAChkl(txChkl, key, value, &v) != id) return v.error;
  switch (id) {
    case kOrigin:
      remember(t);
      txMoveOrigin(t, static_cast<const double*>(v.ptr));
      changed(t);
      break;
    case kWidth:
      remember(t);
      // The sign is dropped: -5 is stored as 5, which keeps the box running right and down from
      // its origin.
      t->width = std::fabs(v.real);
      changed(t);
      break;
    case kHeight:
      remember(t);
      t->height = std::fabs(v.real);
      txCentreLine(&t->g);
      changed(t);
      break;
    case kFlags: t->flags = static_cast<uint16_t>(v.number); break;
    default: break;
  }
  return 0;
}

}  // namespace

TextObj* txCopyWhole(TextObj* t) {
  TextObj* c = nullptr;
  if (TextPara* first = t->firstPara) {
    // first->prev is the last paragraph of the ring, so the range runs from the first character of
    // the text to its last.
    c = txCopyRange(t, first, 0, first->prev, first->prev->length, false);
  } else {
    // A text without paragraphs gives a copy that has one empty paragraph.
    c = txNew();
    if (c) txCreatePara(c, nullptr, nullptr, nullptr, 0, nullptr, 0);
  }
  if (!c) return nullptr;
  c->width = t->width;
  c->height = t->height;
  std::memcpy(c->matrix, t->matrix, sizeof c->matrix);
  vectCopy3(t->anchor, c->anchor);
  c->justification = t->justification;
  // Only these two bits come from the source; selected handles and a running edit belong to the
  // original and must not pass to the copy.
  c->flags = static_cast<uint16_t>((c->flags & ~(kTxBox | kTxOneLine)) | (t->flags & (kTxBox | kTxOneLine)));
  c->xformChanged = 1;
  return c;
}

void txHandleCorner(const TextObj* t, int32_t k, double out[3]) {
  // An index out of range is brought to the nearest corner, 7 to the bottom-right one, so the
  // table is never read past its end.
  k = std::clamp(k, 0, 3);
  toWorld(t->matrix, kHandleAt[k][0] * t->width, kHandleAt[k][1] * t->height, out);
}

// Must name the same messages as the cases in txGeomMessage; a message added to one belongs in the
// other as well.
bool txGeomAnswers(int32_t msg) {
  switch (msg) {
    case objmAttrGet:
    case objmAttrPut:
    case objmEnvelope:
    case objmEval:
    case objmCopy:
    case objmNearest2d:
    case objmXform:
    case objmEnumPts:
    case objmSelect:
    case objmPtSelect:
    case objmPtMove:
    case objmPtEnumSel:
    case objmEditBegin:
    case objmEditEnd:
    case objmLinearize:
    case objmInfo:
    case objmTypeName:
    case objmViewBound:
    case objmFeedbackSetup:
    case objmCompare: return true;
    default: return false;
  }
}

// What a, b and c mean depends on the message. Most handlers begin with a, but objmPtSelect takes
// its mode from b and its index from c.
int32_t txGeomMessage(TextObj* t, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  switch (msg) {
    case objmAttrGet: return attrGet(t, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b), c);
    case objmAttrPut: return attrPut(t, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), c);
    case objmEnvelope: return envelope(t, reinterpret_cast<double*>(a));
    case objmEval: return evalSnap(t, reinterpret_cast<ObjEvalBlock*>(a));
    case objmCopy: return copy(t, reinterpret_cast<GObj**>(a));
    case objmNearest2d: return nearest(t, reinterpret_cast<ObjNearest2dBlock*>(a));
    case objmXform: return xform(t, reinterpret_cast<const double*>(a), reinterpret_cast<GObj**>(b), c);
    case objmEnumPts: return enumCorners(t, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c, false);
    case objmSelect: return select(t, a);
    case objmPtSelect: return ptSelect(t, b, c);
    case objmPtMove: return ptMove(t, reinterpret_cast<const double*>(a), b);
    case objmPtEnumSel: return enumCorners(t, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c, true);
    case objmEditBegin: return editBegin(t, a);
    case objmEditEnd: return editEnd(t, a);
    case objmLinearize: return linearize(t, reinterpret_cast<const ObjLinearizeBlock*>(a));
    case objmInfo: return info(t);
    case objmTypeName:
      if (a) *reinterpret_cast<const char**>(a) = "text";
      return 0;
    case objmViewBound: return 1;
    case objmFeedbackSetup: return feedbackSetup(t);
    case objmCompare: return -1;  // two texts are never duplicates
    default: return parent(msg, t, a, b, c);
  }
}

void txGeomInit() {
  // Keys are names of the interpreter running now: a second start makes
  // the list again.
  uiAChklFree(&txChkl);
  uiDefAChkl(&txChkl, kTxChkl);
}

// From here until the next txGeomInit there is no list for attrGet and attrPut to look keys up in.
void txGeomClose() { uiAChklFree(&txChkl); }
