/*
 * Implements the operations that work on a value of whatever type, mostly by a switch on the type
 * code that ends in a panic, an FE_UNIMPLEMENTED or a neutral result for codes it does not serve.
 * Strings, arrays, dictionaries and files share one counted header, so retain, release and hash
 * reach it through one payload pointer, while instances and files answer through the replaceable
 * tables feInstOps and feFileOps. Printed text goes through the local write to the console. The
 * unique-id counter, the pool of small blocks and the queue of dying containers are plain statics
 * without locks.
 */
#include "fe/obj.h"

#include <malloc.h>
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "fe/array.h"
#include "fe/console.h"
#include "fe/dict.h"
#include "fe/name.h"
#include "fe/op.h"
#include "fe/string.h"

// Counts requests, not trips to the allocator: a block served from the pool adds one as well.
uint64_t feAllocCount;

namespace {

// Holds the last id handed out. feNewUniqueId increments first, so the first body gets 1.
uint32_t uniqueIdCounter;

void defaultWrite(const char* text, int32_t length) { uLogWrite(text, length); }
bool defaultPollAttn() { return false; }
void defaultMessage(const char* text) {
  // Messages of kind T only show while debugging.
  if (text[0] == 'T' && uDebugFlags() == 0) return;
  // The first character is the kind letter, so printing starts one past it: "TName too long" shows
  // as "Name too long".
  print("%s\n", text + 1);
}
void defaultStackCrawl() {}
void defaultShowBusy() {}

// Deep enough for any real nesting; a self-containing array stops here.
constexpr int kPrintDepthLimit = 256;

// Indexed by type code. The mask leaves 0 to 15, hence 16 entries. The null at 6 belongs to
// instances, whose name feType builds from the class before it would read this table.
constexpr const char* kTypeNames[16] = {
    "???",       "nulltype",  "booleantype",  "marktype", "stringtype", "nametype", nullptr, "integertype",
    "realtype",  "dicttype",  "arraytype",    "operatortype", "filetype", "???",     "???",   "???"};

// Through the console, so that aOut and the line wrap see every piece.
void write(const char* text, int32_t length) { feConsoleWrite(text, length); }
void write(const char* text) { write(text, static_cast<int32_t>(std::strlen(text))); }

// Four bits can also hold 13, 14 and 15, which stand for no type; File at 12 is the highest real
// code.
bool validType(FeType t) { return static_cast<int>(t) <= static_cast<int>(FeType::File); }

// Truncation toward zero, saturated, so out-of-range and NaN reals still hash.
int32_t saturatedInt(double d) {
  // The tests come before the cast because converting a NaN or an out-of-range double to int32_t
  // is undefined in C++.
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

// Compares a string with a name by looking the text up and comparing indexes. The text is cut at
// FE_NAME_MAX just as feMakeName cuts it, so an overlong string still equals the name made from
// it. Index 0 means no name and matches nothing.
bool sameString(const FeObj* s, uint16_t nameIndex) {
  const char* text;
  int32_t length;
  feValString(s, &text, &length);
  if (length > FE_NAME_MAX) length = FE_NAME_MAX;
  return feNameFind(text, length) == nameIndex && nameIndex != 0;
}

// Mode 0 writes the bytes as they are. Otherwise the text goes in parentheses with bytes outside
// 32 to 126 escaped; parentheses and backslashes lie inside that range and are written unchanged.
int printString(const FeObj* s, int mode) {
  const uint8_t* p;
  int32_t n;
  feValString(s, &p, &n);
  if (mode == 0) {
    write(reinterpret_cast<const char*>(p), n);
    return 0;
  }
  write("(", 1);
  int32_t run = 0;
  for (int32_t i = 0; i < n; ++i) {
    uint8_t c = p[i];
    if (c >= 32 && c <= 126) continue;
    // Flushes the printable bytes gathered since the last escape. For "ab", newline, "cd" this
    // writes "ab", the switch adds \n, and the write after the loop sends "cd".
    write(reinterpret_cast<const char*>(p + run), i - run);
    run = i + 1;
    // Polled at escaped bytes only. An interrupt returns at once, so the closing parenthesis is
    // not written.
    if (feSeams.pollAttn()) return FE_INTERRUPT;
    switch (c) {
      case 8: write("\\b"); break;
      case 9: write("\\t"); break;
      case 10: write("\\n"); break;
      case 12: write("\\f"); break;
      case 13: write("\\r"); break;
      // Octal without padding: byte 7 gives \7 and byte 200 gives \310.
      default: feOutf("\\%o", c); break;
    }
  }
  write(reinterpret_cast<const char*>(p + run), n - run);
  write(")", 1);
  return 0;
}

int printValue(const FeObj* v, int mode, int depth);

// Elements print in mode 1 whatever their type, and each nested array comes back here through
// printValue with depth one higher, which is what ends a self-containing array.
int printArray(const FeObj* a, int depth) {
  if (depth >= kPrintDepthLimit) return FE_LIMITCHECK;
  bool exec = feIsExec(a);
  write(exec ? "{" : "[", 1);
  int rc = 0;
  for (int32_t i = 0; i < a->len; ++i) {
    // An interrupt between elements ends the list early, but the bracket is still closed. The
    // first element is printed without a poll.
    if (i > 0 && feSeams.pollAttn()) break;
    rc = printValue(feArrayAt(a, i), 1, depth + 1);
    // The depth error passes straight up through each level, so none of the open brackets is
    // closed.
    if (rc == FE_LIMITCHECK) return rc;
    write(" ", 1);
  }
  write(exec ? "}" : "]", 1);
  return rc;
}

int printValue(const FeObj* v, int mode, int depth) {
  static const char kNoValue[] = "--nostringvalue--";
  switch (feTypeOf(v)) {
    case FeType::Null: write(mode ? "-null-" : kNoValue); return 0;
    case FeType::Mark: write(mode ? "-mark-" : kNoValue); return 0;
    case FeType::Bool: write(feValBool(v) ? "true" : "false"); return 0;
    case FeType::String: return printString(v, mode);
    case FeType::Name: {
      const char* text;
      int32_t n;
      feValNameStr(v, &text, &n);
      // The slash marks a literal name in the "==" form; an executable name prints bare in both
      // forms.
      if (mode == 1 && !feIsExec(v)) write("/", 1);
      write(text, n);
      return 0;
    }
    case FeType::Instance:
      if (mode == 0) write(kNoValue);
      else feOutf("-%s-", feInstOps.className ? feInstOps.className(v->inst) : "");
      return 0;
    case FeType::Int: feOutf("%ld", static_cast<long>(v->i)); return 0;
    case FeType::Real: feOutf("%lg", v->r); return 0;
    case FeType::Dict:
      if (mode == 0) write(kNoValue);
      else feOutf("-dictionary [data:%lX]-", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(v->dict)));
      return 0;
    case FeType::Array:
      if (mode == 0) {
        write(kNoValue);
        return 0;
      }
      return printArray(v, depth);
    case FeType::Operator: {
      // Preset to an empty text because the lookup may answer false and leave both variables
      // untouched, as feOpNameText does for an unknown index.
      const char* text = "";
      int32_t n = 0;
      feSeams.opName(v->u16, &text, &n);
      if (mode == 1) write("--", 2);
      write(text, n);
      if (mode == 1) write("--", 2);
      return 0;
    }
    case FeType::File: write(mode ? "-filestream-" : kNoValue); return 0;
    default:
      panic("fePrint not legal for FE object type %d\n", static_cast<int>(feTypeOf(v)));
      return 0;
  }
}

// Releasing a container releases what it holds, which may be containers
// again: a queue instead of recursion, so that nesting of any depth cannot
// exhaust the native stack.
void destroyContainer(const FeObj& v) {
  static std::vector<FeObj> pending;
  static bool draining;
  pending.push_back(v);
  // A container that dies while another is being destroyed arrives here again through feFreeSlow.
  // It is only queued, and the outermost call's loop picks it up after the current destroy
  // returns.
  if (draining) return;
  draining = true;
  while (!pending.empty()) {
    // Taken out by value before the destroy, because a nested push_back may reallocate the vector
    // and leave a reference into it dangling.
    FeObj next = pending.back();
    pending.pop_back();
    if (feIs(&next, FeType::Array)) feArrayDestroy(next.arr);
    else feDictDestroy(next.dict);
  }
  draining = false;
}

}  // namespace

