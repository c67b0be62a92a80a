// Surface selection. The candidates and the highlighted faces each hold one
// count on their pcurves, so that a face deleted between two calls is still
// a live record when it is toggled or put back; surfselClose drops them.
// The candidates are kept sorted by increasing squared device distance.
#include "freeform/surfsel.h"

#include <algorithm>
#include <cmath>

#include "classes/clstool.h"
#include "classes/pcurve.h"
#include "model/cbox.h"
#include "model/ctm.h"
#include "model/damage.h"
#include "model/layer.h"
#include "model/penc.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "view/wplane.h"

namespace {

constexpr double kMinRegionTol = 0.01;
constexpr double kCrossingSlack = 1e-5;  // of the box diagonal: two crossings this near are one vertex

std::vector<SurfCandidate> candidates;
std::vector<GObj*> highlighted;  // newest first

struct LayerView {
  bool on = false;
  int32_t work = 0;
  std::vector<std::string> hidden;
};
LayerView layerView;

void dropAll(std::vector<GObj*>* objs) {
  for (GObj*& o : *objs) objDeRef(&o);
  objs->clear();
}

// The working record of one collection.
struct Collect {
  const double* probe;
  GObj* visiting;  // the compound pcurve whose members are asked
  GObj* lastInserted;
  std::vector<SurfCandidate> found;
};

void insert(Collect* c, double d, double t) {
  if (c->visiting == c->lastInserted) return;
  const auto at = std::find_if(c->found.begin(), c->found.end(), [d](const SurfCandidate& e) { return e.dist2 > d; });
  if (at - c->found.begin() >= kSurfMaxCandidates) return;
  c->found.insert(at, {c->visiting, d, t});
  if (c->found.size() > static_cast<size_t>(kSurfMaxCandidates)) c->found.pop_back();
  c->lastInserted = c->visiting;
}

void askMembers(Collect* c, PcurveObj* p) {
  for (GObj* m = p->first; m; m = m->next) {
    double tol = kSurfNearestTol, d = -1, t = -1;
    if (objNearest2d(m, c->probe, &tol, nullptr, &d, &t, reinterpret_cast<void*>(1)) != 0) continue;
    if (d >= 0 && d < kSurfReach2) insert(c, d, t);
  }
  for (PcurveObj* h = p->firstHole; h; h = h->nextHole) askMembers(c, h);
}

int visit(GObj* obj, void* data) {
  PcurveObj* p = pcurveOf(obj);
  if (!p) return 0;
  auto* c = static_cast<Collect*>(data);
  c->visiting = obj;
  askMembers(c, p);
  return 0;
}

// The region's outline in device coordinates: the segments of every
// polyline the linearisation hands out.
struct Outline {
  const double* probe;
  double last[2];
  bool started;
  std::vector<double> xs;  // crossings with the probe's horizontal line
};

void toDevice(const double* world, double out[2]) {
  double d[3] = {world[0], world[1], 0};
  if (const double* m = ctmCurOut()) vectXform3(world, m, d);
  out[0] = d[0];
  out[1] = d[1];
}

int outlineMove(const double* pt, void* data) {
  auto* o = static_cast<Outline*>(data);
  toDevice(pt, o->last);
  o->started = true;
  return 0;
}

int outlineLine(const double* pt, void* data) {
  auto* o = static_cast<Outline*>(data);
  double p[2];
  toDevice(pt, p);
  if (o->started) {
    const double y = o->probe[1];
    const double lo = std::min(o->last[1], p[1]), hi = std::max(o->last[1], p[1]);
    // A level segment meets the line nowhere in particular; its ends are
    // the neighbours' crossings.
    if (y >= lo && y <= hi && hi > lo)
      o->xs.push_back(o->last[0] + (y - o->last[1]) * (p[0] - o->last[0]) / (p[1] - o->last[1]));
  }
  o->last[0] = p[0];
  o->last[1] = p[1];
  o->started = true;
  return 0;
}

double boxDiagonal(const GObj* obj) {
  if (cboxIsEmpty(obj->box)) return 0;
  double v[6];
  cboxToDoubles(6, obj->box, v);
  const double dx = v[3] - v[0], dy = v[4] - v[1], dz = v[5] - v[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

void surfDropCandidates() {
  for (SurfCandidate& c : candidates) objDeRef(&c.pcurve);
  candidates.clear();
}

void surfCollect(const double probe[2]) {
  surfDropCandidates();
  Collect c{probe, nullptr, nullptr, {}};
  RECT box;
  box.left = static_cast<LONG>(probe[0] - kSurfProbeBox);
  box.top = static_cast<LONG>(probe[1] - kSurfProbeBox);
  box.right = static_cast<LONG>(probe[0] + kSurfProbeBox);
  box.bottom = static_cast<LONG>(probe[1] + kSurfProbeBox);
  ctmKeep(1);
  if (Sieve* s = sieveCurrent()) sieveEnum(s, visit, &c, 0, &box, 0, 0);
  ctmKeep(-1);
  for (SurfCandidate& e : c.found) objRef(e.pcurve);
  candidates = std::move(c.found);
}

const std::vector<SurfCandidate>& surfCandidates() { return candidates; }

int32_t surfEnclosing(const double probe[2]) {
  for (size_t k = 0; k < candidates.size(); ++k)
    if (surfPointInRegion(candidates[k].pcurve, probe)) return static_cast<int32_t>(k);
  return 0;
}

double surfRegionTolerance() {
  const int32_t a[2] = {0, 0}, b[2] = {0, classToolSeams.hitRadius()};
  double wa[3], wb[3];
  vwScreenToWPlane(a, wa);
  vwScreenToWPlane(b, wb);
  const double d = PtDistance3(wa, wb);
  return d >= kMinRegionTol ? d : kMinRegionTol;
}

bool surfPointInRegion(GObj* pcurve, const double probe[2]) {
  Outline o{probe, {0, 0}, false, {}};
  objLinearize(pcurve, surfRegionTolerance(), outlineMove, outlineLine, &o);
  std::vector<double>& xs = o.xs;
  std::sort(xs.begin(), xs.end());
  const size_t n = xs.size();
  if (n % 2 == 1 && n > 2) {
    // An odd count means a vertex on the line was met once too few.
    const double slack = kCrossingSlack * boxDiagonal(pcurve);
    for (size_t k = 0; k + 1 < n; ++k)
      if (std::fabs(xs[k + 1] - xs[k]) <= slack) {
        xs.insert(xs.begin() + static_cast<std::ptrdiff_t>(k), xs[k]);
        break;
      }
  }
  const auto left = std::count_if(xs.begin(), xs.end(), [&](double x) { return x < probe[0]; });
  return left % 2 == 1 && static_cast<size_t>(left) < xs.size();
}

void surfHighlight(GObj* obj, double width) {
  penSizeSet(obj, width);
  objChanged(obj, 1);
}

namespace {

// Back to plain, its area to be repainted.
void unhighlight(GObj* obj) {
  surfHighlight(obj, kSurfPlain);
  objDamage(obj);
}

}  // namespace

void surfToggle(int32_t index, int32_t replace) {
  const auto n = static_cast<int32_t>(candidates.size());
  if (n == 0) return;
  GObj* c = candidates[static_cast<size_t>(((index % n) + n) % n)].pcurve;
  objRef(c);
  if (replace && !highlighted.empty()) {
    unhighlight(highlighted.front());
    objDeRef(&highlighted.front());
    highlighted.front() = c;
  } else {
    // With nothing to replace the candidate heads the list all the same:
    // a face highlighted outside it could never be put back.
    highlighted.insert(highlighted.begin(), c);
  }
  if (c->flags & kGobjSelected) {
    unhighlight(c);
    objSelect(c, 0);
  } else {
    surfHighlight(c, kSurfHighlighted);
    objSelect(c, 1);
  }
}

void surfDeselectAll() {
  for (GObj* o : highlighted) {
    unhighlight(o);
    objSelect(o, 0);
  }
  dropAll(&highlighted);
}

void surfRedrawHighlighted() {
  for (GObj* o : highlighted) surfHighlight(o, kSurfHighlighted);
}

const std::vector<GObj*>& surfHighlightedList() { return highlighted; }

int32_t surfLayerToggle() {
  if (layerView.on) {
    for (const std::string& name : layerView.hidden) aLayerHide(name.data(), static_cast<int32_t>(name.size()), 0);
    layerSetWork(layerView.work);
    layerView = LayerView{};
    return 0;
  }
  // Looked up at every call: each document has its own "Loops".
  const int32_t loops = layerLookup("Loops", 1);
  if (loops < 0) return loops;
  layerView.work = layerWork();
  int32_t visible = 1;
  const char* name = nullptr;
  if (aLayerGet(loops, &name, &visible) && name && !visible) aLayerHide("Loops", 5, 0);
  layerSetWork(loops);
  if (GObj* def = objSeams.defaultObject()) layerNoSetStyle(def, loops);
  const int32_t count = LayersCount();
  for (int32_t k = 0; k < count; ++k) {
    if (k == loops) continue;
    name = nullptr;
    visible = 0;
    int32_t length = 0;
    if (!aLayerGet(k, &name, &visible) || !name || !visible) continue;
    if (LayerIdToName(k, &name, &length) != 0) continue;
    if (aLayerHide(name, length, 1) == 0) layerView.hidden.emplace_back(name, static_cast<size_t>(length));
  }
  layerView.on = true;
  return 0;
}

bool surfLayerOn() { return layerView.on; }
const std::vector<std::string>& surfLayerHidden() { return layerView.hidden; }

void surfselClose() {
  surfDropCandidates();
  dropAll(&highlighted);
  layerView = LayerView{};
}
