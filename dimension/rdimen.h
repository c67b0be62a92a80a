// Radius and diameter dimensions ("rdimen", shown as "raddimen" or
// "diadimen" by their kind): the centre, a point on the circle and the text
// point in the dimension's own plane, the text inside or outside, on a
// shoulder or aligned with the radius.
#pragma once

#include <cstdint>

#include "dimension/dimen.h"

struct Vertex;

// The record: the dimension part, then the class's own fields.
struct RDimObj {
  GObj g;
  DimRec d;
  uint8_t radKind;  // RDimKind bits
  Vertex* centre;
  Vertex* circlePt;
  Vertex* textPt;
  float textOffsetX;  // from the circle point along the plane's X axis, positive away from the centre
  float textOffsetY;
  Vertex* normal;  // the plane's unit normal
  Vertex* planeAxis;  // the plane's unit X axis
};

enum RDimKind : uint8_t {
  kRDimInside = 0x1,  // the dimension line runs inside the circle
  kRDimDiameter = 0x2,
};

// Which points a rebuild takes as given, as the point masks name them.
enum RDimPoint : int32_t {
  kRDimTextPt = 0x1,
  kRDimCentrePt = 0x2,
  kRDimCirclePt = 0x4,
};

uint16_t rdimenClass();
uint16_t raddimenClass();
uint16_t diadimenClass();
// The record, or null for what is not a radius or diameter dimension.
RDimObj* rdimOf(GObj* obj);
int32_t rdimenMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);

// Rebuilds the line records and places the text; bit kRDimTextPt of mask
// takes the text point as given (the offsets follow it), else the text
// point follows the circle point by the offsets.
void rdimGeometry(RDimObj* r, int32_t mask);

// "aRDimen": a dimension of each arc of the group (others are skipped),
// from the screen point and the attribute array; 269 when the attributes
// are no array, 280 for an odd count.
struct Group;
int32_t rdimFromArcs(const double screen[2], const Group* group, const FeObj* attrs, Group** out);

// The DXF entry's radius and diameter dimensions, marked changed; the third
// point (the text point) may be null.
GObj* rdimRadiusFromDXF(const char* text, int32_t length, const double* first, const double* second,
                        const double* third);
GObj* rdimDiameterFromDXF(const char* text, int32_t length, const double* first, const double* second,
                          const double* third);

// Registers "rdimen", "raddimen", "diadimen" and "aRDimen" (the dimension
// init's second subclass entry).
void rdimenInit();
void rdimenClose();
