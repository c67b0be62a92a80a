// The object-drawing built-ins: the deferred lists ("aDrawDeferList") and the
// layer-priority order ("aSetDrawLayerPriority", "aStartLayerSortDraw",
// "aEndLayerSortDraw").
#pragma once

#include <cstdint>

#include "fe/obj.h"

int aDrawDeferList();
// status: 0, 1 for an empty array (no list), 9 out of memory.
int aSetDrawLayerPriority(const FeObj* names, int32_t* status);
int aStartLayerSortDraw();
int aEndLayerSortDraw();
