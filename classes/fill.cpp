/*
 * Keeps a closed boundary of curves and paints its inside as a set of trapezoids. fillMethod
 * receives the messages: those about points and box tests go to the boundary's members through
 * fillForward, drawing paints the cached trapezoids, and what the class does not handle goes to
 * the parent. A change, the end of an edit, a copy and a successful read end in rebuild, which
 * empties the cache and lets zoidDecompose fill it again through addTrapezoid. fillMake, which
 * needs fillInit to have run, builds a new fill from a group.
 */
#include "classes/fill.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/alloc.h"
#include "classes/arc.h"
#include "classes/clstool.h"
#include "classes/line.h"
#include "classes/zoid.h"
#include "fe/op.h"
#include "fe/script.h"
#include "gx/gx.h"
#include "gx/gxplot.h"
#include "model/achkl.h"
#include "model/damage.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/stream.h"
#include "model/style.h"
#include "model/vect.h"
#include "view/vwdraw.h"
#include "view/vwdrawc.h"
#include "view/vwops.h"
#include "view/vwview.h"
#include "view/wplane.h"

// A fill owns its boundary: copies of the objects it was made from, in a
// group it holds one reference to. Its trapezoids are a cache, rebuilt from
// the boundary on every change in the plane of the axes the fill keeps, so
// that a fill turned with its boundary still decomposes in its own plane.

