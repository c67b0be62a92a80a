// Drawing objects in a sheet window on the kit's server: the program's frame
// and interface started as the program starts them, the classes and a dashed
// line font, a document opened by script in a window made by "aWind"; then
// the view drawn into the window and the server's frame compared with the
// window store (the headless rendering).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// The model's headers come before X11's, whose macros (None) they would meet.
#include "app/pmw.h"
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

#include "tests/view/sheet_display.h"

namespace sheet_scene {

using namespace sheet_display;

class SheetScene : public SheetDisplayTest {
 protected:
  // Starts everything and opens the document window; check HasFatalFailure.
  void openSheet() {
    startHere();
    if (HasFatalFailure()) return;
    startViews();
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
    dashed = linefontNameToNum("Dashed", 6);
    ASSERT_GT(dashed, 3);
    beforeDocument();
    ASSERT_EQ(feExecute("/kxdoc << /type /doc /name (Plan) /bbox [40 40 440 340] >> aWind def kxdoc aNewDoc"), 0)
        << readAll(logPath());
    sheet = vwGetCurSheet();
    ASSERT_TRUE(sheet && sheet->window && sheet->draftView);
    model = sheet->draftView->model;
    ASSERT_NE(model, nullptr);
    pump();
    // Around the draft view's centre, in inches of the sheet.
    const View* d = sheet->draftView;
    cx = (d->box[0] + d->box[2]) / 2;
    cy = (d->box[1] + d->box[3]) / 2;
  }

  // What a test starts before the document is made.
  virtual void beforeDocument() {}

  void store(GObj* o) { sieveInsert(model->sieve, o); }

  // Draws the view into the window; the server shows what the store holds,
  // and the colour is in it (the objects were drawn).
  void expectShown(uint32_t colour) {
    std::vector<uint32_t> pixels = shown();
    if (HasFatalFailure()) return;
    EXPECT_NE(std::count(pixels.begin(), pixels.end(), colour), 0) << std::hex << pixels[0];
  }

  // Draws the view into the window; the frame's store, which the server
  // shows.
  std::vector<uint32_t> shown() {
    // The sheet window's own paint draws its views once its events are
    // answered; until then the view is drawn here, into the window.
    pump();
    vwDrawView(sheet->draftView, 0);
    // Letting the window's device context go tells the display the store changed.
    gxSetWindow(HWND{});
    pump();
    std::vector<uint32_t> pixels;
    expectServerShowsStore("frame", &pixels);
    return pixels;
  }

  void closeSheet() {
    vwDocClose();
    vwFreeViewStack();
    classes_start::stop();
    stopHere();
  }

  Sheet* sheet = nullptr;
  Model* model = nullptr;
  double cx = 0, cy = 0;
  int32_t dashed = 0;
};

}  // namespace sheet_scene
