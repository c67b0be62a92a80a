// The dimension arc the angular and the arc-length dimensions share: the two
// arcs from the extension lines towards the text (or across the whole angle),
// the room test that puts the arrowheads outside, their records, the text
// placed on or beside the arc, and the text's position along the arc.
#pragma once

#include <cstdint>

#include "dimension/dimen.h"

struct AChklEntry;

// Where the text lies: inside the angle, beyond the first or beyond the
// second extension line.
enum DimArcSide : int32_t { kDimArcInside = 0, kDimArcBeyondFirst = 1, kDimArcBeyondSecond = 2 };

// An arc from start about centre, sweeping about normal (unit) up to end.
struct DimArc {
  double start[3];
  double centre[3];
  double end[3];
  double normal[3];
};
// The angle from start to end about the normal, in turns [0, 1).
double dimArcSweep(const DimArc& a);
// The point at parameter t (0 the start, 1 the end; beyond them outside).
void dimArcEval(const DimArc& a, double t, double out[3]);
// The smallest arc parameter strictly between 0 and 1 where the arc crosses
// an edge of the four-corner frame strictly inside it, with its point; 1
// and the end when none does.
double dimArcClipToTextFrame(const DimArc& a, const double corners[12], double out[3]);

// arccos in turns of a dot product clamped to [-1, 1].
double dimAcosTurns(double dot);
// unit(v) into out; false, with out untouched, when v is all but zero.
bool dimUnit(const double v[3], double out[3]);

// What the shared layout steps need.
struct DimArcLayout {
  double centre[3];
  double radius;
  double normal[3];  // of the first arc; the second turns the other way
  double e1[3], e2[3];  // where the arcs meet the extension lines
  double dir1[3], dir2[3];  // the extension lines' outward directions
  double textPt[3];
  double corners[12];  // the text frame, top left first
  int32_t side;  // DimArcSide
  bool overUnder;  // rotation mode 2: the arcs run on under the text
  double arrowLength;
};
// The two arcs with an arrowhead at their start, and the text's box or
// underline.
void dimArcLayoutAdd(DimObj* dim, const DimArcLayout& l);

// What a recompute starts from: the text's size, the arrowhead's length,
// the extension lines' gap and overshoot (a negative stored value stands for
// the arrowhead's across-extent).
struct DimArcSizes {
  double size;
  double arrowLength;
  double gap;
  double overshoot;
};
// Resets the text's matrix, drops the line records and gives the sizes.
DimArcSizes dimArcBegin(DimObj* dim, float witOffset, float witExtension);
// The text's size; the record's without a text.
double dimTextSize(const DimRec& d);

// Point selection (message 330) of the point index among count: mode
// non-zero sets its bit of the point mask, zero clears it; the header's
// points-selected flag follows the mask and the point's marker is drawn.
int dimPointSelect(DimObj* dim, intptr_t mode, intptr_t index, int32_t count, const double point[3]);
// Message 901's kind and the shown text.
void dimAnswerValue(DimObj* dim, DimValueQuery* q, int32_t kind);
// A field read from a document, or the fallback when it is not finite.
float dimFiniteOr(float v, float fallback);
// Puts a point (3W, 3V) or a real (R) attribute into out.
void dimAnswerPoint(const AChklEntry* list, int32_t id, FeObj* out, const double p[3]);
void dimAnswerReal(const AChklEntry* list, int32_t id, FeObj* out, double x);

// Resets the text's matrix, keeping its size.
void dimTextReset(DimObj* dim, double size);
// Centres the text at the point with the axes and takes its frame with the
// margin (half a size on each axis, or none).
void dimTextPlace(DimObj* dim, const double at[3], const double x[3], const double y[3], double margin,
                  double corners[12]);
// Rotation mode 2 (over): the text across the radius from the centre through
// the point, readable from below or the right; lifted off the arc by lift,
// which turns with the axes. radialDir stands in for a point on the centre.
void dimTextOverArc(DimObj* dim, const double centre[3], const double point[3], const double radialDir[3],
                    double lift, bool liftTurns, double margin, double corners[12]);

// The text's position along the arc: the fraction of total (an angle in
// any unit of turns) from dir1 to the text, negative beyond dir1; 0.5 for
// no angle; last when the text lies on the centre.
double dimArcTextParam(const double centre[3], const double textPt[3], const double dir1[3],
                       const double normal[3], double totalTurns, double last);