constexpr FeSeams kFeDefaults = {.write = defaultWrite,
                                 .pollAttn = defaultPollAttn,
                                 .attnPending = defaultPollAttn,
                                 .message = defaultMessage,
                                 .stackCrawl = defaultStackCrawl,
                                 .opName = feOpNameText,
                                 .showBusy = defaultShowBusy};
// Starts as a copy of the defaults, so replacing one pointer leaves the others working and
// feSeamsReset can restore them all.
FeSeams feSeams = kFeDefaults;
void feSeamsReset() { feSeams = kFeDefaults; }
FeInstOps feInstOps = {};
FeFileOps feFileOps = {};

int feOutf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = feVOutf(format, ap);
  va_end(ap);
  return n;
}

int feVOutf(const char* format, va_list ap) {
  char buffer[1024];
  int n = std::vsnprintf(buffer, sizeof buffer, format, ap);
  if (n < 0) return 0;
  // vsnprintf returns the length the full text would have had. A 3000-character result is
  // therefore brought back to the 1023 characters the buffer holds before its terminator.
  if (n >= static_cast<int>(sizeof buffer)) n = sizeof buffer - 1;
  write(buffer, n);
  return n;
}

uint32_t feNewUniqueId() { return ++uniqueIdCounter; }
#ifdef KX_FUZZING
void feFuzzResetUniqueIds() { uniqueIdCounter = 0; }
#endif
void feRaiseUniqueId(uint32_t seen) {
  // The counter only moves up. With the counter at 5, a seen id of 9 makes the next new id 10,
  // while a seen id of 3 changes nothing.
  if (seen > uniqueIdCounter) uniqueIdCounter = seen;
}

