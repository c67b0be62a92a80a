#include "view/vwdraw.h"

// Changed objects are drawn once per sheet event, however often they changed:
// objUpdate and objDrawDeferred only queue an object on the current model's
// deferred list (a group holding a reference) and mark it kGobjDamagePending;
// aDrawDeferList sends each marked one 320 once and draws it in the views of
// its model. An object taken off (drawDeferredDelete) keeps its list entry
// but loses the mark, and so is dropped, unseen, when the list is drawn.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/log.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/string.h"
#include "model/ctm.h"
#include "model/damage.h"
#include "model/edition.h"
#include "model/event.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/layer.h"
#include "model/lnfont.h"
#include "model/sieve.h"
#include "model/viewseams.h"
#include "platform/win/user.h"
#include "ui/wind.h"
#include "view/doc.h"
#include "gx/gxplot.h"
#include "view/undo.h"
#include "view/vwobj.h"
#include "view/vwview.h"

namespace {

constexpr uint16_t kQueued = kGobjDamagePending;
constexpr int32_t kPollTicks = 30;
constexpr int32_t kFeVmError = 9;  // aSetDrawLayerPriority's status when out of memory

uint32_t drawFlags = 0;
int32_t previewFlag = 0;
int32_t deferSwitch = 0;
VwDrawSortFn sortFn = nullptr;
bool sortOn = false;
std::vector<std::string> priority;
bool hasPriority = false;

void nothing() {}
constexpr VwSnapFeedbackSeams kNoFeedback = {.erase = nothing, .redraw = nothing};

bool isGroup(const GObj* obj) { return obj->head.cls == grpClass(); }

// Ticks of 16 ms, as the break polling counts them.
int64_t ticksNow() { return static_cast<int64_t>(GetTickCount()) / 16; }

bool passesFilters(const GObj* obj) {
  if (obj->flags & kGobjHidden) return false;
  if (obj->viewNo && obj->viewNo != vwGetCurViewNo()) return false;
  if ((obj->flags & kGobjDamagePending) && !(drawFlags & kVwDrawDeferred)) return false;
  if (layerClumpHideOn()) {
    int32_t visible = 1, mode = 0;
    gxGetParam(2, &mode);
    // Erasing still draws, so that what is hidden can be wiped.
    if (objLayerVisible(obj, &visible) == 0 && !visible && mode != kGxErase) return false;
  }
  return true;
}

// The class "dimen" itself records its own undo state.
bool isDimensionBase(const GObj* obj) {
  static uint16_t dimen = 0;
  if (!dimen) dimen = objFindClass("dimen");
  return dimen && obj->head.cls == dimen;
}

void queue(GObj* obj, Model* model, uint16_t marks) {
  glistAdd(obj, &model->deferred);
  obj->flags |= marks;
}

// The world pen: the dash engine cuts the line while a line font is current;
// otherwise the first two rows of the output transform make the device point.
void worldPen(int32_t isLine, const double* p) {
  if (lnfontCurrent()) {
    (isLine ? lnfontLineTo : lnfontMoveTo)(p);
    return;
  }
  const double* m = ctmCurOut();
  if (!m) return;
  const double d[2] = {m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3], m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7]};
  gxPlot(isLine, d);
}

// ---- View drawing ------------------------------------------------------------------

struct ViewPass {
  int32_t budget;
  int64_t start;
  int64_t lastPoll;
  bool stopped;
};

// The budget and break rules applied after each object.
void afterObject(ViewPass& p) {
  const int64_t now = ticksNow();
  if (p.budget > 0) {
    if (now - p.start >= p.budget) p.stopped = true;
    return;
  }
  if (now - p.lastPoll <= kPollTicks) return;
  p.lastPoll = now;
  HWND out{};
  gxGetWindow(&out);
  const bool broken = objSeams.checkAttn();
  gxSetWindow(out);
  if (broken) {
    print("interrupt");
    p.stopped = true;
  }
}

int drawInPass(GObj* obj, void* data) {
  auto& p = *static_cast<ViewPass*>(data);
  if (p.stopped || obj->head.cls == vwViewClass()) return 0;
  objDraw(obj);
  afterObject(p);
  return 0;
}

int countObject(GObj*, void* data) {
  ++*static_cast<int32_t*>(data);
  return 0;
}

struct Collected {
  std::vector<GObj*> objs;
  size_t limit;
};

// At most the counted objects, as the array is sized for them.
int collectObject(GObj* obj, void* data) {
  auto& c = *static_cast<Collected*>(data);
  if (c.objs.size() < c.limit) c.objs.push_back(obj);
  return 0;
}

