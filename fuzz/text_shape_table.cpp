// Shape tables are outside input: each input is read as a ".QVX" from
// memory, every code is drawn and measured, plain and underlined, and the
// table is freed. The interpreter's state starts afresh for each input so
// that a crash replays from its input alone.
#include <cstdint>
#include <cstdio>

#include "fuzz/file_input.h"
#include "platform/testing.h"
#include "text/fntshape.h"

namespace {

int64_t travelled;
void pen(int32_t down, int32_t dx, int32_t dy) { travelled += down + dx + dy; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_input::start("fntshape");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  fntShapeStateReset();
  FontRec rec{};
  if (fntReadShape(f, "input.qvx", &rec) == 0) {
    for (bool underline : {false, true}) {
      fntShapeUnderline = underline;
      for (int32_t code = -1; code <= 256; ++code) {
        fntGlyph(&rec, code, pen);
        int8_t box[4];
        fntGlyphExtent(&rec, code, box);
      }
    }
    fntShapeUnderline = false;
  }
  std::fclose(f);
  fntFreeShape(&rec);
  // The warning for too many entries is a box the layer keeps a record of.
  platform::testing::clearAnswers();
  return 0;
}
