#include "plugins/IgesImport/igestrim.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "plugins/IgesImport/igeshost.h"
#include "plugins/IgesImport/igesin.h"
#include "plugins/IgesImport/igesplace.h"
#include "plugins/IgesImport/igesstate.h"

namespace {

// Curves shorter than this in the parameter square are dropped.
constexpr double kMinBoundaryCurve = 2e-6;
// A loop of twice this area or more covers the whole square.
constexpr double kFullSquareArea2 = 2.0 - 1e-9;

IgesBoundary* openBoundary = nullptr;

bool note(IgesBoundary* b, GObj* curve) {
  if (b->count == b->cap) {
    const int32_t cap = b->cap ? 2 * b->cap : 8;
    void* grown = std::realloc(b->curves, sizeof(GObj*) * static_cast<size_t>(cap));
    if (!grown) return false;
    b->curves = static_cast<GObj**>(grown);
    b->cap = cap;
  }
  b->curves[b->count++] = curve;
  return true;
}

// A new group of the curves, which it references; the boundary's old group
// and list are let go.
void rebuild(IgesBoundary* b, GObj* const* curves, int32_t count) {
  IgesBoundary fresh{};
  igesBoundaryOpen(&fresh);
  for (int32_t i = 0; i < count; ++i) igesBoundaryAdd(curves[i]);
  igesBoundaryClose(&fresh);
  igesBoundaryFree(b);
  *b = fresh;
}

// Only curves whose length over the whole parameter range is known and not
// too small.
void dropShortCurves(IgesBoundary* b) {
  int32_t kept = 0;
  GObj** keep = static_cast<GObj**>(std::calloc(static_cast<size_t>(b->count > 0 ? b->count : 1), sizeof(GObj*)));
  if (!keep) return;
  for (int32_t i = 0; i < b->count; ++i) {
    double length = 0.0;
    if (objLength(b->curves[i], 0.0, 1.0, 1e-9, &length) == 0 && length >= kMinBoundaryCurve)
      keep[kept++] = b->curves[i];
  }
  rebuild(b, keep, kept);
  std::free(keep);
}

// A loop of one curve is cut into thirds, so that the trimming meets no
// curve whose ends are the same point.
void splitLoneCurve(IgesBoundary* b) {
  if (b->count != 1) return;
  static const double cuts[4] = {0.0, 0.333333, 0.666666, 1.0};
  GObj* pieces[3] = {};
  int32_t made = 0;
  for (int32_t i = 0; i < 3; ++i) {
    GObj* piece = nullptr;
    if (objReParam(b->curves[0], cuts[i], cuts[i + 1], &piece) == 0 && piece) pieces[made++] = piece;
  }
  rebuild(b, pieces, made);
}

// The outer boundary is the square's own edge: the surface is trimmed by
// the inner boundaries alone.
void dropFullOuterLoop(IgesBoundary* boundaries, int32_t* count, bool* outer) {
  igesBoundaryFree(&boundaries[0]);
  for (int32_t i = 1; i < *count; ++i) boundaries[i - 1] = boundaries[i];
  boundaries[--*count] = IgesBoundary{};
  *outer = false;
}

// The surface the trimming works on: the last one of the group (views may
// have added copies before it).
GObj* surfaceOf(Group* g) {
  int32_t n = 0;
  grpCount(g, &n);
  GObj* found = nullptr;
  for (int32_t i = 0; i < n && i < 25; ++i)
    if (GObj* o = getObj(g, i); o && objInClass(o, "nurbsurf") > 0) found = o;
  return found;
}

// Only the region the boundaries enclose stays drawn: the second when an
// outer boundary was given, else the first.
void markTrimRegions(GObj* surface, bool outer) { igesNurbSurfKeepRegion(surface, outer ? 1 : 0); }

}  // namespace

void igesBoundaryOpen(IgesBoundary* b) {
  *b = IgesBoundary{};
  grpBegin();
  openBoundary = b;
}

void igesBoundaryClose(IgesBoundary* b) {
  b->group = grpEnd();
  if (openBoundary == b) openBoundary = nullptr;
}

void igesBoundaryAdd(GObj* curve) {
  grpAdd(curve);
  if (openBoundary) note(openBoundary, curve);
}

void igesBoundaryFree(IgesBoundary* b) {
  if (b->group) objFree(b->group);
  std::free(b->curves);
  *b = IgesBoundary{};
}

