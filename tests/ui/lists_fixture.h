// A headless program with the interface started, for the list box and edit
// text tests: builds "kxd" from a dialog dictionary text and evaluates
// script to text; actions append their names to "kxran".
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/pmw.h"
#include "app/uistart.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "tests/platform/golden_store.h"
#include "ui/dialog.h"
#include "ui/uifont.h"
#include "ui/uiutil.h"

class ListsTest : public ::testing::Test {
 public:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("kxlists_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    ASSERT_TRUE(appInit(HINSTANCE{}, SW_SHOW));
    uiConnectFrame();
    ASSERT_EQ(feInitFresh(), 0);
    uiInit();
    ASSERT_EQ(run("/kxran [] def /aDialogExec { exec } def"), 0);
  }
  void TearDown() override {
    feStackClear(feOperandStack);
    run("/kxd null def");
    uiExit();
    feClose();
    appClose(nullptr);
    windFrameSeamsReset();
    uiColorSeamsReset();
    std::filesystem::remove_all(root_);
  }

  // A procedure that appends the name to "kxran".
  static std::string logs(const std::string& name) {
    return "{ /kxran [ kxran aload pop /" + name + " ] def }";
  }
  static int run(const std::string& script) { return feExecute(script.c_str()); }
  static DlgRec* build(const std::string& dict) {
    if (run("/kxd " + dict + " aDialog def") != 0) return nullptr;
    if (run("kxd") != 0) return nullptr;
    FeObj v;
    fePop(feOperandStack, &v);
    DlgRec* d = feIs(&v, FeType::Instance) ? static_cast<DlgRec*>(v.inst) : nullptr;
    feFree(&v);
    return d;
  }
  // The value left by the script: integers, booleans, strings and names,
  // arrays of them in brackets; "error N" when it fails.
  static std::string eval(const std::string& script) {
    feStackClear(feOperandStack);
    if (int rc = run(script)) {
      feStackClear(feOperandStack);
      return "error " + std::to_string(rc);
    }
    if (feStackDepth(feOperandStack) == 0) return "";
    FeObj v;
    fePop(feOperandStack, &v);
    std::string out = text(&v);
    feFree(&v);
    feStackClear(feOperandStack);
    return out;
  }
  static std::string text(const FeObj* v) {
    switch (feTypeOf(v)) {
      case FeType::Int: return std::to_string(v->i);
      case FeType::Bool: return feValBool(v) ? "true" : "false";
      case FeType::Null: return "null";
      case FeType::String:
      case FeType::Name: {
        const char* t;
        int32_t n;
        if (uiValString(v, &t, &n)) return "?";
        return std::string(t, static_cast<size_t>(n));
      }
      case FeType::Array: {
        std::string out = "[";
        for (int32_t k = 0; k < feArrayLength(v); ++k) out += (k ? " " : "") + text(feGetPtr(v, k));
        return out + "]";
      }
      default: return "?";
    }
  }

  // Shows the dialog's window (a top-level window of its own) and compares
  // its store with the reference image.
  static void expectShown(const DlgRec* d, const std::string& golden) {
    ShowWindow(d->hwnd, SW_SHOW);
    UpdateWindow(d->hwnd);
    for (HWND c = GetWindow(d->hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) UpdateWindow(c);
    goldentest::expectStore(golden, d->hwnd);
  }

  std::filesystem::path root_;
};