namespace {

// Small bodies (short strings, small arrays) are made and dropped on every
// turn of a loop: a few are kept back per size class, so that those turns
// skip the allocator. A block goes to the largest class its usable size
// holds; kept blocks are poisoned under AddressSanitizer, so a use after
// release is still caught.
constexpr int32_t kPoolStep = 16;
constexpr int32_t kPoolClasses = 8;  // 16 .. 128 bytes
constexpr int32_t kPoolKeep = 64;
// One stack of free blocks per size class: class c holds blocks good for (c + 1) * 16 bytes, and
// count[c] is both its fill and the next free position. The last block put back is the first
// reused.
struct BodyPool {
  void* blocks[kPoolClasses][kPoolKeep];
  int32_t count[kPoolClasses];
};
BodyPool pool;

}  // namespace

void* feAllocBytes(int32_t bytes) {
  ++feAllocCount;
  // Rounds up to a class: 1 to 16 bytes give 0, 17 gives 1, 128 gives 7 and 129 gives 8, which is
  // past the pool. A request of 0 gives -1, so the index is tested before use.
  int32_t c = (bytes + kPoolStep - 1) / kPoolStep - 1;
  if (bytes > 0 && c < kPoolClasses && pool.count[c] > 0) {
    void* p = pool.blocks[c][--pool.count[c]];
    ASAN_UNPOISON_MEMORY_REGION(p, static_cast<size_t>(c + 1) * kPoolStep);
    // A reused block still holds its former body, so the requested bytes are cleared. The
    // unpoisoning has to come first, or this write would itself be reported.
    std::memset(p, 0, static_cast<size_t>(bytes));
    return p;
  }
  void* p = nullptr;
  // Whole classes, so that the block can serve any request of its class later.
  uAlloc(&p, nullptr, c >= 0 && c < kPoolClasses ? (c + 1) * kPoolStep : bytes, 1);
  return p;
}

void feFreeBytes(void* p) {
  if (!p) return;
  // The class comes from the block's real size, since callers pass no length. The cap keeps the
  // narrowing to int32_t in range for huge blocks and still lies far above the pooled sizes.
  auto usable = static_cast<int32_t>(std::min<size_t>(malloc_usable_size(p), 1 << 20));
  // Rounds down, the opposite of feAllocBytes, so that a block never joins a class larger than it
  // can serve: 40 usable bytes give class 1, which needs 32.
  int32_t c = usable / kPoolStep - 1;  // larger blocks go back to the allocator
  if (c >= 0 && c < kPoolClasses && pool.count[c] < kPoolKeep) {
    ASAN_POISON_MEMORY_REGION(p, static_cast<size_t>(c + 1) * kPoolStep);
    pool.blocks[c][pool.count[c]++] = p;
    return;
  }
  uFree(&p);
}

