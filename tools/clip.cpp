#include "tools/clip.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/log.h"
#include "classes/classesc.h"
#include "classes/clump.h"
#include "classes/contain.h"
#include "classes/hatch.h"
#include "freeform/splinec.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/isect.h"
#include "model/style.h"
#include "tools/trim.h"

// The outline of the rectangle is walked clockwise by a perimeter position s:
// up the left side from the bottom-left corner (s = 0), right along the top,
// down the right side, left along the bottom, back to s = 2 (w + h). A point of
// the outline is a corner or a piece end; the hatched region, seen along the
// outline, begins and ends at piece ends, so closing it takes the outline from
// a beginning to the next end, then skips to the next beginning.

namespace {

bool same(double a, double b) { return FPCmp(a, b) == 0; }

struct Outline {
  double left, top, right, bottom;
  double w() const { return right - left; }
  double h() const { return top - bottom; }
  double perimeter() const { return 2 * (w() + h()); }

  bool on(const double* p) const {
    const bool inY = p[1] >= bottom - kClipSame && p[1] <= top + kClipSame;
    const bool inX = p[0] >= left - kClipSame && p[0] <= right + kClipSame;
    return ((same(p[0], left) || same(p[0], right)) && inY) || ((same(p[1], top) || same(p[1], bottom)) && inX);
  }
  // The perimeter position of a point on the outline.
  double pos(const double* p) const {
    if (same(p[0], left)) return std::clamp(p[1] - bottom, 0.0, h());
    if (same(p[1], top)) return h() + std::clamp(p[0] - left, 0.0, w());
    if (same(p[0], right)) return h() + w() + std::clamp(top - p[1], 0.0, h());
    const double s = 2 * h() + w() + std::clamp(right - p[0], 0.0, w());
    return s >= perimeter() ? 0 : s;
  }
  void at(double s, double* p) const {
    const double per = perimeter();
    s = std::fmod(s, per);
    if (s < 0) s += per;
    p[2] = 0;
    if (s <= h()) {
      p[0] = left, p[1] = bottom + s;
    } else if (s <= h() + w()) {
      p[0] = left + (s - h()), p[1] = top;
    } else if (s <= 2 * h() + w()) {
      p[0] = right, p[1] = top - (s - h() - w());
    } else {
      p[0] = right - (s - 2 * h() - w()), p[1] = bottom;
    }
  }
};

struct OutlinePoint {
  double s;
  double p[3];
  bool corner;
};

GObj* lineAt(const double* a, const double* b) {
  const double p0[3] = {a[0], a[1], 0}, p1[3] = {b[0], b[1], 0};
  return lineMake(p0, p1);
}

// A boundary member and its envelope (min x, y, z, max x, y, z), taken once:
// most members are far from a given probe line or the rectangle.
struct Member {
  GObj* obj;
  double env[6];
};

std::vector<Member> membersOf(const Group* boundary) {
  std::vector<Member> out;
  grpForEach(boundary, [&](GObj* m) {
    Member e{m, {0, 0, 0, 0, 0, 0}};
    objEnvelope(m, e.env);
    out.push_back(e);
    return 0;
  });
  return out;
}

// False only when the segment a-b surely misses the box grown by slack (the
// box's x and y).
bool segmentMeets(const double* a, const double* b, const double* env, double slack) {
  double t0 = 0, t1 = 1;
  for (int k = 0; k < 2; ++k) {
    const double lo = env[k] - slack, hi = env[k + 3] + slack, d = b[k] - a[k];
    if (d == 0) {
      if (a[k] < lo || a[k] > hi) return false;
      continue;
    }
    double u = (lo - a[k]) / d, v = (hi - a[k]) / d;
    if (u > v) std::swap(u, v);
    t0 = std::max(t0, u);
    t1 = std::min(t1, v);
    if (t0 > t1) return false;
  }
  return true;
}

// The crossings of the segment a-b with every member of the boundary.
int32_t crossings(const std::vector<Member>& boundary, const double* a, const double* b) {
  grpBegin();
  grpAdd(lineAt(a, b));
  Group* held = grpEnd();
  GObj* test = getObj(held, 0);
  int32_t total = 0;
  for (const Member& m : boundary) {
    if (!segmentMeets(a, b, m.env, 1e-6)) continue;
    IsectReq req{};
    req.curveA = test;
    req.curveB = m.obj;
    req.tol = kClipSame;
    const int n = intersect(&req);
    if (n > 0) total += n;
    if (req.release) req.release(&req);
  }
  grpFree(held);
  return total;
}

// Corners and the piece ends on the outline, in walking order.
std::vector<OutlinePoint> outlinePoints(const Outline& o, const std::vector<std::vector<double>>& ends) {
  // A piece end at a corner comes first: where the region begins there, the
  // walk starts from the end.
  std::vector<OutlinePoint> pts;
  for (const auto& e : ends) pts.push_back({o.pos(e.data()), {e[0], e[1], 0}, false});
  const double corners[4][2] = {{o.left, o.bottom}, {o.left, o.top}, {o.right, o.top}, {o.right, o.bottom}};
  for (const auto& c : corners) {
    const double p[3] = {c[0], c[1], 0};
    pts.push_back({o.pos(p), {c[0], c[1], 0}, true});
  }
  std::stable_sort(pts.begin(), pts.end(), [](const OutlinePoint& a, const OutlinePoint& b) { return a.s < b.s; });
  return pts;
}

// The first outline point beyond which the outline lies in the region,
// probing ever farther off each candidate; past the last factor the point
// after the last one tried.
int32_t startPoint(const HatchObj* h, const std::vector<Member>& boundary, const Outline& o,
                   const std::vector<OutlinePoint>& pts) {
  double env[6] = {0, 0, 0, 0, 0, 0};
  objEnvelope(const_cast<GObj*>(&h->g), env);
  const double from[3] = {env[0] - 1e-7, env[4] + 1e-7, 0};
  const int32_t n = static_cast<int32_t>(pts.size());
  for (double f = 10; f <= 1e5; f *= 5) {
    for (int32_t i = 0; i < n; ++i) {
      double ahead[3], behind[3];
      o.at(pts[i].s + f * kClipSame, ahead);
      o.at(pts[i].s - f * kClipSame, behind);
      const int32_t a = crossings(boundary, from, ahead) & 1, b = crossings(boundary, from, behind) & 1;
      if (a != b && a) return i;
    }
  }
  return 0;
}

// The outline segments that close the region, or false when the walk does not
// land on its start again within twice the number of points: one lap takes
// exactly that number, and an odd number of piece ends on the outline (ends
// off it by less than the box's slack but more than kClipSame) or a start
// that is no beginning of the region would walk on for ever.
bool closingWalk(const std::vector<OutlinePoint>& pts, int32_t start, std::vector<std::vector<double>>* segs) {
  const int32_t n = static_cast<int32_t>(pts.size());
  const int32_t bound = 2 * n;
  int32_t steps = 0;
  int32_t k = start;
  for (;;) {
    // Along the outline to the next piece end.
    do {
      const int32_t next = (k + 1) % n;
      const double* a = pts[k].p;
      const double* b = pts[next].p;
      if (!same(a[0], b[0]) || !same(a[1], b[1])) segs->push_back({a[0], a[1], b[0], b[1]});
      k = next;
      if (++steps >= bound) return false;
    } while (pts[k].corner);
    // Over the outside to the piece end after it.
    do {
      k = (k + 1) % n;
      if (++steps >= bound) return false;
    } while (pts[k].corner);
    if (k == start) return true;
  }
}

void addHatch(const HatchObj* h, const Group* pieces) {
  GObj* made = objNew(hatchClass());
  HatchObj* c = hatchOf(made);
  if (!c) return;
  c->boundary = grpCopy(pieces, 1);
  objRef(c->boundary);
  if (h->style) styleRef(h->style);
  c->style = h->style;
  // Membership of an index or the current objects is the original's alone.
  c->g.flags = h->g.flags & ~(kGobjInSieve | kGobjCurObj | kGobjDamagePending | kGobjSetMark);
  c->g.color = h->g.color;
  // The same frame gives the same lines as the original's, clipped.
  c->rotationOffset = h->rotationOffset;
  std::copy_n(h->xAxis, 3, c->xAxis);
  std::copy_n(h->yAxis, 3, c->yAxis);
  hatchChange(made);
  grpAdd(made);
}

bool isCut(GObj* obj) { return objInClass(obj, "curve") > 0 || objInClass(obj, "wall") > 0; }

// Adds the pieces of obj inside the box to the open group.
void addPiecesInBox(GObj* obj, const Group* edges, const double box[4]) {
  Group* split = nullptr;
  vwSplitCurve(obj, edges, &split);
  grpForEach(split, [&](GObj* p) {
    if (vwObjInBox(p, box)) grpAdd(p);
    return 0;
  });
  grpFree(split);
}

}  // namespace

