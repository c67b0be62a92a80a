/*
 * Carries clumps and instances through the plane constraint solver as rigid groups, so that each
 * moves as a whole. Building turns an object's vertices into points of the store and makes a group
 * whose members are the user points among them. During solving, parRigidRule places a whole group
 * from two of its solved members. Afterwards parRigidMove or parRigidMoveNormal compares drawn
 * with solved positions and transforms the real objects in the world. The groups live on the list
 * headed by parStore.rigids, and the calls that add members and objects work on its head, so one
 * group must be finished before the next is begun.
 */
#include "dimension/parrigid.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "base/message.h"
#include "classes/clump.h"
#include "classes/instanc.h"
#include "classes/line.h"
#include "classes/wall.h"
#include "dimension/parbuild.h"
#include "dimension/pardebug.h"
#include "dimension/parsolve.h"
#include "fe/script.h"
#include "model/gobj.h"
#include "model/vect.h"
#include "view/wplane.h"

// The group being built is the head of the rigid-group list: parRigidNew
// puts each new one there.

namespace {

// Below this distance two points give no usable direction in parRigidXform; it is also how close a
// point's height must be in parRigidNeedOneAt.
constexpr double kApart = 1e-7;
// One bound for both the matrix entries, which have no unit, and the moves, which are in plane
// units.
constexpr double kOverTol = 0.001;

// Holds a counted reference while it is not null, so it is changed through parSetBadObject alone.
GObj* badObject = nullptr;
// Groups found overconstrained by the last parRigidMove that got past its group and conflict
// tests; counted only when its movie argument is 0.
int32_t overCount = 0;

// The default classification. Walls count as lines, so clump vertices are tested against them too;
// a null object is kParObjOther.
ParObjKind kindByClass(GObj* obj) {
  if (!obj) return kParObjOther;
  const uint16_t cls = obj->head.cls;
  if (cls == lineClass() || cls == wallClass()) return kParObjLine;
  if (clumpOf(obj)) return kParObjClump;
  if (cls == instClass()) return kParObjInstance;
  return kParObjOther;
}

void toPlaneByCurrent(const double* world, double* plane) { vwWPXVect(2, world, nullptr, plane); }

// In force until other functions are assigned to parRigidSeams; parRigidSeamsReset puts them back.
constexpr ParRigidSeams kLeastRigidSeams = {
    .kind = kindByClass,
    .toPlane = toPlaneByCurrent,
    .planeXforms = vwPlaneXforms,
};

template <class T>
void grow(T** slot, uint32_t* cap, int32_t needed, uint32_t step) {
  if (static_cast<uint32_t>(needed) > *cap) uAllocT(slot, cap, static_cast<int32_t>(*cap + step));
}

ParRigid* current() { return parRigid(parStore.rigids); }

// Room for one solved position per member.
void allocSolved(ParRigid* g) {
  grow(&g->memberSolved, &g->memberSolvedCap, 2 * (g->memberCount ? g->memberCount : 1), 2 * 10);
}

// Compares node addresses rather than handles, because parRigidRule is given its neighbours as
// pointers.
int32_t memberIndex(const ParRigid* g, const ParNode* n) {
  for (int32_t i = 0; i < g->memberCount; ++i)
    if (parHandleGet(g->members[i]) == n) return i;
  return -1;
}

// Each entry is compared by itself. With scale 1, a turn of 0.002 rad against none changes the
// sine entries by about 0.002, which is over kOverTol.
bool differs(const ParSimilarity& a, const ParSimilarity& b) {
  for (int i = 0; i < 4; ++i)
    if (std::fabs(a.matrix[i] - b.matrix[i]) > kOverTol) return true;
  return std::fabs(a.move[0] - b.move[0]) > kOverTol || std::fabs(a.move[1] - b.move[1]) > kOverTol;
}

// Row-major 4x4: plane to world, the move, world to plane.
void worldMatrix(const double* planeMove, double* out) {
  double toPlane[16], toWorld[16], t[16];
  parRigidSeams.planeXforms(toPlane, toWorld);
  xformMult(4, toPlane, planeMove, t);
  xformMult(4, t, toWorld, out);
}

// The world matrix is computed once for all the group's objects; each object is told of the change
// only after it has been transformed.
void moveObjects(const ParRigid* g, const double* planeMove) {
  double m[16];
  worldMatrix(planeMove, m);
  for (int32_t i = 0; i < g->objectCount; ++i) {
    objXform(g->objects[i], m, nullptr, 0);
    objSend(g->objects[i], objmChanged);
  }
}

// Whether the group agrees with one transform from members 0 and i; on the
// first that does not, i.
int32_t overconstrainedAt(const ParRigid* g, const ParSimilarity& s) {
  const ParPoint* p0 = parPoint(g->members[0]);
  // Members 0 and 1 define s, so the test starts at 2, and 0 is free to mean agreement. Drawn
  // (0,0), (10,0), (0,10) and solved (0,0), (10,0), (0,20) give the identity from 0 and 1 but
  // scale 2 from 0 and 2, so 2 is returned.
  for (int32_t i = 2; i < g->memberCount; ++i) {
    const ParPoint* pi = parPoint(g->members[i]);
    if (!p0 || !pi) continue;
    if (differs(parRigidXform(p0->drawn, pi->drawn, p0->solved, pi->solved), s)) return i;
  }
  return 0;
}

void warnOverconstrained(const ParRigid* g, int32_t i) {
  // The object is set as the bad one just for the highlight to draw, then cleared so that no
  // reference is kept.
  parSetBadObject(g->objects[0]);
  parHighlightBadObject();
  parSetBadObject(nullptr);
  for (int32_t k : {0, 1, i})
    if (const ParPoint* p = parPoint(g->members[k])) parHighlightMark(p->drawn);
  uError(0, "wGroup is overconstrained, smart resolve continued and results may be wrong!!", nullptr);
}

// ---- Building ----

struct Collect {
  std::vector<std::array<double, 3>> world;
};

int collectVertex(const double* p, void* data) {
  auto* c = static_cast<Collect*>(data);
  // Vertices are merged only when exactly equal. Two that differ in the last bit both stay, but if
  // they lead to the same store point parRigidAddMember takes it once.
  for (const auto& w : c->world)
    if (w[0] == p[0] && w[1] == p[1] && w[2] == p[2]) return 0;
  c->world.push_back({p[0], p[1], p[2]});
  return 0;
}

std::vector<std::array<double, 3>> verticesOf(GObj* obj) {
  Collect c;
  parRigidVertices(obj, collectVertex, &c);
  return c.world;
}

void plane2(const double* world, double* out) {
  double p[3];
  parRigidSeams.toPlane(world, p);
  out[0] = p[0], out[1] = p[1];
}

// The normal axis: a point's height becomes its x.
void axis2(const double* world, double* out) {
  double p[3];
  parRigidSeams.toPlane(world, p);
  out[0] = p[2], out[1] = 0;
}

bool isRigid(GObj* obj) {
  const ParObjKind k = parRigidSeams.kind(obj);
  return k == kParObjClump || k == kParObjInstance;
}

// Step 4 for one object: its group and members; 1 when too few.
int32_t groupOf(GObj* obj, bool normal) {
  // The new group must exist before the loop, since the calls below find it as the head of the
  // list.
  parRigidNew(obj);
  for (const auto& w : verticesOf(obj)) {
    double at[2];
    (normal ? axis2 : plane2)(w.data(), at);
    // A vertex without a user point is passed over, so the steps that create or flag points have
    // to run before this.
    if (const ParHandle p = parFindUserPoint(at)) parRigidAddMember(p);
  }
  parRigidAddObject(obj);
  // Along the normal one point fixes the shift; in the plane it takes two to fix a turn, a scale
  // and a move.
  if ((normal ? parRigidNeedOne() : parRigidNeedTwo()) == 0) return 0;
  // The bad object stays set after the return, so the script procedure and later callers can ask
  // which object failed.
  parSetBadObject(obj);
  feProcRun(feproc::kParamBadRigid);
  return 1;
}

// ---- Reference point ----

ParHandle refInRigid(const double* ref) {
  ParHandle found = 0;
  for (ParHandle h = parStore.rigids; ParRigid* g = parRigid(h); h = g->n.nextKind) {
    for (int32_t i = 0; i < g->objectCount; ++i)
      for (const auto& w : verticesOf(g->objects[i])) {
        double at[2];
        (parSolveState.normalAxis ? axis2 : plane2)(w.data(), at);
        // Compared without tolerance: ref must equal the projected vertex bit for bit.
        if (at[0] != ref[0] || at[1] != ref[1]) continue;
        const ParHandle p = parPointAt(at, nullptr);
        ParPoint* pp = parPoint(p);
        --pp->vertexCount;  // no vertex of its own: the group moves the object
        pp->n.flags |= kParUserPoint | kParRigidPoint;
        // Later matches still have their point flagged, but only the first group found takes it as
        // a member, and that first point is the result.
        if (found) continue;
        found = p;
        g = parRigid(h);
        bool member = false;
        for (int32_t k = 0; k < g->memberCount; ++k) member |= g->members[k] == p;
        if (!member) {
          grow(&g->members, &g->memberCap, g->memberCount + 1, 10);
          g->members[g->memberCount++] = p;
        }
        allocSolved(g);
      }
  }
  return found;
}

}  // namespace

