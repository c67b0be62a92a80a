// The "units" block of a compiled image: counts and name offsets from outside
// must be checked against the block before any unit is defined from it.
#include <cstdint>
#include <span>

#include "model/units.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (unitReadBlock(std::span<const uint8_t>(data, size))) {
    // Whatever was read is usable: every unit has names and an abbreviation.
    for (int32_t k = 0; k < unitCount(); ++k)
      if (!unitNames(k) || !unitAbbrev(k)) __builtin_trap();
  }
  unitClose();
  return 0;
}
