#include "classes/walljoin.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "classes/contain.h"
#include "classes/wall.h"
#include "model/cbox.h"
#include "model/ctm.h"
#include "model/damage.h"
#include "model/gobject.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "view/vwdraw.h"
#include "view/vwview.h"

// Each long side of the wall being recomputed collects events along it:
// where it enters and leaves other walls' bodies, and where it starts and
// ends. Walking them with a coverage count gives the visible pieces. Bands
// are measured with f(X) = n·X + c, n running from side B to side A with
// the thickness as its length, so the 0.001 tolerances are relative to the
// thickness.

struct WallSideEvent {
  double point[3];
  double t;
  int16_t delta;  // 0 own start, 1 own end or entering a body, -1 leaving one
};

namespace {

constexpr double kTol = 0.001;

struct Line2 {
  double n[2];
  double c;
  double f(const double* x) const { return n[0] * x[0] + n[1] * x[1] + c; }
};

// The joined side of the other wall and the join's measure.
struct SideJoin {
  bool on = false;
  Line2 line{};
  double measure = 0;
};

struct WallSide {
  Line2 line{};
  double start[3], end[3], dir[3];
  std::vector<WallSideEvent> events;
  SideJoin startJoin, endJoin;

  void add(const double* p, double t, int16_t delta) {
    if (events.size() == events.capacity()) events.reserve(events.size() + 8);
    WallSideEvent e{};
    vectCopy3(p, e.point);
    e.t = t;
    e.delta = delta;
    events.push_back(e);
  }
  // Where the side meets the line: false when they run parallel.
  bool cross(const Line2& l, double* t, double p[3]) const {
    const double fs = l.f(start), fe = l.f(end);
    if (fs == fe) return false;
    *t = fs / (fs - fe);
    for (int i = 0; i < 3; ++i) p[i] = start[i] + *t * (end[i] - start[i]);
    return true;
  }
};

// A wall's band: its corners, its two long sides and its direction.
struct Band {
  double c[4][3];
  WallSide a, b;
  double nn = 0;      // |n|², the squared thickness
  double u[2] = {};   // unit direction in the plane
  double dir[3] = {};
};

Line2 lineThrough(const double n[2], const double* p) { return Line2{{n[0], n[1]}, -(n[0] * p[0] + n[1] * p[1])}; }

void fillSide(WallSide& s, const double n[2], const double* from, const double* to) {
  s.line = lineThrough(n, from);
  vectCopy3(from, s.start);
  vectCopy3(to, s.end);
  vectSub3(to, from, s.dir);
  if (!vectNorm3(s.dir, s.dir)) vectZero3(s.dir);
  s.events.clear();
  s.startJoin = s.endJoin = SideJoin{};
}

void fillBand(Band& band, WallObj* w) {
  wallCorners(w, band.c);
  const double n[2] = {band.c[0][0] - band.c[3][0], band.c[0][1] - band.c[3][1]};
  // A wall of no positive thickness takes part in no join.
  band.nn = w->thickness > 0 ? n[0] * n[0] + n[1] * n[1] : 0;
  fillSide(band.a, n, band.c[0], band.c[1]);
  fillSide(band.b, n, band.c[3], band.c[2]);
  vectCopy3(band.a.dir, band.dir);
  const double len = std::hypot(band.dir[0], band.dir[1]);
  if (len > 0) band.u[0] = band.dir[0] / len, band.u[1] = band.dir[1] / len;
  else band.u[0] = band.u[1] = 0;
}

// 0 beyond side A, 2 beyond side B, 1 within the band.
int pointClass(const Band& y, const double* x) {
  if (y.a.line.f(x) > kTol * y.nn) return 0;
  if (y.b.line.f(x) < -kTol * y.nn) return 2;
  return 1;
}

enum Relation { kCrossing = 1, kInside = 10, kUnrelated = 11, kApart = 12, kEnters = 13 };

struct Corners {
  int relation;
  int outside = 0;          // the outside class of an entering wall
  bool enteringEnd = false;  // which of its ends enters
};

// Wall x's corners against wall y's band.
Corners classify(const Band& x, const Band& y) {
  const int a = pointClass(y, x.a.start), b = pointClass(y, x.b.start);
  const int c = pointClass(y, x.a.end), d = pointClass(y, x.b.end);
  if (a == b && a != 1) {
    if (c == d && c != 1) return {c != a ? kCrossing : kApart};
    return {kEnters, a, true};
  }
  if (c == d && c != 1) return {kEnters, c, false};
  if (a == c && b == d && a != b && a != 1 && b != 1) return {kInside};
  return {kUnrelated};
}

// Whether every corner of y lies beyond x's start cap line or every corner
// beyond its end cap line.
bool beyondCaps(const Band& x, const Band& y) {
  const double tol = kTol * std::sqrt(x.nn);
  bool start = true, end = true;
  for (const auto& p : y.c) {
    const double along0 = x.u[0] * (p[0] - x.c[0][0]) + x.u[1] * (p[1] - x.c[0][1]);
    const double along1 = x.u[0] * (p[0] - x.c[1][0]) + x.u[1] * (p[1] - x.c[1][1]);
    if (!(-along0 > tol)) start = false;
    if (!(along1 > tol)) end = false;
  }
  return start || end;
}

// The join type of w with y, 0 for none.
int joinType(const Band& w, const Band& y) {
  const Corners cy = classify(y, w);
  if (cy.relation == kInside) return 14;
  if (cy.relation == kUnrelated || cy.relation == kApart) return 0;
  const Corners cw = classify(w, y);
  if (cw.relation == kInside || cw.relation == kUnrelated || cw.relation == kApart) return 0;
  if (beyondCaps(w, y) || beyondCaps(y, w)) return 0;
  if (cw.relation == kCrossing && cy.relation == kCrossing) return 1;
  if (cw.relation == kCrossing) return cy.outside == 2 ? 3 : 2;
  if (cy.relation == kCrossing) return cw.enteringEnd ? 9 : 8;
  const bool atEnd = cw.enteringEnd;
  if (cy.outside == 0) return atEnd ? 5 : 4;
  return atEnd ? 7 : 6;
}

bool hasType(int t, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), t) != set.end(); }