Group* clipEdges(const double box[4]) {
  const double l = box[kClipLeft], t = box[kClipTop], r = box[kClipRight], b = box[kClipBottom];
  const double corners[5][2] = {{l, b}, {r, b}, {r, t}, {l, t}, {l, b}};
  grpBegin();
  for (int i = 0; i < 4; ++i) grpAdd(lineAt(corners[i], corners[i + 1]));
  return grpEnd();
}

void vwSplitCurve(GObj* obj, const Group* cutters, Group** out) {
  if (obj && isCut(obj)) {
    *out = trimSplitCurve(obj, cutters);
    return;
  }
  grpBegin();
  *out = grpEnd();
}

int vwObjInBox(GObj* obj, const double box[4]) {
  for (double t : {0.323, 0.532, 0.677}) {
    double p[3] = {std::numeric_limits<double>::quiet_NaN(), 0, 0};
    objEvalPt(obj, t, p);
    const bool in = p[0] >= box[kClipLeft] - kClipInBoxSlack && p[0] <= box[kClipRight] + kClipInBoxSlack &&
                    p[1] >= box[kClipBottom] - kClipInBoxSlack && p[1] <= box[kClipTop] + kClipInBoxSlack;
    if (!in) return 0;
  }
  return 1;
}

int hatchClipToBox(GObj* obj, const double box[4]) {
  HatchObj* h = hatchOf(obj);
  if (!h || !h->boundary) return 0;
  const Outline o{box[kClipLeft], box[kClipTop], box[kClipRight], box[kClipBottom]};
  Group* edges = clipEdges(box);

  const std::vector<Member> boundary = membersOf(h->boundary);
  // A member clear of the rectangle has no piece in it, and one well inside
  // it is not cut: the split is for the members near its sides.
  const double near = 2 * kClipInBoxSlack;
  grpBegin();
  for (const Member& m : boundary) {
    if (objInClass(m.obj, "curve") <= 0) continue;
    const double* e = m.env;
    if (e[3] < o.left - near || e[0] > o.right + near || e[4] < o.bottom - near || e[1] > o.top + near) continue;
    if (e[0] > o.left + near && e[3] < o.right - near && e[1] > o.bottom + near && e[4] < o.top - near)
      grpAdd(m.obj);
    else
      addPiecesInBox(m.obj, edges, box);
  }
  Group* pieces = grpEnd();

  std::vector<std::vector<double>> ends;
  grpForEach(pieces, [&](GObj* p) {
    for (double t : {0.0, 1.0}) {
      double at[3] = {0, 0, 0};
      objEvalPt(p, t, at);
      if (o.on(at)) ends.push_back({at[0], at[1], 0});
    }
    return 0;
  });

  std::vector<std::vector<double>> segs;
  if (ends.empty()) {
    // Nothing crosses: the rectangle is wholly inside or wholly outside the
    // region, as its top-left corner is.
    double env[6] = {0, 0, 0, 0, 0, 0};
    objEnvelope(obj, env);
    const double corner[3] = {o.left, o.top, 0}, away[3] = {env[0] - 1, env[4] + 1, 0};
    if (crossings(boundary, corner, away) & 1) {
      const double c[5][2] = {{o.left, o.bottom}, {o.right, o.bottom}, {o.right, o.top}, {o.left, o.top},
                              {o.left, o.bottom}};
      for (int i = 0; i < 4; ++i) segs.push_back({c[i][0], c[i][1], c[i + 1][0], c[i + 1][1]});
    }
  } else {
    const std::vector<OutlinePoint> pts = outlinePoints(o, ends);
    if (!closingWalk(pts, startPoint(h, boundary, o, pts), &segs)) {
      print("hatchClipToBox: the outline walk of hatch %u did not close; the outline is left out\n",
            static_cast<unsigned>(h->g.id));
      segs.clear();
    }
  }

  int added = 0;
  if (!segs.empty() || CountGroup(pieces) > 0) {
    grpBegin();
    grpAddGroup(pieces);
    for (const auto& s : segs) grpAdd(lineAt(&s[0], &s[2]));
    Group* boundary = grpEnd();
    addHatch(h, boundary);
    grpFree(boundary);
    added = 1;
  }
  grpFree(pieces);
  grpFree(edges);
  return added;
}

