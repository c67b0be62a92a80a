// The tests that show a sheet in a document window of their own process on
// the kit's server: the view modules started as the program starts them, a
// document opened by script in a window "aWind" made, and the check that the
// server shows what the frame's window store holds, keeping both pictures
// when it does not. Include after gtest.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/pmw.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "gx/gx.h"
#include "model/ctm.h"
#include "model/sieve.h"
#include "tests/kit/display.h"
#include "tests/ui/xvfb_helpers/store_ppm.h"
#include "tests/ui/inprocess_display.h"
#include "ui/uifont.h"
#include "view/vwevent.h"
#include "view/vwobj.h"
#include "view/vwops.h"
#include "view/vwsheet.h"
#include "view/vwview.h"

namespace sheet_display {

using namespace kit;

inline void startViews() {
  sieveInit();
  ctmInit();
  gxInit();
  gxSeams.docBrush = uiDocBrush;
  vwInit();
  vwConnectModelSeams();
  vwViewConnectSeams();
  vwSheetConnectSeams();
}

// A document opened by script in a window "aWind" made: its sheet, or null
// (with a failure).
inline Sheet* openPlan() {
  startViews();
  vwEventConnectSeams();
  EXPECT_EQ(feExecute("/kxdoc << /type /doc /name (Plan) /bbox [40 40 440 340] >> aWind def kxdoc aNewDoc"), 0);
  Sheet* sheet = vwGetCurSheet();
  EXPECT_TRUE(sheet && sheet->window);
  return sheet && sheet->window ? sheet : nullptr;
}

// Whether a script's "onKey" has counted a click in "kxClicks".
inline bool clickArrived() {
  const bool some = feExecute("kxClicks") == 0 && feStackPeek(feOperandStack, 0)->i > 0;
  feStackClear(feOperandStack);
  return some;
}

class SheetDisplayTest : public InProcessTest {
 protected:
  fs::path logPath() const { return home / "fe.log"; }

  // The frame as the server shows it equals its window store, handed back
  // in `store` when asked for; when it does not, both pictures are kept
  // under the name.
  void expectServerShowsStore(const std::string& name, std::vector<uint32_t>* store = nullptr) {
    std::vector<uint32_t> own;
    if (!store) store = &own;
    HWND f = appMainWnd();
    char frameTitle[256] = "";
    GetWindowTextA(f, frameTitle, sizeof frameTitle);
    ::Window xframe = 0;
    ASSERT_TRUE(pumpFor(5000, [&] { return (xframe = findWindow(dpy, frameTitle)) != 0; })) << windowList(dpy);
    ui_xvfb::settle(f);
    const fs::path stored = home / (name + ".ppm");
    ASSERT_TRUE(ui_xvfb::writeStorePpm(f, stored.string()));
    const Snap want = readSnap(stored);
    *store = want.pixels;
    ASSERT_GT(want.width, 0);
    std::vector<uint32_t> shown;
    if (pumpFor(5000, [&] { return (shown = grabArea(dpy, xframe, 0, 0, want.width, want.height)) == *store; }))
      return;
    ADD_FAILURE() << name << ": the server's frame does not come to show its store"
                  << differences(shown, *store, want.width) << "; the pictures are "
                  << keep(name + "_store.ppm", *store, want.width, want.height).string() << " and "
                  << keep(name + "_x.ppm", shown, want.width, want.height).string();
  }
};

}  // namespace sheet_display
