// Kernel services of the platform layer: errors, code pages, files, processes,
// libraries and resources.
#pragma once

#include "platform/win/types.h"

// Error codes set through SetLastError (Windows numbering).
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_BAD_LENGTH = 24;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_BUSY = 170;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401;
constexpr DWORD ERROR_INVALID_CURSOR_HANDLE = 1402;
constexpr DWORD ERROR_INVALID_ICON_HANDLE = 1414;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_TIMEOUT = 1460;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

PLATFORM_API DWORD GetLastError();
PLATFORM_API void SetLastError(DWORD code);

// ---- Code pages --------------------------------------------------------------
// Strings crossing the API are bytes in the process ANSI code page: 1252, or
// 1251 while the program runs its Russian interface.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;

PLATFORM_API UINT GetACP();
// cbMultiByte / cchWideChar -1: the source is NUL-terminated and the NUL is
// converted too. A destination size of 0 asks for the size needed.
PLATFORM_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int cbMultiByte, LPWSTR dst,
                                     int cchWideChar);
// Characters the code page lacks become the default character ("?").
PLATFORM_API int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int cchWideChar, LPSTR dst,
                                     int cbMultiByte, LPCSTR defaultChar, LPBOOL usedDefaultChar);

namespace platform {
// 1252 or 1251; false (and no change) for any other page.
bool setAnsiCodePage(UINT codePage);
// Puts the heap on huge pages from here on: a program calls it first thing,
// before its start allocates.
void heapOnHugePages();
}  // namespace platform

// ---- Files -------------------------------------------------------------------
// Every name passes the path edge: "\" is a separator, an existing file is
// found even when the name differs from it in letter case.
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

// Copies through a temporary sibling renamed over the target, so the target
// is either the old file or the whole copy. A read-only target (no owner
// write bit) is never replaced: ERROR_ACCESS_DENIED.
PLATFORM_API BOOL CopyFileA(LPCSTR existing, LPCSTR target, BOOL failIfExists);
// Fails with ERROR_ALREADY_EXISTS when the target exists.
PLATFORM_API BOOL MoveFileA(LPCSTR existing, LPCSTR target);
// With MOVEFILE_REPLACE_EXISTING an existing target is replaced atomically,
// unless it is read-only.
PLATFORM_API BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags);
// Read-only files (no owner write bit) and folders are refused.
PLATFORM_API BOOL DeleteFileA(LPCSTR path);
// Directory, read-only (no owner write bit), hidden (a name beginning with ".").
PLATFORM_API DWORD GetFileAttributesA(LPCSTR path);
// $TMPDIR or "/tmp", with a final "/". Returns the length without the NUL, or
// the size needed (with the NUL) when the buffer is too small.
PLATFORM_API DWORD GetTempPathA(DWORD size, LPSTR buffer);

// ---- Processes -----------------------------------------------------------------
constexpr DWORD TH32CS_SNAPPROCESS = 0x2;
constexpr DWORD PROCESS_TERMINATE = 0x1;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x400;
constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
constexpr DWORD SYNCHRONIZE = 0x100000;
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

struct PROCESSENTRY32 {
  DWORD dwSize = sizeof(PROCESSENTRY32);
  DWORD cntUsage = 0;
  DWORD th32ProcessID = 0;
  ULONG_PTR th32DefaultHeapID = 0;
  DWORD th32ModuleID = 0;
  DWORD cntThreads = 0;
  DWORD th32ParentProcessID = 0;
  LONG pcPriClassBase = 0;
  DWORD dwFlags = 0;
  CHAR szExeFile[MAX_PATH] = {};
};
using LPPROCESSENTRY32 = PROCESSENTRY32*;

// The processes of our own user; a process's name is the base name of its
// executable.
PLATFORM_API HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
PLATFORM_API BOOL Process32First(HANDLE snapshot, LPPROCESSENTRY32 entry);
PLATFORM_API BOOL Process32Next(HANDLE snapshot, LPPROCESSENTRY32 entry);
PLATFORM_API DWORD GetCurrentProcessId();

namespace platform {
// Marks this process, under the base name of its executable, as a running
// program of the layer on this display and login session until it ends (a
// lock the process holds; nothing is left to clean up after a crash).
// False when the folder of window sockets cannot be used.
PLATFORM_API bool announceInstance();
// A snapshot, walked with Process32First/Next, of the announced programs
// still running on this display and session (this one included when it
// announced): one look per program, whatever else the user runs.
PLATFORM_API HANDLE createInstanceSnapshot();
}  // namespace platform

// A pseudo handle meaning "this process", accepted by GetProcessTimes.
PLATFORM_API HANDLE GetCurrentProcess();
PLATFORM_API HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);
// Creation time to the clock tick; exit time stays 0 for a running process.
PLATFORM_API BOOL GetProcessTimes(HANDLE process, FILETIME* creation, FILETIME* exit, FILETIME* kernel,
                                  FILETIME* user);
PLATFORM_API BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// Processes and threads: signalled when they have ended.
PLATFORM_API DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
PLATFORM_API BOOL CloseHandle(HANDLE object);

// ---- Modules -------------------------------------------------------------------
using FARPROC = INT_PTR (*)();

