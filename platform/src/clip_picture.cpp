// Pictures between the clipboard and other programs. A BMP file is a 14-byte
// file header ("BM", file size, two reserved words, offset of the bits) in
// front of a packed DIB; what comes from outside passes the layer's DIB
// checks (readPackedDib) before a pixel is read. A placeable metafile is a
// 22-byte header (key 0x9AC6CDD7, handle 0, box left, top, right, bottom as
// signed 16-bit values, units per inch, a reserved 32-bit 0, the exclusive
// or of the ten words before it) in front of the metafile. All fields are
// little-endian and written and read one by one.
#include "platform/src/clip_picture.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/src/gdi_internal.h"
#include "platform/src/metafile.h"
#include "platform/win/kernel.h"

namespace platform::clippic {
namespace {

using gdi::le16;
using gdi::le32;
using gdi::les16;

constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
constexpr size_t kPlaceableHeader = 22;
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr int32_t kHimetricPerInch = 2540;
constexpr size_t kRecordHeader = 12;
// A METAFILEPICT block: mm, xExt, yExt and the 32-bit metafile handle.
constexpr size_t kBlockBytes = 16;
static_assert(sizeof(METAFILEPICT) == kBlockBytes && offsetof(METAFILEPICT, hMF) == 12);

// The bits offset named by a BMP's file header, as an offset into the DIB
// behind it; false when the file header is not there.
bool bmpBitsAt(std::span<const uint8_t> b, size_t* bitsAt) {
  if (b.size() < kFileHeader + kInfoHeader || b[0] != 'B' || b[1] != 'M') return false;
  uint32_t offset = le32(&b[10]);
  if (offset < kFileHeader + kInfoHeader || offset > b.size()) return false;
  *bitsAt = offset - kFileHeader;
  return true;
}

bool readBmp(std::span<const uint8_t> b, gdi::PackedDib* d) {
  size_t bitsAt = 0;
  if (!bmpBitsAt(b, &bitsAt) || !gdi::readPackedDib(b.subspan(kFileHeader), DIB_RGB_COLORS, *d, bitsAt)) return false;
  const BITMAPINFOHEADER& h = d->bmi()->bmiHeader;
  return uint64_t(h.biWidth) * uint64_t(d->height) <= kMaxPixels;
}

int32_t magnitude(int32_t v) { return v == INT32_MIN ? INT32_MAX : std::abs(v); }

}  // namespace

std::vector<uint8_t> bmpFromBitmap(HBITMAP bitmap) {
  gdi::BitmapObj* b = gdi::bitmapGet(bitmap);
  if (!b) return {};
  const gdi::Surface& s = b->surf;
  const size_t w = static_cast<size_t>(s.width), h = static_cast<size_t>(s.height);
  const size_t rowBytes = (w * 3 + 3) / 4 * 4;
  const size_t bitsAt = kFileHeader + kInfoHeader;
  const size_t total = bitsAt + rowBytes * h;
  gdi::MetaParams head;
  head.u16('B' | ('M' << 8)).u32(static_cast<uint32_t>(std::min<size_t>(total, UINT32_MAX))).u32(0);
  head.u32(static_cast<uint32_t>(bitsAt));
  head.u32(kInfoHeader).u32(static_cast<uint32_t>(w)).u32(static_cast<uint32_t>(h)).u16(1).u16(24).u32(BI_RGB);
  // 96 dpi in pixels per metre; no colour table.
  head.u32(static_cast<uint32_t>(rowBytes * h)).u32(3780).u32(3780).u32(0).u32(0);
  std::vector<uint8_t> out;
  out.reserve(total);
  gdi::adviseLargeBuffer(out.data(), total);
  out.assign(head.b.begin(), head.b.end());
  out.resize(total);
  uint8_t* p = out.data();
  for (size_t r = 0; r < h; ++r) {
    // Bottom-up rows of blue, green, red: a pixel's low three bytes in order.
    const uint32_t* src = s.row(static_cast<int32_t>(h - 1 - r));
    uint8_t* dst = p + bitsAt + r * rowBytes;
    for (size_t x = 0; x < w; ++x) {
      uint32_t v = src[x];
      dst[3 * x] = static_cast<uint8_t>(v);
      dst[3 * x + 1] = static_cast<uint8_t>(v >> 8);
      dst[3 * x + 2] = static_cast<uint8_t>(v >> 16);
    }
  }
  return out;
}

bool bmpValid(std::span<const uint8_t> bmp) {
  gdi::PackedDib d;
  return readBmp(bmp, &d);
}

HBITMAP bitmapFromBmp(std::span<const uint8_t> bmp) {
  gdi::PackedDib d;
  if (!readBmp(bmp, &d)) return HBITMAP{};
  const BITMAPINFOHEADER& h = d.bmi()->bmiHeader;
  const int32_t w = h.biWidth;
  HBITMAP out = CreateBitmap(w, d.height, 1, 32, nullptr);
  gdi::BitmapObj* b = gdi::bitmapGet(out);
  if (!b) return HBITMAP{};
  if (h.biBitCount == 24) {
    // The common case straight into the pixels; every row was checked to be
    // inside the bytes.
    const size_t rowBytes = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
    for (int32_t line = 0; line < d.height; ++line) {
      const uint8_t* src = d.bits + static_cast<size_t>(line) * rowBytes;
      uint32_t* dst = b->surf.row(h.biHeight < 0 ? line : d.height - 1 - line);
      for (int32_t x = 0; x < w; ++x, src += 3)
        dst[x] = uint32_t{src[0]} | (uint32_t{src[1]} << 8) | (uint32_t{src[2]} << 16);
    }
    return out;
  }
  if (!SetDIBits(HDC{}, out, 0, static_cast<UINT>(d.height), d.bits, d.bmi(), DIB_RGB_COLORS)) {
    DeleteObject(out);
    return HBITMAP{};
  }
  return out;
}

std::vector<uint8_t> placeableFromPicture(const Picture& p) {
  int32_t w = magnitude(p.xExt), h = magnitude(p.yExt);
  if (w == 0) w = kDefaultExtent;
  if (h == 0) h = kDefaultExtent;
  // Fewer units per inch until the larger side fits a signed 16-bit value.
  int32_t inch = kHimetricPerInch;
  int32_t side = std::max(w, h);
  if (side > 0x7FFF) inch = std::max<int32_t>(1, static_cast<int32_t>(int64_t{kHimetricPerInch} * 0x7FFF / side));
  auto units = [&](int32_t v) {
    int64_t u = (int64_t{v} * inch + kHimetricPerInch / 2) / kHimetricPerInch;
    return static_cast<uint32_t>(std::clamp<int64_t>(u, 1, 0x7FFF));
  };
  gdi::MetaParams head;
  head.u32(kPlaceableKey).u16(0).u16(0).u16(0).u16(units(w)).u16(units(h)).u16(static_cast<uint32_t>(inch)).u32(0);
  uint16_t sum = 0;
  for (size_t k = 0; k < 10; ++k) sum ^= le16(&head.b[2 * k]);
  head.u16(sum);
  std::vector<uint8_t> out = std::move(head.b);
  out.insert(out.end(), p.wmf.begin(), p.wmf.end());
  return out;
}

bool pictureFromPlaceable(std::span<const uint8_t> b, Picture* out) {
  Picture p;
  p.mm = MM_ANISOTROPIC;
  p.xExt = p.yExt = kDefaultExtent;
  std::span<const uint8_t> wmf = b;
  if (b.size() >= kPlaceableHeader && le32(b.data()) == kPlaceableKey) {
    int32_t w = std::abs(int32_t{les16(&b[10])} - les16(&b[6]));
    int32_t h = std::abs(int32_t{les16(&b[12])} - les16(&b[8]));
    uint16_t inch = le16(&b[14]);
    if (inch != 0 && w != 0 && h != 0) {
      p.xExt = static_cast<int32_t>(std::lround(double(w) * kHimetricPerInch / inch));
      p.yExt = static_cast<int32_t>(std::lround(double(h) * kHimetricPerInch / inch));
    }
    wmf = b.subspan(kPlaceableHeader);
  }
  if (!gdi::metaCheck(wmf)) return false;
  p.wmf.assign(wmf.begin(), wmf.begin() + static_cast<std::ptrdiff_t>(size_t{le32(&wmf[6])} * 2));
  *out = std::move(p);
  return true;
}

std::vector<uint8_t> recordFromPicture(const Picture& p) {
  gdi::MetaParams head;
  head.u32(static_cast<uint32_t>(p.mm)).u32(static_cast<uint32_t>(p.xExt)).u32(static_cast<uint32_t>(p.yExt));
  std::vector<uint8_t> out = std::move(head.b);
  out.insert(out.end(), p.wmf.begin(), p.wmf.end());
  return out;
}

bool pictureFromRecord(std::span<const uint8_t> b, Picture* out) {
  if (b.size() < kRecordHeader) return false;
  std::span<const uint8_t> wmf = b.subspan(kRecordHeader);
  if (!gdi::metaCheck(wmf)) return false;
  out->mm = static_cast<int32_t>(le32(&b[0]));
  out->xExt = static_cast<int32_t>(le32(&b[4]));
  out->yExt = static_cast<int32_t>(le32(&b[8]));
  out->wmf.assign(wmf.begin(), wmf.begin() + static_cast<std::ptrdiff_t>(size_t{le32(&wmf[6])} * 2));
  return true;
}

bool pictureOfBlock(HGLOBAL block, Picture* out) {
  if (GlobalSize(block) < kBlockBytes) return false;
  const auto* q = static_cast<const uint8_t*>(GlobalLock(block));
  if (!q) return false;
  METAFILEPICT mp;
  std::memcpy(&mp.mm, q, 4);
  std::memcpy(&mp.xExt, q + 4, 4);
  std::memcpy(&mp.yExt, q + 8, 4);
  std::memcpy(&mp.hMF.v, q + 12, 4);
  GlobalUnlock(block);
  const std::vector<uint8_t>* bytes = gdi::metaBytes(mp.hMF);
  if (!bytes) return false;
  out->mm = mp.mm;
  out->xExt = mp.xExt;
  out->yExt = mp.yExt;
  out->wmf = *bytes;
  return true;
}

HGLOBAL blockOfPicture(const Picture& p) {
  HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(p.wmf.size()), p.wmf.data());
  if (!mf) return HGLOBAL{};
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, kBlockBytes);
  auto* q = static_cast<uint8_t*>(GlobalLock(block));
  if (!q) {
    DeleteMetaFile(mf);
    return HGLOBAL{};
  }
  // The block is read in this process only, as METAFILEPICT's fields.
  std::memcpy(q, &p.mm, 4);
  std::memcpy(q + 4, &p.xExt, 4);
  std::memcpy(q + 8, &p.yExt, 4);
  std::memcpy(q + 12, &mf.v, 4);
  GlobalUnlock(block);
  return block;
}

void freePictureBlock(HGLOBAL block) {
  if (!block) return;
  if (GlobalSize(block) >= kBlockBytes) {
    if (const auto* q = static_cast<const uint8_t*>(GlobalLock(block))) {
      HMETAFILE mf;
      std::memcpy(&mf.v, q + 12, 4);
      GlobalUnlock(block);
      DeleteMetaFile(mf);
    }
  }
  GlobalFree(block);
}

}  // namespace platform::clippic
