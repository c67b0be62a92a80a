// The key table holds two entries per curve, sorted by trunc(x * 10000) of
// the end's x, so that the ends near a point lie in one run of the table: a
// halving search lands anywhere in the run (within 9 keys), and two scans
// from there, down and then up, stop where x differs by more than 0.001. A
// run of equal keys wholly within 0.001 in x is searched by y, in the table's
// order, rather than walked: ends in one column would make each scan long.
// An end whose point is not finite sorts after every other and matches
// nothing, so a damaged curve cannot break the table's order.
#include "plugins/EpsExport/epsends.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "plugins/EpsExport/epshost.h"

namespace {

constexpr double kKeyScale = 10000;
constexpr double kKeyReach = 9;
constexpr double kMatch = 0.001;
constexpr int32_t kThreeDoubles = '3' * 256 + 'D';
// The chords of one curve: one per five units of length, at least four; a
// bound keeps a huge or broken length from asking for endless samples.
constexpr double kMaxChords = 100000;

void evalPt(GObj* curve, double t, double* p) {
  p[0] = p[1] = p[2] = 0;
  objEvalPt(curve, t, p);
}

double keyOf(double x) {
  const double k = std::trunc(x * kKeyScale);
  return std::isfinite(k) ? k : HUGE_VAL;
}

// Brings an angle difference into [−π, π].
double wrap(double a) {
  while (a > std::numbers::pi) a -= 2 * std::numbers::pi;
  while (a < -std::numbers::pi) a += 2 * std::numbers::pi;
  return a;
}

}  // namespace

uint16_t epsLineClass() { return objFindClass("line"); }

bool epsIsClass(GObj* obj, uint16_t cls) {
  if (!obj || cls == 0) return false;
  char name[9];
  objClassName(obj, name, sizeof name);
  return objFindClass(name) == cls;
}

void epsEndsBuild(EpsEnds* t, const std::vector<GObj*>& curves, uint16_t lineClass) {
  const size_t n = curves.size();
  t->curves = curves;
  t->isLine.assign(n, 0);
  t->ends.assign(2 * n, EpsEnd{});
  t->used.assign(2 * n, 0);
  t->turning.assign(n, 0);
  t->turningKnown.assign(n, 0);
  t->keys.clear();
  t->keys.reserve(2 * n);
  for (size_t c = 0; c < n; ++c) {
    GObj* curve = curves[c];
    EpsEnd& e0 = t->ends[2 * c];
    EpsEnd& e1 = t->ends[2 * c + 1];
    double p0[3] = {0, 0, 0}, p1[3] = {0, 0, 0};
    const bool line = epsIsClass(curve, lineClass) && objGetAttr(curve, "pt0", kThreeDoubles, p0, nullptr) == 0 &&
                      objGetAttr(curve, "pt1", kThreeDoubles, p1, nullptr) == 0;
    if (line) {
      t->isLine[c] = 1;
      e0 = {p0[0], p0[1], p1[0] - p0[0], p1[1] - p0[1]};
      e1 = {p1[0], p1[1], p0[0] - p1[0], p0[1] - p1[1]};
    } else {
      double a[3], b[3];
      evalPt(curve, 0, p0);
      evalPt(curve, 1, p1);
      evalPt(curve, 0.001, a);
      evalPt(curve, 0.999, b);
      e0 = {p0[0], p0[1], (a[0] - p0[0]) * 100, (a[1] - p0[1]) * 100};
      e1 = {p1[0], p1[1], (b[0] - p1[0]) * 100, (b[1] - p1[1]) * 100};
    }
    for (int32_t k = 0; k < 2; ++k) {
      const EpsEnd& e = t->ends[2 * c + static_cast<size_t>(k)];
      const double key = std::isfinite(e.y) ? keyOf(e.x) : HUGE_VAL;
      t->keys.push_back({key, static_cast<int32_t>(c), k});
    }
  }
  // Entries go in curve then end order, which a stable sort keeps among
  // equal keys.
  std::stable_sort(t->keys.begin(), t->keys.end(), [](const EpsKey& a, const EpsKey& b) { return a.key < b.key; });
  t->runOf.assign(t->keys.size(), 0);
  t->runBegin.clear();
  t->runEnd.clear();
  t->runMinX.clear();
  t->runMaxX.clear();
  t->byY.resize(t->keys.size());
  for (size_t i = 0; i < t->keys.size(); ++i) {
    const EpsEnd& e = t->at(t->keys[i].curve, t->keys[i].end);
    if (i == 0 || t->keys[i].key != t->keys[i - 1].key) {
      if (i > 0) t->runEnd.push_back(static_cast<int32_t>(i));
      t->runBegin.push_back(static_cast<int32_t>(i));
      t->runMinX.push_back(e.x);
      t->runMaxX.push_back(e.x);
    }
    const size_t r = t->runBegin.size() - 1;
    t->runOf[i] = static_cast<int32_t>(r);
    t->runMinX[r] = std::min(t->runMinX[r], e.x);
    t->runMaxX[r] = std::max(t->runMaxX[r], e.x);
    t->byY[i] = static_cast<int32_t>(i);
  }
  if (!t->keys.empty()) t->runEnd.push_back(static_cast<int32_t>(t->keys.size()));
  for (size_t r = 0; r < t->runBegin.size(); ++r) {
    // The last run may hold the ends that are not finite: it is never
    // searched by y.
    if (t->keys[static_cast<size_t>(t->runBegin[r])].key == HUGE_VAL) continue;
    std::stable_sort(t->byY.begin() + t->runBegin[r], t->byY.begin() + t->runEnd[r], [t](int32_t a, int32_t b) {
      const EpsKey &ka = t->keys[static_cast<size_t>(a)], &kb = t->keys[static_cast<size_t>(b)];
      return t->at(ka.curve, ka.end).y < t->at(kb.curve, kb.end).y;
    });
  }
}

