// The "linefont" block of a compiled image: counts, offsets and name lengths
// from outside must be checked against the block before any font is
// defined from it.
#include <cstdint>
#include <span>
#include <vector>

#include "fe/newbio.h"
#include "model/lnfont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  linefontTableInit();
  if (linefontReadBlock(std::span<const uint8_t>(data, size))) {
    // Whatever was read is written back as a block that reads again.
    const std::vector<uint8_t> again = linefontBlock();
    linefontTableInit();
    if (!linefontReadBlock(again)) __builtin_trap();
  }
  linefontClose();
  feImageClose();
  return 0;
}
