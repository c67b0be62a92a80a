// Device drawing primitives: the plot pipeline with its coordinate-limit
// handling, dotted lines, elliptical arcs, cubic and rational Bezier curves,
// and polygon capture. Points are device pixels, y downwards.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

// A plot hook receives each gxPlot call instead of the device.
using GxHook = void (*)(int32_t isLine, const double* point);
constexpr int32_t kGxPlotHook = 1;

// The single entry for transformed drawing: p is two doubles.
void gxPlot(int32_t isLine, const double* p);
void gxMoveTo(POINT p);
void gxLineTo(POINT p);
// Installs a hook in slot 1 or 2 and returns the previous one.
GxHook gxSetHook(int32_t slot, GxHook hook);
// 0 starts capturing device points; any other value fills what was captured.
void gxPolygon(int32_t flag);

// c, a, b: centre and the ends of two conjugate semi-axes (two doubles each);
// start and sweep in turns. 0, or kGxArcNotDrawn when nothing was drawn (a
// coordinate not finite, a sweep too small to divide by), so that the caller
// can draw the arc another way.
inline constexpr int32_t kGxArcNotDrawn = 1;
int32_t gxArc(const double* c, const double* a, const double* b, double start, double sweep);
void gxCurveTo(const double* c1, const double* c2, const double* end);
// n control points of three doubles each: x·w, y·w, w.
extern "C" void gxRationalCurveTo(int32_t n, const double* points);

// Forgets the last points, the hooks and the capture (start-up and tests).
void gxPlotReset();
