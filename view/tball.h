// The trackball and view navigation: the view control drawn as a cube or a
// sphere with axis caps, the drag that turns the current view like a ball
// under the hand, the "$TBALLMODE" preference, panning a view with the
// mouse, and a new view from a box on the sheet.
#pragma once

#include <cstdint>

#include "gx/gx.h"
#include "fe/argcode.h"
#include "model/vect.h"

struct View;
struct IOStream;

// Modifier words of uiCurModifiers that lock the turn.
inline constexpr int32_t kTballLockSight = 1;       // both keys: about the line of sight
inline constexpr int32_t kTballLockHorizontal = 2;  // Shift: about the screen's horizontal axis
inline constexpr int32_t kTballLockVertical = 8;    // Control: about the screen's vertical axis

// The control's margins: the drawing and the drag of "aViewControlTrack"
// keep 2 pixels off the edge, "aViewRotate" 7.
inline constexpr int32_t kTballInset = 2;
inline constexpr int32_t kTballRotateInset = 7;

// The drawing flags of the quick redraw while dragging.
inline constexpr uint32_t kTballQuickFlags = 30;

// Mode 0 and the axis cap made (start-up and tests).
void tballReset();
int32_t tballMode();
void tballSetMode(int32_t mode);

// The orientation of the current output transform: the images of the world
// axes, each unit, as columns.
double* tballFromView(double m[16]);
// The unit vector on the ball under the point (both in the control's
// coordinates).
double* tballSpherePoint(const GxRect& rect, const int32_t point[2], double out[3]);
bool tballInside(const GxRect& rect, const int32_t point[2]);
// The start orientation turned so that the ball point s goes to c; the start
// orientation itself when they give no axis.
double* tballRotate(const double start[16], const double c[3], const double s[3], double m[16]);
// The view looks along the orientation's z axis with its -y axis up.
void tballApply(View* view, const double m[16]);
// As tballApply, then the view redrawn at once with kTballQuickFlags.
void tballApplyQuick(View* view, const double m[16]);
// Applies a lock of the modifier word to the two ball points in place.
void tballLock(int32_t modifiers, double s[3], double c[3]);

// The control in the device rectangle of the current output window.
void tballDraw(const GxRect& rect);
void tballDrawSphere(const double m[16], const GxRect& rect);
void tballDrawCube(const double m[16], const GxRect& rect);

// The drag from the pixel (in the current output window) inside the control
// rectangle, the working area kept inset pixels off its edge; the control is
// redrawn at each step when draw is set. kVwNoViewNow without a current view,
// kVwOutOfRange when the start lies outside the ball.
int tballTrack(const int32_t start[2], const GxRect& rect, int32_t inset, bool draw);

// Scrolls the view by each mouse move while the button is held.
int tballPan(const int32_t start[2], View* view);

// A new view of the current model on the current sheet over the device box
// of the two corners, looking as the current view does, its world centre at
// the box's centre, at the scale. kVwNoViewNow, kVwNoCurSheet, or
// kVwBadViewLimits for a box without width or height.
inline constexpr int kVwBadViewLimits = -217;
int vwMakeViewFromBox(double scale, const int32_t a[2], const int32_t b[2], const double centre[3]);

// The "$TBALLMODE" handler: only the preferences document sets the mode.
int32_t tballVarIO(const char* name, void* doc, IOStream* s);

// Makes the axis cap, registers the five built-ins and "$TBALLMODE".
void tballInit();
// The built-in rows of view/vwops. "aView" and "aViewTrack" refuse a scale
// not above kVwMinScale with kVwScaleTooSmall before anything is tracked or
// made; the rest goes through vwToolOps.
int vwOpViewTrackPan(const FeArgSlot* start, void* view);
int vwOpView(double scale, int32_t* made);
int vwOpViewTrack(const FeArgSlot* start, double scale, int32_t twoPoints, int32_t* made);
int vwOpViewTrackBox(const FeArgSlot* start, FeArgSlot* box, int32_t* made);
int vwOpWPlaneTrack(const FeArgSlot* start, int32_t onePoint, int32_t* done);