// The layer-sorted path: false when it cannot draw and the plain one must.
bool drawSorted(Sieve* sieve, const RECT& rect) {
  int32_t n = 0;
  sieveEnum(sieve, countObject, &n, 0, &rect, 0, 0);
  if (n == 0) return true;
  Collected c{{}, static_cast<size_t>(n)};
  c.objs.reserve(c.limit);
  sieveEnum(sieve, collectObject, &c, 0, &rect, 0, 0);
  std::vector<GObj*>& objs = c.objs;
  sortFn(objs.data(), static_cast<int32_t>(objs.size()));
  if (std::find(objs.begin(), objs.end(), nullptr) != objs.end()) {
    panic("vwDrawView: tried to do draw NULL ");
    return false;
  }
  // The first priority layer comes first, so it is drawn last, on top.
  for (auto it = objs.rbegin(); it != objs.rend(); ++it) objDraw(*it);
  return true;
}

HWND sheetWindow(const View* view) { return view && view->sheet ? view->sheet->window : HWND{}; }

// ---- Layer priority --------------------------------------------------------------------

const char* layerNameOf(const GObj* obj) {
  const LayerEntry* e = layerEntry(layerCurTable(), obj->layer);
  return e && e->head.name ? e->head.name : "";
}

}  // namespace

VwSnapFeedbackSeams vwSnapFeedbackSeams = kNoFeedback;
void vwSnapFeedbackSeamsReset() { vwSnapFeedbackSeams = kNoFeedback; }

// ---- Output transform ----------------------------------------------------------------

double* vwGetCurOut() { return ctmCurOut(); }

void vwSetCurOut(double* matrix) { ctmSetCurOut(matrix); }

double vwGetCurOutScale() {
  const double* m = ctmCurOut();
  return m ? std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]) : 1.0;
}

void fMoveTo(const double* point) { worldPen(0, point); }
void fLineTo(const double* point) { worldPen(1, point); }

// ---- One object ------------------------------------------------------------------------

void objDraw(GObj* obj) {
  if (obj && passesFilters(obj)) objSend(obj, objmDraw);
}

void objDrawGL(GObj* obj) {
  if (obj && passesFilters(obj)) objSend(obj, objmDrawGL);
}

int objDrawCb(GObj* obj, void*) {
  objDraw(obj);
  return 0;
}

// ---- Deferred drawing --------------------------------------------------------------------

void objUpdate(GObj* obj, int32_t undoKind) {
  if (isGroup(obj)) {
    panic("glist in objUpdate");
    return;
  }
  // The template of new objects lies in no model: nothing to draw, and an
  // undo entry would outlive it (its document's settings free it first).
  if (obj == objSeams.defaultObject()) return;
  // Queued or not, the edit is remembered: an object made and edited before
  // the next sheet event is already on the list.
  if (!isDimensionBase(obj)) undoRemember(obj, undoKind);
  if (obj->flags & kQueued) {
    obj->flags |= kGobjChanged;
    return;
  }
  if (Model* m = vwGetCurModel()) queue(obj, m, kQueued | kGobjChanged);
}

void objUpdateList(const Group* groups, int32_t undoKind) {
  grpForEach(groups, [undoKind](GObj* m) {
    objUpdate(m, undoKind);
    return 0;
  });
}

int objDrawDeferred(GObj* obj) {
  if (deferSwitch) return deferSwitch;
  if (isGroup(obj)) {
    panic("glist in objDrawDeferred");
    return 0;
  }
  Model* m = vwGetCurModel();
  if (m && !(obj->flags & kQueued)) queue(obj, m, kQueued);
  return 0;
}

void objDrawDeferredList(const Group* groups) {
  grpForEach(groups, [](GObj* m) { return objDrawDeferred(m), 0; });
}

void drawDeferredDelete(GObj* obj) {
  if (isGroup(obj)) {
    panic("glist in drawDeferredDelete");
    return;
  }
  obj->flags &= static_cast<uint16_t>(~kQueued);
}

void disableDrawingDeferlist(int32_t value) { deferSwitch = value; }

void vwDeferListFree(Group** list) {
  grpForEach(*list, [](GObj* m) {
    m->flags &= static_cast<uint16_t>(~kQueued);
    return 0;
  });
  grpFree(*list);
  *list = nullptr;
}

