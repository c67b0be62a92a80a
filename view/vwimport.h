// Views of another file brought onto the current sheet ("aImportViews"), the
// per-object step that re-homes their objects, and "aSetCurViewIndex".
#pragma once

#include <cstdint>

#include "fe/argcode.h"

struct GObj;

// Takes the object out of its store, gives layer n entry n of the map (n
// below count; other layers are kept) and stores it again in the current
// store.
void vwImportRelayer(GObj* obj, const int32_t* map, int32_t count);

// "aImportViews": 0 also when the file cannot be read (nothing changes).
int aImportViews(FeText path, void* group, double scale);
// "aSetCurViewIndex": stamps a gobject with the current view's number;
// FE_TYPECHECK for anything else.
int aSetCurViewIndex(void* object);
