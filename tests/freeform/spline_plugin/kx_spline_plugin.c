/* A plug-in written in C: it finds the spline functions among the program's
   symbols, as plug-ins do, makes a rational spline and reads it back, and
   fills a point buffer. */
#include <dlfcn.h>

#include "freeform/splinec.h"

typedef Spline* (*MakeFn)(int32_t, int32_t, int32_t, const double*, const double*, const double*, const double*,
                          const double*);
typedef int32_t (*DataFn)(Spline*, int32_t*, int32_t*, int32_t*, double**, double**, double**, double**, double**);
typedef void (*FreeFn)(Spline*);
typedef Spline* (*PointersFn)(Spline*);
typedef int32_t (*CmpFn)(double, double);

/* results: the piecewise form's order, point count, span count and flags;
   the B-spline form's count, capacity and order from SplineData; its
   second weight and last knot times 1000; the y of its third point over
   its weight; FPCmp of 1 and 1 + 5e-9. Returns 0, the number of the symbol
   that was missing, or 10 when SplineData failed. */
int kxSplinePluginRun(int32_t* results) {
  void* self = dlopen(NULL, RTLD_NOW);
  if (!self) return 1;
  MakeFn make = (MakeFn)dlsym(self, "MakeSpline");
  DataFn data = (DataFn)dlsym(self, "SplineData");
  FreeFn release = (FreeFn)dlsym(self, "FreeSpline");
  PointersFn pointers = (PointersFn)dlsym(self, "SetSplinePointers");
  CmpFn cmp = (CmpFn)dlsym(self, "FPCmp");
  dlclose(self);
  if (!make) return 2;
  if (!data) return 3;
  if (!release) return 4;
  if (!pointers) return 5;
  if (!cmp) return 6;
  const double w[5] = {1, 0.5, 2, 0.5, 1};
  const double x[5] = {0, 0.5, 4, 1.5, 4}, y[5] = {0, 1, 2, 0.5, 0}, z[5] = {0, 0, 0, 0, 0};
  const double knots[8] = {10, 10, 10, 12, 14, 18, 18, 18};
  Spline* s = make(3, 5, 0, x, y, z, w, knots);
  if (!s) return 7;
  results[0] = s->order;
  results[1] = s->pointCount;
  results[2] = s->spanCount;
  results[3] = s->splineFlags;
  int32_t count = 0, capacity = 0, order = 0;
  double *rx, *ry, *rz, *rw, *rk;
  if (data(s, &count, &capacity, &order, &rx, &ry, &rz, &rw, &rk) != 0 || !rw) {
    release(s);
    return 10;
  }
  results[4] = count;
  results[5] = capacity;
  results[6] = order;
  results[7] = (int32_t)(rw[1] * 1000);
  results[8] = (int32_t)(rk[count + order - 1] * 1000);
  results[9] = (int32_t)(ry[2] / rw[2]);
  results[10] = cmp(1.0, 1.0 + 5e-9);
  (void)rx;
  (void)rz;
  (void)pointers(s);
  release(s);
  return 0;
}

typedef XPolyLine* (*AllocFn)(int32_t, int32_t);
typedef int32_t (*AddFn)(XPolyLine*, const double*);
typedef void (*FreeBufferFn)(XPolyLine*);

/* results: the count, capacity, mark count and mark capacity after 40
   points were added to a buffer made for 2 points and 3 marks; changed;
   the answers of the first and of the last addition; x of point 39 and y
   of point 7 as read through the byte offsets of the record, and the bytes
   from the first point to the block's end. Returns 0 or the number of the
   symbol that was missing. */
