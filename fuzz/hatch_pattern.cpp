// Hatch pattern files are outside input: each input is read as a pattern
// file, every style it makes is released, and the warnings are dropped.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "classes/hatchpat.h"
#include "fe/exec.h"
#include "fuzz/file_input.h"
#include "model/style.h"
#include "platform/testing.h"

namespace {

void release(const char*, int32_t, Style* style, void*) {
  styleRef(style);
  styleUnref(style);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_input::start("hatchpat");
  feInitFresh();
  styleClassInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (!f) return 0;
  hatchPatReadFile(f, "input.pat", release, nullptr);
  std::fclose(f);
  platform::testing::clearAnswers();
  return 0;
}
