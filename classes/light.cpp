/*
 * Implements the light class as a message handler: lightMethod damages the shaded solids when a
 * message changes the lighting, and answer then picks a helper or passes the message up to
 * "gobject". The helpers that move the origin or the target finish by re-aiming the frame through
 * lightAim, which keeps the scale. Drawing, envelope and picking take the symbol of the light's
 * type and place it with lightSymbolXform. The symbols and the check list are shared by the
 * lights, while each light holds its own target vertex. lightClassInit must run before lights are
 * made, and lightExit releases the shared tables.
 */
#include "classes/light.h"

#include <algorithm>
#include <cmath>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "base/translate.h"
#include "classes/classesc.h"
#include "classes/clump.h"
#include "classes/ptmark.h"
#include "fe/script.h"
#include "gx/gx.h"
#include "model/achkl.h"
#include "model/ctm.h"
#include "model/damage.h"
#include "model/edition.h"
#include "model/gobject.h"
#include "model/sieve.h"
#include "model/stream.h"
#include "model/vect.h"
#include "model/vertex.h"
#include "view/vwdraw.h"
#include "view/vwdrawc.h"

// A light's geometry lives in its frame (origin, axes, scale) and its target
// vertex; every change of one turns the frame at the target again, so the
// frame's x axis always points from the origin to the target unless the two
// meet. Changing a light changes how the shaded objects of its model look,
// so those are damaged with it.

