// The constraint solver's store: one 2D problem of points, lines, circles and
// rigid groups joined by constraints, all addressed by small handles.
#pragma once

#include <cstdint>

#include "fe/class.h"

struct GObj;
struct Vertex;

using ParHandle = int32_t;
// A local value (-1 ... -kParLocalMax, entry 1 ... kParLocalMax of the local
// table) or a dimension (1 ... n, entry of the problem's dimension table);
// anything else reads 0.
using ParValueRef = int32_t;

inline constexpr int32_t kParLocalMax = 32766;
inline constexpr double kParDistTol = 0.001;
inline constexpr double kParAngleTol = 0.00001;

enum ParNodeType : int16_t { kParPoint = 1, kParLine = 2, kParCircle = 3, kParRigid = 5 };

// Node flags.
inline constexpr uint16_t kParPlaced = 0x01;
inline constexpr uint16_t kParConstruction = 0x10;
inline constexpr uint16_t kParEndPoint = 0x20;
inline constexpr uint16_t kParUserPoint = 0x40;
inline constexpr uint16_t kParRigidPoint = 0x80;
// Constraint flags.
inline constexpr uint16_t kParActive = 0x1;
inline constexpr uint16_t kParConsumed = 0x2;

// The constraint types (the type as seen from the first node).
enum ParConsType : int16_t {
  kParFixPoint = 1, kParPointOnLine, kParPointOnCircle, kParPointAtCentre, kParPointDist,
  kParFixLine, kParHorizontal, kParVertical, kParLineThroughPoint, kParLineTangent,
  kParAngleCw, kParAngleCcw, kParAngleCwTo, kParAngleCcwTo, kParParallel, kParLineDist,
  kParCentreAt, kParRadius, kParCircleThroughPoint, kParCircleTangentLine, kParCircleTangent,
  kParPointInRigid, kParRigidMember
};
inline constexpr int16_t kParTypeCount = 23;

struct ParNode {
  ObjHeader head;  // class ppoint (also rigid groups), pline, pcircle
  int16_t type;
  int32_t group;  // -1 for none
  ParHandle nextMember;
  ParHandle link;
  ParHandle parent;
  ParHandle nextKind;
  ParHandle prevKind;
  uint16_t flags;
  ParHandle firstCons;
  ParHandle cursor;
};

// Followed in its block by vertexCount vertex references (parPointVertices).
struct ParPoint {
  ParNode n;
  double drawn[2];
  double solved[2];
  int32_t vertexCount;
};

struct ParLine {
  ParNode n;
  double p1[2];
  double p2[2];
  double eq[3];      // (a, b) the unit left normal of p1 -> p2, a x + b y + c = 0
  double solved[3];
};

struct ParCircle {
  ParNode n;
  double centre[2];
  double radius;
  double start;  // radians; counter-clockwise to end, end in [start, start + 2 pi]
  double end;
  double solvedCentre[2];
  double solvedRadius;
};

struct ParRigid {
  ParNode n;
  GObj* object;
  double move[2];
  double matrix[4];  // row by row
  int32_t memberCount;
  uint32_t memberCap;
  ParHandle* members;
  double* memberSolved;  // two per member
  uint32_t memberSolvedCap;
  int32_t objectCount;
  uint32_t objectCap;
  GObj** objects;
};

struct ParCons {
  ObjHeader head;  // class pcons
  ParHandle next;  // the global list
  ParHandle second;
  int16_t type;
  ParHandle nextFirst;
  ParHandle first;
  int16_t rev;  // the type seen from the second node, 0 for a unary type
  ParHandle nextSecond;
  uint16_t flags;
  ParValueRef values[4];
};

// What each type joins and how a repeat of it is compared.
struct ParTypeInfo {
  int16_t firstNode;   // node type of the first node
  int16_t rev;         // type seen from the second node, 0 unary
  int16_t secondNode;  // node type of the second node, 0 unary
  int8_t compared;     // values compared by parAddCons
  const char* describe;  // description template, null for none
};
// Row t for type t (row 0 unused).
extern const ParTypeInfo kParTypes[kParTypeCount + 1];

