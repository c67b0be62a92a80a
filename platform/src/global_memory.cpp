// Global memory: heap blocks behind validated handles. A block is allocated
// once at its full size and never moves, so GlobalLock hands out the same
// address every time and the lock count is kept only for GlobalUnlock's
// answer. Blocks may be used from any thread; the count is guarded.
#include <cstdlib>
#include <mutex>
#include <new>

#include "platform/src/handle_table.h"
#include "platform/win/kernel.h"

namespace {

namespace handles = platform::handles;

// Larger requests fail as the system's own global heap would.
constexpr SIZE_T kMaxBlock = 0x7FFFFFFF;

struct Block {
  void* bytes = nullptr;
  SIZE_T size = 0;
  uint32_t locks = 0;
};

std::mutex& lockCounts() {
  static auto* m = new std::mutex;
  return *m;
}

Block* blockOf(HGLOBAL mem) {
  return static_cast<Block*>(handles::get(mem.v, handles::Kind::Global, ERROR_INVALID_HANDLE));
}

}  // namespace

PLATFORM_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (bytes > kMaxBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return HGLOBAL();
  }
  // A zero-sized block still has an address to lock.
  size_t room = bytes ? bytes : 1;
  void* p = (flags & GMEM_ZEROINIT) ? std::calloc(1, room) : std::malloc(room);
  auto* block = p ? new (std::nothrow) Block{p, bytes, 0} : nullptr;
  uint32_t h = block ? handles::add(handles::Kind::Global, block) : 0;
  if (!h) {
    std::free(p);
    delete block;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return HGLOBAL();
  }
  return HGLOBAL(h);
}

PLATFORM_API LPVOID GlobalLock(HGLOBAL mem) {
  Block* block = blockOf(mem);
  if (!block) return nullptr;
  std::lock_guard g(lockCounts());
  ++block->locks;
  return block->bytes;
}

PLATFORM_API BOOL GlobalUnlock(HGLOBAL mem) {
  Block* block = blockOf(mem);
  if (!block) return FALSE;
  std::lock_guard g(lockCounts());
  if (block->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--block->locks > 0) return TRUE;
  SetLastError(ERROR_SUCCESS);
  return FALSE;
}

PLATFORM_API SIZE_T GlobalSize(HGLOBAL mem) {
  Block* block = blockOf(mem);
  return block ? block->size : 0;
}

PLATFORM_API HGLOBAL GlobalFree(HGLOBAL mem) {
  Block* block = blockOf(mem);
  if (!block || !handles::remove(mem.v, handles::Kind::Global)) return mem;
  std::free(block->bytes);
  delete block;
  return HGLOBAL();
}
