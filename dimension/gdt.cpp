/*
 * Answers the object messages of the "gdt" frame class and gives scripts the built-ins that fill
 * the shared settings, build frames from them and load them back. A frame has an origin O and two
 * matrices: L (localXform) is already applied to the members and to each row's start and cursor,
 * but not to O; P (placement) carries these local coordinates to the world. Moves therefore change
 * L, members and rows together, in gdtMoveLocal. Copying, reading and rebuilding lay the rows out
 * afresh instead of duplicating members. gdtInit has to run first, since it registers the classes
 * and the attribute table.
 */
#include "dimension/gdt.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "classes/contain.h"
#include "dimension/label.h"
#include "fe/api.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "fe/script.h"
#include "gx/gx.h"
#include "model/achkl.h"
#include "model/ctm.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/stream.h"
#include "model/vect.h"
#include "model/viewseams.h"
#include "text/fntbox.h"
#include "text/txapic.h"
#include "tools/polysel.h"
#include "text/txdraw.h"
#include "text/txobj.h"
#include "view/doc.h"
#include "view/vwdraw.h"
#include "view/vwobj.h"
#include "view/vwview.h"
#include "view/wplane.h"

namespace {

uint16_t supGdtCls = 0;
AChklEntry* gdtChkl = nullptr;

constexpr int32_t kErrRange = 267;
constexpr uint16_t kGdtClassVersion = 3;
// The distance nearest starts from: a member farther away than this is not taken as a hit.
constexpr double kFarAway = 10000.0;

// Ids shared by the key table and the switch in attrPut. They start at 1 because 0 is the answer
// for a key that the table does not hold.
enum GdtAttr : int16_t { kHeight = 1, kOriginX = 2, kOriginY = 3, kOriginZ = 4, kLineFont = 5, kLineWidth = 6 };

// "height" and "size" share one id, so the two keys read and write the same value. The row with id
// 0 ends the table.
constexpr AChklDef kGdtChklRows[] = {
    {kHeight, "height", "R"},    {kHeight, "size", "R"},          {kOriginX, "origin.x", "R"},
    {kOriginY, "origin.y", "R"}, {kOriginZ, "origin.z", "R"},     {kLineFont, "linefontno", "I"},
    {kLineWidth, "linewidth", "I"}, {0, nullptr, nullptr},
};

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
// Passes a message to supGDT's method instead of the frame's own, so that a handler here can call
// its parent without being entered again.
int32_t parent(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return objMeth(supGdtCls, msg, rec, a, b, c);
}
// The checked cast from an object: null for another class, so callers can test the result instead
// of the class.
GdtFrame* frameOf(GObj* obj) { return gdtIsFrame(obj) ? reinterpret_cast<GdtFrame*>(obj) : nullptr; }

// C: O mapped through L, the start of row 0.
void currentOrigin(const GdtFrame* f, double c[3]) { vectXform3(f->origin, f->localXform, c); }

// A text's placement: its matrix (text to local) and anchor.
void xformText(TextObj* t, const double* m) {
  double placed[16], p[3];
  xformMult(4, t->matrix, m, placed);
  std::copy_n(placed, 16, t->matrix);
  vectCopy3(vectXform3(t->anchor, m, p), t->anchor);
  // Tells the text class that the matrix was changed directly, without a message.
  t->xformChanged = 1;
}

// Each member transformed in place; an answer by another object replaces
// it. The text class has no transform message: texts are moved here.
void xformMembers(GdtFrame* f, const double* m) {
  for (Group* g = f->members; g; g = g->next)
    for (GObj** e = grpEntries(g); *e; ++e) {
      if (TextObj* t = txOf(*e)) {
        xformText(t, m);
        continue;
      }
      GObj* now = *e;
      objXform(*e, m, &now, 0);
      if (now && now != *e) {
        objRef(now);
        objDeRef(e);
        *e = now;
      }
    }
}

void xformRows(GdtFrame* f, const double* m) {
  // The second bound keeps the loop inside the fixed array, whatever rowCount says.
  for (int32_t i = 0; i < f->rowCount && i < kGdtRows; ++i) {
    GdtRow& r = f->rows[i];
    double p[3];
    vectCopy3(vectXform3(r.start, m, p), r.start);
    vectCopy3(vectXform3(r.cursor, m, p), r.cursor);
  }
}

// A text's box from its corners (texts answer no envelope of their own).
bool memberBox(GObj* m, double b[6]) {
  if (!txOf(m)) return objEnvelope(m, b) == 0;
  double c[12];
  textCorners(m, c, nullptr);
  // The first corner serves as both minimum and maximum, and the other three widen the box from
  // there.
  vectCopy3(c, b);
  vectCopy3(c, b + 3);
  for (int i = 1; i < 4; ++i) vectExpand3(c + 3 * i, b, b + 3);
  return true;
}

// Whether a member lies inside the device box: a text by its corners.
bool memberInBox(GObj* m, intptr_t a, intptr_t b, intptr_t c) {
  // Members other than texts judge for themselves, with the message's arguments handed on
  // unchanged; only the answer 1 counts as inside.
  if (!txOf(m)) return objSend(m, objmBoxTest, a, b, c) == 1;
  const auto* r = reinterpret_cast<const RECT*>(b);
  if (!r) return false;
  double corners[12];
  textCorners(m, corners, nullptr);
  for (int i = 0; i < 4; ++i) {
    int32_t px[2];
    // Corners are local coordinates, so this works only while the frame's placement is on the
    // matrix stack, as boxTest arranges. A corner exactly on the edge of the box still counts as
    // inside.
    ctmWorldToPixel(corners + 3 * i, px);
    if (px[0] < r->left || px[0] > r->right || px[1] < r->top || px[1] > r->bottom) return false;
  }
  return true;
}

// P⁻¹·M·P: a world transform in local coordinates.
bool localOf(const GdtFrame* f, const double* m, double out[16]) {
  double inv[16], mp[16];
  if (xformInvert(4, f->placement, inv, 0) != 0) return false;
  xformMult(4, f->placement, m, mp);
  xformMult(4, mp, inv, out);
  return true;
}

int envelope(GdtFrame* f, double* box) {
  double local[6];
  // A frame without members answers a box of six zeros, not an error.
  if (!gdtLocalBox(f, local)) {
    std::fill_n(box, 6, 0.0);
    return 0;
  }
  vectXformBox(local, f->placement, box);
  return 0;
}

int nearest(GdtFrame* f, ObjNearest2dBlock* q) {
  // With no hit the caller gets 10000 and -1. The point is tested against members in local
  // coordinates, hence the placement pushed around the loop.
  double best = kFarAway, second = -1;
  ctmPush();
  ctmConcatT(f->placement);
  grpForEach(f->members, [&](GObj* m) {
    // Both start at -1, so a member that reports success without setting a distance is not taken.
    double d = -1, t = -1;
    // The strict comparison keeps the earlier member when two are equally near.
    if (objNearest2d(m, q->point, q->a, q->b, &d, &t, q->e) == 0 && d >= 0 && d < best) {
      best = d;
      second = t;
    }
    return 0;
  });
  ctmPop();
  if (q->out1) *q->out1 = best;
  if (q->out2) *q->out2 = second;
  return 0;
}

int boxTest(GdtFrame* f, intptr_t a, intptr_t b, intptr_t c) {
  ctmPush();
  ctmConcatT(f->placement);
  // The first member outside the box answers 1, which ends the walk; the frame is inside only if
  // no member does that.
  const int failed = grpForEach(f->members, [&](GObj* m) { return memberInBox(m, a, b, c) ? 0 : 1; });
  ctmPop();
  // A frame without members is never inside, although nothing failed.
  return f->members && !failed ? 1 : 0;
}

int draw(GdtFrame* f, intptr_t a, intptr_t b, intptr_t c) {
  ctmPush();
  ctmConcatT(f->placement);
  // The parent draws under the same pushed matrix as the members; the push and the pop must stay
  // paired around both calls.
  parent(objmDraw, f, a, b, c);
  gdtDrawMembers(f);
  ctmPop();
  return 0;
}

int xform(GdtFrame* f, const double* m, GObj** slot) {
  double local[16];
  // A world transform goes into L, with P left as it was. If P cannot be inverted the frame stays
  // in place, yet the slot is still filled and the change reported.
  if (localOf(f, m, local)) gdtMoveLocal(f, local);
  if (slot) *slot = &f->g;
  objChanged(&f->g, 0);
  return 0;
}

// Message objmNew: fills the record in *slot, or allocates one and gives it its class if the slot
// is empty.
int newFrame(void* rec, intptr_t a, intptr_t b, intptr_t c) {
  auto** slot = reinterpret_cast<GdtFrame**>(a);
  if (!*slot) {
    uAllocT(slot, nullptr, 1);
    (*slot)->g.head.cls = gdtClass();
  }
  GdtFrame* f = *slot;
  xformIdentN(4, f->placement);
  xformIdentN(4, f->localXform);
  // gdtNew comes without a record, so the parent is handed the address of a class number in its
  // place.
  uint16_t cls = gdtClass();
  const int rc = parent(objmNew, rec ? rec : &cls, a, b, c);
  if (objSeams.layerLookup) {
    const int32_t id = objSeams.layerLookup("dimension", 0);
    // The layer is set only if the lookup gives an id of 0 or more and the query for it answers 0;
    // otherwise this code leaves the layer alone.
    if (id >= 0 && objSeams.layerNoQuery(id, 1) == 0) objSeams.layerNameSet(&f->g, "dimension", 9);
  }
  f->g.style = 0;
  feProcRun(feproc::kGdtUpdateNameArray);
  return rc;
}

int freeFrame(GdtFrame* f, intptr_t a, intptr_t b, intptr_t c) {
  objFreeAttrs(&f->g);
  // Cells and members hang on the record, so they go before the parent's free; f must not be used
  // after that.
  gdtFreeRows(f);
  return parent(objmFree, f, a, b, c);
}

int attrGet(GdtFrame* f, int32_t msg, const FeObj* key, FeObj* out, intptr_t c) {
  AChklValue v;
  const int id = uiAIdl(gdtChkl, key, &v);
  // Only the height is answered here. For other keys both messages reach the parent as
  // objmAttrGet.
  if (id != kHeight) return parent(msg == objmGetStyleChar ? objmAttrGet : msg, f, arg(key), arg(out), c);
  v.real = f->height;
  uiASetl(gdtChkl, id, out, &v);
  return 0;
}

// Moves the frame along one axis so that its reported origin becomes value. For y that is the top
// edge, 1.5 heights above the mapped O: with O at y 4, height 2 and value 10, the shift is 10 - (4
// + 3) = 3.
void moveTo(GdtFrame* f, int axis, double value) {
  double c[3];
  currentOrigin(f, c);
  if (axis == 1) c[1] += 1.5 * f->height;
  double t[16];
  xformIdentN(4, t);
  t[4 * axis + 3] = value - c[axis];
  // Undo must see the frame before the move, so this comes first.
  if (objSeams.undoRemember) objSeams.undoRemember(&f->g);
  gdtMoveLocal(f, t);
  objChanged(&f->g, 1);
}

int attrPut(GdtFrame* f, const FeObj* key, const FeObj* value, intptr_t c) {
  AChklValue v;
  const int probe = uiAIdl(gdtChkl, key, &v);
  // The key is not in the table, so it is no attribute of the frame's own.
  if (probe == 0) {
    // Every member, then the frame itself, through the parent class.
    grpForEach(f->members, [&](GObj* m) {
      objMeth(supGdtCls, objmAttrPut, m, arg(key), arg(value), c);
      return 0;
    });
    return parent(objmAttrPut, f, arg(key), arg(value), c);
  }
  // The two line keys are accepted without effect: the answer is success and the value is not even
  // checked.
  if (probe == kLineFont || probe == kLineWidth) return 0;
  // uiAChkl checks the value as well as the key; any answer but the same id means the value was
  // refused, and v.error says why.
  if (uiAChkl(gdtChkl, key, value, &v) != probe) return v.error;
  switch (probe) {
    // The given height is in view units: 10 at a view scale of 2 builds a frame of height 5. The
    // rebuild replaces f, which may be gone afterwards, so nothing here touches it again.
    case kHeight: gdtRebuild(f, v.real / gdtViewScale(&f->g)); return 0;
    case kOriginX: moveTo(f, 0, v.real); return 0;
    case kOriginY: moveTo(f, 1, v.real); return 0;
    case kOriginZ: moveTo(f, 2, v.real); return 0;
    default: return 0;
  }
}

int copy(GdtFrame* f, GObj** slot) {
  // An empty slot gets a new frame first, so that the parent's copy and gdtCopyBody have a record
  // to write to.
  if (!*slot) {
    GdtFrame* made = nullptr;
    gdtNew(&made);
    *slot = &made->g;
  }
  parent(objmCopy, f, arg(slot));
  // The slot may already hold an object of another class; the frame's fields are copied only into
  // a real frame.
  if (GdtFrame* dst = frameOf(*slot)) gdtCopyBody(f, dst);
  return 0;
}

int io(GdtFrame* f, IOStream* s, void** slot) {
  const int32_t n = parent(objmIO, f, arg(s), arg(slot));
  // The parent's part comes first in the record; an error or an empty answer there ends the work
  // before the frame part.
  if (n <= 0) return n;
  const int32_t m = gdtFrameIO(f, s);
  if (m < 0) return m;
  if (ioReading(s))
    grpForEach(f->members, [f](GObj* o) {
      // The layout gives lines and arcs style 0, so after reading they take the style that the
      // parent's part brought in. Texts are left out.
      if (!txOf(o)) o->style = f->g.style;
      return 0;
    });
  return n + m;
}

int info(GdtFrame* f) {
  objInfoFields(&f->g, static_cast<uint32_t>(-49));
  // A locked frame still shows its values, but they cannot be edited.
  const int32_t edit = (f->g.flags & kGobjLocked) ? 0 : 1;
  double c[3];
  currentOrigin(f, c);
  // The height is shown times the view scale, the counterpart of the division in attrPut. The
  // origin goes out unscaled, with y raised to the top edge.
  if (objSeams.infoAddTextSize) objSeams.infoAddTextSize("height", f->height * gdtViewScale(&f->g), edit);
  if (objSeams.infoAddLength) {
    objSeams.infoAddLength("origin.x", c[0], edit);
    objSeams.infoAddLength("origin.y", c[1] + 1.5 * f->height, edit);
    objSeams.infoAddLength("origin.z", c[2], edit);
  }
  return 0;
}

// ---- Settings built-ins ----------------------------------------------------------

bool badRow(int32_t row) { return row < 0 || row > 1; }
// Four modifier cells in each of the two rows, numbered 0 to 3.
bool badCell(int32_t cell) { return cell < 0 || cell > 3; }
bool badSlot(int32_t slot) { return slot < 0 || slot >= kGdtSlots; }

void textOut(FeTextOut* out, const char* s) {
  out->length = static_cast<int32_t>(std::strlen(s));
  out->text = nullptr;
  strMake(s, out->length, &out->text);
}

int aSetGdtType(int32_t) { return uNoOp(); }

int aGdtClear() {
  gdtSettingsClear(gdtSettings());
  return 0;
}


// Drops the reference editFirst took and empties the slot, so calling it again does nothing.
void releaseEdited(GObj*& slot) {
  if (slot) objDeRef(&slot);
  slot = nullptr;
}

// Builds a frame from the shared settings and hands it out in a group. While a frame is being
// edited, the x, y, z, h and plane asked for give way to those of that frame.
int aGdtStand(double x, double y, double z, double h, int32_t color, void** out) {
  GdtSettings& s = gdtSettings();
  double toWorld[16];
  vwPlaneXforms(nullptr, toWorld);
  if (GdtFrame* old = frameOf(s.editedFrame)) {
    // The edit ends where the frame was: its corner, height and plane.
    double c[3];
    currentOrigin(old, c);
    x = c[0];
    y = c[1] + 1.5 * old->height;
    z = c[2];
    h = old->height;
    std::copy_n(old->placement, 16, toWorld);
    // Only a stored frame is deleted. Its values were copied above, because the release below may
    // free it.
    if (old->g.flags & kGobjInSieve) objDelete(&old->g, 1);
  }
  releaseEdited(s.editedFrame);
  GdtFrame* f = gdtBuild(s, x, y, z, h, color);
  // gdtBuild works in local coordinates; this matrix puts the frame into its plane. *out is null
  // when the settings produce no row.
  if (f) std::copy_n(toWorld, 16, f->placement);
  *out = f ? grpObj(&f->g) : nullptr;
  // The settings are used up by each call, so the next frame starts from empty ones.
  gdtSettingsClear(s);
  return 0;
}

// The first frame or label of the group; it becomes the edited frame or
// label, and the settings are loaded from the frame (a label's own).
GdtFrame* editFirst(void* group, GdtLabel** label) {
  *label = nullptr;
  if (!group) return nullptr;
  GObj* found = nullptr;
  grpForEach(static_cast<const Group*>(group), [&](GObj* m) {
    // Returning 0 goes on to the next member, and 1 ends the walk at the first frame or label.
    if (!gdtIsFrame(m) && !labelFrame(m)) return 0;
    found = m;
    return 1;
  });
  if (!found) return nullptr;
  GdtSettings& s = gdtSettings();
  // The new reference is taken before the old one is dropped: found may be the very object already
  // in the slot, and releasing first could free it.
  objRef(found);
  *label = labelOf(found);
  GObj*& slot = *label ? s.editedLabel : s.editedFrame;
  releaseEdited(slot);
  slot = found;
  auto* f = reinterpret_cast<GdtFrame*>(*label ? labelFrame(found) : found);
  // Overwrites the shared settings with what the frame shows, so a later aGDTStand builds the
  // edited content.
  gdtParse(f, s);
  return f;
}

int aGdtEdit(void* group, double* x, double* y, double* h, int32_t* kind) {
  GdtLabel* label = nullptr;
  GdtFrame* f = editFirst(group, &label);
  // Without a frame the outputs keep what the caller had put in them.
  if (!f || f->rowCount == 0) return 0;
  *x = f->rows[0].start[0];
  *y = f->rows[0].start[1] + 1.5 * f->height;
  *h = f->height;
  *kind = label ? 2 : 1;
  return 0;
}

int aGdtParse(void* group, int32_t* kind, double* x, double* y, double* z) {
  GdtLabel* label = nullptr;
  GdtFrame* f = editFirst(group, &label);
  // For a label only the kind is set, 2 or 3; x, y and z are not written, and the points go to the
  // label tracking instead.
  if (label) {
    *kind = label->kind == 0 ? 2 : 3;
    labelTrackPoints(label);
    return 0;
  }
  if (!f || f->rowCount == 0) return 0;
  *kind = 1;
  *x = f->rows[0].start[0];
  *y = f->rows[0].start[1] + 1.5 * f->height;
  *z = f->rows[0].start[2];
  return 0;
}

}  // namespace

