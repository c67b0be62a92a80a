// Translation files and the translation blocks of a compiled image, both
// outside input. The first byte picks which one the rest of the input is.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/alloc.h"
#include "base/translate.h"

namespace {

int quiet(int32_t, const char*, const char*) { return 0; }

void dropBlock(const char* name) {
  void* data = nullptr;
  int32_t size = 0;
  translateSeams.getBlock(name, &data, &size);
  uFree(&data);
}

// Looks up every text of the pool both ways, as the program's messages would.
void lookUpPool(const uint8_t* pool, size_t size) {
  for (size_t at = 0; at < size;) {
    const char* text = reinterpret_cast<const char*>(pool + at);
    size_t n = strnlen(text, size - at);
    if (at + n == size) break;
    const char* out = nullptr;
    translate(0, text, &out);
    translate(1, text, &out);
    at += n + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  translateSeams.error = quiet;
  translateClose();
  dropBlock("xlate-str");
  dropBlock("xlate-buf");
  const uint8_t* rest = data + 1;
  size_t restSize = size - 1;

  if (data[0] & 1) {
    std::FILE* f = fmemopen(const_cast<uint8_t*>(rest), restSize ? restSize : 1, "r");
    if (!f) return 0;
    translateRunStream(f);
    std::fclose(f);
  } else {
    // Two bytes give the length of the pool; the records follow it.
    if (restSize < 2) return 0;
    size_t poolSize = (size_t{rest[0]} | size_t{rest[1]} << 8) % (restSize - 1);
    const uint8_t* pool = rest + 2;
    const uint8_t* records = pool + poolSize;
    size_t recordBytes = restSize - 2 - poolSize;
    translateSeams.setBlock("xlate-str", pool, static_cast<int32_t>(poolSize));
    translateSeams.setBlock("xlate-buf", records, static_cast<int32_t>(recordBytes));
    translateInit();
    lookUpPool(pool, poolSize);
  }

  translateSetLiteral(true);
  char* buffer = nullptr;
  uint32_t capacity = 0;
  int32_t length = static_cast<int32_t>(restSize < 64 ? restSize : 64);
  uAlloc(&buffer, &capacity, length + 1, 1);
  std::memcpy(buffer, rest, static_cast<size_t>(length));
  translateInPlace(&buffer, &length, &capacity);
  uFree(&buffer);
  translateClose();
  dropBlock("xlate-str");
  dropBlock("xlate-buf");
  return 0;
}
