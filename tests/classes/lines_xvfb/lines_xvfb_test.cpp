// Lines and points in a sheet window on a real X server: the program's frame
// and interface started as the program starts them, a document opened by
// script in a window made by "aWind", a dashed line with arrowheads at both
// ends and points of three styles stored in its model and drawn; the server
// shows exactly what the window store (the headless rendering) holds.
#include <gtest/gtest.h>

// The model's headers come before X11's, whose macros (None) they would meet.
#include "app/pmw.h"
#include "classes/arrow.h"
#include "classes/line.h"
#include "classes/point.h"
#include "classes/ptmark.h"
#include "fe/stack.h"
#include "gx/gx.h"
#include "model/ctm.h"
#include "model/gobject.h"
#include "model/lnfont.h"
#include "model/pen.h"
#include "model/penop.h"
#include "model/sieve.h"
#include "model/vertex.h"
#include "ui/uifont.h"
#include "ui/wind.h"
#include "view/doc.h"
#include "view/vwdraw.h"
#include "view/vwmodel.h"
#include "view/vwobj.h"
#include "view/vwops.h"
#include "view/vwsheet.h"
#include "view/vwview.h"
#include "tests/classes/classes_start.h"

#include "tests/ui/xvfb_helpers/store_ppm.h"
#include "tests/ui/xvfb_helpers/ui_xvfb.h"
#include "tests/view/sheet_xvfb/view_xvfb.h"

namespace {

namespace fs = std::filesystem;
using ui_xvfb::readAll;

using LinesXvfb = ui_xvfb::Suite;

void storeInModel(Model* m, GObj* o) { sieveInsert(m->sieve, o); }

TEST_F(LinesXvfb, ASheetWindowShowsItsLinesAndPointsAsTheStoreHoldsThem) {
  startHere();
  if (HasFatalFailure()) return;
  view_xvfb::startViews();
  vwConnectDrawSeams();
  objSeams.docIds = [](void*, uint8_t* tag, uint32_t** counter) {
    static uint32_t ids = uint32_t{1} << 24;  // the tag in the top byte, as a document keeps it
    *tag = 1;
    *counter = &ids;
    return true;
  };
  ASSERT_TRUE(classes_start::start());
  linefontTableInit();
  const double dashes[] = {0.3, 0.15, 0.08, 0.15};
  ASSERT_EQ(linefontDefine(0, "Dashed", 6, 4, dashes), 0);
  const int32_t dashed = linefontNameToNum("Dashed", 6);
  ASSERT_GT(dashed, 3);

  ASSERT_EQ(feExecute("/kxdoc << /type /doc /name (Plan) /bbox [40 40 440 340] >> aWind def kxdoc aNewDoc"), 0)
      << readAll(logPath());
  Sheet* sheet = vwGetCurSheet();
  ASSERT_TRUE(sheet && sheet->window && sheet->draftView);
  Model* model = sheet->draftView->model;
  ASSERT_NE(model, nullptr);
  ui_xvfb::pump();

  // Around the draft view's centre, in inches of the sheet.
  const View* d = sheet->draftView;
  const double cx = (d->box[0] + d->box[2]) / 2, cy = (d->box[1] + d->box[3]) / 2;
  const double normal[3] = {0, 0, 1};
  const double p0[3] = {cx - 1.5, cy + 0.5, 0}, p1[3] = {cx + 1.5, cy + 0.5, 0};
  auto* line = reinterpret_cast<LineObj*>(lineMake(p0, p1));
  line->g.style = static_cast<uint8_t>(dashed);
  line->g.color = 1;
  line->styleWord = static_cast<uint16_t>(kArrowAtStart | kArrowAtEnd | lnstyleFind(0, 1.0f, 0.3f, 0.15f, normal));
  lineUpdateStyle(&line->g);
  storeInModel(model, &line->g);
  const int32_t styles[] = {1, 4, 7};
  for (int i = 0; i < 3; ++i) {
    const double at[3] = {cx - 1 + i, cy - 0.5, 0};
    GObj* p = ptObjMake(at);
    p->style = static_cast<uint8_t>(styles[i]);
    storeInModel(model, p);
  }
  // The sheet window's own paint draws its views once its events are
  // answered; until then the view is drawn here, into the window.
  ui_xvfb::pump();
  vwDrawView(sheet->draftView, 0);
  // Letting the window's device context go tells the display the store changed.
  gxSetWindow(HWND{});
  ui_xvfb::pump();

  // The frame on the server equals its store (the document window inside it),
  // and the line's red is in the store: the objects were drawn.
  std::vector<uint32_t> store;
  view_xvfb::expectServerShowsStore(dpy, home / "frame.ppm", &store);
  if (HasFatalFailure()) return;
  EXPECT_NE(std::count(store.begin(), store.end(), 0xFF0000u), 0) << std::hex << store[0];

  vwDocClose();
  vwFreeViewStack();
  classes_start::stop();
  stopHere();
}

}  // namespace
