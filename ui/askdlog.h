// The yes/no/cancel question box of the scripts.
#pragma once

#include <cstdint>

#include "fe/obj.h"

// "aAskDlog" ([key value ...]): "title" and "message" (a later pair wins);
// 1 Yes or OK, 0 No, -1 Cancel, -2 anything else.
int uiOpAskDlog(const FeObj* pairs, int32_t* answer);
