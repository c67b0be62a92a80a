// The region fill: class "fill", a solid region bounded by copies of closed
// curves, painted as the trapezoids of their decomposition; the member
// forwarding it shares with the crosshatch; the fill built-ins and the
// functions plug-ins and the arrowheads call.
#pragma once

#include <cstdint>

#include "fe/argcode.h"
#include "model/gobj.h"

// Corners in world coordinates: bottom-left, bottom-right, top-right,
// top-left (a counter-clockwise outline).
struct FillTrapezoid {
  FillTrapezoid* next;
  double corners[4][3];
};

// The fill and the hatch begin alike (boundary, style slot), so that the
// forwarding below serves both.
struct FillObj {
  GObj g;
  Group* boundary;  // owned copies, one reference held
  GObj* styleSlot;  // answered by "aFillGetStyle"; nothing sets it
  double reserved;  // kept in files; nothing sets it
  FillTrapezoid* trapezoids;
  double xAxis[3];  // the work plane's axes when the fill was made
  double yAxis[3];
  double tolerance;
};

uint16_t fillClass();
int32_t fillMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
// The fill, or null when the object is not one.
FillObj* fillOf(GObj* obj);

// Makes a fill of copies of the group's members at the tolerance: 0 with
// the fill in *out, or 1 (nothing made) when the members do not bound a
// region.
int fillMake(const Group* group, double tolerance, GObj** out);
// The trapezoids are drawn in the current view while decomposing.
void fillShowTrapezoids(bool on);

// Shared with the hatch. Messages 323, 324, 329 to 334 passed on to the
// members of the boundary with a running point index: true when msg is one
// of them, its answer in *result.
bool fillForward(GObj* self, Group* boundary, int32_t msg, intptr_t a, intptr_t b, intptr_t c, int32_t* result);
// Message 318: 0 when the probe (screen coordinates) lies inside the
// region, else the nearest member's answer; -1 when none answers.
int fillNearest2d(const Group* boundary, ObjNearest2dBlock* block);

// The union of the members' envelopes.
int fillEnvelope(const Group* boundary, double* box);
// When the group holds exactly one object whose boundary slot slotOf gives
// and some other objects, that boundary becomes copies of the others (the
// old one released) and the object is answered; else null.
using FillSlotFn = Group** (*)(GObj* obj);
GObj* fillTakeOthers(const Group* g, FillSlotFn slotOf);
// Transforms each member in place, replacements swapped in.
void fillXformMembers(Group* boundary, const double* m);
// Message 335: the members' edits begun (the curves selected when the
// object has no selected points); answers -1.
int fillEditBegin(GObj* self, Group* boundary, intptr_t a);

// Built-ins: "aFill" ("Q[group]RI#B"), "aFillChangeStyle" ("QR"),
// "aFillGetStyle" ("Q#Q").
int aFill(void* group, double tolerance, int32_t show, int32_t* made);
int aFillChangeStyle(void* group, double tolerance);
int aFillGetStyle(void* group, void** out);

// Registers "fill", its check list and built-ins (start-up's "fillInit").
void fillInit();
void fillExit();

// Plug-ins and the arrowheads call these (main/exports.list).
extern "C" {
// 0 with a fill of the group in *slot, or 1.
int fillMakeA(Group* group, double tolerance, GObj** slot);
// A fill of the group at tolerance 0.01, or null.
GObj* fillXlateIn(Group* group);
// Calls fn for each trapezoid with its corners (bottom-left, bottom-right,
// top-right, top-left), the fill's colour index and its layer's name; the
// last answer.
using FillXlateFn = int (*)(const double* bl, const double* br, const double* tr, const double* tl, int32_t color,
                            const char* layer);
int fillXlateOut(GObj* fill, FillXlateFn fn);
}
