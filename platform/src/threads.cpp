// Threads: POSIX threads behind handles, their waits and exit codes, and the
// cancellation of a blocking pipe wait from another thread.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/src/kernel_object.h"
#include "platform/src/thread_io.h"
#include "platform/src/unique_fd.h"
#include "platform/win/kernel.h"
#include "platform/win/threads.h"

namespace platform::threads {
namespace {

namespace handles = platform::handles;

// Shared by the running thread and its handle, and freed when the last reference goes. `lock`
// guards done, exitCode and id between threads; `blocked` is atomic because CancelSynchronousIo
// reads it without the lock.
struct Thread {
  std::mutex lock;
  std::condition_variable ended;
  std::condition_variable idKnown;
  bool done = false;
  DWORD exitCode = STILL_ACTIVE;
  DWORD id = 0;
  // Non-blocking, so that draining it in waitFd stops at an empty counter instead of hanging.
  UniqueFd cancel{eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)};
  std::atomic<bool> blocked{false};
};

// The record of the calling thread; threads we did not start get one on
// first use so that they too can be cancelled.
thread_local std::shared_ptr<Thread> self;

Thread& current() {
  if (!self) {
    self = std::make_shared<Thread>();
    self->id = static_cast<DWORD>(gettid());
  }
  return *self;
}

using Held = std::shared_ptr<Thread>;

// The handle table stores a pointer to a heap-allocated shared_ptr, which is the handle's own
// share in the record.
Held* heldOf(uint32_t h) { return static_cast<Held*>(handles::get(h, handles::Kind::Thread, ERROR_INVALID_HANDLE)); }

// Gives up the handle's share only. A running thread holds its own reference and carries on.
bool closeThread(uint32_t h) {
  Held* held = heldOf(h);
  if (!held || !handles::remove(h, handles::Kind::Thread)) return false;
  delete held;
  return true;
}

uint32_t waitThread(uint32_t h, uint32_t ms) {
  Held* held = heldOf(h);
  if (!held) return WAIT_FAILED;
  // A copy keeps the record alive if the handle is closed during the wait, which deletes *held.
  Held t = *held;
  std::unique_lock g(t->lock);
  // INFINITE is 0xFFFFFFFF, which as a plain millisecond count would time out after about 49 days.
  if (ms == INFINITE) {
    t->ended.wait(g, [&] { return t->done; });
    return WAIT_OBJECT_0;
  }
  return t->ended.wait_for(g, std::chrono::milliseconds(ms), [&] { return t->done; }) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

// Runs during static initialisation and gives the handle layer the close and wait routines for
// threads.
const bool registered = [] {
  platform::kernel::registerKind(handles::Kind::Thread, closeThread, waitThread);
  return true;
}();

}  // namespace
}  // namespace platform::threads

namespace th = platform::threads;

bool platform::threadio::waitFd(int fd, short events) {
  th::Thread& t = th::current();
  uint64_t drained;
  // Discards a cancel left over from an earlier wait. This has to come before `blocked` is set:
  // draining afterwards could swallow a cancel that was already reported as successful.
  while (read(t.cancel.fd, &drained, sizeof drained) > 0) {
  }
  // From here a cancel is accepted. One that arrives before poll starts stays in the eventfd, so
  // poll returns at once.
  t.blocked = true;
  pollfd p[2] = {{fd, events, 0}, {t.cancel.fd, POLLIN, 0}};
  int r;
  // A signal only restarts the wait; there is no timeout.
  do r = poll(p, 2, -1);
  while (r < 0 && errno == EINTR);
  t.blocked = false;
  // The caller's fd is looked at first, so readiness wins when both are set. Hang-up and error
  // flags count as ready too.
  if (r > 0 && p[0].revents) return true;
  SetLastError(ERROR_OPERATION_ABORTED);
  return false;
}

PLATFORM_API HANDLE CreateThread(void* /*attributes*/, size_t /*stackSize*/, LPTHREAD_START_ROUTINE start,
                                 LPVOID parameter, DWORD flags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return HANDLE{};
  }
  if (flags & CREATE_SUSPENDED) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return HANDLE{};
  }
  auto t = std::make_shared<th::Thread>();
  auto* held = new th::Held(t);
  // The handle is made before the thread starts, so running out of handles never leaves a thread
  // running without one.
  uint32_t h = platform::handles::add(platform::handles::Kind::Thread, held);
  if (!h) {
    delete held;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return HANDLE{};
  }
  try {
    std::thread([t, start, parameter] {
      // Set before `start` runs, so that waitFd and GetCurrentThreadId use this record, the one
      // the handle cancels, rather than making another.
      th::self = t;
      {
        std::lock_guard g(t->lock);
        t->id = static_cast<DWORD>(gettid());
      }
      t->idKnown.notify_all();
      DWORD code = start(parameter);
      {
        // Code and flag change under one lock, so whoever sees `done` also sees the final exit
        // code.
        std::lock_guard g(t->lock);
        t->exitCode = code;
        t->done = true;
      }
      t->ended.notify_all();
      th::self.reset();
    }).detach();
  } catch (const std::system_error&) {
    // The thread never started; this removes the handle and its share together.
    th::closeThread(h);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return HANDLE{};
  }
  // Only a caller that asks for the id waits for the thread to run.
  if (threadId) {
    std::unique_lock g(t->lock);
    // An id of 0 means not yet known. The predicate also covers a thread that set its id before
    // this wait began.
    t->idKnown.wait(g, [&] { return t->id != 0; });
    *threadId = t->id;
  }
  return HANDLE(h);
}

PLATFORM_API BOOL SetThreadPriority(HANDLE thread, int priority) {
  if (!th::heldOf(thread.v)) return FALSE;
  if (priority < -15 || priority > 15) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

// Does not wait: a thread still running reports STILL_ACTIVE, the initial value.
PLATFORM_API BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  th::Held* held = th::heldOf(thread.v);
  if (!held || !exitCode) return FALSE;
  std::lock_guard g((*held)->lock);
  *exitCode = (*held)->exitCode;
  return TRUE;
}

PLATFORM_API DWORD GetCurrentThreadId() { return th::current().id; }

PLATFORM_API BOOL CancelSynchronousIo(HANDLE thread) {
  th::Held* held = th::heldOf(thread.v);
  if (!held) return FALSE;
  th::Thread& t = **held;
  // Only a thread inside waitFd can be cancelled; otherwise nothing is written and the call fails
  // with ERROR_NOT_FOUND.
  if (!t.blocked) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  // An eventfd takes 8-byte writes and stays readable until drained, which wakes the poll in
  // waitFd.
  uint64_t one = 1;
  if (write(t.cancel.fd, &one, sizeof one) < 0) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

PLATFORM_API DWORD GetProcessId(HANDLE process) {
  int pid = platform::process::pidOfHandle(process.v);
  return pid > 0 ? static_cast<DWORD>(pid) : 0;
}
