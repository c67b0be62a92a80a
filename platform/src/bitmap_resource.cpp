// Bitmap resources compiled into the layer (platform/resources), read from
// their BMP bytes field by field.
#include <strings.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/src/gdi_internal.h"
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

constexpr size_t kFileHeader = 14;
constexpr DWORD kErrorInvalidData = 13;

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The BMP as a bitmap compatible with the screen; null when the bytes are
// not an uncompressed BMP that holds its image whole.
HBITMAP fromBmp(const uint8_t* b, size_t size) {
  if (size < kFileHeader || b[0] != 'B' || b[1] != 'M') return {};
  const uint32_t offset = le32(b + 10);
  platform::gdi::PackedDib d;
  if (offset < kFileHeader ||
      !platform::gdi::readPackedDib({b + kFileHeader, size - kFileHeader}, DIB_RGB_COLORS, d, offset - kFileHeader))
    return {};
  HDC screen = GetDC(HWND{});
  HBITMAP bmp = CreateDIBitmap(screen, &d.bmi()->bmiHeader, CBM_INIT, d.bits, d.bmi(), DIB_RGB_COLORS);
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
