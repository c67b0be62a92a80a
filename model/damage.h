// The damage region: one process-wide compact box collecting what was erased
// or changed during a command, repainted per view of the current sheet at
// the command's end.
#pragma once

#include <cstdint>

// The region's six keys (a CompactBox); empty at start.
int16_t* damageRegion();
// Adds the world box with minimum corner p and maximum corner q (not
// reordered).
void damageAddBox(const double* p, const double* q);
// Orders p and q in place, erases their device rectangle in the current view
// at once (a margin of 2, 3, 4 and 3 pixels) and adds the box.
void damageEraseBox(double* p, double* q);
// Erases and invalidates the region in every view of the current sheet that
// it touches, then empties it; with endCommand set, a changed model first
// runs the end-of-command step.
void damageRepaint(int32_t endCommand);

struct GObj;
// Adds a visible object's box (a point box adds nothing) and clears its
// damage-pending flag.
void objDamage(GObj* obj);
// grpDamage is the group module's (model/group.h).
// "aObjErase": as objDamage, leaving the pending flag alone.
int aObjErase(void* rec);
