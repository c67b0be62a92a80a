// Linear dimensions ("ldimen"): the distance between two points measured
// vertically, horizontally, point to point, perpendicular to a reference
// line, along a stored direction or as an ordinate from a datum; the text
// along and beside the dimension line, the arrowheads inside or outside,
// the extension lines, and the line broken at the text. Also the creation
// functions plug-ins call, and the DXF entry that makes any dimension class.
#pragma once

#include <cstdint>

#include "dimension/dimen.h"

struct Group;
struct Vertex;

enum LDimType : int16_t {
  kLDimVertical = 0,
  kLDimHorizontal = 1,
  kLDimPointToPoint = 2,
  kLDimPerpendicular = 3,
  kLDimAligned = 4,
  kLDimOrdinate = 5,
};

// The point-mask bits of the three points.
enum LDimPoint : int32_t { kLDimTextPt = 0x1, kLDimFirstPt = 0x2, kLDimSecondPt = 0x4 };

struct LDimObj {
  GObj g;
  DimRec d;
  Vertex* firstPt;  // the datum of an ordinate
  Vertex* secondPt;
  Vertex* textPt;
  float offset;  // of the dimension line from its base point along the extension direction
  // Below 0 the negated distance before the first end; 0 to 1 the fraction
  // between the ends; above 1 one plus the distance beyond the second end.
  float textParam;
  int16_t dimType;  // LDimType
  uint8_t textMoved;
  double dirVect[3];  // the extension direction; type 2: the plane's normal
  Vertex* measureDir;  // types 4 and 5
  Vertex* textAxisX;  // rotation mode 0
  Vertex* textAxisY;
  float witOffset;
  uint8_t witLines;  // 0x1 first extension line, 0x2 second
  uint8_t v6Byte;  // kept from class versions 6 and 7, never used
  float witExtension;
  int16_t leaderStyle;  // 0 automatic, 1 arrows outside, 2 automatic without the crossing test
  float headRoom;  // −1: half the text size
  float textBaseOffset;  // −1: 0.7 × the text height
  float outsideFactor;
  float outsideValue;  // −1: outsideFactor × text size
  float firstOffset;  // −1: the offset factor × text size
  float stackOffset;  // −1: three text sizes
  float v6Floats[3];  // kept from class versions 6 and 7
  uint8_t v6Flag;
  double v6Vector[3];
};

inline constexpr uint16_t kLDimClassVersion = 5;

uint16_t ldimenClass();
// The record, or null for what is not a linear dimension.
LDimObj* ldimOf(GObj* obj);
int32_t ldimenMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);

// The measuring direction m, the extension direction e and the plane
// normal n by the type; never a zero vector.
void ldimFrame(LDimObj* l, double m[3], double e[3], double n[3]);
// The text point from the parameter and offset, and the text placed.
void ldimPlaceText(LDimObj* l);
// The parameter (and, beyond both points, the offset) from the text point.
void ldimDeriveParam(LDimObj* l);

// The program-wide state "aLDimen" and the attributes leave behind.
struct LDimState {
  double offsetFactor;  // set by every put of "dimoffset"
  double minLength;  // automatic outside text; ≤ 0 off
  int32_t mode;  // of the last "aLDimen": 0 none, 1 baseline, 2 continued, 3 ordinate
  bool haveLastText;
  double lastText[3];
  double refLine[2][3];  // "aPDimenRef"
  bool obliqueReported;
};
extern LDimState ldimState;
void ldimStateReset();

// "aLDimen" without the interpreter: the dimension in a new group.
int32_t ldimMake(const FeObj* attrs, int32_t flag, int32_t mode, Group** out);

// "aDimPref"'s check: 269 when the list is neither an array nor null.
int32_t ldimPrefCheck(const FeObj* list);

extern "C" {
// Plug-ins' linear dimension: the type by the dimension-line point.
GObj* MakeLinearDimension(const char* templ, const double* first, const double* second, const double* linePt,
                          const double* textPt);
void SetTextWorkPlane(GObj* dim);
// A dimension of any class from a DXF dimension type; null for types it
// does not know. The three integers are not used.
GObj* dimDXFIn(int32_t type, const char* text, int32_t length, int32_t count, const double points[5][3],
               int32_t unused1, int32_t unused2, int32_t unused3);
}

// Registers "ldimen" and "aLDimen", "aPDimenRef", "aDimPref" (the
// dimension init's first subclass entry).
void ldimenInit();
void ldimenClose();
