// Trapezoid decomposition: the closed boundaries held by a group of drawing
// objects, swept in the current work plane into trapezoids with horizontal
// top and bottom sides by the even-odd rule, so that nested boundaries make
// holes.
#pragma once

#include <cstdint>

struct Group;

// What a decomposition answers.
enum ZoidStatus : int32_t {
  kZoidOk = 0,
  kZoidAborted = 1,  // or nothing to decompose
  kZoidOverlap = 2,  // two boundary crossings coincide
  kZoidOpen = 3,     // the boundaries are not properly closed
};

// Which members are linearised: 0 compounds other than dimensions' "gdt" and
// "label", and curves; 1 every member; any other value none.
inline constexpr int32_t kZoidSelectCurves = 0;
inline constexpr int32_t kZoidSelectAll = 1;

// One trapezoid in work-plane coordinates: top-left, top-right, bottom-left,
// bottom-right; top and bottom horizontal.
using ZoidFn = void (*)(const double tl[3], const double tr[3], const double bl[3], const double br[3], void* data);

// Decomposes the group's boundaries. Unless fixedTolerance is set the
// tolerance is computed from the group's size (zoidTolerance) and written
// back. boxMin and boxMax receive (x, y, 0) of the boundary points' box, and
// perimeter the summed edge lengths; each may be null.
int32_t zoidDecompose(const Group* group, double* tolerance, ZoidFn fn, void* data, double boxMin[3],
                      double boxMax[3], int32_t fixedTolerance, double* perimeter, int32_t selectMode);

// The linearisation tolerance of a group of size (diagonal) d: 10^k with k
// = log10(d / 300) truncated toward zero; 1 for a size that is not positive.
double zoidTolerance(double size);

// The warning about boundaries off the work plane is shown once per run of
// the program; tests show it again.
void zoidResetWarning();

// Draws the four sides of a trapezoid given in plane coordinates (top,
// bottom, left, right) through the current output.
void zoidDrawSides(const double tl[3], const double tr[3], const double bl[3], const double br[3]);
