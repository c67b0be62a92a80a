// What a spline tells and takes as an object: its keyed attributes ("lastPt",
// "length" and the point keys "pt%d.x/.y/.z"), its defining points and its
// info palette fields.
#pragma once

#include <cstdint>
#include <vector>

#include "fe/obj.h"
#include "freeform/splinec.h"

struct AChklEntry;

inline constexpr double kSplLengthTolerance = 0.001;

// The attribute check list; made by splAttrInit, freed by splAttrExit.
void splAttrInit();
void splAttrExit();
const AChklEntry* splAttrList();

// The defining points: through a spline made through points, the
// interpolation points (the curve at 0, at the B-spline form's interior
// knots and at 1); otherwise the B-spline form's control points, divided by
// their weights. Empty when there is no B-spline form.
std::vector<double> splPointList(Spline* spline);

// The curve's length from 0 to 1 (tolerance kSplLengthTolerance).
double splLength(Spline* spline);

// Message 107 and 108: 0, or the code; keys the spline does not know go to
// the parent class through fn.
using SplParentFn = int32_t (*)(int32_t msg, void* rec, intptr_t a, intptr_t b, intptr_t c);
int splineAttrGet(Spline* spline, const FeObj* key, FeObj* value, intptr_t c, SplParentFn parent);
int splineAttrPut(Spline* spline, const FeObj* key, const FeObj* value, intptr_t c, SplParentFn parent);

// Message 346: 1 for a piecewise form without its B-spline form; else the
// parent's fields, "length" and a point field per defining point; 0.
int splineInfo(Spline* spline, SplParentFn parent);
