// For random problems made around a known node, every rule that places the
// node leaves it meeting its constraints, judged by this test's own formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "dimension/parrule.h"
#include "tests/dimension/par_testing.h"

namespace {

using namespace par_testing;
constexpr double kPi = std::numbers::pi;
// One absolute bound for misses of every sort, both lengths and components of unit normals. It
// suits the small coordinates made here; much larger ones would lose more to rounding.
constexpr double kTol = 1e-9;

// Short forms for the accessors. The formulas below dereference the result directly, so a handle
// has to be of the kind asked for.
ParPoint* P(ParHandle h) { return parPoint(h); }
ParLine* L(ParHandle h) { return parLine(h); }
ParCircle* K(ParHandle h) { return parCircle(h); }

struct Pt {
  double x, y;
};

// The formulas the results are judged by.
double onLine(ParHandle l, Pt p) {
  // The result is a signed distance only while (s[0], s[1]) has length 1. For the line (0, 1, -3)
  // and the point (2, 5) it is 2.
  const double* s = L(l)->solved;
  return s[0] * p.x + s[1] * p.y + s[2];
}
// Zero for a unit normal. Without this check a line with all its coefficients shrunk towards zero
// would seem to pass through every point.
double lineUnit(ParHandle l) { return std::hypot(L(l)->solved[0], L(l)->solved[1]) - 1; }
Pt solvedOf(ParHandle p) { return {P(p)->solved[0], P(p)->solved[1]}; }
Pt centreOf(ParHandle k) { return {K(k)->solvedCentre[0], K(k)->solvedCentre[1]}; }
double distance(Pt a, Pt b) { return std::hypot(a.x - b.x, a.y - b.y); }
// Negative inside the circle and positive outside. The sign of the radius is dropped, so a circle
// solved with a negative radius is judged by its size.
double onCircle(ParHandle k, Pt p) { return distance(centreOf(k), p) - std::fabs(K(k)->solvedRadius); }
// A line touching a circle: the centre's distance is the radius.
double lineTouches(ParHandle l, ParHandle k) {
  // The centre may lie on either side of the line, hence the absolute distance; which side the
  // rule chose is not judged.
  return std::fabs(onLine(l, centreOf(k))) - std::fabs(K(k)->solvedRadius);
}
// Two circles touching from outside or inside.
double circlesTouch(ParHandle a, ParHandle b) {
  // Radii 3 and 1 touch at a distance of 4 from outside and of 2 from inside; both give 0, while a
  // distance of 3 gives 1. If the radii differ in sign, sum and difference merely swap, and the
  // smaller miss stays the same.
  const double d = distance(centreOf(a), centreOf(b)), ra = K(a)->solvedRadius, rb = K(b)->solvedRadius;
  return std::fmin(std::fabs(d - std::fabs(ra + rb)), std::fabs(d - std::fabs(ra - rb)));
}
// The angle of a line's normal against a direction (degrees turned from up).
double normalIsAt(ParHandle l, double nx, double ny) {
  // The cross product of two directions, which for unit vectors is the sine of the angle between
  // them. It is zero for opposite directions too, so (0,1) against (0,-1) passes and a reversed
  // line is accepted.
  return L(l)->solved[0] * ny - L(l)->solved[1] * nx;
}
// One component of the direction turned counterclockwise, x or y as the flag says. Turning (0,1)
// by 90 gives x = -1 and y = 0; a negative angle turns it clockwise.
double turned(double nx, double ny, double degrees, bool x) {
  const double a = degrees * kPi / 180;
  return x ? nx * std::cos(a) - ny * std::sin(a) : nx * std::sin(a) + ny * std::cos(a);
}

struct Rng {
  // A fixed seed repeats the same problems on each run with the same library. All rules draw from
  // one generator, so an extra draw in one of them changes the problems of those after it.
  std::mt19937_64 gen{146};
  double operator()(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); }
  // Gives 0 to n - 1, so n has to be positive; pick(2) serves as a coin toss.
  int pick(int n) { return static_cast<int>(gen() % static_cast<uint64_t>(n)); }
};

