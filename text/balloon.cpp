/*
 * Implements a balloon: a leader with an arrow, a frame outline and one or two centred texts, run
 * as a class of the object system. ballMethod takes the messages and hands the parent class those
 * it does not answer. The record holds its points in the coordinates of its own plane, and
 * placement carries them to the world. Width and frame kind give the inset, from which attach, the
 * frame members and the text anchors are rebuilt; the texts are then moved to their anchors.
 * ballClassInit must run before balloons are used, since it sets the class numbers and the
 * attribute list.
 */
#include "text/balloon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/alloc.h"
#include "base/message.h"
#include "base/translate.h"
#include "classes/arcsub.h"
#include "classes/arrow.h"
#include "classes/classesc.h"
#include "fe/string.h"
#include "gx/gx.h"
#include "model/achkl.h"
#include "model/ctm.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/layer.h"
#include "model/plane.h"
#include "model/stream.h"
#include "model/vect.h"
#include "model/viewseams.h"
#include "text/fntbox.h"
#include "text/txapic.h"
#include "text/txdraw.h"
#include "text/txobj.h"
#include "text/txstyle.h"
#include "view/undo.h"
#include "view/vwdraw.h"
#include "view/vwdrawc.h"
#include "view/vwview.h"

namespace {

uint16_t ballCls = 0;
uint16_t parentCls = 0;
AChklEntry* ballChkl = nullptr;
// While nonzero, putScale returns 1, so sizes put on a balloon are stored as given instead of
// being divided by the view's factor.
int32_t creating = 0;

constexpr int32_t kJustify = kTxJustCentre | kTxJustMiddle;  // 35
constexpr int32_t kSelectedMarker = 1;
constexpr double kStandardAxes[6] = {1, 0, 0, 0, 1, 0};

// The order matters: attrPut handles the range from kArrowPrefSize to kFrame itself and sends ids
// outside it to the parts and the parent. A new attribute that the record stores has to fall
// inside that range.
enum BallAttr : int16_t {
  kArrowPrefSize = 8, kArrowPrefWidth = 9, kArrowPrefPtSize = 10, kFontName = 11, kFontStyle = 12,
  kTextSizeKey = 13, kDimLayer = 14, kArrowType = 15, kItemNo = 16, kQuantity = 17, kSize = 18, kWidth = 19,
  kText1 = 20, kText2 = 21, kFrame = 22, kLineFontNo = 23, kLineWidth = 24,
};

constexpr AChklDef kBallChkl[] = {
    {kArrowPrefSize, "arrowprefsize", "R"},
    {kArrowPrefWidth, "arrowprefwidth", "R"},
    {kArrowPrefPtSize, "arrowprefptsize", "R"},
    {kFontName, "fontName", "S"},
    {kFontStyle, "fontStyle", "I"},
    {kTextSizeKey, "textsize", "R"},
    {kDimLayer, "dimlayer", "S"},
    {kArrowType, "arrowtype", "I"},
    {kItemNo, "itemno", "S"},
    {kQuantity, "quantity", "S"},
    {kSize, "size", "R"},
    {kWidth, "width", "R"},
    {kText1, "text1", "S"},
    {kText2, "text2", "S"},
    {kFrame, "frame", "I"},
    {kLineFontNo, "linefontno", "I"},
    {kLineWidth, "linewidth", "I"},
    {0, nullptr, nullptr},
};

// The frame programs: (operation, x, y) in frame units, ended by 0. 1 moves,
// 2 draws a line, 3 a circle centred at the last point through the new one,
// 4 records a point, 5 an arc through the two points before and the new one.
struct FrameKind {
  // The inset is this times the width. It is the horizontal distance from the leader end to
  // attach, the origin of the frame program.
  double insetFactor;
  double unitOfWidth;  // frame unit = width × this, or inset × this with byInset
  bool byInset;
  // The last point of a program becomes anchor1 and the one before it anchor2, so every program
  // ends on the place of the first text. At most ten steps fit, which is also the size of the
  // point array in ballBuildFrame.
  int8_t program[10][3];
};

constexpr FrameKind kFrames[kBallFrameKinds] = {
    {1.0 / 3, 0.5, false, {{1, 1, 0}, {3, 0, 0}, {1, 1, 0}}},
    {1.0 / 3, 0.25, true, {{1, 0, -6}, {2, 0, 6}, {2, 12, 6}, {2, 12, -6}, {2, 0, -6}, {1, 6, 0}}},
    {0.25, 0.25, true, {{1, -4, -7}, {2, 4, 7}, {2, 12, -7}, {2, -4, -7}, {1, 4, -2}}},
    {0.25, 0.25, true, {{1, -4, 7}, {2, 12, 7}, {2, 4, -7}, {2, -4, 7}, {1, 4, 2}}},
    {0.2886752691896885, 0.0625, false,
     {{1, 0, 0}, {2, 4, 7}, {2, 12, 7}, {2, 16, 0}, {2, 12, -7}, {2, 4, -7}, {2, 0, 0}, {1, 8, 0}}},
    {0.2, 0.1, false, {{1, 3, -3}, {4, 0, 0}, {5, 3, 3}, {2, 7, 3}, {4, 10, 0}, {5, 7, -3}, {2, 3, -3}, {1, 5, 0}}},
    {2.0 / 7, 0.125, false, {{1, 4, 0}, {3, 0, 0}, {2, 8, 0}, {1, 4, -2}, {1, 4, 2}}},
    {2.0 / 7, 0.125, false,
     {{1, 0, -4}, {2, 0, 4}, {2, 8, 4}, {2, 8, -4}, {2, 0, -4}, {1, 0, 0}, {2, 8, 0}, {1, 4, -2}, {1, 4, 2}}},
};

// An index outside the table falls back to the circle. This matters after reading, because io
// takes the frame kind from the record without checking it.
const FrameKind& frameOf(int32_t kind) { return kFrames[kind >= 0 && kind < kBallFrameKinds ? kind : 0]; }

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
// Calls the parent class's method directly with objMeth. The message therefore does not come back
// to ballMethod, as it would if it were sent to the object's own class.
int32_t parent(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return objMeth(parentCls, msg, rec, a, b, c);
}

// Kinds 6 and 7 hold a second text; any other value draws as the circle.
bool divided(const BalloonObj* b) { return b->frameKind == 6 || b->frameKind == 7; }
// With the tip to the right of the leader end, the leader runs leftwards and the frame is laid out
// towards negative x from attach. Equal x counts as not flipped.
bool flipped(const BalloonObj* b) { return b->tip[0] > b->leaderEnd[0]; }

// The view's factor; not positive (no view) counts as 1, so that a value
// is taken as given rather than divided by zero.
double viewScale() {
  const double s = viewSeams.viewScale ? viewSeams.viewScale(1) : 1;
  return s > 0 ? s : 1;
}
double putScale() { return creating ? 1 : viewScale(); }

template <class F>
void eachText(BalloonObj* b, F fn) {
  if (b->text1) fn(b->text1);
  if (b->text2) fn(b->text2);
}

// The texts sit at their anchors, centred.
void placeTexts(BalloonObj* b) {
  // Has to follow whatever changes an anchor or may shift a text, because the texts keep a
  // position of their own.
  if (b->text1) textSetAttr(b->text1, kTxAttrJustify, kJustify, kTxAttrAnchor, b->anchor1, kTxAttrEnd);
  if (b->text2) textSetAttr(b->text2, kTxAttrJustify, kJustify, kTxAttrAnchor, b->anchor2, kTxAttrEnd);
}

// A new one-line text at the anchor; referenced by the caller's slot.
GObj* makeText(const BalloonObj* b, const char* chars, int32_t length, const double anchor[3]) {
  // A text size that is not positive is replaced by 0.125. Null chars give an empty text and a
  // negative length counts as 0.
  GObj* t = textMake(kTxAttrAxes, kStandardAxes, kTxAttrSize, b->textSize > 0 ? b->textSize : 0.125,
                     kTxAttrJustify, kJustify, kTxAttrOneLine, 1, kTxAttrText, chars ? chars : "",
                     chars ? std::max(length, 0) : 0, kTxAttrAnchor, anchor, kTxAttrEnd);
  if (!t) return nullptr;
  t->color = b->g.color;
  // This reference belongs to the slot that receives the text; objDeRef on that slot gives it
  // back.
  objRef(t);
  return t;
}

void passStyle(BalloonObj* b, GObj* m) {
  m->style = b->g.style;
  m->color = b->g.color;
  m->layer = b->g.layer;
}

void applyPoint(const double m[16], double p[3]) {
  // The result goes through q so that the input coordinates are not overwritten while they are
  // still being read.
  double q[3];
  vectXform3(p, m, q);
  vectCopy3(q, p);
}

void textString(GObj* text, const char** s, int32_t* n) {
  *s = "";
  *n = 0;
  if (text) textGetAttr(text, kTxAttrText, s, n, kTxAttrEnd);
  // Callers can rely on a non-null string: a missing text, or one that reports null, comes back as
  // an empty string of length 0.
  if (!*s) *s = "", *n = 0;
}

void setString(char** slot, const char* s, int32_t n) { strMake(s ? s : "", s ? n : 0, slot); }

// --- Attributes ----------------------------------------------------------------------

int attrGet(BalloonObj* b, const FeObj* key, FeObj* out, intptr_t c) {
  AChklValue v;
  // uiAIdl turns the key into an id of kBallChkl. Each helper below stores the value in v and lets
  // uiASetl write it to out in the form that id calls for.
  const int id = uiAIdl(ballChkl, key, &v);
  auto real = [&](double x) {
    v.real = x;
    uiASetl(ballChkl, id, out, &v);
    return 0;
  };
  auto integer = [&](int32_t x) {
    v.number = x;
    uiASetl(ballChkl, id, out, &v);
    return 0;
  };
  auto chars = [&](const char* s, int32_t n) {
    v.ptr = const_cast<char*>(s ? s : "");
    v.number = s ? n : 0;
    uiASetl(ballChkl, id, out, &v);
    return 0;
  };
  auto str = [&](const char* s) { return chars(s, s ? static_cast<int32_t>(std::strlen(s)) : 0); };
  const char* s = nullptr;
  int32_t n = 0;
  switch (id) {
    // Arrow sizes are stored divided by the view's factor and multiplied back here. With a factor
    // of 4, a put of 2 is stored as 0.5 and read as 2.
    case kArrowPrefSize: return real(b->arrowPrefSize * viewScale());
    case kArrowPrefWidth: return real(b->arrowPrefWidth * viewScale());
    case kArrowPrefPtSize: return real(b->arrowPrefPtSize * viewScale());
    case kArrowType: return integer(b->arrowKind);
    case kItemNo: return str(b->itemNo);
    case kQuantity: return str(b->quantity);
    case kSize: return real(b->textSize);
    case kWidth: return real(b->width);
    case kText1: textString(b->text1, &s, &n); return chars(s, n);
    case kText2: textString(b->text2, &s, &n); return chars(s, n);
    case kFrame: return integer(b->frameKind);
    default: return parent(objmAttrGet, b, arg(key), arg(out), c);
  }
}

void setTextSize(BalloonObj* b, double size) {
  eachText(b, [&](GObj* t) { textSetAttr(t, kTxAttrSize, size, kTxAttrEnd); });
  placeTexts(b);
}

int putOnParts(BalloonObj* b, const FeObj* key, const FeObj* value, intptr_t c) {
  // Attributes the record does not keep itself, such as linefontno and linewidth, go to the frame
  // members, the texts and the parent. Only the parent's return code is passed back.
  grpForEach(b->members, [&](GObj* m) {
    objSend(m, objmAttrPut, arg(key), arg(value), c);
    return 0;
  });
  eachText(b, [&](GObj* t) { objSend(t, objmAttrPut, arg(key), arg(value), c); });
  return parent(objmAttrPut, b, arg(key), arg(value), c);
}

int attrPut(BalloonObj* b, const FeObj* key, const FeObj* value, intptr_t c) {
  AChklValue v;
  const int id = uiAIdl(ballChkl, key, &v);
  if (id < kArrowPrefSize || id > kFrame) return putOnParts(b, key, value, c);
  // Checks the value against the type in the list and fills v. On a mismatch nothing has been
  // changed yet, and the checker's error is returned.
  if (uiAChkl(ballChkl, key, value, &v) != id) return v.error;
  const char* s = static_cast<const char*>(v.ptr);
  const double scale = putScale();
  switch (id) {
    case kArrowPrefSize: b->arrowPrefSize = v.real / scale; break;
    case kArrowPrefWidth: b->arrowPrefWidth = v.real / scale; break;
    case kArrowPrefPtSize: b->arrowPrefPtSize = v.real / scale; break;
    case kFontName:
      eachText(b, [&](GObj* t) { textSetAttr(t, kTxAttrFontName, s, v.number, kTxAttrEnd); });
      break;
    case kFontStyle:
      eachText(b, [&](GObj* t) { txPutStyleReal(reinterpret_cast<TextObj*>(t), objmPutStyleChar, "flag", v.number); });
      break;
    // Here the size goes to the text objects as given. The size key below divides it by the scale
    // and also stores it in textSize, which makeText uses for later texts.
    case kTextSizeKey: setTextSize(b, v.real); break;
    case kDimLayer: layerNameSet(&b->g, s, v.number, 0); break;
    case kArrowType: b->arrowKind = static_cast<uint8_t>(v.number); break;
    case kItemNo: setString(&b->itemNo, s, v.number); break;
    case kQuantity: setString(&b->quantity, s, v.number); break;
    case kSize:
      b->textSize = v.real / scale;
      setTextSize(b, b->textSize);
      break;
    case kWidth: ballSetWidth(b, v.real / scale); break;
    case kText1:
      if (b->text1) textSetAttr(b->text1, kTxAttrText, s, v.number, kTxAttrAnchor, b->anchor1, kTxAttrEnd);
      break;
    case kText2:
      // The first put of text2 clones text1, so the new text takes over its look, and sets it 1.75
      // insets below anchor1. With an inset of 2 that is 3.5 lower. Without a text1 there is
      // nothing to clone and the value is dropped.
      if (!b->text2 && b->text1) {
        const double down[3] = {0, b->inset * 1.75, 0};
        vectSub3(b->anchor1, down, b->anchor2);
        objCopy(b->text1, &b->text2);
        if (b->text2) objRef(b->text2);
      }
      if (b->text2)
        textSetAttr(b->text2, kTxAttrText, s, v.number, kTxAttrAnchor, b->anchor2, kTxAttrJustify, kJustify,
                    kTxAttrEnd);
      break;
    case kFrame:
      // A kind outside the table becomes 0, the circle.
      b->frameKind = static_cast<uint8_t>(v.number >= 0 && v.number < kBallFrameKinds ? v.number : 0);
      // The inset factor depends on the kind, so a new kind needs the inset, attach and frame
      // worked out again even at the same width. At width 21 the circle has an inset of 7 and the
      // divided circle one of 6.
      ballSetWidth(b, b->width);
      break;
    default: break;
  }
  return 0;
}

int putStyleChar(BalloonObj* b, const FeObj* key, const FeObj* value, intptr_t c) {
  AChklValue v;
  // The size takes the attrPut route so that the record's textSize stays in step with the texts.
  // Other style keys concern only the texts.
  if (uiAIdl(ballChkl, key, &v) == kSize) return attrPut(b, key, value, c);
  int rc = 0;
  eachText(b, [&](GObj* t) {
    // Both texts get the change even if the first refuses it; the last nonzero code is the one
    // returned.
    if (int r = objSend(t, objmPutStyleChar, arg(key), arg(value), c)) rc = r;
  });
  placeTexts(b);
  return rc;
}

// --- Record life ---------------------------------------------------------------------

int newBalloon(void* rec, intptr_t a, intptr_t b, intptr_t c) {
  auto** slot = reinterpret_cast<BalloonObj**>(a);
  // The record is allocated at the balloon's own size before the parent sees the message, so that
  // the parent's part is set up inside a full BalloonObj.
  if (!*slot) uAllocT(slot, nullptr, 1);
  const int rc = parent(objmNew, rec, a, b, c);
  BalloonObj* ball = *slot;
  if (!ball) return rc;
  ball->g.style = 0;
  // An identity placement makes plane and world coordinates the same until a placement is set.
  xformIdentN(4, ball->placement);
  static constexpr char kLayer[] = "balloon";
  if (layerQuery(1, kLayer, sizeof kLayer - 1) == 0) layerNameSet(&ball->g, kLayer, sizeof kLayer - 1, 0);
  return rc;
}

int freeBalloon(BalloonObj* b, intptr_t a, intptr_t bb, intptr_t c) {
  // The texts, the members and the two strings are released first. The parent's free comes last,
  // because b must not be used after it.
  objDeRef(&b->text1);
  objDeRef(&b->text2);
  grpFree(b->members);
  b->members = nullptr;
  uFree(&b->itemNo);
  uFree(&b->quantity);
  return parent(objmFree, b, a, bb, c);
}

GObj* copyText(GObj* text) {
  if (!text) return nullptr;
  GObj* out = nullptr;
  objCopy(text, &out);
  if (out) objRef(out);
  return out;
}

int copy(BalloonObj* b, GObj** slot) {
  // The parent's copy fills the slot. What follows adds the balloon's own fields and stops if
  // there is no balloon in the slot or the slot holds the source itself.
  parent(objmCopy, b, arg(slot));
  BalloonObj* t = *slot ? ballOf(*slot) : nullptr;
  if (!t || t == b) return 0;
  vectCopy3(b->tip, t->tip);
  vectCopy3(b->leaderEnd, t->leaderEnd);
  vectCopy3(b->attach, t->attach);
  vectCopy3(b->anchor1, t->anchor1);
  vectCopy3(b->anchor2, t->anchor2);
  std::copy_n(b->placement, 16, t->placement);
  t->inset = b->inset;
  t->width = b->width;
  t->textSize = b->textSize;
  t->frameKind = b->frameKind;
  t->arrowKind = b->arrowKind;
  t->arrowPrefSize = b->arrowPrefSize;
  t->arrowPrefWidth = b->arrowPrefWidth;
  t->arrowPrefPtSize = b->arrowPrefPtSize;
  grpFree(t->members);
  // Members, texts and strings are duplicated rather than shared, since each balloon frees its own
  // in freeBalloon.
  t->members = b->members ? grpCopy(b->members, 1) : nullptr;
  objDeRef(&t->text1);
  objDeRef(&t->text2);
  t->text1 = copyText(b->text1);
  t->text2 = copyText(b->text2);
  setString(&t->itemNo, b->itemNo, b->itemNo ? static_cast<int32_t>(std::strlen(b->itemNo)) : 0);
  setString(&t->quantity, b->quantity, b->quantity ? static_cast<int32_t>(std::strlen(b->quantity)) : 0);
  return 0;
}

// --- Drawing, boxes, hits ----------------------------------------------------------------

int draw(BalloonObj* b, intptr_t x, intptr_t y, intptr_t z) {
  ctmPush();
  // From here to ctmPop drawing is in plane coordinates, so the points and parts are passed on
  // without being transformed one by one. The push and pop have to stay paired on every path, as
  // do the two objColorLock calls.
  ctmConcatT(b->placement);
  parent(objmDraw, b, x, y, z);
  fMoveTo(b->tip);
  fLineTo(b->leaderEnd);
  fLineTo(b->attach);
  arrowDrawHW(b->arrowKind, b->tip, b->leaderEnd, b->arrowPrefWidth, b->arrowPrefSize, b->arrowPrefPtSize, nullptr);
  objColorLock(1);
  grpForEach(b->members, [](GObj* m) {
    objDraw(m);
    return 0;
  });
  if (b->text1) txDrawOneLinePlaced(b->text1);
  // The second slot can hold a text for an undivided frame, as it does after reading, but it is
  // shown only in a divided one.
  if (b->text2 && divided(b)) txDrawOneLinePlaced(b->text2);
  objColorLock(-1);
  ctmPop();
  return 0;
}

int envelope(BalloonObj* b, double* box) {
  double lo[3], hi[3];
  // The box is first collected in plane coordinates, starting at the tip and growing over the
  // leader and the frame members that report an envelope.
  vectCopy3(b->tip, lo);
  vectCopy3(b->tip, hi);
  vectExpand3(b->leaderEnd, lo, hi);
  vectExpand3(b->attach, lo, hi);
  grpForEach(b->members, [&](GObj* m) {
    double mb[6];
    if (objEnvelope(m, mb) == 0) {
      vectExpand3(mb, lo, hi);
      vectExpand3(mb + 3, lo, hi);
    }
    return 0;
  });
  bool first = true;
  // All eight corners are taken to the world, because under a rotation the two extreme corners
  // alone would not bound the rest. The bits of i choose the corner: i = 5 takes high x, low y and
  // high z. The result encloses the plane box but need not be tight; a unit square turned by 45
  // degrees gives a box about 1.41 wide.
  for (int i = 0; i < 8; ++i) {
    const double corner[3] = {(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]};
    double w[3];
    vectXform3(corner, b->placement, w);
    if (first) {
      vectCopy3(w, box);
      vectCopy3(w, box + 3);
      first = false;
    } else {
      vectExpand3(w, box, box + 3);
    }
  }
  return 0;
}

int nearest(BalloonObj* b, ObjNearest2dBlock* q) {
  ctmPush();
  ctmConcatT(b->placement);
  double s0[3], s1[3], t = 0, best = 0;
  // The placement is already on the matrix stack, so plane points can be handed over as they are.
  vwWorldToScreen(b->tip, s0);
  vwWorldToScreen(b->attach, s1);
  geomLinePtDist(2, s0, s1, q->point, 0, &t, &best, nullptr);
  auto consider = [&](GObj* m) {
    // Each part answers into its own locals through a copy of the block, so it cannot overwrite
    // the caller's result. The start value of -1 marks a part that reported no distance, and such
    // a part is passed over.
    double dist = -1, p = -1;
    ObjNearest2dBlock sub = *q;
    sub.out1 = &dist;
    sub.out2 = &p;
    if (objSend(m, objmNearest2d, arg(&sub)) == 0 && dist >= 0 && dist < best) best = dist;
    return 0;
  };
  grpForEach(b->members, consider);
  eachText(b, consider);
  ctmPop();
  if (q->out1) *q->out1 = best;
  return 0;
}

// --- Points -----------------------------------------------------------------------------

// The selectable points in world coordinates: 0 the leader end, 1 the tip.
void worldPoint(const BalloonObj* b, int32_t index, double out[3]) {
  vectXform3(index == 0 ? b->leaderEnd : b->tip, b->placement, out);
}

int enumPts(BalloonObj* b, ObjEnumFn fn, void* data, intptr_t n, bool selectedOnly) {
  for (int32_t i = 0; i < 2; ++i) {
    // The index order, 0 for the leader end and 1 for the tip, is shared with worldPoint and
    // ptSelect and has to be the same in all three.
    const uint16_t bit = i == 0 ? kBallSelLeaderEnd : kBallSelTip;
    if (!fn || (selectedOnly && !(b->pointSel & bit))) continue;
    double p[3];
    worldPoint(b, i, p);
    fn(p, data);
  }
  return static_cast<int>(n + 2);
}

int ptSelect(BalloonObj* b, intptr_t mode, intptr_t index) {
  if (index < 0 || index > 1) return 0;
  const uint16_t bit = index == 0 ? kBallSelLeaderEnd : kBallSelTip;
  const bool was = b->pointSel & bit;
  // Mode 1 selects, mode 0 deselects and other values toggle.
  const bool select = mode == 1 ? true : mode == 0 ? false : !was;
  // Leaving when nothing changes keeps a marker from being drawn or erased a second time.
  if (select == was) return 0;
  b->pointSel = static_cast<uint16_t>(select ? b->pointSel | bit : b->pointSel & ~bit);
  // The object flag says whether at least one point is selected, so it is cleared only when the
  // last bit goes.
  if (b->pointSel) b->g.flags |= kGobjPtsSelected;
  else b->g.flags &= static_cast<uint16_t>(~kGobjPtsSelected);
  double p[3];
  worldPoint(b, static_cast<int32_t>(index), p);
  ptDrawMode(p, kSelectedMarker, select ? kGxCopy : kGxErase);
  return 0;
}

void translateParts(BalloonObj* b, const double d[3]) {
  double m[16];
  xformIdentN(4, m);
  // Elements 3, 7 and 11 hold the translation of the 4 by 4 matrix.
  m[3] = d[0];
  m[7] = d[1];
  m[11] = d[2];
  grpForEach(b->members, [&](GObj* g) {
    GObj* same = g;
    // The slot starts out as the object itself and is not read afterwards; the group keeps the
    // same members, now moved.
    objXform(g, m, &same, 0);
    return 0;
  });
  vectAdd3(b->anchor1, d, b->anchor1);
  vectAdd3(b->anchor2, d, b->anchor2);
  placeTexts(b);
}

// The displacement arrives in world coordinates; the balloon's points are
// plane points.
int ptMove(BalloonObj* b, const double* world) {
  if (!(b->pointSel & (kBallSelLeaderEnd | kBallSelTip))) return 0;
  double inv[16], d[3];
  // If the placement cannot be inverted, the displacement is used as if plane and world agreed.
  if (xformInvert(4, b->placement, inv, 0) != 0) xformIdentN(4, inv);
  vectXform0(world, inv, d);
  // With the tip on the leader end there is no leader to stretch, so moving either point carries
  // the whole balloon along.
  if (vectDistSq3(b->tip, b->leaderEnd) == 0) {
    vectAdd3(b->tip, d, b->tip);
    vectAdd3(b->leaderEnd, d, b->leaderEnd);
    vectAdd3(b->attach, d, b->attach);
    translateParts(b, d);
    objChanged(&b->g, 0);
    return 0;
  }
  double ref[3];
  vectCopy3(b->attach, ref);
  // ref is the left edge of the frame: attach itself, or attach less the width when the frame lies
  // to the left. It has to be taken before the points move, as the move can change the side.
  if (flipped(b)) ref[0] -= b->width;
  if (b->pointSel & kBallSelLeaderEnd) vectAdd3(b->leaderEnd, d, b->leaderEnd);
  else vectAdd3(b->tip, d, b->tip);
  // The triangles reach past attach on both sides. At width 16 they cover attach - 4 to attach +
  // 12, or attach - 12 to attach + 4 when flipped, so the left edge used below would not be
  // theirs. They are rebuilt instead.
  if (b->frameKind == 2 || b->frameKind == 3) {
    ballSetWidth(b, b->width);
    return 0;
  }
  double now[3];
  vectCopy3(b->leaderEnd, b->attach);
  if (flipped(b)) {
    b->attach[0] -= b->inset;
    vectCopy3(b->attach, now);
    now[0] -= b->width;
  } else {
    b->attach[0] += b->inset;
    vectCopy3(b->attach, now);
  }
  double shift[3];
  // The parts are shifted from the old left edge to the new one, not rebuilt. Take a circle of
  // width 3 and inset 1 with its leader end at x = 10: it spans 11 to 14. Once the tip passes to
  // the right, attach becomes 9, the span has to be 6 to 9, and the shift is 6 - 11 = -5.
  translateParts(b, vectSub3(now, ref, shift));
  objChanged(&b->g, 0);
  return 0;
}

// --- Transforms, flattening --------------------------------------------------------------

int xform(BalloonObj* b, const double* world, GObj** slot) {
  double inv[16], t[16], m[16];
  if (xformInvert(4, b->placement, inv, 0) != 0) xformIdentN(4, inv);
  // In plane coordinates: to world, the transform, back.
  xformMult(4, b->placement, world, t);
  xformMult(4, t, inv, m);
  applyPoint(m, b->tip);
  applyPoint(m, b->leaderEnd);
  applyPoint(m, b->attach);
  applyPoint(m, b->anchor1);
  applyPoint(m, b->anchor2);
  const double x[3] = {1, 0, 0};
  double img[3];
  // The length of the transformed x unit vector serves as the scale for the arrow sizes. A uniform
  // scaling by 2 gives k = 2, and an arrow size of 0.5 becomes 1.
  const double k = vectMag3(vectXform0(x, m, img));
  b->arrowPrefSize *= k;
  b->arrowPrefWidth *= k;
  b->arrowPrefPtSize *= k;
  grpForEach(b->members, [&](GObj* g) {
    GObj* same = g;
    objXform(g, m, &same, 0);
    return 0;
  });
  eachText(b, [&](GObj* tx) {
    GObj* same = tx;
    objXform(tx, m, &same, 0);
  });
  // Wherever the text's own transform leaves it, it stands at its anchor.
  placeTexts(b);
  objChanged(&b->g, 0);
  if (slot) *slot = &b->g;
  return 0;
}

// Plane objects placed into the world, so that what is handed out stands
// where the balloon is drawn.
GObj* placed(GObj* obj, const double* placement) {
  GObj* same = obj;
  objXform(obj, placement, &same, 0);
  return same ? same : obj;
}

int flatten(BalloonObj* b, Group** out) {
  // The points are transformed up front because the arrow and the leader lines are made directly
  // in world coordinates. Members and texts are duplicated first and their copies placed, which
  // leaves the balloon itself unchanged.
  double tip[3], end[3], at[3];
  vectXform3(b->tip, b->placement, tip);
  vectXform3(b->leaderEnd, b->placement, end);
  vectXform3(b->attach, b->placement, at);
  grpBegin();
  arrowMakeObjs(b->arrowKind, tip, end, b->arrowPrefWidth, b->arrowPrefSize, b->arrowPrefPtSize, nullptr,
                b->g.style);
  for (const double* p : {tip, end}) {
    GObj* line = nullptr;
    // Two segments come out of this loop: tip to leader end, then leader end to attach.
    const double* q = p == tip ? end : at;
    if (lineReMake(&line, p, q, &b->g) == 0 && line) grpAdd(line);
  }
  grpForEach(b->members, [&](GObj* m) {
    grpAdd(placed(objDup(m), b->placement));
    return 0;
  });
  eachText(b, [&](GObj* t) {
    // A second text held by an undivided frame is not drawn, so it is not handed out either.
    if (t == b->text2 && !divided(b)) return;
    GObj* copy = objDup(t);
    if (!copy) return;
    passStyle(b, copy);
    copy->viewNo = b->g.viewNo;
    grpAdd(placed(copy, b->placement));
  });
  *out = grpEnd();
  return 0;
}

int linearize(BalloonObj* b, ObjLinearizeBlock* q) {
  grpForEach(b->members, [&](GObj* m) {
    objLinearize(m, q->tol, q->moveTo, q->lineTo, q->data);
    return 0;
  });
  return 0;
}

int enumMembers(BalloonObj* b, ObjEnumFn fn, void* data) {
  if (!fn) return 0;
  return grpForEach(b->members, [&](GObj* m) { return fn(m, data); });
}

// --- Info -------------------------------------------------------------------------------

int info(BalloonObj* b) {
  parent(objmInfo, b);
  // A locked balloon still shows its values, but they cannot be edited.
  const int32_t edit = (b->g.flags & kGobjLocked) ? 0 : 1;
  const double scale = viewScale();
  const char* kinds = nullptr;
  translate(0, "circle;square;up triangle;down triangle;hexagon;oblong;divided circle;divided square", &kinds);
  // The names have to stay in the order of kFrames, because frameKind is passed as the index of
  // the current choice. The untranslated list stands in when translate leaves no string.
  if (!kinds) kinds = "circle;square;up triangle;down triangle;hexagon;oblong;divided circle;divided square";
  if (objSeams.infoAddChoice) objSeams.infoAddChoice("frame", b->frameKind, 'I', edit, kinds);
  if (objSeams.infoAddReal) {
    objSeams.infoAddReal("size", b->textSize * scale, edit);
    objSeams.infoAddReal("width", b->width * scale, edit);
  }
  if (objSeams.infoAddText) {
    const char* s = nullptr;
    int32_t n = 0;
    textString(b->text1, &s, &n);
    objSeams.infoAddText("text1", s, n, edit);
    if (divided(b)) {
      textString(b->text2, &s, &n);
      objSeams.infoAddText("text2", s, n, edit);
    }
  }
  return 0;
}

// --- Records ----------------------------------------------------------------------------

int32_t add(int32_t n, int32_t m) { return m < 0 ? m : n + m; }

// A nested text record into the slot; anything but a text is dropped.
int32_t readText(IOStream* s, GObj** slot) {
  int32_t end = 0;
  void* made = nullptr;
  const int32_t rc = objRead(s, &end, &made);
  // The old text is released whether or not a new one was read, so the slot can be null on return
  // even when rc reports success.
  objDeRef(slot);
  if (made && static_cast<GObj*>(made)->head.cls == txClass()) {
    *slot = static_cast<GObj*>(made);
    objRef(*slot);
  } else if (made) {
    // Taking a reference and giving it back lets the unwanted object be disposed of by the normal
    // reference counting.
    objRef(made);
    objDeRef(&made);
  }
  return rc;
}

// A dropped text (a degenerate matrix, a refused style) becomes an empty
// one-line text, so that what follows has one to work on.
void ensureText(BalloonObj* b, GObj** slot, const double anchor[3]) {
  if (!*slot) *slot = makeText(b, "", 0, anchor);
}

void afterRead(BalloonObj* b, uint16_t version) {
  if (version < 3) {
    // Records before version 3 have arrow kinds 4 and 5 the other way round. They also carry no
    // arrow sizes, so these are derived from the text size once the kind has been put right.
    if (b->arrowKind == 4) b->arrowKind = 5;
    else if (b->arrowKind == 5) b->arrowKind = 4;
    arrowDims(b->textSize, b->arrowKind, &b->arrowPrefWidth, &b->arrowPrefSize, &b->arrowPrefPtSize);
  }
  // The first text has to exist before the undivided case below copies it into the second slot.
  ensureText(b, &b->text1, b->anchor1);
  if (!divided(b)) {
    objDeRef(&b->text2);
    b->text2 = copyText(b->text1);
  }
  ensureText(b, &b->text2, b->anchor2);
  // The text reader makes every text a box text; a balloon's are one-line
  // texts as they were made, and are written back the same.
  eachText(b, [](GObj* t) { textSetAttr(t, kTxAttrOneLine, 1, kTxAttrBox, 0, kTxAttrEnd); });
  // Rebuilding sets both anchors from the frame program, so placeTexts has to come after it. The
  // members are not in the record and exist only from this point on.
  ballBuildFrame(b);
  placeTexts(b);
  grpForEach(b->members, [&](GObj* m) {
    passStyle(b, m);
    return 0;
  });
  eachText(b, [&](GObj* t) { passStyle(b, t); });
}

int32_t io(BalloonObj* b, IOStream* s, void** slot) {
  // The version decides which fields are present and how they are coded. Reading and writing go
  // through the same calls, so the order of the fields here is the record format.
  const uint16_t version = ioClassVersion(s, ballCls, kBallClassVersion);
  const bool reading = ioReading(s);
  if (reading && version == 0) {
    uError(0, "WUnable to read \"Version 0\" Balloon!", nullptr);
    return -1;
  }
  int32_t n = parent(objmIO, b, arg(s), arg(slot));
  if (n <= 0) return n;
  n = add(n, ioFormat(s, "3d3d3d", b->tip, b->leaderEnd, b->attach));
  // Versions before 2 hold these three values with the format d, later ones with x.
  if (n >= 0) n = add(n, ioFormat(s, version < 2 ? "ddd" : "xxx", &b->inset, &b->textSize, &b->width));
  if (n >= 0) n = add(n, ioFormat(s, "bb", &b->frameKind, &b->arrowKind));
  // The old strings are released before the read puts new ones in their slots.
  if (reading) {
    uFree(&b->itemNo);
    uFree(&b->quantity);
  }
  if (n >= 0) n = add(n, ioFormat(s, "SS", &b->itemNo, &b->quantity));
  if (n >= 0 && version >= 1) n = add(n, ioFormat(s, "16d", b->placement));
  if (n >= 0 && version >= 3)
    n = add(n, ioFormat(s, "xxx", &b->arrowPrefSize, &b->arrowPrefWidth, &b->arrowPrefPtSize));
  if (n < 0) return n;
  if (reading) {
    // A size that is infinite or not a number becomes 0, so it cannot spread into the frame points
    // and anchors computed in afterRead.
    for (double* v : {&b->inset, &b->textSize, &b->width, &b->arrowPrefSize, &b->arrowPrefWidth,
                      &b->arrowPrefPtSize})
      if (!std::isfinite(*v)) *v = 0;
    int32_t rc = readText(s, &b->text1);
    // The second text follows only for the divided kinds. Reader and writer have to apply the same
    // test, or the stream would be out of step from here on.
    if (rc >= 0 && divided(b)) rc = readText(s, &b->text2);
    if (rc < 0) return rc;
    afterRead(b, version);
    return n;
  }
  // Something to write in the text's place: a balloon always has one.
  ensureText(b, &b->text1, b->anchor1);
  int32_t rc = objWrite(b->text1, s);
  if (rc >= 0 && divided(b)) {
    ensureText(b, &b->text2, b->anchor2);
    rc = objWrite(b->text2, s);
  }
  // The count covers the balloon's own fields; the nested text records only decide between success
  // and failure.
  return rc < 0 ? rc : n;
}

}  // namespace

