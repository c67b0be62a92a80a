/* Splines as plug-ins see them: the spline record, its editing handles and
   the functions that make and read splines, callable from C. Plain C, so
   that plug-ins built by any C compiler agree with the program on every
   offset; the object header in front is opaque to them. */
#ifndef KX_FREEFORM_SPLINEC_H
#define KX_FREEFORM_SPLINEC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include "model/gobj.h"
extern "C" {
#endif

/* Byte offsets of the record's fields (64-bit, native byte order). */
enum {
  kSplHeaderSize = 88,
  kSplOrder = 88,
  kSplDimension = 90,
  kSplPointCount = 92,
  kSplRowCapacity = 94,
  kSplSpanCount = 96,
  kSplFlags = 98,
  kSplEditBlock = 104,
  kSplDataBlock = 112,
  kSplLinked = 120,
  kSplHandleCount = 128,
  kSplHandles = 136,
  kSplXRow = 144,
  kSplYRow = 152,
  kSplZRow = 160,
  kSplWRow = 168,
  kSplKnots = 176,
  kSplScreenCache = 184,
  kSplSize = 192,
  kSplHandleSize = 32
};

/* splineFlags bits. */
enum {
  kSplRational = 0x01,     /* wRow exists; rows are homogeneous */
  kSplPiecewise = 0x02,    /* Bezier spans; knots hold breakpoints; linked is the B-spline form */
  kSplThrough = 0x04,      /* made through points: edits re-interpolate */
  kSplPolygonShown = 0x10, /* control polygon shown while the tool builds it */
  kSplHandleLocked = 0x20, /* at least one handle is locked */
  kSplTwoHandle = 0x40     /* a straight two-point spline is being dragged */
};

/* Handle state bits. */
enum { kSplHandleSelected = 0x01, kSplHandleLock = 0x02 };

typedef struct SplineHandle {
  double x, y, z;
  uint8_t state;
  uint8_t spare;
} SplineHandle;

typedef struct Spline {
#ifdef __cplusplus
  GObj g;
#else
  unsigned char g[kSplHeaderSize]; /* the object header */
#endif
  int16_t order;       /* 2 to 16 */
  int16_t dimension;   /* always 3 */
  int16_t pointCount;  /* control points in use */
  int16_t rowCapacity; /* the row stride of the data block */
  int16_t spanCount;   /* Bezier spans of the piecewise form; 0 in the B-spline form */
  uint16_t splineFlags;
  void* editBlock;
  double* dataBlock; /* knots, then the x, y, z rows, then the weights */
  struct Spline* linked;
  int32_t handleCount;
  SplineHandle* handles;
  double* xRow;
  double* yRow;
  double* zRow;
  double* wRow; /* null unless rational */
  double* knots;
  void* screenCache;
} Spline;

/* The point buffer the spline tool, interpolation and plug-ins pass points
   in: one block holds pointCapacity points of three doubles, then
   markCapacity mark points, then markCapacity 16-bit vertex indexes. A mark
   ties an extra point to a vertex of the polyline. */
enum {
  kXplReserved = 0,
  kXplChanged = 4,
  kXplPointCount = 8,
  kXplPointCapacity = 10,
  kXplMarkCount = 12,
  kXplMarkCapacity = 14,
  kXplPoints = 16,
  kXplMarkPoints = 24,
  kXplMarkVertices = 32,
  kXplBlock = 40,
  kXplSize = 48,
  kXplPointBytes = 24,
  kXplMarkBytes = 26
};

typedef struct XPolyLine {
  int32_t reserved; /* zero */
  int32_t changed;  /* 1 once a point was added or the block regrown */
  int16_t pointCount;
  int16_t pointCapacity;
  int16_t markCount;
  int16_t markCapacity;
  double* points;         /* x, y, z per point */
  double* markPoints;     /* x, y, z per mark */
  int16_t* markVertices;  /* the point index of each mark */
  void* block;            /* the one allocation holding the three arrays */
} XPolyLine;

#ifdef __cplusplus
#define KX_STATIC_ASSERT static_assert
#else
#define KX_STATIC_ASSERT _Static_assert
#endif
KX_STATIC_ASSERT(sizeof(SplineHandle) == kSplHandleSize, "a handle is 32 bytes");
KX_STATIC_ASSERT(offsetof(SplineHandle, state) == 24, "the state byte follows the point");
KX_STATIC_ASSERT(offsetof(Spline, order) == kSplOrder, "order follows the object header");
KX_STATIC_ASSERT(offsetof(Spline, dimension) == kSplDimension, "dimension");
KX_STATIC_ASSERT(offsetof(Spline, pointCount) == kSplPointCount, "pointCount");
KX_STATIC_ASSERT(offsetof(Spline, rowCapacity) == kSplRowCapacity, "rowCapacity");
KX_STATIC_ASSERT(offsetof(Spline, spanCount) == kSplSpanCount, "spanCount");
KX_STATIC_ASSERT(offsetof(Spline, splineFlags) == kSplFlags, "splineFlags");
KX_STATIC_ASSERT(offsetof(Spline, editBlock) == kSplEditBlock, "editBlock");
KX_STATIC_ASSERT(offsetof(Spline, dataBlock) == kSplDataBlock, "dataBlock");
KX_STATIC_ASSERT(offsetof(Spline, linked) == kSplLinked, "linked");
KX_STATIC_ASSERT(offsetof(Spline, handleCount) == kSplHandleCount, "handleCount");
KX_STATIC_ASSERT(offsetof(Spline, handles) == kSplHandles, "handles");
KX_STATIC_ASSERT(offsetof(Spline, xRow) == kSplXRow, "xRow");
KX_STATIC_ASSERT(offsetof(Spline, yRow) == kSplYRow, "yRow");
KX_STATIC_ASSERT(offsetof(Spline, zRow) == kSplZRow, "zRow");
KX_STATIC_ASSERT(offsetof(Spline, wRow) == kSplWRow, "wRow");
KX_STATIC_ASSERT(offsetof(Spline, knots) == kSplKnots, "knots");
KX_STATIC_ASSERT(offsetof(Spline, screenCache) == kSplScreenCache, "screenCache");
KX_STATIC_ASSERT(sizeof(Spline) == kSplSize, "the record is 192 bytes");
KX_STATIC_ASSERT(offsetof(XPolyLine, changed) == kXplChanged, "changed");
KX_STATIC_ASSERT(offsetof(XPolyLine, pointCount) == kXplPointCount, "pointCount");
KX_STATIC_ASSERT(offsetof(XPolyLine, pointCapacity) == kXplPointCapacity, "pointCapacity");
KX_STATIC_ASSERT(offsetof(XPolyLine, markCount) == kXplMarkCount, "markCount");
KX_STATIC_ASSERT(offsetof(XPolyLine, markCapacity) == kXplMarkCapacity, "markCapacity");
KX_STATIC_ASSERT(offsetof(XPolyLine, points) == kXplPoints, "points");
KX_STATIC_ASSERT(offsetof(XPolyLine, markPoints) == kXplMarkPoints, "markPoints");
KX_STATIC_ASSERT(offsetof(XPolyLine, markVertices) == kXplMarkVertices, "markVertices");
KX_STATIC_ASSERT(offsetof(XPolyLine, block) == kXplBlock, "block");
KX_STATIC_ASSERT(sizeof(XPolyLine) == kXplSize, "the buffer record is 48 bytes");
#undef KX_STATIC_ASSERT

/* Frees the spline, its linked form, handles and data (null is ignored). */
void FreeSpline(Spline* spline);
/* The piecewise spline of order k through n control points given as rows
   (w null: not rational; given, the rows are homogeneous) with k + n knots,
   which are normalised to run from 0 to 1. Fewer points than the order:
   0 gives null, 1 and 2 a straight segment, 3 a quadratic. Null when the
   order is outside 2..16, the knots do not rise, or a count passes 32767. */
Spline* MakeSpline(int32_t order, int32_t count, int32_t throughPoints, const double* x, const double* y,
                   const double* z, const double* w, const double* knots);
/* Lays the row and knot pointers out again from the data block. */
Spline* SetSplinePointers(Spline* spline);
/* The B-spline form's count, row capacity, order, rows (w null when not
   rational) and knots, owned by the spline. 0, or -1 (count 0, null
   arrays) when the spline has no B-spline form. */
int32_t SplineData(Spline* spline, int32_t* count, int32_t* capacity, int32_t* order, double** x, double** y,
                   double** z, double** w, double** knots);
/* -1, 0 or 1 as a is below, within 1e-8 of, or above b. */
int32_t FPCmp(double a, double b);
/* The editing handles' count, and a handle's coordinates (0 for an index
   outside the handles). */
int32_t getNControl(const Spline* spline);
double getControlX(const Spline* spline, int32_t i);
double getControlY(const Spline* spline, int32_t i);
double getControlZ(const Spline* spline, int32_t i);

/* The piecewise cubic through the buffer's points (stride must be 3),
   with natural ends. Points repeating their neighbour are first taken out
   of the buffer; when the system still cannot be solved the buffer loses
   its last point and the call tries again (a beep each time). Null for an
   empty buffer, a point that is not finite, or more than 10923 points. */
Spline* MakeInterpolatingSpline(XPolyLine* points, int32_t stride);
/* The piece from t0 to t1 (clamped to 0..1; backwards when t1 < t0) as a
   bare B-spline form in *result: 0. When t0 and t1 are within 1e-8 the
   slot is left alone (0); -1 when the spline has no B-spline form. */
int32_t splTrimBSpline(Spline* spline, double t0, double t1, Spline** result);
/* The same curve run backwards, as a new piecewise spline in *result: 0,
   or -1 (null result) when the spline has no B-spline form. */
int32_t splReverse(Spline* spline, Spline** result);
/* The piecewise spline that runs along a, then b: null when a's end and
   b's start are more than 0.001 apart or their orders cannot be made
   equal (only orders 2 and 3 are raised). */
Spline* splJoin(Spline* a, Spline* b);

/* A new empty buffer with room for the given points and marks (counts 0,
   changed 0; a capacity is kept within 0 .. 32767). */
XPolyLine* AllocXPolyLine(int32_t pointCapacity, int32_t markCapacity);
/* Adds a copy of the point (three doubles): 0, or 1 when refused (while
   the spline tool draws through points, a repeat of the last point within
   1e-8; a buffer of 32767 points; a null buffer or point). A full buffer
   first grows by 32 points and 10 marks. */
int32_t AddPointToXPolyLine(XPolyLine* buffer, const double* point);
/* Frees the block and the buffer (null is ignored). */
void FreeXPolyLine(XPolyLine* buffer);

#ifdef __cplusplus
}
#endif

#endif
