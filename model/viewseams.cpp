#include "model/viewseams.h"

#include "model/ctm.h"
#include "model/vect.h"

namespace {

void worldToPixelOverCtm(const double world[3], int32_t pixel[2]) {
  // Two output rows of a three-element point; nothing to map through before
  // the coordinate-system stack starts.
  const double* out = ctmCurOut();
  if (!out) {
    pixel[0] = pixel[1] = 0;
    return;
  }
  vectXformToInt(0x302, world, out, pixel);
}
View* noView() { return nullptr; }
Sheet* noSheet() { return nullptr; }
void pushNoView(View*) {}
void popNoView() {}
void setNoView(View*) {}
int noViewBox(RECT* box) {
  *box = RECT{0, 0, 0, 0};
  return kVwNoCurView;
}
void noDevice(int32_t, const RECT*) {}
void noPen(const double*) {}
void noDrawFlag(int32_t) {}
bool modelUnchanged() { return false; }
void noCmdEnd() {}
void noObjDraw(GObj*) {}
int noDeferred(GObj*) { return 0; }
void noUpdate(GObj*, int32_t) {}
int32_t allModels() { return 0; }
bool noObjectColors() { return false; }
void noColor(int32_t) {}
void noState() {}
double unitScale(int32_t) { return 1.0; }

constexpr ViewSeams kLeastViewSeams = {
    .vwWorldToPixel = worldToPixelOverCtm,
    .vwGetCurView = noView,
    .vwGetCurSheet = noSheet,
    .vwFirstSheetView = noView,
    .vwNextSheetView = noView,
    .vwPushView = pushNoView,
    .vwPopView = popNoView,
    .vwSetCurView = setNoView,
    .vwGetCurViewBox = noViewBox,
    .gxRect = noDevice,
    .fMoveTo = noPen,
    .fLineTo = noPen,
    .lineSetDrawFlag = noDrawFlag,
    .modelChanged = modelUnchanged,
    .aCmdEnd = noCmdEnd,
    .objDraw = noObjDraw,
    .objDrawDeferred = noDeferred,
    .drawDeferredDelete = noObjDraw,
    .vwDrawInModelViews = noObjDraw,
    .objUpdate = noUpdate,
    .vwGetCurModelNo = allModels,
    .objectColors = noObjectColors,
    .gxColor = noColor,
    .gxColorRaw = noColor,
    .gxMode = noColor,
    .gxPushState = noState,
    .gxPopState = noState,
    .viewScale = unitScale,
};

}  // namespace

ViewSeams viewSeams = kLeastViewSeams;
void viewSeamsReset() { viewSeams = kLeastViewSeams; }
