// What input tracking asks of the snap assistant, its feedback and the hover
// assistant, which are built later: the process-wide snap state and the
// seams through which tracking snaps, draws feedback and reads the hover point.
#pragma once

#include <cstdint>

#include "model/vect.h"

struct GObj;

// The snapper's state shared by the tracking loops and the hover assistant.
struct SnapState {
  int32_t screen[2];  // the pixel last snapped
  Vect3 point;        // the snapped point (world)
  GObj* obj;          // the snapped object when exactly one, else null
  int32_t objCount;
  int32_t code;       // the snap letter, or 0
  char snapStr[32];   // letters with the top bit set are skipped
  int32_t counter;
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
};

// The one snap state.
SnapState* snapState();
// Empties the state's previous points and clears every field (tests; close).
void snapStateFree();

// Least defaults (until the snap assistant, its feedback and the hover
// assistant are built): snapping answers the pixel's point on the current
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
};
extern TrackSnapSeams trackSnapSeams;
void trackSnapSeamsReset();
