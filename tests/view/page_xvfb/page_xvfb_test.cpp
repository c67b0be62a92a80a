// A sheet's page grid on a real X server: with "plotshow" set the grey grid
// shows on the server as the window store holds it, a printed page leaves
// the screen as it was, and a left drag by xdotool through "aCreatPlot"
// moves the plot area by the mouse movement.
#include <gtest/gtest.h>

#include "tests/platform/gdi_test_util.h"
#include "tests/view/sheet_display.h"

#include "fe/stack.h"
#include "tools/plotdrag.h"
#include "ui/print.h"
#include "ui/wind.h"
#include "view/doc.h"
#include "view/vwevent.h"
#include "view/vwpage.h"
#include "view/vwprint.h"

namespace {

namespace fs = std::filesystem;
using namespace sheet_display;

using PageXvfb = SheetDisplayTest;

// The plan of sheet_display with the page seams the program connects.
Sheet* openPlan() {
  Sheet* sheet = sheet_display::openPlan();
  vwPageConnectSeams();
  gxSeams.isPrinting = vwIsPrinting;
  vwToolOps.creatPlot = plotCreate;
  return sheet;
}

void closePlan() {
  vwDocClose();
  vwFreeViewStack();
  vwToolOpsReset();
}

std::array<int32_t, 4> plotOnScreen(const Sheet* s) {
  std::array<int32_t, 4> box{};
  vwPlotScreenBox(s, box.data());
  return box;
}

TEST_F(PageXvfb, TheGridShowsAsStoredAndAPrintedPageLeavesTheScreen) {
  startHere();
  if (HasFatalFailure()) return;
  Sheet* sheet = openPlan();
  ASSERT_NE(sheet, nullptr) << readAll(logPath());
  std::vector<uint32_t> plain, shown, after;
  expectServerShowsStore("plain", &plain);
  ASSERT_EQ(feExecute("aCurDoc /plotshow true put aCurSheet /pagesacross 2 put aInvalAll"), 0);
  expectServerShowsStore("grid", &shown);
  size_t changed = 0;
  for (size_t i = 0; i < plain.size() && i < shown.size(); ++i) changed += plain[i] != shown[i];
  EXPECT_GT(changed, 100u) << "the grid's outline and page line";

  gditest::MemDc page(850, 1100);
  PrintPort port{page.dc, 100, 100, {0, 0, 850, 1100}};
  Wind* printer = windCreateOffscreen(kGxPortWindow, port.page);
  const double res[2] = {100, -100};
  const GxRect r{0, 0, 850, 1100};
  gxPushPort(page.dc, res, &r);
  EXPECT_EQ(vwPrintPage(printer, 2, vwGetCurDoc(), &port), 0);
  gxPopPort();
  windRelease(printer);
  expectServerShowsStore("printed", &after);
  EXPECT_EQ(after, shown) << "the screen after printing is the screen before";
  closePlan();
  stopHere();
}

TEST_F(PageXvfb, AnXdotoolDragMovesThePlotArea) {
  KX_NEEDS_XDOTOOL();
  startHere();
  if (HasFatalFailure()) return;
  Sheet* sheet = openPlan();
  ASSERT_NE(sheet, nullptr) << readAll(logPath());
  ASSERT_EQ(feExecute("aCurDoc /plotshow true put /kxClicks 0 def "
                      "/onKey { pop 4096 eq { /kxClicks kxClicks 1 add def aEventPos 2 array astore aCreatPlot } if } def"),
            0);
  pump();
  const std::array<int32_t, 4> start = plotOnScreen(sheet);
  const RECT box = sheet->rect;  // the client area on the screen
  // Inside the area, away from its corners.
  const int x = box.left + (start[0] + start[2]) / 2 + 7, y = box.top + (start[1] + start[3]) / 2 + 5;
  // The first input after start-up may be lost: clicked until one arrives.
  ASSERT_TRUE(until([&] {
    xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    return pumpFor(1000, clickArrived);
  }, 20000));
  ASSERT_EQ(plotOnScreen(sheet), start) << "a click moves nothing";
  // Paced and left running while this process takes the events, so that the
  // drag sees the moves before the release.
  const pid_t xdotool = start_spawn::spawn("/usr/bin/xdotool", {"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1", "sleep", "0.3", "mousemove",
              std::to_string(x + 15), std::to_string(y + 10), "sleep", "0.3", "mousemove", std::to_string(x + 30),
              std::to_string(y + 20), "sleep", "0.3", "mouseup", "1"},
                                           {{"DISPLAY", display.c_str()}}, home, home / "xdotool.txt");
  const std::array<int32_t, 4> want{start[0] + 30, start[1] + 20, start[2] + 30, start[3] + 20};
  EXPECT_TRUE(pumpFor(5000, [&] { return plotOnScreen(sheet) == want; }))
      << plotOnScreen(sheet)[0] << " " << plotOnScreen(sheet)[1] << " against " << want[0] << " " << want[1];
  EXPECT_EQ(start_spawn::waitExit(xdotool, 10000), 0) << readAll(home / "xdotool.txt");
  std::vector<uint32_t> store;
  expectServerShowsStore("dragged", &store);
  closePlan();
  stopHere();
}

}  // namespace
