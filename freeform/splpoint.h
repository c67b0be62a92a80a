// Editing a spline through its handles: enumeration, selection, locks, the
// drag with its refitted preview, and the removal of handles.
#pragma once

#include <cstdint>

#include "freeform/splinec.h"
#include "model/gobj.h"

// At most this many handles are noted for one removal.
inline constexpr int32_t kSplMaxRemoveNotes = 100;
// A removal always leaves this many handles; a spline needs one more.
inline constexpr int32_t kSplMinHandlesLeft = 5;

// The spline's work block between edit begin and end (a drag) or between
// removal begin and apply; one kind at a time.
enum class SplWorkKind : int32_t { kDrag = 1, kRemove = 2 };
struct SplineEditBlock {
  double start[3];
  double current[3];
  Spline* preview;  // owned; in exclusive-or on the screen once a step ran
  int32_t steps;
};
struct SplineRemoveBlock {
  int32_t count;
  int32_t notes[kSplMaxRemoveNotes];
};
struct SplineWork {
  SplWorkKind kind;
  SplineEditBlock edit;
  SplineRemoveBlock remove;
};

// The block a drag or a removal keeps in the spline; null when none is of
// that kind.
SplineEditBlock* splEditBlock(Spline* spline);
SplineRemoveBlock* splRemoveBlock(Spline* spline);
// Frees the work block (and a drag's preview); before the spline goes.
void splFreeWork(Spline* spline);

// a/b when |b| > 1e-10, else c/d, else e/f, else 0.
double splFirstRatio(double a, double b, double c, double d, double e, double f);

// 323 and 334: fn(point, data) for every handle (selected only); the base
// plus the handle count.
int splEnumHandles(Spline* spline, ObjEnumFn fn, void* data, intptr_t base, bool selectedOnly);
// 330: mode 1 selects, 0 deselects, 2 toggles. -1 for an index outside the
// handles (nothing changes).
int splPtSelect(Spline* spline, intptr_t mode, intptr_t index);
// 331: a non-zero flag toggles the lock, zero unlocks; -1 outside the handles.
int splPtLock(Spline* spline, intptr_t flag, intptr_t index);
// 335: 1 for a spline selected as a whole; else -1, the drag prepared.
int splEditBegin(Spline* spline, const double* start);
// 332: moves the selected handles by d and shows the refitted preview.
int splPtMove(Spline* spline, const double* d);
// 336: 0; the slot receives the refitted spline (a two-point spline is
// rebuilt in place and the slot left alone).
int splEditEnd(Spline* spline, GObj** slot);

// 372: 1 (refuse) below six handles, else 0.
int splPtDelCheck(Spline* spline);
// 373: the slot (when given) receives the spline; an empty block is made.
int splPtDelBegin(Spline* spline, GObj** slot);
// 371: notes handle i unless it is locked, a tangent handle, outside the
// handles, already noted, or a hundredth note.
int splPtDelMark(Spline* spline, intptr_t index);
// 374: the spline replaced in the drawing by the refit without the noted
// handles; 0, or -1 without a removal block.
int splPtDelApply(Spline* spline);
