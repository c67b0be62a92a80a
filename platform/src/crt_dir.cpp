// Run-time file and folder calls with the Windows rules: read-only files
// resist deletion, renames never replace, listings report Windows
// attributes and match names without case.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/src/path_edge.h"
#include "platform/win/crt.h"

namespace {

using platform::paths::resolve;

// Carries out Windows-style file calls on POSIX ones. Paths pass through resolve first, the system
// call follows, and failures come back as -1 with errno set. Where POSIX is more lenient, as in
// deleting a read-only file or opening a folder, the code checks the file's mode itself. Listings
// keep state between calls: _findfirst takes a sorted snapshot of matching names and registers it
// under a handle, _findnext walks it, and _findclose frees it along with its folder descriptor.
void fillStat(const struct ::stat& st, win_stat_t* out) {
  out->dev = st.st_dev;
  out->ino = st.st_ino;
  out->mode = st.st_mode & (S_IFMT | S_IRWXU);
  out->nlink = static_cast<uint32_t>(st.st_nlink);
  out->size = st.st_size;
  out->atime = st.st_atim.tv_sec;
  out->mtime = st.st_mtim.tv_sec;
  out->ctime = st.st_mtim.tv_sec;
}

// The birth time where the file system keeps one.
void addBirth(int dirFd, const char* path, int flags, win_stat_t* out) {
  struct ::statx sx;
  if (::statx(dirFd, path, flags, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
    out->ctime = sx.stx_btime.tv_sec;
}

}  // namespace

PLATFORM_API int _stat(const char* path, win_stat_t* out) {
  if (!path || !out) {
    errno = EINVAL;
    return -1;
  }
  std::string p = resolve(path);
  struct ::stat st;
  if (::stat(p.c_str(), &st) != 0) return -1;
  fillStat(st, out);
  // Must follow fillStat, which puts the modification time in ctime. A birth time overwrites that;
  // when there is none, the modification time stands.
  addBirth(AT_FDCWD, p.c_str(), 0, out);
  return 0;
}

PLATFORM_API int _chmod(const char* path, int mode) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  std::string p = resolve(path);
  struct ::stat st;
  if (::stat(p.c_str(), &st) != 0) return -1;
  mode_t bits = st.st_mode & 07777;
  // Only the owner's write bit follows mode: 0644 without _S_IWRITE becomes 0444, and setting it
  // again gives back 0644.
  bits = (mode & static_cast<int>(_S_IWRITE)) ? bits | S_IWUSR : bits & ~static_cast<mode_t>(S_IWUSR);
  return ::chmod(p.c_str(), bits);
}

PLATFORM_API int _unlink(const char* path) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  std::string p = resolve(path);
  struct ::stat st;
  // lstat judges a link itself and not its target, so a link to a folder can be deleted.
  if (::lstat(p.c_str(), &st) != 0) return -1;
  // POSIX unlink looks at the folder's permissions and not the file's, so a read-only file would
  // be deleted without this test.
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))) {
    errno = EACCES;
    return -1;
  }
  return ::unlink(p.c_str());
}

PLATFORM_API int win_rename(const char* from, const char* to) {
  if (!from || !to) {
    errno = EINVAL;
    return -1;
  }
  std::string src = resolve(from);
  std::string dst = resolve(to);
  if (dst == src) {
    // The target found is the source itself, named in another letter case:
    // the new spelling replaces the old one.
    std::string literal(to);
    std::replace(literal.begin(), literal.end(), '\\', '/');
    literal = std::string(platform::paths::nameOf(literal));
    std::string_view folder = platform::paths::folderOf(src);
    // Rebuilds the path with the new spelling: "A.TXT" in folder "dir" gives "dir/A.TXT", in the
    // root "/A.TXT", and with no folder just "A.TXT".
    std::string wanted = folder.empty() ? literal : (folder == "/" ? "/" : std::string(folder) + "/") + literal;
    struct ::stat st;
    // Makes a missing source fail even when the spelling is unchanged and no rename would be
    // tried.
    if (::lstat(src.c_str(), &st) != 0) return -1;
    if (wanted == src) return 0;
    return ::rename(src.c_str(), wanted.c_str());
  }
  if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only these two errors mean the flag is unsupported. Others, such as EEXIST for a taken target,
  // are the real result and go to the caller.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the no-replace rename.
  struct ::stat st;
  if (::lstat(dst.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(src.c_str(), dst.c_str());
}

PLATFORM_API int _mkdir(const char* path) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  return ::mkdir(resolve(path).c_str(), 0777);
}

PLATFORM_API int _open(const char* path, int oflag, int pmode) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  int flags = O_CLOEXEC;
  // Asking for _O_WRONLY and _O_RDWR together matches no case and is refused with EINVAL.
  switch (oflag & (_O_WRONLY | _O_RDWR)) {
    case _O_RDONLY: flags |= O_RDONLY; break;
    case _O_WRONLY: flags |= O_WRONLY; break;
    case _O_RDWR: flags |= O_RDWR; break;
    default: errno = EINVAL; return -1;
  }
  if (oflag & _O_APPEND) flags |= O_APPEND;
  if (oflag & _O_CREAT) flags |= O_CREAT;
  if (oflag & _O_TRUNC) flags |= O_TRUNC;
  if (oflag & _O_EXCL) flags |= O_EXCL;
  // Matters only when the call creates the file, and the process umask still applies.
  mode_t mode = (pmode & static_cast<int>(_S_IWRITE)) ? 0666 : 0444;
  int fd = ::open(resolve(path).c_str(), flags, mode);
  if (fd < 0) return -1;
  struct ::stat st;
  // open succeeds on a folder for plain reading, so the refusal has to come after it.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {  // a folder is no file
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

PLATFORM_API int _creat(const char* path, int pmode) { return _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC, pmode); }