namespace {

// Zero until fillInit; until then fillOf answers null and fillMake fails.
uint16_t fillCls = 0;
AChklEntry* fillAttrTbl = nullptr;
bool showTrapezoids = false;

enum FillAttr : int16_t { kTolerance = 1 };
constexpr AChklDef kFillAttrs[] = {{kTolerance, "tolerance", "R"}, {0, nullptr, nullptr}};

// The pen-weight bits of the style byte: a fill always paints with weight 0.
constexpr uint8_t kPenWeightBits = 0xE0;

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
int32_t parent(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return objMeth(gobjectClass(), msg, rec, a, b, c);
}

void freeTrapezoids(FillObj* f) {
  while (FillTrapezoid* t = f->trapezoids) {
    f->trapezoids = t->next;
    uFree(&t);
  }
}

void addTrapezoid(const double tl[3], const double tr[3], const double bl[3], const double br[3], void* data) {
  auto* f = static_cast<FillObj*>(data);
  FillTrapezoid* t = nullptr;
  uAllocT(&t, nullptr, 1);
  // This order goes round the outline, which draw needs to trace a polygon that does not cross
  // itself.
  const double* corners[4] = {bl, br, tr, tl};
  for (int i = 0; i < 4; ++i) vwWPXVect(0, corners[i], nullptr, t->corners[i]);
  t->next = f->trapezoids;
  f->trapezoids = t;
  if (showTrapezoids) zoidDrawSides(tl, tr, bl, br);
}

// Decomposes the boundary in a temporary plane of the fill's axes, which is
// current meanwhile and released on every path.
int32_t decompose(FillObj* f) {
  const double origin[3] = {0, 0, 0};
  WPlane* temp = vwWPMake(".yyy", 4, 0, origin, f->xAxis, f->yAxis);
  WPlane* previous = aSetWPlane(temp);
  classToolSeams.busy(true);
  if (showTrapezoids) ActivateCurView();
  // zoidDecompose gets the address of a copy, so the fill's own tolerance cannot change.
  double tolerance = f->tolerance;
  const int32_t status =
      zoidDecompose(f->boundary, &tolerance, addTrapezoid, f, nullptr, nullptr, 1, nullptr, kZoidSelectAll);
  if (showTrapezoids) vwRestoreWindow();
  // The former plane is current again before the temporary one goes; that one is freed only if
  // nothing else took a reference.
  aSetWPlane(previous);
  if (temp->head.ref <= 1) vwWPFree(temp);
  classToolSeams.busy(false);
  return status;
}

int32_t rebuild(FillObj* f) {
  // addTrapezoid only adds to the list, so without this the old trapezoids would stay beside the
  // new ones.
  freeTrapezoids(f);
  return decompose(f);
}

// The group's entries, walked with their slots so that a member can be
// replaced in place.
template <class F>
void forEachSlot(Group* g, F&& fn) {
  for (; g; g = g->next)
    for (GObj** e = grpEntries(g); *e; ++e) fn(e);
}

// Puts made in the slot of old, the references following.
void replaceMember(GObj** slot, GObj* made) {
  if (!made || made == *slot) return;
  objRef(made);
  objDeRef(slot);
  *slot = made;
}

// --- Messages ---------------------------------------------------------------------------

int newFill(void* rec, intptr_t a) {
  auto** slot = reinterpret_cast<FillObj**>(a);
  if (!*slot) uAllocT(slot, nullptr, 1);
  const int rc = parent(objmNew, rec, a);
  FillObj* f = *slot;
  if (!f) return rc;
  // The work plane current at creation gives the axes the fill starts with, whatever plane is set
  // later.
  vwWPVect(0, f->xAxis);
  vwWPVect(1, f->yAxis);
  feProcRun(feproc::kFillUpdateNameArray);
  return rc;
}

int attrPut(FillObj* f, const FeObj* key, const FeObj* value, intptr_t c) {
  objDamage(&f->g);
  AChklValue v;
  const int id = uiAIdl(fillAttrTbl, key, &v);
  int rc = 0;
  // A tolerance that fails the check is refused before it is stored and before the parent sees it.
  if (id == kTolerance) {
    if (uiAChkl(fillAttrTbl, key, value, &v) != id) return v.error;
    f->tolerance = v.real;
  }
  rc = parent(objmAttrPut, f, arg(key), arg(value), c);
  // The parent may have put a pen weight into the style, so the bits are cleared after it.
  f->g.style &= static_cast<uint8_t>(~kPenWeightBits);
  return id == kTolerance ? 0 : rc;
}

int draw(FillObj* f, intptr_t a, intptr_t b, intptr_t c) {
  f->g.style &= static_cast<uint8_t>(~kPenWeightBits);
  parent(objmDraw, f, a, b, c);
  int32_t mode = kGxCopy;
  gxGetParam(2, &mode);
  // In exclusive-or mode only the parent's part is drawn.
  if (mode == kGxXor) return 0;
  for (const FillTrapezoid* t = f->trapezoids; t; t = t->next) {
    objSeams.linefontSelect(0);
    gxPolygon(0);
    fMoveTo(t->corners[0]);
    for (int i = 1; i <= 4; ++i) fLineTo(t->corners[i % 4]);
    gxPolygon(1);
  }
  return 0;
}

int envelope(FillObj* f, double* box) { return fillEnvelope(f->boundary, box); }

// The 16-bit words an undo gives back to the boundary read over the old
// one: the lines' selected points and the arcs' flags, in member order.
struct SavedWord {
  bool line;
  uint16_t word;
};
uint16_t* memberWord(GObj* m, bool* isLine) {
  if (LineObj* l = lineOf(m)) {
    *isLine = true;
    return &l->mask;
  }
  if (ArcObj* a = arcOf(m)) {
    *isLine = false;
    return &a->flags;
  }
  return nullptr;
}

std::vector<SavedWord> saveWords(const Group* g) {
  std::vector<SavedWord> out;
  grpForEach(g, [&](GObj* m) {
    bool isLine = false;
    if (const uint16_t* w = memberWord(m, &isLine)) out.push_back({isLine, *w});
    return 0;
  });
  return out;
}

void giveBackWords(const Group* g, const std::vector<SavedWord>& saved) {
  size_t k = 0;
  grpForEach(g, [&](GObj* m) {
    bool isLine = false;
    uint16_t* w = memberWord(m, &isLine);
    // Words are matched by position among lines and arcs, so k moves on even when the kinds
    // differ. If a line and an arc were saved and two lines come back, the first gets its word and
    // the second keeps its own.
    if (!w || k >= saved.size()) return 0;
    // A word of the other kind would mean something else here.
    if (saved[k].line == isLine) *w = saved[k].word;
    ++k;
    return 0;
  });
}

int32_t add(int32_t n, int32_t m) { return m < 0 ? -1 : n + m; }

// A damaged record ends the read by an abort that frees the stream, and
// the style state with it: the bracket is closed only on the way out.
int32_t ioFields(FillObj* f, IOStream* s, intptr_t b) {
  int32_t n = parent(objmIO, f, arg(s), b);
  if (n <= 0) return n;
  const bool reading = ioReading(s);
  std::vector<SavedWord> saved;
  // The words must be taken now, since the group field below replaces the boundary.
  if (reading && f->boundary) saved = saveWords(f->boundary);
  n = add(n, ioFormat(s, "xx6d", &f->reserved, &f->tolerance, f->xAxis));
  // The group field checks its count against the bytes left.
  if (n >= 0) n = add(n, ioFormat(s, "G", &f->boundary));
  if (reading && n >= 0) {
    // The words go back first, so that rebuild works on the members in their final state. A write
    // or a failed read leaves the trapezoids alone.
    giveBackWords(f->boundary, saved);
    rebuild(f);
  }
  return n;
}

int32_t io(FillObj* f, IOStream* s, intptr_t b) {
  styleIOBegin(s);
  const int32_t n = ioFields(f, s, b);
  styleIOEnd(s);
  return n;
}

int copy(FillObj* f, GObj** slot) {
  if (!*slot) newFill(&fillCls, arg(slot));
  FillObj* c = fillOf(*slot);
  if (!c) return 0;
  parent(objmCopy, f, arg(slot));
  objDeRef(&c->boundary);
  // The copy gets its own boundary group, so later edits of one fill do not reach the other.
  c->boundary = grpCopy(f->boundary, 1);
  objRef(c->boundary);
  c->tolerance = f->tolerance;
  // A fill made by newFill has the axes of the current work plane; the source's have to replace
  // them before rebuild uses them.
  vectCopy3(f->xAxis, c->xAxis);
  vectCopy3(f->yAxis, c->yAxis);
  parent(objmChanged, c);
  rebuild(c);
  return 0;
}

int changed(FillObj* f) {
  parent(objmChanged, f);
  rebuild(f);
  return 0;
}

int xform(FillObj* f, const double* m, GObj** result) {
  if (!result) return 0;
  // The fill is changed in place and handed back as its own result. The trapezoids are not rebuilt
  // here but on the changed message.
  fillXformMembers(f->boundary, m);
  vectXform0(f->xAxis, m, f->xAxis);
  vectXform0(f->yAxis, m, f->yAxis);
  *result = &f->g;
  return 0;
}

int editEnd(FillObj* f, intptr_t a) {
  // The members finish their edit first, so that changed decomposes their final shape.
  grpForEach(f->boundary, [a](GObj* m) {
    objEditEnd(m, a);
    return 0;
  });
  changed(f);
  objDrawDeferred(&f->g);
  return 0;
}

int info(FillObj* f) {
  objInfoFields(&f->g, static_cast<uint32_t>(-49));
  objSeams.infoAddLength("tolerance", f->tolerance, (f->g.flags & kGobjLocked) ? 0 : 1);
  return 0;
}

// --- Member forwarding ------------------------------------------------------------------

int noPoint(void*, void*) { return 0; }

// Enumerating from index 0 with a callback that does nothing returns the number of points.
int32_t pointCount(GObj* m) { return objEnumPts(m, noPoint, nullptr, 0); }

// The member whose points hold the global index, and its local index.
GObj* memberAt(const Group* g, intptr_t index, intptr_t* local) {
  intptr_t base = 0;
  GObj* found = nullptr;
  grpForEach(g, [&](GObj* m) {
    // With members of 2 and 3 points, index 3 misses the first (base 0) and gives the second (base
    // 2) with local index 1. An index out of range gives null and leaves local unset.
    const int32_t n = pointCount(m);
    if (index >= base && index < base + n) {
      found = m;
      *local = index - base;
      return 1;
    }
    base += n;
    return 0;
  });
  return found;
}

// Message 318's region test at the probe's height: the crossings of the
// members' screen outlines, the odd count of a vertex on the line mended.
bool inside(const Group* boundary, const double* probe) {
  double tol = classToolSeams.hitRadius() / vwGetCurOutScale();
  if (!(tol >= 0.01)) tol = 0.01;
  struct Scan {
    double y;
    double prev[3];
    std::vector<double> xs;
  } scan{probe[1], {0, 0, 0}, {}};
  ObjPtFn moveTo = [](const double* p, void* data) {
    auto* s = static_cast<Scan*>(data);
    vwWorldToScreen(p, s->prev);
    return 0;
  };
  ObjPtFn lineTo = [](const double* p, void* data) {
    auto* s = static_cast<Scan*>(data);
    double q[3];
    vwWorldToScreen(p, q);
    // A horizontal edge has lo equal to hi and never counts, which also keeps the division below
    // from a zero height. For edges from y 0 to 10 and on to 20, a probe at 10 counts only the
    // second.
    const double lo = std::min(s->prev[1], q[1]), hi = std::max(s->prev[1], q[1]);
    // Half-open, so that a vertex on the line counts once for a passing outline.
    if (s->y >= lo && s->y < hi) s->xs.push_back(s->prev[0] + (s->y - s->prev[1]) / (q[1] - s->prev[1]) * (q[0] - s->prev[0]));
    vectCopy3(q, s->prev);
    return 0;
  };
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  grpForEach(boundary, [&](GObj* m) {
    double box[6] = {0, 0, 0, 0, 0, 0};
    objEnvelope(m, box);
    vectExpand3(box, lo, hi);
    vectExpand3(box + 3, lo, hi);
    objLinearizeWorld(m, tol, moveTo, lineTo, &scan);
    return 0;
  });
  std::vector<double>& xs = scan.xs;
  std::sort(xs.begin(), xs.end());
  // In an odd count of three or more, the left value of the first close pair is doubled to make
  // the total even. If close is 0.01, then 10, 10.005, 50 becomes 10, 10, 10.005, 50.
  if (xs.size() % 2 && xs.size() > 2) {
    const double close = 0.00001 * PtDistance3(lo, hi);
    for (size_t i = 0; i + 1 < xs.size(); ++i)
      if (xs[i + 1] - xs[i] < close) {
        xs.insert(xs.begin() + static_cast<std::ptrdiff_t>(i) + 1, xs[i]);
        break;
      }
  }
  // With crossings 10 and 50, a probe at 30 has one on its left and is inside; at 60 it has two
  // and is outside. The size test asks for a crossing not on the left as well, which matters when
  // the count stayed odd.
  const auto left = std::count_if(xs.begin(), xs.end(), [&](double x) { return x < probe[0]; });
  return left % 2 == 1 && static_cast<size_t>(left) < xs.size();
}

}  // namespace

