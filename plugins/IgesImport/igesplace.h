// Placing what the IGES reader makes: the transformations in force, the
// views, colour, line font, layer, pen width and unit scale, then the group
// being built; and the builders that make the program's curves from what
// the entity readers take from the file.
#pragma once

#include <cstdint>

struct GObj;

// Places the object and adds it to the group being built; a null object is
// logged and passed over.
void ksetup(GObj* obj, int32_t color, int32_t font);
// Makes the 4 x 4 matrix fit for circular arcs: the second axis made
// perpendicular to the first, the third their cross product, and the second
// and third brought to the first axis's length unless already longer.
void orthoArcMatrix(double* m);
// 4 x 4 matrices, rows first: the identity; out = b a (a applied to a point
// first, then b); scale s on the diagonal, then the translation.
void igesIdentity(double* m);
void igesChain(const double* a, const double* b, double* out);
void igesScaleMove(double s, double x, double y, double z, double* m);
// The object onto the layer of the level (a negative level points at a
// definition-levels property); the layer is made when missing.
void setLayerFromLevel(GObj* obj, int32_t level);

// Builders: each places what it makes with the current entry's colour and
// line font.
void buildLine(const double* p0, const double* p1);
void buildCircle(const double* centre, double radius);
void buildArc(const double* centre, const double* start, const double* end);
// Semi-axes a and b, parametric angles t0 to t1, in the frame of the
// placement matrix (null: none).
void buildEllipseArc(double a, double b, const double* placement, double t0, double t1);
// The eleven parameters of a conic arc: A to F, ZT, X1, Y1, X2, Y2.
void buildParabola(const double* c);
void buildHyperbola(const double* c);
void buildSpline112(int32_t segments, const double* breakpoints, const double* coefficients);
// A rational B-spline curve: K + M + 2 knots, K + 1 weights and points.
void buildBSpline(int32_t k, int32_t m, int32_t prop1, int32_t prop2, int32_t prop3, const double* knots,
                  double* weights, double* points, double v0, double v1);