// Lines and circles around a known geometry.
ParHandle lineThrough(Pt p, double angle, double len = 4) {
  // The point becomes the middle of the drawn segment, which is twice len long: (1,1) at angle 0
  // with the default 4 is drawn from (-3,1) to (5,1).
  const double c = std::cos(angle), s = std::sin(angle);
  return mkLine(p.x - len * c, p.y - len * s, p.x + len * c, p.y + len * s);
}
// The angle is that of the touching point seen from the centre, and the line runs square to it.
// Radius 2 about the origin at angle 0 gives the line x = 2, drawn upwards; flip draws the same
// line downwards.
ParHandle tangentLine(Pt c, double r, double angle, bool flip) {
  const Pt t = {c.x + r * std::cos(angle), c.y + r * std::sin(angle)};
  return lineThrough(t, angle + kPi / 2 + (flip ? kPi : 0));
}
// Touching from outside, or from inside holding the circle (c, r): the rules
// take a circle that touches another inside it to lie inside it.
ParHandle tangentCircle(Pt c, double r, double angle, double rho, bool inside) {
  // Adding r first keeps the holding circle larger than the one it holds. With r = 2 and rho = 1,
  // outside gives radius 1 at distance 3, and inside gives radius 3 at distance 1. The inside one
  // touches at the far side, at angle + pi.
  if (inside) rho += r;
  const double d = inside ? rho - r : r + rho;
  return mkCircle(c.x + d * std::cos(angle), c.y + d * std::sin(angle), rho);
}
Pt around(Pt c, double r, double angle) { return {c.x + r * std::cos(angle), c.y + r * std::sin(angle)}; }

// One rule: makes the problem (the node, the other nodes, the values) and
// measures how far the placed node is from meeting its constraints.
struct Trial {
  ParHandle node;
  // Matches "values" entry by entry; a 0 stands for a constraint without a node.
  std::vector<ParHandle> others;
  std::vector<std::vector<double>> values;
  // Has to be called after the rule, as it reads the solved fields at that moment, and before the
  // next parCleanup, as it holds handles. Gives one number for each thing checked, zero when it is
  // met.
  std::function<std::vector<double>()> misses;
  // Set where the answer's two candidates nearly meet: the rule then takes
  // the touching point, a tolerance away.
  bool touching = false;
};
struct RuleCase {
  int16_t nodeType;
  // Counted from zero within the node's kind; the failure messages print it plus one.
  int index;
  // Makes new nodes at each call, so it may run many times after the list is built. The lambdas
  // capture by copy because the helpers of cases() are gone by then.
  std::function<Trial(Rng&)> make;
};

