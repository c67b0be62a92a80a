/*
 * Gives scripts their calls for making, logging and trimming NURBS surfaces. The two makers share
 * make(), which checks the script arrays against the orders and counts, copies them into plain
 * vectors and hands those to nurbSurfMake. The other calls take a group and look in it for
 * surfaces or curves. nurbSurfBuiltinsInit ties each function to its script name and argument
 * codes.
 */
#include "freeform/nurbsurfop.h"

#include <vector>

#include "base/log.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/op.h"
#include "freeform/nurbsurf.h"
#include "freeform/nurbtrim.h"
#include "model/damage.h"
#include "model/gobject.h"
#include "model/group.h"

namespace {

bool isArray(const FeObj* v) { return v && feIs(v, FeType::Array); }

// The array's numbers; FE_TYPECHECK for an element that is not one.
int numbers(const FeObj* a, std::vector<double>* out) {
  // The output is sized before it is filled, so after a failure it holds a mix of numbers read and
  // zeros and must not be used.
  const int32_t n = feArrayLength(a);
  out->resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    if (feValNum(feArrayAt(a, i), &(*out)[static_cast<size_t>(i)]) != 0) return FE_TYPECHECK;
  return 0;
}

// The wanted length is 64 bits wide because a product of two counts may not fit in 32.
bool lengthIs(const FeObj* a, int64_t want, const char* complaint) {
  if (feArrayLength(a) == want) return true;
  print("%s", complaint);
  return false;
}

// Builds a surface and returns it in a group. A wrong kind of argument, a wrong length or a
// refusal by nurbSurfMake gives -1; an element that is not a number gives FE_TYPECHECK. In all
// these cases the output stays null.
int make(int32_t ku, int32_t kv, int32_t nu, int32_t nv, const FeObj* xyz, const FeObj* w, const FeObj* uk,
         const FeObj* vk, int32_t iu, int32_t iv, void** out, bool rational) {
  *out = nullptr;
  if (!isArray(xyz) || (rational && !isArray(w)) || !isArray(uk) || !isArray(vk)) return -1;
  const int64_t points = int64_t{nu} * nv;
  // nurbSurfMake gets bare pointers without lengths, so the sizes have to be proved here. A net of
  // 4 by 5 needs 60 coordinates and 20 weights.
  if (!lengthIs(xyz, points * 3, "nurbSurfMake: xyz array wrong length\n")) return -1;
  if (rational) {
    // Refuses empty weights even when a count of 0 would make their length match.
    if (feArrayLength(w) == 0) return -1;
    if (!lengthIs(w, points, "nurbSurfMake: w array wrong length\n")) return -1;
  }
  // A knot vector holds order plus count numbers: order 4 with 5 points needs 9.
  if (!lengthIs(uk, int64_t{ku} + nu, "nurbSurfMake: uknot vector wrong length\n")) return -1;
  if (!lengthIs(vk, int64_t{kv} + nv, "nurbSurfMake: vknot vector wrong length\n")) return -1;
  std::vector<double> p, weights, u, v;
  if (int rc = numbers(xyz, &p)) return rc;
  if (rational)
    if (int rc = numbers(w, &weights)) return rc;
  if (int rc = numbers(uk, &u)) return rc;
  if (int rc = numbers(vk, &v)) return rc;
  GObj* s = nullptr;
  if (nurbSurfMake(ku, kv, nu, nv, p.data(), rational ? weights.data() : nullptr, u.data(), v.data(), iu, iv, &s) != 0)
    return -1;
  *out = grpObj(s);
  return 0;
}

// The walk must end at the callback's 1: found is set anew for each object, so a later object that
// is no surface would clear it.
NurbSurf* firstSurface(const Group* g) {
  NurbSurf* found = nullptr;
  grpForEach(g, [&found](GObj* o) {
    found = nurbSurfOf(o);
    return found ? 1 : 0;
  });
  return found;
}

void logSurface(const NurbSurf* s) {
  const bool rational = s->flags & kNurbRational;
  print("uorder:%d vorder:%d\n", s->orderU, s->orderV);
  print("m:%d n:%d\n", s->nu, s->nv);
  print("control points %s\n", rational ? "(rational)" : "");
  for (int32_t i = 0; i < s->nu; ++i) {
    for (int32_t j = 0; j < s->nv; ++j) {
      // Rational points are printed as stored, multiplied by their weight.
      const double* p = s->rows[i].points + 3 * j;
      print(" [%g,%g,%g", p[0], p[1], p[2]);
      if (rational) print(",%g]", s->rows[i].weights[j]);
      else print("]");
    }
    print("\n");
  }
  print("uknots\n");
  for (int32_t i = 0; i < s->nu + s->orderU; ++i) print(" %g", s->uKnots[i]);
  print("\nvknots\n");
  for (int32_t i = 0; i < s->nv + s->orderV; ++i) print(" %g", s->vKnots[i]);
  print("\nnuc:%d nvc:%d\n", s->iu, s->iv);
}

}  // namespace

