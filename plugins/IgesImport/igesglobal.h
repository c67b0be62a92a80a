// The Global section: delimiters, the sender's quirks, the length unit and
// the line-weight step.
#pragma once

#include <cstdint>

// Whether the current document unit is metric (millimetres), and u, the
// internal length of one document unit (1 for inches).
bool igesDocMetric(double* u);
// Reads the Global section from its first line (igesState.globalOffset).
void igesReadGlobal();
// The unit scale of the units flag in the current document unit.
void igesSetUnits(int32_t flag);
// The defaults without a Global section: units flag 1, scale 1, and the
// line-weight step of fewer than 8 gradations.
void igesGlobalDefaults();
