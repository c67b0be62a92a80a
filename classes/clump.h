// Clumps ("clump", under "contain"): a named group of owned copies of
// objects that draws, selects, transforms and saves as one; shown to the
// user as a "group".
#pragma once

#include <cstdint>

#include "fe/obj.h"
#include "model/gobj.h"

struct Group;

// The members are chained through their own header link: members of a
// clump are never in a spatial index. Each holds one count for the clump.
struct ClumpObj {
  GObj g;
  GObj* first;
};

inline constexpr int32_t kClumpClassVersion = 3;
// The colour byte of a clump whose members differ in colour.
inline constexpr uint8_t kClumpMixedColor = 254;

uint16_t clumpClass();
int32_t clumpMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
// The clump, or null when the object is not one.
ClumpObj* clumpOf(GObj* obj);

// "aClump": a clump of copies of the group's objects (those on ".temp" left
// out) set up by the attribute array; out (when given) a group holding it.
// -4153 when nothing was copied; an attribute error is answered at once.
extern "C" int clumpMake(void* group, const FeObj* attrs, void** out);
// A clump of copies of the group's objects, without attributes (an empty
// group gives an empty clump).
extern "C" GObj* clumpMake2(Group* group);

// The layer redraw's step for one object: drawn when it is on the layer;
// otherwise, with clumps set (the clump flag), a clump is descended into and
// its members on the layer drawn, element by element. 1 when something was
// drawn.
int clumpDrawOnLayer(GObj* obj, int32_t layer, bool clumps);

// Registers "clump", its check list and "aClump", then the symbols.
void clumpInit();
void clumpExit();
