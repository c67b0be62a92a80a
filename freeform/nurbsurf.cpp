#include "freeform/nurbsurf.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "base/util.h"
#include "freeform/spleval.h"
#include "freeform/spline.h"
#include "freeform/xpoly.h"

// A surface's net is nu rows of nv points; row i is also the B-spline of
// order v over the v knots (its row curve), so a point at (u, v) is the
// curve of order u through the row curves' values at v. Points are held
// homogeneous (coordinates times weight) as the spline kernel takes them.
// The iso-curves are piecewise splines, each linked to its B-spline form,
// one reference each; a trimmed surface draws instead the pieces of them
// inside its regions and the 3D images of its loops.

namespace {

uint16_t nurbCls = 0;

constexpr double kEndBand = 0.00001;
constexpr double kTrimTolerance = 0.003;
constexpr double kTrimStep = 0.1;
constexpr uint16_t kIsoClearedFlags = kGobjCtlPtsShown | kGobjHidden;

bool rational(const NurbSurf* s) { return s->flags & kNurbRational; }

// (k − k0)·f with f = 1 / (kl − k0), or f = 1 when that fails.
void normalizeKnots(double* k, int32_t n) {
  if (n < 1) return;
  const double k0 = k[0];
  double f = 1.0;
  if (safediv(1.0, k[n - 1] - k0, &f) != 0) f = 1.0;
  for (int32_t i = 0; i < n; ++i) k[i] = (k[i] - k0) * f;
}

void freeChain(GObj** first) {
  GObj* c = *first;
  *first = nullptr;
  while (c) {
    GObj* next = c->next;
    c->next = nullptr;
    objDeRef(&c);
    c = next;
  }
}

void pushChain(GObj** first, GObj* c) {
  GObj** at = first;
  while (*at) at = &(*at)->next;
  c->next = nullptr;
  *at = c;
}

void freeRowCurves(NurbSurf* s) {
  if (!s->rowCurves) return;
  for (int32_t i = 0; i < s->nu; ++i) FreeSpline(s->rowCurves[i]);
  uFree(&s->rowCurves);
}

void freeIso(NurbSurf* s) {
  if (!s->iso) return;
  const int32_t n = s->iu + s->iv;
  for (int32_t i = 0; i < n; ++i) objDeRef(&s->iso[i]);
  uFree(&s->iso);
}

// Rows of one column: the j-th point (and weight) of every row.
struct Rows {
  std::vector<double> x, y, z, w;
  explicit Rows(int32_t n) : x(n), y(n), z(n), w(n) {}
  Spline* make(int32_t order, int32_t n, bool rat, const double* knots) const {
    return splMakeBSpline(order, n, 0, x.data(), y.data(), z.data(), rat ? w.data() : nullptr, knots);
  }
};

Spline* rowCurve(const NurbSurf* s, int32_t i) {
  Rows r(s->nv);
  for (int32_t j = 0; j < s->nv; ++j) {
    r.x[j] = s->rows[i].points[3 * j];
    r.y[j] = s->rows[i].points[3 * j + 1];
    r.z[j] = s->rows[i].points[3 * j + 2];
    r.w[j] = rational(s) ? s->rows[i].weights[j] : 1.0;
  }
  return r.make(s->orderV, s->nv, rational(s), s->vKnots);
}

Spline** makeRowCurves(const NurbSurf* s) {
  Spline** out = nullptr;
  uAllocT(&out, nullptr, s->nu);
  for (int32_t i = 0; i < s->nu; ++i) out[i] = rowCurve(s, i);
  return out;
}

// The evaluation's working block (NurbSurf::evalRows), made with every new
// set of row curves and freed with them, so that what it keeps is always
// theirs: a flag (1 when the u knots make a curve), the u knots as the
// curve across the rows holds them (normalised once more), the u basis and
// the v basis (each the parameter it was taken at, NaN at first, its span
// and values), then for
// every row the v its value was last taken at (NaN at first) and that
// homogeneous value. Every row curve holds the v knots alike (made the same
// way from the same knots), so one span and basis at v serve them all.
// Then the curves along v at the last u and along u at the last v, each
// over one span, in power form (below). Last, the iso-curve's control
// values at the last u over one v span (below).
constexpr int32_t kRowSlot = 5;
constexpr int32_t kBasisSlot = 2 + kSplMaxOrder;
constexpr int32_t kCurveSlot = 7 + 4 * kSplMaxOrder;
constexpr int32_t kIsoSlot = 2 + 4 * kSplMaxOrder;

double* evalBlock(NurbSurf* s) {
  if (s->evalRows) return s->evalRows;
  const int32_t nk = s->nu + s->orderU;
  double* b = uAllocT(&s->evalRows, nullptr, 1 + nk + 2 * kBasisSlot + kRowSlot * s->nu + 2 * kCurveSlot + kIsoSlot);
  double* knots = b + 1;
  std::copy_n(s->uKnots, nk, knots);
  const bool curve = splNormalizeKnots(knots, nk) == 0 && splValid(s->orderU, 3, s->nu, knots) &&
                     splClamped(s->orderU, s->nu, knots);
  b[0] = curve ? 1.0 : 0.0;
  knots[nk] = knots[nk + kBasisSlot] = NAN;
  for (int32_t i = 0; i < s->nu; ++i) knots[nk + 2 * kBasisSlot + kRowSlot * i] = NAN;
  double* curves = knots + nk + 2 * kBasisSlot + kRowSlot * s->nu;
  std::fill_n(curves, 2 * kCurveSlot + kIsoSlot, 0.0);
  curves[0] = curves[kCurveSlot] = curves[2 * kCurveSlot] = NAN;
  return b;
}

bool sameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// The v basis slot at v, over the v knots every row curve holds alike.
void basisAt(double* basis, const Spline* c, double v) {
  if (sameBits(basis[0], v)) return;
  const double t = std::clamp(v, 0.0, 1.0);
  const int32_t j = splFindSpan(t, c->knots, 0, c->order, c->pointCount - 1);
  splBasis(j, c->knots, c->order, t, basis + 2);
  basis[1] = j;
  basis[0] = v;
}

// Row i's homogeneous value at v (weight 1.0 when plain), as evaluating its
// row curve gives it (the same span, basis and sums), kept for the next
// point at the same v.
const double* rowAt(NurbSurf* s, double* basis, double* slots, int32_t i, double v) {
  double* slot = slots + kRowSlot * i;
  if (sameBits(slot[0], v)) return slot + 1;
  const Spline* c = s->rowCurves[i];
  const int32_t k = c->order;
  basisAt(basis, c, v);
  const int32_t first = static_cast<int32_t>(basis[1]) - k + 1;
  const double* n = basis + 2;
  const double* rows[4] = {c->xRow, c->yRow, c->zRow, c->wRow};
  double h[4] = {0, 0, 0, 1};
  for (int32_t r = 0; r < (rational(s) ? 4 : 3); ++r) {
    double sum = 0;
    for (int32_t m = 0; m < k; ++m) sum += n[m] * rows[r][first + m];
    h[r] = sum;
  }
  std::copy_n(h, 4, slot + 1);
  slot[0] = v;
  return slot + 1;
}

// A curve along one parameter at a fixed value of the other, over one
// span, in power form: along v, the u basis's sum of the row curves' spans;
// along u, the span of the curve across the rows' values kept at v. A sweep
// at one u or one v then takes Horner's scheme alone where each point would
// otherwise take a basis and order-many rows; the form is made once a few
// points running fall in the same span at the same fixed value, and like
// the kept rows lives as long as the row curves. The form is made only
// when the step from the last point leaves room for several more in the
// span: making it costs about as much as a few points, and a net of many
// spans has few points in each. Slots: the fixed value (NaN at first), the
// span, its two knots, 1 / width, the last parameter, whether made, then
// the coefficients.
constexpr double kCurvePointsLeft = 3;

bool fromCurve(const double* curve, double fixed, double t, int32_t order, double a[4]) {
  if (curve[6] == 0 || !sameBits(curve[0], fixed) || !(curve[2] < t && t < curve[3])) return false;
  splPowerValue(reinterpret_cast<const double(*)[4]>(curve + 7), order, (t - curve[2]) * curve[4], a);
  return true;
}

// Follows the points at the fixed value in the span (t, over those
// knots); true when the form is to be made now.
bool curveDue(double* curve, double fixed, int32_t span, double t, const double* knots) {
  if (!sameBits(curve[0], fixed) || curve[1] != span) {
    curve[0] = fixed, curve[1] = span, curve[5] = t, curve[6] = 0;
    return false;
  }
  const double step = std::fabs(t - curve[5]);
  curve[5] = t;
  return curve[6] == 0 && step > 0 && knots[span + 1] - t >= kCurvePointsLeft * step && splSpanCacheEnabled();
}

void curveMade(double* curve, const double* knots, int32_t span) {
  curve[2] = knots[span], curve[3] = knots[span + 1], curve[4] = 1 / (curve[3] - curve[2]);
  curve[6] = 1;
}

double (*curveForm(double* curve))[4] { return reinterpret_cast<double(*)[4]>(curve + 7); }

// The iso-curve at a fixed u over one v span: its control values there,
// the u basis's sums of the rows' (each row's k values once, where taking
// the rows at every v would take them again at each point). A sweep along
// v at one u then takes a point from these and the v basis alone. Slots:
// u (NaN at first), the v span, then four lanes per value. It lives with
// the kept rows, and like the curves below only while forms may be kept.
const double* isoValues(NurbSurf* s, double* iso, double u, int32_t first, const double* basisU, int32_t spanV) {
  double(*q)[4] = reinterpret_cast<double(*)[4]>(iso + 2);
  if (sameBits(iso[0], u) && iso[1] == spanV) return iso + 2;
  const int32_t ku = s->orderU, kv = s->orderV, at = spanV - kv + 1;
  const int32_t lanes = rational(s) ? 4 : 3;
  std::fill_n(iso + 2, 4 * kv, 0.0);
  for (int32_t i = 0; i < ku; ++i) {
    const Spline* c = s->rowCurves[first + i];
    const double* rows[4] = {c->xRow, c->yRow, c->zRow, c->wRow};
    for (int32_t m = 0; m < kv; ++m)
      for (int32_t r = 0; r < lanes; ++r) q[m][r] += basisU[i] * rows[r][at + m];
  }
  iso[0] = u, iso[1] = spanV;
  return iso + 2;
}

void makeCurveAlongV(NurbSurf* s, double* curve, const double* iso, int32_t spanV) {
  const double* values[kSplMaxOrder];
  for (int32_t m = 0; m < s->orderV; ++m) values[m] = iso + 4 * m;
  const double* knots = s->rowCurves[0]->knots;
  if (splSpanPowerFormOf(knots, s->orderV, spanV, values, curveForm(curve))) curveMade(curve, knots, spanV);
}

bool ensureRowCurves(NurbSurf* s) {
  if (!s->rowCurves && s->rows && s->nu > 0) {
    s->rowCurves = makeRowCurves(s);
    uFree(&s->evalRows);
  }
  if (!s->rowCurves) return false;
  evalBlock(s);
  for (int32_t i = 0; i < s->nu; ++i)
    if (!s->rowCurves[i]) return false;
  return true;
}

// The curve of the given order through the curves' homogeneous values at t.
Spline* across(Spline* const* curves, int32_t n, double t, int32_t order, const double* knots, bool rat) {
  Rows r(n);
  for (int32_t i = 0; i < n; ++i) {
    double h[4] = {0, 0, 0, 1};
    if (curves[i]) splEvalHomogeneous(curves[i], t, 0, 0, h);
    r.x[i] = h[0];
    r.y[i] = h[1];
    r.z[i] = h[2];
    r.w[i] = rat ? h[3] : 1.0;
  }
  return r.make(order, n, rat, knots);
}

// The iso-curve as stored: its piecewise form (linked to the B-spline
// form), the surface's selected bit, flags 0x20 and 0x200 clear, one
// reference.
GObj* storedIso(const NurbSurf* s, Spline* b) {
  if (!b) return nullptr;
  Spline* c = splToPiecewise(b);
  if (!c) c = b;  // knots the piecewise form cannot hold: the B-spline form stands
  c->g.flags = static_cast<uint16_t>((c->g.flags & ~kIsoClearedFlags & ~kGobjSelected) |
                                     (s->g.flags & kGobjSelected));
  objRef(&c->g);
  return &c->g;
}

double step(int32_t count) { return count < 2 ? 0.0 : 1.0 / (count - 1); }

// --- Trimming ------------------------------------------------------------------------------

struct Polyline {
  std::vector<double> pts;  // x, y pairs
  std::vector<bool> starts;
};

int addPolyPoint(const double* q, void* d, bool start) {
  auto* pl = static_cast<Polyline*>(d);
  pl->pts.push_back(q[0]);
  pl->pts.push_back(q[1]);
  pl->starts.push_back(start);
  return 0;
}

Polyline linearize(GObj* curve, double tol) {
  Polyline p;
  objLinearizeWorld(
      curve, tol, [](const double* q, void* d) { return addPolyPoint(q, d, true); },
      [](const double* q, void* d) { return addPolyPoint(q, d, false); }, &p);
  return p;
}

// The parameters (ascending) where the iso-curve at b = level crosses the
// loops' segments; a runs along the iso-curve (x when alongX).
void crossings(const std::vector<Polyline>& loops, double level, bool alongX, std::vector<double>& out) {
  const int ia = alongX ? 0 : 1, ib = alongX ? 1 : 0;
  for (const Polyline& p : loops) {
    const size_t n = p.starts.size();
    for (size_t k = 1; k < n; ++k) {
      if (p.starts[k]) continue;
      const double a0 = p.pts[2 * (k - 1) + ia], b0 = p.pts[2 * (k - 1) + ib];
      const double a1 = p.pts[2 * k + ia], b1 = p.pts[2 * k + ib];
      if ((b0 >= level) == (b1 >= level)) continue;
      double q;
      if (safediv(level - b1, b0 - b1, &q) != 0) continue;
      const double t = std::clamp(a1 + (a0 - a1) * q, 0.0, 1.0);
      out.insert(std::upper_bound(out.begin(), out.end(), t), t);
    }
  }
}

void cutPieces(TrimRegion* r, GObj* iso, const std::vector<double>& ts) {
  for (size_t k = 0; k + 1 < ts.size(); k += 2) {
    GObj* piece = nullptr;
    if (objReParam(iso, ts[k], ts[k + 1], &piece) != 0 || !piece) continue;
    if (piece->head.cls == splClass()) {
      auto* sp = reinterpret_cast<Spline*>(piece);
      if (!(sp->splineFlags & kSplPiecewise)) {
        if (Spline* pw = splToPiecewise(sp)) piece = &pw->g;
      }
    }
    objRef(piece);
    pushChain(&r->pieces, piece);
  }
}

struct OnSurface {
  NurbSurf* s;
  XPolyLine* buf;
  double last[2];
};

void addSurfacePoint(OnSurface* o, double u, double v) {
  double p[3] = {0, 0, 0};
  nurbSurfEval(o->s, u, v, 0, p);
  AddPointToXPolyLine(o->buf, p);
}

// The interpolating spline through surface points along the parameter-plane
// curve, more of them on long segments.
Spline* curveOnSurface(NurbSurf* s, GObj* curve) {
  OnSurface o{s, AllocXPolyLine(100, 10), {0, 0}};
  objLinearizeWorld(
      curve, kTrimTolerance,
      [](const double* q, void* d) {
        auto* on = static_cast<OnSurface*>(d);
        addSurfacePoint(on, q[0], q[1]);
        on->last[0] = q[0];
        on->last[1] = q[1];
        return 0;
      },
      [](const double* q, void* d) {
        auto* on = static_cast<OnSurface*>(d);
        const double du = q[0] - on->last[0], dv = q[1] - on->last[1];
        const double dist = std::sqrt(du * du + dv * dv);
        if (dist > kTrimStep) {
          const auto n = static_cast<int32_t>(std::floor(10 * dist + 1));
          for (int32_t k = 1; k <= n; ++k) {
            const double f = static_cast<double>(k) / n;
            addSurfacePoint(on, on->last[0] + du * f, on->last[1] + dv * f);
          }
        } else {
          addSurfacePoint(on, q[0], q[1]);
        }
        on->last[0] = q[0];
        on->last[1] = q[1];
        return 0;
      },
      &o);
  Spline* c = MakeInterpolatingSpline(o.buf, 3);
  FreeXPolyLine(o.buf);
  if (c) c->g.flags &= static_cast<uint16_t>(~kIsoClearedFlags);
  return c;
}

}  // namespace

