// Threads and the waits on them, and the process id behind a process handle.
#pragma once

#include "platform/win/types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr DWORD ERROR_NOT_FOUND = 1168;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;

// A POSIX thread running start(parameter); its handle is signalled for
// WaitForSingleObject when start returns. Attributes and stack size are
// ignored; CREATE_SUSPENDED is refused (ERROR_NOT_SUPPORTED).
PLATFORM_API HANDLE CreateThread(void* attributes, size_t stackSize, LPTHREAD_START_ROUTINE start,
                                 LPVOID parameter, DWORD flags, LPDWORD threadId);
// Priorities are best effort: an unprivileged process cannot raise them, so
// every value from -15 to 15 succeeds without change.
PLATFORM_API BOOL SetThreadPriority(HANDLE thread, int priority);
// STILL_ACTIVE while the thread runs, then what start returned.
PLATFORM_API BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
PLATFORM_API DWORD GetCurrentThreadId();
// Ends the pipe connect or read the thread is blocked in: it fails with
// ERROR_OPERATION_ABORTED. FALSE with ERROR_NOT_FOUND when the thread is not
// blocked in one (nothing is remembered for later).
PLATFORM_API BOOL CancelSynchronousIo(HANDLE thread);
// The process id of a process handle (or of the pseudo handle); 0 with
// ERROR_INVALID_HANDLE.
PLATFORM_API DWORD GetProcessId(HANDLE process);

// The wait for the thread's own input: it ends when new input of the mask's
// kinds arrives or the time passes (WAIT_OBJECT_0, WAIT_TIMEOUT). No other
// handles are waited on here: a count other than 0 fails with
// ERROR_INVALID_PARAMETER.
constexpr DWORD QS_KEY = 0x0001;
constexpr DWORD QS_MOUSEMOVE = 0x0002;
constexpr DWORD QS_MOUSEBUTTON = 0x0004;
constexpr DWORD QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
constexpr DWORD QS_INPUT = QS_MOUSE | QS_KEY | 0x0400;
PLATFORM_API DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                             DWORD wakeMask);
