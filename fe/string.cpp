/*
 * Creates counted string bodies and works on them through views, where an object's start and len
 * pick a window of a shared body. Reads, writes and searches count from the view's start and stop
 * at its len, not at the body's length. Reading a byte moves the front of the window forward and
 * ungetting moves it back, while a search hands out further windows on the same body instead of
 * copying bytes.
 */
#include "fe/string.h"

#include <cstring>
#include <string_view>

#include "base/alloc.h"
#include "fe/array.h"
#include "fe/stack.h"

int feMakeString(FeObj* v, const void* bytes, int32_t length) {
  if (length < 0 || length > FE_STRING_MAX) return FE_RANGECHECK;
  // Rounds up to an even size of at least two: 5 takes 6 bytes and 0 takes 2, while the recorded
  // length stays as asked.
  int32_t room = (length + 1) & ~1;
  if (room < 2) room = 2;
  auto* s = static_cast<FeString*>(feAllocBytes(static_cast<int32_t>(sizeof(FeString)) + room));
  s->head.ref = 1;
  s->head.id = feNewUniqueId();
  s->length = static_cast<uint16_t>(length);
  if (bytes && length) std::memcpy(feStrBytes(s), bytes, static_cast<size_t>(length));
  v->str = s;
  v->start = 0;
  v->len = static_cast<uint16_t>(length);
  v->flags = static_cast<uint16_t>(FeType::String);
  v->spare = 0;
  return 0;
}

int fePushString(std::string_view text) {
  FeObj v;
  if (int rc = feMakeString(&v, text.data(), static_cast<int32_t>(text.size()))) return rc;
  // A successful push takes over v's only reference, so v is freed on failure alone.
  if (int rc = fePushFree(&feOperandStack, &v)) {
    feFree(&v);
    return rc;
  }
  return 0;
}

void feStringDestroy(FeString* s) { feFreeBytes(s); }

char* feCString(char** out, const char* bytes, int32_t length) {
  char* p = nullptr;
  uAlloc(&p, nullptr, length + 1, 1);
  if (length > 0) std::memcpy(p, bytes, static_cast<size_t>(length));
  if (out) *out = p;
  return p;
}

void feNulStopCopy(uint8_t* dst, const uint8_t* src, int32_t n) {
  if (n <= 0) return;
  const void* nul = std::memchr(src, 0, static_cast<size_t>(n));
  // Found before the move, since an overlapping dst may overwrite the NUL. With n 4 and src "ab",
  // NUL, "c", m is 2: two bytes move and two are cleared.
  int32_t m = nul ? static_cast<int32_t>(static_cast<const uint8_t*>(nul) - src) : n;
  std::memmove(dst, src, static_cast<size_t>(m));
  std::memset(dst + m, 0, static_cast<size_t>(n - m));
}

int feStringGet(const FeObj* s, const FeObj* index, FeObj* out) {
  if (!feIs(index, FeType::Int)) return FE_TYPECHECK;
  int32_t i = index->i;
  if (i < 0 || i >= s->len) return FE_RANGECHECK;
  feMakeInt(out, feStrBytes(s->str)[s->start + i]);
  return 0;
}

int feStringPut(const FeObj* s, const FeObj* index, const FeObj* value) {
  if (!feIs(index, FeType::Int) || !feIs(value, FeType::Int)) return FE_TYPECHECK;
  int32_t i = index->i;
  if (i < 0 || i >= s->len) return FE_RANGECHECK;
  // Keeps the low eight bits: 256 stores 0 and -1 stores 255.
  feStrBytes(s->str)[s->start + i] = static_cast<uint8_t>(value->i);
  return 0;
}

int feStringGetc(FeObj* s, int32_t* ch) {
  if (s->len == 0) return FE_EOF;
  *ch = feStrBytes(s->str)[s->start];
  ++s->start;
  --s->len;
  return 0;
}

// Writes into the shared body on purpose: every view of it sees the byte.
int feStringUngetc(FeObj* s, int32_t ch) {
  // A view at the body's first byte has nothing before it to take back.
  if (s->start == 0) return FE_EOF;
  --s->start;
  ++s->len;
  feStrBytes(s->str)[s->start] = static_cast<uint8_t>(ch);
  return 0;
}

namespace {

// The start is relative to s, and each view holds its own reference to the body.
void view(const FeObj* s, int32_t start, int32_t length, FeObj* out) {
  feDup(s, out);
  out->start = static_cast<uint16_t>(s->start + start);
  out->len = static_cast<uint16_t>(length);
}

std::string_view textOf(const FeObj* s) {
  return {reinterpret_cast<const char*>(feStrBytes(s->str)) + s->start, s->len};
}

}  // namespace

int feSearch(const FeObj* s, const FeObj* seek, bool* found, FeObj* post, FeObj* match, FeObj* pre) {
  if (!feIs(s, FeType::String) || !feIs(seek, FeType::String)) return FE_TYPECHECK;
  size_t at = textOf(s).find(textOf(seek));
  *found = at != std::string_view::npos;
  if (!*found) return 0;
  int32_t pos = static_cast<int32_t>(at), m = seek->len;
  // For "cd" in "abcde", pos and m are 2: post is "e", match "cd", pre "ab". An empty seek matches
  // at 0, leaving all of s in post. No output may be s itself, which is read again for each view.
  view(s, pos + m, s->len - pos - m, post);
  view(s, pos, m, match);
  view(s, 0, pos, pre);
  return 0;
}

int feAnchorSearch(const FeObj* s, const FeObj* seek, bool* found, FeObj* post, FeObj* match) {
  if (!feIs(s, FeType::String) || !feIs(seek, FeType::String)) return FE_TYPECHECK;
  *found = textOf(s).starts_with(textOf(seek));
  if (!*found) return 0;
  int32_t m = seek->len;
  view(s, m, s->len - m, post);
  view(s, 0, m, match);
  return 0;
}

// Plug-ins call this accessor by its C name, so one out-of-line copy is kept.
[[gnu::used]] static void (*const kPluginStringExport)(const FeObj*, const char**, int32_t*) = feValString;
