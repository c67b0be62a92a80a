// The dictionary operators and the program's path and merge operators.
#pragma once

#include "fe/obj.h"

// Runs forall over a dictionary (the forall operator is on top of the
// execution stack).
int feDictForall(const FeObj* dict, const FeObj* proc);
// get through every key of a path array in turn; a class instance answers
// the whole path itself.
int feAGet(const FeObj* container, const FeObj* path, FeObj* out);
// put at the end of a path array (each earlier key walked with get); a
// class instance answers the whole path itself.
int feAPut(const FeObj* container, const FeObj* path, const FeObj* value);
