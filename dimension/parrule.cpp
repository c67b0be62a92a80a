/*
 * Places a point, line, circle or rigid group from constraints that tie it to nodes already
 * placed, and tests placed nodes against single constraints. parRuleTable hands out the table for
 * a node type, where each row pairs a rule function with the constraint types it needs;
 * parCheckFor hands out the test for one type. The rules end in a few shared constructions, such
 * as line with circle or circle with circle, and the order in which these return their two answers
 * is a contract that the choice in the calling rule depends on. Failures travel back as ParResult
 * codes. The texts for those codes are the one piece of changing state: parRulesInit fills them
 * and parRulesClose drops them.
 */
#include "dimension/parrule.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "base/translate.h"
#include "dimension/parrigid.h"

// A rule reads the solved geometry of nodes already placed and writes the
// solved geometry of the node it places. Where a construction has two
// answers, the rule keeps the one on the side the node lay on in the drawing,
// so every choice below compares drawn positions. Lines keep their drawn
// direction: a solved equation is negated where needed so that its normal
// stays the left normal of the drawn direction.

namespace {

// Compared with lengths in drawing units. kDelta below is compared with the cross or dot product
// of two unit normals, that is with a sine or cosine, so the two are not interchangeable.
constexpr double kEps = kParDistTol;
constexpr double kDelta = kParAngleTol;
constexpr double kDeg = std::numbers::pi / 180;
// The reference line for angles to the horizontal.
constexpr double kHorizontalNormal[2] = {0, 1};

// Indexed by the numeric value of ParResult, so the order here must follow the enum. Each string
// is both the key given to translate and the text shown when there is no translation; changing its
// wording or its trailing control character changes the lookup too.
constexpr const char* kKeys[] = {
    "",
    "evaluation is ambiguous\r",
    "no rule worked\r",
    "multiple groups in solution\r",
    "too many constraints in rule\r",
    "nothing to solve",
    "lines do not intersect\r",
    "line does not intersect circle\r",
    "circles do not intersect\r",
    "line too far from point\r",
    "circle and point too far apart\r",
    "two points too far apart\r",
    "line cannot be tangent to circle\r",
    "line cannot be tangent to the two circles\r",
    "Cannot generate circle\r",
    "Cannot generate circle - 2 lines and point incompatible\r",
    "Cannot generate circle - points too far apart\r",
    "Cannot generate circle - point too far from line\r",
    "Cannot generate circle - point too far from circle\r",
    "Cannot generate circle - 2 defining lines parallel\r",
    "Cannot generate circle - line too far from circle\r",
    "Cannot generate circle - circles too far apart\r",
    "Cannot generate circle - 2 defining circles concentric\r",
    "Cannot generate circle - 3 points colinear\r",
    "Cannot generate circle - 3 lines parallel\r",
};
// Catches a result added without a key, or the reverse, but not two entries in the wrong order.
static_assert(std::size(kKeys) == static_cast<size_t>(ParResult::Count));
// Translated texts by result. A null entry makes parResultText fall back to the key, so it can be
// called before parRulesInit and after parRulesClose.
const char* shown[std::size(kKeys)] = {};

double dot(const double* p, const double* q) { return p[0] * q[0] + p[1] * q[1]; }
double cross(const double* p, const double* q) { return p[0] * q[1] - p[1] * q[0]; }
// Signed distance from a line, positive on the left of its direction. It is a true length only
// while the normal has length 1. For the line y = 5 running to the right, (0, 1, -5), the point
// (0, 8) gives 3 and the point (0, 1) gives -4.
double dist(const double* eq, const double* x) { return eq[0] * x[0] + eq[1] * x[1] + eq[2]; }
void set2(double* out, double x, double y) { out[0] = x, out[1] = y; }
void set3(double* out, double a, double b, double c) { out[0] = a, out[1] = b, out[2] = c; }
// The three arguments are read before set3 stores anything, so negating in place works. It
// reverses the line's direction and leaves its points the same.
void negate3(double* eq) { set3(eq, -eq[0], -eq[1], -eq[2]); }

// A 2D vector held as the pair of doubles the store's records use.
struct Vec {
  double xy[2];
  Vec(double a, double b) : xy{a, b} {}
  double x() const { return xy[0]; }
  double y() const { return xy[1]; }
  // Points into the object itself. Calls such as sub(a, b).p() inside an argument list are fine
  // because the temporary lives to the end of the full expression; storing that pointer for a
  // later statement would leave it dangling.
  const double* p() const { return xy; }
};
Vec sub(const double* p, const double* q) { return {p[0] - q[0], p[1] - q[1]}; }

// The three casts do not look at the node's type. A rule may use them only as its table row
// implies: the node being placed has the table's type, and each other node has the type its
// constraint calls for.
ParPoint* pt(ParNode* n) { return reinterpret_cast<ParPoint*>(n); }
ParLine* ln(ParNode* n) { return reinterpret_cast<ParLine*>(n); }
ParCircle* cr(ParNode* n) { return reinterpret_cast<ParCircle*>(n); }

// The drawn direction, from p1 to p2, and not the solved one. Rules compare it with other drawn
// vectors to decide which way a new equation should run.
Vec dir(const ParLine* l) { return sub(l->p2, l->p1); }
double v0(const ParValueRef* values) { return parValue(values[0]); }
// A radius constraint's radius: a diameter when its flag is 1.
double radiusOf(const ParValueRef* values) {
  // The sign is dropped before halving. A value of -10 gives radius 10 with flag 0 and radius 5
  // with flag 1.
  const double v = std::fabs(parValue(values[0]));
  return static_cast<int64_t>(parValue(values[1])) == 1 ? v / 2 : v;
}
bool sameCircle(const double* c1, double r1, const double* c2, double r2) {
  return parCoincide(c1, c2) && std::fabs(r1 - r2) < kEps;
}

// ---- Point rules ----

ParResult pointFixed(ParNode* n, ParNode* const*, const ParValueRef* const* v) {
  // The first index of v is the constraint's place in the table row, the second the value within
  // that constraint. The entries of o use the same places.
  set2(pt(n)->solved, parValue(v[0][0]), parValue(v[0][1]));
  return ParResult::Ok;
}

ParResult pointTwoLines(ParNode* n, ParNode* const* o, const ParValueRef* const*) {
  return parIntersect(ln(o[0])->solved, ln(o[1])->solved, pt(n)->solved) ? ParResult::Ok
                                                                         : ParResult::LinesNoIntersect;
}

ParResult pointLineCircle(ParNode* n, ParNode* const* o, const ParValueRef* const*) {
  ParPoint* p = pt(n);
  const ParLine* l = ln(o[0]);
  const ParCircle* k = cr(o[1]);
  double a[2], b[2];
  if (!parLineCircle(l->solved, k->solvedCentre, k->solvedRadius, a, b)) return ParResult::LineNoCircle;
  // The second intersection lies further along the line's direction. A point drawn ahead of the
  // circle's centre in that direction takes b, one drawn behind it takes a. This holds because
  // solved lines keep their drawn direction.
  const double* pick = dot(dir(l).p(), sub(p->drawn, k->centre).p()) >= 0 ? b : a;
  set2(p->solved, pick[0], pick[1]);
  return ParResult::Ok;
}

ParResult pointTwoCircles(ParNode* n, ParNode* const* o, const ParValueRef* const*) {
  ParPoint* p = pt(n);
  const ParCircle *k1 = cr(o[0]), *k2 = cr(o[1]);
  double a[2], b[2];
  // Coinciding circles also make the construction fail, but there every point of the circle would
  // do, so that is reported as ambiguous and not as a missing intersection.
  if (!parTwoCircles(k1->solvedCentre, k1->solvedRadius, k2->solvedCentre, k2->solvedRadius, a, b))
    return sameCircle(k1->solvedCentre, k1->solvedRadius, k2->solvedCentre, k2->solvedRadius)
               ? ParResult::Ambiguous
               : ParResult::CirclesNoIntersect;
  // parTwoCircles returns first the point to the left of the way from its first centre to its
  // second. A cross product of zero or more means the drawn point was on that left side. Swapping
  // the circles in the call without swapping them here would pick the wrong answer.
  const double* pick = cross(sub(k2->centre, k1->centre).p(), sub(p->drawn, k1->centre).p()) >= 0 ? a : b;
  set2(p->solved, pick[0], pick[1]);
  return ParResult::Ok;
}

ParResult pointAtCentre(ParNode* n, ParNode* const* o, const ParValueRef* const*) {
  set2(pt(n)->solved, cr(o[0])->solvedCentre[0], cr(o[0])->solvedCentre[1]);
  return ParResult::Ok;
}

ParResult pointLineDistance(ParNode* n, ParNode* const* o, const ParValueRef* const* v) {
  ParPoint* p = pt(n);
  const ParLine* l = ln(o[0]);
  const ParPoint* q = pt(o[1]);
  double a[2], b[2];
  // The points at a given distance from q form a circle about it, so the distance is passed as a
  // radius. Point-to-point distances in the next two rules are handled in the same way.
  if (!parLineCircle(l->solved, q->solved, v0(v[1]), a, b)) return ParResult::LineFarFromPoint;
  const double* pick = dot(dir(l).p(), sub(p->drawn, q->drawn).p()) >= 0 ? b : a;
  set2(p->solved, pick[0], pick[1]);
  return ParResult::Ok;
}

ParResult pointCircleDistance(ParNode* n, ParNode* const* o, const ParValueRef* const* v) {
  ParPoint* p = pt(n);
  const ParCircle* k = cr(o[0]);
  const ParPoint* q = pt(o[1]);
  double a[2], b[2];
  if (!parTwoCircles(k->solvedCentre, k->solvedRadius, q->solved, v0(v[1]), a, b))
    return ParResult::CircleFarFromPoint;
  const double* pick = cross(sub(q->drawn, k->centre).p(), sub(p->drawn, k->centre).p()) >= 0 ? a : b;
  set2(p->solved, pick[0], pick[1]);
  return ParResult::Ok;
}

ParResult pointTwoDistances(ParNode* n, ParNode* const* o, const ParValueRef* const* v) {
  ParPoint* p = pt(n);
  const ParPoint *q1 = pt(o[0]), *q2 = pt(o[1]);
  double a[2], b[2];
  if (!parTwoCircles(q1->solved, v0(v[0]), q2->solved, v0(v[1]), a, b)) return ParResult::PointsFar;
  const double* pick = cross(sub(q2->drawn, q1->drawn).p(), sub(p->drawn, q1->drawn).p()) >= 0 ? a : b;
  set2(p->solved, pick[0], pick[1]);
  return ParResult::Ok;
}

ParResult pointInRigid(ParNode* n, ParNode* const* o, const ParValueRef* const*) {
  const auto* r = reinterpret_cast<const ParRigid*>(o[0]);
  // The member's index also locates its position: member i has its x at 2 * i and its y at 2 * i +
  // 1 in memberSolved. A node that is not in the group gets NoRule and is left unchanged.
  for (int32_t i = 0; i < r->memberCount; ++i)
    if (parHandleGet(r->members[i]) == n) {
      set2(pt(n)->solved, r->memberSolved[2 * i], r->memberSolved[2 * i + 1]);
      return ParResult::Ok;
    }
  return ParResult::NoRule;
}

// ---- Line rules ----

ParResult lineFixed(ParNode* n, ParNode* const*, const ParValueRef* const* v) {
  double* s = ln(n)->solved;
  const double a = parValue(v[0][0]), b = parValue(v[0][1]), d = parValue(v[0][2]);
  const double len = std::hypot(a, b);
  // A zero normal cannot be scaled, so the values are stored as given. Otherwise all three are
  // divided, which keeps the same line: (3, 4, 10) becomes (0.6, 0.8, 2).
  if (len == 0) set3(s, a, b, d);
  else set3(s, a / len, b / len, d / len);
  return ParResult::Ok;
}

// A horizontal or vertical line through (x, y) keeping the drawn direction.
void horizontalAt(const ParLine* l, double y, double* s) {
  // Running to the left, the left normal points down, so y = 5 is stored as (0, -1, 5); running to
  // the right it is (0, 1, -5). Equal x values count as running to the left.
  if (l->p1[0] >= l->p2[0]) set3(s, 0, -1, y);
  else set3(s, 0, 1, -y);
}
void verticalAt(const ParLine* l, double x, double* s) {
  if (l->p1[1] >= l->p2[1]) set3(s, 1, 0, -x);
  else set3(s, -1, 0, x);
}

ParResult lineHorizontalThrough(ParNode* n, ParNode* const* o, const ParValueRef* const*) {
  horizontalAt(ln(n), pt(o[0])->solved[1], ln(n)->solved);
  return ParResult::Ok;
}
ParResult lineVerticalThrough(ParNode* n, ParNode* const* o, const ParValueRef* const*) {
  verticalAt(ln(n), pt(o[0])->solved[0], ln(n)->solved);
  return ParResult::Ok;
}

ParResult lineTwoPoints(ParNode* n, ParNode* const* o, const ParValueRef* const*) {
  ParLine* l = ln(n);
  const ParPoint *q1 = pt(o[0]), *q2 = pt(o[1]);
  double eq[3];
  if (!parLineThrough(q1->solved, q2->solved, eq)) return ParResult::Ok;  // the previous equation stays
  // The equation runs from q1 to q2, while the line may have been drawn the other way round past
  // the same two points. Comparing the two drawn directions tells whether to reverse it.
  if (dot(dir(l).p(), sub(q2->drawn, q1->drawn).p()) < 0) negate3(eq);
  set3(l->solved, eq[0], eq[1], eq[2]);
  return ParResult::Ok;
}

ParResult lineTangentThrough(ParNode* n, ParNode* const* o, const ParValueRef* const*) {
  ParLine* l = ln(n);
  const ParPoint* q = pt(o[0]);
  const ParCircle* k = cr(o[1]);
  const Vec qc = sub(q->solved, k->solvedCentre);
  const double d = std::hypot(qc.x(), qc.y());
  // With the point on the circle the general construction has nothing left to separate its two
  // answers, so the tangent is built from the radius at that point. A point at the centre of a
  // circle of almost no radius gives no normal, hence the failure for d of 0.
  if (std::fabs(d - k->solvedRadius) < kEps) {
    if (d == 0) return ParResult::LineNotTangent;
    double nn[2] = {qc.x() / d, qc.y() / d};
    if (dot(sub(q->drawn, k->centre).p(), l->eq) < 0) set2(nn, -nn[0], -nn[1]);
    set3(l->solved, nn[0], nn[1], -dot(nn, q->solved));
    return ParResult::Ok;
  }
  // The circle that has the segment from q to the centre as its diameter cuts the given circle at
  // the touching points, since the angle there is a right angle. For q = (0, 0), centre (5, 0) and
  // radius 3 these are a = (3.2, 2.4) and b = (3.2, -2.4).
  const double m[2] = {(q->solved[0] + k->solvedCentre[0]) / 2, (q->solved[1] + k->solvedCentre[1]) / 2};
  double a[2], b[2];
  if (!parTwoCircles(m, std::hypot(m[0] - q->solved[0], m[1] - q->solved[1]), k->solvedCentre, k->solvedRadius, a,
                     b))
    return ParResult::LineNotTangent;
  const Vec u = dir(l), kq = sub(k->centre, q->drawn);
  const double x = cross(u.p(), kq.p()), y = dot(u.p(), kq.p());
  // x is positive when the drawn centre is to the left of the line, and y when the line runs from
  // the point towards the circle. With both positive the touching point is to the right of the way
  // to the centre, which is b. Reversing the line changes both signs and so keeps the same
  // touching point; y then sets the order of the two points so that the drawn direction is kept.
  const double* t = x * y > 0 ? b : a;
  const bool ok = y > 0 ? parLineThrough(q->solved, t, l->solved) : parLineThrough(t, q->solved, l->solved);
  return ok ? ParResult::Ok : ParResult::LineNotTangent;
}

ParResult lineTangentTwo(ParNode* n, ParNode* const* o, const ParValueRef* const*) {
  ParLine* l = ln(n);
  const ParCircle *k1 = cr(o[0]), *k2 = cr(o[1]);
  const ParCircle* big = k2->solvedRadius > k1->solvedRadius ? k2 : k1;
  const ParCircle* small = big == k1 ? k2 : k1;
  // Both drawn centres on one side of the line mean an outer tangent, on opposite sides one that
  // crosses between the circles.
  const bool same = dist(l->eq, k1->centre) * dist(l->eq, k2->centre) >= 0;
  const double m[2] = {(small->solvedCentre[0] + big->solvedCentre[0]) / 2,
                       (small->solvedCentre[1] + big->solvedCentre[1]) / 2};
  const double rho = std::hypot(m[0] - small->solvedCentre[0], m[1] - small->solvedCentre[1]);
  // The smaller circle is shrunk to its centre, and the larger changes by the same amount: less
  // for an outer tangent, more for a crossing one. What remains is the tangent from a point to a
  // circle. Equal radii with an outer tangent give 0, and the touching point becomes the larger
  // circle's centre.
  const double r = same ? big->solvedRadius - small->solvedRadius : big->solvedRadius + small->solvedRadius;
  double t1[2], t2[2];
  if (!parTwoCircles(m, rho, big->solvedCentre, r, t1, t2)) return ParResult::LineNotTangentTwo;
  const Vec u = dir(l);
  const double a = dot(u.p(), sub(big->centre, small->centre).p());
  const double b = cross(u.p(), sub(big->centre, l->p1).p());
  // a tells whether the line runs from the small circle to the big one, b whether the big centre
  // is to its left. If both or neither hold, the touching point is the right-hand one, t2.
  const bool second = a * b >= 0;
  if (!parLineThrough(small->solvedCentre, second ? t2 : t1, l->solved)) return ParResult::LineNotTangentTwo;
  // Moves the line from the small centre back to that circle's edge. With centres (0, 0) and (5,
  // 0), radii 1 and 4, and both centres to the left, t2 is (3.2, -2.4) and the line through it is
  // (0.6, 0.8, 0). Adding 1 leaves the centres at distances 1 and 4. The direction is corrected
  // afterwards, because this sign applies to the line running from small to big.
  l->solved[2] += (second == same ? 1 : -1) * small->solvedRadius;
  if (a < 0) negate3(l->solved);
  return ParResult::Ok;
}

// A line through q at a normal n turned by the angle, reversed by the flag.
ParResult lineAtAngle(ParLine* l, const double* base, double degrees, const ParValueRef* values, const double* q) {
  double nn[2];
  // Positive degrees turn counterclockwise, so the clockwise rules pass a negated angle. From the
  // horizontal normal (0, 1), 90 degrees give (-1, 0), the normal of a line running upwards. The
  // direction here comes from the angle and the flag, without looking at the drawing.
  parRotate(base, degrees, nn);
  if (parValue(values[1]) != 0) set2(nn, -nn[0], -nn[1]);
  set3(l->solved, nn[0], nn[1], -dot(nn, q));
  return ParResult::Ok;
}

ParResult lineCwThrough(ParNode* n, ParNode* const* o, const ParValueRef* const* v) {
  return lineAtAngle(ln(n), kHorizontalNormal, -v0(v[1]), v[1], pt(o[0])->solved);
}
ParResult lineCcwThrough(ParNode* n, ParNode* const* o, const ParValueRef* const* v) {
  return lineAtAngle(ln(n), kHorizontalNormal, v0(v[1]), v[1], pt(o[0])->solved);
}
ParResult lineCwToThrough(ParNode* n, ParNode* const* o, const ParValueRef* const* v) {
  return lineAtAngle(ln(n), ln(o[1])->solved, -v0(v[1]), v[1], pt(o[0])->solved);
}
ParResult lineCcwToThrough(ParNode* n, ParNode* const* o, const ParValueRef* const* v) {
  return lineAtAngle(ln(n), ln(o[1])->solved, v0(v[1]), v[1], pt(o[0])->solved);
}

ParResult lineParallelThrough(ParNode* n, ParNode* const* o, const ParValueRef* const*) {
  ParLine* l = ln(n);
  const ParLine* m = ln(o[1]);
  set3(l->solved, m->solved[0], m->solved[1], -dot(m->solved, pt(o[0])->solved));
  if (dot(dir(l).p(), dir(m).p()) < 0) negate3(l->solved);
  return ParResult::Ok;
}

ParResult lineAtDistance(ParNode* n, ParNode* const* o, const ParValueRef* const* v) {
  ParLine* l = ln(n);
  const ParLine* m = ln(o[0]);
  const Vec mu = dir(m), off = sub(l->p1, m->p1);
  const double left[2] = {-mu.y(), mu.x()};
  const double d = v0(v[0]);
  // Subtracting d from the constant moves the line by d towards its normal. If m is y = 0 as (0,
  // 1, 0) and l was drawn to its left, d = 2 gives (0, 1, -2), which is y = 2. The side must be
  // settled in m's direction, before the line is reversed to match its own.
  set3(l->solved, m->solved[0], m->solved[1], dot(off.p(), left) >= 0 ? m->solved[2] - d : m->solved[2] + d);
  if (dot(dir(l).p(), mu.p()) < 0) negate3(l->solved);
  return ParResult::Ok;
}

// The line moved off the circle's centre to touch it on the side the drawn
// centre lies.
void touchCircle(ParLine* l, const ParCircle* k) {
  // Expects the solved line to pass through the solved centre already, so that adding the radius
  // gives the centre exactly that signed distance. With centre (0, 5), radius 2 and the centre
  // drawn to the left, (0, 1, -5) becomes (0, 1, -3): the line y = 3, two below the centre.
  l->solved[2] += dist(l->eq, k->centre) >= 0 ? k->solvedRadius : -k->solvedRadius;
}

ParResult lineHorizontalTangent(ParNode* n, ParNode* const* o, const ParValueRef* const*) {
  ParLine* l = ln(n);
  horizontalAt(l, cr(o[0])->solvedCentre[1], l->solved);
  touchCircle(l, cr(o[0]));
  return ParResult::Ok;
}
ParResult lineVerticalTangent(ParNode* n, ParNode* const* o, const ParValueRef* const*) {
  ParLine* l = ln(n);
  verticalAt(l, cr(o[0])->solvedCentre[0], l->solved);
  touchCircle(l, cr(o[0]));
  return ParResult::Ok;
}
ParResult lineTangentAtAngle(ParNode* n, ParNode* const* o, const ParValueRef* const* v, double sign) {
  ParLine* l = ln(n);
  const ParCircle* k = cr(o[0]);
  lineAtAngle(l, ln(o[1])->solved, sign * v0(v[1]), v[1], k->solvedCentre);
  touchCircle(l, k);
  return ParResult::Ok;
}
ParResult lineTangentCw(ParNode* n, ParNode* const* o, const ParValueRef* const* v) {
  return lineTangentAtAngle(n, o, v, -1);
}
ParResult lineTangentCcw(ParNode* n, ParNode* const* o, const ParValueRef* const* v) {
  return lineTangentAtAngle(n, o, v, 1);
}

// ---- Circle rules ----

ParResult circleCentreRadius(ParNode* n, ParNode* const* o, const ParValueRef* const* v) {
  ParCircle* k = cr(n);
  set2(k->solvedCentre, pt(o[0])->solved[0], pt(o[0])->solved[1]);
  k->solvedRadius = radiusOf(v[1]);
  return ParResult::Ok;
}

ParResult circleCentreThrough(ParNode* n, ParNode* const* o, const ParValueRef* const*) {
  ParCircle* k = cr(n);
  const double *c = pt(o[0])->solved, *q = pt(o[1])->solved;
  set2(k->solvedCentre, c[0], c[1]);
  k->solvedRadius = std::hypot(q[0] - c[0], q[1] - c[1]);
  return ParResult::Ok;
}

ParResult circleCentreTangentLine(ParNode* n, ParNode* const* o, const ParValueRef* const*) {
  ParCircle* k = cr(n);
  const double* c = pt(o[0])->solved;
  set2(k->solvedCentre, c[0], c[1]);
  k->solvedRadius = std::fabs(dist(ln(o[1])->solved, c));
  return ParResult::Ok;
}

ParResult circleCentreTangentCircle(ParNode* n, ParNode* const* o, const ParValueRef* const*) {
  ParCircle* k = cr(n);
  const ParCircle* other = cr(o[1]);
  const double* c = pt(o[0])->solved;
  set2(k->solvedCentre, c[0], c[1]);
  const Vec dc = sub(c, other->solvedCentre);
  const double d = std::hypot(dc.x(), dc.y());
  const Vec drawn = sub(k->centre, other->centre);
  k->solvedRadius = std::hypot(drawn.x(), drawn.y()) > k->radius ? std::fabs(d - other->solvedRadius)
                                                             : std::fabs(d + other->solvedRadius);
  return ParResult::Ok;
}

ParResult circleRadiusTwoPoints(ParNode* n, ParNode* const* o, const ParValueRef* const* v) {
  ParCircle* k = cr(n);
  const ParPoint *q1 = pt(o[1]), *q2 = pt(o[2]);
  k->solvedRadius = radiusOf(v[0]);
  double a[2], b[2];
  if (!parTwoCircles(q1->solved, k->solvedRadius, q2->solved, k->solvedRadius, a, b))
    return ParResult::CirclePointsFar;
  // The centre is at distance r from both points, which leaves one answer on each side of them.
  // Points (0, 0) and (6, 0) with radius 5 give a = (3, 4) and b = (3, -4), and the side of the
  // drawn centre decides.
  const double* pick = cross(sub(q2->drawn, q1->drawn).p(), sub(k->centre, q1->drawn).p()) > 0 ? a : b;
  set2(k->solvedCentre, pick[0], pick[1]);
  return ParResult::Ok;
}

// The line m moved by r towards the side of sign.
void offsetLine(const double* m, double r, double sign, double* out) {
  // Assumes a unit normal, as otherwise the shift would not be r.
  set3(out, m[0], m[1], sign >= 0 ? m[2] - r : m[2] + r);
}

ParResult circleRadiusPointLine(ParNode* n, ParNode* const* o, const ParValueRef* const* v) {
  ParCircle* k = cr(n);
  const ParPoint* q = pt(o[1]);
  const ParLine* m = ln(o[2]);
  const double r = k->solvedRadius = radiusOf(v[0]);
  double e = dist(m->solved, q->solved);
  // A point on the line says nothing about which side the circle is on, so the drawn centre
  // decides instead. Otherwise the solved point decides, because a circle touching the line lies
  // wholly on one side of it.
  if (std::fabs(e) < kEps) e = dist(m->eq, k->centre);
  double off[3], a[2], b[2];
  offsetLine(m->solved, r, e, off);
  if (!parLineCircle(off, q->solved, r, a, b)) return ParResult::CirclePointFarFromLine;
  // Crossing the line's normal with a vector gives a value of zero or more when the vector points
  // back along the line, which is where the first intersection lies.
  const double* pick = cross(m->eq, sub(k->centre, q->drawn).p()) >= 0 ? a : b;
  set2(k->solvedCentre, pick[0], pick[1]);
  return ParResult::Ok;
}

ParResult circleRadiusPointCircle(ParNode* n, ParNode* const* o, const ParValueRef* const* v) {
  ParCircle* k = cr(n);
  const ParPoint* q = pt(o[1]);
  const ParCircle* other = cr(o[2]);
  const double r = k->solvedRadius = radiusOf(v[0]);
  const Vec qs = sub(q->solved, other->solvedCentre);
  double f = other->solvedRadius - std::hypot(qs.x(), qs.y());
  // For a point on the other circle the inside or outside test has no answer, so the drawn centre
  // takes the point's place.
  if (std::fabs(f) < kEps) {
    const Vec cd = sub(k->centre, other->centre);
    f = other->radius - std::hypot(cd.x(), cd.y());
  }
  // A point inside the other circle puts the new one inside too, with its centre at R - r; a point
  // outside puts it at R + r. For R = 10 and r = 2 these are 8 and 12.
  const double rho = f >= 0 ? other->solvedRadius - r : other->solvedRadius + r;
  double a[2], b[2];
  if (!parTwoCircles(other->solvedCentre, rho, q->solved, r, a, b)) return ParResult::CirclePointFarFromCircle;
  const double* pick =
      cross(sub(q->drawn, other->centre).p(), sub(k->centre, other->centre).p()) >= 0 ? a : b;
  set2(k->solvedCentre, pick[0], pick[1]);
  return ParResult::Ok;
}

ParResult circleRadiusTwoLines(ParNode* n, ParNode* const* o, const ParValueRef* const* v) {
  ParCircle* k = cr(n);
  const ParLine *m1 = ln(o[1]), *m2 = ln(o[2]);
  const double r = k->solvedRadius = radiusOf(v[0]);
  const double c = cross(m1->solved, m2->solved);
  if (std::fabs(c) >= kDelta) {
    double s1 = dist(m1->eq, k->centre), s2 = dist(m2->eq, k->centre);
    // The sides were read from the drawn lines but are applied to the solved ones. If the solved
    // normals turn from one to the other in the opposite sense, both signs are flipped before the
    // lines are offset.
    if (c * cross(m1->eq, m2->eq) < 0) s1 = -s1, s2 = -s2;
    double l1[3], l2[3];
    offsetLine(m1->solved, r, s1, l1);
    offsetLine(m2->solved, r, s2, l2);
    return parIntersect(l1, l2, k->solvedCentre) ? ParResult::Ok : ParResult::CannotGenerate;
  }
  return std::fabs(std::fabs(m1->solved[2] - m2->solved[2]) - 2 * r) < kEps ? ParResult::Ambiguous
                                                                             : ParResult::CircleLinesParallel;
}

ParResult circleRadiusLineCircle(ParNode* n, ParNode* const* o, const ParValueRef* const* v) {
  ParCircle* k = cr(n);
  const ParLine* m = ln(o[1]);
  const ParCircle* other = cr(o[2]);
  const double r = k->solvedRadius = radiusOf(v[0]);
  const Vec cd = sub(k->centre, other->centre);
  // The case is chosen with the drawn radius and centres, and the distance in the next step then
  // uses the solved radius. Mixing the two would let a changed dimension switch the case.
  const double f = other->radius - std::hypot(cd.x(), cd.y());
  const double rho = f >= 0 ? other->solvedRadius - r : other->solvedRadius + r;
  double off[3], a[2], b[2];
  offsetLine(m->solved, r, dist(m->eq, k->centre), off);
  if (!parLineCircle(off, other->solvedCentre, rho, a, b)) return ParResult::CircleLineFarFromCircle;
  const double* pick = cross(cd.p(), m->eq) >= 0 ? b : a;
  set2(k->solvedCentre, pick[0], pick[1]);
  return ParResult::Ok;
}

ParResult circleRadiusTwoCircles(ParNode* n, ParNode* const* o, const ParValueRef* const* v) {
  ParCircle* k = cr(n);
  const ParCircle *k1 = cr(o[1]), *k2 = cr(o[2]);
  const double r = k->solvedRadius = radiusOf(v[0]);
  // Common centres leave no chord to intersect. If the gap between the circles is exactly the new
  // diameter, as with radii 3 and 7 and r = 2, the new centre can be anywhere on a circle of
  // radius 5, hence ambiguous.
  if (parCoincide(k1->solvedCentre, k2->solvedCentre))
    return std::fabs(std::fabs(k1->solvedRadius - k2->solvedRadius) - 2 * r) < kEps ? ParResult::Ambiguous
                                                                                     : ParResult::CirclesConcentric;
  auto rho = [&](const ParCircle* c) {
    const Vec d = sub(k->centre, c->centre);
    return std::fabs(c->radius + r - std::hypot(d.x(), d.y())) < kEps ? c->solvedRadius + r
                                                                  : std::fabs(c->solvedRadius - r);
  };
  double a[2], b[2];
  if (!parTwoCircles(k1->solvedCentre, rho(k1), k2->solvedCentre, rho(k2), a, b))
    return ParResult::CirclesFarApart;
  const double* pick = cross(sub(k->centre, k1->centre).p(), sub(k2->centre, k1->centre).p()) >= 0 ? b : a;
  set2(k->solvedCentre, pick[0], pick[1]);
  return ParResult::Ok;
}

// The perpendicular bisector of p q; false when they coincide.
bool bisector(const double* p, const double* q, double* eq) {
  const Vec d = sub(q, p);
  const double len = std::hypot(d.x(), d.y());
  if (len == 0) return false;
  const double nn[2] = {d.x() / len, d.y() / len}, mid[2] = {(p[0] + q[0]) / 2, (p[1] + q[1]) / 2};
  set3(eq, nn[0], nn[1], -dot(nn, mid));
  return true;
}

ParResult circleThreePoints(ParNode* n, ParNode* const* o, const ParValueRef* const*) {
  ParCircle* k = cr(n);
  const double *q1 = pt(o[0])->solved, *q2 = pt(o[1])->solved, *q3 = pt(o[2])->solved;
  double b1[3], b2[3];
  // The centre is equally far from all three points, so it lies on both bisectors. Points on one
  // line have parallel bisectors and fail in parIntersect; two equal points fail in bisector if
  // they are neighbours in the order used.
  if (!bisector(q1, q2, b1) || !bisector(q2, q3, b2) || !parIntersect(b1, b2, k->solvedCentre))
    return ParResult::PointsColinear;
  k->solvedRadius = std::hypot(q1[0] - k->solvedCentre[0], q1[1] - k->solvedCentre[1]);
  return ParResult::Ok;
}

// Of the parabola construction's two centres, the one whose side of the
// reference direction agrees with the drawing.
void pickCentre(ParCircle* k, double drawnSide, const double* refDir, const double* from, const double* a,
                const double* b, const double* through) {
  // drawnSide is a cross product taken in the drawing, and refDir and from must be the solved
  // counterparts of what was used there. Equal signs select a. A side of zero selects b.
  const double* pick = drawnSide * cross(refDir, sub(a, from).p()) > 0 ? a : b;
  set2(k->solvedCentre, pick[0], pick[1]);
  k->solvedRadius = std::hypot(through[0] - pick[0], through[1] - pick[1]);
}

ParResult circleTwoPointsLine(ParNode* n, ParNode* const* o, const ParValueRef* const*) {
  ParCircle* k = cr(n);
  const ParPoint *q1 = pt(o[0]), *q2 = pt(o[1]);
  double b[3], a1[2], a2[2];
  if (!bisector(q1->solved, q2->solved, b)) return ParResult::CannotGenerate;
  // Being equally far from both points puts the centre on their bisector; being equally far from
  // one point and the line puts it on a parabola. The call returns where the two meet, so any one
  // of the two points will do, provided the radius is measured to it as well.
  const ParResult r = parCircleCentresNear(b, q1->solved, ln(o[2])->solved, a1, a2);
  if (r != ParResult::Ok) return r;
  const double side = cross(sub(q2->drawn, q1->drawn).p(), sub(k->centre, q1->drawn).p());
  pickCentre(k, side, sub(q2->solved, q1->solved).p(), q1->solved, a1, a2, q1->solved);
  return ParResult::Ok;
}

// The bisector of two lines on the side where the drawn centre lies
// between them.
bool lineBisector(const ParLine* m1, const ParLine* m2, const double* centre, double* out) {
  // On the wanted bisector the two signed distances are equal if the drawn centre has the same
  // sign for both lines, so the equations are subtracted; otherwise they are added. For y = 0 as
  // (0, 1, 0), x = 0 as (1, 0, 0) and a centre at (2, 2) the difference is (-1, 1, 0), the line y
  // = x.
  const double s = dist(m1->eq, centre) * dist(m2->eq, centre) >= 0 ? -1 : 1;
  double b[3];
  set3(b, m1->solved[0] + s * m2->solved[0], m1->solved[1] + s * m2->solved[1], m1->solved[2] + s * m2->solved[2]);
  const double len = std::hypot(b[0], b[1]);
  // The normals can cancel when the lines are parallel, leaving no direction to scale. Parallel
  // lines with the centre drawn between them do work: (0, 1, 0) and (0, 1, -4) add up to y = 2.
  if (!(len > 1e-12)) return false;
  set3(out, b[0] / len, b[1] / len, b[2] / len);
  return true;
}

ParResult circlePointTwoLines(ParNode* n, ParNode* const* o, const ParValueRef* const*) {
  ParCircle* k = cr(n);
  const ParPoint* q = pt(o[0]);
  const ParLine *m1 = ln(o[1]), *m2 = ln(o[2]);
  double b[3], a1[2], a2[2];
  if (!lineBisector(m1, m2, k->centre, b)) return ParResult::CannotGenerate;
  const ParResult r = parCircleCentresNear(b, q->solved, m2->solved, a1, a2);
  if (r != ParResult::Ok) return r;
  pickCentre(k, cross(m1->eq, sub(k->centre, q->drawn).p()), m1->solved, q->solved, a1, a2, q->solved);
  return ParResult::Ok;
}

ParResult circleThreeLines(ParNode* n, ParNode* const* o, const ParValueRef* const*) {
  ParCircle* k = cr(n);
  const ParLine *m1 = ln(o[0]), *m2 = ln(o[1]), *m3 = ln(o[2]);
  double b1[3], b2[3];
  // A circle can touch three crossing lines in more than one place, inside the triangle or outside
  // it. Both bisectors are chosen by the same drawn centre, so they meet at the centre of the
  // matching circle.
  if (!lineBisector(m1, m2, k->centre, b1) || !lineBisector(m2, m3, k->centre, b2) ||
      !parIntersect(b1, b2, k->solvedCentre))
    return ParResult::LinesParallel3;
  k->solvedRadius = std::fabs(dist(m1->solved, k->solvedCentre));
  return ParResult::Ok;
}

// A table with each rule's set of types filled in, so that the solver passes
// over a rule needing a type it has not collected with one test.
template <size_t N>
constexpr std::array<ParRule, N> withNeeds(const ParRule (&rules)[N]) {
  std::array<ParRule, N> out{};
  for (size_t i = 0; i < N; ++i) {
    out[i] = rules[i];
    out[i].need = parTypeBit(rules[i].types[0]) | parTypeBit(rules[i].types[1]) | parTypeBit(rules[i].types[2]);
  }
  return out;
}

// The numbers are constraint types, the same ones that index kChecks. Their order in a row fixes
// the places a rule reads: in {2, 5} the line is o[0], the other point is o[1] and the distance is
// in v[1]. Reordering a row therefore means changing its function too. The row with a null
// function ends the table.
constexpr auto kPointRules = withNeeds({
    {pointFixed, {1}},           {pointTwoLines, {2, 2}},     {pointLineCircle, {2, 3}},
    {pointTwoCircles, {3, 3}},   {pointAtCentre, {4}},        {pointLineDistance, {2, 5}},
    {pointCircleDistance, {3, 5}}, {pointTwoDistances, {5, 5}}, {pointInRigid, {22}},
    {nullptr, {}},
});
constexpr auto kLineRules = withNeeds({
    {lineFixed, {6}},
    {lineHorizontalThrough, {9, 7}},
    {lineVerticalThrough, {9, 8}},
    {lineTwoPoints, {9, 9}},
    {lineTangentThrough, {9, 10}},
    {lineTangentTwo, {10, 10}},
    {lineCwThrough, {9, 11}},
    {lineCcwThrough, {9, 12}},
    {lineCwToThrough, {9, 13}},
    {lineCcwToThrough, {9, 14}},
    {lineParallelThrough, {9, 15}},
    {lineAtDistance, {16}},
    {lineHorizontalTangent, {10, 7}},
    {lineVerticalTangent, {10, 8}},
    {lineTangentCw, {10, 13}},
    {lineTangentCcw, {10, 14}},
    {nullptr, {}},
});
// Type 18 involves no other node, so rules starting with it take the radius from v[0] and their
// nodes from o[1] on.
constexpr auto kCircleRules = withNeeds({
    {circleCentreRadius, {17, 18}},
    {circleCentreThrough, {17, 19}},
    {circleCentreTangentLine, {17, 20}},
    {circleCentreTangentCircle, {17, 21}},
    {circleRadiusTwoPoints, {18, 19, 19}},
    {circleRadiusPointLine, {18, 19, 20}},
    {circleRadiusPointCircle, {18, 19, 21}},
    {circleRadiusTwoLines, {18, 20, 20}},
    {circleRadiusLineCircle, {18, 20, 21}},
    {circleRadiusTwoCircles, {18, 21, 21}},
    {circleThreePoints, {19, 19, 19}},
    {circleTwoPointsLine, {19, 19, 20}},
    {circlePointTwoLines, {19, 20, 20}},
    {circleThreeLines, {20, 20, 20}},
    {nullptr, {}},
});
constexpr auto kRigidRules = withNeeds({{parRigidRule, {23, 23}}, {nullptr, {}}});

// ---- Checks ----

int checkFixed(ParNode* n, ParNode*, const ParValueRef* v) {
  const double* s = pt(n)->solved;
  return std::fabs(s[0] - parValue(v[0])) + std::fabs(s[1] - parValue(v[1])) >= kEps;
}
int checkOnLine(ParNode* n, ParNode* o, const ParValueRef*) {
  return std::fabs(dist(ln(o)->solved, pt(n)->solved)) >= kEps;
}
int checkOnCircle(ParNode* n, ParNode* o, const ParValueRef*) {
  const Vec d = sub(pt(n)->solved, cr(o)->solvedCentre);
  return std::fabs(std::hypot(d.x(), d.y()) - cr(o)->solvedRadius) >= kEps;
}
int checkAtCentre(ParNode* n, ParNode* o, const ParValueRef*) {
  return !parCoincide(pt(n)->solved, cr(o)->solvedCentre);
}
int checkDistance(ParNode* n, ParNode* o, const ParValueRef* v) {
  const Vec d = sub(pt(n)->solved, pt(o)->solved);
  return std::fabs(std::hypot(d.x(), d.y()) - std::fabs(parValue(v[0]))) >= kEps;
}
int checkLineFixed(ParNode* n, ParNode*, const ParValueRef* v) {
  const double* s = ln(n)->solved;
  const double a = parValue(v[0]), b = parValue(v[1]), d = parValue(v[2]);
  const double len = std::hypot(a, b);
  const double want[3] = {len ? a / len : a, len ? b / len : b, len ? d / len : d};
  return std::fabs(cross(s, want)) > kDelta || std::fabs(s[2] - want[2]) > kEps;
}
int checkHorizontal(ParNode* n, ParNode*, const ParValueRef*) { return std::fabs(ln(n)->solved[0]) > kDelta; }
int checkVertical(ParNode* n, ParNode*, const ParValueRef*) { return std::fabs(ln(n)->solved[1]) > kDelta; }
int checkThroughPoint(ParNode* n, ParNode* o, const ParValueRef* v) { return checkOnLine(o, n, v); }
int checkLineTangent(ParNode* n, ParNode* o, const ParValueRef*) {
  const double* s = ln(n)->solved;
  const ParCircle* k = cr(o);
  return std::fabs(std::fabs(dot(k->solvedCentre, s) + s[2]) - std::fabs(k->solvedRadius)) >= kEps;
}
int checkCw(ParNode* n, ParNode*, const ParValueRef* v) {
  // The wanted normal is (0, 1) turned clockwise by the angle; 30 degrees give about (0.5, 0.866).
  // The cross product tests for parallel lines alone, so a line reversed by the angle's flag
  // passes as well.
  const double a = parValue(v[0]) * kDeg, want[2] = {std::sin(a), std::cos(a)};
  return std::fabs(cross(ln(n)->solved, want)) >= kDelta;
}
int checkCcw(ParNode* n, ParNode*, const ParValueRef* v) {
  const double a = parValue(v[0]) * kDeg, want[2] = {-std::sin(a), std::cos(a)};
  return std::fabs(cross(ln(n)->solved, want)) >= kDelta;
}
int checkCcwTo(ParNode* n, ParNode* o, const ParValueRef* v) {
  double want[2];
  parRotate(ln(o)->solved, parValue(v[0]), want);
  return std::fabs(cross(ln(n)->solved, want)) >= kDelta;
}
// That n is o turned clockwise is the same as o being n turned counterclockwise, so the nodes are
// swapped and the angle stays as it is.
int checkCwTo(ParNode* n, ParNode* o, const ParValueRef* v) { return checkCcwTo(o, n, v); }
int checkParallel(ParNode* n, ParNode* o, const ParValueRef*) {
  return std::fabs(cross(ln(n)->solved, ln(o)->solved)) > kDelta;
}
int checkLineDistance(ParNode* n, ParNode* o, const ParValueRef* v) {
  // Must come first: the distance is measured from a single point of n, the foot of the
  // perpendicular from the origin, and that stands for the whole line only when the two are
  // parallel.
  if (checkParallel(n, o, v)) return 1;
  const double* s = ln(n)->solved;
  const double f[2] = {-s[2] * s[0], -s[2] * s[1]};
  return std::fabs(std::fabs(dist(ln(o)->solved, f)) - std::fabs(parValue(v[0]))) > kEps;
}
int checkCentreAt(ParNode* n, ParNode* o, const ParValueRef* v) { return checkAtCentre(o, n, v); }
int checkRadius(ParNode* n, ParNode*, const ParValueRef* v) {
  return std::fabs(cr(n)->solvedRadius - radiusOf(v)) > kEps;
}
int checkThrough(ParNode* n, ParNode* o, const ParValueRef* v) { return checkOnCircle(o, n, v); }
int checkTangentLine(ParNode* n, ParNode* o, const ParValueRef* v) { return checkLineTangent(o, n, v); }
int checkCirclesTangent(ParNode* n, ParNode* o, const ParValueRef*) {
  const ParCircle *a = cr(n), *b = cr(o);
  const Vec d = sub(a->solvedCentre, b->solvedCentre);
  const double len = std::hypot(d.x(), d.y());
  // Circles touch from outside when the centres are the sum of the radii apart, and from inside
  // when they are the difference apart. Either one passes, whichever way they were drawn.
  if (std::fabs(len - std::fabs(a->solvedRadius + b->solvedRadius)) <= kEps) return 0;
  return std::fabs(len - std::fabs(a->solvedRadius - b->solvedRadius)) > kEps;
}
int checkNever(ParNode*, ParNode*, const ParValueRef*) { return 0; }

// Indexed by constraint type, with no test for 0. Several types are one relation seen from either
// end, and their checks call each other with the nodes swapped: 2 and 9, 3 and 19, 4 and 17, 10
// and 20, 13 and 14. Types 22 and 23, used by the rigid-group rules, are not tested here.
constexpr ParCheckFn kChecks[kParTypeCount + 1] = {
    nullptr,         checkFixed,      checkOnLine,      checkOnCircle,     checkAtCentre,  checkDistance,
    checkLineFixed,  checkHorizontal, checkVertical,    checkThroughPoint, checkLineTangent, checkCw,
    checkCcw,        checkCwTo,       checkCcwTo,       checkParallel,     checkLineDistance, checkCentreAt,
    checkRadius,     checkThrough,    checkTangentLine, checkCirclesTangent, checkNever,     checkNever,
};

}  // namespace

