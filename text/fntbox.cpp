// Text-box coordinates have y downward; each operation negates y before the
// text's device transform maps it. Only upright boxes scroll on the device: a
// turned box's band is not a device rectangle, so its caller draws again.
#include "text/fntbox.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "gx/gx.h"
#include "gx/gxplot.h"
#include "model/ctm.h"
#include "platform/win/gdi.h"
#include "platform/win/user.h"
#include "text/fntdraw.h"
#include "text/txobj.h"
#include "ui/uifont.h"
#include "view/vwdraw.h"
#include "view/wplane.h"

namespace {

constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The caret last drawn: its two device ends.
struct Caret {
  bool known;
  POINT from, to;
};
Caret caret{};

// Expects y already negated, and is called with the text's transform in place (see fntTextXform).
void toPixel(double x, double y, POINT* p) {
  const double world[3] = {x, y, 0};
  int32_t out[2] = {0, 0};
  vwWorldToPixel(world, out);
  *p = POINT{out[0], out[1]};
}

// A negative limit counts as 0, because std::clamp needs its upper bound no lower than its lower
// one: cut(12, 10) gives 10, cut(3, -2) gives 0.
double cut(double v, double limit) { return std::clamp(v, 0.0, std::max(limit, 0.0)); }

// Exclusive-or makes a second identical call restore the pixels. The push and pop keep the
// caller's colour, mode and pen width.
void fntXorLine(POINT from, POINT to) {
  gxPushState();
  gxColor(kFntCaretColor);
  gxMode(kGxXor);
  gxPenWidth(1);
  gxMoveTo(from);
  gxLineTo(to);
  gxPopState();
}

// No update region is requested, so repainting the uncovered strip is left to the caller.
bool fntScrollPixels(const RECT& rc, const RECT& clip, int32_t dx, int32_t dy) {
  HDC dc = gxGetWindowDC(nullptr, nullptr);
  return dc && ScrollDC(dc, dx, dy, &rc, &clip, HRGN{}, nullptr) != 0;
}

}  // namespace

// Call with the base transform current, not the text's own: the cached matrix is reused only while
// that base's serial matches devBaseSerial.
void fntTextXform(TextObj* text) {
  if (!text) return;
  // Read before the concatenation, so that it identifies the base rather than the result.
  const uint32_t serial = ctmGetSerial();
  if (text->xformChanged || text->devBaseSerial != serial || text->devSerial == 0) {
    ctmConcatT(text->matrix);
    std::memcpy(text->devXform, ctmCurOut(), sizeof text->devXform);
    text->devBaseSerial = serial;
    text->devSerial = ctmGetSerial();
    text->xformChanged = 0;
    return;
  }
  // Into the top frame, as the concatenation writes: the caller's own matrix
  // (a view's) stays as it was.
  ctmConcatT(kIdentity);
  ctmSet(text->devXform, text->devSerial);
}

void fntQuadOp(const POINT quad[4], int32_t mode) {
  if (vwDrawFlags(kVwDrawFlagsRead) & kFntDrawPlain) return;
  HWND window{};
  HDC dc = gxGetWindowDC(&window, nullptr);
  if (!dc) return;
  // The corners must run around the outline. The second pattern accepts a box turned by a quarter,
  // which is still a device rectangle.
  const bool rect = (quad[0].x == quad[3].x && quad[1].x == quad[2].x && quad[0].y == quad[1].y &&
                     quad[2].y == quad[3].y) ||
                    (quad[0].y == quad[3].y && quad[1].y == quad[2].y && quad[0].x == quad[1].x &&
                     quad[2].x == quad[3].x);
  if (rect) {
    RECT rc{std::min(quad[0].x, quad[2].x), std::min(quad[0].y, quad[2].y), std::max(quad[0].x, quad[2].x),
            std::max(quad[0].y, quad[2].y)};
    if (mode == kFntRectErase) {
      FillRect(dc, &rc, uiDocBrush());
    } else if (mode == kFntRectInval) {
      // A box reaching the end of the pixel range (a text that does not
      // wrap) takes in no more.
      if (rc.right < INT32_MAX) ++rc.right;
      // InvalidateRect leaves out the right and bottom edges, so a right of 100 becomes 101 to
      // repaint column 100.
      if (rc.bottom < INT32_MAX) ++rc.bottom;
      if (window) InvalidateRect(window, &rc, TRUE);
    } else {
      InvertRect(dc, &rc);
    }
    return;
  }
  HRGN rgn = CreatePolygonRgn(quad, 4, ALTERNATE);
  if (!rgn) return;
  if (mode == kFntRectErase) {
    FillRgn(dc, rgn, uiDocBrush());
  } else if (mode == kFntRectInval) {
    // Unlike the rectangle branch, this paints the background at once as well as queueing the
    // repaint.
    FillRgn(dc, rgn, uiDocBrush());
    if (window) InvalidateRgn(window, rgn, TRUE);
  } else {
    InvertRgn(dc, rgn);
  }
  DeleteObject(rgn);
}

