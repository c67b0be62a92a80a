// Cursors the program makes from AND and XOR planes. System cursors are the
// input module's shared handles; these are the program's own and die with
// DestroyCursor.
#include <memory>
#include <unordered_map>

#include "platform/src/handle_table.h"
#include "platform/src/input.h"
#include "platform/src/x11_backend.h"
#include "platform/testing.h"
#include "platform/win/kernel.h"

namespace platform::input {
namespace {

// Keeps cursors built from a program's bit planes and looks them up by handle. Each has an entry
// in the handle table, which holds a plain pointer, and one in the created() map, which owns the
// image. CreateCursor adds the handle first and then stores the image under it; DestroyCursor
// undoes both. Lookups require both entries to be present.
constexpr int kMaxCursorSide = 256;

// Allocated once and never deleted, so the map remains usable while other static objects are
// destroyed at exit.
std::unordered_map<uint32_t, std::unique_ptr<testing::CursorImage>>& created() {
  static auto* m = new std::unordered_map<uint32_t, std::unique_ptr<testing::CursorImage>>;
  return *m;
}

}  // namespace

const testing::CursorImage* createdCursorImage(HCURSOR cursor) {
  if (!handles::get(cursor.v, handles::Kind::Icon)) return nullptr;
  auto it = created().find(cursor.v);
  return it == created().end() ? nullptr : it->second.get();
}

}  // namespace platform::input

PLATFORM_API HCURSOR CreateCursor(HINSTANCE, int xHotSpot, int yHotSpot, int width, int height,
                                  const void* andPlane, const void* xorPlane) {
  using platform::input::kMaxCursorSide;
  if (!andPlane || !xorPlane || width <= 0 || height <= 0 || width > kMaxCursorSide || height > kMaxCursorSide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  auto image = std::make_unique<platform::testing::CursorImage>();
  // Rows are padded to whole 16-bit words: width 20 takes 4 bytes, so a height of 32 needs 128
  // bytes. Both planes must supply that many.
  const size_t bytes = static_cast<size_t>((width + 15) / 16 * 2) * static_cast<size_t>(height);
  image->hotX = xHotSpot;
  image->hotY = yHotSpot;
  image->width = width;
  image->height = height;
  image->andPlane.assign(static_cast<const uint8_t*>(andPlane), static_cast<const uint8_t*>(andPlane) + bytes);
  image->xorPlane.assign(static_cast<const uint8_t*>(xorPlane), static_cast<const uint8_t*>(xorPlane) + bytes);
  uint32_t h = platform::handles::add(platform::handles::Kind::Icon, image.get());
  if (!h) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return {};
  }
  // Moving the unique_ptr does not move the image, so the pointer in the handle table stays valid.
  platform::input::created()[h] = std::move(image);
  return HCURSOR{h};
}

PLATFORM_API BOOL DestroyCursor(HCURSOR cursor) {
  auto& all = platform::input::created();
  auto it = all.find(cursor.v);
  if (it == all.end() || !platform::handles::get(cursor.v, platform::handles::Kind::Icon)) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  platform::x11::forgetCursor(cursor);
  platform::handles::remove(cursor.v, platform::handles::Kind::Icon);
  // Frees the image last, once the handle pointing at it is gone.
  all.erase(it);
  return TRUE;
}

namespace platform::testing {

bool createdCursor(HCURSOR cursor, CursorImage* out) {
  const CursorImage* image = input::createdCursorImage(cursor);
  if (!image) return false;
  // Copies the image, so the result outlives DestroyCursor. A null out just asks whether the
  // cursor exists.
  if (out) *out = *image;
  return true;
}

}  // namespace platform::testing
