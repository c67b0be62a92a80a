#include "tests/test_paths.h"

#include <forward_list>
#include <mutex>
#include <string>

const char* kxSourceDir() { return KX_PATH_SOURCE; }
const char* kxProgramDir() { return KX_PATH_PROGRAM; }
const char* kxTestBinDir() { return KX_PATH_TEST_BIN; }
const char* kxKeptDir() { return KX_PATH_KEPT; }
const char* kxBuildDir() { return KX_PATH_BUILD; }

const char* kxPath(const char* dir, const char* rest) {
  // Node storage: a returned pointer stays valid as more paths are made.
  static std::mutex guard;
  static std::forward_list<std::string> paths;
  const std::lock_guard<std::mutex> hold(guard);
  return paths.emplace_front(std::string(dir) + rest).c_str();
}
