// A small PDF writer for the file printer: each page is one RGB image of the
// whole page, Flate-compressed, drawn over the page's media box.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace platform::pdf {

struct Writer {
  std::FILE* file = nullptr;  // not owned
  uint64_t offset = 0;
  std::vector<uint64_t> objects;  // offset of object n + 1; 0 until written
  std::vector<uint32_t> pages;    // page object numbers
  bool failed = false;
};

// Writes the header; false on a write error.
bool pdfBegin(Writer& w, std::FILE* file);
// Adds a page of width x height pixels (0x00RRGGBB, `stride` pixels per row)
// at `dpi`, compressed at zlib `level`; false on a write or memory error.
bool pdfAddPage(Writer& w, const uint32_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t dpi,
                int level);
// The page tree, catalogue, cross-reference table and trailer; false on a
// write error. The file is flushed, not closed.
bool pdfFinish(Writer& w);

// Deflates the pixels as RGB rows into `out` (zlib format), as a page's image
// stream holds them; false when zlib fails.
bool pdfDeflateRgb(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride, int level,
                   std::vector<uint8_t>& out);

}  // namespace platform::pdf
