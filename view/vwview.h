// Views: class "view", the chain of transforms from world to screen, the
// current and active view, the view stack, placement and removal, the zoom
// history, fitting and the view functions plug-ins call.
#pragma once

#include <cstdint>

#include "platform/win/types.h"
#include "view/vwobj.h"

struct GxClip;

struct Doc;

// Errors of this module beyond the document's. No current view is -207, the
// object model's kVwNoCurView (model/viewseams.h cannot stand beside gx.h).
inline constexpr int kVwNoViewNow = -207;
inline constexpr int kVwNoModDraftView = -208;
inline constexpr int kVwBadValue = -218;
inline constexpr int kVwScaleTooSmall = -235;
// A scale at or below this is refused.
inline constexpr double kVwMinScale = 1e-30;

// The work planes. Least defaults: no temporary plane to align; a screen
// point goes to the world at screen depth 0.
struct VwPlaneSeams {
  void (*alignTempPlane)(View* view);
  void (*screenToPlane)(const int32_t pixel[2], double world[3]);
};
extern VwPlaneSeams vwPlaneSeams;

// Further services of later modules. Least defaults: no blink to restart, no
// view direction names, the grid flag only.
struct VwViewSeams {
  void (*restartBlink)();
  // The name of the document's view direction matching the view's eye and
  // up vectors, or "".
  const char* (*dirName)(View* view);
  void (*gridToggle)(View* view);
};
extern VwViewSeams vwViewSeams;

void vwViewSeamsReset();
// Wires the sheets', dash engine's and erasers' seams this module answers.
void vwViewConnectSeams();

// Class "view" and "aWorldToScreen".
void vwViewClassInit();

// The view functions plug-ins call (main/exports.list).
extern "C" {
void vwViewSetModel(View* view, Model* model);
void vwSetViewXforms(View* view, bool recentre);
// Rows x = |up × eye|, y = |eye × x|, z = |eye| (4×4), and the inverse.
void vwGetVecXform2(const double eye[3], const double up[3], double* matrix, double* inverse);
void vwWorldToScreen(const double point[3], double out[3]);
// A homogeneous point (x, y, z, w) through the current output transform,
// all four rows; copied unchanged without a current view. out may be point.
double* vwCurXform4(const double point[4], double out[4]);
Model* vwGetViewModel(View* view);
Sheet* vwGetViewSheet(View* view);
double* vwGetViewSheetbox(View* view);
int32_t* vwGetViewScreenbox(View* view);
double vwGetViewScale(View* view);
// kVwScaleTooSmall for a scale not above kVwMinScale.
int vwSetViewScale(View* view, double scale);
// Writes the box as left, top, right, bottom.
void vwSetViewSheetbox(View* view, double left, double bottom, double right, double top);
// Each of centre, eye and up may be null. kVwNoModDraftView for the draft
// view of a sheet with several views; kVwBadValue for a zero eye vector or an
// up vector along it (nothing changed).
int vwViewDirSet(View* view, const double* centre, const double* eye, const double* up, bool redraw);
void vwViewActivate(View* view);
}
// An eye vector (from the centre) and an up vector a view can look along:
// the eye vector not zero, the up vector not along it.
bool vwDirectionOk(const double eye[3], const double up[3]);
// A fresh unplaced view (objmNew): scale 1, eye (0, 0, 3), up (0, 1, 0).
View* vwViewAlloc();
// Frees an unreferenced view record.
void vwViewFree(View* view);

// Current view, stack and iteration.
void vwViewStack(int32_t op);  // 1 push, 2 pop
void vwSwapCurView(View* view, View** previous);
View* vwFirstSheetView();
View* vwNextSheetView();
int32_t vwGetCurViewNo();
int32_t vwGetCurModelNo();
View* vwFindViewNo(Doc* doc, int32_t number);
View* vwObjView(const void* object);
// 0 when the view with that number shows the current model, else -1.
int vwModelNoIsCur(int32_t number);
View* vwActiveView();

// Placement and removal. What the removal would answer, changing nothing.
int vwViewRemovable(const View* view);
int vwRemoveView(View* view);
int vwViewCopyToSheet(View* view, Sheet* sheet, View** copy);

// Transforms and coordinates.
// The point (x, y, 0) through the 4x4 transform.
void vwMapPoint(const double* m, double x, double y, double out[3]);
// Rounded to a pixel, the 32-bit range's ends for anything beyond it.
int32_t vwRoundPixel(double v);

void vwViewScaleXforms(View* view);
void vwViewUpdateXforms(View* view);
// matrix · translate(offset), and translate(offset) · matrix.
void vwXformTranslate(const double* matrix, const double offset[3], double* out);
void vwTranslateXform(const double* matrix, const double offset[3], double* out);
void vwScreenToWorld(const double point[3], double out[3]);
void vwOutBoxToWorld(const double min[3], const double max[3], double outMin[3], double outMax[3]);
void vwGetXformScale(double* out);
// The inverse of the sheet's sheet-to-screen transform (identity without a
// sheet).
void vwScreenToSheetXform(const Sheet* sheet, double out[16]);
// 11 sheet-to-screen, 12 screen-to-sheet of the current sheet; -2 other
// codes, -1 no sheet.
int vwGetSheetXform(int32_t code, double* out);
int vwGetViewNormal(double out[3]);
int32_t vwGetViewXformId(const View* view);
int vwGetViewDoc(const View* view, Doc** out);
void vwCentreOnModelDepth();

// View geometry.
void vwViewSetBox(View* view, const double box[4], bool keepContent);
int vwViewUpdate(View* view, bool redraw);
// world and screen may be null (no point pair).
int vwViewZoomAt(double scale, bool relative, const double* world, const int32_t* screen, bool redraw);
void vwFitDraftView(Sheet* sheet);
void vwGetViewClip(View* view, bool cut, GxClip* out);
void vwClipToView(View* view);
int vwGetCurViewBox(RECT* out);
void vwUpdateScreenBox(View* view);
// A device rectangle through the device-to-sheet transform, smaller
// coordinates first.
void vwScreenBoxToSheetBox(const int32_t screen[4], const double xform[16], double out[4]);
void vwInvalView(View* view, bool frameOnly);
void vwRedrawViewNow(View* view);

// The zoom history of a view.
void vwZoomPush(View* view);
int vwRollView(View* view, int32_t n);

// Fitting.
// The model's extent as a box in view space, its two corners in the world;
// false when the model holds nothing.
bool vwModelBoxInView(View* view, double lo[3], double hi[3]);
// The same box's two corners on the sheet.
bool vwModelBoxOnSheet(View* view, double a[3], double b[3]);
void vwFitBoxToScreen(const double lo[3], const double hi[3], const RECT& screen);
void vwViewAllView(int32_t margin);

// aSortNames order: <0, 0, >0.
int vwNameCompare(const char* a, int32_t an, const char* b, int32_t bn);
