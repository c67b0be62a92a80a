// The thumbnail reader on any preview: after two control bytes, the input is
// the BMP (first byte even: deflated here) or the zlib stream itself (odd),
// wrapped in a document whose trailer and CRC are sound, so that every input
// reaches the inflate, the BMP decoder and the scaling. The second byte
// picks the width asked for.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "base/previewlink.h"
#include "preview/extract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::span<const uint8_t> input(data + 2, size - 2);
  const int32_t cx = 1 + data[1];
  std::vector<uint8_t> doc(8, 0x42);
  if (data[0] & 1) {
    doc.insert(doc.end(), input.begin(), input.end());
  } else {
    uLongf n = compressBound(static_cast<uLong>(input.size()));
    std::vector<uint8_t> packed(n);
    if (compress2(packed.data(), &n, input.data(), static_cast<uLong>(input.size()), 1) != Z_OK) std::abort();
    doc.insert(doc.end(), packed.begin(), packed.begin() + static_cast<ptrdiff_t>(n));
  }
  PreviewTrailer t;
  t.lengths[0] = static_cast<uint32_t>(doc.size() - 8);
  t.check = previewCrc(doc);
  uint8_t trailer[kPreviewTrailerSize];
  previewTrailerEncode(t, trailer);
  doc.insert(doc.end(), trailer, trailer + kPreviewTrailerSize);
  ThumbImage thumb;
  const PreviewFailure f = previewExtractBytes(doc, cx, &thumb);
  // The wrapper is always sound: only what it holds may fail.
  if (f == PreviewFailure::kTrailer || f == PreviewFailure::kFile) std::abort();
  if (f == PreviewFailure::kNone &&
      (thumb.width != cx || thumb.height < 1 || thumb.bits.size() != thumb.stride * static_cast<size_t>(thumb.height)))
    std::abort();
  return 0;
}
