/*
 * Implements the sheet: a 2D page that holds a list of views, may be shown in one window, and maps
 * its own coordinates to pixels through a zoom and an anchor point. Zooming, fitting and centring
 * go through vwSetSheetScale, which stores the zoom and anchor, has vwSheetUpdateXforms rebuild
 * both matrices, lays the views out again and repaints as asked. Callers that may need to back out
 * push the zoom first and pop it on failure. Windows move between sheets through vwSheetSet, which
 * takes the window from its old holder before attaching it. Scripts reach the same functions
 * through the attribute table, the class messages and the built-in operators, and vwSheetClassInit
 * must have built that table before attributes are read or written.
 */
#include "view/vwsheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/message.h"
#include "base/strutil.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "fe/script.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "gx/gx.h"
#include "model/achkl.h"
#include "model/ctm.h"
#include "model/event.h"
#include "model/numsimple.h"
#include "model/units.h"
#include "model/vect.h"
#include "model/viewseams.h"
#include "ui/filepicker.h"
#include "ui/wind.h"
#include "view/doc.h"
#include "view/vwdraw.h"
#include "view/vwevent.h"
#include "view/vwframe.h"
#include "view/vwpage.h"
#include "view/vwview.h"

// Window of the sheet last activated with one. vwSheetDetachWindow clears it when the current
// sheet loses that window, and vwSheetSet compares against it to decide whether the new holder
// must be activated.
HWND vwCurSheetWin;

