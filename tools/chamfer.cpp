/*
 * Cuts a corner between two curves with a straight line, and rebuilds such lines later.
 * chamferSolve is the core: it takes a pick point on each curve in pA and pB, lets cornerSolve
 * find the corner, and overwrites both with the chamfer's ends. Picking on screen reaches it
 * through aFillet2Add, which is handed chamferFromPicks and a CornerRec; rebuilding reaches it
 * through chamferRedo, which derives the picks from the existing line.
 */
#include "tools/chamfer.h"

#include <cmath>

#include "base/log.h"
#include "classes/classesc.h"
#include "classes/clstool.h"
#include "fe/api.h"
#include "fe/op.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/plane.h"
#include "tools/constr.h"
#include "tools/fillet.h"
#include "tools/ietrack.h"
#include "tools/trim.h"
#include "view/undo.h"

namespace {

constexpr double kSolveTol = 1e-8;

// Side 1: the pick lies before the corner, the part [0, t] is kept; side 2
// keeps [t, 1].
int32_t sideOf(double pick, double corner) { return pick < corner ? 1 : 2; }

// The parameter and point at the distance from the corner on the side.
int chamferPoint(GObj* c, double corner, int32_t side, double d, double* t, double point[3]) {
  double toCorner = 0;
  // Measured with the solver's own tolerance: a length that cannot be
  // measured must not place the point from the curve's start.
  if (objLength(c, 0, corner, kSolveTol, &toCorner) != 0) return -1;
  // A corner on the extension before the curve's start counts as a negative length: 2 before the
  // start with d = 5 on side 2 gives -2 + 5 = 3 along the curve.
  if (corner < 0) toCorner = -std::fabs(toCorner);
  // Both signs step from the corner into the kept part: with the corner at length 30 and d = 5,
  // side 1 gives 25 and side 2 gives 35.
  const double at = side == 2 ? toCorner + d : toCorner - d;
  objLengthToParam(c, at, kSolveTol, t);
  objEvalPt(c, *t, point);
  return 0;
}

void cutBack(GObj* c, int32_t side, double t) {
  undoRemember(c, 1);
  GObj* slot = c;
  doReParam(c, side == 1 ? 0 : t, side == 1 ? t : 1, &slot);
  if (slot) objChanged(slot, 1);
}

}  // namespace

int chamferSolve(CornerRec* r, int32_t type) {
  if (!r->a || !r->b) return -1;
  // Each return below this must first call busy(false).
  classToolSeams.busy(true);
  const double d = r->radius;
  vectInterpolate(3, 0.5, r->pA, r->pB, r->hint);
  vectCopy3(r->hint, r->centre);
  r->tolerance = kSolveTol;
  // The corner itself is wanted, so the radius is zero during the solve; the distance is put back
  // before rc is tested, so a failure keeps it too.
  r->radius = 0;
  int rc = cornerSolve(r);
  r->radius = d;
  if (rc) {
    classToolSeams.busy(false);
    return rc;
  }
  const double cornerA = r->tA, cornerB = r->tB;
  const int32_t sideA = sideOf(r->pickA, cornerA);
  double tA = 0, tB = 0;
  if (chamferPoint(r->a, cornerA, sideA, d, &tA, r->pA) != 0) {
    classToolSeams.busy(false);
    return -1;
  }
  const int32_t sideB = sideOf(r->pickB, cornerB);
  double dB = d;
  if (r->mode == 0) {
    double s[3], e[3], dir[3], foot[3], u = 0;
    objEvalPt(r->b, 0, s);
    objEvalPt(r->b, 1, e);
    vectSub3(e, s, dir);
    geomLinePtParam(3, r->pA, s, dir, &u);
    for (int k = 0; k < 3; ++k) foot[k] = s[k] + u * dir[k];
    const double turn = 2 * M_PI * r->second;
    // With second = 0 the sine is 0, and this stops before the division, with neither curve cut.
    if (std::fabs(std::sin(turn)) < 1e-30) {
      classToolSeams.busy(false);
      return -2;
    }
    // The angle is in turns: second = 0.125 is 45 degrees, its cotangent is 1, and dB equals pA's
    // height over the chord line of b.
    dB = PtDistance3(r->pA, foot) * std::cos(turn) / std::sin(turn);
  }
  if (chamferPoint(r->b, cornerB, sideB, dB, &tB, r->pB) != 0) {
    classToolSeams.busy(false);
    return -1;
  }
  print("trim0:%d, t0:%g,%g, pt0:%g %g %g\n", sideA, cornerA, tA, r->pA[0], r->pA[1], r->pA[2]);
  print("trim1:%d, t1:%g,%g, pt1:%g %g %g\n", sideB, cornerB, tB, r->pB[0], r->pB[1], r->pB[2]);
  // Cutting waits until both points are known, so a failure on b leaves a whole too.
  if ((type & 1) && cornerTrimmable(r->a)) cutBack(r->a, sideA, tA);
  if ((type & 2) && cornerTrimmable(r->b)) cutBack(r->b, sideB, tB);
  r->tA = tA;
  r->tB = tB;
  classToolSeams.busy(false);
  return 0;
}

