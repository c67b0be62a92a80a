#include "view/vdefop.h"

#include "fe/stack.h"
#include "model/gobj.h"
#include "model/vect.h"
#include "view/doc.h"
#include "view/vdef.h"
#include "view/vwobj.h"
#include "view/vwops.h"
#include "view/vwview.h"

namespace {

// Without a centre the view keeps showing what lies under the middle of its
// rectangle, brought within the depth of the model.
void centreOnScreenMiddle(View* v) {
  const double middle[3] = {(v->screen[0] + v->screen[2]) / 2.0, (v->screen[1] + v->screen[3]) / 2.0, 0};
  vwScreenToWorld(middle, v->zoom[0].centre);
  v->flags |= kViewStale;
  vwCentreOnModelDepth();
}

// A turned draft view moves the sheet's other views' content: each keeps
// its place on the screen.
void relayOutSheet(Sheet* sheet) {
  for (View* v = sheet->views; v; v = v->next) {
    vwSetCurView(v);
    if (v == sheet->draftView) continue;
    double box[4];
    vwScreenBoxToSheetBox(v->screen, sheet->fromScreen, box);
    vwViewSetBox(v, box, false);
    objChanged(reinterpret_cast<GObj*>(v), 0);
  }
}

}  // namespace

int vdefOpToView(void* rec, int32_t centre) {
  const auto* def = static_cast<const VDef*>(rec);
  View* v = vwGetCurView();
  if (!v) return 1;
  if ((v->flags & kViewDraft) && v->sheet && v->sheet->viewCount > 1) return kVwNoModDraftView;
  ActivateCurView();
  if (!centre) centreOnScreenMiddle(v);
  double eye[3];
  vectSub3(def->eyePt, def->centre, eye);
  const int rc = vwViewDirSet(v, centre ? def->centre : nullptr, eye, def->up, true);
  if (rc == 0 && v->sheet && v == v->sheet->draftView && v->sheet == vwGetCurSheet()) {
    relayOutSheet(v->sheet);
    vwSetCurView(v);
  }
  vwRestoreWindow();
  return rc;
}

int vdefOpDirFind(FeText name, int32_t* found) {
  VDef* def = vdefFind(vwGetCurDoc(), name.text, name.length);
  *found = def != nullptr;
  if (!def) return 0;
  FeObj v;
  feFobMake(&v, def);
  if (fePushFree(&feOperandStack, &v) != 0) {
    feFree(&v);
    return FE_LIMITCHECK;
  }
  return 0;
}
