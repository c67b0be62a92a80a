// Checks on what a run of the program logged.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace program_log {

// The layer logs each call on a window that is already gone; a run of the
// program must make none.
inline void expectNoBadHandles(const std::string& log) {
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.find("bad window handle") != std::string::npos) ADD_FAILURE() << "the program logged: " << line;
}

}  // namespace program_log
