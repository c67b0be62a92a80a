// Fillets: the corner solver shared with the chamfer, the fillet arc and
// the trimming of both curves to it, and the two-pick engine of the
// interactive fillet, chamfer and angular dimension.
#pragma once

#include <cstdint>

#include "model/vect.h"

struct GObj;
struct Group;

// One fillet or chamfer, zeroed before use. The curves are not counted.
struct CornerRec {
  int32_t mode;  // chamfer: non-zero the same distance on both, 0 distance and angle
  GObj* a;
  GObj* b;
  double radius;  // negative: the other side; chamfer: the distance
  double second;  // chamfer angle in turns
  double tolerance;
  Vect3 hint;
  double tA, tB;  // the tangency (or corner) parameters
  Vect3 pA, pB;   // the tangency points; on input the picked points
  Vect3 centre;   // the corner for radius 0
  double pickA, pickB;
};

inline constexpr int kCannotFillet = -4122;
inline constexpr int kNoIntersection = -4120;
inline constexpr int kNeed2Curves = -4123;
inline constexpr int kNeed3Curves = -4131;
inline constexpr int kUserBreak = 277;

// Fillet flags.
inline constexpr int32_t kFilletTrimA = 1;
inline constexpr int32_t kFilletTrimB = 2;
inline constexpr int32_t kFilletByTangents = 8;
inline constexpr int32_t kFilletFullCircle = 256;

// The foot of the perpendicular from the point (or, when the class has
// none, the nearest point); the answer of the perpendicular query, 0 with
// the origin and a squared distance of 1e30 when there is none.
int curveFootOrNearest(GObj* curve, const double hint[3], const double from[3], int32_t mode, double* t,
                       double point[3], double* distSq);
// Locked, closed and unstored curves are never trimmed.
bool cornerTrimmable(GObj* c);
// 0, kCannotFillet, kNoIntersection or kUserBreak.
int cornerSolve(CornerRec* r);
void filletArc(CornerRec* r, int32_t flags, GObj** slot);
void filletTrim(CornerRec* r, int32_t flags, GObj* arc);

// What the two-pick engine calls once both picks carry curves.
using CornerDoneFn = int (*)(double radius, int32_t flags, void* data);
int aFillet2Add(const int32_t screen[2], double radius, int32_t flags, int32_t full, CornerDoneFn done, void* data);
int filletFromPicks(double radius, int32_t flags, void* data);
// "aFillet" without the interpreter.
int filletRun(const Group* g, double radius, const double point[3], int32_t flags, Group** out);
// Re-makes the arc as a fillet of the radius between its neighbours; 0 or
// the failure.
int filletRedo(GObj* arc, double radius, int32_t flags);
// The stored curves other than skip through the point within 0.001; how many.
int32_t cornerNeighbours(const double point[3], GObj* skip, GObj** out, int32_t max);

// "aFillet", "aFillet2Add", "aReFillet".
void filletInit();
