// The angular dimension "adimen": the angle between two lines, each given by
// a measured point and a point along it; the vertex of the angle, the
// dimension arc through the text point with its extension lines.
#pragma once

#include <cstdint>

#include "dimension/dimen.h"

struct Group;
struct Vertex;

// The record's points, in the order they are stored.
enum AdimPoint : int32_t {
  kAdimTextPt = 0,
  kAdimFirstPt = 1,  // measured on the first line
  kAdimSecondPt = 2,
  kAdimFirstEnd = 3,  // along the first line from firstPt; on the arc after the construction
  kAdimSecondEnd = 4,
  kAdimCentre = 5,  // the vertex of the angle
  kAdimNormal = 6,  // unit normal of the dimension's plane
  kAdimTextAxis = 7,  // the text's X axis
  kAdimPoints = 8,
};

struct AdimObj {
  DimObj dim;
  float offset;  // clearance of the arc beyond the measured points
  float textParam;  // fraction of the angle from the first line; negative beyond it
  Vertex* pts[kAdimPoints];  // AdimPoint
  float witOffset;  // extension line gap; −1: the arrow kind's across-extent
  float witExtension;  // overshoot beyond the arc; −1 the same
};

inline constexpr int32_t kAdimClassVersion = 4;

int32_t adimenMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
// The angular dimension, or null.
AdimObj* adimOf(GObj* obj);
void adimPoint(const AdimObj* a, int32_t which, double out[3]);

// From the two lines of the group (exactly two "line" members, else -1),
// with the attribute array (may be null); the new dimension in *out.
int adimMake(const Group* lines, const FeObj* attrs, GObj** out);
// The vertex from the lines, the arc's ends and the text point from its
// parameter.
void adimConstruct(AdimObj* a);
// DXF type 2: points 1 to 5 (the fifth the text point).
GObj* adimFromDXF(const char* text, int32_t length, const double points[5][3]);

// Message 108 of the angular and arc-length dimensions: "dimoffset" (and its
// synonyms) into offset, "gap" and "extension", "dimflags" ORed into the
// point mask; other keys go to "dimen".
int adimPutShared(DimObj* dim, float* offset, float* witOffset, float* witExtension, const FeObj* key,
                  const FeObj* value, intptr_t c);

// Registers "adimen" under "dimen" with "aADimen" and "aADimenAddPt".
void adimenInit();
void adimenClose();
