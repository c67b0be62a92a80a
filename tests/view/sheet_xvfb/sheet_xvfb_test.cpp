// A sheet in a document window on a real X server: the program's frame and
// interface started as the program starts them, a document opened by script
// in a window made by "aWind". The window carries the file title, the draft
// view's centre lies at the drawing area's centre, a zoom and a roll back
// through the history leave it there, and the server shows what the window
// store holds.
#include <gtest/gtest.h>

#include "tests/ui/xvfb_helpers/store_ppm.h"
#include "tests/ui/xvfb_helpers/ui_xvfb.h"

#include "app/pmw.h"
#include "fe/stack.h"
#include "model/ctm.h"
#include "model/sieve.h"
#include "ui/uifont.h"
#include "ui/wind.h"
#include "view/doc.h"
#include "gx/gx.h"
#include "view/vwobj.h"
#include "view/vwops.h"
#include "view/vwsheet.h"
#include "view/vwview.h"

namespace {

namespace fs = std::filesystem;
using ui_xvfb::readAll;

using SheetXvfb = ui_xvfb::Suite;

// The sheet point shown at the drawing area's centre, as the script sees it.
std::pair<int32_t, int32_t> centreOnScreen(const Sheet* s) {
  const View* d = s->draftView;
  char script[128];
  std::snprintf(script, sizeof script, "%.17g %.17g aSheetToScreen", (d->box[0] + d->box[2]) / 2,
                (d->box[1] + d->box[3]) / 2);
  EXPECT_EQ(feExecute(script), 0);
  const int32_t y = feStackPeek(feOperandStack, 0)->i, x = feStackPeek(feOperandStack, 1)->i;
  feStackClear(feOperandStack);
  return {x, y};
}

TEST_F(SheetXvfb, ADocumentWindowShowsItsSheet) {
  startHere();
  if (HasFatalFailure()) return;
  sieveInit();
  ctmInit();
  gxInit();
  gxSeams.docBrush = uiDocBrush;
  vwInit();
  vwConnectModelSeams();
  vwViewConnectSeams();
  vwSheetConnectSeams();

  ASSERT_EQ(feExecute("/kxdoc << /type /doc /name (Plan) /bbox [40 40 440 340] >> aWind def kxdoc aNewDoc"), 0)
      << readAll(logPath());
  Sheet* sheet = vwGetCurSheet();
  ASSERT_TRUE(sheet && sheet->window);
  Wind* w = nullptr;
  windFromHwnd(sheet->window, &w);
  ASSERT_NE(w, nullptr);
  ui_xvfb::pump();

  char title[128] = "";
  GetWindowTextA(sheet->window, title, sizeof title);
  EXPECT_STREQ(title, "Document 1");

  int32_t area[4];
  windDrawRect(w, area);
  const std::pair<int32_t, int32_t> mid{(area[0] + area[2]) / 2, (area[1] + area[3]) / 2};
  EXPECT_EQ(centreOnScreen(sheet), mid);
  char zoom[128];
  std::snprintf(zoom, sizeof zoom, "aCurSheet 2 1 %d %d %d %d aScaleSheet2", mid.first, mid.second, mid.first,
                mid.second);
  ASSERT_EQ(feExecute(zoom), 0);
  EXPECT_EQ(sheet->zoom, 2.0);
  ASSERT_EQ(feExecute("-1 aRollSheet"), 0);
  EXPECT_EQ(sheet->zoom, 1.0);
  EXPECT_EQ(centreOnScreen(sheet), mid);

  HWND frame = appMainWnd();
  char frameTitle[256] = "";
  GetWindowTextA(frame, frameTitle, sizeof frameTitle);
  ::Window xframe = 0;
  ASSERT_TRUE(ui_xvfb::pumpFor(5000, [&] { return (xframe = xvfb_testing::findFrame(dpy, frameTitle)) != 0; }));
  ui_xvfb::settle(frame);
  const fs::path stored = home / "frame.ppm";
  ASSERT_TRUE(ui_xvfb::writeStorePpm(frame, stored.string()));
  int width = 0, height = 0;
  const std::vector<uint32_t> store = ui_xvfb::readPpm(stored, &width, &height);
  ASSERT_GT(width, 0);
  std::vector<uint32_t> shown;
  EXPECT_TRUE(ui_xvfb::pumpFor(5000, [&] { return (shown = ui_xvfb::grab(dpy, xframe, width, height)) == store; }))
      << ui_xvfb::differences(shown, store, width);

  vwDocClose();
  vwFreeViewStack();
  stopHere();
}

}  // namespace
