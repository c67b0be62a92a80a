// The active view of a sheet wears a frame around its device rectangle R:
//   F  R grown by one pixel, the frame line;
//   O  F grown by 3 pixels, and by 16 more above for the title bar;
//   T  the title bar, from O's top to one pixel below F's top;
//   P  the pop-up button, 16 pixels at T's left inside its outline.
// Between O and F runs the resize border. Every other view is outlined at F
// when its sheet shows view bounds. A view's frame rectangle (what its
// invalidation covers) is O while it is active and F otherwise.
#include "view/vwframe.h"

#include <algorithm>

#include "base/message.h"
#include "fe/array.h"
#include "fe/obj.h"
#include "fe/script.h"
#include "gx/dpmouse.h"
#include "gx/gxplot.h"
#include "gx/gxtext.h"
#include "platform/win/gdi.h"
#include "platform/win/user.h"
#include "view/doc.h"
#include "view/vwobj.h"
#include "view/vwdraw.h"
#include "view/vwprint.h"
#include "view/vwview.h"
#include "view/vwviewop.h"
#include "view/wplane.h"

// Two pen paths in {pen, x, y, z} order. The first runs from (2,3,0) through (0,4,0) to the origin
// and up z to 2. The pen then returns to the origin without drawing, and the second path runs
// along x to 8 and ends at (4,2,0).
const VwIconStroke kVwPlaneIconStrokes[kVwIconStrokes] = {
    {0, 2, 3, 0}, {1, 0, 4, 0}, {1, 0, 0, 0}, {1, 0, 0, 2}, {0, 0, 0, 0}, {1, 8, 0, 0}, {1, 4, 2, 0}};

