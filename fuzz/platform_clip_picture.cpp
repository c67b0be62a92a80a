// Pictures other programs put on the clipboard: the same bytes as an
// "image/bmp" file, an "image/x-wmf" placeable or bare metafile, and our own
// picture record. Each is refused or becomes a bitmap or metafile picture
// without reading past the bytes, and what comes out is within bounds.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/src/clip_picture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("PLATFORM_BACKEND", "headless", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace pic = platform::clippic;
  std::span<const uint8_t> bytes(data, size);
  HBITMAP bmp = pic::bitmapFromBmp(bytes);
  if (bool(bmp) != pic::bmpValid(bytes)) std::abort();
  if (bmp) {
    BITMAP info;
    if (GetObjectA(bmp, sizeof info, &info) != sizeof info) std::abort();
    if (uint64_t(info.bmWidth) * uint64_t(info.bmHeight) > pic::kMaxPixels) std::abort();
    // Back out as our own BMP, which must read again.
    if (!pic::bmpValid(pic::bmpFromBitmap(bmp))) std::abort();
    DeleteObject(bmp);
  }
  for (bool record : {false, true}) {
    pic::Picture p;
    bool ok = record ? pic::pictureFromRecord(bytes, &p) : pic::pictureFromPlaceable(bytes, &p);
    if (!ok) continue;
    if (p.wmf.size() > size) std::abort();
    HGLOBAL block = pic::blockOfPicture(p);
    if (!block) std::abort();  // checked bytes always make a metafile
    pic::Picture back;
    if (!pic::pictureOfBlock(block, &back) || back.wmf != p.wmf) std::abort();
    if (!pic::pictureFromPlaceable(pic::placeableFromPicture(p), &back) || back.wmf != p.wmf) std::abort();
    pic::freePictureBlock(block);
  }
  return 0;
}
