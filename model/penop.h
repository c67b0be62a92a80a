// The pen-width built-ins the attribute module registers.
#pragma once

#include <cstdint>

#include "fe/obj.h"

// "!B": pushes the eight formatted widths (millimetres when set, else
// inches), then rebuilds the width list in that unit.
int aListPenSizes(int32_t millimetres);
// "O": up to eight reals from the array become the first widths, and the
// current document's too; the result is that of reading the reals.
int aDefPenSizes(const FeObj* widths);
