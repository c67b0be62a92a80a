/*
 * Defines the "win" class of flat four-cornered frames and its two subclasses, "meta" and
 * "bitmap", which add a metafile or bitmap handle. Messages enter at metaMethod or bitmapMethod,
 * fall to winMethod for what the frame handles itself, and from there to "gobject". Code that
 * changes corners must bring the plane, d and up direction along, since sizes and plane transforms
 * are computed from them. winClassInit registers the classes and must run before pictures are
 * made; liveMetas tracks metafile pictures so that metaIO can choose a stream revision.
 */
#include "exchange/picture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/log.h"
#include "classes/classesc.h"
#include "classes/ptmark.h"
#include "exchange/clip.h"
#include "exchange/clipop.h"
#include "exchange/dib.h"
#include "exchange/pictfile.h"
#include "exchange/pictfileop.h"
#include "fe/script.h"
#include "gx/gx.h"
#include "model/achkl.h"
#include "model/ctm.h"
#include "model/damage.h"
#include "model/stream.h"
#include "model/vect.h"
#include "tools/polysel.h"
#include "tools/sel.h"
#include "view/vwdraw.h"
#include "view/vwdrawc.h"
#include "view/vwview.h"
#include "view/wplane.h"

// A frame's corners are the truth; its plane and up direction follow them
// (or, for stored records, are read with them). Drawing works on the four
// corners mapped to the screen: only a frame that stays axis-parallel there
// can show its picture undistorted, so any other is drawn gray.