void fePoolClear() {
  for (int32_t c = 0; c < kPoolClasses; ++c) {
    while (pool.count[c] > 0) {
      void* p = pool.blocks[c][--pool.count[c]];
      // The allocator may touch the block while freeing it, so the poison set by feFreeBytes is
      // lifted first.
      ASAN_UNPOISON_MEMORY_REGION(p, static_cast<size_t>(c + 1) * kPoolStep);
      uFree(&p);
    }
  }
}

int feMakeName(FeObj* v, const char* text, int32_t length) {
  // An overlong text is reported and cut rather than refused. FE_LIMITCHECK is returned only when
  // interning yields index 0, and then v is not written.
  if (length > FE_NAME_MAX) {
    feSeams.message("TName too long");
    length = FE_NAME_MAX;
  }
  uint16_t index = feNameIntern(text, length);
  if (index == 0) return FE_LIMITCHECK;
  feMakeNameIdx(v, index);
  return 0;
}

int feMakeNameX(FeObj* v, const char* text) {
  int rc = feMakeName(v, text, static_cast<int32_t>(std::strlen(text)));
  // The flag is added only on success, because on failure v still holds whatever the caller had in
  // it.
  if (rc == 0) v->flags |= FE_EXEC;
  return rc;
}

void feValNameStr(const FeObj* v, const char** text, int32_t* length) { feNameText(v->u16, text, length); }

double feNumVal(const FeObj* v, int* isReal) {
  switch (feTypeOf(v)) {
    case FeType::Int: return v->i;
    case FeType::Real:
      // Set for a real but not cleared for other types, so the caller must start the flag at 0.
      if (isReal) *isReal = 1;
      return v->r;
    default: return 0;
  }
}

double* feNumValStatic(const FeObj* v, int* isReal) {
  // One shared variable: the next call overwrites the number an earlier pointer refers to.
  static double value;
  value = feNumVal(v, isReal);
  return &value;
}

// feDup counts the body types in line, so through it this is reached by instances and by scalars
// lacking FE_NOCOUNT. The body cases serve direct callers.
void feRetainSlow(FeObj* v) {
  switch (feTypeOf(v)) {
    case FeType::String:
    case FeType::Array:
    case FeType::Dict:
    case FeType::File: ++reinterpret_cast<FeBodyHead*>(v->str)->ref; return;
    case FeType::Instance:
      if (feInstOps.retain) feInstOps.retain(v->inst);
      return;
    case FeType::Empty: return;
    default:
      if (!validType(feTypeOf(v))) panic("feDup not legal for FE object type %d", static_cast<int>(feTypeOf(v)));
      return;
  }
}

// Through feFree a body arrives here only when no more than one reference is left. The counts are
// still decremented and tested, so a direct call with more references just drops one.
void feFreeSlow(FeObj* v) {
  switch (feTypeOf(v)) {
    case FeType::String:
      if (--v->str->head.ref == 0) feStringDestroy(v->str);
      return;
    case FeType::Array:
    case FeType::Dict:
      // The value is passed by copy, so the container can be queued even after the caller's record
      // is reused.
      if (--reinterpret_cast<FeBodyHead*>(v->arr)->ref == 0) destroyContainer(*v);
      return;
    case FeType::File: {
      auto* h = reinterpret_cast<FeBodyHead*>(v->file);
      // The body's memory belongs to the file module; without an installed destroy only the count
      // changes.
      if (--h->ref == 0 && feFileOps.destroy) feFileOps.destroy(v->file);
      return;
    }
    case FeType::Instance:
      if (feInstOps.release) feInstOps.release(v->inst);
      return;
    case FeType::Empty:
      panic("feFree not legal for FE object type %d\n", 0);
      return;
    default:
      if (!validType(feTypeOf(v))) panic("feFree not legal for FE object type %d\n", static_cast<int>(feTypeOf(v)));
      return;
  }
}

