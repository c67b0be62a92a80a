// A view's transforms chain world, view, sheet and screen:
//   world-to-view  = R · translate(-(centre + eye))   (R: eye to +z, up to +y)
//   view-to-sheet  = scale and the 2D offset
//   world-to-sheet = view-to-sheet · world-to-view
//   world-to-screen = sheet-to-screen (the sheet's) · world-to-sheet
// and their inverses. They are rebuilt together, only while the view is
// marked stale (kViewStale), and each rebuild takes a new serial from the
// transform stack: it names the output transform while the view is current,
// and no other view's or the stack's own transform shares it.
//
// zoom[0] is the view's state; zoom[1 .. zoomDepth-1] the history behind it.
#include "view/vwview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "base/message.h"
#include "fe/op.h"
#include "model/achkl.h"
#include "fe/script.h"
#include "model/cbox.h"
#include "model/ctm.h"
#include "model/event.h"
#include "model/gobj.h"
#include "model/gobject.h"
#include "model/lnfont.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "platform/win/user.h"
#include "ui/menucmd.h"
#include "view/doc.h"
#include "view/vwframe.h"
#include "gx/gx.h"
#include "ui/wind.h"

namespace {

// Class number handed out by vwViewClassInit. It is zero until then, so isView refuses every
// record before the class is registered.
uint16_t viewCls;

const char* noDirName(View*) { return ""; }
void noBlink() {}
void gridFlagOnly(View* v) { v->flags ^= kViewGrid; }
void noPlane(View*) {}
void planeAtDepthZero(const int32_t pixel[2], double world[3]) {
  const double p[3] = {static_cast<double>(pixel[0]), static_cast<double>(pixel[1]), 0.0};
  vwScreenToWorld(p, world);
}

// The seams start with these do-nothing tables, so view code can call through them without a null
// test before other modules hook in.
constexpr VwPlaneSeams kNoPlanes = {.alignTempPlane = noPlane, .screenToPlane = planeAtDepthZero};
constexpr VwViewSeams kNoViewWork = {.restartBlink = noBlink, .dirName = noDirName, .gridToggle = gridFlagOnly};

// The active view of the active sheet, and what it was activated with.
View* activeView;
// These record what the last activation announced. vwViewActivate compares a new view against
// them, so a sheet, document or model event goes out when that level really changes.
Sheet* activeSheet;
Doc* activeDoc;
Model* activeModel;
// One cursor serves vwFirstSheetView and vwNextSheetView, so two walks cannot be nested.
// vwViewFree clears it when the view it stands on goes away.
View* iterCursor;

// Reads the class from the record's header, so a non-null pointer must point at a readable object
// record. Null is answered with false.
bool isView(const void* rec) { return rec && viewCls && static_cast<const ObjHeader*>(rec)->cls == viewCls; }
bool isDraft(const View* v) { return (v->flags & kViewDraft) != 0; }
bool sheetHasSeveral(const View* v) { return v->sheet && v->sheet->viewCount > 1; }

// The count stops at 255 and then counts as pinned: vwRemoveView does not lower a count of 255
// either, so such a view is not freed there.
void takeRef(ObjHeader& h) {
  if (h.ref < 255) ++h.ref;
}
// A model goes when its last view lets go and nothing else refers to it. With either count still
// above zero it stays, so a caller must not use the model after this without a hold of its own.
void dropModel(Model* m) {
  if (!m || m->viewHolds == 0) return;
  if (--m->viewHolds == 0 && m->head.ref == 0) vwModelFree(m);
}

// A view without a sheet gets the identity, so its sheet coordinates pass unchanged as pixels. The
// static matrix is refilled at each such call and is meant for reading.
const double* sheetToScreenOf(const Sheet* s) {
  static double identity[16];
  if (!s) return xformIdentN(4, identity);
  return s->toScreen;
}


// Both vectors usable: eye not zero, up not along it.
bool directionOk(const double eye[3], const double up[3]) {
  double x[3];
  vectCross(up, eye, x);
  const double e = vectMag3(eye), u = vectMag3(up);
  // The length of the cross product is e * u * sin(angle), so comparing it with e * u tests the
  // angle alone: vectors of length 0.001 or 1000 get the same verdict. Anything closer to parallel
  // than about 1e-12 radians is refused, since no x axis could be derived from it.
  return e > 0 && u > 0 && std::isfinite(e) && std::isfinite(u) && vectMag3(x) > 1e-12 * e * u;
}

// Straight down on the xy plane with y up. Scale and offset are left to the caller.
void resetDirection(ViewZoom& z) {
  vectZero3(z.centre);
  vectSet3(z.eye, 0, 0, 1);
  vectSet3(z.up, 0, 1, 0);
}

// xformMult applies its first matrix first, so the order here is world, view, sheet, screen. The
// products build on each other: worldToSheet must exist before worldToScreen, and sheetToWorld
// before screenToWorld. The view and sheet matrices must already come from buildViewXforms.
void composeXforms(View* v) {
  xformMult(4, v->worldToView, v->viewToSheet, v->worldToSheet);
  xformMult(4, v->sheetToView, v->viewToWorld, v->sheetToWorld);
  xformMult(4, v->worldToSheet, sheetToScreenOf(v->sheet), v->worldToScreen);
  double fromScreen[16];
  vwScreenToSheetXform(v->sheet, fromScreen);
  xformMult(4, fromScreen, v->sheetToWorld, v->screenToWorld);
}

// Rebuilds the matrices that depend on the view's own state, not the products with the sheet;
// composeXforms does those. The origin of view space is the eye point, centre plus eye. With
// centre (0,0,0) and eye (0,0,3), world (1,2,0) becomes (1,2,-3) in view space.
void buildViewXforms(View* v) {
  const ViewZoom& z = v->zoom[0];
  double r[16], ri[16], eyePoint[3], back[3];
  vwGetVecXform2(z.eye, z.up, r, ri);
  vectAdd3(z.centre, z.eye, eyePoint);
  vwXformTranslate(r, vectNeg3(eyePoint, back), v->worldToView);
  vwTranslateXform(ri, eyePoint, v->viewToWorld);
  vwViewScaleXforms(v);
}

// Makes a changed view's transforms take effect: current views load them.
void refresh(View* v) {
  if (v == vwGetCurView()) vwSetCurView(v);
  else if (v->sheet) vwViewUpdateXforms(v);
}

void copyZoom(const ViewZoom& from, ViewZoom& to) { to = from; }

// Matrices are stored by rows and act on column vectors, so the offset sits in the last column:
// elements 3, 7 and 11.
double* translation(const double offset[3], double* t) {
  xformIdentN(4, t);
  t[3] = offset[0], t[7] = offset[1], t[11] = offset[2];
  return t;
}

// What a copy of a view shows: title, boxes, zoom states, rendering.
void copyShown(const View* from, View* to) {
  // Flags, number, sheet and model are not copied here. The callers set the model and the
  // placement, because those involve holds and lists that a plain copy would upset.
  strFree(&to->name);
  strMake(from->name, from->nameLen, &to->name);
  to->nameLen = from->nameLen;
  std::copy_n(from->box, 4, to->box);
  std::copy_n(from->screen, 4, to->screen);
  to->zoomDepth = from->zoomDepth;
  // The whole array is copied, not just the states in use; zoomDepth above says how many of them
  // count.
  std::copy_n(from->zoom, kViewZoomDepth, to->zoom);
  to->renderMode = from->renderMode;
  to->perspective = from->perspective;
  vectCopy3(from->perspEye, to->perspEye);
  vectCopy3(from->second, to->second);
  to->perspDist = from->perspDist;
  to->perspAngle = from->perspAngle;
}

// The objects of a model bound to a view number.
struct Bound {
  int32_t number;
  std::vector<GObj*> objects;
};
// Only gathers the objects. vwRemoveView deletes them after sieveEnum has returned, so the sieve
// does not change while it is being walked.
int collectBound(GObj* obj, void* data) {
  auto* b = static_cast<Bound*>(data);
  if (obj->viewNo == b->number) b->objects.push_back(obj);
  return 0;
}

// --- Attributes -------------------------------------------------------------------

enum ViewKey : int16_t {
  // These ids tie the name table to the switches in attrGet and attrPut. Zero must stay unused,
  // since it marks an unknown key and ends the table.
  kKeyBox = 2,
  kKeyScale = 3,
  kKeyEye = 4,
  kKeyCentre = 5,
  kKeyTitle = 6,
  kKeyModel = 9,
  kKeyAutoFront = 14,
  kKeyDraft = 23,
  kKeyUpdate = 25,
  kKeyUp = 31,
  kKeyNormal = 32,
  kKeyDirName = 44,
  kKeyCorners = 53,
  kKeyActive = 54,
  kKeyGrid = 107,
  kKeyRenderMode = 113,
  kKeyPerspective = 114,
  kKeyPerspDist = 115,
  kKeyPerspEye = 116,
  kKeyPerspAngle = 118,
  kKeyViewNo = 119,
};

// The third column decides where a value travels in AChklValue: "4I" arrives as four int32 behind
// ptr, "R" as real, "B" and "I" as number, "S" as ptr with its length in number. A change here
// needs the matching change in both switches. The null row ends the table.
constexpr AChklDef kViewChkl[] = {
    {kKeyBox, "box", "4I"},
    {kKeyScale, "scale", "R"},
    {kKeyEye, "eye", "3W"},
    {kKeyCentre, "center", "3W"},
    {kKeyNormal, "normal", "3V"},
    {kKeyUp, "up", "3V"},
    {kKeyTitle, "title", "S"},
    {kKeyModel, "model", "Q"},
    {kKeyAutoFront, "autofront", "B"},
    {kKeyDraft, "draft", "B"},
    {kKeyUpdate, "update", "B"},
    {kKeyDirName, "vdirname", "S"},
    {kKeyCorners, "corners", "4D"},
    {kKeyActive, "active", "B"},
    {kKeyGrid, "grid", "B"},
    {kKeyRenderMode, "render-mode", "I"},
    {kKeyPerspective, "perspective", "B"},
    {kKeyPerspDist, "perspective-dist", "R"},
    {kKeyPerspEye, "perspective-eye", "3R"},
    {kKeyPerspAngle, "perspective-angle", "R"},
    {kKeyViewNo, "viewno", "I"},
    {0, nullptr, nullptr}};

// Lookup form of kViewChkl, rebuilt by vwViewClassInit and used by attrGet and attrPut.
AChklEntry* viewChkl;

// The switch fills rec in the form the table gives for the key, and uiASetl then turns it into the
// script value. The ints and reals arrays stand outside the switch because rec.ptr may still point
// into them at that call.
int attrGet(View* v, const FeObj* key, FeObj* out) {
  AChklValue rec;
  const int id = uiAIdl(viewChkl, key, &rec);
  if (id == 0) return kVwBadKey;
  const ViewZoom& z = v->zoom[0];
  int32_t ints[4];
  double reals[4];
  auto flag = [&rec](bool on) { rec.number = on ? 1 : 0; };
  switch (id) {
    case kKeyBox:
      // The attribute runs top, left, bottom, right while the view stores left, top, right,
      // bottom. A screen box of 10, 20, 110, 220 is reported as 20, 10, 220, 110.
      ints[0] = v->screen[1], ints[1] = v->screen[0], ints[2] = v->screen[3], ints[3] = v->screen[2];
      rec.ptr = ints;
      break;
    case kKeyScale: rec.real = z.scale; break;
    // The stored eye is a vector from the centre, and the attribute is a position. With centre
    // (5,0,0) and eye (0,0,3) the answer is (5,0,3); the "normal" key gives the bare vector.
    case kKeyEye: rec.ptr = vectAdd3(z.centre, z.eye, reals); break;
    case kKeyCentre: rec.ptr = vectCopy3(z.centre, reals); break;
    case kKeyNormal: rec.ptr = vectCopy3(z.eye, reals); break;
    case kKeyUp: rec.ptr = vectCopy3(z.up, reals); break;
    case kKeyTitle:
      rec.ptr = v->name;
      rec.number = v->nameLen;
      break;
    case kKeyModel:
      if (!v->model) {
        // The null is written straight into the result, so uiASetl is skipped.
        feMakeNull(out);
        return 0;
      }
      rec.ptr = v->model;
      break;
    // A draft view reports false even when its flag is set.
    case kKeyAutoFront: flag((v->flags & kViewAutoFront) && !isDraft(v)); break;
    // Answered from the sheet's draftView link, not from kViewDraft, so a view without a sheet
    // says false.
    case kKeyDraft: flag(v->sheet && v->sheet->draftView == v); break;
    case kKeyDirName: {
      const char* name = vwViewSeams.dirName(v);
      rec.ptr = const_cast<char*>(name);
      rec.number = static_cast<int32_t>(std::strlen(name));
      break;
    }
    // copy_n returns the end of the copied range; stepping back four gives its start.
    case kKeyCorners: rec.ptr = std::copy_n(v->box, 4, reals) - 4; break;
    case kKeyActive: flag(v->sheet && v->sheet->activeView == v); break;
    case kKeyGrid: flag(v->flags & kViewGrid); break;
    case kKeyRenderMode: rec.number = v->renderMode; break;
    case kKeyPerspective: flag(v->perspective == 1); break;
    case kKeyPerspDist: rec.real = v->perspDist; break;
    case kKeyPerspEye: rec.ptr = vectCopy3(v->perspEye, reals); break;
    case kKeyPerspAngle: rec.real = v->perspAngle; break;
    case kKeyViewNo: rec.number = v->number; break;
    default: return kVwBadKey;  // written only
  }
  uiASetl(viewChkl, id, out, &rec);
  return 0;
}

// A unit vector, or false for a zero one.
bool unit(const double* in, double out[3]) { return vectNorm3(in, out) != nullptr && std::isfinite(out[0]); }

// The view made current for a change that works on the current view.
int zoomAboutCentre(View* v, double scale) {
  const int32_t mid[2] = {(v->screen[0] + v->screen[2]) / 2, (v->screen[1] + v->screen[3]) / 2};
  // vwScreenToWorld and vwViewZoomAt both work on the current view, hence the push. The world
  // point under the middle pixel is read at the old scale and then pinned to that same pixel, so
  // the view grows or shrinks around its middle.
  vwPushView(v);
  double world[3];
  const double p[3] = {static_cast<double>(mid[0]), static_cast<double>(mid[1]), 0.0};
  vwScreenToWorld(p, world);
  const int rc = vwViewZoomAt(scale, false, world, mid, true);
  vwPopView();
  return rc;
}

// Accepts a model from the list of the view's own document. A view without a sheet, a null model
// and a model of another document all end in kVwBadObject with nothing changed.
int setViewModel(View* v, Model* m) {
  Doc* doc = v->sheet ? v->sheet->doc : nullptr;
  bool found = false;
  for (Model* x = doc ? doc->models : nullptr; x; x = x->next) found |= x == m;
  if (!found) return kVwBadObject;
  vwViewSetModel(v, m);
  vwInvalView(v, false);
  refresh(v);
  return 0;
}

// uiAChkl finds the key and checks the value against the table's format, so the cases below can
// read rec without testing its type. Id 0 with FE_UNDEFINED means the name is unknown; other
// errors pass through as they are.
int attrPut(View* v, const FeObj* key, const FeObj* value) {
  AChklValue rec;
  const int id = uiAChkl(viewChkl, key, value, &rec);
  if (id == 0) return rec.error == FE_UNDEFINED ? kVwBadKey : rec.error;
  if (rec.error) return rec.error;
  // Meaningful for the keys whose value is an array of doubles; the other cases cast rec.ptr
  // themselves or leave it alone.
  const auto* d = static_cast<const double*>(rec.ptr);
  ViewZoom& z = v->zoom[0];
  double u[3];
  switch (id) {
    case kKeyBox: {
      if (!v->sheet) return kVwBadObject;
      const auto* b = static_cast<const int32_t*>(rec.ptr);  // top, left, bottom, right
      double fromScreen[16], a[3], c[3];
      vwScreenToSheetXform(v->sheet, fromScreen);
      // The value runs top, left, bottom, right, so x comes from the odd places. The pixel corners
      // go back to sheet units, because the sheet box is the stored truth and the screen box is
      // derived from it.
      vwMapPoint(fromScreen, b[1], b[0], a);
      vwMapPoint(fromScreen, b[3], b[2], c);
      const double box[4] = {a[0], a[1], c[0], c[1]};
      // With keepContent false the offset and the zoom history stay as they are, unlike the
      // "corners" key, which moves the contents along with the box.
      vwViewSetBox(v, box, false);
      return 0;
    }
    case kKeyScale:
      // Written as a negated comparison so that a NaN is refused too.
      if (!(rec.real > kVwMinScale)) return kVwScaleTooSmall;
      // A draft view keeps its scale; the request counts as done rather than as an error.
      if (isDraft(v)) return 0;
      if (!v->sheet) return vwSetViewScale(v, rec.real);
      return zoomAboutCentre(v, rec.real);
    case kKeyEye:
      if (isDraft(v)) return kVwNoModDraftView;
      // The value is a position and becomes a unit direction from the centre, so its distance is
      // lost. With centre (5,0,0), setting eye to (5,0,10) stores (0,0,1), and reading the key
      // back gives (5,0,1).
      vectSub3(d, z.centre, u);
      if (!unit(u, u)) return kVwBadValue;
      // Without a redraw the view is just marked stale; the new direction shows once its
      // transforms are next rebuilt.
      return vwViewDirSet(v, nullptr, u, nullptr, false);
    case kKeyCentre:
      if (isDraft(v)) return kVwNoModDraftView;
      return vwViewDirSet(v, d, nullptr, nullptr, false);
    case kKeyNormal:
    case kKeyUp: {
      if (!unit(d, u)) return kVwBadValue;
      // The new vector is tested together with the one that stays, before either is stored, so a
      // refused value leaves the view as it was. An up along the viewing direction is such a case.
      if (!directionOk(id == kKeyNormal ? u : z.eye, id == kKeyUp ? u : z.up)) return kVwBadValue;
      vectCopy3(u, id == kKeyNormal ? z.eye : z.up);
      v->flags |= kViewStale;
      refresh(v);
      return 0;
    }
    case kKeyTitle:
      strFree(&v->name);
      strMake(static_cast<const char*>(rec.ptr), rec.number, &v->name);
      v->nameLen = rec.number;
      // The title touches the frame alone, so the contents need no repainting.
      vwInvalView(v, true);
      return 0;
    case kKeyModel: return setViewModel(v, static_cast<Model*>(rec.ptr));
    case kKeyAutoFront:
      v->flags = rec.number ? v->flags | kViewAutoFront : v->flags & ~kViewAutoFront;
      return 0;
    case kKeyUpdate: return rec.number ? vwViewUpdate(v, true) : 0;
    case kKeyCorners:
      // Setting the same corners again is skipped, since vwViewSetBox would otherwise push a zoom
      // state and repaint for nothing.
      if (!std::equal(d, d + 4, v->box)) vwViewSetBox(v, d, true);
      return 0;
    case kKeyActive:
      // False does nothing here: a view stops being active when another one is activated.
      // Activation comes first, then the view is also made the current one for drawing.
      if (rec.number && v->sheet) {
        vwViewActivate(v);
        vwSetCurView(v);
      }
      return 0;
    case kKeyGrid:
      // The seam flips the grid rather than setting it, so it is called when the wanted state
      // differs from the present one.
      if ((rec.number != 0) != ((v->flags & kViewGrid) != 0)) vwViewSeams.gridToggle(v);
      return 0;
    case kKeyRenderMode:
      if (rec.number < 0 || rec.number > 2) return kVwBadValue;
      v->renderMode = static_cast<int16_t>(rec.number);
      return vwViewUpdate(v, true);
    case kKeyPerspective:
      v->perspective = rec.number ? 1 : 0;
      return vwViewUpdate(v, true);
    case kKeyPerspDist:
      v->perspDist = rec.real;
      return vwViewUpdate(v, true);
    // Stored without an update; the other perspective keys redraw the view.
    case kKeyPerspEye: vectCopy3(d, v->perspEye); return 0;
    case kKeyPerspAngle:
      v->perspAngle = rec.real;
      return vwViewUpdate(v, true);
    // Accepted and ignored, so writing back a full set of attributes does not fail on this key.
    case kKeyViewNo: return 0;
    default: return kVwBadKey;  // read only
  }
}

// --- Class "view" ------------------------------------------------------------------

int freeView(View* v) {
  if (v->head.ref != 0) {
    print("view ref cnt != 0 in free\n");
    return -1;
  }
  vwViewFree(v);
  return 0;
}

// The copy belongs to no sheet until it is stored. A current view must exist, although the
// contents come from src.
int copyView(View* src, View** out) {
  if (!vwGetCurView()) return kVwNoViewNow;
  View* c = vwViewAlloc();
  copyShown(src, c);
  // Through vwViewSetModel, so the copy takes its own hold on the model and can outlive the
  // source.
  vwViewSetModel(c, src->model);
  eventBroadcast(kEvViewCreated, c);
  *out = c;
  return 0;
}

// Maps two opposite corners, and vwViewSetBox sorts them into an upright box again. A quarter turn
// sends corners (0,1) and (2,0) to (-1,0) and (0,2), giving left -1, top 2, right 0, bottom 0.
int xformView(View* v, const double* m) {
  double a[3], c[3];
  vwMapPoint(m, v->box[0], v->box[1], a);
  vwMapPoint(m, v->box[2], v->box[3], c);
  const double box[4] = {a[0], a[1], c[0], c[1]};
  vwViewSetBox(v, box, true);
  return 0;
}

int storeView(View* v) {
  Doc* doc = vwGetCurDoc();
  if (!doc) return kVwNoCurDoc;
  Sheet* sheet = vwGetCurSheet();
  if (!sheet) return kVwNoCurSheet;
  // Storing a view that is already placed succeeds without doing anything.
  if (v->flags & kViewPlaced) return 0;
  Model* m = v->model;
  bool ours = false;
  for (Model* x = doc->models; x; x = x->next) ours |= x == m;
  // A view whose model is not in the current document is bound to that document's first model
  // instead.
  if (!ours) m = doc->models;
  if (int rc = vwStoreView(v, sheet, m)) return rc;
  vwPushView(v);
  const double box[4] = {v->box[0], v->box[1], v->box[2], v->box[3]};
  // The box is set to its own values, so the centre and the offset do not move. The call is made
  // for what follows from it: screen box, frame and transforms are worked out for the sheet the
  // view now lies on.
  vwViewSetBox(v, box, true);
  vwDrawViewFrame(v, false, true);
  vwRedrawViewNow(v);
  vwPopView();
  return 0;
}

// What a and b mean depends on the message: mostly pointers to input or to a place for the result.
// Messages not handled here answer OBJ_NOT_APPLICABLE.
int32_t viewMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t) {
  auto* v = static_cast<View*>(rec);
  switch (msg) {
    case objmFree: return freeView(v);
    case objmAttrGet: return attrGet(v, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmAttrPut: return attrPut(v, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    case objmNew: *reinterpret_cast<void**>(a) = vwViewAlloc(); return 0;
    case objmEnvelope: {
      // Six doubles, the low corner and then the high one. The box stores its top before its
      // bottom, so the sides are sorted here; a view is flat on its sheet, hence z 0.
      auto* box = reinterpret_cast<double*>(a);
      vectSet3(box, std::min(v->box[0], v->box[2]), std::min(v->box[1], v->box[3]), 0);
      vectSet3(box + 3, std::max(v->box[0], v->box[2]), std::max(v->box[1], v->box[3]), 0);
      return 0;
    }
    case objmCopy: return copyView(v, reinterpret_cast<View**>(a));
    case objmXform: return xformView(v, reinterpret_cast<const double*>(a));
    case objmStore: return storeView(v);
    case objmDelete: return vwRemoveView(v);
    default: return OBJ_NOT_APPLICABLE;
  }
}

int opWorldToScreen(const FeArgSlot* in, FeArgSlot* out) {
  const double p[3] = {in[0].r, in[1].r, in[2].r};
  double q[3];
  vwWorldToScreen(p, q);
  for (int i = 0; i < 3; ++i) out[i].r = q[i];
  return 0;
}

// The dash engine divides by this: a view other than the draft view of the
// same model shows its dashes at its own scale.
double dashViewAdjust() {
  const View* v = vwGetCurView();
  const Sheet* s = v ? v->sheet : nullptr;
  // For example, a view at scale 0.5 answers 0.5 when the sheet's draft view shows the same model.
  // The draft view itself, or a view of another model, answers 1.0.
  if (!s || !s->draftView || v == s->draftView || v->model != s->draftView->model) return 1.0;
  return v->zoom[0].scale;
}

void eraseCurView() {
  if (View* v = vwGetCurView()) vwRedrawViewNow(v);
}

}  // namespace

// Treats the point as lying at z 0, which suits sheet and screen points.
void vwMapPoint(const double* m, double x, double y, double out[3]) {
  const double p[3] = {x, y, 0.0};
  vectXform3(p, m, out);
}

int32_t vwRoundPixel(double v) {
  // Values beyond the int32 range are clamped, since lround has no defined result for them. A NaN
  // fails this first comparison and becomes INT32_MIN. Halves round away from zero: 2.5 gives 3
  // and -2.5 gives -3.
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(std::lround(v));
}

VwPlaneSeams vwPlaneSeams = kNoPlanes;
VwViewSeams vwViewSeams = kNoViewWork;

// Drops the links and the remembered activation without sending deactivation events and without
// freeing a view.
void vwViewSeamsReset() {
  vwPlaneSeams = kNoPlanes;
  vwViewSeams = kNoViewWork;
  activeView = nullptr;
  activeSheet = nullptr;
  activeDoc = nullptr;
  activeModel = nullptr;
  iterCursor = nullptr;
}

// Gives the sheet, line font, object and document code its way into this module. Until this runs,
// their seams do not reach the functions here.
void vwViewConnectSeams() {
  vwSheetSeams.fitDraftView = vwFitDraftView;
  vwSheetSeams.activateView = vwViewActivate;
  lnfontViewSeams.viewAdjust = dashViewAdjust;
  gobjectSeams.eraseCurView = eraseCurView;
  docUiSeams.eraseCurView = eraseCurView;
}

uint16_t vwViewClass() { return viewCls; }

void vwViewClassInit() {
  // Made anew: the names of a previous interpreter run are gone.
  uiAChklFree(&viewChkl);
  // The table must exist before a script can reach the class, because attrGet and attrPut look
  // keys up in it.
  uiDefAChkl(&viewChkl, kViewChkl);
  viewCls = objClassDefD("view", vwViewObjClass(), viewMethod);
  feInstallOpDS<opWorldToScreen>("aWorldToScreen", "!A{DDD}#A{DDD}");
}

// Returns a view on no sheet and without a model. The caller owns it until vwStoreView places it,
// and frees it with vwViewFree if that fails.
View* vwViewAlloc() {
  View* v = nullptr;
  uAllocT(&v, nullptr, 1);
  v->head.cls = viewCls;
  strMake("", 0, &v->name);
  v->flags = kViewStale;
  // Left, top, right, bottom in sheet units. y grows upwards on a sheet, so top is the larger
  // number.
  v->box[0] = -1, v->box[1] = 1, v->box[2] = 1, v->box[3] = -1;
  v->zoomDepth = 1;
  ViewZoom& z = v->zoom[0];
  z.scale = 1.0;
  vectSet3(z.eye, 0, 0, 3);
  vectSet3(z.up, 0, 1, 0);
  v->perspDist = 1.0;
  v->perspAngle = 50.0;
  // Built directly so that the matrices are usable at once. The stale mark stays set, so the first
  // vwViewUpdateXforms builds them again with the real sheet and takes a serial.
  buildViewXforms(v);
  composeXforms(v);
  return v;
}

void vwViewFree(View* v) {
  if (!v) return;
  // Sent while the view is still whole, so listeners can read its model and name. The view must
  // already be off its sheet's list, because nothing here unlinks it.
  eventBroadcast(kEvViewDeleted, v);
  if (activeView == v) activeView = nullptr;
  if (iterCursor == v) iterCursor = nullptr;
  dropModel(v->model);
  v->model = nullptr;
  strFree(&v->name);
  uFree(&v);
}

// --- Current view, stack and iteration ---------------------------------------------

void vwViewStack(int32_t op) {
  // Op 1 saves the current view by pushing it again, and op 2 returns to the saved one. The calls
  // must pair up; other codes do nothing.
  if (op == 1) {
    vwPushView(vwGetCurView());
  } else if (op == 2) {
    vwPopView();
  }
}

void vwSwapCurView(View* view, View** previous) {
  *previous = vwGetCurView();
  vwSetCurView(view);
}

View* vwFirstSheetView() {
  const Sheet* s = vwGetCurSheet();
  iterCursor = s ? s->views : nullptr;
  return iterCursor;
}

View* vwNextSheetView() {
  // Steps from the view handed out last, through its own link. If the caller freed that view the
  // cursor is null and the walk ends; at the end it keeps returning null.
  iterCursor = iterCursor ? iterCursor->next : nullptr;
  return iterCursor;
}

int32_t vwGetCurViewNo() {
  const View* v = vwGetCurView();
  return v ? v->number : 0;
}
// Models are named by the number of the view that shows them, so both questions have the same
// answer.
int32_t vwGetCurModelNo() { return vwGetCurViewNo(); }

View* vwFindViewNo(Doc* doc, int32_t number) {
  for (Sheet* s = doc ? doc->sheets : nullptr; s; s = s->next) {
    for (View* v = s->views; v; v = v->next) {
      if (v->number == number) return v;
    }
  }
  return nullptr;
}

View* vwObjView(const void* object) {
  const auto* obj = static_cast<const GObj*>(object);
  // An object with viewNo 0 is not bound to a view. It gets the current view, and so does one
  // whose number matches no view in the current document.
  if (obj && obj->viewNo) {
    if (View* v = vwFindViewNo(vwGetCurDoc(), obj->viewNo)) return v;
  }
  return vwGetCurView();
}

// Returns 0 for yes and -1 for no, so the result must not be tested as a truth value.
int vwModelNoIsCur(int32_t number) {
  const View* v = vwFindViewNo(vwGetCurDoc(), number);
  return v && v->model == vwGetCurModel() ? 0 : -1;
}

View* vwActiveView() { return activeView; }

// --- Placement and removal -----------------------------------------------------------

void vwViewSetModel(View* view, Model* model) {
  if (view->model == model) return;
  // The new hold is taken before the old one is dropped. Dropping may free the old model, so the
  // view must not be its last user if the caller still needs it.
  if (model) ++model->viewHolds;
  dropModel(view->model);
  view->model = model;
}

// The draft view can go when it is the last one left on its sheet. While other views share the
// sheet it is refused.
int vwViewRemovable(const View* view) {
  if (!isView(view) || !view->sheet) return kVwBadObject;
  if (view->sheet->draftView == view && view->sheet->viewCount > 1) return kVwNoModDraftView;
  return 0;
}

int vwRemoveView(View* view) {
  if (int rc = vwViewRemovable(view)) return rc;
  Sheet* s = view->sheet;
  takeRef(view->head);  // held until the end
  vwInvalView(view, false);
  // Cleared before vwViewActivate runs below, which redraws the old view's frame while this flag
  // is set and would paint the frame of a vanishing view.
  view->flags &= ~kViewPlaced;
  // Clearing this link first means that removing the draft view itself makes the steps below fall
  // back to null, not to the view being removed.
  if (s->draftView == view) s->draftView = nullptr;
  if (s->activeView == view) {
    if (activeView == view) vwViewActivate(s->draftView);
    s->activeView = s->draftView;
  }
  if (vwGetCurView() == view) vwSetCurView(s->draftView);
  // Objects bound to this view's number would show nowhere once it is gone, so they are deleted
  // with it.
  if (Model* m = view->model; m && m->sieve) {
    Doc* cur = vwGetCurDoc();
    const bool curClean = cur && !(cur->flags & kDocDirty);
    Bound bound{view->number, {}};
    sieveEnum(m->sieve, collectBound, &bound, -1, nullptr, 0, 0);
    for (GObj* o : bound.objects) objDelete(o, 0);
    // When the model belongs to another document, deleting its objects must not leave the current
    // one marked as changed if it was clean before.
    if (cur && m->doc != cur && curClean) cur->flags &= ~kDocDirty;
  }
  Doc* doc = s->doc;
  vwUnlinkView(view);
  if (doc) doc->flags |= kDocDirty | kDocAutoDirty;
  // Gives back the reference taken at the start. A count that began at 0 went to 1 and falls to 0,
  // so the view is freed; one that began at 1 returns to 1 and the view lives on unlinked, for its
  // other holder.
  if (view->head.ref != 255 && view->head.ref > 0 && --view->head.ref == 0) vwViewFree(view);
  vwUpdateDocState();
  return 0;
}

// Within one document the copy shows the same model. Across documents the model is matched by its
// place in the list: the third model of the source becomes the third of the target, or the first
// if the target has fewer. A target without models gives kVwBadObject, and copy stays null on each
// failure.
int vwViewCopyToSheet(View* view, Sheet* sheet, View** copy) {
  *copy = nullptr;
  Doc* from = view->sheet ? view->sheet->doc : nullptr;
  Doc* to = sheet->doc;
  Model* m = view->model;
  if (from != to) {
    int32_t at = 0;
    for (Model* x = from ? from->models : nullptr; x && x != view->model; x = x->next) ++at;
    m = to ? to->models : nullptr;
    // m runs one step ahead of x. With at = 2 it moves from the first model to the second and then
    // the third, and turns null if the list ends early.
    for (Model* x = m; x && at > 0; x = x->next, --at) m = x->next;
    // No model at that place: the document's first, if it has one.
    if (!m) m = to ? to->models : nullptr;
    if (!m) return kVwBadObject;
  }
  View* c = vwViewAlloc();
  copyShown(view, c);
  if (int rc = vwStoreView(c, sheet, m)) {
    // The failed copy was never placed, so freeing it directly is enough.
    vwViewFree(c);
    return rc;
  }
  c->flags |= kViewStale;
  eventBroadcast(kEvViewCreated, c);
  *copy = c;
  return 0;
}

// --- Transforms and coordinates ------------------------------------------------------

void vwScreenToSheetXform(const Sheet* sheet, double out[16]) {
  // A sheet transform that cannot be inverted gives the identity, so callers need not handle an
  // error.
  if (xformInvert(4, sheetToScreenOf(sheet), out, 0) != 0) xformIdentN(4, out);
}

void vwSetViewXforms(View* view, bool recentre) {
  ViewZoom& z = view->zoom[0];
  // The world centre lies at x = y = 0 in view space and therefore lands exactly on the offset.
  // Setting the offset to the middle of the box puts the centre in the middle of the view.
  if (recentre) {
    if (isDraft(view)) {
      z.offset[0] = z.offset[1] = 0;
    } else {
      z.offset[0] = (view->box[0] + view->box[2]) / 2;
      z.offset[1] = (view->box[1] + view->box[3]) / 2;
    }
  }
  buildViewXforms(view);
  // The products with the sheet are not rebuilt here, so the view must still pass through
  // vwViewUpdateXforms.
  view->flags |= kViewStale;
}

// A sheet point is scale times the view point plus the offset; the second matrix solves that for
// the view point. With scale 2 and offset (10,5), view (3,1) goes to sheet (16,7), and (16-10)/2,
// (7-5)/2 leads back. The scale must not be zero, which the limit in the setters ensures.
void vwViewScaleXforms(View* view) {
  const ViewZoom& z = view->zoom[0];
  double* m = xformIdentN(4, view->viewToSheet);
  m[0] = m[5] = m[10] = z.scale;
  m[3] = z.offset[0];
  m[7] = z.offset[1];
  double* n = xformIdentN(4, view->sheetToView);
  n[0] = n[5] = n[10] = 1.0 / z.scale;
  n[3] = -z.offset[0] / z.scale;
  n[7] = -z.offset[1] / z.scale;
}

void vwViewUpdateXforms(View* view) {
  ViewZoom& z = view->zoom[0];
  // On a sheet with other views the draft view must look straight down with no offset. A state
  // that strayed from this is put back before the transforms are built.
  if (isDraft(view) && sheetHasSeveral(view) &&
      (z.offset[0] != 0 || z.offset[1] != 0 || z.centre[0] != 0 || z.centre[1] != 0 || z.centre[2] != 0)) {
    print("TAdjusting draft view\n");
    z.offset[0] = z.offset[1] = 0;
    resetDirection(z);
    view->flags |= kViewStale;
  }
  // Makes the call cheap, so callers can ask for fresh transforms whenever they need them. Code
  // that changes zoom, box or direction must set kViewStale or the change stays unseen.
  if (!(view->flags & kViewStale)) return;
  buildViewXforms(view);
  composeXforms(view);
  // Cleared before the event below goes out, so a listener that asks for the transforms again does
  // not start a second rebuild.
  view->flags &= ~kViewStale;
  view->changes = static_cast<int32_t>(ctmTakeSerial());
  // The current view draws through the loaded transform; once its stale
  // mark is gone, making it current again would not reload it.
  if (view == vwGetCurView() && ctmCurOut()) ctmSet(view->worldToScreen, static_cast<uint32_t>(view->changes));
  if (view == activeView) eventBroadcast(kEvViewChanged, view);
  vwViewSeams.restartBlink();
}

// The rows of the matrix are the view's axes in world terms: x is up cross eye, y is eye cross x,
// z is eye. Up need not be square to eye: eye (0,0,3) with up (0,1,1) still gives y (0,1,0). The
// vectors must pass directionOk, since parallel ones leave no x axis.
void vwGetVecXform2(const double eye[3], const double up[3], double* matrix, double* inverse) {
  double x[3], y[3], z[3], t[3];
  vectNorm3(vectCross(up, eye, t), x);
  vectNorm3(vectCross(eye, x, t), y);
  vectNorm3(eye, z);
  xformIdentN(4, matrix);
  for (int i = 0; i < 3; ++i) {
    matrix[i] = x[i];
    matrix[4 + i] = y[i];
    matrix[8 + i] = z[i];
  }
  // For a pure rotation the transpose is the inverse, so no matrix inversion is needed.
  xformTranspose(4, matrix, inverse);
}

// Moves first and then applies the matrix; vwTranslateXform does it the other way round. The
// result passes through a local, so out may be the matrix itself.
void vwXformTranslate(const double* matrix, const double offset[3], double* out) {
  double t[16], r[16];
  xformMult(4, translation(offset, t), matrix, r);
  vectCopy(16, r, out);
}

void vwTranslateXform(const double* matrix, const double offset[3], double* out) {
  double t[16], r[16];
  xformMult(4, matrix, translation(offset, t), r);
  vectCopy(16, r, out);
}

void vwWorldToScreen(const double point[3], double out[3]) {
  // Uses the loaded output transform, not the view's own worldToScreen, so it agrees with what is
  // being drawn. Without a current view or a loaded transform the point comes back unchanged.
  const double* m = vwGetCurView() ? ctmCurOut() : nullptr;
  if (!m) {
    vectCopy3(point, out);
    return;
  }
  double r[3];
  vectXform3(point, m, r);
  vectCopy3(r, out);
}

// Keeps the fourth component and does not divide by it; that is left to the caller.
double* vwCurXform4(const double point[4], double out[4]) {
  const double* m = vwGetCurView() ? ctmCurOut() : nullptr;
  double r[4];
  for (int row = 0; row < 4; ++row)
    r[row] = m ? m[4 * row] * point[0] + m[4 * row + 1] * point[1] + m[4 * row + 2] * point[2] +
                     m[4 * row + 3] * point[3]
               : point[row];
  std::copy_n(r, 4, out);
  return out;
}

void vwScreenToWorld(const double point[3], double out[3]) {
  const View* v = vwGetCurView();
  if (!v) {
    vectCopy3(point, out);
    return;
  }
  double r[3];
  // Reads the stored inverse as it is: a view still marked stale answers with its previous
  // transform.
  vectXform3(point, v->screenToWorld, r);
  vectCopy3(r, out);
}

void vwOutBoxToWorld(const double min[3], const double max[3], double outMin[3], double outMax[3]) {
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  // The three bits of k choose min or max for x, y and z, so k = 5 is max x, min y, max z. All
  // eight corners are needed because a turned view does not keep the box's extreme corners
  // extreme.
  for (int k = 0; k < 8; ++k) {
    const double p[3] = {(k & 1 ? max : min)[0], (k & 2 ? max : min)[1], (k & 4 ? max : min)[2]};
    double w[3];
    vwScreenToWorld(p, w);
    vectExpand3(w, lo, hi);
  }
  vectCopy3(lo, outMin);
  vectCopy3(hi, outMax);
}

void vwGetXformScale(double* out) {
  const View* v = vwGetCurView();
  if (!v) {
    *out = 1.0;
    return;
  }
  const double* m = v->screenToWorld;
  *out = std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]);
}

