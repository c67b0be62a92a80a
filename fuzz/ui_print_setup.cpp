// Printer set-up blocks read from documents: the check either drops the
// block or every part it accepts decodes inside it; the two decoders never
// read outside the bytes they are given.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/win/print.h"
#include "ui/print.h"

namespace {
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  // The block in a buffer of its own size, so ASan sees any read beyond it.
  uint8_t* block = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(block, data, size);
  std::span<const uint8_t> all(block, size);
  if (auto names = platform::decodeDevNames(all)) {
    if (names->driver.size() >= size || names->device.size() >= size || names->output.size() >= size) std::abort();
  }
  if (auto mode = platform::decodeDevMode(all)) {
    if (std::strlen(mode->dmDeviceName) > 31) std::abort();
  }
  if (uiPrintSetupCheck(block, static_cast<int32_t>(size))) {
    const uint64_t names = get32(block + 4), mode = get32(block + 8);
    if (20 + names + mode != size) std::abort();
    if (!platform::decodeDevNames(all.subspan(20 + mode))) std::abort();
    (void)platform::decodeDevMode(all.subspan(20, mode));
  }
  std::free(block);
  return 0;
}
