// Rigid groups: clumps and symbol instances take part in a resolve as rigid
// bodies. Each becomes a node whose members are the problem points on its
// vertices; once two members are placed the group's similarity places the
// rest, and after the solve its objects are moved by that transform.
#pragma once

#include <cstdint>

#include "dimension/parrule.h"
#include "dimension/parstore.h"

struct GObj;

// A 2D similarity: (x, y) -> matrix · (x, y) + move, the matrix row by row.
struct ParSimilarity {
  double matrix[4];
  double move[2];
};
// The similarity taking the drawn p1, p2 onto the solved q1, q2. When either
// pair is closer than 1e-7 it has no direction: the scale is then 1 and the
// rotation none (after a log line), so that q1 is still met.
ParSimilarity parRigidXform(const double* p1, const double* p2, const double* q1, const double* q2);
void parSimilarityApply(const ParSimilarity& s, const double* p, double* out);

// The object whose rigid group found too few members, or that is highlighted
// for a warning; a counted reference, null for none.
GObj* parBadObject();
void parSetBadObject(GObj* obj);

// The group being built: parRigidNew makes it current.
ParHandle parRigidNew(GObj* object);
ParHandle parRigidCurrent();
void parRigidAddMember(ParHandle point);
void parRigidAddObject(GObj* object);
// 1 when the current group has fewer than two members (one for the
// normal-axis forms), else 0 with its member positions allocated.
int32_t parRigidNeedTwo();
int32_t parRigidNeedOne();
// With no members yet, every point drawn at the height (x within 1e-7)
// becomes one first.
int32_t parRigidNeedOneAt(double height);
// Constraint 22 from every user point of a group to the group.
void parRigidLinkCons();

// The rule of the rigid-group table: the group from two of its placed members.
ParResult parRigidRule(ParNode* node, ParNode* const* others, const ParValueRef* const* values);

// What the solver's modules need to know of drawing objects; the defaults
// ask the classes. Tests put fixture classes in.
enum ParObjKind : int32_t { kParObjOther = 0, kParObjLine, kParObjClump, kParObjInstance };
struct ParRigidSeams {
  ParObjKind (*kind)(GObj* obj);
  // A world point to work-plane coordinates and back.
  void (*toPlane)(const double* world, double* plane);
  // The world transforms of the current plane (row-major 4x4, translation
  // in the last column).
  void (*planeXforms)(double* toPlane, double* toWorld);
};
extern ParRigidSeams parRigidSeams;
void parRigidSeamsReset();

// Each world vertex of a clump or instance: an instance's placed points, a
// clump's members' points (clumps inside descended into). fn's non-zero
// result stops the walk.
void parRigidVertices(GObj* obj, int (*fn)(const double* world, void* data), void* data);

// Building, in-plane pass (mask 0x040): clump points on lines, the geometric
// check at the reference point, shared clump points (not for movie 123), the
// rigid groups and their constraints. 0, or 1 when a group has too few
// members ("aParamBadRigid" run), nothing to start from or an interrupt.
int32_t parRigidBuild(GObj* const* objects, int32_t count, int32_t movie);
// The normal-axis pass: groups of at least one member, then the check; no
// constraints 22.
int32_t parRigidBuildNormal(GObj* const* objects, int32_t count);

// Building steps on their own (plane coordinates).
void parClumpPointOnLine(const double* p, const double* q, const double* x);
void parSharedPoint(const double* x);

// After the solve: 0; -4 (-1 normal) for several groups, -3 (-2) for
// conflicts, 1 on interrupt.
int32_t parRigidMove(int32_t movie);
int32_t parRigidMoveNormal();

// The point at the reference on a rigid group's vertices (after
// "parSetRefPoint"), made a member of its group; 0 for none.
ParHandle parRefInRigid(const double* ref);

// How many groups were found overconstrained in the last move.
int32_t parRigidOverCount();

// Wires parBuildSeams.refInRigid; module close forgets the bad object.
void parRigidInit();
void parRigidClose();
