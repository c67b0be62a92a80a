// What input tracking asks of the snap assistant, its feedback and the hover
// assistant, which are built later: the process-wide snap state and the
// seams through which tracking snaps, draws feedback and reads the hover point.
#pragma once

#include <cstdint>

#include "model/vect.h"

struct GObj;

// The snapper's state shared by the tracking loops and the hover assistant;
// short-lived ones live on the stack.
struct SnapState {
  int32_t screen[2];  // the pixel last snapped
  Vect3 point;        // the snapped point (world)
  GObj* obj;          // the first snapped object (a reference), else null
  int32_t objCount;   // 0, 1 or 2
  int32_t code;       // the snap letter, or 0
  char snapStr[64];   // letters with the top bit set are skipped
  int32_t counter;    // snaps since the last begin
  int32_t hitRadius;  // pixels; 0 until set up
  const char* snapText;  // when set, snapped by instead of snapStr (not owned)
  GObj* obj2;            // the second snapped object (a reference)
  double param[2];       // of the point on each object; -1 for a vertex
  int32_t forced;        // the letter a key forced, or 0
  // Tangent and perpendicular pairs sampled at the last previous point.
  Vect3* dirs;
  int32_t dirCount;
  int32_t dirCap;
  // The points offered as snap targets besides the objects (ieSnapPrevPts).
  Vect3* prevPts;
  int32_t prevCount;
  int32_t prevCap;
  // The plane snapped onto when set (mode bit 0x200): a point and a normal.
  int32_t planeSet;
  Vect3 planePoint;
  Vect3 planeNormal;
  // A start point the line class may move (kind 1 asks for it back).
  int32_t startKind;
  Vect3 startPoint;
  // Of each snapped object: the letter that made it a construction line
  // (0 for an object of the drawing) and its label argument.
  int32_t lineKind[2];
  const char* lineLabel[2];
};

// The one snap state.
SnapState* snapState();
// Empties the state's previous points and clears every field (tests; close).
void snapStateFree();

// A construction line of the feedback on screen: its kind ('a', 'p', 't',
// 'g'), the line and the label argument of an alignment line.
struct SnapLine {
  int32_t kind;
  GObj* obj;
  const char* label;
};
inline constexpr uint16_t kSnapLineKept = 0x1;
// An alignment direction: a world vector and its text.
struct SnapDir {
  Vect3 dir;
  const char* label;
};
inline constexpr int32_t kSnapMaxDirs = 32;

// Least defaults (until the snap assistant, its feedback and the hover
// assistant are built): no feedback, nothing remembered or disabled, no
// percentages, the work plane's x and y as alignment directions, no curves
// near a point, the assistant switched on; snapping answers the pixel's point on the current
// work plane with code 'n' and no object; no key forces a snap kind; there is
// no feedback and no label; the hover assistant holds no point.
struct TrackSnapSeams {
  void (*stateInit)(SnapState* s);
  void (*begin)(SnapState* s);
  // Snaps s->screen into s; non-zero skips the position.
  int32_t (*snap)(SnapState* s);
  void (*end)(SnapState* s);
  // The snap letter a held key forces, or 0.
  int32_t (*keyToSnap)();
  // Erases (mode 1) the feedback; the count of items erased.
  int32_t (*clearFeedback)(int32_t mode);
  void (*drawFeedback)(int32_t mode, int32_t which);
  // The label of a snap letter ("tangent", "perpendicular"), and drawing it
  // next to a pixel in exclusive-or mode.
  const char* (*snapLabel)(int32_t code);
  void (*drawLabel)(const char* label, const int32_t pixel[2]);
  // One hover step: snaps the pixel into s; kind 2 runs lastPtUpdate, kind 1
  // when the mouse is still there.
  void (*snapStep)(const int32_t pixel[2], SnapState* s, int32_t kind);
  // The hover point: 0 and the point when valid, -1 otherwise.
  int32_t (*hoverPoint)(double out[3]);
  void (*dropPoint)();
  int32_t (*eraseFeedback)();
  void (*reset)();
  // What the feedback and the snap settings hold: the feedback drawn for a
  // result; the i-th construction line on screen (0, or -1 past the last);
  // points remembered under a key ('c' centres, 0 others), the i-th of them
  // (0, or -1 past the last), forgetting them; the disabled letters' bits;
  // the percent list; the alignment directions (0 all, 1 the first list) and
  // whether the assistant is on.
  void (*feedbackUpdate)(SnapState* s);
  int32_t (*feedbackLine)(int32_t i, SnapLine* out);
  void (*remember)(const double point[3], int32_t key);
  int32_t (*remembered)(int32_t i, int32_t* key, double out[3]);
  void (*forgetRemembered)();
  uint32_t (*disabled)();
  int32_t (*percents)(const double** out);
  int32_t (*alignDirs)(int32_t which, SnapDir* out, int32_t max);
  bool (*enabled)();
  // Calls fn(curve, arg, parameter) for every curve near the world point.
  void (*nearPtEnum)(const double point[3], double tolerance, int (*fn)(GObj* curve, void* arg, double t), void* arg);
};
extern TrackSnapSeams trackSnapSeams;
void trackSnapSeamsReset();
