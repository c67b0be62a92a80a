/*
 * Cuts one curve at its crossings with other objects. trimSplitCurve returns the pieces between
 * cuts; trimRun returns the piece nearest a screen point and what is left on either side. Both
 * gather parameters in a TrimList through addAllCuts, which descends into compounds until
 * addCrossings meets plain curves. The list must be sorted and thinned before pieces are made,
 * since neighbouring entries are taken as the ends of a piece.
 */
#include "tools/trim.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/log.h"
#include "base/alloc.h"
#include "fe/api.h"
#include "fe/op.h"
#include "model/ctm.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/isect.h"

// A trim list holds parameters on one curve: the two ends (or, for a closed
// curve, -1 and 2 standing for "no cut yet" on either side of the seam) and
// every crossing with a cutter. It is sorted once, after all cutters.

namespace {

constexpr double kCheckSlack = 1e-6;
constexpr double kPickTolerance = 0.1;
constexpr intptr_t kNearestMode = 5;

int addMember(void* item, void* data) {
  trimAddCuts(static_cast<GObj*>(item), static_cast<TrimList*>(data));
  return 0;
}

void addCrossings(GObj* cutter, TrimList* list) {
  int32_t count = 0;
  uint32_t capacity = 0;
  IsectParamPt* on = nullptr;
  IsectParamPt* other = nullptr;
  // Without extend both parameters must lie in 0 to 1 with a slack of 1e-6: 1.0000005 passes,
  // 1.00001 does not.
  const int32_t options = list->extend ? kIsectAskRange : 0;
  curveApparentIntersect(list->curve, options, cutter, options, &count, &capacity, &on, &other, 0);
  for (int32_t k = 0; k < count; ++k) {
    if (!list->extend) {
      if (on[k].t < -kCheckSlack || other[k].t < -kCheckSlack) {
        print("First Check Failed!\n");
        continue;
      }
      if (on[k].t > 1 + kCheckSlack || other[k].t > 1 + kCheckSlack) {
        print("Second Check Failed!\n");
        continue;
      }
    }
    trimListAdd(list, on[k].t);
  }
  uFree(&on);
  uFree(&other);
}

GObj* piece(GObj* curve, double t0, double t1) {
  // A piece through the seam of a closed curve runs on past 1.
  if (t0 >= t1) t1 += 1;
  GObj* out = nullptr;
  objReParam(curve, t0, t1, &out);
  if (out && (curve->flags & kGobjSelected)) objSelect(out, 1);
  return out;
}

Group* groupOf(GObj* a, GObj* b) {
  grpBegin();
  if (a) grpAdd(a);
  if (b) grpAdd(b);
  return grpEnd();
}

// The transforms met inside compounds are kept for their members' copies.
void addAllCuts(const Group* cutters, TrimList* list) {
  ctmKeep(1);
  grpForEach(cutters, [&](GObj* m) {
    trimAddCuts(m, list);
    return 0;
  });
  ctmKeep(-1);
}

bool isTrimmable(GObj* obj) { return objInClass(obj, "curve") > 0 || objInClass(obj, "wall") > 0; }

}  // namespace

int doReParam(GObj* curve, double t0, double t1, GObj** slot) {
  const int rc = objReParam(curve, t0, t1, slot);
  // The slot decides about the swap, not rc: null or the same curve means there is nothing to
  // store.
  GObj* made = *slot;
  if (made && made != curve && (curve->flags & kGobjInSieve)) {
    objDelete(curve, 1);
    objStore(made);
  }
  return rc;
}

void trimListAdd(TrimList* list, double t) {
  // A NaN would break the ordering the sort relies on.
  if (!std::isfinite(t)) return;
  if (list->count == list->capacity) {
    const int32_t grown = list->capacity + 8;
    auto* bigger = static_cast<double*>(std::realloc(list->t, sizeof(double) * grown));
    // The old block and count stay valid when realloc fails; only the new value is dropped.
    if (!bigger) return;
    list->t = bigger;
    list->capacity = grown;
  }
  list->t[list->count++] = t;
}

void trimListFree(TrimList* list) {
  std::free(list->t);
  list->t = nullptr;
  list->count = list->capacity = 0;
}

void trimAddCuts(GObj* obj, TrimList* list) {
  if (!obj) return;
  if (objInClass(obj, "curve") <= 0) {
    if (objIsCompound(obj) <= 0) return;
    // Members of a clump are used where they lie. Other compounds raise depth, which makes the
    // recursive call cut with a copy moved by the kept transform.
    const bool nests = objInClass(obj, "clump") <= 0;
    if (nests) ++list->depth;
    objEnumMembers(obj, addMember, list, 0);
    if (nests) --list->depth;
    return;
  }
  GObj* cutter = obj;
  if (list->depth > 0) {
    GObj* copy = nullptr;
    if (objCopyXform(obj, ctmGetKept(), &copy) != 0 || !copy) return;
    cutter = copy;
  }
  objRef(cutter);
  addCrossings(cutter, list);
  // At depth 0 the cutter is the caller's object and must already have a holder, so the count is
  // at least 2 after objRef. A copy made above is exempt.
  if (cutter->head.ref == 1 && list->depth == 0) {
    panic("unreferenced object in trim");
    return;
  }
  objDeRef(&cutter);
}

