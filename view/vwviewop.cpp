/*
 * Operators on views that return 0 or a status code and pass results through out parameters. Those
 * given a view as an untyped pointer check its class before casting; the others work on the
 * current view. Scaling and scrolling make their view current between vwPushView and vwPopView, so
 * the caller's current view comes back afterwards. Reordering relinks the sheet's view list, and
 * the box queries all derive from vwGetCurViewBox.
 */
#include "view/vwviewop.h"

#include <algorithm>
#include <vector>

#include "fe/array.h"
#include "fe/class.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "view/doc.h"
#include "view/vwview.h"

namespace {

// Reads the class from the object header, so a non-null pointer must address a record that starts
// with ObjHeader.
bool isView(const void* rec) { return rec && static_cast<const ObjHeader*>(rec)->cls == vwViewClass(); }

// The sheet-space vector of a pixel delta.
void sheetDelta(const Sheet* s, int32_t dx, int32_t dy, double out[2]) {
  double m[16];
  vwScreenToSheetXform(s, m);
  // A delta has no position, so only the linear part of the matrix applies and its translation is
  // left out.
  out[0] = m[0] * dx + m[1] * dy;
  out[1] = m[4] * dx + m[5] * dy;
}

bool unlinkFromSheet(Sheet* s, View* v) {
  // p addresses the link itself, so removing the head needs no special case.
  for (View** p = &s->views; *p; p = &(*p)->next) {
    if (*p == v) {
      *p = v->next;
      v->next = nullptr;
      return true;
    }
  }
  return false;
}

}  // namespace

int vwOpCurView(void** out) {
  View* v = vwGetCurView();
  if (!v) return kVwNoViewNow;
  *out = v;
  return 0;
}

// An absent view is no error: has becomes 0 and nothing is pushed. Otherwise the view object goes
// on the operand stack.
int vwOpCurViewX(int32_t* has) {
  View* v = vwGetCurView();
  *has = v != nullptr;
  if (!v) return 0;
  FeObj value;
  feFobMake(&value, v);
  if (fePushFree(&feOperandStack, &value) != 0) {
    // The push failed, so the value is still ours to release.
    feFree(&value);
    return FE_LIMITCHECK;
  }
  return 0;
}

int vwOpScaleView2(void* view, double scale, int32_t relative, int32_t x, int32_t y, int32_t toX, int32_t toY) {
  if (!isView(view)) return kVwBadObject;
  auto* v = static_cast<View*>(view);
  if (!v->sheet) return kVwBadObject;
  vwPushView(v);
  double world[3];
  const int32_t at[2] = {x, y}, to[2] = {toX, toY};
  // Taken before the zoom changes the transforms: the world point now under (x, y) is the one
  // paired with (toX, toY).
  vwPlaneSeams.screenToPlane(at, world);
  const int rc = vwViewZoomAt(scale, relative != 0, world, to, true);
  vwPopView();
  return rc;
}

int vwOpScrollView(void* view, int32_t dx, int32_t dy) {
  if (!isView(view)) return kVwBadObject;
  auto* v = static_cast<View*>(view);
  // Leaving here for a zero delta also keeps the zoom history free of an entry that changes
  // nothing.
  if ((v->flags & kViewDraft) || !v->sheet || (dx == 0 && dy == 0)) return 0;
  vwPushView(v);
  // Must precede the offset change, so that the history holds the old position.
  vwZoomPush(v);
  double d[2] = {0, 0};
  sheetDelta(v->sheet, dx, dy, d);
  v->zoom[0].offset[0] += d[0];
  v->zoom[0].offset[1] += d[1];
  v->flags |= kViewStale;
  vwSetCurView(v);
  vwRedrawViewNow(v);
  vwPopView();
  return 0;
}

// The draft view stays last in the list and never moves. With A, B, C, draft, sending A back gives
// B, C, A, draft.
int vwOpViewOrder(void* view, int32_t back) {
  if (!isView(view)) return kVwBadObject;
  auto* v = static_cast<View*>(view);
  Sheet* s = v->sheet;
  if (!s || v == s->draftView) return 0;
  if (!back) {
    if (s->views == v) return 0;
    unlinkFromSheet(s, v);
    v->next = s->views;
    s->views = v;
  } else {
    // Already the rearmost; without a draft view this compares with null, the end of the list.
    if (v->next == s->draftView) return 0;
    unlinkFromSheet(s, v);
    View** p = &s->views;
    while (*p && *p != s->draftView) p = &(*p)->next;
    v->next = *p;
    *p = v;
  }
  vwInvalView(v, false);
  return 0;
}

