#include "classes/zoid.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/log.h"
#include "base/message.h"
#include "classes/clstool.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/vect.h"
#include "view/vwdrawc.h"
#include "view/wplane.h"

// The sweep keeps every edge with its lower end first (the end with the
// smaller plane y; equal y keeps the drawing order). Edges are sorted once by
// their lower y; a slab runs from the lower ends of the active edges up to
// the nearest upper end or the next unswept lower end, so no edge starts or
// ends inside a slab. Active edges are cut at each slab's top by moving their
// lower end up to it; the crossings at the bottom and the top of a slab,
// sorted by x, pair off by the even-odd rule into trapezoids.

namespace {

struct Edge {
  double lo[3];
  double hi[3];
};

struct Run {
  std::vector<Edge> edges;
  double cur[3] = {0, 0, 0};
  double boxMin[2] = {1e30, 1e30};
  double boxMax[2] = {-1e30, -1e30};
  double perimeter = 0;
  double eps = 0;   // how far off the plane a point may lie
  double z0 = 0;
  bool havePoint = false;
  bool notParallel = false;
  bool abort = false;
};

bool warningShown = false;

void takePoint(Run* r, const double* world, double out[3]) {
  vwWPXVect(2, world, nullptr, out);
  // A NaN would break the sort's order; the run cannot go on with it.
  if (!std::isfinite(out[0]) || !std::isfinite(out[1]) || !std::isfinite(out[2])) {
    r->abort = true;
    return;
  }
  r->boxMin[0] = std::min(r->boxMin[0], out[0]);
  r->boxMin[1] = std::min(r->boxMin[1], out[1]);
  r->boxMax[0] = std::max(r->boxMax[0], out[0]);
  r->boxMax[1] = std::max(r->boxMax[1], out[1]);
  if (!r->havePoint) {
    r->z0 = out[2];
    r->havePoint = true;
  }
  if (std::fabs(out[2] - r->z0) >= r->eps) r->notParallel = true;
}

int moveTo(const double* p, void* data) {
  auto* r = static_cast<Run*>(data);
  if (!r->abort) takePoint(r, p, r->cur);
  return 0;
}

int lineTo(const double* p, void* data) {
  auto* r = static_cast<Run*>(data);
  if (r->abort) return 0;
  double q[3];
  takePoint(r, p, q);
  if (r->abort) return 0;
  Edge e;
  const bool rising = q[1] >= r->cur[1];
  vectCopy3(rising ? r->cur : q, e.lo);
  vectCopy3(rising ? q : r->cur, e.hi);
  r->edges.push_back(e);
  r->perimeter += PtDistance3(r->cur, q);
  vectCopy3(q, r->cur);
  if (classToolSeams.spin(1)) r->abort = true;
  return 0;
}

bool selected(GObj* obj, int32_t mode) {
  if (mode == kZoidSelectAll) return true;
  if (mode != kZoidSelectCurves) return false;
  if (objIsCompound(obj)) return objInClass(obj, "gdt") <= 0 && objInClass(obj, "label") <= 0;
  return objInClass(obj, "curve") > 0;
}

// The diagonal of the union of the members' envelopes.
double groupSize(const Group* group) {
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  bool any = false;
  grpForEach(group, [&](GObj* obj) {
    double box[6] = {0, 0, 0, 0, 0, 0};
    objEnvelope(obj, box);
    vectExpand3(box, lo, hi);
    vectExpand3(box + 3, lo, hi);
    any = true;
    return 0;
  });
  return any ? PtDistance3(lo, hi) : 0;
}

void warnNotParallel() {
  if (warningShown) return;
  warningShown = true;
  print("[area.dll:zoid] WARNING %d:Obj not parallel to current work plane.\n", 1);
  print("(Note: This message is given only once!)\n");
  uError(0, "wAborted!!!  Objects are not parallel to the Current Work Plane", nullptr);
}

// Linearises the selected members into r's edges; false when the run was
// aborted (off the plane, interrupted, or a point that is not finite).
bool collectEdges(const Group* group, double tolerance, int32_t mode, Run* r) {
  grpForEach(group, [&](GObj* obj) {
    if (!selected(obj, mode)) return 0;
    objLinearizeWorld(obj, tolerance, moveTo, lineTo, r);
    if (r->notParallel) {
      warnNotParallel();
      r->abort = true;
    }
    return r->abort ? 1 : 0;
  });
  return !r->abort;
}

// Moves the edge's lower end along it to height y.
void moveLowerEnd(Edge* e, double y) {
  const double dy = e->hi[1] - e->lo[1];
  const double t = dy != 0 ? (y - e->lo[1]) / dy : 1;
  for (int k = 0; k < 3; ++k) e->lo[k] += t * (e->hi[k] - e->lo[k]);
  e->lo[1] = y;
}

using Crossings = std::vector<const double*>;

void sortByX(Crossings* c) {
  std::sort(c->begin(), c->end(), [](const double* a, const double* b) { return a[0] < b[0]; });
}

// Removes the later of the first pair of neighbours closer than limit (in
// the plane); false when there is none.
bool mergeClosePair(Crossings* c, double limit) {
  for (size_t i = 0; i + 1 < c->size(); ++i) {
    const double dx = (*c)[i + 1][0] - (*c)[i][0], dy = (*c)[i + 1][1] - (*c)[i][1];
    if (std::sqrt(dx * dx + dy * dy) < limit) {
      c->erase(c->begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return true;
    }
  }
  return false;
}

// The odd mark: 4 added to a status, at most twice per slab; a status of
// "not closed" stays as it is.
int32_t markOdd(int32_t status) { return status == kZoidOpen ? status : status + 4; }

struct Sweep {
  Sweep(std::vector<Edge>& e, double d, ZoidFn f, void* p) : edges(e), size(d), fn(f), data(p) {}
  std::vector<Edge>& edges;
  double size;
  ZoidFn fn;
  void* data;
  int32_t status = kZoidOk;
  std::vector<Edge> active;
  Crossings bottom;
  Crossings top;
  std::vector<double> lows;  // the bottom crossings, three doubles each
  std::vector<double> cut;   // the top crossings

  void oddBottom() {
    if (bottom.size() % 2 == 0) return;
    if (bottom.size() > 2 && mergeClosePair(&bottom, 0.0001 * size) && status != kZoidOpen) status = kZoidOverlap;
    if (bottom.size() % 2) status = markOdd(status);
  }

  void oddTop() {
    if (top.size() % 2 == 0) return;
    if (top.size() > 1 && mergeClosePair(&top, 0.0001 * size)) {
      if (status == 4) status = 6;
      else if (status <= kZoidOverlap) status = kZoidOverlap;
    } else {
      status = markOdd(status);
    }
  }

  // A slab thinner than 1% of the size forgives an odd count (a gap at a
  // corner of the linearisation); a thick one means the boundary is open.
  void settleOdd() {
    if (status <= kZoidOpen) return;
    const double height = !top.empty() && !bottom.empty() ? top[0][1] - bottom[0][1] : 0;
    if (height < 0.01 * size) {
      status -= 4;
      if (status > kZoidOpen) status -= 4;
    } else {
      status = kZoidOpen;
    }
  }

  void slab(size_t* next) {
    const size_t n = active.size();
    lows.resize(3 * n);
    cut.resize(3 * n);
    bottom.clear();
    for (size_t i = 0; i < n; ++i) bottom.push_back(vectCopy3(active[i].lo, &lows[3 * i]));
    sortByX(&bottom);
    oddBottom();

    double y = active.front().hi[1];
    for (const Edge& e : active) y = std::min(y, e.hi[1]);
    if (*next < edges.size()) y = std::min(y, edges[*next].lo[1]);

    top.clear();
    for (size_t i = 0; i < active.size(); ++i) {
      Edge& e = active[i];
      moveLowerEnd(&e, y);
      top.push_back(vectCopy3(e.lo, &cut[3 * i]));
    }
    sortByX(&top);
    oddTop();
    settleOdd();

    const size_t pairs = std::min(top.size(), bottom.size()) / 2;
    for (size_t k = 0; k < pairs; ++k) {
      fn(top[2 * k], top[2 * k + 1], bottom[2 * k], bottom[2 * k + 1], data);
      classToolSeams.spin(1);
    }

    const double near = 1e-6 * size;
    std::erase_if(active, [&](const Edge& e) { return e.hi[1] - y <= near; });
    while (*next < edges.size() && edges[*next].lo[1] - y <= near) {
      const Edge& e = edges[(*next)++];
      if (e.hi[1] - y <= near || e.hi[1] == e.lo[1]) continue;
      // An edge joining from just above the slab's bottom starts on it, so
      // that the next trapezoids have horizontal sides: else the strip up to
      // its start is lost, slab after slab.
      active.push_back(e);
      moveLowerEnd(&active.back(), y);
    }
  }

  void run() {
    std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.lo[1] < b.lo[1]; });
    size_t next = 0;
    while (next < edges.size()) {
      const double y0 = edges[next].lo[1];
      for (; next < edges.size() && edges[next].lo[1] == y0; ++next)
        if (edges[next].hi[1] != edges[next].lo[1]) active.push_back(edges[next]);
      while (!active.empty()) slab(&next);
    }
  }
};

}  // namespace