// NULL: the program file, from /proc/self/exe. Too small a buffer gets the
// cut name, returns the size and sets ERROR_INSUFFICIENT_BUFFER.
PLATFORM_API DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
// ".dll" becomes ".so" (a name without extension gets ".so"); a relative name
// is taken from the program folder only. Loading one library twice gives the
// same handle, counted, so each load needs its FreeLibrary.
PLATFORM_API HMODULE LoadLibraryA(LPCSTR name);
PLATFORM_API BOOL FreeLibrary(HMODULE module);
// NULL: the program itself. Otherwise a library already loaded; no count taken.
PLATFORM_API HMODULE GetModuleHandleA(LPCSTR name);
// With FROM_ADDRESS the name is an address inside the module wanted (the
// program for its own code); without UNCHANGED_REFCOUNT the module is held
// as by LoadLibraryA.
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;
PLATFORM_API BOOL GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* module);
// A name made by MAKEINTRESOURCEA(n) asks for the entry of ordinal n.
PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR name);

// Exports a library entry by ordinal: the symbol Ordinal<n> holds the entry's
// address, which GetProcAddress(module, MAKEINTRESOURCEA(n)) returns.
#define PLATFORM_EXPORT_ORDINAL(n, function)                                            \
  extern "C" __attribute__((visibility("default"), used)) const FARPROC Ordinal##n = \
      reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&function))

// ---- Global memory ---------------------------------------------------------------
// Heap blocks behind handles, for the clipboard and the printer set-up. A
// block never moves, so a lock only counts; every flag gives a handle.
using SIZE_T = size_t;
constexpr UINT GMEM_FIXED = 0x0;
constexpr UINT GMEM_MOVEABLE = 0x2;
constexpr UINT GMEM_ZEROINIT = 0x40;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr DWORD ERROR_NOT_LOCKED = 158;

// NULL with ERROR_NOT_ENOUGH_MEMORY when the memory cannot be had (blocks
// are limited to 2 GiB).
PLATFORM_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// The block's first byte, the lock count raised; NULL for a bad handle.
PLATFORM_API LPVOID GlobalLock(HGLOBAL mem);
// TRUE while still locked; FALSE with ERROR_SUCCESS once unlocked, with
// ERROR_NOT_LOCKED when it was not locked.
PLATFORM_API BOOL GlobalUnlock(HGLOBAL mem);
// The size asked for; 0 for a bad handle.
PLATFORM_API SIZE_T GlobalSize(HGLOBAL mem);
// NULL when freed, else the handle.
PLATFORM_API HGLOBAL GlobalFree(HGLOBAL mem);

// ---- Debugging -------------------------------------------------------------------
// Writes to stderr.
PLATFORM_API void OutputDebugStringA(LPCSTR text);
// Stops in the debugger when one is attached; otherwise nothing.
PLATFORM_API void DebugBreak();

// ---- System information ------------------------------------------------------------
constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr DWORD VER_PLATFORM_WIN32_CE = 3;

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  DWORD dwMajorVersion = 0;
  DWORD dwMinorVersion = 0;
  DWORD dwBuildNumber = 0;
  DWORD dwPlatformId = 0;
  CHAR szCSDVersion[128] = {};
};
// Version 0.0, build 0 and platform 0: no Windows version the program knows.
// szCSDVersion holds the system's name and release ("Linux 6.1.0").
PLATFORM_API BOOL GetVersionExA(OSVERSIONINFOA* info);

constexpr DWORD PROCESSOR_INTEL_PENTIUM = 586;
constexpr DWORD PROCESSOR_AMD_X8664 = 8664;
struct SYSTEM_INFO {
  WORD wProcessorArchitecture = 0;
  WORD wReserved = 0;
  DWORD dwPageSize = 0;
  LPVOID lpMinimumApplicationAddress = nullptr;
  LPVOID lpMaximumApplicationAddress = nullptr;
  DWORD_PTR dwActiveProcessorMask = 0;
  DWORD dwNumberOfProcessors = 0;
  DWORD dwProcessorType = 0;
  DWORD dwAllocationGranularity = 0;
  WORD wProcessorLevel = 0;
  WORD wProcessorRevision = 0;
};
// Processors online, the page size, and the processor type of the build.
PLATFORM_API void GetSystemInfo(SYSTEM_INFO* info);

struct MEMORYSTATUS {
  DWORD dwLength = sizeof(MEMORYSTATUS);
  DWORD dwMemoryLoad = 0;  // percent in use
  uint64_t dwTotalPhys = 0;
  uint64_t dwAvailPhys = 0;
  uint64_t dwTotalPageFile = 0;  // swap
  uint64_t dwAvailPageFile = 0;
  uint64_t dwTotalVirtual = 0;  // the address-space limit of this process
  uint64_t dwAvailVirtual = 0;
};
PLATFORM_API void GlobalMemoryStatus(MEMORYSTATUS* status);

struct SYSTEMTIME {
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
// The current UTC time.
PLATFORM_API void GetSystemTime(SYSTEMTIME* time);

// The "Intl" section of the system profile: "sDecimal" and "sThousand" from
// the user's numeric locale, "iMeasure" ("0" metric, "1" US) from the
// measurement locale. PLATFORM_INTL_SDECIMAL, PLATFORM_INTL_STHOUSAND and
// PLATFORM_INTL_IMEASURE override each. Other sections and keys give the
// default. Returns the characters copied (cut to size - 1).
PLATFORM_API DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buffer, DWORD size);
PLATFORM_API UINT GetProfileIntA(LPCSTR section, LPCSTR key, int def);