// --- Shared with the hatch ----------------------------------------------------------------

bool fillForward(GObj* self, Group* boundary, int32_t msg, intptr_t a, intptr_t b, intptr_t c, int32_t* result) {
  // The return value says whether the message was handled, with the answer in result; false leaves
  // the message to the caller.
  auto fn = reinterpret_cast<ObjEnumFn>(a);
  auto* data = reinterpret_cast<void*>(b);
  int32_t index = static_cast<int32_t>(c);
  intptr_t local = 0;
  switch (msg) {
    case objmEnumPts:
    case objmPtEnumSel:
      grpForEach(boundary, [&](GObj* m) {
        // Each member starts at the index the one before returned, so the points are numbered
        // through the whole boundary; memberAt counts in the same order.
        index = msg == objmEnumPts ? objEnumPts(m, fn, data, index) : objPtEnumSel(m, fn, data, index);
        return 0;
      });
      *result = index;
      return true;
    case objmRelinkVerts:
      grpForEach(boundary, [a](GObj* m) { return objRelinkVerts(m, a), 0; });
      *result = 0;
      return true;
    case objmBoxTest: {
      // Every member has to pass; the walk stops at the first that fails, and an empty boundary
      // passes.
      bool all = true;
      grpForEach(boundary, [&](GObj* m) {
        if (!objBoxTest(m, reinterpret_cast<const void*>(b))) all = false;
        return all ? 0 : 1;
      });
      *result = all ? 1 : 0;
      return true;
    }
    case objmPtSelect: {
      if (GObj* m = memberAt(boundary, c, &local)) objPtSelect(m, a, static_cast<int32_t>(b), local);
      // The owner's flag is worked out afresh from the members, since clearing a point in one may
      // leave points selected in another.
      bool any = false;
      grpForEach(boundary, [&](GObj* m) { return (any = any || (m->flags & kGobjPtsSelected)), 0; });
      if (any) self->flags |= kGobjPtsSelected;
      else self->flags &= static_cast<uint16_t>(~kGobjPtsSelected);
      *result = 0;
      return true;
    }
    case objmPtLock:
      if (GObj* m = memberAt(boundary, c, &local)) objPtSelectOne(m, a, b, local);
      *result = 0;
      return true;
    case objmPtMove:
      grpForEach(boundary, [&](GObj* m) { return objPtMove(m, reinterpret_cast<const double*>(a), b, c), 0; });
      *result = 0;
      return true;
    case objmPtXform:
      grpForEach(boundary, [&](GObj* m) { return objPtXform(m, reinterpret_cast<const double*>(a), b), 0; });
      *result = 0;
      return true;
    default: return false;
  }
}

