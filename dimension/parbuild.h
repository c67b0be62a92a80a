// The constraint builder: turns drawn points, lines, arcs and dimensions into
// the solver's problem, derives incidences and tangencies from the drawn
// geometry and chooses the node the solve starts from.
#pragma once

#include <cstdint>

#include "dimension/parstore.h"

// Dimension kinds as message 901 gives them.
enum ParDimKind : int32_t {
  kParDimHorizontal = 1, kParDimVertical, kParDimRadius, kParDimAngle, kParDimLinear, kParDimDiameter
};

// Each is 0, or 1 while interrupted.
int32_t parAddPoint(const double* position, Vertex* vertex);
int32_t parAddLine(const double* p1, const double* p2);
int32_t parAddArc(const double* centre, double radius, double start, double end);

// A dimension's points P1 (placement) to P5, each a work-plane point (x, y).
// 0, or 1 for an unknown kind, a refused constraint or an interrupt.
int32_t paramDimen1(int32_t kind, GObj* dimension, const double* const points[5]);
int32_t paramDimen2(int32_t kind, GObj* dimension, const double* const points[5]);

// Derives incidences, tangencies, horizontals and verticals, pins full
// circles at their seam and chooses the start node near ref (x, y, z).
// 0 when a start node was chosen, 1 when none (or interrupted).
int32_t parCheckGeometry(const double* ref);
// The same at the point given by "parSetRefPoint" (the origin until then).
int32_t parCheckGeometryAtRef();
// Constraints of the point to every line and circle it lies on, and the
// tangencies met at it.
void parPointIncidences(ParHandle point);

// "parSetRefPoint": the reference point of the next checks.
int parSetRefPoint(double x, double y, double z);

// What the builder needs of the rigid groups while they are missing: the
// point the reference lies on among their vertices, 0 for none.
struct ParBuildSeams {
  ParHandle (*refInRigid)(const double* ref);
};
extern ParBuildSeams parBuildSeams;
void parBuildSeamsReset();
// Forgets the reference point (tests, module close).
void parBuildClose();
