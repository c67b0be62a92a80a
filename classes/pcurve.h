// Poly-curves ("pcurve", "poly curve", under "surface"): a chain of member
// curves bounding a region, with holes that are pcurves it owns. The face
// and loop object of curve networks; it draws its corners, keeps a planar
// flag and linearises with its holes bridged into one polygon.
#pragma once

#include <cstdint>

#include "fe/obj.h"
#include "model/gobj.h"

struct Group;

// Members are chained through their header link, holes through nextHole;
// each member and each hole holds one count for the pcurve. A hole knows its
// owner without counting it; freeing the owner clears the link of a hole
// that lives on.
struct PcurveObj {
  GObj g;
  GObj* first;
  PcurveObj* owner;
  PcurveObj* firstHole;
  PcurveObj* nextHole;
  uint8_t type;   // 1 trimmed, 2 hole, else a plain loop; only shown
  uint8_t flags;  // kPcurvePlanar
};

inline constexpr int32_t kPcurveClassVersion = 2;
inline constexpr uint8_t kPcurvePlanar = 0x01;
inline constexpr uint8_t kPcurveTrimmed = 1;
inline constexpr uint8_t kPcurveHole = 2;

// Bits of a member's curve-flag byte (its header's undoMark).
inline constexpr uint8_t kCurveUndoMark = 0x01;
inline constexpr uint8_t kCurveJointStart = 0x02;
inline constexpr uint8_t kCurveJointEnd = 0x04;
inline constexpr uint8_t kCurveReversed = 0x10;

uint16_t pcurveClass();
int32_t pcurveMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
// The pcurve, or null when the object is not one.
PcurveObj* pcurveOf(GObj* obj);

// The hash (message 404) of a member chain; clumps and pcurves share it.
uint32_t pcurveHash(GObj* first);

// A pcurve of copies of the group's objects (those on ".temp" left out) in
// group order, set up by the attribute array; out a group holding it. An
// attribute error at once, 277 on an interrupt; nothing is left on failure.
int pcurveMake(const Group* curves, const FeObj* attrs, Group** out);

// Every pcurve of the candidates without an owner becomes a hole of owner
// (when it is a pcurve), at the front of its list. A candidate that is the
// owner or holds it through its holes is refused. The number attached.
int32_t pcurveAttachHoles(GObj* owner, const Group* candidates);

// The plain curves of a pcurve or clump, compounds found inside flattened
// again; out a new group the caller frees. 277 on an interrupt.
int pcurveFlattenCurves(GObj* compound, Group** out);

// Sets or clears the planar flag from the members' and holes' samples.
void pcurvePlanarCheck(PcurveObj* p);

// The working polygons of the hole linearisation.
struct LinPolygon {
  int32_t capacity;
  int32_t last;      // -1 when empty
  int32_t leftmost;  // index of the point of smallest x
  double (*pts)[2];
};
struct LinPolygonSet {
  int32_t capacity;
  int32_t last;  // -1 when empty
  LinPolygon* polys;
};
void linPolygonSetFree(LinPolygonSet* set);

// -1 (nothing called) when the object is not a pcurve; a pcurve without
// holes linearises as itself; else its hole-free polygon as one moveto and
// linetos (x, y, 0). 0.
int pcurveLinearizeHoles(GObj* obj, double tol, ObjPtFn moveTo, ObjPtFn lineTo, void* data);
// Merges polygons 1 .. last into polygon 0 through leftward bridges. A hole
// whose leftward line meets no edge is left out (and logged).
void pcurveLinearizeNH(LinPolygonSet* set);

// The class under the surface class, its built-ins and check list; the exit
// frees the lists.
void pcurveInit(uint16_t parent);
void pcurveExit();

// The built-ins (pcurveop.cpp), registered by pcurveInit in their order.
void pcurveBuiltinsInit();
void pcurveBuiltinsExit();
int aPcurve(void* group, const FeObj* attrs, void** out);
int aPolyHoles(void* owners, void* holes);
int aPCLNH(void* group);
