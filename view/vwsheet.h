// Sheets in their windows: the zoom that maps a sheet to window pixels and
// its history, the current sheet and window, fitting, scrolling and the
// scroll-bar link, window titles, class "sheet" and the sheet built-ins.
#pragma once

#include <cstdint>

#include "fe/argcode.h"
#include "platform/win/types.h"
#include "view/vwobj.h"

inline constexpr int kVwBadScale = -225;
inline constexpr int kVwTooFarOut = -230;
inline constexpr int kVwScaleTooBig = -234;
// A zoom must lie strictly between these.
inline constexpr double kVwMinZoom = 1e-30;
inline constexpr double kVwMaxZoom = 1e30;

// Redraw modes of vwSetSheetScale.
inline constexpr int32_t kSheetNoRedraw = 0;
inline constexpr int32_t kSheetRedrawNow = 1;
inline constexpr int32_t kSheetErase = 2;

// The output's pixels per document unit: x, y (negative) and their mean.
void vwGetScreenRes(double out[3]);
int vwSheetUpdateXforms(Sheet* sheet);
void vwSheetRelayout(Sheet* sheet);
void vwSheetResize(Sheet* sheet);
// screen and sheetPt: the sheet point shown at the screen point.
int vwSetSheetScale(Sheet* sheet, double zoom, bool relative, const int32_t screen[2], const double sheetPt[2],
                    int32_t redraw);
void vwEraseSheet(Sheet* sheet);
void vwPushSheetZoom(Sheet* sheet);
void vwPopSheetZoom(Sheet* sheet);
// Rotates the zoom history by n, then relays out and erases; kVwNoCurSheet
// without a sheet or history.
int vwRollSheet(Sheet* sheet, int32_t n);
// Zooms so that the sheet box (left, bottom, right, top in any order) fills
// the target rectangle (left, top, right, bottom); history pushed, popped on
// an error.
int vwSheetFitBox(Sheet* sheet, const double box[4], const int32_t target[4]);
// Fits the sheet area under the first screen rectangle into the second.
void vwSheetCorners(Sheet* sheet, const int32_t from[4], const int32_t to[4]);
void vwGetSheetClip(const Sheet* sheet, struct GxClip* out);
void vwSetPlotBounds(Sheet* sheet, const double bounds[4]);
// The scroll-bar position (0..1) of a box along one axis: its screen centre
// e and size E, the drawing area's start o and size W.
double vwScrollPosition(double e, double E, double o, double W);

void vwSheetSetWindow(Sheet* sheet, HWND window);
// Lets go of the sheet's window: the record no longer lists the sheet.
void vwSheetDetachWindow(Sheet* sheet);
// The defaults of a new sheet: those of the preferences document's first
// sheet when there is one; transforms built.
void vwSheetDefaults(Sheet* sheet);
// tag 6 the title (text, length); tag 103 a window record.
int vwSheetSet(Sheet* sheet, int32_t tag, const void* value, int32_t length);
Sheet* vwSheetWithName(Doc* doc, const char* name, int32_t length);
// The draft and active views take their roles in the copy; stored in the
// document when one is given.
int vwSheetCopy(Sheet* source, Doc* doc, Sheet** out);
void vwRedrawSheet(Sheet* sheet);
// The file title of the document, with the sheet's title when it has more
// than one; a new text (uAlloc).
void vwWindowTitle(const Doc* doc, const Sheet* sheet, char** text, int32_t* length);
void vwSetWindowTitle(Sheet* sheet);
// aGetViewScale's codes (0 view scale, 1 times the sheet scale, 2 over it,
// 3 the sheet scale, 4 zoom over sheet scale); -1 without a current view.
double vwGetViewScaleCode(int32_t code);

// Exported to plug-ins (main/exports.list).
extern "C" {
void vwSetSheetTitle(Sheet* sheet, const char* title, int32_t length);
double vwGetCurSheetScale();
int vwGetPlotLimits(double bounds[4], double* scale);
void vwWinActivate(Sheet* sheet);
void vwSheetMakeCurrent(Sheet* sheet);
void vwSheetSetDraftView(Sheet* sheet, View* view);
View* vwSheetGetDraftView(Sheet* sheet);
// Remember the active sheet and its window, give that window to another
// sheet, and put it back; zoom to everything with the pages not shown.
void saveWind();
void setWind(Sheet* sheet);
void loadWind();
void zoomAll();
// The current sheet's window handle, or null.
void vwGetCurWindow(HWND* out);
// The current sheet; kVwNoCurSheet without one.
int aCurSheet(void** out);
// The drawing rectangle of the current sheet's window as (left, top) and
// (right, bottom); kVwNoCurSheet without a current sheet.
int32_t vwGetCurWindowRect2(int32_t topLeft[2], int32_t bottomRight[2]);
}
// A world point through the current output transform, rounded.
void vwPointToPixel(const double world[3], int32_t out[2]);
// Zooms the current sheet so the box between two world points fills its
// window's drawing rectangle.
void vwSheetZoomToPoints(const double a[3], const double b[3]);
// Fills a square of the side (halved to whole pixels) around a world
// point's screen position, in the current drawing mode.
void vwMarkPoint(const double world[3], int32_t size);
// The current drawing window: the window of the sheet last made active. A
// named variable, since the Custom edition's plug-ins read it in place.
extern HWND vwCurSheetWin;
HWND vwGetCurSheetWin();
void vwSetCurSheetWin(HWND window);

// Class "sheet"'s messages beyond freeing (its attributes, 220, 221, 300, 344,
// 345, 402); kSheetNotMine for any other.
inline constexpr int32_t kSheetNotMine = -1000000;
int32_t vwSheetMessage(Sheet* sheet, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
// The attribute keys and the built-ins of class "sheet" this module
// registers itself.
void vwSheetClassInit();
// Wires the sheets' window seams, the document's window seams and the view
// scale the object model reads.
void vwSheetConnectSeams();

// Built-ins of the view table (view/vwops).
int vwOpGetViewScale(int32_t code, double* out);
int vwOpGetWindowName(FeTextOut* out);
int vwOpPullString(FeText text, FeTextOut* out);
int vwOpRollSheet(int32_t n);
int vwOpScaleSheet2(void* sheet, double zoom, int32_t relative, int32_t x, int32_t y, int32_t toX, int32_t toY);
int vwOpScrollAdjust(int32_t bar, int32_t value);
int vwOpScrollSheet(void* sheet, int32_t dx, int32_t dy);
int vwOpSetScrollBars();
int vwOpSheetCorners3(const FeArgSlot* from, const FeArgSlot* to);
int vwOpSheetToScreen(double x, double y, int32_t* sx, int32_t* sy);
int vwOpSheetWithName(FeText name, void** out);
int vwOpSheetCopy(void* sheet, void* doc, void** out);