void epsMatchEnds(const EpsEnds& t, int32_t c, int32_t k, std::vector<EpsEndRef>* out) {
  out->clear();
  const EpsEnd& me = t.at(c, k);
  const double key = keyOf(me.x);
  if (!std::isfinite(me.y) || key == HUGE_VAL || t.keys.empty()) return;
  int32_t lo = 0, hi = static_cast<int32_t>(t.keys.size()) - 1, found = -1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const double d = t.keys[static_cast<size_t>(mid)].key - key;
    if (d < -kKeyReach) lo = mid + 1;
    else if (d > kKeyReach) hi = mid - 1;
    else {
      found = mid;
      break;
    }
  }
  if (found < 0) return;
  auto take = [&](const EpsKey& e) {
    const EpsEnd& other = t.at(e.curve, e.end);
    if (std::fabs(other.y - me.y) <= kMatch && !t.isUsed(e.curve, 1 - e.end) && !(e.curve == c && e.end == k))
      out->push_back({e.curve, e.end});
  };
  auto inReach = [&](const EpsKey& e) { return std::fabs(t.at(e.curve, e.end).x - me.x) <= kMatch; };
  // A run whose least and greatest x are within reach has every x within
  // reach: the scan cannot stop inside it.
  auto whole = [&](int32_t r) {
    const auto i = static_cast<size_t>(r);
    return t.keys[static_cast<size_t>(t.runBegin[i])].key != HUGE_VAL && std::fabs(t.runMinX[i] - me.x) <= kMatch &&
           std::fabs(t.runMaxX[i] - me.x) <= kMatch;
  };
  // The keys from `from` to before `to` of run r whose y is within reach,
  // in the table's order.
  std::vector<int32_t> hits;
  auto near = [&](int32_t r, int32_t from, int32_t to) {
    hits.clear();
    const auto b = t.byY.begin() + t.runBegin[static_cast<size_t>(r)];
    const auto e = t.byY.begin() + t.runEnd[static_cast<size_t>(r)];
    auto yOf = [&](int32_t i) {
      const EpsKey& key = t.keys[static_cast<size_t>(i)];
      return t.at(key.curve, key.end).y;
    };
    const auto lo = std::partition_point(b, e, [&](int32_t i) {
      const double y = yOf(i);
      return y < me.y && !(std::fabs(y - me.y) <= kMatch);
    });
    const auto hi = std::partition_point(lo, e, [&](int32_t i) { return std::fabs(yOf(i) - me.y) <= kMatch; });
    for (auto it = lo; it != hi; ++it)
      if (*it >= from && *it < to) hits.push_back(*it);
    std::sort(hits.begin(), hits.end());
  };
  // Down from where the search landed, then up past it, each scan ending
  // at the first end out of reach in x.
  for (int32_t i = found; i >= 0;) {
    const int32_t r = t.runOf[static_cast<size_t>(i)];
    if (whole(r)) {
      near(r, t.runBegin[static_cast<size_t>(r)], i + 1);
      for (auto it = hits.rbegin(); it != hits.rend(); ++it) take(t.keys[static_cast<size_t>(*it)]);
      i = t.runBegin[static_cast<size_t>(r)] - 1;
    } else {
      if (!inReach(t.keys[static_cast<size_t>(i)])) break;
      take(t.keys[static_cast<size_t>(i)]);
      --i;
    }
  }
  const auto size = static_cast<int32_t>(t.keys.size());
  for (int32_t i = found + 1; i < size;) {
    const int32_t r = t.runOf[static_cast<size_t>(i)];
    if (whole(r)) {
      near(r, i, t.runEnd[static_cast<size_t>(r)]);
      for (int32_t h : hits) take(t.keys[static_cast<size_t>(h)]);
      i = t.runEnd[static_cast<size_t>(r)];
    } else {
      if (!inReach(t.keys[static_cast<size_t>(i)])) break;
      take(t.keys[static_cast<size_t>(i)]);
      ++i;
    }
  }
}