namespace {

constexpr const char* kViewPopup = "aViewPopup";  // mark [left bottom] --
constexpr GxFont kTitleFont{0, 9, 0};
constexpr int32_t kGreyPattern = 2;
constexpr int32_t kBlackPattern = 1;
constexpr int32_t kDottedLine = 3;
constexpr int32_t kIconGrid = 6;    // pixels to a unit of the icon grid
constexpr int32_t kIconInset = 6;   // from the view's top-left corner
constexpr int32_t kHandle = 12;     // the resize handles' distance from the corners

// The pop-up button: a bar over a triangle pointing down, 16 by 15.
constexpr uint16_t kPopupImage[2 + 15] = {16, 15, 0, 0, 0, 0x3FFC, 0, 0x3FFC, 0x1FF8, 0x0FF0,
                                          0x07E0, 0x03C0, 0x0180, 0, 0, 0, 0};

// Resize codes of the border by (x < x_left) + 2 (x > x_right) + 4 (y > y_bottom).
constexpr int32_t kBorderCodes[8] = {6, 8, 8, 8, 9, 11, 10, 6};

// Measures in a temporary memory DC, so no window is needed. Both results stay 0 when the DC
// cannot be made; an empty text still gets the font's height. That height is the ascent less the
// internal leading, which drawTitle uses to centre the baseline.
void deviceFontExtent(const char* text, int32_t length, int32_t* width, int32_t* height) {
  *width = *height = 0;
  HDC dc = CreateCompatibleDC(HDC{});
  if (!dc) return;
  HGDIOBJ old = SelectObject(dc, gxSeams.getFont(kTitleFont.face, kTitleFont.size, false));
  SIZE size{};
  TEXTMETRICA tm{};
  if (length > 0) GetTextExtentPoint32A(dc, text, length, &size);
  GetTextMetricsA(dc, &tm);
  *width = size.cx;
  *height = tm.tmAscent - tm.tmInternalLeading;
  // The earlier font goes back first, so that the title font is no longer selected when the DC is
  // deleted; the font itself is not deleted here.
  SelectObject(dc, old);
  DeleteDC(dc);
}

constexpr VwTextWidthSeam kDeviceFontExtent = {.measure = deviceFontExtent};

bool isDraft(const View* v) { return v->sheet && v->sheet->draftView == v; }
bool showsIcons(const Sheet* s) { return s->doc && (s->doc->flags & kDocShowPlane); }
bool pointIs(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }
void toFrame(const GxRect& r, int32_t out[4]) { out[0] = r.left, out[1] = r.top, out[2] = r.right, out[3] = r.bottom; }

// Centres the name on a cleared patch that reaches two pixels past it on both sides. For a bar
// from 100 to 300 and a name 50 wide, the patch runs from 173 to 227 and the text starts at 175.
void drawTitle(const View* v, const GxRect& title) {
  if (v->nameLen <= 0 || !v->name) return;
  GxFont previous;
  gxSetFont(&kTitleFont, &previous);
  int32_t width = 0, height = 0;
  vwTextWidthSeam.measure(v->name, v->nameLen, &width, &height);
  const int32_t mid = (title.left + title.right) / 2;
  const GxRect clear{mid - (width + 4) / 2, title.top + 1, mid - (width + 4) / 2 + width + 4, title.bottom - 1};
  // The bar is already filled with grey when this runs, so the patch is blanked to keep the name
  // readable. It stops a pixel short of the bar's top and bottom to spare the outline.
  gxRect(kGxRectErase, &clear);
  gxDrawString(POINT{mid - width / 2, (title.top + title.bottom) / 2 + height / 2}, v->name, 0, v->nameLen);
  gxSetFont(&previous, nullptr);
}

// Draws or erases with the same sequence of calls, differing in mode and colour. The order
// matters: the grey fill covers the whole bar, so the name and the pop-up button have to come
// after it.
void drawActiveFrame(View* v, bool draw) {
  VwFrameGeometry g;
  vwFrameGeometry(v, &g);
  gxMode(draw ? kGxCopy : kGxErase);
  gxColorRaw(draw ? 0 : 7);
  gxPenWidth(1);
  gxLineStyle(0);
  gxRect(kGxRectFrame, &g.title);
  GxRect bar = g.title;
  gxFillRect(gxInsetRect(&bar, 1, 1), kGreyPattern);
  drawTitle(v, g.title);
  gxRect(kGxRectFrame, &g.outer);
  gxRect(kGxRectFrame, &g.frame);
  gxRect(kGxRectErase, &g.popup);
  gxDrawBits(POINT{g.popup.left, g.popup.top}, kPopupImage, draw ? kGxCopy : kGxErase);
  // One-pixel ticks across the border at xLeft, xRight and yBottom, the thresholds where
  // vwFrameBorderCode changes its answer, so the user sees where the corner handles begin.
  const GxRect ticks[4] = {{g.outer.left, g.yBottom, g.frame.left, g.yBottom + 1},
                           {g.frame.right, g.yBottom, g.outer.right, g.yBottom + 1},
                           {g.xLeft, g.frame.bottom, g.xLeft + 1, g.outer.bottom},
                           {g.xRight, g.frame.bottom, g.xRight + 1, g.outer.bottom}};
  for (const GxRect& t : ticks) gxFillRect(&t, kBlackPattern);
  // Records the rectangle just used, in the erasing case too; outlineBounds stores the smaller F
  // in the same field.
  toFrame(g.outer, v->frame);
  if (!draw) {
    const GxRect band{g.outer.left, g.title.top, g.outer.right, g.frame.top + 1};
    gxRect(kGxRectEraseInvalidate, &band);
  }
}

// The dotted counterpart of drawActiveFrame for views without a title bar. Line style and pattern
// are put back at the end so that later drawing is not dotted.
void outlineBounds(View* v, bool draw) {
  VwFrameGeometry g;
  vwFrameGeometry(v, &g);
  toFrame(g.frame, v->frame);
  gxMode(draw ? kGxCopy : kGxErase);
  gxColorRaw(0);
  gxPenWidth(1);
  gxLineStyle(kDottedLine);
  gxRect(kGxRectFrame, &g.frame);
  gxLineStyle(0);
  gxPattern(kBlackPattern);
}

// Each corner of the rectangle moves by the delta where the flags name its
// edges.
void moveEdges(int32_t r[4], int32_t edges, int32_t dx, int32_t dy) {
  // With edges right and bottom (3) and a delta of (5,-4), {10,20,110,220} becomes
  // {10,20,115,216}. With kVwEdgeAll all four values shift and the size is kept.
  if (edges & kVwEdgeLeft) r[0] += dx;
  if (edges & kVwEdgeTop) r[1] += dy;
  if (edges & kVwEdgeRight) r[2] += dx;
  if (edges & kVwEdgeBottom) r[3] += dy;
}

void frameOf(const int32_t r[4]) {
  const GxRect g{r[0], r[1], r[2], r[3]};
  gxRect(kGxRectFrame, &g);
}

// Hands the procedure a mark and the array [left bottom], the button's lower left corner. If the
// array cannot be made the procedure is not run; otherwise the array is freed here after the run.
void runPopup(const VwFrameGeometry& g) {
  FeObj at[2], values[2];
  feMakeInt(&at[0], g.popup.left);
  feMakeInt(&at[1], g.popup.bottom);
  feMakeMark(&values[0]);
  if (feMakeArray(&values[1], at, 2) != 0) return;
  feProcRunValues(kViewPopup, values, 2);
  feFree(&values[1]);
}

}  // namespace

