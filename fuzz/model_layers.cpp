// The layer segment and the colour-table record are outside input: each
// input is opened as a document file (its layer segment read into a
// document's layer table), then a layer number and a colour record are read
// from its data.
#include <cstdint>
#include <string>

#include "fe/exec.h"
#include "fuzz/stream_input.h"
#include "model/ctab.h"
#include "model/layer.h"
#include "model/stream.h"
#include "platform/testing.h"

namespace {

NamedTbl* table;
uint8_t work;

bool document(LayerDocRef* ref) {
  ref->table = reinterpret_cast<void**>(&table);
  ref->workLayer = &work;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_input::start("layers");
  if (feInitFresh() != 0) std::abort();
  layerSeams.curDoc = document;
  layerIoInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_input::write(data, size)) return 0;
  table = layerTblNew(1);
  work = 0;
  ColorTable* colors = ctabNew();
  fuzz_input::readStream([&](IOStream* s) {
    int16_t layer = 0;
    if (ioFormat(s, "L", &layer) >= 0) ctabIO(colors, s);
  });
  for (int32_t id = -1; id <= kCtabEntries + 1; ++id) ctabIdToIndex(colors, id);
  ctabFree(colors);
  layerTblFree(table);
  platform::testing::clearAnswers();
  return 0;
}
