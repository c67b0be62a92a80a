// The pick hooks: object classes draw their outlines through these when
// asked whether the pick rectangle touches them (message objmPickTest).
#pragma once

#include <cstdint>

#include "platform/win/types.h"

// Outcode bits of a pixel against the pick rectangle; 0 inside.
inline constexpr int32_t kPickLeft = 0x1;
inline constexpr int32_t kPickAbove = 0x2;
inline constexpr int32_t kPickRight = 0x4;
inline constexpr int32_t kPickBelow = 0x8;

void pickSetRect(const RECT* rect);
void pickGetRect(RECT* rect);
// -1 (stop drawing) when the point's pixel lies inside the rectangle, else 0.
int pickMoveTo(const double point[3]);
// From the last pixel: -1 a hit, 0 none, 1 undecided after 16 bisections
// (counted as a hit).
int pickLineTo(const double point[3]);
// The polygon filled, then its outline: the hit flag.
int pickPolygon(int32_t count, const double (*points)[3]);
// The hit flag, cleared.
int pickTakeHit();
// The pixel of a world point through the current output transform,
// saturated to 32 bits (NaN counts as the origin).
void pickPixel(const double point[3], int32_t out[2]);
int32_t pickOutcode(int64_t x, int64_t y);

// Fills the pick members of classToolSeams.
void pickConnect();
