// Every fuzz target is linked into one program, which links the sanitized
// core once where one program per target linked it forty times. The program
// runs as the target whose name it was started by: fuzz_<name>, a link to it.
#include "fuzz/driver/dispatch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const KxFuzzTarget* chosen = nullptr;

const char* targetName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* base = slash ? slash + 1 : path;
  return std::strncmp(base, "fuzz_", 5) == 0 ? base + 5 : base;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const char* name = targetName((*argv)[0]);
  for (const KxFuzzTarget* t = kxFuzzTargets; t->name; ++t) {
    if (std::strcmp(t->name, name) == 0) chosen = t;
  }
  if (!chosen) {
    std::fprintf(stderr, "fuzz: no target is named \"%s\"; start the program by a link named fuzz_<target>\n", name);
    std::exit(2);
  }
  return chosen->init ? chosen->init(argc, argv) : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return chosen->run(data, size); }
