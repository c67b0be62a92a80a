// The arc-length dimension "arclendi": the length along an arc, drawn as a
// concentric dimension arc through the text point with the arc-length
// symbol over the text.
#pragma once

#include <cstdint>

#include "dimension/dimen.h"

struct Vertex;

// The kind of arc a dimension was made from; it governs point drags.
enum ArclenArcKind : int16_t { kArclenThreePoint = 0, kArclenCentre = 1, kArclenTangent = 2 };

struct ArclenObj {
  DimObj dim;
  Vertex* centre;  // of the measured arc
  Vertex* startPt;
  Vertex* endPt;
  Vertex* textPt;
  Vertex* normal;  // unit normal of the arc's plane
  Vertex* planeAxis;  // the text's X axis
  float textParam;  // fraction of the arc's angle; negative beyond the start
  float offset;  // radial distance of the dimension arc when placed from the parameter
  int16_t arcKind;  // ArclenArcKind
  Vertex* thirdPt;  // a three-point arc's middle point
  float witOffset;  // extension line gap; −1: the arrow kind's across-extent
  float witExtension;  // overshoot; −1 the same
};

inline constexpr int32_t kArclenClassVersion = 5;
inline constexpr char kArclenBadArc[] = "wThree Arc Points Must Be Different and Not Colinear!";

int32_t arclendiMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
// The arc-length dimension, or null.
ArclenObj* arclenOf(GObj* obj);

// A new dimension of the arc with the attribute array (may be null); null
// with *rejected 1 for an arc without a centre or with coinciding points.
// The arc itself is left alone.
GObj* arclenMake(GObj* arc, const FeObj* attrs, int32_t* rejected);
// The text point from the text parameter.
void arclenPlaceText(ArclenObj* a);

// Registers "arclendi" under "dimen" with "aArclenDimen".
void arclendiInit();
void arclendiClose();