int vwGetSheetXform(int32_t code, double* out) {
  const Sheet* s = vwGetCurSheet();
  if (!s) return -1;
  // Code 11 is sheet to screen and code 12 its inverse. No current sheet gives -1 and an unknown
  // code -2.
  if (code == 11) {
    vectCopy(16, s->toScreen, out);
    return 0;
  }
  if (code == 12) {
    vwScreenToSheetXform(s, out);
    return 0;
  }
  return -2;
}

int vwGetViewNormal(double out[3]) {
  if (const View* v = vwGetCurView()) {
    // The stored eye vector with its own length, which need not be 1: a new view gives (0,0,3).
    // Without a current view the caller gets +z and a return of 1.
    vectCopy3(v->zoom[0].eye, out);
    return 0;
  }
  vectSet3(out, 0, 0, 1);
  return 1;
}

int32_t vwGetViewXformId(const View* view) { return view->changes; }

int vwGetViewDoc(const View* view, Doc** out) {
  if (!isView(view) || !(view->flags & kViewPlaced) || !view->sheet) return -1;
  *out = view->sheet->doc;
  return 0;
}

void vwCentreOnModelDepth() {
  View* v = vwGetCurView();
  Sieve* sieve = v && v->model ? v->model->sieve : nullptr;
  if (!sieve || sieve->objCount == 0) return;
  // worldToView is used directly below, so it must match the view's present direction.
  vwViewUpdateXforms(v);
  CompactBox keys;
  sieveExtent(sieve, keys, 1);
  double box[6];
  cboxToDoubles(6, keys, box);
  double zlo = HUGE_VAL, zhi = -HUGE_VAL;
  for (int k = 0; k < 8; ++k) {
    const double p[3] = {box[k & 1 ? 3 : 0], box[k & 2 ? 4 : 1], box[k & 4 ? 5 : 2]};
    double q[3];
    vectXform3(p, v->worldToView, q);
    zlo = std::min(zlo, q[2]);
    zhi = std::max(zhi, q[2]);
  }
  ViewZoom& z = v->zoom[0];
  double c[3];
  vectXform3(z.centre, v->worldToView, c);
  // The centre already lies within the model's depth, so the view is left alone.
  if (c[2] >= zlo && c[2] <= zhi) return;
  // Along the view direction the centre keeps its place on the screen.
  double dir[3];
  vectNorm3(z.eye, dir);
  // Depth grows towards the eye. If the model spans -10 to -4 and the centre is at -3, it moves by
  // -7 - -3 = -4 along the direction, to the middle of the model.
  vectExtrapolate3((zlo + zhi) / 2 - c[2], z.centre, dir, z.centre);
  v->flags |= kViewStale;
  refresh(v);
}