const char* parResultKey(ParResult r) {
  const auto i = static_cast<size_t>(r);
  return i < std::size(kKeys) ? kKeys[i] : "";
}

const char* parResultText(ParResult r) {
  const auto i = static_cast<size_t>(r);
  if (i >= std::size(kKeys)) return "";
  return shown[i] ? shown[i] : kKeys[i];
}

void parRulesInit() {
  for (size_t i = 0; i < std::size(kKeys); ++i) {
    const char* out = nullptr;
    // out is reset for each key, so a text left null by the call falls back to its own key and
    // does not repeat the previous one.
    translate(0, kKeys[i], &out);
    shown[i] = out;
  }
}

void parRulesClose() {
  // Lets go of the pointers without freeing the texts.
  for (const char*& s : shown) s = nullptr;
}

const ParRule* parRuleTable(int16_t nodeType) {
  switch (nodeType) {
    case kParPoint: return kPointRules.data();
    case kParLine: return kLineRules.data();
    case kParCircle: return kCircleRules.data();
    case kParRigid: return kRigidRules.data();
    default: return nullptr;
  }
}

// The range test guards the array index, so callers must be ready for null both outside the range
// and for a type without a check.
ParCheckFn parCheckFor(int16_t type) { return type >= 1 && type <= kParTypeCount ? kChecks[type] : nullptr; }

