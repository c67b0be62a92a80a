#include "classes/clstool.h"

#include "fe/array.h"
#include "model/gobj.h"
#include "model/making.h"
#include "view/docdata.h"

namespace {

int noHit(const double*) { return 0; }
int noPolygonHit(int32_t, const double (*)[3]) { return 0; }
int noHitFlag() { return 0; }
int32_t docHitRadius() {
  const DocData* d = docDataCur();
  return d ? d->hitRadius : 8;
}
int32_t noPtOpMode() { return 0; }
void noLastPt(const double*) {}
void noLastValue(double) {}
bool noSpin(int32_t) { return false; }
void noBusy(bool) {}
int32_t noTranslation() { return 0; }

constexpr ClassToolSeams kLeastClassToolSeams = {
    .pickMoveTo = noHit,
    .pickLineTo = noHit,
    .pickPolygon = noPolygonHit,
    .pickTakeHit = noHitFlag,
    .hitRadius = docHitRadius,
    .ptOpMode = noPtOpMode,
    .setLastPt = noLastPt,
    .setLastLen = noLastValue,
    .setLastAng = noLastValue,
    .spin = noSpin,
    .busy = noBusy,
    .dxMode = noTranslation,
};

GObj* noSpline(int32_t, int32_t, int32_t, const double*, const double*, const double*, const double*, const double*) {
  return nullptr;
}
int noSegment(GObj**, const double*, const double*, int32_t) { return -1; }

constexpr SplineSeams kLeastSplineSeams = {.MakeSpline = noSpline, .splMakeSegment = noSegment};

}  // namespace

ClassToolSeams classToolSeams = kLeastClassToolSeams;
void classToolSeamsReset() { classToolSeams = kLeastClassToolSeams; }

SplineSeams splineSeams = kLeastSplineSeams;
void splineSeamsReset() { splineSeams = kLeastSplineSeams; }

int classPutPairs(GObj* obj, const FeObj* pairs, ClassPairFn put) {
  if (!feIs(pairs, FeType::Array)) return FE_TYPECHECK;
  const int32_t n = feArrayLength(pairs);
  if (n % 2) return FE_LENGTHCHECK;
  for (int32_t i = 0; i < n; i += 2)
    if (int rc = put(obj, feArrayAt(pairs, i), feArrayAt(pairs, i + 1))) return rc;
  return 0;
}

int classMakeWithPairs(uint16_t cls, const FeObj* pairs, ClassPairFn put, GObj** out) {
  *out = nullptr;
  if (!feIs(pairs, FeType::Array)) return FE_TYPECHECK;
  if (feArrayLength(pairs) % 2) return FE_LENGTHCHECK;
  GObj* obj = objNew(cls);
  if (!obj) return -1;
  // Its puts make it, they do not edit it: nothing remembers or queues an
  // object that a refused attribute frees.
  GObj* outer = objMaking(obj);
  const int rc = classPutPairs(obj, pairs, put);
  objMaking(outer);
  if (rc) {
    objFree(obj);
    return rc;
  }
  *out = obj;
  return 0;
}