uint16_t nurbSurfClass() { return nurbCls; }
void nurbSurfSetClass(uint16_t cls) { nurbCls = cls; }

NurbSurf* nurbSurfOf(GObj* obj) {
  return obj && nurbCls && obj->head.cls == nurbCls ? reinterpret_cast<NurbSurf*>(obj) : nullptr;
}

bool nurbSurfShapeValid(int32_t ku, int32_t kv, int32_t nu, int32_t nv, const double* uk, const double* vk) {
  auto ok = [](int32_t k, int32_t n, const double* knots) {
    if (k < 2 || k > kSplMaxOrder || n < k || n > kSplMaxCount) return false;
    return !knots || splValid(k, 3, n, knots);
  };
  return ok(ku, nu, uk) && ok(kv, nv, vk);
}

void nurbSurfSetup(NurbSurf* s, int32_t ku, int32_t kv, int32_t nu, int32_t nv, int32_t iu, int32_t iv,
                   uint8_t flags) {
  s->orderU = ku;
  s->orderV = kv;
  s->nu = nu;
  s->nv = nv;
  s->iu = iu;
  s->iv = iv;
  s->flags = flags;
  uAllocT(&s->rows, nullptr, nu);
  for (int32_t i = 0; i < nu; ++i) {
    uAllocT(&s->rows[i].flags, nullptr, nv);
    uAllocT(&s->rows[i].points, nullptr, 3 * nv);
    if (flags & kNurbRational) uAllocT(&s->rows[i].weights, nullptr, nv);
  }
  uAllocT(&s->uKnots, nullptr, nu + ku);
  uAllocT(&s->vKnots, nullptr, nv + kv);
}

