// Loops are traced over the end tables of epsends: a trace leaves each curve
// at its far end and marks that end used, so every curve is traversed at
// most once in each direction. Taking the sharpest left turn at every joint
// walks the faces of the drawing: an inside face comes out counter-clockwise
// with a turning sum of about 2π, the outside of each connected piece
// clockwise with about −2π; the latter are flagged and the nesting drops
// them.
#include "plugins/EpsExport/epsloops.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "plugins/EpsExport/epsends.h"
#include "plugins/EpsExport/epshost.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegenerate = 0.0009;
constexpr double kTurnTolerance = 0.017453292519943295;  // one degree
constexpr double kOnVertex2 = 1e-6;
constexpr double kOnEdge = 0.00017453292519943296;
// The samples of a curve in a nesting polygon: one per unit of length, and
// enough that a small arc still encloses an area.
constexpr double kMinSamples = 16;
constexpr double kMaxSamples = 100000;

std::vector<GObj*> curvesOf(const std::vector<GObj*>& members) {
  std::vector<GObj*> out;
  for (GObj* m : members)
    if (m && objInClass(m, "curve") > 0) out.push_back(m);
  return out;
}

double lengthOf(GObj* curve) {
  double length = 0;
  objLength(curve, 0, 1, 0.01, &length);
  return length;
}

// Marks both ends of every curve that cannot be part of a loop's area: a
// line or a short curve whose ends meet, or a curve with an end that is
// not a finite point.
void excludeDegenerate(EpsEnds* t) {
  for (int32_t c = 0; c < t->count(); ++c) {
    const EpsEnd &a = t->at(c, 0), &b = t->at(c, 1);
    bool out = !std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y);
    if (!out && std::fabs(a.x - b.x) < kDegenerate && std::fabs(a.y - b.y) < kDegenerate)
      out = t->isLine[static_cast<size_t>(c)] || !(lengthOf(t->curves[static_cast<size_t>(c)]) > kDegenerate);
    if (out) {
      t->use(c, 0);
      t->use(c, 1);
    }
  }
}

bool near(const double* a, const double* b) {
  return std::fabs(a[0] - b[0]) <= 0.001 && std::fabs(a[1] - b[1]) <= 0.001;
}

// A curve listed twice, or lying end to end on an earlier one, would make a
// face of no area between the two and leave the face beside them open: the
// later one is left out.
void excludeRepeats(EpsEnds* t, std::vector<EpsEndRef>* cands) {
  for (int32_t c = 1; c < t->count(); ++c) {
    if (t->isUsed(c, 0)) continue;
    epsMatchEnds(*t, c, 0, cands);
    for (const EpsEndRef& e : *cands) {
      if (e.curve >= c) continue;
      const EpsEnd &mine = t->at(c, 1), &theirs = t->at(e.curve, 1 - e.end);
      const double a[2] = {mine.x, mine.y}, b[2] = {theirs.x, theirs.y};
      if (!near(a, b)) continue;
      double p[3] = {0, 0, 0}, q[3] = {0, 0, 0};
      objEvalPt(t->curves[static_cast<size_t>(c)], 0.5, p);
      objEvalPt(t->curves[static_cast<size_t>(e.curve)], 0.5, q);
      if (!near(p, q)) continue;
      t->use(c, 0);
      t->use(c, 1);
      break;
    }
  }
}

// Removes the open chains hanging from free ends: from each free end the
// walk goes on while the way is unique.
void pruneOpen(EpsEnds* t, std::vector<EpsEndRef>* cands) {
  for (int32_t c = 0; c < t->count(); ++c) {
    if (t->isUsed(c, 0)) continue;
    for (int32_t k = 0; k < 2; ++k) {
      epsMatchEnds(*t, c, k, cands);
      if (!cands->empty()) continue;
      int32_t cur = c, other = 1 - k;
      for (;;) {
        epsMatchEnds(*t, cur, other, cands);
        t->use(cur, 0);
        t->use(cur, 1);
        if (cands->size() != 1) break;
        cur = (*cands)[0].curve;
        other = 1 - (*cands)[0].end;
      }
    }
  }
}

