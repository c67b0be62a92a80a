#include "view/vwimport.h"

#include <string>
#include <vector>

#include "base/alloc.h"
#include "fe/class.h"
#include "fe/obj.h"
#include "model/gobj.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/layer.h"
#include "model/sieve.h"
#include "view/doc.h"
#include "view/docdata.h"
#include "view/undo.h"
#include "view/vwio.h"
#include "view/vwmodel.h"
#include "view/vwobj.h"
#include "view/vwops.h"
#include "view/vwview.h"
#include "view/wplane.h"

// The import reads the file into a document of its own, never listed, and
// moves what it takes (views, models, objects) into the current one; the rest
// goes with the temporary document. A file that does not read changes
// nothing.

namespace {

struct LayerMap {
  int32_t* map = nullptr;
  int32_t count = 0;
  ~LayerMap() { delete[] map; }
};

void* layerTableOf(const Doc* doc) { return doc && doc->data ? doc->data->layerTable : nullptr; }

std::vector<GObj*> objectsOf(Sieve* sieve) {
  std::vector<GObj*> out;
  if (!sieve) return out;
  sieveEnum(
      sieve,
      [](GObj* o, void* d) {
        static_cast<std::vector<GObj*>*>(d)->push_back(o);
        return 0;
      },
      &out, -1, nullptr, 0, 0);
  return out;
}

// A view number an imported view had in its file and the one it has now,
// for the objects of one model bound to it.
struct Renumber {
  const Model* model;
  int32_t from, to;
};

void renumber(const std::vector<GObj*>& objects, const Model* model, const std::vector<Renumber>& table) {
  for (GObj* o : objects) {
    for (const Renumber& r : table) {
      if (r.model != model || o->viewNo != r.from) continue;
      o->viewNo = static_cast<uint8_t>(r.to);
      break;
    }
  }
}

// Moves every object of the store `from` into `into`, renumbered through the
// layer map and with fresh ids; the objects moved. Storing records nothing to
// undo (the import's undo is its views) and keeps each object's view number,
// which the views' renumbering settles afterwards.
std::vector<GObj*> rehome(Sieve* from, Sieve* into, const LayerMap& layers) {
  std::vector<GObj*> objects = objectsOf(from);
  Sieve* was = sieveCurrent();
  sieveSetCurrent(into);
  undoSuspend(1);
  std::vector<GObj*> moved;
  for (GObj* o : objects) {
    const uint8_t viewNo = o->viewNo;
    // Held across the move: a record the store does not keep (a damaged
    // file's style among the objects) is freed when relayering lets it go.
    objRef(o);
    o->id = 0;
    vwImportRelayer(o, layers.map, layers.count);
    if (o->sieve) {
      o->viewNo = viewNo;
      moved.push_back(o);
    }
    objDeRef(&o);
  }
  undoSuspend(-1);
  sieveSetCurrent(was);
  return moved;
}

void undoStoreView(void* view, int32_t, void* sheet);

// Undo of an imported view: it leaves the sheet with its objects kept; the
// redo puts it back.
void undoRemoveView(void* view, int32_t, void*) {
  auto* v = static_cast<View*>(view);
  Sheet* s = v->sheet;
  if (!s) return;
  undoRememberFn(undoStoreView, v, 0, s);
  vwInvalView(v, false);
  const bool current = vwGetCurView() == v;
  vwUnlinkView(v);
  if (current) vwSetCurView(s->draftView);
}

void undoStoreView(void* view, int32_t, void* sheet) {
  auto* v = static_cast<View*>(view);
  auto* s = static_cast<Sheet*>(sheet);
  if (v->sheet || vwStoreView(v, s, v->model) != 0) return;
  undoRememberFn(undoRemoveView, v, 0, nullptr);
  vwUpdateScreenBox(v);
  vwInvalView(v, false);
}

void centreOn(View* v, const Group* group, double scale) {
  double box[6];
  vwListEnvelope(group, box);
  if (scale > 0) vwSetViewScale(v, vwGetViewScale(v) * scale);
  const double cx = (box[0] + box[3]) / 2, cy = (box[1] + box[4]) / 2;
  const double hw = (v->box[2] - v->box[0]) / 2, hh = (v->box[1] - v->box[3]) / 2;
  vwSetViewSheetbox(v, cx - hw, cy - hh, cx + hw, cy + hh);
}

// The temporary document's models other than its draft model move into the
// current document; the last of them.
Model* moveModels(Doc* from, Doc* into, Model* keep, const LayerMap& layers, std::vector<Model*>& moving) {
  for (Model* m = from->models; m; m = m->next)
    if (m != keep) moving.push_back(m);
  Model* last = nullptr;
  for (Model* m : moving) {
    vwListUnlink(m);
    m->doc = nullptr;
    Sieve* old = m->sieve;
    m->sieve = nullptr;
    vwModelStore(m, into);  // a new store of the current document's ids
    vwDropRef(m->head);     // the temporary list's reference
    (void)rehome(old, m->sieve, layers);
    if (old) {
      if (sieveCurrent() == old) sieveSetCurrent(nullptr);
      if (vwDropRef(old->head)) sieveFree(old, 1);
    }
    last = m;
  }
  return last;
}

// The document `back` is current again afterwards.
void freeTemp(Doc* temp, Doc* back) {
  vwSetCurDoc(back);
  vwPushView(vwGetCurView());
  vwDocRemove(temp);
  vwSetCurDoc(back);
  vwPopView();
  objDeRef(&temp);
}

// Swaps the titles: the imported model takes the current one's, which gets a
// fresh one.
void swapTitles(Model* imported, Model* current) {
  if (!imported || !current) return;
  std::string title(current->name ? current->name : "", static_cast<size_t>(current->nameLen));
  vwUniqueName(
      &current->name, &current->nameLen, "Model ^0",
      [](void* doc, const char* text, int32_t n) { return vwFindModel(static_cast<Doc*>(doc), text, n) ? 1 : 0; },
      current->doc);
  strFree(&imported->name);
  strMake(title.data(), static_cast<int32_t>(title.size()), &imported->name);
  imported->nameLen = static_cast<int32_t>(title.size());
}

}  // namespace

