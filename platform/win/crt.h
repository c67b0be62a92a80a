// C run-time specifics of the platform layer.
//
// Functions that exist only in the Windows run-time keep their names
// (_control87, _clearfp, _statusfp, _fpreset, _spawnl, _stricmp, _strnicmp).
// Where glibc has a function of the same name with other behaviour, the
// Windows behaviour has its own name, and glibc's own stays untouched:
//   win_fopen      fopen through the path edge; without "b", reading drops
//                  the CR of every CR LF pair (writing stays plain LF).
//   win_setlocale  Windows-style locale names ("French_France.1252"); numbers
//                  always stay in the "C" locale.
//   win_signal     signal; a handler of a fault (SIGFPE, SIGILL, SIGSEGV,
//                  SIGABRT) runs, and then the process ends with _exit, since
//                  returning would re-run the faulting instruction.
//   win_errno      errno in the Windows numbering.
//   win_rename     rename that never replaces an existing target.
// The file functions below take paths through the path edge and leave errno
// in the Linux numbering; win_errno() gives the Windows value.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/win/types.h"

// ---- Floating point ----------------------------------------------------------
// The control word (a set bit masks the exception). Exceptions always stay
// masked: an unmask request is recorded and reported by the next _control87,
// but no trap is enabled, so 1.0/0.0 is infinity in every mode. Rounding and
// denormal flushing are applied.
constexpr uint32_t _EM_INEXACT = 0x1;
constexpr uint32_t _EM_UNDERFLOW = 0x2;
constexpr uint32_t _EM_OVERFLOW = 0x4;
constexpr uint32_t _EM_ZERODIVIDE = 0x8;
constexpr uint32_t _EM_INVALID = 0x10;
constexpr uint32_t _EM_DENORMAL = 0x80000;
constexpr uint32_t _MCW_EM = 0x8001F;
constexpr uint32_t _RC_NEAR = 0x0;
constexpr uint32_t _RC_DOWN = 0x100;
constexpr uint32_t _RC_UP = 0x200;
constexpr uint32_t _RC_CHOP = 0x300;
constexpr uint32_t _MCW_RC = 0x300;
constexpr uint32_t _PC_64 = 0x0;
constexpr uint32_t _PC_53 = 0x10000;
constexpr uint32_t _PC_24 = 0x20000;
constexpr uint32_t _MCW_PC = 0x30000;
constexpr uint32_t _DN_SAVE = 0x0;
constexpr uint32_t _DN_FLUSH = 0x1000000;
constexpr uint32_t _MCW_DN = 0x3000000;
constexpr uint32_t _CW_DEFAULT = _RC_NEAR | _PC_53 | _MCW_EM;

// Status word bits.
constexpr uint32_t _SW_INEXACT = 0x1;
constexpr uint32_t _SW_UNDERFLOW = 0x2;
constexpr uint32_t _SW_OVERFLOW = 0x4;
constexpr uint32_t _SW_ZERODIVIDE = 0x8;
constexpr uint32_t _SW_INVALID = 0x10;
constexpr uint32_t _SW_DENORMAL = 0x80000;

// Sets the bits of `mask` to those of `value`; returns the new word.
PLATFORM_API uint32_t _control87(uint32_t value, uint32_t mask);
// The status word, then cleared.
PLATFORM_API uint32_t _clearfp();
PLATFORM_API uint32_t _statusfp();
// Clears the status and restores the default control word.
PLATFORM_API void _fpreset();

// ---- Signals, locale, errno --------------------------------------------------
using win_sighandler_t = void (*)(int);
// SIG_DFL, SIG_IGN or a handler; returns the previous one, SIG_ERR for a
// signal the run-time does not know. After a fault's handler the process
// ends with exit code 128 + the signal number.
PLATFORM_API win_sighandler_t win_signal(int sig, win_sighandler_t handler);

// category is one of <clocale>'s LC_*. "" takes the language from the
// environment (LC_ALL, LC_MESSAGES, LANG): "French_France.1252",
// "German_Germany.1252", "Italian_Italy.1252", "Portuguese_Brazil.1252",
// "Russian_Russia.1251", "Spanish_Spain.1252", "Swedish_Sweden.1252", else
// "English_United States.1252". A name beginning with one of these languages
// (or "C") is taken; NULL returns the current name; anything else fails.
PLATFORM_API const char* win_setlocale(int category, const char* locale);

// Windows errno values that differ from Linux; 1-34 are the same.
constexpr int WIN_EDEADLK = 36;
constexpr int WIN_ENAMETOOLONG = 38;
constexpr int WIN_ENOLCK = 39;
constexpr int WIN_ENOSYS = 40;
constexpr int WIN_ENOTEMPTY = 41;
constexpr int WIN_EILSEQ = 42;
// errno (or the given Linux value) in the Windows numbering; values Windows
// lacks become EIO (5).
PLATFORM_API int win_errno();
PLATFORM_API int win_errnoFrom(int linuxErrno);

// ---- Files ----------------------------------------------------------------------
// Mode letters as on Windows ("t" is accepted and means the default text
// mode; "x" creates exclusively). A text-mode stream that reads has no
// descriptor behind it: fileno() gives -1.
PLATFORM_API FILE* win_fopen(const char* path, const char* mode);

