// File calls of the kernel: copy, move, delete, attributes.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/src/path_edge.h"
#include "platform/src/unique_fd.h"
#include "platform/win/kernel.h"

namespace {

namespace paths = platform::paths;

// Sets GetLastError for a failed call on `path`; a missing folder on the way
// is "path not found" as on Windows.
BOOL fail(const std::string& path, int err) {
  // ENOENT alone does not say whether the file or its folder is missing, so the folder is looked
  // up too. If "/a/b/c" fails because "/a/b" does not exist, the code becomes
  // ERROR_PATH_NOT_FOUND. An empty folder part skips the check.
  DWORD code = static_cast<DWORD>(paths::errorFromErrno(err));
  if (err == ENOENT) {
    std::string folder(paths::folderOf(path));
    struct stat st;
    if (!folder.empty() && stat(folder.c_str(), &st) != 0) code = ERROR_PATH_NOT_FOUND;
  }
  SetLastError(code);
  return FALSE;
}

using Fd = platform::UniqueFd;

// rename(2) that refuses an existing target. Falls back to link + unlink on
// file systems without RENAME_NOREPLACE (files only there).
int renameNoReplace(const char* from, const char* to) {
  if (syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  // Only these two errors mean the flag itself is not supported. Any other, EEXIST included, is
  // the real answer and goes back with errno intact.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  struct stat st;
  if (lstat(from, &st) != 0) return -1;
  // Folders cannot be hard-linked, so they take a check and a plain rename. The check is needed
  // because rename would replace an empty folder.
  if (S_ISDIR(st.st_mode)) {
    if (lstat(to, &st) == 0) {
      errno = EEXIST;
      return -1;
    }
    return rename(from, to);
  }
  // link fails with EEXIST when the target is there, so no separate check is needed for files.
  if (link(from, to) != 0) return -1;
  return unlink(from);
}

// Writes a copy of `from` as a new temporary sibling of `to`; its name, or
// empty with errno set.
std::string copyToTemp(const std::string& from, const std::string& to) {
  Fd src(open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (src.fd < 0) return {};
  struct stat st;
  if (fstat(src.fd, &st) != 0) return {};
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return {};
  }
  std::string folder(paths::folderOf(to));
  // The temporary lies in the target's own folder so that the later rename stays on one file
  // system.
  std::string tmpl = (folder.empty() ? std::string(".") : folder) + "/.copy-XXXXXX";
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return {};
  Fd dst(fd);
  // unlink may change errno, so the caller's error is passed in first and put back afterwards.
  auto abandon = [&](int err) {
    unlink(tmpl.c_str());
    errno = err;
    return std::string();
  };
  char buf[65536];
  for (;;) {
    ssize_t n = read(src.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(errno);
    }
    if (n == 0) break;
    // write may take fewer bytes than asked, so the rest is offered again from where it stopped.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(dst.fd, buf + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return abandon(errno);
      }
      done += w;
    }
  }
  // mkostemp creates the file with mode 0600, so the source's permission bits are copied over.
  // fsync puts the data on disk before a rename can give it the final name.
  if (fchmod(dst.fd, st.st_mode & 07777) != 0 || fsync(dst.fd) != 0) return abandon(errno);
  // Closed by hand because close can still report a write error, which must drop the copy.
  if (::close(dst.release()) != 0) return abandon(errno);
  return tmpl;
}

// A read-only file is never replaced, as on Windows: saving over a document
// the user protected fails instead of silently succeeding.
bool readOnlyTarget(const std::string& path) {
  // lstat keeps a symbolic link from counting as read-only, and a missing target is not read-only
  // either. Mode 0444 gives true, 0644 false.
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR);
}

