/*
 * Turns the Parameter Data of curve entities into calls of the geometry builders. All the entity
 * readers but pointEntity take their values through an IgesParams cursor, so values must be read
 * in record order, even those not used. compositeCurve drives the other readers: it makes each
 * member the current entry through igesEnterEntity, picks a reader by type and runs it under that
 * member's transform. The current entry and the transform stack are shared state, which it puts
 * back at the end. Counts from the file are checked against kIgesListMax before anything is
 * allocated.
 */
#include "plugins/IgesImport/igescurve.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "plugins/IgesImport/igesfield.h"
#include "plugins/IgesImport/igeshost.h"
#include "plugins/IgesImport/igeslog.h"
#include "plugins/IgesImport/igesparams.h"
#include "plugins/IgesImport/igesplace.h"
#include "plugins/IgesImport/igesscan.h"
#include "plugins/IgesImport/igesstate.h"

namespace {
using Params = IgesParams;
}  // namespace

int32_t lineEntity(char* line) {
  Params p(line);
  double v[6];
  p.reals(v, 6);
  buildLine(v, v + 3);
  return 0;
}

int32_t readParamSlots(char* line, char (*slots)[kIgesSlot], int32_t count) {
  int32_t cursor = 0, n = 0;
  char text[kIgesParamBuf];
  // Runs to the end of the record, where the cursor returns to 0, even after the slots are full.
  // strncpy does not terminate a cut text, hence the explicit NUL.
  do {
    igesNextParam(&cursor, line, text);
    if (n < count) {
      std::strncpy(slots[n], text, kIgesSlot - 1);
      slots[n][kIgesSlot - 1] = '\0';
      ++n;
    }
  } while (cursor != 0);
  return n;
}

int32_t pointEntity(char* line) {
  char slots[5][kIgesSlot] = {};
  readParamSlots(line, slots, 5);
  double p[3] = {0.0, 0.0, 0.0};
  // Slot 0 holds the entity type, so the coordinates start at slot 1.
  for (int32_t i = 0; i < 3; ++i) igesParseReal(slots[i + 1], &p[i]);
  buildLine(p, p);
  return 0;
}

int32_t circularArc(char* line) {
  Params p(line);
  double v[7];
  p.reals(v, 7);
  // The record starts with the one z shared by the whole arc, followed by the x, y pairs of
  // centre, start and end.
  const double centre[3] = {v[1], v[2], v[0]};
  const double start[3] = {v[3], v[4], v[0]};
  double end[3] = {v[5], v[6], v[0]};
  const double radius = std::hypot(start[0] - centre[0], start[1] - centre[1]);
  // Identical start and end points mean a full circle, not an empty arc.
  if (end[0] == start[0] && end[1] == start[1]) {
    buildCircle(centre, radius);
    return 0;
  }
  const double dx = end[0] - centre[0], dy = end[1] - centre[1];
  const double d = std::hypot(dx, dy);
  if (d < 1e-30) return 0;
  // The start point sets the radius, and the end point is moved onto that circle along its own
  // direction. With centre 0, 0, start 5, 0 and end 0, 5.1, the end becomes 0, 5.
  end[0] = centre[0] + dx * radius / d;
  end[1] = centre[1] + dy * radius / d;
  buildArc(centre, start, end);
  return 0;
}

