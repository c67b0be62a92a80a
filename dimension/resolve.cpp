#include "dimension/resolve.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/message.h"
#include "base/strutil.h"
#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "classes/clstool.h"
#include "classes/line.h"
#include "classes/symb.h"
#include "dimension/dimen.h"
#include "dimension/parbuild.h"
#include "dimension/pardebug.h"
#include "dimension/parrigid.h"
#include "dimension/parsolve.h"
#include "dimension/parstore.h"
#include "fe/obj.h"
#include "fe/script.h"
#include "model/attrlist.h"
#include "model/expr.h"
#include "model/group.h"
#include "model/units.h"
#include "model/vertex.h"
#include "tools/sel.h"
#include "view/docdata.h"
#include "view/undo.h"

// A resolve runs two passes over one list of the selection's objects. Every
// vertex the problem's points name is held by the driver (one reference
// each, its mark bit set) from its collection to the end of the resolve, so
// that the solver's vertex pointers stay valid while the objects re-link to
// the forward vertices and drop the old ones.

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kSameEnd = 1e-12;
constexpr double kArcParallel = 1e-9;
constexpr int32_t kNoTableEntry = -6;

struct Table {
  int32_t count;
  const SymbParam* entries;  // null: none installed
};

struct Driver {
  Table table{};
  double tolerance = 0;
  int32_t normalCount = 0;
  int32_t movie = 0;
  bool running = false;
};
Driver D;

// The names of "$PARAMS" being evaluated, outermost first.
std::vector<std::string> evaluating;

// ---- Geometry of the work plane ----

void toPlane(const double* world, double* plane) { parRigidSeams.toPlane(world, plane); }

// A work-plane point as the pass sees it: (x, y) in the plane, or the
// height as x on the normal axis.
void passPoint(const double* plane, bool normal, double* out) {
  if (normal) out[0] = plane[2], out[1] = 0;
  else out[0] = plane[0], out[1] = plane[1];
}

bool isRigidKind(ParObjKind k) { return k == kParObjClump || k == kParObjInstance; }
bool isRigid(GObj* obj) { return isRigidKind(parRigidSeams.kind(obj)); }

// Message 324 where no vertex has a forward vertex other than itself: the
// re-link moves nothing. A dimension marks itself changed at every re-link
// all the same, and would rebuild its text when the solver next reads its
// value; its mark is kept as it was.
bool relinkUnmoved(GObj* obj, intptr_t mode) {
  const uint16_t changed = obj->flags & kGobjChanged;
  const bool answers = objRelinkVerts(obj, mode) != OBJ_NOT_APPLICABLE;
  obj->flags = static_cast<uint16_t>((obj->flags & ~kGobjChanged) | changed);
  return answers;
}
bool resolvable(GObj* obj) { return relinkUnmoved(obj, 0); }

// ---- Dimensions ----

struct Dim {
  int32_t kind = 0;
  double plane[5][3] = {};  // P1 to P5 in work-plane coordinates
};

bool dimOf(GObj* obj, Dim* d) {
  if (!dimIsDimension(obj)) return false;
  double world[5][3] = {};
  dimValueInfo(obj, &d->kind, nullptr, nullptr, world);
  for (int i = 0; i < 5; ++i) toPlane(world[i], d->plane[i]);
  return true;
}

bool sameHeight(const double* a, const double* b) { return std::fabs(a[2] - b[2]) < D.tolerance; }
bool samePlace(const double* a, const double* b) {
  return std::fabs(a[0] - b[0]) < D.tolerance && std::fabs(a[1] - b[1]) < D.tolerance;
}

bool inPlaneDim(const Dim& d) {
  return d.kind == kParDimRadius ? sameHeight(d.plane[1], d.plane[2]) : sameHeight(d.plane[3], d.plane[4]);
}
// Measured along the normal: P4 above P5 (or below), one over the other.
bool normalDim(const Dim& d) {
  return d.kind != kParDimRadius && !sameHeight(d.plane[3], d.plane[4]) && samePlace(d.plane[3], d.plane[4]);
}
bool flatDim(const Dim& d) {
  for (int i = 1; i < 4; ++i)
    if (!sameHeight(d.plane[0], d.plane[i])) return false;
  return true;
}

