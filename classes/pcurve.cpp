/*
 * Handles the messages of class "pcurve", a chain of member curves with a list of further pcurves
 * as holes. pcurveMethod passes a message to its helper, and the surface class gets the messages
 * without a case as well as those the helpers hand on through parent. Helpers walk the members
 * first and then the holes, and a hole usually does its share by receiving the same message
 * itself. pcurveInit has to run first, because it sets the class numbers and the attribute table
 * the helpers share. After a change, the outermost pcurve samples its curves and holes again to
 * renew its planar flag.
 */
#include "classes/pcurve.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>
#include <cmath>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "classes/clstool.h"
#include "classes/contain.h"
#include "classes/ptmark.h"
#include "classes/surface.h"
#include "gx/gx.h"
#include "model/achkl.h"
#include "model/cbox.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/stream.h"
#include "model/viewseams.h"
#include "view/vwdrawc.h"
#include "view/vwview.h"

// A pcurve owns its members and its holes. Members join with the index and
// hidden flags cleared and their curve-flag byte (joint marks) kept but for
// the undo mark. Holes are pcurves linked through nextHole; the owner link
// is never counted, so freeing an owner clears it in every hole it lets go.

namespace {

// Zero until pcurveInit has run; pcurveOf tests it and answers null before then.
uint16_t pcurveCls = 0;
uint16_t surfaceCls = 0;
AChklEntry* pcurveAttrTbl = nullptr;

constexpr uint16_t kMemberClearedFlags = kGobjCtlPtsShown | kGobjHidden;
enum : int16_t { kLayerNo = 1, kLineFont = 2, kColor = 3, kWeight = 4, kType = 5, kPlanar = 6, kLayer = 7 };
// Two names may share one id: "linefont" and "pattern" are the same attribute here, as are
// "linewidth" and "weight". The zero entry ends the table.
constexpr AChklDef kPcurveAttrs[] = {
    {kLayerNo, "layerno", "I"}, {kLayer, "layer", "S"},    {kLineFont, "linefont", "S"},
    {kLineFont, "pattern", "S"}, {kColor, "color", "S"},    {kWeight, "linewidth", "I"},
    {kWeight, "weight", "I"},    {kType, "type", "I"},      {kPlanar, "planar", "I"},
    {0, nullptr, nullptr}};
constexpr double kIdentityRows[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
constexpr int32_t kCornerMarker = 8;
// The largest distance, in model units, that a sample may lie from the mean plane.
constexpr double kPlanarTolerance = 0.0001;

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
// Sends a message to the surface class for the same record. Going through the object's own class
// would come straight back to pcurveMethod.
int32_t parent(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return objMeth(surfaceCls, msg, rec, a, b, c);
}

template <class F>
void eachMember(PcurveObj* p, F&& fn) {
  containEach(p->first, fn);
}
// The next link is read before fn runs, so fn may unlink or release the hole it is given.
template <class F>
void eachHole(PcurveObj* p, F&& fn) {
  for (PcurveObj* h = p->firstHole; h;) {
    PcurveObj* next = h->nextHole;
    fn(h);
    h = next;
  }
}

struct Appender : ContainAppender {
  explicit Appender(PcurveObj* p) : ContainAppender(&p->first, kMemberClearedFlags) {}
};

// Takes a reference on the hole but none on the owner. Adding at the front reverses the order:
// adding A and then B gives the list B, A.
void addHoleFront(PcurveObj* owner, PcurveObj* h) {
  h->owner = owner;
  h->nextHole = owner->firstHole;
  owner->firstHole = h;
  objRef(h);
}

// The list is detached first, so the pcurve shows no holes while they are being released. Each
// hole's links are cleared before its reference is dropped, because it may live on elsewhere, and
// a hole freed here then finds no owner to unlink from.
void releaseHoles(PcurveObj* p) {
  PcurveObj* h = p->firstHole;
  p->firstHole = nullptr;
  while (h) {
    PcurveObj* next = h->nextHole;
    h->owner = nullptr;
    h->nextHole = nullptr;
    objDeRefT(&h);
    h = next;
  }
}

void unlinkFromOwner(PcurveObj* p) {
  if (!p->owner) return;
  // Walking the address of each link lets the first hole be removed in the same way as a later
  // one. The hole's reference is not dropped here.
  for (PcurveObj** at = &p->owner->firstHole; *at; at = &(*at)->nextHole)
    if (*at == p) {
      *at = p->nextHole;
      break;
    }
  p->owner = nullptr;
  p->nextHole = nullptr;
}

int newPcurve(void* rec, intptr_t slotArg) {
  auto** slot = reinterpret_cast<PcurveObj**>(slotArg);
  // An empty slot gets a record of the full pcurve size before the surface sees it; a slot already
  // filled keeps its record.
  if (!*slot) uAllocT(slot, nullptr, 1);
  return parent(objmNew, rec, slotArg);
}

int getAttr(PcurveObj* p, const FeObj* key, FeObj* out) {
  AChklValue rec;
  // The planar answer comes from the flag that pcurvePlanarCheck keeps, so it is as fresh as the
  // last check.
  if (uiAIdl(pcurveAttrTbl, key, &rec) == kPlanar) {
    feMakeInt(out, p->flags & kPcurvePlanar ? 1 : 0);
    return 0;
  }
  return parent(objmAttrGet, p, arg(key), arg(out));
}

// A style key reaches every member and every hole (and so theirs).
int putAttr(PcurveObj* p, const FeObj* key, const FeObj* value) {
  AChklValue rec;
  const int id = uiAIdl(pcurveAttrTbl, key, &rec);
  if (id == kType) {
    // The surface does not know the key: its refusal is not this put's.
    if (uiAChkl(pcurveAttrTbl, key, value, &rec) != kType) return rec.error ? rec.error : FE_TYPECHECK;
    p->type = static_cast<uint8_t>(rec.number);
    parent(objmAttrPut, p, arg(key), arg(value));
    return 0;
  }
  // Planarity is worked out from the geometry, so it is not passed to the parts. Keys outside the
  // table skip this step as well and go only to the surface.
  if (id > 0 && id != kPlanar) {
    // The pcurve's own record, taken before the put and redrawn whole, holds
    // its members and holes, and restoring it puts them back. Records of
    // the parts as well would be restored before it, so that its redo record
    // would be taken over parts already put back, and a redo would give the
    // pcurve the new style and its parts the old.
    eachMember(p, [&](GObj* m) {
      // A locked member keeps its own style while the rest of the chain changes.
      if (!(m->flags & kGobjLocked)) objSend(m, objmAttrPut, arg(key), arg(value));
    });
    eachHole(p, [&](PcurveObj* h) {
      if (!(h->g.flags & kGobjLocked)) objSend(&h->g, objmAttrPut, arg(key), arg(value));
    });
  }
  return parent(objmAttrPut, p, arg(key), arg(value));
}

// While points are dragged in exclusive-or, the envelope's outline stands
// for the whole.
void drawDragBox(PcurveObj* p) {
  double box[6] = {};
  objEnvelope(&p->g, box);
  // The box holds the minimum corner in 0 to 2 and the maximum in 3 to 5. The outline lies flat at
  // the lowest z, and its fifth corner repeats the first to close it.
  const double z = box[2];
  const double corners[5][3] = {
      {box[0], box[1], z}, {box[3], box[1], z}, {box[3], box[4], z}, {box[0], box[4], z}, {box[0], box[1], z}};
  objSeams.linefontSelect(1);
  viewSeams.fMoveTo(corners[0]);
  for (int i = 1; i < 5; ++i) viewSeams.fLineTo(corners[i]);
  objSeams.linefontSelect(0);
}

int draw(PcurveObj* p, intptr_t a, intptr_t b, intptr_t c) {
  parent(objmDraw, p, a, b, c);
  int32_t mode = kGxCopy;
  gxGetParam(2, &mode);
  // Both conditions are needed: a point operation in mode 2 and exclusive-or drawing. Otherwise
  // the members and holes are drawn in full.
  if (classToolSeams.ptOpMode() == 2 && mode == kGxXor) {
    drawDragBox(p);
    return 0;
  }
  eachMember(p, [](GObj* m) { viewSeams.objDraw(m); });
  eachHole(p, [](PcurveObj* h) { viewSeams.objDraw(&h->g); });
  Group* flat = nullptr;
  if (pcurveFlattenCurves(&p->g, &flat) != 0) return 0;
  grpForEach(flat, [](GObj* cv) {
    // Members that carry the joint-start mark get no corner marker; the others get one at their
    // start, parameter 0.
    if (cv->undoMark & kCurveJointStart) return 0;
    double pt[3] = {};
    if (objEvalPt(cv, 0.0, pt) == 0) ptDraw(pt, kCornerMarker);
    return 0;
  });
  // The group holds only copies made for the markers, so it is freed here. The members themselves
  // are untouched.
  grpFree(flat);
  return 0;
}

// Only the members widen the box; the holes are not added.
int envelope(PcurveObj* p, double* box) {
  SurfaceBox u;
  eachMember(p, [&u](GObj* m) { u.add(m); });
  u.get(box);
  return 0;
}

int copy(PcurveObj* p, GObj** slot) {
  if (!*slot) newPcurve(p, arg(slot));
  PcurveObj* c = pcurveOf(*slot);
  if (!c) return 0;
  parent(objmCopy, p, arg(slot));
  c->type = p->type;
  c->flags = p->flags;
  // A slot that came in with a pcurve may still have parts of its own. They go before the
  // duplicates are added, or the copy would hold both.
  containRelease(&c->first);
  releaseHoles(c);
  Appender to(c);
  eachMember(p, [&](GObj* m) {
    if (GObj* d = objDup(m)) to.add(d);
  });
  eachHole(p, [&](PcurveObj* h) {
    GObj* d = objDup(&h->g);
    // addHoleFront takes its own reference. A duplicate that is not a pcurve is freed if nobody
    // holds it.
    if (PcurveObj* dh = pcurveOf(d)) addHoleFront(c, dh);
    else if (d && d->head.ref == 0) objFree(d);
  });
  return 0;
}

// The first answer, then any strictly nearer, from the members and the holes
// whose boxes meet the aperture.
int nearest2d(PcurveObj* p, ObjNearest2dBlock* b) {
  const double r = classToolSeams.hitRadius();
  // The aperture is a square of half-width r around the point, with a z range so wide that depth
  // rules nothing out.
  const double lo[3] = {b->point[0] - r, b->point[1] - r, -1e30};
  const double hi[3] = {b->point[0] + r, b->point[1] + r, 1e30};
  double wlo[3], whi[3];
  vwOutBoxToWorld(lo, hi, wlo, whi);
  CompactBox pick;
  cboxMake(wlo, whi, pick);
  bool answered = false;
  double best = r * r, bestT = -1.0;
  auto ask = [&](GObj* o) {
    CompactBox ob;
    sieveObjBox(o, ob);
    // The box test comes first, so parts away from the aperture never reach objNearest2d.
    if (!cboxOverlap(ob, pick)) return;
    double dist = -1, t = -1;
    if (objNearest2d(o, b->point, b->a, b->b, &dist, &t, b->e) != 0) return;
    // The first answer is taken whatever its distance, so the starting r * r turns nothing away:
    // with r = 5, a first answer of 30 is kept although best began at 25. On a tie the earlier
    // part stays, members before holes.
    if (!answered || dist < best) {
      answered = true;
      best = dist;
      bestT = t;
    }
  };
  eachMember(p, ask);
  eachHole(p, [&](PcurveObj* h) { ask(&h->g); });
  if (!answered) return -1;
  if (b->out1) *b->out1 = best;
  if (b->out2) *b->out2 = bestT;
  return 0;
}

int changed(PcurveObj* p, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  eachMember(p, [](GObj* m) {
    m->flags &= static_cast<uint16_t>(~kMemberClearedFlags);
    objChanged(m, 0);
  });
  eachHole(p, [](PcurveObj* h) { objChanged(&h->g, 0); });
  // A hole leaves the check to its owner, whose samples include the points of its holes.
  if (!p->owner) pcurvePlanarCheck(p);
  return parent(msg, p, a, b, c);
}

int xform(PcurveObj* p, const double* m, GObj** slot, intptr_t mode) {
  // The callback clears the index and hidden flags on each resulting member, the same rule that
  // applies when a member joins.
  containXformChain(&p->first, m, static_cast<int32_t>(mode), [](GObj* now, const GObj*) {
    now->flags &= static_cast<uint16_t>(~kMemberClearedFlags);
  });
  eachHole(p, [&](PcurveObj* h) {
    // The slot already points to the hole, so the hole is transformed in place and its links stay
    // valid.
    GObj* same = &h->g;
    objXform(&h->g, m, &same, static_cast<int32_t>(mode));
  });
  if (slot) *slot = &p->g;
  return 0;
}

// The walk does not stop at a non-zero answer. The results are combined bit by bit, so 1 and 4
// give 5.
int enumMembers(PcurveObj* p, ObjEnumFn fn, void* data) {
  int rc = 0;
  eachMember(p, [&](GObj* m) { rc |= fn(m, data); });
  eachHole(p, [&](PcurveObj* h) { rc |= fn(&h->g, data); });
  return rc;
}

int select(PcurveObj* p, intptr_t mode) {
  // Selecting a hole selects its owner, and so on up, so a pcurve is picked as a whole.
  if (p->owner) return objSelect(&p->owner->g, static_cast<int32_t>(mode));
  containSelect(&p->g, p->first, mode, false);
  return 0;
}

// Stands in for a missing callback and swallows the movetos of the members.
int noMove(const double*, void*) { return 0; }

// The chain comes out as one polyline: one moveto at the first member's
// start, the members' own movetos swallowed.
int linearize(PcurveObj* p, const ObjLinearizeBlock* b) {
  // An empty chain returns here, before its holes are looked at.
  if (!p->first) return 0;
  double start[3] = {};
  objEvalPt(p->first, 0.0, start);
  (b->moveTo ? b->moveTo : noMove)(start, b->data);
  eachMember(p, [b](GObj* m) { objLinearize(m, b->tol, noMove, b->lineTo ? b->lineTo : noMove, b->data); });
  // Holes get the caller's own moveTo, so each starts a separate polyline.
  eachHole(p, [b](PcurveObj* h) { objLinearize(&h->g, b->tol, b->moveTo, b->lineTo, b->data); });
  return 0;
}

// Copies of the members and of the direct holes' members, each keeping its
// source's curve-flag byte without the undo mark.
int flatten(PcurveObj* p, Group** slot) {
  grpBegin();
  // An interrupt sets this flag instead of returning, because grpEnd has to close the group that
  // grpBegin opened.
  bool stopped = false;
  auto take = [&](GObj* first) {
    for (GObj* m = first; m && !stopped; m = m->next) {
      GObj* d = objDup(m);
      if (!d) continue;
      // The mark byte is set from the source after duplicating, so the joint marks draw looks for
      // are the source's own.
      d->undoMark = static_cast<uint8_t>(m->undoMark & ~kCurveUndoMark);
      grpAdd(d);
      if (classToolSeams.spin(1)) stopped = true;
    }
  };
  take(p->first);
  // Only the direct holes are walked; holes inside holes do not enter the group.
  for (PcurveObj* h = p->firstHole; h && !stopped; h = h->nextHole) take(h->first);
  Group* g = grpEnd();
  if (stopped) {
    // After an interrupt the partial group is freed unless something holds it, and the caller gets
    // null.
    if (g && g->head.ref == 0) grpFree(g);
    *slot = nullptr;
    return FE_INTERRUPT;
  }
  *slot = g;
  return 0;
}

int info(PcurveObj* p) {
  objInfoFields(&p->g, 0xFFFFFFFFu);
  // A type that is neither trimmed nor a hole is shown as "Loop".
  const char* kind = p->type == kPcurveTrimmed ? "Trimmed" : p->type == kPcurveHole ? "Hole" : "Loop";
  objSeams.infoAddText("curve_type", kind, static_cast<int32_t>(std::char_traits<char>::length(kind)), 0);
  return 0;
}

// --- Records ----------------------------------------------------------------------------

int32_t add(int32_t n, int32_t m) { return m < 0 ? m : n + m; }
constexpr int32_t kMinRecordBytes = 2;  // a record's header at least

// Writes the member count and records, then the hole count and records, then twelve numbers that
// are the same for every pcurve. The loops stop at the first negative total, and that error is
// returned.
int32_t write(PcurveObj* p, IOStream* s, int32_t n) {
  int32_t count = 0;
  eachMember(p, [&](GObj*) { ++count; });
  n = add(n, ioFormat(s, "i", &count));
  for (GObj* m = p->first; m && n >= 0; m = m->next) n = add(n, objWrite(m, s));
  count = 0;
  eachHole(p, [&](PcurveObj*) { ++count; });
  if (n >= 0) n = add(n, ioFormat(s, "i", &count));
  for (PcurveObj* h = p->firstHole; h && n >= 0; h = h->nextHole) n = add(n, objWrite(h, s));
  double rows[12];
  std::copy_n(kIdentityRows, 12, rows);
  return n < 0 ? n : add(n, ioFormat(s, "12d", rows));
}

// One record; its object (null at the end or for nothing) and whether the
// stream can go on.
bool readOne(IOStream* s, GObj** out, int32_t* n) {
  int32_t end = 0;
  void* obj = nullptr;
  const int32_t r = objRead(s, &end, &obj);
  *out = static_cast<GObj*>(obj);
  // A negative end mark means there is nothing more to read. An object that came with it is freed
  // unless it is already held.
  if (end < 0) {
    if (*out && (*out)->head.ref == 0) objFree(*out);
    *out = nullptr;
    return false;
  }
  // A null object is no error here: the caller skips it and reads the next record.
  if (r > 0) *n += r;
  return true;
}

int32_t read(PcurveObj* p, IOStream* s, int32_t n, uint16_t version) {
  containRelease(&p->first);
  releaseHoles(p);
  int32_t count = 0;
  n = add(n, ioFormat(s, "i", &count));
  if (n < 0) return n;
  // The count comes from the stream, so it is checked before the loop: at two bytes a record, 1000
  // members need at least 2000 bytes.
  if (!containCountFits(s, count, kMinRecordBytes)) return errBadData;
  Appender to(p);
  for (int32_t i = 0; i < count; ++i) {
    GObj* m = nullptr;
    // The stream's own error comes first, and errBadData stands for an early end. Members already
    // added stay in the pcurve.
    if (!readOne(s, &m, &n)) return s->failed ? s->failed : errBadData;
    if (m) to.add(m);
  }
  n = add(n, ioFormat(s, "i", &count));
  if (n < 0) return n;
  if (!containCountFits(s, count, kMinRecordBytes)) return errBadData;
  for (int32_t i = 0; i < count; ++i) {
    GObj* h = nullptr;
    if (!readOne(s, &h, &n)) return s->failed ? s->failed : errBadData;
    if (PcurveObj* ph = pcurveOf(h)) addHoleFront(p, ph);
    else if (h && h->head.ref == 0) objFree(h);
  }
  // Records before version 2 end with the holes. Later ones carry twelve more numbers, which are
  // read only to move the stream past them.
  if (version < 2) return n;
  double rows[12];
  return add(n, ioFormat(s, "12d", rows));
}

int32_t io(PcurveObj* p, IOStream* s, intptr_t b) {
  const int32_t n = parent(objmIO, p, arg(s), b);
  // A zero or negative answer from the surface is passed back before any pcurve data is read or
  // written.
  if (n < 1) return n;
  const uint16_t version = ioClassVersion(s, pcurveCls, kPcurveClassVersion);
  return ioReading(s) ? read(p, s, n, version) : write(p, s, n);
}

// --- Planarity ----------------------------------------------------------------------------

void samples(PcurveObj* p, std::vector<std::array<double, 3>>& pts) {
  eachMember(p, [&](GObj* m) {
    // A member's end is not sampled, since in a joined chain the next member starts there. The
    // middle shows the bulge of a curve that its ends alone would hide.
    for (double t : {0.0, 0.5}) {
      std::array<double, 3> q{};
      if (objEvalPt(m, t, q.data()) == 0) pts.push_back(q);
    }
  });
  eachHole(p, [&](PcurveObj* h) { samples(h, pts); });
}

}  // namespace

uint16_t pcurveClass() { return pcurveCls; }

PcurveObj* pcurveOf(GObj* obj) {
  return obj && pcurveCls && objInClass(obj, "pcurve") > 0 ? reinterpret_cast<PcurveObj*>(obj) : nullptr;
}

uint32_t pcurveHash(GObj* first) { return containSignature(first); }

// Sums over neighbouring samples, the last paired with the first, to get a normal without choosing
// three points. For the unit square (0, 0), (1, 0), (1, 1), (0, 1) the sum is (0, 0, 2), twice the
// area. The flag is set when every sample lies close enough to the plane through the mean.
void pcurvePlanarCheck(PcurveObj* p) {
  std::vector<std::array<double, 3>> pts;
  samples(p, pts);
  // With fewer than two samples the flag stays as it was.
  if (pts.size() < 2) return;
  double nrm[3] = {0, 0, 0}, mean[3] = {0, 0, 0};
  for (size_t i = 0; i < pts.size(); ++i) {
    const auto& a = pts[i == 0 ? pts.size() - 1 : i - 1];
    const auto& b = pts[i];
    nrm[0] += (a[1] - b[1]) * (a[2] + b[2]);
    nrm[1] += (a[2] - b[2]) * (a[0] + b[0]);
    nrm[2] += (a[0] - b[0]) * (a[1] + b[1]);
    for (int k = 0; k < 3; ++k) mean[k] += b[k];
  }
  for (double& v : mean) v /= static_cast<double>(pts.size());
  const double len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
  bool planar = len > 0;  // collinear samples give no normal and no plane
  if (planar) {
    // With a unit normal the products below are true distances, comparable with the tolerance: a
    // sample 0.00005 off passes, one 0.001 off does not.
    for (double& v : nrm) v /= len;
    for (const auto& q : pts) {
      const double d = (q[0] - mean[0]) * nrm[0] + (q[1] - mean[1]) * nrm[1] + (q[2] - mean[2]) * nrm[2];
      if (std::fabs(d) > kPlanarTolerance) planar = false;
    }
  }
  if (planar) p->flags |= kPcurvePlanar;
  else p->flags &= static_cast<uint8_t>(~kPcurvePlanar);
}

int32_t pcurveMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* p = static_cast<PcurveObj*>(rec);
  switch (msg) {
    case objmFree:
      // The parts go and the owner's list is mended before the surface gets the message, since
      // afterwards the record may be gone.
      containRelease(&p->first);
      releaseHoles(p);
      unlinkFromOwner(p);
      return parent(msg, rec, a, b, c);
    case objmAttrGet: return getAttr(p, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmAttrPut: return putAttr(p, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    case objmNew: return newPcurve(rec, a);
    case objmDraw: return draw(p, a, b, c);
    case objmEnvelope: return envelope(p, reinterpret_cast<double*>(a));
    case objmIO: return io(p, reinterpret_cast<IOStream*>(a), b);
    case objmCopy: return copy(p, reinterpret_cast<GObj**>(a));
    case objmNearest2d: return nearest2d(p, reinterpret_cast<ObjNearest2dBlock*>(a));
    case objmChanged: return changed(p, msg, a, b, c);
    case objmXform: return xform(p, reinterpret_cast<const double*>(a), reinterpret_cast<GObj**>(b), c);
    case objmEnumMembers: return enumMembers(p, reinterpret_cast<ObjEnumFn>(a), reinterpret_cast<void*>(b));
    case objmIsCompound: return 1;
    case objmSelect: return select(p, a);
    case objmLinearize: return linearize(p, reinterpret_cast<const ObjLinearizeBlock*>(a));
    case objmFlatten: return flatten(p, reinterpret_cast<Group**>(a));
    case objmInfo: return info(p);
    case objmTypeName: *reinterpret_cast<const char**>(a) = "poly curve"; return 0;
    case objmSignature: *reinterpret_cast<uint32_t*>(a) = pcurveHash(p->first); return 0;
    default: return parent(msg, rec, a, b, c);
  }
}

void pcurveInit(uint16_t parentCls) {
  surfaceCls = parentCls;
  pcurveCls = objClassDefD("pcurve", parentCls, pcurveMethod);
  // Freed before it is defined, so that running the init again starts from an empty table.
  uiAChklFree(&pcurveAttrTbl);
  uiDefAChkl(&pcurveAttrTbl, kPcurveAttrs);
  pcurveBuiltinsInit();
}

void pcurveExit() {
  uiAChklFree(&pcurveAttrTbl);
  pcurveBuiltinsExit();
}
