// The document reader and writer: a whole document through a file and back,
// older revisions and format versions, view renumbering, imports between
// unit systems, curves-only imports, the preferences document, the window
// that opens, and damaged files.
#include "view/vwio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "base/errcodes.h"
#include "fe/stack.h"
#include "view/vwview.h"
#include "tests/kit/checker.h"
#include "vwio_testing.h"

namespace {

using namespace vwio_testing;

struct Opened {
  Sheet* sheet = nullptr;
  RECT rect{};
  int32_t count = 0;
};
Opened opened;

HWND recordWindow(Doc*, Sheet* sheet, const RECT* rect) {
  opened.sheet = sheet;
  opened.rect = *rect;
  ++opened.count;
  return makeWindow(*rect);
}

class VwIo : public DocWorld {
 protected:
  void SetUp() override {
    DocWorld::SetUp();
    opened = Opened{};
    vwIoSeams.newDocWindow = recordWindow;
  }

  // Two models with segments and a clump holding a group; two sheets, the
  // second shown in a window, each with views; objects bound to views.
  Doc* sample(const std::string& title, RECT windowRect = {100, 120, 700, 520}) {
    Doc* d = newDoc();
    EXPECT_EQ(vwDocSetTitle(d, title.c_str(), static_cast<int32_t>(title.size())), 0);
    Model* m1 = newModel(d);
    Model* m2 = newModel(d);
    Sheet* s1 = vwNewSheet(d, m1, HWND{});
    s1->rect = RECT{10, 20, 410, 320};
    const double box[4] = {1, 2, 3, 4}, box2[4] = {5, 6, 7, 8};
    View* v1 = vwGetNewView2(m2, s1, box, false);
    View* v2 = vwGetNewView2(m1, s1, box2, false);
    s1->activeView = v1;
    Sheet* s2 = vwNewSheet(d, m2, makeWindow(windowRect));
    View* v3 = vwGetNewView2(m1, s2, box2, false);
    for (Sheet* s : {s1, s2}) {
      s->file.origin[0] = 3.5;
      s->file.matrices[1][15] = 1;
      s->file.page[4] = 8.5;
      s->file.settings[2] = 7;
    }
    EXPECT_EQ(vwSetViewScale(v1, 0.5), 0);
    const double centre[3] = {1, 0, 0}, eye[3] = {0, 2, 3}, up[3] = {0, 1, 9};
    EXPECT_EQ(vwViewDirSet(v1, centre, eye, nullptr, false), 0);
    EXPECT_EQ(vwViewDirSet(v3, nullptr, nullptr, up, false), 0);
    for (View* v : {v1, v3}) vwViewUpdateXforms(v);
    v1->perspective = 1;
    v1->perspDist = 3;
    store(m1, &seg(0, 0, 1, 1)->g);
    store(m1, &seg(2, 2, 3, 5)->g, v2->number);
    store(m2, &seg(-1, -1, 4, 4)->g, v1->number);
    grpBegin();
    grpAdd(&seg(7, 7, 8, 8)->g);
    grpAdd(&seg(9, 9, 10, 10)->g);
    Group* members = grpEnd();
    auto* k = reinterpret_cast<TClump*>(objNew(tclumpCls));
    k->label = 42;
    k->members = members;
    objRef(members);
    double lo[3] = {0, 0, 0}, hi[3] = {10, 10, 0};
    cboxMake(lo, hi, k->g.box);
    store(m2, &k->g, v3->number);
    d->flags = kDocShowPlane | 0x300;
    return d;
  }
};

std::vector<uint8_t> withoutTime(std::vector<uint8_t> bytes) {
  if (bytes.size() >= 64) std::fill(bytes.begin() + 60, bytes.begin() + 64, 0);
  return bytes;
}

TEST_F(VwIo, DocumentRoundTripsByteForByte) {
  const std::string p = path("plan.kx6");
  Doc* a = sample(p);
  ASSERT_EQ(write(a, p), 0);
  const auto first = withoutTime(fileBytes(p));

  Doc* b = newDoc();
  ASSERT_EQ(read(b, p), 0);
  EXPECT_EQ(std::string(b->name, static_cast<size_t>(b->nameLen)), p);
  EXPECT_EQ(b->flags & ~kDocUntitled, kDocShowPlane | 0x300u);
  int models = 0, sheets = 0;
  for (Model* m = b->models; m; m = m->next) ++models;
  for (Sheet* s = b->sheets; s; s = s->next) ++sheets;
  EXPECT_EQ(models, 2);
  ASSERT_EQ(sheets, 2);
  EXPECT_EQ(objectsOf(b->models).size(), 2u);
  EXPECT_EQ(objectsOf(b->models->next).size(), 2u);
  EXPECT_EQ(counts.styleUpdates, 3);  // the segments; the clump's class has no styles

  // The sheet that had a window opens at its stored place.
  EXPECT_EQ(opened.count, 1);
  EXPECT_EQ(opened.sheet, b->sheets->next);
  EXPECT_EQ(opened.rect.left, 100);
  EXPECT_EQ(opened.rect.bottom, 520);

  Sheet* s1 = b->sheets;
  EXPECT_EQ(s1->viewCount, 3);
  const View* v1 = s1->activeView;
  EXPECT_EQ(v1->zoom[0].scale, 0.5);
  EXPECT_EQ(v1->zoom[0].eye[1], 2);
  EXPECT_EQ(v1->zoom[0].centre[0], 1);
  EXPECT_EQ(v1->perspective, 1);
  EXPECT_EQ(v1->perspDist, 3);
  // The stored view-to-world places the eye point.
  EXPECT_DOUBLE_EQ(v1->viewToWorld[3], 1);
  EXPECT_DOUBLE_EQ(v1->viewToWorld[7], 2);
  EXPECT_TRUE(s1->draftView->flags & kViewDraft);
  EXPECT_EQ(s1->file.page[4], 8.5);

  ASSERT_EQ(write(b, p), 0);
  const auto second = withoutTime(fileBytes(p));
  ASSERT_EQ(second.size(), first.size());
  auto at = std::mismatch(first.begin(), first.end(), second.begin()).first - first.begin();
  EXPECT_EQ(at, static_cast<long>(first.size()));
}

// A document keeps no selection: objects selected (whole or by points)
// are written unselected and stay selected on screen; a file that stored a
// selection, as older ones did, opens with nothing selected; the other
// record flags go both ways.
TEST_F(VwIo, TheSelectionIsNotKeptInADocument) {
  struct Case {
    const char* name;
    uint16_t flags;
  };
  const Case cases[] = {
      {"selected", kGobjSelected},
      {"points selected", kGobjPtsSelected},
      {"locked and selected", static_cast<uint16_t>(kGobjLocked | kGobjSelected)},
  };
  // A new document of one segment, the current one; the segment.
  auto oneSegment = [](Doc** doc) {
    *doc = newDoc();
    Model* m = newModel(*doc);
    vwNewSheet(*doc, m, HWND{});
    return store(m, &seg(0, 0, 1, 1)->g);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc* a = nullptr;
    GObj* o = oneSegment(&a);
    o->flags |= c.flags;
    const std::string p = path("sel.kx6");
    ASSERT_EQ(write(a, p), 0);
    EXPECT_EQ(o->flags & c.flags, c.flags) << "the selection on screen is kept";
    Doc* b = newDoc();
    ASSERT_EQ(read(b, p), 0);
    const std::vector<GObj*> back = objectsOf(b->models);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->flags & (kGobjSelected | kGobjPtsSelected), 0);
    EXPECT_EQ(back[0]->flags & kGobjLocked, c.flags & kGobjLocked);
  }
  // An older file's selection: the object's flag byte found as the byte a
  // lock sets the lowest bit of, then given the selection bits.
  Doc* a = nullptr;
  GObj* o = oneSegment(&a);
  const std::string plain = path("plain.kx6"), locked = path("locked.kx6");
  ASSERT_EQ(write(a, plain), 0);
  o->flags |= kGobjLocked;
  ASSERT_EQ(write(a, locked), 0);
  std::vector<uint8_t> x = withoutTime(fileBytes(plain)), y = withoutTime(fileBytes(locked));
  ASSERT_EQ(x.size(), y.size());
  // The one byte that gains exactly the lock's bit.
  std::vector<size_t> differ;
  for (size_t i = 0; i < x.size(); ++i)
    if ((x[i] ^ y[i]) == 0x01 && (y[i] & 0x01)) differ.push_back(i);
  ASSERT_EQ(differ.size(), 1u) << "the flag byte is not alone";
  std::vector<uint8_t> old = fileBytes(plain);
  old[differ[0]] = static_cast<uint8_t>(old[differ[0]] | 0x08 | 0x02);
  const std::string older = path("older.kx6");
  {
    std::ofstream out(older, std::ios::binary);
    out.write(reinterpret_cast<const char*>(old.data()), static_cast<std::streamsize>(old.size()));
  }
  Doc* b = newDoc();
  ASSERT_EQ(read(b, older), 0);
  const std::vector<GObj*> back = objectsOf(b->models);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0]->flags & (kGobjSelected | kGobjPtsSelected), 0);
}