// P1 to P5 as the pass hands them to the builder.
struct PassPoints {
  double at[5][2];
  const double* p[5] = {at[0], at[1], at[2], at[3], at[4]};
};
PassPoints passPoints(const Dim& d, bool normal) {
  PassPoints out;
  for (int i = 0; i < 5; ++i) passPoint(d.plane[i], normal, out.at[i]);
  // A height dimension's extension lines become vertical lines x = height.
  if (normal && d.kind == kParDimLinear) out.at[3][1] = out.at[4][1] = 1;
  return out;
}

// ---- The steps ----

struct Pass {
  const std::vector<GObj*>& objects;
  bool normal;
  std::vector<Vertex*>& held;
  // By object: it answers message 324 (the first sweep asks once; a dimension
  // re-places its text at each asking). Rigid objects are never asked.
  std::vector<bool> resolvable = {};
  // By object: its dimension reading, made at first need (nothing moves
  // before the solve); kind 0 for what is no dimension.
  std::vector<Dim> dims = {};
  std::vector<bool> read = {};
  // By object: its kind for the rigid groups, asked once (a clump is known
  // by its class name).
  std::vector<ParObjKind> kinds = {};
};

ParObjKind passKind(Pass& pass, size_t i) {
  if (pass.kinds.empty())
    for (GObj* o : pass.objects) pass.kinds.push_back(parRigidSeams.kind(o));
  return pass.kinds[i];
}

// The object's dimension reading; null for what is no dimension.
const Dim* passDim(Pass& pass, size_t i) {
  if (pass.dims.empty()) {
    pass.dims.resize(pass.objects.size());
    pass.read.assign(pass.objects.size(), false);
  }
  if (!pass.read[i]) {
    pass.read[i] = true;
    if (!dimOf(pass.objects[i], &pass.dims[i])) pass.dims[i].kind = 0;
  }
  return pass.dims[i].kind ? &pass.dims[i] : nullptr;
}

void warnType(GObj* obj, const char* text) {
  const char* name = "";
  objTypeName(obj, &name);
  uError(0, text, name ? name : "");
}

void highlight(GObj* obj) {
  parSetBadObject(obj);
  parHighlightBadObject();
  parSetBadObject(nullptr);
}

int clearMark(void* item, void*) {
  Vertex* v = vertexIntern(static_cast<double*>(item));
  if (!v) return 0;
  vertexMark(v, 0);
  vertexRelease(&v);
  return 0;
}

int collectPoint(void* item, void* data) {
  auto* pass = static_cast<Pass*>(data);
  auto* world = static_cast<double*>(item);
  Vertex* v = vertexIntern(world);
  if (!v) return 0;
  if (v->mark & 1) {
    vertexRelease(&v);
    return 0;
  }
  vertexMark(v, 1);
  pass->held.push_back(v);
  double plane[3], at[2];
  toPlane(v->p, plane);
  passPoint(plane, pass->normal, at);
  parAddPoint(at, v);
  return 0;
}

// Mask 0x002: validation and the points.
int32_t validate(Pass& pass) {
  bool warned = false;
  vertexClearForward();
  pass.resolvable.assign(pass.objects.size(), false);
  for (size_t i = 0; i < pass.objects.size(); ++i) {
    GObj* o = pass.objects[i];
    if (isRigidKind(passKind(pass, i))) continue;
    if (!(pass.resolvable[i] = resolvable(o))) {
      if (pass.normal) {
        if (!warned) warnType(o, "WCannot resolve objects of type ^0");
        warned = true;
        continue;
      }
      highlight(o);
      warnType(o, "WCannot resolve objects of type ^0.  Please de-select any items of this type");
      return 1;
    }
    resolvePtOp(o, clearMark, nullptr);
  }
  for (size_t i = 0; i < pass.objects.size(); ++i) {
    GObj* o = pass.objects[i];
    if (const Dim* dim = passDim(pass, i)) {
      const Dim& d = *dim;
      const bool refused = d.kind == kParDimRadius ? !sameHeight(d.plane[1], d.plane[2])
                                                    : !inPlaneDim(d) && !samePlace(d.plane[3], d.plane[4]);
      if (refused) {
        if (pass.normal) continue;
        highlight(o);
        uError(0, "WCannot resolve dimension oblique to Work Plane", nullptr);
        return 1;
      }
      if (pass.normal != normalDim(d)) {
        if (!pass.normal) ++D.normalCount;
        continue;
      }
    }
    if (!pass.resolvable[i]) continue;
    resolvePtOp(o, collectPoint, &pass);
  }
  vertexClearForward();
  return parStore.interrupted ? 1 : 0;
}

