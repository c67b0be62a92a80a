// Trim and split: cutting a curve at its crossings with other objects, and
// replacing a curve by one of its pieces.
#pragma once

#include <cstdint>

struct GObj;
struct Group;

// The cut parameters of one trim, sorted once all cutters are visited.
struct TrimList {
  double* t;
  int32_t count;
  int32_t capacity;
  GObj* curve;     // the curve being trimmed
  int32_t extend;  // cuts on the extensions of both curves count
  int32_t depth;   // nesting of the cutter inside transformed compounds
};

// Cuts closer than this count once.
inline constexpr double kTrimSame = 1e-8;

extern "C" {
// Replaces the curve by its piece over [t0, t1] in the slot; a new piece of
// a stored curve takes the curve's place in the model.
int doReParam(GObj* curve, double t0, double t1, GObj** slot);
}

void trimListAdd(TrimList* list, double t);
void trimListFree(TrimList* list);
// Appends the parameters on list->curve where obj (or its members) cut it.
void trimAddCuts(GObj* obj, TrimList* list);
// Drops non-finite values, sorts, and removes near duplicates (the first of
// two neighbours closer than kTrimSame goes).
void trimSortUnique(TrimList* list);
// The pieces of the curve between consecutive cuts by the group's objects
// (a new group), or a group holding the curve itself when nothing cuts it.
Group* trimSplitCurve(GObj* curve, const Group* cutters);
// "aTrim" without the interpreter: the piece under the screen point and the
// other pieces (new groups); 0 or -1 when the first group has no curve or wall.
int trimRun(const double screen[2], const Group* g1, const Group* g2, int32_t extend, Group** picked, Group** rest);

// "aTrim".
void trimInit();
