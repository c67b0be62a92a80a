/*
 * Fills the constraint store and then reads the drawing's implied rules out of it. The parAdd
 * functions and paramDimen1 store geometry, and paramDimen2 looks that geometry up by position to
 * attach the dimension's value, so it relies on paramDimen1 having run for the same dimension.
 * parCheckGeometry walks the stored points, lines and circles, adds the constraints their drawn
 * positions imply and leaves the start node in parSolveState. The scratch arrays and the reference
 * point are shared by the whole file, so checks cannot nest. Adding geometry, adding dimensions
 * and checking all return 1 at once when interrupted.
 */
#include "dimension/parbuild.h"

#include <clocale>
#include <cinttypes>
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <locale.h>
#include <numbers>

#include "base/alloc.h"
#include "base/log.h"
#include "dimension/parindex.h"
#include "dimension/parsolve.h"

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Radians in one degree; dividing by it turns pi / 2 from atan2 into 90.
constexpr double kDegree = std::numbers::pi / 180;

ParHandle noRigidRef(const double*) { return 0; }
void noPrintout() {}
constexpr ParBuildSeams kLeastBuildSeams = {.refInRigid = noRigidRef, .checked = noPrintout};

struct RefPoint {
  double at[3];
  bool set;
};
// Zeroed, it stands for the origin. The flag tells a point given through parSetRefPoint from that
// default, and only a given point is looked for in the rigid groups.
RefPoint refPoint = {};

// The lines and circles the point being checked was put on.
ParHandle* metLines = nullptr;
uint32_t metLinesCap = 0;
ParHandle* metCircles = nullptr;
uint32_t metCirclesCap = 0;
// The lines it lies on, before they are put in list order.
ParNear* onLines = nullptr;
uint32_t onLinesCap = 0;

// Trace records read like a script, so numbers are written in the "C"
// locale whatever the user's is.
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void trace(const char* format, ...) {
  if (!parSeams.tracing()) return;
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char text[512];
  // The switch holds for this thread only and is undone before the record is handed on, so no
  // other code formats numbers in the "C" locale.
  const locale_t was = uselocale(c);
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  uselocale(was);
  parSeams.trace(text);
}

void traceDimen(int32_t kind, GObj* dimension, const double* const P[5], const char* keyword) {
  if (!parSeams.tracing()) return;
  trace("%d %g mkvalue %g %g %g %g %g %g %g %g %g %g %s\n", kind, parValue(parDimRef(dimension)), P[0][0], P[0][1],
        P[1][0], P[1][1], P[2][0], P[2][1], 0.0, 0.0, 0.0, 0.0, keyword);
}

// Flags the stored point at this position, if there is one. The flag keeps paramDimen2 from
// removing a point that a line or arc needs when a dimension is placed on it.
void markEndPoint(const double* at) {
  if (ParPoint* p = parPoint(parFindPoint(at))) p->n.flags |= kParEndPoint;
}

double len(const double* a, const double* b) { return std::hypot(b[0] - a[0], b[1] - a[1]); }

// The status of adding the constraint; a conflicting one is noted.
int32_t add(ParHandle first, ParHandle second, int16_t type, const ParValueRef* values, int32_t count) {
  ParHandle c = 0;
  const int32_t status = parAddCons(first, second, type, values, count, &c);
  if (status == kParConflicting) parNoteConflict(c);
  return status;
}

// The extension line of a horizontal or vertical measure from p towards
// end; of no length along the measure's normal when they coincide.
void extensionLine(const double* p, const double* end, const double* direction) {
  if (!parLineMake(p, end, false)) parLineZero(p, direction);
}

// The radius line paramDimen1 made from the centre through the circle point.
ParHandle radiusLine(const double* centre, const double* point) {
  double eq[3];
  if (!parLineEquation(centre, point, eq)) return 0;
  return parIndexFirst(
      kParLine, centre, point,
      [&](ParHandle h) {
        const ParLine* l = parLine(h);
        return l && (l->n.flags & kParConstruction) && parSameLine(l, centre, point, eq);
      },
      eq);
}