void applySide(WallSide& s, bool isB, int type, const Band& w, const Band& y) {
  double ta, tb, pa[3], pb[3];
  if (!s.cross(y.a.line, &ta, pa) || !s.cross(y.b.line, &tb, pb)) return;
  const bool aFirst = ta < tb;
  s.add(aFirst ? pa : pb, aFirst ? ta : tb, 1);
  s.add(aFirst ? pb : pa, aFirst ? tb : ta, -1);
  double measure = vectDot3(w.dir, y.dir);
  if (y.dir[0] * s.line.n[0] + y.dir[1] * s.line.n[1] < 0) measure = -measure;
  if (isB) measure = -measure;
  const bool startJoin = type == 8 || (!isB && type == 4) || (isB && type == 6);
  const bool endJoin = type == 9 || (!isB && type == 5) || (isB && type == 7);
  if (startJoin && (!s.startJoin.on || measure < s.startJoin.measure))
    s.startJoin = {true, aFirst ? y.a.line : y.b.line, measure};
  if (endJoin && (!s.endJoin.on || measure > s.endJoin.measure))
    s.endJoin = {true, aFirst ? y.b.line : y.a.line, measure};
}

struct Recompute {
  WallObj* w;
  Band band;
  GObj** jambTail;
};

void opening(Recompute& r, const Band& y) {
  // Y's start and end lines run across it through its end corners.
  const double n[2] = {y.u[0], y.u[1]};
  const Line2 lines[2] = {lineThrough(n, y.c[0]), lineThrough(n, y.c[1])};
  double at[2][2][3];  // [line][side]
  bool ok[2] = {true, true};
  WallSide* sides[2] = {&r.band.a, &r.band.b};
  for (int k = 0; k < 2; ++k) {
    double t[2];
    for (int l = 0; l < 2; ++l) ok[l] = sides[k]->cross(lines[l], &t[l], at[l][k]) && ok[l];
    if (!ok[0] || !ok[1]) return;
    const int lo = t[0] < t[1] ? 0 : 1;
    sides[k]->add(at[lo][k], t[lo], 1);
    sides[k]->add(at[1 - lo][k], t[1 - lo], -1);
  }
  for (int l = 0; l < 2; ++l) wallAddLine(&r.jambTail, at[l][0], at[l][1], &r.w->g);
}

void join(Recompute& r, WallObj* y) {
  Band other;
  fillBand(other, y);
  if (!(other.nn > 0)) return;
  const int type = joinType(r.band, other);
  if (type == 0) return;
  if (type == 14) return opening(r, other);
  if (hasType(type, {1, 2, 4, 5, 8, 9})) applySide(r.band.a, false, type, r.band, other);
  if (hasType(type, {1, 3, 6, 7, 8, 9})) applySide(r.band.b, true, type, r.band, other);
}

// Members of compounds are placed by the kept transform; a member wall is
// joined as a placed copy.
int visitMember(void* item, void* data) {
  auto& r = *static_cast<Recompute*>(data);
  auto* m = static_cast<GObj*>(item);
  if (wallOf(m)) {
    GObj* placed = nullptr;
    if (objCopyXform(m, ctmGetKept(), &placed) == 0 && placed) {
      if (WallObj* y = wallOf(placed)) join(r, y);
      objFree(placed);
    }
  } else if (objIsCompound(m) == 1) {
    objEnumMembers(m, visitMember, data, 0);
  }
  return 0;
}

int visitNeighbour(GObj* obj, void* data) {
  auto& r = *static_cast<Recompute*>(data);
  if (obj == &r.w->g || obj->layer != r.w->g.layer) return 0;
  if (WallObj* y = wallOf(obj)) {
    join(r, y);
  } else if (objIsCompound(obj) == 1) {
    ctmKeep(1);
    objEnumMembers(obj, visitMember, data, 0);
    ctmKeep(-1);
  }
  return 0;
}