int chamferFromPicks(double, int32_t flags, void* data) {
  auto* r = static_cast<CornerRec*>(data);
  IePoint* b = nullptr;
  int32_t n = 0;
  ieGetPtBuf(&b, &n);
  if (n < 2) return -1;
  r->a = b[0].obj;
  r->b = b[1].obj;
  vectCopy3(b[0].point, r->pA);
  vectCopy3(b[1].point, r->pB);
  if (int rc = chamferSolve(r, flags & 3)) return rc;
  GObj* line = lineMake(r->pA, r->pB);
  if (line) {
    objSelect(line, 1);
    objStore(line);
  }
  return 0;
}

int chamferRedo(GObj* line, int32_t mode, double distance, double angle) {
  double ends[2][3];
  objEvalPt(line, 0, ends[0]);
  objEvalPt(line, 1, ends[1]);
  CornerRec r{};
  r.mode = mode;
  r.radius = distance;
  r.second = angle;
  int32_t type = 0;
  GObj* found[2] = {nullptr, nullptr};
  for (int k = 0; k < 2; ++k) {
    GObj* near[1];
    if (cornerNeighbours(ends[k], line, near, 1) < 1) return -1;
    found[k] = near[0];
    double t = 0, foot[3], dsq = 0;
    curveFootOrNearest(near[0], ends[k], ends[k], 1, &t, foot, &dsq);
    double* p = k ? r.pB : r.pA;
    // An end strictly inside its neighbour means that curve was not trimmed, so its type bit stays
    // clear.
    if (t > 0 && t < 1) {
      vectCopy3(ends[k], p);
    } else {
      // Trimmed to the chamfer: pick its far end and trim it again.
      objEvalPt(near[0], t >= 0.5 ? 0 : 1, p);
      type |= k ? 2 : 1;
    }
  }
  r.a = found[0];
  r.b = found[1];
  const int rc = chamferSolve(&r, type);
  if (rc) return rc;
  // Remembered only after the solve succeeds; a failed one leaves the line as it was.
  undoRemember(line, 1);
  GObj* slot = line;
  lineReMake(&slot, r.pA, r.pB, nullptr);
  objChanged(line, 1);
  return 0;
}

namespace {

int aChamfer2Add(const FeArgSlot* screen, int32_t mode, double distance, double angle, int32_t flags) {
  CornerRec r{};
  r.mode = mode;
  r.radius = distance;
  r.second = angle;
  const int32_t pixel[2] = {screen[0].i, screen[1].i};
  return aFillet2Add(pixel, distance, flags, 0, chamferFromPicks, &r);
}

int aReChamfer(void* g, int32_t mode, double distance, double angle) {
  // Members that are not lines are skipped, and a line that fails does not stop the rest.
  grpForEach(static_cast<const Group*>(g), [&](GObj* o) {
    if (objInClass(o, "line") > 0) chamferRedo(o, mode, distance, angle);
    return 0;
  });
  return 0;
}

}  // namespace

void chamferInit() {
  feInstallOpDS<aChamfer2Add>("aChamfer2Add", "A{II}BRRI");
  feInstallOpDS<aReChamfer>("aReChamfer", "!Q[group]BRR/group length #/");
}