// A model read in several slices of objects (each indexed and let go in
// turn) comes back whole, in the order it was saved, with the index holding
// the only reference to each object.
TEST_F(VwIo, AModelOfManyObjectsReadsBackInOrder) {
  Doc* a = newDoc();
  Model* m = newModel(a);
  vwNewSheet(a, m, HWND{});
  for (int i = 0; i < 1000; ++i) store(m, &seg(i % 37 * 10.0 - 180, i % 11 * 20.0 - 100, i % 37 * 10.0 - 170, i)->g);
  std::vector<double> saved;
  for (GObj* o : objectsOf(m)) saved.push_back(reinterpret_cast<TSeg*>(o)->p1[1]);
  const std::string p = path("many.kx6");
  ASSERT_EQ(write(a, p), 0);
  Doc* b = newDoc();
  ASSERT_EQ(read(b, p), 0);
  std::vector<double> back;
  for (GObj* o : objectsOf(b->models)) {
    back.push_back(reinterpret_cast<TSeg*>(o)->p1[1]);
    EXPECT_EQ(o->head.ref, 1);
  }
  EXPECT_EQ(back, saved);
}

// Objects of the view class or below it stay out of a save, whole or of a
// selection; the rest keep the index's order, and the count written before
// them matches them.
TEST_F(VwIo, ViewObjectsAreLeftOutOfTheSave) {
  const uint16_t viewSeg = objClassDefD("tvseg", vwViewClass(), tsegMethod);
  const uint16_t viewSub = objClassDefD("tvsub", viewSeg, tsegMethod);
  auto made = [](uint16_t cls, double x) {
    auto* t = reinterpret_cast<TSeg*>(objNew(cls));
    t->p0[0] = x;
    t->p1[0] = x + 1;
    boxOf(t);
    return &t->g;
  };
  Doc* a = newDoc();
  Model* m = newModel(a);
  vwNewSheet(a, m, HWND{});
  GObj* kept[] = {made(tsegCls, 1), made(tsegCls, 2), made(tsegCls, 3)};
  store(m, kept[0]);
  GObj* view = store(m, made(viewSeg, 10));
  store(m, kept[1]);
  store(m, made(viewSub, 20));
  store(m, kept[2]);
  std::vector<double> order;
  for (GObj* o : objectsOf(m))
    if (o->head.cls == tsegCls) order.push_back(reinterpret_cast<TSeg*>(o)->p0[0]);

  const std::string p = path("views.kx6");
  ASSERT_EQ(write(a, p), 0);
  Doc* b = newDoc();
  ASSERT_EQ(read(b, p), 0);
  std::vector<double> back;
  for (GObj* o : objectsOf(b->models)) back.push_back(reinterpret_cast<TSeg*>(o)->p0[0]);
  EXPECT_EQ(back, order);

  grpBegin();
  grpAdd(view);
  grpAdd(kept[1]);
  Group* g = grpEnd();
  objRef(g);
  vwSetExportGroup(g);
  ASSERT_EQ(write(a, p), 0);
  objDeRef(&g);
  Doc* c = newDoc();
  ASSERT_EQ(read(c, p), 0);
  ASSERT_EQ(objectsOf(c->models).size(), 1u);
  EXPECT_EQ(reinterpret_cast<TSeg*>(objectsOf(c->models)[0])->p0[0], 2);
}

