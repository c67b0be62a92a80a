// Kernel objects behind handles: how each kind is closed and waited on, so
// that CloseHandle and WaitForSingleObject serve every kind (processes here;
// threads, pipes and events register theirs).
#pragma once

#include <cstdint>

#include "platform/src/handle_table.h"

namespace platform::kernel {

// Frees the object of a live handle of the kind and removes the handle.
using CloseFn = bool (*)(uint32_t handle);
// WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
using WaitFn = uint32_t (*)(uint32_t handle, uint32_t milliseconds);

void registerKind(handles::Kind kind, CloseFn close, WaitFn wait);

}  // namespace platform::kernel

namespace platform::process {

// A handle of kind Process for pid; `child` when we started it (we reap it).
uint32_t addHandle(int pid, bool child);
// Reaps every child of ours that has ended, keeping its exit code.
void reapChildren();
// The pid behind a process handle or the pseudo handle; 0 when invalid.
int pidOfHandle(uint32_t h);

// Under test, a child started with one of our dialog answers shows that
// dialog for us: until the program closes the child's handle it is waiting
// for the answer, and scripted input, the user the answers stand for,
// waits with it instead of being read and thrown away meanwhile.
void awaitAnswerFrom(uint32_t handle);
// Whether the handle of such a child is open.
bool answerAwaited();
// Waits up to `ms` for such a child to end: true while one runs. A child
// that has ended stops holding input back even if its handle stays open.
bool answeringChildRuns(int ms);

}  // namespace platform::process
