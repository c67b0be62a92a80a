/*
 * Splits path texts, turns failures of the run-time library and Windows into error values, and
 * creates, deletes, renames and copies files. The path functions share lastSeparator to find where
 * the name starts. A copy opens the source, checks the target, fills a temporary file beside the
 * target, flushes and closes it, and only then moves it into place. The block writes go through
 * uiFileSeams, which starts out as _write.
 */
#include "ui/files.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/win/crt.h"
#include "platform/win/kernel.h"

UiFileSeams uiFileSeams{.write = _write};

void uiFileSeamsReset() { uiFileSeams = {.write = _write}; }

namespace {

// The index of the last separator, or npos.
size_t lastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

// Writes one part of a path. Either output may be null, and an empty part still gives a lone NUL
// and length 0. The caller provides room for the part plus its NUL.
void put(std::string_view part, char* out, int32_t* length) {
  if (out) {
    if (!part.empty()) std::memcpy(out, part.data(), part.size());
    out[part.size()] = '\0';
  }
  if (length) *length = static_cast<int32_t>(part.size());
}

// A counted path as a NUL-terminated text; false when it is longer than max.
bool copyPath(const char* path, int32_t length, int32_t max, std::string* out) {
  if (length < 0 || length > max) return false;
  out->assign(path, static_cast<size_t>(length));
  return true;
}

}  // namespace

int uiErrno(int result) { return result == -1 ? win_errno() : result; }

extern "C" void extract_name(const char* path, char* name, char* folder) {
  std::string_view p(path);
  size_t at = lastSeparator(p);
  put(at == std::string_view::npos ? p : p.substr(at + 1), name, nullptr);
  put(at == std::string_view::npos ? std::string_view() : p.substr(0, at), folder, nullptr);
}

void uiSplitPath(const char* path, int32_t length, char* folder, int32_t* folderLength, char* name,
                 int32_t* nameLength, char* extension, int32_t* extensionLength) {
  std::string_view p(path, static_cast<size_t>(length > 0 ? length : 0));
  size_t at = lastSeparator(p);
  size_t nameStart = at == std::string_view::npos ? 0 : at + 1;
  size_t dot = p.find_last_of('.');
  // A dot counts only inside the name: in "a.b/c" the last dot is at 1 but the name starts at 4,
  // so the extension is empty. "d/x.tar.gz" gives "d/", "x.tar" and ".gz".
  size_t extStart = dot != std::string_view::npos && dot >= nameStart ? dot : p.size();
  put(p.substr(0, nameStart), folder, folderLength);
  put(p.substr(nameStart, extStart - nameStart), name, nameLength);
  put(p.substr(extStart), extension, extensionLength);
}

std::string uiCreatorCode(std::string_view path) {
  size_t at = lastSeparator(path);
  size_t nameStart = at == std::string_view::npos ? 0 : at + 1;
  size_t dot = path.find_last_of('.');
  if (dot == std::string_view::npos || dot < nameStart) return ".";
  std::string code(path.substr(dot));
  // The dot counts towards the 15, so at most 14 characters may follow it; "plan.dwg" gives
  // ".DWG".
  if (code.size() > 15) return ".";
  for (char& c : code)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return code;
}

extern "C" int uiDeleteFile(const char* path, int32_t length, int32_t* error) {
  std::string p(path, static_cast<size_t>(length > 0 ? length : 0));
  *error = uiErrno(_unlink(p.c_str()));
  return 0;
}

extern "C" int uiCreateFile(const char* path, int32_t length, const char*, int32_t, const char*, int32_t,
                            int32_t* error) {
  std::string p;
  if (!copyPath(path, length, kUiCreatePathMax, &p)) {
    *error = WIN_ENAMETOOLONG;
    return 0;
  }
  int fd = _creat(p.c_str(), _S_IREAD | _S_IWRITE);
  *error = fd == -1 ? win_errno() : 0;
  if (fd != -1) _close(fd);
  return 0;
}

int uiRenameFile(const char* from, const char* to) { return uiErrno(win_rename(from, to)); }

namespace {

constexpr uint32_t kCopyBlock = 32768;

// A descriptor closed with its owner unless closed by hand.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) _close(fd);
  }
  // The close's own result, errno kept from a failure.
  int close() {
    int rc = _close(fd);
    // Keeps the destructor from closing a number that may by then belong to another file.
    fd = -1;
    return rc;
  }
};

// A new file beside target, created exclusively so that nothing else is
// ever overwritten; the descriptor, or -1 with errno.
int openSibling(const std::string& target, std::string* name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = target + ".~kx" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(attempt);
    int fd = _open(name->c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    // Only a name already taken leads to the next number; any other failure ends the search at
    // once.
    if (fd != -1 || errno != EEXIST) return fd;
  }
  return -1;
}

int errnoOfLastError() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    default: return EIO;
  }
}

// Copies the data; 0 or the error value.
int copyData(int from, int to) {
  static char block[kCopyBlock];
  for (;;) {
    int n = _read(from, block, kCopyBlock);
    if (n < 0) return win_errno();
    if (n > 0) {
      int written = uiFileSeams.write(to, block, static_cast<uint32_t>(n));
      if (written < 0) return win_errno();
      // A short write without an error counts as a full disk.
      if (written != n) return ENOSPC;
    }
    // A block that is not full marks the end of the data, so a file of exactly 32768 bytes takes a
    // second read, which returns 0.
    if (static_cast<uint32_t>(n) < kCopyBlock) return 0;
  }
}

}  // namespace

int uiCopyFile(const char* source, const char* target) {
  Fd in;
  in.fd = _open(source, _O_RDONLY | _O_BINARY);
  if (in.fd == -1) return win_errno();
  win_stat_t from, to;
  if (_stat(source, &from) != 0) return win_errno();
  if (_stat(target, &to) == 0) {
    if (to.dev == from.dev && to.ino == from.ino) return EINVAL;
    // As opening the target for writing would be refused.
    if ((to.mode & _S_IFMT) == _S_IFDIR || !(to.mode & _S_IWRITE)) return EACCES;
  }
  std::string temp;
  Fd out;
  out.fd = openSibling(target, &temp);
  if (out.fd == -1) return win_errno();
  int rc = copyData(in.fd, out.fd);
  if (rc == 0 && _commit(out.fd) != 0) rc = win_errno();
  // Closing comes before the move and the delete, which Windows would refuse on a file still open
  // here, and it happens even after a failed copy. The first error is the one kept.
  if (out.close() != 0 && rc == 0) rc = win_errno();
  if (rc == 0 && !MoveFileExA(temp.c_str(), target, MOVEFILE_REPLACE_EXISTING)) rc = errnoOfLastError();
  if (rc != 0) _unlink(temp.c_str());
  return rc;
}
