// Input tracking: the six-entry point buffer the drawing tools fill from the
// mouse, the tracking loops that snap each position and hand it to a step
// function, and the last point, length and angle shown to the user.
#pragma once

#include <cstdint>

#include "classes/clstool.h"
#include "model/vect.h"
#include "platform/win/types.h"

struct GObj;
struct SnapState;

inline constexpr int32_t kIeMaxPoints = 6;

// Tracking mode word bits.
inline constexpr uint16_t kIeModeOpenAsNear = 0x1;  // with 0x2 clear: 'o' is stored as 'n'
inline constexpr uint16_t kIeModeModeBit2 = 0x2;
inline constexpr uint16_t kIeModeFirstAgain = 0x4;  // entry 0 offered again from two points on
inline constexpr uint16_t kIeModeMaskApex = 0x8;    // 'a', 'A', 'b' masked while tracking
inline constexpr uint16_t kIeModeNest = 0x100;      // save the buffer first
inline constexpr uint16_t kIeModePlane = 0x200;     // snap onto the plane through entry 0

// Called for each new or changed entry: (buffer, count, copy of the entry
// before the change or null for a new one, 0 or the step number, data).
using IeStepFn = int (*)(IePoint* buffer, int32_t count, const IePoint* previous, int32_t flag, void* data);
// Redraws the whole buffer's feedback in the drawing mode.
using IeFeedbackFn = void (*)(int32_t mode);

extern "C" {
// Tracks one input point from the button-down pixel; 0, -1 when the
// buffer is or becomes full, -2 when Esc ended it (the step's points gone).
int32_t ieTrack(const int32_t screen[2], IeStepFn step, void* data, int32_t minCount, IeFeedbackFn feedback);
void ieTrackMode(int32_t mode);
void ieClear();
void ieGetPtBuf(IePoint** buffer, int32_t* count);
}
// ieTrack whose step and feedback send message 401 to the class.
int32_t ieTrackClass(const int32_t screen[2], int32_t minCount, uint16_t cls, void* data);
int32_t ieTrackModeGet();
// What the tool tracking makes from its points, so that the hover shows
// it between clicks: the centre arc is known by its class.
enum class IeNext : uint8_t { None, ThreePointArc, CentreArc, EllipseFrame, ThreePointEllipse, Circle };
// centred: the ellipse's or circle's first point is its centre, not a
// corner or end (a circle's diameter).
void ieTrackNext(IeNext next, bool centred = false);
// What a click at the snapped point would draw next: true with a segment
// from the point given (arc null), or with a new arc the caller frees;
// false when the tool shows nothing between clicks.
bool ieNextShape(const SnapState* s, double from[3], GObj** arc);
// 1 appends the point to the snap extra points; -1 removes the newest equal one.
void ieSnapPtEdit(int32_t op, const double point[3]);
int32_t ieSnapExtraCount();
void ieSnapExtraClear();
// Fills the buffer with the entries (objects referenced) without announcing.
void iePreset(const IePoint* entries, int32_t count);
// Hooks the buffer's feedback onto every view redraw.
void ieHookRedraw();
uint32_t ieLastModifiers();
// Sets the count (0 to 6) and announces it; entries past it are released.
void ieSetCount(int32_t count);
// Replaces entry i's point (code 'n', object released) with the feedback
// erased and redrawn around it.
void ieSetEntryPoint(int32_t i, const double point[3]);
// Announces the count to the script ("aOnState").
void ieAnnounce(int32_t count);
// Rebuilds the previous points and plane of the snap state.
void ieSnapPrevPts(SnapState* s);

// Whether the button is still held (dpFollowMouse: `m` is where the loop
// last saw the pointer), with the mouse moves waiting in the queue taken off
// first. An Esc waiting in the queue answers 0 and marks the tracking
// escaped; the key is left for the tool, which ends its command on it.
int32_t ieMouseHeld(POINT* m, bool poll);
// Whether Esc ended the last tracking; every tracking clears it as it starts.
bool ieEscaped();
void ieEscReset();

// A simple snapping drag; 0, or -1 without a current model.
using DaDragFn = void (*)(const double point[3], int32_t draw, int32_t settled, void* arg, SnapState* s);
int32_t daTrackDrag(int32_t screen[2], DaDragFn draw, double result[3], void* arg);

// The point moved to the perpendicular foot ('p') or tangent point from
// reference on the curve; see the tools' notes on answers.
int32_t objPerpTanPt(int32_t code, GObj* curve, double point[3], const double reference[3]);

// Last values.
struct IeLastValues {
  Vect3 point;
  Vect3 delta;
  double length;
  double angle;  // turns
  Vect3 trackEnd;
};
IeLastValues& ieLast();
void lastPtUpdate(const double point[3], int32_t flag);
extern "C" {
void setLastPt(const double point[3]);
void setLenAng(const double a[3], const double b[3]);
void setLastLen(double length);
}
void setLastAng(double turns);

// Registers the buffer's built-ins, the last values' and the hover
// assistant's stand-ins ("ieInit"); the close empties the buffer.
void ieInit();
void ieClose();
