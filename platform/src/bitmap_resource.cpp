// Bitmap resources compiled into the layer (platform/resources), read from
// their BMP bytes field by field.
#include <strings.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win/gdi.h"
#include "platform/win/kernel.h"
#include "platform/win/resource.h"
#include "platform/win/user.h"

namespace platform::resources {
struct BitmapResource {
  const char* name;
  const uint8_t* bytes;
  size_t size;
};
extern const BitmapResource kBitmaps[];
}  // namespace platform::resources

namespace {

constexpr size_t kFileHeader = 14, kInfoHeader = 40;
constexpr DWORD kErrorInvalidData = 13;

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The BMP as a bitmap compatible with the screen; null when the bytes are
// not an uncompressed BMP with a 40-byte header that they hold whole.
HBITMAP fromBmp(const uint8_t* b, size_t size) {
  if (size < kFileHeader + kInfoHeader || b[0] != 'B' || b[1] != 'M' || le32(b + 14) != kInfoHeader) return {};
  const uint8_t* h = b + kFileHeader;
  BITMAPINFOHEADER header;
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = static_cast<LONG>(le32(h + 4));
  header.biHeight = static_cast<LONG>(le32(h + 8));
  header.biPlanes = le16(h + 12);
  header.biBitCount = le16(h + 14);
  header.biCompression = le32(h + 16);
  header.biClrUsed = le32(h + 32);
  const uint32_t bits = header.biBitCount;
  if (header.biWidth <= 0 || header.biWidth > 0xFFFF || header.biHeight == 0 || header.biHeight > 0xFFFF ||
      header.biHeight < -0xFFFF || header.biCompression != BI_RGB || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
    return {};
  const uint64_t colours = bits <= 8 ? (header.biClrUsed ? header.biClrUsed : 1u << bits) : 0;
  const uint64_t rows = static_cast<uint64_t>(header.biHeight < 0 ? -header.biHeight : header.biHeight);
  const uint64_t rowBytes = (static_cast<uint64_t>(header.biWidth) * bits + 31) / 32 * 4;
  const uint64_t offset = le32(b + 10);
  if (colours > (1u << bits) || kFileHeader + kInfoHeader + 4 * colours > size || offset > size ||
      rowBytes * rows > size - offset)
    return {};
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 4 * colours);
  std::memcpy(info.data(), &header, sizeof header);
  // Palette entries are blue, green, red, reserved bytes: RGBQUAD's own order.
  std::memcpy(info.data() + sizeof header, b + kFileHeader + kInfoHeader, 4 * colours);
  HDC screen = GetDC(HWND{});
  HBITMAP bmp = CreateDIBitmap(screen, &header, CBM_INIT, b + offset, reinterpret_cast<const BITMAPINFO*>(info.data()),
                               DIB_RGB_COLORS);
  ReleaseDC(HWND{}, screen);
  return bmp;
}

}  // namespace

PLATFORM_API HBITMAP LoadBitmapA(HINSTANCE, LPCSTR name) {
  if (name && !IS_INTRESOURCE(name))
    for (const auto* r = platform::resources::kBitmaps; r->name; ++r)
      if (strcasecmp(r->name, name) == 0) {
        HBITMAP bmp = fromBmp(r->bytes, r->size);
        if (!bmp) SetLastError(kErrorInvalidData);
        return bmp;
      }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return {};
}
