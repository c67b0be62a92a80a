// Document files are outside input: the stream engine opens each input as a
// file and reads every object of it, with classes of mixed fields and nested
// records.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/log.h"
#include "model/stream.h"
#include "model/vertex.h"
#include "platform/testing.h"
#include "tests/model/stream_classes.h"

namespace {

std::string inputPath;

int swallowPanic(int32_t, int64_t, int64_t, void*) { return 1; }
bool dropLog(const char*, int32_t) { return true; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("PLATFORM_BACKEND", "headless", 1);
  char dir[] = "/tmp/kxfuzzstreamXXXXXX";
  inputPath = std::string(mkdtemp(dir)) + "/input.kx6";
  logSeams.uiEvent = swallowPanic;
  logSeams.consoleWrite = dropLog;
  vertexTableInit();
  stream_classes::registerClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(inputPath.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  int32_t objects = 0;
  stream_classes::readAll(inputPath.c_str(), &objects);
  platform::testing::clearAnswers();  // the message boxes' transcript would grow
  return 0;
}