ParRigidSeams parRigidSeams = kLeastRigidSeams;
void parRigidSeamsReset() { parRigidSeams = kLeastRigidSeams; }

// ---- The similarity ----

ParSimilarity parRigidXform(const double* p1, const double* p2, const double* q1, const double* q2) {
  const double r = std::hypot(p2[0] - p1[0], p2[1] - p1[1]);
  const double s = std::hypot(q2[0] - q1[0], q2[1] - q1[1]);
  double k = 1, theta = 0;
  if (r > kApart && s > kApart) {
    theta = std::atan2(q2[1] - q1[1], q2[0] - q1[0]) - std::atan2(p2[1] - p1[1], p2[0] - p1[0]);
    k = s / r;
  } else {
    // With either pair too close together, k stays 1 and theta 0, so the result is the plain shift
    // from p1 to q1.
    print("Need better points for transformatiion evaluation\n");
  }
  ParSimilarity out;
  out.matrix[0] = out.matrix[3] = k * std::cos(theta);
  out.matrix[2] = k * std::sin(theta);
  out.matrix[1] = -out.matrix[2];
  out.move[0] = q1[0] - (out.matrix[0] * p1[0] + out.matrix[1] * p1[1]);
  out.move[1] = q1[1] - (out.matrix[2] * p1[0] + out.matrix[3] * p1[1]);
  return out;
}

