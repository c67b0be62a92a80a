// Polygon and fence selection: what lies inside a polygon drawn on the
// screen or crosses it, what a fence line crosses, and the fence's rubber
// line.
#pragma once

#include <cstdint>

struct GObj;
struct Group;

// pointInPolygon's answers.
inline constexpr int32_t kPolyInside = 0;
inline constexpr int32_t kPolyOutside = 1;
inline constexpr int32_t kPolyOnVertex = 2;
inline constexpr int32_t kPolyOnEdge = 3;

// The tri-state tests' answers.
inline constexpr int32_t kPolyUntestable = 0;
inline constexpr int32_t kPolyIn = 1;
inline constexpr int32_t kPolyOut = 2;
inline constexpr int32_t kPolyCrossing = 3;

// Selection flags of "aSelectByPolygon" and polySelectGroup.
inline constexpr int32_t kPolyFlagInside = 1;
inline constexpr int32_t kPolyFlagOutside = 2;
inline constexpr int32_t kPolyFlagCrossing = 4;

// Where the screen point p lies against the polygon of n vertices (x, y
// pairs); the closing edge need not be listed.
int32_t pointInPolygon(int32_t n, const double* v, const double p[2]);

// What the text and picture classes tell about their objects until they are
// built. Least defaults: no box, no corners, no text, no frame, no point; the
// object is then not selected.
struct SelPolySeams {
  // A text object's width, height and text matrix (its own plane to world,
  // out = M·(p, 1)).
  bool (*textBox)(GObj* text, double* width, double* height, double matrix[16]);
  // A bitmap's four corners in world coordinates, in order around it.
  bool (*bitmapCorners)(GObj* bitmap, double corners[12]);
  // A dimension's text object, a label's GD&T frame.
  GObj* (*dimText)(GObj* dimension);
  GObj* (*labelGdt)(GObj* label);
  // A GD&T frame's placement (its members' local coordinates to world).
  bool (*gdtPlacement)(GObj* frame, double matrix[16]);
  // A spline's first control point in world coordinates.
  bool (*splineFirstPt)(GObj* spline, double point[3]);
};
extern SelPolySeams selPolySeams;
void selPolySeamsReset();

// The four corners of a text box (width, height, text matrix) in world
// coordinates: (0, 0), (w, 0), (w, -h), (0, -h) of the text's plane.
void textBoxCorners(double width, double height, const double matrix[16], double corners[12]);

// "atObjectSelectPolygon": selects (objSelect mode) every candidate wholly
// inside the polygon of n screen vertices; *changed (may be null) receives
// the group of those whose selection changed. The number changed.
int32_t polySelectInside(int32_t n, const double* v, void* candidates, void* edges, int32_t mode, Group** changed);
// "aSelectByPolygon": the tri-state test against the flags instead.
int32_t polySelectByPolygon(int32_t n, const double* v, void* candidates, void* edges, int32_t mode, int32_t flags,
                            Group** changed);
// The tri-state test of one object against a polygon and its edge group.
int32_t polyObjectTest(GObj* obj, int32_t n, const double* v, const Group* edges);

// The candidates that the fence line a-b (pixels) crosses, in a new group.
Group* fenceSelect(const double a[2], const double b[2], void* candidates);
// How many times the fence test split a range since the last reset.
int32_t fenceBisections();
void fenceBisectionsReset();

// "atTrackLine": the rubber fence from start while the button is held; out
// receives the start and the last position.
void trackLine(const int32_t start[2], int32_t out[4]);

// "atObjectSelectPolygon", "atObjectSelectLine", "atTrackLine",
// "aSelectByPolygon".
void selPolyInit();

extern "C" {
// The candidates whose tri-state test matches a flag, each once, into a new
// group in *out; 0 (slot untouched) when edges is not a group or gives no
// vertex.
int32_t polySelectGroup(void* candidates, void* edges, int32_t flags, Group** out);
}