std::vector<RuleCase> cases() {
  std::vector<RuleCase> c;
  // Points: the node is drawn at T.
  auto T = [](Rng& r) { return Pt{r(-5, 5), r(-5, 5)}; };
  // The node is drawn at the origin, not at the answer, so only the values can bring it to the
  // right place.
  c.push_back({kParPoint, 0, [=](Rng& r) {
                 const Pt t = T(r);
                 const ParHandle p = mkPoint(0, 0);
                 return Trial{p, {0}, {{t.x, t.y}}, [=] {
                                return std::vector<double>{solvedOf(p).x - t.x, solvedOf(p).y - t.y};
                              }};
               }});
  c.push_back({kParPoint, 1, [=](Rng& r) {
                 const Pt t = T(r);
                 const double a = r(0, kPi);
                 // The second line is turned by 0.3 to 2.8 from the first, away from 0 and pi,
                 // where the two would be the same line and have no single crossing.
                 const ParHandle p = mkPoint(t.x, t.y), l1 = lineThrough(t, a), l2 = lineThrough(t, a + r(0.3, 2.8));
                 return Trial{p, {l1, l2}, {{}, {}}, [=] {
                                return std::vector<double>{onLine(l1, solvedOf(p)), onLine(l2, solvedOf(p))};
                              }};
               }});
  c.push_back({kParPoint, 2, [=](Rng& r) {
                 const Pt t = T(r);
                 // The circle is laid so that T sits on it at angle a. The tangent there runs at a
                 // + 1.571, and the line's offsets of 0.3 to 1.2 or 1.9 to 2.8 leave that out.
                 const double rad = r(1, 4), a = r(0, 2 * kPi);
                 // Away from touching, where the rule takes the touching point.
                 const ParHandle p = mkPoint(t.x, t.y), l = lineThrough(t, a + (r.pick(2) ? r(0.3, 1.2) : r(1.9, 2.8))),
                                 k = mkCircle(t.x - rad * std::cos(a), t.y - rad * std::sin(a), rad);
                 return Trial{p, {l, k}, {{}, {}}, [=] {
                                return std::vector<double>{onLine(l, solvedOf(p)), onCircle(k, solvedOf(p))};
                              }};
               }});
  c.push_back({kParPoint, 3, [=](Rng& r) {
                 const Pt t = T(r);
                 // Both circles pass through T. Offsets of 0 or pi would put the centres in line
                 // with T and make the circles touch there, so the range stops short of both.
                 const double a = r(0, 2 * kPi), b = a + r(0.4, 2.7), ra = r(1, 4), rb = r(1, 4);
                 const ParHandle p = mkPoint(t.x, t.y);
                 const ParHandle k1 = mkCircle(t.x - ra * std::cos(a), t.y - ra * std::sin(a), ra);
                 const ParHandle k2 = mkCircle(t.x - rb * std::cos(b), t.y - rb * std::sin(b), rb);
                 return Trial{p, {k1, k2}, {{}, {}}, [=] {
                                return std::vector<double>{onCircle(k1, solvedOf(p)), onCircle(k2, solvedOf(p))};
                              }};
               }});
  c.push_back({kParPoint, 4, [=](Rng& r) {
                 const Pt t = T(r);
                 // The known answer is the circle's centre, so its radius is drawn freely and must
                 // not affect the result.
                 const ParHandle p = mkPoint(0, 0), k = mkCircle(t.x, t.y, r(1, 3));
                 return Trial{p, {k}, {{}}, [=] {
                                return std::vector<double>{distance(solvedOf(p), centreOf(k))};
                              }};
               }});
  // Circles about the other points meet the node's line or circle across,
  // never touching, where the rules take the touching point.
  auto across = [](Rng& r) { return r.pick(2) ? r(0.4, 1.2) : r(1.9, 2.7); };
  c.push_back({kParPoint, 5, [=](Rng& r) {
                 const Pt t = T(r);
                 const double a = r(0, kPi);
                 // A circle about q through T would only touch the line if q lay square to it, at
                 // an offset of 1.571; the gap between 1.2 and 1.9 avoids that.
                 const Pt q = around(t, r(1, 4), a + across(r));
                 // The value is measured from T itself, which makes T a solution whatever q was
                 // drawn.
                 const double v = distance(t, q);
                 const ParHandle p = mkPoint(t.x, t.y), l = lineThrough(t, a), qh = mkPoint(q.x, q.y);
                 return Trial{p, {l, qh}, {{}, {v}}, [=] {
                                return std::vector<double>{onLine(l, solvedOf(p)), distance(solvedOf(p), q) - v};
                              }};
               }});
  c.push_back({kParPoint, 6, [=](Rng& r) {
                 const Pt t = T(r);
                 const double rad = r(1, 4), a = r(0, 2 * kPi);
                 const Pt q = around(t, r(1, 4), a + across(r));
                 const double v = distance(t, q);
                 // Here the centre lies at angle a from T. The circle and the one about q would
                 // touch if q were in line with T and the centre, at an offset of 0 or pi, and
                 // across gives neither.
                 const Pt centre = around(t, rad, a);
                 const ParHandle p = mkPoint(t.x, t.y), qh = mkPoint(q.x, q.y), k = mkCircle(centre.x, centre.y, rad);
                 return Trial{p, {k, qh}, {{}, {v}}, [=] {
                                return std::vector<double>{onCircle(k, solvedOf(p)), distance(solvedOf(p), q) - v};
                              }};
               }});
  c.push_back({kParPoint, 7, [=](Rng& r) {
                 const Pt t = T(r);
                 const double a = r(0, 2 * kPi);
                 // Both points are placed by their direction from T, so the two distance circles
                 // cross at T at an angle and have a second crossing elsewhere. The drawn position
                 // decides between them, and either would pass here.
                 const Pt q1 = around(t, r(1, 4), a), q2 = around(t, r(1, 4), a + across(r));
                 const double v1 = distance(t, q1), v2 = distance(t, q2);
                 const ParHandle p = mkPoint(t.x, t.y), qa = mkPoint(q1.x, q1.y), qb = mkPoint(q2.x, q2.y);
                 return Trial{p, {qa, qb}, {{v1}, {v2}}, [=] {
                                return std::vector<double>{distance(solvedOf(p), q1) - v1,
                                                           distance(solvedOf(p), q2) - v2};
                              }};
               }});
  // Lines: the node is drawn through T at angle A.
  auto lineNode = [](Rng& r, Pt* t, double* a) {
    *t = Pt{r(-5, 5), r(-5, 5)};
    *a = r(0, 2 * kPi);
    // Hands back the point and the angle as well, as some rules build their other nodes along the
    // drawn line.
    return lineThrough(*t, *a);
  };
  // Appends the unit length check last, so the highest constraint number in a failure of a line
  // rule means that the normal is not of length 1.
  auto unitAnd = [](ParHandle l, std::vector<double> m) {
    m.push_back(lineUnit(l));
    return m;
  };
  c.push_back({kParLine, 0, [=](Rng& r) {
                 Pt t;
                 double a;
                 const ParHandle l = lineNode(r, &t, &a);
                 // The coefficients are given multiplied by k, and the solved line has to come out
                 // divided by it again: with k = 2, a normal of (0,1) and cc = 3, the values 0, 2,
                 // 6 must give 0, 1, 3. The sign is compared too, so the reversed line would fail.
                 // Keeping k at 0.2 or more avoids a zero normal.
                 const double k = r(0.2, 5), na = r(0, 2 * kPi), nn[2] = {std::cos(na), std::sin(na)}, cc = r(-5, 5);
                 return Trial{l, {0}, {{k * nn[0], k * nn[1], k * cc}}, [=] {
                                return unitAnd(l, {L(l)->solved[0] - nn[0], L(l)->solved[1] - nn[1],
                                                   L(l)->solved[2] - cc});
                              }};
               }});
  for (int rule : {1, 2})
    c.push_back({kParLine, rule, [=](Rng& r) {
                   Pt t;
                   double a;
                   const ParHandle l = lineNode(r, &t, &a), q = mkPoint(r(-5, 5), r(-5, 5));
                   return Trial{l, {q, 0}, {{}, {}}, [=] {
                                  // A horizontal line has a normal with no x part and a vertical
                                  // one a normal with no y part; rule 1 is the horizontal one.
                                  return unitAnd(l, {onLine(l, solvedOf(q)), L(l)->solved[rule == 1 ? 0 : 1]});
                                }};
                 }});
  c.push_back({kParLine, 3, [=](Rng& r) {
                 Pt t;
                 double a;
                 const ParHandle l = lineNode(r, &t, &a);
                 // The points are drawn without regard to the line, so the answer may lie far from
                 // where the node was drawn.
                 const ParHandle q1 = mkPoint(r(-5, 5), r(-5, 5)), q2 = mkPoint(r(-5, 5), r(-5, 5));
                 return Trial{l, {q1, q2}, {{}, {}}, [=] {
                                return unitAnd(l, {onLine(l, solvedOf(q1)), onLine(l, solvedOf(q2))});
                              }};
               }});
  c.push_back({kParLine, 4, [=](Rng& r) {
                 Pt t;
                 double a;
                 const ParHandle l = lineNode(r, &t, &a);
                 const double rad = r(0.5, 2), side = r.pick(2) ? 1 : -1;
                 const Pt touch = {t.x + r(2, 4) * std::cos(a), t.y + r(2, 4) * std::sin(a)};
                 const ParHandle k = mkCircle(touch.x - side * rad * std::sin(a), touch.y + side * rad * std::cos(a), rad);
                 // The point is the middle of the drawn line, so only the direction is left for
                 // the rule to find.
                 const ParHandle q = mkPoint(t.x, t.y);
                 return Trial{l, {q, k}, {{}, {}}, [=] {
                                return unitAnd(l, {onLine(l, solvedOf(q)), lineTouches(l, k)});
                              }};
               }});
  c.push_back({kParLine, 5, [=](Rng& r) {
                 Pt t;
                 double a;
                 const ParHandle l = lineNode(r, &t, &a);
                 // Puts a circle against the drawn line at a given place along it, on a side
                 // chosen by chance. As the sides are chosen separately, both outer tangents and
                 // ones crossing between the circles occur.
                 auto touching = [&](double along) {
                   const double rad = r(0.5, 2), side = r.pick(2) ? 1 : -1;
                   const Pt at = {t.x + along * std::cos(a), t.y + along * std::sin(a)};
                   return mkCircle(at.x - side * rad * std::sin(a), at.y + side * rad * std::cos(a), rad);
                 };
                 // The centres are at least 6 apart while the radii add up to 4 at most, so the
                 // circles never overlap and both sorts of tangent exist.
                 const ParHandle k1 = touching(-3), k2 = touching(3);
                 return Trial{l, {k1, k2}, {{}, {}}, [=] {
                                return unitAnd(l, {lineTouches(l, k1), lineTouches(l, k2)});
                              }};
               }});
  for (int rule : {6, 7, 8, 9})
    c.push_back({kParLine, rule, [=](Rng& r) {
                   Pt t;
                   double a;
                   const ParHandle l = lineNode(r, &t, &a), q = mkPoint(r(-5, 5), r(-5, 5));
                   const ParHandle m = lineThrough({r(-5, 5), r(-5, 5)}, r(0, 2 * kPi));
                   // The second value asks for the line to be reversed. It varies the input only,
                   // since normalIsAt accepts both directions.
                   const double v = r(-180, 180), rev = r.pick(2);
                   const bool toLine = rule >= 8;
                   // Even rules turn clockwise and odd ones counterclockwise, which is a negative
                   // angle for turned.
                   const double sign = rule % 2 == 0 ? -1 : 1;
                   return Trial{l, {q, toLine ? m : 0}, {{}, {v, rev}}, [=] {
                                  // Rules 6 and 7 measure from the horizontal, whose normal is
                                  // (0,1); 8 and 9 from the other line's normal. For rule 6 and 30
                                  // degrees the normal is expected along (0.5, 0.866), or straight
                                  // against it.
                                  const double nx = toLine ? L(m)->solved[0] : 0, ny = toLine ? L(m)->solved[1] : 1;
                                  return unitAnd(l, {onLine(l, solvedOf(q)),
                                                     normalIsAt(l, turned(nx, ny, sign * v, true),
                                                                turned(nx, ny, sign * v, false))});
                                }};
                 }});
  c.push_back({kParLine, 10, [=](Rng& r) {
                 Pt t;
                 double a;
                 const ParHandle l = lineNode(r, &t, &a), q = mkPoint(r(-5, 5), r(-5, 5));
                 const ParHandle m = lineThrough({r(-5, 5), r(-5, 5)}, r(0, 2 * kPi));
                 return Trial{l, {q, m}, {{}, {}}, [=] {
                                // Parallel lines have parallel normals, so the test needs no
                                // angle. The line may run either way.
                                return unitAnd(l, {onLine(l, solvedOf(q)),
                                                   normalIsAt(l, L(m)->solved[0], L(m)->solved[1])});
                              }};
               }});
  c.push_back({kParLine, 11, [=](Rng& r) {
                 Pt t;
                 double a;
                 const ParHandle l = lineNode(r, &t, &a);
                 const ParHandle m = lineThrough({r(-5, 5), r(-5, 5)}, r(0, 2 * kPi));
                 const double v = r(0.1, 5);
                 return Trial{l, {m}, {{v}}, [=] {
                                const double* s = L(l)->solved;
                                // The point of the line nearest the origin, for example (0, 3) for
                                // the coefficients (0, 1, -3). One point is enough to measure the
                                // gap because the check beside it makes the lines parallel. The
                                // absolute value allows either side.
                                const Pt f = {-s[2] * s[0], -s[2] * s[1]};
                                return unitAnd(l, {normalIsAt(l, L(m)->solved[0], L(m)->solved[1]),
                                                   std::fabs(onLine(m, f)) - v});
                              }};
               }});
  for (int rule : {12, 13})
    c.push_back({kParLine, rule, [=](Rng& r) {
                   Pt t;
                   double a;
                   const ParHandle l = lineNode(r, &t, &a), k = mkCircle(r(-5, 5), r(-5, 5), r(0.5, 3));
                   return Trial{l, {k, 0}, {{}, {}}, [=] {
                                  // As for rules 1 and 2, a zero part of the normal shows the
                                  // direction; rule 12 is the horizontal one.
                                  return unitAnd(l, {lineTouches(l, k), L(l)->solved[rule == 12 ? 0 : 1]});
                                }};
                 }});
  for (int rule : {14, 15})
    c.push_back({kParLine, rule, [=](Rng& r) {
                   Pt t;
                   double a;
                   const ParHandle l = lineNode(r, &t, &a), k = mkCircle(r(-5, 5), r(-5, 5), r(0.5, 3));
                   const ParHandle m = lineThrough({r(-5, 5), r(-5, 5)}, r(0, 2 * kPi));
                   // The turn works as in rules 8 and 9, clockwise for 14, but the line is held by
                   // touching a circle instead of by passing through a point.
                   const double v = r(-180, 180), rev = r.pick(2), sign = rule == 14 ? -1 : 1;
                   return Trial{l, {k, m}, {{}, {v, rev}}, [=] {
                                  const double nx = L(m)->solved[0], ny = L(m)->solved[1];
                                  return unitAnd(l, {lineTouches(l, k),
                                                     normalIsAt(l, turned(nx, ny, sign * v, true),
                                                                turned(nx, ny, sign * v, false))});
                                }};
                 }});
  // Circles: the node is drawn as the circle (C, R) that the problem is made around.
  struct Round {
    // The known answer, kept apart from the node because the rule overwrites the node's solved
    // circle.
    Pt c;
    double r;
    ParHandle h;
  };
  auto circleNode = [](Rng& r) {
    // The handle is 0 only until the next statement fills it in. Since the node is drawn on the
    // known answer, that is the nearest one where a rule has several.
    Round k{{r(-5, 5), r(-5, 5)}, r(0.5, 3), 0};
    k.h = mkCircle(k.c.x, k.c.y, k.r);
    return k;
  };
  // Compares with the sign, unlike onCircle, so a circle solved with a negative radius fails here.
  auto radiusIs = [](ParHandle k, double want) { return K(k)->solvedRadius - want; };
  c.push_back({kParCircle, 0, [=](Rng& r) {
                 const Round k = circleNode(r);
                 const ParHandle q = mkPoint(k.c.x, k.c.y);
                 // The second value says whether the first is a diameter. A radius of 1.5 is posed
                 // as 3 with 1 or as 1.5 with 0, and both have to give 1.5.
                 const bool diameter = r.pick(2);
                 return Trial{k.h, {q, 0}, {{}, {diameter ? 2 * k.r : k.r, diameter ? 1.0 : 0.0}}, [=] {
                                return std::vector<double>{distance(centreOf(k.h), solvedOf(q)), radiusIs(k.h, k.r)};
                              }};
               }});
  c.push_back({kParCircle, 1, [=](Rng& r) {
                 const Round k = circleNode(r);
                 const Pt on = around(k.c, k.r, r(0, 2 * kPi));
                 const ParHandle q1 = mkPoint(k.c.x, k.c.y), q2 = mkPoint(on.x, on.y);
                 return Trial{k.h, {q1, q2}, {{}, {}}, [=] {
                                return std::vector<double>{distance(centreOf(k.h), solvedOf(q1)),
                                                           onCircle(k.h, solvedOf(q2))};
                              }};
               }});
  c.push_back({kParCircle, 2, [=](Rng& r) {
                 const Round k = circleNode(r);
                 // The flip draws the tangent in either direction, which must make no difference
                 // to the radius found.
                 const ParHandle q = mkPoint(k.c.x, k.c.y), m = tangentLine(k.c, k.r, r(0, 2 * kPi), r.pick(2));
                 return Trial{k.h, {q, m}, {{}, {}}, [=] {
                                return std::vector<double>{distance(centreOf(k.h), solvedOf(q)), lineTouches(m, k.h)};
                              }};
               }});
  c.push_back({kParCircle, 3, [=](Rng& r) {
                 const Round k = circleNode(r);
                 const ParHandle q = mkPoint(k.c.x, k.c.y);
                 // The other circle either lies outside the node or holds it, so both ways of
                 // touching are posed; circlesTouch accepts either.
                 const ParHandle o = tangentCircle(k.c, k.r, r(0, 2 * kPi), r(0.5, 3), r.pick(2));
                 return Trial{k.h, {q, o}, {{}, {}}, [=] {
                                return std::vector<double>{distance(centreOf(k.h), solvedOf(q)), circlesTouch(k.h, o)};
                              }};
               }});
  c.push_back({kParCircle, 4, [=](Rng& r) {
                 const Round k = circleNode(r);
                 const double a = r(0, 2 * kPi);
                 // The points are neither close together nor opposite. At an offset of pi they
                 // would be a full diameter apart, where the two possible circles become one; at
                 // 2.8 and radius 1 the chord is still only about 1.97.
                 const Pt p1 = around(k.c, k.r, a), p2 = around(k.c, k.r, a + r(0.3, 2.8));
                 const ParHandle q1 = mkPoint(p1.x, p1.y), q2 = mkPoint(p2.x, p2.y);
                 // The first constraint is the radius: no node, and its number in the first list
                 // with 0 for "not a diameter". The remaining rules with a given radius are posed
                 // in the same way.
                 return Trial{k.h, {0, q1, q2}, {{k.r, 0}, {}, {}}, [=] {
                                return std::vector<double>{radiusIs(k.h, k.r), onCircle(k.h, p1), onCircle(k.h, p2)};
                              }};
               }});
  c.push_back({kParCircle, 5, [=](Rng& r) {
                 const Round k = circleNode(r);
                 const double a = r(0, 2 * kPi);
                 // At an offset of 0 the point would lie on the line, and at pi two radii away
                 // from it. In both cases the two possible centres fall together, so the offset
                 // keeps clear of them.
                 const Pt p = around(k.c, k.r, a + r(0.5, 2));
                 const ParHandle q = mkPoint(p.x, p.y), m = tangentLine(k.c, k.r, a, r.pick(2));
                 return Trial{k.h, {0, q, m}, {{k.r, 0}, {}, {}}, [=] {
                                return std::vector<double>{radiusIs(k.h, k.r), onCircle(k.h, p), lineTouches(m, k.h)};
                              }};
               }});
  c.push_back({kParCircle, 6, [=](Rng& r) {
                 const Round k = circleNode(r);
                 const double a = r(0, 2 * kPi);
                 const Pt p = around(k.c, k.r, a + r(0.5, 2));
                 const ParHandle q = mkPoint(p.x, p.y), o = tangentCircle(k.c, k.r, a, r(0.5, 3), r.pick(2));
                 const Pt oc = {K(o)->centre[0], K(o)->centre[1]};
                 // The sine of the angle at oc between the point and the known centre. The two
                 // possible centres mirror each other across the line from oc to the point, so
                 // they meet where this is zero.
                 const double sine = ((p.x - oc.x) * (k.c.y - oc.y) - (p.y - oc.y) * (k.c.x - oc.x)) /
                                     (distance(p, oc) * distance(k.c, oc));
                 Trial t{k.h, {0, q, o}, {{k.r, 0}, {}, {}}, [=] {
                           return std::vector<double>{radiusIs(k.h, k.r), onCircle(k.h, p), circlesTouch(k.h, o)};
                         }};
                 // A sine of 0.05 is an angle of about 2.9 degrees. The test passes over a trial
                 // marked so, since its answer may be off by more than kTol.
                 t.touching = std::fabs(sine) < 0.05;
                 return t;
               }});
  c.push_back({kParCircle, 7, [=](Rng& r) {
                 const Round k = circleNode(r);
                 const double a = r(0, 2 * kPi);
                 // Two crossing lines have four touching circles of one radius, one in each
                 // corner. The offset keeps the lines from being parallel, where the corners
                 // vanish.
                 const ParHandle m1 = tangentLine(k.c, k.r, a, r.pick(2)),
                                 m2 = tangentLine(k.c, k.r, a + r(0.3, 2.8), r.pick(2));
                 return Trial{k.h, {0, m1, m2}, {{k.r, 0}, {}, {}}, [=] {
                                return std::vector<double>{radiusIs(k.h, k.r), lineTouches(m1, k.h),
                                                           lineTouches(m2, k.h)};
                              }};
               }});
  c.push_back({kParCircle, 8, [=](Rng& r) {
                 const Round k = circleNode(r);
                 const double a = r(0, 2 * kPi);
                 // The offset sets the direction of the other circle's centre apart from that of
                 // the line's touching point and from its opposite.
                 const ParHandle m = tangentLine(k.c, k.r, a, r.pick(2)),
                                 o = tangentCircle(k.c, k.r, a + r(0.5, 2.5), r(0.5, 3), r.pick(2));
                 return Trial{k.h, {0, m, o}, {{k.r, 0}, {}, {}}, [=] {
                                return std::vector<double>{radiusIs(k.h, k.r), lineTouches(m, k.h),
                                                           circlesTouch(k.h, o)};
                              }};
               }});
  c.push_back({kParCircle, 9, [=](Rng& r) {
                 const Round k = circleNode(r);
                 const double a = r(0, 2 * kPi);
                 // The possible centres are where two circles about o1 and o2 cross. The offset
                 // keeps the known centre out of line with those two, where the crossings would
                 // merge. Each may hold the node or lie outside it, independently.
                 const ParHandle o1 = tangentCircle(k.c, k.r, a, r(0.5, 3), r.pick(2)),
                                 o2 = tangentCircle(k.c, k.r, a + r(0.5, 2.5), r(0.5, 3), r.pick(2));
                 return Trial{k.h, {0, o1, o2}, {{k.r, 0}, {}, {}}, [=] {
                                return std::vector<double>{radiusIs(k.h, k.r), circlesTouch(k.h, o1),
                                                           circlesTouch(k.h, o2)};
                              }};
               }});
  c.push_back({kParCircle, 10, [=](Rng& r) {
                 const Round k = circleNode(r);
                 const double a = r(0, 2 * kPi);
                 // The ranges leave at least 0.5 between neighbours all the way round, so no two
                 // points come close and the circle is well determined.
                 Pt p[3] = {around(k.c, k.r, a), around(k.c, k.r, a + r(0.5, 2)), around(k.c, k.r, a + r(2.5, 4))};
                 const ParHandle q1 = mkPoint(p[0].x, p[0].y), q2 = mkPoint(p[1].x, p[1].y),
                                 q3 = mkPoint(p[2].x, p[2].y);
                 return Trial{k.h, {q1, q2, q3}, {{}, {}, {}}, [=] {
                                // No radius check is needed, as only one circle passes through
                                // three such points.
                                return std::vector<double>{onCircle(k.h, p[0]), onCircle(k.h, p[1]),
                                                           onCircle(k.h, p[2])};
                              }};
               }});
  c.push_back({kParCircle, 11, [=](Rng& r) {
                 const Round k = circleNode(r);
                 const double a = r(0, 2 * kPi);
                 // Two circles can pass through two points and touch a line. The radius is
                 // therefore not compared, and either circle passes.
                 const Pt p1 = around(k.c, k.r, a + r(0.5, 1.5)), p2 = around(k.c, k.r, a + r(2, 3));
                 const ParHandle q1 = mkPoint(p1.x, p1.y), q2 = mkPoint(p2.x, p2.y),
                                 m = tangentLine(k.c, k.r, a, r.pick(2));
                 return Trial{k.h, {q1, q2, m}, {{}, {}, {}}, [=] {
                                return std::vector<double>{onCircle(k.h, p1), onCircle(k.h, p2), lineTouches(m, k.h)};
                              }};
               }});
  c.push_back({kParCircle, 12, [=](Rng& r) {
                 const Round k = circleNode(r);
                 const double a = r(0, 2 * kPi);
                 const Pt p = around(k.c, k.r, a + r(0.5, 1.5));
                 // The second tangent is at most 3 from the first, short of pi, so the lines are
                 // never parallel.
                 const ParHandle q = mkPoint(p.x, p.y), m1 = tangentLine(k.c, k.r, a, r.pick(2)),
                                 m2 = tangentLine(k.c, k.r, a + r(2, 3), r.pick(2));
                 return Trial{k.h, {q, m1, m2}, {{}, {}, {}}, [=] {
                                return std::vector<double>{onCircle(k.h, p), lineTouches(m1, k.h),
                                                           lineTouches(m2, k.h)};
                              }};
               }});
  c.push_back({kParCircle, 13, [=](Rng& r) {
                 const Round k = circleNode(r);
                 const double a = r(0, 2 * kPi);
                 // If the gaps between touching points are all below pi, the lines form a triangle
                 // round the circle. The gap from the second to the third can reach 4, and the
                 // circle then lies outside the triangle, so both situations are tried.
                 const ParHandle m1 = tangentLine(k.c, k.r, a, r.pick(2)),
                                 m2 = tangentLine(k.c, k.r, a + r(1, 2.5), r.pick(2)),
                                 m3 = tangentLine(k.c, k.r, a + r(3.5, 5), r.pick(2));
                 return Trial{k.h, {m1, m2, m3}, {{}, {}, {}}, [=] {
                                return std::vector<double>{lineTouches(m1, k.h), lineTouches(m2, k.h),
                                                           lineTouches(m3, k.h)};
                              }};
               }});
  return c;
}