static int32_t make(int32_t ku, int32_t kv, int32_t nu, int32_t nv, const double* points, const double* weights,
                    const double* uk, const double* vk, int32_t iu, int32_t iv, GObj** result, bool iso) {
  if (!result) return -1;
  *result = nullptr;
  if (!nurbCls || !points || !uk || !vk || !nurbSurfShapeValid(ku, kv, nu, nv, uk, vk)) return -1;
  if (iu < 2) iu = 2 * nu;
  if (iv < 2) iv = 2 * nv;
  if (static_cast<int64_t>(iu) * nv + static_cast<int64_t>(iv) * nu >= kNurbMaxIsoPoints) return -1;
  GObj* obj = objNew(nurbCls);
  NurbSurf* s = nurbSurfOf(obj);
  if (!s) return -1;
  nurbSurfSetup(s, ku, kv, nu, nv, iu, iv, weights ? kNurbRational : 0);
  for (int32_t i = 0; i < nu; ++i)
    for (int32_t j = 0; j < nv; ++j) {
      const int64_t at = static_cast<int64_t>(i) * nv + j;
      std::copy_n(points + 3 * at, 3, s->rows[i].points + 3 * j);
      if (weights) s->rows[i].weights[j] = weights[at];
    }
  std::copy_n(uk, nu + ku, s->uKnots);
  std::copy_n(vk, nv + kv, s->vKnots);
  normalizeKnots(s->uKnots, nu + ku);
  normalizeKnots(s->vKnots, nv + kv);
  if (iso) nurbSurfIsoCurves(s, iu, iv);
  s->g.flags |= kGobjChanged;
  *result = obj;
  return 0;
}

