// View frames: the title bar, pop-up button and resize border that mark a
// sheet's active view, what a click on them does, dragging them, the
// work-plane icon in a corner of each view, and the measure of the title.
#pragma once

#include <cstdint>

#include "gx/gx.h"

struct Doc;
struct Model;
struct Sheet;
struct View;

// Hit codes of a button-down point.
enum VwFrameHit : int32_t {
  kVwHitNone = 0,
  kVwHitActivate = 3,
  kVwHitMove = 4,
  kVwHitPopup = 5,
  kVwHitCorner = 7,
  // 6, 8, 9, 10, 11: the resize border (vwFrameBorderCode).
};

// Edge flags of a frame drag.
inline constexpr int32_t kVwEdgeLeft = 8;
inline constexpr int32_t kVwEdgeTop = 4;
inline constexpr int32_t kVwEdgeRight = 2;
inline constexpr int32_t kVwEdgeBottom = 1;
inline constexpr int32_t kVwEdgeAll = 15;

// The frame of a view whose device rectangle is R: F is R grown by a
// pixel, O the outer rectangle, T the title bar, P the pop-up button, C the
// corner point; the border's thresholds x_left, x_right, y_bottom.
struct VwFrameGeometry {
  GxRect frame, outer, title, popup;
  POINT corner;
  int32_t xLeft, xRight, yBottom;
};
void vwFrameGeometry(const View* view, VwFrameGeometry* out);
// The border's hit code and its drag's edge flags at a point of the
// border band.
int32_t vwFrameBorderCode(const VwFrameGeometry& g, POINT point);
int32_t vwFrameEdgeFlags(const VwFrameGeometry& g, POINT point);

// O for the sheet's active view, F for the others.
void vwUpdateFrameRect(View* view, int32_t out[4]);
// The first view of the sheet holding the point (edges included); the
// draft view when none does.
View* vwViewAtPoint(Sheet* sheet, POINT point);
int32_t vwFrameHitTest(Sheet* sheet, POINT point);
// Acts on a hit code of vwFrameHitTest.
void vwFrameClick(Sheet* sheet, POINT point, int32_t code);
// Drags the view's frame from the start point while the button is held,
// moving the edges named by the flags; the view then takes the new box.
void vwFrameDrag(View* view, POINT start, int32_t edges);
// frames: the active view's frame with title bar and border; draw false
// erases.
void vwDrawViewFrame(View* view, bool frames, bool draw);

// The work-plane icon: its strokes in units of the icon grid (pen 0 move,
// 1 draw); the icon of one view; the icons of every view of the document
// showing the model (any model when null), mode 0 drawing and 1 erasing.
struct VwIconStroke {
  int32_t pen;
  double x, y, z;
};
inline constexpr int32_t kVwIconStrokes = 7;
extern const VwIconStroke kVwPlaneIconStrokes[kVwIconStrokes];
// The strokes' device offsets from the plane origin in the current view.
void vwPlaneIconOffsets(POINT out[kVwIconStrokes]);
void vwDrawPlaneIcon(View* view);
void vwDrawPlaneIcons(Doc* doc, Model* model, int32_t mode);

// The title's width and the font's height in pixels, in face 0 at size 9.
// Least default: the extent of the layer's device font.
struct VwTextWidthSeam {
  void (*measure)(const char* text, int32_t length, int32_t* width, int32_t* height);
};
extern VwTextWidthSeam vwTextWidthSeam;

void vwTextWidthSeamReset();
