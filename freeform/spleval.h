// The spline kernel's numbers: the comparison tolerance, knots and their
// search, the Cox-de Boor basis, evaluation of both forms with derivatives
// and the rational quotient rule, knot insertion, the piecewise form and de
// Casteljau subdivision. Evaluation runs in fixed buffers: it allocates
// nothing and is not reentrant.
#pragma once

#include <cstdint>

#include "freeform/splinec.h"

inline constexpr double kSplTolerance = 1e-8;

// Clears the evaluation buffers (the spline class's start).
void splTablesInit();
int32_t splSign(double x);

// 0, -1 for no knots, or safediv's code when they cannot be scaled to 1.
int32_t splNormalizeKnots(double* knots, int32_t n);
int32_t splKnotMultiplicity(const double* knots, int32_t n, double t);
int splHasMultipleKnots(const double* knots, int32_t n);
// The span of t from start - 1 up, never past last (the last span index).
int32_t splFindSpan(double t, const double* knots, int32_t side, int32_t start, int32_t last);
// The span of a B-spline form, or of a piecewise form's breakpoints (from 0).
int32_t splSpanOf(const Spline* spline, double t, int32_t side);
int32_t splFindBreak(const Spline* spline, double t, int32_t side);
// Boehm insertion into a B-spline form, in place; a knot already at
// multiplicity order - 1 is left as it is. The spline, or null when the
// count would pass 32767.
Spline* splInsertKnot(Spline* spline, double t);

void splBasis(int32_t span, const double* knots, int32_t order, double t, double* out);
void splEvalBSpline(const Spline* spline, double t, int32_t derivative, int32_t side, double* out);
void splEvalHomogeneous(const Spline* spline, double t, int32_t derivative, int32_t side, double out[4]);
// Type 0 the point, 1 and 2 its derivatives; other types leave out alone. 0.
// Points running in one span are taken from its polynomial in power form,
// and a B-spline form's other points with its knot widths' reciprocals:
// both agree with the reference paths to 1e-12 of the curve's size.
int splEval(const Spline* spline, double t, int32_t type, int32_t side, double out[3]);
// Whether splEval may keep a span's power form (on from the start); the
// tests hold the direct paths to the references with it off.
void splSpanCacheEnable(bool on);
bool splSpanCacheEnabled();
// A B-spline form's span as a polynomial in power form in the span's own
// parameter (t - knots[span]) / width: order coefficients per row, the
// lowest first, four rows (a plain curve's weights 0). False, with nothing
// written, for a piecewise form, an order past 6 or a span narrower than
// 1e-10, where the power form would not keep to the direct path.
bool splSpanPowerForm(const Spline* bspline, int32_t span, double (*coef)[4]);
// The same for span span of a curve of the given order over those knots
// whose control values over the span, four rows each, values[0 .. order - 1]
// point at.
bool splSpanPowerFormOf(const double* knots, int32_t order, int32_t span, const double* const* values,
                        double (*coef)[4]);
// The four rows of such a form at u (Horner's scheme over pairs of
// coefficients).
void splPowerValue(const double (*coef)[4], int32_t order, double u, double out[4]);

// The piecewise form, linked both ways; null when it would pass 32767 points.
Spline* splToPiecewise(Spline* bspline);
// Adds a breakpoint at t; 0, or -1 when the count would pass 32767.
int splSplitSpan(Spline* piecewise, double t);
void splDeCasteljau(const double* values, int32_t n, double u, double* left, double* right);
void splHalve(const double* values, int32_t n, double* left, double* right);
void splSpanRow(const double* row, int32_t order, int32_t span, double* out);
double splBezierValue(const double* values, int32_t order, double u, int32_t derivative);

// Reference paths: the algorithms as first stated (the span search as a walk
// from start - 1, the whole Cox-de Boor table, one pass per derivative and
// row). The fast paths above are tested against them; nothing else calls
// them.
int32_t splFindSpanWalk(double t, const double* knots, int32_t side, int32_t start, int32_t last);
void splBasisReference(int32_t span, const double* knots, int32_t order, double t, double* out);
int splEvalReference(const Spline* spline, double t, int32_t type, int32_t side, double out[3]);