namespace {

// The first view, in sheet then view order among windowed sheets, that
// shows the model.
View* firstViewOf(const Doc* doc, const Model* model) {
  for (Sheet* s = doc->sheets; s; s = s->next) {
    if (!s->window) continue;
    for (View* v = s->views; v; v = v->next)
      if (v->model == model) return v;
  }
  return nullptr;
}

void drawGroupFn(void* g) { grpDraw(static_cast<const Group*>(g)); }
void drawObjectFn(void* obj) { objDraw(static_cast<GObj*>(obj)); }

void drawModelList(const Doc* doc, Model* model) {
  Group* list = model->deferred;
  model->deferred = nullptr;
  View* view = firstViewOf(doc, model);
  if (view) vwSetCurView(view);
  grpForEach(list, [](GObj* m) {
    if (m->flags & kGobjChanged) objChanged(m, 0);
    return 0;
  });
  // A model no windowed view shows still hears of its changes; nothing of
  // it is drawn into another model's views.
  Group* together = nullptr;
  std::vector<GObj*> alone;
  if (view) {
    grpForEach(list, [&](GObj* m) {
      if (!(m->flags & kQueued)) return 0;
      if (m->flags & kGobjDrawAlone) {
        alone.push_back(m);
      } else {
        m->flags &= static_cast<uint16_t>(~kQueued);
        glistAdd(m, &together);
      }
      return 0;
    });
    vwSnapFeedbackSeams.erase();
    if (together) vwDrawInModelViews(nullptr, kGxCopy, drawGroupFn, together);
    for (GObj* m : alone) {
      m->flags &= static_cast<uint16_t>(~kQueued);
      vwDrawInModelViews(nullptr, kGxCopy, drawObjectFn, m);
    }
    vwSnapFeedbackSeams.redraw();
    grpFree(together);
  }
  vwDeferListFree(&list);
}

}  // namespace

int aDrawDeferList() {
  Doc* doc = vwGetCurDoc();
  if (!doc) return 0;
  damageRepaint(0);
  const Sheet* cur = vwGetCurSheet();
  if (!cur || !cur->window) return 0;
  for (Model* m = doc->models; m;) {
    Model* next = m->next;
    if (m->deferred) drawModelList(doc, m);
    m = next;
  }
  return 0;
}

// ---- Views ----------------------------------------------------------------------------

int vwViewDrawBox(const View* view, GxRect* rect, HWND* window) {
  *rect = GxRect{};
  *window = HWND{};
  if (!view || !view->sheet) return -1;
  HWND hwnd = view->sheet->window;
  int32_t r[4] = {0, 0, 0, 0};
  Wind* w = nullptr;
  windFromHwnd(hwnd, &w);
  if (w) {
    windDrawRect(w, r);
    if (!gxSeams.isPrinting()) windClipRect(w, r, r);
  } else if (hwnd) {
    RECT c{};
    GetClientRect(hwnd, &c);
    r[0] = c.left, r[1] = c.top, r[2] = c.right, r[3] = c.bottom;
  }
  if (r[2] <= r[0] || r[3] <= r[1]) return -1;
  *rect = GxRect{r[0], r[1], r[2], r[3]};
  *window = hwnd;
  return 0;
}

void vwDrawView(View* view, int32_t budget) {
  HWND saved{};
  gxGetWindow(&saved);
  gxSetWindow(sheetWindow(view));
  ViewPass pass{budget, ticksNow(), ticksNow(), false};
  if (budget == 0) eventBroadcast(kEvViewDrawn, view);
  GxRect box;
  HWND window;
  Sieve* sieve = view && view->model ? view->model->sieve : nullptr;
  if (vwViewDrawBox(view, &box, &window) == 0 && sieve) {
    gxPushState();
    gxMode(kGxCopy);
    const RECT rect{box.left, box.top, box.right, box.bottom};
    // A shaded view the edition cannot shade is drawn as wires.
    const bool shaded = view->renderMode == kViewRenderShaded && editionSeams.drawShaded(view, &rect, budget);
    if (!shaded && !(sortOn && sortFn && drawSorted(sieve, rect)))
      sieveEnum(sieve, drawInPass, &pass, 0, &rect, 0, 0);
    gxPopState();
  }
  gxSetWindow(saved);
}

void vwDrawInModelViews(void*, int32_t mode, void (*fn)(void*), void* arg) {
  Doc* doc = vwGetCurDoc();
  View* cur = vwGetCurView();
  if (!doc || !vwGetCurSheet() || !cur) return;
  const Model* model = cur->model;
  HWND saved{};
  gxGetWindow(&saved);
  gxPushState();
  vwPushView(cur);
  for (Sheet* s = doc->sheets; s; s = s->next) {
    if (!s->window) continue;
    for (View* v = s->views; v; v = v->next) {
      // A shaded perspective view is drawn by its own renderer, not object by object.
      if (v->model != model || (v->renderMode != 0 && v->perspective)) continue;
      vwSetCurView(v);
      gxSetWindow(s->window);
      gxMode(mode);
      fn(arg);
    }
  }
  vwPopView();
  gxPopState();
  gxSetWindow(saved);
}

void vwDrawGroupIn(const Group* groups, HWND window, const double* matrix, const GxRect* rect, int32_t mode) {
  HWND saved{};
  gxGetWindow(&saved);
  if (window) gxSetWindow(window);
  gxPushState();
  ctmPush();
  if (matrix) {
    ctmSet(matrix, 0);
  } else {
    ctmClear();
  }
  if (rect) {
    gxRect(kGxRectErase, rect);
    gxClipPush();
    gxSetClip(rect);
  }
  gxMode(mode);
  grpForEach(groups, [](GObj* m) { return objDrawCb(m, nullptr); });
  if (rect) gxClipPop();
  ctmPop();
  gxPopState();
  gxSetWindow(saved);
}

