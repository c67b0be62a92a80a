// Style records are outside input: each input is a document stream of style
// numbers and records, read with styleRead until the stream ends or fails.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/log.h"
#include "fuzz/stream_input.h"
#include "fe/exec.h"
#include "model/stream.h"
#include "model/style.h"
#include "platform/testing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_input::start("style");
  feInitFresh();
  styleClassInit();
  ioSeams.styleRelease = styleIOClose;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_input::write(data, size)) return 0;
  fuzz_input::readStream([&](IOStream* s) {
    styleIOBegin(s);
    for (int i = 0; i < 64; ++i) {
      Style* st = nullptr;
      if (styleRead(&st, s) < 0) break;
    }
    styleIOEnd(s);
  });
  platform::testing::clearAnswers();
  return 0;
}
