// The interface started headless without a frame, with script helpers: run
// a text and read what it left on the operand stack.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/uistart.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "platform/testing.h"
#include "ui/uifont.h"
#include "ui/wind.h"

class UiScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("kxui_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    uiConnectFrame();
    ASSERT_EQ(feInitFresh(), 0);
    uiInit();
  }
  void TearDown() override {
    feStackClear(feOperandStack);
    uiExit();
    feClose();
    windFrameSeamsReset();
    uiColorSeamsReset();
    platform::testing::clearInput();
    std::filesystem::remove_all(root_);
  }

  static std::string show(const FeObj* v) {
    switch (feTypeOf(v)) {
      case FeType::Int: return std::to_string(v->i);
      case FeType::Bool: return v->u16 ? "true" : "false";
      case FeType::Null: return "null";
      case FeType::Instance: return "instance";
      case FeType::String: {
        const char* text;
        int32_t n;
        feValText(v, &text, &n);
        return "(" + std::string(text, static_cast<size_t>(n)) + ")";
      }
      default: return "?";
    }
  }
  // What the script left on the stack, bottom first and blank-separated, or
  // "error N"; the stack is emptied.
  static std::string run(const std::string& script) {
    int rc = feExecute(script.c_str());
    std::string out;
    if (rc != 0) out = "error " + std::to_string(rc);
    else
      for (int32_t k = feStackDepth(feOperandStack) - 1; k >= 0; --k)
        out += (out.empty() ? "" : " ") + show(feStackPeek(feOperandStack, k));
    feStackClear(feOperandStack);
    return out;
  }

  std::filesystem::path root_;
};
