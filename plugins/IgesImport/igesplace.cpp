/*
 * Makes geometry objects and puts them in their final place. The build functions create lines,
 * arcs, conics and splines and pass them to ksetup, which applies the transform stack, then the
 * view or views, then attributes and unit scale, and adds the result to the open group. While
 * paramSpace is set, ksetup instead maps a curve into the unit square of a surface for
 * igesBoundaryAdd. Placement reads the current entry, stack and view fields of igesState, so these
 * must belong to the entity being built.
 */
#include "plugins/IgesImport/igesplace.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "plugins/IgesImport/igesfield.h"
#include "plugins/IgesImport/igeshost.h"
#include "plugins/IgesImport/igesin.h"
#include "plugins/IgesImport/igesstate.h"
#include "plugins/IgesImport/igestrim.h"

void igesIdentity(double* m) {
  for (int32_t i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 1.0 : 0.0;
}

// Computes b times a for row-major matrices with the translation in elements 3, 7 and 11: a point
// goes through a first, then b. The product is built in r because callers pass the same array as
// input and as out.
void igesChain(const double* a, const double* b, double* out) {
  double r[16];
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 4; ++j) {
      double s = 0.0;
      for (int32_t k = 0; k < 4; ++k) s += b[i * 4 + k] * a[k * 4 + j];
      r[i * 4 + j] = s;
    }
  std::memcpy(out, r, sizeof r);
}

// Scales about the origin, then moves: s = 2 and x = 10 take 3 to 16.
void igesScaleMove(double s, double x, double y, double z, double* m) {
  igesIdentity(m);
  m[0] = m[5] = m[10] = s;
  m[3] = x;
  m[7] = y;
  m[11] = z;
}

