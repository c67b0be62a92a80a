#include "tools/vwflat.h"

#include <cmath>

#include "classes/hatch.h"
#include "classes/line.h"
#include "fe/obj.h"
#include "model/edition.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/style.h"
#include "model/vect.h"
#include "view/doc.h"
#include "view/vwio.h"
#include "view/vwobj.h"
#include "view/vwview.h"

namespace {

uint16_t flatClasses[kVwFlatClasses];

// The translation mode the classes consult while they transform (3: a
// view flattened), held for as long as the copies are made.
struct Translating {
  Translating() { vwIoSeams.translating(3); }
  ~Translating() { vwIoSeams.translating(0); }
};

struct Copying {
  const View* view;
  const double* m;
  int32_t viewNo, draftNo;
};

int copyObj(GObj* obj, void* data) {
  const auto* c = static_cast<const Copying*>(data);
  if (obj->viewNo != 0 && obj->viewNo != c->viewNo) return 0;
  if (!editionSeams.flattenKeeps(c->view, obj)) return 0;
  GObj* made = nullptr;
  if (objCopyXform(obj, c->m, &made) != 0 || !made) return 0;
  // Bound to a view about to go, the copy would show nowhere: it belongs
  // to the draft view now.
  if (obj->viewNo != 0) made->viewNo = static_cast<uint8_t>(c->draftNo);
  grpAdd(made);
  return 0;
}

void scaleAttr(GObj* obj, const char* name, double scale, bool single) {
  FeObj key, value;
  if (feMakeNameX(&key, name) != 0) return;
  feMakeNull(&value);
  if (objSend(obj, objmAttrGet, reinterpret_cast<intptr_t>(&key), reinterpret_cast<intptr_t>(&value)) != 0) return;
  double v = feNumVal(&value) * scale;
  if (single) v = static_cast<float>(v);
  feMakeReal(&value, v);
  objSend(obj, objmAttrPut, reinterpret_cast<intptr_t>(&key), reinterpret_cast<intptr_t>(&value));
}

// A field that is not above 0 or not finite never grows past the limit.
bool mayGrow(float field) { return std::isfinite(field) && field > 0 && field < 1e10f; }

// The hatch's spacing follows the view's scale through its style: its own
// when no other object shares it, else a copy.
void scaleHatch(HatchObj* h, double scale) {
  Style* old = h->style;
  if (!old || old->kind != kStyleHatch) return;
  if (old->h.ref < 2) {
    old->hatch.scale = static_cast<float>(old->hatch.scale * scale);
  } else {
    Style* copy = nullptr;
    if (styleCopyHatch(old, &copy) != 0 || !copy) return;
    copy->hatch.scale = static_cast<float>(copy->hatch.scale * scale);
    styleRef(copy);
    h->style = copy;
    styleUnref(old);
  }
  // Grown while still private, so that an interned style another hatch
  // shares never changes under it.
  while (mayGrow(h->style->hatch.scale) && hatchSpacingBad(h))
    h->style->hatch.scale = static_cast<float>(h->style->hatch.scale * 1.1);
  if (h->style != old) h->style = styleIntern(h->style);
}

void correct(GObj* copy, double scale) {
  if (vwFlatClassIndex(copy->head.cls) == 0) {
    scaleAttr(copy, "arrowsize", scale, false);
    scaleAttr(copy, "arrowheight", scale, true);
    scaleAttr(copy, "arrowwidth", scale, true);
  } else if (HatchObj* h = hatchOf(copy)) {
    if (scale != 1.0) scaleHatch(h, scale);
    // The copy came with the original's lines, where the original lies.
    hatchChange(copy);
  }
}

}  // namespace

void vwFlatInitClasses() {
  for (uint16_t& c : flatClasses) c = 0;
  flatClasses[0] = lineClass();
}

int32_t vwFlatClassIndex(uint16_t cls) {
  for (int32_t i = 0; i < kVwFlatClasses; ++i)
    if (flatClasses[i] == cls) return i;
  return -1;
}

int vwViewFlatten(View* view, Sheet* sheet, Group** out) {
  *out = nullptr;
  if (!view) view = vwGetCurView();
  if (!sheet) sheet = vwGetCurSheet();
  if (!view || !view->sheet) return kVwNoViewNow;
  if (!sheet || !sheet->draftView) return kVwNoCurSheet;
  View* draft = sheet->draftView;
  if (view == draft) return -1;
  // Another sheet's draft view stays: refused before anything changes.
  if (int rc = vwViewRemovable(view)) return rc;

  const double scale = vwGetViewScale(view);
  vwSetCurView(draft);
  vwViewActivate(draft);
  vwFlatInitClasses();
  vwViewUpdateXforms(view);
  vwViewUpdateXforms(draft);
  double m[16];
  xformMult(4, view->worldToScreen, draft->screenToWorld, m);

  grpBegin();
  if (view->model && view->model->sieve) {
    Translating mode;
    Copying c{view, m, view->number, draft->number};
    sieveEnum(view->model->sieve, copyObj, &c, -1, nullptr, 0, 0);
  }
  Group* copies = grpEnd();

  if (int rc = vwRemoveView(view)) {
    grpFree(copies);
    return rc;
  }
  grpForEach(copies, [scale](GObj* copy) {
    correct(copy, scale);
    return 0;
  });
  *out = copies;
  return 0;
}