// A side without its own join at an end ends where the other side's joined
// line crosses it, or at its own end.
void complete(WallSide& s, const WallSide& other) {
  double t, p[3];
  if (!s.startJoin.on) {
    if (other.startJoin.on && s.cross(other.startJoin.line, &t, p)) s.add(p, t, 0);
    else s.add(s.start, 0, 0);
  }
  if (!s.endJoin.on) {
    if (other.endJoin.on && s.cross(other.endJoin.line, &t, p)) s.add(p, t, 1);
    else s.add(s.end, 1, 1);
  }
}

void emit(WallSide& s, GObj*** tail, const GObj* templ) {
  // Starts before crossings at the same place, leaving before entering.
  auto rank = [](int16_t d) { return d == 0 ? 0 : d < 0 ? 1 : 2; };
  std::stable_sort(s.events.begin(), s.events.end(), [&](const WallSideEvent& a, const WallSideEvent& b) {
    return a.t < b.t || (a.t == b.t && rank(a.delta) < rank(b.delta));
  });
  int sum = 0;
  bool open = false;
  const double* from = nullptr;
  for (size_t i = 0; i < s.events.size(); ++i) {
    const WallSideEvent& e = s.events[i];
    if (i > 0 && e.delta == 1 && sum == 0 && open) {
      if (from[0] != e.point[0] || from[1] != e.point[1] || from[2] != e.point[2]) wallAddLine(tail, from, e.point, templ);
      open = false;
    }
    sum += e.delta;
    if (sum == 0) {
      from = e.point;
      open = true;
    }
  }
}

// Whether the world box (min and max corners) meets the current view's
// screen as a device rectangle widened to whole pixels.
RECT screenBox(const double* box) {
  double p[3], q[3];
  vwWorldToScreen(box, p);
  vwWorldToScreen(box + 3, q);
  RECT r{};
  r.left = static_cast<int32_t>(std::floor(std::min(p[0], q[0])));
  r.right = static_cast<int32_t>(std::ceil(std::max(p[0], q[0])));
  r.top = static_cast<int32_t>(std::floor(std::min(p[1], q[1])));
  r.bottom = static_cast<int32_t>(std::ceil(std::max(p[1], q[1])));
  return r;
}

bool wallsChanged = false;

}  // namespace

void wallRecompute(WallObj* w) {
  wallReleaseLines(w);
  Recompute r{w, {}, &w->jambs};
  fillBand(r.band, w);
  // A wall without width joins nothing: its plain outline stays.
  if (!(r.band.nn > 0)) return wallRebuild(w, nullptr, nullptr);
  double box[6];
  objEnvelope(&w->g, box);
  const RECT screen = screenBox(box);
  sieveEnum(sieveCurrent(), visitNeighbour, &r, 0, &screen, 0, 0);
  complete(r.band.a, r.band.b);
  complete(r.band.b, r.band.a);
  GObj** tail = &w->outline;
  emit(r.band.a, &tail, &w->g);
  emit(r.band.b, &tail, &w->g);
  if (!r.band.a.startJoin.on && !r.band.b.startJoin.on) wallAddLine(&tail, r.band.a.start, r.band.b.start, &w->g);
  if (!r.band.a.endJoin.on && !r.band.b.endJoin.on) wallAddLine(&tail, r.band.a.end, r.band.b.end, &w->g);
}

void wallMarkInBox(const double box[6], int32_t layer) {
  double p[3], q[3];
  for (int i = 0; i < 3; ++i) {
    const double mid = (box[i] + box[i + 3]) / 2;
    const double half = std::max(std::fabs(box[i + 3] - box[i]) / 2 * 1.0009765625, 1.0);
    p[i] = mid - half;
    q[i] = mid + half;
  }
  struct Mark {
    int32_t layer;
  } mark{layer};
  sieveEnumBox(
      sieveCurrent(),
      [](GObj* obj, void* data) {
        WallObj* w = wallOf(obj);
        if (w && obj->layer == static_cast<Mark*>(data)->layer) w->update |= kWallUpdate;
        return 0;
      },
      &mark, 0, p, q);
  wallsChanged = true;
}

void wallUpdateOpenings() {
  if (!wallsChanged) return;
  std::vector<WallObj*> marked;
  sieveEnum(
      sieveCurrent(),
      [](GObj* obj, void* data) {
        WallObj* w = wallOf(obj);
        if (w && (w->update & kWallUpdate)) static_cast<std::vector<WallObj*>*>(data)->push_back(w);
        return 0;
      },
      &marked, -1, nullptr, 0, 0);
  for (WallObj* w : marked) {
    double box[6];
    cboxToDoubles(6, w->g.box, box);
    damageAddBox(box, box + 3);
    wallRecompute(w);
    w->update &= static_cast<uint8_t>(~kWallUpdate);
    objMeth(containClass(), objmChanged, w, 0, 0, 0);
    objDrawDeferred(&w->g);
  }
  wallsChanged = false;
}

void wallSetChanged() { wallsChanged = true; }
bool wallChanged() { return wallsChanged; }
