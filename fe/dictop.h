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

// The pieces of both for a class instance that answers the first keys of a
// path itself and leaves the rest to get and put: 269 unless the path is an
// array, 280 when it is empty.
int fePathCheck(const FeObj* path);
// get of each key from index `from` to `to` (exclusive), starting on a
// counted value the caller owns in *cur (null after a failure).
int fePathWalk(FeObj* cur, const FeObj* path, int32_t from, int32_t to);
// put of the value under the path's last key, the keys from `from` before it
// walked from *cur, which it frees.
int fePathPutAt(FeObj* cur, const FeObj* path, int32_t from, const FeObj* value);
