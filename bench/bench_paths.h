// The build's folders as seen from where a benchmark runs (the build's bench/
// folder): no compile names the checkout's place, so another clone's build
// takes the benchmarks from the compiler cache.
#pragma once

#include <filesystem>
#include <string>

// `rest` under the build folder, e.g. "program/fonts/fonts.conf".
inline std::string benchBuildPath(const char* rest) {
  std::error_code failed;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  return (self.parent_path().parent_path() / rest).string();
}