// ---- Shared constructions ----

bool parLineThrough(const double* p, const double* q, double* eq) { return parLineEquation(p, q, eq); }

bool parIntersect(const double* l1, const double* l2, double* out) {
  const double wx = l1[1] * l2[2] - l1[2] * l2[1];
  const double wy = l1[2] * l2[0] - l1[0] * l2[2];
  const double wz = l1[0] * l2[1] - l1[1] * l2[0];
  // wz is the cross product of the normals and goes to 0 as the lines become parallel. The limit
  // is relative to the other two terms, so it grows with the distance of the meeting point.
  // Written as a negated comparison, it also turns away values that are not numbers. For (1, 0,
  // -3) and (0, 1, -4) the three terms are 3, 4 and 1, giving (3, 4).
  if (!(std::fabs(wz) > 1e-12 * (std::fabs(wx) + std::fabs(wy)))) return false;
  set2(out, wx / wz, wy / wz);
  return true;
}

bool parLineCircle(const double* eq, const double* centre, double radius, double* first, double* second) {
  // f is the foot of the perpendicular from the origin and t the line's unit direction, so points
  // of the line are f plus a multiple of t. This needs a unit normal.
  const double f[2] = {-eq[2] * eq[0], -eq[2] * eq[1]}, t[2] = {eq[1], -eq[0]};
  const Vec fk = sub(f, centre);
  const double s = dot(fk.p(), eq);
  // A line within tolerance of touching gives one point, the foot of the perpendicular from the
  // centre, returned twice. Without this, rounding could make disc slightly negative and a tangent
  // would be reported as a miss.
  if (std::fabs(std::fabs(s) - radius) < kEps) {
    set2(first, centre[0] + s * eq[0], centre[1] + s * eq[1]);
    set2(second, first[0], first[1]);
    return true;
  }
  const double d = 2 * dot(t, fk.p());
  const double disc = d * d - 4 * (dot(fk.p(), fk.p()) - radius * radius);
  if (!(disc >= 0)) return false;
  const double root = std::sqrt(disc);
  // The smaller multiple of t goes to first, so first is behind second in the line's direction.
  // The rules choose by this order.
  set2(first, f[0] + t[0] * (-d - root) / 2, f[1] + t[1] * (-d - root) / 2);
  set2(second, f[0] + t[0] * (root - d) / 2, f[1] + t[1] * (root - d) / 2);
  return true;
}

