// Style records are outside input: each input is a document stream of style
// numbers and records, read with styleRead until the stream ends or fails.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/log.h"
#include "fe/exec.h"
#include "model/stream.h"
#include "model/style.h"
#include "platform/testing.h"

namespace {

std::string inputPath;

int swallowPanic(int32_t, int64_t, int64_t, void*) { return 1; }
bool dropLog(const char*, int32_t) { return true; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("PLATFORM_BACKEND", "headless", 1);
  char dir[] = "/tmp/kxfuzzstyleXXXXXX";
  inputPath = std::string(mkdtemp(dir)) + "/input.kx6";
  logSeams.uiEvent = swallowPanic;
  logSeams.consoleWrite = dropLog;
  feInitFresh();
  styleClassInit();
  ioSeams.styleRelease = styleIOClose;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(inputPath.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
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
