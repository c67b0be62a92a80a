// The file built-ins from scripts: save, open and the open-document check,
// import into the current document and the older-revision export; and the
// reader's handling of view numbers, units, curves-only imports, files
// without sheets and the preferences document.
#include "view/vwioop.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "base/errcodes.h"
#include "fe/stack.h"
#include "view/vwops.h"
#include "vwio_testing.h"

namespace {

using namespace vwio_testing;

class VwIoOps : public DocWorld {
 protected:
  void SetUp() override {
    DocWorld::SetUp();
    vwBuiltinsInit();
  }

  // A document of one model with two segments and a box-like clump, one
  // sheet with a second view; the second segment bound to that view.
  Doc* small(const std::string& title) {
    Doc* d = newDoc();
    vwDocSetTitle(d, title.c_str(), static_cast<int32_t>(title.size()));
    Model* m = newModel(d);
    Sheet* s = vwNewSheet(d, m, HWND{});
    const double box[4] = {1, 1, 2, 2};
    View* v = vwGetNewView2(m, s, box, false);
    store(m, &seg(0, 0, 25.4, 50.8)->g);
    store(m, &seg(1, 1, 2, 2)->g, v->number);
    auto* k = reinterpret_cast<TClump*>(objNew(tclumpCls));
    double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 0};
    cboxMake(lo, hi, k->g.box);
    store(m, &k->g);
    return d;
  }

  int run(const std::string& script) {
    feStackClear(feOperandStack);
    return feExecute(script.c_str());
  }
  bool popBool() {
    FeObj v;
    fePop(feOperandStack, &v);
    bool b = v.i != 0;
    feFree(&v);
    return b;
  }
  static int docCount() {
    int n = 0;
    for (Doc* d = vwGetDocList(); d; d = d->next) ++n;
    return n;
  }
  // Every object bound to a view is bound to a view of its own model.
  static void expectBoundToOwnViews(Doc* d) {
    for (Model* m = d->models; m; m = m->next) {
      for (GObj* o : objectsOf(m)) {
        if (!o->viewNo) continue;
        bool found = false;
        for (Sheet* s = d->sheets; s; s = s->next)
          for (View* v = s->views; v; v = v->next)
            if (v->model == m && v->number == o->viewNo) found = true;
        EXPECT_TRUE(found) << "object bound to view " << int(o->viewNo);
      }
    }
  }
};

TEST_F(VwIoOps, SaveOpenAndTheOpenDocumentCheck) {
  const std::string p = path("Plan.kx6");
  Doc* a = small(p);
  EXPECT_EQ(run("(" + p + ") aWrite"), 0);
  EXPECT_FALSE(a->flags & (kDocDirty | kDocUntitled));

  // Open documents are found by their absolute path exactly.
  const std::string lower = path("plan.kx6");
  struct Case {
    std::string path;
    bool unique;
  } cases[] = {{p, false}, {lower, true}, {dir + "/./x/../Plan.kx6", false}, {"Document 9", true}};
  for (const Case& c : cases) {
    ASSERT_EQ(run("(" + c.path + ") aFileIsUnique"), 0) << c.path;
    EXPECT_EQ(popBool(), c.unique) << c.path;
  }
  Doc* untitled = newDoc();
  std::string title(untitled->name, static_cast<size_t>(untitled->nameLen));
  for (char& ch : title) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  ASSERT_EQ(run("(" + title + ") aFileIsUnique"), 0);
  EXPECT_FALSE(popBool());
  EXPECT_EQ(vwGetCurDoc(), untitled);

  // aEdit of an open document activates it; aFileRead opens a second copy.
  const int before = docCount();
  EXPECT_EQ(run("(" + p + ") aEdit"), 0);
  EXPECT_EQ(docCount(), before);
  EXPECT_EQ(vwGetCurDoc(), a);
  EXPECT_EQ(run("(" + p + ") aFileRead"), 0);
  EXPECT_EQ(docCount(), before + 1);
  Doc* copy = vwGetDocList();
  EXPECT_FALSE(copy->flags & kDocDirty);
  EXPECT_EQ(objectsOf(copy->models).size(), 3u);
  EXPECT_EQ(vwGetCurDoc(), copy);
}

