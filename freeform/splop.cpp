/*
 * Connects script words to the spline tool and the curve functions. splOpsInit registers each
 * handler with a signature string, and the handlers turn the script's arguments into plain
 * numbers, arrays or objects before passing them on. The tool handlers keep no state here, while
 * those that take an object visit it, or the members of a group, through forEachMember.
 */
#include "freeform/splop.h"

#include <vector>

#include "base/log.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/op.h"
#include "freeform/spline.h"
#include "freeform/spltool.h"
#include "freeform/xpoly.h"
#include "model/gobj.h"
#include "model/group.h"
#include "tools/constr.h"

namespace {

// A "Q" argument: the members of a group, or the one object.
template <class F>
void forEachMember(void* rec, F&& fn) {
  // A null argument counts as nothing to do, so the built-ins that come through here still return
  // 0.
  if (!rec) return;
  if (static_cast<const ObjHeader*>(rec)->cls == grpClass()) {
    grpForEach(static_cast<const Group*>(rec), [&fn](GObj* m) {
      fn(m);
      return 0;
    });
    return;
  }
  fn(static_cast<GObj*>(rec));
}

Spline* asSpline(GObj* obj) {
  // Testing splClass() itself keeps an object with a null class from matching when there is no
  // spline class.
  return obj && splClass() && obj->head.cls == splClass() ? reinterpret_cast<Spline*>(obj) : nullptr;
}

// aTrackSpline with 1 (a device point), aAddSplinePt with 0 (a work-plane point).
int opAddSplinePt(int32_t tracked, const FeArgSlot* in) {
  // The one pointer that is not null tells splToolAddPoint which kind of point it gets.
  if (tracked) {
    const double screen[2] = {in[0].r, in[1].r};
    return splToolAddPoint(screen, nullptr);
  }
  const double p[3] = {in[0].r, in[1].r, in[2].r};
  return splToolAddPoint(nullptr, p);
}

int opEndSpline() { return splToolEnd(); }

int opSplineType(int32_t through) {
  splSetToolType(through ? kSplToolThrough : kSplToolControl);
  return 0;
}

int opAddControl(const FeArgSlot* in) {
  const int32_t screen[2] = {in[0].i, in[1].i};
  return splAddControl(screen);
}

// The numbers of an array; FE_TYPECHECK for an element that is not one.
int numbers(const FeObj* array, std::vector<double>& out) {
  const int32_t n = feArrayLength(array);
  out.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const FeObj* el = feArrayAt(array, i);
    // An early return leaves out partly filled, so callers must drop it on a non-zero code.
    if (!feIs(el, FeType::Int) && !feIs(el, FeType::Real)) return FE_TYPECHECK;
    out[static_cast<size_t>(i)] = feNumVal(el);
  }
  return 0;
}

int opMakeRationalSpline(int32_t order, const FeObj* values, const FeObj* knotArray, void** out) {
  *out = nullptr;
  if (!feIs(values, FeType::Array) || !feIs(knotArray, FeType::Array)) return -1;
  const int32_t count = feArrayLength(values);
  if (count % 4 != 0) {
    print("aMakeRationalSpline: expected array of x y z w 4-tuples\n");
    return -1;
  }
  const int32_t n = count / 4;
  // The knot pointer is passed on without a length, so the length is settled here: 16 values make
  // 4 points, and order 4 then needs 8 knots.
  if (feArrayLength(knotArray) != order + n) {
    print("aMakeRationalSpline: knot vector wrong length\n");
    return -1;
  }
  std::vector<double> v, knots;
  if (int rc = numbers(values, v)) return rc;
  if (int rc = numbers(knotArray, knots)) return rc;
  std::vector<double> x(n), y(n), z(n), w(n);
  bool rational = false;
  for (int32_t i = 0; i < n; ++i) {
    // Tuples are split into rows; point 2 takes values 8 to 11.
    x[i] = v[4 * i];
    y[i] = v[4 * i + 1];
    z[i] = v[4 * i + 2];
    w[i] = v[4 * i + 3];
    // One weight that differs from 1 makes the spline rational; otherwise the weight row is left
    // out.
    if (FPCmp(w[i], 1.0) != 0) rational = true;
  }
  // Orders and knots the kernel cannot evaluate make nothing.
  if (!splValid(order, 3, n, knots.data())) return -1;
  Spline* s = MakeSpline(order, n, 0, x.data(), y.data(), z.data(), rational ? w.data() : nullptr, knots.data());
  if (!s) return -1;
  *out = grpObj(&s->g);
  return 0;
}

// Stores the pieces of each curve and then deletes the curve. Cuts are placed by length and
// converted to parameters: a curve 50 long has a step of 0.5, so piece 3 runs from length 1.5 to
// 2.
int opReparam(void* rec) {
  forEachMember(rec, [](GObj* curve) {
    if (objInClass(curve, "curve") <= 0) return;
    double length = 0;
    // A curve that cannot be measured is neither cut nor deleted.
    if (objLength(curve, 0, 1, kSplReparamTolerance, &length) != 0) return;
    const double step = length / kSplReparamPieces;
    for (int32_t i = 0; i < kSplReparamPieces; ++i) {
      double a = 0, b = 1;
      objLengthToParam(curve, i * step, kSplReparamTolerance, &a);
      objLengthToParam(curve, (i + 1) * step, kSplReparamTolerance, &b);
      GObj* piece = nullptr;
      objReParam(curve, a, b, &piece);
      if (piece) objStore(piece);
    }
    // Every piece is cut from the curve, so it can go only after the loop.
    objDelete(curve, 1);
  });
  return 0;
}

void logSpline(Spline* s) {
  int32_t count = 0, capacity = 0, order = 0;
  double *x, *y, *z, *w, *knots;
  // The row pointers are uninitialised until this call succeeds.
  if (SplineData(s, &count, &capacity, &order, &x, &y, &z, &w, &knots) != 0) return;
  print((s->splineFlags & kSplPiecewise) ? "<bezier>\n" : "<nurbs>\n");
  print("order:%d\n", order);
  print("npts:%d\n", count);
  print("control points %s\n", w ? "(rational)" : "");
  for (int32_t i = 0; i < count; ++i) {
    // Coordinates are printed as SplineData gives them, without dividing by the weight.
    print(" [%8.8g,%8.8g,%8.8g", x[i], y[i], z[i]);
    if (w) print(",%8.8g]", w[i]);
    else print("]");
    print("\n");
  }
  print("knots\n");
  for (int32_t i = 0; i < order + count; ++i) print(" %g", knots[i]);
  print("\n");
}

int opSplineGet(void* rec) {
  forEachMember(rec, [](GObj* obj) {
    if (Spline* s = asSpline(obj)) logSpline(s);
  });
  return 0;
}

}  // namespace

void splOpsInit() {
  // Both words share one handler, and the number in angle brackets becomes its tracked argument.
  feInstallOpDS<opAddSplinePt>("aTrackSpline", "i<1>A{DD}");
  feInstallOpDS<opAddSplinePt>("aAddSplinePt", "i<0>A{DDD}");
  feInstallOpDS<opEndSpline>("aEndSpline", "");
  feInstallOpDS<opSplineType>("aSplineType", "I");
  feInstallOpDS<opAddControl>("aAddControl", "A{II}");
  feInstallOpDS<opMakeRationalSpline>("aMakeRationalSpline", "iOO#Q");
  feInstallOpDS<opReparam>("aReparam", "!Q");
  feInstallOpDS<opSplineGet>("aSplineGet", "Q");
}
