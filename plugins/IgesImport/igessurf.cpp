#include "plugins/IgesImport/igessurf.h"

#include <cstdlib>
#include <cstring>

#include "plugins/IgesImport/igescurve.h"
#include "plugins/IgesImport/igesfield.h"
#include "plugins/IgesImport/igeshost.h"
#include "plugins/IgesImport/igesin.h"
#include "plugins/IgesImport/igesparams.h"
#include "plugins/IgesImport/igesstate.h"
#include "plugins/IgesImport/igestrim.h"

namespace {

// The program draws surfaces of degree 3 at most.
constexpr int32_t kMaxSurfaceDegree = 3;
// Control points of one surface net: 1024 squared, far above what a
// drawing program's surfaces hold, and small enough to allocate at once.
constexpr int64_t kMaxNetPoints = int64_t{1} << 20;

// The entry and the transform stack of the reader that fetches another
// entity, put back when it is done.
struct KeepEntry {
  IgesEntry entry;
  int32_t depth;
  int32_t stack[kIgesStackMax];
  KeepEntry() : entry(igesState.entry), depth(igesState.depth) {
    std::memcpy(stack, igesState.stack, sizeof stack);
  }
  ~KeepEntry() {
    std::memcpy(igesState.stack, stack, sizeof stack);
    igesState.depth = depth;
    igesState.entry = entry;
  }
  KeepEntry(const KeepEntry&) = delete;
  KeepEntry& operator=(const KeepEntry&) = delete;
};

using Reader = int32_t (*)(char* line);

Reader uvCurveReader(int32_t type, bool composite) {
  switch (type) {
    case 100: return circularArc;
    case 102: return composite ? compositeEntityIn142 : nullptr;
    case 104: return conicArc;
    case 106: return copiousData;
    case 110: return lineEntity;
    case 112: return paramSpline;
    case 126: return ratBSplineCurve;
    default: return nullptr;
  }
}

}  // namespace

int32_t ratBSplineSurf(char* line) {
  IgesParams p(line);
  const int32_t k1 = p.integer(), k2 = p.integer(), m1 = p.integer(), m2 = p.integer();
  int32_t prop[5];
  for (int32_t& v : prop) v = p.integer();
  if (m1 > kMaxSurfaceDegree || m2 > kMaxSurfaceDegree) {
    print("[ratBSplineSurf] degree is over for tarvin !!!\n");
    return -1;
  }
  const bool counted = k1 >= 1 && k2 >= 1 && k1 <= kIgesListMax && k2 <= kIgesListMax && m1 >= 1 && m2 >= 1;
  const int64_t points = counted ? static_cast<int64_t>(k1 + 1) * (k2 + 1) : 0;
  if (!counted || points > kMaxNetPoints) {
    print("[ratBSplineSurf] upper indices %d, %d of degree %d, %d: not read\n", k1, k2, m1, m2);
    return 1;
  }
  double* uKnots = igesNewReals(k1 + m1 + 2);
  double* vKnots = igesNewReals(k2 + m2 + 2);
  double* weights = igesNewReals(points);
  double* net = igesNewReals(3 * points);
  if (uKnots && vKnots && weights && net) {
    p.reals(uKnots, k1 + m1 + 2);
    p.reals(vKnots, k2 + m2 + 2);
    p.reals(weights, points);
    p.reals(net, 3 * points);
    double range[4];
    p.reals(range, 4);
    if (igesState.quirkC) {
      range[0] = range[2] = 0.0;
      range[1] = range[3] = 1.0;
    } else {
      // Curves on the surface are in its knots' parameters, which the
      // surface normalises; U(0) to U(1) may be only a part of them.
      range[0] = uKnots[0];
      range[1] = uKnots[k1 + m1 + 1];
      range[2] = vKnots[0];
      range[3] = vKnots[k2 + m2 + 1];
    }
    buildNurbSurf(k1, k2, m1, m2, prop[0], prop[1], prop[2], uKnots, vKnots, weights, net, range[0], range[1],
                  range[2], range[3]);
  }
  std::free(uKnots);
  std::free(vKnots);
  std::free(weights);
  std::free(net);
  return 0;
}

int32_t curveOnSurf(char* line) {
  IgesParams p(line);
  p.integer();  // CRTN
  p.integer();  // SPTR
  const int32_t bptr = p.integer();
  if (bptr == 0) {
    print("[curveOnSurf] no uv-curve in 142 !!!\n");
    return 4;
  }
  KeepEntry keep;
  char pd[kIgesLineBuf];
  if (!igesEnterEntity(bptr, pd)) return 0;
  // A curve in the parameter plane is placed by its own transformations
  // only, not by those of the surface in the model.
  igesState.depth = 0;
  pushTForm();
  const int32_t type = igesState.entry.type;
  const Reader read = uvCurveReader(type, true);
  if (!read) {
    print("[curveOnSurf] no support %d entity in 142 on 144 !!!\n", type);
    return 3;
  }
  if (read(pd) != 0) {
    print("[curveOnSurf] %d entity's subroutine error return !!!\n", type);
    return 2;
  }
  return 0;
}