TEST_F(VwIo, TooSmallWindowOpensOnTheWholeScreen) {
  const std::string p = path("small.kx6");
  Doc* a = sample(p, RECT{30, 30, 80, 80});
  ASSERT_EQ(write(a, p), 0);
  Doc* b = newDoc();
  ASSERT_EQ(read(b, p), 0);
  RECT screen;
  vwDocScreenRect(nullptr, &screen);
  EXPECT_EQ(opened.rect.left, screen.left);
  EXPECT_EQ(opened.rect.right, screen.right);
  EXPECT_EQ(opened.rect.bottom, screen.bottom);
}

TEST_F(VwIo, FormatVersionsAndOldRevisionReadBack) {
  struct Case {
    int32_t version;
    uint32_t flags;
  } cases[] = {{0, 0}, {1, 0}, {2, 0}, {5, 0}, {6, 0}, {6, kIoOldRevision}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " flags " << c.flags);
    const std::string p = path("old.kx6");
    Doc* a = sample(p);
    ASSERT_EQ(write(a, p, c.flags, c.version), 0);
    Doc* b = newDoc();
    ASSERT_EQ(read(b, p), 0);
    ASSERT_TRUE(b->models && b->models->next);
    EXPECT_EQ(objectsOf(b->models).size(), 2u);
    EXPECT_EQ(objectsOf(b->models->next).size(), 2u);
    int sheets = 0;
    for (Sheet* s = b->sheets; s; s = s->next) ++sheets;
    EXPECT_EQ(sheets, 2);
    EXPECT_EQ(std::string(b->models->name, static_cast<size_t>(b->models->nameLen)), "Model 1");
    vwDocRemove(a);
    vwDocRemove(b);
  }
}

}  // namespace

