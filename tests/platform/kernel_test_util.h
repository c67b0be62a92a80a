// Shared by the kernel tests: a scratch folder, an environment variable set
// for a span, and small file helpers.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kxtest {

// A fresh folder, removed with everything in it.
struct TempDir {
  std::string path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kxk-XXXXXX").string();
    path = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// The variable set (or, with a null value, unset) while it lives, then put
// back: tests of one suite share their process, and what one leaves in the
// environment (a home folder since removed, a relative TMPDIR) misleads the
// next.
struct EnvSet {
  std::string name, saved;
  bool had;
  EnvSet(const char* variable, const char* value) : name(variable) {
    const char* v = std::getenv(variable);
    had = v != nullptr;
    if (had) saved = v;
    if (value) setenv(variable, value, 1);
    else unsetenv(variable);
  }
  ~EnvSet() {
    if (had) setenv(name.c_str(), saved.c_str(), 1);
    else unsetenv(name.c_str());
  }
  EnvSet(const EnvSet&) = delete;
  EnvSet& operator=(const EnvSet&) = delete;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace kxtest