// --- Frame and size -----------------------------------------------------------------------

double ballInsetFactor(int32_t frameKind) { return frameOf(frameKind).insetFactor; }

void ballBuildFrame(BalloonObj* b) {
  const FrameKind& f = frameOf(b->frameKind);
  // For the divided circle at width 8 the unit is 1. With attach at (10, 0) and no flip, the
  // circle has its centre at (14, 0) and radius 4, the dividing line ends at (18, 0), anchor1 is
  // (14, 2) and anchor2 is (14, -2).
  const double unit = (f.byInset ? b->inset : b->width) * f.unitOfWidth;
  // Only x is mirrored for a flipped leader, so a first text that stands above the second stays
  // above it.
  const double sx = flipped(b) ? -unit : unit;
  static constexpr double kNormal[3] = {0, 0, 1};
  // The members are thrown away and made anew, so pointers to them from before this call are no
  // longer valid.
  grpFree(b->members);
  b->members = nullptr;
  double pts[10][3];
  int32_t count = 0;
  grpBegin();
  for (const auto& step : f.program) {
    if (step[0] == 0) break;
    double* p = pts[count];
    vectSet3(p, b->attach[0] + sx * step[1], b->attach[1] + unit * step[2], b->attach[2]);
    GObj* made = nullptr;
    switch (step[0]) {
      case 2:
        if (count > 0) made = lineMake(pts[count - 1], p);
        break;
      case 3:
        if (count > 0) made = circle2Pt(pts[count - 1], p, kNormal);
        break;
      case 5:
        if (count > 1) made = arcMake3Pt(pts[count - 2], pts[count - 1], p, 0);
        break;
      default: break;
    }
    if (made) {
      made->style = 0;
      passStyle(b, made);
      grpAdd(made);
    }
    // Every step counts as a point, even one that makes no object, since later arcs and the
    // anchors refer back to it.
    ++count;
  }
  b->members = grpEnd();
  // The texts are not moved here; the caller has to put them at the new anchors.
  if (count > 0) vectCopy3(pts[count - 1], b->anchor1);
  if (count > 1) vectCopy3(pts[count - 2], b->anchor2);
}

