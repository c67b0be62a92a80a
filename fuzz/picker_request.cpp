// The file-dialog program's request reader: every field it gives lies within
// the message, and a request it takes carries the fields its mode needs.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "filepicker/pickreq.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> message(data, size);
  auto r = pickParseRequest(message);
  if (!r) return 0;
  size_t used = 1 + r->filter.size() + r->title.size() + r->folder.size() + 3;
  if (r->mode != 'O') used += r->file.size() + 1;
  if (used > size || r->mode != static_cast<char>(data[0])) std::abort();
  std::string ext = pickDefaultExtension(r->filter);
  if (ext.size() > r->filter.size()) std::abort();
  std::string converted = pickConvertFilter(r->filter);
  for (int n = 0; n < 4; ++n)
    if (pickNulField(converted, n).size() > converted.size()) std::abort();
  return 0;
}