// Every point a user point; 1 on an interrupt.
int32_t markUserPoints() {
  for (ParHandle h = parStore.points; ParPoint* p = parPoint(h); h = p->n.nextKind) {
    p->n.flags |= kParUserPoint;
    if (parInterrupted()) return 1;
  }
  return 0;
}

void addLines(Pass& pass) {
  for (size_t i = 0; i < pass.objects.size(); ++i) {
    GObj* o = pass.objects[i];
    if (pass.normal ? !lineOf(o) : passKind(pass, i) != kParObjLine) continue;
    double a[3], b[3];
    if (objEval(o, 0, 0, 0, a) != 0 || objEval(o, 1, 0, 0, b) != 0) continue;
    if (!pass.normal && std::fabs(a[0] - b[0]) < kSameEnd && std::fabs(a[1] - b[1]) < kSameEnd &&
        std::fabs(a[2] - b[2]) < kSameEnd)
      continue;
    double pa[3], pb[3], p[2], q[2];
    toPlane(a, pa), toPlane(b, pb);
    passPoint(pa, pass.normal, p), passPoint(pb, pass.normal, q);
    parAddLine(p, q);
  }
}

// An arc in the work plane or one parallel to it: its normal, seen in the
// plane's frame, along the plane's normal.
void addArc(ArcObj* a, bool normal) {
  if (a->flags & kArcDegenerate) return;
  double c[3], s[3], e[3], n[3], cp[3], sp[3], ep[3], tip[3], np[3];
  arcCentre(a, c), arcStart(a, s), arcEnd(a, e);
  arcPlaneNormal(a, n);
  for (int i = 0; i < 3; ++i) tip[i] = c[i] + n[i];
  toPlane(c, cp), toPlane(s, sp), toPlane(e, ep), toPlane(tip, np);
  const double dz = np[2] - cp[2];
  if (!(1 - std::fabs(dz) < kArcParallel)) return;
  const double* from = dz > 0 ? sp : ep;
  const double a0 = std::atan2(from[1] - cp[1], from[0] - cp[0]);
  double at[2];
  passPoint(cp, normal, at);
  parAddArc(at, a->radius, a0, a0 + a->sweep * kTwoPi);
}

void addArcs(const Pass& pass) {
  for (GObj* o : pass.objects)
    if (ArcObj* a = arcOf(o)) addArc(a, pass.normal);
}

// Masks 0x010 and 0x020.
int32_t addDims(Pass& pass, bool second) {
  for (size_t i = 0; i < pass.objects.size(); ++i) {
    GObj* o = pass.objects[i];
    const Dim* dim = passDim(pass, i);
    if (!dim) continue;
    const Dim& d = *dim;
    if (pass.normal ? normalDim(d) : inPlaneDim(d)) {
      const PassPoints P = passPoints(d, pass.normal);
      if (second) paramDimen2(d.kind, o, P.p);
      else paramDimen1(d.kind, o, P.p);
    } else if (second && pass.normal && inPlaneDim(d) && flatDim(d)) {
      // An in-plane dimension rides its height as one piece.
      parRigidNew(o);
      parRigidAddObject(o);
      if (parRigidNeedOneAt(d.plane[0][2]) != 0) {
        parSetBadObject(o);
        feProcRun(feproc::kParamBadRigid);
        return 1;
      }
    }
    if (parStore.interrupted) return 1;
  }
  return 0;
}

void applyInPlane(Vertex* v, const double* at, void*) {
  if (v) vertexMoveInPlane(v, at);
}
void applyNormal(Vertex* v, const double* at, void*) {
  if (v) vertexSetPlaneZ(v, at);
}

