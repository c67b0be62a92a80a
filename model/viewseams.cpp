/*
 * Gives the object model a table of view and drawing functions that do nothing or report nothing
 * present. Only the two coordinate conversions compute something, from the current output
 * transform. viewSeams is the live copy that may be overwritten; the constant table stays
 * untouched as the state to return to.
 */
#include "model/viewseams.h"

#include "model/ctm.h"

namespace {

View* noView() { return nullptr; }
Sheet* noSheet() { return nullptr; }
void pushNoView(View*) {}
void popNoView() {}
void setNoView(View*) {}
// The box is zeroed too, so a caller that ignores the result still reads an empty rectangle.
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
void noModelViews(void*, int32_t, void (*)(void*), void*) {}
int32_t allModels() { return 0; }
bool noObjectColors() { return false; }
void noColor(int32_t) {}
void noState() {}
double unitScale(int32_t) { return 1.0; }
// Without an output transform, or with one that cannot be inverted, the pixel itself becomes the
// point: (10, 20) gives (10, 20, 0).
void screenToWorldOverCtm(const int32_t pixel[2], double world[3]) {
  double m[16];
  const double device[3] = {static_cast<double>(pixel[0]), static_cast<double>(pixel[1]), 0.0};
  const double* out = ctmCurOut();
  if (!out || xformInvert(4, out, m, 0) != 0) {
    vectCopy3(device, world);
    return;
  }
  vectXform3(device, m, world);
}
void* noDoc() { return nullptr; }
int noModels(void*, int (*)(Model*, void*), void*) { return 0; }
Sieve* noSieve(Model*) { return nullptr; }
bool modelShown(int32_t) { return true; }
bool notPrinting() { return false; }

// A field left out here would be null and crash its first caller. Entries must follow the struct's
// declaration order.
constexpr ViewSeams kLeastViewSeams = {
    .vwWorldToPixel = ctmWorldToPixel,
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
    .vwDrawInModelViews = noModelViews,
    .objUpdate = noUpdate,
    .vwGetCurModelNo = allModels,
    .objectColors = noObjectColors,
    .gxColor = noColor,
    .gxColorRaw = noColor,
    .gxMode = noColor,
    .gxPushState = noState,
    .gxPopState = noState,
    .viewScale = unitScale,
    .vwScreenToWorld = screenToWorldOverCtm,
    .vwGetCurDoc = noDoc,
    .vwForEachModel = noModels,
    .vwModelSieve = noSieve,
    .vwModelNoIsCur = modelShown,
    .vwIsPrinting = notPrinting,
};

}  // namespace

// Filled from a constant, so static initializers elsewhere already find it complete.
ViewSeams viewSeams = kLeastViewSeams;
void viewSeamsReset() { viewSeams = kLeastViewSeams; }
