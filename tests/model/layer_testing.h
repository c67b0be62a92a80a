// A document for the layer tests: one layer table and work layer that the
// layer module takes as the current document's, one model whose spatial
// index holds the objects, and recorders for the layer events and the views.
#pragma once

#include <string>
#include <vector>

#include "gobj_testing.h"
#include "model/ctm.h"
#include "model/docvar.h"
#include "model/ctabop.h"
#include "model/event.h"
#include "model/layer.h"
#include "model/layerop.h"
#include "model/sieve.h"
#include "model/stream.h"

namespace layer_testing {

using namespace gobj_testing;

struct Doc {
  NamedTbl* table = nullptr;
  uint8_t work = 0;
  bool present = true;
  Sieve* sieve = nullptr;
  GObj* defaultObject = nullptr;
  std::vector<int32_t> events;
  std::vector<std::string> views;  // "draw <layer> <mode>", "deselect <count>"
};
inline Doc doc;

class LayerModel : public ObjectModel {
 protected:
  void SetUp() override {
    ObjectModel::SetUp();
    ctmInit();
    sieveInit();
    layerInit();
    layerConnectObjSeams();
    doc = Doc{};
    doc.table = layerTblNew(1);
    layerSeams.curDoc = [](LayerDocRef* ref) {
      if (!doc.present) return false;
      ref->table = reinterpret_cast<void**>(&doc.table);
      ref->workLayer = &doc.work;
      return true;
    };
    objSeams.defaultObject = [] { return doc.defaultObject; };
    layerViewSeams.drawLayer = [](int32_t layer, int32_t mode, bool) {
      doc.views.push_back("draw " + std::to_string(layer) + " " + std::to_string(mode));
    };
    layerViewSeams.deselect = [](Group* g) { doc.views.push_back("deselect " + std::to_string(CountGroup(g))); };
    eventInstall(kEvKindMask, kEvKindLayer, [](int32_t code, void*) { doc.events.push_back(code); });
    double lo[3] = {-300, -300, -300}, hi[3] = {300, 300, 300};
    CompactBox keys;
    cboxMake(lo, hi, keys);
    doc.sieve = sieveMake(0, keys, &doc, 0);
    objRef(doc.sieve);
    viewSeams.vwGetCurDoc = [] { return static_cast<void*>(&doc); };
    viewSeams.vwForEachModel = [](void*, int (*fn)(Model*, void*), void* data) { return fn(nullptr, data); };
    viewSeams.vwModelSieve = [](Model*) { return doc.sieve; };
  }
  void TearDown() override {
    if (feOperandStack) feStackClear(feOperandStack);
    objDeRefT(&doc.sieve);
    if (doc.defaultObject) objFree(doc.defaultObject);
    layerTblFree(doc.table);
    doc.table = nullptr;
    eventClose();
    layerClose();
    ctabOpClose();
    sieveClose();
    ctmClose();
    ObjectModel::TearDown();
    docVarClose();
    layerSeamsReset();
    layerViewSeamsReset();
    tblSeamsReset();
    ioTablesReset();
  }
  // An object on the layer, held by the model's index.
  GObj* put(int32_t layer, int32_t label = 0) {
    GObj* o = line(0, 0, 1, 1, label);
    o->layer = static_cast<uint8_t>(layer);
    sieveInsert(doc.sieve, o);
    return o;
  }
  static const LayerEntry* entry(int32_t n) { return layerEntry(doc.table, n); }
  static std::string name(int32_t n) {
    const LayerEntry* e = entry(n);
    return e && e->head.name ? e->head.name : "<none>";
  }
};

}  // namespace layer_testing
