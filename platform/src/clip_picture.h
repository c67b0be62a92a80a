// Pictures in the forms they take outside the process (internal): a bitmap
// as a BMP file ("image/bmp"), a metafile picture as a placeable metafile
// ("image/x-wmf") or as our own record (mode, extents, metafile bytes) that
// another instance of the program reads back unchanged. Everything read is
// checked against its length first; a malformed picture gives nothing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/win/gdi.h"
#include "platform/win/metafile.h"

namespace platform::clippic {

// A metafile picture's values with its metafile's bytes.
struct Picture {
  int32_t mm = 0, xExt = 0, yExt = 0;
  std::vector<uint8_t> wmf;
};

// The extents of a picture that gives no size: 4 x 4 inches in 0.01 mm.
constexpr int32_t kDefaultExtent = 4 * 2540;
// The most pixels a BMP from outside may ask for (256 MB of pixels).
constexpr uint64_t kMaxPixels = uint64_t{1} << 26;

// A BMP file (14-byte file header, 40-byte header, 24-bit bottom-up rows) of
// the bitmap; empty for a bad handle.
std::vector<uint8_t> bmpFromBitmap(HBITMAP bitmap);
// Whether the bytes are a BMP file the layer reads: its header, colour table
// and every row inside them, and at most kMaxPixels.
bool bmpValid(std::span<const uint8_t> bmp);
// A 32-bit bitmap of a valid BMP file; NULL otherwise.
HBITMAP bitmapFromBmp(std::span<const uint8_t> bmp);

// A placeable metafile: the box is the extents (0.01 mm, the sign dropped, 0
// taken as 4 inches) at 2540 units per inch, fewer units when the box would
// not fit 16 bits.
std::vector<uint8_t> placeableFromPicture(const Picture& p);
// A placeable or a bare metafile as an anisotropic picture: extents from the
// box and its units per inch, 4 x 4 inches for a bare metafile or an empty
// box; false unless the metafile checks out.
bool pictureFromPlaceable(std::span<const uint8_t> bytes, Picture* out);

// Our own record: mode, x and y extents (signed 32 bits, little-endian),
// then the metafile.
std::vector<uint8_t> recordFromPicture(const Picture& p);
bool pictureFromRecord(std::span<const uint8_t> bytes, Picture* out);

// A CF_METAFILEPICT block's values and its metafile's bytes; false when the
// block or its metafile handle is bad.
bool pictureOfBlock(HGLOBAL block, Picture* out);
// A new block holding a new metafile of the picture; NULL when the metafile
// does not check out.
HGLOBAL blockOfPicture(const Picture& p);
// Deletes a block and the metafile it names.
void freePictureBlock(HGLOBAL block);

}  // namespace platform::clippic