int aSetGDT_S(int32_t row, int32_t n) {
  if (badRow(row)) return kErrRange;
  // The number is stored with the high bit set: 10 becomes 138. 1 means no symbol and is stored as
  // 0, which gdtBuild tests for.
  gdtSettings().symbol[row] = n == 1 ? 0 : static_cast<uint8_t>(n | 0x80);
  return 0;
}

int aSetGDT_D(int32_t row, int32_t type) {
  if (badRow(row)) return kErrRange;
  // 1 turns the diameter sign off and 2 turns it on; another number changes nothing and still
  // answers 0.
  if (type == 1) gdtSettings().diameter[row] = 0;
  else if (type == 2) gdtSettings().diameter[row] = kGdtDiameter;
  return 0;
}

int aSetGDT_M(int32_t row, int32_t cell, int32_t type) {
  if (badRow(row) || badCell(cell)) return kErrRange;
  static constexpr uint8_t kCodes[] = {0, kGdtMmc, kGdtLmc, kGdtRfs};
  // Both rows share one array of eight: row 1, cell 2 is entry 6. Types 1 to 4 pick from kCodes, 1
  // meaning none; another type leaves the entry as it was.
  if (type >= 1 && type <= 4) gdtSettings().modifier[4 * row + cell] = kCodes[type - 1];
  return 0;
}

