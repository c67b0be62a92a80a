/*
 * Keeps one close and one wait function per handle kind and sends CloseHandle and
 * WaitForSingleObject to the pair registered for the handle's kind. A kind that nobody registered
 * has null functions, so both calls fail with ERROR_INVALID_HANDLE.
 */
#include "platform/src/kernel_object.h"

#include <array>
#include <mutex>

#include "platform/win/kernel.h"

namespace platform::kernel {
namespace {

struct Ops {
  CloseFn close = nullptr;
  WaitFn wait = nullptr;
};

std::mutex opsLock;
std::array<Ops, 128> ops;

// Returns a copy, so the lock is released before the caller runs the function.
Ops opsFor(uint32_t h) {
  handles::Kind k = handles::kindOf(h);
  std::lock_guard g(opsLock);
  return ops[static_cast<size_t>(k)];
}

}  // namespace

void registerKind(handles::Kind kind, CloseFn close, WaitFn wait) {
  std::lock_guard g(opsLock);
  ops[static_cast<size_t>(kind)] = Ops{close, wait};
}

}  // namespace platform::kernel

PLATFORM_API BOOL CloseHandle(HANDLE object) {
  auto o = platform::kernel::opsFor(object.v);
  if (!o.close || !o.close(object.v)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

PLATFORM_API DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  auto o = platform::kernel::opsFor(object.v);
  if (!o.wait) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return o.wait(object.v, milliseconds);
}