namespace {

bool isSheet(const void* rec) {
  return rec && vwSheetClass() && static_cast<const ObjHeader*>(rec)->cls == vwSheetClass();
}

// Returns null when the window has no record, so callers test the result before using it.
Wind* recordOf(HWND window) {
  Wind* w = nullptr;
  windFromHwnd(window, &w);
  return w;
}

// The window's client rectangle with both corners in screen coordinates.
RECT clientOnScreen(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ClientToScreen(window, &a);
  ClientToScreen(window, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

// A window with a record reports its own drawing rectangle; any other window falls back to its
// whole client area.
void drawRectOf(HWND window, int32_t out[4]) {
  if (Wind* w = recordOf(window)) {
    windDrawRect(w, out);
    return;
  }
  RECT r{};
  GetClientRect(window, &r);
  out[0] = r.left, out[1] = r.top, out[2] = r.right, out[3] = r.bottom;
}

// Copies the five fields that make up a zoom state. loadZoom must copy the same ones, or a popped
// zoom would pair a matrix with the wrong anchor.
void saveZoom(const Sheet* s, SheetZoom& z) {
  z.zoom = s->zoom;
  std::copy_n(s->sheetPt, 2, z.sheetPt);
  std::copy_n(s->screenPt, 2, z.screenPt);
  std::copy_n(s->toScreen, 16, z.toScreen);
  std::copy_n(s->fromScreen, 16, z.fromScreen);
}

// Restores the matrices as they were saved without recomputing them. The views are not touched, so
// callers follow with vwSheetRelayout.
void loadZoom(Sheet* s, const SheetZoom& z) {
  s->zoom = z.zoom;
  std::copy_n(z.sheetPt, 2, s->sheetPt);
  std::copy_n(z.screenPt, 2, s->screenPt);
  std::copy_n(z.toScreen, 16, s->toScreen);
  std::copy_n(z.fromScreen, 16, s->fromScreen);
}

// Fills the sheet's drawing area with the document background, the sheet
// current and clipped for the fill.
// The rectangle verb on the sheet's drawing area, clipped to it; the clip and
// the output window are put back.
void onSheetArea(Sheet* s, int32_t verb) {
  HWND out{};
  gxGetWindow(&out);
  GxClip clip, saved;
  vwGetSheetClip(s, &clip);
  // The previous clip is captured in the same call that sets the new one, and is put back below.
  // The clip names a window too, which is why the output window is saved separately beforehand.
  gxSetClipRec(&clip, &saved);
  gxRect(verb, &clip.rect);
  gxSetClipRec(&saved, nullptr);
  if (out) gxSetWindow(out);
}

// Erasing the area can disturb the current view and output window, so both are noted first and put
// back. A current view that belongs to no sheet is not set again.
void fillSheet(Sheet* s) {
  View* was = vwGetCurView();
  HWND out{};
  gxGetWindow(&out);
  onSheetArea(s, kGxRectErase);
  if (was && was->sheet) vwSetCurView(was);
  if (out) gxSetWindow(out);
}

// Looks for another sheet of the same document with this title. The sheet itself is passed over,
// so setting its present title again is no clash, and a sheet without a document has no rivals.
bool titleTaken(const Sheet* s, const char* text, int32_t length) {
  for (const Sheet* o = s->doc ? s->doc->sheets : nullptr; o; o = o->next) {
    if (o != s && o->titleLen == length && vwNameCompare(o->title, o->titleLen, text, length) == 0) return true;
  }
  return false;
}

// The old title is freed before the new text is read, so text must not point into s->title.
void setTitleText(Sheet* s, const char* text, int32_t length) {
  strFree(&s->title);
  strMake(text, length, &s->title);
  s->titleLen = length;
}

// --- Attributes ----------------------------------------------------------------

enum SheetKey : int32_t {
  kKeyScale = 3,
  // vwSheetSet tests for this same number as a literal tag, as it does for the window key 103, so
  // the values must change together.
  kKeyTitle = 6,
  kKeyViews = 13,
  kKeyScreenbox = 15,
  kKeyDraftView = 16,
  kKeyPagesAcross = 39,
  kKeyPagesDown = 40,
  kKeyPlotDir = 41,
  kKeyPlotBounds = 42,
  kKeyPlotScale = 43,
  kKeyZoom = 50,
  kKeyShowViewBounds = 51,
  kKeyLockViews = 52,
  kKeyActiveView = 54,
  kKeyCenter = 55,
  kKeyWindow = 103,
  kKeyOpen = 104,
  kKeyOrder = 105,
  kKeyWindowBox = 111,
  kKeyGraphicsBox = 112,
};

// Names, keys and value types of the attributes, ended by the null entry. Two spellings of the
// draft view share one key. A key listed here may still work one way only: "center" and "order"
// can only be written, while "views", "screenbox" and "plotscale" can only be read.
constexpr AChklDef kSheetChkl[] = {
    {kKeyTitle, "title", "S"},          {kKeyScale, "scale", "R"},
    {kKeyZoom, "zoom", "R"},            {kKeyCenter, "center", "2D"},
    {kKeyDraftView, "draftView", "O"},  {kKeyDraftView, "draftview", "O"},
    {kKeyViews, "views", "O"},          {kKeyScreenbox, "screenbox", "O"},
    {kKeyPagesAcross, "pagesacross", "I"}, {kKeyPagesDown, "pagesdown", "I"},
    {kKeyPlotDir, "plotdir", "I"},      {kKeyPlotBounds, "plotbounds", "4D"},
    {kKeyPlotScale, "plotscale", "R"},  {kKeyShowViewBounds, "showviewbounds", "B"},
    {kKeyLockViews, "lockviews", "B"},  {kKeyActiveView, "activeview", "Q"},
    {kKeyWindow, "window", "Q"},        {kKeyOpen, "open", "B"},
    {kKeyOrder, "order", "I"},          {kKeyWindowBox, "windowbox", "4I"},
    {kKeyGraphicsBox, "graphicsbox", "4I"},
    {0, nullptr, nullptr}};

AChklEntry* sheetChkl;

// Collects the sheet's views in list order but leaves out the draft view, which has an attribute
// of its own.
int viewsArray(Sheet* s, FeObj* out) {
  std::vector<FeObj> items;
  for (View* v = s->views; v; v = v->next) {
    if (v != s->draftView) feFobMake(&items.emplace_back(), v);
  }
  const int rc = feMakeArray(out, items.data(), static_cast<int32_t>(items.size()));
  // No array holds the references after a failure, so they are released here.
  if (rc) {
    for (FeObj& v : items) feFree(&v);
  }
  return rc;
}

int intsArray(const int32_t* v, FeObj* out) {
  FeObj e[4];
  for (int i = 0; i < 4; ++i) feMakeInt(&e[i], v[i]);
  return feMakeArray(out, e, 4);
}

// Looks the key up, puts the value into rec and lets uiASetl convert it by the table's type. Cases
// that build the result themselves, such as arrays and nulls, return early and bypass that
// conversion.
int attrGet(Sheet* s, const FeObj* key, FeObj* out) {
  AChklValue rec;
  const int id = uiAIdl(sheetChkl, key, &rec);
  if (id == 0) return kVwBadKey;
  // Backing store for the array values. rec.ptr points into these until uiASetl has run, so they
  // must live outside the switch.
  int32_t ints[4];
  double reals[4];
  auto flag = [&rec](bool on) { rec.number = on ? 1 : 0; };
  switch (id) {
    case kKeyTitle:
      rec.ptr = s->title;
      rec.number = s->titleLen;
      break;
    case kKeyScale: rec.real = s->zoom; break;
    // "scale" is the raw zoom and "zoom" is relative to the plot scale: with s->zoom 2 and
    // s->scale 0.5 they read 2 and 4. attrPut multiplies by the plot scale to reverse this.
    case kKeyZoom: rec.real = s->zoom / s->scale; break;
    case kKeyDraftView:
      if (!s->draftView) {
        feMakeNull(out);
        return 0;
      }
      feFobMake(out, s->draftView);
      return 0;
    case kKeyViews: return viewsArray(s, out);
    case kKeyScreenbox:
      // Refreshes the stored rectangle from the live window, since the window may have moved.
      // "windowbox" below returns the stored rectangle as it stands.
      if (s->window) s->rect = clientOnScreen(s->window);
      ints[0] = s->rect.left, ints[1] = s->rect.top, ints[2] = s->rect.right, ints[3] = s->rect.bottom;
      return intsArray(ints, out);
    case kKeyPagesAcross: rec.number = s->pagesAcross; break;
    case kKeyPagesDown: rec.number = s->pagesDown; break;
    case kKeyPlotDir: rec.number = s->plotDir; break;
    // copy_n returns the end of what it wrote, so stepping back four gives the start of the local
    // copy.
    case kKeyPlotBounds: rec.ptr = std::copy_n(s->plotBounds, 4, reals) - 4; break;
    case kKeyPlotScale: rec.real = s->scale; break;
    case kKeyShowViewBounds: flag(s->flags & kSheetShowBounds); break;
    case kKeyLockViews: flag(s->flags & kSheetLockViews); break;
    case kKeyActiveView:
      if (!s->activeView) {
        feMakeNull(out);
        return 0;
      }
      rec.ptr = s->activeView;
      break;
    case kKeyWindow: {
      Wind* w = recordOf(s->window);
      if (!w) {
        feMakeNull(out);
        return 0;
      }
      rec.ptr = w;
      break;
    }
    case kKeyOpen: flag(s->window != HWND{}); break;
    case kKeyWindowBox:
      ints[0] = s->rect.left, ints[1] = s->rect.top, ints[2] = s->rect.right, ints[3] = s->rect.bottom;
      rec.ptr = ints;
      break;
    case kKeyGraphicsBox: rec.ptr = std::copy_n(s->screenBox, 4, ints) - 4; break;
    default: return kVwBadKey;  // written only
  }
  uiASetl(sheetChkl, id, out, &rec);
  return 0;
}

// The drawing area's centre and the sheet point under it.
void centreOf(const Sheet* s, int32_t screen[2], double sheetPt[2]) {
  // Integer halves: a drawing area from 0 to 801 has its centre at pixel 400. The sheet point is
  // taken from that rounded pixel, so the pair matches and zooming about it causes no drift.
  screen[0] = (s->screenBox[0] + s->screenBox[2]) / 2;
  screen[1] = (s->screenBox[1] + s->screenBox[3]) / 2;
  double p[3];
  vwMapPoint(s->fromScreen, screen[0], screen[1], p);
  sheetPt[0] = p[0], sheetPt[1] = p[1];
}

// Keeps the sheet point in the middle of the drawing area where it is while the zoom changes. The
// old zoom is pushed first, so a refused zoom can be undone and an accepted one can be rolled back
// to.
int zoomAboutCentre(Sheet* s, double zoom) {
  int32_t screen[2];
  double at[2];
  centreOf(s, screen, at);
  vwPushSheetZoom(s);
  const int rc = vwSetSheetScale(s, zoom, false, screen, at, kSheetErase);
  if (rc) {
    vwPopSheetZoom(s);
    vwSheetRelayout(s);
  }
  return rc;
}

// The sheet is unlinked before it is inserted, so n refers to the list without it.
int reorder(Sheet* s, int32_t n) {
  if (!s->doc) return kVwNoCurDoc;
  if (int rc = vwListUnlink(s)) return rc;
  return vwListInsert(s, n);
}

// Lets uiAChkl check the value against the table's type, then applies it. An unknown key becomes
// kVwBadKey, while other errors, such as a value of the wrong type, are passed on unchanged.
int attrPut(Sheet* s, const FeObj* key, const FeObj* value) {
  AChklValue rec;
  const int id = uiAChkl(sheetChkl, key, value, &rec);
  if (id == 0) return rec.error == FE_UNDEFINED ? kVwBadKey : rec.error;
  if (rec.error) return rec.error;
  // For the "2D" and "4D" types rec.ptr leads to doubles; the cases for the centre and the plot
  // bounds read them through d.
  const auto* d = static_cast<const double*>(rec.ptr);
  auto setFlag = [&](uint16_t bit) { s->flags = rec.number ? s->flags | bit : s->flags & ~bit; };
  switch (id) {
    case kKeyTitle: return vwSheetSet(s, 6, rec.ptr, rec.number);
    case kKeyScale: return zoomAboutCentre(s, rec.real);
    case kKeyZoom: return zoomAboutCentre(s, rec.real * s->scale);
    case kKeyCenter: {
      int32_t screen[2];
      double at[2];
      // Only the pixel is wanted here: the given sheet point takes the place of the one now under
      // the centre, at the same zoom.
      centreOf(s, screen, at);
      return vwSetSheetScale(s, s->zoom, false, screen, d, kSheetErase);
    }
    case kKeyPagesAcross:
    case kKeyPagesDown:
      // The counts are stored in a byte, and at least one page is needed each way.
      if (rec.number < 1 || rec.number > 255) return kVwBadValue;
      (id == kKeyPagesAcross ? s->pagesAcross : s->pagesDown) = static_cast<uint8_t>(rec.number);
      return 0;
    case kKeyPlotDir:
      if (rec.number < 0 || rec.number > 3) return kVwBadValue;
      s->plotDir = static_cast<uint8_t>(rec.number);
      return 0;
    case kKeyPlotBounds: vwSetPlotBounds(s, d); return 0;
    case kKeyShowViewBounds: setFlag(kSheetShowBounds); return 0;
    case kKeyLockViews: setFlag(kSheetLockViews); return 0;
    case kKeyActiveView: {
      auto* v = static_cast<View*>(rec.ptr);
      // The active view must be a real view of this very sheet, as vwWinActivate later makes it
      // current without checking again.
      if (!v || v->head.cls != vwViewClass() || v->sheet != s) return kVwBadObject;
      s->activeView = v;
      return 0;
    }
    case kKeyWindow: return vwSheetSet(s, 103, rec.ptr, 0);
    case kKeyOrder: return reorder(s, rec.number);
    default: return kVwBadKey;  // read only
  }
}

// --- Creation and storage through the class ------------------------------------------

int create(const FeObj* list, void** out) {
  // Gives the sheet a new model and a view on it before the attributes are applied. The sheet
  // belongs to no document list yet; the caller stores it.
  Sheet* s = vwSheetAlloc();
  Model* m = nullptr;
  vwNewModel(&m);
  vwGetNewView2(m, s, nullptr, true);
  if (list && feIs(list, FeType::Array)) {
    // The list names the class too ("type"), which is no key of a sheet.
    const int32_t n = feArrayLength(list);
    // Keys and values alternate, and a key left without a value at the end is ignored: five
    // elements give two pairs. Results are dropped on purpose, because a name that is no sheet key
    // must not stop the rest.
    for (int32_t i = 0; i + 1 < n; i += 2) attrPut(s, feArrayAt(list, i), feArrayAt(list, i + 1));
  }
  // Sent after the attributes are set, so listeners see the finished sheet.
  eventBroadcast(kEvSheetCreated, s);
  *out = s;
  return 0;
}

// --- Scrolling -------------------------------------------------------------------

// The graphics box: the plot bounds grown by the draft model's extent.
void updateGraphicsBox(Sheet* s) {
  double box[4] = {std::min(s->plotBounds[0], s->plotBounds[2]), std::min(s->plotBounds[1], s->plotBounds[3]),
                   std::max(s->plotBounds[0], s->plotBounds[2]), std::max(s->plotBounds[1], s->plotBounds[3])};
  if (View* d = s->draftView) {
    double a[3], b[3];
    // Without a model box the plot bounds stand alone. Both corners enter each min and max, so
    // their order does not matter.
    if (vwModelBoxOnSheet(d, a, b)) {
      box[0] = std::min({box[0], a[0], b[0]});
      box[1] = std::min({box[1], a[1], b[1]});
      box[2] = std::max({box[2], a[0], b[0]});
      box[3] = std::max({box[3], a[1], b[1]});
    }
  }
  std::copy_n(box, 4, s->graphicsBox);
}

// The graphics box on the screen: left, top, right, bottom.
void graphicsOnScreen(const Sheet* s, double out[4]) {
  // Reads the box that updateGraphicsBox last stored and does not refresh it. The corners are
  // sorted after mapping, because a matrix with a negative axis scale would swap them.
  double a[3], b[3];
  vwMapPoint(s->toScreen, s->graphicsBox[0], s->graphicsBox[1], a);
  vwMapPoint(s->toScreen, s->graphicsBox[2], s->graphicsBox[3], b);
  out[0] = std::min(a[0], b[0]), out[1] = std::min(a[1], b[1]);
  out[2] = std::max(a[0], b[0]), out[3] = std::max(a[1], b[1]);
}

// --- Views from another document -------------------------------------------------------

Doc* docArg(void* rec) {
  // Gives null for anything but a document, which vwSheetCopy takes to mean that the copy is not
  // to be stored.
  return rec && static_cast<const ObjHeader*>(rec)->cls == vwDocClass() ? static_cast<Doc*>(rec) : nullptr;
}

// --- The built-ins vwSheetClassInit registers ---------------------------------------

int drawSheet(void* sheet, int32_t flags) {
  if (!isSheet(sheet)) return kVwBadObject;
  auto* s = static_cast<Sheet*>(sheet);
  if (!s->window) return 0;
  HWND out{};
  gxGetWindow(&out);
  // Flags of -1 leave the drawing flags in force. Other values replace them for this redraw only,
  // and the previous ones are put back below.
  const uint32_t was = flags == -1 ? 0 : vwDrawFlags(static_cast<uint32_t>(flags));
  fillSheet(s);
  vwRedrawSheet(s);
  if (flags != -1) vwDrawFlags(was);
  if (out) gxSetWindow(out);
  return 0;
}

int opDrawSheet(void* sheet, int32_t flags) { return drawSheet(sheet, flags); }

// Fits everything on the current sheet into its window less a margin: the draft model, the plot
// bounds when the document shows them, and the other views' boxes. With none of these, the plot
// bounds alone are fitted.
int opViewAllSheet(int32_t margin) {
  Sheet* s = vwGetCurSheet();
  if (!s || !s->window) return 0;
  int32_t target[4];
  drawRectOf(s->window, target);
  target[0] += margin, target[1] += margin, target[2] -= margin, target[3] -= margin;
  double box[4] = {std::min(s->plotBounds[0], s->plotBounds[2]), std::min(s->plotBounds[1], s->plotBounds[3]),
                   std::max(s->plotBounds[0], s->plotBounds[2]), std::max(s->plotBounds[1], s->plotBounds[3])};
  bool found = false;
  // The first rectangle replaces the starting box and later ones enlarge it. That keeps plot
  // bounds that are not shown from widening the fit.
  auto grow = [&](double x0, double y0, double x1, double y1) {
    if (!found) {
      box[0] = std::min(x0, x1), box[1] = std::min(y0, y1), box[2] = std::max(x0, x1), box[3] = std::max(y0, y1);
      found = true;
      return;
    }
    box[0] = std::min({box[0], x0, x1}), box[1] = std::min({box[1], y0, y1});
    box[2] = std::max({box[2], x0, x1}), box[3] = std::max({box[3], y0, y1});
  };
  // A copy is needed because grow overwrites box, while the plot bounds are still wanted below.
  const double plot[4] = {box[0], box[1], box[2], box[3]};
  if (View* d = s->draftView) {
    // The draft view's own offset and centre are cleared and its transforms rebuilt before the
    // model is measured, so that an earlier pan does not shift the box.
    d->zoom[0].offset[0] = d->zoom[0].offset[1] = 0;
    vectSet3(d->zoom[0].centre, 0, 0, 0);
    d->flags |= kViewStale;
    vwViewUpdateXforms(d);
    double a[3], b[3];
    if (vwModelBoxOnSheet(d, a, b)) grow(a[0], a[1], b[0], b[1]);
  }
  if (s->doc && (s->doc->flags & (kDocPlotShow | kDocPreview))) grow(plot[0], plot[1], plot[2], plot[3]);
  for (View* v = s->views; v; v = v->next) {
    if (v != s->draftView) grow(v->box[0], v->box[1], v->box[2], v->box[3]);
  }
  if (!found) std::copy_n(plot, 4, box);
  return vwSheetFitBox(s, box, target);
}

int opChangeSheetOrder(void* sheet, int32_t n) {
  if (!isSheet(sheet)) return kVwBadObject;
  auto* s = static_cast<Sheet*>(sheet);
  if (!s->doc) return kVwNoCurDoc;
  int32_t at = 0;
  for (Sheet* o = s->doc->sheets; o && o != s; o = o->next) ++at;
  // Moves by n places from the present position and stops at the front: a sheet at index 2 moved
  // by -5 gives -3, which becomes 0.
  return reorder(s, std::max(at + n, 0));
}

// The current sheet's window moves to the sheet.
int giveWindow(Sheet* to) {
  Sheet* cur = vwGetCurSheet();
  if (!cur || !to) return kVwNoCurSheet;
  // A current sheet without a window has nothing to hand over, which counts as success.
  Wind* w = recordOf(cur->window);
  if (!w) return 0;
  return vwSheetSet(to, 103, w, 0);
}

int opCreateActiveSheet() {
  Doc* doc = vwGetCurDoc();
  if (!doc) return kVwNoCurDoc;
  void* made = nullptr;
  if (int rc = create(nullptr, &made)) return rc;
  auto* s = static_cast<Sheet*>(made);
  // Storing comes before the window moves, because vwSheetSet looks for the window's old holder
  // among the sheets of the new sheet's document.
  vwShStore(s, doc, 1);
  Sheet* last = doc->sheets;
  while (last && last->next) last = last->next;
  return giveWindow(last);
}

int opNextSheet() {
  Sheet* cur = vwGetCurSheet();
  if (!cur || !cur->doc) return kVwNoCurSheet;
  // Wraps from the last sheet to the first. A document with one sheet leads back to the same
  // sheet, and nothing happens.
  Sheet* next = cur->next ? cur->next : cur->doc->sheets;
  if (next == cur) return 0;
  return giveWindow(next);
}

}  // namespace

// --- Transforms and zoom -----------------------------------------------------------

void vwGetScreenRes(double out[3]) {
  gxGetResolution(&out[0], &out[1], &out[2]);
  if (unitGetMetric()) {
    // Turns a resolution per inch into one per millimetre: 96 becomes about 3.78.
    for (int i = 0; i < 3; ++i) out[i] /= 25.4;
  }
}

// Rebuilds both matrices from the zoom, the screen resolution and the anchor pair, so that sheetPt
// falls exactly on screenPt. With 96 pixels per unit, zoom 1 and sheet x 0 anchored at pixel 400,
// sheet x 1 lands on 496. The matrices are overwritten before the last checks, so a failure can
// leave them changed.
int vwSheetUpdateXforms(Sheet* s) {
  double r[3];
  vwGetScreenRes(r);
  const double z = s->zoom;
  const double a = r[0] * z, b = r[1] * z, c = r[2] * z;
  // A zero or non-finite factor has no usable inverse, so it is refused before either matrix is
  // written.
  if (!(std::isfinite(a) && std::isfinite(b) && std::isfinite(c)) || a == 0 || b == 0 || c == 0) return kVwBadScale;
  double* m = xformIdentN(4, s->toScreen);
  m[0] = a, m[5] = b, m[10] = c;
  m[3] = s->screenPt[0] - a * s->sheetPt[0];
  m[7] = s->screenPt[1] - b * s->sheetPt[1];
  double* n = xformIdentN(4, s->fromScreen);
  n[0] = 1 / a, n[5] = 1 / b, n[10] = 1 / c;
  n[3] = s->sheetPt[0] - s->screenPt[0] / a;
  n[7] = s->sheetPt[1] - s->screenPt[1] / b;
  if (!(std::isfinite(n[0]) && std::isfinite(n[5]) && std::isfinite(n[10]))) return kVwBadScale;
  // Two pixels one apart must still map to different sheet coordinates. When the anchor is so
  // large that a double cannot hold the difference, pointing at the sheet would no longer work.
  double p[3], q[3];
  vwMapPoint(n, s->screenPt[0], s->screenPt[1], p);
  vwMapPoint(n, s->screenPt[0] + 1.0, s->screenPt[1] + 1.0, q);
  if (p[0] == q[0] || p[1] == q[1]) return kVwTooFarOut;
  vwSheetRelayout(s);
  return 0;
}

// Must follow each change of the sheet's transforms: it marks the views stale and recomputes their
// screen boxes. The draft view is left to fitDraftView.
void vwSheetRelayout(Sheet* s) {
  for (View* v = s->views; v; v = v->next) {
    v->flags |= kViewStale;
    if (v != s->draftView) vwUpdateScreenBox(v);
  }
  vwSheetSeams.fitDraftView(s);
  vwViewSeams.restartBlink();
}

// Takes the drawing area and screen rectangle afresh from the window. The zoom and anchor stay as
// they are, so a caller that wants the content centred must set the scale afterwards.
void vwSheetResize(Sheet* s) {
  if (!s->window) return;
  drawRectOf(s->window, s->screenBox);
  s->rect = clientOnScreen(s->window);
  vwSheetSeams.fitDraftView(s);
}

// Puts sheetPt under the pixel screen at the given zoom; a relative zoom multiplies the present
// one, so 2 on a zoom of 1.5 gives 3. Zoom and anchor are stored before the transforms are
// checked, which is why callers push the old state first.
int vwSetSheetScale(Sheet* s, double zoom, bool relative, const int32_t screen[2], const double sheetPt[2],
                    int32_t redraw) {
  const double z = relative ? zoom * s->zoom : zoom;
  // Written as negated comparisons so that a NaN zoom is refused too.
  if (!(z > kVwMinZoom)) return kVwScaleTooSmall;
  if (!(z < kVwMaxZoom)) return kVwScaleTooBig;
  s->zoom = z;
  s->sheetPt[0] = sheetPt[0], s->sheetPt[1] = sheetPt[1];
  s->screenPt[0] = screen[0], s->screenPt[1] = screen[1];
  if (int rc = vwSheetUpdateXforms(s)) return rc;
  // kSheetErase erases and invalidates, leaving the drawing to a later paint. The other modes fill
  // the area at once, and kSheetRedrawNow draws the views as well.
  if (redraw == kSheetErase) {
    vwEraseSheet(s);
  } else if (redraw != kSheetNoRedraw && s->window) {
    fillSheet(s);
    if (redraw == kSheetRedrawNow) vwRedrawSheet(s);
  }
  return 0;
}

void vwGetSheetClip(const Sheet* s, GxClip* out) {
  out->rect = GxRect{s->screenBox[0], s->screenBox[1], s->screenBox[2], s->screenBox[3]};
  out->window = s->window;
}

void vwEraseSheet(Sheet* s) {
  if (s->window && IsWindowVisible(s->window)) onSheetArea(s, kGxRectEraseInvalidate);
}

// zoomDepth counts the present zoom plus the saved ones, so depth 3 means two entries in saved,
// newest first. At the limit the depth stays put and the oldest entry drops off the end.
void vwPushSheetZoom(Sheet* s) {
  s->zoomDepth = static_cast<int16_t>(std::min<int32_t>(s->zoomDepth + 1, kSheetZoomDepth));
  for (int32_t i = s->zoomDepth - 2; i > 0; --i) s->saved[i] = s->saved[i - 1];
  saveZoom(s, s->saved[0]);
}

// A depth of 1 means nothing is saved, so the present zoom stays.
void vwPopSheetZoom(Sheet* s) {
  if (s->zoomDepth <= 1) return;
  loadZoom(s, s->saved[0]);
  for (int32_t i = 0; i + 2 < s->zoomDepth; ++i) s->saved[i] = s->saved[i + 1];
  --s->zoomDepth;
}

// Rotates the ring made of the present zoom and the saved ones. With a depth of 3, n = 1 gives b =
// 2: the oldest zoom becomes current and the present one becomes the newest saved. Here n = -1
// goes back to the newest saved one instead.
int vwRollSheet(Sheet* s, int32_t n) {
  if (!s || s->zoomDepth < 2) return kVwNoCurSheet;
  const int32_t depth = s->zoomDepth;
  SheetZoom all[kSheetZoomDepth];
  saveZoom(s, all[0]);
  std::copy_n(s->saved, depth - 1, all + 1);
  // The remainder of a negative number is negative in C++, so the depth is added and the remainder
  // taken again to bring b into 0 to depth - 1.
  const int32_t b = (((-n) % depth) + depth) % depth;
  loadZoom(s, all[b % depth]);
  for (int32_t i = 1; i < depth; ++i) s->saved[i - 1] = all[(i + b) % depth];
  vwSheetRelayout(s);
  vwEraseSheet(s);
  return 0;
}

// Zooms so that the sheet box fills the pixel rectangle target, centre on centre. The box corners
// may come in either order, since only their midpoint and absolute extent are used. The previous
// zoom is pushed and comes back on failure.
int vwSheetFitBox(Sheet* s, const double box[4], const int32_t target[4]) {
  vwPushSheetZoom(s);
  const double w = target[2] - target[0], h = target[3] - target[1];
  const int32_t c[2] = {(target[0] + target[2]) / 2, (target[1] + target[3]) / 2};
  const double m[2] = {(box[0] + box[2]) / 2, (box[1] + box[3]) / 2};
  int rc = 0;
  // Each pass measures the box under the current matrix and corrects the zoom. Only the last pass
  // repaints, so intermediate zooms are not seen.
  for (int pass = 0; pass < 6; ++pass) {
    double a[3], b[3];
    vwMapPoint(s->toScreen, box[0], box[1], a);
    vwMapPoint(s->toScreen, box[2], box[3], b);
    auto ratio = [](double room, double extent) {
      const double k = room / std::fabs(extent);
      return std::isfinite(k) ? k : 1e30;
    };
    const double k = std::min({ratio(w, b[0] - a[0]), ratio(h, b[1] - a[1]), 1e12});
    const double x = k * s->zoom;
    double zoom;
    if (x > 1) {
      // Picks a round zoom at most 1/64 below the exact fit, so the box does not outgrow the
      // target.
      zoom = numSimplestBetween(63.0 / 64.0 * x, x);
    } else {
      // Below 1 the reciprocal is rounded instead, within the same margin: x = 0.5 searches from 2
      // to about 2.032, giving a zoom between about 0.492 and 0.5.
      const double lo = 1 / x, hi = 64 / (63 * x);
      if (!std::isfinite(lo) || !std::isfinite(hi)) {
        rc = kVwScaleTooSmall;
        break;
      }
      zoom = 1 / numSimplestBetween(lo, hi);
      if (!std::isfinite(zoom)) {
        rc = kVwScaleTooBig;
        break;
      }
    }
    // A zoom that no longer moves takes one more pass, which is the last.
    const bool last = zoom == s->zoom || pass == 5;
    rc = vwSetSheetScale(s, zoom, false, c, m, last ? kSheetErase : kSheetNoRedraw);
    if (rc || last) break;
  }
  if (rc) {
    vwPopSheetZoom(s);
    vwSheetRelayout(s);
  }
  return rc;
}

// Zooms so that what lies in the pixel rectangle from fills the pixel rectangle to. The corners
// are mapped back to the sheet first, as pixel positions lose their meaning once the zoom changes.
void vwSheetCorners(Sheet* s, const int32_t from[4], const int32_t to[4]) {
  if (!s) return;
  double a[3], b[3];
  vwMapPoint(s->fromScreen, from[0], from[1], a);
  vwMapPoint(s->fromScreen, from[2], from[3], b);
  const double box[4] = {a[0], a[1], b[0], b[1]};
  vwSheetFitBox(s, box, to);
}

void vwSetPlotBounds(Sheet* s, const double bounds[4]) {
  // Stored bounds are kept sorted, so corners 4, 5, -4, -5 become -4, -5, 4, 5. The sorted form is
  // also what makes the test for unchanged bounds work.
  const double b[4] = {std::min(bounds[0], bounds[2]), std::min(bounds[1], bounds[3]),
                       std::max(bounds[0], bounds[2]), std::max(bounds[1], bounds[3])};
  if (std::equal(b, b + 4, s->plotBounds)) return;
  const bool outline =
      s == vwGetCurSheet() && s->window && s->doc && (s->doc->flags & (kDocPlotShow | kDocPreview));
  // The old outline has to go while plotBounds still says where it was drawn; the new one follows
  // after the change.
  if (outline) vwSheetSeams.pageOutline(s, false);
  std::copy_n(b, 4, s->plotBounds);
  if (outline) vwSheetSeams.pageOutline(s, true);
}

// Places contents of extent E centred at e against a window that starts at o and is W wide. The
// result is 0 when their far edge touches the window's start and 1 when their near edge touches
// its end. For E 200, W 600, o 0 and e 300 it is 400 / 800 = 0.5.
double vwScrollPosition(double e, double E, double o, double W) {
  const double p = (E / 2 + e - o) / std::max(W + E, 1.0);
  if (!std::isfinite(p)) return 0;
  return std::clamp(p, 0.0, 1.0);
}

// --- Windows and titles -------------------------------------------------------------

void vwSheetDetachWindow(Sheet* s) {
  if (Wind* w = recordOf(s->window)) windDetach(w, s);
  // Has to run before s->window is cleared, since it compares that window.
  if (s->window && s->window == vwCurSheetWin && s == vwGetCurSheet()) vwCurSheetWin = HWND{};
  s->window = HWND{};
  s->shown = false;
}

void vwSheetDefaults(Sheet* s) {
  // A page of 8.5 by 11 centred on the sheet's origin, used unless the default document has a
  // sheet, whose settings then replace these.
  s->plotBounds[0] = -4.25, s->plotBounds[1] = -5.5, s->plotBounds[2] = 4.25, s->plotBounds[3] = 5.5;
  s->scale = vwDefaultPlotScale();
  s->pagesAcross = s->pagesDown = 1;
  s->zoom = 1.0;
  s->zoomDepth = 1;
  const Doc* prefs = vwDefaultDocIfRead();
  if (const Sheet* f = prefs ? prefs->sheets : nullptr) {
    s->flags = (s->flags & ~kSheetShowBounds) | (f->flags & kSheetShowBounds);
    s->pagesAcross = f->pagesAcross, s->pagesDown = f->pagesDown;
    s->scale = f->scale;
    std::copy_n(f->plotBounds, 4, s->plotBounds);
    s->zoom = f->zoom;
  }
  // If the zoom gives no valid transforms, identity matrices keep later point mapping defined.
  if (vwSheetUpdateXforms(s) != 0) {
    xformIdentN(4, s->toScreen);
    xformIdentN(4, s->fromScreen);
  }
}

void vwSheetSetWindow(Sheet* s, HWND window) {
  // Another window is let go first, so a sheet never holds two. Setting the same window again
  // skips the attach below but still measures and centres anew.
  if (s->window && s->window != window) vwSheetDetachWindow(s);
  const bool again = s->window == window;
  s->window = window;
  s->shown = window != HWND{};
  if (!window) return;
  if (!again) {
    if (Wind* w = recordOf(window)) windAttach(w, s);
  }
  // The drawing area must be measured before its middle is computed below.
  vwSheetResize(s);
  double centre[2] = {0, 0};
  if (const View* d = s->draftView) centre[0] = (d->box[0] + d->box[2]) / 2, centre[1] = (d->box[1] + d->box[3]) / 2;
  const int32_t mid[2] = {(s->screenBox[0] + s->screenBox[2]) / 2, (s->screenBox[1] + s->screenBox[3]) / 2};
  // Saved zooms were made for the previous window's size and are forgotten.
  s->zoomDepth = 1;
  vwSetSheetScale(s, s->zoom, false, mid, centre, kSheetErase);
  vwSetWindowTitle(s);
}

// Sets the title (tag 6) or the window (tag 103). A title used by another sheet of the document is
// refused here, whereas vwSetSheetTitle alters it until it is free.
int vwSheetSet(Sheet* s, int32_t tag, const void* value, int32_t length) {
  if (tag == 6) {
    const auto* text = static_cast<const char*>(value);
    if (titleTaken(s, text, length)) return kVwTitleNotUnique;
    setTitleText(s, text, length);
    vwSetWindowTitle(s);
    return 0;
  }
  if (tag != 103) return kVwBadKey;
  auto* w = static_cast<Wind*>(const_cast<void*>(value));
  if (!w || windCheck(w) != 0) return FE_TYPECHECK;
  HWND h{};
  windGetHwnd(w, &h);
  for (Sheet* o = s->doc ? s->doc->sheets : nullptr; o; o = o->next) {
    if (o != s && o->window == h) {
      // The old holder is cleared by hand instead of through vwSheetDetachWindow, which would also
      // reset vwCurSheetWin and so make the activation test below fail.
      windDetach(w, o);
      o->window = HWND{};
      o->shown = false;
    }
  }
  vwSheetSetWindow(s, h);
  if (h && h == vwCurSheetWin) vwWinActivate(s);
  return 0;
}

void vwSetSheetTitle(Sheet* s, const char* title, int32_t length) {
  // Works on a copy, so title may be the sheet's own text. A taken name gets underscores until it
  // is free: "Plan" becomes "Plan_", then "Plan__". Once a taken name is longer than 255
  // characters, the sheet keeps its old title.
  std::string t(title, static_cast<size_t>(std::max(length, 0)));
  while (titleTaken(s, t.data(), static_cast<int32_t>(t.size()))) {
    if (t.size() > 255) return;
    t += '_';
  }
  setTitleText(s, t.data(), static_cast<int32_t>(t.size()));
  vwSetWindowTitle(s);
}

Sheet* vwSheetWithName(Doc* doc, const char* name, int32_t length) {
  for (Sheet* s = doc ? doc->sheets : nullptr; s; s = s->next) {
    if (s->titleLen == length && vwNameCompare(s->title, s->titleLen, name, length) == 0) return s;
  }
  return nullptr;
}

void vwWindowTitle(const Doc* doc, const Sheet* sheet, char** text, int32_t* length) {
  *text = nullptr;
  *length = 0;
  std::string file;
  if (doc && doc->name && doc->nameLen > 0) {
    char* t = nullptr;
    int32_t n = 0;
    // When no file title can be made from the document's name, the whole name is used.
    if (uiFileTitle(doc->name, doc->nameLen, &t, &n) == 0 && t) file.assign(t, static_cast<size_t>(n));
    else file.assign(doc->name, static_cast<size_t>(doc->nameLen));
    uFree(&t);
  }
  // The sheet's title is shown only when the document has at least two sheets: "part : Top" with
  // several, plain "part" with one.
  const bool several = doc && doc->sheets && doc->sheets->next;
  const char* args[2] = {file.c_str(), sheet && several ? sheet->title : ""};
  const int32_t lengths[2] = {static_cast<int32_t>(file.size()), sheet && several ? sheet->titleLen : 0};
  const char* format = sheet && several ? "^0 : ^1" : "^0";
  *text = uSubstArgs(format, static_cast<int32_t>(std::strlen(format)), 2, args, lengths);
  *length = *text ? static_cast<int32_t>(std::strlen(*text)) : 0;
}

void vwSetWindowTitle(Sheet* s) {
  Wind* w = recordOf(s->window);
  if (!w) return;
  char* text = nullptr;
  int32_t n = 0;
  // The text is allocated for the caller, who must release it with uFree.
  vwWindowTitle(s->doc, s, &text, &n);
  windSetTitle(w, text, n);
  uFree(&text);
}

void vwRedrawSheet(Sheet* s) {
  if (!s || !s->window) return;
  eventBroadcast(kEvSheetDrawn, s);
  vwPushView(vwGetCurView());
  // The views are collected first so that they can be drawn from last to first; the head of the
  // list is drawn last and ends up on top.
  std::vector<View*> order;
  for (View* v = s->views; v; v = v->next) order.push_back(v);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    View* v = *it;
    vwSetCurView(v);
    vwDrawViewFrame(v, v == s->activeView, true);
    vwDrawView(v, -1);
  }
  vwRunRedraws();
  vwPopView();
}

// Copies the title, page settings, zoom and views, but neither the window nor the saved zooms. The
// new sheet keeps its own anchor point, so its transforms are computed anew.
int vwSheetCopy(Sheet* src, Doc* doc, Sheet** out) {
  *out = nullptr;
  if (!isSheet(src)) return kVwBadObject;
  Sheet* s = vwSheetAlloc();
  setTitleText(s, src->title, src->titleLen);
  s->flags = (s->flags & ~kSheetShowBounds) | (src->flags & kSheetShowBounds);
  s->pagesAcross = src->pagesAcross, s->pagesDown = src->pagesDown;
  s->scale = src->scale;
  std::copy_n(src->plotBounds, 4, s->plotBounds);
  s->zoom = src->zoom;
  s->rect = src->rect;
  vwSheetUpdateXforms(s);
  if (doc) vwShStore(s, doc, 1);
  std::vector<View*> order;
  for (View* v = src->views; v; v = v->next) order.push_back(v);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    View* copy = nullptr;
    // A view that cannot be copied is left out and the rest go on, so success does not promise a
    // full set of views.
    if (vwViewCopyToSheet(*it, s, &copy) != 0 || !copy) continue;
    if (*it == src->draftView) {
      copy->flags |= kViewDraft;
      s->draftView = copy;
    }
    if (*it == src->activeView) s->activeView = copy;
  }
  // Covers a source without an active view and one whose active view could not be copied.
  if (!s->activeView) s->activeView = s->draftView;
  *out = s;
  return 0;
}

