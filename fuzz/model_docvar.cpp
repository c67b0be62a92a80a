// A document's variable section is outside input: the value records are read
// one after another from the input file's data until one is refused.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/log.h"
#include "fuzz/stream_input.h"
#include "fe/exec.h"
#include "fe/obj.h"
#include "model/docvar.h"
#include "model/stream.h"
#include "model/vertex.h"
#include "platform/testing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_input::start("docvar");
  vertexTableInit();
  if (feInitFresh() != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_input::write(data, size)) return 0;
  fuzz_input::readStream([&](IOStream* s) {
    for (int32_t i = 0; i < 64; ++i) {
      FeObj v;
      int32_t rc = feRead(&v, s);
      feFree(&v);
      if (rc) break;
    }
  });
  platform::testing::clearAnswers();
  return 0;
}
