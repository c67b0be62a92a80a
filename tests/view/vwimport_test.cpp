// Importing the views of another file onto the current sheet, the reader's
// view-import flag against the program-wide settings, and the stamping of an
// object with the current view's number.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fe/class.h"
#include "fe/obj.h"
#include "model/ctab.h"
#include "model/ctabop.h"
#include "model/docvar.h"
#include "model/event.h"
#include "model/gobj.h"
#include "model/layer.h"
#include "tests/kit/checker.h"
#include "tests/view/vwio_testing.h"
#include "view/undo.h"
#include "view/vwimport.h"
#include "view/vwmodel.h"
#include "view/vwview.h"

namespace {

using vwio_classes::TSeg;
using vwio_testing::DocWorld;

bool curDocLayers(LayerDocRef* ref) {
  DocData* dd = docDataCur();
  if (!dd) return false;
  ref->table = &dd->layerTable;
  ref->workLayer = &dd->workLayer;
  return true;
}

std::string layerName(GObj* o) {
  LayerEntry* e = layerEntry(nullptr, o->layer);
  return e && e->head.name ? std::string(e->head.name) : std::string("?");
}

int32_t viewCount(const Sheet* s) {
  int32_t n = 0;
  for (const View* v = s->views; v; v = v->next) ++n;
  return n;
}
int32_t modelCount(const Doc* d) {
  int32_t n = 0;
  for (const Model* m = d->models; m; m = m->next) ++n;
  return n;
}

class Import : public DocWorld {
 protected:
  void SetUp() override {
    DocWorld::SetUp();
    setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
    layerSeams.curDoc = curDocLayers;
    docDataOwners.layerTableCopy = [](const void* from) -> void* {
      return from ? layerTblCopy(static_cast<NamedTbl*>(const_cast<void*>(from))) : layerTblNew(1);
    };
    docDataOwners.layerTableFree = [](void* t) { layerTblFree(static_cast<NamedTbl*>(t)); };
    docDataOwners.colorTableNew = [] { return static_cast<void*>(ctabNew()); };
    docDataOwners.colorTableFree = [](void* t) { ctabRelease(static_cast<ColorTable*>(t)); };
    docDataOwners.colorTableIO = [](IOStream* s, void** t) { ctabIO(static_cast<ColorTable*>(*t), s); };
    layerIoInit();
    ioDefSegment(2, layerSegment);
    layerConnectObjSeams();
    ctabInit();
    undoConnectSeams();
    undoInit();
  }
  void TearDown() override {
    ctabSetInverted(false);
    DocWorld::TearDown();
    undoClose();
    undoSeamsReset();
    layerSeamsReset();
    unsetenv("XDG_DATA_HOME");
  }

  static TSeg* segOn(Model* m, const char* layer, double y, uint8_t viewNo = 0) {
    TSeg* t = seg(0, y, 1, y);
    int32_t n = 0;
    EXPECT_EQ(tblName2Num(layerCurTable(), layer, static_cast<int32_t>(std::strlen(layer)), 1, &n), 0);
    t->g.layer = static_cast<uint8_t>(n);
    store(m, &t->g, viewNo);
    return t;
  }

  // The source: a draft model and a second one, three views besides the
  // draft view (the first of the draft model), objects on "A" and "B", one
  // bound to the last view; saved with undo depth 5 and inverted colours.
  std::string source() {
    Doc* d = newDoc();
    Model* draft = newModel(d);
    Model* other = newModel(d);
    Sheet* s = vwNewSheet(d, draft, HWND{});
    vwSetCurView(s->draftView);
    const double b1[4] = {0, 4, 2, 2}, b2[4] = {3, 4, 5, 2}, b3[4] = {6, 4, 8, 2};
    vwGetNewView2(draft, s, b1, false);
    vwGetNewView2(other, s, b2, false);
    View* last = vwGetNewView2(other, s, b3, false);
    segOn(draft, "A", 0);
    segOn(other, "A", 1);
    segOn(other, "B", 2);
    segOn(other, "B", 3, static_cast<uint8_t>(last->number));
    aUndoSetup(5);
    ctabSetInverted(true);
    const std::string p = path("views.kx6");
    EXPECT_EQ(write(d, p), 0);
    vwDocRemove(d);
    ctabSetInverted(false);
    return p;
  }

  // The target: one model on layers "B" and "C", its sheet current, undo on.
  struct Target {
    Doc* doc;
    Model* model;
    Sheet* sheet;
  };
  Target target() {
    Doc* other = newDoc();
    Doc* d = newDoc();
    Model* m = newModel(d);
    Sheet* s = vwNewSheet(d, m, HWND{});
    vwSetCurSheet(s);
    vwSetCurView(s->draftView);
    segOn(m, "B", 10);
    segOn(m, "C", 11);
    vwSetCurDoc(other);
    vwSetCurDoc(d);
    vwSetCurSheet(s);
    aUndoSetup(3);
    return {d, m, s};
  }