void parSimilarityApply(const ParSimilarity& s, const double* p, double* out) {
  // Both coordinates are computed before either is written, so out may be the same array as p.
  const double x = s.matrix[0] * p[0] + s.matrix[1] * p[1] + s.move[0];
  const double y = s.matrix[2] * p[0] + s.matrix[3] * p[1] + s.move[1];
  out[0] = x, out[1] = y;
}

// ---- The bad object ----

GObj* parBadObject() { return badObject; }

// The new reference is taken before the old one is dropped. Setting the object already held
// changes nothing, so repeated calls do not pile up references; null clears it.
void parSetBadObject(GObj* obj) {
  if (obj == badObject) return;
  if (obj) objRef(obj);
  objDeRef(&badObject);
  badObject = obj;
}

// ---- Nodes ----

ParHandle parRigidNew(GObj* object) {
  const ParHandle h = parHandleNew(static_cast<int32_t>(sizeof(ParRigid)));
  auto* g = static_cast<ParRigid*>(parHandleGet(h));
  g->n.head.cls = parClasses.ppoint;
  g->n.type = kParRigid;
  g->n.group = -1;
  g->object = object;
  // The identity matrix stands until parRigidRule or the move writes the solved one.
  g->matrix[0] = g->matrix[3] = 1;
  g->n.nextKind = parStore.rigids;
  // The old head gets its back link before parStore.rigids is overwritten, while its handle can
  // still be read there.
  if (ParNode* old = parNode(parStore.rigids)) old->prevKind = h;
  parStore.rigids = h;
  return h;
}

