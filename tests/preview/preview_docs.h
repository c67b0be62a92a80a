// Documents made for the thumbnail reader's tests: a BMP picture, its zlib
// stream, and a file of some body, that stream, further sections and the
// trailer with a CRC of its own.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/previewlink.h"

namespace preview_docs {

using Bytes = std::vector<uint8_t>;

// A 24-bit BMP file, w x h, pixel(x, y) from the top-left giving 0xRRGGBB.
inline Bytes bmp(int32_t w, int32_t h, bool topDown, const std::function<uint32_t(int32_t, int32_t)>& pixel) {
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
  Bytes b(54 + stride * static_cast<size_t>(h));
  b[0] = 'B';
  b[1] = 'M';
  previewPutLe32(&b[2], static_cast<uint32_t>(b.size()));
  previewPutLe32(&b[10], 54);
  previewPutLe32(&b[14], 40);
  previewPutLe32(&b[18], static_cast<uint32_t>(w));
  previewPutLe32(&b[22], static_cast<uint32_t>(topDown ? -h : h));
  b[26] = 1;
  b[28] = 24;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = &b[54 + stride * static_cast<size_t>(topDown ? y : h - 1 - y)];
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = pixel(x, y);
      row[3 * x] = static_cast<uint8_t>(p);
      row[3 * x + 1] = static_cast<uint8_t>(p >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(p >> 16);
    }
  }
  return b;
}

inline Bytes deflated(const Bytes& raw) {
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(n);
  compress2(z.data(), &n, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION);
  z.resize(n);
  return z;
}

// n zeros deflated a chunk at a time: a small stream that inflates to n bytes.
inline Bytes zeros(uint64_t n) {
  z_stream z{};
  deflateInit(&z, Z_BEST_COMPRESSION);
  const Bytes chunk(1 << 20, 0);
  Bytes out, piece(1 << 16);
  for (uint64_t left = n;;) {
    const size_t take = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
    left -= take;
    z.next_in = const_cast<Bytef*>(chunk.data());
    z.avail_in = static_cast<uInt>(take);
    const int flush = left ? Z_NO_FLUSH : Z_FINISH;
    do {
      z.next_out = piece.data();
      z.avail_out = static_cast<uInt>(piece.size());
      deflate(&z, flush);
      out.insert(out.end(), piece.begin(), piece.end() - z.avail_out);
    } while (z.avail_out == 0);
    if (!left) break;
  }
  deflateEnd(&z);
  return out;
}

// body, the preview, sections 1 to 9 of the given lengths (bytes 0xA5), and
// a trailer whose CRC covers all of them.
inline Bytes document(const Bytes& body, const Bytes& packed, uint32_t kind = kPreviewKind,
                      std::vector<uint32_t> more = {}) {
  Bytes f = body;
  f.insert(f.end(), packed.begin(), packed.end());
  PreviewTrailer t;
  t.kind = kind;
  t.lengths[0] = static_cast<uint32_t>(packed.size());
  for (size_t i = 0; i < more.size() && i + 1 < kPreviewSections; ++i) {
    t.lengths[i + 1] = more[i];
    f.insert(f.end(), more[i], 0xA5);
  }
  t.check = previewCrc(f);
  uint8_t trailer[kPreviewTrailerSize];
  previewTrailerEncode(t, trailer);
  f.insert(f.end(), trailer, trailer + kPreviewTrailerSize);
  return f;
}

// A document of some body around a picture.
inline Bytes document(const Bytes& picture) { return document(Bytes(300, 0x42), deflated(picture)); }

// Sets a trailer field and the CRC again, as a writer would have.
inline void setField(Bytes* f, int32_t at, uint32_t v) {
  uint8_t* t = f->data() + f->size() - kPreviewTrailerSize;
  previewPutLe32(t + at, v);
}

inline void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace preview_docs
