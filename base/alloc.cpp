/*
 * Hands out zero-filled blocks through uAlloc, which strMake and the statistics list build on, and
 * deals with memory running out. A request that cannot be met does not return to its caller:
 * uOutOfMemory spends the reserve if it is still held, reports, and throws UAbandon. The reserve,
 * its size, the statistics and the test failure count live in plain globals. The size has to be
 * set before uReserveAlloc, and uAllocClose releases both list and reserve.
 */
#include "base/alloc.h"

#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "base/message.h"

namespace {

int runScriptNotBuilt(const char*) { return 0; }
constexpr AllocSeams kAllocDefaults = {.runScript = runScriptNotBuilt};

void* loadSlot(void* slot) {
  // The slot can be the address of any T*. Copying the pointer's bytes avoids reading a T* object
  // as a void*, which the aliasing rules forbid.
  void* p;
  std::memcpy(&p, slot, sizeof p);
  return p;
}

void storeSlot(void* slot, void* p) { std::memcpy(slot, &p, sizeof p); }

int32_t failNext = 0;

// Uses up one planned failure per call. Zero-sized and over-limit requests leave uAlloc earlier
// and do not count.
bool injectedFailure() {
  if (failNext <= 0) return false;
  --failNext;
  return true;
}

constexpr int32_t kReserveMin = 131072;
constexpr int32_t kReserveMax = 1073741824;

int32_t reserveSize = kReserveMin;
void* reserve = nullptr;
bool reserveMade = false;

// The counters are pointed to, not copied, so aAllocInfo sees current values; they and the name
// must outlive the record.
struct StatRecord {
  const char* name;
  const uint16_t* count;
  const int32_t* bytes;  // null: count x elementSize
  int32_t elementSize;
};

StatRecord* stats = nullptr;
uint32_t statCapacity = 0;
int32_t statUsed = 0;

int32_t statAppend(const StatRecord& record) {
  if (static_cast<uint32_t>(statUsed) == statCapacity)
    uAllocT(&stats, &statCapacity, statUsed + 8);
  stats[statUsed] = record;
  return ++statUsed;
}

void runScript(const char* text) { allocSeams.runScript(text); }

}  // namespace

AllocSeams allocSeams = kAllocDefaults;
void allocSeamsReset() { allocSeams = kAllocDefaults; }

void* uAlloc(void* slot, uint32_t* capacity, int32_t count, int32_t size) {
  void* old = slot ? loadSlot(slot) : nullptr;
  if (count == 0 || size == 0) {
    // Capacity marks the slot as a growable array. Without it an old block is neither freed nor
    // resized, and the slot is simply overwritten.
    if (capacity && old) std::free(old);
    if (slot) storeSlot(slot, nullptr);
    if (capacity) *capacity = 0;
    return nullptr;
  }
  // Counts often come from files: a wrapped or negative product must not
  // become a small block.
  if (count < 0 || size < 0) uOutOfMemory();
  // Both factors are below 2^31, so the 64-bit product cannot wrap before the limit test.
  uint64_t bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(size);
  if (bytes > kUAllocLimit) uOutOfMemory();

  void* p;
  if (capacity && old) {
    p = injectedFailure() ? nullptr : std::realloc(old, bytes);
    // A failed realloc leaves the old block in the slot, so nothing is lost
    // when the operation is abandoned.
    if (!p) uOutOfMemory();
    // Capacity counts elements, so size must match earlier calls. Growing 8 elements of 24 bytes
    // to 16 clears bytes 192 to 383; realloc leaves those undefined.
    uint64_t oldBytes = static_cast<uint64_t>(*capacity) * static_cast<uint64_t>(size);
    if (bytes > oldBytes) std::memset(static_cast<char*>(p) + oldBytes, 0, bytes - oldBytes);
  } else {
    p = injectedFailure() ? nullptr : std::calloc(1, bytes);
    if (!p) uOutOfMemory();
  }
  if (slot) storeSlot(slot, p);
  if (capacity) *capacity = static_cast<uint32_t>(count);
  return p;
}

