// Compatible bitmaps and device-independent bitmaps: decoding DIB rows of
// 1, 4, 8, 16, 24 and 32 bits into surfaces and encoding them back.
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/src/metafile.h"
#include "platform/src/handle_table.h"
#include "platform/win/kernel.h"

namespace platform::gdi {
namespace {

struct DibFormat {
  int32_t width = 0, height = 0;  // height > 0
  bool topDown = false;
  int bits = 0;
  uint32_t masks[3] = {0, 0, 0};  // 16/32-bit channel masks
  std::vector<uint32_t> table;    // pixels for <= 8 bits
  size_t rowBytes = 0;
};

int maskShift(uint32_t m) { return m ? __builtin_ctz(m) : 0; }
int maskBits(uint32_t m) { return m ? __builtin_popcount(m) : 0; }

uint32_t channel(uint32_t v, uint32_t m) {
  if (!m) return 0;
  uint32_t c = (v & m) >> maskShift(m);
  int n = maskBits(m);
  if (n >= 8) return c >> (n - 8);
  return (c << (8 - n)) | (c >> (2 * n - 8 > 0 ? 2 * n - 8 : 0)) ;
}

// Validates the header and reads the colour table; false on anything we do
// not decode (compressed images, core headers, bad sizes).
bool readFormat(const BITMAPINFO* info, UINT usage, Dc* dc, DibFormat& f) {
  if (!info) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0) return false;
  if (h.biWidth > (1 << 16) || h.biHeight > (1 << 16) || h.biHeight < -(1 << 16)) return false;
  f.width = h.biWidth;
  f.topDown = h.biHeight < 0;
  f.height = f.topDown ? -h.biHeight : h.biHeight;
  f.bits = h.biBitCount;
  f.rowBytes = (static_cast<size_t>(f.width) * static_cast<size_t>(f.bits) + 31) / 32 * 4;
  const auto* after = reinterpret_cast<const uint8_t*>(info) + h.biSize;
  switch (f.bits) {
    case 1: case 4: case 8: {
      if (h.biCompression != BI_RGB) return false;
      uint32_t n = h.biClrUsed ? std::min<uint32_t>(h.biClrUsed, 1u << f.bits) : 1u << f.bits;
      f.table.assign(1u << f.bits, 0);
      for (uint32_t i = 0; i < n; ++i) {
        if (usage == DIB_PAL_COLORS) {
          uint16_t idx;
          std::memcpy(&idx, after + 2 * i, 2);
          f.table[i] = dc ? dcPixel(*dc, PALETTEINDEX(idx)) : 0;
        } else {
          const uint8_t* q = after + 4 * i;
          f.table[i] = (uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0];
        }
      }
      return true;
    }
    case 16: case 32:
      if (h.biCompression == BI_BITFIELDS) {
        std::memcpy(f.masks, after, sizeof f.masks);
      } else if (h.biCompression == BI_RGB) {
        if (f.bits == 16) { f.masks[0] = 0x7C00; f.masks[1] = 0x03E0; f.masks[2] = 0x001F; }
        else { f.masks[0] = 0xFF0000; f.masks[1] = 0xFF00; f.masks[2] = 0xFF; }
      } else {
        return false;
      }
      return true;
    case 24: return h.biCompression == BI_RGB;
    default: return false;
  }
}

uint32_t readPixel(const DibFormat& f, const uint8_t* row, int32_t x) {
  switch (f.bits) {
    case 1: return f.table[(row[x / 8] >> (7 - x % 8)) & 1];
    case 4: return f.table[(row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF];
    case 8: return f.table[row[x]];
    case 16: {
      uint32_t v = uint32_t{row[2 * x]} | (uint32_t{row[2 * x + 1]} << 8);
      return (channel(v, f.masks[0]) << 16) | (channel(v, f.masks[1]) << 8) | channel(v, f.masks[2]);
    }
    case 24: return (uint32_t{row[3 * x + 2]} << 16) | (uint32_t{row[3 * x + 1]} << 8) | row[3 * x];
    default: {
      uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      return (channel(v, f.masks[0]) << 16) | (channel(v, f.masks[1]) << 8) | channel(v, f.masks[2]);
    }
  }
}

// DIB scan line i (counted from the buffer's start, which is the bottom row
// of a bottom-up image) as a surface row index.
int32_t surfaceRow(const DibFormat& f, int64_t line) {
  return static_cast<int32_t>(f.topDown ? line : f.height - 1 - line);
}

// Decodes scan lines [start, start + lines) into rows of `out` (which has the
// DIB's full size).
void decodeLines(const DibFormat& f, const uint8_t* bits, UINT start, UINT lines, Surface& out) {
  // The format is chosen once per image, not at every pixel.
  auto each = [&](auto&& pixel) {
    for (UINT k = 0; k < lines; ++k) {
      int64_t line = int64_t{start} + k;
      if (line >= f.height) break;
      const uint8_t* row = bits + k * f.rowBytes;
      uint32_t* dst = out.row(surfaceRow(f, line));
      if (out.mono) {
        for (int32_t x = 0; x < f.width; ++x) dst[x] = monoPixel(pixel(row, x));
      } else {
        for (int32_t x = 0; x < f.width; ++x) dst[x] = pixel(row, x);
      }
    }
  };
  const uint32_t* table = f.table.data();
  switch (f.bits) {
    case 4:
      if (!out.mono) {  // two pixels a byte
        for (UINT k = 0; k < lines && int64_t{start} + k < f.height; ++k) {
          const uint8_t* row = bits + k * f.rowBytes;
          uint32_t* dst = out.row(surfaceRow(f, int64_t{start} + k));
          int32_t x = 0;
          for (; x + 1 < f.width; x += 2) {
            const uint8_t b = row[x / 2];
            dst[x] = table[b >> 4];
            dst[x + 1] = table[b & 0xF];
          }
          if (x < f.width) dst[x] = table[row[x / 2] >> 4];
        }
        return;
      }
      return each([table](const uint8_t* row, int32_t x) { return table[(row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF]; });
    case 8: return each([table](const uint8_t* row, int32_t x) { return table[row[x]]; });
    case 24:
      return each([](const uint8_t* row, int32_t x) {
        return (uint32_t{row[3 * x + 2]} << 16) | (uint32_t{row[3 * x + 1]} << 8) | row[3 * x];
      });
    default: return each([&f](const uint8_t* row, int32_t x) { return readPixel(f, row, x); });
  }
}

}  // namespace

bool readPackedDib(std::span<const uint8_t> b, UINT usage, PackedDib& d, size_t bitsAt, uint32_t maxLines) {
  const uint8_t* p = b.data();
  const size_t n = b.size();
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(p[at] | (p[at + 1] << 8)); };
  auto u32 = [&](size_t at) { return u16(at) | (static_cast<uint32_t>(u16(at + 2)) << 16); };
  if (n < 40) return false;
  uint32_t size = u32(0);
  if (size < 40 || size > n) return false;
  BITMAPINFOHEADER h;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = static_cast<int32_t>(u32(4));
  h.biHeight = static_cast<int32_t>(u32(8));
  h.biPlanes = u16(12);
  h.biBitCount = u16(14);
  h.biCompression = u32(16);
  h.biSizeImage = u32(20);
  h.biClrUsed = u32(32);
  if (h.biWidth <= 0 || h.biWidth > (1 << 16) || h.biHeight == 0 || h.biHeight > (1 << 16) ||
      h.biHeight < -(1 << 16) || h.biPlanes != 1)
    return false;
  size_t table = 0;
  if (h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8) {
    uint32_t max = 1u << h.biBitCount;
    if (h.biClrUsed > max || h.biCompression != BI_RGB) return false;
    table = (h.biClrUsed ? h.biClrUsed : max) * (usage == DIB_PAL_COLORS ? 2u : 4u);
  } else if ((h.biBitCount == 16 || h.biBitCount == 32) && h.biCompression == BI_BITFIELDS) {
    table = 12;
  } else if ((h.biBitCount != 16 && h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB) {
    return false;
  }
  if (table > n - size) return false;
  if (bitsAt == SIZE_MAX) bitsAt = size + table;
  d.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  size_t rowBytes = (static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
  size_t lines = std::min<size_t>(static_cast<size_t>(d.height), maxLines);
  if (bitsAt > n || rowBytes * lines > n - bitsAt) return false;
  d.info.assign((sizeof(BITMAPINFOHEADER) + table + 3) / 4 + 1, 0);
  std::memcpy(d.info.data(), &h, sizeof h);
  // Colour entries are blue, green, red, reserved bytes: RGBQUAD's own order.
  std::memcpy(reinterpret_cast<uint8_t*>(d.info.data()) + sizeof h, p + size, table);
  d.bits = p + bitsAt;
  return true;
}

}  // namespace platform::gdi

using namespace platform::gdi;
using platform::handles::Kind;

HBITMAP CreateCompatibleBitmap(HDC hdc, int w, int h) {
  Dc* dc = dcGet(hdc);
  if (!dc || w < 0 || h < 0) return HBITMAP{};
  if (w == 0 || h == 0) return stockBitmap();
  // A memory DC is as deep as its selected bitmap: a fresh one is monochrome.
  bool mono = dc->kind == DcKind::Memory && dcMono(*dc);
  return CreateBitmap(w, h, 1, mono ? 1 : 32, nullptr);
}

int SetDIBits(HDC hdc, HBITMAP bmp, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  BitmapObj* b = bitmapGet(bmp);
  DibFormat f;
  if (!b || !bits || !readFormat(info, usage, hdc ? dcGet(hdc) : nullptr, f)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int done = static_cast<int>(std::min<int64_t>(lines, std::max<int64_t>(0, int64_t{f.height} - start)));
  if (f.width == b->surf.width && f.height == b->surf.height) {
    // Same size: the lines land in place, no second surface to fill.
    decodeLines(f, static_cast<const uint8_t*>(bits), start, lines, b->surf);
    return done;
  }
  Surface tmp;
  if (!surfaceAllocate(tmp, f.width, f.height, b->surf.mono, 0)) return 0;
  // Keep pixels the DIB does not cover.
  for (int32_t y = 0; y < std::min(f.height, b->surf.height); ++y)
    std::copy_n(b->surf.row(y), std::min(f.width, b->surf.width), tmp.row(y));
  decodeLines(f, static_cast<const uint8_t*>(bits), start, lines, tmp);
  // Bottom-up lines count from the bitmap's bottom row.
  int32_t shift = f.topDown ? 0 : b->surf.height - f.height;
  for (int32_t y = 0; y < f.height; ++y) {
    int32_t ty = y + shift;
    if (ty < 0 || ty >= b->surf.height) continue;
    std::copy_n(tmp.row(y), std::min(f.width, b->surf.width), b->surf.row(ty));
  }
  return done;
}

int GetDIBits(HDC hdc, HBITMAP bmp, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT) {
  BitmapObj* b = bitmapGet(bmp);
  if (!b || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || (hdc && !dcGet(hdc))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  BITMAPINFOHEADER& h = info->bmiHeader;
  const Surface& s = b->surf;
  if (!bits) {
    // Fill in the header only.
    h.biWidth = s.width;
    h.biHeight = s.height;
    h.biPlanes = 1;
    if (h.biBitCount == 0) h.biBitCount = static_cast<WORD>(s.mono ? 1 : 32);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>((static_cast<size_t>(s.width) * h.biBitCount + 31) / 32 * 4 * s.height);
    h.biClrUsed = 0;
    return s.height;
  }
  int bitsPer = h.biBitCount;
  if (bitsPer != 1 && bitsPer != 16 && bitsPer != 24 && bitsPer != 32) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool topDown = h.biHeight < 0;
  h.biWidth = s.width;
  h.biHeight = topDown ? -s.height : s.height;
  h.biPlanes = 1;
  h.biSizeImage = static_cast<DWORD>((static_cast<size_t>(s.width) * bitsPer + 31) / 32 * 4 * s.height);
  bool mask565 = bitsPer == 16 && h.biCompression == BI_BITFIELDS;
  if (!mask565) h.biCompression = BI_RGB;
  auto* after = reinterpret_cast<uint8_t*>(info) + h.biSize;
  if (bitsPer == 1) {
    const uint8_t table[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    std::memcpy(after, table, sizeof table);
  } else if (mask565) {
    const uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(after, masks, sizeof masks);
  }
  size_t rowBytes = (static_cast<size_t>(s.width) * bitsPer + 31) / 32 * 4;
  auto* out = static_cast<uint8_t*>(bits);
  UINT done = 0;
  for (UINT k = 0; k < lines; ++k) {
    int64_t line = int64_t{start} + k;
    if (line >= s.height) break;
    const uint32_t* row = s.row(static_cast<int32_t>(topDown ? line : s.height - 1 - line));
    uint8_t* o = out + k * rowBytes;
    std::memset(o, 0, rowBytes);
    for (int32_t x = 0; x < s.width; ++x) {
      uint32_t v = row[x];
      uint8_t r = static_cast<uint8_t>(v >> 16), g = static_cast<uint8_t>(v >> 8), bl = static_cast<uint8_t>(v);
      switch (bitsPer) {
        case 1: if (monoPixel(v)) o[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); break;
        case 16: {
          uint16_t p = mask565 ? static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (bl >> 3))
                               : static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (bl >> 3));
          o[2 * x] = static_cast<uint8_t>(p);
          o[2 * x + 1] = static_cast<uint8_t>(p >> 8);
          break;
        }
        case 24: o[3 * x] = bl; o[3 * x + 1] = g; o[3 * x + 2] = r; break;
        default: o[4 * x] = bl; o[4 * x + 1] = g; o[4 * x + 2] = r; o[4 * x + 3] = 0; break;
      }
    }
    ++done;
  }
  return static_cast<int>(done);
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage) {
  if (!header || header->biSize < sizeof(BITMAPINFOHEADER) || header->biWidth <= 0 || header->biHeight == INT32_MIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HBITMAP{};
  }
  int32_t w = header->biWidth, h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  // As compatible with the DC; a fresh memory DC makes it monochrome.
  HBITMAP bmp = hdc ? CreateCompatibleBitmap(hdc, w, h) : CreateBitmap(w, h, 1, 1, nullptr);
  if (!bmp) return bmp;
  if ((init & CBM_INIT) && bits && !SetDIBits(hdc, bmp, 0, static_cast<UINT>(h), bits, info, usage)) {
    DeleteObject(bmp);
    return HBITMAP{};
  }
  return bmp;
}

int StretchDIBits(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop) {
  Dc* dc = dcGet(hdc);
  DibFormat f;
  if (!dc || !bits || !readFormat(info, usage, dc, f)) return 0;
  dcRecord(*dc, "StretchDIBits", {x, y, w, h, sx, sy, sw, sh, rop});
  if (!dcDraws(*dc) && !dc->meta) return f.height;
  Surface tmp;
  if (!surfaceAllocate(tmp, f.width, f.height, false, 0)) return 0;
  decodeLines(f, static_cast<const uint8_t*>(bits), 0, static_cast<UINT>(f.height), tmp);
  SrcMap map;
  map.lumaToMono = dcMono(*dc);
  // Source rectangles count rows from the bottom of a bottom-up image.
  int64_t srcTop = f.topDown ? sy : int64_t{f.height} - sy - sh;
  if (dc->meta) {
    metaStretchSurface(*dc, x, y, w, h, tmp, sx, srcTop, sw, sh, rop, 0, 0x00FFFFFF);
    return f.height;
  }
  int64_t X = x, Y = y, W = w, H = h;
  mapBlock(dc->st, X, Y, W, H);
  stretchInto(*dc, X, Y, W, H, tmp, sx, srcTop, sw, sh, static_cast<uint8_t>(rop >> 16), map);
  return f.height;
}

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD w, DWORD h, int sx, int sy, UINT start, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
  Dc* dc = dcGet(hdc);
  DibFormat f;
  if (!dc || !bits || !readFormat(info, usage, dc, f)) return 0;
  dcRecord(*dc, "SetDIBitsToDevice", {x, y, w, h, sx, sy, start, lines});
  if (!dcDraws(*dc) && !dc->meta) return static_cast<int>(lines);
  Surface tmp;
  if (!surfaceAllocate(tmp, f.width, f.height, false, 0)) return 0;
  decodeLines(f, static_cast<const uint8_t*>(bits), start, lines, tmp);
  SrcMap map;
  map.lumaToMono = dcMono(*dc);
  int64_t srcTop = f.topDown ? sy : int64_t{f.height} - sy - static_cast<int64_t>(h);
  if (dc->meta) {
    // Pixels stay pixels: the metafile stretches them 1:1 at the logical corner.
    metaStretchSurface(*dc, x, y, static_cast<int>(w), static_cast<int>(h), tmp, sx, srcTop, w, h, SRCCOPY, 0,
                       0x00FFFFFF);
    return static_cast<int>(lines);
  }
  int mode = dc->st.stretchMode;
  dc->st.stretchMode = COLORONCOLOR;
  // Only the corner maps: the bits keep their size in pixels.
  stretchInto(*dc, mapX(dc->st, x), mapY(dc->st, y), w, h, tmp, sx, srcTop, w, h, 0xCC, map);
  dc->st.stretchMode = mode;
  return static_cast<int>(lines);
}
