// The NURBS surface's document record: "iiiiiib" (orders, counts, IU, IV,
// flags), per point "b" flags, "3d" the homogeneous point and "d" its weight
// when rational, "*d" the u and v knots, and for a trimmed surface of
// version 4 its regions: "i" count, per region "s" flags and "i" loops, per
// loop "i" curves followed by each curve's own record.
#include <algorithm>
#include <cmath>
#include <memory>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "freeform/nurbsurf.h"
#include "freeform/spline.h"
#include "model/stream.h"

namespace {

constexpr const char* kDamaged = "SFile has been corrupted. Cannot read.";
// Each stored field takes one byte at least.
constexpr int64_t kMinRegionBytes = 2;
constexpr int64_t kMinLoopBytes = 1;
constexpr int64_t kMinCurveBytes = 2;

int32_t add(int32_t n, int32_t m) { return n < 0 || m < 0 ? -1 : n + m; }

int64_t bytesLeft(const IOStream* st) { return st->size - st->pos; }

// A record being read, freed unless it is taken.
struct Body {
  NurbSurf rec{};
  ~Body() { nurbSurfFreeBody(&rec); }
};

bool countFits(const IOStream* st, int32_t count, int64_t minBytes) {
  return count >= 0 && static_cast<int64_t>(count) * minBytes <= bytesLeft(st);
}

int32_t writeRegions(NurbSurf* s, IOStream* st, int32_t n) {
  int32_t count = s->regionCount;
  n = add(n, ioFormat(st, "i", &count));
  for (int32_t r = 0; r < s->regionCount && n >= 0; ++r) {
    TrimRegion& reg = s->regions[r];
    uint16_t flags = reg.flags;
    int32_t loops = reg.loopCount;
    n = add(n, ioFormat(st, "si", &flags, &loops));
    for (int32_t l = 0; l < loops && n >= 0; ++l) {
      int32_t curves = 0;
      for (GObj* c = reg.loops[l].first; c; c = c->next) ++curves;
      n = add(n, ioFormat(st, "i", &curves));
      for (GObj* c = reg.loops[l].first; c && n >= 0; c = c->next) n = add(n, objWrite(c, st));
    }
  }
  return n;
}

// The loop's curves chained in order, one reference each; false when the
// stream failed.
bool readLoop(IOStream* st, TrimLoop* loop, int32_t* n) {
  int32_t curves = 0;
  *n = add(*n, ioFormat(st, "i", &curves));
  if (*n < 0 || !countFits(st, curves, kMinCurveBytes)) return false;
  loop->holeOf = -1;
  GObj** tail = &loop->first;
  for (int32_t k = 0; k < curves; ++k) {
    int32_t end = 0;
    void* obj = nullptr;
    const int32_t r = objRead(st, &end, &obj);
    auto* c = static_cast<GObj*>(obj);
    if (end < 0) {
      if (c && c->head.ref == 0) objFree(c);
      return false;
    }
    if (r > 0) *n += r;
    if (!c) continue;
    objRef(c);
    c->next = nullptr;
    *tail = c;
    tail = &c->next;
  }
  return true;
}

bool readRegions(IOStream* st, NurbSurf* s, int32_t* n) {
  int32_t count = 0;
  *n = add(*n, ioFormat(st, "i", &count));
  if (*n < 0 || !countFits(st, count, kMinRegionBytes)) return false;
  if (count == 0) return true;
  uAllocT(&s->regions, nullptr, count);
  s->regionCount = count;
  for (int32_t r = 0; r < count; ++r) {
    TrimRegion& reg = s->regions[r];
    int32_t loops = 0;
    *n = add(*n, ioFormat(st, "si", &reg.flags, &loops));
    if (*n < 0 || !countFits(st, loops, kMinLoopBytes)) return false;
    uAllocT(&reg.loops, nullptr, loops);
    reg.loopCount = loops;
    for (int32_t l = 0; l < loops; ++l)
      if (!readLoop(st, &reg.loops[l], n)) return false;
  }
  return true;
}

// The fixed fields agree with each other and with the bytes left.
bool shapeFits(const IOStream* st, int32_t ku, int32_t kv, int32_t nu, int32_t nv, int32_t iu, int32_t iv,
               uint8_t flags) {
  if (!nurbSurfShapeValid(ku, kv, nu, nv, nullptr, nullptr)) return false;
  if (iu < 0 || iv < 0) return false;
  if (static_cast<int64_t>(iu) * nv + static_cast<int64_t>(iv) * nu >= kNurbMaxIsoPoints) return false;
  const int64_t points = static_cast<int64_t>(nu) * nv;
  const int64_t perPoint = (flags & kNurbRational) ? 5 : 4;
  return points * perPoint + nu + ku + nv + kv <= bytesLeft(st);
}

bool knotsRise(const double* k, int32_t order, int32_t count) { return splValid(order, 3, count, k); }

// Knots a surface was made with are normalised already and stay as stored.
void normalize(double* k, int32_t n) {
  if (FPCmp(k[0], 0) == 0 && FPCmp(k[n - 1], 1) == 0) return;
  const double k0 = k[0], span = k[n - 1] - k0;
  for (int32_t i = 0; i < n; ++i) k[i] = (k[i] - k0) / span;
}

int32_t fail(IOStream* st) {
  if (!st->failed) ioAbort(st, errBadData, kDamaged, nullptr);
  return errBadData;
}

}  // namespace

