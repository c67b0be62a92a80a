// KestrunePreview -s SIZE INPUT OUTPUT: the desktop's thumbnailer for saved
// drawings. Writes the preview of INPUT, SIZE pixels wide, to OUTPUT as a
// PNG and exits 0; on any failure exits non-zero and leaves no OUTPUT.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "preview/extract.h"
#include "preview/prvpng.h"

namespace {

// Desktops ask for 128 to 1024; anything up to this is served.
constexpr long kMaxSize = 4096;

const char* reason(PreviewFailure f) {
  switch (f) {
    case PreviewFailure::kFile: return "cannot read the file";
    case PreviewFailure::kTrailer: return "no preview block";
    case PreviewFailure::kInflate: return "the preview does not inflate";
    case PreviewFailure::kPicture: return "the preview is no picture";
    case PreviewFailure::kScale: return "no thumbnail of that size";
    case PreviewFailure::kNone: break;
  }
  return "";
}

int usage() {
  std::fputs("usage: KestrunePreview -s SIZE INPUT OUTPUT\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || std::strcmp(argv[1], "-s") != 0) return usage();
  char* end = nullptr;
  const long size = std::strtol(argv[2], &end, 10);
  if (end == argv[2] || *end || size < 1 || size > kMaxSize) return usage();
  ThumbImage thumb;
  if (const PreviewFailure f = previewExtract(argv[3], static_cast<int32_t>(size), &thumb); f != PreviewFailure::kNone) {
    std::fprintf(stderr, "KestrunePreview: %s: %s\n", argv[3], reason(f));
    return 1;
  }
  if (!previewWritePng(argv[4], thumb)) {
    std::fprintf(stderr, "KestrunePreview: cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}
