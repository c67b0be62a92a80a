// Document files are outside input: the stream engine opens each input as a
// file and reads every object of it, with classes of mixed fields and nested
// records.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/log.h"
#include "fuzz/file_input.h"
#include "model/stream.h"
#include "model/vertex.h"
#include "platform/testing.h"
#include "tests/model/stream_classes.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_input::start("stream");
  vertexTableInit();
  stream_classes::registerClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_input::write(data, size)) return 0;
  const std::string& inputPath = fuzz_input::path();
  int32_t objects = 0;
  stream_classes::readAll(inputPath.c_str(), &objects);
  platform::testing::clearAnswers();  // the message boxes' transcript would grow
  return 0;
}