bool anyMoved(const std::vector<Vertex*>& held) {
  for (const Vertex* v : held)
    if (v->forward && v->forward != v) return true;
  return false;
}

// Mask 0x100 before the rigid move: the objects take their moved vertices.
// When the solution moved no vertex (a drawing resolved again), nothing
// changed and no object rebuilds.
void relink(Group* group, Pass& pass) {
  undoRememberGroup(group, 1);
  const bool moved = anyMoved(pass.held);
  for (size_t i = 0; i < pass.objects.size(); ++i) {
    GObj* o = pass.objects[i];
    if (isRigidKind(passKind(pass, i))) continue;
    if (pass.normal)
      if (const Dim* d = passDim(pass, i); d && inPlaneDim(*d) && flatDim(*d)) continue;
    if (!moved) {
      relinkUnmoved(o, 2);
      continue;
    }
    objRelinkVerts(o, 2);
    objChanged(o, 0);
  }
}

double selectionTolerance(const std::vector<GObj*>& objects) {
  CompactBox box;
  cboxEmpty(box);
  for (GObj* o : objects) cboxUnion(o->box, box);
  double b[6];
  cboxToDoubles(6, box, b);
  const double diagonal = std::sqrt((b[3] - b[0]) * (b[3] - b[0]) + (b[4] - b[1]) * (b[4] - b[1]) +
                                    (b[5] - b[2]) * (b[5] - b[2]));
  const double t = 0.001 * diagonal;
  return t < 1e-12 ? 1e-15 : t;
}

int32_t runPass(Group* group, int32_t mask, Pass& pass) {
  if (mask & kResolveInit) paraminit();
  parSetBadObject(nullptr);
  D.tolerance = selectionTolerance(pass.objects);
  parSolveState.normalAxis = pass.normal;
  if (!pass.normal) D.normalCount = 0;
  const int32_t n = static_cast<int32_t>(pass.objects.size());
  if (mask & kResolveValidate)
    if (int32_t rc = validate(pass)) return rc;
  if (markUserPoints() && !pass.normal) return 1;
  if (mask & kResolveLines) addLines(pass);
  if (mask & kResolveArcs) addArcs(pass);
  if (parStore.interrupted) return 1;
  if (mask & kResolveDimen1)
    if (int32_t rc = addDims(pass, false)) return rc;
  if (mask & kResolveDimen2)
    if (int32_t rc = addDims(pass, true)) return rc;
  if (mask & kResolveRigid) {
    const int32_t rc = pass.normal ? parRigidBuildNormal(pass.objects.data(), n)
                                   : parRigidBuild(pass.objects.data(), n, D.movie);
    if (rc) return rc;
  }
  if (mask & kResolveSolve) {
    const int32_t rc = parPresolve(pass.normal ? applyNormal : applyInPlane, nullptr);
    if (rc && !pass.normal) return rc;
  }
  if (mask & kResolveMove) {
    relink(group, pass);
    if (int32_t rc = pass.normal ? parRigidMoveNormal() : parRigidMove(D.movie)) return rc;
  }
  if (mask & kResolveClear) vertexClearForward();
  return 0;
}