void uFree(void* slot) {
  if (!slot) return;
  void* p = loadSlot(slot);
  if (!p) return;
  std::free(p);
  storeSlot(slot, nullptr);
}

char* strMake(const char* text, int32_t length, char** slot) {
  if (length < 0) length = 0;
  char* s = nullptr;
  uAlloc(&s, nullptr, length + 1, 1);
  if (text) {
    for (int32_t i = 0; i < length && text[i]; ++i) s[i] = text[i];
  }
  if (slot) {
    // The old string goes only after the copy is complete, so text may point into the string being
    // replaced.
    strFree(slot);
    *slot = s;
  }
  return s;
}

void strFree(char** slot) {
  if (!slot || !*slot) return;
  uFree(slot);
}

void uOutOfMemory() {
  if (reserve) {
    // Given back first, so the report and the scripts have memory to work with. Clearing the
    // pointer sends a nested failure to the final branch instead of here again.
    std::free(reserve);
    reserve = nullptr;
    uError(4, "SCritically low on memory.", nullptr);
    runScript("(Please save current document in temporary file.)aAlert");
    runScript("aSaveAsInNoMemory");
    throw UAbandon{"low on memory"};
  }
  uError(4, "FOut of memory.", nullptr);
  throw UAbandon{"out of memory"};
}

int32_t aSetReserverSize(const char* text, int32_t length) {
  char digits[32] = {};
  // At most 31 characters are copied, which leaves a terminating NUL. Text without a leading
  // number reads as 0 and gives the minimum; "5000000000" ends up at the maximum.
  if (text && length > 0) std::memcpy(digits, text, length < 31 ? length : 31);
  // Read as the 32-bit C conversion did: out-of-range values saturate.
  long long v = std::strtoll(digits, nullptr, 10);
  if (v > INT32_MAX) v = INT32_MAX;
  if (v <= kReserveMin)
    reserveSize = kReserveMin;
  else if (v > kReserveMax - 1)
    reserveSize = kReserveMax;
  else
    reserveSize = static_cast<int32_t>(v);
  return reserveSize;
}

void uReserveAlloc() {
  if (reserveMade) return;
  // Set even if malloc fails, and never cleared, so a spent reserve is not made again and a later
  // size change has no effect.
  reserveMade = true;
  reserve = std::malloc(static_cast<size_t>(reserveSize));
  // Touch the pages: an untouched block is not backed on Linux, and freeing
  // it would give nothing back when it is needed.
  if (reserve) std::memset(reserve, 0, static_cast<size_t>(reserveSize));
}

void uReserveFree() {
  std::free(reserve);
  reserve = nullptr;
}

bool uReserveHeld() { return reserve != nullptr; }

int32_t uStatCount(const char* name, const uint16_t* count, int32_t elementSize) {
  return statAppend({name, count, nullptr, elementSize});
}

int32_t uStatBytes(const char* name, const uint16_t* count, const int32_t* bytes) {
  return statAppend({name, count, bytes, 0});
}

int aAllocInfo() {
  long totalCount = 0;
  long totalBytes = 0;
  for (int32_t i = 0; i < statUsed; ++i) {
    const StatRecord& r = stats[i];
    long count = r.count ? *r.count : 0;
    if (count == 0) continue;
    long bytes = r.bytes ? *r.bytes : count * r.elementSize;
    const char* name = r.name ? r.name : "";
    print("%-16s:%-6ld %-8ld\n", name, count, bytes);
    // Records whose name starts with '!' are listed but stay out of the totals.
    if (name[0] != '!') {
      totalCount += count;
      totalBytes += bytes;
    }
  }
  print("%-16s:%-6ld %-8ld\n", "total", totalCount, totalBytes);
  return 0;
}

void uAllocClose() {
  uFree(&stats);
  // Capacity and count must fall with the list, or the next statAppend would write through the
  // null pointer instead of allocating.
  statCapacity = 0;
  statUsed = 0;
  uReserveFree();
}

void uAllocFailNext(int32_t n) { failNext = n; }