bool vwDirectionOk(const double eye[3], const double up[3]) { return directionOk(eye, up); }

// --- Accessors -------------------------------------------------------------------------

Model* vwGetViewModel(View* view) { return view->model; }
Sheet* vwGetViewSheet(View* view) { return view->sheet; }
// This and the next accessor hand out the view's own arrays. Writing through them changes the view
// without marking it stale or updating what is derived from the box.
double* vwGetViewSheetbox(View* view) { return view->box; }
int32_t* vwGetViewScreenbox(View* view) { return view->screen; }
double vwGetViewScale(View* view) { return view->zoom[0].scale; }

int vwSetViewScale(View* view, double scale) {
  if (!(scale > kVwMinScale)) return kVwScaleTooSmall;
  // Stores the number and nothing more: no history entry, stale mark or repaint. vwViewZoomAt does
  // the full job.
  view->zoom[0].scale = scale;
  return 0;
}

// The arguments come bottom before top, but the array holds top before bottom. Screen box, frame
// and transforms are not touched.
void vwSetViewSheetbox(View* view, double left, double bottom, double right, double top) {
  view->box[0] = left;
  view->box[1] = top;
  view->box[2] = right;
  view->box[3] = bottom;
}

// --- View geometry -------------------------------------------------------------------

void vwViewSetBox(View* view, const double box[4], bool keepContent) {
  // The area is invalidated twice, here where the view was and again below where it will be, so
  // that both get repainted.
  vwInvalView(view, false);
  double b[4] = {std::min(box[0], box[2]), std::max(box[1], box[3]), std::max(box[0], box[2]),
                 std::min(box[1], box[3])};
  if (keepContent) {
    vwZoomPush(view);
    ViewZoom& z = view->zoom[0];
    // The contents follow the centre of the box: if it moves from (0,0) to (3,1), the offset grows
    // by (3,1). This must run before the new box is copied in, as it needs the old one.
    z.offset[0] += (b[0] + b[2]) / 2 - (view->box[0] + view->box[2]) / 2;
    z.offset[1] += (b[1] + b[3]) / 2 - (view->box[1] + view->box[3]) / 2;
  }
  std::copy_n(b, 4, view->box);
  // Screen box and frame derive from the sheet box, so they follow the copy.
  vwUpdateScreenBox(view);
  vwUpdateFrameRect(view, view->frame);
  view->flags |= kViewStale;
  vwInvalView(view, false);
  refresh(view);
}