extern "C" int32_t nurbSurfMake(int32_t ku, int32_t kv, int32_t nu, int32_t nv, const double* points,
                                const double* weights, const double* uk, const double* vk, int32_t iu, int32_t iv,
                                GObj** result) {
  return make(ku, kv, nu, nv, points, weights, uk, vk, iu, iv, result, true);
}

int32_t nurbSurfMakeNoIso(int32_t ku, int32_t kv, int32_t nu, int32_t nv, const double* points,
                          const double* weights, const double* uk, const double* vk, int32_t iu, int32_t iv,
                          GObj** result) {
  return make(ku, kv, nu, nv, points, weights, uk, vk, iu, iv, result, false);
}

int nurbSurfGetAll(NurbSurf* s, NurbSurfAll* out) {
  *out = {s->orderU, s->orderV, s->nu, s->nv, s->iu, s->iv, nullptr, nullptr, nullptr, nullptr};
  const int32_t n = s->nu * s->nv;
  uAllocT(&out->points, nullptr, 3 * n);
  if (rational(s)) uAllocT(&out->weights, nullptr, n);
  for (int32_t i = 0; i < s->nu; ++i) {
    std::copy_n(s->rows[i].points, 3 * s->nv, out->points + 3 * i * s->nv);
    if (rational(s)) std::copy_n(s->rows[i].weights, s->nv, out->weights + i * s->nv);
  }
  uAllocT(&out->uKnots, nullptr, s->nu + s->orderU);
  uAllocT(&out->vKnots, nullptr, s->nv + s->orderV);
  std::copy_n(s->uKnots, s->nu + s->orderU, out->uKnots);
  std::copy_n(s->vKnots, s->nv + s->orderV, out->vKnots);
  return 0;
}

