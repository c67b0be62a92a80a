// The search widens its square in steps (4, 8, 16 … pixels up to the hit
// radius) so that the common case, an object right under the cursor, looks
// at few objects. Each step keeps only the candidates in its own distance
// band, so nothing found in an earlier step is listed twice.
#include "tools/nearest.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/translate.h"
#include "classes/clstool.h"
#include "fe/class.h"
#include "model/ctm.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/layerc.h"
#include "model/sieve.h"
#include "tools/pick.h"
#include "view/vwmodel.h"
#include "view/vwobj.h"
#include "view/vwview.h"
#include "view/wplane.h"

namespace {

struct Entry {
  GObj* obj;  // referenced
  double dist;
  double t;
};

// State shared by one nearestRun and the candidate calls it makes. Entries 0 to n - 1 stay sorted
// by rising dist, and each holds one reference that nearestRun gives back.
struct Search {
  const NearestReq* req;
  double low, high;  // squared pixels
  int32_t n;
  Entry entries[kNearestMax];
  int32_t construction;
  double hatchPenalty;
  int32_t depth;
  bool inVolume;
  // The class answers of the last class seen: most objects share a few classes.
  uint16_t memoCls;
  bool memoIn;
  bool memoHatch;
};

int32_t bands = 0;
constexpr double kTolerance = 0.1;

int32_t layerNumber(const char* name) {
  const char* local = name;
  translate(0, name, &local);
  const int32_t n = layerLookup(local, 0);
  return n < 0 ? -1 : n;
}

// Keeps the nearest req->count entries in order. Equal distances leave the earlier find in front,
// since only larger ones are passed. With count 2 and distances 1 and 4 held, a 9 lands at index 2
// and is refused, while a 3 pushes the 4 out.
void insert(Search& s, GObj* obj, double d, double t) {
  int32_t at = s.n;
  while (at > 0 && s.entries[at - 1].dist > d) --at;
  if (at >= s.req->count || at >= kNearestMax) return;
  if (s.n == kNearestMax || s.n == s.req->count) {
    objDeRefT(&s.entries[s.n - 1].obj);
    --s.n;
  }
  std::memmove(s.entries + at + 1, s.entries + at, sizeof(Entry) * static_cast<size_t>(s.n - at));
  objRef(obj);
  s.entries[at] = Entry{obj, d, t};
  ++s.n;
}

int candidate(GObj* obj, void* data);

int member(void* item, void* data) { return candidate(static_cast<GObj*>(item), data); }

int candidate(GObj* obj, void* data) {
  Search& s = *static_cast<Search*>(data);
  const NearestReq& r = *s.req;
  if ((obj->flags & (kGobjHidden | kGobjMasked)) && !s.inVolume) return 0;
  if (obj->viewNo && obj->viewNo != vwGetCurViewNo()) return 0;
  // With lookin a compound is not a candidate itself: its members come back through here. The old
  // inVolume is restored afterwards, and a plain compound inside a volume still counts as in the
  // volume.
  if (r.lookin && objIsCompound(obj) > 0) {
    const bool was = s.inVolume;
    s.inVolume = was || objInClass(obj, "volume") > 0;
    ++s.depth;
    objEnumMembers(obj, member, &s, 0);
    --s.depth;
    s.inVolume = was;
    return 0;
  }
  // Class 0 is looked up afresh, because a zeroed memo holds no answer yet.
  if (obj->head.cls != s.memoCls || !s.memoCls) {
    s.memoCls = obj->head.cls;
    s.memoIn = objInClass(obj, r.cls) > 0;
    s.memoHatch = objInClass(obj, "hatch") > 0;
  }
  if (!s.memoIn) return 0;
  if (!s.inVolume && (obj->flags & r.mask) != r.value) return 0;
  double d = -1, t = -1, tol = kTolerance;
  if (objNearest2d(obj, r.probe, &tol, nullptr, &d, &t, nullptr) != 0 || d < 0) return 0;
  if (s.memoHatch) d += s.hatchPenalty;
  if (s.construction >= 0 && obj->layer == s.construction) d += 0.9;
  // Tested after the penalties, so a penalised object may wait for a later band. The negated form
  // also drops a distance that is not a number.
  if (!(d >= s.low && d < s.high)) return 0;
  double p[3], screen[3];
  // The depth discount comes after the band test, so it reorders objects within a band but moves
  // none into another. At weight 0.5 a distance of 16 becomes 15; a larger screen z ranks nearer.
  if (objEvalPt(obj, t, p) == 0) {
    vwWorldToScreen(p, screen);
    d -= d * 0.125 * nearestDepthWeight(screen[2]);
  }
  GObj* taken = obj;
  GObj* copy = nullptr;
  if (r.xform && s.depth > 0 && objCopyXform(obj, ctmGetKept(), &copy) == 0 && copy) taken = copy;
  insert(s, taken, d, t);
  // insert refused the copy, so nobody holds it.
  if (copy && copy->head.ref == 0) objFree(copy);
  if (t > 0.5)
    obj->flags |= kGobjNearEnd;
  else
    obj->flags &= static_cast<uint16_t>(~kGobjNearEnd);
  return 0;
}

}  // namespace