int fillEnvelope(const Group* boundary, double* box) {
  bool first = true;
  grpForEach(boundary, [&](GObj* m) {
    double b[6] = {0, 0, 0, 0, 0, 0};
    objEnvelope(m, b);
    // The first member's box replaces whatever box held, so the caller need not prepare it; an
    // empty boundary leaves it untouched.
    if (first) std::copy_n(b, 6, box);
    vectExpand3(b, box, box + 3);
    vectExpand3(b + 3, box, box + 3);
    first = false;
    return 0;
  });
  return 0;
}

GObj* fillTakeOthers(const Group* g, FillSlotFn slotOf) {
  int32_t own = 0, others = 0;
  GObj* only = nullptr;
  grpForEach(g, [&](GObj* m) {
    if (slotOf(m)) {
      only = m;
      ++own;
    } else {
      ++others;
    }
    return 0;
  });
  // Exactly one member with a slot and at least one without are needed; otherwise nothing changes
  // and the answer is null.
  if (own != 1 || others == 0) return nullptr;
  grpBegin();
  grpForEach(g, [&](GObj* m) {
    if (!slotOf(m)) grpAdd(objDup(m));
    return 0;
  });
  Group* boundary = grpEnd();
  objRef(boundary);
  Group** slot = slotOf(only);
  objDeRef(slot);
  *slot = boundary;
  return only;
}

