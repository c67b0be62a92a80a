// Building NURBS surfaces and trimmed surfaces from what the surface
// readers take from the file: the net in the program's order, the boundary
// curves cleaned up for trimming, the trim codes and the regions kept.
#pragma once

#include <cstdint>

struct GObj;
struct Group;

// K1 + M1 + 2 u knots, K2 + M2 + 2 v knots, (K1 + 1)(K2 + 1) weights and
// points (three doubles each) with the u index running fastest. The points
// are multiplied by the weights in place.
void buildNurbSurf(int32_t k1, int32_t k2, int32_t m1, int32_t m2, int32_t prop1, int32_t prop2, int32_t prop3,
                   const double* uKnots, const double* vKnots, const double* weights, double* points, double u0,
                   double u1, double v0, double v1);

// The curves a boundary of a trimmed surface read into its parameter
// square, in the order they were placed; the group of them holds their
// references.
struct IgesBoundary {
  Group* group;
  GObj** curves;
  int32_t count, cap;
};

// While a boundary is open every curve placed in parameter space is noted
// in it (and added to the group being built, which becomes its group).
void igesBoundaryOpen(IgesBoundary* b);
void igesBoundaryClose(IgesBoundary* b);
// The placement step's last act in parameter space.
void igesBoundaryAdd(GObj* curve);
// Frees the boundary's group and its list.
void igesBoundaryFree(IgesBoundary* b);

// Twice the signed area of the polygon through the first curve's start and
// the start, middle and end of every later curve.
double loopArea(GObj* const* curves, int32_t count);

// Trims the surface of the group by the boundaries (the first the outer one
// when `outer`) and adds it, with the colour and line font, to the group
// being built; the boundaries are freed. 0, -7, -8 or -1 (the surface
// stays untrimmed) with the surface added; 2 or 4 without.
int32_t GTrimmedNurbSurf144(Group* surface, int32_t count, IgesBoundary* boundaries, int32_t color, int32_t font,
                            bool outer);
