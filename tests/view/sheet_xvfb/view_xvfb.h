// Shared by the tests that show a sheet in a document window on a private
// X server: the view modules started as the program starts them, and the
// check that the server shows what the frame's window store holds.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "app/pmw.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "gx/gx.h"
#include "model/ctm.h"
#include "model/sieve.h"
#include "tests/ui/xvfb_helpers/store_ppm.h"
#include "tests/ui/xvfb_helpers/ui_xvfb.h"
#include "ui/uifont.h"
#include "view/vwevent.h"
#include "view/vwobj.h"
#include "view/vwops.h"
#include "view/vwsheet.h"
#include "view/vwview.h"

namespace view_xvfb {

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

// This process on the server with the view module started, and a document
// opened by script in a window "aWind" made: its sheet, or null (with a
// failure).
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

// The frame as the server shows it equals its window store, written to
// stored and handed back in store.
inline void expectServerShowsStore(::Display* dpy, const std::filesystem::path& stored,
                                   std::vector<uint32_t>* store) {
  HWND frame = appMainWnd();
  char frameTitle[256] = "";
  GetWindowTextA(frame, frameTitle, sizeof frameTitle);
  ::Window xframe = 0;
  ASSERT_TRUE(ui_xvfb::pumpFor(5000, [&] { return (xframe = xvfb_testing::findFrame(dpy, frameTitle)) != 0; }));
  ui_xvfb::settle(frame);
  ASSERT_TRUE(ui_xvfb::writeStorePpm(frame, stored.string()));
  int width = 0, height = 0;
  *store = ui_xvfb::readPpm(stored, &width, &height);
  ASSERT_GT(width, 0);
  std::vector<uint32_t> shown;
  EXPECT_TRUE(ui_xvfb::pumpFor(5000, [&] { return (shown = ui_xvfb::grab(dpy, xframe, width, height)) == *store; }))
      << ui_xvfb::differences(shown, *store, width);
}

}  // namespace view_xvfb