void fillXformMembers(Group* boundary, const double* m) {
  forEachSlot(boundary, [m](GObj** e) {
    // objXform may put a different object into self; replaceMember then swaps it into the slot.
    GObj* self = *e;
    objXform(self, m, &self, 0);
    replaceMember(e, self);
  });
}

int fillEditBegin(GObj* self, Group* boundary, intptr_t a) {
  objDamage(self);
  const bool noPoints = !(self->flags & kGobjPtsSelected);
  grpForEach(boundary, [&](GObj* m) {
    // Without selected points on the owner, members of class myCurve are marked selected; in other
    // cases the mark is cleared. This comes before the member's edit begin, so that the member
    // already carries the right mark.
    if (noPoints && objInClass(m, "myCurve") > 0) m->flags |= kGobjSelected;
    else m->flags &= static_cast<uint16_t>(~kGobjSelected);
    objEditBegin(m, a);
    return 0;
  });
  parent(objmEditBegin, self, a);
  return -1;
}

int fillNearest2d(const Group* boundary, ObjNearest2dBlock* block) {
  // A point inside the region is at distance 0, so the outline is not searched.
  if (boundary && inside(boundary, block->point)) {
    if (block->out1) *block->out1 = 0;
    if (block->out2) *block->out2 = 0;
    return 0;
  }
  bool answered = false;
  double best = -1, param = -1;
  grpForEach(boundary, [&](GObj* m) {
    double d = -1, t = -1;
    objNearest2d(m, block->point, block->a, block->b, &d, &t, block->e);
    // A negative distance means the member has no answer; on a tie the earlier member stays.
    if (d < 0) return 0;
    if (!answered || d < best) {
      best = d;
      param = t;
      answered = true;
    }
    return 0;
  });
  if (!answered) return -1;
  if (block->out1) *block->out1 = best;
  if (block->out2) *block->out2 = param;
  return 0;
}