struct Traced {
  std::vector<EpsEndRef> path;  // curve and far end
  double sum;
};

// One attempt from end l of curve s; true when it came back to it.
bool traceFrom(EpsEnds* t, int32_t s, int32_t l, Traced* out, std::vector<EpsEndRef>* cands) {
  out->path.clear();
  out->sum = 0;
  int32_t cur = s, far = l;
  for (int32_t step = 0;; ++step) {
    if (step >= 2 * t->count()) {
      print("SFEDOML/ LOOP OVER RUN\n");
      return false;
    }
    epsMatchEnds(*t, cur, far, cands);
    if (cands->empty()) {
      print("OPEN\n");
      return false;
    }
    const EpsEnd& back = t->at(cur, far);
    EpsEndRef best = (*cands)[0];
    double bestTurn = 2 * kPi;
    bool chosen = false;
    for (const EpsEndRef& e : *cands) {
      const EpsEnd& into = t->at(e.curve, e.end);
      const double o = epsAngleFrom(into.dx, into.dy, back.dx, back.dy);
      if (o < bestTurn) {
        best = e;
        bestTurn = o;
        chosen = true;
      }
    }
    if (!chosen) bestTurn = NAN;  // no direction to compare: the sum says so
    cur = best.curve;
    far = 1 - best.end;
    t->use(cur, far);
    out->path.push_back({cur, far});
    out->sum += epsTurningOf(t, cur, far == 0) + kPi - bestTurn;
    if (cur == s && far == l) return true;
  }
}

bool holdsACurveTwice(const Traced& tr, std::vector<uint8_t>* seen) {
  bool twice = false;
  for (const EpsEndRef& e : tr.path) {
    uint8_t& mark = (*seen)[static_cast<size_t>(e.curve)];
    twice = twice || mark;
    mark = 1;
  }
  for (const EpsEndRef& e : tr.path) (*seen)[static_cast<size_t>(e.curve)] = 0;
  return twice;
}

// The group holds a count of its own, as a fill's boundary does, so that
// walking it through the interpreter (epsGroupMembers) cannot free it; the
// owner frees it whatever its count.
EpsGroup groupOf(const std::vector<EpsLink>& path) {
  grpBegin();
  for (const EpsLink& l : path) grpAdd(l.curve);
  Group* g = grpEnd();
  FeObj count;
  feFobMake(&count, g);
  return EpsGroup(g);
}

// Where a point lies against a closed polygon (x, y pairs, the first point
// repeated at the end).
enum class Where { Outside, Inside, OnVertex, OnEdge };

Where whereIs(const double* p, const std::vector<double>& poly) {
  const size_t n = poly.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    const double dx = poly[2 * i] - p[0], dy = poly[2 * i + 1] - p[1];
    if (dx * dx + dy * dy < kOnVertex2) return Where::OnVertex;
  }
  double sum = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    const double ax = poly[2 * i] - p[0], ay = poly[2 * i + 1] - p[1];
    const double bx = poly[2 * i + 2] - p[0], by = poly[2 * i + 3] - p[1];
    const double a = std::atan2(ax * by - ay * bx, ax * bx + ay * by);
    if (std::fabs(std::fabs(a) - kPi) < kOnEdge) return Where::OnEdge;
    sum += a;
  }
  return std::fabs(sum) > kPi ? Where::Inside : Where::Outside;
}

