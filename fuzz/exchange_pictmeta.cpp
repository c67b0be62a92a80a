// A ".wmf" file is outside input: each input is read as the metafile import
// reads a file's bytes; what it accepts is played into a memory context, so
// that the records it let through are used.
#include <cstdint>
#include <cstdlib>

#include "exchange/pictfile.h"
#include "platform/win/user.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HMETAFILE meta{};
  double inches[2];
  if (pictReadMeta({data, size}, &meta, inches) != 0) {
    if (meta) std::abort();  // a refused file leaves no metafile
    return 0;
  }
  HDC screen = GetDC(HWND{});
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 64, 64);
  HGDIOBJ old = SelectObject(dc, bitmap);
  PlayMetaFile(dc, meta);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(HWND{}, screen);
  DeleteMetaFile(meta);
  return 0;
}