int kxXPolyPluginRun(int32_t* results) {
  void* self = dlopen(NULL, RTLD_NOW);
  if (!self) return 1;
  AllocFn alloc = (AllocFn)dlsym(self, "AllocXPolyLine");
  AddFn add = (AddFn)dlsym(self, "AddPointToXPolyLine");
  FreeBufferFn release = (FreeBufferFn)dlsym(self, "FreeXPolyLine");
  dlclose(self);
  if (!alloc) return 2;
  if (!add) return 3;
  if (!release) return 4;
  XPolyLine* b = alloc(2, 3);
  int32_t first = -1, last = -1;
  for (int i = 0; i < 40; ++i) {
    const double p[3] = {i, 2 * i, 0};
    last = add(b, p);
    if (i == 0) first = last;
  }
  const unsigned char* bytes = (const unsigned char*)b;
  const double* points = *(double* const*)(bytes + kXplPoints);
  const unsigned char* block = *(unsigned char* const*)(bytes + kXplBlock);
  results[0] = *(const int16_t*)(bytes + kXplPointCount);
  results[1] = b->pointCapacity;
  results[2] = *(const int16_t*)(bytes + kXplMarkCount);
  results[3] = b->markCapacity;
  results[4] = *(const int32_t*)(bytes + kXplChanged);
  results[5] = first;
  results[6] = last;
  results[7] = (int32_t)points[3 * 39];
  results[8] = (int32_t)points[3 * 7 + 1];
  results[9] = (int32_t)((const unsigned char*)b->markVertices + 2 * b->markCapacity - block);
  release(b);
  return 0;
}

typedef Spline* (*InterpolateFn)(XPolyLine*, int32_t);
typedef int32_t (*TrimFn)(Spline*, double, double, Spline**);
typedef int32_t (*ReverseFn)(Spline*, Spline**);
typedef Spline* (*JoinFn)(Spline*, Spline*);

/* results: the span count of the cubic through four points and its
   B-spline form's count; the answer, flags and order of its trimmed first
   half; the answer of the reversal and the reversed start's x; the order
   and span count of the cubic joined to its reversal. Returns 0, the
   number of the symbol that was missing, or 10 when a spline was not made. */
int kxCurvePluginRun(int32_t* results) {
  void* self = dlopen(NULL, RTLD_NOW);
  if (!self) return 1;
  InterpolateFn interpolate = (InterpolateFn)dlsym(self, "MakeInterpolatingSpline");
  TrimFn trim = (TrimFn)dlsym(self, "splTrimBSpline");
  ReverseFn reverse = (ReverseFn)dlsym(self, "splReverse");
  JoinFn join = (JoinFn)dlsym(self, "splJoin");
  FreeFn release = (FreeFn)dlsym(self, "FreeSpline");
  AllocFn alloc = (AllocFn)dlsym(self, "AllocXPolyLine");
  AddFn add = (AddFn)dlsym(self, "AddPointToXPolyLine");
  FreeBufferFn releaseBuffer = (FreeBufferFn)dlsym(self, "FreeXPolyLine");
  dlclose(self);
  if (!interpolate) return 2;
  if (!trim) return 3;
  if (!reverse) return 4;
  if (!join) return 5;
  if (!release || !alloc || !add || !releaseBuffer) return 6;
  XPolyLine* buffer = alloc(4, 0);
  const double points[4][3] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}};
  for (int i = 0; i < 4; ++i) add(buffer, points[i]);
  Spline* s = interpolate(buffer, 3);
  releaseBuffer(buffer);
  if (!s || !s->linked) return 10;
  results[0] = s->spanCount;
  results[1] = s->linked->pointCount;
  Spline* piece = NULL;
  results[2] = trim(s, 0, 0.5, &piece);
  if (!piece) return 10;
  results[3] = piece->splineFlags;
  results[4] = piece->order;
  Spline* reversed = NULL;
  results[5] = reverse(s, &reversed);
  if (!reversed) return 10;
  results[6] = (int32_t)reversed->xRow[0];
  Spline* joined = join(s, reversed);
  if (!joined) return 10;
  results[7] = joined->order;
  results[8] = joined->spanCount;
  release(joined);
  release(reversed);
  release(piece);
  release(s);
  return 0;
}
