// The ellipse class ("ellipse", a curve): ellipses and elliptic arcs kept as
// an affine frame (centre and two semi-axis vectors) with a start and an end
// angle, so that any affine transform of one is again one.
#pragma once

#include <cstdint>

#include "model/gobj.h"

struct EllipseEdit;

// P(θ) = C + A·cos θ + B·sin θ for θ from t0 to t1 (radians). Row i of the
// frame is (A_i, B_i, C_i). The caches (extremes, directions) follow the
// frame and the angles through ellipseRecompute.
struct EllipseObj {
  GObj g;
  double frame[3][3];
  double extreme[3];   // per coordinate, atan2(B_i, A_i) in [0, π)
  double startDir[2];  // cos, sin of t0
  double endDir[2];
  double t0;
  double t1;
  uint16_t flags;
  uint16_t selected;  // bits 0-8 the frame anchors, 0x200 start, 0x400 end
  EllipseEdit* edit;  // between edit begin and end only
};

// EllipseObj::flags.
inline constexpr uint16_t kEllipseCentred = 0x1;
inline constexpr uint16_t kEllipseFrameShown = 0x2;
inline constexpr uint16_t kEllipseStale = 0x4;
// EllipseObj::selected.
inline constexpr uint16_t kEllipseSelStart = 0x200;
inline constexpr uint16_t kEllipseSelEnd = 0x400;

inline constexpr int32_t kEllipseClassVersion = 1;
inline constexpr int32_t kEllipseAnchors = 9;

uint16_t ellipseClass();
int32_t ellipseMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
// The ellipse, or null when the object is not one.
EllipseObj* ellipseOf(GObj* obj);

void ellipseAxes(const EllipseObj* e, double a[3], double b[3], double c[3]);
void ellipseSetAxes(EllipseObj* e, const double a[3], const double b[3], const double c[3]);
// The 4×4 row-major matrix with columns A, B, A × B and C: it maps the unit
// circle onto the ellipse.
double* ellipseEmbedding(const EllipseObj* e, double m[16]);
// Recomputes the direction and extreme caches from the frame and angles.
void ellipseRecompute(EllipseObj* e);
// Anchor i (0 to 8): C + u·A + v·B for the table's (u, v).
void ellipseAnchor(const EllipseObj* e, int32_t i, double out[3]);
// The point (order 0) or derivative (1, 2) with respect to t; false for
// another order.
bool ellipseEval(const EllipseObj* e, double t, int32_t order, double out[3]);
bool ellipseIsClosed(const EllipseObj* e);
// The chords of message 337 at the tolerance, through moveTo and lineTo:
// unit-circle points under the embedding pushed on the coordinate stack.
int ellipseLinearize(EllipseObj* e, double tol, ObjPtFn moveTo, ObjPtFn lineTo, void* data);
// Brings t1 into (t0, t0 + 2π].
void ellipseWrapEnd(EllipseObj* e);

// A new ellipse: centred, point is the centre and A = v1, B = v2; else point
// is a corner of the bounding parallelogram and v1, v2 its full sides.
GObj* ellipseMake(int32_t centred, const double point[3], const double v1[3], const double v2[3], double t0,
                  double t1);
// The ellipse, or a new line taking over its header when it is degenerate
// (the ellipse stays the caller's).
GObj* ellipseSimplify(EllipseObj* e);

// Registers "ellipse", its check list and built-ins (the curve init's
// "ellipseInit"); the exit frees the tables ("ellipseClose").
void ellipseInit();
void ellipseExit();

// Built-ins.
int aElSetMajor(void* group, double value);
int aElGetMajor(void* group, double* out);
int aElSetMinor(void* group, double value);
int aElGetMinor(void* group, double* out);
int aElCenterAnchor(void* group, int32_t centred);

extern "C" {
// ellipseMake then ellipseSimplify: the ellipse, or a line when it is
// degenerate (the ellipse is then freed).
GObj* elMakeEllipseArc1(int32_t centred, const double* point, const double* a, const double* b, double t0, double t1);
}