namespace {

std::string nameOf(const char* text, int32_t n) { return std::string(text, static_cast<size_t>(n)); }

class HandMade : public VwIo {
 protected:
  void SetUp() override {
    VwIo::SetUp();
    KX_ASSERT_CHECKER(checker::python({checker::script("view/doc_files.py"), dir}));
  }
};

TEST_F(HandMade, RevisionNineFile) {
  Doc* d = newDoc();
  ASSERT_EQ(read(d, path("rev9.kx6")), 0);
  EXPECT_EQ(nameOf(d->name, d->nameLen), path("rev9.kx6"));
  ASSERT_TRUE(d->models);
  EXPECT_FALSE(d->models->next);
  EXPECT_EQ(nameOf(d->models->name, d->models->nameLen), "Mechanism");
  // The record of a class nobody knows is skipped by its length.
  auto objs = objectsOf(d->models);
  ASSERT_EQ(objs.size(), 2u);
  auto* far = reinterpret_cast<TSeg*>(objs[0]->head.cls == tsegCls && reinterpret_cast<TSeg*>(objs[0])->p1[1] == 4
                                          ? objs[0]
                                          : objs[1]);
  EXPECT_EQ(far->p1[0], 3.0);
  EXPECT_EQ(far->g.color, 3);
  ASSERT_TRUE(d->sheets);
  Sheet* s = d->sheets;
  EXPECT_EQ(nameOf(s->title, s->titleLen), "Layout");
  EXPECT_EQ(s->viewCount, 2);
  EXPECT_EQ(nameOf(s->draftView->name, s->draftView->nameLen), "Draft");
  EXPECT_EQ(nameOf(s->activeView->name, s->activeView->nameLen), "Detail");
  EXPECT_EQ(s->draftView->zoom[0].scale, 1.0);  // stored 0.5, a draft view is at 1
  EXPECT_EQ(s->activeView->zoom[0].scale, 0.5);
  EXPECT_EQ(s->scale, 1.0);
  EXPECT_EQ(s->file.page[0], 8.5);
  EXPECT_EQ(s->rect.left, 30);
  EXPECT_EQ(s->rect.bottom, 440);
  EXPECT_EQ(s->activeView->zoom[0].eye[0], 0.75);  // the stored sum less the first
  EXPECT_EQ(s->activeView->zoom[0].eye[1], 1.0);
  // The segment bound to view 2 follows it.
  for (GObj* o : objs) {
    if (o->viewNo) {
      EXPECT_EQ(o->viewNo, s->activeView->number);
    }
  }
}

TEST_F(HandMade, RevisionFifteenFile) {
  Doc* d = newDoc();
  ASSERT_EQ(read(d, path("rev15.kx6")), 0);
  EXPECT_EQ(d->flags, kDocShowPlane);  // the page preview flag is not kept
  ASSERT_EQ(d->printerSize[0], 3);
  EXPECT_EQ(d->printer[0][2], 9);
  EXPECT_EQ(d->printerSize[1], 0);
  ASSERT_TRUE(d->models && d->models->next);
  EXPECT_EQ(nameOf(d->models->next->name, d->models->next->nameLen), "Empty");
  auto objs = objectsOf(d->models);
  ASSERT_EQ(objs.size(), 2u);
  Sheet* s = d->sheets;
  ASSERT_TRUE(s);
  EXPECT_EQ(nameOf(s->title, s->titleLen), "Sheet A");
  EXPECT_EQ(s->file.settings[2], 3);
  EXPECT_EQ(nameOf(s->draftView->name, s->draftView->nameLen), "Plan");
  View* front = s->views;
  EXPECT_EQ(nameOf(front->name, front->nameLen), "Front");
  EXPECT_EQ(front->model, d->models->next);
  EXPECT_EQ(front->renderMode, 0);  // 1 and 2 clear both
  EXPECT_EQ(front->perspective, 0);
  EXPECT_EQ(front->perspDist, 2.0);
  // The window opened where the sheet's window was.
  EXPECT_EQ(opened.sheet, s);
  EXPECT_EQ(opened.rect.left, 50);
  bool sawFar = false;
  for (GObj* o : objs) {
    auto* t = reinterpret_cast<TSeg*>(o);
    if (t->p1[1] == 100.0) {
      sawFar = true;
      EXPECT_EQ(t->p1[0], 0.1);
      EXPECT_EQ(o->viewNo, front->number);
    }
  }
  EXPECT_TRUE(sawFar);
}

}  // namespace

