// A sheet in a document window on a real X server: the program's frame and
// interface started as the program starts them, a document opened by script
// in a window made by "aWind". The window carries the file title, the draft
// view's centre lies at the drawing area's centre, a zoom and a roll back
// through the history leave it there, and the server shows what the window
// store holds; a middle-button drag by xdotool pans by the mouse movement.
#include <gtest/gtest.h>

#include "tests/view/sheet_display.h"

#include "app/pmw.h"
#include "fe/stack.h"
#include "model/ctm.h"
#include "model/sieve.h"
#include "ui/uifont.h"
#include "ui/wind.h"
#include "view/doc.h"
#include "view/vdef.h"
#include "gx/gx.h"
#include "view/vwobj.h"
#include "view/vwops.h"
#include "view/vwsheet.h"
#include "view/vwevent.h"
#include "view/vwview.h"

namespace {

namespace fs = std::filesystem;
using namespace sheet_display;

using SheetXvfb = SheetDisplayTest;

// Where a sheet point shows, as the script sees it.
std::pair<int32_t, int32_t> sheetOnScreen(double sx, double sy) {
  char script[128];
  std::snprintf(script, sizeof script, "%.17g %.17g aSheetToScreen", sx, sy);
  EXPECT_EQ(feExecute(script), 0);
  const int32_t y = feStackPeek(feOperandStack, 0)->i, x = feStackPeek(feOperandStack, 1)->i;
  feStackClear(feOperandStack);
  return {x, y};
}

// The sheet point shown at the drawing area's centre.
std::pair<int32_t, int32_t> centreOnScreen(const Sheet* s) {
  const View* d = s->draftView;
  return sheetOnScreen((d->box[0] + d->box[2]) / 2, (d->box[1] + d->box[3]) / 2);
}

// Whether the current view's direction has that name, as a script reads it.
bool directionIs(const char* name) {
  const std::string script = std::string("aCurView /vdirname get (") + name + ") eq";
  EXPECT_EQ(feExecute(script.c_str()), 0);
  const bool is = feStackDepth(feOperandStack) == 1 && feStackPeek(feOperandStack, 0)->i != 0;
  feStackClear(feOperandStack);
  return is;
}

using sheet_display::openPlan;

TEST_F(SheetXvfb, ADocumentWindowShowsItsSheet) {
  startHere();
  if (HasFatalFailure()) return;
  Sheet* sheet = openPlan();
  ASSERT_NE(sheet, nullptr) << readAll(logPath());
  Wind* w = nullptr;
  windFromHwnd(sheet->window, &w);
  ASSERT_NE(w, nullptr);
  pump();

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

  expectServerShowsStore("frame");

  vwDocClose();
  vwFreeViewStack();
  stopHere();
}

TEST_F(SheetXvfb, AMiddleDragPansByTheMouseMovementAndTheServerShowsTheStore) {
  KX_NEEDS_XDOTOOL();
  startHere();
  if (HasFatalFailure()) return;
  Sheet* sheet = openPlan();
  ASSERT_NE(sheet, nullptr) << readAll(logPath());
  ASSERT_EQ(feExecute("/kxClicks 0 def /onKey { pop pop /kxClicks kxClicks 1 add def } def /aCursClaw { null } def"),
            0);
  pump();
  const RECT box = sheet->rect;  // the client area on the screen
  const int x = box.left + 100, y = box.top + 100;
  // A click first: moves reach the active document window only. The first
  // input after start-up may be lost: clicked until one arrives.
  ASSERT_TRUE(until([&] {
    xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    return pumpFor(1000, clickArrived);
  }, 20000));
  const auto before = sheetOnScreen(0, 0);
  xdotool({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "2", "mousemove",
              std::to_string(x + 30), std::to_string(y + 20), "mouseup", "2"});
  const std::pair<int32_t, int32_t> expected{before.first + 30, before.second + 20};
  EXPECT_TRUE(pumpFor(5000, [&] { return sheetOnScreen(0, 0) == expected; }))
      << "from " << before.first << " " << before.second << " to " << sheetOnScreen(0, 0).first << " "
      << sheetOnScreen(0, 0).second;
  expectServerShowsStore("panned");

  vwDocClose();
  vwFreeViewStack();
  stopHere();
}

// With the document showing its plane, a view direction turns the draft
// view's plane icon, on the server as in the store.
TEST_F(SheetXvfb, AViewDirectionTurnsThePlaneIconOnTheServer) {
  startHere();
  if (HasFatalFailure()) return;
  vdefConnectSeams();
  Sheet* sheet = openPlan();
  ASSERT_NE(sheet, nullptr) << readAll(logPath());
  ASSERT_EQ(feExecute("aCurDoc /showplane true put (Isometric) aViewDirFind pop aViewDirSet"), 0);
  EXPECT_TRUE(directionIs("Isometric"));
  std::vector<uint32_t> isometric, top;
  expectServerShowsStore("isometric", &isometric);
  ASSERT_EQ(feExecute("(Top) aViewDirFind pop aViewDirSet"), 0);
  EXPECT_TRUE(directionIs("Top"));
  expectServerShowsStore("top", &top);
  EXPECT_NE(isometric, top);

  vwDocClose();
  vwFreeViewStack();
  stopHere();
}

}  // namespace
