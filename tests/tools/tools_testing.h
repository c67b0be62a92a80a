// The drawing classes and the tools started over a document with one model
// shown in a sheet window, the tracking built-ins registered, and scripted
// mouse input on the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fe/exec.h"
#include "fe/stack.h"
#include "gx/dpmouse.h"
#include "gx/gx.h"
#include "platform/testing.h"
#include "tests/classes/classes_testing.h"
#include "tools/ietrack.h"
#include "tools/track.h"
#include "tools/tracksnap.h"
#include "view/doc.h"
#include "view/modelvars.h"
#include "view/undo.h"
#include "view/vwmodel.h"
#include "view/vwobj.h"
#include "view/wplane.h"
#include "base/errcodes.h"

namespace tools_testing {

class Tools : public ::testing::Test, public classes_testing::ClassWorld {
 protected:
  void SetUp() override {
    startClasses();
    platform::testing::setClockStep(1);
    ieInit();
    trackInit();
    objSeams.curObjRemove = [](GObj* obj) { curObjRemove(obj); };
    objSeams.modelVarsChanged = curObjChanged;
    m = model();
    s = sheet(m, 300, 200);
    vwSetCurSheet(s);
    gxSetWindow(windows.back());
    ASSERT_EQ(vwGetCurModel(), m);
    // What the interface's scripts give the tools.
    ASSERT_EQ(feExecute("/aUpdate { } def /aOnState { pop } def /aFeedbackSetup { pop pop } def "
                        "/aLineFeedback { null } def /aLineFeedbackC { null } def /aFeedBoxShow { } def "
                        "/aToolDict 4 dict def"),
              0);
  }
  void TearDown() override {
    ieClear();
    ieClose();
    trackClose();
    dpMouseReset();
    trackSnapSeamsReset();
    if (feOperandStack) feStackClear(feOperandStack);
    gxSetWindow(HWND{});
    stopClasses();
  }

  // Queues the pixels the held button passes through; the button comes up
  // after the last.
  static void queue(std::vector<POINT> path) { dpQueueMouse(static_cast<int32_t>(path.size()), path.data()); }

  static int32_t count() {
    int32_t n = 0;
    ieGetPtBuf(nullptr, &n);
    return n;
  }
  static const IePoint& entry(int32_t i) {
    IePoint* b = nullptr;
    ieGetPtBuf(&b, nullptr);
    return b[i];
  }
  // Runs the script and answers its error code; the operands stay.
  static int run(const std::string& script) { return feExecute(script.c_str()); }
  static double popReal() {
    FeObj v;
    fePopOpStack(&v);
    double r = 0;
    feValNum(&v, &r);
    feFree(&v);
    return r;
  }
  static std::vector<double> popReals() {
    FeObj v;
    fePopOpStack(&v);
    double r[16];
    int32_t n = 16;
    feValReals(&v, &n, r);
    feFree(&v);
    return {r, r + n};
  }
  ModelVars* vars() const { return m->vars; }

  // Undo for the fixture's document, its files in a folder of the test's
  // own: a document gets its undo record when it becomes current after
  // another. undoOff closes the documents and ends it.
  void undoOn(const std::string& tag) {
    undoHome = std::filesystem::temp_directory_path().string() + "/" + tag + "-" + std::to_string(::getpid());
    ::setenv("XDG_DATA_HOME", undoHome.c_str(), 1);
    undoConnectSeams();
    undoInit();
    Doc* other = vwDocNew();
    vwDocLink(other);
    vwSetCurDoc(other);
    vwSetCurDoc(doc);
    vwSetCurSheet(s);
    ASSERT_EQ(vwGetCurModel(), m);
  }
  void undoOff() {
    vwDocClose();
    undoClose();
    undoSeamsReset();
    ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(undoHome);
  }
  std::string undoHome;

  Model* m = nullptr;
  Sheet* s = nullptr;
};

}  // namespace tools_testing