namespace {

// Stays 0 until lightClassInit; lightOf answers null for as long as it does.
uint16_t lightCls = 0;
uint16_t gobjectCls = 0;
AChklEntry* lightChkl = nullptr;
const char* typeChoices = nullptr;
// One symbol per light type, owned by this table and lent to the drawing code. A null slot is
// filled on the first lightSymbol call.
GObj* symbols[kLightTypes] = {};

// The ids start at 1 because 0 means "not a light attribute" in attrPut and ends the key lists.
// kRed, kGreen and kBlue must stay consecutive, since id - kRed indexes the color array.
enum LightAttr : int16_t {
  kOrigin = 1,
  kDirection,
  kType,
  kIntensity,
  kColor,
  kRed,
  kGreen,
  kBlue,
  kAnchor,
  kScale,
};
constexpr AChklDef kLightChkl[] = {
    {kOrigin, "origin", "3W"},     {kDirection, "direction", "3V"}, {kType, "light-type", "I"},
    {kIntensity, "intensity", "R"}, {kColor, "light-color", "3R"},   {kRed, "color.red", "R"},
    {kGreen, "color.green", "R"},  {kBlue, "color.blue", "R"},      {kAnchor, "anchor", "3W"},
    {kScale, "scale", "R"},        {0, nullptr, nullptr}};
constexpr char kEnumKeys[] = {kOrigin, kDirection, kType, kIntensity, kColor, kRed,
                              kGreen,  kBlue,      kAnchor, kScale,  0};

constexpr double kShortestAim = 1e-30;
// Compared with the length of the cross product of a unit direction and z, which is the sine of
// their angle: 0.001 is about 0.06 degrees.
constexpr double kParallelAim = 0.001;
constexpr int32_t kSelectedMarker = 1;
constexpr int32_t kHandleMarker = 0;
constexpr int32_t kTargetLineStyle = 1;
constexpr int32_t kHandleColor = 0;
constexpr const char* kSolidClasses[] = {"volume", "surface", "clump", "instanc2"};

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
// Sends the message to the "gobject" method directly, so it does not come back through
// lightMethod.
int32_t parent(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return objMeth(gobjectCls, msg, rec, a, b, c);
}

// Elements of one column lie four apart: column 3, the origin, is f[3], f[7] and f[11]. The bottom
// row is not read.
void column(const double f[16], int32_t c, double out[3]) {
  for (int32_t r = 0; r < 3; ++r) out[r] = f[4 * r + c];
}
void setColumn(double f[16], int32_t c, const double v[3]) {
  for (int32_t r = 0; r < 3; ++r) f[4 * r + c] = v[r];
}

// The types whose aim matters. The others have a target vertex too, but show no target handle or
// line, and their symbol is not turned.
bool directional(const LightObj* l) { return l->type == kLightParallel || l->type == kLightSpot; }

void origin(const LightObj* l, double out[3]) { lightGetOrigin(l->frame, out); }

// Turns the frame from its origin towards the point; FE_UNDEFINED when the
// two meet.
int aimAt(LightObj* l, const double point[3]) {
  // A refused aim leaves the frame as it was, so callers that ignore the answer keep the last
  // direction. With origin (1, 0, 0) and point (1, 2, 0) the direction is (0, 2, 0).
  double o[3], d[3];
  origin(l, o);
  return lightAim(l->frame, vectSub3(point, o, d));
}

// The symbol's box where it is drawn.
void symbolBox(const LightObj* l, double box[6]) {
  double own[6] = {}, m[16];
  objEnvelope(lightSymbol(l->type), own);
  lightSymbolXform(l, m);
  vectXformBox(own, m, box);
}

// ---- Life ------------------------------------------------------------------------------

int newLight(void* rec, intptr_t slotArg) {
  auto** slot = reinterpret_cast<LightObj**>(slotArg);
  // An empty slot gets a record of the light's size before "gobject" sees it; a filled slot is
  // initialized in place.
  if (!*slot) uAllocT(slot, nullptr, 1);
  const int rc = parent(objmNew, rec, slotArg);
  LightObj* l = *slot;
  if (!l) return rc;
  l->intensity = 0.5;
  std::fill_n(l->color, 3, 1.0);
  // Identity puts the origin at (0, 0, 0), the x axis along (1, 0, 0) and the scale at 1. The
  // target is not set here; lightMakeDefault does that.
  xformIdentN(4, l->frame);
  feProcRun(feproc::kLightsUpdateNameArray);
  return rc;
}

// Fills a given record or makes one through newLight, which also runs the name array script. The
// "gobject" part is copied first, then the light's own fields.
int copy(LightObj* l, LightObj** slot) {
  if (!*slot) newLight(l, arg(slot));
  LightObj* c = *slot;
  if (!c) return 0;
  parent(objmCopy, l, arg(slot));
  c->selected = l->selected;
  c->type = l->type;
  c->intensity = l->intensity;
  std::copy_n(l->color, 3, c->color);
  std::copy_n(l->frame, 16, c->frame);
  // The target goes through vertexAssign, not a plain pointer copy, because each light releases
  // its own target on objmFree.
  vertexAssign(l->target, &c->target);
  return 0;
}

// ---- Attributes -------------------------------------------------------------------------

int attrGet(LightObj* l, const FeObj* key, FeObj* out, intptr_t c) {
  AChklValue v;
  const int id = uiAIdl(lightChkl, key, &v);
  double p[3];
  // Prepared for the point-valued keys: three numbers at p. The scalar cases overwrite the fields
  // they need.
  v.ptr = p;
  v.number = 3;
  switch (id) {
    case kOrigin: origin(l, p); break;
    // The x axis is as long as the scale, so this is not a unit vector: a light of scale 2 aimed
    // along y gives (0, 2, 0).
    case kDirection: column(l->frame, 0, p); break;
    case kAnchor: lightTarget(l, p); break;
    case kColor: v.ptr = l->color; break;
    case kType: v.number = l->type; break;
    case kIntensity: v.real = l->intensity; break;
    case kRed:
    case kGreen:
    // For "color.blue" the id is 8 and kRed is 6, which gives color[2].
    case kBlue: v.real = l->color[id - kRed]; break;
    case kScale: v.real = lightScale(l->frame); break;
    default: return parent(objmAttrGet, l, arg(key), arg(out), c);
  }
  uiASetl(lightChkl, id, out, &v);
  return 0;
}

// Finds the key first, then checks the value against the key's format. A key unknown to lights
// goes to "gobject", and a value of the wrong form returns the checker's error before anything is
// changed.
int attrPut(LightObj* l, const FeObj* key, const FeObj* value, intptr_t c) {
  AChklValue v;
  const int id = uiAIdl(lightChkl, key, &v);
  if (id == 0) return parent(objmAttrPut, l, arg(key), arg(value), c);
  if (uiAChkl(lightChkl, key, value, &v) != id) return v.error;
  const auto* p = static_cast<const double*>(v.ptr);
  double at[3];
  switch (id) {
    case kOrigin:
      // A light put on its target keeps its direction.
      setColumn(l->frame, 3, p);
      // The target stays where it is, so the axis has to turn: moving the origin from (0, 0, 0) to
      // (1, 1, 0) with the target at (1, 0, 0) aims the light along (0, -1, 0).
      lightTarget(l, at);
      aimAt(l, at);
      return 0;
    case kDirection:
      // Aiming comes first, so a refused direction changes neither the frame nor the target.
      if (lightAim(l->frame, p) != 0) return FE_UNDEFINED;
      // The target lands at the origin plus the vector in its given length, while the axis keeps
      // the scale: origin (1, 0, 0) and direction (0, 3, 0) put it at (1, 3, 0).
      origin(l, at);
      vectAdd3(at, p, at);
      vertexSet(at, &l->target);
      return 0;
    case kAnchor:
      if (aimAt(l, p) != 0) return FE_UNDEFINED;
      vectCopy3(p, at);
      vertexSet(at, &l->target);
      return 0;
    case kType:
      // Checked before the cast to a byte, which would turn 256 into 0.
      if (v.number < 0 || v.number >= kLightTypes) return FE_LIMITCHECK;
      l->type = static_cast<uint8_t>(v.number);
      // A type without an aim may not keep a selected target handle; selectPoint refuses to set
      // that bit for it.
      if (!directional(l)) l->selected &= static_cast<uint8_t>(~kLightTargetHandle);
      return 0;
    case kIntensity: l->intensity = v.real; return 0;
    case kColor: std::copy_n(p, 3, l->color); return 0;
    case kRed:
    case kGreen:
    case kBlue: l->color[id - kRed] = v.real; return 0;
    case kScale:
      // A scale of 0 would flatten the frame beyond aiming again.
      if (!(v.real > 0) || !std::isfinite(v.real)) return FE_LIMITCHECK;
      lightSetScale(l->frame, v.real);
      return 0;
    default: return 0;
  }
}

// ---- Drawing ---------------------------------------------------------------------------

void drawHandles(const LightObj* l, int32_t mode) {
  double p[3];
  // Erasing draws the origin marker even when its bit is clear, because selectPoint clears the bit
  // before it has the marks erased.
  if ((l->selected & kLightOriginHandle) || mode == kGxErase) {
    origin(l, p);
    ptDrawMode(p, kSelectedMarker, mode);
  }
  if (!directional(l)) return;
  lightTarget(l, p);
  if (l->selected & kLightTargetHandle) {
    ptDrawMode(p, kSelectedMarker, mode);
  } else {
    gxColor(kHandleColor);
    ptDrawMode(p, kHandleMarker, mode);
  }
}

// Resets the line style but leaves the color changed, so callers wrap it in gxPushState and
// gxPopState.
void drawTarget(const LightObj* l) {
  double p[3], q[3];
  origin(l, p);
  lightTarget(l, q);
  gxLineStyle(kTargetLineStyle);
  gxColor(kHandleColor);
  fMoveTo(p);
  fLineTo(q);
  gxLineStyle(0);
}

// The handles and the broken line to the target in the mode.
void drawMarks(const LightObj* l, int32_t mode) {
  gxPushState();
  gxMode(mode);
  drawHandles(l, mode);
  if (directional(l)) drawTarget(l);
  gxPopState();
}

int draw(LightObj* l, intptr_t a, intptr_t b, intptr_t c) {
  gxPushState();
  parent(objmDraw, l, a, b, c);
  double m[16], t[16];
  lightSymbolXform(l, m);
  // The frame keeps the origin in its last column, while ctmConcat is given it in the last row:
  // m[3], m[7] and m[11] become t[12], t[13] and t[14].
  xformTranspose(4, m, t);
  ctmPush();
  ctmConcat(t);
  // Raised and lowered by one around the symbol; the two calls must stay paired.
  objColorLock(1);
  objDraw(lightSymbol(l->type));
  objColorLock(-1);
  ctmPop();
  // Handles appear when control points are shown or selected, but not while the light as a whole
  // is selected. They are drawn after ctmPop because origin and target are already model
  // coordinates.
  if ((l->g.flags & (kGobjCtlPtsShown | kGobjPtsSelected)) && !(l->g.flags & kGobjSelected)) {
    GxState state;
    // Saved only to learn the current mode, which drawHandles needs as an argument.
    gxSaveState(&state);
    objSelectPen();
    drawHandles(l, state.mode);
    if (directional(l)) drawTarget(l);
  }
  gxPopState();
  return 0;
}

int envelope(const LightObj* l, double box[6]) {
  symbolBox(l, box);
  // The target widens the box for every type, ambient and point included. With a point symbol at
  // (0, 0, 0) and the target at (1, 0, 0) the box runs from one to the other.
  double p[3];
  lightTarget(l, p);
  vectExpand3(p, box, box + 3);
  return 0;
}

// The shared symbol must not be moved, so a transformed copy answers the query and is freed
// afterwards. Without a copy the answer is -1.
int nearest2d(const LightObj* l, ObjNearest2dBlock* block) {
  double m[16];
  lightSymbolXform(l, m);
  GObj* placed = nullptr;
  if (objCopyXform(lightSymbol(l->type), m, &placed) != 0 || !placed) return -1;
  const int rc = objSend(placed, objmNearest2d, arg(block));
  objFree(placed);
  return rc;
}

int linearize(const LightObj* l, const ObjLinearizeBlock* block) {
  double b[6];
  symbolBox(l, b);
  // x0 y0 z0, x1 y0 z0, x1 y1 z0, x0 y1 z0, x0 y1 z1, x1 y1 z1, x1 y0 z1, x0 y0 z1.
  constexpr int32_t kCorners[8][3] = {{0, 1, 2}, {3, 1, 2}, {3, 4, 2}, {0, 4, 2},
                                      {0, 4, 5}, {3, 4, 5}, {3, 1, 5}, {0, 1, 5}};
  // The indices pick from b, where 0 to 2 are the lower corner and 3 to 5 the upper. The path
  // starts with moveTo and goes on with seven lineTo calls; a null callback is skipped.
  for (int32_t i = 0; i < 8; ++i) {
    const double p[3] = {b[kCorners[i][0]], b[kCorners[i][1]], b[kCorners[i][2]]};
    const ObjPtFn fn = i == 0 ? block->moveTo : block->lineTo;
    if (fn) fn(p, block->data);
  }
  return 0;
}

// ---- Transforms and handles ---------------------------------------------------------------

int xform(LightObj* l, const double* m, GObj** slot) {
  // Transforms frame and target alike, then re-aims. The aim takes its scale from the transformed
  // x axis and makes the axes perpendicular and equally long again: stretching an identity frame
  // by 2 in x alone gives a scale of 2 on all three.
  double f[16], at[3];
  xformMult(4, l->frame, m, f);
  std::copy_n(f, 16, l->frame);
  lightTarget(l, at);
  vertexSetXform(at, m, &l->target);
  lightTarget(l, at);
  aimAt(l, at);
  // The light is changed in place, so the answer is the same object.
  if (slot) *slot = &l->g;
  return 0;
}

// Reports the origin before the target, the order of selectPoint's indices 0 and 1. Returns the
// start index plus the number of points: from 0, without the selection filter, that is 2. A null
// fn just counts.
int enumPoints(LightObj* l, ObjEnumFn fn, void* data, intptr_t index, bool onlySelected) {
  double p[3];
  intptr_t next = index;
  if (!onlySelected || (l->selected & kLightOriginHandle)) {
    origin(l, p);
    if (fn) fn(p, data);
    ++next;
  }
  if (!onlySelected || (l->selected & kLightTargetHandle)) {
    lightTarget(l, p);
    if (fn) fn(p, data);
    ++next;
  }
  return static_cast<int>(next);
}

int selectPoint(LightObj* l, intptr_t mode, intptr_t index) {
  // Only the origin (0) and, for directional lights, the target (1).
  if (index != 0 && index != 1) return 0;
  // Index 0 gives kLightOriginHandle and index 1 gives kLightTargetHandle.
  const auto bit = static_cast<uint8_t>(1 << index);
  if (bit == kLightTargetHandle && !directional(l)) return 0;
  // Mode 1 selects, 0 deselects and any other value toggles.
  const bool set = mode == 1 ? true : mode == 0 ? false : !(l->selected & bit);
  if (set) l->selected |= bit;
  else l->selected &= static_cast<uint8_t>(~bit);
  // The object flag mirrors whether any handle bit is left; draw decides by it whether to show the
  // handles.
  if (l->selected) l->g.flags |= kGobjPtsSelected;
  else l->g.flags &= static_cast<uint16_t>(~kGobjPtsSelected);
  drawMarks(l, set ? kGxCopy : kGxErase);
  // Erasing goes over the target line and both handles, so a deferred redraw brings back what
  // should still be visible.
  if (!set) objDrawDeferred(&l->g);
  return 0;
}

int dragPoints(LightObj* l, const double* vec) {
  double p[3];
  // The origin handle takes precedence over the target handle.
  if (l->selected & kLightOriginHandle) {
    origin(l, p);
    setColumn(l->frame, 3, vectAdd3(p, vec, p));
  } else if (l->selected & kLightTargetHandle) {
    lightTarget(l, p);
    vectAdd3(p, vec, p);
    vertexSet(p, &l->target);
  }
  // Either end may have moved, so the frame is re-aimed in both cases. Dragging the origin from
  // (0, 0, 0) by (0, 1, 0) with the target at (1, 0, 0) gives the direction (1, -1, 0).
  lightTarget(l, p);
  aimAt(l, p);
  return 0;
}

int xformPoints(LightObj* l, const double* m) {
  double p[3];
  if (l->selected & kLightOriginHandle) {
    double f[16];
    // The whole frame is multiplied, so the origin moves and the scale can change. The rotation
    // does not last, as the aim at the unmoved target below sets the axes anew.
    xformMult(4, l->frame, m, f);
    std::copy_n(f, 16, l->frame);
  } else if (l->selected & kLightTargetHandle) {
    lightTarget(l, p);
    vertexSetXform(p, m, &l->target);
  }
  lightTarget(l, p);
  aimAt(l, p);
  return 0;
}

// ---- File record --------------------------------------------------------------------------

int32_t io(LightObj* l, IOStream* s, intptr_t b) {
  ioClassVersion(s, lightCls, kLightClassVersion);
  const int32_t n = parent(objmIO, l, arg(s), b);
  if (n <= 0) return n;
  // The frame is not stored as such: the record holds origin, target and scale. These locals carry
  // values out when writing and are overwritten when reading.
  double at[3];
  origin(l, at);
  double scale = lightScale(l->frame);
  const int32_t m = ioFormat(s, "bd3d3dVd", &l->type, &l->intensity, l->color, at, &l->target, &scale);
  if (m < 0) return m;
  if (!ioReading(s)) return n + m;
  // The type picks one of four symbols; a frame scale must be one a put
  // could have made.
  if (l->type >= kLightTypes || !(scale > 0) || !std::isfinite(scale)) {
    ioAbort(s, errBadData, "SBad data in file", nullptr);
    return errBadData;
  }
  // The order matters: identity gives lightAim a valid scale of 1 to keep, the origin must be in
  // place before aiming, and the stored scale goes on last. If origin and target meet, the x axis
  // stays (1, 0, 0).
  xformIdentN(4, l->frame);
  setColumn(l->frame, 3, at);
  lightTarget(l, at);
  aimAt(l, at);
  lightSetScale(l->frame, scale);
  return n + m;
}

// ---- Info ------------------------------------------------------------------------------

int info(LightObj* l) {
  objInfoFields(&l->g, static_cast<uint32_t>(-49));
  // A locked light shows its fields with edit 0.
  const int32_t edit = (l->g.flags & kGobjLocked) ? 0 : 1;
  objSeams.infoAddChoice("light-type", l->type, 'I', edit, typeChoices);
  objSeams.infoAddReal("intensity", l->intensity, edit);
  objSeams.infoAddReal("color.red", l->color[0], edit);
  objSeams.infoAddReal("color.green", l->color[1], edit);
  objSeams.infoAddReal("color.blue", l->color[2], edit);
  double p[3];
  origin(l, p);
  objSeams.infoAddPoint("origin", p, edit);
  if (directional(l)) {
    lightTarget(l, p);
    objSeams.infoAddPoint("anchor", p, edit);
  }
  return 0;
}

// Messages that change the lighting, for which lightMethod damages the solids before acting.
// objmDelete needs that order, since the light may not outlive the message.
bool relit(int32_t msg) {
  return msg == objmAttrPut || msg == objmChanged || msg == objmXform || msg == objmFlatten || msg == objmDelete;
}

int isSolid(GObj* obj, void*) {
  for (const char* name : kSolidClasses)
    if (objInClass(obj, name) > 0) return 1;
  return 0;
}

int eraseSolid(GObj* obj, void*) { return aObjErase(obj); }

int32_t answer(LightObj* l, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  switch (msg) {
    // The target must be released before "gobject" disposes of the record that points to it.
    case objmFree: vertexRelease(&l->target); return parent(msg, l, a, b, c);
    case objmAttrGet: return attrGet(l, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b), c);
    case objmAttrPut: return attrPut(l, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), c);
    case objmNew: return newLight(l, a);
    case objmDraw: return draw(l, a, b, c);
    case objmGlLight: return editionSeams.lightSetupGL(&l->g, static_cast<int32_t>(a));
    case objmEnvelope: return envelope(l, reinterpret_cast<double*>(a));
    case objmIO: return io(l, reinterpret_cast<IOStream*>(a), b);
    case objmCopy: return copy(l, reinterpret_cast<LightObj**>(a));
    case objmNearest2d: return nearest2d(l, reinterpret_cast<ObjNearest2dBlock*>(a));
    case objmXform: return xform(l, reinterpret_cast<const double*>(a), reinterpret_cast<GObj**>(b));
    case objmEnumPts: return enumPoints(l, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c, false);
    // The target is the only vertex a light holds.
    case objmRelinkVerts: vertexForward(&l->target); return 0;
    case objmPtSelect: return selectPoint(l, b, c);
    case objmPtMove: return dragPoints(l, reinterpret_cast<const double*>(a));
    case objmPtXform: return xformPoints(l, reinterpret_cast<const double*>(a));
    case objmPtEnumSel: return enumPoints(l, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c, true);
    case objmEditBegin:
    case objmEditEnd: parent(msg, l); return 0;
    case objmLinearize: return linearize(l, reinterpret_cast<const ObjLinearizeBlock*>(a));
    case objmInfo: return info(l);
    case objmTypeName: *reinterpret_cast<const char**>(a) = "light"; return 0;
    case objmEnumAttrs:
      return objEnumAttrs(reinterpret_cast<ObjAttrNameFn>(a), reinterpret_cast<void*>(b), kEnumKeys, lightChkl,
                          lightCls, &l->g);
    default: return parent(msg, l, a, b, c);
  }
}

}  // namespace

