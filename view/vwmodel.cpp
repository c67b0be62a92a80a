/*
 * Creates, names, orders, activates and deletes models, and answers the messages and attributes of
 * class "model". vwNewModel makes a model outside any document; vwModelStore then gives it a free
 * title, an owner, a list place and a store for its objects. Attribute writes are checked against
 * the key table and carried out by vwModelSetKeys. Deletion removes the model's views, then its
 * list entry and reference, and frees it once nothing holds it. vwModelClassInit has to run first,
 * because new models are stamped with the class it registers.
 */
#include "view/vwmodel.h"

// A model's document list holds one reference on it; views showing it hold
// one each. The model owns its store (counted, as scripts may hold it too),
// its working record, its deferred-draw list and its work planes, and frees
// them all with itself.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/alloc.h"
#include "base/message.h"
#include "base/strutil.h"
#include "fe/array.h"
#include "fe/op.h"
#include "fe/string.h"
#include "model/achkl.h"
#include "model/cbox.h"
#include "model/event.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/sieve.h"
#include "view/doc.h"
#include "view/modelvars.h"
#include "view/undo.h"
#include "view/vwdraw.h"
#include "view/vwframe.h"
#include "view/vwlist.h"
#include "view/vwobj.h"
#include "view/vwview.h"
#include "view/wplane.h"

