/*
 * Answers attribute and info requests for a spline, passing keys it does not handle to the parent
 * function supplied by the caller. A point edit lists the defining points, changes one coordinate,
 * builds a new curve from the list and swaps its body into the existing spline. The same point
 * list feeds the info palette, so the indices shown there are the ones a point key addresses. Get
 * and put both look keys up in one shared check list, which splAttrInit has to make first.
 */
#include "freeform/splattr.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/util.h"
#include "freeform/spleval.h"
#include "freeform/spline.h"
#include "freeform/splinterp.h"
#include "freeform/spltool.h"
#include "model/achkl.h"
#include "model/curvelen.h"
#include "model/gobj.h"
#include "model/viewseams.h"

namespace {

AChklEntry* attrList = nullptr;

enum : int16_t { kLastPt = 1, kLength = 2 };
// The ids tie a looked-up key to the cases in splineAttrGet and splineAttrPut; the zero entry ends
// the table.
constexpr AChklDef kSplineAttrs[] = {{kLastPt, "lastPt", "3W"}, {kLength, "length", "R"}, {0, nullptr, nullptr}};

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }

// Divides a rational control point by its weight. Where safediv reports failure, the coordinate
// keeps its stored value.
void weighted(const Spline* b, int32_t i, double* out) {
  out[0] = b->xRow[i];
  out[1] = b->yRow[i];
  out[2] = b->zRow[i];
  if (!b->wRow) return;
  for (int r = 0; r < 3; ++r) {
    double q;
    if (safediv(out[r], b->wRow[i], &q) == 0) out[r] = q;
  }
}

// A point key: "pt", a number, ".x", ".y" or ".z". False for anything else.
bool pointKey(const FeObj* key, int32_t* n, int32_t* axis) {
  if (!feIs(key, FeType::Name)) return false;
  const char* text = nullptr;
  int32_t length = 0;
  feValNameStr(key, &text, &length);
  const std::string_view k(text, static_cast<size_t>(length));
  // More than four characters are needed because "pt.x" has no digits. For "pt12.y" the digits are
  // "12" and the axis becomes 1.
  if (k.size() <= 4 || k.substr(0, 2) != "pt" || k[k.size() - 2] != '.') return false;
  const char c = k.back();
  if (c < 'x' || c > 'z') return false;
  const std::string_view digits = k.substr(2, k.size() - 4);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *n);
  // The number must use up all the digits, so "pt1a.x" is refused. A minus sign does parse, and
  // putPoint rejects the negative index.
  if (ec != std::errc{} || end != digits.data() + digits.size()) return false;
  *axis = c - 'x';
  return true;
}

bool numeric(const FeObj* v) { return feIs(v, FeType::Int) || feIs(v, FeType::Real); }

// The curve rebuilt from its defining points the way it was made.
Spline* rebuilt(const Spline* s, std::vector<double>& pts) {
  const int32_t count = static_cast<int32_t>(pts.size() / 3);
  // The list holds points on the curve in this case, so they must be interpolated again; otherwise
  // they are control points and are used directly.
  if (s->splineFlags & kSplThrough) {
    XPolyLine* buffer = AllocXPolyLine(count, 0);
    std::memcpy(buffer->points, pts.data(), pts.size() * sizeof(double));
    buffer->pointCount = static_cast<int16_t>(count);
    Spline* out = MakeInterpolatingSpline(buffer, 3);
    FreeXPolyLine(buffer);
    return out;
  }
  Spline* out = splMakeFromPoints(reinterpret_cast<const Vect3*>(pts.data()), count, 0);
  if (out) out->splineFlags |= kSplPolygonShown;
  return out;
}

void eraseObj(void* o) { objErase(static_cast<GObj*>(o)); }

int putPoint(Spline* s, int32_t n, int32_t axis, double value) {
  std::vector<double> pts = splPointList(s);
  if (n < 0 || n >= static_cast<int32_t>(pts.size() / 3)) return FE_RANGECHECK;
  // Erasing comes before the change, while the spline still has the shape that was drawn.
  viewSeams.vwDrawInModelViews(nullptr, 0, eraseObj, &s->g);
  pts[3 * n + axis] = value;
  Spline* fresh = rebuilt(s, pts);
  if (fresh) {
    // Swapping bodies keeps the spline at its address for whoever holds it; fresh takes the old
    // body and is freed with it.
    splSwapBodies(s, fresh);
    FreeSpline(fresh);
    objChanged(&s->g, 0);
  }
  // Also runs when the rebuild failed, to bring back the unchanged curve erased above.
  objDrawAllViews(&s->g);
  if (fresh) splToolEdited(s);
  return fresh ? 0 : FE_RANGECHECK;
}

}  // namespace