// With a view scale of 2 and a plot scale of 0.5, codes 0 to 3 give 2, 1, 4 and 0.5. An unknown
// code, or no current view or sheet, gives -1.
double vwGetViewScaleCode(int32_t code) {
  const View* v = vwGetCurView();
  const Sheet* s = vwGetCurSheet();
  if (!v || !s) return -1;
  const double view = v->zoom[0].scale, plot = s->scale;
  switch (code) {
    case 0: return view;
    case 1: return view * plot;
    case 2: return view / plot;
    case 3: return plot;
    case 4: return s->zoom / plot;
    default: return -1;
  }
}

double vwGetCurSheetScale() {
  const Sheet* s = vwGetCurSheet();
  // Falls back to 1 without a sheet or with a scale that is not positive, so callers can divide by
  // the result.
  return s && s->scale > 0 ? s->scale : 1.0;
}

void saveWind() { feExecuteX(feproc::kSaveWind); }

void setWind(Sheet* sheet) {
  vwSetCurSheet(sheet);
  feExecuteX(feproc::kSetWind);
}

void loadWind() { feExecuteX(feproc::kLoadWind); }

void zoomAll() {
  // The page display comes back even when the zoom fails.
  if (feExecuteX(feproc::kPlotShowOff) != 0) return;
  feProcRun(feproc::kZoomAll);
  feExecuteX(feproc::kPlotShowBack);
}