// The middle branch meets the outer ones at the limits: 1/1024 at -1024, 0.5 at 0 and 1 - 1/1024
// at 1024. With a result between 0 and 1, candidate takes off at most an eighth.
double nearestDepthWeight(double z) {
  if (z >= -1024 && z <= 1024) return ((z + 1024) * 1022 + 2048) / 2097152.0;
  return z > 1024 ? 1 - 1 / z : -1 / z;
}

NearestReq nearestDefaults() {
  NearestReq r{};
  r.count = 1;
  std::strcpy(r.cls, "gobject");
  r.mask = kNearestMask;
  return r;
}

int32_t nearestRun(const NearestReq& req, Group** result) {
  bands = 0;
  // Opened before the model is checked, so that grpEnd below has its match and the caller gets an
  // empty group when there is no sieve.
  grpBegin();
  int32_t found = 0;
  Model* model = vwGetCurModel();
  Sieve* sieve = model ? model->sieve : nullptr;
  const int32_t want = std::clamp(req.count, 1, kNearestMax);
  if (sieve) {
    const double r = req.radius > 0 ? req.radius : std::max(classToolSeams.hitRadius(), 1);
    const double h = classToolSeams.hitRadius();
    Search s{};
    s.req = &req;
    s.construction = layerNumber("Construction");
    // With hit radius 5 the penalty is 24, so a hatch at distance 0 still falls below 5 squared;
    // from radius 6 on it stays at 35.
    s.hatchPenalty = std::min(h * h - 1, 35.0);
    s.low = -1;
    double b = std::min(r, 4.0);
    NearestReq wanted = req;
    wanted.count = want;
    s.req = &wanted;
    // candidate reads the kept transform while this is on, so the matching -1 must follow on each
    // way out.
    ctmKeep(1);
    for (;;) {
      ++bands;
      // Radius 10 gives the bands below 16, 16 to 64 and 64 to 100 squared pixels; the last step
      // is cut to the radius.
      s.high = b * b;
      const auto ib = static_cast<int32_t>(std::ceil(b));
      const RECT rect{static_cast<int32_t>(std::floor(req.probe[0])) - ib, static_cast<int32_t>(std::floor(req.probe[1])) - ib,
                      static_cast<int32_t>(std::ceil(req.probe[0])) + ib, static_cast<int32_t>(std::ceil(req.probe[1])) + ib};
      s.n = 0;
      wanted.count = want - found;
      sieveEnum(sieve, candidate, &s, 0, &rect, 0, 0);
      for (int32_t i = 0; i < s.n; ++i) {
        grpAdd(s.entries[i].obj);
        objDeRefT(&s.entries[i].obj);
        ++found;
      }
      if (found >= want || b >= r) break;
      s.low = s.high;
      b = std::min(2 * b, r);
    }
    ctmKeep(-1);
  }
  Group* g = grpEnd();
  if (result)
    *result = g;
  else
    grpFree(g);
  return found;
}

int32_t nearestFind(const double probe[2], int32_t count, const char* cls, int32_t clsLength, int32_t radius,
                    uint16_t mask, uint16_t value, Group** result) {
  NearestReq r = nearestDefaults();
  r.probe[0] = probe[0];
  r.probe[1] = probe[1];
  r.count = count;
  if (cls && clsLength > 0) {
    const auto n = static_cast<size_t>(std::min(clsLength, 8));
    std::memcpy(r.cls, cls, n);
    r.cls[n] = 0;
  }
  r.radius = radius;
  r.mask |= mask;
  // A value bit must also be in the mask, or no object can match.
  r.value |= value;
  return nearestRun(r, result);
}

int32_t nearestBands() { return bands; }

namespace {

struct NearPt {
  double screen[2];
  double tol;
  int (*fn)(GObj*, void*, double);
  void* arg;
};

int nearPtVisit(GObj* obj, void* data) {
  auto& n = *static_cast<NearPt*>(data);
  if (obj->flags & (kGobjHidden | kGobjMasked)) return 0;
  if (obj->viewNo && obj->viewNo != vwGetCurViewNo()) return 0;
  if (objInClass(obj, "curve") <= 0) return 0;
  pickTakeHit();
  const int rc = objPick(obj);
  if (pickTakeHit() == 0 && rc == 0) return 0;
  double d = -1, t = -1, tol = n.tol / 100;
  if (objNearest2d(obj, n.screen, &tol, nullptr, &d, &t, nullptr) != 0 || d < 0) return 0;
  // d is a squared distance: a tolerance of 3 accepts less than 9. The callback's result is not
  // used, so it cannot stop the walk.
  if (d < n.tol * n.tol) n.fn(obj, n.arg, t);
  return 0;
}

}  // namespace

void nearPtEnum(const double point[3], double tolerance, int (*fn)(GObj* curve, void* arg, double t), void* arg) {
  Model* model = vwGetCurModel();
  Sieve* sieve = model ? model->sieve : nullptr;
  if (!sieve || !fn) return;
  int32_t px[2];
  vwWorldToPixel(point, px);
  double screen[3];
  vwWorldToScreen(point, screen);
  const RECT rect{px[0] - 4, px[1] - 4, px[0] + 4, px[1] + 4};
  // Other pick tests share this rectangle, so the caller's is saved here and put back after the
  // walk.
  RECT saved{};
  pickGetRect(&saved);
  pickSetRect(&rect);
  NearPt n{{screen[0], screen[1]}, tolerance, fn, arg};
  sieveEnum(sieve, nearPtVisit, &n, 0, &rect, 0, 0);
  pickSetRect(&saved);
}
