// An outside graphics import filter for the tests: "GetFilterPref" counts
// its calls; the import entry (ordinal 2) records a metafile of one
// rectangle and answers the picture information block, or the error 7 for
// a path ending "fail". The program it is loaded into supplies the layer.
#include <cstdint>
#include <cstring>

#include "platform/win/gdi.h"
#include "platform/win/kernel.h"

extern "C" __attribute__((visibility("default"))) int32_t kxFilterPrefCalls = 0;

extern "C" __attribute__((visibility("default"))) int32_t GetFilterPref(uint32_t, uint32_t, int32_t, int32_t) {
  ++kxFilterPrefCalls;
  return 0;
}

namespace {

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t filterImport(uint32_t, uint8_t* spec, uint8_t* info, int32_t) {
  const char* path = reinterpret_cast<const char*>(spec + 6);
  const size_t n = std::strlen(path);
  if (n >= 4 && std::strcmp(path + n - 4, "fail") == 0) return 7;
  HDC rec = CreateMetaFileA(nullptr);
  Rectangle(rec, 10, 20, 310, 220);
  const HMETAFILE meta = CloseMetaFile(rec);
  put32(info, meta.v);
  const int32_t rect[4] = {10, 20, 310, 220};
  for (int i = 0; i < 4; ++i) put32(info + 4 + 4 * i, static_cast<uint32_t>(rect[i]));
  info[20] = 100;
  info[21] = 0;
  return 0;
}

}  // namespace

PLATFORM_EXPORT_ORDINAL(2, filterImport);