// What every end of a resolve puts back.
struct RunScope {
  Table saved;
  std::vector<Vertex*> held;
  RunScope(int32_t count, const SymbParam* table) : saved(D.table) {
    D.running = true;
    classToolSeams.busy(true);
    D.table = {count, table};
    ptOpModeSet(kPtOpResolve);
  }
  ~RunScope() {
    for (Vertex*& v : held) {
      vertexMark(v, 0);
      vertexRelease(&v);
    }
    parSolveState.normalAxis = false;
    D.table = saved;
    ptOpModeSet(kPtOpNone);
    classToolSeams.busy(false);
    D.running = false;
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
};

// ---- Names ----

bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::vector<std::string>* names = nullptr;

int collectName(const char** cursor, int32_t* remaining, double* value, int32_t* dimension) {
  const char* p = *cursor;
  const char* end = p + *remaining;
  while (p < end && identChar(*p)) ++p;
  if (names && p > *cursor) names->emplace_back(*cursor, static_cast<size_t>(p - *cursor));
  *remaining -= static_cast<int32_t>(p - *cursor);
  *cursor = p;
  *value = 1.0;
  *dimension = 1;
  return 0;
}

int dimNames(void* item, void* data) {
  auto* obj = static_cast<GObj*>(item);
  auto* out = static_cast<std::vector<std::string>*>(data);
  if (parRigidSeams.kind(obj) == kParObjInstance) {
    objEnumMembers(obj, dimNames, data, 1);
    return 0;
  }
  if (!dimIsDimension(obj)) return 0;
  // A fresh copy builds its text object at its first change.
  if (obj->flags & kGobjChanged) objChanged(obj, 0);
  int32_t kind = 0, length = 0;
  const char* text = nullptr;
  double pts[5][3];
  dimValueInfo(obj, &kind, &text, &length, pts);
  if (!text || length <= 0 || std::memchr(text, '#', static_cast<size_t>(length))) return 0;
  const std::string copy(text, static_cast<size_t>(length));
  std::vector<std::string>* outer = names;
  names = out;
  double v;
  int32_t dim;
  exprEval(copy.data(), length, kind == kParDimAngle ? unitScanAngle : unitScanLength, collectName, &v, &dim);
  names = outer;
  return 0;
}

}  // namespace

bool resolveRunning() { return D.running; }
double resolveTolerance() { return D.tolerance; }

int resolvePtOp(GObj* obj, ObjEnumFn fn, void* user) {
  if (isRigid(obj)) return 0;
  const int16_t was = ptOpModeGet();
  ptOpModeSet(kPtOpResolve);
  const int rc = objEnumPts(obj, fn, user, 0);
  ptOpModeSet(was);
  return rc < 0 ? -1 : rc;
}

int32_t resolveRun(Group* group, int32_t mask, int32_t count, const SymbParam* table) {
  if (D.running) return FE_INTERRUPT;
  RunScope scope(count, table);
  std::vector<GObj*> objects;
  grpForEach(group, [&objects](GObj* o) {
    objects.push_back(o);
    return 0;
  });
  Pass inPlane{objects, false, scope.held};
  if (int32_t rc = runPass(group, mask, inPlane)) return rc;
  if (D.normalCount) {
    Pass normal{objects, true, scope.held};
    runPass(group, mask, normal);
  }
  return 0;
}

int resolveVarLookup(const char* name, int32_t length, double* value, int32_t* dimension) {
  *dimension = 1;
  if (D.table.entries) {
    for (int32_t i = 0; i < D.table.count; ++i) {
      const char* n = D.table.entries[i].name;
      const size_t size = static_cast<size_t>(length);
      if (n && std::strlen(n) == size && std::memcmp(n, name, size) == 0) {
        *value = D.table.entries[i].value;
        return 0;
      }
    }
    return kNoTableEntry;
  }
  DocData* dd = docDataCur();
  const char* text = nullptr;
  int32_t textLength = 0, found = 0;
  if (!dd || attrListGet(dd->params, name, length, &text, &textLength, &found) != 0 || !found)
    return kExprNoVariable;
  std::string key(name, static_cast<size_t>(length));
  // Variables that name each other would evaluate each other for ever.
  if (std::find(evaluating.begin(), evaluating.end(), key) != evaluating.end()) return kExprNoVariable;
  // The list may change under a procedure the text calls.
  const std::string body(text, static_cast<size_t>(textLength));
  evaluating.push_back(std::move(key));
  int32_t dim = 0;
  const int rc = exprEval(body.data(), textLength, unitScanLength, exprScanName, value, &dim);
  evaluating.pop_back();
  *dimension = 1;
  return rc;
}

std::vector<std::string> resolveVarNames(Group* group) {
  std::vector<std::string> out;
  grpForEach(group, [&out](GObj* o) { return dimNames(o, &out); });
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    const int c = alphacmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
  });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void resolveSetMovie(int32_t v) {
  if (v == 0 || v > D.movie) D.movie = v;
}
int32_t resolveMovie() { return D.movie; }

int aParCleanup() { return D.running ? FE_INTERRUPT : parCleanup(); }