namespace {

TEST_F(HandMade, DamagedCountsAndIndexes) {
  std::ifstream list(path("corrupt.txt"));
  std::string name;
  int expected = 0, seen = 0;
  while (list >> name >> expected) {
    SCOPED_TRACE(name);
    ++seen;
    Doc* d = newDoc();
    EXPECT_EQ(read(d, path((name + ".kx6").c_str())), expected);
    if (expected == 0) {
      // A view's model index outside the list takes the first model.
      for (View* v = d->sheets->views; v; v = v->next) EXPECT_EQ(v->model, d->models);
    }
    vwDocRemove(d);
  }
  EXPECT_GT(seen, 0);
}

TEST_F(HandMade, TruncationAtEveryByte) {
  const auto whole = fileBytes(path("rev15.kx6"));
  const std::string cut = path("cut.kx6");
  for (size_t n = 0; n < whole.size(); ++n) {
    writeBytes(cut, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(n)));
    Doc* d = newDoc();
    EXPECT_NE(read(d, cut), 0) << n;
    vwDocRemove(d);
  }
}

TEST_F(VwIo, GroupsNestedTooDeepAreRefused) {
  const std::string p = path("deep.kx6");
  Doc* a = newDoc();
  Model* m = newModel(a);
  vwNewSheet(a, m, HWND{});
  GObj* inner = &seg(0, 0, 1, 1)->g;
  for (int depth = 0; depth < 100; ++depth) {
    grpBegin();
    grpAdd(inner);
    Group* g = grpEnd();
    auto* k = reinterpret_cast<TClump*>(objNew(tclumpCls));
    k->members = g;
    objRef(g);
    double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 0};
    cboxMake(lo, hi, k->g.box);
    inner = &k->g;
  }
  store(m, inner);
  ASSERT_EQ(write(a, p), 0);
  Doc* b = newDoc();
  EXPECT_EQ(read(b, p), errBadData);
}

}  // namespace

