// Counting the allocations a piece of code makes, through the sanitizer
// allocator, which sees malloc, calloc, realloc and operator new alike. Only
// the sanitizer build counts; elsewhere the tests that need it skip.
#pragma once

#include <cstddef>

// GCC says __SANITIZE_ADDRESS__; clang answers __has_feature instead.
#if defined(__SANITIZE_ADDRESS__)
#define KX_ALLOC_COUNT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_ALLOC_COUNT_ASAN 1
#endif
#endif

#ifdef KX_ALLOC_COUNT_ASAN
// The sanitizer runtime's hook interface (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#define KX_COUNT_ALLOCS 1
#endif

namespace alloc_count {

#ifdef KX_COUNT_ALLOCS
inline long allocations = 0;
inline void onMalloc(const volatile void*, size_t) { ++allocations; }
inline void onFree(const volatile void*) {}

inline void installCounter() {
  static const bool installed = (__sanitizer_install_malloc_and_free_hooks(onMalloc, onFree), true);
  (void)installed;
}
#endif

// Runs fn and returns how many allocations it made (-1 when not counted).
template <class Fn>
long countAllocations(Fn fn) {
#ifdef KX_COUNT_ALLOCS
  installCounter();
  const long before = allocations;
  fn();
  return allocations - before;
#else
  fn();
  return -1;
#endif
}

}  // namespace alloc_count
