// A headless program with the interface started, for tests of dialog
// controls: builds "kxd" from script, evaluates script to text, and finds a
// control's record and window by item.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/pmw.h"
#include "platform/src/gdi_entry.h"
#include "platform/src/png.h"
#include "platform/src/surface.h"
#include "tests/golden_update.h"
#include "app/uistart.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "ui/dialog.h"
#include "ui/uifont.h"
#include "ui/wind.h"
#include "ui/windproc.h"

namespace ctltest {

class Fixture : public ::testing::Test {
 public:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("kxctl_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    ASSERT_TRUE(appInit(HINSTANCE{}, SW_SHOW));
    uiConnectFrame();
    ASSERT_EQ(feInitFresh(), 0);
    uiInit();
    // Actions leave a trace: kxlog gets the entry's own mark.
    ASSERT_EQ(run("/kxlog () def /aDialogExec { exec } def "
                  "/kxmark { kxlog length 1 add string dup 0 kxlog putinterval "
                  "dup kxlog length 4 -1 roll put /kxlog exch def } def"),
              0);
  }
  void TearDown() override {
    feStackClear(feOperandStack);
    run("/kxd null def");
    uiExit();
    feClose();
    appClose(nullptr);
    windFrameSeamsReset();
    uiColorSeamsReset();
    uiSeamsReset();
    std::filesystem::remove_all(root_);
  }

  static int run(const std::string& script) { return feExecute(script.c_str()); }
  // "kxd" from the dictionary text; the dialog record or null.
  static DlgRec* build(const std::string& dict) {
    if (run("/kxd " + dict + " aDialog def") != 0) return nullptr;
    if (run("kxd") != 0) return nullptr;
    FeObj v;
    fePop(feOperandStack, &v);
    DlgRec* d = feIs(&v, FeType::Instance) ? static_cast<DlgRec*>(v.inst) : nullptr;
    feFree(&v);
    return d;
  }
  // The value as text: integers, booleans, strings, arrays of integers; or
  // "error N".
  static std::string eval(const std::string& script) {
    feStackClear(feOperandStack);
    if (int rc = run(script)) {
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
      case FeType::Null: out = "null"; break;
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
  // What the actions marked, in order.
  static std::string marks() { return eval("kxlog"); }

  template <class T>
  static T* ctl(const DlgRec* d, int32_t i) {
    return i < d->count ? static_cast<T*>(d->slots[i].ctl) : nullptr;
  }

  std::filesystem::path root_;
};

// Paints what waits to be painted.
inline void pump() {
  MSG m;
  while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// The control window's pixels as its top-level window's store holds them.
inline platform::gdi::Surface pixels(HWND control) {
  platform::gdi::Surface out;
  HWND top = control;
  // A pop-up's parent is its owner.
  while ((GetWindowLongPtrA(top, GWL_STYLE) & WS_CHILD) && GetParent(top)) top = GetParent(top);
  pump();
  UpdateWindow(top);
  for (HWND c = GetWindow(top, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) UpdateWindow(c);
  const platform::gdi::Surface* store = platform::gdi::windowStore(top);
  RECT tr{}, cr{};
  GetWindowRect(top, &tr);
  GetWindowRect(control, &cr);
  if (!store || !platform::gdi::surfaceAllocate(out, cr.right - cr.left, cr.bottom - cr.top, false, 0)) return out;
  for (int32_t y = 0; y < out.height; ++y)
    for (int32_t x = 0; x < out.width; ++x) out.row(y)[x] = store->row(cr.top - tr.top + y)[cr.left - tr.left + x];
  return out;
}

inline bool samePixels(const platform::gdi::Surface& a, const platform::gdi::Surface& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int32_t y = 0; y < a.height; ++y)
    for (int32_t x = 0; x < a.width; ++x)
      if (a.row(y)[x] != b.row(y)[x]) return false;
  return true;
}

// The control's pixels against tests/golden/<name>.png.
inline void expectGolden(const std::string& name, HWND control) {
  const platform::gdi::Surface s = pixels(control);
  ASSERT_GT(s.width, 0);
  const std::string out = std::string(KX_TEST_BIN_DIR) + "/golden-out";
  std::filesystem::create_directories(out);
  const std::string ref = std::string(KX_SOURCE_DIR) + "/tests/golden/" + name + ".png";
  EXPECT_EQ(platform::goldenCompare(s, ref, out + "/" + name + ".actual.png", out + "/" + name + ".diff.png",
                                    golden_update::on()),
            "");
}

// A dialog window of its own with the items.
inline std::string dialog(const std::string& items) {
  return "<< /type /dialog /bbox [20 20 260 180] " + items + " >>";
}

}  // namespace ctltest