void nurbSurfAllFree(NurbSurfAll* a) {
  uFree(&a->points);
  uFree(&a->weights);
  uFree(&a->uKnots);
  uFree(&a->vKnots);
}

int nurbSurfIsTrimmed(const NurbSurf* s) { return (s->flags & kNurbTrimmed) ? 1 : 0; }

void nurbSurfEnumTrimLoops(NurbSurf* s, ObjEnumFn fn, void* data) {
  for (int32_t r = 0; r < s->regionCount; ++r) {
    const TrimRegion& reg = s->regions[r];
    if (reg.flags & kTrimRegionRemoved) continue;
    for (int32_t l = 0; l < reg.loopCount; ++l) fn(reg.loops[l].first, data);
  }
}

int nurbSurfKeepRegion(NurbSurf* s, int32_t index) {
  if (index < 0 || index >= s->regionCount) return -1;
  for (int32_t r = 0; r < s->regionCount; ++r) {
    if (r == index) s->regions[r].flags &= static_cast<uint16_t>(~kTrimRegionRemoved);
    else s->regions[r].flags |= kTrimRegionRemoved;
  }
  return 0;
}

int nurbSurfCurveOnSurface(GObj* curve, NurbSurf* s, GObj** result) {
  if (!curve || !s || !result) return -1;
  Spline* c = curveOnSurface(s, curve);
  *result = c ? &c->g : nullptr;
  return c ? 0 : -1;
}

