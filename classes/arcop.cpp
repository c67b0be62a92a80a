// The arc built-ins: "aArc", "aCircle", "aSetDiameter".
#include <cmath>
#include <string_view>

#include "base/errcodes.h"
#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "classes/clstool.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/name.h"
#include "model/group.h"
#include "model/vect.h"
#include "model/vertex.h"
#include "view/vwdraw.h"

namespace {

// The keys the built-ins read themselves, by their names.
bool keyIs(const FeObj* key, std::string_view name) {
  const char* text = nullptr;
  int32_t length = 0;
  // A key that is not a name matches nothing, so it falls through every test to the general
  // attribute put.
  if (!feIs(key, FeType::Name)) return false;
  feNameText(feValName(key), &text, &length);
  return std::string_view(text, static_cast<size_t>(length)) == name;
}

// The subclass the keys of the pairs pick (a later key wins): "ctrpt" a
// centre arc, "midpt" a three-point arc, "tanpt" (and, for arcs, "tanang")
// a tangent arc; 0 when none does or the class is not registered.
uint16_t pickClass(const FeObj* pairs, bool withTanAng) {
  const char* name = nullptr;
  // Keys sit at the even places with their values after them; checkPairs has already refused an
  // odd length.
  for (int32_t i = 0; i < feArrayLength(pairs); i += 2) {
    const FeObj* key = feArrayAt(pairs, i);
    if (keyIs(key, "ctrpt")) name = "arcctr";
    else if (keyIs(key, "midpt")) name = "arc3pt";
    else if (keyIs(key, "tanpt") || (withTanAng && keyIs(key, "tanang"))) name = "arctan";
  }
  return name ? objFindClass(name) : 0;
}

// 0 and the checked pairs, or the error of a non-array or odd array.
int checkPairs(const FeObj* pairs) {
  if (!feIs(pairs, FeType::Array)) return FE_TYPECHECK;
  if (feArrayLength(pairs) % 2) return FE_LENGTHCHECK;
  return 0;
}

// Callers pass kind 1 for a position and 2 for a direction; on a type error nothing has been
// stored in the arc yet.
int point(const FeObj* value, double out[3], int32_t kind) {
  if (feValVect3(value, out) != 0) return FE_TYPECHECK;
  feArgWPConvert(out, kind);
  return 0;
}

// v rotated by turns about the world z axis (z kept).
void rotateZ(const double* v, double turns, double* out) {
  // A quarter turn, 0.25, takes (1, 0, z) to (0, 1, z). The arguments are worked out before out is
  // written, so out may be v itself.
  double c = 1, s = 0;
  uCosSin(turns, &c, &s);
  vectSet3(out, c * v[0] - s * v[1], s * v[0] + c * v[1], v[2]);
}

void setVertex(Vertex** slot, const double* p) {
  double q[3];
  vectCopy3(p, q);
  vertexSet(q, slot);
}

// Puts one pair into a new arc. "angle" and "startangle" work from the centre, start or radius the
// arc holds at that moment, so they only see what was set before them.
int arcPair(GObj* obj, const FeObj* key, const FeObj* value) {
  ArcObj* a = reinterpret_cast<ArcObj*>(obj);
  double c[3], s[3], p[3], r;
  arcCentre(a, c);
  if (keyIs(key, "angle")) {
    if (feValNum(value, &r) != 0) return FE_TYPECHECK;
    arcStart(a, s);
    // With centre (0, 0, 0) and start (2, 0, 0), an angle of 0.25 puts the end at (0, 2, 0), and
    // -0.25 puts it at (0, -2, 0).
    rotateZ(vectSub3(s, c, p), r, p);
    setVertex(&a->end, vectAdd3(c, p, p));
    // The sweep is stored without its sign, so for a centre arc the turning sense has to go into
    // the fourth vertex, its plane normal.
    if (r < 0) {
      vertexPoint(a->fourth, p);
      setVertex(&a->fourth, vectNeg3(p, p));
    }
    a->sweep = std::fabs(r);
    return 0;
  }
  if (keyIs(key, "startangle")) {
    if (feValNum(value, &r) != 0) return FE_TYPECHECK;
    vectSet3(p, 1, 0, 0);
    feArgWPConvert(p, 2);
    rotateZ(vectScale3(a->radius, p, p), r, p);
    setVertex(&a->start, vectAdd3(c, p, p));
    return 0;
  }
  // "midpt" and "tanpt" share the fourth vertex, as "normdir" does below, so the last one put
  // wins.
  Vertex** slot = keyIs(key, "ctrpt")     ? &a->centre
                  : keyIs(key, "startpt") ? &a->start
                  : keyIs(key, "endpt")   ? &a->end
                  : keyIs(key, "midpt") || keyIs(key, "tanpt") ? &a->fourth
                                                               : nullptr;
  if (slot) {
    if (int rc = point(value, p, 1)) return rc;
    setVertex(slot, p);
    return 0;
  }
  if (keyIs(key, "normdir")) {
    if (int rc = point(value, p, 2)) return rc;
    setVertex(&a->fourth, p);
    return 0;
  }
  if (keyIs(key, "ptsel")) {
    int32_t bits = 0;
    if (feValLong(value, &bits) != 0) return FE_TYPECHECK;
    arcSetSelection(a, bits);
    return 0;
  }
  // "tanang" ends up here too: it helps to pick the class but is not handled above.
  return objAttrPut(obj, key, value);
}

// Puts one pair into a new circle. Whatever moves the start also copies it to the end, which keeps
// the circle closed.
int circlePair(GObj* obj, const FeObj* key, const FeObj* value) {
  ArcObj* a = reinterpret_cast<ArcObj*>(obj);
  double p[3], r;
  const bool diameter = keyIs(key, "diameter");
  if (diameter || keyIs(key, "radius")) {
    if (feValNum(value, &r) != 0) return FE_TYPECHECK;
    if (diameter) r /= 2;
    // Written as a negated comparison so that NaN is refused along with zero, negative and tiny
    // radii.
    if (!(r >= 1e-30)) return errBadRadiusValue;
    double c[3];
    arcCentre(a, c);
    vectSet3(p, 1, 0, 0);
    feArgWPConvert(p, 2);
    // Diameter 10 about centre (1, 0, 0) gives r = 5 and, if the converted x axis is unchanged,
    // start and end at (6, 0, 0). A "ctrpt" put later leaves both where they are.
    setVertex(&a->start, vectExtrapolate3(r, c, p, p));
    vertexAssign(a->start, &a->end);
    return 0;
  }
  if (keyIs(key, "startpt")) {
    if (int rc = point(value, p, 1)) return rc;
    setVertex(&a->start, p);
    vertexAssign(a->start, &a->end);
    return 0;
  }
  if (keyIs(key, "ctrpt")) {
    if (int rc = point(value, p, 1)) return rc;
    setVertex(&a->centre, p);
    return 0;
  }
  return objAttrPut(obj, key, value);
}

}  // namespace

