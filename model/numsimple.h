// The simplest number between two bounds: the one whose binary mantissa needs
// the fewest significant bits. Zooms are rounded to it so that repeated fits
// settle, and snapped points so that they read as round values.
#pragma once

#include <cstdint>

// Per coordinate, the value with the fewest significant mantissa bits inside
// [lower, upper] (the bounds in either order); 0 when they straddle zero.
void numSimplestBetween(int32_t n, const double* lower, const double* upper, double* out);
double numSimplestBetween(double lower, double upper);