void clumpClipToBox(GObj* container, GObj* obj, const double box[4]) {
  if (ClumpObj* k = clumpOf(obj)) {
    grpBegin();
    containEach(k->first, [&](GObj* m) { clumpClipToBox(obj, m, box); });
    Group* clipped = grpEnd();
    grpAdd(clumpMake2(clipped));
    grpFree(clipped);
    return;
  }
  if (!container) return;
  if (isCut(obj)) {
    Group* edges = clipEdges(box);
    addPiecesInBox(obj, edges, box);
    grpFree(edges);
  } else if (hatchOf(obj)) {
    hatchClipToBox(obj, box);
  }
}

int vwBoxCornerInside(const double env[6], const double box[4]) {
  auto inside = [box](double x, double y) {
    return x > box[kClipLeft] && x < box[kClipRight] && y > box[kClipBottom] && y < box[kClipTop];
  };
  const double lo[2] = {env[0], env[1]}, hi[2] = {env[3], env[4]};
  return inside(lo[0], lo[1]) || inside(lo[0], hi[1]) || inside(hi[0], hi[1]) || inside(hi[0], lo[1]);
}

int vwClipCorners(const Group* group, const double box[4], Group** out) {
  Group* edges = clipEdges(box);
  grpBegin();
  grpForEach(group, [&](GObj* obj) {
    if (isCut(obj)) {
      addPiecesInBox(obj, edges, box);
    } else if (clumpOf(obj)) {
      clumpClipToBox(nullptr, obj, box);
    } else if (hatchOf(obj)) {
      hatchClipToBox(obj, box);
    } else {
      double env[6] = {0, 0, 0, 0, 0, 0};
      objEnvelope(obj, env);
      if (vwBoxCornerInside(env, box)) grpAdd(obj);
    }
    return 0;
  });
  *out = grpEnd();
  grpFree(edges);
  return 0;
}
