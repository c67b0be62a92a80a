// Arrowheads: the eight kinds of small polygons drawn at the ends of lines,
// arcs, dimension lines and balloons; their polygons in world coordinates,
// drawing them, and turning them into drawing objects.
#pragma once

#include <cstdint>

#include "classes/classesc.h"
#include "fe/obj.h"

struct GObj;
struct Group;

inline constexpr int32_t kArrowKinds = 8;
inline constexpr int32_t kArrowMaxPoints = 25;  // of a definition, without the closing point

struct Arrowhead {
  int32_t count;   // with the closing point of a closed kind; 0 while undefined
  int32_t closed;  // a closed kind is drawn filled
  double length;   // scale times the nominal length
  double maxX;     // largest |x| and |y| of the scaled polygon
  double maxY;
  double points[kArrowMaxPoints + 1][3];  // tip at the origin, the arrow along +x
};

// Replaces the kind (kind & 7). A count above 25 or below 1 leaves it as it was.
void arrowDefine(int32_t kind, int32_t closed, double scale, int32_t count, double nominal, const int32_t* xy);
// The kind's record, or null while it is undefined.
const Arrowhead* arrowGet(int32_t kind);

// arrowSize, arrowGetClosedAttr and arrowGetPoints are in classes/classesc.h.
// (largest |x|, 2 × largest |y|); (0, 0) for an undefined kind.
void arrowExtent(int32_t kind, double out[2]);
// point length = size × largest |x|, height = width = size × 2 × largest |y|.
void arrowDims(double size, int32_t kind, double* pointLength, double* height, double* width);
void arrowDimsV(const float* size, int32_t kind, float* pointLength, float* height, float* width);
// The polygon scaled to span length along the curve and height across it
// (kinds 0 to 3), or width both ways (kinds 4 to 7).
int32_t arrowGetPointsHW(int32_t kind, const double tip[3], const double towards[3], double length, double height,
                         double width, const double* side, double (*out)[3]);
// Draw through the current output in line font 0; a closed kind filled.
void arrowDraw(int32_t kind, const double tip[3], const double towards[3], double size, const double* side);
void arrowDrawHW(int32_t kind, const double tip[3], const double towards[3], double length, double height,
                 double width, const double* side);
// Adds the arrowhead to the group being built: a line per edge in the style
// byte, and for a closed kind the edges' own group and a fill made of them.
// Returns the point count.
int32_t arrowMakeObjs(int32_t kind, const double tip[3], const double towards[3], double length, double height,
                      double width, const double* side, uint8_t style);
// Grows the box (min, max) by the points.
void envAddPoints(double* min, double* max, const double (*points)[3], int32_t count);
// Stores the value into the script variable: name is "/aArrowPt " and the like.
void arrowSetPref(const char* name, double value);

// The 16-bit style word lines and arcs keep: the line-style index and the
// arrowheads at the start and the end, answered alike for both.
struct LnStyle;
// The style whose arrowheads the word shows: an arrow bit, an index inside
// the table and a positive size; else null.
const LnStyle* arrowShownStyle(uint16_t word);
// A style like the word's own with one field changed; the arrow bits stay.
enum ArrowField { kArrowFieldKind, kArrowFieldSize, kArrowFieldWidth, kArrowFieldHeight };
void arrowRestyle(uint16_t* word, int32_t kind, double size, double width, double height, const double* normal);
// The keys "arrowtype", "arrowsize", "arrowwidth", "arrowheight": without
// an arrow bit a put changes nothing and a get answers 0; a put size is
// kept as the script's preference too.
void arrowStylePut(uint16_t* word, ArrowField field, double value);
double arrowStyleGet(uint16_t word, ArrowField field);
// The key "arrowhead": the two bits. Switching arrowheads on over a style
// without a positive size takes the pen's sizes.
void arrowSetEnds(uint16_t* word, int32_t ends);
// The info fields "arrowhead" and, with an arrow bit, the type and sizes.
void arrowInfoFields(uint16_t word, int32_t edit);
// Old records keep one size s: the length along becomes 1.2·s, the height
// across 0.6·s and the size 0.36·0.7·s.
void arrowStyleFromOneSize(LnStyle* st);

// "aDefArrow" ("iBRRO"): kind, closed, scale, nominal length, the integer
// points x0 y0 x1 y1 ...
int aDefArrow(int32_t kind, int32_t closed, double scale, double nominal, const FeObj* points);

// The built-in kinds and "aDefArrow" (start-up's "arrowInit").
void arrowInit();
// Every kind undefined (tests).
void arrowReset();