void vwPointToPixel(const double world[3], int32_t out[2]) { ctmWorldToPixel(world, out); }

void vwSheetZoomToPoints(const double a[3], const double b[3]) {
  Sheet* s = vwGetCurSheet();
  if (!s || !s->window) return;
  int32_t from[4], to[4];
  // Goes from world points to pixels, and vwSheetCorners takes those pixels on to the sheet. The
  // rectangle between the two points then fills the window.
  vwPointToPixel(a, from);
  vwPointToPixel(b, from + 2);
  drawRectOf(s->window, to);
  vwSheetCorners(s, from, to);
}

void vwMarkPoint(const double world[3], int32_t size) {
  int32_t p[2];
  vwPointToPixel(world, p);
  // The half size is rounded down, so a size of 5 gives a square 4 pixels across.
  const int32_t h = size / 2;
  const GxRect r{p[0] - h, p[1] - h, p[0] + h, p[1] + h};
  gxRect(kGxRectFill, &r);
}

int vwGetPlotLimits(double bounds[4], double* scale) {
  const Sheet* s = vwGetCurSheet();
  if (!s) return -1;
  std::copy_n(s->plotBounds, 4, bounds);
  *scale = s->scale;
  return 0;
}

HWND vwGetCurSheetWin() { return vwCurSheetWin; }
void vwSetCurSheetWin(HWND window) { vwCurSheetWin = window; }
void vwGetCurWindow(HWND* out) {
  const Sheet* s = vwGetCurSheet();
  *out = s ? s->window : HWND{};
}