// Gives the circle its radius or diameter, then holds the radius line at its drawn angle. No
// circle means nothing to do and 0; a radius that is a mere duplicate already counts as refused.
int32_t radiusCons(int32_t kind, ParValueRef d, const double* const P[5]) {
  const ParHandle k = parFindCircle(P[1], P[2]);
  if (!k) return 0;
  ParValueRef v[2] = {d, 0};
  if (parMakeValue(kind == kParDimDiameter ? 1 : 0, &v[1])) return 1;
  if (add(k, 0, kParRadius, v, 2) != kParAdded) return 1;
  // Without its radius line (no paramDimen1) the circle keeps no direction.
  const ParHandle line = radiusLine(P[1], P[2]);
  const ParLine* l = parLine(line);
  if (!l) return 0;
  ParValueRef a[2];
  // A line with normal (a, b) runs along (b, -a). The normal (-1, 0) gives atan2(1, 0), which is
  // 90 degrees.
  if (parMakeValue(std::atan2(-l->eq[0], l->eq[1]) / kDegree, &a[0]) || parMakeValue(0, &a[1])) return 1;
  const int32_t status = add(line, 0, kParAngleCcw, a, 2);
  return status == kParAdded || status == kParDuplicate || status == kParConflicting ? 0 : 1;
}

// Sets the angle between the lines P[1]-P[3] and P[2]-P[4], puts an arc about their crossing and
// fixes one leg's length. A conflicting angle still gets its arc and leg, but the result is 1.
int32_t angleCons(ParValueRef d, const double* const P[5]) {
  const ParHandle l1 = parFindLine(P[1], P[3]), l2 = parFindLine(P[2], P[4]);
  if (!l1 || !l2) return 0;
  const double* n1 = parLine(l1)->eq;
  const double* n2 = parLine(l2)->eq;
  // Negative when the leg runs along its line's own direction (b, -a), positive when against it.
  // Normal (0, 1) and a leg from (0, 0) to (3, 0) give 0 * 0 - 1 * 3 = -3.
  const double c1 = n1[0] * (P[3][1] - P[1][1]) - n1[1] * (P[3][0] - P[1][0]);
  const double c2 = n2[0] * (P[4][1] - P[2][1]) - n2[1] * (P[4][0] - P[2][0]);
  ParValueRef v[2] = {d, 0};
  // Opposite signs mean that just one leg runs against its line, which the second value reports as
  // 1.
  if (parMakeValue(c1 * c2 < 0 ? 1 : 0, &v[1])) return 1;
  const int32_t status = add(l1, l2, kParAngleCcwTo, v, 2);
  if (status != kParAdded && status != kParConflicting) return 1;
  bool refused = status == kParConflicting;
  double e1[3], e2[3], x[2];
  if (!parLineEquation(P[1], P[3], e1) || !parLineEquation(P[2], P[4], e2) || !parIntersect(e1, e2, x)) return 1;
  parCircleMake(x, len(x, P[3]), std::atan2(P[4][1] - P[2][1], P[4][0] - P[2][0]),
                std::atan2(P[3][1] - P[1][1], P[3][0] - P[1][0]));
  // The shorter leg keeps its length, so the angle has a point to turn about.
  const bool first = len(P[2], P[4]) > len(P[1], P[3]);
  // With 3 for P[1]-P[3] and 5 for P[2]-P[4] the first leg is held at 3; equal legs hold the
  // second.
  const double* from = first ? P[1] : P[2];
  const double* to = first ? P[3] : P[4];
  ParValueRef leg;
  if (parMakeValue(len(from, to), &leg)) return 1;
  refused |= add(parFindPoint(from), parFindPoint(to), kParPointDist, &leg, 1) != kParAdded;
  return refused ? 1 : 0;
}

}  // namespace

