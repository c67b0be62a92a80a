// Boundary trace.
//
// The tracer keeps twice its step away from the nearest curve and advances
// one step at right angles to the direction from the curve, so it turns as
// the curve turns; near a corner the nearest curve changes. Each passage of
// a curve is one entry holding a reference to it; every way out releases the
// entries and inverts the last feedback square back.
#include "tools/trace.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "base/errcodes.h"
#include "base/log.h"
#include "classes/classesc.h"
#include "fe/api.h"
#include "fe/obj.h"
#include "fe/op.h"
#include "gx/gx.h"
#include "gx/gxplot.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/isect.h"
#include "model/layerc.h"
#include "model/vect.h"
#include "tools/nearest.h"
#include "view/vwview.h"

// Finds the curve nearest to screen point p within r and computes the next walking point from it.
// On entry *curve is the reference from the previous step, given up here; on return it holds a new
// one, or null with -1 when nothing was found. After -2 the curve is still held, but foot and next
// are not set.
int traceStep(const double p[2], double s, int32_t r, GObj** curve, double* t, double foot[2], double next[2]) {
  objDeRef(curve);
  Group* found = nullptr;
  nearestFind(p, 2, "curve", 5, r, 0, 0, &found);
  double best = 0;
  grpForEach(found, [&](GObj* obj) {
    double d = -1, at = -1, tol = 0.1;
    if (objNearest2d(obj, p, &tol, nullptr, &d, &at, nullptr) != 0 || d < 0) return 0;
    // The null test lets the first hit in whatever its distance, as best has no meaning before
    // that. On equal distances the earlier object stays.
    if (!*curve || d < best) {
      *curve = obj;
      best = d;
      *t = at;
    }
    return 0;
  });
  // The reference is taken before the group is freed because the caller keeps the curve beyond the
  // group's life.
  if (*curve) objRef(*curve);
  grpFree(found);
  if (!*curve) return -1;
  double w[3], f[3];
  if (objEvalPt(*curve, *t, w) != 0) return -2;
  vwWorldToScreen(w, f);
  foot[0] = f[0];
  foot[1] = f[1];
  double d[2] = {p[0] - f[0], p[1] - f[1]};
  double e[2] = {-d[1], d[0]};
  const double len = std::hypot(d[0], d[1]);
  // The next point lies 2s out from the foot and s sideways. With foot (0,0), p (0,6) and s 4, d
  // becomes (0,8), e becomes (-4,0) and next is (-4,8). When p lies exactly on the curve there is
  // no direction, and next is the foot itself.
  for (int k = 0; k < 2; ++k) {
    d[k] = len > 0 ? d[k] * 2 * s / len : 0;
    e[k] = len > 0 ? e[k] * s / len : 0;
    next[k] = f[k] + d[k] + e[k];
  }
  return 0;
}

double traceParamDist(double a, double b, bool closed) {
  const double d = std::fabs(a - b);
  return closed && d > 0.5 ? std::fabs(d - 1) : d;
}

namespace {

bool traceParamEqual(double a, double b) { return std::fabs(a - b) < 1e-12; }

// During the walk t0 is never above t1, whichever way the curve is followed; direction tells which
// of the two is the end walked to. Direction 0, a passage that has not moved, is handled like -1,
// which makes no difference while t0 equals t1.
double& endParam(TraceEntry* e) { return e->direction == 1 ? e->t1 : e->t0; }
double& startParam(TraceEntry* e) { return e->direction == 1 ? e->t0 : e->t1; }

void sameCurveJoin(TraceEntry* a, TraceEntry* b) {
  if (a->direction == 1 && a->t1 > 0.9 && b->t1 > 0.9) a->t1 = b->t1 = 1;
  if (b->direction == 1 && a->t0 < 0.1 && b->t0 < 0.1) a->t0 = b->t0 = 0;
  if (a->direction != b->direction) return;
  if (a->direction == 1) {
    if (a->t1 > 0.9 && b->t0 < 0.1) {
      a->t1 = 1;
      b->t0 = 0;
    }
  } else if (b->t1 > 0.9 && a->t0 < 0.1) {
    b->t1 = 1;
    a->t0 = 0;
  }
}

}  // namespace