void ballSetWidth(BalloonObj* b, double width) {
  undoRemember(&b->g, 0);
  b->width = width;
  b->inset = ballInsetFactor(b->frameKind) * width;
  // Attach follows the leader end by one inset, on the side away from the tip. With the leader end
  // at x = 10 and a circle of width 3 it is 11, or 9 when flipped. Without a leader attach stays
  // where it is and the frame grows from there.
  if (vectDistSq3(b->tip, b->leaderEnd) != 0) {
    vectCopy3(b->leaderEnd, b->attach);
    b->attach[0] += flipped(b) ? -b->inset : b->inset;
  }
  ballBuildFrame(b);
  if (b->text1) textSetAttr(b->text1, kTxAttrAnchor, b->anchor1, kTxAttrEnd);
  if (b->text2 && divided(b)) textSetAttr(b->text2, kTxAttrAnchor, b->anchor2, kTxAttrEnd);
  objChanged(&b->g, 0);
}

void ballSetCreating(int32_t on) { creating = on; }

uint16_t ballClass() { return ballCls; }
BalloonObj* ballOf(GObj* obj) {
  // Gives null for a null object, for an object of another class, and as long as no balloon class
  // is registered.
  return obj && ballCls && obj->head.cls == ballCls ? reinterpret_cast<BalloonObj*>(obj) : nullptr;
}

