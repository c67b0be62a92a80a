// The constraint solver against libslvs, a solver by Newton iteration, on the
// same sketches: the families of the solver's sketch generator (distances,
// horizontal and vertical, angles, radii and tangency) at 1, 10, 100 and 1000
// cells, three seeds each, and the merge row (islands joined late) at 10, 100
// and 1000 islands, reported only. Goal: libslvs/ours at least 10 for every
// family at every size.
//
// Each sketch is one drawing description. Ours: paraminit, the builder calls
// in the driver's order, the geometric check at the reference point, the
// presolve. libslvs: one Slvs_System filled from the same description (a 2D
// point per sketch point at its drawn position, in one workplane; a segment
// per line, an arc per arc; each dimension as its libslvs constraint with the
// same value) and from the constraints our geometric check derived
// (horizontal, vertical, points on lines and circles, tangency at a shared
// end, the fixed legs of angles); the start point held where it is drawn.
// Before timing both solve each sketch once and must agree within 1e-6 of the
// sketch's size on every point, ours also with the copy the dimensions were
// measured on; one that differs, or that libslvs does not solve, is printed
// with its seed and left out (counter left_out).
//
// Counters, in this thread's processor time: "slvs/ours" the ratio of the
// two, each iteration solving every kept sketch of the row with both;
// ours_ms and slvs_ms per sketch; build, check and solve, our time's shares
// of the builder calls, the geometric check and the presolve, measured
// apart, the presolve's split into walk and merges by the walk steps each
// took; merged, the groups merged per sketch. A row where libslvs needs more than ten seconds
// for one sketch (solved in a child process that is then stopped), or
// refuses it for its number of unknowns, is neither compared nor timed for
// it, and labelled so.
// KX_PARSLVS_OURS_ONLY=1 in the environment times ours alone (for profiling).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>  // slvs.h's helpers use memset
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <slvs.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/alloc.h"
#include "dimension/parbuild.h"
#include "dimension/parsolve.h"
#include "dimension/parstore.h"
#include "fe/exec.h"
#include "model/gobj.h"
#include "tests/dimension/par_sketchgen.h"

namespace {

using namespace par_testing;
using Clock = std::chrono::steady_clock;

constexpr Slvs_hGroup kPlaneGroup = 1, kSketchGroup = 2;
constexpr double kSlvsLimit = 10;  // seconds of processor time for one sketch
constexpr double kSlvsWallLimit = 300;  // and of waiting for it

uint16_t dimClass = 0;

void setUpOnce() {
  static const bool done = [] {
    feInitFresh();
    objInit();
    parClassesInit();
    dimClass = objClassDefD("tdimen", 0, tdimenMethod);
    parSeams.dimValue = dimValueFromText;
    return true;
  }();
  (void)done;
}

GObj* makeDimension(int32_t kind, double value) {
  TDimen* d = nullptr;
  uAllocT(&d, nullptr, 1);
  d->g.head.cls = dimClass;
  d->kind = kind;
  std::snprintf(d->text, sizeof d->text, "%.17g", value);
  objRef(d);
  return &d->g;
}

void ignoreVertex(Vertex*, const double*, void*) {}

// Our solve of the sketch up to the geometric check (the store then holds
// the problem); 0 when a start node was chosen.
// The dimension calls' results go to one list kept for the run, so that the
// harness's allocation is not timed as ours.
std::vector<int32_t> dimResults;

void feedOurs(const Sketch& s, const std::vector<GObj*>& dims) {
  paraminit();
  dimResults.clear();
  feedSketch(s, dims, &dimResults);
}

int32_t buildOurs(const Sketch& s, const std::vector<GObj*>& dims) {
  feedOurs(s, dims);
  return parCheckGeometryAtRef();
}

// The sketch point whose vertex the store's point at p holds; -1 for none.
long pointAt(const double* p) {
  ParPoint* q = parPoint(parFindPoint(p));
  return q && q->vertexCount > 0 ? static_cast<long>(sketchPointOf(parPointVertices(q)[0])) : -1;
}
long pointOfNode(ParHandle h) {
  const ParPoint* q = parPoint(h);
  return q ? pointAt(q->drawn) : -1;
}

// One Slvs_System's arrays, filled from a sketch and our store.
struct SlvsSketch {
  std::vector<Slvs_Param> params;
  std::vector<Slvs_Entity> entities;
  std::vector<Slvs_Constraint> cons;
  std::vector<Slvs_hEntity> point;  // by sketch point
  std::vector<Slvs_hParam> u;       // by sketch point, v follows
  std::vector<std::array<Slvs_hEntity, 2>> ends;  // by segment (entity - firstSegment)
  Slvs_hParam dragged[2] = {};
  std::string missing;  // why the sketch cannot be translated, "" when it can
};

class Translator {
 public:
  Translator(const Sketch& s, SlvsSketch* out) : s_(s), o_(*out) {}

