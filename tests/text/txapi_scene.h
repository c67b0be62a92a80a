// The reviewed picture of placement: one-line texts made by textMake around
// one marked anchor in each cell of a 3 x 3 grid, under the nine
// placements (top, middle, bottom by left, centre, right), each with its
// box's outline. Drawn into a 400 x 300 store whose output transform maps
// text inches to pixels as kPlacementOut does.
#pragma once

#include <cstring>
#include <vector>

#include "fe/class.h"
#include "gx/gx.h"
#include "model/gobj.h"
#include "text/txapi.h"
#include "view/vwdrawc.h"

namespace txapi_scene {

inline constexpr int kW = 400, kH = 300;
inline constexpr double kDpi = 96;
inline constexpr double kPlacementOut[16] = {kDpi, 0, 0, 20, 0, -kDpi, 0, 20, 0, 0, 1, 0, 0, 0, 0, 1};

// The texts made, for the caller to free.
inline std::vector<GObj*> drawPlacements() {
  GxRect all{0, 0, kW, kH};
  gxFillRect(&all, 0);
  const int32_t vertical[3] = {0x0, 0x3, 0x1}, horizontal[3] = {0x00, 0x20, 0x30};
  const char* words[3] = {"Top", "Middle", "Bottom"};
  std::vector<GObj*> made;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      // Anchors on whole pixels: (70 + 130 col, 55 + 95 row).
      const double anchor[3] = {(50.0 + 130 * col) / kDpi, (20.0 - 55 - 95 * row) / kDpi, 0};
      const int32_t j = vertical[row] | horizontal[col];
      GObj* t = textMake(kTxAttrText, words[row], static_cast<int32_t>(std::strlen(words[row])), kTxAttrFontName,
                         "Arial", 5, kTxAttrSize, 0.2, kTxAttrJustify, j, kTxAttrAnchor, anchor, kTxAttrOneLine, 1,
                         kTxAttrEnd);
      made.push_back(t);
      double c[12];
      txCorners(t, c);
      gxPushState();
      gxColor(5);
      fMoveTo(c + 9);
      for (int k = 0; k < 4; ++k) fLineTo(c + 3 * k);
      gxColor(0);
      objSend(t, objmDraw);
      gxColor(1);
      const double d = 4 / kDpi;
      const double a0[3] = {anchor[0] - d, anchor[1], 0}, a1[3] = {anchor[0] + d, anchor[1], 0};
      const double b0[3] = {anchor[0], anchor[1] - d, 0}, b1[3] = {anchor[0], anchor[1] + d, 0};
      fMoveTo(a0);
      fLineTo(a1);
      fMoveTo(b0);
      fLineTo(b1);
      gxPopState();
    }
  return made;
}

}  // namespace txapi_scene