uint16_t lightClass() { return lightCls; }

LightObj* lightOf(GObj* obj) {
  // Also accepts classes derived from "light". The cast relies on GObj being the first member of
  // LightObj.
  return obj && lightCls && objInClass(obj, "light") > 0 ? reinterpret_cast<LightObj*>(obj) : nullptr;
}

int32_t lightMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* l = static_cast<LightObj*>(rec);
  if (relit(msg)) lightEraseSolids();
  const int32_t rc = answer(l, msg, a, b, c);
  // Storing is the one message handled afterwards, once the light has been stored.
  if (msg == objmStore) lightEraseSolids();
  return rc;
}

void lightEraseSolids() { sieveEnumIf(eraseSolid, nullptr, isSolid, nullptr); }

int lightAim(double frame[16], const double direction[3]) {
  const double length = vectMag3(direction);
  // Written as a negation so that a NaN length is refused too.
  if (!(length >= kShortestAim)) return FE_UNDEFINED;
  // Read before the columns are overwritten, because the scale is the length of the old x axis.
  const double s = lightScale(frame);
  const double z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
  double d[3], r[3], u[3];
  vectScale3(1 / length, direction, d);
  vectCross(d, z, r);
  // Near the z axis the first cross product is too short to give a dependable side vector, so x
  // replaces z. For d = (0, 0, 1) this gives r = (0, 1, 0) and u = (1, 0, 0); for d = (1, 0, 0)
  // the normal way gives r = (0, -1, 0) and u = (0, 0, 1).
  if (vectMag3(r) <= kParallelAim) vectCross(d, x, r);
  vectCross(r, d, u);
  double axis[3];
  // When vectNorm3Scale yields nothing, the unscaled vector is stored instead.
  setColumn(frame, 0, vectNorm3Scale(s, d, axis) ? axis : d);
  setColumn(frame, 1, vectNorm3Scale(s, u, axis) ? axis : u);
  setColumn(frame, 2, vectNorm3Scale(s, r, axis) ? axis : r);
  return 0;
}