void vwImportRelayer(GObj* obj, const int32_t* map, int32_t count) {
  objRef(obj);
  if (obj->sieve) sieveRemove(obj->sieve, obj);
  obj->next = nullptr;
  obj->sieve = nullptr;
  if (map && obj->layer < count) obj->layer = static_cast<uint8_t>(map[obj->layer]);
  objStore(obj);
  objDeRef(&obj);
}

int aSetCurViewIndex(void* object) {
  if (!object || !objInClass(object, "gobject")) return FE_TYPECHECK;
  static_cast<GObj*>(object)->viewNo = static_cast<uint8_t>(vwGetCurViewNo());
  return 0;
}

int aImportViews(FeText path, void* groupArg, double scale) {
  Doc* cur = vwGetCurDoc();
  Sheet* sheet = vwGetCurSheet();
  if (!cur) return kVwNoCurDoc;
  if (!sheet || !sheet->draftView) return kVwNoCurSheet;
  auto* group = static_cast<Group*>(groupArg);
  Model* curModel = sheet->draftView->model;

  // Held by us while it is read and taken apart: a script run meanwhile
  // (the document events run some) may take it as the current document and
  // let it go again.
  Doc* temp = vwDocNew();
  ++temp->head.ref;
  if (vwReadDoc(temp, path.text, path.length, kVwReadViews | kVwReadPrefs) != 0 || !temp->sheets ||
      !temp->sheets->draftView) {
    freeTemp(temp, cur);
    return 0;
  }
  vwSetCurDoc(cur);

  LayerMap layers;
  layerTblMap(static_cast<NamedTbl*>(layerTableOf(temp)), static_cast<NamedTbl*>(layerTableOf(cur)), &layers.map,
              &layers.count);

  Sheet* from = temp->sheets;
  Model* draftModel = from->draftView->model;
  std::vector<View*> taken;
  for (View* v = from->views; v; v = v->next)
    if (v != from->draftView) taken.push_back(v);
  for (View* v : taken) {
    ++v->head.ref;  // ours until stored
    vwUnlinkView(v);
    v->flags &= ~kViewPlaced;
  }

  std::vector<Model*> moved;
  Model* last = moveModels(temp, cur, draftModel, layers, moved);
  if (group && last) {
    for (View* v : taken)
      if (v->model == last) centreOn(v, group, scale);
  }

  // Stored last to first, each in front: the sheet keeps the file's order.
  std::vector<Renumber> numbers{{draftModel, from->draftView->number, sheet->draftView->number}};
  View* lastView = nullptr;
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
    View* v = *it;
    Model* origin = v->model;
    Model* m = origin == draftModel ? curModel : origin;
    const int32_t was = v->number;
    if (vwStoreView(v, sheet, m) == 0) {
      numbers.push_back({origin, was, v->number});
      undoRememberFn(undoRemoveView, v, 0, nullptr);
      vwUpdateScreenBox(v);
      if (origin == last) lastView = v;
    }
    if (vwDropRef(v->head)) vwViewFree(v);
  }
  for (Model* m : moved) renumber(objectsOf(m->sieve), m, numbers);

  if (group && lastView) {
    vwPushView(lastView);
    grpForEach(group, [](GObj* o) {
      o->id = 0;
      const int32_t layer = o->layer;
      objStore(o);
      if (o->layer != layer) layerNoSetStyle(o, layer);
      return 0;
    });
    vwPopView();
  }

  if (last && curModel) vwCopyPlanes(curModel, last);
  if (curModel) {
    vwCopyPlanes(draftModel, curModel);
    renumber(rehome(draftModel->sieve, curModel->sieve, layers), draftModel, numbers);
  }
  swapTitles(last, curModel);
  freeTemp(temp, cur);
  vwUpdateDocState();
  return 0;
}