// With no document open the preferences document is current; the one read
// must take over, or the next save writes the preferences over the file.
TEST_F(VwIoOps, TheDocumentReadIsCurrentSoTheNextSaveWritesIt) {
  const std::string p = path("Plan.kx6"), again = path("Again.kx6");
  Doc* a = small(p);
  ASSERT_EQ(run("(" + p + ") aWrite"), 0);
  ASSERT_EQ(vwDocRemove(a), 0);
  vwSetCurDoc(vwGetDefaultDoc());
  ASSERT_EQ(run("(" + p + ") aFileRead"), 0);
  Doc* read = vwGetDocList();
  ASSERT_NE(read, vwGetDefaultDoc());
  EXPECT_EQ(vwGetCurDoc(), read);
  ASSERT_EQ(run("(" + again + ") aWrite"), 0);
  Doc* check = newDoc();
  ASSERT_EQ(vwReadDoc(check, again.c_str(), static_cast<int32_t>(again.size()), 0), 0);
  EXPECT_EQ(objectsOf(check->models).size(), 3u);
}

TEST_F(VwIoOps, FailedOpenLeavesNoDocumentAndNoDocumentNoSave) {
  const std::string bad = path("bad.kx6");
  writeBytes(bad, std::vector<uint8_t>(300, 0x11));
  const int before = docCount();
  EXPECT_EQ(run("(" + bad + ") aEdit"), errBadMagicNumber);
  EXPECT_EQ(docCount(), before);
  EXPECT_EQ(run("(" + path("none.kx6") + ") aEdit"), errCannotOpenFile);
  EXPECT_EQ(docCount(), before);
  vwSetCurDoc(nullptr);
  EXPECT_EQ(run("(" + path("x.kx6") + ") aWrite"), kVwNoCurDoc);
  EXPECT_FALSE(fs::exists(path("x.kx6")));
}

TEST_F(VwIoOps, ReadingADocumentIntoItselfRenumbersItsViews) {
  const std::string p = path("self.kx6");
  Doc* a = small(p);
  ASSERT_EQ(write(a, p), 0);
  ASSERT_EQ(read(a, p), 0);
  int models = 0;
  for (Model* m = a->models; m; m = m->next) ++models;
  EXPECT_EQ(models, 2);
  std::set<int> numbers;
  int views = 0;
  for (Sheet* s = a->sheets; s; s = s->next)
    for (View* v = s->views; v; v = v->next, ++views) numbers.insert(v->number);
  EXPECT_EQ(views, 4);
  EXPECT_EQ(numbers.size(), 4u);
  expectBoundToOwnViews(a);
  // The copy's bound segment follows its view to the new number.
  GObj* bound = nullptr;
  for (GObj* o : objectsOf(a->models->next))
    if (o->viewNo) bound = o;
  ASSERT_TRUE(bound);
  EXPECT_NE(bound->viewNo, objectsOf(a->models)[0]->viewNo);
}