int vwViewDirSet(View* view, const double* centre, const double* eye, const double* up, bool redraw) {
  ViewZoom& z = view->zoom[0];
  // Such a draft view is put back to the plain direction, and the caller still gets the error.
  if (isDraft(view) && sheetHasSeveral(view)) {
    resetDirection(z);
    view->flags |= kViewStale;
    refresh(view);
    return kVwNoModDraftView;
  }
  // A null argument means keep the present vector, so the new one is tested together with whatever
  // stays. Nothing is stored when the pair is refused.
  if (!directionOk(eye ? eye : z.eye, up ? up : z.up)) return kVwBadValue;
  if (centre) vectCopy3(centre, z.centre);
  if (eye) vectCopy3(eye, z.eye);
  if (up) vectCopy3(up, z.up);
  view->flags |= kViewStale;
  if (redraw) {
    // A redraw also recentres the offset on the box. Without one the offset stays, and the view
    // waits as stale for its next rebuild.
    vwSetViewXforms(view, true);
    refresh(view);
    vwRedrawViewNow(view);
  }
  return 0;
}

int vwViewUpdate(View* view, bool redraw) {
  if (!isView(view)) return kVwBadObject;
  view->flags |= kViewStale;
  if (!view->sheet) return 0;
  View* was = vwGetCurView();
  HWND window{};
  // The graphics window is remembered before the current view changes and put back last, so the
  // caller's drawing target survives even if switching views alters it.
  gxGetWindow(&window);
  vwSetCurView(view);
  vwUpdateScreenBox(view);
  if (redraw) vwRedrawViewNow(view);
  if (was && was->sheet) vwSetCurView(was);
  if (window) gxSetWindow(window);
  return 0;
}