  void run() {
    plane();
    for (size_t i = 0; i < s_.points.size(); ++i) point(i);
    for (const auto& l : s_.lines) segment(l);
    for (const auto& a : s_.arcs) arc(a);
    for (const auto& d : s_.dims) dimension(d);
    for (ParHandle ch = parStore.cons; ParCons* c = parCons(ch); ch = c->next) derived(c);
    const long start = pointOfNode(parSolveState.start);
    if (start < 0) return fail("no start point");
    cons(SLVS_C_WHERE_DRAGGED, 0, o_.point[start]);
    o_.dragged[0] = o_.u[start];
    o_.dragged[1] = o_.u[start] + 1;
  }

 private:
  struct Arc {
    Slvs_hEntity e, centre, start, end;
  };

  Slvs_hParam param(Slvs_hGroup g, double v) {
    o_.params.push_back(Slvs_MakeParam(static_cast<Slvs_hParam>(o_.params.size() + 1), g, v));
    return o_.params.back().h;
  }
  Slvs_hEntity entity(Slvs_Entity e) {
    e.h = static_cast<Slvs_hEntity>(o_.entities.size() + 1);
    o_.entities.push_back(e);
    return e.h;
  }
  Slvs_Constraint& cons(int type, double value, Slvs_hEntity ptA, Slvs_hEntity ptB = 0, Slvs_hEntity a = 0,
                        Slvs_hEntity b = 0) {
    o_.cons.push_back(Slvs_MakeConstraint(static_cast<Slvs_hConstraint>(o_.cons.size() + 1), kSketchGroup, type,
                                          plane_, value, ptA, ptB, a, b));
    return o_.cons.back();
  }
  void fail(const char* why) {
    if (o_.missing.empty()) o_.missing = why;
  }

  void plane() {
    const Slvs_hParam x = param(kPlaneGroup, 0), y = param(kPlaneGroup, 0), z = param(kPlaneGroup, 0);
    const Slvs_hEntity origin = entity(Slvs_MakePoint3d(0, kPlaneGroup, x, y, z));
    double q[4];
    Slvs_MakeQuaternion(1, 0, 0, 0, 1, 0, &q[0], &q[1], &q[2], &q[3]);
    Slvs_hParam qp[4];
    for (int i = 0; i < 4; ++i) qp[i] = param(kPlaneGroup, q[i]);
    const Slvs_hEntity normal = entity(Slvs_MakeNormal3d(0, kPlaneGroup, qp[0], qp[1], qp[2], qp[3]));
    plane_ = entity(Slvs_MakeWorkplane(0, kPlaneGroup, origin, normal));
    normal2d_ = entity(Slvs_MakeNormal2d(0, kPlaneGroup, plane_));
  }