int aGDTStr(int32_t slot, FeText text) {
  if (badSlot(slot)) return kErrRange;
  gdtSettingsSetText(gdtSettings(), slot, text.text, text.length);
  return 0;
}

int aGetGDTStr(int32_t slot, FeTextOut* out) {
  if (badSlot(slot)) return kErrRange;
  // An unset slot reads as an empty text.
  const char* t = gdtSettings().texts[slot];
  textOut(out, t ? t : "");
  return 0;
}

int aGetGDT_S(int32_t row, int32_t* n) {
  if (badRow(row)) return kErrRange;
  const uint8_t code = gdtSettings().symbol[row];
  *n = code ? code - 128 : 1;
  return 0;
}

int aGetGDT_D(int32_t row, int32_t* type) {
  if (badRow(row)) return kErrRange;
  *type = gdtSettings().diameter[row] ? 2 : 1;
  return 0;
}

int aGetGDT_M(int32_t row, int32_t cell, FeTextOut* out) {
  if (badRow(row) || badCell(cell)) return kErrRange;
  const uint8_t m = gdtSettings().modifier[4 * row + cell];
  textOut(out, m == kGdtMmc ? "M" : m == kGdtLmc ? "L" : m == kGdtRfs ? "S" : "");
  return 0;
}

// The scale is asked of the current view, so the object's own view is made current for the
// question and the former one put back. Without a view scale function the answer is 1.
double gdtViewScale(GObj* obj) {
  View* view = vwObjView(obj);
  View* was = nullptr;
  if (view) vwSwapCurView(view, &was);
  const double s = viewSeams.viewScale ? viewSeams.viewScale(1) : 1;
  if (view) vwSwapCurView(was, &view);
  return s != 0 ? s : 1;
}