int vwViewZoomAt(double scale, bool relative, const double* world, const int32_t* screen, bool redraw) {
  View* v = vwGetCurView();
  if (!v) return kVwNoViewNow;
  ViewZoom& z = v->zoom[0];
  // A draft view stays at 1.0 whatever is asked for. A relative 0.5 on a view at scale 2 gives
  // 1.0.
  const double next = isDraft(v) ? 1.0 : relative ? scale * z.scale : scale;
  if (!(next > kVwMinScale)) return kVwScaleTooSmall;
  // Pushed before the scale changes, so zoom[1] holds the state to return to. A refused scale has
  // already left by then and adds no history.
  vwZoomPush(v);
  z.scale = next;
  if (world && screen) {
    // The offset that puts the world point under the screen point.
    double inView[3], target[3], fromScreen[16];
    vwViewUpdateXforms(v);
    vectXform3(world, v->worldToView, inView);
    vwScreenToSheetXform(v->sheet, fromScreen);
    vwMapPoint(fromScreen, screen[0], screen[1], target);
    // Solves target = scale * point + offset for the offset. With a point at 3 in view space,
    // scale 2 and target 10, the offset is 4, and 2 * 3 + 4 is 10 again.
    z.offset[0] = target[0] - next * inView[0];
    z.offset[1] = target[1] - next * inView[1];
  }
  v->flags |= kViewStale;
  refresh(v);
  if (redraw) vwRedrawViewNow(v);
  else vwInvalView(v, false);
  return 0;
}