namespace {

// The class numbers are 0 until winClassInit fills them in; pictureOf relies on that to refuse
// objects before then.
uint16_t gobjectCls = 0;
uint16_t winCls = 0;
uint16_t metaCls = 0;
uint16_t bitmapCls = 0;
AChklEntry* winChkl = nullptr;

// The three origin coordinates must stay consecutive: attrGet and attrPut subtract kOriginX to get
// the index of the coordinate.
enum WinAttr : int16_t { kOrigin = 1, kOriginX, kOriginY, kOriginZ, kWidth, kHeight };
constexpr AChklDef kWinChkl[] = {{kOrigin, "origin", "3D"}, {kOriginX, "origin.x", "R"}, {kOriginY, "origin.y", "R"},
                                 {kOriginZ, "origin.z", "R"}, {kWidth, "width", "R"},     {kHeight, "height", "R"},
                                 {0, nullptr, nullptr}};

constexpr int32_t kSelectedMarker = 1;
// Pixels left free on each side between frame and bitmap; bmpImport adds 4 to the image size to
// match.
constexpr int32_t kBitmapInset = 2;
// These two are the values of Win32's BLACKONWHITE and COLORONCOLOR stretch modes.
constexpr int32_t kStretchBlackOnWhite = 1;
constexpr int32_t kStretchColor = 3;

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
int32_t parent(uint16_t cls, int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  // Calls the method of the class named, not of the record's own class, so a subclass can pass a
  // message up without getting it back.
  return objMeth(cls, msg, rec, a, b, c);
}
int32_t winParent(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return parent(gobjectCls, msg, rec, a, b, c);
}

// ---- Geometry --------------------------------------------------------------------------

void updateAxes(PictureFrame* f) { pictureFrameAxes(f->corners, f->normal, &f->d, f->up); }

void planeXforms(const PictureFrame* f, double toPlane[16], double toWorld[16]) {
  // Corner 0 is the plane's origin and up its y axis. Callers that need one direction pass null
  // for the other matrix.
  vwWPXforms(f->normal, f->corners[0], f->up, toPlane, toWorld);
}

// The frame's x (corner 0 to 1) and y (corner 0 to 3) directions, unit
// length; zero for a corner on corner 0.
void frameDirs(const double corners[4][3], double x[3], double y[3]) {
  double t[3];
  vectSub3(corners[1], corners[0], t);
  if (!vectNorm3(t, x)) vectZero3(x);
  vectSub3(corners[3], corners[0], t);
  if (!vectNorm3(t, y)) vectZero3(y);
}

void moveAll(PictureFrame* f, const double delta[3]) {
  for (auto& c : f->corners) vectAdd3(c, delta, c);
  // A shift leaves the normal and up as they are, so d is the one value to renew; it keeps normal
  // . p + d = 0 for the corners.
  f->d = -vectDot3(f->normal, f->corners[0]);
}

// The rectangle spanned by corner 0 and the corner 2 given in plane
// coordinates, back in model space.
void rebuild(PictureFrame* f, double x2, double y2) {
  double toPlane[16], toWorld[16];
  // The matrices are built from the old corner 0 before the loop writes the corners. The result is
  // a true rectangle, even if the frame was skewed before.
  planeXforms(f, toPlane, toWorld);
  const double plane[4][3] = {{0, 0, 0}, {x2, 0, 0}, {x2, y2, 0}, {0, y2, 0}};
  for (int32_t i = 0; i < 4; ++i) vectXform3(plane[i], toWorld, f->corners[i]);
}

void cornerOnScreen(const double world[3], POINT* out) {
  int32_t px[2];
  ctmWorldToPixel(world, px);
  out->x = px[0];
  out->y = px[1];
}
void screenCorners(const PictureFrame* f, POINT out[4]) {
  for (int32_t i = 0; i < 4; ++i) cornerOnScreen(f->corners[i], &out[i]);
}

// ---- Drawing helpers -----------------------------------------------------------------------

void outlinePath(const PictureFrame* f) {
  fMoveTo(f->corners[0]);
  // The index wraps to corner 0 at i = 4, which closes the outline.
  for (int32_t i = 1; i <= 4; ++i) fLineTo(f->corners[i % 4]);
}

// Drawn a second time over the same pixels, the outline vanishes. erase and select depend on this,
// so each drawing needs its counterpart with unchanged corners.
void xorOutline(const PictureFrame* f) {
  gxPushState();
  gxMode(kGxXor);
  outlinePath(f);
  gxPopState();
}

void drawSelectedMarkers(const PictureFrame* f, int32_t mode) {
  for (int32_t i = 0; i < 4; ++i)
    if (f->ptSel & (1u << i)) ptDrawMode(f->corners[i], kSelectedMarker, mode);
}

void fillQuad(HDC dc, const POINT q[4], HBRUSH brush) {
  if (!dc) return;
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  // Without the null pen, Polygon would also draw a border in whatever pen is selected. Both old
  // objects go back because the context belongs to the output port.
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  Polygon(dc, q, 4);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
}

HDC outputDc(HWND* window) {
  HDC dc{};
  gxGetWindowDC(window, &dc);
  return dc;
}

bool showsOutline(const PictureFrame* f) {
  return f->g.flags & (kGobjSelected | kGobjCtlPtsShown | kGobjPtsSelected);
}

// ---- The frame's messages ----------------------------------------------------------------

int attrGet(PictureFrame* f, const FeObj* key, FeObj* out, intptr_t c) {
  AChklValue v;
  // An id of 0 means the key is none of the frame's own attributes, and the message goes on to
  // "gobject".
  const int id = uiAIdl(winChkl, key, &v);
  double w = 0, h = 0;
  pictureSize(f, &w, &h);
  switch (id) {
    case kOrigin:
      // Points into the live record rather than at a copy; uiASetl reads the three numbers below.
      v.ptr = f->corners[0];
      v.number = 3;
      break;
    case kOriginX:
    case kOriginY:
    case kOriginZ: v.real = f->corners[0][id - kOriginX]; break;
    case kWidth: v.real = w; break;
    case kHeight: v.real = h; break;
    default: return winParent(objmAttrGet, f, arg(key), arg(out), c);
  }
  uiASetl(winChkl, id, out, &v);
  return 0;
}

int attrPut(PictureFrame* f, const FeObj* key, const FeObj* value, intptr_t c) {
  AChklValue v;
  const int id = uiAIdl(winChkl, key, &v);
  if (id == 0) return winParent(objmAttrPut, f, arg(key), arg(value), c);
  // The second look checks the value against the attribute's type; any other id back means
  // failure, with the reason in v.error.
  if (uiAChkl(winChkl, key, value, &v) != id) return v.error;
  // Written as a negated test so that a value that is not a number fails as well. Zero is allowed.
  if ((id == kWidth || id == kHeight) && !(v.real >= 0 && std::isfinite(v.real))) return FE_RANGECHECK;
  // Must come before the corners change, or undo would remember the new state.
  if (f->g.flags & kGobjInSieve) objSeams.undoRemember(&f->g);
  double to[3];
  vectCopy3(f->corners[0], to);
  switch (id) {
    case kOrigin: vectCopy3(static_cast<const double*>(v.ptr), to); break;
    case kOriginX:
    case kOriginY:
    case kOriginZ: to[id - kOriginX] = v.real; break;
    case kWidth:
    case kHeight: {
      double toPlane[16], p2[3];
      planeXforms(f, toPlane, nullptr);
      vectXform3(f->corners[2], toPlane, p2);
      if (id == kWidth) p2[0] = v.real;
      else p2[1] = -v.real;
      rebuild(f, p2[0], p2[1]);
      break;
    }
    default: break;
  }
  // Width and height have already rebuilt the corners; the origin attributes shift the whole
  // frame.
  if (id != kWidth && id != kHeight) {
    double delta[3];
    moveAll(f, vectSub3(to, f->corners[0], delta));
  }
  if (f->g.flags & kGobjInSieve) objChanged(&f->g, 0);
  return 0;
}

int erase(PictureFrame* f) {
  // The outline and markers are taken off by xor before the fill, while the pixels they were drawn
  // over are still there.
  if (f->g.flags & kGobjSelected) {
    xorOutline(f);
    if (f->g.flags & kGobjCtlPtsShown) drawSelectedMarkers(f, kGxXor);
  }
  POINT q[4];
  screenCorners(f, q);
  fillQuad(outputDc(nullptr), q, gxStockBrush(4));
  return 0;
}

int envelope(const PictureFrame* f, double box[6]) {
  // Both ends start at corner 0, so a frame collapsed to a point still gives a valid box.
  vectCopy3(f->corners[0], box);
  vectCopy3(f->corners[0], box + 3);
  for (int32_t i = 1; i < 4; ++i) vectExpand3(f->corners[i], box, box + 3);
  return 0;
}

int nearest2d(const PictureFrame* f, ObjNearest2dBlock* b) {
  double s[4][3];
  for (int32_t i = 0; i < 4; ++i) vwWorldToScreen(f->corners[i], s[i]);
  double best = INFINITY, bestT = 0;
  for (int32_t i = 0; i < 4; ++i) {
    double t = 0, dist = 0;
    const double* p = s[i];
    const double* q = s[(i + 1) % 4];
    const double dx = q[0] - p[0], dy = q[1] - p[1];
    const double len = dx * dx + dy * dy;
    // The fraction along the edge nearest to the point, held between its ends. An edge seen end-on
    // has length 0 and uses its first corner instead of dividing by zero.
    t = len > 0 ? std::clamp(((b->point[0] - p[0]) * dx + (b->point[1] - p[1]) * dy) / len, 0.0, 1.0) : 0;
    const double ex = p[0] + t * dx - b->point[0], ey = p[1] + t * dy - b->point[1];
    dist = ex * ex + ey * ey;
    if (dist < best) {
      best = dist;
      // Edge number plus fraction: 2.25 is a quarter of the way from corner 2 to corner 3.
      // Distances here are squared pixels, and on a tie the earlier edge stays.
      bestT = i + t;
    }
  }
  double v[4][2];
  for (int32_t i = 0; i < 4; ++i) {
    v[i][0] = s[i][0];
    v[i][1] = s[i][1];
  }
  const double p[2] = {b->point[0], b->point[1]};
  // A point inside counts as distance 0, though bestT still names the nearest place on the
  // outline.
  if (pointInPolygon(4, &v[0][0], p) == kPolyInside) best = 0;
  if (b->out1) *b->out1 = best;
  if (b->out2) *b->out2 = bestT;
  return 0;
}

// Before a change of the corners while editing: the outline goes (xor), in
// the drawing mode of the edit; after it, back.
void editOutline(PictureFrame* f, intptr_t mode) {
  // A negative mode asks for no feedback, 0 erases and a positive one draws by xor. Frames not
  // being edited draw nothing here.
  if (!f->edit || mode < 0) return;
  gxPushState();
  gxMode(mode > 0 ? kGxXor : kGxErase);
  outlinePath(f);
  gxPopState();
}

int xform(PictureFrame* f, const double* m, GObj** slot, intptr_t mode) {
  // The outline must be drawn with the old corners first and with the new ones after the change;
  // the axes are renewed in between.
  editOutline(f, mode);
  for (auto& c : f->corners) vectXform3(c, m, c);
  updateAxes(f);
  editOutline(f, mode);
  // The frame is changed in place, so the result slot names the same object.
  if (slot) *slot = &f->g;
  return 0;
}

int enumCorners(PictureFrame* f, ObjEnumFn fn, void* data, intptr_t index, bool onlySelected) {
  for (int32_t i = 0; i < 4; ++i) {
    if (onlySelected && !(f->ptSel & (1u << i))) continue;
    double p[3];
    // The callback gets a copy, so it cannot alter the frame.
    vectCopy3(f->corners[i], p);
    if (fn) fn(p, data);
    // Counts on from the caller's index: starting at 10 with two selected corners returns 12. A
    // null callback just counts.
    ++index;
  }
  return static_cast<int>(index);
}

int select(PictureFrame* f, intptr_t a, intptr_t b, intptr_t c) {
  // The outline goes before the parent changes the selected flag and comes back afterwards if the
  // flag is set by then.
  if (f->g.flags & kGobjSelected) xorOutline(f);
  winParent(objmSelect, f, a, b, c);
  winParent(objmDraw, f);
  if (f->g.flags & kGobjSelected) xorOutline(f);
  return 0;
}

int ptSelect(PictureFrame* f, intptr_t mode, intptr_t index) {
  if (index < 0 || index > 3) return 0;
  const uint32_t bit = 1u << index;
  const bool selected = f->ptSel & bit;
  // Mode 1 selects, 0 deselects and other values toggle.
  const bool select = mode == 1 ? true : mode == 0 ? false : !selected;
  // The marker is redrawn just when the corner's state changes, not on a repeated request.
  if (select != selected) {
    f->ptSel = select ? f->ptSel | bit : f->ptSel & ~bit;
    ptDrawMode(f->corners[index], kSelectedMarker, select ? kGxCopy : kGxErase);
  }
  // The object flag follows the mask: set as long as at least one corner is selected.
  if (f->ptSel) f->g.flags |= kGobjPtsSelected;
  else f->g.flags &= static_cast<uint16_t>(~kGobjPtsSelected);
  return 0;
}

// How much of the drag a corner takes: none, the whole, or its part along the frame's x or y. The
// table below is indexed by ptSel. In row 1, corner 0 is dragged, corner 2 stays, corner 1 takes
// the y part and corner 3 the x part, which keeps a rectangle. In row 3, corners 0 and 1 move
// their edge along y. A diagonal pair or three corners move the whole frame.
enum Move : uint8_t { kStay, kFull, kXPart, kYPart };
// By the selection mask of the corners: how each corner follows the drag.
constexpr Move kCornerMoves[16][4] = {
    {kStay, kStay, kStay, kStay},     {kFull, kYPart, kStay, kXPart},   {kYPart, kFull, kXPart, kStay},
    {kYPart, kYPart, kStay, kStay},   {kStay, kXPart, kFull, kYPart},   {kFull, kFull, kFull, kFull},
    {kStay, kXPart, kXPart, kStay},   {kFull, kFull, kFull, kFull},     {kXPart, kStay, kYPart, kFull},
    {kXPart, kStay, kStay, kXPart},   {kFull, kFull, kFull, kFull},     {kFull, kFull, kFull, kFull},
    {kStay, kStay, kYPart, kYPart},   {kFull, kFull, kFull, kFull},     {kFull, kFull, kFull, kFull},
    {kFull, kFull, kFull, kFull}};

int ptMove(PictureFrame* f, const double* drag, intptr_t mode) {
  if (!drag) return 0;
  double full[3], x[3], y[3], xPart[3], yPart[3];
  // The drag's part across the plane does not move a planar frame.
  vectExtrapolate3(-vectDot3(drag, f->normal), drag, f->normal, full);
  // During an edit the directions saved at its start are used: a frame dragged down to no width
  // would have none left to compute and could not be opened again.
  if (f->edit) {
    vectCopy3(f->edit->xDir, x);
    vectCopy3(f->edit->yDir, y);
  } else {
    frameDirs(f->corners, x, y);
  }
  // The directions have unit length, so the dot product is the length of the drag along them.
  vectScale3(vectDot3(full, x), x, xPart);
  vectScale3(vectDot3(full, y), y, yPart);
  editOutline(f, mode);
  const Move* row = kCornerMoves[f->ptSel & 15];
  for (int32_t i = 0; i < 4; ++i) {
    switch (row[i]) {
      case kFull: vectAdd3(f->corners[i], full, f->corners[i]); break;
      case kXPart: vectAdd3(f->corners[i], xPart, f->corners[i]); break;
      case kYPart: vectAdd3(f->corners[i], yPart, f->corners[i]); break;
      case kStay: break;
    }
  }
  updateAxes(f);
  editOutline(f, mode);
  return 0;
}

int editBegin(PictureFrame* f, intptr_t a) {
  winParent(objmEditBegin, f, a);
  // A block left from an earlier begin is reused and refilled, not allocated twice.
  if (!f->edit) uAllocT(&f->edit, nullptr, 1);
  PictureEdit* e = f->edit;
  planeXforms(f, e->toPlane, e->toWorld);
  // The corners at the start of the edit, kept so that editEnd can tell where the frame was.
  std::copy_n(&f->corners[0][0], 12, &e->corners[0][0]);
  frameDirs(f->corners, e->xDir, e->yDir);
  return 0;
}

int editEnd(PictureFrame* f, intptr_t a) {
  if (f->edit) {
    double before[6], after[6];
    // A working copy given the starting corners, just to compute the old box. Both old and new
    // boxes are marked as damaged, since what the frame covered before has to be redrawn as well.
    PictureFrame old = *f;
    std::copy_n(&f->edit->corners[0][0], 12, &old.corners[0][0]);
    envelope(&old, before);
    envelope(f, after);
    damageAddBox(before, before + 3);
    damageAddBox(after, after + 3);
    uFree(&f->edit);
  }
  objDrawAllViews(&f->g);
  return winParent(objmEditEnd, f, a);
}

int linearize(const PictureFrame* f, const ObjLinearizeBlock* b) {
  // Five calls for four corners: a move to corner 0, then lines back round to it.
  for (int32_t i = 0; i <= 4; ++i) {
    const ObjPtFn fn = i == 0 ? b->moveTo : b->lineTo;
    double p[3];
    vectCopy3(f->corners[i % 4], p);
    if (fn) fn(p, b->data);
  }
  return 0;
}

int info(PictureFrame* f) {
  winParent(objmInfo, f);
  // A locked object shows its values but does not let them be edited.
  const int32_t edit = (f->g.flags & kGobjLocked) ? 0 : 1;
  double w = 0, h = 0;
  pictureSize(f, &w, &h);
  objSeams.infoAddPoint("origin", f->corners[0], edit);
  objSeams.infoAddLength("width", w, edit);
  objSeams.infoAddLength("height", h, edit);
  return 0;
}

// ---- What "meta" and "bitmap" share ----------------------------------------------------------

int newPicture(uint16_t cls, void* rec, intptr_t slotArg) {
  auto** slot = reinterpret_cast<PictureFrame**>(slotArg);
  // Noted before the parent runs, because afterwards the slot is filled either way. A record the
  // caller brought along keeps its axes; one allocated here has them computed.
  const bool made = !*slot;
  if (made) uAllocT(slot, nullptr, 1);
  const int rc = parent(cls, objmNew, rec, slotArg);
  PictureFrame* f = *slot;
  if (f && made) updateAxes(f);
  return rc;
}

void freeEdit(PictureFrame* f) { uFree(&f->edit); }

int copyFrame(uint16_t cls, PictureFrame* f, PictureFrame** slot, int32_t (*method)(void*, int32_t, intptr_t, intptr_t, intptr_t)) {
  // The caller's own method makes the copy, so the subclass does its share of objmNew, such as
  // entering a metafile picture in liveMetas.
  if (!*slot) method(f, objmNew, arg(slot), 0, 0);
  PictureFrame* c = *slot;
  if (!c) return 0;
  parent(cls, objmCopy, f, arg(slot));
  std::copy_n(&f->corners[0][0], 12, &c->corners[0][0]);
  vectCopy3(f->normal, c->normal);
  c->d = f->d;
  vectCopy3(f->up, c->up);
  std::copy_n(f->src, 4, c->src);
  // The metafile or bitmap handle is left out on purpose: both methods duplicate it after this
  // call, because each record deletes its own.
  c->bits = f->bits;
  return 0;
}

// The plane and up direction: "4d3d" (normal and d, then up).
int32_t axesIO(PictureFrame* f, IOStream* s) {
  // Normal and d go through the stream as one group of four, so they pass through a local array,
  // copied back when a read succeeds.
  double plane[4] = {f->normal[0], f->normal[1], f->normal[2], f->d};
  const int32_t n = ioFormat(s, "4d3d", plane, f->up);
  if (n >= 0 && ioReading(s)) {
    vectCopy3(plane, f->normal);
    f->d = plane[3];
  }
  return n;
}

// The corners, then the plane and up direction when the version has them;
// older records compute them.
int32_t frameIO(PictureFrame* f, IOStream* s, bool withAxes) {
  int32_t n = ioFormat(s, "12d", &f->corners[0][0]);
  if (n < 0) return n;
  if (withAxes) {
    const int32_t m = axesIO(f, s);
    if (m < 0) return m;
    n += m;
  } else if (ioReading(s)) {
    updateAxes(f);
  }
  return n;
}

int32_t badCount(IOStream* s) {
  ioAbort(s, errBadData, "SFile has been corrupted. Cannot read.", nullptr);
  return errBadData;
}

// Checked before memory is allocated for a count from the stream: it may be neither negative nor
// larger than the bytes left.
bool countFits(IOStream* s, int64_t count) { return count >= 0 && count <= s->size - s->pos; }

// The bytes in runs of at most kPictureRun.
int32_t bytesIO(IOStream* s, uint8_t* bytes, int64_t count) {
  int32_t n = 0;
  for (int64_t at = 0; at < count; at += kPictureRun) {
    // The last run is shorter; a count of 0 transfers nothing and returns 0.
    const int32_t run = static_cast<int32_t>(std::min<int64_t>(kPictureRun, count - at));
    const int32_t m = ioFormat(s, "*c", run, bytes + at);
    if (m < 0) return m;
    n += m;
  }
  return n;
}

// ---- "meta" ------------------------------------------------------------------------------

bool hasSource(const PictureFrame* f) { return f->src[2] != f->src[0] && f->src[3] != f->src[1]; }

// A stream holds one revision per class, fixed by its first record. The
// rectangle needs revision 3, so a stream is written at 3 whenever any
// metafile picture that could be in it has a rectangle, and at 2 otherwise.
std::vector<const PictureFrame*> liveMetas;

bool anySource() {
  // Looks at the metafile pictures in memory, not just those being written: by the time a later
  // record turns out to have a rectangle, the revision is already fixed.
  return std::any_of(liveMetas.begin(), liveMetas.end(), [](const PictureFrame* f) { return hasSource(f); });
}

int32_t metaIO(PictureFrame* f, IOStream* s, intptr_t b) {
  if (!f) return -1;
  const bool reading = ioReading(s);
  // When reading, the version returned decides which of the fields below are present.
  const uint16_t version =
      ioClassVersion(s, metaCls, !reading && (hasSource(f) || anySource()) ? kMetaRectVersion : kMetaClassVersion);
  int32_t n = parent(winCls, objmIO, f, arg(s), b);
  if (n <= 0) return n;
  std::vector<uint8_t> bytes;
  int32_t count = 0;
  if (!reading && f->meta) {
    // The first call asks for the size, the second fills the buffer. A picture without a metafile
    // is written with count 0.
    count = static_cast<int32_t>(GetMetaFileBitsEx(f->meta, 0, nullptr));
    bytes.resize(static_cast<size_t>(count));
    if (count > 0) GetMetaFileBitsEx(f->meta, static_cast<UINT>(count), bytes.data());
  }
  // The count stands here, ahead of the axes and rectangle, while the bytes it counts come at the
  // end. This order is the stored format.
  int32_t m = ioFormat(s, "12dl", &f->corners[0][0], &count);
  if (m < 0) return m;
  n += m;
  if (version >= 2) {
    if ((m = axesIO(f, s)) < 0) return m;
    n += m;
  } else if (reading) {
    updateAxes(f);
  }
  if (version >= 3) {
    if ((m = ioFormat(s, "iiii", &f->src[0], &f->src[1], &f->src[2], &f->src[3])) < 0) return m;
    n += m;
  }
  if (reading) {
    // Tested this late because the bytes follow directly from here, so the rest of the stream is
    // what the count must fit into.
    if (!countFits(s, count)) return badCount(s);
    bytes.resize(static_cast<size_t>(count));
  }
  if ((m = bytesIO(s, bytes.data(), count)) < 0) return m;
  n += m;
  if (reading) {
    // A record read into again gives up its old metafile first; a count of 0 leaves it with none.
    if (f->meta) DeleteMetaFile(f->meta);
    f->meta = count > 0 ? SetMetaFileBitsEx(static_cast<UINT>(count), bytes.data()) : HMETAFILE{};
  }
  return n;
}

int metaDraw(PictureFrame* f, intptr_t a, intptr_t b, intptr_t c) {
  parent(winCls, objmDraw, f, a, b, c);
  if (showsOutline(f)) xorOutline(f);
  POINT q[4];
  screenCorners(f, q);
  HDC dc = outputDc(nullptr);
  const int16_t mode = ptOpModeGet();
  // Top edge level and left edge upright, to the exact pixel; bitmapDraw allows one pixel of
  // slack.
  const bool straight = q[0].y == q[1].y && q[0].x == q[3].x;
  if ((mode == 0 || mode == 2) && straight) {
    // The extents are signed: a frame seen mirrored gives a negative one, and the metafile plays
    // mirrored.
    const int32_t ox = q[0].x, oy = q[0].y, ex = q[2].x - q[0].x, ey = q[2].y - q[0].y;
    print("[meta.c] ViewportOrg: %d %d\n", ox, oy);
    print("[meta.c] ViewportExt: %d %d\n", ex, ey);
    if (dc && f->meta) {
      // Playing a metafile can change the context's mapping, pens and colours, so its whole state
      // is saved and restored around it.
      const int saved = SaveDC(dc);
      // Extents are ignored in the default mapping mode, so this comes before they are set.
      SetMapMode(dc, MM_ANISOTROPIC);
      // Pictures from metaFilter carry their rectangle here; the others count on the window extent
      // recorded in the metafile itself, as pictRecordGroup writes it.
      if (hasSource(f)) SetWindowExtEx(dc, f->src[2] - f->src[0], f->src[3] - f->src[1], nullptr);
      SetViewportOrgEx(dc, ox, oy, nullptr);
      SetViewportExtEx(dc, ex, ey, nullptr);
      PlayMetaFile(dc, f->meta);
      RestoreDC(dc, saved);
    }
  } else if (!(mode & 1)) {
    fillQuad(dc, q, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  }
  drawSelectedMarkers(f, kGxCopy);
  return 0;
}

// ---- "bitmap" ----------------------------------------------------------------------------

// A bitmap of an old record: the device's raw rows, bytesPerRow apart.
HBITMAP rawBitmap(int16_t width, int16_t height, int16_t bytesPerRow, int16_t planes, int16_t bitsPixel,
                  const std::vector<uint8_t>& bytes) {
  if (width <= 0 || height <= 0 || planes != 1 ||
      (bitsPixel != 1 && bitsPixel != 4 && bitsPixel != 8 && bitsPixel != 16 && bitsPixel != 24 && bitsPixel != 32))
    return HBITMAP{};
  // Rows shorter than the width needs would let the width alone ask for
  // memory the record never held.
  if (static_cast<int64_t>(bytesPerRow) * 8 < static_cast<int64_t>(width) * bitsPixel) return HBITMAP{};
  // Our bitmaps' rows are padded to 16 bits.
  const int64_t stride = (static_cast<int64_t>(width) * bitsPixel + 15) / 16 * 2;
  // Three pixels of 24 bits need 9 bytes, which the stride rounds up to 10: nine are copied and
  // the tenth stays 0. Rows longer than the stride lose their surplus.
  std::vector<uint8_t> rows(static_cast<size_t>(stride * height), 0);
  const int64_t take = std::min<int64_t>(stride, bytesPerRow);
  for (int64_t y = 0; y < height; ++y)
    std::copy_n(bytes.data() + y * bytesPerRow, take, rows.data() + y * stride);
  return CreateBitmap(width, height, 1, static_cast<UINT>(bitsPixel), rows.data());
}

int32_t bitmapIO(PictureFrame* f, IOStream* s, intptr_t b) {
  if (!f) return -1;
  const bool reading = ioReading(s);
  const uint16_t version = ioClassVersion(s, bitmapCls, kBitmapClassVersion);
  int32_t n = parent(winCls, objmIO, f, arg(s), b);
  if (n <= 0) return n;
  int32_t m = frameIO(f, s, version >= 2);
  if (m < 0) return m;
  n += m;
  // Versions before 3 hold raw device rows, later ones a DIB. Writing takes the DIB path below.
  if (reading && version < 3) {
    int16_t width = 0, height = 0, rowBytes = 0, planes = 0, bitsPixel = 0;
    if ((m = ioFormat(s, "sssss", &width, &height, &rowBytes, &planes, &bitsPixel)) < 0) return m;
    n += m;
    const int64_t count = static_cast<int64_t>(height) * rowBytes;
    // The signs are tested singly because two negative values would give a positive product.
    if (height < 0 || rowBytes < 0 || !countFits(s, count)) return badCount(s);
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    if ((m = bytesIO(s, bytes.data(), count)) < 0) return m;
    n += m;
    if (f->bitmap) DeleteObject(f->bitmap);
    f->bitmap = rawBitmap(width, height, rowBytes, planes, bitsPixel, bytes);
    f->bits = bitsPixel == 1 ? 1 : 24;
    return n;
  }
  int32_t count = 0;
  HGLOBAL dib{};
  if (!reading && f->bitmap) {
    // Stored at the picture's own depth of 1 or 24 bits. If no DIB can be made, the record is
    // written with count 0.
    dib = dibFromBitmap(f->bitmap, f->bits, false);
    count = dib ? static_cast<int32_t>(GlobalSize(dib)) : 0;
  }
  if ((m = ioFormat(s, "l", &count)) < 0) {
    if (dib) GlobalFree(dib);
    return m;
  }
  n += m;
  if (reading) {
    if (!countFits(s, count)) return badCount(s);
    dib = GlobalAlloc(GHND, static_cast<SIZE_T>(count));
    if (!dib) {
      // The bits still have to be passed over.
      std::vector<uint8_t> skip(static_cast<size_t>(count));
      bytesIO(s, skip.data(), count);
      return -1;
    }
  }
  auto* at = dib ? static_cast<uint8_t*>(GlobalLock(dib)) : nullptr;
  m = at ? bytesIO(s, at, count) : 0;
  if (at) GlobalUnlock(dib);
  // A count of 0 leaves the bitmap as it was, with nothing to convert.
  if (m >= 0 && reading && count > 0) {
    if (f->bitmap) DeleteObject(f->bitmap);
    HDC dc = paletteDC();
    f->bitmap = dibToBitmap(dc, dib);
    paletteDCRelease(dc);
    DibHeader h;
    const auto* p = static_cast<const uint8_t*>(GlobalLock(dib));
    // Depths other than 1 are recorded as 24, the same rule as in bmpImport.
    f->bits = dibHeaderDecode({p, static_cast<size_t>(count)}, &h) && h.bits == 1 ? 1 : 24;
    GlobalUnlock(dib);
  }
  if (dib) GlobalFree(dib);
  return m < 0 ? m : n + m;
}

bool monochrome(HBITMAP bitmap, BITMAP* bm) {
  // Also fills in bm, which bitmapDraw passes on to stretchOnScreen for the source size.
  return GetObjectA(bitmap, sizeof *bm, bm) == sizeof *bm && bm->bmBitsPixel * bm->bmPlanes == 1;
}

void diagonalOutline(const PictureFrame* f) {
  outlinePath(f);
  fMoveTo(f->corners[0]);
  fLineTo(f->corners[2]);
  fMoveTo(f->corners[1]);
  fLineTo(f->corners[3]);
}

// Through a 24-bit DIB: what printers and metafiles take.
void stretchPacked(HDC dc, const PictureFrame* f, const RECT& r) {
  HGLOBAL dib = dibFromBitmap(f->bitmap, 24, true);
  if (!dib) return;
  dibStretch(dc, r, dib, SRCCOPY);
  GlobalFree(dib);
}

bool stretchOnScreen(HDC dc, HBITMAP bitmap, const BITMAP& bm, const RECT& r) {
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return false;
  HGDIOBJ old = SelectObject(memory, bitmap);
  const BOOL ok = StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, 0, 0, bm.bmWidth,
                             bm.bmHeight, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  return ok;
}

int bitmapDraw(PictureFrame* f, intptr_t a, intptr_t b, intptr_t c) {
  parent(winCls, objmDraw, f, a, b, c);
  if (showsOutline(f)) xorOutline(f);
  POINT q[4];
  screenCorners(f, q);
  HWND window{};
  HDC dc = outputDc(&window);
  const RECT r{q[0].x + kBitmapInset, q[0].y + kBitmapInset, q[2].x - kBitmapInset, q[2].y - kBitmapInset};
  // A device that can do neither kind of stretch gets the outline with its diagonals in place of
  // the picture.
  if (dc && !(GetDeviceCaps(dc, RASTERCAPS) & (RC_STRETCHBLT | RC_STRETCHDIB))) {
    diagonalOutline(f);
  } else if (dc && f->bitmap) {
    BITMAP bm{};
    const bool mono = monochrome(f->bitmap, &bm);
    const COLORREF text = GetTextColor(dc), back = GetBkColor(dc);
    const int stretch = GetStretchBltMode(dc);
    // When a monochrome bitmap is copied to a colour device, GDI paints its 0 bits in the text
    // colour and its 1 bits in the background colour, so both are set to give black on white.
    if (mono) {
      SetTextColor(dc, RGB(0, 0, 0));
      SetBkColor(dc, RGB(255, 255, 255));
    }
    SetStretchBltMode(dc, mono ? kStretchBlackOnWhite : kStretchColor);
    // No window of its own means a port such as a metafile recording or a printer, which gets the
    // DIB form.
    if (!window || window == kGxPortWindow) {
      stretchPacked(dc, f, r);
    } else {
      const bool straight = std::abs(q[0].y - q[1].y) <= 1 && std::abs(q[0].x - q[3].x) <= 1;
      // A slanted frame or a failed stretch ends in the gray fill.
      if (!straight || !stretchOnScreen(dc, f->bitmap, bm, r))
        fillQuad(dc, q, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    }
    SetStretchBltMode(dc, stretch);
    SetTextColor(dc, text);
    SetBkColor(dc, back);
  }
  drawSelectedMarkers(f, kGxCopy);
  return 0;
}

bool bitmapCorners(GObj* obj, double corners[12]) {
  // pictureOf accepts the whole "win" family, so a metafile picture gives its corners as well.
  PictureFrame* f = pictureOf(obj);
  if (!f) return false;
  std::copy_n(&f->corners[0][0], 12, corners);
  return true;
}

}  // namespace

// ---- Frame geometry ------------------------------------------------------------------------

void pictureFrameAxes(const double corners[4][3], double normal[3], double* d, double up[3]) {
  double a[3], b[3], n[3];
  vectSub3(corners[3], corners[0], a);
  vectSub3(corners[1], corners[0], b);
  // Corner 3 cross corner 1, both seen from corner 0. For corners 0,0 4,0 4,-2 0,-2 this is 0,-2,0
  // x 4,0,0 = 0,0,8, so the normal is +z, and up, from corner 3 to corner 0, is +y. For the normal
  // the threshold is compared with an area, for up with a length; frames below it fall back to
  // those same two directions.
  vectCross(a, b, n);
  // Absolute thresholds, in document units, as stored files expect.
  if (vectMag3(n) < kPictureThreshold) vectSet3(normal, 0, 0, 1);
  else vectNorm3(n, normal);
  *d = -vectDot3(normal, corners[0]);
  vectSub3(corners[0], corners[3], a);
  if (vectMag3(a) < kPictureThreshold) vectSet3(up, 0, 1, 0);
  else vectNorm3(a, up);
}

void pictureSetCorners(PictureFrame* f, const double corners[4][3]) {
  std::copy_n(&corners[0][0], 12, &f->corners[0][0]);
  updateAxes(f);
}

void pictureSize(const PictureFrame* f, double* width, double* height) {
  double toPlane[16], p2[3];
  planeXforms(f, toPlane, nullptr);
  // Corner 2 in plane coordinates is the diagonal from corner 0, and its y is negative below it,
  // hence the changed sign of the height.
  vectXform3(f->corners[2], toPlane, p2);
  *width = p2[0];
  *height = -p2[1];
}

uint16_t winClass() { return winCls; }
uint16_t metaClass() { return metaCls; }
uint16_t bitmapClass() { return bitmapCls; }

PictureFrame* pictureOf(GObj* obj) {
  // The class number is tested first, so before winClassInit no object is taken for a picture.
  return obj && winCls && objInClass(obj, "win") > 0 ? reinterpret_cast<PictureFrame*>(obj) : nullptr;
}

int32_t winMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* f = static_cast<PictureFrame*>(rec);
  switch (msg) {
    case objmAttrGet: return attrGet(f, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b), c);
    case objmAttrPut: return attrPut(f, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), c);
    case objmErase: return erase(f);
    case objmEnvelope: return envelope(f, reinterpret_cast<double*>(a));
    case objmNearest2d: return nearest2d(f, reinterpret_cast<ObjNearest2dBlock*>(a));
    case objmXform: return xform(f, reinterpret_cast<const double*>(a), reinterpret_cast<GObj**>(b), c);
    case objmEnumPts: return enumCorners(f, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c, false);
    case objmSelect: return select(f, a, b, c);
    // The selection messages place their arguments differently: this one takes mode and index from
    // b and c, while objmPtMove has its drag in a and mode in b.
    case objmPtSelect: return ptSelect(f, b, c);
    case objmPtMove: return ptMove(f, reinterpret_cast<const double*>(a), b);
    case objmPtEnumSel: return enumCorners(f, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c, true);
    case objmEditBegin: return editBegin(f, a);
    case objmEditEnd: return editEnd(f, a);
    case objmLinearize: return linearize(f, reinterpret_cast<const ObjLinearizeBlock*>(a));
    case objmInfo: return info(f);
    default: return winParent(msg, rec, a, b, c);
  }
}