uint16_t supGdtClass() { return supGdtCls; }

// Compares the exact class, and false is the answer until gdtInit has set one.
bool gdtIsFrame(const GObj* obj) { return obj && gdtClass() && obj->head.cls == gdtClass(); }

int gdtNew(GdtFrame** slot) { return newFrame(nullptr, arg(slot), 0, 0); }

void gdtDrawMembers(GdtFrame* f) {
  // Raises the colour lock for the whole loop; the call with -1 must balance it.
  objColorLock(1);
  grpForEach(f->members, [](GObj* m) {
    if (txOf(m)) {
      txDrawOneLinePlaced(m);
    } else {
      objDraw(m);
    }
    return 0;
  });
  objColorLock(-1);
}

bool gdtLocalBox(const GdtFrame* f, double box[6]) {
  bool any = false;
  grpForEach(f->members, [&](GObj* m) {
    double b[6];
    if (!memberBox(m, b)) return 0;
    // The first box is copied whole, since box holds nothing usable before that; later ones widen
    // it by both their corners.
    if (!any) {
      std::copy_n(b, 6, box);
      any = true;
    } else {
      vectExpand3(b, box, box + 3);
      vectExpand3(b + 3, box, box + 3);
    }
    return 0;
  });
  return any;
}

// L, members and rows must move in one go: O stays put, and currentOrigin finds the present corner
// only through L.
void gdtMoveLocal(GdtFrame* f, const double* m) {
  double l[16];
  xformMult(4, f->localXform, m, l);
  std::copy_n(l, 16, f->localXform);
  xformMembers(f, m);
  xformRows(f, m);
}

