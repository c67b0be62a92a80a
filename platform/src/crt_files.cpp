// Run-time file opens with the Windows text mode, errno numbering and
// case-insensitive string compares.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/src/path_edge.h"
#include "platform/win/crt.h"

namespace {

// A text-mode stream: reading drops the CR of each CR LF pair, also when the
// pair is split between two refills; writing passes bytes unchanged.
struct TextStream {
  int fd = -1;
  size_t pos = 0;  // next unread byte of raw
  size_t len = 0;  // bytes held in raw
  char raw[65536];

  // Refills raw, keeping the unread bytes in front. >0, 0 at the end, -1.
  ssize_t fill() {
    if (pos > 0) {
      std::memmove(raw, raw + pos, len - pos);
      len -= pos;
      pos = 0;
    }
    for (;;) {
      ssize_t n = ::read(fd, raw + len, sizeof raw - len);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) len += static_cast<size_t>(n);
      return n;
    }
  }

  // Drops what was read ahead, so the file offset is the stream position.
  bool unreadAhead() {
    if (len == pos) {
      pos = len = 0;
      return true;
    }
    off_t back = -static_cast<off_t>(len - pos);
    pos = len = 0;
    return ::lseek(fd, back, SEEK_CUR) >= 0;
  }
};

ssize_t textRead(void* cookie, char* buf, size_t size) {
  auto* t = static_cast<TextStream*>(cookie);
  size_t out = 0;
  while (out < size) {
    if (t->pos == t->len) {
      if (out > 0) break;
      ssize_t n = t->fill();
      if (n <= 0) return n;
    }
    // Copy up to the next CR in one piece.
    size_t avail = std::min(t->len - t->pos, size - out);
    const char* from = t->raw + t->pos;
    const auto* cr = static_cast<const char*>(std::memchr(from, '\r', avail));
    size_t run = cr ? static_cast<size_t>(cr - from) : avail;
    std::memcpy(buf + out, from, run);
    out += run;
    t->pos += run;
    if (!cr) continue;
    if (t->pos + 1 == t->len) {
      // A CR at the end of what we hold: look at the next byte first.
      ssize_t n = t->fill();
      if (n < 0) return out > 0 ? static_cast<ssize_t>(out) : -1;
    }
    if (t->pos + 1 < t->len && t->raw[t->pos + 1] == '\n') {
      // Each read returns at most one dropped CR, at its start: the stream
      // then knows the true byte position of every byte it still holds
      // but the first, so ftell after a line is exact.
      if (out > 0) break;
      ++t->pos;
      continue;
    }
    buf[out++] = '\r';
    ++t->pos;
  }
  return static_cast<ssize_t>(out);
}

ssize_t textWrite(void* cookie, const char* buf, size_t size) {
  auto* t = static_cast<TextStream*>(cookie);
  if (!t->unreadAhead()) return -1;
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(t->fd, buf + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int textSeek(void* cookie, off64_t* offset, int whence) {
  auto* t = static_cast<TextStream*>(cookie);
  if (!t->unreadAhead()) return -1;
  off64_t r = ::lseek64(t->fd, *offset, whence);
  if (r < 0) return -1;
  *offset = r;
  return 0;
}

int textClose(void* cookie) {
  std::unique_ptr<TextStream> t(static_cast<TextStream*>(cookie));
  return ::close(t->fd);
}

// Opens `p`, a path as the system spells it. Binary reads come straight
// from the C library, which opens with the fewest system calls.
FILE* openStream(const char* p, int flags, const std::string& glibcMode, bool text) {
  FILE* f = nullptr;
  int fd;
  if (!text && !(flags & (O_CREAT | O_EXCL))) {
    f = std::fopen(p, (glibcMode + "e").c_str());  // "e": closed on exec
    if (!f) return nullptr;
    fd = fileno(f);
  } else {
    fd = ::open(p, flags | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {  // a folder is no file to read
    if (f) std::fclose(f);
    else ::close(fd);
    errno = EACCES;
    return nullptr;
  }
  if (f) return f;
  if (!text) {
    f = fdopen(fd, glibcMode.c_str());
  } else {
    auto* t = new (std::nothrow) TextStream;
    if (t) {
      t->fd = fd;
      f = fopencookie(t, glibcMode.c_str(), {textRead, textWrite, textSeek, textClose});
      if (!f) delete t;
    } else {
      errno = ENOMEM;
    }
  }
  if (!f) {
    int err = errno;
    ::close(fd);
    errno = err;
  }
  return f;
}

}  // namespace

PLATFORM_API FILE* win_fopen(const char* path, const char* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  int flags;
  switch (mode[0]) {
    case 'r':
      flags = O_RDONLY;
      break;
    case 'w':
      flags = O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags = O_WRONLY | O_CREAT | O_APPEND;
      break;
    default:
      errno = EINVAL;
      return nullptr;
  }
  bool plus = false, binary = false;
  for (const char* m = mode + 1; *m; ++m) {
    switch (*m) {
      case '+':
        plus = true;
        break;
      case 'b':
        binary = true;
        break;
      case 't':
        break;
      case 'x':
        flags |= O_EXCL;
        break;
      default:
        errno = EINVAL;
        return nullptr;
    }
  }
  if (plus) flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
  std::string glibcMode(1, mode[0]);
  if (plus) glibcMode += '+';
  const bool text = !binary && (mode[0] == 'r' || plus);

  // A name that opens as written needs no case-blind search, which costs a
  // system call even when the name is right: the search runs only when that
  // open fails. Modes that create always search first, or they would make a
  // second file beside one whose name differs only in case.
  if (!(flags & O_CREAT) && !std::strchr(path, '\\'))
    if (FILE* f = openStream(path, flags, glibcMode, text)) return f;
  return openStream(platform::paths::resolve(path).c_str(), flags, glibcMode, text);
}

PLATFORM_API int win_errnoFrom(int e) {
  if (e >= 0 && e <= 34) return e;
  switch (e) {
    case EDEADLK:
      return WIN_EDEADLK;
    case ENAMETOOLONG:
      return WIN_ENAMETOOLONG;
    case ENOLCK:
      return WIN_ENOLCK;
    case ENOSYS:
      return WIN_ENOSYS;
    case ENOTEMPTY:
      return WIN_ENOTEMPTY;
    case EILSEQ:
      return WIN_EILSEQ;
    default:
      return EIO;
  }
}

PLATFORM_API int win_errno() { return win_errnoFrom(errno); }

namespace {
// ASCII only, whatever locale the process runs in.
int lowerAscii(char c) {
  auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
}
}  // namespace

PLATFORM_API int _stricmp(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = lowerAscii(*a);
    int cb = lowerAscii(*b);
    if (ca != cb || ca == 0) return ca - cb;
  }
}

PLATFORM_API int _strnicmp(const char* a, const char* b, size_t n) {
  for (; n > 0; --n, ++a, ++b) {
    int ca = lowerAscii(*a);
    int cb = lowerAscii(*b);
    if (ca != cb || ca == 0) return ca - cb;
  }
  return 0;
}