  void point(size_t i) {
    const Slvs_hParam u = param(kSketchGroup, s_.points[i][0]);
    param(kSketchGroup, s_.points[i][1]);
    o_.u.push_back(u);
    o_.point.push_back(entity(Slvs_MakePoint2d(0, kSketchGroup, plane_, u, u + 1)));
  }
  Slvs_hEntity pointEntity(const double* at) {
    const long i = pointAt(at);
    return i < 0 ? 0 : o_.point[i];
  }

  void segment(const std::array<Pt2, 2>& l) {
    const Slvs_hEntity a = pointEntity(l[0].data()), b = pointEntity(l[1].data());
    if (!a || !b) return fail("a line end without a point");
    const Slvs_hEntity e = entity(Slvs_MakeLineSegment(0, kSketchGroup, plane_, a, b));
    segs_[parFindLine(l[0].data(), l[1].data())].push_back(e);
    ends_[e] = {a, b};
  }

  void arc(const Sketch::Arc& a) {
    const double s[2] = {a.centre[0] + a.radius * std::cos(a.start), a.centre[1] + a.radius * std::sin(a.start)};
    const double e[2] = {a.centre[0] + a.radius * std::cos(a.end), a.centre[1] + a.radius * std::sin(a.end)};
    Arc r{0, pointEntity(a.centre.data()), pointEntity(s), pointEntity(e)};
    if (!r.centre || !r.start || !r.end) return fail("an arc without its centre and end points");
    r.e = entity(Slvs_MakeArcOfCircle(0, kSketchGroup, plane_, normal2d_, r.centre, r.start, r.end));
    arcs_[parFindCircle(a.centre.data(), s)] = r;
  }

  Slvs_hEntity firstSeg(ParHandle line) {
    const auto it = segs_.find(line);
    return it == segs_.end() || it->second.empty() ? 0 : it->second[0];
  }
  const Arc* arcOf(ParHandle circle) {
    const auto it = arcs_.find(circle);
    return it == arcs_.end() ? nullptr : &it->second;
  }
  Pt2 drawnOf(Slvs_hEntity point) const {
    const Slvs_Entity& e = o_.entities[point - 1];
    return {o_.params[e.param[0] - 1].val, o_.params[e.param[1] - 1].val};
  }