// Permission and kind bits of st_mode (the Linux values agree).
constexpr uint32_t _S_IFMT = 0xF000;
constexpr uint32_t _S_IFDIR = 0x4000;
constexpr uint32_t _S_IFREG = 0x8000;
constexpr uint32_t _S_IREAD = 0x100;
constexpr uint32_t _S_IWRITE = 0x80;
constexpr uint32_t _S_IEXEC = 0x40;

// What _stat reports. glibc makes st_atime and its kin macros, so the
// record has names of its own.
struct win_stat_t {
  uint64_t dev;
  uint64_t ino;
  uint32_t mode;    // _S_IFDIR or _S_IFREG, and the owner's permission bits
  uint32_t nlink;
  int64_t size;
  int64_t atime;    // seconds since 1970
  int64_t mtime;
  int64_t ctime;    // creation: the birth time where the file system keeps one, else mtime
};
// 0, or -1 with errno. Follows symbolic links.
PLATFORM_API int _stat(const char* path, win_stat_t* out);
// _S_IWRITE in mode sets the owner write bit, its absence clears it; nothing
// else changes.
PLATFORM_API int _chmod(const char* path, int mode);
// Refuses (EACCES) a read-only file and a folder.
PLATFORM_API int _unlink(const char* path);
// Fails with EEXIST when the target exists (unless it is the source under
// another letter case, which renames it).
PLATFORM_API int win_rename(const char* from, const char* to);
PLATFORM_API int _mkdir(const char* path);

// Descriptors: binary always.
constexpr int _O_RDONLY = 0x0;
constexpr int _O_WRONLY = 0x1;
constexpr int _O_RDWR = 0x2;
constexpr int _O_APPEND = 0x8;
constexpr int _O_CREAT = 0x100;
constexpr int _O_TRUNC = 0x200;
constexpr int _O_EXCL = 0x400;
constexpr int _O_BINARY = 0x8000;
// pmode: _S_IREAD, _S_IWRITE, for a file the call creates. -1 with errno.
PLATFORM_API int _open(const char* path, int oflag, int pmode = _S_IREAD | _S_IWRITE);
// _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC, pmode).
PLATFORM_API int _creat(const char* path, int pmode);
PLATFORM_API int _read(int fd, void* buffer, uint32_t count);
PLATFORM_API int _write(int fd, const void* buffer, uint32_t count);
PLATFORM_API int _close(int fd);
// Writes the file's data through to the disk.
PLATFORM_API int _commit(int fd);

// Folder listings. The pattern's last component may hold * and ?, matched
// without case ("*.*" matches every name); "." and ".." are listed; names
// come in byte order.
constexpr uint32_t _A_NORMAL = 0x0;
constexpr uint32_t _A_RDONLY = 0x1;
constexpr uint32_t _A_HIDDEN = 0x2;   // a name beginning with "."
constexpr uint32_t _A_SYSTEM = 0x4;
constexpr uint32_t _A_SUBDIR = 0x10;
constexpr uint32_t _A_ARCH = 0x20;
// A symbolic link (the reparse-point attribute): besides it, the attributes
// of what the link names.
constexpr uint32_t WIN_A_LINK = 0x400;
struct _finddata_t {
  uint32_t attrib;
  int64_t time_create;
  int64_t time_access;
  int64_t time_write;
  int64_t size;
  char name[260];
};
// A search handle, or -1 with errno (ENOENT when nothing matches).
PLATFORM_API intptr_t _findfirst(const char* pattern, _finddata_t* data);
// 0, or -1 with errno (ENOENT after the last entry).
PLATFORM_API int _findnext(intptr_t handle, _finddata_t* data);
PLATFORM_API int _findclose(intptr_t handle);

// ---- Processes -----------------------------------------------------------------
constexpr int _P_WAIT = 0;
constexpr int _P_NOWAIT = 1;
// _P_NOWAIT: the new process's handle (a HANDLE value, for
// WaitForSingleObject and CloseHandle); _P_WAIT: its exit code. The
// arguments, ended by a null pointer, reach the program exactly as given (no
// shell). -1 with errno on failure.
PLATFORM_API intptr_t _spawnl(int mode, const char* path, const char* arg0, ...);

// ---- Strings ---------------------------------------------------------------------
// Compare without ASCII case.
PLATFORM_API int _stricmp(const char* a, const char* b);
PLATFORM_API int _strnicmp(const char* a, const char* b, size_t n);

// ---- Paths -----------------------------------------------------------------------
constexpr size_t _MAX_PATH = 260;
// The absolute form of a path, worked out from the text alone: the current
// folder joined to a relative path, "\" taken as "/", "." and ".." folded
// (".." at the root stays there); a final separator is kept. An empty or
// null path gives the current folder. With a null buffer a new one of
// _MAX_PATH bytes is made with malloc. NULL with errno ERANGE when the
// result and its NUL do not fit `maxLength` bytes (_MAX_PATH without buffer).
PLATFORM_API char* _fullpath(char* absPath, const char* relPath, size_t maxLength);
