// The constraint store's spatial index: the points, lines and circles on the
// kind lists, filed by their boxes in square grids of power-of-two sizes, so
// that finding coincident, collinear or touching geometry looks only at
// nearby nodes instead of a whole kind list.
#pragma once

#include <cstdint>

#include "dimension/parstore.h"

// A candidate and its place in its kind list: a larger order is nearer the
// head.
struct ParNear {
  ParHandle node;
  uint32_t order;
};

// How far apart two boxes may be and still be candidates of each other. The
// store's tests accept geometry up to the distance tolerance apart; the rest
// is slack for rounding.
inline constexpr double kParIndexReach = 3 * kParDistTol;

// The store's hooks: the node went onto the head of its kind list, came off
// it; every list was emptied (the tables kept); the store closed (the
// tables freed).
void parIndexAdd(ParHandle node);
void parIndexRemove(ParHandle node);
void parIndexReset();
void parIndexClose();

// The nodes of the type (point, line or circle) on its kind list whose box
// (a point's position; a line's segment, widened by its equation's rounding
// error; a circle's centre ± radius) comes within kParIndexReach of the box
// spanned by a and b, in list order: every node a tolerance test against
// that box could accept, and maybe others. With a normal (a line's unit
// normal), only the lines parallel to it within the angle tolerance (either
// way round), and maybe others. The array stays valid until the next query.
int32_t parIndexNear(int16_t type, const double* a, const double* b, const ParNear** out,
                     const double* normal = nullptr);
// The same candidates in no order, some maybe twice: for a search that wants
// only the first in list order passing its test, the one of largest order.
int32_t parIndexCandidates(int16_t type, const double* a, const double* b, const ParNear** out,
                           const double* normal = nullptr);

// Whether the type's queries are the list scan (it is not filed yet).
bool parIndexScans(int16_t type);

// That search: the first listed node of the type near the box of a and b (and
// parallel to the normal, if given) for which test(node) holds, or 0.
// Candidates listed after the best so far are not tested.
template <class Test>
ParHandle parIndexFirst(int16_t type, const double* a, const double* b, Test test, const double* normal = nullptr) {
  if (parIndexScans(type)) {
    const ParHandle head = type == kParPoint ? parStore.points : type == kParLine ? parStore.lines : parStore.circles;
    for (ParHandle h = head; const ParNode* n = parNode(h); h = n->nextKind)
      if (test(h)) return h;
    return 0;
  }
  const ParNear* near;
  const int32_t n = parIndexCandidates(type, a, b, &near, normal);
  ParHandle best = 0;
  uint32_t order = 0;
  for (int32_t i = 0; i < n; ++i)
    if ((best == 0 || near[i].order > order) && test(near[i].node)) best = near[i].node, order = near[i].order;
  return best;
}

// Every listed node is a candidate: the list scan the index stands for, which
// the differential tests compare it with.
extern bool parIndexScanAll;
// A type is filed in the grid once it has this many nodes on its list; below
// that its queries scan the list, which costs less for the small problems
// most resolves are.
extern int32_t parIndexScanBelow;