// drawTitle measures through this variable, so a replacement changes both the cleared patch and
// the text position.
VwTextWidthSeam vwTextWidthSeam = kDeviceFontExtent;

void vwTextWidthSeamReset() { vwTextWidthSeam = kDeviceFontExtent; }

// --- Geometry and hits -------------------------------------------------------------

void vwFrameGeometry(const View* view, VwFrameGeometry* out) {
  // For R = {100,100,300,200}: F is {99,99,301,201}, O is {96,83,304,204}, T is {96,83,304,100}
  // and P is {97,84,113,99}. The corner is (301,201), and the thresholds are 111, 289 and 189.
  const int32_t* r = view->screen;
  VwFrameGeometry& g = *out;
  g.frame = GxRect{r[0] - 1, r[1] - 1, r[2] + 1, r[3] + 1};
  g.outer = GxRect{g.frame.left - 3, g.frame.top - 16, g.frame.right + 3, g.frame.bottom + 3};
  g.title = GxRect{g.outer.left, g.outer.top, g.outer.right, g.frame.top + 1};
  // T is 17 pixels high, so the inset leaves 15, the height of kPopupImage; the width is then cut
  // to the image's 16.
  g.popup = g.title;
  gxInsetRect(&g.popup, 1, 1);
  g.popup.right = g.popup.left + 16;
  g.corner = POINT{g.frame.right, g.frame.bottom};
  g.xLeft = g.frame.left + kHandle;
  g.xRight = g.frame.right - kHandle;
  g.yBottom = g.frame.bottom - kHandle;
}

// Does not check that the point is in the border, so callers test that first. A point left of
// xLeft and below yBottom gives index 1 + 4 = 5, hence code 11.
int32_t vwFrameBorderCode(const VwFrameGeometry& g, POINT p) {
  return kBorderCodes[(p.x < g.xLeft ? 1 : 0) + (p.x > g.xRight ? 2 : 0) + (p.y > g.yBottom ? 4 : 0)];
}

// Uses the same comparisons as vwFrameBorderCode, so code and edges agree: the lower left handle
// gives 8 + 1 = 9. The top edge is not offered, as the title bar takes its place.
int32_t vwFrameEdgeFlags(const VwFrameGeometry& g, POINT p) {
  return (p.x < g.xLeft ? kVwEdgeLeft : 0) + (p.x > g.xRight ? kVwEdgeRight : 0) +
         (p.y > g.yBottom ? kVwEdgeBottom : 0);
}

void vwUpdateFrameRect(View* view, int32_t out[4]) {
  VwFrameGeometry g;
  vwFrameGeometry(view, &g);
  toFrame(view->sheet && view->sheet->activeView == view ? g.outer : g.frame, out);
}

// Where views overlap, the one earliest in the sheet's list wins. A point outside them all is
// reported through uError before the draft view is returned.
View* vwViewAtPoint(Sheet* sheet, POINT p) {
  for (View* v = sheet->views; v; v = v->next) {
    const int32_t* r = v->screen;
    if (p.x >= r[0] && p.x <= r[2] && p.y >= r[1] && p.y <= r[3]) return v;
  }
  uError(0, "TCannot find sheet matching point", nullptr);
  return sheet->draftView;
}