void lightSetScale(double frame[16], double scale) {
  for (int32_t c = 0; c < 3; ++c) {
    double axis[3];
    column(frame, c, axis);
    // An axis that cannot be normalized keeps its old value.
    if (vectNorm3Scale(scale, axis, axis)) setColumn(frame, c, axis);
  }
}

// Measures the x axis alone, which is enough because lightAim and lightSetScale give the three
// axes one length.
double lightScale(const double frame[16]) {
  double x[3];
  column(frame, 0, x);
  return vectMag3(x);
}

void lightGetOrigin(const double frame[16], double out[3]) { column(frame, 3, out); }
void lightGetDirection(const double frame[16], double out[3]) { column(frame, 0, out); }

void lightTarget(const LightObj* l, double out[3]) { vertexPoint(l->target, out); }

void lightSymbolXform(const LightObj* l, double out[16]) {
  if (directional(l)) {
    std::copy_n(l->frame, 16, out);
    return;
  }
  xformIdentN(4, out);
  const double s = lightScale(l->frame);
  for (int32_t i = 0; i < 3; ++i) {
    // out[0], out[5] and out[10] are the diagonal; out[3], out[7] and out[11] take the origin.
    out[5 * i] = s;
    out[4 * i + 3] = l->frame[4 * i + 3];
  }
}

