// The EPS writer's loop builder: the closed loops of a boundary traced by
// the sharpest left turn, their nesting with the outer loop first, one loop
// as an ordered chain, any curves joined into paths, and the direction of a
// chain.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct GObj;
struct Group;

// A group the builder made; freeing it releases its members' references.
struct EpsGroupFree {
  void operator()(Group* g) const;
};
using EpsGroup = std::unique_ptr<Group, EpsGroupFree>;

// A curve of a chain, traversed toward its far end: 1 forward, 0 backward.
struct EpsLink {
  GObj* curve;
  int32_t far;
  bool operator==(const EpsLink&) const = default;
};

struct EpsChain {
  std::vector<EpsLink> links;
  bool closed = false;  // it came back to its first curve
};

struct EpsLoop {
  EpsGroup curves;            // in the order they were traced
  std::vector<EpsLink> path;  // the same curves with their far ends
  bool flagged = false;       // its turning sum is not about 2π (not an inside face)
  double sum = 0;             // the turning sum of the trace
  // The point where each curve is entered, then the first again (x, y
  // pairs), when asked for.
  std::vector<double> polygon;
  double inside[2] = {0, 0};  // an interior point (epsNestLoops)
  int32_t level = 0;          // how many loops hold it (epsNestLoops)
};

// The closed loops of the boundary group's curves; their count (0 as well
// for no curves and for a failure). Polygons are filled when asked for.
int32_t epsFindLoops(const Group* boundary, std::vector<EpsLoop>* loops, bool polygons);
int32_t epsFindLoopsIn(const std::vector<GObj*>& members, std::vector<EpsLoop>* loops, bool polygons);

// The loops that pass the turning test, with their interior points and
// levels, the first loop at level 0 at the front; their count.
int32_t epsNestLoops(const Group* boundary, std::vector<EpsLoop>* loops);
int32_t epsNestLoopsIn(const std::vector<GObj*>& members, std::vector<EpsLoop>* loops);

// Results of brsOverlap.
enum : int32_t {
  kBrsChained = 0,
  kBrsNoObjects = 1,
  kBrsNoMemory = 2,
  kBrsJunction = 3,  // an end with more than one continuation
};
// One loop's curves as a chain (as far as it was followed).
int32_t brsOverlap(const Group* curves, EpsChain* chain);
int32_t brsOverlapIn(const std::vector<GObj*>& curves, EpsChain* chain);

// Results of epsChainCurves.
enum : int32_t {
  kEpsChainsMade = 0,
  kEpsChainsNoMemory = 2,
};
// The curves joined end to end: a curve joined to nothing goes to singles,
// every longer chain to chains.
int32_t epsChainCurves(const std::vector<GObj*>& curves, std::vector<GObj*>* singles, std::vector<EpsChain>* chains);

// 1 when the chain's direction sum (clockwise positive) is not negative,
// else 0; the sum is returned through sum when given.
int32_t loopDirection(const EpsChain& chain, double* sum = nullptr);
// Reverses the chain: its curves in the other order, each far end toggled.
void epsTurnChain(EpsChain* chain);
