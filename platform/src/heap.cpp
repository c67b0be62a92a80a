// The program's heap on huge pages. A start allocates a couple of megabytes
// in thousands of small blocks; on small pages each first touch of a page
// is a fault, and faults are what a start spends most on. Huge pages make
// them one per 2 MiB.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/src/asan.h"
#include "platform/win/kernel.h"


namespace platform {

void heapOnHugePages() {
#ifdef KX_ASAN
  // The sanitizer's allocator has its own heap.
#else
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  // Room grown at once and kept on trimming; blocks up to twice a huge page
  // come from the heap too, where they share its huge pages.
  if (!mallopt(M_TOP_PAD, static_cast<int>(4 * kHuge))) return;
  // A block that stays taken fills the heap's free top past the break, up
  // to a 2 MiB boundary, so that the heap grows now and what follows starts
  // on a huge page. It is never written: it costs no memory.
  const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
  const size_t spare = mallinfo2().keepcost;
  if (end == static_cast<uintptr_t>(-1) || spare > end) return;
  const uintptr_t top = end - spare;
  const uintptr_t aligned = (end + kHuge) & ~(kHuge - 1);
  static void* filler = nullptr;
  if (filler || aligned - top > 3 * kHuge) return;
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(4 * kHuge));
  filler = malloc(aligned - top - 32);
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * kHuge));
  const auto grown = reinterpret_cast<uintptr_t>(sbrk(0));
  const uintptr_t last = grown & ~(kHuge - 1);
  if (filler && last > aligned) madvise(reinterpret_cast<void*>(aligned), last - aligned, MADV_HUGEPAGE);
#endif
}

}  // namespace platform
