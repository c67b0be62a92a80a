// The Claris CAD reader and the object walk over any bytes: the layers read
// before a failure are walked as well, so damaged lists reach the builders.
#include <cstdint>
#include <cstdio>

#include "base/log.h"
#include "plugins/CadImport/cadfile.h"
#include "plugins/CadImport/cadobj.h"

namespace {
bool dropLog(const char*, int32_t) { return true; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  logSeams.consoleWrite = dropLog;
  FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!stream) return 0;
  CadReader* reader = cadReaderOpenStream(stream);
  cadReaderParse(reader, "fuzz");
  cadReadObjects(reader);
  cadReaderClose(reader);
  std::fclose(stream);
  return 0;
}
