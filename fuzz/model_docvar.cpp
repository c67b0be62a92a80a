// A document's variable section is outside input: the value records are read
// one after another from the input file's data until one is refused.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/log.h"
#include "fe/exec.h"
#include "fe/obj.h"
#include "model/docvar.h"
#include "model/stream.h"
#include "model/vertex.h"
#include "platform/testing.h"

namespace {

std::string inputPath;

int swallowPanic(int32_t, int64_t, int64_t, void*) { return 1; }
bool dropLog(const char*, int32_t) { return true; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("PLATFORM_BACKEND", "headless", 1);
  char dir[] = "/tmp/kxfuzzdocvarXXXXXX";
  inputPath = std::string(mkdtemp(dir)) + "/input.kx6";
  logSeams.uiEvent = swallowPanic;
  logSeams.consoleWrite = dropLog;
  vertexTableInit();
  if (feInitFresh() != 0) std::abort();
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
      for (int32_t i = 0; i < 64; ++i) {
        FeObj v;
        int32_t rc = feRead(&v, s);
        feFree(&v);
        if (rc) break;
      }
      ioClose(s);
    }
  } catch (const IoAbort&) {
  }
  platform::testing::clearAnswers();
  return 0;
}