void trimSortUnique(TrimList* list) {
  std::sort(list->t, list->t + list->count);
  int32_t kept = 0;
  // A run of close values shrinks to its last: of 0, 0.5, 0.500000001 and 1, the gap of 1e-9 is
  // under kTrimSame and 0.5 goes.
  for (int32_t i = 0; i < list->count; ++i) {
    // Of two near neighbours the later one stays.
    if (i + 1 < list->count && list->t[i + 1] - list->t[i] < kTrimSame) continue;
    list->t[kept++] = list->t[i];
  }
  list->count = kept;
}

Group* trimSplitCurve(GObj* curve, const Group* cutters) {
  TrimList list{};
  list.curve = curve;
  // The seam of a closed curve stays a split point here, unlike in trimRun.
  trimListAdd(&list, 0);
  trimListAdd(&list, 1);
  addAllCuts(cutters, &list);
  trimSortUnique(&list);
  grpBegin();
  if (list.count <= 2) {
    grpAdd(curve);
  } else {
    for (int32_t i = 0; i + 1 < list.count; ++i) {
      GObj* p = nullptr;
      objReParam(curve, list.t[i], list.t[i + 1], &p);
      if (!p) continue;
      if (curve->flags & kGobjSelected) objSelect(p, 1);
      grpAdd(p);
    }
  }
  trimListFree(&list);
  return grpEnd();
}

int trimRun(const double screen[2], const Group* g1, const Group* g2, int32_t extend, Group** picked, Group** rest) {
  *picked = *rest = nullptr;
  GObj* curve = nullptr;
  grpForEach(g1, [&](GObj* m) {
    if (!isTrimmable(m)) return 0;
    curve = m;
    return 1;
  });
  if (!curve) return -1;

  // A wall answers this query on its reference line.
  double d = -1, t = 0, tol = kPickTolerance;
  objNearest2d(curve, screen, &tol, nullptr, &d, &t, reinterpret_cast<void*>(kNearestMode));

  TrimList list{};
  list.curve = curve;
  list.extend = extend;
  const bool closed = objIsClosed(curve) == 1;
  if (closed) {
    trimListAdd(&list, -1);
    trimListAdd(&list, 2);
  } else if (!extend) {
    trimListAdd(&list, 0);
    trimListAdd(&list, 1);
  }
  addAllCuts(g2, &list);

  std::sort(list.t, list.t + list.count);
  // With extend an open curve started without its ends; each is added only where no cut reaches
  // it. A lone cut at 1.4 leaves 0 and 1.4, one at 0.5 gives 0, 0.5 and 1. The sort above makes
  // the first and last entries the extremes.
  if (list.count == 0 || list.t[list.count - 1] < 1) trimListAdd(&list, 1);
  if (list.count == 0 || list.t[0] > 0) trimListAdd(&list, 0);
  std::sort(list.t, list.t + list.count);
  print("trim%d, t=%g:", list.count, t);
  for (int32_t i = 0; i < list.count; ++i) print(" %g,", list.t[i]);
  print("\n");
  trimSortUnique(&list);

  double* v = list.t;
  int32_t n = list.count;
  // v[c - 1] and v[c] enclose t, the last interval being the default. For 0, 0.3, 0.7, 1 and t =
  // 0.5, c is 2.
  int32_t c = n - 1;
  for (int32_t i = 1; i <= n - 2; ++i)
    if (t < v[i]) {
      c = i;
      break;
    }
  if (closed && n == 3) {
    // One cut: the whole loop, starting and ending at it.
    const double x = v[1];
    // A cut at 0.3 gives 0.3 to 1.3 for t = 0.7 and -0.7 to 0.3 for t = 0.1.
    v[0] = t < x ? x - 1 : x;
    v[1] = t < x ? x : x + 1;
    n = 2;
    c = 1;
  } else if (closed && n > 3) {
    // The first and last intervals join through the seam.
    const double first = v[1], last = v[n - 2];
    v[0] = last;
    v[n - 1] = first;
    // Cuts at 0.2 and 0.6 with t = 0.9 end as 0.2, 0.6, 0.2: piece makes the picked part run 0.6
    // to 1.2 and the rest 0.2 to 0.6. Both values are read first, as the writes may hit their
    // slots.
    const double a = v[c], b = v[c - 1];
    v[0] = a;
    v[1] = b;
    v[2] = a;
    n = 3;
    c = 2;
  } else if (closed) {
    // Nothing cuts it: the whole curve.
    v[0] = 0;
    v[n - 1] = 1;
  }

  GObj* main = piece(curve, v[c - 1], v[c]);
  // Each side stays one piece however many cuts it holds: 0.2, 0.4, 0.6 and t = 0.7 leave 0 to 0.6
  // before.
  GObj* before = c > 1 ? piece(curve, v[0], v[c - 1]) : nullptr;
  GObj* after = c < n - 1 ? piece(curve, v[c], v[n - 1]) : nullptr;
  *picked = groupOf(main, nullptr);
  *rest = groupOf(before, after);
  trimListFree(&list);
  return 0;
}

namespace {

int aTrim(const FeArgSlot* screen, void* g1, void* g2, int32_t flags, void** picked, void** rest) {
  *picked = *rest = nullptr;
  const double p[2] = {screen[0].r, screen[1].r};
  Group* a = nullptr;
  Group* b = nullptr;
  const int rc = trimRun(p, static_cast<const Group*>(g1), static_cast<const Group*>(g2), flags & 1, &a, &b);
  *picked = a;
  *rest = b;
  return rc;
}

}  // namespace

void trimInit() {
  feInstallOpDS<aTrim>("aTrim", "A{DD}Q[group]Q[group]I#QQ/point group group extend # group group/");
}
