// Item lists hold one path: the size field, the bytes and their NUL, then
// the empty item that ends every list. The allocator is one shared record;
// its references are only counted, it never goes away.
#include "platform/src/shell_folders.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace platform::shellfolders {
namespace {

// Builds and reads item lists, and hands out the allocator that frees them.
// SHGetSpecialFolderLocation wraps a folder's path with make, and SHGetPathFromIDListA unwraps it
// with pathOf. The caller owns the list; freeBlock uses std::free, so make must keep allocating
// with the calloc family.
constexpr size_t kSizeField = 2;

// Low byte first whatever the host's byte order, and with no alignment needed.
void put16(uint8_t* at, size_t v) {
  at[0] = static_cast<uint8_t>(v & 0xFF);
  at[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
size_t get16(const uint8_t* at) { return static_cast<size_t>(at[0]) | static_cast<size_t>(at[1]) << 8; }

std::atomic<ULONG> references{0};

void freeBlock(IMalloc*, void* block) { std::free(block); }
ULONG release(IMalloc*) {
  ULONG n = references.load();
  // A failed exchange reloads `n`, so zero is tested again and a surplus release returns 0 instead
  // of wrapping.
  while (n > 0 && !references.compare_exchange_weak(n, n - 1)) {
  }
  return n > 0 ? n - 1 : 0;
}

constexpr IMallocVtbl kTable = {freeBlock, release};
IMalloc taskAllocator{&kTable};

}  // namespace

LPITEMIDLIST make(std::string_view path) {
  // For "/tmp" the item is 2 + 4 + 1 = 7 bytes and the block 9; calloc's zeros supply both the NUL
  // and the empty end item.
  const size_t item = kSizeField + path.size() + 1;
  if (item > 0xFFFF) return nullptr;
  auto* block = static_cast<uint8_t*>(std::calloc(item + kSizeField, 1));
  if (!block) return nullptr;
  put16(block, item);
  if (!path.empty()) std::memcpy(block + kSizeField, path.data(), path.size());
  return reinterpret_cast<LPITEMIDLIST>(block);
}

std::string pathOf(LPCITEMIDLIST list) {
  if (!list) return {};
  const auto* block = reinterpret_cast<const uint8_t*>(list);
  const size_t item = get16(block);
  // A list holding just the end item has size 0 and gives an empty path.
  if (item < kSizeField + 1) return {};
  const auto* text = reinterpret_cast<const char*>(block + kSizeField);
  // The item's size bounds the search, so text without a NUL isn't read past its item.
  return std::string(text, strnlen(text, item - kSizeField));
}

}  // namespace platform::shellfolders

using namespace platform;

PLATFORM_API HRESULT CoGetMalloc(DWORD context, IMalloc** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (context != MEMCTX_TASK) return E_INVALIDARG;
  ++shellfolders::references;
  *out = &shellfolders::taskAllocator;
  return S_OK;
}

PLATFORM_API HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl, LPITEMIDLIST* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  char path[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathA(owner, path, csidl & ~CSIDL_FLAG_CREATE, FALSE)) return E_INVALIDARG;
  *out = shellfolders::make(path);
  return *out ? S_OK : E_FAIL;
}

PLATFORM_API BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path) {
  if (!path) return FALSE;
  // Emptied first, so a caller that ignores FALSE still finds a terminated string.
  path[0] = '\0';
  const std::string p = shellfolders::pathOf(list);
  if (p.empty() || p.size() + 1 > MAX_PATH) return FALSE;
  std::memcpy(path, p.c_str(), p.size() + 1);
  return TRUE;
}