int aNurbSurfMake(int32_t ku, int32_t kv, int32_t nu, int32_t nv, const FeObj* xyz, const FeObj* uk, const FeObj* vk,
                  int32_t iu, int32_t iv, void** out) {
  // The null weights are never looked at, because the last argument is false.
  return make(ku, kv, nu, nv, xyz, nullptr, uk, vk, iu, iv, out, false);
}

int aNurbSurfMakeR(int32_t ku, int32_t kv, int32_t nu, int32_t nv, const FeObj* xyz, const FeObj* w, const FeObj* uk,
                   const FeObj* vk, int32_t iu, int32_t iv, void** out) {
  return make(ku, kv, nu, nv, xyz, w, uk, vk, iu, iv, out, true);
}

int aNurbSurfGet(void* group) {
  grpForEach(static_cast<const Group*>(group), [](GObj* o) {
    if (const NurbSurf* s = nurbSurfOf(o)) logSurface(s);
    // Returning 0 keeps the walk going, so each surface in the group is logged.
    return 0;
  });
  return 0;
}

int aNurbSurfTrimLoops(void* group, const FeArgSlot* rect, void** out) {
  // The order is that of trimAddFrame: low u, low v, high u, high v.
  const double r[4] = {rect[0].r, rect[1].r, rect[2].r, rect[3].r};
  *out = trimLoopsInRect(static_cast<const Group*>(group), r);
  return 0;
}

// Marks the region that owns the piece nearest to the point. The region stays in the array, so the
// indexes of the others hold; the walks over shown parts skip it by its flag. Without a surface or
// a piece in reach the answer is -1 and nothing changes.
int aNurbSurfRemoveRegion(void* group, const FeArgSlot* point, double number) {
  NurbSurf* s = firstSurface(static_cast<const Group*>(group));
  if (!s) return -1;
  const double p[2] = {point[0].r, point[1].r};
  int32_t picked = -1;
  double best = 0;
  for (int32_t r = 0; r < s->regionCount; ++r)
    for (GObj* c = s->regions[r].pieces; c; c = c->next) {
      // Set afresh for each piece, because the tolerance is passed by address and could come back
      // altered.
      double tol = number, d = -1, t = -1;
      if (objNearest2d(c, p, &tol, nullptr, &d, &t, nullptr) != 0) continue;
      if (picked < 0 || d < best) {
        picked = r;
        best = d;
      }
    }
  if (picked < 0) return -1;
  // What the region drew is repainted without it.
  aObjErase(s);
  s->regions[picked].flags |= kTrimRegionRemoved;
  return 0;
}

void nurbSurfBuiltinsInit() {
  // The codes must follow the parameter lists: the rational maker has one O more, for its weights,
  // and the three functions with an output pointer are the ones with a # part.
  feInstallOpDS<aNurbSurfMake>("aNurbSurfMake", "iiiiOOOii#Q");
  feInstallOpDS<aNurbSurfMakeR>("aNurbSurfMakeR", "iiiiOOOOii#Q");
  feInstallOpDS<aNurbSurfGet>("aNurbSurfGet", "Q");
  feInstallOpDS<aNurbSurfTrimLoops>("aNurbSurfTrimLoops", "QA{4D}#Q");
  feInstallOpDS<aNurbSurfRemoveRegion>("aNurbSurfRemoveRegion", "QA{2D}R");
}
