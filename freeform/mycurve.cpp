#include "freeform/mycurve.h"

#include "fe/class.h"
#include "freeform/splclass.h"

namespace {
uint16_t myCurveCls = 0;
uint16_t parentCls = 0;
}  // namespace

uint16_t myCurveClass() { return myCurveCls; }

// The curve queries of free-form curves come later; until then every
// message goes on to "curve".
int32_t myCurveMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  return objMeth(parentCls, msg, rec, a, b, c);
}

void myCurveInit(uint16_t curveCls) {
  parentCls = curveCls;
  myCurveCls = objClassDefD("myCurve", curveCls, myCurveMethod);
  splineInit(myCurveCls);
}