// The polygon of a loop for the nesting: a line gives the point where it
// is entered, another curve points spread along its length.
std::vector<double> nestPolygon(const std::vector<EpsLink>& links, uint16_t lineClass) {
  std::vector<double> poly;
  for (const EpsLink& l : links) {
    const bool forward = l.far == 1;
    double p[3] = {0, 0, 0};
    if (epsIsClass(l.curve, lineClass)) {
      objEvalPt(l.curve, forward ? 0 : 1, p);
      poly.insert(poly.end(), {p[0], p[1]});
      continue;
    }
    double m = 1 + std::trunc(lengthOf(l.curve));
    if (!(m >= kMinSamples)) m = kMinSamples;
    m = std::min(m, kMaxSamples);
    for (int32_t i = 0; i < static_cast<int32_t>(m); ++i) {
      const double u = i / m;
      objEvalPt(l.curve, forward ? u : 1 - u, p);
      poly.insert(poly.end(), {p[0], p[1]});
    }
  }
  if (!poly.empty()) poly.insert(poly.end(), {poly[0], poly[1]});
  return poly;
}

// A point inside the polygon: the centroid of three consecutive vertices,
// trying first the vertices where the outline bends most.
void interiorPoint(const std::vector<double>& poly, double* out) {
  std::vector<double> v;  // distinct vertices, x, y pairs
  for (size_t i = 0; i + 1 < poly.size() / 2; ++i) {
    const double x = poly[2 * i], y = poly[2 * i + 1];
    if (v.empty() || v[v.size() - 2] != x || v.back() != y) v.insert(v.end(), {x, y});
  }
  while (v.size() > 2 && v[0] == v[v.size() - 2] && v[1] == v.back()) v.resize(v.size() - 2);
  const size_t m = v.size() / 2;
  out[0] = out[1] = 0;
  if (m == 0) return;
  auto X = [&](size_t i) { return v[2 * (i % m)]; };
  auto Y = [&](size_t i) { return v[2 * (i % m) + 1]; };
  std::vector<std::pair<double, size_t>> order;
  order.reserve(m);
  for (size_t i = 0; i < m; ++i)
    order.push_back(
        {(X(i + 2) - X(i)) * (Y(i + 1) - Y(i)) - (Y(i + 2) - Y(i)) * (X(i + 1) - X(i)), i});
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [value, i] : order) {
    out[0] = (X(i) + X(i + 1) + X(i + 2)) / 3;
    out[1] = (Y(i) + Y(i + 1) + Y(i + 2)) / 3;
    if (whereIs(out, poly) == Where::Inside) return;
  }
}

// Whether loop j holds loop i. The boundaries of two loops do not cross, so
// any vertex of i that is not on j's boundary tells; only a loop lying
// wholly on j's boundary is decided by its interior point. (The interior
// point alone may fall into a hole of its own loop, and then the two loops
// would each hold the other.)
bool holds(const EpsLoop& j, const EpsLoop& i) {
  for (size_t v = 0; v + 1 < i.polygon.size(); v += 2) {
    const Where w = whereIs(&i.polygon[v], j.polygon);
    if (w == Where::Inside) return true;
    if (w == Where::Outside) return false;
  }
  return whereIs(i.inside, j.polygon) == Where::Inside;
}

// Every loop one level deeper for each loop that holds it: a round moves
// the loops of level k that lie inside another loop of level k, all at
// once, so that a loop held only by one that moves in the same round is
// still seen.
void assignLevels(std::vector<EpsLoop>* loops) {
  const size_t n = loops->size();
  std::vector<size_t> moving;
  for (int32_t k = 0; static_cast<size_t>(k) < n; ++k) {
    moving.clear();
    for (size_t i = 0; i < n; ++i) {
      if ((*loops)[i].level != k) continue;
      for (size_t j = 0; j < n; ++j)
        if (j != i && (*loops)[j].level == k && holds((*loops)[j], (*loops)[i])) {
          moving.push_back(i);
          break;
        }
    }
    if (moving.empty()) break;
    for (size_t i : moving) (*loops)[i].level = k + 1;
  }
}

std::vector<EpsLink> linksOf(const EpsEnds& t, const std::vector<EpsEndRef>& path) {
  std::vector<EpsLink> out;
  out.reserve(path.size());
  for (const EpsEndRef& e : path) out.push_back({t.curves[static_cast<size_t>(e.curve)], e.end});
  return out;
}