  void dimension(const Sketch::Dim& d) {
    const auto& P = d.P;
    switch (d.kind) {
      case kParDimLinear: {
        const Slvs_hEntity a = pointEntity(P[1].data()), b = pointEntity(P[2].data());
        if (!a || !b) return fail("a distance without its points");
        cons(SLVS_C_PT_PT_DISTANCE, d.value, a, b);
        return;
      }
      case kParDimHorizontal:
      case kParDimVertical: {
        const Pt2 along = d.kind == kParDimHorizontal ? Pt2{P[1][0], P[1][1] + 1} : Pt2{P[1][0] + 1, P[1][1]};
        const Slvs_hEntity seg = firstSeg(parFindLine(P[1].data(), along.data()));
        const Slvs_hEntity pt = pointEntity(P[2].data());
        if (!seg || !pt) return fail("a linear measure from no edge");
        // libslvs measures a point's distance to a segment in a workplane with
        // a sign: negative on the segment's left.
        const Pt2 a = drawnOf(ends_[seg][0]), b = drawnOf(ends_[seg][1]), p = drawnOf(pt);
        const double left = (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
        cons(SLVS_C_PT_LINE_DISTANCE, left > 0 ? -std::fabs(d.value) : std::fabs(d.value), pt, 0, seg);
        return;
      }
      case kParDimAngle: {
        const Slvs_hEntity s1 = firstSeg(parFindLine(P[1].data(), P[3].data()));
        const Slvs_hEntity s2 = firstSeg(parFindLine(P[2].data(), P[4].data()));
        if (!s1 || !s2) return fail("an angle between no edges");
        // libslvs fixes the cosine of the angle between the segments' own
        // directions; the supplement is taken where the drawing shows it.
        const Pt2 a1 = drawnOf(ends_[s1][0]), b1 = drawnOf(ends_[s1][1]);
        const Pt2 a2 = drawnOf(ends_[s2][0]), b2 = drawnOf(ends_[s2][1]);
        const double cosDrawn = ((b1[0] - a1[0]) * (b2[0] - a2[0]) + (b1[1] - a1[1]) * (b2[1] - a2[1])) /
                                (length(a1, b1) * length(a2, b2));
        const double c = std::cos(d.value * std::numbers::pi / 180);
        cons(SLVS_C_ANGLE, d.value, 0, 0, s1, s2).other = std::fabs(cosDrawn + c) < std::fabs(cosDrawn - c);
        return;
      }
      case kParDimRadius:
      case kParDimDiameter: {
        const Arc* k = arcOf(parFindCircle(P[1].data(), P[2].data()));
        if (!k) return fail("a radius of no arc");
        cons(SLVS_C_DIAMETER, d.kind == kParDimRadius ? 2 * d.value : d.value, 0, 0, k->e);
        return;
      }
      default: return fail("an unknown dimension");
    }
  }

  bool endOf(Slvs_hEntity seg, Slvs_hEntity pt) { return ends_[seg][0] == pt || ends_[seg][1] == pt; }

  // A constraint our geometric check or an angle's fixed leg put in the
  // store, as libslvs states it; those on nodes libslvs does not have
  // (extension and radius lines, an angle's circle) and those its entities
  // keep by themselves (a segment's or arc's own end points) are left out.
  void derived(const ParCons* c) {
    switch (c->type) {
      case kParHorizontal:
      case kParVertical: {
        const auto it = segs_.find(c->first);
        if (it == segs_.end()) return;
        for (Slvs_hEntity seg : it->second) cons(c->type == kParHorizontal ? SLVS_C_HORIZONTAL : SLVS_C_VERTICAL, 0, 0, 0, seg);
        return;
      }
      case kParPointOnLine: {
        const long q = pointOfNode(c->first);
        const auto it = segs_.find(c->second);
        if (q < 0 || it == segs_.end()) return;
        for (Slvs_hEntity seg : it->second)
          if (endOf(seg, o_.point[q])) return;
        cons(SLVS_C_PT_ON_LINE, 0, o_.point[q], 0, it->second[0]);
        return;
      }
      case kParPointOnCircle: {
        const long q = pointOfNode(c->first);
        const Arc* k = arcOf(c->second);
        if (q < 0 || !k || o_.point[q] == k->start || o_.point[q] == k->end) return;
        cons(SLVS_C_PT_ON_CIRCLE, 0, o_.point[q], 0, k->e);
        return;
      }
      case kParLineTangent: {
        const Arc* k = arcOf(c->second);
        const auto it = segs_.find(c->first);
        if (!k || it == segs_.end()) return;
        for (Slvs_hEntity seg : it->second)
          if (endOf(seg, k->start) || endOf(seg, k->end)) {
            cons(SLVS_C_ARC_LINE_TANGENT, 0, 0, 0, k->e, seg).other = endOf(seg, k->end) && !endOf(seg, k->start);
            return;
          }
        return fail("a tangency away from the arc's ends");
      }
      case kParPointDist: {
        if (c->values[0] >= 0) return;  // a dimension's, stated above
        const long a = pointOfNode(c->first), b = pointOfNode(c->second);
        if (a < 0 || b < 0) return fail("a fixed leg without its points");
        cons(SLVS_C_PT_PT_DISTANCE, parValue(c->values[0]), o_.point[a], o_.point[b]);
        return;
      }
      case kParCircleTangent:
        if (arcOf(c->first) && arcOf(c->second)) fail("two tangent arcs");
        return;
      default: return;
    }
  }

  const Sketch& s_;
  SlvsSketch& o_;
  Slvs_hEntity plane_ = 0, normal2d_ = 0;
  std::map<ParHandle, std::vector<Slvs_hEntity>> segs_;  // by our line: the segments on it
  std::map<ParHandle, Arc> arcs_;
  std::map<Slvs_hEntity, std::array<Slvs_hEntity, 2>> ends_;
};

// Fills a system from the arrays (params copied: the solve writes them) and
// solves it.
int solveSlvs(const SlvsSketch& s, std::vector<Slvs_Param>* params, std::vector<Slvs_Entity>* entities,
              std::vector<Slvs_Constraint>* cons) {
  *params = s.params;
  *entities = s.entities;
  *cons = s.cons;
  Slvs_System sys = {};
  sys.param = params->data();
  sys.params = static_cast<int>(params->size());
  sys.entity = entities->data();
  sys.entities = static_cast<int>(entities->size());
  sys.constraint = cons->data();
  sys.constraints = static_cast<int>(cons->size());
  sys.dragged[0] = s.dragged[0];
  sys.dragged[1] = s.dragged[1];
  sys.calculateFaileds = 0;
  Slvs_Solve(&sys, kSketchGroup);
  return sys.result;
}

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// This thread's processor time: both solvers are compared on what they spend,
// not on what they wait for on a loaded machine.
double cpuNow() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The solve in a child process, given up after kSlvsLimit: the solution's
// parameter values, and libslvs's result or kTooSlow.
constexpr int kTooSlow = -1;
int solveSlvsLimited(const SlvsSketch& s, std::vector<double>* values) {
  int fds[2];
  if (pipe(fds) != 0) return kTooSlow;
  const pid_t child = fork();
  if (child == 0) {
    // The limit is the child's processor time, which a loaded machine does
    // not stretch; past it the kernel stops the child.
    const rlimit cpu = {static_cast<rlim_t>(kSlvsLimit), static_cast<rlim_t>(kSlvsLimit) + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    close(fds[0]);
    std::vector<Slvs_Param> params;
    std::vector<Slvs_Entity> entities;
    std::vector<Slvs_Constraint> cons;
    const int result = solveSlvs(s, &params, &entities, &cons);
    std::vector<double> out;
    out.push_back(result);
    for (const Slvs_Param& p : params) out.push_back(p.val);
    const char* at = reinterpret_cast<const char*>(out.data());
    for (size_t left = out.size() * sizeof(double); left > 0;) {
      const ssize_t n = write(fds[1], at, left);
      if (n <= 0) break;
      at += n, left -= static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::vector<double> in(s.params.size() + 1);
  char* at = reinterpret_cast<char*>(in.data());
  size_t left = in.size() * sizeof(double);
  const auto t0 = Clock::now();
  while (left > 0 && child > 0) {
    const double remaining = kSlvsWallLimit - secondsSince(t0);
    pollfd p = {fds[0], POLLIN, 0};
    if (remaining <= 0 || poll(&p, 1, static_cast<int>(remaining * 1000) + 1) <= 0) break;
    const ssize_t n = read(fds[0], at, left);
    if (n <= 0) break;
    at += n, left -= static_cast<size_t>(n);
  }
  close(fds[0]);
  if (child > 0) {
    if (left > 0) kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  if (left > 0) return kTooSlow;
  values->assign(in.begin() + 1, in.end());
  return static_cast<int>(in[0]);
}

struct Case {
  uint64_t seed;
  GenSketch g;
  std::vector<GObj*> dims;
  SlvsSketch slvs;
};

struct Row {
  std::vector<std::unique_ptr<Case>> kept;
  int leftOut = 0;
  bool slvsTooSlow = false;
};

// Solves the sketch once with both and compares; the reason it is left out,
// or "" when both agree.
std::string verify(Case& c, bool* tooSlow) {
  if (buildOurs(c.g.sketch, c.dims) != 0) return "ours: no start node";
  Translator(c.g.sketch, &c.slvs).run();
  if (!c.slvs.missing.empty()) return "libslvs cannot state it: " + c.slvs.missing;
  if (const int32_t r = parPresolve(ignoreVertex, nullptr); r != 0 || parSolveState.conflictCount != 0) {
    std::string why = "ours: result " + std::to_string(r) + " \"" + parSolveErrorText() + "\", groups " +
                      std::to_string(parSolveState.groupCount) + ", conflicts";
    for (int32_t i = 0; i < parSolveState.conflictCount; ++i)
      if (const ParCons* k = parCons(parSolveState.conflicts[i])) why += " " + std::to_string(k->type);
    return why;
  }
  std::vector<Pt2> ours(c.g.sketch.points.size(), Pt2{NAN, NAN});
  for (ParHandle h = parStore.points; ParPoint* p = parPoint(h); h = p->n.nextKind)
    if (p->n.flags & kParPlaced)
      for (int32_t i = 0; i < p->vertexCount; ++i) ours[sketchPointOf(parPointVertices(p)[i])] = {p->solved[0], p->solved[1]};
  // Ours lands on the copy the dimensions were measured on; this also checks
  // the sizes libslvs does not take.
  for (size_t i = 0; i < ours.size(); ++i)
    if (!(std::fabs(ours[i][0] - c.g.want[i][0]) <= 1e-6 * c.g.size &&
          std::fabs(ours[i][1] - c.g.want[i][1]) <= 1e-6 * c.g.size))
      return "ours: point " + std::to_string(i) + " is not where its dimensions put it";
  std::vector<double> theirs;
  const int result = solveSlvsLimited(c.slvs, &theirs);
  // Past its number of unknowns libslvs does not take the sketch: like one
  // it takes too long on, the row is ours alone.
  *tooSlow = result == kTooSlow || result == SLVS_RESULT_TOO_MANY_UNKNOWNS;
  if (*tooSlow) return "";
  if (result != SLVS_RESULT_OKAY) return "libslvs: result " + std::to_string(result);
  double worst = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    const Pt2 solved = {theirs[c.slvs.u[i] - 1], theirs[c.slvs.u[i]]};
    const double d = std::fmax(std::fabs(ours[i][0] - solved[0]), std::fabs(ours[i][1] - solved[1]));
    worst = std::isnan(d) ? INFINITY : std::fmax(worst, d);
  }
  if (worst > 1e-6 * c.g.size) {
    char text[96];
    std::snprintf(text, sizeof text, "the solutions differ by %g (size %g)", worst, c.g.size);
    return text;
  }
  return "";
}

Row& rowOf(Family f, int cells) {
  static std::map<std::pair<int, int>, Row> rows;
  const auto key = std::pair{static_cast<int>(f), cells};
  if (const auto it = rows.find(key); it != rows.end()) return it->second;
  Row& row = rows[key];
  for (uint64_t seed : kFamilySeeds) {
    auto c = std::make_unique<Case>();
    c->seed = seed;
    c->g = familySketch(f, cells, seed);
    for (const auto& d : c->g.sketch.dims) c->dims.push_back(makeDimension(d.kind, d.value));
    bool tooSlow = false;
    const std::string why = verify(*c, &tooSlow);
    row.slvsTooSlow |= tooSlow;
    if (!why.empty()) {
      std::fprintf(stderr, "left out: %s, %d cells, seed %llu: %s\n", familyName(f), cells,
                   static_cast<unsigned long long>(seed), why.c_str());
      ++row.leftOut;
      continue;
    }
    row.kept.push_back(std::move(c));
  }
  return row;
}

void BM_Solve(benchmark::State& state, Family f, int cells) {
  setUpOnce();
  Row& row = rowOf(f, cells);
  state.counters["left_out"] = row.leftOut;
  if (row.kept.empty()) {
    state.SkipWithError("every sketch was left out");
    return;
  }
  // Once untimed: the store grows to the row's size, and the pages the
  // comparison's child process shared are this process's own again.
  const double warm = cpuNow();
  for (const auto& c : row.kept)
    if (buildOurs(c->g.sketch, c->dims) == 0) parPresolve(ignoreVertex, nullptr);
  // Reading this clock is a system call of a few microseconds, as long as
  // our solve of a small sketch: the row is run this many times between two
  // readings, so that they cost either solver under a per cent.
  const int64_t reps = std::clamp<int64_t>(static_cast<int64_t>(1e-3 / std::fmax(cpuNow() - warm, 1e-9)), 1, 1000);
  const bool slvsToo = !row.slvsTooSlow && !std::getenv("KX_PARSLVS_OURS_ONLY");
  std::vector<Slvs_Param> params;
  std::vector<Slvs_Entity> entities;
  std::vector<Slvs_Constraint> cons;
  // Each iteration solves every kept sketch reps times with ours, then with
  // libslvs; the clock is read around those runs, not around each step.
  double ours = 0, slvs = 0;
  for (auto _ : state) {
    double t0 = cpuNow();
    for (int64_t r = 0; r < reps; ++r)
      for (const auto& c : row.kept) {
        buildOurs(c->g.sketch, c->dims);
        benchmark::DoNotOptimize(parPresolve(ignoreVertex, nullptr));
      }
    ours += cpuNow() - t0;
    if (!slvsToo) continue;
    t0 = cpuNow();
    for (int64_t r = 0; r < reps; ++r)
      for (const auto& c : row.kept) benchmark::DoNotOptimize(solveSlvs(c->slvs, &params, &entities, &cons));
    slvs += cpuNow() - t0;
  }
  const double n = static_cast<double>(state.iterations() * reps * row.kept.size());
  state.counters["ours_ms"] = 1e3 * ours / n;
  // Where our time goes, from as many runs again with a clock at each step;
  // the presolve's time is shared between the walk and the merges by the
  // walk steps each took (a merge's own work is the re-walk of its group).
  double steps[3] = {}, rewalk = 0, merges = 0;
  for (int64_t i = 0; i < state.iterations(); ++i)
    for (const auto& c : row.kept) {
      const double t0 = cpuNow();
      feedOurs(c->g.sketch, c->dims);
      const double t1 = cpuNow();
      parCheckGeometryAtRef();
      const double t2 = cpuNow();
      parPresolve(ignoreVertex, nullptr);
      const double t3 = cpuNow();
      steps[0] += t1 - t0;
      steps[1] += t2 - t1;
      steps[2] += t3 - t2;
      const ParSolveState& S = parSolveState;
      if (S.steps > 0) rewalk += (t3 - t2) * static_cast<double>(S.rewalkSteps) / static_cast<double>(S.steps);
      merges += S.merges;
    }
  const double all = steps[0] + steps[1] + steps[2];
  state.counters["build"] = steps[0] / all;
  state.counters["check"] = steps[1] / all;
  state.counters["solve"] = steps[2] / all;
  state.counters["walk"] = (steps[2] - rewalk) / all;
  state.counters["merges"] = rewalk / all;
  state.counters["merged"] = merges / static_cast<double>(state.iterations() * row.kept.size());
  if (row.slvsTooSlow) {
    state.SetLabel("libslvs over 10 s or too many unknowns: ours alone");
  } else if (slvsToo) {
    state.counters["slvs_ms"] = 1e3 * slvs / n;
    state.counters["slvs/ours"] = slvs / ours;
  }
}

const bool registered = [] {
  for (Family f : kFamilies)
    for (int cells : kFamilyCells) {
      if (!familyRuns(f, cells)) continue;
      const std::string name = std::string("BM_Solve/") + familyName(f) + "/" + std::to_string(cells);
      benchmark::RegisterBenchmark(name.c_str(), BM_Solve, f, cells)->Unit(benchmark::kMillisecond);
    }
  return true;
}();

}  // namespace
