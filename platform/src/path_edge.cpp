/*
 * Turns file names with either kind of slash and in any letter case into paths that exist on a
 * case-sensitive file system, and translates errno values for callers that read Windows error
 * codes. resolve tries the whole path as written first and walks it component by component only
 * when that misses, asking findInFolder for a match at each level. No state is shared and nothing
 * is cached, so each call looks at the disk again.
 */
#include "platform/src/path_edge.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <strings.h>

#include "platform/win/kernel.h"

namespace platform::paths {
namespace {

// lstat does not follow a link in the last component, so a dangling symlink counts as existing and
// its name is kept.
bool exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// The entry of `folder` equal to `name` without case; empty when none.
std::string findInFolder(const std::string& folder, std::string_view name) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()), closedir);
  if (!dir) return {};
  std::string best;
  std::string want(name);
  while (dirent* e = readdir(dir.get())) {
    if (strcasecmp(e->d_name, want.c_str()) != 0) continue;
    if (best.empty() || best > e->d_name) best = e->d_name;  // deterministic among case twins
  }
  return best;
}

}  // namespace

std::string resolve(std::string_view path) {
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p.empty() || exists(p)) return p;

  std::string out;
  size_t i = 0;
  if (p[0] == '/') {
    out = "/";
    i = 1;
  }
  bool matching = true;  // once a folder is missing nothing below it can exist
  while (i <= p.size()) {
    size_t end = p.find('/', i);
    if (end == std::string::npos) end = p.size();
    std::string_view comp(p.data() + i, end - i);
    if (!comp.empty()) {
      std::string folder = out;
      if (!out.empty() && out.back() != '/') out += '/';
      std::string candidate = out + std::string(comp);
      // For "/Data/New/x" with only "/data" on disk, "Data" becomes "data", "New" finds nothing
      // and ends the matching, and the result is "/data/New/x". "." and ".." pass through
      // unmatched.
      if (matching && comp != "." && comp != ".." && !exists(candidate)) {
        std::string found = findInFolder(folder.empty() ? std::string(".") : folder, comp);
        if (found.empty()) {
          matching = false;
        } else {
          candidate = out + found;
        }
      }
      out = std::move(candidate);
    }
    if (end == p.size()) break;
    i = end + 1;
  }
  // Empty components are skipped in the walk, so "a//b/" has become "a/b" by now and its final
  // slash is put back.
  if (p.size() > 1 && p.back() == '/' && (out.empty() || out.back() != '/')) out += '/';
  return out;
}

std::string_view folderOf(std::string_view path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return {};
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string_view nameOf(std::string_view path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string programFolder() {
  char buf[4096];
  // readlink adds no terminating zero, so the length it returns bounds the view.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  return std::string(folderOf(std::string_view(buf, static_cast<size_t>(n))));
}

unsigned long errorFromErrno(int err) {
  switch (err) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case EBUSY:
    case ETXTBSY:
      return ERROR_SHARING_VIOLATION;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

}  // namespace platform::paths