// Numbers that compare equal hash alike: integer 3 and real 3.0 both give 3, as real 3.7 does too
// by truncation. Bodies hash by id, so changing their contents does not move the hash, and two
// strings with the same bytes hash apart.
int feHash(const FeObj* v, uint32_t* out) {
  switch (feTypeOf(v)) {
    case FeType::Null: *out = 0; return 0;
    case FeType::Bool:
    case FeType::Operator:
    case FeType::Name: *out = v->u16; return 0;
    case FeType::Mark: *out = 124; return 0;
    case FeType::Int: *out = static_cast<uint32_t>(v->i); return 0;
    case FeType::Real: *out = static_cast<uint32_t>(saturatedInt(v->r)); return 0;
    case FeType::String:
    case FeType::Dict:
    case FeType::Array:
    case FeType::File: *out = reinterpret_cast<const FeBodyHead*>(v->str)->id; return 0;
    case FeType::Instance:
      // A class that does not answer still needs a stable hash: its identity.
      if (!feInstOps.hash || feInstOps.hash(v->inst, out) != 0)
        *out = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v->inst) >> 3);
      return 0;
    default:
      panic("feHash not legal for FE object type %d\n", static_cast<int>(feTypeOf(v)));
      return 0;
  }
}

// Answers like an error code, 0 for equal, so a plain truth test reads backwards. Types must match
// except for two pairs: string with name, and integer with real.
int feEq(const FeObj* a, const FeObj* b) {
  FeType ta = feTypeOf(a), tb = feTypeOf(b);
  bool eq = false;
  switch (ta) {
    case FeType::Null:
    case FeType::Mark: eq = ta == tb; break;
    case FeType::Bool:
    case FeType::Operator: eq = ta == tb && a->u16 == b->u16; break;
    case FeType::String:
      if (tb == FeType::String) {
        // The lengths are compared first, so memcmp reads no further than either view reaches.
        eq = a->len == b->len &&
             std::memcmp(feStrBytes(a->str) + a->start, feStrBytes(b->str) + b->start, a->len) == 0;
      } else if (tb == FeType::Name) {
        eq = sameString(a, b->u16);
      }
      break;
    case FeType::Name:
      if (tb == FeType::Name) eq = a->u16 == b->u16;
      else if (tb == FeType::String) eq = sameString(b, a->u16);
      break;
    case FeType::Instance:
    case FeType::Dict:
    case FeType::Array:
    // Identity of the body or record, not contents: two arrays with equal elements differ, and
    // start and len take no part.
    case FeType::File: eq = ta == tb && a->inst == b->inst; break;
    case FeType::Int:
      if (tb == FeType::Int) eq = a->i == b->i;
      else if (tb == FeType::Real) eq = static_cast<double>(a->i) == b->r;
      break;
    case FeType::Real:
      if (tb == FeType::Real) eq = a->r == b->r;
      else if (tb == FeType::Int) eq = a->r == static_cast<double>(b->i);
      break;
    default:
      panic("feEq not legal for FE object type %d\n", static_cast<int>(ta));
      return 0;
  }
  return eq ? 0 : FE_NOTEQUAL;
}

int fePrint(const FeObj* v, int mode) { return printValue(v, mode, 0); }

int feType(const FeObj* v, FeObj* result) {
  FeType t = feTypeOf(v);
  if (t == FeType::Instance) {
    char text[FE_NAME_MAX + 1];
    const char* cls = feInstOps.className ? feInstOps.className(v->inst) : "";
    int n = std::snprintf(text, sizeof text, "%stype", cls);
    // snprintf may report more characters than fit. feMakeName then cuts the length to
    // FE_NAME_MAX, which is just what text holds before its terminator.
    int rc = feMakeName(result, text, n < 0 ? 0 : n);
    if (rc == 0) result->flags |= FE_EXEC;
    return rc;
  }
  if (t == FeType::Empty || !validType(t)) {
    panic("feType not legal for FE object type %d\n", static_cast<int>(t));
    return feMakeNameX(result, "???");
  }
  // Empty, Instance and the codes above File have been dealt with, so the entry read here is a
  // real name and not the null.
  return feMakeNameX(result, kTypeNames[static_cast<int>(t)]);
}