// The direction of a curve at one end, away from that end.
void directionAt(GObj* curve, bool atStart, double* d) {
  double p[3] = {0, 0, 0}, q[3] = {0, 0, 0};
  objEvalPt(curve, atStart ? 0 : 1, p);
  objEvalPt(curve, atStart ? 0.01 : 0.99, q);
  d[0] = q[0] - p[0];
  d[1] = q[1] - p[1];
}

}  // namespace

void EpsGroupFree::operator()(Group* g) const { objFree(g); }

int32_t epsFindLoopsIn(const std::vector<GObj*>& members, std::vector<EpsLoop>* loops, bool polygons) {
  loops->clear();
  try {
    const std::vector<GObj*> curves = curvesOf(members);
    print("obj_num=%d\n", static_cast<int>(curves.size()));
    if (curves.empty()) return 0;
    print("CHK0\n");
    EpsEnds t;
    epsEndsBuild(&t, curves, epsLineClass());
    print("CHK1\n");
    std::vector<EpsEndRef> cands;
    excludeDegenerate(&t);
    excludeRepeats(&t, &cands);
    print("CHK2\n");
    pruneOpen(&t, &cands);
    print("CHK3\n");
    std::vector<Traced> traced;
    Traced tr;
    const size_t ends = t.used.size();
    for (size_t first = 0;; ++first) {
      while (first < ends && t.used[first]) ++first;
      if (first == ends) break;
      const auto s = static_cast<int32_t>(first / 2), l = static_cast<int32_t>(first % 2);
      const bool closed = traceFrom(&t, s, l, &tr, &cands);
      t.use(s, l);
      if (closed) traced.push_back(tr);
    }
    print("CHK4\n");
    std::vector<uint8_t> seen(curves.size(), 0);
    std::erase_if(traced, [&](const Traced& x) {
      if (!holdsACurveTwice(x, &seen)) return false;
      print("? ?? ???\n");
      return true;
    });
    print("CHK5\n");
    for (const Traced& x : traced) {
      EpsLoop loop;
      loop.path = linksOf(t, x.path);
      loop.sum = x.sum;
      loop.flagged = !(std::fabs(x.sum - 2 * kPi) < kTurnTolerance);
      loops->push_back(std::move(loop));
    }
    print("CHK6\n");
    for (size_t i = 0; i < loops->size(); ++i) {
      EpsLoop& loop = (*loops)[i];
      loop.curves = groupOf(loop.path);
      if (!polygons) continue;
      for (const EpsEndRef& e : traced[i].path) {
        const EpsEnd& entry = t.at(e.curve, 1 - e.end);
        loop.polygon.insert(loop.polygon.end(), {entry.x, entry.y});
      }
      loop.polygon.insert(loop.polygon.end(), {loop.polygon[0], loop.polygon[1]});
    }
    print("CHK7\n");
    return static_cast<int32_t>(loops->size());
  } catch (const std::bad_alloc&) {
    print("Allocation Error\n");
    loops->clear();
    return 0;
  }
}

int32_t epsFindLoops(const Group* boundary, std::vector<EpsLoop>* loops, bool polygons) {
  std::vector<GObj*> members;
  if (!epsGroupMembers(boundary, &members)) {
    print("Allocation Error\n");
    loops->clear();
    return 0;
  }
  return epsFindLoopsIn(members, loops, polygons);
}

int32_t epsNestLoopsIn(const std::vector<GObj*>& members, std::vector<EpsLoop>* loops) {
  std::vector<EpsLoop> all;
  epsFindLoopsIn(members, &all, false);
  loops->clear();
  for (EpsLoop& l : all)
    if (!l.flagged) loops->push_back(std::move(l));
  all.clear();
  const uint16_t lineClass = epsLineClass();
  std::vector<GObj*> curves;
  for (EpsLoop& loop : *loops) {
    curves.clear();
    for (const EpsLink& l : loop.path) curves.push_back(l.curve);
    EpsChain chain;
    // A loop whose curves do not chain on their own keeps the order it was
    // traced in, which is a closed walk as well.
    if (brsOverlapIn(curves, &chain) != kBrsChained || chain.links.size() != curves.size()) chain.links = loop.path;
    loop.polygon = nestPolygon(chain.links, lineClass);
    if (loop.polygon.empty()) {
      loops->clear();
      return 0;
    }
    interiorPoint(loop.polygon, loop.inside);
    loop.level = 0;
  }
  assignLevels(loops);
  for (size_t i = 0; i < loops->size(); ++i)
    if ((*loops)[i].level == 0) {
      std::swap((*loops)[0], (*loops)[i]);
      break;
    }
  return static_cast<int32_t>(loops->size());
}