// What both evaluations do first: refuse derivatives, make sure of the row
// curves, and take the first or last row curve in the 0.00001 band. True
// (with the answer in *rc) when that settled it.
static bool answeredFirst(NurbSurf* s, double u, double v, int32_t derivative, double out[3], int* rc) {
  *rc = -1;
  if (derivative > 0) {
    print("nurbSurf ideriv>0 not implemented\n");
    return true;
  }
  if (!ensureRowCurves(s)) return true;
  if (std::fabs(u) < kEndBand) return *rc = splEval(s->rowCurves[0], v, 0, 0, out), true;
  if (std::fabs(u - 1) < kEndBand) return *rc = splEval(s->rowCurves[s->nu - 1], v, 0, 0, out), true;
  return false;
}

// The curve of order u across the rows' values at v is evaluated at u
// without being made: only the order u rows of u's span are taken, through
// the block above, and summed with the basis as that curve's evaluation
// sums them, so the point is the same to the last bit. Points running at
// one u, or in one span along either parameter, are taken from the forms
// kept above, within 1e-12 of the net's size.
int nurbSurfEval(NurbSurf* s, double u, double v, int32_t derivative, double out[3]) {
  if (int rc; answeredFirst(s, u, v, derivative, out, &rc)) return rc;
  const double* b = evalBlock(s);
  if (b[0] == 0) return -1;  // no curve across: nothing computed
  const int32_t k = s->orderU, n = s->nu;
  const double* knots = b + 1;
  double* basisU = s->evalRows + 1 + n + k;
  double* basisV = basisU + kBasisSlot;
  double* slots = basisV + kBasisSlot;
  double* alongV = slots + kRowSlot * n;
  double* alongU = alongV + kCurveSlot;
  double* iso = alongU + kCurveSlot;
  double a[4];
  if (!fromCurve(alongU, v, u, k, a) && !fromCurve(alongV, u, v, s->orderV, a)) {
    // A second point at the same u runs along v: from the iso-curve's values.
    const bool alongVNow = sameBits(basisU[0], u) && splSpanCacheEnabled();
    if (!alongVNow) {
      const double t = std::clamp(u, 0.0, 1.0);
      const int32_t span = splFindSpan(t, knots, 0, k, n - 1);
      splBasis(span, knots, k, t, basisU + 2);
      basisU[1] = span;
      basisU[0] = u;
    }
    const int32_t j = static_cast<int32_t>(basisU[1]);
    const double* basis = basisU + 2;
    if (alongVNow) {
      basisAt(basisV, s->rowCurves[0], v);
      const int32_t kv = s->orderV, spanV = static_cast<int32_t>(basisV[1]);
      const double* q = isoValues(s, iso, u, j - k + 1, basis, spanV);
      for (int32_t r = 0; r < 4; ++r) {
        double sum = 0;
        for (int32_t m = 0; m < kv; ++m) sum += basisV[2 + m] * q[4 * m + r];
        a[r] = sum;
      }
      if (curveDue(alongV, u, spanV, v, s->rowCurves[0]->knots)) makeCurveAlongV(s, alongV, q, spanV);
    } else {
      const double* at[kSplMaxOrder];
      for (int32_t m = 0; m < k; ++m) at[m] = rowAt(s, basisV, slots, j - k + 1 + m, v);
      for (int32_t r = 0; r < 4; ++r) {
        double sum = 0;
        for (int32_t m = 0; m < k; ++m) sum += basis[m] * at[m][r];
        a[r] = sum;
      }
      if (curveDue(alongU, v, j, u, knots) && splSpanPowerFormOf(knots, k, j, at, curveForm(alongU)))
        curveMade(alongU, knots, j);
    }
  }
  if (!rational(s)) {
    std::copy_n(a, 3, out);
    return 0;
  }
  const double w = a[3];
  double inv;
  if (safediv(1.0, w, &inv) != 0) inv = 1e20;
  for (int i = 0; i < 3; ++i) out[i] = w == 1.0 ? a[i] : a[i] * inv;
  return 0;
}

