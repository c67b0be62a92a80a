// Shared by the tests that show a sheet in a document window on a private
// X server: the view modules started as the program starts them, and the
// check that the server shows what the frame's window store holds.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "app/pmw.h"
#include "gx/gx.h"
#include "model/ctm.h"
#include "model/sieve.h"
#include "tests/ui/xvfb_helpers/store_ppm.h"
#include "tests/ui/xvfb_helpers/ui_xvfb.h"
#include "ui/uifont.h"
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