ParBuildSeams parBuildSeams = kLeastBuildSeams;
void parBuildSeamsReset() { parBuildSeams = kLeastBuildSeams; }

void parBuildClose() {
  refPoint = {};
  uFree(&metLines);
  uFree(&metCircles);
  uFree(&onLines);
  // The capacities go with the buffers: a stale one would let the next check skip the allocation
  // and write to memory already given back.
  metLinesCap = metCirclesCap = onLinesCap = 0;
}

int32_t parAddPoint(const double* position, Vertex* vertex) {
  if (parInterrupted()) return 1;
  trace("%g %g 16#%" PRIxPTR " ppoint\n", position[0], position[1], reinterpret_cast<uintptr_t>(vertex));
  parPointAt(position, vertex);
  return 0;
}

int32_t parAddLine(const double* p1, const double* p2) {
  if (parInterrupted()) return 1;
  trace(" %g %g %g %g pline\n", p1[0], p1[1], p2[0], p2[1]);
  parLineMake(p1, p2, false);
  markEndPoint(p1);
  markEndPoint(p2);
  return 0;
}

int32_t parAddArc(const double* centre, double radius, double start, double end) {
  if (parInterrupted()) return 1;
  trace("%g %g %g %g %g parc\n", centre[0], centre[1], radius, start, end);
  parCircleMake(centre, radius, start, end);
  markEndPoint(centre);
  for (double angle : {start, end}) {
    const double at[2] = {centre[0] + radius * std::cos(angle), centre[1] + radius * std::sin(angle)};
    markEndPoint(at);
  }
  return 0;
}

int32_t paramDimen1(int32_t kind, GObj* dimension, const double* const P[5]) {
  if (parInterrupted()) return 1;
  traceDimen(kind, dimension, P, "pdimen1");
  switch (kind) {
    case kParDimHorizontal:
    case kParDimVertical: {
      const double up[2] = {0, 1}, across[2] = {1, 0};
      for (int i : {1, 2}) {
        // A horizontal measure has upright extension lines. With the placement at (5, 4) and P[i]
        // at (2, 1) the line ends at (2, 4); for a vertical measure it ends at (5, 1).
        const double end[2] = {kind == kParDimHorizontal ? P[i][0] : P[0][0],
                               kind == kParDimHorizontal ? P[0][1] : P[i][1]};
        extensionLine(P[i], end, kind == kParDimHorizontal ? up : across);
      }
      return 0;
    }
    case kParDimAngle:
    case kParDimLinear:
      parLineMake(P[1], P[3], false);
      parLineMake(P[2], P[4], false);
      return 0;
    case kParDimRadius:
    case kParDimDiameter:
      if (parFindCircle(P[1], P[2])) parLineMake(P[1], P[2], true);
      return 0;
    default: print("[paramDimen1] Unknown dimension type in dimenLines:%d\n", kind); return 1;
  }
}

