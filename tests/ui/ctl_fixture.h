// A headless program with the interface started, for the tests of dialog
// controls: builds "kxd" from script, evaluates script to text, finds a
// control's record by item, and reads and compares a window's pixels.
// Entries that run log themselves into the array "kxran": a procedure from
// logs(name), or a character code given to "kxmark".
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/pmw.h"
#include "app/uistart.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "gx/gx.h"
#include "model/ctab.h"
#include "platform/src/gdi_entry.h"
#include "platform/src/png.h"
#include "platform/src/surface.h"
#include "tests/golden_update.h"
#include "tests/platform/golden_store.h"
#include "ui/dialog.h"
#include "ui/uifont.h"
#include "ui/uiutil.h"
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
    ASSERT_EQ(run("/kxran [] def /aDialogExec { exec } def "
                  "/kxadd { /kxw exch def /kxran [ kxran aload pop kxw ] def } def "
                  "/kxmark { 1 string dup 0 4 -1 roll put cvn kxadd } def"),
              0);
  }
  void TearDown() override {
    feStackClear(feOperandStack);
    run("/kxd null def");
    uiExit();
    ctabClose();  // a bitmap picture makes the cube's table
    feClose();
    gxExit();  // the colour, pen and output a test set stay for the next one otherwise
    appClose(nullptr);
    windFrameSeamsReset();
    uiColorSeamsReset();
    uiSeamsReset();
    std::filesystem::remove_all(root_);
  }

  static int run(const std::string& script) { return feExecute(script.c_str()); }
  // A procedure that appends the name to "kxran".
  static std::string logs(const std::string& name) { return "{ /" + name + " kxadd }"; }
  // The logged names run together: one character each from "kxmark".
  static std::string marks() {
    std::string out;
    for (char ch : eval("kxran"))
      if (ch != '[' && ch != ']' && ch != ' ') out += ch;
    return out;
  }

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
  // "kxd" with the items in a window of 300 x 200 at (40, 40), painted.
  static DlgRec* buildItems(const std::string& items) {
    DlgRec* d = build("<< /type /dialog /bbox [40 40 340 240] " + items + " >>");
    if (d && d->hwnd) UpdateWindow(d->hwnd);
    return d;
  }

  // The value left by the script: integers, booleans, null, strings and
  // names, arrays of them in brackets; "error N" when it fails.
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
        for (int32_t k = 0; k < feArrayLength(v); ++k) out += (k ? " " : "") + text(feArrayAt(v, k));
        return out + "]";
      }
      default: return "?";
    }
  }

  template <class T>
  static T* ctl(const DlgRec* d, int32_t i) {
    return i < d->count ? static_cast<T*>(d->slots[i].ctl) : nullptr;
  }

  std::filesystem::path root_;
};

// A dialog window of its own with the items.
inline std::string dialog(const std::string& items) {
  return "<< /type /dialog /bbox [20 20 260 180] " + items + " >>";
}

// Paints what waits to be painted.
inline void pump() {
  MSG m;
  while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// A pixel of the window's client area (0x00RRGGBB) from its backing store,
// or ~0 outside.
inline uint32_t pixel(HWND top, int32_t x, int32_t y) {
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

// Shows the dialog's window (a top-level window of its own) and compares its
// whole store with the reference image.
inline void expectShown(const DlgRec* d, const std::string& golden) {
  ShowWindow(d->hwnd, SW_SHOW);
  UpdateWindow(d->hwnd);
  for (HWND c = GetWindow(d->hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) UpdateWindow(c);
  goldentest::expectStore(golden, d->hwnd);
}

}  // namespace ctltest