bool parTwoCircles(const double* p, double ra, const double* q, double rb, double* first, double* second) {
  const Vec w = sub(q, p);
  const double k = dot(w.p(), w.p());
  // The tolerance widens the range at both ends, so circles that just touch from outside or inside
  // are let through to the tangent case in parLineCircle.
  const double outer = kEps + ra + rb, inner = std::fabs(rb - ra) - kEps;
  // Equal centres leave no chord to find, whatever the radii.
  if (k > outer * outer || k < inner * inner || k < 1e-24) return false;
  const double len = std::sqrt(k);
  const double along = (k + ra * ra - rb * rb) / (2 * k);
  const double m[2] = {p[0] + w.x() * along, p[1] + w.y() * along};
  // The chord's normal points from p to q, so its direction runs from the left side of that way to
  // the right, and first comes out on the left. Centres (0, 0) and (6, 0) with radii 5 give the
  // chord x = 3, first (3, 4) and second (3, -4). Either circle may be used next, because the
  // chord and so the order stay the same.
  const double chord[3] = {w.x() / len, w.y() / len, -(w.x() * m[0] + w.y() * m[1]) / len};
  return std::fabs(ra) >= std::fabs(rb) ? parLineCircle(chord, q, rb, first, second)
                                        : parLineCircle(chord, p, ra, first, second);
}

