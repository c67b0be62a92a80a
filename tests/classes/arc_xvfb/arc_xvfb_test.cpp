// Arcs in a sheet window on a real X server: the program's frame and
// interface started as the program starts them, a document opened by script
// in a window made by "aWind", an open arc, a dashed circle and an arc with
// arrowheads at both ends stored in its model and drawn; the server shows
// exactly what the window store (the headless rendering) holds.
#include <gtest/gtest.h>

#include <cmath>

// The model's headers come before X11's, whose macros (None) they would meet.
#include "app/pmw.h"
#include "classes/arc.h"
#include "classes/arcgeom.h"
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

using ArcXvfb = ui_xvfb::Suite;

void storeInModel(Model* m, GObj* o) { sieveInsert(m->sieve, o); }

TEST_F(ArcXvfb, ASheetWindowShowsItsArcsAsTheStoreHoldsThem) {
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
  auto arc = [&](double x, double y, double r, double a0, double sweep, uint16_t flags) {
    auto* a = reinterpret_cast<ArcObj*>(objNew(arcClass()));
    double c[3] = {x, y, 0}, s[3], e[3];
    vectSet3(s, x + r * std::cos(2 * M_PI * a0), y + r * std::sin(2 * M_PI * a0), 0);
    vectSet3(e, x + r * std::cos(2 * M_PI * (a0 + sweep)), y + r * std::sin(2 * M_PI * (a0 + sweep)), 0);
    vertexSet(c, &a->centre);
    vertexSet(s, &a->start);
    vertexSet(e, &a->end);
    a->flags = flags;
    arcSetNormal(a, normal);
    objChanged(&a->g, 0);
    return a;
  };
  ArcObj* open = arc(cx - 1.2, cy + 0.4, 0.6, 0.1, 0.6, 0);
  open->g.color = 4;
  storeInModel(model, &open->g);
  ArcObj* circle = arc(cx, cy - 0.3, 0.8, 0, 1, kArcFullCircle);
  circle->g.style = static_cast<uint8_t>(dashed);
  circle->g.color = 1;
  storeInModel(model, &circle->g);
  ArcObj* arrows = arc(cx + 1.3, cy + 0.2, 0.7, 0.3, 0.4, 0);
  arrows->style = static_cast<uint16_t>(kArcArrowStart | kArcArrowEnd | lnstyleFind(0, 1.0f, 0.3f, 0.15f, normal));
  storeInModel(model, &arrows->g);
  // The sheet window's own paint draws its views once its events are
  // answered; until then the view is drawn here, into the window.
  ui_xvfb::pump();
  vwDrawView(sheet->draftView, 0);
  // Letting the window's device context go tells the display the store changed.
  gxSetWindow(HWND{});
  ui_xvfb::pump();

  // The frame on the server equals its store (the document window inside it),
  // and the circle's red is in the store: the objects were drawn.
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