namespace {

constexpr double kTiny = 1e-15;
constexpr int32_t kConicSteps = 15;

bool isIdentity(const double* m) {
  for (int32_t i = 0; i < 16; ++i)
    if (m[i] != (i % 5 == 0 ? 1.0 : 0.0)) return false;
  return true;
}

// Applies the matrix to the object, which may come back as another one
// (the old one, held by nobody yet, is freed).
void apply(GObj** obj, const double* matrix, bool arc) {
  if (!*obj || isIdentity(matrix)) return;
  double m[16];
  // orthoArcMatrix works in place, and the caller's matrix, such as unitXform, is used again for
  // other objects.
  std::memcpy(m, matrix, sizeof m);
  if (arc) orthoArcMatrix(m);
  GObj* slot = *obj;
  objXform(*obj, m, &slot, -1);
  if (slot && slot != *obj) {
    objFree(*obj);
    *obj = slot;
  }
}

// The transform stack from its top entry down.
void applyStack(GObj** obj, bool arc) {
  IgesReader& r = igesState;
  double acc[16], m[16];
  igesIdentity(acc);
  for (int32_t i = r.depth - 1; i >= 0; --i) {
    const int32_t e = r.stack[i];
    if (e > 0) {
      if (readTransform(e, m)) igesChain(acc, m, acc);
      continue;
    }
    if (-e < 1 || -e > kIgesInstanceMax) continue;
    const IgesInstance& k = r.instances[-e];
    if (k.xform > 0 && readTransform(k.xform, m)) {
      // An instance with its own transformation first needs what was gathered so far, then its
      // scale, its transformation and its move, in that order: a point p ends at m(scale p) + (x,
      // y, z). acc then restarts as the identity, or the entries already applied would act twice.
      apply(obj, acc, arc);
      double s[16];
      igesScaleMove(k.scale, 0.0, 0.0, 0.0, s);
      apply(obj, s, arc);
      apply(obj, m, arc);
      igesScaleMove(1.0, k.x, k.y, k.z, s);
      apply(obj, s, arc);
      igesIdentity(acc);
    } else {
      igesScaleMove(k.scale, k.x, k.y, k.z, m);
      igesChain(acc, m, acc);
    }
  }
  apply(obj, acc, arc);
}

// The view's own transform, then its scale and its origin.
void viewMatrix(const IgesView& v, double* out) {
  double s[16];
  igesScaleMove(v.scale, v.x, v.y, 0.0, s);
  if (v.transformed)
    igesChain(v.xform, s, out);
  else
    std::memcpy(out, s, sizeof s);
}

void applyView(GObj** obj, const IgesView& v, bool arc) {
  double m[16];
  viewMatrix(v, m);
  apply(obj, m, arc);
}

const IgesView* viewOf(int32_t pointer) {
  const IgesReader& r = igesState;
  for (int32_t i = 0; i < r.viewCount; ++i)
    if (r.views[i].pointer == pointer) return &r.views[i];
  return nullptr;
}

// Colour, line font, layer, pen width and unit scale, then the group.
void finish(GObj* obj, int32_t color, int32_t font, bool arc) {
  IgesReader& r = igesState;
  objPutAttr(obj, "colorno", 'I', color);
  objPutAttr(obj, "linefontno", 'I', font & 0x1f);
  setLayerFromLevel(obj, r.entry.level);
  // Weight 0 leaves the pen width as it is; otherwise the weight counts steps of penStep.
  if (r.entry.weight != 0) penSizeSet(obj, r.entry.weight * r.penStep);
  if (r.applyScale) apply(&obj, r.unitXform, arc);
  grpAdd(obj);
}

// Applies the view to a copy, so obj itself must not yet carry a view's transformation.
void copyInto(GObj* obj, const IgesView& v, int32_t color, int32_t font, bool arc) {
  GObj* copy = nullptr;
  objCopy(obj, &copy);
  if (!copy) return;
  applyView(&copy, v, arc);
  finish(copy, color, font, arc);
}

// In a surface's parameter square; dropped when the range is empty.
void placeInParamSpace(GObj* obj) {
  const IgesReader& r = igesState;
  const double du = r.u1 - r.u0, dv = r.v1 - r.v0;
  if (std::fabs(du) < 1e-9 || std::fabs(dv) < 1e-9) {
    objFree(obj);
    return;
  }
  // The stack holds the parameter-plane curve's own transformations alone.
  applyStack(&obj, objInClass(obj, "arc") > 0);
  double m[16];
  igesIdentity(m);
  // Maps u0..u1 and v0..v1 to 0..1: for u from 2 to 6 the factor is 0.25 and the move -0.5, so u =
  // 3 becomes 0.25.
  m[0] = 1.0 / du;
  m[3] = -r.u0 / du;
  m[5] = 1.0 / dv;
  m[7] = -r.v0 / dv;
  // No arc adjustment: the two directions may need different factors, which orthoArcMatrix could
  // even out.
  apply(&obj, m, false);
  igesBoundaryAdd(obj);
}

int32_t entryColor() { return igesColorMap(igesState.entry.color); }
int32_t entryFont() { return igesFontMap(igesState.entry.font); }

}  // namespace

// Changes the three axis columns in place so that they stand at right angles; the translation
// stays. The second axis loses its part along the first, and the third is rebuilt along their
// cross product with its old length.
void orthoArcMatrix(double* m) {
  double x[3], y[3], z[3];
  for (int32_t i = 0; i < 3; ++i) {
    x[i] = m[i * 4];
    y[i] = m[i * 4 + 1];
    z[i] = m[i * 4 + 2];
  }
  const double lx = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
  const double lz = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
  if (lx == 0.0) return;
  const double along = (y[0] * x[0] + y[1] * x[1] + y[2] * x[2]) / (lx * lx);
  for (int32_t i = 0; i < 3; ++i) y[i] -= along * x[i];
  double n[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
  const double ln = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (int32_t i = 0; i < 3; ++i) z[i] = ln > 0.0 ? n[i] * lz / ln : 0.0;
  // Stretched to the first axis unless longer by a thousandth of it.
  for (double* v : {z, y}) {
    // With a first axis of length 2, a length of 1.5 or 2.001 becomes 2, while 3 stays 3.
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0 && l - lx < 0.001 * lx)
      for (int32_t i = 0; i < 3; ++i) v[i] *= lx / l;
  }
  for (int32_t i = 0; i < 3; ++i) {
    m[i * 4 + 1] = y[i];
    m[i * 4 + 2] = z[i];
  }
}