int32_t vwFrameHitTest(Sheet* sheet, POINT p) {
  if (!sheet || (sheet->flags & kSheetLockViews)) return kVwHitNone;
  View* active = sheet->activeView;
  View* under = vwViewAtPoint(sheet, p);
  if (under == active) {
    if (!active || isDraft(active)) return kVwHitNone;
    VwFrameGeometry g;
    vwFrameGeometry(active, &g);
    return pointIs(p, g.corner) ? kVwHitCorner : kVwHitNone;
  }
  // A draft view wears no frame, so there is no title bar or border to test and the click can only
  // activate.
  if (!active || isDraft(active)) return kVwHitActivate;
  VwFrameGeometry g;
  vwFrameGeometry(active, &g);
  // The corner lies outside every view's rectangle, so it is looked for
  // whichever view lies under it.
  if (pointIs(p, g.corner)) return kVwHitCorner;
  // Inside F but over another view: that view comes earlier in the list than the active one, or
  // the point is on the frame line. Either way the click activates what lies there.
  if (gxPtInRect(p, &g.frame)) return kVwHitActivate;
  // The button lies inside the title bar, so it must be tested before it; otherwise it could not
  // be hit.
  if (gxPtInRect(p, &g.popup)) return kVwHitPopup;
  if (gxPtInRect(p, &g.title)) return kVwHitMove;
  if (!gxPtInRect(p, &g.outer)) return kVwHitActivate;
  return vwFrameBorderCode(g, p);
}

// The geometry is filled in only when there is an active view, so every case that uses it checks
// for one first. Activation looks the view up again from the point.
void vwFrameClick(Sheet* sheet, POINT p, int32_t code) {
  View* active = sheet->activeView;
  VwFrameGeometry g{};
  if (active) vwFrameGeometry(active, &g);
  switch (code) {
    case 1:
    case kVwHitActivate: {
      View* v = vwViewAtPoint(sheet, p);
      if (!v) return;
      vwSetCurView(v);
      vwViewActivate(v);
      if ((v->flags & kViewAutoFront) && !(v->flags & kViewDraft)) vwOpViewOrder(v, 0);
      return;
    }
    case kVwHitMove:
      if (active) vwFrameDrag(active, p, kVwEdgeAll);
      return;
    case kVwHitPopup:
      if (active) runPopup(g);
      return;
    case kVwHitCorner:
      if (active) vwFrameDrag(active, p, kVwEdgeRight | kVwEdgeBottom);
      return;
    // The code only selects this branch; the edges to drag are worked out afresh from the point.
    case 6:
    case 8:
    case 9:
    case 10:
    case 11:
      if (active) vwFrameDrag(active, p, vwFrameEdgeFlags(g, p));
      return;
    default: return;
  }
}

// Tracks an exclusive-or outline of the view's device rectangle, then converts the final box to
// sheet units and applies it once. The view itself is untouched while the button is held.
void vwFrameDrag(View* view, POINT start, int32_t edges) {
  Sheet* s = view ? view->sheet : nullptr;
  if (!s || !s->window) return;
  HWND saved{};
  gxGetWindow(&saved);
  gxSetWindow(s->window);
  gxClipPush();
  // The outline may leave the dragged view, so the draft view's clip is used instead of its own.
  vwClipToView(s->draftView);
  gxPushState();
  gxMode(kGxXor);
  gxPenWidth(1);
  gxLineStyle(0);
  SetCapture(s->window);
  int32_t box[4];
  std::copy_n(view->screen, 4, box);
  POINT last = start, at = start;
  bool moved = false;
  while (dpFollowMouse(&at, false)) {
    // Redrawing at an unchanged position would only make the outline flicker.
    if (at.x == last.x && at.y == last.y) continue;
    int32_t next[4];
    std::copy_n(box, 4, next);
    moveEdges(next, edges, at.x - last.x, at.y - last.y);
    frameOf(next);
    if (moved) frameOf(box);  // exclusive-or: drawn again, it is gone
    std::copy_n(next, 4, box);
    last = at;
    moved = true;
  }
  // Removes the last outline while the exclusive-or mode and the clip are still in force; the
  // state is restored after this.
  if (moved) frameOf(box);
  ReleaseCapture();
  gxPopState();
  gxClipPop();
  gxSetWindow(saved);
  // A click without movement ends here, so the view keeps its box and the document is not marked
  // dirty.
  if (!moved) return;
  double fromScreen[16], sheetBox[4];
  vwScreenToSheetXform(s, fromScreen);
  vwScreenBoxToSheetBox(box, fromScreen, sheetBox);
  // The old frame and title bar lie outside the view's box, where the
  // view's own clip would keep them from being erased.
  vwClipToView(s->draftView);
  // Invalidated both before and after the box changes, so that the old place is repainted as well
  // as the new one.
  vwInvalView(view, true);
  // The last argument is true only when all four edges moved together, which is a move without a
  // change of size.
  vwViewSetBox(view, sheetBox, edges == kVwEdgeAll);
  vwClipToView(s->draftView);
  vwInvalView(view, true);
  vwClipToView(vwGetCurView());
  if (s->doc) s->doc->flags |= kDocDirty;
}

