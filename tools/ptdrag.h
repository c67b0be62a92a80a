// The point drag engine and the typed point transforms: move, rotate, expand
// and parallel offset of the point-selected objects, with snapping, live
// exclusive-or feedback and the script hooks.
#pragma once

#include <cstdint>

struct Group;

enum ptXformMethods : int32_t {
  kPtMove = 0,
  kPtRotate = 1,
  kPtExpand = 2,
  kPtParallel = 3,
  // Typed-in transforms by a value.
  kPtRotateBy = 9,
  kPtExpandBy = 10,
  kPtParallelBy = 11,
  kPtMoveX = 12,
  kPtMoveY = 13,
};

// The interpreter's "interrupt": a break while the copies were made.
inline constexpr int32_t kPtDragInterrupt = 277;
// Pixels the mouse must travel before a drag starts.
inline constexpr int32_t kPtDragThreshold = 8;

// Runs the drag until the button comes up; 0 or kPtDragInterrupt.
int32_t ptDragXform(const double point[3], const int32_t probe[2], int32_t method, int32_t copy, Group* group);
// The step matrix of a typed transform, its hook run; 0 or -1.
int32_t ptXformBuild(const double origin[3], const double start[3], const double end[3], double value, int32_t method,
                     double out[16]);
int32_t ptXformApply(Group* group, const double matrix[16], int32_t copy);

// One step of a drag: wholly selected objects transformed by the matrix, the
// selected points of the others moved by the vector (move) or transformed.
void ptDragStep(Group* group, int32_t method, const double matrix[16], const double moveBy[3], int32_t step);
int32_t ptDragMoved();
int32_t ptParallelSide();
// The drag built-ins' common part: the point-selected objects without the
// locked and hidden ones, point given in work-plane coordinates.
int32_t ptDragSelected(const double wpPoint[3], const int32_t probe[2], int32_t method, int32_t copy);
int32_t ptXformIncSelected(const double wpPoint[3], double value, int32_t method, int32_t copy);
int32_t ptXformInc2Selected(const double origin[3], const double start[3], const double end[3], int32_t method,
                            int32_t copy);
void ptDragReset();