void setLayerFromLevel(GObj* obj, int32_t level) {
  IgesReader& r = igesState;
  // A negative level points to a property (type 406, form 1) that lists levels, of which the first
  // is taken. If it cannot be read, the object keeps the layer it has. nextOffset is put back so
  // that the fetch leaves no trace in the reader's position.
  if (level < 0) {
    char de[kIgesLineBuf], pd[kIgesLineBuf], text[kIgesParamBuf];
    int32_t cursor = 0, form = 0;
    const int32_t keep = r.nextOffset;
    bool found = false;
    if (igesFetchEntity(-level, de, pd, &cursor, &form) && igesFieldInt(de, 0, 8) == 406 && form == 1 &&
        cursor != 0) {
      int32_t count = 0;
      igesNextParam(&cursor, pd, text);
      igesParseInt(text, &count);
      if (count > 0 && cursor != 0) {
        igesNextParam(&cursor, pd, text);
        igesParseInt(text, &level);
        found = true;
      }
    }
    r.nextOffset = keep;
    if (!found) return;
  }
  char name[16];
  std::snprintf(name, sizeof name, "%8d", level);
  int32_t number = 0;
  if (tblName2Num(r.layers, name, static_cast<int32_t>(std::strlen(name)), 1, &number) == 0)
    layerNoSet(obj, number, 0);
}

void ksetup(GObj* obj, int32_t color, int32_t font) {
  IgesReader& r = igesState;
  if (!obj) {
    print("[ksetup] skip a gobject !!!\n");
    return;
  }
  if (r.paramSpace) {
    placeInParamSpace(obj);
    return;
  }
  // The leader places its arrowhead itself.
  if (r.arrowDrawing) return;
  const bool arc = objInClass(obj, "arc") > 0;
  applyStack(&obj, arc);
  // State 1 uses one view, 3 all views, 2 the listed ones. For several views the copies for the
  // second onwards are made first, since applyView changes the original, which then takes the
  // first view.
  switch (r.viewState) {
    case 1:
      if (r.viewIndex >= 0 && r.viewIndex < r.viewCount) applyView(&obj, r.views[r.viewIndex], arc);
      break;
    case 3:
      for (int32_t i = 1; i < r.viewCount; ++i) copyInto(obj, r.views[i], color, font, arc);
      if (r.viewCount > 0) applyView(&obj, r.views[0], arc);
      break;
    case 2: {
      for (int32_t i = 1; i < r.visibleCount; ++i)
        if (const IgesView* v = viewOf(r.visible[i])) copyInto(obj, *v, color, font, arc);
      const IgesView* first = r.visibleCount > 0 ? viewOf(r.visible[0]) : nullptr;
      if (!first) {
        // Held by nobody yet: freed rather than deleted from a model.
        objFree(obj);
        return;
      }
      applyView(&obj, *first, arc);
      break;
    }
    default: break;
  }
  finish(obj, color, font, arc);
}

void buildLine(const double* p0, const double* p1) { ksetup(lineMake(p0, p1), entryColor(), entryFont()); }

void buildCircle(const double* centre, double radius) {
  const double point[3] = {centre[0] + radius, centre[1], centre[2]};
  const double normal[3] = {0.0, 0.0, 1.0};
  ksetup(circle2Pt(centre, point, normal), entryColor(), entryFont());
}