void buildNurbSurf(int32_t k1, int32_t k2, int32_t m1, int32_t m2, int32_t, int32_t, int32_t, const double* uKnots,
                   const double* vKnots, const double* weights, double* points, double u0, double u1, double v0,
                   double v1) {
  IgesReader& r = igesState;
  r.u0 = u0;
  r.u1 = u1;
  r.v0 = v0;
  r.v1 = v1;
  const int32_t nu = k1 + 1, nv = k2 + 1;
  const int64_t n = static_cast<int64_t>(nu) * nv;
  if (weights[0] != 0.0)
    for (int64_t i = 0; i < n; ++i)
      for (int32_t c = 0; c < 3; ++c) points[3 * i + c] *= weights[i];
  double* net = static_cast<double*>(std::malloc(sizeof(double) * 3 * static_cast<size_t>(n)));
  double* w = static_cast<double*>(std::malloc(sizeof(double) * static_cast<size_t>(n)));
  GObj* surface = nullptr;
  if (net && w) {
    // The file runs the u index fastest; the program's rows are u, their
    // points v.
    for (int32_t j = 0; j < nv; ++j)
      for (int32_t i = 0; i < nu; ++i) {
        const int64_t from = static_cast<int64_t>(j) * nu + i, to = static_cast<int64_t>(i) * nv + j;
        std::memcpy(net + 3 * to, points + 3 * from, 3 * sizeof(double));
        w[to] = weights[from];
      }
    if (nurbSurfMake(m1 + 1, m2 + 1, nu, nv, net, w, uKnots, vKnots, 4, 4, &surface) != 0) surface = nullptr;
  }
  std::free(net);
  std::free(w);
  ksetup(surface, igesColorMap(r.entry.color), igesFontMap(r.entry.font));
}

double loopArea(GObj* const* curves, int32_t count) {
  if (count < 1) return 0.0;
  double first[3] = {0.0, 0.0, 0.0}, prev[3], p[3];
  objEvalPt(curves[0], 0.0, first);
  std::memcpy(prev, first, sizeof prev);
  double twice = 0.0;
  for (int32_t i = 1; i < count; ++i)
    for (double t : {0.0, 0.5, 1.0}) {
      p[0] = p[1] = p[2] = 0.0;
      objEvalPt(curves[i], t, p);
      twice += prev[0] * p[1] - p[0] * prev[1];
      std::memcpy(prev, p, sizeof prev);
    }
  twice += prev[0] * first[1] - first[0] * prev[1];
  return twice;
}

int32_t GTrimmedNurbSurf144(Group* surfaceGroup, int32_t count, IgesBoundary* boundaries, int32_t color,
                            int32_t font, bool outer) {
  IgesReader& r = igesState;
  for (int32_t i = 0; i < count; ++i) {
    dropShortCurves(&boundaries[i]);
    splitLoneCurve(&boundaries[i]);
  }
  if (outer && count > 0 && std::fabs(loopArea(boundaries[0].curves, boundaries[0].count)) > kFullSquareArea2)
    dropFullOuterLoop(boundaries, &count, &outer);
  int32_t code = 0;
  if (count > 0) {
    Group** groups = static_cast<Group**>(std::calloc(static_cast<size_t>(count), sizeof(Group*)));
    if (groups) {
      for (int32_t i = 0; i < count; ++i) groups[i] = boundaries[i].group;
      code = igesNurbSurfTrim(surfaceGroup, count, groups);
      std::free(groups);
    } else {
      code = 4;
    }
    print("[GTrimmedNurbSurf144] igesNurbSurfTrim rc = %d\n", code);
  } else {
    print("[GTrimmedNurbSurf144: LINE %d]\n 144 has no inner boundary surface.\n", 1370);
  }
  GObj* surface = surfaceOf(surfaceGroup);
  if (!surface) {
    print("[GTrimmedNurbSurf144] made nurbsurf is disapear !!!\n");
    code = 4;
  } else {
    switch (code) {
      case 0:
      case -8: break;
      case -9:
      case -7:
        if (!outer) code = -8;
        outer = false;
        break;
      case -1:
        igesNurbSurfUntrim(surface);
        break;
      default:
        print("[GTrimmedNurbSurf144] igesNurbSurfTrim error return !!!\n");
        code = 2;
        surface = nullptr;
    }
  }
  if (surface) {
    if (code != -1) markTrimRegions(surface, outer);
    objPutAttr(surface, "colorno", 'I', color);
    objPutAttr(surface, "linefontno", 'I', font & 0x1f);
    grpAdd(surface);
  }
  for (int32_t i = 0; i < count; ++i) igesBoundaryFree(&boundaries[i]);
  r.u0 = r.v0 = 0.0;
  r.u1 = r.v1 = 1.0;
  return code;
}
