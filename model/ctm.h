// The coordinate-system stack: the current output transform, with push and
// pop for nested local systems (placed symbols, views, rotated text), a
// change serial, and the "kept" transform that accumulates what was
// concatenated since keeping began.
#pragma once

#include <cstdint>

#include "model/vect.h"

// A push beyond this many frames (the base frame included) is refused.
inline constexpr int32_t kCtmFrames = 16;

void ctmInit();
void ctmClose();

// Returns the new level's kept transform.
extern "C" double* ctmPush();
extern "C" void ctmPop();
extern "C" uint32_t ctmClear();
// serial 0 takes a new serial; any other value is taken as given.
uint32_t ctmSet(const double* m, uint32_t serial);
// Cur = Cur·mᵀ (m holds its translation in the last row); also the kept
// transform while keeping.
void ctmConcat(const double* m);
void ctmApply(const double* m);
// Cur = Cur·m.
void ctmConcatT(const double* m);
// Cur = Cur·R, R turning by t turns counter-clockwise about z.
void ctmRotate(double t);
// Cur = Cur·T(p); the kept transform is left alone.
uint32_t ctmTranslate(const double* p);
double* ctmInverse(double* out);
// 1: push and start keeping from the identity; -1: pop and stop keeping.
extern "C" void ctmKeep(int mode);
double* ctmGetKept();
uint32_t ctmGetSerial();
// A new serial for a transform kept elsewhere (a view's), unlike any other
// the stack has given; the current serial stays.
uint32_t ctmTakeSerial();

// The current output transform is held here for every floor: the view
// module's vwGetCurOut answers it and vwSetCurOut makes another matrix current
// through ctmSetCurOut; the sink (when set) is told each change.
double* ctmCurOut();
// A world point's first two coordinates through the current output
// transform, rounded to device pixels; (0, 0) before there is one.
void ctmWorldToPixel(const double world[3], int32_t pixel[2]);
void ctmSetOutSink(void (*sink)(double* matrix));
// Makes m (the caller's) the current output transform, with a new serial.
void ctmSetCurOut(double* m);
