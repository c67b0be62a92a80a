// The surface-selection built-ins: "aSurfSelect", "aSurfToggle",
// "aSurfDeSelect", "aSurfDrawSelect", "aSurfGroup" and "aSurfLayer".
#pragma once

#include <cstdint>

#include "fe/obj.h"

// The attribute list of "aSurfSelect" ("probe", "count"), defined at its
// place among the built-ins; freed by the exit.
void surfSelectAttrsInit();
void surfSelectAttrsExit();

// Key/value pairs ("probe" a device point); out the index of the candidate
// that holds the probe, else 0.
int aSurfSelect(const FeObj* attrs, int32_t* out);
int aSurfToggle(int32_t index, int32_t replace);
int aSurfDeSelect();
int aSurfDrawSelect();
// A stored pcurve of the group's curves on "Loops", of the type (0 loop,
// 1 trimmed, 2 hole).
int aSurfGroup(void* group, int32_t type);
int aSurfLayer();
