// The EPS writer's curve ends: each curve's two end points and directions,
// a table of the ends keyed by x, and the matcher that finds the ends lying
// within 0.001 of an end; the turning of one curve; a group's members.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct GObj;
struct Group;

// End k (0 at parameter 0, 1 at parameter 1) of the curve at index curve.
struct EpsEndRef {
  int32_t curve;
  int32_t end;
  bool operator==(const EpsEndRef&) const = default;
};

// An end's point and its direction, pointing from the end into the curve.
struct EpsEnd {
  double x, y;
  double dx, dy;
};

// One entry of the key table: trunc(x * 10000) of the end's x.
struct EpsKey {
  double key;
  int32_t curve;
  int32_t end;
};

// The tables of one set of curves. End k of curve c is at 2c + k in ends
// and used; keys is sorted by key, equal keys in curve order, then end order.
struct EpsEnds {
  std::vector<GObj*> curves;
  std::vector<uint8_t> isLine;  // per curve: of the class "line"
  std::vector<EpsEnd> ends;
  std::vector<EpsKey> keys;
  // The runs of equal keys: each key's run, each run's first and past-last
  // key, the least and greatest x of its ends, and the keys of each run
  // sorted by the ends' y (byY[runBegin[r]] to byY[runEnd[r] - 1]), so that
  // a run wholly within reach in x is searched by y instead of walked.
  std::vector<int32_t> runOf, runBegin, runEnd, byY;
  std::vector<double> runMinX, runMaxX;
  std::vector<uint8_t> used;
  // The turning of each curve traversed forward, computed on first use.
  std::vector<double> turning;
  std::vector<uint8_t> turningKnown;

  const EpsEnd& at(int32_t c, int32_t k) const { return ends[static_cast<size_t>(2 * c + k)]; }
  bool isUsed(int32_t c, int32_t k) const { return used[static_cast<size_t>(2 * c + k)] != 0; }
  void use(int32_t c, int32_t k) { used[static_cast<size_t>(2 * c + k)] = 1; }
  int32_t count() const { return static_cast<int32_t>(curves.size()); }
};

// The index of the class "line", looked up once per export.
uint16_t epsLineClass();
// Whether the object's own class is the one given (0 matches nothing).
bool epsIsClass(GObj* obj, uint16_t cls);

// Fills the tables for the curves, in their order, with no end used. A line
// gives its "pt0" and "pt1"; any other curve is evaluated at 0, 1, 0.001
// and 0.999. Throws std::bad_alloc when memory runs out.
void epsEndsBuild(EpsEnds* t, const std::vector<GObj*>& curves, uint16_t lineClass);

// The ends that join end k of curve c: within 0.001 in x and in y, whose
// curve's other end is not used, other than (c, k) itself; in the order
// the key table's scan meets them.
void epsMatchEnds(const EpsEnds& t, int32_t c, int32_t k, std::vector<EpsEndRef>* out);

// The angle from direction a to direction b, in [0, 2π).
double epsAngleFrom(double ax, double ay, double bx, double by);

// The turning of one curve, counter-clockwise positive: 0 for a line, else
// the changes of direction along its chords from its start direction to its
// end direction; negated when the curve is traversed backwards.
double epsCurveTurning(GObj* curve, bool line, bool backwards);
// The same through the tables' cache.
double epsTurningOf(EpsEnds* t, int32_t c, bool backwards);

// The group's members in the group's order; false when they could not be
// collected. Members past the group's first chunk are reached through the
// interpreter, which takes and gives back a count of the group: such a group
// must hold a count already (a fill's boundary does), or it would be freed.
bool epsGroupMembers(const Group* g, std::vector<GObj*>* out);
