/*
 * Answers the messages sent to a NURBS surface object. nurbSurfMethod switches on the message,
 * casts its loose arguments and calls a handler, which either answers alone or joins its work to
 * the parent class's through parent(). The surface is a net of control points with curves kept
 * beside it, and the each... walks decide which curves a message reaches. nurbsurfInit has to run
 * first, since it sets the parent class and the attribute table that the handlers share. A change
 * to the net must reach the curves too: xform does this at once, point editing when the edit ends.
 */
#include "freeform/nurbsurfclass.h"

#include "base/alloc.h"
#include "classes/clstool.h"
#include "classes/surface.h"
#include "fe/class.h"
#include "freeform/nurbsurf.h"
#include "freeform/nurbsurfop.h"
#include "gx/gx.h"
#include "model/achkl.h"
#include "model/cbox.h"
#include "model/damage.h"
#include "model/edition.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/stream.h"
#include "model/vect.h"
#include "view/vwdraw.h"

// The divide numbers are the iso-curve counts less 2, crosswise: "U-divide-num"
// is IV (curves at constant v, spread along v), "V-divide-num" is IU.

namespace {

uint16_t parentCls = 0;
AChklEntry* nurbAttrTbl = nullptr;

enum : int16_t { kUDivide = 1, kVDivide = 2 };
constexpr AChklDef kNurbAttrs[] = {{kUDivide, "U-divide-num", "I"}, {kVDivide, "V-divide-num", "I"}, {0, nullptr, nullptr}};
// The list ends at 0, so no attribute may be numbered 0; putAttr likewise takes a result of 0 or
// less as a key that is not its own.
constexpr char kEnumKeys[] = {kUDivide, kVDivide, 0};
constexpr const char* kDivideChoices = "1;2;3;4;5;6;7;8;9;10";
constexpr uint16_t kIsoClearedFlags = kGobjCtlPtsShown | kGobjHidden;

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
int32_t parent(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return objMeth(parentCls, msg, rec, a, b, c);
}

template <class F>
void eachIso(NurbSurf* s, F&& fn) {
  // The array holds the iu curves at constant u first, then the iv curves at constant v; empty
  // slots are passed over.
  if (!s->iso) return;
  for (int32_t k = 0; k < s->iu + s->iv; ++k)
    if (s->iso[k]) fn(s->iso[k]);
}

// Trim curves and pieces of the regions not removed.
template <class F>
void eachShown(NurbSurf* s, F&& fn) {
  for (int32_t r = 0; r < s->regionCount; ++r) {
    TrimRegion& reg = s->regions[r];
    if (reg.flags & kTrimRegionRemoved) continue;
    // The link is read after fn returns, so fn must not free or unlink the curve it is given.
    for (GObj* c = reg.trimCurves; c; c = c->next) fn(c);
    for (GObj* c = reg.pieces; c; c = c->next) fn(c);
  }
}

// What the surface draws: the iso-curves, or the trimmed parts.
template <class F>
void eachDrawn(NurbSurf* s, F&& fn) {
  if (s->flags & kNurbTrimmed) eachShown(s, fn);
  else eachIso(s, fn);
}

// The first and last at constant u, then the first and last at constant v.
template <class F>
void eachBoundary(NurbSurf* s, F&& fn) {
  if (!s->iso) return;
  // With iu 3 and iv 4 the picks are 0, 2, 3 and 6.
  const int32_t picks[4] = {0, s->iu - 1, s->iu, s->iu + s->iv - 1};
  // A family of one curve has the same first and last, so it is given once. An empty family has
  // neither, and its picks, which can be -1, are then never used as an index.
  const bool present[4] = {s->iu > 0, s->iu > 1, s->iv > 0, s->iv > 1};
  for (int k = 0; k < 4; ++k)
    if (present[k] && s->iso[picks[k]]) fn(s->iso[picks[k]]);
}

int newSurface(void* rec, intptr_t slotArg) {
  auto** slot = reinterpret_cast<NurbSurf**>(slotArg);
  // A record already in the slot is kept, so only an empty slot gets an allocation here; the
  // parent then sets up whichever record is there.
  if (!*slot) uAllocT(slot, nullptr, 1);
  return parent(objmNew, rec, slotArg);
}

int getAttr(NurbSurf* s, const FeObj* key, FeObj* out) {
  AChklValue rec;
  const int id = uiAIdl(nurbAttrTbl, key, &rec);
  if (id == kUDivide || id == kVDivide) {
    feMakeInt(out, id == kUDivide ? s->iv : s->iu);
    return 0;
  }
  return parent(objmAttrGet, s, arg(key), arg(out));
}

// Looks the key up first, so that keys of other classes go to the parent untouched, and only then
// checks the value. A new count rebuilds the iso-curves at once, while the other family keeps its
// count.
int putAttr(NurbSurf* s, const FeObj* key, const FeObj* value) {
  AChklValue rec;
  if (uiAIdl(nurbAttrTbl, key, &rec) <= 0) return parent(objmAttrPut, s, arg(key), arg(value));
  const int id = uiAChkl(nurbAttrTbl, key, value, &rec);
  if (id != kUDivide && id != kVDivide) return rec.error ? rec.error : FE_TYPECHECK;
  // Fewer than two curves a family would leave nothing to draw; too many
  // would not fit in memory.
  if (rec.number < 0) return FE_RANGECHECK;
  // Worked in 64 bits so that neither the 2 added nor the products below can overflow. A value of
  // 3 asks for 5 curves.
  const int64_t n = int64_t{rec.number} + 2;
  const int64_t iu = id == kUDivide ? s->iu : n, iv = id == kUDivide ? n : s->iv;
  // With a net of 4 by 6, iu 2 and a U-divide-num of 3, the sum is 2 * 6 + 5 * 4 = 32. The reader
  // applies the same limit, so a count accepted here is not refused when the record is read back.
  if (iu * s->nv + iv * s->nu >= kNurbMaxIsoPoints) return FE_RANGECHECK;
  nurbSurfIsoCurves(s, static_cast<int32_t>(iu), static_cast<int32_t>(iv));
  return 0;
}

int draw(NurbSurf* s, intptr_t a, intptr_t b, intptr_t c) {
  parent(objmDraw, s, a, b, c);
  // Preset, so that the comparison below has a value even if the query leaves it alone.
  int32_t mode = kGxCopy;
  gxGetParam(2, &mode);
  const bool lock = mode != kGxErase;
  if (lock) objColorLock(1);
  eachDrawn(s, [](GObj* c) { objDraw(c); });
  // Undoes the lock taken above; the two calls must stay paired, which is why the choice is held
  // in lock and not worked out again.
  if (lock) objColorLock(-1);
  if (s->g.flags & (kGobjCtlPtsShown | kGobjPtsSelected)) s->flags |= kNurbPointsShown;
  else s->flags &= static_cast<uint8_t>(~kNurbPointsShown);
  return 0;
}

// The plain position of a control point. Rational points are stored multiplied by their weight, so
// (2, 4, 6) with weight 2 comes out as (1, 2, 3). A coordinate that cannot be divided is given as
// stored.
void pointOf(const NurbSurf* s, int32_t i, int32_t j, double out[3]) {
  const double* p = s->rows[i].points + 3 * j;
  for (int k = 0; k < 3; ++k) {
    out[k] = p[k];
    double q;
    if ((s->flags & kNurbRational) && safediv(p[k], s->rows[i].weights[j], &q) == 0) out[k] = q;
  }
}

// Fills box with the low corner and then the high corner. A trimmed surface is measured by the
// parts it shows; a whole one by its control points, whose hull contains the surface as long as
// the weights are positive. An empty net gives six zeros.
int envelope(NurbSurf* s, double* box) {
  if (s->flags & kNurbTrimmed) {
    SurfaceBox u;
    eachShown(s, [&u](GObj* c) { u.add(c); });
    u.get(box);
    return 0;
  }
  bool any = false;
  for (int32_t i = 0; i < s->nu; ++i)
    for (int32_t j = 0; j < s->nv; ++j) {
      double p[3];
      pointOf(s, i, j, p);
      // The first point seeds both corners, so that the box does not take in the origin by
      // accident.
      if (!any) {
        vectCopy3(p, box);
        vectCopy3(p, box + 3);
        any = true;
      }
      vectExpand3(p, box, box + 3);
    }
  if (!any)
    for (int k = 0; k < 6; ++k) box[k] = 0;
  return 0;
}

int io(NurbSurf* s, IOStream* st, intptr_t b) {
  // The parent's part of the record comes first, and its count is handed on for the body to add
  // to. A count below 1 ends the work with the body untouched.
  const int32_t n = parent(objmIO, s, arg(st), b);
  if (n < 1) return n;
  return ioReading(st) ? nurbSurfRead(s, st, n) : nurbSurfWrite(s, st, n);
}

int copy(NurbSurf* s, GObj** slot) {
  if (!slot) return -1;
  if (!*slot) newSurface(s, arg(slot));
  NurbSurf* c = nurbSurfOf(*slot);
  // An object of another class in the slot is left as it is, and the answer is still 0.
  if (!c) return 0;
  parent(objmCopy, s, arg(slot));
  nurbSurfCopyBody(s, c);
  return 0;
}

// The nearest answer among the drawn curves. On a tie the earlier curve stays, and the parameter
// handed back is that of the winning curve, not a position on the surface. When no curve answers,
// the outputs are left unset.
int nearest2d(NurbSurf* s, ObjNearest2dBlock* b) {
  const double r = classToolSeams.hitRadius();
  bool answered = false;
  double best = r * r, bestT = -1.0;
  eachDrawn(s, [&](GObj* o) {
    double dist = -1, t = -1;
    if (objNearest2d(o, b->point, b->a, b->b, &dist, &t, b->e) != 0) return;
    if (!answered || dist < best) {
      answered = true;
      best = dist;
      bestT = t;
    }
  });
  if (!answered) return -1;
  if (b->out1) *b->out1 = best;
  if (b->out2) *b->out2 = bestT;
  return 0;
}

int changed(NurbSurf* s, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  eachIso(s, [](GObj* o) {
    o->flags &= static_cast<uint16_t>(~kIsoClearedFlags);
    objChanged(o, 0);
  });
  return parent(msg, s, a, b, c);
}

// The curve transformed in its slot; another object coming back replaces it.
void xformCurve(GObj** slot, const double* m, int32_t mode) {
  // Preset to the curve itself, so a transform that reports no other object counts as done in
  // place.
  GObj* same = *slot;
  if (objXform(*slot, m, &same, mode) != 0 || !same || same == *slot) return;
  GObj* old = *slot;
  // The new curve is referenced and takes over the link before the old one is let go, so the chain
  // is never broken.
  objRef(same);
  same->next = old->next;
  *slot = same;
  // The old curve may live on through other references and must not keep pointing into this chain.
  old->next = nullptr;
  objDeRef(&old);
}

void xformChain(GObj** first, const double* m, int32_t mode) {
  // Walks by the address of each link, so a replaced curve is relinked the same way at the head as
  // in the middle; the step on then reads the new curve's link.
  for (GObj** at = first; *at; at = &(*at)->next) xformCurve(at, m, mode);
}

int xform(NurbSurf* s, const double* m, GObj** slot, int32_t mode) {
  const bool rat = s->flags & kNurbRational;
  for (int32_t i = 0; i < s->nu; ++i)
    for (int32_t j = 0; j < s->nv; ++j) {
      double* p = s->rows[i].points + 3 * j;
      if (rat) {
        // The stored point already carries its weight, so all four numbers go through the matrix
        // together. Moving x by 5 turns (2, 0, 0) with weight 2 into 2 + 5 * 2 = 12, which divides
        // back to 6, that is 1 + 5.
        double h[4] = {p[0], p[1], p[2], s->rows[i].weights[j]}, out[4];
        aPtTransform(4, h, m, out);
        vectCopy3(out, p);
        s->rows[i].weights[j] = out[3];
      } else {
        double out[3];
        vectXform3(p, m, out);
        vectCopy3(out, p);
      }
    }
  if (s->iso)
    for (int32_t k = 0; k < s->iu + s->iv; ++k)
      if (s->iso[k]) xformCurve(&s->iso[k], m, mode);
  // Removed regions are moved as well, so that their curves stay in step with the net.
  for (int32_t r = 0; r < s->regionCount; ++r) {
    xformChain(&s->regions[r].trimCurves, m, mode);
    xformChain(&s->regions[r].pieces, m, mode);
  }
  // Evaluation reads the row curves: they follow the net.
  if (s->rowCurves) {
    for (int32_t i = 0; i < s->nu; ++i) FreeSpline(s->rowCurves[i]);
    uFree(&s->rowCurves);
  }
  double box[6];
  // Taken only now because the envelope reads the net or the shown parts, and both must have moved
  // already.
  objEnvelope(&s->g, box);
  cboxMake(box, box + 3, s->g.box);
  aObjErase(s);
  if (slot) *slot = &s->g;
  return 0;
}

int enumBoundary(NurbSurf* s, ObjEnumFn fn, void* data) {
  int rc = 0;
  // The results are merged with a bitwise or; a non-zero result does not stop the walk.
  eachBoundary(s, [&](GObj* c) { rc |= fn(c, data); });
  return rc;
}

int enumEdges(NurbSurf* s, ObjEnumFn fn, void* data) {
  if (!(s->flags & kNurbTrimmed)) return enumBoundary(s, fn, data);
  int rc = 0;
  // While region 0 is kept, its trim curves alone stand for the edges. Once it is removed, the
  // trim curves of all the regions still kept are given.
  const bool firstKept = s->regionCount > 0 && !(s->regions[0].flags & kTrimRegionRemoved);
  for (int32_t r = 0; r < s->regionCount; ++r) {
    if (s->regions[r].flags & kTrimRegionRemoved) continue;
    if (firstKept && r > 0) break;
    for (GObj* c = s->regions[r].trimCurves; c; c = c->next) rc |= fn(c, data);
  }
  return rc;
}

// An indexed surface leaving the selection has its area repainted.
int select(NurbSurf* s, int32_t msg, intptr_t mode) {
  const bool was = s->g.flags & kGobjSelected;
  // Mode 1 selects, 0 deselects and 2 toggles; another mode leaves the state as it was.
  const bool will = mode == 1 ? true : mode == 0 ? false : mode == 2 ? !was : was;
  if (was != will && was && (s->g.flags & kGobjInSieve)) aObjErase(s);
  return parent(msg, s, mode);
}

int ptMove(NurbSurf* s, const double* d) {
  const bool rat = s->flags & kNurbRational;
  for (int32_t i = 0; i < s->nu; ++i)
    for (int32_t j = 0; j < s->nv; ++j) {
      if (!(s->rows[i].flags[j] & 1)) continue;
      // Stored points carry their weight, so the step must too: with weight 2 a move of 3 adds 6
      // to the stored number. The curves do not follow until objmEditEnd.
      const double w = rat ? s->rows[i].weights[j] : 1.0;
      double* p = s->rows[i].points + 3 * j;
      for (int k = 0; k < 3; ++k) p[k] += d[k] * w;
    }
  return 0;
}

int ptEnumSel(NurbSurf* s, ObjEnumFn fn, void* data, intptr_t start) {
  for (int32_t i = 0; i < s->nu; ++i)
    for (int32_t j = 0; j < s->nv; ++j) {
      if (!fn || !(s->rows[i].flags[j] & 1)) continue;
      double p[3];
      pointOf(s, i, j, p);
      fn(p, data);
    }
  // Counts the whole net, selected or not and even without fn: a start of 10 and a net of 4 by 5
  // give 30.
  return static_cast<int>(start + static_cast<intptr_t>(s->nu) * s->nv);
}

int linearize(NurbSurf* s, const ObjLinearizeBlock* b) {
  eachBoundary(s, [b](GObj* c) { objLinearize(c, b->tol, b->moveTo, b->lineTo, b->data); });
  return 0;
}

int flatten(NurbSurf* s, Group** slot) {
  grpBegin();
  bool stopped = false;
  eachDrawn(s, [&](GObj* c) {
    // The walk itself cannot be left early, so after an interrupt the remaining curves are just
    // passed over.
    if (stopped) return;
    if (GObj* d = objDup(c)) grpAdd(d);
    if (classToolSeams.spin(1)) stopped = true;
  });
  // Closes the group on both paths, since grpBegin has already opened it.
  Group* g = grpEnd();
  if (stopped) {
    if (g && g->head.ref == 0) grpFree(g);
    *slot = nullptr;
    return FE_INTERRUPT;
  }
  *slot = g;
  return 0;
}

int info(NurbSurf* s) {
  objInfoFields(&s->g, ~uint32_t{0x30});
  const int32_t edit = (s->g.flags & kGobjLocked) ? 0 : 1;
  objSeams.infoAddChoice("U-divide-num", s->iv - 2, 'I', edit, kDivideChoices);
  objSeams.infoAddChoice("V-divide-num", s->iu - 2, 'I', edit, kDivideChoices);
  return 0;
}

int signature(NurbSurf* s, uint32_t* out) {
  uint32_t sum = 0;
  eachBoundary(s, [&sum](GObj* c) {
    uint32_t one = 0;
    objSignature(c, &one);
    // The sum wraps in unsigned arithmetic and does not depend on the order of the curves.
    sum += one;
  });
  *out = sum;
  return 0;
}

}  // namespace