int32_t metaMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* f = static_cast<PictureFrame*>(rec);
  switch (msg) {
    case objmFree:
      if (f->meta) DeleteMetaFile(f->meta);
      f->meta = HMETAFILE{};
      // Must happen before the parent frees the record, or anySource would read freed memory on
      // the next write.
      std::erase(liveMetas, f);
      freeEdit(f);
      return parent(winCls, msg, rec, a, b, c);
    case objmNew: {
      const int rc = newPicture(winCls, rec, a);
      // objmNew can come for a record that exists already, so the list is searched first to hold
      // each one once.
      if (auto* made = *reinterpret_cast<PictureFrame**>(a);
          made && std::find(liveMetas.begin(), liveMetas.end(), made) == liveMetas.end())
        liveMetas.push_back(made);
      return rc;
    }
    case objmDraw: return metaDraw(f, a, b, c);
    case objmIO: return metaIO(f, reinterpret_cast<IOStream*>(a), b);
    case objmCopy: {
      auto** slot = reinterpret_cast<PictureFrame**>(a);
      copyFrame(winCls, f, slot, metaMethod);
      // A null file name makes the copy in memory. Sharing the handle would have it deleted twice.
      if (*slot && f->meta) (*slot)->meta = CopyMetaFileA(f->meta, nullptr);
      return 0;
    }
    default: return winMethod(rec, msg, a, b, c);
  }
}