int32_t conicArc(char* line) {
  Params p(line);
  double c[11];
  p.reals(c, 11);
  const double A = c[0], B = c[1], C = c[2], D = c[3], E = c[4], F = c[5], zt = c[6];
  // Q is the determinant of the conic's symmetric 3 by 3 matrix and P that of its quadratic part.
  // P above 0 is an ellipse, 0 a parabola and below 0 a hyperbola. For A = 1, C = 4, F = -4, Q is
  // -16 and P is 4: an ellipse with half axes 2 and 1.
  const double Q = (E * D * B - D * D * C - E * E * A - B * B * F) / 4.0 + A * C * F;
  const double P = A * C - B * B / 4.0;
  if (P > 0.0 && (A + C) * Q < 0.0) {
    if (std::fabs(A) < 1e-20 || std::fabs(C) < 1e-20) return 0;
    double x1 = c[7], y1 = c[8], x2 = c[9], y2 = c[10];
    double a = 0.0, b = 0.0;
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool placed = false;
    if (std::fabs(B) <= 1e-5 && std::fabs(D) <= 1e-5 && std::fabs(E) <= 1e-5) {
      if (F / A >= 0.0 || F / C >= 0.0) return 0;
      a = std::sqrt(-F / A);
      b = std::sqrt(-F / C);
      if (a < 1e-20 || b < 1e-20) return 0;
      if (std::fabs(zt) > 1e-20) {
        m[11] = zt;
        placed = true;
      }
    } else {
      const double y = B > 0.0 ? B : -B, x = B > 0.0 ? A - C : C - A;
      const double twice = std::atan2(y, x), th = twice / 2.0;
      const double l1 = ((A + C) - (A - C) / std::cos(twice)) / 2.0, l2 = (A + C) - l1;
      if (std::fabs(l1) < 1e-20 || std::fabs(l2) < 1e-20) return 0;
      const double cs = std::cos(th), sn = std::sin(th);
      const double U = -(E * sn + D * cs) / (2.0 * l2), V = (D * sn - E * cs) / (2.0 * l1);
      const double K = (l2 * U * U + l1 * V * V - F) / (l1 * l2);
      const double a2 = l1 * K, b2 = l2 * K;
      if (a2 < 0.0 || b2 < 0.0) return 0;
      a = std::sqrt(a2);
      b = std::sqrt(b2);
      if (a < 1e-20 || b < 1e-20) return 0;
      // Brings a point into the ellipse's own frame, turned by th and then shifted to its centre,
      // so that the angles below are measured from its axes.
      auto frame = [&](double& px, double& py) {
        const double u = cs * px + sn * py - U, v = -sn * px + cs * py - V;
        px = u;
        py = v;
      };
      frame(x1, y1);
      frame(x2, y2);
      // The way back from that frame, stored by rows with the shift in elements 3, 7 and 11.
      m[0] = cs;
      m[1] = -sn;
      m[4] = sn;
      m[5] = cs;
      m[3] = cs * U - sn * V;
      m[7] = sn * U + cs * V;
      m[11] = zt;
      placed = true;
    }
    const double t0 = std::atan2(y1 / b, x1 / a);
    double t1 = std::atan2(y2 / b, x2 / a);
    // The arc runs counterclockwise, so the end angle must be the larger: from 1.5 to -1.5 becomes
    // 1.5 to about 4.783. Equal angles give the whole ellipse.
    if (t0 >= t1) t1 += 6.283185308;
    buildEllipseArc(a, b, placed ? m : nullptr, t0, t1);
    return 0;
  }
  if (Q != 0.0 && P == 0.0) buildParabola(c);
  if (Q != 0.0 && P < 0.0) buildHyperbola(c);
  return 0;
}

int32_t copiousData(char* line) {
  const int32_t form = igesState.entry.form;
  if (form != 11 && form != 12 && form != 31 && form != 63) return 0;
  Params p(line);
  const int32_t ip = p.integer();
  const int32_t n = p.integer();
  if (ip != 1 && ip != 2) return 0;
  if (n > kIgesListMax) print("[copiousData] %d points: not read\n", n);
  if (n < 2 || n > kIgesListMax) return 0;
  double* pts = igesNewReals(3 * static_cast<int64_t>(n));
  if (!pts) return 0;
  // With ip 1 a single z stands before the x, y pairs and must be read first. With ip 2 each point
  // carries its own z.
  const double zt = ip == 1 ? p.real() : 0.0;
  for (int32_t i = 0; i < n; ++i) {
    pts[3 * i] = p.real();
    pts[3 * i + 1] = p.real();
    pts[3 * i + 2] = ip == 1 ? zt : p.real();
  }
  for (int32_t i = 0; i + 1 < n; ++i) buildLine(pts + 3 * i, pts + 3 * i + 3);
  std::free(pts);
  return 0;
}

namespace {

using MemberReader = int32_t (*)(char* line);

// Type 102 is not listed, so a composite inside a composite is reported and skipped, not entered
// recursively.
MemberReader compositeMember(int32_t type) {
  switch (type) {
    case 100: return circularArc;
    case 104: return conicArc;
    case 110: return lineEntity;
    case 112: return paramSpline;
    case 116: return pointEntity;
    case 126: return ratBSplineCurve;
    default: return nullptr;
  }
}

}  // namespace

