// The fixture of the window tests: a frame, the interpreter and the user
// interface started, windows made through "aWind" and held as script values,
// and a probe object that records what its window offers it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/pmw.h"
#include "app/uistart.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "platform/testing.h"
#include "ui/uifont.h"
#include "ui/wind.h"
#include "ui/windproc.h"

namespace wind_fixture {

namespace fs = std::filesystem;
namespace pt = platform::testing;

inline void pump() {
  MSG m;
  for (;;) {
    if (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    } else if (pt::pendingInput() == 0) {
      return;
    }
  }
}

// A test object to attach: it records the messages the window offers and,
// told so, detaches itself when asked to close.
struct Probe {
  ObjHeader h;
  Wind* wind;
  bool leaves;
  std::vector<UINT> seen;
};
inline uint16_t probeClass;
inline int32_t probeMethod(void* rec, int32_t msg, intptr_t a, intptr_t, intptr_t) {
  auto* p = static_cast<Probe*>(rec);
  if (msg == kObjmWinMessage) p->seen.push_back(static_cast<UINT>(a));
  if (msg == kObjmWinClose && p->leaves) windDetach(p->wind, p);
  return 0;
}

class WindTest : public ::testing::Test {
 public:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kxwind_" + std::to_string(::getpid()));
    fs::create_directories(root_);
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    pt::clearAnswers();
    if (withFrame_) {
      ASSERT_TRUE(appInit(HINSTANCE{}, SW_SHOW));
    }
    uiConnectFrame();
    ASSERT_EQ(feInitFresh(), 0);
    uiInit();
    probeClass = objClassDefD("wprobe", 0, probeMethod);
  }
  void TearDown() override {
    drop();
    uiExit();
    feClose();
    if (withFrame_) appClose(nullptr);
    windFrameSeamsReset();
    uiColorSeamsReset();
    uiSeamsReset();
    pt::clearAnswers();
    pt::clearInput();
    fs::remove_all(root_);
  }

  // Runs the script; its error, or 0.
  static int run(const std::string& script) { return feExecute(script.c_str()); }
  // A window from "aWind" with the argument's text; the test holds the value.
  Wind* make(const std::string& arg) {
    if (run(arg + " aWind") != 0) return nullptr;
    if (feStackDepth(feOperandStack) == 0) return nullptr;
    FeObj v;
    fePop(feOperandStack, &v);
    if (!feIs(&v, FeType::Instance)) {
      feFree(&v);
      return nullptr;
    }
    held_.push_back(v);
    return static_cast<Wind*>(v.inst);
  }
  void push(Wind* w) {
    for (const FeObj& v : held_)
      if (v.inst == w) {
        FeObj copy;
        feDup(&v, &copy);
        fePushFree(&feOperandStack, &copy);
        return;
      }
    ADD_FAILURE() << "not held";
  }
  int put(Wind* w, const std::string& key, const std::string& value) {
    push(w);
    int rc = run("/" + key + " " + value + " put");
    feStackClear(feOperandStack);
    return rc;
  }
  // The key's value as text, or "error N".
  std::string get(Wind* w, const std::string& key) {
    push(w);
    int rc = run("/" + key + " get");
    if (rc != 0) {
      feStackClear(feOperandStack);
      return "error " + std::to_string(rc);
    }
    FeObj v;
    fePop(feOperandStack, &v);
    std::string out = show(&v);
    feFree(&v);
    return out;
  }
  static std::string show(const FeObj* v) {
    switch (feTypeOf(v)) {
      case FeType::Int: return std::to_string(v->i);
      case FeType::Bool: return v->u16 ? "true" : "false";
      case FeType::Null: return "null";
      case FeType::String: {
        const char* text;
        int32_t n;
        feValText(v, &text, &n);
        return "(" + std::string(text, static_cast<size_t>(n)) + ")";
      }
      case FeType::Array: {
        std::string out = "[";
        for (int32_t k = 0; k < feArrayLength(v); ++k) out += (k ? " " : "") + show(feArrayAt(v, k));
        return out + "]";
      }
      default: return "?";
    }
  }
  // Runs the script: "error N", or the operand stack shown bottom first and
  // then cleared.
  static std::string results(const std::string& script) {
    int rc = run(script);
    std::string out = rc ? "error " + std::to_string(rc) : "";
    const int32_t depth = feStackDepth(feOperandStack);
    std::vector<std::string> shown;
    for (int32_t k = 0; rc == 0 && k < depth; ++k) {
      FeObj v;
      fePop(feOperandStack, &v);
      shown.insert(shown.begin(), show(&v));
      feFree(&v);
    }
    for (const std::string& s : shown) out += (out.empty() ? "" : " ") + s;
    feStackClear(feOperandStack);
    return out;
  }
  // Gives up every value the test holds: the windows go.
  void drop() {
    feStackClear(feOperandStack);
    for (FeObj& v : held_) feFree(&v);
    held_.clear();
  }

  std::vector<FeObj> held_;
  bool withFrame_ = true;
  fs::path root_;
};

}  // namespace wind_fixture