ParHandle parRigidCurrent() { return parStore.rigids; }

// The order of adding matters: the first two members define the transform in parRigidMove, and the
// later ones are only checked against it. Without a current group, for a handle that is no point,
// or for a point already in, nothing happens.
void parRigidAddMember(ParHandle point) {
  ParRigid* g = current();
  if (!g || !parPoint(point)) return;
  for (int32_t i = 0; i < g->memberCount; ++i)
    if (g->members[i] == point) return;
  grow(&g->members, &g->memberCap, g->memberCount + 1, 10);
  g->members[g->memberCount++] = point;
}

// The pointer is stored without taking a reference, and repeats are not filtered out.
void parRigidAddObject(GObj* object) {
  ParRigid* g = current();
  if (!g) return;
  grow(&g->objects, &g->objectCap, g->objectCount + 1, 2);
  g->objects[g->objectCount++] = object;
}

namespace {
// Returns 0 when the group has enough members and 1 when it has too few or there is none, so
// callers test for nonzero as failure.
int32_t need(int32_t least) {
  ParRigid* g = current();
  if (!g || g->memberCount < least) return 1;
  allocSolved(g);
  return 0;
}
}  // namespace

int32_t parRigidNeedTwo() { return need(2); }
int32_t parRigidNeedOne() { return need(1); }

int32_t parRigidNeedOneAt(double height) {
  ParRigid* g = current();
  // Only a group still empty is filled this way. In the normal problem a point's x is its height,
  // so every listed point at that height joins.
  if (g && g->memberCount == 0)
    for (ParHandle h = parStore.points; ParPoint* p = parPoint(h); h = p->n.nextKind)
      if (std::fabs(p->drawn[0] - height) < kApart) parRigidAddMember(h);
  return need(1);
}

void parRigidLinkCons() {
  for (ParHandle h = parStore.rigids; ParRigid* g = parRigid(h); h = g->n.nextKind)
    for (int32_t i = 0; i < g->memberCount; ++i) {
      const ParPoint* p = parPoint(g->members[i]);
      // Members that are not user points stay in the group but get no constraint to it.
      if (p && (p->n.flags & kParUserPoint)) parAddCons(g->members[i], h, kParPointInRigid, nullptr, 0, nullptr);
      // Fetched again by handle, so that no pointer to the group is held across parAddCons.
      g = parRigid(h);
    }
}

// Needs two neighbours that are members and already solved. Their drawn and solved positions give
// the similarity, which then places every member from its drawn position. The results go to
// memberSolved, x at 2i and y at 2i + 1; the points' own solved fields are not written here.
ParResult parRigidRule(ParNode* node, ParNode* const* others, const ParValueRef* const*) {
  auto* g = reinterpret_cast<ParRigid*>(node);
  if (g->memberCount == 0) {
    print("No points in the rigid link\n");
    return ParResult::NoRule;
  }
  const auto* a = reinterpret_cast<const ParPoint*>(others[0]);
  const auto* b = reinterpret_cast<const ParPoint*>(others[1]);
  if (!a || !b || memberIndex(g, others[0]) < 0 || memberIndex(g, others[1]) < 0) return ParResult::NoRule;
  const ParSimilarity s = parRigidXform(a->drawn, b->drawn, a->solved, b->solved);
  for (int i = 0; i < 4; ++i) g->matrix[i] = s.matrix[i];
  g->move[0] = s.move[0], g->move[1] = s.move[1];
  allocSolved(g);
  for (int32_t i = 0; i < g->memberCount; ++i)
    if (const ParPoint* p = parPoint(g->members[i])) parSimilarityApply(s, p->drawn, &g->memberSolved[2 * i]);
  return ParResult::Ok;
}

// ---- Objects ----

namespace {

struct VertexWalk {
  int (*fn)(const double*, void*);
  void* data;
};

// A clump or instance inside a clump goes back through parRigidVertices, so nested ones are
// flattened into one stream of vertices; other members give their points directly.
int memberVertices(void* item, void* data) {
  auto* w = static_cast<VertexWalk*>(data);
  auto* m = static_cast<GObj*>(item);
  if (isRigid(m)) {
    parRigidVertices(m, w->fn, w->data);
    return 0;
  }
  return objEnumPts(m, reinterpret_cast<ObjEnumFn>(w->fn), w->data, 0) < 0 ? 1 : 0;
}

}  // namespace