// --- Drawing -------------------------------------------------------------------------

void vwDrawViewFrame(View* view, bool frames, bool draw) {
  Sheet* s = view ? view->sheet : nullptr;
  if (!s || !s->window) return;
  const bool draft = isDraft(view);
  // The draft view gets no frame, only the icon, and that only while it is the sheet's sole view.
  if (draft && (s->viewCount >= 2 || !showsIcons(s))) return;
  HWND saved{};
  gxGetWindow(&saved);
  gxPushState();
  gxColorRaw(0);
  if (showsIcons(s)) {
    gxMode(draw ? kGxCopy : kGxErase);
    vwDrawPlaneIcon(view);
  }
  gxSetWindow(s->window);
  gxClipPush();
  const GxRect sheetRect{s->screenBox[0], s->screenBox[1], s->screenBox[2], s->screenBox[3]};
  // Frames lie outside the view's own rectangle, so drawing is clipped to the sheet's box instead.
  gxSetClip(&sheetRect);
  if (!draft) {
    // While printing, a view asked for with its active frame falls through to the plain outline,
    // if the sheet shows bounds.
    if (frames && !vwIsPrinting()) drawActiveFrame(view, draw);
    else if (s->flags & kSheetShowBounds) outlineBounds(view, draw);
  }
  gxClipPop();
  gxPopState();
  gxSetWindow(saved);
}

void vwPlaneIconOffsets(POINT out[kVwIconStrokes]) {
  const double scale = vwGetCurOutScale();
  // Dividing by the scale cancels the zoom, so the icon keeps its size on screen: at scale 2 a
  // grid unit is 3 and the arm of 8 is 24 long. A scale of 0 collapses all strokes onto the
  // origin.
  const double unit = scale != 0 ? kIconGrid / scale : 0;
  const double zero[3] = {0, 0, 0};
  double world[3], origin[3];
  vwWorldToScreen(vwWPXVect(0, zero, nullptr, world), origin);
  for (int32_t i = 0; i < kVwIconStrokes; ++i) {
    const VwIconStroke& st = kVwPlaneIconStrokes[i];
    const double p[3] = {st.x * unit, st.y * unit, st.z * unit};
    double device[3];
    vwWorldToScreen(vwWPXVect(0, p, nullptr, world), device);
    // Subtracting the projected origin leaves only the direction and length of each stroke,
    // independent of where the plane lies in the view.
    out[i] = POINT{static_cast<int32_t>(device[0] - origin[0]), static_cast<int32_t>(device[1] - origin[1])};
  }
}

// Makes the view current for the projection and restores the previous one afterwards. Drawing mode
// and colour are the caller's to set.
void vwDrawPlaneIcon(View* view) {
  if (!view || vwIsPrinting()) return;
  vwPushView(view);
  POINT at[kVwIconStrokes];
  vwPlaneIconOffsets(at);
  int32_t minX = at[0].x, minY = at[0].y;
  // The smallest offsets are shifted to the inset, so the icon stays in the corner however the
  // plane is turned. With a minimum of -10, an offset of 38 lands at left + 54.
  for (const POINT& p : at) minX = std::min(minX, p.x), minY = std::min(minY, p.y);
  gxLineStyle(0);
  for (int32_t i = 0; i < kVwIconStrokes; ++i) {
    const POINT p{view->screen[0] + at[i].x - minX + kIconInset, view->screen[1] + at[i].y - minY + kIconInset};
    if (kVwPlaneIconStrokes[i].pen == 0) gxMoveTo(p);
    else gxLineTo(p);
  }
  vwPopView();
}

void vwDrawPlaneIcons(Doc* doc, Model* model, int32_t mode) {
  if (!doc || !(doc->flags & kDocShowPlane)) return;
  // Saves the current view, since the loop changes it for each icon; the pop at the end brings it
  // back.
  vwPushView(vwGetCurView());
  for (Sheet* s = doc->sheets; s; s = s->next) {
    if (!s->window) continue;
    for (View* v = s->views; v; v = v->next) {
      if ((isDraft(v) && s->viewCount >= 2) || (model && v->model != model)) continue;
      vwSetCurView(v);
      gxMode(mode == 1 ? kGxErase : kGxCopy);
      gxColorRaw(0);
      vwDrawPlaneIcon(v);
    }
  }
  vwPopView();
}