int gdtEnumMembers(GdtFrame* f, ObjEnumFn fn, void* data) {
  int rc = 0;
  grpForEach(f->members, [&](GObj* m) {
    // The results are gathered here, while 0 goes back to the walk so that a non-zero answer does
    // not stop it.
    rc |= fn(m, data);
    return 0;
  });
  return rc;
}

bool gdtPlacement(GObj* obj, double m[16]) {
  GdtFrame* f = frameOf(obj);
  if (!f) return false;
  std::copy_n(f->placement, 16, m);
  return true;
}

// The members are laid out again from the rows and moved by L: the same
// objects as the source's, whatever their classes can copy.
void gdtCopyBody(const GdtFrame* src, GdtFrame* dst) {
  // src and dst must be different frames, as the target's rows are gone before the source's are
  // read.
  gdtFreeRows(dst);
  std::vector<GdtStoredRow> rows;
  for (int32_t i = 0; i < src->rowCount && i < kGdtRows; ++i)
    rows.push_back({src->rows[i].kind, gdtRowString(src->rows[i])});
  // Height and O have to be in place before the layout, which computes each position from them.
  dst->height = src->height;
  vectCopy3(src->origin, dst->origin);
  std::copy_n(src->placement, 16, dst->placement);
  std::copy_n(src->localXform, 16, dst->localXform);
  gdtLayoutRows(dst, rows);
  // The layout starts from O without L, so L is applied once to the fresh members and rows.
  xformMembers(dst, dst->localXform);
  xformRows(dst, dst->localXform);
  for (int32_t i = 0; i < dst->rowCount; ++i) {
    // Replaces the computed positions by the source's own.
    vectCopy3(src->rows[i].start, dst->rows[i].start);
    vectCopy3(src->rows[i].cursor, dst->rows[i].cursor);
  }
}