void buildArc(const double* centre, const double* start, const double* end) {
  const double normal[3] = {0.0, 0.0, 1.0};
  ksetup(makeArc(start, centre, end, normal), entryColor(), entryFont());
}

void buildEllipseArc(double a, double b, const double* placement, double t0, double t1) {
  IgesReader& r = igesState;
  double m[16];
  if (placement)
    std::memcpy(m, placement, sizeof m);
  else
    igesIdentity(m);
  // A transformation on top of the stack is taken off and folded into the placement, so that
  // ksetup does not apply it a second time. It stays off after the return; an instance on top is
  // left for ksetup.
  if (r.depth > 0 && r.stack[r.depth - 1] > 0) {
    double t[16];
    const int32_t pointer = r.stack[--r.depth];
    if (readTransform(pointer, t)) igesChain(m, t, m);
  }
  const double centre[3] = {m[3], m[7], m[11]};
  const double major[3] = {m[0] * a, m[4] * a, m[8] * a};
  const double minor[3] = {m[1] * b, m[5] * b, m[9] * b};
  ksetup(elMakeEllipseArc1(1, centre, major, minor, t0, t1), entryColor(), entryFont());
}

namespace {

// The start point, the computed points and the exact end point joined by
// lines gathered into one clump.
void buildChain(const double (*pts)[3]) {
  // buildLine places each line before adding it to this inner group. The clump is therefore added
  // directly: through ksetup it would be transformed twice.
  grpBegin();
  for (int32_t i = 0; i < kConicSteps; ++i) buildLine(pts[i], pts[i + 1]);
  Group* lines = grpEnd();
  void* made = nullptr;
  GObj* clump = nullptr;
  if (clumpMake(lines, nullptr, &made) == 0 && made) {
    clump = getObj(static_cast<Group*>(made), 0);
    // The clump outlives the one-object group that handed it out.
    if (clump) grpAdd(clump);
    objFree(made);
  }
  objFree(lines);
}

}  // namespace

void buildParabola(const double* c) {
  // The conic is A x^2 + B xy + C y^2 + D x + E y + F = 0; the plane's z and the two end points
  // follow.
  const double A = c[0], B = c[1], C = c[2], D = c[3], E = c[4], F = c[5], zt = c[6];
  const double x1 = c[7], y1 = c[8], x2 = c[9], y2 = c[10];
  double pts[kConicSteps + 1][3];
  pts[0][0] = x1;
  pts[0][1] = y1;
  // Here y is solved at equal steps of x: with A = 1, E = -4 and F = 0, x = 3 gives y = 2.25. The
  // second case swaps the coordinates, and any other mix of terms draws nothing.
  if (std::fabs(B) < kTiny && std::fabs(C) < kTiny && std::fabs(D) < kTiny) {
    if (std::fabs(E) < kTiny) return;
    for (int32_t i = 1; i < kConicSteps; ++i) {
      const double x = x1 + (x2 - x1) * i / kConicSteps;
      pts[i][0] = x;
      pts[i][1] = -(A / E) * x * x - F / E;
    }
  } else if (std::fabs(A) < kTiny && std::fabs(B) < kTiny && std::fabs(E) < kTiny && std::fabs(D) >= kTiny) {
    for (int32_t i = 1; i < kConicSteps; ++i) {
      const double y = y1 + (y2 - y1) * i / kConicSteps;
      pts[i][0] = -(C / D) * y * y - F / D;
      pts[i][1] = y;
    }
  } else {
    return;
  }
  pts[kConicSteps][0] = x2;
  pts[kConicSteps][1] = y2;
  for (auto& p : pts) p[2] = zt;
  buildChain(pts);
}

