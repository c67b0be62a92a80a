// The thermometer: a progress bar drawn straight into the dialog's window,
// framed, filled in its colour to "value" percent of the inside (a value
// over 100 fills past the frame, as scripts have always relied on).
#pragma once

#include <cstdint>

struct GxRect;

// The filled part of a thermometer's box (window coordinates) at the value.
void thermoFill(const int32_t* box, int32_t value, GxRect* fill);

void thermoInit();