// --- The class ----------------------------------------------------------------------------

uint16_t fillClass() { return fillCls; }

FillObj* fillOf(GObj* obj) {
  return obj && fillCls && objInClass(obj, "fill") > 0 ? reinterpret_cast<FillObj*>(obj) : nullptr;
}

void fillShowTrapezoids(bool on) { showTrapezoids = on; }

int32_t fillMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* f = static_cast<FillObj*>(rec);
  int32_t result = 0;
  switch (msg) {
    case objmFree:
      objDeRef(&f->boundary);
      freeTrapezoids(f);
      return parent(msg, rec, a, b, c);
    case objmAttrPut: return attrPut(f, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), c);
    case objmNew: return newFill(rec, a);
    case objmDraw: return draw(f, a, b, c);
    case objmEnvelope: return envelope(f, reinterpret_cast<double*>(a));
    case objmIO: return io(f, reinterpret_cast<IOStream*>(a), b);
    case objmCopy: return copy(f, reinterpret_cast<GObj**>(a));
    case objmNearest2d: return fillNearest2d(f->boundary, reinterpret_cast<ObjNearest2dBlock*>(a));
    case objmChanged: return changed(f);
    case objmXform: return xform(f, reinterpret_cast<const double*>(a), reinterpret_cast<GObj**>(b));
    case objmEditBegin: return fillEditBegin(&f->g, f->boundary, a);
    case objmEditEnd: return editEnd(f, a);
    case objmInfo: return info(f);
    case objmViewBound: return 1;
    default:
      // Some messages reach the class without an object.
      if (f && fillForward(&f->g, f->boundary, msg, a, b, c, &result)) return result;
      return parent(msg, rec, a, b, c);
  }
}

int fillMake(const Group* group, double tolerance, GObj** out) {
  *out = nullptr;
  // The sweep counts crossings only: a side missing along the sweep (a
  // rectangle without its top) still pairs them and would close the gap.
  if (!grpIsClosed(group)) return 1;
  GObj* made = nullptr;
  if (!fillCls || newFill(&fillCls, arg(&made)) != 0 || !made) {
    objFree(made);
    return 1;
  }
  FillObj* f = reinterpret_cast<FillObj*>(made);
  f->tolerance = tolerance;
  f->boundary = grpCopy(group, 1);
  objRef(f->boundary);
  // A new fill has no trapezoids to drop, so decompose is enough without rebuild. On failure the
  // half-made fill is freed and out stays null.
  if (decompose(f) != kZoidOk) {
    objFree(made);
    return 1;
  }
  *out = made;
  return 0;
}

void fillInit() {
  // Freeing the table first keeps a repeated init from losing the old one.
  uiAChklFree(&fillAttrTbl);
  uiDefAChkl(&fillAttrTbl, kFillAttrs);
  fillCls = objClassDefD("fill", gobjectClass(), fillMethod);
  feInstallOpDS<aFill>("aFill", "Q[group]RI#B");
  feInstallOpDS<aFillChangeStyle>("aFillChangeStyle", "QR");
  feInstallOpDS<aFillGetStyle>("aFillGetStyle", "Q#Q");
}

void fillExit() {
  uiAChklFree(&fillAttrTbl);
  showTrapezoids = false;
}