int32_t epsNestLoops(const Group* boundary, std::vector<EpsLoop>* loops) {
  std::vector<GObj*> members;
  if (!epsGroupMembers(boundary, &members)) {
    print("Allocation Error\n");
    loops->clear();
    return 0;
  }
  return epsNestLoopsIn(members, loops);
}

int32_t brsOverlapIn(const std::vector<GObj*>& curves, EpsChain* chain) {
  chain->links.clear();
  chain->closed = false;
  if (curves.empty()) return kBrsNoObjects;
  int32_t result = kBrsChained;
  try {
    EpsEnds t;
    epsEndsBuild(&t, curves, epsLineClass());
    std::vector<EpsEndRef> cands;
    const int32_t n = t.count();
    int32_t s = 0, far = 0;
    bool found = false;
    for (int32_t c = 0; c < n && !found; ++c)
      for (int32_t k = 0; k < 2 && !found; ++k) {
        epsMatchEnds(t, c, k, &cands);
        if (cands.empty()) {
          s = c;
          far = 1 - k;
          found = true;
        }
      }
    chain->links.push_back({curves[static_cast<size_t>(s)], far});
    int32_t cur = s;
    for (;;) {
      if (chain->links.size() >= 2 * static_cast<size_t>(n)) {
        print("?? ?? ??\n");
        break;
      }
      epsMatchEnds(t, cur, far, &cands);
      if (cands.empty()) break;
      if (cands.size() > 1) {
        result = kBrsJunction;
        break;
      }
      if (cands[0].curve == s) {
        chain->closed = true;
        break;
      }
      cur = cands[0].curve;
      far = 1 - cands[0].end;
      t.use(cur, far);
      chain->links.push_back({curves[static_cast<size_t>(cur)], far});
    }
  } catch (const std::bad_alloc&) {
    chain->links.clear();
    chain->closed = false;
    result = kBrsNoMemory;
  }
  print("brsOverlap END\n");
  return result;
}

int32_t brsOverlap(const Group* curves, EpsChain* chain) {
  std::vector<GObj*> members;
  if (!epsGroupMembers(curves, &members)) {
    chain->links.clear();
    chain->closed = false;
    print("brsOverlap END\n");
    return kBrsNoMemory;
  }
  return brsOverlapIn(members, chain);
}

int32_t loopDirection(const EpsChain& chain, double* sumOut) {
  const uint16_t lineClass = epsLineClass();
  const size_t n = chain.links.size();
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const EpsLink& cur = chain.links[i];
    const EpsLink& prev = chain.links[(i + n - 1) % n];
    double a[2], b[2];
    directionAt(prev.curve, prev.far == 0, a);  // the joint is prev's far end
    directionAt(cur.curve, cur.far == 1, b);    // and cur's entry end
    sum += -epsCurveTurning(cur.curve, epsIsClass(cur.curve, lineClass), cur.far == 0) + kPi -
           epsAngleFrom(a[0], a[1], b[0], b[1]);
  }
  if (sumOut) *sumOut = sum;
  if (sum >= 0) {
    print("loopDirection/  %f return 1 \n", sum);
    return 1;
  }
  print("loopDirection/  %f return 0 \n", sum);
  return 0;
}

void epsTurnChain(EpsChain* chain) {
  std::reverse(chain->links.begin(), chain->links.end());
  for (EpsLink& l : chain->links) l.far = 1 - l.far;
}