// Moves the end of a and the start of b to the intersection where the outline passes from one
// curve to the other. False means no intersection was close enough; both walked ends then keep
// their place for the caller to bridge. Two passages of one curve count as meeting without an
// intersection query.
bool traceJoin(TraceEntry* a, TraceEntry* b) {
  if (a->curve == b->curve) {
    sameCurveJoin(a, b);
    return true;
  }
  const double aEnd = endParam(a), bStart = startParam(b);
  const bool closedA = objIsClosed(a->curve) > 0, closedB = objIsClosed(b->curve) > 0;
  IsectReq req{};
  req.curveA = a->curve;
  req.curveB = b->curve;
  req.tol = 1e-8;
  const int count = intersect(&req);
  // Intersections a quarter of the parameter range or more from either walked end are ignored, as
  // they belong to another part of the curves.
  double bestA = 0.25, bestB = 0.25;
  bool meet = false;
  for (int i = 0; i < count; ++i) {
    double ta = 0, tb = 0;
    req.getParams(&req, i, &ta, &tb);
    const double da = traceParamDist(ta, aEnd, closedA), db = traceParamDist(tb, bStart, closedB);
    // A candidate must be nearer on both curves at once. With a ending at 0.8 and b starting at
    // 0.1, a crossing at 0.85 and 0.05 is taken; a later one at 0.82 and 0.3 is nearer on a but
    // not on b, so it is passed over.
    if (da < bestA && db < bestB) {
      bestA = da;
      bestB = db;
      endParam(a) = ta;
      startParam(b) = tb;
      meet = true;
    }
  }
  if (count > 0) {
    // On a closed curve the intersection may lie just across the seam, which turns the range
    // round. A forward passage from 0.7 that ended at 0.98 and meets at 0.02 would read 0.7 to
    // 0.02; its end is put at 1 so that t0 stays below t1.
    if (a->t1 < a->t0 && closedA) (a->direction == 1 ? a->t1 : a->t0) = a->direction == 1 ? 1 : 0;
    if (b->t1 < b->t0 && closedB) (b->direction == 1 ? b->t0 : b->t1) = b->direction == 1 ? 0 : 1;
  }
  if (req.release) req.release(&req);
  return meet;
}

// Samples the start, middle and end of each passage, treats the samples as one closed polygon and
// sums its edges into a normal (Newell's method). The samples must then lie within 1e-6 of the
// plane through the first one. Fewer than two passages are not tested.
int tracePlanarCheck(const TraceEntry* entries, int32_t count) {
  if (count < 2) return 0;
  struct Sample {
    double x, y, z;
  };
  std::vector<Sample> samples;
  for (int32_t i = 0; i < count; ++i) {
    const TraceEntry& e = entries[i];
    for (double t : {e.t0, (e.t0 + e.t1) / 2, e.t1}) {
      double p[3];
      if (objEvalPt(e.curve, t, p) == 0) samples.push_back({p[0], p[1], p[2]});
    }
  }
  if (samples.empty()) return 0;
  double n[3] = {0, 0, 0};
  const size_t k = samples.size();
  for (size_t i = 0; i < k; ++i) {
    const Sample& p = samples[(i + 1) % k];
    const Sample& q = samples[i];
    n[0] += (p.y - q.y) * (p.z + q.z);
    n[1] += (p.x + q.x) * (p.z - q.z);
    n[2] += (p.x - q.x) * (q.y + p.y);
  }
  // Samples along one line give no normal: nothing to disagree with.
  if (vectMag3(n) == 0) return 0;
  vectNorm3(n, n);
  auto dot = [&n](const Sample& p) { return n[0] * p.x + n[1] * p.y + n[2] * p.z; };
  const double d = -dot(samples[0]);
  for (const Sample& p : samples)
    if (std::fabs(dot(p) + d) > 1e-6) return errNonPlanar;
  return 0;
}