int32_t paramDimen2(int32_t kind, GObj* dimension, const double* const P[5]) {
  if (parInterrupted()) return 1;
  traceDimen(kind, dimension, P, "pdimen2");
  // Tested before anything is changed, because the placement point may leave the store ahead of
  // the switch.
  if (kind < kParDimHorizontal || kind > kParDimDiameter) {
    print("[paramDimen2] Unknown dimension type in dimenLines:%d\n", kind);
    return 1;
  }
  const ParValueRef d = parDimRef(dimension);
  // The placement point takes no part; while constraints still name it, it
  // stays in the store (its handle must not be reissued under them).
  const ParHandle placement = parFindPoint(P[0]);
  if (ParPoint* p = parPoint(placement); p && !(p->n.flags & kParEndPoint)) {
    if (parNamed(placement)) {
      p->n.flags &= static_cast<uint16_t>(~kParUserPoint);
    } else {
      // Unlinked first, since a freed handle can be given out again and the list must not lead to
      // it.
      parUnlinkNode(placement);
      parHandleFree(placement);
    }
  }
  ParHandle at2 = 0, at3 = 0;
  switch (kind) {
    case kParDimHorizontal:
    case kParDimVertical: {
      // One unit along the extension line, (0, 1) for a horizontal measure and (1, 0) for a
      // vertical one. It names the line even where its drawn length is zero.
      const double dx = kind == kParDimHorizontal ? 0 : 1, dy = 1 - dx;
      const double q2[2] = {P[1][0] + dx, P[1][1] + dy}, q3[2] = {P[2][0] + dx, P[2][1] + dy};
      at2 = parFindLine(P[1], q2);
      at3 = parFindLine(P[2], q3);
      break;
    }
    case kParDimRadius:
    case kParDimDiameter: return radiusCons(kind, d, P);
    case kParDimAngle: return angleCons(d, P);
    default: {
      // The common direction of both extension lines: the first leg, else the second, else square
      // to P[1]-P[2], which for (0, 0) and (4, 0) is (0, 4). Sharing it lets the line of a leg
      // without length be found too.
      double e[2] = {P[3][0] - P[1][0], P[3][1] - P[1][1]};
      if (std::hypot(e[0], e[1]) < kParDistTol) e[0] = P[4][0] - P[2][0], e[1] = P[4][1] - P[2][1];
      if (std::hypot(e[0], e[1]) < kParDistTol) e[0] = P[1][1] - P[2][1], e[1] = P[2][0] - P[1][0];
      const double q2[2] = {P[1][0] + e[0], P[1][1] + e[1]}, q3[2] = {P[2][0] + e[0], P[2][1] + e[1]};
      at2 = parFindLine(P[1], q2);
      at3 = parFindLine(P[2], q3);
      // With legs of equal length the two points are taken to be the measured distance apart
      // themselves, so they get the value as well as the lines.
      const ParHandle a = parFindPoint(P[1]), b = parFindPoint(P[2]);
      if (a && b && std::fabs(len(P[1], P[3]) - len(P[2], P[4])) < kParDistTol &&
          add(a, b, kParPointDist, &d, 1) != kParAdded)
        return 1;
    }
  }
  // A line not found is reported but is no refusal; a point distance added above stays.
  if (!at2 || !at3) {
    print("[paramDimen2] Dimension line not found in dimenProc\n");
    return 0;
  }
  return add(at2, at3, kParLineDist, &d, 1) != kParAdded ? 1 : 0;
}