double zoidTolerance(double size) {
  if (!(size > 0) || !std::isfinite(size)) return 1;
  return std::pow(10.0, std::trunc(std::log10(size / 300)));
}

void zoidResetWarning() { warningShown = false; }

void zoidDrawSides(const double tl[3], const double tr[3], const double bl[3], const double br[3]) {
  double w[4][3];
  const double* corners[4] = {tl, tr, bl, br};
  for (int i = 0; i < 4; ++i) vwWPXVect(0, corners[i], nullptr, w[i]);
  constexpr int kSides[4][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}};
  for (const auto& side : kSides) {
    fMoveTo(w[side[0]]);
    fLineTo(w[side[1]]);
  }
}

int32_t zoidDecompose(const Group* group, double* tolerance, ZoidFn fn, void* data, double boxMin[3],
                      double boxMax[3], int32_t fixedTolerance, double* perimeter, int32_t selectMode) {
  Run r;
  auto giveOut = [&] {
    if (boxMin) vectSet3(boxMin, r.boxMin[0], r.boxMin[1], 0);
    if (boxMax) vectSet3(boxMax, r.boxMax[0], r.boxMax[1], 0);
    if (perimeter) *perimeter = r.perimeter;
  };
  if (*tolerance < 0) {
    giveOut();
    uError(0, "wAborted!!! Improper Tolerance", nullptr);
    return kZoidAborted;
  }
  const double size = groupSize(group);
  r.eps = std::max(0.001 * size, 1e-12);
  if (!fixedTolerance) *tolerance = zoidTolerance(size);
  // Lines give one edge each; growing the array from nothing copies it ~20 times at 10^6.
  r.edges.reserve(static_cast<size_t>(std::max(CountGroup(group), 0)));
  if (!collectEdges(group, *tolerance, selectMode, &r) || r.edges.empty() || !std::isfinite(size)) {
    giveOut();
    return kZoidAborted;
  }
  Sweep sweep(r.edges, size, fn, data);
  sweep.run();
  giveOut();
  return sweep.status;
}
