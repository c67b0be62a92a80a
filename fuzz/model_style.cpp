// Style records are outside input: each input is a document stream of style
// numbers and records, read with styleRead until the stream ends or fails.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/log.h"
#include "fuzz/file_input.h"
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
  const std::string& inputPath = fuzz_input::path();
  IoExit exit;
  IOStream* s = nullptr;
  try {
    if (ioOpen(&s, inputPath.c_str(), static_cast<int32_t>(inputPath.size()), kIoRead, 0, &exit) == 0) {
      styleIOBegin(s);
      for (int i = 0; i < 64; ++i) {
        Style* st = nullptr;
        if (styleRead(&st, s) < 0) break;
      }
      styleIOEnd(s);
      ioClose(s);
    }
  } catch (const IoAbort&) {
  }
  platform::testing::clearAnswers();
  return 0;
}