// Collects the lines through the point, adds its constraints while noting which lines and circles
// were newly met, then tests the noted ones against each other for tangency.
void parPointIncidences(ParHandle point) {
  const ParPoint* q = parPoint(point);
  if (!q) return;
  const double x = q->drawn[0], y = q->drawn[1];
  int32_t nLines = 0, nCircles = 0;
  // The lines the point lies on, in list order: the index's candidates are
  // tested first and only those that pass are put in order.
  auto onSegment = [&](const ParLine* l) {
    const double* e = l->eq;
    if (!(std::fabs(e[0] * x + e[1] * y + e[2]) < kParDistTol)) return false;
    const double tx = e[1], ty = -e[0];
    // Measures along (tx, ty), which has to run from p1 to p2. On a line from (0, 0) to (10, 0)
    // with normal (0, 1), a point at x = 10 is 0 beyond p2 and passes, while x = 12 is 2 beyond
    // it.
    return !((x - l->p1[0]) * tx + (y - l->p1[1]) * ty < -kParDistTol) &&
           (x - l->p2[0]) * tx + (y - l->p2[1]) * ty < kParDistTol;
  };
  int32_t on = 0;
  auto keep = [&](ParNear c) {
    if (static_cast<uint32_t>(on) >= onLinesCap) uAllocT(&onLines, &onLinesCap, 2 * on + 8);
    onLines[on++] = c;
  };
  const ParNear* near;
  int32_t n;
  if (parIndexScans(kParLine)) {
    // The walk is in list order already and gives each entry order 0. These entries must stay out
    // of the sort and unique below, which would merge them into one.
    for (ParHandle h = parStore.lines; const ParLine* l = parLine(h); h = l->n.nextKind)
      if (onSegment(l)) keep({h, 0});
  } else {
    n = parIndexCandidates(kParLine, q->drawn, q->drawn, &near);
    for (int32_t i = 0; i < n; ++i)
      if (const ParLine* l = parLine(near[i].node); l && onSegment(l)) keep(near[i]);
    // A line may turn up more than once among the candidates. Orders 3, 7, 5, 7 sort to 7, 7, 5,
    // 3, and unique then leaves 7, 5, 3.
    std::sort(onLines, onLines + on, [](const ParNear& u, const ParNear& v) { return u.order > v.order; });
    on = static_cast<int32_t>(
        std::unique(onLines, onLines + on, [](const ParNear& u, const ParNear& v) { return u.order == v.order; }) -
        onLines);
  }
  for (int32_t i = 0; i < on; ++i) {
    const ParHandle h = onLines[i].node;
    // A constraint that is not newly added, a duplicate for instance, also keeps its line out of
    // the tangency tests.
    if (parAddCons(point, h, kParPointOnLine, nullptr, 0, nullptr) != kParAdded) continue;
    if (static_cast<uint32_t>(nLines) >= metLinesCap) uAllocT(&metLines, &metLinesCap, 2 * nLines + 4);
    metLines[nLines++] = h;
  }
  n = parIndexNear(kParCircle, q->drawn, q->drawn, &near);
  for (int32_t i = 0; i < n; ++i) {
    const ParHandle h = near[i].node;
    const ParCircle* k = parCircle(h);
    if (!k) continue;
    if (parOnArc(k, q->drawn) && parAddCons(point, h, kParPointOnCircle, nullptr, 0, nullptr) == kParAdded) {
      if (static_cast<uint32_t>(nCircles) >= metCirclesCap) uAllocT(&metCircles, &metCirclesCap, 2 * nCircles + 4);
      metCircles[nCircles++] = h;
    }
    if (std::hypot(x - k->centre[0], y - k->centre[1]) < kParDistTol)
      parAddCons(point, h, kParPointAtCentre, nullptr, 0, nullptr);
  }
  for (int32_t i = 0; i < nCircles; ++i) {
    const ParCircle* k = parCircle(metCircles[i]);
    for (int32_t j = 0; j < nLines; ++j) {
      const ParLine* l = parLine(metLines[j]);
      const double* e = l->eq;
      const double off = e[0] * k->centre[0] + e[1] * k->centre[1] + e[2];
      const double across = e[0] * (y - k->centre[1]) - e[1] * (x - k->centre[0]);
      // The line touches when the centre is one radius away from it. Across over radius is the
      // sine of the angle between the line's normal and the ray to the point; near zero, the touch
      // is at this point and not farther along.
      if (std::fabs(std::fabs(off) - k->radius) < kParDistTol && std::fabs(across) / k->radius < kParAngleTol)
        parAddCons(metLines[j], metCircles[i], kParLineTangent, nullptr, 0, nullptr);
    }
    for (int32_t j = 0; j < nCircles; ++j) {
      if (j == i) continue;
      const ParCircle* o = parCircle(metCircles[j]);
      const double D = std::hypot(k->centre[0] - o->centre[0], k->centre[1] - o->centre[1]);
      // Radii 5 and 3 touch from outside with centres 8 apart and from inside with centres 2
      // apart.
      if (std::fabs(k->radius + o->radius - D) < kParDistTol ||
          std::fabs(std::fabs(k->radius - o->radius) - D) < kParDistTol)
        parAddCons(metCircles[i], metCircles[j], kParCircleTangent, nullptr, 0, nullptr);
    }
  }
}

