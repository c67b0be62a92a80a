// Test hook of the frame calculator, not part of what plug-ins see.
#pragma once

#include <cstdint>

// How many factorizations of a frame matrix have run in this process.
uint64_t ctFactorizations();