TEST_F(VwIoOps, ImportScalesBetweenUnitsOnceAndCanKeepOnlyCurves) {
  const std::string p = path("metric.kx6");
  Doc* a = small(p);
  unitSetMetric(1);
  ASSERT_EQ(write(a, p), 0);
  Doc* b = newDoc();
  unitSetMetric(0);
  newModel(b);
  vwNewSheet(b, b->models, HWND{});
  ASSERT_EQ(run("(" + p + ") 0 aImportOmbrel"), 0);
  FeObj g;
  fePop(feOperandStack, &g);
  Group* group = nullptr;
  ASSERT_EQ(feFobConvert(&g, "group", reinterpret_cast<void**>(&group)), 0);
  std::vector<GObj*> got;
  grpForEach(group, [&](GObj* o) {
    got.push_back(o);
    return 0;
  });
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(counts.transforms, 2);
  EXPECT_EQ(counts.unitConversions, 2);
  bool scaled = false;
  for (GObj* o : got) {
    if (o->head.cls != tsegCls) continue;
    auto* t = reinterpret_cast<TSeg*>(o);
    if (t->p1[1] > 1.99 && t->p1[1] < 2.01) scaled = true;
    EXPECT_TRUE(o->flags & kGobjChanged);
  }
  EXPECT_TRUE(scaled);
  feFree(&g);
  // The document's own objects and name stay.
  EXPECT_EQ(objectsOf(b->models).size(), 0u);
  EXPECT_FALSE(b->models->next);

  ASSERT_EQ(run("(" + p + ") 1 aImportOmbrel"), 0);
  fePop(feOperandStack, &g);
  ASSERT_EQ(feFobConvert(&g, "group", reinterpret_cast<void**>(&group)), 0);
  int32_t n = 0;
  grpCount(group, &n);
  EXPECT_EQ(n, 2);  // the clump is not a curve
  feFree(&g);
}

TEST_F(VwIoOps, ExportedGroupOpensWithANewSheet) {
  const std::string p = path("part.kx6");
  Doc* a = small(p);
  std::vector<GObj*> all = objectsOf(a->models);
  grpBegin();
  for (GObj* o : all) grpAdd(o);
  Group* g = grpEnd();
  objRef(g);
  for (int32_t version : {0, 1, 2, 5, 6}) {
    SCOPED_TRACE(version);
    vwSetCurDoc(a);
    ASSERT_EQ(vwExportOld(p.c_str(), static_cast<int32_t>(p.size()), g, false, 0, version), 0);
    Doc* b = newDoc();
    ASSERT_EQ(read(b, p), 0);
    ASSERT_TRUE(b->models);
    EXPECT_EQ(objectsOf(b->models).size(), 3u);
    ASSERT_TRUE(b->sheets);
    EXPECT_FALSE(b->sheets->next);
    // The bound segment now shows in the new sheet's draft view.
    for (GObj* o : objectsOf(b->models))
      if (o->viewNo) {
        EXPECT_EQ(o->viewNo, b->sheets->draftView->number);
      }
    vwDocRemove(b);
  }
  objDeRef(&g);
}

TEST_F(VwIoOps, PreferencesSaveWritesModelsWithoutObjects) {
  const std::string p = path("prefs.kx6");
  Doc* a = small(p);
  a->flags |= kDocDirty;
  ASSERT_EQ(write(a, p, kIoSaveCopy), 0);
  EXPECT_TRUE(a->flags & kDocDirty);
  Doc* b = newDoc();
  ASSERT_EQ(read(b, p, kVwReadPrefs), 0);
  ASSERT_TRUE(b->models);
  EXPECT_EQ(objectsOf(b->models).size(), 0u);
}

}  // namespace

namespace {

TEST_F(VwIoOps, SelectionExportWritesTheCurrentViewAndTheGroupOnly) {
  const std::string p = path("sel.kx6");
  Doc* a = small(p);
  newModel(a);  // a second model stays out
  Sheet* s = a->sheets;
  View* view = s->views;  // the second view, not the draft one
  vwSetCurView(view);
  grpBegin();
  grpAdd(objectsOf(a->models)[0]);
  Group* g = grpEnd();
  objRef(g);
  vwSetExportGroup(g);
  ASSERT_EQ(write(a, p), 0);
  objDeRef(&g);
  Doc* b = newDoc();
  ASSERT_EQ(read(b, p), 0);
  ASSERT_TRUE(b->models);
  EXPECT_FALSE(b->models->next);
  EXPECT_EQ(objectsOf(b->models).size(), 1u);
  ASSERT_TRUE(b->sheets);
  EXPECT_EQ(b->sheets->viewCount, 1);
  // The group is forgotten: the next save is whole again.
  ASSERT_EQ(write(a, p), 0);
  Doc* c = newDoc();
  ASSERT_EQ(read(c, p), 0);
  EXPECT_EQ(objectsOf(c->models).size(), 3u);
}

}  // namespace