int nurbSurfEvalReference(NurbSurf* s, double u, double v, int32_t derivative, double out[3]) {
  if (int rc; answeredFirst(s, u, v, derivative, out, &rc)) return rc;
  Spline* c = across(s->rowCurves, s->nu, v, s->orderU, s->uKnots, rational(s));
  if (!c) return -1;
  splEvalReference(c, u, 0, 0, out);
  FreeSpline(c);
  return 0;
}

void nurbSurfIsoCurves(NurbSurf* s, int32_t iu, int32_t iv) {
  freeIso(s);
  s->iu = std::max(iu, 0);
  s->iv = std::max(iv, 0);
  if (!s->rows || s->nu < 1 || s->nv < 1) {
    s->iu = s->iv = 0;
    return;
  }
  const bool rat = rational(s);
  Spline** rowsNew = makeRowCurves(s);
  uAllocT(&s->iso, nullptr, s->iu + s->iv);
  // Constant v: across the rows at each v.
  for (int32_t k = 0; k < s->iv; ++k)
    s->iso[s->iu + k] = storedIso(s, across(rowsNew, s->nu, k * step(s->iv), s->orderU, s->uKnots, rat));
  freeRowCurves(s);
  s->rowCurves = rowsNew;
  uFree(&s->evalRows);
  evalBlock(s);  // made here, so that evaluating allocates nothing
  // Constant u: across the columns at each u.
  std::vector<Spline*> columns(s->nv);
  for (int32_t j = 0; j < s->nv; ++j) {
    Rows r(s->nu);
    for (int32_t i = 0; i < s->nu; ++i) {
      r.x[i] = s->rows[i].points[3 * j];
      r.y[i] = s->rows[i].points[3 * j + 1];
      r.z[i] = s->rows[i].points[3 * j + 2];
      r.w[i] = rat ? s->rows[i].weights[j] : 1.0;
    }
    columns[j] = r.make(s->orderU, s->nu, rat, s->uKnots);
  }
  for (int32_t i = 0; i < s->iu; ++i)
    s->iso[i] = storedIso(s, across(columns.data(), s->nv, i * step(s->iu), s->orderV, s->vKnots, rat));
  for (Spline* c : columns) FreeSpline(c);
  if (s->flags & kNurbTrimmed) {
    nurbSurfTrimIsoCurves(s);
    nurbSurfTrimCurves(s);
  }
}

void nurbSurfTrimIsoCurves(NurbSurf* s) {
  for (int32_t r = 0; r < s->regionCount; ++r) {
    TrimRegion* reg = &s->regions[r];
    freeChain(&reg->pieces);
    std::vector<Polyline> loops;
    for (int32_t l = 0; l < reg->loopCount; ++l)
      for (GObj* c = reg->loops[l].first; c; c = c->next) loops.push_back(linearize(c, kTrimTolerance));
    // The family at constant v runs along u (x), the other along v (y).
    struct Family {
      int32_t first, count;
      bool alongX;
    };
    const Family families[2] = {{s->iu, s->iv, true}, {0, s->iu, false}};
    for (const Family& f : families) {
      for (int32_t i = 1; i + 1 < f.count; ++i) {
        GObj* iso = s->iso ? s->iso[f.first + i] : nullptr;
        if (!iso) continue;
        std::vector<double> ts;
        crossings(loops, static_cast<double>(i) / (f.count - 1), f.alongX, ts);
        cutPieces(reg, iso, ts);
      }
    }
  }
}