GObj* lightSymbol(int32_t type) {
  // Types out of range use the nearest slot, so 7 gives the spot symbol. The table keeps
  // ownership: callers must not free the result, nor hold it across lightSetSymbol, which frees
  // the old one.
  GObj*& slot = symbols[std::clamp(type, 0, kLightTypes - 1)];
  if (!slot) {
    const double at[3] = {0, 0, 0};
    slot = ptObjMake(at);
  }
  return slot;
}

int lightSetSymbol(int32_t type, void* group) {
  if (type < 0 || type >= kLightTypes) return FE_LIMITCHECK;
  // Made before the old symbol is freed, so a failure leaves the type's symbol as it was.
  GObj* made = clumpMake2(static_cast<Group*>(group));
  if (!made) return FE_UNDEFINED;
  objFree(symbols[type]);
  symbols[type] = made;
  return 0;
}

void lightSymbolsFree() {
  for (GObj*& s : symbols) {
    objFree(s);
    // Cleared so that a later lightSymbol makes a new symbol instead of returning a freed one.
    s = nullptr;
  }
}

GObj* lightMakeDefault() {
  GObj* made = objNew(lightCls);
  LightObj* l = lightOf(made);
  if (!l) return made;
  // One unit along the x axis that newLight set, so frame and target already agree without an aim.
  double at[3] = {1, 0, 0};
  vertexSet(at, &l->target);
  return made;
}

void lightClassInit() {
  gobjectCls = objFindClass("gobject");
  lightCls = objClassDefD("light", gobjectCls, lightMethod);
  lightBuiltinsInit();
  // Frees an earlier check list first, so that running the init again replaces it.
  uiAChklFree(&lightChkl);
  uiDefAChkl(&lightChkl, kLightChkl);
  // The choices stand in the order of LightType, since info passes the type number along with this
  // list.
  translate(0, "ambient;point;parallel;spot", &typeChoices);
}

void lightExit() {
  lightSymbolsFree();
  uiAChklFree(&lightChkl);
}
