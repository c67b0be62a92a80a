// What the frames' Xvfb test and its headless store program share: the
// document window opened by script, the view placed in it natively, the two
// drags (the title bar by (40, 10), then the corner by (30, 20)) and the part
// of the frame's client area the two compare.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/pmw.h"
#include "base/alloc.h"
#include "fe/exec.h"
#include "gx/gx.h"
#include "model/ctm.h"
#include "model/sieve.h"
#include "platform/src/gdi_entry.h"
#include "platform/win/user.h"
#include "ui/uifont.h"
#include "view/vwevent.h"
#include "view/vwframe.h"
#include "view/vwops.h"
#include "view/vwsheet.h"
#include "view/vwview.h"

namespace frames_probe {

inline constexpr const char* kOpen =
    "/aGetSelTypeNameArray { } def /aColMaskListUpdate { } def /onKey { pop pop } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 40 440 340] >> aWind def kxdoc aNewDoc";

// The view's device rectangle before the drags, and each drag's start and
// end in client pixels of the document window.
inline constexpr int32_t kView[4] = {100, 100, 300, 200};
inline constexpr POINT kTitleFrom{150, 90}, kTitleTo{190, 100};
inline constexpr POINT kCornerFrom{341, 211}, kCornerTo{371, 231};
// The rectangle after both.
inline constexpr int32_t kAfter[4] = {140, 110, 370, 230};
// The part of the drawing area compared (the window fills screens of any
// size): the view, its frame and some of the draft view around them.
inline constexpr int32_t kCompare[4] = {0, 0, 420, 260};

// The view modules started as the program starts them, the document opened
// and a view titled "View 1" placed and made active: the sheet, or null.
inline Sheet* open() {
  sieveInit();
  ctmInit();
  gxInit();
  gxSeams.docBrush = uiDocBrush;
  vwInit();
  vwConnectModelSeams();
  vwSheetConnectSeams();
  vwEventConnectSeams();
  if (feExecute(kOpen) != 0) return nullptr;
  Sheet* s = vwGetCurSheet();
  if (!s || !s->window) return nullptr;
  double from[16], box[4];
  vwScreenToSheetXform(s, from);
  vwScreenBoxToSheetBox(kView, from, box);
  const double ltrb[4] = {box[0], box[3], box[2], box[1]};
  View* v = vwGetNewView2(s->draftView->model, s, ltrb, false);
  if (!v) return nullptr;
  strFree(&v->name);
  strMake("View 1", 6, &v->name);
  v->nameLen = 6;
  vwSetCurView(v);
  vwViewActivate(v);
  vwEraseSheet(s);
  return s;
}

// Where the document window's client area lies in the frame's.
inline POINT docOrigin(const Sheet* s) {
  POINT doc{0, 0}, frame{0, 0};
  ClientToScreen(s->window, &doc);
  ClientToScreen(appMainWnd(), &frame);
  return POINT{doc.x - frame.x, doc.y - frame.y};
}

// The compared part of the sheet cut from the frame's client pixels (width
// given).
inline std::vector<uint32_t> sheetPixels(const std::vector<uint32_t>& frame, int width, const Sheet* s) {
  const POINT at = docOrigin(s);
  std::vector<uint32_t> out;
  for (int y = s->screenBox[1] + kCompare[1]; y < s->screenBox[1] + kCompare[3]; ++y)
    for (int x = s->screenBox[0] + kCompare[0]; x < s->screenBox[0] + kCompare[2]; ++x) {
      const size_t i = static_cast<size_t>((at.y + y) * width + at.x + x);
      out.push_back(i < frame.size() ? frame[i] & 0xFFFFFF : ~0u);
    }
  return out;
}

// The compared part of the sheet as the frame's backing store holds it,
// written to a binary PPM (a headless program's).
inline bool writeSheetPpm(const Sheet* s, const std::string& path) {
  HWND frame = appMainWnd();
  const platform::gdi::Surface* store = platform::gdi::windowStore(frame);
  if (!store) return false;
  RECT wr{};
  GetWindowRect(frame, &wr);
  POINT client{0, 0};
  ClientToScreen(frame, &client);
  const POINT doc = docOrigin(s);
  const int x0 = client.x - wr.left + doc.x, y0 = client.y - wr.top + doc.y;
  const int w = kCompare[2] - kCompare[0], h = kCompare[3] - kCompare[1];
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << w << " " << h << "\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int sx = x0 + s->screenBox[0] + kCompare[0] + x, sy = y0 + s->screenBox[1] + kCompare[1] + y;
      const uint32_t p = sx >= 0 && sy >= 0 && sx < store->width && sy < store->height ? store->row(sy)[sx] : 0;
      const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
      out.write(rgb, 3);
    }
  return static_cast<bool>(out);
}

}  // namespace frames_probe
