// Helpers shared by the tests of memory, messages, the log and files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/win/user.h"

namespace core_testing {

// Takes the pending quit request, if any, and its exit code.
inline bool takeQuit(int* code) {
  MSG msg;
  while (PeekMessageA(&msg, HWND{}, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      *code = static_cast<int>(static_cast<int64_t>(msg.wParam));
      return true;
    }
  }
  return false;
}

// A fresh folder named after the running test.
inline std::filesystem::path makeTestDir(const char* prefix) {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      (std::string(prefix) + std::to_string(::getpid()) + "_" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace core_testing