int aArc(const FeObj* pairs, void** out) {
  *out = nullptr;
  if (int rc = checkPairs(pairs)) return rc;
  const uint16_t cls = feArrayLength(pairs) ? pickClass(pairs, true) : 0;
  // An empty array, no key that picks a class and an unregistered class all end here, with out
  // still null.
  if (!cls) return -1;
  GObj* made = nullptr;
  // An attribute error frees the new arc.
  if (int rc = classMakeWithPairs(cls, pairs, arcPair, &made)) return rc;
  // Done once after the last pair, so the derived values come from the complete set of points.
  objChanged(made, 0);
  *out = grpObj(made);
  return 0;
}

int aCircle(const FeObj* pairs, void** out) {
  *out = nullptr;
  if (int rc = checkPairs(pairs)) return rc;
  // Here "tanang" alone picks no class, unlike in aArc.
  const uint16_t cls = feArrayLength(pairs) ? pickClass(pairs, false) : 0;
  if (!cls) return -1;
  GObj* made = objNew(cls);
  if (!made) return -1;
  ArcObj* a = reinterpret_cast<ArcObj*>(made);
  double n[3] = {0, 0, 1};
  feArgWPConvert(n, 2);
  // Set before the pairs, so that a pair can still replace this default.
  setVertex(&a->fourth, n);
  if (int rc = classPutPairs(made, pairs, circlePair)) {
    objFree(made);
    return rc;
  }
  vertexPoint(a->fourth, n);
  // Coinciding start and end span no plane, so a centre circle needs its normal given before the
  // recompute.
  arcSetNormal(a, n);
  objChanged(made, 0);
  *out = made;
  return 0;
}

int aSetDiameter(void* group, double diameter) {
  // Twice the smallest radius circlePair accepts; smaller values and NaN leave the group untouched
  // and still return 0.
  if (!(diameter >= 2e-30)) return 0;
  const double r = diameter / 2;
  grpForEach(static_cast<const Group*>(group), [r](GObj* m) {
    ArcObj* a = arcOf(m);
    if (!a) return 0;
    objUpdate(m, 1);
    double n[3], c[3], p[3], d[3];
    // Read before the ends move and put back after, so resizing keeps the plane.
    arcPlaneNormal(a, n);
    arcCentre(a, c);
    for (Vertex** slot : {&a->start, &a->end}) {
      vertexPoint(*slot, p);
      // Each end slides along its own ray from the centre: with centre (0, 0, 0) and diameter 10,
      // (3, 0, 0) becomes (5, 0, 0). An end on the centre has no direction and stays.
      if (vectNorm3(vectSub3(p, c, d), d)) setVertex(slot, vectExtrapolate3(r, c, d, p));
    }
    arcSetNormal(a, n);
    // Only marks the arc; the recompute happens when something next refreshes it.
    m->flags |= kGobjChanged;
    return 0;
  });
  return 0;
}