TEST_F(Store, EveryPlacedResultMeetsItsRulesConstraints) {
  // Shared by all rules, and not seeded again for each.
  Rng rng;
  for (const RuleCase& rc : cases()) {
    int placed = 0, trials = 0;
    for (int i = 0; i < 200; ++i) {
      // Drops the nodes of the trial before, whose closures must not be used any more.
      parCleanup();
      const Trial t = rc.make(rng);
      // Left out before it is counted, so that the comparison of placed with trials still holds.
      if (t.touching) continue;
      ++trials;
      const ParResult r = runRule(t.node, rc.index, t.others, t.values);
      // Not passed over in silence: a failure leaves placed below trials, and the check after the
      // loop reports it.
      if (r != ParResult::Ok) continue;
      ++placed;
      const std::vector<double> m = t.misses();
      // A miss that is not a number fails as well, because a comparison with it is false.
      for (size_t k = 0; k < m.size(); ++k)
        EXPECT_LE(std::fabs(m[k]), kTol) << "node type " << rc.nodeType << " rule " << rc.index + 1 << " trial " << i
                                         << " constraint " << k;
    }
    // Problems made around a known answer have one.
    EXPECT_EQ(placed, trials) << "node type " << rc.nodeType << " rule " << rc.index + 1;
  }
}

}  // namespace
