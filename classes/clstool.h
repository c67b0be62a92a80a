// What the drawing classes ask of the interactive tools (picking, the hit
// radius, the point-operation mode, the last values shown to the user) and
// of the frame (the busy cursor), which are built above or beside them.
#pragma once

#include <cstdint>

#include "fe/obj.h"
#include "model/vect.h"

struct GObj;

// One entry of the tracking point buffer: the point, the object it was
// snapped to (a counted reference, or null), the snap letter, and a spare
// word the tools use and tracking clears.
struct IePoint {
  Vect3 point;
  GObj* obj;
  int32_t code;
  int32_t spare;
};

// What a tracking step hands a class with message 401: the buffer's count
// and entries, a copy of the entry before the change (null for a new one),
// and the snap state.
struct IeTrackRec {
  int32_t count;
  IePoint* buffer;
  const IePoint* previous;
  void* snap;
};

// Least defaults: nothing is hit, the hit radius is the document's (8
// pixels without one), the point-operation mode is 0, the last values are
// not kept, the busy cursor is not shown, and no translation runs.
struct ClassToolSeams {
  // The pick hooks: a world point to move to or draw to; non-zero is a hit.
  int (*pickMoveTo)(const double point[3]);
  int (*pickLineTo)(const double point[3]);
  int (*pickPolygon)(int32_t count, const double (*points)[3]);
  // Answers the hit flag and clears it.
  int (*pickTakeHit)();
  int32_t (*hitRadius)();
  int32_t (*ptOpMode)();
  void (*setLastPt)(const double point[3]);
  void (*setLastLen)(double length);
  void (*setLastAng)(double turns);
  // The busy cursor: units of work done (true when the user interrupted),
  // and the cursor shown (true) or hidden.
  bool (*spin)(int32_t units);
  void (*busy)(bool on);
  // The translation mode of the exchange plug-ins (1 while importing).
  int32_t (*dxMode)();
};
extern ClassToolSeams classToolSeams;
void classToolSeamsReset();

// The spline services (free-form curves), built later. Least defaults: no
// spline is made (-1, or null).
struct SplineSeams {
  // A spline record from coordinate rows (weights make it rational).
  GObj* (*MakeSpline)(int32_t order, int32_t count, int32_t form, const double* x, const double* y, const double* z,
                      const double* weights, const double* knots);
  // A straight spline of order 2 through the points in the slot (made when
  // empty); 0 or -1.
  int (*splMakeSegment)(GObj** slot, const double p0[3], const double p1[3], int32_t flag);
};
extern SplineSeams splineSeams;
void splineSeamsReset();

// Puts each key/value pair of the array on the object in order through put
// and answers the first error (269 for a non-array, 280 for an odd length).
using ClassPairFn = int (*)(GObj* obj, const FeObj* key, const FeObj* value);
int classPutPairs(GObj* obj, const FeObj* pairs, ClassPairFn put);
// A new object of the class set up by the pairs; on an error the object is
// freed and the error answered.
int classMakeWithPairs(uint16_t cls, const FeObj* pairs, ClassPairFn put, GObj** out);