int32_t vwGetCurWindowRect2(int32_t topLeft[2], int32_t bottomRight[2]) {
  const Sheet* s = vwGetCurSheet();
  if (!s) return kVwNoCurSheet;
  int32_t r[4] = {0, 0, 0, 0};
  // A sheet without a window reports an empty rectangle and still succeeds.
  if (s->window) drawRectOf(s->window, r);
  topLeft[0] = r[0], topLeft[1] = r[1];
  bottomRight[0] = r[2], bottomRight[1] = r[3];
  return 0;
}

// Makes the sheet's active view current, or its draft view if none is active. It does nothing
// while printing, so window events cannot change the current view under the page being drawn.
void vwWinActivate(Sheet* s) {
  if (!s || gxSeams.isPrinting()) return;
  if (s->window) vwCurSheetWin = s->window;
  View* v = s->activeView ? s->activeView : s->draftView;
  if (!v) return;
  vwSetCurView(v);
  vwViewActivate(v);
}

void vwSheetMakeCurrent(Sheet* s) {
  Sheet* cur = vwGetCurSheet();
  if (cur && cur != s) {
    // The window moves to the sheet before it is activated. vwSheetSet activates it only if that
    // window was the current one; the call below covers the other cases.
    if (Wind* w = recordOf(cur->window)) vwSheetSet(s, 103, w, 0);
  }
  vwWinActivate(s);
}