// Keeps the top left corner. With row 0 at y 7 and old height 2 the top is 10; at height 4
// gdtBuild puts the new row at 10 - 6 = 4.
GdtFrame* gdtRebuild(GdtFrame* f, double h) {
  // Empty settings of its own, because gdtParse writes only what it finds in the rows.
  GdtSettings own{};
  gdtParse(f, own);
  const uint8_t color = f->g.color;
  double placement[16];
  std::copy_n(f->placement, 16, placement);
  // Row 0 already has L applied, so the new frame can begin with an identity L.
  const double* start = f->rows[0].start;
  const double x = start[0], y = start[1] + 1.5 * f->height, z = start[2];
  // Holds the record through objDelete, until the reference is given back below.
  objRef(&f->g);
  if (f->g.flags & kGobjInSieve) objDelete(&f->g, 1);
  GdtFrame* made = gdtBuild(own, x, y, z, h, color);
  GObj* old = &f->g;
  objDeRef(&old);
  gdtSettingsClear(own);
  if (!made) return nullptr;
  std::copy_n(placement, 16, made->placement);
  objStore(&made->g);
  objSelect(&made->g, 1);
  return made;
}

int32_t gdtFrameIO(GdtFrame* f, IOStream* s) {
  const bool reading = ioReading(s);
  // A stream before version 3 uses the class's version 1. Version 2 adds P to the record and
  // version 3 adds L.
  const uint16_t version = ioClassVersion(s, gdtClass(), s->version < 3 ? 1 : kGdtClassVersion);
  auto bad = [s] {
    ioAbort(s, errBadData, "SFile has been corrupted. Cannot read.", nullptr);
    return errBadData;
  };
  // Everything is read into locals first; the frame is changed only once the whole record has
  // passed its checks.
  int32_t rowCount = f->rowCount;
  double height = f->height, origin[3], placement[16], local[16];
  vectCopy3(f->origin, origin);
  std::copy_n(f->placement, 16, placement);
  std::copy_n(f->localXform, 16, local);
  // Older records lack one or both matrices, and identity stands in for them.
  if (reading) {
    xformIdentN(4, placement);
    xformIdentN(4, local);
  }
  int32_t total = 0;
  // Adds up the bytes and reports failure; when reading, reaching the end of the stream counts as
  // failure too.
  auto step = [&](int32_t n) {
    if (n < 0) return false;
    total += n;
    return !(reading && ioAtEnd(s));
  };
  if (!step(ioFormat(s, "id3d", &rowCount, &height, origin))) return reading ? bad() : -1;
  if (reading && (rowCount < 0 || rowCount > kGdtRows)) return bad();
  if (version >= 2 && !step(ioFormat(s, "16d", placement))) return reading ? bad() : -1;
  if (version >= 3 && !step(ioFormat(s, "16d", local))) return reading ? bad() : -1;
  if (!reading) {
    for (int32_t i = 0; i < std::min(rowCount, kGdtRows); ++i) {
      // A row is stored as its kind, its length and its bytes; positions are not stored, since
      // reading lays the rows out again.
      std::string bytes = gdtRowString(f->rows[i]);
      int32_t kind = f->rows[i].kind;
      int32_t n = static_cast<int32_t>(bytes.size());
      if (!step(ioFormat(s, "ii", &kind, &n))) return -1;
      if (n > 0 && !step(ioFormat(s, "*b", n, reinterpret_cast<uint8_t*>(bytes.data())))) return -1;
    }
    return total;
  }
  // The row count was checked above, so a damaged record cannot ask for a huge list.
  std::vector<GdtStoredRow> rows(static_cast<size_t>(rowCount));
  for (GdtStoredRow& r : rows) {
    int32_t kind = 0, n = 0;
    if (!step(ioFormat(s, "ii", &kind, &n))) return bad();
    // A kind above 255 is taken from the next higher byte: 512 becomes 2. The range check follows,
    // so it sees the shifted value.
    if (kind > 255) kind >>= 8;
    if (kind < 0 || kind > kGdtRowDatum || n < 0 || n > kGdtRowMax) return bad();
    r.kind = static_cast<uint8_t>(kind);
    r.bytes.assign(static_cast<size_t>(n), '\0');
    if (n > 0 && !step(ioFormat(s, "*b", n, reinterpret_cast<uint8_t*>(r.bytes.data())))) return bad();
  }
  gdtFreeRows(f);
  f->height = height;
  vectCopy3(origin, f->origin);
  std::copy_n(placement, 16, f->placement);
  std::copy_n(local, 16, f->localXform);
  gdtLayoutRows(f, rows);
  // Before version 3 L is the identity, and applying it would change nothing.
  if (version >= 3) {
    xformMembers(f, f->localXform);
    xformRows(f, f->localXform);
  }
  return total;
}