int feLength(const FeObj* v, int32_t* n) {
  switch (feTypeOf(v)) {
    case FeType::String:
    // The length of this view, which may be shorter than the body it looks into.
    case FeType::Array: *n = v->len; return 0;
    case FeType::Dict: *n = v->dict->count; return 0;
    case FeType::Instance: return feInstOps.length ? feInstOps.length(v->inst, n) : FE_UNIMPLEMENTED;
    default: return FE_UNIMPLEMENTED;
  }
}

int feMaxLength(const FeObj* v, int32_t* n) {
  switch (feTypeOf(v)) {
    case FeType::Dict: *n = v->dict->cap; return 0;
    case FeType::Instance: return feInstOps.maxLength ? feInstOps.maxLength(v->inst, n) : FE_UNIMPLEMENTED;
    default: return FE_UNIMPLEMENTED;
  }
}

int feCopy(const FeObj* src, const FeObj* dst, FeObj* result) {
  switch (feTypeOf(src)) {
    case FeType::String:
    case FeType::Array: return feSeqCopy(src, dst, result);
    case FeType::Dict: return feDictCopy(src, dst, result);
    default: return FE_UNIMPLEMENTED;
  }
}

int feGetc(FeObj* v, int32_t* ch) {
  switch (feTypeOf(v)) {
    case FeType::String: return feStringGetc(v, ch);
    case FeType::File: return feFileOps.getc ? feFileOps.getc(v, ch) : FE_UNIMPLEMENTED;
    case FeType::Instance: return feInstOps.getc ? feInstOps.getc(v->inst, ch) : FE_UNIMPLEMENTED;
    default: return FE_UNIMPLEMENTED;
  }
}

int feUngetc(FeObj* v, int32_t ch) {
  switch (feTypeOf(v)) {
    case FeType::String: return feStringUngetc(v, ch);
    case FeType::File: return feFileOps.ungetc ? feFileOps.ungetc(v, ch) : FE_UNIMPLEMENTED;
    case FeType::Instance: return feInstOps.ungetc ? feInstOps.ungetc(v->inst, ch) : FE_UNIMPLEMENTED;
    default: return FE_UNIMPLEMENTED;
  }
}

namespace {

// printf's %g of a real (six significant digits) into out (at least 32
// bytes); the length. The commonest magnitudes are scaled to six digits in
// one exact-power multiply or divide, whose error (under 1e-9 of a unit)
// cannot move the rounding unless the digit after the sixth is within 1e-6
// of a half: those, and every other magnitude, go to the library.
int32_t writeG6(double x, char* out) {
  // Powers of ten this small are exact as doubles, so scaling by one of them rounds only once.
  static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  // These are not exact, and serve only to pick the exponent; a wrong pick shows in the scaled
  // value.
  static constexpr double kTenth[] = {1e-1, 1e-2, 1e-3, 1e-4, 1e-5};
  double ax = x < 0 ? -x : x;
  auto library = [&] {
    return static_cast<int32_t>(std::to_chars(out, out + 32, x, std::chars_format::general, 6).ptr - out);
  };
  // Written as a negated range because a NaN fails each comparison and must end up here too.
  if (!(ax >= 1e-5 && ax < 1e15)) return library();  // also zero, NaN and the infinities
  // The decimal exponent of ax, from the powers; near a power the scaled
  // value below tells, and a doubtful one goes to the library.
  int32_t e = 0;
  // Finds e with 10^e <= ax: 1234.5 gives 3. As ax is below 1e15, the loop stops at 14 at the
  // latest.
  if (ax >= 1) {
    while (e < 15 && ax >= kPow10[e + 1]) ++e;
  } else {
    // For 0.05 the first tenth is larger and the second is not, so e ends at -2.
    e = -1;
    while (e > -5 && ax < kTenth[-e - 1]) --e;
  }
  // Scales to six digits before the point: 1234.5 with e = 3 becomes 123450, and 0.05 with e = -2
  // becomes 500000.
  double m = e <= 5 ? ax * kPow10[5 - e] : ax / kPow10[e - 5];
  // Keeps the rounded number within 100000 to 999999, so it has exactly six digits. Anything that
  // would round to a seventh digit, or whose exponent was picked wrong, is left to the library.
  if (m < 99999.5 || m >= 999999.5) return library();
  double whole = std::floor(m);
  double frac = m - whole;
  // Exact ties land here as well: 1234565 scales to 123456.5.
  if (frac > 0.4999990 && frac < 0.5000010) return library();
  int32_t r = static_cast<int32_t>(whole) + (frac > 0.5 ? 1 : 0);
  char digits[6];
  for (int32_t k = 5; k >= 0; --k) digits[k] = static_cast<char>('0' + r % 10), r /= 10;
  // %g drops trailing zeros: 123450 keeps five digits. The first digit stays in any case.
  int32_t used = 6;
  while (used > 1 && digits[used - 1] == '0') --used;
  char* p = out;
  if (x < 0) *p++ = '-';
  // The %g rule for six digits: exponent form below 1e-4 and from 1e6 up.
  if (e < -4 || e >= 6) {
    *p++ = digits[0];
    if (used > 1) {
      *p++ = '.';
      for (int32_t k = 1; k < used; ++k) *p++ = digits[k];
    }
    *p++ = 'e';
    *p++ = e < 0 ? '-' : '+';
    // Two digits are enough, since e lies between -5 and 14 here.
    int32_t a = e < 0 ? -e : e;
    *p++ = static_cast<char>('0' + a / 10);
    *p++ = static_cast<char>('0' + a % 10);
  } else if (e >= 0) {
    // Reads digits beyond used when it must, because dropped zeros before the point still count:
    // 120000 has used = 2 but prints all six.
    for (int32_t k = 0; k <= e; ++k) *p++ = digits[k];
    if (used > e + 1) {
      *p++ = '.';
      for (int32_t k = e + 1; k < used; ++k) *p++ = digits[k];
    }
  } else {
    *p++ = '0';
    *p++ = '.';
    // Writes the zeros between the point and the first digit: one for e = -2, giving 0.05.
    for (int32_t k = -1; k > e; --k) *p++ = '0';
    for (int32_t k = 0; k < used; ++k) *p++ = digits[k];
  }
  return static_cast<int32_t>(p - out);
}

}  // namespace

