// Surface selection: the face pcurves found under a point (the candidates),
// which of them holds it, the highlighted faces and the view of the layer
// "Loops" alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/gobj.h"

inline constexpr int32_t kSurfMaxCandidates = 25;
inline constexpr double kSurfReach2 = 36.0;      // squared device distance a face is found within
inline constexpr int32_t kSurfProbeBox = 6;      // device half-width of the index query
inline constexpr double kSurfNearestTol = 0.1;   // handed to the members' nearest-point queries
inline constexpr double kSurfHighlighted = 0.03; // pen width of a highlighted face
inline constexpr double kSurfPlain = 0.01;       // and of a plain one

// One face found near the probe.
struct SurfCandidate {
  GObj* pcurve;
  double dist2;  // squared device distance of the first member found near
  double t;
};

// Faces near the device point in the current model, nearest first (each
// with a count held); replaces the candidates of the last call.
void surfCollect(const double probe[2]);
// Drops the candidates.
void surfDropCandidates();
// The candidates of the last collection.
const std::vector<SurfCandidate>& surfCandidates();
// Index of the first candidate whose region holds the probe, else 0.
int32_t surfEnclosing(const double probe[2]);

// Even-odd test of the device point against the pcurve (members and holes)
// taken through the current output transform.
bool surfPointInRegion(GObj* pcurve, const double probe[2]);
// The linearising tolerance: the world length of the hit radius on the work
// plane, at least 0.01.
double surfRegionTolerance();

// Sets the pen width and queues the object for redraw.
void surfHighlight(GObj* obj, double width);
// Candidate index taken modulo the count (negative ones too); with replace
// the newest highlighted face gives way to it. Flips its selection.
void surfToggle(int32_t index, int32_t replace);
// Every highlighted face back to plain, damaged and deselected.
void surfDeselectAll();
// Every highlighted face drawn highlighted again.
void surfRedrawHighlighted();
// The highlighted faces, newest first.
const std::vector<GObj*>& surfHighlightedList();

// First call: "Loops" shown alone as the work layer; second: everything put
// back. 0, or the error of the layer services.
int32_t surfLayerToggle();
// Whether the layer view is on, and the layers it hid.
bool surfLayerOn();
const std::vector<std::string>& surfLayerHidden();

// Forgets the candidates, the highlighted list and the layer view's state
// (the counts held dropped).
void surfselClose();
