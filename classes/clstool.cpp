#include "classes/clstool.h"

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
