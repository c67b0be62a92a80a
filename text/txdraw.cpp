/*
 * Draws and erases a text object together with its box frame, handles and corner marks. txDraw and
 * txErase push the text's device transform first, because the outline, marker and layout steps
 * work in text-box coordinates, and pop it at the end. A one-line text goes straight to
 * txDrawOneLine; other texts run the base class draw, then the layout, then the frame and handles
 * on top. What still has to be erased is kept as bits in the text's flags, cleared once acted
 * upon.
 */
#include "text/txdraw.h"

#include <algorithm>
#include <cmath>

#include "classes/classesc.h"
#include "fe/class.h"
#include "gx/gx.h"
#include "model/ctm.h"
#include "model/gobject.h"
#include "text/fntbox.h"
#include "text/fntdraw.h"
#include "text/fntmeasure.h"
#include "text/txlayout.h"
#include "text/txpara.h"
#include "tools/sel.h"
#include "view/vwdraw.h"
#include "view/vwdrawc.h"
#include "view/vwobj.h"
#include "view/vwview.h"

namespace {

// Corners in text-box coordinates, y up, in handle-bit order.
void boxCorners(const TextObj* t, double c[4][3]) {
  const double w = t->width, h = t->height;
  const double pts[4][2] = {{0, 0}, {w, 0}, {0, -h}, {w, -h}};
  for (int k = 0; k < 4; ++k) c[k][0] = pts[k][0], c[k][1] = pts[k][1], c[k][2] = 0;
}

int32_t currentMode() {
  int32_t mode = kGxCopy;
  gxGetParam(2, &mode);
  return mode;
}

// Visits corners 0, 1, 3, 2 and back to 0; numeric order would cross the box diagonally.
void outline(const TextObj* t) {
  double c[4][3];
  boxCorners(t, c);
  fMoveTo(c[0]);
  fLineTo(c[1]);
  fLineTo(c[3]);
  fLineTo(c[2]);
  fLineTo(c[0]);
}

// Bit k of bits selects corner k, so 0xF marks all four and 0x5 the two on the left.
void markers(TextObj* t, int32_t kind, uint16_t bits, int32_t mode) {
  double c[4][3];
  boxCorners(t, c);
  for (int k = 0; k < 4; ++k)
    if (bits & (1u << k)) ptDrawMode(c[k], kind, mode);
}

}  // namespace

int32_t txDrawOneLine(TextObj* t) {
  if (currentMode() == kGxXor) return 2;
  TextPara* p = t->firstPara;
  if (!p) return 0;
  const char* chars = p->text ? p->text : "";
  Style* s = txStyleOfChar(p, 0);
  double box[4] = {};
  fntMeasureString(t, chars, p->length, s, box);
  double x = 0;
  fntDrawString(t, s, chars, p->length, &x, box[3]);
  return 0;
}

void txDrawOneLinePlaced(GObj* text) {
  auto* t = reinterpret_cast<TextObj*>(text);
  ctmPush();
  fntTextXform(t);
  txDrawOneLine(t);
  ctmPop();
}

void txDrawFrame(TextObj* t, int32_t mode) {
  if (!(t->flags & kTxBox) || !vwGetCurView()) return;
  if (vwDrawFlags(kVwDrawFlagsRead) & (kVwDrawOwnColors | kVwDrawNoTextMarks)) return;
  if (mode == kGxErase) {
    double c[8];
    fntBoxCorners(t, c);
    // A box wider than any device (a text that does not wrap yet) stops
    // at the ends of the pixel range.
    GxRect r{};
    // Rounded outward, with 2 more at right and bottom: x from 10.3 to 50.2 gives left 10 and
    // right 51 + 2 = 53.
    r.left = vwRoundPixel(std::floor(std::min({c[0], c[2], c[4], c[6]})));
    r.top = vwRoundPixel(std::floor(std::min({c[1], c[3], c[5], c[7]})));
    r.right = vwRoundPixel(std::ceil(std::max({c[0], c[2], c[4], c[6]})) + 2);
    r.bottom = vwRoundPixel(std::ceil(std::max({c[1], c[3], c[5], c[7]})) + 2);
    gxRect(kGxRectEraseInvalidate, &r);
    return;
  }
  // Read before the copy mode is set for the under outline, which would otherwise be taken for the
  // current mode.
  if (mode < 0) mode = currentMode();
  objApplyStyle(&t->g);
  gxPushState();
  gxPenWidth(1);
  gxLineStyle(0);
  if ((t->flags & kTxEditDisplay) && !(t->g.flags & (kGobjSelected | kGobjPtsSelected))) {
    // Under a dotted outline, a solid one in a light colour.
    gxMode(kGxCopy);
    gxColor(kTxFrameUnderColor);
    outline(t);
    gxLineStyle(1);
    gxColor(0);
  }
  gxMode(mode);
  outline(t);
  gxPopState();
}

void txDrawHandles(TextObj* t, int32_t mode) { markers(t, kTxHandleMarker, t->flags & kTxHandles, mode); }

void txDrawCornerMarks(TextObj* t, int32_t mode) {
  if (t->g.flags & kGobjCtlPtsShown) markers(t, kTxCornerMarker, 0xF, mode);
}

int32_t txDraw(TextObj* t, intptr_t a, intptr_t b, intptr_t c) {
  ctmPush();
  fntTextXform(t);
  int32_t result = 0;
  if (t->flags & kTxOneLine) {
    result = txDrawOneLine(t);
  } else {
    if (t->flags & kTxEraseFrame) {
      txDrawFrame(t, kGxErase);
      // Cleared so that the old frame is erased once, not on every draw.
      t->flags &= static_cast<uint16_t>(~kTxEraseFrame);
    }
    objMeth(gobjectClass(), objmDraw, t, a, b, c);
    // During a drag the characters are not laid out, but the frame and handles below are still
    // drawn.
    if (!(ptOpModeGet() & kPtOpDrag)) {
      gxPushState();
      gxColor(t->g.color);
      txLayoutAll(t, nullptr, nullptr);
      gxPopState();
    }
    if (t->g.flags & (kGobjSelected | kGobjCtlPtsShown) || (t->flags & kTxEditDisplay)) {
      txDrawFrame(t, -1);
      objSelectPen();
      txDrawHandles(t, -1);
    }
  }
  ctmPop();
  return result;
}

int32_t txErase(TextObj* t) {
  ctmPush();
  fntTextXform(t);
  if (t->flags & kTxBox) txDrawFrame(t, kGxErase);
  // The caret is exclusive-or, so it is taken off before the erase; redrawing it afterwards would
  // put it back.
  if (t->flags & kTxCaretShown) {
    fntCaretRedraw();
    t->flags &= static_cast<uint16_t>(~kTxCaretShown);
  }
  fntEraseRect(t, 0, 0, t->width, t->height);
  ctmPop();
  return 0;
}
