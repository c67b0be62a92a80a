// Special folders over the XDG folders.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/src/path_edge.h"
#include "platform/win/kernel.h"
#include "platform/win/shell.h"

namespace {

std::string home() {
  const char* h = getenv("HOME");
  // A relative or empty HOME is passed over for the user's password entry, and "/" is the last
  // resort.
  if (h && h[0] == '/') return h;
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// An absolute path from the environment, else empty (relative XDG values
// are to be ignored).
std::string absoluteEnv(const char* name) {
  const char* v = getenv(name);
  return v && v[0] == '/' ? std::string(v) : std::string();
}

std::string dataHome() {
  std::string d = absoluteEnv("XDG_DATA_HOME");
  return d.empty() ? home() + "/.local/share" : d;
}

// Makes each missing folder of `path`, mode 0700.
bool makeFolders(const std::string& path) {
  // Starts at 1 to skip the leading slash and runs to size() so that the last part is made too.
  // "/a/b" makes "/a" at i = 2 and "/a/b" at i = 4.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    // EEXIST also comes back for a plain file of that name, which is why the end result is checked
    // with stat.
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

PLATFORM_API BOOL SHGetSpecialFolderPathA(HWND /*owner*/, LPSTR path, int csidl, BOOL create) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The flag inside csidl asks for the same as the parameter, so either one is enough.
  if (csidl & CSIDL_FLAG_CREATE) create = TRUE;
  std::string folder;
  switch (csidl & ~CSIDL_FLAG_CREATE) {
    case CSIDL_APPDATA:
      folder = dataHome();
      break;
    case CSIDL_COMMON_APPDATA:
      folder = absoluteEnv("PLATFORM_COMMON_APPDATA");
      if (folder.empty()) folder = dataHome() + "/all-users";
      break;
    case CSIDL_DESKTOP:
      folder = home();
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // A length equal to MAX_PATH is refused too, as the terminator needs a byte. The caller's buffer
  // must hold MAX_PATH bytes, since its size is not passed in.
  if (folder.size() >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) {
    if (!create || !makeFolders(folder)) {
      SetLastError(static_cast<DWORD>(platform::paths::errorFromErrno(errno ? errno : ENOENT)));
      return FALSE;
    }
  }
  std::memcpy(path, folder.c_str(), folder.size() + 1);
  return TRUE;
}
