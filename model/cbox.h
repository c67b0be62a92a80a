// Compact boxes: 3D boxes held as six ordered 16-bit keys (object boxes, the
// damage region, the spatial index), and intersection of device rectangles.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/win/types.h"

// Minimum x, y, z, then maximum x, y, z. Each key stands for a
// single-precision value cut to seven mantissa bits and compares like it.
using CompactBox = int16_t[6];
inline constexpr int32_t kCboxMax = 3;  // index of maximum x

// The empty box: minima at the key of 1e30, maxima at the key of -1e30, so
// that every minimum lies above its maximum and a union gives the other box.
inline constexpr int16_t kCboxEmptyMin = 29001;
inline constexpr int16_t kCboxEmptyMax = -29002;

// Keys from cboxMake and cboxCheck are clamped into this range.
inline constexpr int16_t kCboxKeyLimit = 32000;

// cboxCheck's results.
inline constexpr int kCboxInverted = -1;
inline constexpr int kCboxClampedHigh = -2;
inline constexpr int kCboxClampedLow = -3;

// direction -1 rounds down (minima), +1 up (maxima), 0 cuts to the nearest
// single without adjustment. A rounded key always encloses its value.
int16_t* cboxFromDoubles(int32_t direction, int32_t n, const double* values, int16_t* keys);
int16_t cboxKey(int32_t direction, double v);
// The exact values the keys stand for.
double* cboxToDoubles(int32_t n, const int16_t* keys, double* values);
inline double cboxKeyValue(int16_t key) {
  uint32_t u = static_cast<uint16_t>(key);
  u ^= (u >> 15) * 0x7FFFu;  // negative keys hold the magnitude inverted
  return static_cast<double>(std::bit_cast<float>(u << 16));
}

// Orders p and q in place (p the minima, q the maxima), converts them and
// checks the result; a box the check changes or refuses is logged and shown
// as "TBad bbox" at most four times per run.
int16_t* cboxMake(double* p, double* q, int16_t* keys);
// cboxMake returning cboxCheck's result on the keys it made.
int cboxMakeChecked(double* p, double* q, int16_t* keys);
// 0; kCboxInverted when some maximum lies below its minimum (nothing
// changed); else the keys are clamped to +-kCboxKeyLimit and the last clamp
// decides between kCboxClampedHigh and kCboxClampedLow.
int cboxCheck(int16_t* keys);
void cboxEmpty(int16_t* keys);
bool cboxIsEmpty(const int16_t* keys);
// Grows dst to hold src; the number of keys changed (0 to 6).
int cboxUnion(const int16_t* src, int16_t* dst);
// Touching boxes overlap; equal keys count as inside. Inline: the index's walks
// ask it for every bin and object they pass.
inline int cboxOverlap(const int16_t* a, const int16_t* b) {
  for (int32_t i = 0; i < 3; ++i)
    if (a[i] > b[kCboxMax + i] || b[i] > a[kCboxMax + i]) return 0;
  return 1;
}
// Inline: the index asks it twice per level for every object it places.
inline int cboxContains(const int16_t* a, const int16_t* b) {
  for (int32_t i = 0; i < 3; ++i)
    if (a[i] > b[i] || b[kCboxMax + i] > a[kCboxMax + i]) return 0;
  return 1;
}
// Outlines the box in the plane of its minimum z (the spatial index's bins).
void cboxDrawXY(const int16_t* keys);

// out = a ∩ b and 0 when they meet (touching edges meet); else out = all
// zero and -1. out may be a or b.
int rectIntersect(const RECT* a, const RECT* b, RECT* out);

// Puts the "TBad bbox" counter back to 0; for tests only.
void cboxBadBoxReset();
