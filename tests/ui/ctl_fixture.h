// A program with its interface started and an interpreter, for the tests of
// single dialog controls: builds "kxd" from a dictionary text, evaluates
// scripts to text, and reads the dialog window's pixels.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <tuple>
#include <string>
#include <vector>

#include "app/pmw.h"
#include "app/uistart.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "model/ctab.h"
#include "platform/src/gdi_entry.h"
#include "platform/src/surface.h"
#include "ui/dialog.h"
#include "ui/uifont.h"
#include "ui/wind.h"

class CtlTest : public ::testing::Test {
 public:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("kxctl_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    ASSERT_TRUE(appInit(HINSTANCE{}, SW_SHOW));
    uiConnectFrame();
    ASSERT_EQ(feInitFresh(), 0);
    uiInit();
    // Every entry run is logged by name.
    ASSERT_EQ(run("/kxran () def /aDialogExec { exec } def "
                  "/kxlog { /kxw exch def /kxran kxran length kxw length add string "
                  "dup 0 kxran putinterval dup kxran length kxw putinterval def } def"),
              0);
  }
  void TearDown() override {
    feStackClear(feOperandStack);
    run("/kxd null def");
    uiExit();
    ctabClose();  // a bitmap picture makes the cube's table
    feClose();
    appClose(nullptr);
    windFrameSeamsReset();
    uiColorSeamsReset();
    std::filesystem::remove_all(root_);
  }

  static int run(const std::string& script) { return feExecute(script.c_str()); }
  // An entry that appends its word and a space to "kxran".
  static std::string logs(const std::string& word) { return "{ (" + word + " ) kxlog }"; }
  // Builds "kxd" in a window of 300 x 200 at (40, 40); the record or null.
  static DlgRec* build(const std::string& items) {
    if (run("/kxd << /type /dialog /bbox [40 40 340 240] " + items + " >> aDialog def") != 0) return nullptr;
    if (run("kxd") != 0) return nullptr;
    FeObj v;
    fePop(feOperandStack, &v);
    DlgRec* d = feIs(&v, FeType::Instance) ? static_cast<DlgRec*>(v.inst) : nullptr;
    feFree(&v);
    if (d && d->hwnd) UpdateWindow(d->hwnd);
    return d;
  }
  // The script's value as text: integers, booleans, arrays of integers, strings; or "error N".
  static std::string eval(const std::string& script) {
    feStackClear(feOperandStack);
    if (int rc = run(script); rc != 0) {
      feStackClear(feOperandStack);
      return "error " + std::to_string(rc);
    }
    if (feStackDepth(feOperandStack) == 0) return "";
    FeObj v;
    fePop(feOperandStack, &v);
    std::string out;
    switch (feTypeOf(&v)) {
      case FeType::Int: out = std::to_string(v.i); break;
      case FeType::Bool: out = feValBool(&v) ? "true" : "false"; break;
      case FeType::String: {
        const char* t;
        int32_t n;
        feValText(&v, &t, &n);
        out.assign(t, static_cast<size_t>(n));
        break;
      }
      case FeType::Array:
        for (int32_t k = 0; k < feArrayLength(&v); ++k)
          out += (k ? " " : "") + std::to_string(feGetPtr(&v, k)->i);
        break;
      default: out = "?";
    }
    feFree(&v);
    feStackClear(feOperandStack);
    return out;
  }
  // A pixel of the window's client area (0x00RRGGBB) from its backing
  // store, or ~0 outside.
  static uint32_t pixel(HWND top, int32_t x, int32_t y) {
    const platform::gdi::Surface* s = platform::gdi::windowStore(top);
    POINT client{0, 0};
    ClientToScreen(top, &client);
    RECT outer{};
    GetWindowRect(top, &outer);
    x += client.x - outer.left;
    y += client.y - outer.top;
    if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height) return ~0u;
    return s->row(y)[x] & 0xFFFFFF;
  }

  std::filesystem::path root_;
};
