// The ellipse construction tool: "aEllipse", an ellipse from typed values or
// from one, two or three tracked points with exclusive-or rubber bands.
#pragma once

#include <cstdint>

#include "fe/argcode.h"

// mode 0 typed, 1 one point (the centre or corner), 2 a diagonal, 3 three
// points; the result slot receives a group of the new ellipse (empty when
// none was made). Always 0.
int aEllipse(int32_t mode, const FeArgSlot* mouse, int32_t centred, const FeArgSlot* point, double length1,
             double angle1, double length2, double angle2, FeText script, void** out);