void parRigidVertices(GObj* obj, int (*fn)(const double* world, void* data), void* data) {
  // An instance's members are the symbol's, in its own frame; its 323 gives
  // them placed.
  if (parRigidSeams.kind(obj) == kParObjInstance) {
    objEnumPts(obj, reinterpret_cast<ObjEnumFn>(fn), data, 0);
    return;
  }
  VertexWalk w{fn, data};
  objEnumMembers(obj, memberVertices, &w, 0);
}

void parClumpPointOnLine(const double* p, const double* q, const double* x) {
  const double dx = q[0] - p[0], dy = q[1] - p[1];
  if (dx == 0 && dy == 0) return;
  // The cross product is the distance from the line times the segment's length: on a segment 10
  // long the bound allows 1e-16, in effect exact collinearity.
  const double cross = dx * (x[1] - p[1]) - dy * (x[0] - p[0]);
  if (!(std::fabs(cross) < 1e-15)) return;
  // Dividing by the larger component avoids a zero divisor on horizontal and vertical lines. On
  // (0,0) to (10,0), x at (5,0) gives t = 0.5 and is taken, while an end gives 0 or 1 and is not.
  const double t = std::fabs(dy) > std::fabs(dx) ? (x[1] - p[1]) / dy : (x[0] - p[0]) / dx;
  if (!(t > 0.00001 && t < 0.99999)) return;
  const ParHandle h = parPointAt(x, nullptr);
  ParPoint* pt = parPoint(h);
  --pt->vertexCount;
  // A point that is already a user point gets no constraint from here, so meeting the same vertex
  // again does not add a second one.
  if (pt->n.flags & kParUserPoint) return;
  pt->n.flags |= kParUserPoint | kParRigidPoint;
  if (const ParHandle line = parFindLine(p, q)) parAddCons(h, line, kParPointOnLine, nullptr, 0, nullptr);
}

void parSharedPoint(const double* x) {
  // Any point already there is left as it is, flags included.
  if (parFindPoint(x)) return;
  const ParHandle h = parPointAt(x, nullptr);
  ParPoint* pt = parPoint(h);
  --pt->vertexCount;
  pt->n.flags |= kParUserPoint | kParRigidPoint;
}

// Returns 0 on success and 1 for an interrupt, a failed check or a group with too few members. The
// groups come last because they take only user points, which the earlier steps may still be
// adding.
int32_t parRigidBuild(GObj* const* objects, int32_t count, int32_t movie) {
  if (parInterrupted()) return 1;
  // 1: clump vertices strictly inside lines.
  for (int32_t i = 0; i < count; ++i) {
    if (!isRigid(objects[i])) continue;
    const auto vertices = verticesOf(objects[i]);
    for (int32_t j = 0; j < count; ++j) {
      if (parRigidSeams.kind(objects[j]) != kParObjLine) continue;
      double a[3], b[3], p[2], q[2];
      // Parameters 0 and 1 give the line's two ends; a line that cannot be evaluated is skipped.
      if (objEval(objects[j], 0, 0, 0, a) != 0 || objEval(objects[j], 1, 0, 0, b) != 0) continue;
      plane2(a, p), plane2(b, q);
      for (const auto& w : vertices) {
        double x[2];
        plane2(w.data(), x);
        parClumpPointOnLine(p, q, x);
      }
    }
    if (parInterrupted()) return 1;
  }
  // 2: the geometric check.
  if (parCheckGeometryAtRef() != 0) return 1;
  // 3: vertices two clumps share.
  if (movie != 123)
    for (int32_t i = 0; i < count; ++i) {
      if (!isRigid(objects[i])) continue;
      const auto mine = verticesOf(objects[i]);
      for (int32_t j = 0; j < count; ++j) {
        if (j == i || !isRigid(objects[j])) continue;
        // Compared in all three world coordinates, so vertices one above the other, which plane2
        // sends to the same place, do not count as shared. Each pair of objects comes up in both
        // orders; the second time parSharedPoint finds the point and does nothing.
        for (const auto& other : verticesOf(objects[j]))
          for (const auto& w : mine)
            if (std::fabs(w[0] - other[0]) < 1e-12 && std::fabs(w[1] - other[1]) < 1e-12 &&
                std::fabs(w[2] - other[2]) < 1e-12) {
              double x[2];
              plane2(w.data(), x);
              parSharedPoint(x);
            }
      }
      if (parInterrupted()) return 1;
    }
  // 4: the groups.
  for (int32_t i = 0; i < count; ++i)
    if (isRigid(objects[i]) && groupOf(objects[i], false)) return 1;
  // 5.
  parRigidLinkCons();
  return parInterrupted();
}