namespace {

// The walk's state.
struct Tracer {
  // Each entry owns one reference to its curve, so entries are removed through drop, which
  // releases it; a bare erase would leak it.
  std::vector<TraceEntry> entries;
  // The curve of the latest step, with a reference of its own, separate from the one its entry
  // holds.
  GObj* curve = nullptr;
  double p[2] = {0, 0}, prev[2] = {0, 0}, next[2] = {0, 0}, foot[2] = {0, 0};
  double t = 0;
  // The step in pixels. It is halved near changes until it is 0.5 or less, and doubled again up to
  // 8 on quiet stretches.
  double s = 4;
  // Steps completed since the step size last grew or a change was seen.
  int32_t n = 0;
  bool closed = false;
  bool squareShown = false;
  GxRect square{};
  bool drawPath = false;

  Tracer() { entries.reserve(64); }
  ~Tracer() {
    objDeRef(&curve);
    for (TraceEntry& e : entries) objDeRef(&e.curve);
    unshowSquare();
  }
  // Drawing the same square a second time in this mode takes it off the screen, so square must not
  // change while squareShown is set.
  void unshowSquare() {
    if (squareShown) gxRect(4, &square);
    squareShown = false;
  }
  void feedback() {
    unshowSquare();
    square = {static_cast<int32_t>(foot[0] - 4), static_cast<int32_t>(foot[1] - 4), static_cast<int32_t>(foot[0] + 4),
              static_cast<int32_t>(foot[1] + 4)};
    if (drawPath) gxPlot(1, prev);
    gxRect(4, &square);
    squareShown = true;
  }
  void append(GObj* c, double at) {
    objRef(c);
    entries.push_back({c, 0, at, at});
  }
  void drop(size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) objDeRef(&entries[i].curve);
    entries.erase(entries.begin() + static_cast<ptrdiff_t>(from), entries.begin() + static_cast<ptrdiff_t>(to));
  }
  // Returns to the point before the last advance, with its parameter, so that the next pass
  // repeats that advance at half the length.
  void stepBack(double prevT) {
    t = prevT;
    p[0] = prev[0];
    p[1] = prev[1];
    s /= 2;
  }
  // Whether t extends the last entry; false is a change.
  static bool extend(TraceEntry& e, double at) {
    switch (e.direction) {
      case -1:
        if (at > e.t0) return false;
        e.t0 = at;
        return true;
      case 1:
        if (at < e.t1) return false;
        e.t1 = at;
        return true;
      // The first real movement fixes the direction for the rest of the passage; an unchanged
      // parameter leaves it open.
      default:
        if (at < e.t0) {
          e.direction = -1;
          e.t0 = at;
        } else if (at > e.t1) {
          e.direction = 1;
          e.t1 = at;
        }
        return true;
    }
  }
  // The loop test: an earlier passage of the last entry's curve, the same
  // way, around the middle of the last one closes the outline there.
  bool loopCloses() {
    if (entries.size() < 2) return false;
    const TraceEntry& last = entries.back();
    const double mid = (last.t0 + last.t1) / 2;
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
      const TraceEntry& e = entries[i];
      if (e.curve == last.curve && e.direction == last.direction && e.t0 < mid && mid < e.t1) {
        // Everything up to and including the earlier passage goes, which also removes any lead-in
        // before the loop. The last passage covers the place where the outline closes.
        drop(0, i + 1);
        closed = true;
        return true;
      }
    }
    return false;
  }
  // The return test on the first entry's curve; true ends the walk.
  bool returned() {
    if (curve != entries.front().curve) return false;
    print(".");
    TraceEntry& first = entries.front();
    TraceEntry& last = entries.back();
    if (first.direction != last.direction) return false;
    if (!((first.t0 < t && t < first.t1) || (first.t0 == t && t == first.t1))) return false;
    if (entries.size() == 1) {
      drop(0, 1);  // the parameter never moved: nothing traced
      return true;
    }
    // Both entries describe the same stretch, met at the start and again at the end, so the first
    // is widened over both. A first passage 0.3 to 0.9 and a last one 0.05 to 0.35 leave 0.05 to
    // 0.9.
    first.t0 = std::min(first.t0, last.t0);
    first.t1 = std::max(first.t1, last.t1);
    drop(entries.size() - 1, entries.size());
    closed = true;
    return true;
  }
  // 0, or errNonPlanar.
  int walk();
};

