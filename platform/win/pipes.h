// Named pipes "\\.\pipe\NAME": message-mode local sockets in a folder private
// to this user and this running program (children started with _spawnl find
// it in PLATFORM_PIPE_NS). Both ends check that the peer runs as our user.
#pragma once

#include "platform/win/types.h"

constexpr DWORD PIPE_ACCESS_DUPLEX = 0x3;
constexpr DWORD PIPE_TYPE_MESSAGE = 0x4;
constexpr DWORD PIPE_READMODE_MESSAGE = 0x2;
constexpr DWORD PIPE_WAIT = 0x0;
constexpr DWORD PIPE_UNLIMITED_INSTANCES = 255;
constexpr DWORD NMPWAIT_USE_DEFAULT_WAIT = 0;
constexpr DWORD NMPWAIT_WAIT_FOREVER = 0xFFFFFFFFu;
constexpr DWORD ERROR_PIPE_BUSY = 231;
constexpr DWORD ERROR_NO_DATA = 232;
constexpr DWORD ERROR_PIPE_NOT_CONNECTED = 233;
constexpr DWORD ERROR_PIPE_CONNECTED = 535;
constexpr DWORD ERROR_BAD_PIPE = 230;

struct OVERLAPPED;  // overlapped I/O is not offered: pass null
struct SECURITY_ATTRIBUTES;

// The server end: a listening socket, removed when the handle is closed.
// Message type only; a name that is not "\\.\pipe\" and a plain file name,
// or one in use, fails (ERROR_INVALID_NAME, ERROR_PIPE_BUSY); a pipe folder
// that is not ours, mode 0700 and a real folder fails with
// ERROR_ACCESS_DENIED. INVALID_HANDLE_VALUE on failure.
PLATFORM_API HANDLE CreateNamedPipeA(LPCSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances,
                                     DWORD outBufferSize, DWORD inBufferSize, DWORD defaultTimeout,
                                     SECURITY_ATTRIBUTES* security);
// Waits for a client of our user (others are dropped unseen). FALSE with
// ERROR_PIPE_CONNECTED when one is connected already, ERROR_OPERATION_ABORTED
// after CancelSynchronousIo.
PLATFORM_API BOOL ConnectNamedPipe(HANDLE pipe, OVERLAPPED* overlapped);
PLATFORM_API BOOL DisconnectNamedPipe(HANDLE pipe);
// The client's process id, from the socket's credentials.
PLATFORM_API BOOL GetNamedPipeClientProcessId(HANDLE pipe, ULONG* processId);
// Pipe handles only. A read takes one message: a longer one gives its first
// `size` bytes and ERROR_MORE_DATA (the rest is lost); a closed peer gives
// ERROR_BROKEN_PIPE. A write sends one message.
PLATFORM_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, OVERLAPPED* overlapped);
PLATFORM_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, OVERLAPPED* overlapped);
// Nothing to flush: messages are delivered whole.
PLATFORM_API BOOL FlushFileBuffers(HANDLE file);
// Connects (retrying every 10 ms while nobody listens, up to `timeout` ms;
// NMPWAIT_USE_DEFAULT_WAIT waits 1000 ms), writes one message, reads one
// reply and closes.
PLATFORM_API BOOL CallNamedPipeA(LPCSTR name, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD read,
                                 DWORD timeout);