namespace {

uint16_t modelCls;
// Holds no reference, so vwModelFree clears it when the current model goes away.
Model* curModel;
int32_t nextNumber;  // model numbers are never handed out twice in a run
AChklEntry* modelChkl;

// Class 0 means not yet registered, so nothing passes as a model before vwModelClassInit. The
// record must start with an object header.
bool isModel(const void* rec) { return rec && modelCls && static_cast<const ObjHeader*>(rec)->cls == modelCls; }

std::string_view titleOf(const Model* m) { return {m->name, static_cast<size_t>(m->nameLen)}; }

// A null self compares every model. A null document has no models, so a title never clashes while
// its model is unstored.
Model* otherWithTitle(const Doc* doc, const Model* self, std::string_view title) {
  for (Model* m = doc ? doc->models : nullptr; m; m = m->next)
    if (m != self && alphaEq(titleOf(m), title)) return m;
  return nullptr;
}

int titleTaken(void* context, const char* text, int32_t length) {
  return otherWithTitle(static_cast<Doc*>(context), nullptr, {text, static_cast<size_t>(length)}) != nullptr;
}

// The old name is freed before the text is copied, so the text must not point into the model's own
// name.
void setTitle(Model* m, const char* text, int32_t length) {
  strFree(&m->name);
  strMake(text, length, &m->name);
  m->nameLen = length;
}

// --- The document's list -----------------------------------------------------------

int32_t listIndex(const Model* m) {
  int32_t i = 0;
  for (const Model* x = m->doc->models; x; x = x->next, ++i)
    if (x == m) return i;
  return -1;
}

int deleteObject(GObj* obj, void*) {
  objDelete(obj, 0);
  return 0;
}

int countObject(GObj*, void* data) {
  ++*static_cast<int32_t*>(data);
  return 0;
}

// Sent as an attribute write to the document's class instead of clearing the flag directly, so
// that the class handles the change.
void turnAlignPlaneOff(Doc* doc) {
  FeObj key, value;
  feMakeNameX(&key, "alignplane");
  feMakeBool(&value, false);
  objMeth(doc->head.cls, objmAttrPut, doc, reinterpret_cast<intptr_t>(&key), reinterpret_cast<intptr_t>(&value));
}

bool ownsPlane(const Model* m, const WPlane* p) {
  for (const WPlane* q = m->planes; q; q = q->next)
    if (q == p) return true;
  return false;
}

// Accepts only a plane from the model's own list, or null for none. The old plane's icons and
// deactivate event come while it is still curPlane, the new plane's after the switch. Setting the
// same plane again still sends both events.
int setWorkPlane(Model* m, WPlane* plane) {
  if (plane && !ownsPlane(m, plane)) return kVwBadObject;
  if (m->doc && (m->doc->flags & kDocAlignPlane)) turnAlignPlaneOff(m->doc);
  if (m->curPlane) {
    vwDrawPlaneIcons(m->doc, m, 1);
    eventBroadcast(kEvWPlaneDeactivate, m->curPlane);
  }
  m->curPlane = plane;
  if (plane) {
    if (m == curModel) aSetWPlane(plane);
    eventBroadcast(kEvWPlaneActivate, plane);
    vwDrawPlaneIcons(m->doc, m, 0);
  }
  return 0;
}

// --- Attributes ----------------------------------------------------------------------

enum ModelKey : int16_t {
  kKeyTitle = 6,
  kKeyDraft = 23,
  kKeyPlanes = 19,
  kKeyWorkPlane = 106,
  kKeyObjects = 108,
};

// The ids here must agree with the switches in attrGet and attrPut; the row with id 0 ends the
// table.
constexpr AChklDef kModelChkl[] = {{kKeyTitle, "title", "S"},         {kKeyDraft, "draft", "B"},
                                   {kKeyPlanes, "planes", "O"},       {kKeyWorkPlane, "workplane", "Q"},
                                   {kKeyObjects, "nobjects", "I"},    {0, nullptr, nullptr}};

int attrGet(Model* m, const FeObj* key, FeObj* out) {
  AChklValue rec;
  const int id = uiAIdl(modelChkl, key, &rec);
  switch (id) {
    case kKeyTitle:
      rec.ptr = m->name;
      rec.number = m->nameLen;
      break;
    case kKeyDraft: rec.number = vwModelInDraftView(m); break;
    // The plane list and a missing work plane are written straight to the result and skip the
    // conversion at the end.
    case kKeyPlanes: return vwListToArray(m->planes, out);
    case kKeyWorkPlane:
      if (!m->curPlane) {
        feMakeNull(out);
        return 0;
      }
      rec.ptr = m->curPlane;
      break;
    case kKeyObjects:
      // countObject adds to this number, so it must start at 0; a model without a store reports 0.
      rec.number = 0;
      if (m->sieve) sieveEnum(m->sieve, countObject, &rec.number, -1, nullptr, 0, 0);
      break;
    default: return kVwBadKey;
  }
  uiASetl(modelChkl, id, out, &rec);
  return 0;
}

int attrPut(Model* m, const FeObj* key, const FeObj* value) {
  AChklValue rec;
  const int id = uiAChkl(modelChkl, key, value, &rec);
  // An id of 0 means the key did not resolve: an undefined name becomes kVwBadKey, other errors
  // pass through unchanged.
  if (id == 0) return rec.error == FE_UNDEFINED ? kVwBadKey : rec.error;
  if (rec.error) return rec.error;
  VwKeyValue kv{};
  switch (id) {
    case kKeyTitle: kv = {kVwKeyTitle, rec.ptr, rec.number}; break;
    case kKeyWorkPlane: kv = {kVwKeyWorkPlane, rec.ptr, 0}; break;
    default: return kVwBadKey;  // read only
  }
  return vwModelSetKeys(m, {&kv, 1});
}

// --- Class "model" ---------------------------------------------------------------------

int storeModel(Model* m) {
  Doc* doc = vwGetCurDoc();
  if (!doc) return kVwNoCurDoc;
  // A model that already has a document stays there, even when another document is current.
  return m->doc ? 0 : vwModelStore(m, doc);
}

int32_t modelMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* m = static_cast<Model*>(rec);
  switch (msg) {
    case objmFree:
      // Refused while a reference or a view still holds the model, since vwModelFree does not
      // check either count.
      if (m->head.ref != 0 || m->viewHolds != 0) return -1;
      vwModelFree(m);
      return 0;
    case objmAttrGet: return attrGet(m, reinterpret_cast<const FeObj*>(a), reinterpret_cast<FeObj*>(b));
    case objmAttrPut: return attrPut(m, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b));
    case objmStore: return storeModel(m);
    case objmDelete: return vwDeleteModel(m);
    case objmCreate: return modelCreate(reinterpret_cast<const FeObj*>(a), reinterpret_cast<Model**>(b));
    default: return objMeth(vwViewObjClass(), msg, rec, a, b, c);
  }
}

int opChangeModelOrder(void* model, int32_t n) { return aChangeModelOrder(static_cast<Model*>(model), n); }

}  // namespace

uint16_t vwModelClass() { return modelCls; }

void vwModelClassInit() {
  // Dropping the previous table first lets the class be initialised more than once.
  uiAChklFree(&modelChkl);
  uiDefAChkl(&modelChkl, kModelChkl);
  modelCls = objClassDefD("model", vwViewObjClass(), modelMethod);
  feInstallOpDS<opChangeModelOrder>("aChangeModelOrder", "!Q[model]I#");
}