// Each pass measures from p, decides whether the last passage goes on or a new one begins, and
// then advances. All endings but a non-planar outline answer 0, including the step limit and a
// poll that stops the walk, so traceRun still outputs what was traced so far.
int Tracer::walk() {
  for (int32_t steps = 0; steps < kTraceMaxSteps; ++steps) {
    const double prevT = t;
    const bool have = traceStep(p, s, 50, &curve, &t, foot, next) == 0;
    if (feSeams.pollAttn()) return 0;
    bool change = !have || curve != entries.back().curve;
    if (!change) {
      // A jump of more than an eighth of the parameter range may have skipped part of the curve,
      // so it is retried with a smaller step. At 0.5 or less the jump is accepted, or the walk
      // would never get past it.
      if (std::fabs(t - prevT) > 0.125 && s > 0.5) {
        stepBack(prevT);
        continue;
      }
      change = !extend(entries.back(), t);
    }
    if (change) {
      n = 0;
      // A change is believed only at the smallest step: from 4 the step goes to 2, 1 and 0.5
      // before a new passage is appended. This puts the recorded ends close to the real corner.
      if (s > 0.5) {
        stepBack(prevT);
        continue;
      }
      if (!have) return 0;
      // This must come before append: it judges the passage just finished, and the new entry would
      // otherwise be the last one.
      if (loopCloses()) return 0;
      append(curve, t);
      if (int rc = tracePlanarCheck(entries.data(), static_cast<int32_t>(entries.size()))) return rc;
    }
    if (returned()) return 0;
    prev[0] = p[0];
    prev[1] = p[1];
    p[0] = next[0];
    p[1] = next[1];
    if (++n > 4) {
      n = 0;
      if (s < 8) s *= 2;
    }
    feedback();
  }
  return 0;
}

void evalScreenless(GObj* c, double t, double out[3]) {
  vectZero3(out);
  objEvalPt(c, t, out);
}

// Joins consecutive passages; a pair that does not meet gets a gap line.
void joinAll(Tracer& tr, int32_t layer) {
  const size_t k = tr.entries.size();
  if (k == 0) return;
  std::vector<std::pair<size_t, size_t>> pairs;
  // A closed outline also joins its last passage to its first. With a single passage both are the
  // same entry, so a circle traced from 0.03 to 0.97 is stretched to 0 to 1.
  if (tr.closed) pairs.emplace_back(k - 1, 0);
  for (size_t i = 0; i + 1 < k; ++i) pairs.emplace_back(i, i + 1);
  for (auto [ia, ib] : pairs) {
    if (traceJoin(&tr.entries[ia], &tr.entries[ib])) continue;
    double from[3], to[3];
    TraceEntry& a = tr.entries[ia];
    TraceEntry& b = tr.entries[ib];
    evalScreenless(a.curve, a.direction == 1 ? a.t1 : a.t0, from);
    evalScreenless(b.curve, b.direction == 1 ? b.t0 : b.t1, to);
    GObj* gap = lineMake(from, to);
    if (!gap) continue;
    layerNoSet(gap, layer, 0);
    objStore(gap);
    // Gap lines go to the end, so the indices in pairs stay valid. The append may move the entries
    // in memory, which makes a and b unusable after it.
    tr.append(gap, 0);
    tr.entries.back().t1 = 1;
  }
}