void buildHyperbola(const double* c) {
  const double A = c[0], B = c[1], C = c[2], D = c[3], E = c[4], F = c[5], zt = c[6];
  const double x1 = c[7], y1 = c[8], x2 = c[9], y2 = c[10];
  if (std::fabs(B) >= kTiny || std::fabs(D) >= kTiny || std::fabs(E) >= kTiny) return;
  // The signs decide the opening axis. A = 1, C = -4, F = -4 gives A F = -4 and F C = 16, so the
  // branches open along x, with a = 2 and b = 1 below.
  const bool alongX = A * F < 0.0 && F * C > 0.0;
  const bool alongY = A * F > 0.0 && F * C < 0.0;
  if (!alongX && !alongY) return;
  if (std::fabs(A) < kTiny || std::fabs(C) < kTiny) return;
  // u is the coordinate the branches open along, w the other.
  const double u1 = alongX ? x1 : y1, w1 = alongX ? y1 : x1;
  const double u2 = alongX ? x2 : y2, w2 = alongX ? y2 : x2;
  if (std::fabs(u1) < kTiny || std::fabs(u2) < kTiny) return;
  // Start and end on different branches would pass through infinity.
  if ((u1 < 0.0) != (u2 < 0.0)) return;
  const double a = alongX ? std::sqrt(-F / A) : std::sqrt(-F / C);  // along u
  const double b = alongX ? std::sqrt(F / C) : std::sqrt(F / A);    // along w
  auto param = [&](double u, double w) {
    // Inverts u = a / cos t and w = b tan t through sin t = (w / b)(a / u). For a = 2 and b = 1
    // the point (2.828, 1) gives 0.7071 and t = pi / 4. The clamp keeps rounding from pushing s
    // outside the range of asin.
    double s = (w / b) * (a / u);
    s = s > 1.0 ? 1.0 : s < -1.0 ? -1.0 : s;
    return std::asin(s) + (u < 0.0 ? M_PI : 0.0);
  };
  const double t0 = param(u1, w1), t1 = param(u2, w2);
  // The sign of w that gives the start point back on this branch.
  const double sign = (b * std::tan(t0)) * w1 < 0.0 ? -1.0 : 1.0;
  double pts[kConicSteps + 1][3];
  pts[0][0] = x1;
  pts[0][1] = y1;
  for (int32_t i = 1; i < kConicSteps; ++i) {
    const double t = t0 + (t1 - t0) * i / kConicSteps;
    const double u = a / std::cos(t), w = sign * b * std::tan(t);
    pts[i][0] = alongX ? u : w;
    pts[i][1] = alongX ? w : u;
  }
  pts[kConicSteps][0] = x2;
  pts[kConicSteps][1] = y2;
  for (auto& p : pts) p[2] = zt;
  buildChain(pts);
}

void buildSpline112(int32_t segments, const double* breakpoints, const double* coefficients) {
  Spline* s = IGES112toTarvinSpline(static_cast<int16_t>(segments), breakpoints, coefficients);
  ksetup(reinterpret_cast<GObj*>(s), entryColor(), entryFont());
}