void vwFitDraftView(Sheet* sheet) {
  View* d = sheet ? sheet->draftView : nullptr;
  // While printing, the window's client area is not what is being drawn on, so the draft view
  // keeps its boxes.
  if (!d || !sheet->window || gxSeams.isPrinting()) return;
  RECT r{};
  GetClientRect(sheet->window, &r);
  d->screen[0] = r.left, d->screen[1] = r.top, d->screen[2] = r.right, d->screen[3] = r.bottom;
  double fromScreen[16], a[3], c[3];
  vwScreenToSheetXform(sheet, fromScreen);
  vwMapPoint(fromScreen, r.left, r.top, a);
  vwMapPoint(fromScreen, r.right, r.bottom, c);
  // Pixels grow downwards and sheet units upwards, so the corners are sorted to keep the order
  // left, top, right, bottom with top the larger. The transforms are not rebuilt here, just marked
  // stale.
  d->box[0] = std::min(a[0], c[0]);
  d->box[1] = std::max(a[1], c[1]);
  d->box[2] = std::max(a[0], c[0]);
  d->box[3] = std::min(a[1], c[1]);
  d->flags |= kViewStale;
}

void vwGetViewClip(View* view, bool cut, GxClip* out) {
  *out = GxClip{};
  if (!view) view = vwGetCurView();
  // Without a view on a sheet the caller gets an empty clip with no window, not an error.
  if (!view || !view->sheet) return;
  out->rect = GxRect{view->screen[0], view->screen[1], view->screen[2], view->screen[3]};
  out->window = view->sheet->window;
  if (cut && out->window) {
    RECT c{};
    Wind* page = nullptr;
    // A printed page's window is the port, known to its record alone.
    if (out->window == kGxPortWindow) windFromHwnd(out->window, &page);
    if (page) {
      int32_t r[4];
      windClientRect(page, r);
      c = RECT{r[0], r[1], r[2], r[3]};
    } else {
      GetClientRect(out->window, &c);
    }
    const GxRect client{c.left, c.top, c.right, c.bottom};
    gxIntersectRect(&out->rect, &client, &out->rect);
  }
}