void splAttrInit() {
  // Freeing first lets the list be made again without leaking the old one.
  uiAChklFree(&attrList);
  uiDefAChkl(&attrList, kSplineAttrs);
}

void splAttrExit() { uiAChklFree(&attrList); }

const AChklEntry* splAttrList() { return attrList; }

std::vector<double> splPointList(Spline* s) {
  std::vector<double> out;
  Spline* b = splLinkedForm(s);
  if (!b) return out;
  double p[3];
  if (s->splineFlags & kSplThrough) {
    const Spline* curve = (s->splineFlags & kSplPiecewise) ? s : b;
    auto add = [&](double t, int32_t side) {
      splEval(curve, t, 0, side, p);
      out.insert(out.end(), p, p + 3);
    };
    add(0.0, 1);
    // An order 4 form with 6 control points has interior knots at indices 4 and 5, so the list
    // gets 4 points with both ends.
    for (int32_t i = b->order; i < b->pointCount; ++i) add(b->knots[i], 1);
    // The curve ends at 1, so this point is evaluated from the left.
    add(1.0, -1);
    return out;
  }
  for (int32_t i = 0; i < b->pointCount; ++i) {
    weighted(b, i, p);
    out.insert(out.end(), p, p + 3);
  }
  return out;
}

double splLength(Spline* s) {
  double length = 0;
  SuperLength(&s->g, 0.0, 1.0, kSplLengthTolerance, &length);
  return length;
}

int splineAttrGet(Spline* s, const FeObj* key, FeObj* value, intptr_t c, SplParentFn parent) {
  AChklValue v;
  const int id = uiAIdl(attrList, key, &v);
  double p[3];
  switch (id) {
    case kLastPt: {
      if (s->pointCount < 1) return parent(objmAttrGet, s, arg(key), arg(value), c);
      const int32_t last = s->pointCount - 1;
      p[0] = s->xRow[last];
      p[1] = s->yRow[last];
      p[2] = s->zRow[last];
      // p is declared outside the switch so that this pointer is still valid when uiASetl reads
      // it.
      v.ptr = p;
      v.number = 3;
      break;
    }
    case kLength: v.real = splLength(s); break;
    default: return parent(objmAttrGet, s, arg(key), arg(value), c);
  }
  uiASetl(attrList, id, value, &v);
  return 0;
}

int splineAttrPut(Spline* s, const FeObj* key, const FeObj* value, intptr_t c, SplParentFn parent) {
  AChklValue v;
  if (uiAIdl(attrList, key, &v) == kLastPt) {
    if (uiAChkl(attrList, key, value, &v) != kLastPt) return v.error;
    return splReplaceLastPoint(static_cast<const double*>(v.ptr));
  }
  int32_t n = 0, axis = 0;
  // A point key with a non-numeric value is left to the parent.
  if (numeric(value) && pointKey(key, &n, &axis)) return putPoint(s, n, axis, feNumVal(value));
  return parent(objmAttrPut, s, arg(key), arg(value), c);
}

int splineInfo(Spline* s, SplParentFn parent) {
  // Tested before the parent runs, so a refused spline adds no fields.
  if ((s->splineFlags & kSplPiecewise) && !s->linked) return 1;
  parent(objmInfo, s, 0, 0, 0);
  const int32_t edit = (s->g.flags & kGobjLocked) ? 0 : 1;
  objSeams.infoAddLength("length", splLength(s), 0);
  const std::vector<double> pts = splPointList(s);
  char name[24];
  for (size_t i = 0; i < pts.size() / 3; ++i) {
    std::snprintf(name, sizeof name, "pt%d", static_cast<int>(i));
    objSeams.infoAddPoint(name, &pts[3 * i], edit);
  }
  return 0;
}