int32_t gdtMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* f = static_cast<GdtFrame*>(rec);
  switch (msg) {
    case objmFree: return freeFrame(f, a, b, c);
    case objmAttrGet:
    case objmGetStyleChar: return attrGet(f, msg, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b), c);
    case objmAttrPut:
    case objmPutStyleChar: return attrPut(f, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), c);
    case objmNew: return newFrame(rec, a, b, c);
    case objmDraw: return draw(f, a, b, c);
    case objmEnvelope: return envelope(f, reinterpret_cast<double*>(a));
    case objmIO: return io(f, reinterpret_cast<IOStream*>(a), reinterpret_cast<void**>(b));
    case objmCopy: return copy(f, reinterpret_cast<GObj**>(a));
    case objmNearest2d: return nearest(f, reinterpret_cast<ObjNearest2dBlock*>(a));
    case objmXform: return xform(f, reinterpret_cast<const double*>(a), reinterpret_cast<GObj**>(b));
    case objmEnumMembers: return gdtEnumMembers(f, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b));
    case objmBoxTest: return boxTest(f, a, b, c);
    // The frame offers no flattened form: the caller's group is set to null and the answer is -1.
    case objmFlatten:
      if (a) *reinterpret_cast<Group**>(a) = nullptr;
      return -1;
    case objmInfo: return info(f);
    case objmViewBound: return 1;
    // Whatever the frame does not handle goes to the parent with its arguments unchanged.
    default: return parent(msg, rec, a, b, c);
  }
}

