// String bodies and views, with their native interface.
#pragma once

#include <cstdint>
#include <string_view>

#include "fe/obj.h"

struct FeString {
  FeBodyHead head;
  uint16_t length;  // bytes in the body; the bytes follow the header
};

inline uint8_t* feStrBytes(FeString* s) { return reinterpret_cast<uint8_t*>(s) + sizeof(FeString); }

constexpr int32_t FE_STRING_MAX = 65535;

// A new body holding a copy of the bytes (zeros when bytes is null) and a
// literal string viewing all of it; FE_RANGECHECK above 65535 bytes.
extern "C" int feMakeString(FeObj* v, const void* bytes, int32_t length);
// A new string of the text pushed on the operand stack (freed again when the
// push fails); 0 or the error.
int fePushString(std::string_view text);
inline void feValString(const FeObj* v, const uint8_t** bytes, int32_t* length) {
  *bytes = feStrBytes(v->str) + v->start;
  *length = v->len;
}
extern "C" inline void feValString(const FeObj* v, const char** bytes, int32_t* length) {
  *bytes = reinterpret_cast<const char*>(feStrBytes(v->str)) + v->start;
  *length = v->len;
}
inline void feStringFree(FeObj* v) { feFree(v); }
void feStringDestroy(FeString* s);
// A NUL-terminated copy of counted text; the caller frees it with uFree.
extern "C" char* feCString(char** out, const char* bytes, int32_t length);

// Copies src into dst up to the first NUL byte of src and fills the rest of
// the n bytes with NUL bytes. The ranges may overlap.
void feNulStopCopy(uint8_t* dst, const uint8_t* src, int32_t n);

int feStringGet(const FeObj* s, const FeObj* index, FeObj* out);
int feStringPut(const FeObj* s, const FeObj* index, const FeObj* value);
int feStringGetc(FeObj* s, int32_t* ch);
int feStringUngetc(FeObj* s, int32_t ch);

// Leftmost occurrence of seek in s. Found: post, match and pre are new views
// of s (counted) and *found is true; otherwise the outputs are untouched.
int feSearch(const FeObj* s, const FeObj* seek, bool* found, FeObj* post, FeObj* match, FeObj* pre);
int feAnchorSearch(const FeObj* s, const FeObj* seek, bool* found, FeObj* post, FeObj* match);