void parRotate(const double* n, double degrees, double* out) {
  const double a = degrees * kDeg, c = std::cos(a), s = std::sin(a);
  // Both results are computed before out is written, so out may be the same array as n.
  const double x = n[0] * c - n[1] * s, y = n[0] * s + n[1] * c;
  set2(out, x, y);
}

ParResult parCircleCentresNear(const double* b, const double* q, const double* m, double* first, double* second) {
  const double h = dist(m, q);
  // With q on the line m, the circle must touch m at q itself, so its centre is where b meets the
  // perpendicular to m there. The one answer is returned twice.
  if (std::fabs(h) < kEps) {
    const double nn[2] = {-m[1], m[0]};
    const double through[3] = {nn[0], nn[1], -dot(nn, q)};
    if (!parIntersect(b, through, first)) return ParResult::CannotGenerate;
    set2(second, first[0], first[1]);
    return ParResult::Ok;
  }
  const double perp[2] = {-m[1], m[0]};
  const double v[2] = {q[0] - h / 2 * m[0], q[1] - h / 2 * m[1]};
  auto at = [&](double t, double* out) {
    // The parabola of points equally far from q and m, with v, halfway between them, at t = 0. For
    // m as y = 0 and q = (0, 2), h is 2 and v is (0, 1); t = 0.5 gives (-2, 2), which is 2 away
    // from both.
    set2(out, v[0] + 2 * h * (t * t * m[0] + t * perp[0]), v[1] + 2 * h * (t * t * m[1] + t * perp[1]));
  };
  // Putting that point into the equation of b gives f * t * t + l * t + o = 0.
  const double f = 2 * h * dot(m, b), l = 2 * h * cross(m, b), o = dist(b, v);
  // Here b is perpendicular to m and meets the parabola once, so the equation is linear; dividing
  // by f below would fail. For q = (0, 2), m as y = 0 and b as x = 1, t is -0.25 and the centre
  // (1, 1.25).
  if (std::fabs(dot(m, b)) < kDelta) {
    at(-o / l, first);
    set2(second, first[0], first[1]);
    return ParResult::Ok;
  }
  // The value halfway between the two roots. If the point there is on b within tolerance, b
  // touches the parabola and both centres are the same. first serves as scratch space here, so it
  // is overwritten even when the call then fails.
  at(-l / (2 * f), first);
  if (std::fabs(dist(b, first)) < kEps) {
    set2(second, first[0], first[1]);
    return ParResult::Ok;
  }
  const double disc = l * l - 4 * o * f;
  if (!(disc >= 0)) return ParResult::CannotGenerateLinesPoint;
  const double root = std::sqrt(disc);
  at((-l - root) / (2 * f), first);
  at((-l + root) / (2 * f), second);
  return ParResult::Ok;
}