// Here the groups are made first and checked afterwards, and one member is enough for each.
int32_t parRigidBuildNormal(GObj* const* objects, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (isRigid(objects[i]) && groupOf(objects[i], true)) return 1;
  return parCheckGeometryAtRef();
}

// ---- Moving ----

int32_t parRigidMove(int32_t movie) {
  const ParSolveState& S = parSolveState;
  if (S.groupCount > 1) return -4;
  if (S.conflictCount) return -3;
  overCount = 0;
  for (ParHandle h = parStore.rigids; ParRigid* g = parRigid(h); h = g->n.nextKind) {
    if (parInterrupted()) return 1;
    if (g->objectCount == 0 || g->memberCount < 2) continue;
    const ParPoint *p0 = parPoint(g->members[0]), *p1 = parPoint(g->members[1]);
    if (!p0 || !p1) continue;
    const ParSimilarity s = parRigidXform(p0->drawn, p1->drawn, p0->solved, p1->solved);
    for (int i = 0; i < 4; ++i) g->matrix[i] = s.matrix[i];
    g->move[0] = s.move[0], g->move[1] = s.move[1];
    // The count rises only for a group that disagrees, and only the first two are highlighted.
    // With five such groups there are two warnings and then one summary saying 5. The group is
    // moved all the same, by the transform of members 0 and 1.
    if (movie == 0 && g->memberCount >= 3)
      if (const int32_t at = overconstrainedAt(g, s); at && ++overCount <= 2) warnOverconstrained(g, at);
    // The plane similarity as a 4x4 matrix; its third row leaves the height unchanged.
    const double m[16] = {s.matrix[0], s.matrix[1], 0, s.move[0], s.matrix[2], s.matrix[3], 0, s.move[1],
                          0,           0,           1, 0,         0,           0,           0, 1};
    moveObjects(parRigid(h), m);
  }
  if (overCount > 2 && movie == 0) {
    char n[16];
    std::snprintf(n, sizeof n, "%d", overCount);
    uError(0, "w^0 overlyconstraint groups are detected", n);
  }
  return 0;
}

// The refusals have codes of their own here: -1 for more than one solver group, -2 for conflicts.
int32_t parRigidMoveNormal() {
  const ParSolveState& S = parSolveState;
  if (S.groupCount > 1) return -1;
  if (S.conflictCount) return -2;
  for (ParHandle h = parStore.rigids; ParRigid* g = parRigid(h); h = g->n.nextKind) {
    if (parInterrupted()) return 1;
    const ParPoint* p0 = g->memberCount ? parPoint(g->members[0]) : nullptr;
    if (g->objectCount == 0 || !p0) continue;
    // axis2 put the height into x, so the first member alone gives the shift: drawn at 3 and
    // solved at 5, the objects rise by 2 along the normal.
    const double dz = p0->solved[0] - p0->drawn[0];
    const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, dz, 0, 0, 0, 1};
    moveObjects(g, m);
  }
  return 0;
}

ParHandle parRefInRigid(const double* ref) { return refInRigid(ref); }

int32_t parRigidOverCount() { return overCount; }

// Lets the builder look for the reference point among the rigid objects' vertices.
void parRigidInit() { parBuildSeams.refInRigid = parRefInRigid; }

// Gives back the reference held on the bad object.
void parRigidClose() {
  parSetBadObject(nullptr);
  overCount = 0;
}