namespace {

Spline* bspline(int32_t k, int32_t m, int32_t prop1, int32_t prop2, int32_t prop3, const double* knots,
                const double* weights, const double* points, double v0, double v1) {
  return IGES126toTarvinSpline(static_cast<int16_t>(k), m, prop1, prop2, prop3, knots, weights, points, v0, v1);
}

// Degree 1 in a parameter square: lines from point to point, passing over
// points that do not move.
void bsplineLines(int32_t k, const double* points) {
  const int32_t color = entryColor(), font = entryFont();
  int32_t from = 0;
  for (int32_t i = 1; i <= k; ++i) {
    const double dx = points[3 * i] - points[3 * from], dy = points[3 * i + 1] - points[3 * from + 1];
    // Compares a squared distance, so a step under 2e-6 is passed over; from stays where it is,
    // and small steps add up until they count.
    if (dx * dx + dy * dy < 4e-12) continue;
    const double p0[3] = {points[3 * from], points[3 * from + 1], 0.0};
    const double p1[3] = {points[3 * i], points[3 * i + 1], 0.0};
    ksetup(lineMake(p0, p1), color, font);
    from = i;
  }
}

// A curve in a parameter square cut where M knots repeat, so that each
// piece is a curve without a corner inside.
void bsplinePieces(int32_t k, int32_t m, int32_t prop1, int32_t prop2, int32_t prop3, const double* knots,
                   const double* weights, const double* points, double v0, double v1) {
  const int32_t color = entryColor(), font = entryFont();
  const int32_t nKnots = k + m + 2;
  double* kn = static_cast<double*>(std::malloc(sizeof(double) * static_cast<size_t>(nKnots + 1)));
  if (!kn) return;
  int32_t first = 0;  // the piece's first control point
  int32_t knotAt = 0;  // the piece's first knot
  // Degree 2 with k = 4 and knots 0 0 0 1 1 2 2 2 finds a run at i = 3: the first piece takes
  // points 0 to 2 with knots 0 0 0 1 1 1, the second points 2 to 4 with knots 1 1 1 2 2 2.
  for (int32_t i = m + 1; i < k - m + 2; i += m) {
    bool run = true;
    for (int32_t j = 1; j < m && i + j < nKnots; ++j)
      if (knots[i + j] != knots[i]) run = false;
    if (!run) continue;
    // The piece before: control points first .. i - 1, its knots up to the
    // run and the run's value once more so that it ends clamped.
    const int32_t count = i - first;  // control points
    const int32_t pk = count - 1;
    if (pk >= m) {
      const int32_t need = pk + m + 2;
      for (int32_t j = 0; j < need - 1; ++j) kn[j] = knots[knotAt + j];
      kn[need - 1] = knots[i];
      ksetup(reinterpret_cast<GObj*>(bspline(pk, m, prop1, prop2, prop3, kn, weights + first, points + 3 * first,
                                             kn[m], kn[pk + 1])),
             color, font);
    }
    // Neighbouring pieces share the control point at the cut, so they meet there.
    first = i - 1;
    knotAt = i - 1;
  }
  const int32_t pk = k - first;
  if (pk >= m) {
    const int32_t need = pk + m + 2;
    for (int32_t j = 0; j < need; ++j) kn[j] = knots[knotAt + j];
    // A later piece's copy begins one knot before the run; setting that knot to the run's value
    // clamps the start.
    if (first > 0) kn[0] = kn[1];
    ksetup(reinterpret_cast<GObj*>(bspline(pk, m, prop1, prop2, prop3, kn, weights + first, points + 3 * first,
                                           first > 0 ? kn[m] : v0, v1)),
           color, font);
  }
  std::free(kn);
}

}  // namespace

void buildBSpline(int32_t k, int32_t m, int32_t prop1, int32_t prop2, int32_t prop3, const double* knots,
                  double* weights, double* points, double v0, double v1) {
  const IgesReader& r = igesState;
  // With prop3 = 0 the points are weighted in the caller's own array, (2, 4, 0) with weight 0.5
  // turning into (1, 2, 0), so the caller cannot use them as plain points afterwards.
  if (prop3 == 0 && weights[0] != 0.0)
    for (int32_t i = 0; i <= k; ++i)
      for (int32_t j = 0; j < 3; ++j) points[3 * i + j] *= weights[i];
  // Curves with prop3 other than 1 go whole through the last call even in a parameter square, as
  // does degree 1 without singleCurve.
  if (r.paramSpace && prop3 == 1) {
    if (m == 1 && r.singleCurve) {
      bsplineLines(k, points);
      return;
    }
    if (m >= 2 && k >= m) {
      bsplinePieces(k, m, prop1, prop2, prop3, knots, weights, points, v0, v1);
      return;
    }
  }
  ksetup(reinterpret_cast<GObj*>(bspline(k, m, prop1, prop2, prop3, knots, weights, points, v0, v1)),
         entryColor(), entryFont());
}
