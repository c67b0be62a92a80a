/*
 * Measures and then fills in two runs of the same enumeration, so the buffer is grown once at
 * most. Both runs go through `collect`, which merely counts while its output is null.
 */
#include "model/strlist.h"

#include <cstring>

#include "base/alloc.h"
#include "fe/api.h"

namespace {

struct Collect {
  char* out;  // null while measuring
  int64_t at;
};

void collect(void* sink, const char* text, int32_t length) {
  auto* c = static_cast<Collect*>(sink);
  if (length < 0) length = 0;
  if (c->out) {
    if (length) std::memcpy(c->out + c->at, text, static_cast<size_t>(length));
    c->out[c->at + length] = ';';
  }
  c->at += length + 1;
}

void push(void*, const char* text, int32_t length) {
  if (length > 0) feStrPush(text, length);
}

}  // namespace

void strListMake(char** text, uint32_t* capacity, StrListEnumFn enumerate, void* data) {
  Collect c{nullptr, 0};
  enumerate(data, collect, &c);
  // An empty list still needs a byte for the terminator. Items "ab" and "c" measure 3 + 2 = 5:
  // "ab;c" and its NUL.
  int64_t size = c.at > 0 ? c.at : 1;
  if (size > static_cast<int64_t>(kUAllocLimit)) uOutOfMemory();
  if (!*text || *capacity < static_cast<uint64_t>(size)) uAlloc(text, capacity, static_cast<int32_t>(size), 1);
  c = Collect{*text, 0};
  enumerate(data, collect, &c);
  // The last separator becomes the terminator.
  (*text)[c.at > 0 ? c.at - 1 : 0] = '\0';
}

void strListCount(StrListEnumFn enumerate, void* data) { enumerate(data, push, nullptr); }
