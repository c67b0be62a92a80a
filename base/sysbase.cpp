/*
 * Locates the program's and the user's folders, builds paths in them and ends the program on fatal
 * errors. The program folder is worked out on first use and kept, while the user folder is looked
 * up and its subfolders ensured on each call. homePathIn joins the two: without an
 * application-data folder it falls back to the program folder. uiTmpPath and uiPgmPath copy such
 * paths into fixed buffers.
 */
#include "base/sysbase.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <sys/stat.h>

#include "base/alloc.h"
#include "base/log.h"
#include "base/translate.h"
#include "platform/win/crt.h"
#include "platform/win/kernel.h"
#include "platform/win/shell.h"
#include "platform/win/user.h"

bool uiFolderFailureFatal = false;

namespace {

// A static inside the function exists from its first use, whatever the order of start-up. Empty
// means not yet worked out.
std::string& pgmFolder() {
  static std::string folder;
  return folder;
}

std::string programFileFolder() {
  char path[4096];
  DWORD n = GetModuleFileNameA(HMODULE{}, path, sizeof path);
  // A length equal to the buffer size means the path was cut, so it is not used.
  if (n == 0 || n >= sizeof path) return "./";
  std::string s(path, n);
  size_t cut = s.find_last_of("/\\");
  return cut == std::string::npos ? std::string("./") : s.substr(0, cut + 1);
}

// The program's folder under the user's (or all users') application-data
// folder with a final "/", made when missing; empty when the
// application-data folder cannot be had.
int userFolder(std::string* out, int csidl = CSIDL_APPDATA) {
  char base[MAX_PATH];
  if (!SHGetSpecialFolderPathA(HWND{}, base, csidl, TRUE)) {
    out->clear();
    return 0;
  }
  std::string folder = std::string(base) + "/Kestrune";
  // mkdir makes one level at a time, so the folder itself (the empty suffix) has to come before
  // its subfolders.
  for (const char* sub : {"", "/Scripts", "/Layouts"}) {
    int err = uiCreateFolder((folder + sub).c_str());
    if (err) return err;
  }
  *out = folder + "/";
  return 0;
}

int homePathIn(int csidl, const char* name, int32_t length, char** out, int32_t* outLength) {
  std::string folder;
  int err = userFolder(&folder, csidl);
  std::string full;
  if (err == 0) {
    std::string_view n(name, length > 0 ? static_cast<size_t>(length) : 0);
    full = folder.empty() ? uiPgmPathOf(name, length) : folder + std::string(n);
  }
  *out = nullptr;
  // Allocated on failure too, as an empty text, so the caller has something to free whatever the
  // result.
  uAlloc(out, nullptr, static_cast<int32_t>(full.size()) + 1, 1);
  std::memcpy(*out, full.data(), full.size());
  if (outLength) *outLength = static_cast<int32_t>(full.size());
  return err;
}

}  // namespace

char* uiFullPath(const char* text, int32_t length) {
  std::string path(text, length > 0 ? static_cast<size_t>(length) : 0);
  char full[kUiPathMax + 1];
  if (!_fullpath(full, path.c_str(), sizeof full)) return nullptr;
  return strMake(full, static_cast<int32_t>(std::strlen(full)), nullptr);
}

const std::string& uiPgmFolder() {
  if (pgmFolder().empty()) pgmFolder() = programFileFolder();
  return pgmFolder();
}

// Stored unchanged: the text needs its own final "/", since names are appended directly. Null or
// an empty text makes uiPgmFolder work out the folder again.
void aSetPgmPath(const char* text) { pgmFolder() = text ? text : ""; }

std::string uiPgmPathOf(const char* name, int32_t length) {
  std::string_view n(name, length > 0 ? static_cast<size_t>(length) : 0);
  while (!n.empty() && n.back() == ' ') n.remove_suffix(1);
  return uiPgmFolder() + std::string(n);
}

int uiCreateFolder(const char* path) {
  if (::mkdir(path, 0700) == 0) return 0;
  // Saved at once, because the stat below may overwrite errno.
  int err = errno;
  struct stat st {};
  // EEXIST alone is not enough: a plain file of that name still counts as a failure.
  if (err == EEXIST && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return 0;
  if (uiFolderFailureFatal) {
    std::string msg = std::string("Kestrune cannot create folder ") + path + ".\nPlease check your permission.";
    uiFatal("Kestrune", msg.c_str());
  }
  return err ? err : EIO;
}

int userHomePath(const char* name, int32_t length, char** out, int32_t* outLength) {
  return homePathIn(CSIDL_APPDATA, name, length, out, outLength);
}

int aAllUserHomePath(const char* name, int32_t length, char** out, int32_t* outLength) {
  return homePathIn(CSIDL_COMMON_APPDATA, name, length, out, outLength);
}

int uiTmpPath(const char* name, char* buffer) {
  char* path = nullptr;
  int32_t n = 0;
  int err = userHomePath(name, static_cast<int32_t>(std::strlen(name)), &path, &n);
  // At most 259 characters are kept, leaving room for the NUL. When userHomePath fails, the path
  // is empty and so is the buffer.
  size_t keep = std::min<size_t>(static_cast<size_t>(n), kUiPathMax - 1);
  std::memcpy(buffer, path, keep);
  buffer[keep] = '\0';
  uFree(&path);
  return err;
}

void uiPgmPath(const char* name, char* buffer) {
  std::string p = uiPgmPathOf(name, static_cast<int32_t>(std::strlen(name)));
  size_t keep = std::min<size_t>(p.size(), kUiPathMax - 1);
  std::memcpy(buffer, p.data(), keep);
  buffer[keep] = '\0';
}

void uiFatal(const char* title, const char* message) {
  const char* text = message;
  translate(0, message, &text);
  std::string shown(text ? text : "");
  if (shown.size() > 255) shown.resize(255);
  // Logged before the box opens, so the text is written even while the box waits for an answer.
  print("%s: %s\n", title, shown.c_str());
  MessageBoxA(GetFocus(), shown.c_str(), title, MB_OK | MB_ICONERROR);
  std::exit(1);
}