void gdtInit() {
  // Freeing the old table first lets gdtInit run again without leaving one behind.
  uiAChklFree(&gdtChkl);
  uiDefAChkl(&gdtChkl, kGdtChklRows);
  // supGDT comes first because "gdt" is defined under it and parent() sends to it; labelInit needs
  // it as well.
  supGdtCls = objClassDefD("supGDT", containClass(), containMethod);
  gdtSetClass(objClassDefD("gdt", supGdtCls, gdtMethod));
  feInstallOpDS<aSetGDT_S>("aSetGDT_S", "!II");
  feInstallOpDS<aSetGDT_D>("aSetGDT_D", "!II");
  feInstallOpDS<aSetGDT_M>("aSetGDT_M", "!III");
  feInstallOpDS<aSetGdtType>("aSetGDT_type", "!I");
  feInstallOpDS<aGdtClear>("aGDTClear", "!");
  feInstallOpDS<aGDTStr>("aGDTStr", "!IS");
  feInstallOpDS<aGetGDTStr>("aGetGDTStr", "!I#S");
  feInstallOpDS<aGetGDT_S>("aGetGDT_S", "!I#I");
  feInstallOpDS<aGetGDT_D>("aGetGDT_D", "!I#I");
  feInstallOpDS<aGetGDT_M>("aGetGDT_M", "!II#S");
  feInstallOpDS<aGdtStand>("aGDTStand", "!RRRRI#Q");
  feInstallOpDS<aGdtEdit>("aGDTEdit", "!Q#RRRI");
  feInstallOpDS<aGdtParse>("aGDTParse", "!Q#IRRR");
  feInstallOpDS<aGDTLabel>("aGDTLabel", "OIIIR#Q");
  feInstallOpDS<aGDTTrack>("aGDTTrack", "!A{II}B#B");
  feInstallOpDS<aGDTTest>("aGDTTest", "!A{II}#B");
  feInstallOpDS<aGDTDrag>("aGDTDrag", "!A{II}");
  selPolySeams.gdtPlacement = gdtPlacement;
  labelInit(supGdtCls);
}

void gdtClose() {
  GdtSettings& s = gdtSettings();
  // Clearing the settings does not let go of the edited objects, so both are released separately.
  gdtSettingsClear(s);
  releaseEdited(s.editedFrame);
  releaseEdited(s.editedLabel);
  uiAChklFree(&gdtChkl);
  gdtForgetTemplate();
  labelClose();
}