int32_t nurbSurfWrite(NurbSurf* s, IOStream* st, int32_t n) {
  const uint16_t version = ioClassVersion(st, nurbSurfClass(), kNurbClassVersion);
  int32_t ku = s->orderU, kv = s->orderV, nu = s->nu, nv = s->nv, iu = s->iu, iv = s->iv;
  uint8_t flags = s->flags;
  n = add(n, ioFormat(st, "iiiiiib", &ku, &kv, &nu, &nv, &iu, &iv, &flags));
  const bool rat = flags & kNurbRational;
  for (int32_t i = 0; i < nu && n >= 0; ++i)
    for (int32_t j = 0; j < nv && n >= 0; ++j) {
      NurbRow& row = s->rows[i];
      n = add(n, ioFormat(st, "b3d", &row.flags[j], row.points + 3 * j));
      if (rat && n >= 0) n = add(n, ioFormat(st, "d", &row.weights[j]));
    }
  if (n >= 0) n = add(n, ioFormat(st, "*d", ku + nu, s->uKnots));
  if (n >= 0) n = add(n, ioFormat(st, "*d", kv + nv, s->vKnots));
  if (n >= 0 && version >= 4 && (flags & kNurbTrimmed)) n = writeRegions(s, st, n);
  return n;
}

int32_t nurbSurfRead(NurbSurf* s, IOStream* st, int32_t n) {
  const uint16_t version = ioClassVersion(st, nurbSurfClass(), kNurbClassVersion);
  int32_t ku = 0, kv = 0, nu = 0, nv = 0, iu = 0, iv = 0;
  uint8_t flags = 0;
  n = add(n, ioFormat(st, "iiiiiib", &ku, &kv, &nu, &nv, &iu, &iv, &flags));
  if (n < 0 || !shapeFits(st, ku, kv, nu, nv, iu, iv, flags)) return fail(st);
  Body b;
  nurbSurfSetup(&b.rec, ku, kv, nu, nv, iu, iv, flags);
  const bool rat = flags & kNurbRational;
  for (int32_t i = 0; i < nu && n >= 0; ++i)
    for (int32_t j = 0; j < nv && n >= 0; ++j) {
      NurbRow& row = b.rec.rows[i];
      n = add(n, ioFormat(st, "b3d", &row.flags[j], row.points + 3 * j));
      if (rat && n >= 0) n = add(n, ioFormat(st, "d", &row.weights[j]));
    }
  if (n >= 0) n = add(n, ioFormat(st, "*d", ku + nu, b.rec.uKnots));
  if (n >= 0) n = add(n, ioFormat(st, "*d", kv + nv, b.rec.vKnots));
  if (n < 0 || !knotsRise(b.rec.uKnots, ku, nu) || !knotsRise(b.rec.vKnots, kv, nv)) return fail(st);
  normalize(b.rec.uKnots, ku + nu);
  normalize(b.rec.vKnots, kv + nv);
  for (int32_t i = 0; i < nu; ++i)
    for (int32_t j = 0; j < nv; ++j) {
      const double* p = b.rec.rows[i].points + 3 * j;
      if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]) ||
          (rat && !std::isfinite(b.rec.rows[i].weights[j])))
        return fail(st);
    }
  if (version >= 4 && (flags & kNurbTrimmed) && !readRegions(st, &b.rec, &n)) return fail(st);
  // Older records keep no regions: without them the surface shows whole
  // rather than not at all.
  if (b.rec.regionCount == 0) b.rec.flags &= static_cast<uint8_t>(~kNurbTrimmed);
  // The new body replaces the old one whole.
  nurbSurfFreeBody(s);
  NurbSurf* r = &b.rec;
  s->flags = r->flags;
  s->orderU = r->orderU;
  s->orderV = r->orderV;
  s->nu = r->nu;
  s->nv = r->nv;
  s->iu = r->iu;
  s->iv = r->iv;
  std::swap(s->rows, r->rows);
  std::swap(s->uKnots, r->uKnots);
  std::swap(s->vKnots, r->vKnots);
  std::swap(s->regions, r->regions);
  std::swap(s->regionCount, r->regionCount);
  r->nu = 0;
  nurbSurfIsoCurves(s, s->iu, s->iv);
  s->g.flags |= kGobjChanged;
  return n;
}