  static int importFile(const std::string& p, double scale = 1.0) {
    return aImportViews(FeText{p.data(), static_cast<int32_t>(p.size())}, nullptr, scale);
  }
};

TEST_F(Import, ViewsModelsAndLayersArriveOnTheCurrentSheet) {
  const std::string p = source();
  Target t = target();
  const uint32_t tag = objectsOf(t.model)[0]->id >> 24;
  aUndoStart(1);
  ASSERT_EQ(importFile(p), 0);

  EXPECT_EQ(viewCount(t.sheet), 4);
  ASSERT_EQ(modelCount(t.doc), 2);
  Model* imported = t.doc->models->next;
  // The draft model's view shows the current model; the others the new one.
  std::vector<Model*> shown;
  for (View* v = t.sheet->views; v; v = v->next)
    if (v != t.sheet->draftView) shown.push_back(v->model);
  EXPECT_EQ(shown, (std::vector<Model*>{imported, imported, t.model}));

  std::vector<std::string> layers;
  for (GObj* o : objectsOf(imported)) {
    layers.push_back(layerName(o));
    EXPECT_NE(o->id, 0u);
    EXPECT_EQ(o->id >> 24, tag);
    EXPECT_EQ(o->sieve, imported->sieve);
  }
  std::sort(layers.begin(), layers.end());
  EXPECT_EQ(layers, (std::vector<std::string>{"A", "B", "B"}));
  // The draft model's object joined the current model on "A".
  std::vector<std::string> here;
  for (GObj* o : objectsOf(t.model)) here.push_back(layerName(o));
  std::sort(here.begin(), here.end());
  EXPECT_EQ(here, (std::vector<std::string>{"A", "B", "C"}));

  // The object bound to the last view made is bound to it under its new
  // number (the file keeps the sheet's order: the newest first).
  View* last = t.sheet->views;
  int bound = 0;
  for (GObj* o : objectsOf(imported)) bound += o->viewNo == last->number;
  EXPECT_EQ(bound, 1);

  // Program-wide settings of the file stay out.
  EXPECT_EQ(undoState().depth, 3);
  EXPECT_FALSE(ctabInverted());

  // The imported model takes the current model's title.
  EXPECT_EQ(std::string(imported->name, imported->nameLen), "Model 1");
  EXPECT_NE(std::string(t.model->name, t.model->nameLen), "Model 1");

  std::vector<int32_t> numbers;
  for (View* v = t.sheet->views; v; v = v->next) numbers.push_back(v->number);
  aUndoStart(1);
  ASSERT_EQ(aUndo(), 0);
  EXPECT_EQ(viewCount(t.sheet), 1);

  // A redo brings the views back in their order, each showing its model
  // under its number, and the bound object shows in its view again.
  aUndoStart(1);
  ASSERT_EQ(aRedo(), 0);
  ASSERT_EQ(viewCount(t.sheet), 4);
  std::vector<Model*> again;
  std::vector<int32_t> againNumbers;
  for (View* v = t.sheet->views; v; v = v->next) {
    againNumbers.push_back(v->number);
    if (v != t.sheet->draftView) again.push_back(v->model);
  }
  EXPECT_EQ(again, shown);
  EXPECT_EQ(againNumbers, numbers);
  bound = 0;
  for (GObj* o : objectsOf(imported)) bound += o->viewNo == t.sheet->views->number;
  EXPECT_EQ(bound, 1);
}

TEST_F(Import, OnlyAPreferencesReadTakesTheProgramWideSettings) {
  const std::string p = source();
  struct Row {
    int32_t flags;
    int32_t depth;
    bool inverted;
  };
  for (const Row& r : {Row{kVwReadPrefs, 5, true}, Row{kVwReadPrefs | kVwReadViews, 3, false}, Row{0, 3, false}}) {
    aUndoSetup(3);
    ctabSetInverted(false);
    Doc* d = vwDocNew();
    EXPECT_EQ(read(d, p, r.flags), 0) << r.flags;
    EXPECT_EQ(undoState().depth, r.depth) << r.flags;
    EXPECT_EQ(ctabInverted(), r.inverted) << r.flags;
    vwDocRemove(d);
  }
}

TEST_F(Import, AFileThatDoesNotReadChangesNothing) {
  const std::string good = source();
  const std::vector<uint8_t> bytes = vwio_testing::fileBytes(good);
  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Row> rows = {{"missing", {}}, {"empty", {0}}, {"header only", {bytes.begin(), bytes.begin() + 64}}};
  std::vector<uint8_t> garbled = bytes;
  for (size_t i = 64; i < garbled.size(); i += 7) garbled[i] ^= 0xA5;
  rows.push_back({"garbled", garbled});
  for (size_t cut : {bytes.size() / 3, bytes.size() / 2, bytes.size() - 9}) {
    rows.push_back({"truncated", {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)}});
  }
  Target t = target();
  const std::vector<GObj*> before = objectsOf(t.model);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string p = path("bad.kx6");
    std::remove(p.c_str());
    if (std::string(r.what) != "missing") vwio_testing::writeBytes(p, r.bytes);
    platform::testing::clearAnswers();
    EXPECT_EQ(importFile(p), 0);
    EXPECT_EQ(vwGetCurDoc(), t.doc);
    // A damaged file may still read in part; only what reads whole arrives.
    if (std::string(r.what) == "missing" || std::string(r.what) == "empty") {
      EXPECT_EQ(viewCount(t.sheet), 1);
      EXPECT_EQ(modelCount(t.doc), 1);
      EXPECT_EQ(objectsOf(t.model), before);
    }
    EXPECT_EQ(undoState().depth, 3);
    EXPECT_FALSE(ctabInverted());
  }
}