int vwOpSetViewModel(void* view, void* model) {
  if (!isView(view) || !model) return kVwBadObject;
  auto* v = static_cast<View*>(view);
  Doc* doc = v->sheet ? v->sheet->doc : nullptr;
  bool ours = false;
  // The pointer is only compared with the document's models, and cast once one matches. A view
  // without a sheet has no document and is refused.
  for (Model* m = doc ? doc->models : nullptr; m; m = m->next) ours |= m == model;
  if (!ours) return kVwBadObject;
  vwViewSetModel(v, static_cast<Model*>(model));
  v->flags |= kViewStale;
  // Setting the current view again lets it take up the changed model.
  if (v == vwGetCurView()) vwSetCurView(v);
  vwInvalView(v, false);
  return 0;
}

int vwOpViewAllView(int32_t margin) {
  vwViewAllView(margin);
  return 0;
}

int vwOpViewCorners3(const FeArgSlot* from, const FeArgSlot* to) {
  View* v = vwGetCurView();
  if (!v) return kVwNoViewNow;
  const int32_t a[4] = {from[0].i, from[1].i, from[2].i, from[3].i};
  const int32_t b[4] = {to[0].i, to[1].i, to[2].i, to[3].i};
  // The draft view hands both boxes to the sheet's fitting, as integers; other views fit through
  // world corners.
  if (v->flags & kViewDraft) {
    vwSheetSeams.fitBox(v->sheet, a, b);
    return 0;
  }
  const double p[3] = {static_cast<double>(a[0]), static_cast<double>(a[1]), 0.0};
  const double q[3] = {static_cast<double>(a[2]), static_cast<double>(a[3]), 0.0};
  double lo[3], hi[3];
  vwScreenToWorld(p, lo);
  vwScreenToWorld(q, hi);
  vwFitBoxToScreen(lo, hi, RECT{b[0], b[1], b[2], b[3]});
  return 0;
}

int vwOpRollView(int32_t n) { return vwRollView(vwGetCurView(), n); }

// A second call restores the numbers as long as the same view is current. On the draft view itself
// the swap has no effect.
int vwOpSwitchViewIndices() {
  View* v = vwGetCurView();
  if (!v) return 1;
  View* d = v->sheet ? v->sheet->draftView : nullptr;
  if (d) std::swap(v->number, d->number);
  return 0;
}

int vwOpViewBox(int32_t, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  RECT r;
  if (int rc = vwGetCurViewBox(&r)) return rc;
  *left = r.left, *top = r.top, *right = r.right, *bottom = r.bottom;
  return 0;
}

// The halves truncate toward zero: left 10 and right 15 give 12.
int vwOpViewCenter(int32_t, int32_t* x, int32_t* y) {
  RECT r;
  if (int rc = vwGetCurViewBox(&r)) return rc;
  *x = (r.left + r.right) / 2;
  *y = (r.top + r.bottom) / 2;
  return 0;
}

// 2 asks for the width, any other value for the height.
int vwOpViewExtent(int32_t which, int32_t* out) {
  RECT r;
  if (int rc = vwGetCurViewBox(&r)) return rc;
  *out = which == 2 ? r.right - r.left : r.bottom - r.top;
  return 0;
}

int vwOpSortNames(const FeObj* names, FeObj* out) {
  if (!feIs(names, FeType::Array)) return FE_TYPECHECK;
  const int32_t n = feArrayLength(names);
  // Sorting pointers leaves the input array untouched, and a non-string element ends the call
  // before anything is duplicated.
  std::vector<const FeObj*> order;
  order.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const FeObj* e = feArrayAt(names, i);
    if (!feIs(e, FeType::String)) return FE_TYPECHECK;
    order.push_back(e);
  }
  // Stable, so names that compare equal keep their input order.
  std::stable_sort(order.begin(), order.end(), [](const FeObj* a, const FeObj* b) {
    const char *ta, *tb;
    int32_t na, nb;
    feValString(a, &ta, &na);
    feValString(b, &tb, &nb);
    return vwNameCompare(ta, na, tb, nb) < 0;
  });
  std::vector<FeObj> copy(order.size());
  for (size_t i = 0; i < order.size(); ++i) feDup(order[i], &copy[i]);
  const int rc = feMakeArray(out, copy.data(), n);
  // The duplicates are released here only when no array was made from them.
  if (rc) {
    for (FeObj& v : copy) feFree(&v);
  }
  return rc;
}
