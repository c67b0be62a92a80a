// Object operators of the scripts: transforming, copying, deleting and
// storing objects, flags, masks and attributes, arrays, sweeps and clean-up.
#pragma once

#include <cstdint>

#include "fe/op.h"

struct GObj;

extern "C" {
// Transforms the group's objects in place (undo recorded, locked ones left)
// or, with copy, stores transformed copies of those not on ".temp".
int aTransform(void* group, const FeArgSlot* matrix, int32_t copy);
// Transforms the members in place; a member the class re-made replaces its
// entry, and takes its place in the model when the old one was stored.
int grpXform(void* group, const double* matrix);
// Deletes the object or group from its model.
int aDelete(void* obj);
// M preceded by a translation by v.
double* xformPreTranslate(const double* m, const double* v, double* out);
}

// The remaining object built-ins, each with its script signature's parameters.
int aSetLength(void* group, double length);
int aStore(void* obj);
int aFlatten(void* group, void** out);
int aFlattenGroup(void* group, void** out);
int aGetType(void* obj, FeText cls, void** out);
int aSetXVis(void* group, int32_t mode);
int aSetLock(void* group, int32_t mode);
int aSetUnSelect(void* group, int32_t mode);
int aSetSelMask(const FeObj* classes, const FeObj* layers, const FeObj* colors);
int aSetAttr(void* group, const FeObj* pairs);
int aGetLineNormal(void* group, FeArgSlot* start, FeArgSlot* normal, FeArgSlot* negated);
int aSetPort();
int aDuplicate(void* group, void** out);
int aLinearDup(void* group, const FeObj* spec);
int aLSweep(void* group, const FeArgSlot* vector, int32_t unused);
int aRSweep(void* group, const FeArgSlot* centre, const FeArgSlot* axis, double turns, int32_t count, int32_t mode);
int aCleanUp(void* group, void** out);
int aCleanUp2(void* group, void** out);

// The clean-up's key of a box (x and y of both corners).
uint32_t objOpsBoxHash(const double box[6]);

// The surface of revolution of "aRSweep"'s other modes, built by the
// free-form module. Least default: the curve is skipped and logged.
struct ObjOpsSeams {
  // A NURBS surface sweeping the spline about the axis through the centre
  // by the angle in turns; null when none is made.
  GObj* (*revolve)(GObj* spline, const double centre[3], const double axis[3], double turns);
};
extern ObjOpsSeams objOpsSeams;
void objOpsSeamsReset();