int vwNewModel(Model** out) {
  Model* m = nullptr;
  uAllocT(&m, nullptr, 1);
  m->head.cls = modelCls;
  // The list functions find the model's offsets through this descriptor and panic without it.
  m->link = &kVwModelLink;
  m->number = nextNumber++;
  strMake("", 0, &m->name);
  modelVarsNew(&m->vars);
  vwWPMakeStandard(m);
  *out = m;
  return 0;
}

int vwModelStore(Model* model, Doc* doc) {
  if (model->nameLen == 0) {
    vwUniqueName(&model->name, &model->nameLen, "Model ^0", titleTaken, doc);
  } else if (titleTaken(doc, model->name, model->nameLen)) {
    // Reported before the renaming, while the name still holds the title that clashed.
    uError(0, "TModel '^0' already exists", model->name);
    vwUniqueName(&model->name, &model->nameLen, "Model ^0", titleTaken, doc);
  }
  // vwListInsert reads the owner from the model, so the document is set first. The reference taken
  // next is the list's own, dropped again by vwDeleteModel.
  model->doc = doc;
  objRef(model);
  vwListInsert(model, -1);
  // A model that brings a store keeps it and its objects; otherwise a new one starts with a box
  // from -300 to 300 on each axis.
  if (!model->sieve) {
    double p[3] = {-300, -300, -300}, q[3] = {300, 300, 300};
    int16_t keys[6];
    cboxMake(p, q, keys);
    model->sieve = sieveMake(0, keys, doc, model->number);
    objRef(model->sieve);
  }
  return 0;
}

void vwModelFree(Model* model) {
  if (curModel == model) curModel = nullptr;
  if (Sieve* s = model->sieve) {
    // Keeps the deletions out of undo, which could otherwise refer to objects of a model that no
    // longer exists.
    undoSuspend(1);
    sieveEnum(s, deleteObject, nullptr, -1, nullptr, 0, 0);
    undoSuspend(-1);
  }
  vwDeferListFree(&model->deferred);
  modelVarsFree(&model->vars);
  if (Sieve* s = model->sieve) {
    if (sieveCurrent() == s) sieveSetCurrent(nullptr);
    model->sieve = nullptr;
    // A script may still hold the store; it then outlives the model, though its objects are
    // already deleted.
    if (vwDropRef(s->head)) sieveFree(s, 1);
  }
  vwWPFreeAll(model);
  grpFree(model->unstored);
  strFree(&model->name);
  uFree(&model);
}

bool vwModelInDraftView(const Model* model) {
  for (const Sheet* s = model->doc ? model->doc->sheets : nullptr; s; s = s->next)
    if (s->draftView && s->draftView->model == model) return true;
  return false;
}

int vwDeleteModel(Model* model) {
  // A model shown in a sheet's draft view cannot be deleted; it gets the same code as a record
  // that is no model.
  if (!isModel(model) || vwModelInDraftView(model)) return kVwNoCurModel;
  if (Doc* doc = model->doc) {
    for (Sheet* s = doc->sheets; s; s = s->next) {
      for (View* v = s->views; v;) {
        // Fetched before the removal, after which the view may no longer be readable.
        View* next = v->next;
        if (v->model == model) vwRemoveView(v);
        v = next;
      }
    }
    vwListUnlink(model);
    model->doc = nullptr;
  }
  // If a script or view still holds the model, it lives on without a document and can be stored
  // again.
  if (vwDropRef(model->head) && model->viewHolds == 0) vwModelFree(model);
  return 0;
}

void vwDeleteModels(Doc* doc) {
  // Stops at the first refusal, which would otherwise repeat forever on the same head; the models
  // from there on stay listed.
  while (doc->models && vwDeleteModel(doc->models) == 0) {
  }
}

int vwForEachModel(void* doc, int (*fn)(Model* model, void* data), void* data) {
  if (!doc) return 0;
  for (Model* m = static_cast<Doc*>(doc)->models; m;) {
    // Read ahead so that the callback may delete the model it is given, but it must not delete the
    // following one. A nonzero answer ends the walk and is returned.
    Model* next = m->next;
    if (int rc = fn(m, data)) return rc;
    m = next;
  }
  return 0;
}