// A constraint seen from one of its nodes.
struct ParSeen {
  ParHandle other;
  int16_t type;
  ParHandle next;
};
inline ParSeen parSeenFrom(const ParCons* c, ParHandle node) {
  if (c->rev == 0 || c->first == node) return {c->second, c->type, c->nextFirst};
  return {c->first, c->rev, c->nextSecond};
}

// Statuses of parAddCons.
enum ParAddStatus : int32_t {
  kParAdded = 0, kParNoFirst = 1, kParBadType = 2, kParFirstKind = 3, kParNoSecond = 4,
  kParSecondKind = 5, kParDuplicate = 6, kParConflicting = 7
};

// The store's lists and tables, read by the solver's other modules.
struct ParStore {
  uintptr_t* slots;  // a record, or (next free << 1) | 1, or 0 never issued
  uint32_t* sizes;   // each record's size in bytes
  int32_t* named;    // by handle: the live constraints naming it first or second
  uint32_t cap;
  uint32_t sizesCap;
  uint32_t namedCap;
  ParHandle freeHead;
  ParHandle fresh;  // slots from here on have not been issued since the cleanup
  ParHandle points, lines, circles, rigids;  // kind lists, newest first
  ParHandle cons;                            // every constraint, newest first
  double* values;  // local values, entry 1 onwards
  uint32_t valuesCap;
  int32_t valueCount;
  GObj** dims;  // counted dimension references
  uint32_t dimsCap;
  int32_t dimCount;
  double* dimValues;  // while values are held: each dimension's, once read
  bool* dimKnown;
  uint32_t dimValuesCap;
  bool holdValues;
  double refLine[3];  // the reference line for angles to the horizontal
  bool interrupted;
};
extern ParStore parStore;

// Classes of the records.
struct ParClasses {
  uint16_t pnode, ppoint, pline, pcircle, pcons;
};
extern ParClasses parClasses;

// Services of the dimension classes and of the solver's later parts. Each
// default is the least the store needs while they are missing.
struct ParSeams {
  // A dimension's value for the solver: measured when its text holds "#",
  // else read from the text, degrees for angles.
  double (*dimValue)(GObj* dimension);
  // A trace record, written only while tracing is on.
  void (*trace)(const char* text);
  // Whether trace records are wanted (the builder formats them only then).
  bool (*tracing)();
  // paraminit's clearing of the solve's results: group count, shown group
  // and conflict, the conflict list (parSolveReset).
  void (*solveReset)();
};
extern ParSeams parSeams;
void parSeamsReset();

// Message 901 as the dimension classes answer it: their kind, shown text and
// five defining points.
inline constexpr int32_t kObjmDimValue = 901;
struct ParDimQuery {
  int32_t kind;
  const char* text;
  int32_t length;
  double* points[5];  // three doubles each
};
// The default dimValue: message 901, the text read as an angle (kind 4, in
// degrees) or a length; 0 when the text holds "#" (the measured value is the
// dimension class's) or the object does not answer.
double parDimValueByMessage(GObj* dimension);

// Handles. The accessors are inline: the builder and the walk call them
// for every step. A slot holds 0 (never issued), the next free slot shifted
// left with the low bit set, or a record's address (a multiple of 8) with
// kParConsTag added for a constraint, so that telling a node from a
// constraint needs no read of the record.
inline constexpr uintptr_t kParConsTag = 2;
ParHandle parHandleNew(int32_t size);
inline uintptr_t parSlotWord(ParHandle h) {
  // Slot 0, never issued, holds 0, and a negative handle is out of range
  // unsigned: one comparison covers both.
  return static_cast<uint32_t>(h) < parStore.cap ? parStore.slots[h] : 0;
}
inline void* parHandleGet(ParHandle h) {
  const uintptr_t w = parSlotWord(h);
  return (w & 1) == 0 ? reinterpret_cast<void*>(w & ~kParConsTag) : nullptr;
}
void parHandleResize(ParHandle h, int32_t size);
void parHandleFree(ParHandle h);
void parHandleFreeRecord(const void* record);
// Frees every record; the table and the record memory stay for the next
// problem, handles are issued from 1 again.
void parHandleFreeAll();
// Marks the record of h as a constraint's (parAddCons, once it is one).
void parHandleMarkCons(ParHandle h);

