// Dialog templates read from outside bytes: the reader either refuses the
// block or gives back items that all lay inside it.
#include <cstdint>
#include <cstdlib>

#include "platform/src/dialog_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::dialogs::Template t;
  std::string why;
  if (platform::dialogs::readTemplate(std::span<const BYTE>(data, size), &t, &why)) {
    // Each item takes at least 24 bytes of the block.
    if (t.items.size() * 24 > size) std::abort();
    if (t.cx < 0 || t.cy < 0) std::abort();
  } else if (why.empty()) {
    std::abort();
  }
  return 0;
}