int32_t bitmapMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* f = static_cast<PictureFrame*>(rec);
  switch (msg) {
    case objmFree:
      if (f->bitmap) DeleteObject(f->bitmap);
      f->bitmap = HBITMAP{};
      freeEdit(f);
      return parent(winCls, msg, rec, a, b, c);
    case objmNew: {
      const int rc = newPicture(winCls, rec, a);
      // Runs for new records and for the targets of copies; the bitmap handle is not yet set at
      // this point.
      feProcRun(feproc::kBitMapUpdateNameArray);
      return rc;
    }
    case objmDraw: return bitmapDraw(f, a, b, c);
    case objmIO: return bitmapIO(f, reinterpret_cast<IOStream*>(a), b);
    case objmCopy: {
      auto** slot = reinterpret_cast<PictureFrame**>(a);
      copyFrame(winCls, f, slot, bitmapMethod);
      // Duplicated because objmFree deletes the bitmap of each record.
      if (*slot && f->bitmap) (*slot)->bitmap = bitmapCopy(f->bitmap);
      return 0;
    }
    default: return winMethod(rec, msg, a, b, c);
  }
}

namespace {
GObj* makePicture(uint16_t cls, const double centre[3], double width, double height) {
  GObj* obj = objNew(cls);
  PictureFrame* f = pictureOf(obj);
  // A failed objNew is handed on as null, which the importers turn into a limit error.
  if (!f) return obj;
  const double w = width / 2, h = height / 2;
  // Clockwise from the top left: a picture 4 by 2 around 0,0 gets -2,1 2,1 2,-1 -2,-1.
  // pictureFrameAxes then gives normal +z and up +y.
  const double corners[4][3] = {{centre[0] - w, centre[1] + h, centre[2]},
                                {centre[0] + w, centre[1] + h, centre[2]},
                                {centre[0] + w, centre[1] - h, centre[2]},
                                {centre[0] - w, centre[1] - h, centre[2]}};
  pictureSetCorners(f, corners);
  return obj;
}
}  // namespace