// ---- Flags ----------------------------------------------------------------------------

uint32_t vwDrawFlags(uint32_t flags) {
  const uint32_t previous = drawFlags;
  if (!(flags & kVwDrawFlagsRead)) drawFlags = flags;
  return previous;
}

void vwSetPreviewFlag(int32_t flag) { previewFlag = flag; }
int32_t vwGetPreviewFlag() { return previewFlag; }

// ---- Layer priority ---------------------------------------------------------------------

void layerSortDrawList(GObj** objects, int32_t count) {
  if (!objects || count <= 0) {
    panic("layerSortDrawList: tried to sort empty array!");
    return;
  }
  std::span<GObj*> objs(objects, static_cast<size_t>(count));
  std::stable_sort(objs.begin(), objs.end(), [](const GObj* a, const GObj* b) {
    return std::strcmp(layerNameOf(a), layerNameOf(b)) < 0;
  });
  if (!hasPriority) return;
  // Names are unique in the list, so each object lands once and the new
  // order holds exactly the objects it was given.
  auto rank = [](const GObj* o) {
    auto it = std::find(priority.begin(), priority.end(), layerNameOf(o));
    return it - priority.begin();
  };
  std::vector<GObj*> order(objs.begin(), objs.end());
  std::stable_sort(order.begin(), order.end(), [&](const GObj* a, const GObj* b) { return rank(a) < rank(b); });
  if (order.size() != objs.size()) {
    print("layerSortDrawList: user sort failure\n");
    return;
  }
  std::copy(order.begin(), order.end(), objs.begin());
}

void vwSetDrawSortFn(VwDrawSortFn fn) { sortFn = fn; }
VwDrawSortFn vwGetDrawSortFn() { return sortFn; }
void vwSetDrawSortOn(bool on) { sortOn = on; }
bool vwGetDrawSortOn() { return sortOn; }

int aSetDrawLayerPriority(const FeObj* names, int32_t* status) {
  if (!feIs(names, FeType::Array)) return FE_TYPECHECK;
  priority.clear();
  hasPriority = false;
  const int32_t n = feArrayLength(names);
  if (n <= 0) {
    *status = 1;
    return 0;
  }
  try {
    for (int32_t i = 0; i < n; ++i) {
      const FeObj* e = feArrayAt(names, i);
      if (!e || !feIs(e, FeType::String)) continue;
      const char* text;
      int32_t length;
      feValString(e, &text, &length);
      std::string name(text, static_cast<size_t>(length));
      // A repeated name would place its objects twice.
      if (std::find(priority.begin(), priority.end(), name) == priority.end()) priority.push_back(std::move(name));
    }
  } catch (const std::bad_alloc&) {
    priority.clear();
    *status = kFeVmError;
    return 0;
  }
  hasPriority = true;
  *status = 0;
  return 0;
}

int aStartLayerSortDraw() {
  vwSetDrawSortFn(layerSortDrawList);
  vwSetDrawSortOn(true);
  return 0;
}

int aEndLayerSortDraw() {
  vwSetDrawSortFn(nullptr);
  vwSetDrawSortOn(false);
  return 0;
}

void vwDrawReset() {
  drawFlags = 0;
  previewFlag = 0;
  deferSwitch = 0;
  sortFn = nullptr;
  sortOn = false;
  priority.clear();
  priority.shrink_to_fit();
  hasPriority = false;
}

void vwConnectDrawSeams() {
  viewSeams.objDraw = objDraw;
  viewSeams.objDrawDeferred = objDrawDeferred;
  viewSeams.drawDeferredDelete = drawDeferredDelete;
  viewSeams.vwDrawInModelViews = vwDrawInModelViews;
  viewSeams.objUpdate = objUpdate;
  viewSeams.fMoveTo = fMoveTo;
  viewSeams.fLineTo = fLineTo;
  viewSeams.vwGetCurModelNo = vwGetCurModelNo;
  viewSeams.objectColors = [] { return (drawFlags & kVwDrawOwnColors) != 0; };
  viewSeams.gxColor = gxColor;
  viewSeams.gxColorRaw = gxColorRaw;
  viewSeams.gxMode = gxMode;
  viewSeams.gxPushState = gxPushState;
  viewSeams.gxPopState = gxPopState;
  viewSeams.gxRect = [](int32_t verb, const RECT* r) {
    const GxRect g{r->left, r->top, r->right, r->bottom};
    gxRect(verb, &g);
  };
  gxSeams.drawFlags = [] { return drawFlags; };
}