// The file's document is current while it is read; the scripts that run
// then may push and pop it, as "aCurDocX pop" does, and it must live on.
TEST_F(Import, TheReadDocumentOutlivesScriptsThatHoldItBriefly) {
  const std::string p = source();
  static Doc* importing = nullptr;
  static int held = 0;
  Target t = target();
  importing = t.doc;
  held = 0;
  eventInstall(0xFFFFFFFFu, kEvDocCurSet, [](int32_t, void* arg) {
    if (arg == importing) return;
    void* slot = arg;
    objRef(slot);
    objDeRef(&slot);
    ++held;
  });
  EXPECT_EQ(importFile(p), 0);
  EXPECT_GT(held, 0);
  EXPECT_EQ(viewCount(t.sheet), 4);
  EXPECT_EQ(vwGetCurDoc(), t.doc);
}

// Documents written from the file layout: the sound one brings its three
// views; every damaged one, and each of the reader's corrupt documents that
// its reader refuses, brings nothing.
TEST_F(Import, WrittenDocumentsSoundAndDamaged) {
  for (const char* script : {"import_files.py", "doc_files.py"}) {
    KX_ASSERT_CHECKER(checker::python({checker::script(std::string("view/") + script), dir})) << script;
  }
  Target t = target();
  ASSERT_EQ(importFile(path("views3.kx6")), 0);
  EXPECT_EQ(viewCount(t.sheet), 4);
  EXPECT_EQ(modelCount(t.doc), 2);

  struct Bad {
    std::string file;
    bool refused;
  };
  std::vector<Bad> bad;
  std::ifstream names(path("views3-bad.txt"));
  for (std::string name; std::getline(names, name);)
    if (!name.empty()) bad.push_back({"views3-bad-" + name + ".kx6", true});
  std::ifstream corrupt(path("corrupt.txt"));
  std::string name;
  for (int rc = 0; corrupt >> name >> rc;) bad.push_back({name + ".kx6", rc != 0});
  ASSERT_GE(bad.size(), 10u);
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.file);
    platform::testing::clearAnswers();
    const int32_t views = viewCount(t.sheet), models = modelCount(t.doc);
    EXPECT_EQ(importFile(path(b.file.c_str())), 0);
    EXPECT_EQ(vwGetCurDoc(), t.doc);
    EXPECT_EQ(vwGetCurSheet(), t.sheet);
    if (b.refused) {
      EXPECT_EQ(viewCount(t.sheet), views);
      EXPECT_EQ(modelCount(t.doc), models);
    }
  }
}

TEST_F(Import, SetCurViewIndexStampsOnlyDrawingObjects) {
  Doc* d = newDoc();
  Model* m = newModel(d);
  Sheet* s = vwNewSheet(d, m, HWND{});
  const double b[4] = {0, 4, 2, 2};
  View* v = vwGetNewView2(m, s, b, false);
  vwSetCurView(v);
  ASSERT_NE(v->number, 0);
  GObj* line = &segOn(m, "A", 0)->g;
  EXPECT_EQ(aSetCurViewIndex(line), 0);
  EXPECT_EQ(line->viewNo, v->number);

  struct Row {
    const char* what;
    void* object;
  };
  for (const Row& r : {Row{"view", v}, Row{"sheet", s}, Row{"model", m}, Row{"document", d}, Row{"null", nullptr}}) {
    const std::vector<uint8_t> was = r.object ? std::vector<uint8_t>(static_cast<uint8_t*>(r.object),
                                                                     static_cast<uint8_t*>(r.object) + 64)
                                              : std::vector<uint8_t>{};
    EXPECT_EQ(aSetCurViewIndex(r.object), FE_TYPECHECK) << r.what;
    if (r.object) {
      EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(r.object), static_cast<uint8_t*>(r.object) + 64), was)
          << r.what;
    }
  }
}

}  // namespace