// The target's name changes only by a rename of a finished copy, so a failed read or write leaves
// an old target as it was.
BOOL copyFile(const std::string& from, const std::string& to, bool failIfExists) {
  if (!failIfExists && readOnlyTarget(to)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::string tmp = copyToTemp(from, to);
  if (tmp.empty()) {
    int err = errno;
    struct stat st;
    // The copy can fail on either side. If the source cannot be found it gets the blame, otherwise
    // the target does, which decides whose folder fail() looks up.
    return fail(stat(from.c_str(), &st) != 0 ? from : to, err);
  }
  int rc = failIfExists ? renameNoReplace(tmp.c_str(), to.c_str()) : rename(tmp.c_str(), to.c_str());
  if (rc != 0) {
    int err = errno;
    unlink(tmp.c_str());
    if (err == EEXIST) {
      SetLastError(ERROR_FILE_EXISTS);
      return FALSE;
    }
    return fail(to, err);
  }
  return TRUE;
}

BOOL move(LPCSTR existing, LPCSTR target, DWORD flags) {
  if (!existing || !target) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string from = paths::resolve(existing);
  std::string to = paths::resolve(target);
  if ((flags & MOVEFILE_REPLACE_EXISTING) && readOnlyTarget(to)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  int rc = (flags & MOVEFILE_REPLACE_EXISTING) ? rename(from.c_str(), to.c_str())
                                               : renameNoReplace(from.c_str(), to.c_str());
  if (rc == 0) return TRUE;
  // rename cannot cross file systems, so the file is copied and the source removed only after the
  // copy has its final name. A folder does not get across, as copyToTemp refuses it with EISDIR.
  if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED)) {
    if (!copyFile(from, to, !(flags & MOVEFILE_REPLACE_EXISTING))) return FALSE;
    if (unlink(from.c_str()) != 0) return fail(from, errno);
    return TRUE;
  }
  int err = errno;
  struct stat st;
  // A missing source is reported with lstat's own error. Otherwise the rename's error, saved
  // before lstat could overwrite it, goes to the target.
  return lstat(from.c_str(), &st) != 0 ? fail(from, errno) : fail(to, err);
}

}  // namespace

PLATFORM_API BOOL CopyFileA(LPCSTR existing, LPCSTR target, BOOL failIfExists) {
  if (!existing || !target) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return copyFile(paths::resolve(existing), paths::resolve(target), failIfExists != FALSE);
}

// Windows moves files across volumes in MoveFileA, but not in MoveFileExA
// without MOVEFILE_COPY_ALLOWED.
PLATFORM_API BOOL MoveFileA(LPCSTR existing, LPCSTR target) { return move(existing, target, MOVEFILE_COPY_ALLOWED); }

PLATFORM_API BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags) {
  // Any other flag fails the call before a path is touched.
  if (flags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return move(existing, target, flags);
}

PLATFORM_API BOOL DeleteFileA(LPCSTR path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string p = paths::resolve(path);
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) return fail(p, errno);
  // Linux lets unlink remove a read-only file when its folder is writable, so the owner's write
  // bit is tested here. A link is exempt because the link itself is removed, not what it points
  // to.
  if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(p.c_str()) != 0) return fail(p, errno);
  return TRUE;
}

PLATFORM_API DWORD GetFileAttributesA(LPCSTR path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string p = paths::resolve(path);
  struct stat st;
  if (stat(p.c_str(), &st) != 0) {
    // Called only to set the last error; its FALSE is not this function's failure value.
    fail(p, errno);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attrs = 0;
  if (S_ISDIR(st.st_mode)) attrs |= FILE_ATTRIBUTE_DIRECTORY;
  if (!(st.st_mode & S_IWUSR)) attrs |= FILE_ATTRIBUTE_READONLY;
  // Trailing slashes go first so that "/home/u/.cache/" is judged by ".cache" and counts as
  // hidden.
  std::string_view trimmed(p);
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  std::string_view name = paths::nameOf(trimmed);
  // "." fails the length test and ".." the last one, so neither is hidden.
  if (name.size() > 1 && name[0] == '.' && name != "..") attrs |= FILE_ATTRIBUTE_HIDDEN;
  return attrs ? attrs : FILE_ATTRIBUTE_NORMAL;
}

PLATFORM_API DWORD GetTempPathA(DWORD size, LPSTR buffer) {
  const char* env = getenv("TMPDIR");
  // An unset, empty or relative TMPDIR falls back to "/tmp", so dir is never empty when back() is
  // called.
  std::string dir = env && env[0] == '/' ? env : "/tmp";
  if (dir.back() != '/') dir += '/';
  // The two results count differently: the size needed includes the terminator, the length written
  // does not. For "/tmp/" a size of 5 returns 6 and writes nothing, while a size of 6 returns 5.
  if (dir.size() + 1 > size || !buffer) return static_cast<DWORD>(dir.size() + 1);
  std::memcpy(buffer, dir.c_str(), dir.size() + 1);
  return static_cast<DWORD>(dir.size());
}