int32_t nurbSurfMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* s = static_cast<NurbSurf*>(rec);
  switch (msg) {
    // The body goes first, while the record is still there; nothing may touch it after the
    // parent's turn.
    case objmFree: nurbSurfFreeBody(s); return parent(msg, rec, a, b, c);
    case objmAttrGet: return getAttr(s, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmAttrPut: return putAttr(s, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    case objmNew: return newSurface(rec, a);
    case objmDraw: return draw(s, a, b, c);
    case objmDrawGL: return editionSeams.nurbSurfDrawGL(&s->g);
    case objmEnvelope: return envelope(s, reinterpret_cast<double*>(a));
    case objmIO: return io(s, reinterpret_cast<IOStream*>(a), b);
    case objmCopy: return copy(s, reinterpret_cast<GObj**>(a));
    case objmNearest2d: return nearest2d(s, reinterpret_cast<ObjNearest2dBlock*>(a));
    case objmChanged: return changed(s, msg, a, b, c);
    case objmXform:
      return xform(s, reinterpret_cast<const double*>(a), reinterpret_cast<GObj**>(b), static_cast<int32_t>(c));
    case objmEnumMembers: return enumBoundary(s, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b));
    case objmIsCompound: return 1;
    case objmSelect: return select(s, msg, a);
    case objmPtMove: return ptMove(s, reinterpret_cast<const double*>(a));
    case objmPtEnumSel: return ptEnumSel(s, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b), c);
    case objmEditBegin: return parent(msg, rec, a, b, c);
    case objmEditEnd:
      // Moving points changes the net alone, so the curves are made again here with the same
      // counts.
      nurbSurfIsoCurves(s, s->iu, s->iv);
      return parent(msg, rec, a, b, c);
    case objmLinearize: return linearize(s, reinterpret_cast<const ObjLinearizeBlock*>(a));
    case objmFlatten: return flatten(s, reinterpret_cast<Group**>(a));
    case objmStore: {
      const int rc = parent(msg, rec, a, b, c);
      aObjErase(s);
      return rc;
    }
    case objmInfo: return info(s);
    case objmTypeName:
      *reinterpret_cast<const char**>(a) = (s->flags & kNurbTrimmed) ? "trimmed nurbsurf" : "nurbsurf";
      return 0;
    case objmEnumEdges: return enumEdges(s, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b));
    case objmSignature: return signature(s, reinterpret_cast<uint32_t*>(a));
    case objmEnumAttrs:
      return objEnumAttrs(reinterpret_cast<ObjAttrNameFn>(a), reinterpret_cast<void*>(b), kEnumKeys, nurbAttrTbl,
                          nurbSurfClass(), &s->g);
    default: return parent(msg, rec, a, b, c);
  }
}

void nurbsurfInit(uint16_t parentClass) {
  // Set before the class is registered, so that the method can already forward to the parent when
  // the first message comes.
  parentCls = parentClass;
  nurbSurfSetClass(objClassDefD("nurbsurf", parentClass, nurbSurfMethod));
  nurbSurfBuiltinsInit();
  // Dropping the old table first lets the init run more than once.
  uiAChklFree(&nurbAttrTbl);
  uiDefAChkl(&nurbAttrTbl, kNurbAttrs);
}

void nurbsurfExit() {
  uiAChklFree(&nurbAttrTbl);
}