bool igesEnterEntity(int32_t seq, char* pd) {
  IgesReader& r = igesState;
  int32_t at = 0;
  char de[kIgesLineBuf];
  if (!fptrGet(kIgesDE, seq, &at) || !readstring(&at, de)) return false;
  IgesEntry& e = r.entry;
  // From here the previous entry is lost, even if the Parameter Data then cannot be fetched, so a
  // caller that needs it must keep a copy.
  e = IgesEntry{};
  e.type = igesFieldInt(de, 0, 8);
  e.param = igesFieldInt(de, 8, 16);
  e.view = igesFieldInt(de, 40, 48);
  e.seq = seq;
  igesReadEntry(de, &at);
  int32_t pdAt = 0;
  return fptrGet(kIgesPD, e.param, &pdAt) && readstring(&pdAt, pd);
}

int32_t compositeCurve(char* line) {
  IgesReader& r = igesState;
  Params p(line);
  const int32_t n = p.integer();
  if (n > kIgesListMax) print("[compositeCurve] %d members: not read\n", n);
  if (n < 1 || n > kIgesListMax) return 0;
  int32_t* members = static_cast<int32_t*>(std::calloc(static_cast<size_t>(n), sizeof(int32_t)));
  if (!members) return 0;
  // All pointers are read before any member is entered, so this record is finished with when
  // igesEnterEntity moves to others.
  for (int32_t i = 0; i < n; ++i) members[i] = p.integer();
  const IgesEntry outer = r.entry;
  const int32_t depth = igesStackDepth();
  char pd[kIgesLineBuf];
  for (int32_t i = 0; i < n; ++i) {
    // Drops the transform pushed for the previous member, so that transforms do not pile up from
    // one member to the next.
    igesSetStackDepth(depth);
    if (!igesEnterEntity(members[i], pd)) continue;
    const MemberReader read = compositeMember(r.entry.type);
    if (!read) {
      print("[compositeCurve] no support %d entity\n", r.entry.type);
      continue;
    }
    pushTForm();
    read(pd);
  }
  igesSetStackDepth(depth);
  r.entry = outer;
  std::free(members);
  return 0;
}

int32_t paramSpline(char* line) {
  Params p(line);
  p.integer();  // CTYPE
  p.integer();  // H
  p.integer();  // NDIM
  const int32_t n = p.integer();
  if (n < 1 || n > kIgesListMax) {
    igesWarn("wToo Many Spline Segments");
    return 1;
  }
  double* breaks = igesNewReals(n + 1);
  // Each segment has four coefficients for each of x, y and z, and one more block of 12 follows
  // the last segment. Two segments take 3 breaks and 36 reals.
  double* coef = igesNewReals(12 * static_cast<int64_t>(n + 1));
  if (breaks && coef) {
    p.reals(breaks, n + 1);
    p.reals(coef, 12 * (n + 1));
    buildSpline112(n, breaks, coef);
  }
  std::free(breaks);
  std::free(coef);
  return 0;
}

int32_t ratBSplineCurve(char* line) {
  Params p(line);
  const int32_t k = p.integer();
  const int32_t m = p.integer();
  const int32_t prop1 = p.integer(), prop2 = p.integer(), prop3 = p.integer();
  p.integer();  // PROP4
  if (k < 1 || k > kIgesListMax || m < 1 || m > kIgesListMax) {
    igesWarn("wToo Many Spline Segments");
    return 1;
  }
  // k is the highest point index and m the degree. A cubic with four points has k = 3 and m = 3,
  // which makes 8 knots, 4 weights and 12 coordinates.
  double* knots = igesNewReals(k + m + 2);
  double* weights = igesNewReals(k + 1);
  double* points = igesNewReals(3 * static_cast<int64_t>(k + 1));
  if (knots && weights && points) {
    p.reals(knots, k + m + 2);
    p.reals(weights, k + 1);
    p.reals(points, 3 * (k + 1));
    const double v0 = p.real(), v1 = p.real();
    buildBSpline(k, m, prop1, prop2, prop3, knots, weights, points, v0, v1);
  }
  std::free(knots);
  std::free(weights);
  std::free(points);
  return 0;
}