GObj* pictureMakeMeta(HMETAFILE meta, const double centre[3], double width, double height) {
  GObj* obj = makePicture(metaCls, centre, width, height);
  // The picture now owns the metafile, and metaMethod deletes it with the record.
  if (PictureFrame* f = pictureOf(obj)) f->meta = meta;
  return obj;
}

GObj* pictureMakeBitmap(HBITMAP bitmap, int16_t bits, const double centre[3], double width, double height) {
  GObj* obj = makePicture(bitmapCls, centre, width, height);
  if (PictureFrame* f = pictureOf(obj)) {
    f->bitmap = bitmap;
    f->bits = bits;
  }
  return obj;
}

void winClassInit() {
  gobjectCls = objFindClass("gobject");
  // Drops the table of an earlier start, so the classes can be set up a second time.
  uiAChklFree(&winChkl);
  uiDefAChkl(&winChkl, kWinChkl);
  // Parents come before their subclasses, because each definition needs the parent's class number.
  winCls = objClassDefD("win", gobjectCls, winMethod);
  metaCls = objClassDefD("meta", winCls, metaMethod);
  pictFileOpInstallFilter();
  clipOpInstallScratch();
  pictFileOpInstallFiles();
  clipOpInstallFlagAndText();
  pictFileOpInstallTranslators();
  clipOpInstallVariable();
  bitmapCls = objClassDefD("bitmap", winCls, bitmapMethod);
  selPolySeams.bitmapCorners = bitmapCorners;
}

void winClassExit() {
  uiAChklFree(&winChkl);
  // Frees the bitmaps given out to scripts; those held by pictures go with their records.
  pictFileExit();
  clipExit();
}