void nurbSurfTrimCurves(NurbSurf* s) {
  for (int32_t r = 0; r < s->regionCount; ++r) {
    TrimRegion* reg = &s->regions[r];
    freeChain(&reg->trimCurves);
    for (int32_t l = 0; l < reg->loopCount; ++l)
      for (GObj* c = reg->loops[l].first; c; c = c->next) {
        Spline* t = curveOnSurface(s, c);
        if (!t) continue;
        objRef(&t->g);
        pushChain(&reg->trimCurves, &t->g);
      }
  }
}

extern "C" void FreeRegions(TrimRegion** regions, int32_t count) {
  if (!regions || !*regions) return;
  auto drop = [](GObj** first) {
    GObj* c = *first;
    *first = nullptr;
    while (c) {
      GObj* next = c->next;
      c->next = nullptr;
      // Deleting takes the curve out of any index; the region's own
      // reference still has to go.
      objDelete(c, 0);
      objDeRef(&c);
      c = next;
    }
  };
  for (int32_t r = 0; r < count; ++r) {
    TrimRegion* reg = &(*regions)[r];
    drop(&reg->pieces);
    drop(&reg->trimCurves);
    for (int32_t l = 0; l < reg->loopCount; ++l) drop(&reg->loops[l].first);
    uFree(&reg->loops);
  }
  uFree(regions);
}

void nurbSurfFreeBody(NurbSurf* s) {
  if (s->rows) {
    for (int32_t i = 0; i < s->nu; ++i) {
      uFree(&s->rows[i].flags);
      uFree(&s->rows[i].points);
      uFree(&s->rows[i].weights);
    }
    uFree(&s->rows);
  }
  uFree(&s->uKnots);
  uFree(&s->vKnots);
  freeIso(s);
  freeRowCurves(s);
  uFree(&s->evalRows);
  if (s->owned) objDeRef(&s->owned);
  FreeRegions(&s->regions, s->regionCount);
  s->regionCount = 0;
}

namespace {

GObj* dupChain(GObj* first) {
  GObj* out = nullptr;
  for (GObj* c = first; c; c = c->next) {
    GObj* d = objDup(c);
    if (!d) continue;
    objRef(d);
    pushChain(&out, d);
  }
  return out;
}

}  // namespace

void nurbSurfCopyBody(const NurbSurf* from, NurbSurf* to) {
  nurbSurfFreeBody(to);
  nurbSurfSetup(to, from->orderU, from->orderV, from->nu, from->nv, from->iu, from->iv, from->flags);
  for (int32_t i = 0; i < from->nu; ++i) {
    std::copy_n(from->rows[i].flags, from->nv, to->rows[i].flags);
    std::copy_n(from->rows[i].points, 3 * from->nv, to->rows[i].points);
    if (rational(from)) std::copy_n(from->rows[i].weights, from->nv, to->rows[i].weights);
  }
  std::copy_n(from->uKnots, from->nu + from->orderU, to->uKnots);
  std::copy_n(from->vKnots, from->nv + from->orderV, to->vKnots);
  if (from->iso) {
    uAllocT(&to->iso, nullptr, from->iu + from->iv);
    for (int32_t k = 0; k < from->iu + from->iv; ++k) {
      if (!from->iso[k]) continue;
      to->iso[k] = objDup(from->iso[k]);
      if (to->iso[k]) objRef(to->iso[k]);
    }
  }
  if (from->rowCurves) {
    uAllocT(&to->rowCurves, nullptr, from->nu);
    for (int32_t i = 0; i < from->nu; ++i) {
      if (!from->rowCurves[i]) continue;
      Spline* c = nullptr;
      splineCopy(from->rowCurves[i], &c);
      to->rowCurves[i] = c;
    }
  }
  if (from->regionCount > 0) {
    uAllocT(&to->regions, nullptr, from->regionCount);
    to->regionCount = from->regionCount;
    for (int32_t r = 0; r < from->regionCount; ++r) {
      const TrimRegion& a = from->regions[r];
      TrimRegion& b = to->regions[r];
      b.flags = a.flags;
      b.loopCount = a.loopCount;
      uAllocT(&b.loops, nullptr, a.loopCount);
      for (int32_t l = 0; l < a.loopCount; ++l) {
        b.loops[l] = a.loops[l];
        b.loops[l].first = dupChain(a.loops[l].first);
      }
      b.trimCurves = dupChain(a.trimCurves);
      b.pieces = dupChain(a.pieces);
    }
  }
}
