// Volumes ("volume", under "contain"): a structured surface owning a chain
// of member surfaces and curves, some hidden, with the two subdivision
// counts of its NURBS surfaces; it draws, selects, flattens and saves as one.
#pragma once

#include <cstdint>

#include "fe/obj.h"
#include "model/gobj.h"

struct Group;

// The members are chained through their own header link (they are never in
// a spatial index); each holds one count for the volume. The two counts are
// kept as stored: 2 above the value put.
struct VolumeObj {
  GObj g;
  int32_t vDivide;
  int32_t uDivide;
  GObj* first;
};

inline constexpr int32_t kVolumeClassVersion = 1;
// The colour byte of a volume whose members differ in colour.
inline constexpr uint8_t kVolumeMixedColor = 254;

uint16_t volumeClass();
int32_t volumeMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
// The volume, or null when the object is not one.
VolumeObj* volumeOf(GObj* obj);

// A volume of copies of the hidden group's objects (hidden) and the visible
// group's (those on ".temp" left out), set up by the attribute array; out a
// group holding it. -4153 when nothing was copied, 277 on an interrupt, an
// attribute error at once; nothing is left on a failure.
int volumeMake(const Group* hidden, const Group* visible, const FeObj* attrs, Group** out);

// The retain-surfaces flag: flattening keeps the members that are not curves.
void volumeSetRetainSurfaces(bool on);

extern "C" {
// Copies of the chained objects (linked through their header link) that are
// in the class, in a new group; 277 on an interrupt (the group freed when
// nobody holds it).
int volumeMembersOfClass(GObj* members, const char* className, Group** out);
}

// The start-up step "volumeInit": the class under "contain", its built-ins
// ("aVolumeClump", "aRetainSurfSet") and its check list; the exit frees it.
void volumeInit();
void volumeExit();

// Built-ins, registered by volumeInit.
void volumeBuiltinsInit();
int aVolumeClump(void* hidden, void* visible, const FeObj* attrs);
int aRetainSurfSet(int32_t on);