// Sorting gives up the walking order, so this has to run after joinAll. Touching passages of one
// curve then become neighbours and are merged: 0.2 to 0.5 and 0.5 to 0.8 give 0.2 to 0.8. After a
// merge i stays put, so the widened entry is compared with the next one too.
void sortAndMerge(Tracer& tr) {
  std::sort(tr.entries.begin(), tr.entries.end(), [](const TraceEntry& a, const TraceEntry& b) {
    if (a.curve != b.curve) return std::less<GObj*>()(a.curve, b.curve);
    return a.t0 < b.t0;
  });
  for (size_t i = 1; i < tr.entries.size();) {
    TraceEntry& before = tr.entries[i - 1];
    if (tr.entries[i].curve == before.curve && traceParamEqual(tr.entries[i].t0, before.t1)) {
      before.t1 = tr.entries[i].t1;
      tr.drop(i, i + 1);
    } else {
      ++i;
    }
  }
}

Group* output(Tracer& tr, int32_t layer) {
  grpBegin();
  for (TraceEntry& e : tr.entries) {
    // A curve traced over its full length that carries this flag goes into the group itself.
    // Otherwise a copy of the traced range is made, with the parameters swapped for a backward
    // passage so that it runs the way it was walked.
    if (traceParamEqual(e.t0, 0) && traceParamEqual(e.t1, 1) && (e.curve->flags & kGobjInSieve)) {
      objSelect(e.curve, 2);
      grpAdd(e.curve);
      continue;
    }
    GObj* copy = nullptr;
    if (e.direction == 1) objReParam(e.curve, e.t0, e.t1, &copy);
    else objReParam(e.curve, e.t1, e.t0, &copy);
    if (!copy) continue;
    if (objInClass(copy, "line") > 0) {
      FeObj key, value;
      feMakeNameX(&key, "arrowhead");
      feMakeInt(&value, 0);
      objAttrPut(copy, &key, &value);
    }
    layerNoSet(copy, layer, 0);
    objSelect(copy, 1);
    objStore(copy);
    grpAdd(copy);
  }
  return grpEnd();
}

}  // namespace

// Runs the stages in their fixed order: first hit, walk, join, merge, output. If nothing is near
// the start, the stages run on no entries and the error is returned along with the group. An error
// from the walk returns at once with *out null, and the Tracer's destructor releases the
// references and removes the square.
int traceRun(const int32_t start[2], int32_t drawPath, Group** out) {
  *out = nullptr;
  Tracer tr;
  tr.drawPath = drawPath != 0;
  tr.p[0] = start[0];
  tr.p[1] = start[1];
  int result = traceStep(tr.p, 4, 1000, &tr.curve, &tr.t, tr.foot, tr.next);
  if (result == 0) {
    // The walk starts from the computed point beside the curve, not from the start pixel, which
    // may be up to 1000 away.
    tr.p[0] = tr.next[0];
    tr.p[1] = tr.next[1];
    tr.append(tr.curve, tr.t);
    gxPlot(0, tr.p);
    tr.prev[0] = tr.p[0];
    tr.prev[1] = tr.p[1];
    if (int rc = tr.walk()) return rc;
  }
  objDeRef(&tr.curve);
  tr.unshowSquare();
  const int32_t layer = layerLookup(".temp", 1);
  joinAll(tr, layer);
  sortAndMerge(tr);
  *out = output(tr, layer);
  return result;
}

namespace {

int opTrace(const FeArgSlot* start, int32_t drawPath, void** out) {
  const int32_t at[2] = {start[0].i, start[1].i};
  Group* g = nullptr;
  const int rc = traceRun(at, drawPath, &g);
  // An error result pushes no output: the group made (empty then) goes.
  if (rc != 0) {
    if (g) grpFree(g);
    return rc;
  }
  *out = g;
  return rc;
}

}  // namespace

void traceInit() { feInstallOpDS<opTrace>("aTrace", "A{II}i<0>#Q"); }
