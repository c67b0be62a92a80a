/*
 * Shared geometry and layout for dimensions drawn as an arc between two extension lines. An arc is
 * a start, centre, end and normal; its sweep is a fraction of a turn counted about the normal, and
 * its radius comes from the start alone. A layout begins with dimArcBegin, which clears the old
 * lines and resets the text, then places the text with dimTextPlace or dimTextOverArc to get its
 * corners, and ends in dimArcLayoutAdd, which fits the two arcs around those corners. The
 * remaining functions are small helpers for selection, answers and unit vectors.
 */
#include "dimension/dimarc.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "classes/classesc.h"
#include "dimension/dimtext.h"
#include "gx/gx.h"
#include "model/achkl.h"
#include "model/vect.h"
#include "text/txapic.h"

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kTiny = 1e-30;
// Beyond this the arrowheads' parameter is taken as 0 (a radius or sweep of 0).
constexpr double kHugeParam = 1e30;
constexpr int32_t kTextJustify = kTxJustCentre | kTxJustMiddle;

// The start radius e and f = normal × e, a quarter turn ahead and as long.
void frame(const DimArc& a, double e[3], double f[3]) {
  vectSub3(a.start, a.centre, e);
  // f matches e in length only if the normal is a unit vector perpendicular to e; otherwise
  // dimArcEval would trace an ellipse.
  vectCross(a.normal, e, f);
}

double turnsOf(double y, double x) {
  double t = std::atan2(y, x) / kTwoPi;
  if (t < 0) t += 1;
  // Adding 1 to a tiny negative value can round to exactly 1, which is folded to 0 so the result
  // stays in [0, 1). For y -1 and x 0 the -0.25 becomes 0.75.
  return t >= 1 ? 0 : t;
}

}  // namespace

double dimTextSize(const DimRec& d) {
  double size = d.textSize;
  // The text object's own size wins; the record's size serves only while there is no text.
  if (d.text) textGetAttr(d.text, kTxAttrSize, &size, kTxAttrEnd);
  return size;
}

DimArcSizes dimArcBegin(DimObj* dim, float witOffset, float witExtension) {
  DimArcSizes z{};
  z.size = dimTextSize(dim->d);
  dimTextReset(dim, z.size);
  double arrow[2];
  arrowSize(dim->d.arrowType, z.size, arrow);
  z.arrowLength = arrow[0];
  // Only a negative setting selects the arrow's extent. Zero is a real choice and gives a line
  // with no gap.
  z.gap = witOffset >= 0 ? witOffset : arrow[1];
  z.overshoot = witExtension >= 0 ? witExtension : arrow[1];
  dimLinesFree(dim);
  return z;
}

int dimPointSelect(DimObj* dim, intptr_t mode, intptr_t index, int32_t count, const double point[3]) {
  if (index < 0 || index >= count) return 0;
  uint16_t& mask = dim->d.pointMask;
  const uint16_t bit = static_cast<uint16_t>(1 << index);
  const bool select = mode != 0;
  // A point already in the requested state is left alone, so its marker is not drawn or erased
  // twice.
  if (select == ((mask & bit) != 0)) return 0;
  mask = static_cast<uint16_t>(select ? mask | bit : mask & ~bit);
  // The flag mirrors whether any bit of the mask is left, so it is cleared only with the last
  // selected point.
  if (mask) dim->g.flags |= kGobjPtsSelected;
  else dim->g.flags &= static_cast<uint16_t>(~kGobjPtsSelected);
  constexpr int32_t kSelectedMarker = 1;
  ptDrawMode(point, kSelectedMarker, select ? kGxCopy : kGxErase);
  return 0;
}

void dimAnswerValue(DimObj* dim, DimValueQuery* q, int32_t kind) {
  q->kind = kind;
  // Cleared first, so a dimension without text answers with a null string of length 0.
  q->text = nullptr;
  q->length = 0;
  if (dim->d.text) textGetAttr(dim->d.text, kTxAttrText, &q->text, &q->length, kTxAttrEnd);
}

float dimFiniteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

void dimAnswerPoint(const AChklEntry* list, int32_t id, FeObj* out, const double p[3]) {
  double q[3];
  vectCopy3(p, q);
  AChklValue v;
  v.ptr = q;
  v.number = 3;
  uiASetl(list, id, out, &v);
}

void dimAnswerReal(const AChklEntry* list, int32_t id, FeObj* out, double x) {
  AChklValue v;
  v.real = x;
  uiASetl(list, id, out, &v);
}

// Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN. The
// result is unsigned, from 0 to 0.5 turns.
double dimAcosTurns(double dot) { return std::acos(std::clamp(dot, -1.0, 1.0)) / kTwoPi; }