int32_t compositeEntityIn142(char* line) {
  IgesParams p(line);
  const int32_t n = p.integer();
  if (n < 1 || n > kIgesListMax) return 0;
  int32_t* members = static_cast<int32_t*>(std::calloc(static_cast<size_t>(n), sizeof(int32_t)));
  if (!members) return 0;
  for (int32_t i = 0; i < n; ++i) members[i] = p.integer();
  // A B-spline among others is no boundary of one curve.
  if (n != 1) igesState.singleCurve = false;
  KeepEntry keep;
  char pd[kIgesLineBuf];
  int32_t code = 0;
  for (int32_t i = 0; i < n && code == 0; ++i) {
    igesState.depth = keep.depth;
    if (!igesEnterEntity(members[i], pd)) continue;
    pushTForm();
    const int32_t type = igesState.entry.type;
    const Reader read = uvCurveReader(type, false);
    if (!read) {
      print("[compositeEntityIn142] no support %d entity in 102 in 142 on 144 !!!\n", type);
      code = 3;
    } else if (read(pd) != 0) {
      print("[compositeEntityIn142] %d entity's subroutine error return !!!\n", type);
      code = 2;
    }
  }
  std::free(members);
  return code;
}

namespace {

// The state of one 144 being read; what it holds is freed by its end.
struct Trim {
  Group* surface = nullptr;
  IgesBoundary* boundaries = nullptr;
  int32_t count = 0;
  bool outer = false;

  ~Trim() {
    for (int32_t i = 0; i < count; ++i) igesBoundaryFree(&boundaries[i]);
    std::free(boundaries);
    if (surface) objFree(surface);
  }
};

// The surface of the 144 into a group of its own; 0, 4 or 5.
int32_t readSurface(int32_t pts, Trim& t) {
  KeepEntry keep;
  char pd[kIgesLineBuf];
  grpBegin();
  int32_t code = 0;
  if (igesEnterEntity(pts, pd)) {
    if (igesState.entry.type != 128) {
      code = 4;
    } else {
      pushTForm();
      if (ratBSplineSurf(pd) != 0) code = 5;
    }
  }
  t.surface = grpEnd();
  return code;
}

// One boundary (a 142) into a group of its own; 0 when it cannot be
// fetched, 2 when it is no 142, 6 when it could not be read.
int32_t readBoundary(int32_t pointer, bool single, Trim& t, bool* read) {
  KeepEntry keep;
  char pd[kIgesLineBuf];
  *read = false;
  if (!igesEnterEntity(pointer, pd)) return 0;
  if (igesState.entry.type != 142) return 2;
  igesState.singleCurve = single;
  IgesBoundary& b = t.boundaries[t.count++];
  igesBoundaryOpen(&b);
  const int32_t code = curveOnSurf(pd);
  igesBoundaryClose(&b);
  igesState.singleCurve = false;
  *read = true;
  return code != 0 ? 6 : 0;
}

int32_t readTrimmed(char* line, Trim& t) {
  IgesReader& r = igesState;
  IgesParams p(line);
  const int32_t pts = p.integer(), n1 = p.integer(), n2 = p.integer(), pto = p.integer();
  if (n2 < 0 || n2 > kIgesListMax) return 3;
  t.boundaries = static_cast<IgesBoundary*>(std::calloc(static_cast<size_t>(n2 + 1), sizeof(IgesBoundary)));
  int32_t* inner = static_cast<int32_t*>(std::calloc(static_cast<size_t>(n2 + 1), sizeof(int32_t)));
  if (!t.boundaries || !inner) {
    std::free(inner);
    return 1;
  }
  for (int32_t i = 0; i < n2; ++i) inner[i] = p.integer();
  int32_t code = readSurface(pts, t);
  r.paramSpace = true;
  if (code == 0 && n1 != 0 && pto != 0) code = readBoundary(pto, true, t, &t.outer);
  for (int32_t i = 0; i < n2 && code == 0; ++i) {
    bool read = false;
    code = readBoundary(inner[i], n2 < 2, t, &read);
  }
  r.paramSpace = false;
  std::free(inner);
  return code;
}

}  // namespace

int32_t trimmedSurf(char* line) {
  static const char* const messages[7] = {
      nullptr,
      "[trimmedSurf] alloc error !!!\n",
      "[trimmedSurf] invalid entity num in entity144 !!!\n",
      "[trimmedSurf] too many entities on 144 !!!\n",
      "[trimmedSurf] sptr entity isn't 128 !!! skip\n",
      "[trimmedSurf] ratBSplineSurf error return\n",
      "[trimmedSurf] curveOnSurf error return\n",
  };
  const int32_t color = igesColorMap(igesState.entry.color), font = igesFontMap(igesState.entry.font);
  Trim t;
  int32_t code = readTrimmed(line, t);
  if (code == 0) {
    code = GTrimmedNurbSurf144(t.surface, t.count, t.boundaries, color, font, t.outer);
    t.count = 0;  // freed by the builder
  }
  if (code >= 1 && code <= 6) {
    print("%s", messages[code]);
    if (code == 4) code = -6;
  }
  return code;
}
