// The spline's document record (message 312): after the parent classes'
// part, "sss sss l" (order, dimension, count, row capacity, span count,
// flags, link word), the x, y, z (and w) rows, order + count knots, and the
// linked B-spline form the same way when the link word is set.
#pragma once

#include <cstdint>

#include "freeform/splinec.h"

struct IOStream;

// Bytes written after n, or a negative code.
int32_t splWrite(Spline* spline, IOStream* stream, int32_t n);
// Reads into the record: every field is checked before anything is
// allocated (order 2 .. 16, dimension 3, the rows and knots within the bytes
// left, the span count against count and order, knots that normalise, at
// most one linked form); a failure aborts the stream with errBadData and
// leaves the record as it was. Bytes read after n, or a negative code.
int32_t splRead(Spline* spline, IOStream* stream, int32_t n);