bool dimUnit(const double v[3], double out[3]) {
  const double m = vectMag3(v);
  // On failure the output is left untouched, so callers must test the result or supply their own
  // direction. The negated comparison also catches NaN.
  if (!(m > kTiny) || !std::isfinite(m)) return false;
  vectScale3(1 / m, v, out);
  return true;
}

double dimArcSweep(const DimArc& a) {
  double e[3], f[3], g[3];
  frame(a, e, f);
  vectSub3(a.end, a.centre, g);
  // Coinciding start and end directions give 0, not a full turn.
  return turnsOf(vectDot3(g, f), vectDot3(g, e));
}

void dimArcEval(const DimArc& a, double t, double out[3]) {
  double e[3], f[3];
  frame(a, e, f);
  // t may lie outside 0 to 1: a negative t continues the arc backwards past its start, which
  // dimArcLayoutAdd uses for outside arrowheads.
  const double angle = dimArcSweep(a) * t * kTwoPi;
  for (int i = 0; i < 3; ++i) out[i] = a.centre[i] + std::cos(angle) * e[i] + std::sin(angle) * f[i];
}

double dimArcClipToTextFrame(const DimArc& a, const double corners[12], double out[3]) {
  double e[3], f[3];
  frame(a, e, f);
  const double r = vectMag3(e);
  const double sweep = dimArcSweep(a);
  // Stays 1 when no side of the frame is crossed, and the arc then keeps its own end.
  double best = 1;
  if (r > kTiny && sweep > 0) {
    double eu[3], fu[3];
    vectScale3(1 / r, e, eu);
    vectScale3(1 / r, f, fu);
    for (int i = 0; i < 4; ++i) {
      const double* p = corners + 3 * i;
      const double* q = corners + 3 * ((i + 1) % 4);
      double rel[3], d[3];
      vectSub3(p, a.centre, rel);
      vectSub3(q, p, d);
      // In the arc's plane: |rel + u·d| = r.
      const double x0 = vectDot3(rel, eu), y0 = vectDot3(rel, fu);
      const double dx = vectDot3(d, eu), dy = vectDot3(d, fu);
      const double qa = dx * dx + dy * dy, qb = 2 * (x0 * dx + y0 * dy), qc = x0 * x0 + y0 * y0 - r * r;
      const double disc = qb * qb - 4 * qa * qc;
      // Sides of no length are skipped. That covers a dimension without text, whose four corners
      // coincide, so its arc runs on to the text point.
      if (qa < kTiny || disc < 0) continue;
      const double root = std::sqrt(disc);
      for (double u : {(-qb - root) / (2 * qa), (-qb + root) / (2 * qa)}) {
        if (!(u > 0 && u < 1)) continue;
        // Crossings are rescaled to the arc's own sweep and the earliest wins. On a quarter arc, a
        // hit at 60 degrees is 0.167 turns over 0.25, or t 0.667.
        const double t = turnsOf(y0 + u * dy, x0 + u * dx) / sweep;
        if (t > 0 && t < best) best = t;
      }
    }
  }
  if (best < 1) dimArcEval(a, best, out);
  else vectCopy3(a.end, out);
  return best;
}

void dimArcLayoutAdd(DimObj* dim, const DimArcLayout& l) {
  DimArc arcs[2];
  double covered[2];
  for (int k = 0; k < 2; ++k) {
    DimArc& a = arcs[k];
    const double* from = k == 0 ? l.e1 : l.e2;
    const double* other = k == 0 ? l.e2 : l.e1;
    const double* dir = k == 0 ? l.dir1 : l.dir2;
    vectCopy3(from, a.start);
    vectCopy3(l.centre, a.centre);
    if (k == 0) vectCopy3(l.normal, a.normal);
    else vectNeg3(l.normal, a.normal);
    if (l.side == k + 1) {
      // The text lies beyond this line: the arc covers the whole angle.
      vectCopy3(other, a.end);
      covered[k] = dimArcSweep(a);
    } else if (l.overUnder) {
      // On under the text, to the radius through its farther bottom corner.
      double best = -1, towards[3] = {0, 0, 0};
      for (const double* corner : {l.corners + 6, l.corners + 9}) {
        double v[3], u[3];
        vectSub3(corner, l.centre, v);
        const double along = vectDot3(v, a.normal);
        // Removes the part along the normal, so the angle is measured within the arc's plane even
        // for a corner off it.
        for (int i = 0; i < 3; ++i) v[i] -= along * a.normal[i];
        if (!dimUnit(v, u)) continue;
        const double angle = dimAcosTurns(vectDot3(u, dir));
        if (angle > best) best = angle, vectCopy3(u, towards);
      }
      if (best < 0) vectCopy3(from, a.end);
      else
        for (int i = 0; i < 3; ++i) a.end[i] = l.centre[i] + l.radius * towards[i];
      covered[k] = dimArcSweep(a);
    } else {
      vectCopy3(l.textPt, a.end);
      double stop[3];
      const double t = dimArcClipToTextFrame(a, l.corners, stop);
      // t is a fraction of the sweep to the text point, so this must be worked out before a.end is
      // replaced by the stopping point.
      covered[k] = t * dimArcSweep(a);
      vectCopy3(stop, a.end);
    }
  }
  // Too short for its arrowhead: the arrowheads go outside, pointing in.
  const double factor = l.radius * (l.side != kDimArcInside ? 5 : 7);
  // Coverage is in turns, so times the radius and factor it becomes roughly a length. With radius
  // 10 and an arrow of 3, each inside arc needs 3/70, about 0.043 turns. One short arc sends both
  // arrowheads outside.
  const bool tooShort = l.arrowLength > covered[0] * factor || l.arrowLength > covered[1] * factor;
  if (tooShort && l.side == kDimArcInside) {
    for (DimArc& a : arcs) {
      const double sweep = dimArcSweep(a);
      // dimArcEval multiplies by the sweep again, so it cancels and leaves a tail of 2π/3.5, about
      // 1.8 arrow lengths, whatever the angle. A sweep of 0 gives an infinite t, which becomes 0.
      double t = -l.arrowLength / (std::fabs(sweep) * l.radius * 3.5);
      if (!std::isfinite(t) || std::fabs(t) > kHugeParam) t = 0;
      double end[3];
      dimArcEval(a, t, end);
      vectCopy3(end, a.end);
      // The new end lies behind the start, so the normal is reversed to make the arc run the short
      // way to it.
      vectNeg3(a.normal, a.normal);
    }
  }
  for (const DimArc& a : arcs) dimLineAdd(dim, kDimArcArrow0, a.start, a.end, a.centre, a.normal);
  dimFrameText(dim, l.corners);
}