double epsAngleFrom(double ax, double ay, double bx, double by) {
  double a = std::atan2(by, bx) - std::atan2(ay, ax);
  if (a < 0) a += 2 * std::numbers::pi;
  return a;
}

double epsCurveTurning(GObj* curve, bool line, bool backwards) {
  if (line) return 0;
  double length = 0;
  objLength(curve, 0, 1, 0.01, &length);
  double chords = 1 + std::trunc(length * 0.2);
  if (!(chords >= 4)) chords = 4;
  if (chords > kMaxChords) chords = kMaxChords;
  const int32_t n = static_cast<int32_t>(chords);
  double p[3], q[3], a[3];
  evalPt(curve, 0, p);
  evalPt(curve, 0.001, a);
  double dir = std::atan2(a[1] - p[1], a[0] - p[0]);
  double sum = 0;
  for (int32_t i = 1; i <= n; ++i) {
    evalPt(curve, static_cast<double>(i) / n, q);
    const double chord = std::atan2(q[1] - p[1], q[0] - p[0]);
    sum += wrap(chord - dir);
    dir = chord;
    p[0] = q[0];
    p[1] = q[1];
  }
  evalPt(curve, 0.999, a);
  sum += wrap(std::atan2(q[1] - a[1], q[0] - a[0]) - dir);
  return backwards ? -sum : sum;
}

double epsTurningOf(EpsEnds* t, int32_t c, bool backwards) {
  const auto i = static_cast<size_t>(c);
  if (!t->turningKnown[i]) {
    t->turning[i] = epsCurveTurning(t->curves[i], t->isLine[i] != 0, false);
    t->turningKnown[i] = 1;
  }
  return backwards ? -t->turning[i] : t->turning[i];
}

bool epsGroupMembers(const Group* g, std::vector<GObj*>* out) {
  out->clear();
  if (!g) return true;
  const int32_t n = CountGroup(g);
  if (n <= 0) return true;
  // A group's first chunk ends at a null entry; when it holds every member
  // they are read in place.
  int32_t inFirst = 0;
  while (inFirst < n && getObj(g, inFirst)) ++inFirst;
  if (inFirst == n) {
    for (int32_t i = 0; i < n; ++i) out->push_back(getObj(g, i));
    return true;
  }
  // Later chunks are reached only by the interpreter's forall, which walks
  // them in order: it fills arrays of the members, each of at most the
  // interpreter's longest array, and an array of those.
  const int32_t height = feOpStackHeight();
  FeObj v;
  feFobMake(&v, const_cast<Group*>(g));
  int32_t rc = fePushOpStack(&v);
  feFree(&v);
  if (rc == 0)
    rc = feExecute(
        "mark exch 0 32767 array 3 -1 roll { 1 index 3 index 3 -1 roll put exch 1 add exch "
        "1 index 32767 eq { exch pop 0 32767 array } if } forall exch 0 exch getinterval ]");
  bool ok = false;
  if (rc == 0 && feOpStackHeight() == height + 1) {
    FeObj parts;
    fePopOpStack(&parts);
    ok = true;
    for (int32_t k = 0; k < feArrayLength(&parts) && ok; ++k) {
      const FeObj* part = feGetPtr(&parts, k);
      for (int32_t i = 0; i < feArrayLength(part) && ok; ++i) {
        void* rec = nullptr;
        ok = feFobConvert(feGetPtr(part, i), nullptr, &rec) == 0 && rec;
        if (ok) out->push_back(static_cast<GObj*>(rec));
      }
    }
    ok = ok && static_cast<int32_t>(out->size()) == n;
    feFree(&parts);
  }
  while (feOpStackHeight() > height) {
    FeObj junk;
    fePopOpStack(&junk);
    feFree(&junk);
  }
  if (!ok) out->clear();
  return ok;
}