// Used by ballCreate (ballop.cpp): a new one-line text of the balloon.
GObj* ballMakeText(const BalloonObj* b, const char* chars, int32_t length, const double anchor[3]) {
  return makeText(b, chars, length, anchor);
}

int32_t ballMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  // Handled before the cast because the record may not exist yet; newBalloon works through the
  // slot in a.
  if (msg == objmNew) return newBalloon(rec, a, b, c);
  auto* ball = static_cast<BalloonObj*>(rec);
  switch (msg) {
    case objmFree: return freeBalloon(ball, a, b, c);
    case objmAttrGet: return attrGet(ball, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b), c);
    case objmAttrPut: return attrPut(ball, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), c);
    case objmDraw: return draw(ball, a, b, c);
    case objmEnvelope: return envelope(ball, reinterpret_cast<double*>(a));
    case objmIO: return io(ball, reinterpret_cast<IOStream*>(a), reinterpret_cast<void**>(b));
    case objmCopy: return copy(ball, reinterpret_cast<GObj**>(a));
    case objmNearest2d: return nearest(ball, reinterpret_cast<ObjNearest2dBlock*>(a));
    case objmXform: return xform(ball, reinterpret_cast<const double*>(a), reinterpret_cast<GObj**>(b));
    case objmEnumPts: return enumPts(ball, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c, false);
    case objmEnumMembers: return enumMembers(ball, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b));
    case objmPtSelect: return ptSelect(ball, b, c);
    case objmPtMove: return ptMove(ball, reinterpret_cast<const double*>(a));
    case objmPtEnumSel: return enumPts(ball, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c, true);
    case objmLinearize: return linearize(ball, reinterpret_cast<ObjLinearizeBlock*>(a));
    case objmFlatten: return flatten(ball, reinterpret_cast<Group**>(a));
    case objmInfo: return info(ball);
    case objmTypeName: *reinterpret_cast<const char**>(a) = "balloon"; return 0;
    case objmViewBound: return 1;
    case objmPutStyleChar:
      return putStyleChar(ball, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), c);
    // Messages not listed above get the parent's behaviour.
    default: return parent(msg, rec, a, b, c);
  }
}