inline ParNode* parNode(ParHandle h) {
  const uintptr_t w = parSlotWord(h);
  return (w & (1 | kParConsTag)) == 0 ? reinterpret_cast<ParNode*>(w) : nullptr;
}
template <class T>
inline T* parNodeOf(ParHandle h, int16_t type) {
  ParNode* n = parNode(h);
  return n && n->type == type ? reinterpret_cast<T*>(n) : nullptr;
}
inline ParPoint* parPoint(ParHandle h) { return parNodeOf<ParPoint>(h, kParPoint); }
inline ParLine* parLine(ParHandle h) { return parNodeOf<ParLine>(h, kParLine); }
inline ParCircle* parCircle(ParHandle h) { return parNodeOf<ParCircle>(h, kParCircle); }
inline ParRigid* parRigid(ParHandle h) { return parNodeOf<ParRigid>(h, kParRigid); }
inline ParCons* parCons(ParHandle h) {
  const uintptr_t w = parSlotWord(h);
  return (w & (1 | kParConsTag)) == kParConsTag ? reinterpret_cast<ParCons*>(w - kParConsTag) : nullptr;
}
inline Vertex** parPointVertices(ParPoint* p) { return reinterpret_cast<Vertex**>(p + 1); }

// Taking a node out of its kind list (it stays allocated).
void parUnlinkNode(ParHandle h);

// Geometry of the store.
bool parCoincide(const double* p, const double* q);
// The equation of the line p -> q; false (out unchanged) when they are too
// close to give a direction.
bool parLineEquation(const double* p, const double* q, double* eq);
bool parSameLine(const ParLine* line, const double* p1, const double* p2, const double* eq);
bool parOnArc(const ParCircle* k, const double* p);

// Creation with merging, and the finders.
ParHandle parPointAt(const double* position, Vertex* vertex);
ParHandle parLineMake(const double* p1, const double* p2, bool construction);
ParHandle parCircleMake(const double* centre, double radius, double start, double end);
ParHandle parFindPoint(const double* position);
ParHandle parFindUserPoint(const double* position);
ParHandle parFindLine(const double* p1, const double* p2);
ParHandle parFindCircle(const double* centre, const double* point);

// Constraints.
// Whether a constraint not freed names the node first or second.
bool parNamed(ParHandle node);
int32_t parAddCons(ParHandle first, ParHandle second, int16_t type, const ParValueRef* values, int32_t count,
                   ParHandle* out);

// Values.
double parValue(ParValueRef ref);
// 0, or 1 when the local table is full.
int32_t parMakeValue(double number, ParValueRef* out);
// The reference of a dimension, counted once per problem.
ParValueRef parDimRef(GObj* dimension);
// While held, each dimension's value is read through the seam once and then
// kept: a solve reads the same values again and again, and nothing runs
// during it that could change them.
void parHoldValues(bool hold);

// The sticky interrupt: 1 once the user interrupted (the store then reset)
// until paraminit.
int32_t parInterrupted();
int32_t paraminit();
// Empties the store, keeping its memory for the next problem.
int32_t parCleanup();
// Empties the store and gives back all its memory; at the solver's close
// (also after an interrupt, which is most often the oversized problem).
void parStoreClose();

// A line node of no length at p along the direction (unit), on the line
// list, absorbing the lines it lies on as parLineMake does.
ParHandle parLineZero(const double* p, const double* direction);

// The five record classes; once, from the module's start-up.
void parClassesInit();
