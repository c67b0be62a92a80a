// View objects: the models, sheets and views a document holds, their lists,
// unique names, view numbers, and the current sheet, view and model. No
// transforms, drawing or windows here: those go through vwSheetSeams.
#pragma once

#include <cstdint>

#include "fe/class.h"
#include "platform/win/types.h"
#include "view/vwlist.h"
#include "view/vwmodel.h"

struct Doc;
struct View;

// Values of a sheet that document files carry: the page values' first four
// are the plot bounds and the settings the pages across, down and the plot
// direction (the sheet's own fields, copied at reading and writing); the
// rest is kept as stored.
struct SheetFileValues {
  double origin[3];
  double matrices[2][16];
  double page[5];
  uint8_t settings[3];
};

inline constexpr uint16_t kSheetShowBounds = 0x10;
inline constexpr uint16_t kSheetLockViews = 0x20;
inline constexpr uint16_t kSheetScrolling = 0x40;
inline constexpr int32_t kSheetZoomDepth = 6;

// How a sheet maps to its window: zoom, the sheet point shown at the screen
// point, and the two transforms built from them.
struct SheetZoom {
  double zoom;
  double sheetPt[2];
  int32_t screenPt[2];
  double toScreen[16], fromScreen[16];
};

struct Sheet {
  ObjHeader head;
  const ListLink* link;  // kVwSheetLink
  char* title;  // owned
  int32_t titleLen;
  uint16_t flags;  // kSheetShowBounds, kSheetLockViews, kSheetScrolling
  Doc* doc;
  HWND window;
  bool shown;
  int32_t viewCount;
  View* views;
  View* draftView;
  View* activeView;
  RECT rect;  // the window box: its client rectangle in screen pixels
  int32_t screenBox[4];  // the window's drawing rectangle, client pixels
  Sheet* next;
  double plotBounds[4];
  double scale;  // the plot scale
  uint8_t pagesAcross, pagesDown, plotDir;
  double graphicsBox[4];  // plot bounds grown by the draft model's extent
  double scrollPos[2];    // last sent to the script
  int16_t zoomDepth;      // 1..kSheetZoomDepth
  // The current zoom state; the saved ones follow in `saved`.
  double zoom;
  double sheetPt[2];
  int32_t screenPt[2];
  double toScreen[16], fromScreen[16];
  SheetZoom saved[kSheetZoomDepth - 1];
  SheetFileValues file;
};

inline constexpr uint16_t kViewDraft = 0x2;
inline constexpr uint16_t kViewStale = 0x8;  // transforms to rebuild
inline constexpr uint16_t kViewAutoFront = 0x100;
inline constexpr uint16_t kViewPlaced = 0x1000;
inline constexpr uint16_t kViewGrid = 0x2000;

// Where a view looks from and how large it shows: the state the zoom
// history keeps.
struct ViewZoom {
  double scale;
  double offset[2];  // where the view's origin lies on the sheet
  double centre[3];
  double eye[3];  // from the centre towards the eye ("normal")
  double up[3];
};
inline constexpr int32_t kViewZoomDepth = 6;

struct View {
  ObjHeader head;
  char* name;  // owned; the title
  int32_t nameLen;
  Sheet* sheet;  // null while unplaced
  uint16_t flags;
  View* next;
  double box[4];  // on the sheet: left, top, right, bottom (top >= bottom)
  int32_t screen[4];  // window pixels: left, top, right, bottom
  int32_t frame[4];
  Model* model;
  int32_t number;  // 1..255 within the document; objects bind to it
  int32_t changes;  // the output transform's identifier, new at each rebuild
  double viewToSheet[16], sheetToView[16];
  double worldToView[16], viewToWorld[16];
  double worldToSheet[16], sheetToWorld[16];
  double screenToWorld[16], worldToScreen[16];
  int16_t zoomDepth;  // 1..kViewZoomDepth
  ViewZoom zoom[kViewZoomDepth];  // [0] the current state, then the saved ones
  int16_t renderMode;  // 0..2
  int16_t perspective;
  double perspEye[3];
  double second[3];  // copied with the view
  double perspDist;
  double perspAngle;  // degrees
};

// Window work of sheets, above this floor. Least defaults store the fields
// only.
struct VwSheetSeams {
  void (*attachWindow)(Sheet* sheet, HWND window);
  void (*fitDraftView)(Sheet* sheet);
  void (*setTitle)(Sheet* sheet);
  void (*activateView)(View* view);
  // Invalidates every view of the sheet's window.
  void (*invalidate)(Sheet* sheet);
  // Draws (on) or erases the page outline, recomputing the plot box.
  void (*pageOutline)(Sheet* sheet, bool on);
  // Printing: the pages a sheet covers, and drawing one of them (from 1)
  // into the printer's port.
  int32_t (*pageCount)(Sheet* sheet);
  int (*printPage)(Sheet* sheet, int32_t page, void* window, void* port);
  // Zooms the sheet so that what lies under the first screen box (left,
  // top, right, bottom) fills the second.
  void (*fitBox)(Sheet* sheet, const int32_t from[4], const int32_t to[4]);
};
extern VwSheetSeams vwSheetSeams;
void vwSheetSeamsReset();

// Drops a reference to a record (one at 255 is permanent); true when it was
// the last.
bool vwDropRef(ObjHeader& head);

// Replaces the name in the slot by format with "^0" replaced by 1, 2, ...,
// the first for which test answers 0.
using VwNameTest = int (*)(void* context, const char* text, int32_t length);
void vwUniqueName(char** slot, int32_t* length, const char* format, VwNameTest test, void* context);

Sheet* vwSheetAlloc();
// The sheet class's answer to objmNew as plug-ins call it: a new sheet in
// *out, 0. The class is the sheet class's id; it is not read.
extern "C" int32_t vwNewSheetMeth(uint16_t cls, Sheet** out);
// Appends to the document's sheets when append is non-zero, else links the
// sheet at the head.
extern "C" int vwShStore(Sheet* sheet, Doc* doc, int32_t append);
Sheet* vwNewSheet(Doc* doc, Model* model, HWND window);
int vwDeleteSheet(Sheet* sheet);
// Drops a reference; frees the sheet and its views at the last.
void vwSheetRelease(Sheet* sheet);

// Also called by plug-ins (main/exports.list).
extern "C" {
// 0, or kVwOutOfRange when the document has no view number left (the view
// is not stored).
int vwStoreView(View* view, Sheet* sheet, Model* model);
// Null when the view could not be stored.
View* vwGetNewView2(Model* model, Sheet* sheet, const double* box, bool draft);
View* vwGetCurView();
void vwSetCurView(View* view);
}

extern "C" Sheet* vwGetCurSheet();  // exported to plug-ins
extern "C" void vwSetCurSheet(Sheet* sheet);
// The stack holds a reference to each view on it.
void vwPushView(View* view);
void vwPopView();
void vwFreeViewStack();
// Unlinks a view from its sheet and drops the sheet's reference, with
// nothing else of a removal (the sheet or model is going away).
void vwUnlinkView(View* view);

// Callbacks run after a sheet is redrawn; a pair is registered once.
void vwAddRedraw(void (*fn)(void* arg), void* arg);
void vwRunRedraws();
void vwRedrawsClear();

uint16_t vwViewObjClass();
uint16_t vwSheetClass();
uint16_t vwViewClass();
// Classes "viewobj", "view", "sheet" and "model".
void vwViewObjClassesInit();