int feCvs(const FeObj* v, const FeObj* target, FeObj* result) {
  if (target && !feIs(target, FeType::String)) return FE_TYPECHECK;
  char buffer[64];
  const char* text = buffer;
  int32_t n = 0;
  switch (feTypeOf(v)) {
    case FeType::Bool:
      text = feValBool(v) ? "true" : "false";
      n = static_cast<int32_t>(std::strlen(text));
      break;
    // For strings and names, text points at their own bytes and not at buffer, so the 64-byte size
    // does not limit them.
    case FeType::String: feValString(v, &text, &n); break;
    case FeType::Name: feValNameStr(v, &text, &n); break;
    // As printf's %d and %g write them, without its set-up on every call.
    case FeType::Int: n = static_cast<int32_t>(std::to_chars(buffer, buffer + sizeof buffer, v->i).ptr - buffer); break;
    case FeType::Real:
      n = writeG6(v->r, buffer);
      break;
    default:
      text = "--nostringval--";
      n = 15;
      break;
  }
  if (n < 0) n = 0;
  if (n >= static_cast<int32_t>(sizeof buffer) && text == buffer) n = sizeof buffer - 1;
  if (!target) return feMakeString(result, text, n);
  // Tested before the copy, so a target that is too short keeps its contents. On success the
  // result is a view of the target's first n bytes, not a new string.
  if (n > target->len) return FE_RANGECHECK;
  feNulStopCopy(feStrBytes(target->str) + target->start, reinterpret_cast<const uint8_t*>(text), n);
  return feGetInterval(target, 0, n, result);
}

int feStrToName(const FeObj* s, FeObj* result) {
  if (!feIs(s, FeType::String)) return FE_TYPECHECK;
  const char* text;
  int32_t n;
  feValString(s, &text, &n);
  // Longer strings are cut to the name limit, with the message, by feMakeName.
  return feMakeName(result, text, n);
}

// Plug-ins call these accessors by their C names, so one out-of-line copy
// of each is kept.
[[gnu::used]] static const void* const kPluginExports[] = {
    reinterpret_cast<const void*>(&feMakeBool),
    reinterpret_cast<const void*>(&feMakeInt),
    reinterpret_cast<const void*>(&feMakeReal),
    reinterpret_cast<const void*>(&feValInt),
    reinterpret_cast<const void*>(&feValReal),
    reinterpret_cast<const void*>(&feFree),
};