namespace {

TEST_F(VwIo, RefusedRecordsAskOncePerModel) {
  const std::string p = path("refused.kx6");
  Doc* a = newDoc();
  Model* m = newModel(a);
  vwNewSheet(a, m, HWND{});
  store(m, &seg(kRefusedX, 0, 14, 1)->g);
  store(m, &seg(0, 0, 1, 1)->g);
  store(m, &seg(kRefusedX, 5, 14, 6)->g);
  ASSERT_EQ(write(a, p), 0);
  // Each refused record is reported by the stream; the question comes once.
  struct Case {
    std::vector<const char*> answers;
    int32_t rc;
    size_t kept;
  } cases[] = {{{"box IDOK", "box IDYES", "box IDOK"}, 0, 1}, {{"box IDOK", "box IDNO"}, errBadData, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers[1]);
    platform::testing::clearAnswers();
    for (const char* a : c.answers) platform::testing::pushAnswer(a);
    Doc* b = newDoc();
    EXPECT_EQ(read(b, p), c.rc);
    EXPECT_EQ(platform::testing::pendingAnswers(), 0u);  // asked, and only once
    if (c.rc == 0) {
      EXPECT_EQ(objectsOf(b->models).size(), c.kept);
    }
    vwDocRemove(b);
  }
}

TEST_F(VwIo, ProgressReachesTheEndAndAnInterruptStopsTheRead) {
  const std::string p = path("progress.kx6");
  Doc* a = newDoc();
  Model* m = newModel(a);
  vwNewSheet(a, m, HWND{});
  for (int i = 0; i < 40; ++i) store(m, &seg(i, 0, i + 1, 1)->g);
  ASSERT_EQ(write(a, p), 0);
  ASSERT_EQ(feExecute("/shown [] def /aThermUpdate { [ exch shown aload pop ] /shown exch def } def"), 0);
  Doc* b = newDoc();
  ASSERT_EQ(read(b, p), 0);
  ASSERT_EQ(feExecute("shown length shown 0 get"), 0);
  FeObj last, count;
  fePop(feOperandStack, &last);
  fePop(feOperandStack, &count);
  EXPECT_EQ(last.i, 100);
  // Every sixteenth of the 40 objects (every second one), then 100 once the read is done.
  EXPECT_EQ(count.i, 21);
  vwIoSeams.interrupted = [] { return true; };
  Doc* c = newDoc();
  EXPECT_EQ(read(c, p), FE_INTERRUPT);
}

}  // namespace

namespace {

TEST_F(HandMade, DataEndingEarlyKeepsWhatWasRead) {
  platform::testing::pushAnswer("box IDOK");
  Doc* d = newDoc();
  ASSERT_EQ(read(d, path("early-end.kx6")), 0);
  EXPECT_EQ(platform::testing::pendingAnswers(), 0u);  // "Unexpected EOF" was shown
  ASSERT_TRUE(d->models);
  EXPECT_EQ(objectsOf(d->models).size(), 2u);
  // No sheets were read: one is made for the first model.
  ASSERT_TRUE(d->sheets);
  EXPECT_EQ(d->sheets->draftView->model, d->models);
  EXPECT_NE(logged.find("read 2 out of 3 items"), std::string::npos);
}

}  // namespace