void dimTextReset(DimObj* dim, double size) {
  if (!dim->d.text) return;
  static const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  textSetAttr(dim->d.text, kTxAttrMatrix, kIdentity, kTxAttrEnd);
  textSetAttr(dim->d.text, kTxAttrSize, size, kTxAttrEnd);
}

void dimTextPlace(DimObj* dim, const double at[3], const double x[3], const double y[3], double margin,
                  double corners[12]) {
  // Without text the corners all fall on the anchor, so callers still get finite coordinates to
  // work with.
  for (int i = 0; i < 12; ++i) corners[i] = at[i % 3];
  if (!dim->d.text) return;
  const double axes[6] = {x[0], x[1], x[2], y[0], y[1], y[2]};
  textSetAttr(dim->d.text, kTxAttrJustify, kTextJustify, kTxAttrAxes, axes, kTxAttrAnchor, at, kTxAttrEnd);
  const double m[3] = {margin, margin, 0};
  textCorners(dim->d.text, corners, m);
}

void dimTextOverArc(DimObj* dim, const double centre[3], const double point[3], const double radialDir[3],
                    double lift, bool liftTurns, double margin, double corners[12]) {
  double r[3], x[3], y[3], rel[3];
  const double up[3] = {0, 0, 1}, reading[3] = {3, 2, 0}, north[3] = {0, 1, 0};
  if (!dimUnit(vectSub3(point, centre, rel), r)) vectCopy3(radialDir, r);
  vectCross(r, up, x);
  vectCopy3(r, y);
  // Chooses the readable direction. At the bottom of the arc x comes out as (-1,0,0), scores -3
  // and is turned. The slant of (3,2,0) settles vertical text: on the right x is (0,-1,0), scores
  // -2 and is turned, so it reads upwards on both sides.
  const bool turned = vectDot3(x, reading) < 0;
  if (turned) {
    vectNeg3(x, x);
    vectNeg3(y, y);
  }
  // For a text below the centre the radial direction points down, so the lift is negated to keep
  // raising the text. With liftTurns the sign follows the flip of the text instead.
  if (liftTurns ? turned : vectDot3(r, north) < 0) lift = -lift;
  double at[3];
  for (int i = 0; i < 3; ++i) at[i] = point[i] + lift * r[i];
  dimTextPlace(dim, at, x, y, margin, corners);
}

double dimArcTextParam(const double centre[3], const double textPt[3], const double dir1[3],
                       const double normal[3], double totalTurns, double last) {
  double rel[3], u[3], side[3];
  if (!dimUnit(vectSub3(textPt, centre, rel), u)) return last;
  if (!(totalTurns != 0) || !std::isfinite(totalTurns)) return 0.5;
  // For a quarter arc, total 0.25, a text 30 degrees from the first line gives 0.083/0.25, about
  // 0.33. The sign added below is negative when the text lies on the side of dir1 away from the
  // arc's direction of travel.
  const double param = std::fabs(dimAcosTurns(vectDot3(u, dir1))) / totalTurns;
  vectCross(normal, dir1, side);
  return vectDot3(rel, side) <= 0 ? -param : param;
}