void vwSheetSetDraftView(Sheet* s, View* view) { s->draftView = view; }
View* vwSheetGetDraftView(Sheet* s) { return s->draftView; }

// --- Class "sheet" -------------------------------------------------------------------

int32_t vwSheetMessage(Sheet* s, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  switch (msg) {
    case objmAttrGet: return attrGet(s, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmAttrPut: return attrPut(s, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    // Gives a bare sheet, while message 402 below builds one complete with model, view and
    // attributes.
    case objmNew: *reinterpret_cast<void**>(a) = vwSheetAlloc(); return 0;
    case objmStore: {
      Doc* doc = vwGetCurDoc();
      if (!doc) return kVwNoCurDoc;
      return vwShStore(s, doc, 1);
    }
    case objmDelete: return vwDeleteSheet(s);
    case 402: return create(reinterpret_cast<const FeObj*>(a), reinterpret_cast<void**>(b));
    case kObjmWinMessage:
      return vwSheetWinMessage(s, static_cast<UINT>(a), static_cast<WPARAM>(b), static_cast<LPARAM>(c));
    // The window closes: the sheet lets go of it and stays in its document.
    case kObjmWinClose: vwSheetDetachWindow(s); return 0;
    default: return kSheetNotMine;
  }
}

void vwSheetClassInit() {
  // Freeing the old table first lets the function run again without leaking it.
  uiAChklFree(&sheetChkl);
  uiDefAChkl(&sheetChkl, kSheetChkl);
  // Both operators share one function; the -1 in the first pattern is the value that makes
  // drawSheet leave the drawing flags alone.
  feInstallOpDS<opDrawSheet>("aDrawSheet", "Q[sheet]i<-1>");
  feInstallOpDS<opDrawSheet>("aDrawSheetFlags", "Q[sheet]i");
  feInstallOpDS<opViewAllSheet>("aViewAllSheet", "I");
  feInstallOpDS<opChangeSheetOrder>("aChangeSheetOrder", "!Q[sheet]I#");
  feInstallOpDS<opCreateActiveSheet>("aCreateActiveSheet", "!");
  feInstallOpDS<opNextSheet>("aNextSheet", "!");
}

// Fills in the function pointers through which other modules reach the sheet code. Calls through
// them have no effect here until this has run.
void vwSheetConnectSeams() {
  vwSheetSeams.attachWindow = vwSheetSetWindow;
  vwSheetSeams.setTitle = vwSetWindowTitle;
  vwSheetSeams.invalidate = [](Sheet* s) {
    if (s->window) InvalidateRect(s->window, nullptr, TRUE);
  };
  vwSheetSeams.fitBox = vwSheetCorners;
  viewSeams.viewScale = vwGetViewScaleCode;
  docUiSeams.windowOf = [](void* record) {
    HWND h{};
    // A null or invalid record gives a null window instead of an error.
    if (record && windCheck(record) == 0) windGetHwnd(static_cast<Wind*>(record), &h);
    return h;
  };
  docUiSeams.activateWindow = [](HWND window) { windActivate(recordOf(window), 1); };
  docUiSeams.forEachWindowCorner = [](void (*fn)(POINT corner, void* data), void* data) {
    for (Doc* d = vwGetDocList(); d; d = d->next) {
      for (Sheet* s = d->sheets; s; s = s->next) {
        if (!s->window) continue;
        POINT corner{0, 0};
        ClientToScreen(s->window, &corner);
        fn(corner, data);
      }
    }
  };
  docUiSeams.closeToolWindows = windCloseTools;
}

// --- The view table's sheet built-ins ---------------------------------------------------

int aCurSheet(void** out) {
  Sheet* s = vwGetCurSheet();
  if (!s) return kVwNoCurSheet;
  *out = s;
  return 0;
}

int vwOpGetViewScale(int32_t code, double* out) {
  *out = vwGetViewScaleCode(code);
  return 0;
}

int vwOpGetWindowName(FeTextOut* out) {
  const Sheet* s = vwGetCurSheet();
  vwWindowTitle(vwGetCurDoc(), s, &out->text, &out->length);
  return 0;
}

int vwOpPullString(FeText text, FeTextOut* out) {
  strMake(text.text, text.length, &out->text);
  out->length = text.length;
  return 0;
}

int vwOpRollSheet(int32_t n) { return vwRollSheet(vwGetCurSheet(), n); }

// Moves the sheet point now under pixel x, y to pixel toX, toY at the new zoom. Equal pixels zoom
// about that spot.
int vwOpScaleSheet2(void* sheet, double zoom, int32_t relative, int32_t x, int32_t y, int32_t toX, int32_t toY) {
  if (!isSheet(sheet)) return kVwBadObject;
  auto* s = static_cast<Sheet*>(sheet);
  if (!s->window) return 0;
  double at[3];
  vwMapPoint(s->fromScreen, x, y, at);
  const int32_t to[2] = {toX, toY};
  vwPushSheetZoom(s);
  const int rc = vwSetSheetScale(s, zoom, relative != 0, to, at, kSheetErase);
  if (rc) {
    vwPopSheetZoom(s);
    vwSheetRelayout(s);
  }
  return rc;
}

// Scrolls the current sheet by whole pixels: it shifts the anchor, moves the picture already on
// screen and invalidates only the uncovered strips. Without a window only the transforms change.
int vwOpScrollSheet(void* sheet, int32_t dx, int32_t dy) {
  Sheet* s = vwGetCurSheet();
  if (!isSheet(sheet) || sheet != s) return kVwBadObject;
  if (dx == 0 && dy == 0) return 0;
  const bool icon = s->doc && (s->doc->flags & kDocShowPlane) && s->viewCount == 1 && s->draftView;
  // The frame must be taken off while the old transforms still match where it was drawn; it is
  // drawn again after the move.
  if (icon) vwDrawViewFrame(s->draftView, true, false);
  s->screenPt[0] += dx;
  s->screenPt[1] += dy;
  if (int rc = vwSheetUpdateXforms(s)) return rc;
  if (!s->window) return 0;
  HWND out{};
  gxGetWindow(&out);
  gxSetWindow(s->window);
  const GxRect area{s->screenBox[0], s->screenBox[1], s->screenBox[2], s->screenBox[3]};
  s->flags |= kSheetScrolling;
  gxScrollRect(&area, POINT{dx, dy});
  // What the move uncovered: a strip along each axis that moved.
  GxRect strips[2];
  int count = 0;
  // Moving right by 10 uncovers the 10 leftmost columns, moving left by 10 the 10 rightmost.
  if (dx) strips[count++] = dx > 0 ? GxRect{area.left, area.top, area.left + dx, area.bottom}
                                   : GxRect{area.right + dx, area.top, area.right, area.bottom};
  if (dy) strips[count++] = dy > 0 ? GxRect{area.left, area.top, area.right, area.top + dy}
                                   : GxRect{area.left, area.bottom + dy, area.right, area.bottom};
  // The paint that follows redraws only what the move uncovered.
  for (int i = 0; i < count; ++i) {
    GxRect strip;
    // A move larger than the area would give a strip reaching outside it, so the strip is cut to
    // the area.
    gxIntersectRect(&strips[i], &area, &strip);
    const RECT r{strip.left, strip.top, strip.right, strip.bottom};
    InvalidateRect(s->window, &r, TRUE);
  }
  s->flags &= ~kSheetScrolling;
  if (icon) vwDrawViewFrame(s->draftView, true, true);
  if (out) gxSetWindow(out);
  return 0;
}

// Works out where the graphics lie relative to the window and tells the script's scroll hook, but
// only when a position has changed.
int vwOpSetScrollBars() {
  Sheet* s = vwGetCurSheet();
  if (!s || !s->window || gxSeams.isPrinting()) return 0;
  updateGraphicsBox(s);
  double g[4];
  graphicsOnScreen(s, g);
  const double pos[2] = {
      vwScrollPosition((g[0] + g[2]) / 2, g[2] - g[0], s->screenBox[0], s->screenBox[2] - s->screenBox[0]),
      vwScrollPosition((g[1] + g[3]) / 2, g[3] - g[1], s->screenBox[1], s->screenBox[3] - s->screenBox[1])};
  if (pos[0] == s->scrollPos[0] && pos[1] == s->scrollPos[1]) return 0;
  // Stored before the hook runs, so a nested call that finds the same positions returns early.
  s->scrollPos[0] = pos[0], s->scrollPos[1] = pos[1];
  // Pending painting is finished before the script runs.
  UpdateWindow(s->window);
  FeObj values[3];
  feMakeMark(&values[0]);
  feMakeReal(&values[1], pos[0]);
  feMakeReal(&values[2], pos[1]);
  feProcRunValues(feproc::kSetScrollHook, values, 3);
  return 0;
}

// Turns a scroll bar value in thousandths into a pixel move along one axis, 0 for horizontal and 1
// for vertical. It relies on the graphics box that vwOpSetScrollBars last stored.
int vwOpScrollAdjust(int32_t bar, int32_t value) {
  Sheet* s = vwGetCurSheet();
  if (!s || !s->window || bar < 0 || bar > 1) return 0;
  double g[4];
  graphicsOnScreen(s, g);
  const double E = g[bar + 2] - g[bar];
  const double e = (g[bar] + g[bar + 2]) / 2;
  const double o = s->screenBox[bar];
  const double W = s->screenBox[bar + 2] - s->screenBox[bar];
  // The inverse of vwScrollPosition: with o 0, W 600, E 200 and a value of 500, the centre belongs
  // at 800 * 0.5 - 100 = 300.
  const double target = o + (W + E) * value * 0.001 - E / 2;
  const int32_t d = vwRoundPixel(target - e);
  FeObj values[3];
  feFobMake(&values[0], s);
  feMakeInt(&values[1], bar == 0 ? d : 0);
  feMakeInt(&values[2], bar == 1 ? d : 0);
  const int rc = feProcRunValues(feproc::kScrollSheet, values, 3);
  // Only the sheet reference has to be released; the other two values are plain integers.
  feFree(&values[0]);
  return rc;
}

int vwOpSheetCorners3(const FeArgSlot* from, const FeArgSlot* to) {
  Sheet* s = vwGetCurSheet();
  if (!s) return kVwNoCurSheet;
  const int32_t a[4] = {from[0].i, from[1].i, from[2].i, from[3].i};
  const int32_t b[4] = {to[0].i, to[1].i, to[2].i, to[3].i};
  vwSheetCorners(s, a, b);
  return 0;
}

int vwOpSheetToScreen(double x, double y, int32_t* sx, int32_t* sy) {
  const Sheet* s = vwGetCurSheet();
  if (!s) return kVwNoCurSheet;
  double p[3];
  vwMapPoint(s->toScreen, x, y, p);
  *sx = vwRoundPixel(p[0]);
  *sy = vwRoundPixel(p[1]);
  return 0;
}

int vwOpSheetWithName(FeText name, void** out) {
  Sheet* s = vwSheetWithName(vwGetCurDoc(), name.text, name.length);
  if (!s) return -1;
  *out = s;
  return 0;
}

int vwOpSheetCopy(void* sheet, void* doc, void** out) {
  Sheet* copy = nullptr;
  // vwSheetCopy checks that the first argument is a sheet. A second argument that is no document
  // leaves the copy outside any document.
  const int rc = vwSheetCopy(static_cast<Sheet*>(sheet), docArg(doc), &copy);
  if (rc) return rc;
  *out = copy;
  return 0;
}