extern "C" {

// The points are plane coordinates and need the placement to reach the world. Null outputs are
// skipped, and -1 means the object is not a balloon.
int32_t ballGetPoints(GObj* obj, double tip[3], double leaderEnd[3], double attach[3], double placement[16]) {
  const BalloonObj* b = ballOf(obj);
  if (!b) return -1;
  if (tip) vectCopy3(b->tip, tip);
  if (leaderEnd) vectCopy3(b->leaderEnd, leaderEnd);
  if (attach) vectCopy3(b->attach, attach);
  if (placement) std::copy_n(b->placement, 16, placement);
  return 0;
}

Group* ballGetMembers(GObj* obj) {
  const BalloonObj* b = ballOf(obj);
  // The group still belongs to the balloon, and ballBuildFrame frees it, so it should not be kept
  // across a change of width or frame kind.
  return b ? b->members : nullptr;
}

GObj* ballGetText(GObj* obj, int32_t which) {
  const BalloonObj* b = ballOf(obj);
  if (!b) return nullptr;
  if (which == 1) return b->text1;
  // The second text is given out only for a divided frame, even if the slot is filled. No
  // reference is added for the caller.
  return which == 2 && divided(b) ? b->text2 : nullptr;
}

int32_t ballGetArrow(GObj* obj, int32_t* kind, double* size, double* width, double* ptSize) {
  const BalloonObj* b = ballOf(obj);
  if (!b) return -1;
  if (kind) *kind = b->arrowKind;
  if (size) *size = b->arrowPrefSize;
  if (width) *width = b->arrowPrefWidth;
  if (ptSize) *ptSize = b->arrowPrefPtSize;
  return 0;
}

}  // extern "C"

void ballClassInit(uint16_t parentClass) {
  parentCls = parentClass;
  // Releasing the list first allows the class to be set up again without leaving the previous list
  // behind.
  uiAChklFree(&ballChkl);
  uiDefAChkl(&ballChkl, kBallChkl);
  ballCls = objClassDefD("balloon", parentCls, ballMethod);
}

void ballClose() {
  // The class numbers stay as they are. Attribute keys cannot be looked up again until
  // ballClassInit has rebuilt the list.
  uiAChklFree(&ballChkl);
  creating = 0;
}
