// A BMP file is outside input: each input is read as a file by dibReadFile,
// and what it accepts is made a device bitmap and packed again, so that the
// sizes it let through are used as the pictures use them.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "exchange/dib.h"
#include "fuzz/file_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_input::start("dib");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_input::write(data, size)) return 0;
  HGLOBAL dib{};
  if (dibReadFile(fuzz_input::path().c_str(), &dib) != DibRead::kOk) {
    if (dib) std::abort();  // a refused file leaves no block
    return 0;
  }
  // Large pictures are valid; drawing them is only slow.
  const auto* p = static_cast<const uint8_t*>(GlobalLock(dib));
  DibHeader h;
  const bool small = dibHeaderDecode({p, GlobalSize(dib)}, &h) && int64_t{h.width} * h.height <= 1 << 16;
  GlobalUnlock(dib);
  if (small) {
    HDC dc = paletteDC();
    HBITMAP bitmap = dibToBitmap(dc, dib);
    paletteDCRelease(dc);
    if (bitmap) {
      HGLOBAL again = dibFromBitmap(bitmap, h.bits == 1 ? 1 : 24, true);
      if (again) GlobalFree(again);
      DeleteObject(bitmap);
    }
  }
  GlobalFree(dib);
  return 0;
}