Sieve* vwModelSieve(Model* model) { return isModel(model) ? model->sieve : nullptr; }

Model* vwFindModel(Doc* doc, const char* name, int32_t length) {
  // A negative length counts as an empty title, because the cast would turn it into a huge size.
  return otherWithTitle(doc, nullptr, {name, static_cast<size_t>(std::max(length, 0))});
}

// Appends underscores until no other model of the document has the title: with "Plan" and "Plan_"
// taken, "Plan" becomes "Plan__". If a title longer than 255 bytes still clashes, the model keeps
// its old one.
void vwSetModelTitle(Model* model, const char* title) {
  std::string t(title ? title : "");
  while (otherWithTitle(model->doc, model, t)) {
    if (t.size() > 255) return;
    t += '_';
  }
  setTitle(model, t.data(), static_cast<int32_t>(t.size()));
}

int aModelCopy(Model* model, Model** out) {
  vwNewModel(out);
  if (!model) {
    // Nobody else holds the new model: it goes again.
    vwModelFree(*out);
    *out = nullptr;
    return kVwBadArg;
  }
  // Copies the title and planes, not the objects or the document. The duplicate title is settled
  // when vwModelStore lists the copy.
  setTitle(*out, model->name, model->nameLen);
  vwCopyPlanes(model, *out);
  return 0;
}

int modelCreate(const FeObj* list, Model** out) {
  Model* m = nullptr;
  vwNewModel(&m);
  vwCopyPlanes(curModel, m);
  *out = m;
  return objAttrPutList(reinterpret_cast<GObj*>(m), list);
}

// Applies the keys in order and stops at the first error, leaving earlier changes in place. An
// unknown key is reported but does not stop the rest.
int vwModelSetKeys(Model* model, std::span<const VwKeyValue> keys) {
  for (const VwKeyValue& kv : keys) {
    switch (kv.key) {
      case kVwKeyTitle: {
        const std::string_view title(static_cast<const char*>(kv.ptr), static_cast<size_t>(kv.number));
        if (otherWithTitle(model->doc, model, title)) return kVwTitleNotUnique;
        setTitle(model, title.data(), kv.number);
        break;
      }
      case kVwKeyOrder:
        if (!model->doc) return kVwNoCurDoc;
        // The position counts the members left after unlinking: in A, B, C, moving C to position 1
        // gives A, C, B.
        vwListUnlink(model);
        vwListInsert(model, kv.number);
        break;
      case kVwKeyWorkPlane:
        if (int rc = setWorkPlane(model, static_cast<WPlane*>(const_cast<void*>(kv.ptr)))) return rc;
        break;
      default: uError(0, "TUnknown key", nullptr); break;
    }
  }
  return 0;
}

int aChangeModelOrder(Model* model, int32_t n) {
  if (!model || !model->doc) return 0;
  const int32_t at = listIndex(model);
  int32_t count = 0;
  for (Model* x = model->doc->models; x; x = x->next) ++count;
  // Computed in 64 bits so that a large step cannot overflow. With three models, moving the first
  // by 5 gives 2; once it is unlinked, position 2 is after the last of the other two.
  const int64_t to = std::clamp<int64_t>(int64_t{at} + n, 0, count - 1);
  if (to == at) return 0;
  vwListUnlink(model);
  vwListInsert(model, static_cast<int32_t>(to));
  return 0;
}

Model* vwGetCurModel() { return curModel; }

void vwSetCurModel(Model* model) {
  const bool changed = model != curModel;
  curModel = model;
  // Done even when the model is unchanged, so a store or variables replaced since the last call
  // become current too.
  sieveSetCurrent(model ? model->sieve : nullptr);
  modelVarsSetCur(model ? model->vars : nullptr);
  if (!changed || !model) return;
  const Doc* doc = vwGetCurDoc();
  // With plane alignment on and a plane current, that plane is kept when the model changes. The
  // model's own plane is also not applied if the model has a document but none is current.
  const bool keepAligned = doc && (doc->flags & kDocAlignPlane) && vwCurWPlane();
  if (!keepAligned && !(model->doc && !doc)) aSetWPlane(model->curPlane);
}

// Clears the pointer alone; unlike vwSetCurModel(nullptr), it leaves the current store and
// variables as they are.
void vwForgetCurModel() { curModel = nullptr; }