void vwClipToView(View* view) {
  if (!view) {
    const Sheet* s = vwGetCurSheet();
    // A null view means the current sheet's active view, not the current view as in vwGetViewClip.
    view = s ? s->activeView : nullptr;
  }
  if (!view || !view->sheet || !view->sheet->window) return;
  GxClip clip;
  vwGetViewClip(view, true, &clip);
  // The window is chosen first, then the clip and the limit are set for it.
  gxSetWindow(clip.window);
  gxSetClip(&clip.rect);
  gxSetLimit(&clip.rect);
}

int vwGetCurViewBox(RECT* out) {
  const View* v = vwGetCurView();
  if (!v) {
    *out = RECT{0, 0, 0, 0};
    return kVwNoViewNow;
  }
  // A draft view covers its whole window, so the live client rectangle is read; the stored screen
  // box may date from before a resize.
  if (isDraft(v) && v->sheet && v->sheet->window) {
    GetClientRect(v->sheet->window, out);
    return 0;
  }
  *out = RECT{v->screen[0], v->screen[1], v->screen[2], v->screen[3]};
  return 0;
}

void vwUpdateScreenBox(View* view) {
  if (!view->sheet) return;
  const double* m = view->sheet->toScreen;
  double a[3], c[3];
  vwMapPoint(m, view->box[0], view->box[1], a);
  vwMapPoint(m, view->box[2], view->box[3], c);
  // The sheet's y axis points up and the screen's down, so the box's top becomes the smaller pixel
  // value. Sorting gives left, top, right, bottom whichever way the transform flips.
  view->screen[0] = vwRoundPixel(std::min(a[0], c[0]));
  view->screen[1] = vwRoundPixel(std::min(a[1], c[1]));
  view->screen[2] = vwRoundPixel(std::max(a[0], c[0]));
  view->screen[3] = vwRoundPixel(std::max(a[1], c[1]));
}

void vwScreenBoxToSheetBox(const int32_t screen[4], const double xform[16], double out[4]) {
  double a[3], c[3];
  vwMapPoint(xform, screen[0], screen[1], a);
  vwMapPoint(xform, screen[2], screen[3], c);
  // The result holds the smaller y second and the larger last, the reverse of the top-first order
  // in a view's box.
  out[0] = std::min(a[0], c[0]);
  out[1] = std::min(a[1], c[1]);
  out[2] = std::max(a[0], c[0]);
  out[3] = std::max(a[1], c[1]);
}

void vwInvalView(View* view, bool frameOnly) {
  HWND w = view && view->sheet ? view->sheet->window : HWND{};
  // A hidden window is skipped. vwRedrawViewNow below marks its area in the same way but without
  // this test.
  if (!w || !IsWindowVisible(w)) return;
  GxRect r;
  if (frameOnly) {
    r = GxRect{view->frame[0], view->frame[1], view->frame[2], view->frame[3]};
  } else {
    GxClip clip;
    vwGetViewClip(view, true, &clip);
    r = clip.rect;
  }
  HWND was{};
  gxGetWindow(&was);
  gxSetWindow(w);
  gxRect(kGxRectEraseInvalidate, &r);
  gxSetWindow(was);
}

void vwRedrawViewNow(View* view) {
  HWND w = view && view->sheet ? view->sheet->window : HWND{};
  if (!w) return;
  GxClip clip;
  vwGetViewClip(view, true, &clip);
  HWND was{};
  gxGetWindow(&was);
  gxSetWindow(w);
  gxRect(kGxRectEraseInvalidate, &clip.rect);
  gxSetWindow(was);
}

