// The chain class ("chain", a curve): an open or closed polyline of 3D
// points, parameterised by arc length; made by "aChain" from any curves and
// by the point accumulator plug-ins use.
#pragma once

#include <cstdint>

#include "model/gobj.h"

struct ChainObj {
  GObj g;
  uint16_t selEnds;  // 0x1 the first point, 0x2 the last
  int32_t count;
  double (*points)[3];
};

inline constexpr uint16_t kChainSelFirst = 0x1;
inline constexpr uint16_t kChainSelLast = 0x2;

uint16_t chainClass();
int32_t chainMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
// The chain, or null when the object is not one.
ChainObj* chainOf(GObj* obj);

// The total length.
double chainLength(const ChainObj* ch);
// The point at parameter t (extrapolated along the end segments outside
// [0, 1]) and its segment; false for fewer than two points.
bool chainPointAt(const ChainObj* ch, double t, double out[3], int32_t* segment);
// A new chain holding a copy of the points.
GObj* chainMake(int32_t count, const double (*points)[3]);

// A growing point buffer: 256 points, doubled while the doubled capacity
// stays at most 1365 points (so at most 1024); past that it overflows and
// drops further points.
struct ChainBuf {
  double (*points)[3];
  int32_t count;
  uint32_t capacity;
  bool overflow;
};
int chainBufFirst(const double* point, void* buf);
int chainBufAdd(const double* point, void* buf);
void chainBufFree(ChainBuf* buf);

// "aChain": the group's objects linearised into chains at the tolerance;
// FE_LIMITCHECK (nothing made) when one needs more than 1024 points.
int aChain(void* group, double tolerance, void** out);

// Registers "chain", its check list and "aChain" (the curve init's fifth
// place); the exit frees the check list.
void chainInit();
void chainExit();

extern "C" {
// The program-wide accumulator: begin with the first point, add (non-zero
// on overflow, which releases it), end makes the chain and releases it.
void chainBeginPoints(const double* point);
int32_t chainAddPoint(const double* point);
GObj* chainEndPoints();
}