int32_t parCheckGeometry(const double* ref) {
  if (parInterrupted()) return 1;
  trace("pcheck\n");
  ParSolveState& S = parSolveState;
  const double r[2] = {S.normalAxis ? ref[2] : ref[0], S.normalAxis ? 0 : ref[1]};
  ParHandle start = -1;
  for (ParHandle h = parStore.points; parPoint(h);) {
    parPointIncidences(h);
    const ParPoint* p = parPoint(h);
    // There is no break on a match: the remaining points still need their incidences, and the last
    // match becomes the start.
    if (parCoincide(p->drawn, r)) start = h;
    h = p->n.nextKind;
    if (parInterrupted()) return 1;
  }
  for (ParHandle h = parStore.lines; ParLine* l = parLine(h);) {
    if (std::fabs(l->eq[0]) < kParAngleTol) parAddCons(h, 0, kParHorizontal, nullptr, 0, nullptr);
    if (std::fabs(l->eq[1]) < kParAngleTol) parAddCons(h, 0, kParVertical, nullptr, 0, nullptr);
    h = parLine(h)->n.nextKind;
    if (parInterrupted()) return 1;
  }
  for (ParHandle h = parStore.circles; ParCircle* k = parCircle(h);) {
    const ParHandle next = k->n.nextKind;
    // The missing angle is weighed as a length on the rim, so a gap of 0.001 at radius 100 counts
    // as 0.1.
    if (k->radius * std::fabs(k->end - k->start - kTwoPi) < kParDistTol) {
      const double seam[2] = {k->centre[0] + k->radius * std::cos(k->start),
                              k->centre[1] + k->radius * std::sin(k->start)};
      const ParHandle sp = parFindPoint(seam);
      if (!sp) {
        h = next;
        continue;
      }
      int32_t count = 0;
      for (ParHandle ch = parPoint(sp)->n.firstCons; ParCons* c = parCons(ch); ch = parSeenFrom(c, sp).next) ++count;
      // A single constraint leaves the seam point free to slide round the circle, so a horizontal
      // construction line is added to hold it.
      if (count == 1) {
        const double centre[2] = {k->centre[0], k->centre[1]};
        const double across[2] = {centre[0] + k->radius, centre[1]};
        if (const ParHandle line = parLineMake(centre, across, true)) {
          // The passes over points and lines are finished by now, so what they would have found
          // for this new line is added here directly.
          parAddCons(line, 0, kParHorizontal, nullptr, 0, nullptr);
          if (const ParHandle pc = parFindPoint(centre)) parAddCons(pc, line, kParPointOnLine, nullptr, 0, nullptr);
          parAddCons(sp, line, kParPointOnLine, nullptr, 0, nullptr);
        }
        k = parCircle(h);
      }
      k->start = 0;
      k->end = kTwoPi;
    }
    h = next;
    if (parInterrupted()) return 1;
  }
  if (start < 0 && parStore.points && refPoint.set) {
    if (const ParHandle found = parBuildSeams.refInRigid(r)) {
      start = found;
      S.startInRigid = true;
      S.startRef[0] = r[0], S.startRef[1] = r[1];
    }
  }
  // Has to come before the fallback below: the first point in the list says nothing about where
  // the axis reference lies.
  if (S.normalAxis && start > 0) S.axisRef = start;
  if (start < 0 && parStore.points) start = parStore.points;
  S.start = start;
  // Called with the start node stored, and also when there is none, but not after an interrupt.
  parBuildSeams.checked();
  return start > 0 ? 0 : 1;
}

int32_t parCheckGeometryAtRef() { return parCheckGeometry(refPoint.at); }

int parSetRefPoint(double x, double y, double z) {
  refPoint = {{x, y, z}, true};
  return 0;
}
