/*
 * Takes one request through its steps in order and turns the first that fails into its
 * PreviewFailure. The two entry points differ only in how they fill the PreviewReader; scale does
 * the rest for both.
 */
#include "preview/extract.h"

#include "preview/prvbmp.h"
#include "preview/prvread.h"

namespace {

PreviewFailure scale(PreviewReader* r, int32_t cx, ThumbImage* out) {
  if (const int check = previewCheck(r); check != 0)
    return check == kPreviewBadTrailer ? PreviewFailure::kTrailer : PreviewFailure::kInflate;
  PreviewBmp bmp;
  int64_t w, h;
  // bmp points into r->out, so the reader must stay untouched until thumbResample returns.
  if (!previewBmpSize(r->out, &w, &h) || !previewToBitmap(r->out, &bmp)) return PreviewFailure::kPicture;
  int32_t width, height;
  if (!previewThumbSize(w, h, cx, &width, &height) || !thumbResample(bmp, width, height, out))
    return PreviewFailure::kScale;
  return PreviewFailure::kNone;
}

}  // namespace

PreviewFailure previewExtract(const char* path, int32_t cx, ThumbImage* out) {
  PreviewReader r;
  if (previewRead(&r, path) != 0) return PreviewFailure::kFile;
  return scale(&r, cx, out);
}

PreviewFailure previewExtractBytes(std::span<const uint8_t> file, int32_t cx, ThumbImage* out) {
  PreviewReader r;
  if (previewTake(&r, file) != 0) return PreviewFailure::kFile;
  return scale(&r, cx, out);
}
