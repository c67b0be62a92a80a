// The colour built-ins, the name classes "colortbl" and "colorent", and the
// preference variables of the inverted background and the colour names.
#pragma once

#include <cstdint>

// The class, the inverted-background variable and the colour built-ins.
void ctabInit();
// "colortbl", "colorent" and "$COLORTBL": the layer step registers them.
void ctabNameClassesInit();
void ctabOpClose();
// Fills the object model's colour services.
void ctabConnectObjSeams();

// The names of the defined entries with IDs 0..253, each followed by ";".
const char* ctabNameList();
// The colorent list (16 names; null beyond it) and whether a script or the
// preferences document changed it.
const char* ctabColorentName(int32_t number);
bool ctabColorentChanged();
int32_t ctabMaxMenuSize();