void vwViewActivate(View* view) {
  // The old view is told first and its frame is drawn anew as inactive. Activating the view that
  // is already active still sends both its events, while the sheet, document and model events are
  // left out.
  if (View* old = activeView) {
    eventBroadcast(kEvViewDeactivate, old);
    if (old->flags & kViewPlaced) {
      vwDrawViewFrame(old, true, false);
      vwDrawViewFrame(old, false, true);
    }
  }
  if (view && view->sheet) {
    Sheet* s = view->sheet;
    // Both links are set before the events below, so a listener that asks for the active view gets
    // the new one.
    s->activeView = view;
    activeView = view;
    vwDrawViewFrame(view, true, true);
    if (s != activeSheet) {
      if (activeSheet) eventBroadcast(kEvSheetDeactivate, activeSheet);
      if (s->window) gxSetWindow(s->window);
      // Nested in the sheet test because a different document implies a different sheet. The old
      // sheet and document are closed before the new document and then the new sheet are
      // announced.
      if (s->doc != activeDoc) {
        if (activeDoc) eventBroadcast(kEvDocDeactivate, activeDoc);
        activeDoc = s->doc;
        eventBroadcast(kEvDocActivate, activeDoc);
      }
      activeSheet = s;
      eventBroadcast(kEvSheetActivate, s);
    }
    if (view->model != activeModel) {
      if (activeModel) eventBroadcast(kEvModelDeactivate, activeModel);
      activeModel = view->model;
      eventBroadcast(kEvModelActivate, activeModel);
    }
    uint32_t menu = vwMenuState();
    // Bit 0x200 is on for a view that is not a draft view, and bit 0x100 when the sheet has two or
    // more views. The other bits keep their values.
    menu = isDraft(view) ? menu & ~0x200u : menu | 0x200u;
    menu = s->viewCount >= 2 ? menu | 0x100u : menu & ~0x100u;
    vwMenuStateSet(menu);
    eventBroadcast(kEvViewActivate, view);
    eventBroadcast(kEvViewChanged, view);
  } else {
    if (activeSheet) eventBroadcast(kEvSheetDeactivate, activeSheet);
    if (activeModel) eventBroadcast(kEvModelDeactivate, activeModel);
    activeView = nullptr;
    activeSheet = nullptr;
    activeModel = nullptr;
    activeDoc = nullptr;
  }
  feProcRun(feproc::kGetSelTypeNameArray);
  feProcRun(feproc::kColMaskListUpdate);
}

// --- Zoom history ------------------------------------------------------------------

void vwZoomPush(View* view) {
  view->zoomDepth = static_cast<int16_t>(std::min<int32_t>(view->zoomDepth + 1, kViewZoomDepth));
  // Copies from the oldest end down so that no state is overwritten before it has moved.
  // Afterwards zoom[0] and zoom[1] are equal, and the caller changes zoom[0]. When the history is
  // full, the oldest state drops out.
  for (int32_t i = view->zoomDepth - 1; i > 0; --i) copyZoom(view->zoom[i - 1], view->zoom[i]);
}

int vwRollView(View* view, int32_t n) {
  if (!view || view->zoomDepth < 2) return kVwNoViewNow;
  const int32_t depth = view->zoomDepth;
  // C++ remainders take the sign of the dividend, so depth is added to bring the shift into
  // 0..depth-1. With depth 3, n = -1 gives b = 1 and the previous state moves to the front; n = 1
  // gives b = 2 and brings the oldest there. No state is lost.
  const int32_t b = (((-n) % depth) + depth) % depth;
  ViewZoom old[kViewZoomDepth];
  std::copy_n(view->zoom, depth, old);
  for (int32_t i = 0; i < depth; ++i) view->zoom[i] = old[(i + b) % depth];
  view->flags |= kViewStale;
  refresh(view);
  vwRedrawViewNow(view);
  return 0;
}

// --- Fitting -----------------------------------------------------------------------

bool vwModelBoxInView(View* view, double lo[3], double hi[3]) {
  Sieve* sieve = view->model ? view->model->sieve : nullptr;
  if (!sieve || sieve->objCount == 0) return false;
  vwViewUpdateXforms(view);
  CompactBox keys;
  sieveExtent(sieve, keys, 1);
  if (cboxIsEmpty(keys)) return false;
  double box[6];
  cboxToDoubles(6, keys, box);
  // The box is measured along the view's axes, so a turned view gets a tight fit.
  double vlo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, vhi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (int k = 0; k < 8; ++k) {
    const double p[3] = {box[k & 1 ? 3 : 0], box[k & 2 ? 4 : 1], box[k & 4 ? 5 : 2]};
    double q[3];
    vectXform3(p, view->worldToView, q);
    vectExpand3(q, vlo, vhi);
  }
  // The two corners go back to world space as points. In a turned view lo need not be smaller than
  // hi in each world coordinate.
  vectXform3(vlo, view->viewToWorld, lo);
  vectXform3(vhi, view->viewToWorld, hi);
  return true;
}

bool vwModelBoxOnSheet(View* view, double a[3], double b[3]) {
  double lo[3], hi[3];
  if (!vwModelBoxInView(view, lo, hi)) return false;
  vectXform3(lo, view->worldToSheet, a);
  vectXform3(hi, view->worldToSheet, b);
  return true;
}

void vwFitBoxToScreen(const double lo[3], const double hi[3], const RECT& screen) {
  const View* v = vwGetCurView();
  if (!v) return;
  double a[3], b[3], p[3], q[3];
  vectCopy3(lo, a);
  vectCopy3(hi, b);
  vectOrder(3, a, b);
  vwWorldToScreen(a, p);
  vwWorldToScreen(b, q);
  constexpr double kNone = 1e30;
  auto ratio = [](double room, double extent) { return extent == 0 ? kNone : room / std::fabs(extent); };
  // The tighter side decides: a room of 400 by 300 pixels and a box now 100 by 100 give ratios 4
  // and 3, so the zoom is 3. A side without extent does not limit the zoom, and if neither side
  // has any there is nothing to fit.
  const double k = std::min(ratio(screen.right - screen.left, q[0] - p[0]), ratio(screen.bottom - screen.top, q[1] - p[1]));
  if (!(k < kNone)) return;
  double mid[3];
  vectInterpolate(3, 0.5, a, b, mid);
  const int32_t centre[2] = {(screen.left + screen.right) / 2, (screen.top + screen.bottom) / 2};
  // The ratio is relative to what is on the screen now, and the middle of the box goes to the
  // middle of the rectangle.
  vwViewZoomAt(k, true, mid, centre, true);
}

void vwViewAllView(int32_t margin) {
  View* v = vwGetCurView();
  RECT r;
  if (!v || vwGetCurViewBox(&r) != 0) return;
  if (r.right - r.left < margin + 2 || r.bottom - r.top < margin + 2) return;
  double lo[3], hi[3];
  if (!vwModelBoxInView(v, lo, hi)) return;
  // The margin comes off all four sides, so the model does not touch the edge of the view.
  const RECT inset{r.left + margin, r.top + margin, r.right - margin, r.bottom - margin};
  vwFitBoxToScreen(lo, hi, inset);
}

// --- Names ---------------------------------------------------------------------------

int vwNameCompare(const char* a, int32_t an, const char* b, int32_t bn) {
  // Folds ASCII capitals alone. Bytes go through unsigned char, so those above 127 sort after
  // ASCII instead of before it.
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : static_cast<unsigned char>(c); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  int32_t i = 0;
  while (i < an && i < bn && fold(a[i]) == fold(b[i])) ++i;
  // One name is the start of the other, ignoring case: the shorter sorts first, and equal lengths
  // give 0.
  if (i == an || i == bn) return (an - i > 0) - (bn - i > 0);
  if (digit(a[i]) && digit(b[i])) {
    // The whole runs, as numbers of any length: leading zeros left out, the
    // longer run is larger, else the first differing digit decides.
    int32_t start = i;
    while (start > 0 && digit(a[start - 1])) --start;
    // The run may have begun before the first difference, in the part both names share, so one
    // start serves both while the ends are found separately.
    int32_t ea = i, eb = i;
    while (ea < an && digit(a[ea])) ++ea;
    while (eb < bn && digit(b[eb])) ++eb;
    // Zero skipping stops one digit before the end, so a run of zeros still counts as the number
    // 0.
    int32_t sa = start, sb = start;
    while (sa < ea - 1 && a[sa] == '0') ++sa;
    while (sb < eb - 1 && b[sb] == '0') ++sb;
    // "sheet9" and "sheet10" first differ at 9 against 1; the runs have one and two digits, so
    // "sheet9" comes first, where a plain text comparison would put it last.
    if (ea - sa != eb - sb) return ea - sa < eb - sb ? -1 : 1;
    for (int32_t k = 0; k < ea - sa; ++k) {
      if (a[sa + k] != b[sb + k]) return a[sa + k] < b[sb + k] ? -1 : 1;
    }
  }
  // Also reached when the numbers are equal but written with different zeros: "a007" and "a07"
  // differ at 0 against 7, so "a007" comes first and the order stays definite.
  return fold(a[i]) < fold(b[i]) ? -1 : 1;
}
