// The dimension base class "dimen": the dimension part of the record, the
// line records every dimension draws, hits and boxes through, the default
// record, and the functions the dimension classes share.
#pragma once

#include <cstdint>
#include <string>

#include "model/gobj.h"

// One drawn piece of a dimension; allocated zero-filled, owned by it.
struct DimLine {
  int32_t kind;  // DimLineKind; other kinds are skipped everywhere
  DimLine* next;
  double p0[3];  // first end (arc: start)
  double p1[3];  // second end (arc: end)
  double aux[3];  // lines: the arrowheads' orientation (its negation is up); arcs: the centre
  double normal[3];  // arcs: the unit normal of their plane
};

enum DimLineKind : int32_t {
  kDimLine = 1,
  kDimLineArrow0 = 2,  // arrowhead at p0
  kDimLineArrows = 3,  // arrowheads at both ends
  kDimArc = 4,  // 4 to 7: bit 0x1 start arrowhead, bit 0x2 end arrowhead
  kDimArcArrow0 = 5,
  kDimArcArrow1 = 6,
  kDimArcArrows = 7,
  kDimArcPlain = 8,  // never with arrowheads
};

// The part of a dimension's record that follows the gobject header.
struct DimRec {
  DimLine* lines;  // newest first; owned
  GObj* text;  // the text showing the value; one reference
  char* templ;  // each "#" stands for the formatted value; owned
  double value;  // inches, or turns for angles
  float tolUpper;
  float tolLower;
  float textSize;  // mirrors the text's size
  uint8_t precision;  // precision code: decimals, or 0x80 + n for steps of 1/2^n
  uint8_t tolStyle;  // DimTolStyle
  uint8_t arrowType;  // 0 to 7
  uint8_t textMode;  // low nibble the rotation mode; 0x10 reversed angular text; the rest kept
  uint16_t pointMask;  // 0x1 text point, 0x2 first point, 0x4 second point
  uint8_t textPos;  // 0 in line, 1 over, 2 under
  uint8_t textOrient;  // 0, 2 or 3
  uint8_t zeroFlags;  // DimZeroFlag
  uint8_t tolTextPercent;  // 1 to 127
  float arrowHeight;
  float arrowLength;
  uint8_t tolPrecision;
  float dotSize;
  char* tolUpperText;  // override texts or null; owned
  char* tolLowerText;
};

struct DimObj {
  GObj g;
  DimRec d;
};

enum DimTolStyle : uint8_t {
  kDimTolNone = 0,
  kDimTolSymmetric = 1,
  kDimTolDeviation = 2,
  kDimTolLimitsStacked = 3,
  kDimTolLimits = 4,
  kDimTolBox = 5,
  kDimTolUnderline = 6,
  kDimTolDual = 7,
};

enum DimZeroFlag : uint8_t {
  kDimLeadZero = 0x1,
  kDimTrailZero = 0x2,
  kDimTolLeadZero = 0x4,
  kDimTolTrailZero = 0x8,
};

inline constexpr uint8_t kDimRotMask = 0x0f;
inline constexpr uint8_t kDimAngReversed = 0x10;

uint16_t dimenClass();
// The angular class, 0 until it is registered; its tolerances are angles.
uint16_t adimenClass();
void dimSetAdimenClass(uint16_t cls);
bool dimIsDimension(const GObj* obj);
bool dimIsAngular(const DimObj* dim);
int32_t dimenMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);

// The record every new dimension starts as; lives for the whole run.
DimObj* dimDefault();
// Copies each dimension's dimen part into the default record, in order.
struct Group;
void dimSetDefaults(const Group* g);

DimObj* dimLineAdd(DimObj* dim, int32_t kind, const double* p0, const double* p1, const double* aux,
                   const double* normal);
void dimLinesFree(DimObj* dim);
// The same on a list of records of another owner (a label's leader).
void dimLineListAdd(DimLine** lines, int32_t kind, const double* p0, const double* p1, const double* aux,
                    const double* normal);
void dimLineListFree(DimLine** lines);
// Style 5: the four edges of the frame; style 6: its bottom edge.
void dimFrameText(DimObj* dim, const double corners[12]);
void dimResetFromUnits(DimObj* dim);
void dimXformScale(DimObj* dim, const double* matrix, GObj** result);
void dimXformNormal(double normal[3], const double* matrix);

// The eyedropper's dimension settings from source to target; the value and
// tolerance precision only between linear, radius and diameter classes.
void dimEyedropperCopy(GObj* source, GObj* target, const char* sourceClass, const char* targetClass);
// Fills the selection tools' seams (the eyedropper's copy, a dimension's text).
void dimConnect();

// ORs the bits into the point mask; exported as "adimflags" and "ldimflags".
extern "C" GObj* adimflags(GObj* dim, int32_t bits);
extern "C" GObj* ldimflags(GObj* dim, int32_t bits);

// "rottext": what is read and what a put stores.
int32_t dimRotation(const DimRec& d);
void dimSetRotation(DimRec& d, int32_t mode);

// Tolerances as the feedback shows them: "%.3f" without a leading "0".
std::string dimFeedbackTolerance(double tol);

// What a dimension draws through; tests record it.
struct DimDrawSeams {
  void (*moveTo)(const double* p);
  void (*lineTo)(const double* p);
  int (*arc)(const double* start, const double* centre, const double* end, const double* normal);
  void (*arrow)(int32_t kind, const double tip[3], const double towards[3], double length, double height,
                double width, const double* side);
  void (*text)(GObj* text);
  // A selected point's marker, in the selection pen.
  void (*marker)(const double* point);
};
extern DimDrawSeams dimDrawSeams;
void dimDrawSeamsReset();

// The dimension whose text frame holds the device point, or null.
GObj* dimFindTextAt(const int32_t point[2]);
// 1 when the device point lies left of the directed segment (integer cross
// product positive), else 0.
int32_t scrPtLeftOf(const int32_t point[2], const int32_t start[2], const int32_t end[2]);

// Message 901's request.
struct DimValueQuery {
  int32_t kind;
  const char* text;
  int32_t length;
  double* points[5];
};
// The kind, shown text and five defining points as the class answers them;
// the text length.
int32_t dimValueInfo(GObj* dim, int32_t* kind, const char** text, int32_t* length, double points[5][3]);
// The program-wide double holding the value (degrees for kind 4); the next
// call overwrites it.
double* dimValue(GObj* dim);
// 0 for no dimension; non-zero, the shown text and its length otherwise
// (empty when the template holds "#").
int32_t dimShownText(GObj* obj, const char** text, int32_t* length);

// The switch "aDimPrefActivate" sets, read by the linear dimensions.
int32_t dimPrefActive();

// The subclasses' inits, run in this order by dimInit; each fills its place
// when its module is there.
struct DimSubclassSeams {
  void (*ldimenInit)();
  void (*rdimenInit)();
  void (*adimenInit)();
  void (*arclendiInit)();
};
extern DimSubclassSeams dimSubclassSeams;
void dimSubclassSeamsReset();

// Registers "dimen", its built-ins and the dimension subclasses' inits.
void dimInit(uint16_t parent);
void dimClose();
