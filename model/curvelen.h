// The length of any curve between two parameters, found from its object
// messages alone (Romberg integration of the speed).
#pragma once

struct GObj;

// 0 and the length from t0 to t1, or 1 and length 0 when successive Romberg
// estimates never come closer than tol (at most 65537 speed evaluations).
extern "C" int SuperLength(GObj* curve, double t0, double t1, double tol, double* length);