void fntTextRectOp(TextObj* text, int32_t mode, double x, double y, double w, double h) {
  if (!text) return;
  // Inverting lets a negative height through, as fntQuadOp sorts the corners: y 10 with h -4
  // covers 6 to 10.
  if (mode == kFntRectInvert ? h == 0 : !(w > 0 && h > 0)) return;
  x = cut(x, text->width);
  y = cut(y, text->height);
  // Uses the x already cut: in a box 100 wide, x 90 and w 30 leave 10.
  w = std::min(w, text->width - x);
  h = std::min(h, text->height - y);
  POINT quad[4];
  toPixel(x, -y - h, &quad[0]);
  toPixel(x + w, -y - h, &quad[1]);
  toPixel(x + w, -y, &quad[2]);
  toPixel(x, -y, &quad[3]);
  fntQuadOp(quad, mode);
}

void fntEraseRect(TextObj* text, double x, double y, double w, double h) {
  fntTextRectOp(text, kFntRectErase, x, y, w, h);
}
void fntInvalRect(TextObj* text, double x, double y, double w, double h) {
  fntTextRectOp(text, kFntRectInval, x, y, w, h);
}
extern "C" void fntInvertRect(TextObj* text, double x, double y, double w, double h) {
  fntTextRectOp(text, kFntRectInvert, x, y, w, h);
}

int32_t fntScrollRect(TextObj* text, double x, double y, double w, double h, double dx, double dy) {
  if (!text) return 0;
  // A rectangle partly outside is refused rather than cut, which leaves the caller to redraw.
  if (x < 0 || y < 0 || x + w > text->width || y + h > text->height) return 0;
  if (x + dx + w > text->width) return 0;
  const double* m = ctmCurOut();
  if (!m || !xformIsUpright(m)) return 0;
  if (w == 0 || h == 0) return 1;
  POINT a, b, o, d, boxA, boxB;
  toPixel(x, -y, &a);
  toPixel(x + w, -y - h, &b);
  // The shift is the difference of two mapped points, so the translation drops out: origin at
  // pixel 40 and shifted point at 55 scroll by 15.
  toPixel(0, 0, &o);
  toPixel(dx, -dy, &d);
  toPixel(0, 0, &boxA);
  toPixel(text->width, -text->height, &boxB);
  const RECT rc{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  // Clipping to the whole box keeps moved pixels from landing outside it.
  const RECT clip{std::min(boxA.x, boxB.x), std::min(boxA.y, boxB.y), std::max(boxA.x, boxB.x),
                  std::max(boxA.y, boxB.y)};
  return fntScrollPixels(rc, clip, d.x - o.x, d.y - o.y) ? 1 : 0;
}

void fntCaretDraw(TextObj* text, double x, double y, double h) {
  if (!text) return;
  x = cut(x, text->width);
  y = cut(y, text->height);
  toPixel(x, -y, &caret.from);
  // The caret rises from y: y 20 with h 12 ends 8 below the box's top.
  toPixel(x, -y + h, &caret.to);
  caret.known = true;
  fntXorLine(caret.from, caret.to);
}

// Reuses the stored device points, so it hits the same pixels even if the transform has changed
// since, and alternately hides and shows the caret.
void fntCaretRedraw() {
  if (caret.known) fntXorLine(caret.from, caret.to);
}

void fntBoxCorners(TextObj* text, double corners[8]) {
  // A null text or missing transform leaves all eight values zero.
  std::fill_n(corners, 8, 0.0);
  const double* m = ctmCurOut();
  if (!text || !m) return;
  const double pts[4][2] = {{0, 0}, {text->width, 0}, {text->width, -text->height}, {0, -text->height}};
  for (int k = 0; k < 4; ++k) {
    const double world[3] = {pts[k][0], pts[k][1], 0};
    double out[4];
    aPtTransform(0x302, world, m, out);
    corners[2 * k] = out[0];
    corners[2 * k + 1] = out[1];
  }
}
