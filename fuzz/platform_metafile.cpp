// Metafile bytes from outside: SetMetaFileBitsEx refuses them or makes a
// metafile whose play into a memory bitmap ends, TRUE or FALSE, without
// touching memory outside what the records hold.
#include <cstdint>
#include <cstdlib>

#include "platform/win/gdi.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("PLATFORM_BACKEND", "headless", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(size), data);
  if (!mf) return 0;
  // What goes in comes back: the declared size, never more than was given.
  UINT n = GetMetaFileBitsEx(mf, 0, nullptr);
  if (n < 18 || n > size) std::abort();
  HDC dc = CreateCompatibleDC(HDC{});
  HBITMAP bmp = CreateBitmap(64, 48, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  PlayMetaFile(dc, mf);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetViewportExtEx(dc, 64, -48, nullptr);
  PlayMetaFile(dc, mf);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  DeleteMetaFile(mf);
  return 0;
}
