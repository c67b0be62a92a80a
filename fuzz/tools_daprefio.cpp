// The snap settings' preference variables are outside input: each input is
// read as the records of "$MIDPT", "$ALIGNV", "$HITRAD" and "$DASSIST" in
// turn into the current settings, which rebuild their percent parameters
// and alignment table from whatever counts and values were stored.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fe/exec.h"
#include "fuzz/stream_input.h"
#include "model/stream.h"
#include "model/vertex.h"
#include "platform/testing.h"
#include "tools/dafeed.h"
#include "view/docdata.h"

namespace {
uint8_t slice[kDocSnapBytes];
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_input::start("daprefio");
  vertexTableInit();
  if (feInitFresh() != 0) std::abort();
  daInitState();
  daDocSettings(1, slice);
  daDocSettings(4, slice);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_input::write(data, size)) return 0;
  fuzz_input::readStream([&](IOStream* s) {
    for (const char* name : {"$MIDPT", "$ALIGNV", "$HITRAD", "$DASSIST"}) {
      daPrefIO(name, nullptr, s);
      if (s->failed) break;
    }
  });
  platform::testing::clearAnswers();
  return 0;
}