PLATFORM_API int _read(int fd, void* buffer, uint32_t count) {
  // Keeps the byte count within the int that is returned.
  if (count > INT32_MAX) count = INT32_MAX;
  for (;;) {
    ssize_t n = ::read(fd, buffer, count);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<int>(n);
  }
}

PLATFORM_API int _write(int fd, const void* buffer, uint32_t count) {
  if (count > INT32_MAX) count = INT32_MAX;
  const char* from = static_cast<const char*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, from + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // An error after some bytes went out returns the count so far; -1 means nothing was written.
      if (done == 0) return -1;
      break;
    }
    done += static_cast<uint32_t>(n);
  }
  return static_cast<int>(done);
}

PLATFORM_API int _close(int fd) { return ::close(fd); }

PLATFORM_API int _commit(int fd) { return ::fsync(fd); }

// ---- Listings ------------------------------------------------------------------
namespace {

// Owns dirFd, so destroying a Search closes the folder. next is the index of the first name not
// yet tried.
struct Search {
  int dirFd = -1;
  std::vector<std::string> names;  // the matches, in listing order
  size_t next = 0;
  ~Search() {
    if (dirFd >= 0) ::close(dirFd);
  }
};

// Guards the searches map and lastHandle.
std::mutex searchLock;
std::unordered_map<intptr_t, std::unique_ptr<Search>> searches;
intptr_t lastHandle;

// The entry's record, or false when it vanished since the listing.
bool describe(int dirFd, const std::string& name, _finddata_t* data) {
  struct ::stat st;
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  uint32_t attrib = 0;
  // Type, times, size and the read-only mark come from a link's target; a dangling link describes
  // itself.
  struct ::stat target = st;
  if (S_ISLNK(st.st_mode)) {
    attrib |= WIN_A_LINK;
    if (::fstatat(dirFd, name.c_str(), &target, 0) != 0) target = st;  // a dangling link
  }
  if (S_ISDIR(target.st_mode)) attrib |= _A_SUBDIR;
  if (!(target.st_mode & S_IWUSR)) attrib |= _A_RDONLY;
  if (name[0] == '.' && name != "." && name != "..") attrib |= _A_HIDDEN;
  // _A_ARCH stands for a plain entry and is never combined with the other marks.
  if (attrib == 0) attrib = _A_ARCH;
  data->attrib = attrib;
  data->time_access = target.st_atim.tv_sec;
  data->time_write = target.st_mtim.tv_sec;
  data->time_create = target.st_mtim.tv_sec;
  data->size = S_ISDIR(target.st_mode) ? 0 : target.st_size;
  std::memset(data->name, 0, sizeof data->name);
  // Longer names are cut to leave the last byte zero from the memset as the terminator.
  std::memcpy(data->name, name.data(), std::min(name.size(), sizeof data->name - 1));
  return true;
}

// The next entry still there; false at the end.
bool step(Search* s, _finddata_t* data) {
  // next moves on even when describe fails, so a vanished entry is skipped and not retried.
  while (s->next < s->names.size())
    if (describe(s->dirFd, s->names[s->next++], data)) return true;
  return false;
}

}  // namespace

PLATFORM_API intptr_t _findfirst(const char* pattern, _finddata_t* data) {
  if (!pattern || !data) {
    errno = EINVAL;
    return -1;
  }
  std::string p = resolve(pattern);
  std::string folder(platform::paths::folderOf(p));
  std::string mask(platform::paths::nameOf(p));
  if (folder.empty() && !p.empty() && p[0] == '/') folder = "/";
  if (folder.empty()) folder = ".";
  // fnmatch would demand a dot here, while Windows also matches names without one, such as
  // "README".
  if (mask == "*.*") mask = "*";
  auto s = std::make_unique<Search>();
  s->dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (s->dirFd < 0) return -1;
  // closedir closes the descriptor given to fdopendir. The duplicate is spent on that, and dirFd
  // stays open for describe.
  int listFd = ::dup(s->dirFd);
  DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (!dir) {
    if (listFd >= 0) ::close(listFd);
    return -1;
  }
  while (const dirent* e = ::readdir(dir))
    if (::fnmatch(mask.c_str(), e->d_name, FNM_CASEFOLD | FNM_NOESCAPE) == 0) s->names.emplace_back(e->d_name);
  ::closedir(dir);
  // readdir gives no fixed order. This sort goes by byte value, so "B" comes before "a".
  std::sort(s->names.begin(), s->names.end());
  // Fetches the first match before a handle exists; with none, the unique_ptr closes the folder on
  // return.
  if (!step(s.get(), data)) {
    errno = ENOENT;
    return -1;
  }
  std::lock_guard<std::mutex> hold(searchLock);
  // Counts up from 1, so a handle is never confused with the -1 of a failure.
  intptr_t handle = ++lastHandle;
  searches.emplace(handle, std::move(s));
  return handle;
}

PLATFORM_API int _findnext(intptr_t handle, _finddata_t* data) {
  Search* s;
  {
    std::lock_guard<std::mutex> hold(searchLock);
    auto it = searches.find(handle);
    if (it == searches.end() || !data) {
      errno = EINVAL;
      return -1;
    }
    s = it->second.get();
  }
  if (step(s, data)) return 0;
  // ENOENT marks the end of the listing. The handle stays registered until _findclose.
  errno = ENOENT;
  return -1;
}

PLATFORM_API int _findclose(intptr_t handle) {
  std::lock_guard<std::mutex> hold(searchLock);
  if (searches.erase(handle) == 0) {
    errno = EINVAL;
    return -1;
  }
  return 0;
}
