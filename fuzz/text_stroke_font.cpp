// Stroke font files are outside input: each input is read as a ".FNT", every
// glyph it keeps is drawn and measured, and the font is freed.
#include <cstdint>
#include <cstdio>

#include "fuzz/file_input.h"
#include "text/font.h"

namespace {

int64_t travelled;
void pen(int32_t down, int32_t dx, int32_t dy) { travelled += down + dx + dy; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_input::start("fntstroke");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  FontRec rec{};
  if (fntReadStroke(f, "input.fnt", &rec) == 0) {
    for (int32_t code = -1; code <= 256; ++code) {
      fntGlyph(&rec, code, pen);
      int8_t box[4];
      fntGlyphExtent(&rec, code, box);
    }
  }
  std::fclose(f);
  delete rec.stroke;
  return 0;
}
