#include "model/sieve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "base/log.h"
#include "fe/exec.h"
#include "model/ctm.h"
#include "model/gobject.h"
#include "tests/model/gobj_testing.h"

namespace {

using namespace gobj_testing;

struct Doc {
  uint8_t tag = 5;
  uint32_t counter = 5u << 24;
};
Doc doc;
bool docIds(void* d, uint8_t* tag, uint32_t** counter) {
  if (!d) return false;
  auto* x = static_cast<Doc*>(d);
  *tag = x->tag;
  *counter = &x->counter;
  return true;
}
Sieve* modelSieve(Model* m) { return reinterpret_cast<Sieve*>(m); }

int collect(GObj* o, void* data) {
  static_cast<std::vector<GObj*>*>(data)->push_back(o);
  return 0;
}
std::set<GObj*> asSet(const std::vector<GObj*>& v) { return {v.begin(), v.end()}; }
std::vector<GObj*> sorted(std::vector<GObj*> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class SieveTest : public ObjectModel {
 protected:
  void SetUp() override {
    ObjectModel::SetUp();
    ctmInit();
    sieveInit();
    doc = Doc{};
    objSeams.docIds = docIds;
    viewSeams.vwModelSieve = modelSieve;
    double lo[3] = {-300, -300, -300}, hi[3] = {300, 300, 300};
    CompactBox keys;
    cboxMake(lo, hi, keys);
    sieve = sieveMake(0, keys, &doc, 0);
    objRef(sieve);
    sieveSetCurrent(sieve);
  }
  void TearDown() override {
    objDeRefT(&sieve);
    EXPECT_EQ(sieveCurrent(), nullptr);
    sieveClose();
    ctmClose();
    ObjectModel::TearDown();
  }
  // Inserted; the sieve holds the only reference.
  GObj* put(double x0, double y0, double x1, double y1, int32_t label = 0) {
    GObj* o = line(x0, y0, x1, y1, label);
    sieveInsert(sieve, o);
    return o;
  }
  std::vector<GObj*> all() {
    std::vector<GObj*> v;
    sieveEnum(sieve, collect, &v, -1, nullptr, 0, 0);
    return v;
  }
  Sieve* sieve = nullptr;
};

int32_t binOf(const Sieve* s, const GObj* o) {
  for (int32_t b = 1; b < s->binCount; ++b)
    for (GObj* m = s->bins[b].head; m; m = m->next)
      if (m == o) return b;
  return -1;
}

TEST_F(SieveTest, BinsSplitTheLongestAxisAndObjectsGoDeepest) {
  EXPECT_EQ(sieve->binCount, 8);
  double v[6];
  cboxToDoubles(6, sieve->bins[2].box, v);
  EXPECT_LE(v[3], 0.01);   // lower half in x
  EXPECT_GE(v[3], 0.0);
  cboxToDoubles(6, sieve->bins[4].box, v);
  EXPECT_LE(v[4], 0.01);  // then y
  struct Case {
    double x0, y0, x1, y1;
    int32_t bin;
  } cases[] = {
      {-200, 0, 200, 10, 1},       // crosses the first split
      {-1000, -1000, 1000, 1000, 1},  // outside the root box: bin 1 whatever its box
      {-200, -200, -100, -100, 4},  // lower x, lower y: leaf
      {100, 100, 200, 200, 7},
      {-200, -10, -100, 10, 2},    // lower x, crosses y
  };
  for (const Case& c : cases) {
    GObj* o = put(c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(binOf(sieve, o), c.bin) << c.x0 << "," << c.y0;
  }
  EXPECT_EQ(sieve->objCount, 5u);
  EXPECT_TRUE(sieveExtentGrown());
}

// The bin an object goes to contains its box, and neither of that bin's
// children does; a flat box on the boundary two halves share goes to the
// first. Keys are drawn next to the bins' own keys, where an off-by-one in
// a comparison shows, and at the ends of the key range.
TEST_F(SieveTest, BinIndexIsTheDeepestBinHoldingTheBox) {
  double lo[3] = {-1000, -50, -3}, hi[3] = {2000, 70, 4};
  CompactBox extent;
  cboxMake(lo, hi, extent);
  Sieve* deep = sieveMake(kSieveMaxBins, extent, &doc, 0);
  ASSERT_EQ(deep->binCount, kSieveMaxBins);
  std::mt19937 rng(1214);
  auto keyNear = [&](int32_t axis) {
    const SieveBin& bin = deep->bins[rng() % deep->binCount];
    switch (rng() % 8) {
      case 0: return static_cast<int16_t>(rng() % 2 ? INT16_MAX : INT16_MIN);
      case 1: return static_cast<int16_t>(rng());
      default: return static_cast<int16_t>(bin.box[axis + 3 * (rng() % 2)] + static_cast<int32_t>(rng() % 3) - 1);
    }
  };
  int32_t leaves = 0, flat = 0;
  for (int32_t n = 0; n < 200000; ++n) {
    CompactBox box;
    for (int32_t axis = 0; axis < 3; ++axis) {
      box[axis] = keyNear(axis);
      box[3 + axis] = rng() % 4 ? keyNear(axis) : box[axis];
      if (box[3 + axis] < box[axis]) std::swap(box[axis], box[3 + axis]);
    }
    const int32_t b = sieveBinIndex(deep->bins, deep->binCount, box);
    ASSERT_TRUE(b >= 1 && b < deep->binCount);
    if (b > 1) {
      ASSERT_TRUE(cboxContains(deep->bins[b].box, box)) << n;
      if (b % 2) {
        ASSERT_FALSE(cboxContains(deep->bins[b - 1].box, box)) << n;
      } else {
        flat += cboxContains(deep->bins[b + 1].box, box);
      }
    }
    if (2 * b < deep->binCount) {
      ASSERT_FALSE(cboxContains(deep->bins[2 * b].box, box)) << n;
      ASSERT_FALSE(cboxContains(deep->bins[2 * b + 1].box, box)) << n;
    } else {
      ++leaves;
    }
  }
  EXPECT_GT(leaves, 1000);
  EXPECT_GT(flat, 10);
  sieveFree(deep, 0);
}

TEST_F(SieveTest, IdsKeepTheirTagAndStayWithin24Bits) {
  struct Case {
    uint32_t counter;
    uint32_t id;
    uint32_t want;
    uint32_t counterAfter;
  } cases[] = {
      {5u << 24, 0, (5u << 24) + 1, (5u << 24) + 1},          // new
      {(5u << 24) + 7, 291, (5u << 24) + 291, (5u << 24) + 291},  // read from a file: counter raised
      {(5u << 24) + 900, 292, (5u << 24) + 292, (5u << 24) + 900},  // counter kept
      {5u << 24, (5u << 24) + 42, (5u << 24) + 42, 5u << 24},   // own tag kept
      {(5u << 24) + 3, (9u << 24) + 42, (5u << 24) + 4, (5u << 24) + 4},  // another document's
  };
  for (const Case& c : cases) {
    doc.counter = c.counter;
    GObj* o = line(0, 0, 1, 1);
    o->id = c.id;
    sieveInsert(sieve, o);
    EXPECT_EQ(o->id, c.want) << c.id;
    EXPECT_EQ(doc.counter, c.counterAfter) << c.id;
  }
  // An id read as 0xFFFFFF exhausts the counter: the next new id is a free
  // one of the document, never a carry into the tag.
  GObj* top = line(0, 0, 1, 1);
  top->id = kSieveIdMask;
  sieveInsert(sieve, top);
  EXPECT_EQ(doc.counter, (5u << 24) | kSieveIdMask);
  GObj* next = put(0, 0, 1, 1);
  EXPECT_EQ(next->id >> 24, 5u);
  std::set<uint32_t> ids;
  for (GObj* o : all()) ids.insert(o->id);
  EXPECT_EQ(ids.size(), all().size());
  EXPECT_EQ(next->id, (5u << 24) + 2);  // 1 is taken, 2 is free
}

TEST_F(SieveTest, NoDocumentLeavesIdZero) {
  sieve->doc = nullptr;
  GObj* o = put(0, 0, 1, 1);
  EXPECT_EQ(o->id, 0u);
  EXPECT_EQ(binOf(sieve, o), 7);
}

TEST_F(SieveTest, RemovalUsesTheStoredBoxAndLeavesTheCallerReference) {
  GObj* o = put(-200, -200, -100, -100);
  objRef(o);
  auto* t = reinterpret_cast<TLine*>(o);
  t->p0[0] = 250;  // geometry changed without re-insertion
  t->p1[0] = 260;
  EXPECT_EQ(sieveRemove(sieve, o), 0);
  EXPECT_FALSE(o->flags & kGobjInSieve);
  EXPECT_EQ(o->sieve, nullptr);
  EXPECT_EQ(o->head.ref, 1);
  EXPECT_EQ(sieve->objCount, 0u);
  objDeRef(&o);
}

TEST_F(SieveTest, AutoResortPast512Objects) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-290, 280);
  for (int i = 0; i < 512; ++i) put(u(rng), u(rng), 0, 0);
  sieveAutoResort(sieve);
  EXPECT_EQ(sieve->binCount, 8);
  put(1, 1, 2, 2);
  sieveAutoResort(sieve);
  EXPECT_EQ(sieve->binCount, 16);  // 513 / 32 rounded up to a power of two
  EXPECT_EQ(all().size(), 513u);
  for (int32_t b = 1; b < sieve->binCount; ++b)
    for (GObj* m = sieve->bins[b].head; m; m = m->next) EXPECT_EQ(b, sieveBinIndex(sieve->bins, sieve->binCount, m->box));
}

TEST_F(SieveTest, ResortReleasesAnObjectWhoseBoxTurnedBad) {
  put(0, 0, 1, 1);
  GObj* bad = put(2, 2, 3, 3);
  auto* t = reinterpret_cast<TLine*>(bad);
  t->p0[0] = 1e38;  // the recomputed box is clamped
  t->p1[0] = 1e38;
  const int32_t frees = world.frees;
  sieveResort(sieve, 8, 1);
  EXPECT_EQ(world.frees, frees + 1);
  EXPECT_EQ(all().size(), 1u);
  EXPECT_EQ(sieve->objCount, 1u);
}

// A batch must leave exactly what inserting each in turn leaves: the same
// bins in the same chain order, ids, counter and count (a read document is
// written back byte for byte from this order).
TEST_F(SieveTest, InsertManyMatchesOneByOne) {
  struct Item {
    double x0, y0, x1, y1;
    uint32_t id;
  } items[] = {
      {-200, -200, -100, -100, 0},        // new id
      {100, 100, 200, 200, 40},           // read from a file: counter raised
      {-200, 0, 200, 10, 7},              // below the counter
      {100, 100, 150, 150, 0},            // same leaf: chained newest first
      {-1000, -1000, 1000, 1000, (5u << 24) + 3},  // own tag, grows the extent
      {1e38, 0, 1e38, 1, 0},              // refused box
      {0, 0, 1, 1, (9u << 24) + 2},       // another document's
  };
  for (bool withDoc : {true, false}) {
    Doc other{};
    Sieve* many = sieveMake(0, sieve->bins[1].box, withDoc ? static_cast<void*>(&other) : nullptr, 0);
    sieve->doc = withDoc ? &doc : nullptr;
    doc = Doc{};
    std::vector<GObj*> one, batch;
    for (const Item& it : items) {
      one.push_back(line(it.x0, it.y0, it.x1, it.y1));
      batch.push_back(line(it.x0, it.y0, it.x1, it.y1));
      one.back()->id = batch.back()->id = it.id;
      objRef(one.back());
      objRef(batch.back());
    }
    for (GObj* o : one) sieveInsert(sieve, o);
    sieveInsertMany(many, batch);
    SCOPED_TRACE(withDoc);
    EXPECT_EQ(many->objCount, sieve->objCount);
    EXPECT_EQ(other.counter, withDoc ? doc.counter : 5u << 24);
    EXPECT_EQ(0, std::memcmp(many->bins[0].box, sieve->bins[0].box, sizeof(CompactBox)));
    for (int32_t b = 1; b < sieve->binCount; ++b) {
      std::vector<size_t> a, m;
      for (GObj* o = sieve->bins[b].head; o; o = o->next) a.push_back(std::find(one.begin(), one.end(), o) - one.begin());
      for (GObj* o = many->bins[b].head; o; o = o->next) m.push_back(std::find(batch.begin(), batch.end(), o) - batch.begin());
      EXPECT_EQ(a, m) << "bin " << b;
    }
    for (size_t i = 0; i < one.size(); ++i) {
      EXPECT_EQ(batch[i]->id, one[i]->id) << i;
      EXPECT_EQ(batch[i]->flags, one[i]->flags) << i;
      EXPECT_EQ(0, std::memcmp(batch[i]->box, one[i]->box, sizeof(CompactBox))) << i;
    }
    for (GObj* o : one)
      if (o->flags & kGobjInSieve) sieveRemove(sieve, o);
    sieveFree(many, 1);
    for (GObj*& o : one) objDeRef(&o);
    for (GObj*& o : batch) objDeRef(&o);
  }
}

TEST_F(SieveTest, InsertRefusesABadBox) {
  GObj* o = line(1e38, 0, 1e38, 1);
  objRef(o);
  sieveInsert(sieve, o);
  EXPECT_FALSE(o->flags & kGobjInSieve);
  EXPECT_TRUE(all().empty());
  objDeRef(&o);
}

int constructionLayer(const char*, int32_t) { return 3; }

TEST_F(SieveTest, ExtentSkipsConstructionAndHidden) {
  objSeams.layerLookup = constructionLayer;
  GObj* c = put(10, 10, 20, 20);
  c->layer = 3;
  CompactBox keys;
  EXPECT_EQ(sieveExtent(sieve, keys, 0), -1);
  EXPECT_EQ(std::vector<int16_t>(keys, keys + 6), std::vector<int16_t>(sieve->bins[1].box, sieve->bins[1].box + 6));
  GObj* h = put(30, 30, 40, 40);
  h->flags |= kGobjHidden;
  GObj* v = put(50, 50, 60, 60);
  EXPECT_EQ(sieveExtent(sieve, keys, 0), 0);
  EXPECT_EQ(std::vector<int16_t>(keys, keys + 6), std::vector<int16_t>(v->box, v->box + 6));
  CompactBox total;
  EXPECT_EQ(sieveExtent(sieve, total, 2), 0);
  EXPECT_EQ(std::vector<int16_t>(total, total + 6), std::vector<int16_t>(v->box, v->box + 6));
}

// A line whose envelope goes on to the curve class, which widens it by the
// widest pen at the current zoom, as the drawing classes do.
int32_t paddedLineMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  if (msg != objmEnvelope) return tlineMethod(rec, msg, a, b, c);
  tlineMethod(rec, msg, a, b, c);
  return ::curveMethod(rec, msg, a, b, c);
}
double storeZoom = 1;

// A line drawn at the page's zoom and the same line read back at zoom 1 are
// stored with different redraw padding; the views fit the same extent.
TEST_F(SieveTest, ViewExtentIsTheGeometryWhateverTheZoomAtStoring) {
  const uint16_t cls = objClassDefD("pline", world.curve, paddedLineMethod);
  objSeams.widestPen = [] { return 4.0; };
  viewSeams.viewScale = [](int32_t code) { return code == 4 ? storeZoom : 1.0; };
  double lo[3] = {10, 20, 0}, hi[3] = {110, 70, 0};
  CompactBox geometry;
  cboxMake(lo, hi, geometry);
  const std::vector<int16_t> bare(geometry, geometry + 6);
  for (double zoom : {0.3125, 1.0, 4.0}) {
    SCOPED_TRACE(zoom);
    storeZoom = zoom;
    GObj* o = &makeLine(cls, lo, hi, 0)->g;
    sieveInsert(sieve, o);
    ASSERT_TRUE(o->flags & kGobjInSieve);
    EXPECT_NE(std::vector<int16_t>(o->box, o->box + 6), bare) << "the stored box keeps its redraw padding";
    storeZoom = 2;  // the zoom of the moment the view is fitted plays no part either
    CompactBox keys;
    EXPECT_EQ(sieveExtent(sieve, keys, 1), 0);
    EXPECT_EQ(std::vector<int16_t>(keys, keys + 6), bare);
    EXPECT_EQ(sieveExtent(sieve, keys, 0), 0);
    EXPECT_EQ(std::vector<int16_t>(keys, keys + 6), std::vector<int16_t>(o->box, o->box + 6));
    objRef(o);
    EXPECT_EQ(sieveRemove(sieve, o), 0);
    objDeRef(&o);
  }
}

TEST_F(SieveTest, AllGivesEveryObjectOfTheCurrentSieve) {
  GObj* a = put(0, 0, 1, 1, 1);
  GObj* b = put(-100, -100, 100, 100, 2);
  Group* g = nullptr;
  ASSERT_EQ(opGroup("all", &g), 0);
  EXPECT_EQ(asSet({getObj(g, 0), getObj(g, 1)}), asSet({a, b}));
  EXPECT_EQ(CountGroup(g), 2);
  grpFree(g);
}

// --- Against brute force ----------------------------------------------------------------

// The 100,000 objects are made once for the suite: no case changes them,
// and under the sanitizers making them cost more than most cases.
class SieveBrute : public SieveTest {
 protected:
  static void SetUpTestSuite() {
    built = new Built;
    built->SetUp();
  }
  static void TearDownTestSuite() {
    built->TearDown();
    delete built;
    built = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(built && built->sieve) << "the suite's objects were not made";
    sieve = built->sieve;
    objects = built->objects;
    // What a case answered for the stand-in classes ends with it.
    world.answers.clear();
    world.sent.clear();
  }
  void TearDown() override {
    world.answers.clear();
    sieve = nullptr;
  }
  static constexpr int kObjects = 100000;
  std::vector<GObj*> objects;

 private:
  struct Built : SieveTest {
    void SetUp() override {
      SieveTest::SetUp();
      std::mt19937 rng(11);
      std::uniform_real_distribution<double> pos(-280, 270);
      std::uniform_real_distribution<double> size(0, 12);
      for (int i = 0; i < kObjects; ++i) {
        const double x = pos(rng), y = pos(rng);
        GObj* o = put(x, y, x + size(rng), y + size(rng), i);
        if (i % 3 == 0) o->flags |= kGobjHidden;
        if (i % 5 == 0) o->flags |= kGobjLocked;
      }
      sieveResort(sieve, kObjects / 32, 0);
      objects = all();
    }
    void TearDown() override { SieveTest::TearDown(); }
    void TestBody() override {}
    using SieveTest::sieve;
    std::vector<GObj*> objects;
  };
  static inline Built* built = nullptr;
};

TEST_F(SieveBrute, MaskModeAndEveryObject) {
  ASSERT_EQ(objects.size(), static_cast<size_t>(kObjects));
  EXPECT_EQ(sieve->binCount, kSieveMaxBins);
  std::vector<GObj*> got;
  sieveEnum(sieve, collect, &got, -2, nullptr, kGobjHidden | kGobjLocked, kGobjLocked);
  std::vector<GObj*> want;
  for (GObj* o : objects)
    if ((o->flags & (kGobjHidden | kGobjLocked)) == kGobjLocked) want.push_back(o);
  EXPECT_EQ(got, want);  // the same bin order
}

TEST_F(SieveBrute, BoxQueriesOverlapAndContain) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> pos(-320, 320);
  for (int q = 0; q < 20; ++q) {
    for (int32_t mode : {0, 1}) {
      double p[3] = {pos(rng), pos(rng), -1}, r[3] = {pos(rng), pos(rng), 1};
      double p2[3] = {p[0], p[1], p[2]}, r2[3] = {r[0], r[1], r[2]};
      CompactBox qb;
      cboxMake(p2, r2, qb);
      std::vector<GObj*> got;
      sieveEnumBox(sieve, collect, &got, mode, p, r);
      std::vector<GObj*> want;
      for (GObj* o : objects)
        if (mode == 1 ? cboxContains(qb, o->box) : cboxOverlap(o->box, qb)) want.push_back(o);
      EXPECT_EQ(got.size(), want.size());
      // Sorted, not as sets: a hundred thousand tree nodes cost the case
      // most of its time.
      EXPECT_EQ(sorted(got), sorted(want));
    }
  }
}

// Whether a box lies wholly outside one side of the device rectangle under m.
bool outsideRect(const double* m, const RECT& r, const int16_t* keys) {
  double v[6];
  cboxToDoubles(6, keys, v);
  bool out[4] = {true, true, true, true};
  for (int c = 0; c < 8; ++c) {
    const double p[3] = {v[(c & 1) ? 3 : 0], v[(c & 2) ? 4 : 1], v[(c & 4) ? 5 : 2]};
    double d[3];
    vectXform3(p, m, d);
    out[0] = out[0] && d[0] < r.left;
    out[1] = out[1] && d[1] < r.top;
    out[2] = out[2] && d[0] > r.right;
    out[3] = out[3] && d[1] > r.bottom;
  }
  return out[0] || out[1] || out[2] || out[3];
}

TEST_F(SieveBrute, DeviceRectangleInAxisAndRotatedViews) {
  // Along z: device x = 2·world x + 400, device y = 300 - 2·world y.
  const double plan[16] = {2, 0, 0, 400, 0, -2, 0, 300, 0, 0, 1, 0, 0, 0, 0, 1};
  // Rotated about x and z, so no axis maps onto the origin.
  const double c = std::cos(0.5), s = std::sin(0.5);
  const double rotated[16] = {2 * c, -2 * s, 0.3, 400, s, c, 1.5, 300, 0.2, 0.4, 1, 0, 0, 0, 0, 1};
  const RECT rects[] = {{300, 200, 500, 400}, {0, 0, 50, 40}, {350, 250, 351, 251}};
  for (const double* m : {plan, rotated}) {
    ctmSet(m, 0);
    for (const RECT& r : rects) {
      for (int32_t mode : {0, 1}) {
        std::vector<GObj*> got;
        sieveEnum(sieve, collect, &got, mode, &r, kGobjHidden, 0);
        std::set<GObj*> want;
        if (m == plan) {
          int32_t a[2] = {r.left, r.top}, b[2] = {r.right, r.bottom};
          double wa[3], wb[3];
          viewSeams.vwScreenToWorld(a, wa);
          viewSeams.vwScreenToWorld(b, wb);
          wa[2] = -1e30;
          wb[2] = 1e30;
          CompactBox qb;
          cboxMake(wa, wb, qb);
          for (GObj* o : objects)
            if (!(o->flags & kGobjHidden) && (mode == 1 ? cboxContains(qb, o->box) : cboxOverlap(o->box, qb)))
              want.insert(o);
        } else {
          for (GObj* o : objects)
            if (!(o->flags & kGobjHidden) && !outsideRect(m, r, o->box)) want.insert(o);
        }
        EXPECT_EQ(asSet(got), want) << (m == plan ? "plan" : "rotated") << " mode " << mode << " " << r.left;
        if (m == plan && r.left == 300) EXPECT_GT(want.size(), 100u);
      }
    }
  }
}

struct QueryLog {
  std::vector<GObj*> pre;
  int32_t result;  // returned for label % 7 == 0
};
int preCb(GObj* o, void* d) {
  auto* q = static_cast<QueryLog*>(d);
  q->pre.push_back(o);
  return labelOf(o) % 7 == 0 ? q->result : 0;
}

TEST_F(SieveBrute, QueryCallbacksAddSkipAndEndBins) {
  SieveQuery q{};
  q.flags = kSieveQueryBox;
  q.p[0] = -100, q.p[1] = -100, q.p[2] = -1;
  q.q[0] = 100, q.q[1] = 50, q.q[2] = 1;
  CompactBox qb;
  double p2[3] = {-100, -100, -1}, r2[3] = {100, 50, 1};
  cboxMake(p2, r2, qb);
  struct Case {
    int32_t result;
    bool ends;
    bool adds;
  } cases[] = {{2, false, true}, {-2, true, true}, {1, false, false}, {-1, true, false}};
  for (const Case& c : cases) {
    QueryLog log{{}, c.result};
    q.pre = preCb;
    q.data = &log;
    Group* g = nullptr;
    const int32_t n = sieveQuery(reinterpret_cast<Model*>(sieve), &q, &g);
    std::set<GObj*> added;
    grpForEach(g, [&](GObj* m) {
      added.insert(m);
      return 0;
    });
    EXPECT_EQ(n, static_cast<int32_t>(added.size()));
    for (GObj* m : added) EXPECT_EQ(labelOf(m) % 7, 0);
    if (!c.adds) EXPECT_TRUE(added.empty());
    if (!c.ends) {
      // Every object in a visited bin reaches the pre-callback; those of the
      // query box all do.
      std::set<GObj*> want;
      for (GObj* o : objects)
        if (cboxOverlap(o->box, qb) && labelOf(o) % 7 == 0) want.insert(o);
      std::set<GObj*> seen = asSet(log.pre);
      for (GObj* o : want) EXPECT_TRUE(seen.count(o));
      if (c.adds) EXPECT_TRUE(std::includes(added.begin(), added.end(), want.begin(), want.end()));
    } else {
      // Ending a bin stops its chain at the first such object: at most one
      // per visited bin is seen.
      std::vector<int32_t> perBin(sieve->binCount);
      for (GObj* o : log.pre)
        if (labelOf(o) % 7 == 0) ++perBin[binOf(sieve, o)];
      for (int32_t k : perBin) EXPECT_LE(k, 1);
      EXPECT_LT(log.pre.size(), objects.size() / 50);
    }
    grpFree(g);
  }
}

TEST_F(SieveBrute, QueryClassFilterAndContainment) {
  SieveQuery q{};
  q.flags = kSieveQueryBox | kSieveQueryContain | kSieveQueryClasses;
  const uint16_t classes[] = {world.tbox};  // no such objects
  q.classCount = 1;
  q.classes = classes;
  q.p[0] = -50, q.p[1] = -50, q.p[2] = -1;
  q.q[0] = 50, q.q[1] = 50, q.q[2] = 1;
  q.post = [](GObj*, void*) { return 2; };
  Group* g = nullptr;
  EXPECT_EQ(sieveQuery(reinterpret_cast<Model*>(sieve), &q, &g), 0);
  grpFree(g);
  const uint16_t lines[] = {world.tline};
  q.classes = lines;
  const int32_t n = sieveQuery(reinterpret_cast<Model*>(sieve), &q, &g);
  CompactBox qb;
  double p2[3] = {-50, -50, -1}, r2[3] = {50, 50, 1};
  cboxMake(p2, r2, qb);
  int32_t want = 0;
  for (GObj* o : objects) want += cboxContains(qb, o->box) ? 1 : 0;
  EXPECT_EQ(n, want);
  grpFree(g);
}

}  // namespace

namespace {

std::string logged;
bool capture(const char* text, int32_t n) {
  logged.append(text, static_cast<size_t>(n));
  return true;
}

// The walks' order: each bin's chain, a bin before its children, the left child first.
void chainOrder(const Sieve* s, int32_t b, int32_t mode, const int16_t* q, std::vector<GObj*>& out) {
  for (GObj* o = s->bins[b].head; o; o = o->next)
    if (mode == 1 ? cboxContains(q, o->box) : cboxOverlap(o->box, q)) out.push_back(o);
  if (2 * b >= s->binCount) return;
  chainOrder(s, 2 * b, mode, q, out);
  chainOrder(s, 2 * b + 1, mode, q, out);
}

// Short objects and long ones straddling the splits, as a drawing has.
class SieveWalk : public SieveTest {
 protected:
  void SetUp() override {
    SieveTest::SetUp();
    for (int i = 0; i < kObjects; ++i) add(i);
    sieveResort(sieve, kObjects / 32, 0);
  }
  GObj* add(int32_t label) {
    const double x = pos(rng), y = pos(rng), reach = label % 10 == 0 ? 300 : 12;
    std::uniform_real_distribution<double> size(-reach, reach);
    return put(x, y, x + size(rng), y + size(rng), label);
  }
  struct Query {
    int32_t mode;
    double lo[2], hi[2];
  };
  std::vector<GObj*> walk(const Query& q) {
    double p[3] = {q.lo[0], q.lo[1], -1}, r[3] = {q.hi[0], q.hi[1], 1};
    std::vector<GObj*> got;
    sieveEnumBox(sieve, collect, &got, q.mode, p, r);
    return got;
  }
  std::vector<GObj*> want(const Query& q) {
    double p[3] = {q.lo[0], q.lo[1], -1}, r[3] = {q.hi[0], q.hi[1], 1};
    CompactBox keys;
    cboxMake(p, r, keys);
    std::vector<GObj*> v;
    chainOrder(sieve, 1, q.mode, keys, v);
    return v;
  }
  static constexpr int kObjects = 6000;
  static constexpr Query kQueries[] = {
      {0, {-100, -100}, {-60, -60}}, {1, {-200, -200}, {200, 200}}, {0, {10, 10}, {11, 11}},
      {0, {-400, -400}, {400, 400}}, {1, {0, -300}, {40, 300}},     {0, {250, -20}, {290, 20}},
  };
  std::mt19937 rng{5};
  std::uniform_real_distribution<double> pos{-280, 270};
};

TEST_F(SieveWalk, RepeatedWalksKeepTheChainOrder) {
  for (int pass = 0; pass < 3; ++pass)
    for (const Query& q : kQueries) EXPECT_EQ(walk(q), want(q)) << pass << " " << q.lo[0];
  EXPECT_NE(sieve->index, nullptr);
}

TEST_F(SieveWalk, InsertionsAndRemovalsBetweenWalks) {
  std::vector<GObj*> objects = all();
  int32_t label = kObjects;
  // Rounds of 0 to 150 insertions cross the point where a bin's copy is made again.
  for (int round = 0; round < 6; ++round) {
    for (const Query& q : kQueries) walk(q), walk(q);
    for (int i = 0; i < 30 * round; ++i) objects.push_back(add(label++));
    for (int i = 0; i < 3 * round; ++i) {
      const size_t k = rng() % objects.size();
      ASSERT_EQ(sieveRemove(sieve, objects[k]), 0);
      objFree(objects[k]);
      objects.erase(objects.begin() + static_cast<ptrdiff_t>(k));
    }
    for (const Query& q : kQueries) EXPECT_EQ(walk(q), want(q)) << round << " " << q.lo[0];
  }
}

struct Culling {
  Sieve* sieve;
  std::vector<GObj*> doomed;  // removed and freed at the first call
  std::vector<GObj*> seen;
};
int cullAtFirst(GObj* o, void* data) {
  auto* c = static_cast<Culling*>(data);
  if (c->seen.empty())
    for (GObj* d : c->doomed) {
      sieveRemove(c->sieve, d);
      objFree(d);
    }
  c->seen.push_back(o);
  return 0;
}

// A callback that removes objects still to come: they are not called
// (AddressSanitizer sees any use), the rest come in order.
TEST_F(SieveWalk, ACallbackRemovingLaterObjectsSkipsThem) {
  const Query q{0, {-150, -150}, {150, 150}};
  walk(q);
  const std::vector<GObj*> order = walk(q);
  ASSERT_GT(order.size(), 100u);
  Culling c{sieve, {order[1], order[2], order[order.size() / 2], order.back()}, {}};
  double p[3] = {q.lo[0], q.lo[1], -1}, r[3] = {q.hi[0], q.hi[1], 1};
  sieveEnumBox(sieve, cullAtFirst, &c, 0, p, r);
  std::vector<GObj*> expected;
  for (GObj* o : order)
    if (std::find(c.doomed.begin(), c.doomed.end(), o) == c.doomed.end()) expected.push_back(o);
  EXPECT_EQ(c.seen, expected);
}

TEST_F(SieveTest, SieveStatLogsEveryBinAndTheTotal) {
  put(-200, -200, -100, -100);
  put(-200, -200, -150, -150);
  put(-10, -10, 10, 10);
  logged.clear();
  logSeams.consoleWrite = capture;
  ASSERT_EQ(feExecute("aSieveStat"), 0);
  logSeamsReset();
  EXPECT_NE(logged.find("\t1  :1     ["), std::string::npos) << logged;
  EXPECT_NE(logged.find("\t4  :2     ["), std::string::npos) << logged;
  EXPECT_NE(logged.find("\t7  :0     ["), std::string::npos) << logged;
  EXPECT_NE(logged.find("total: 8  :3    \n"), std::string::npos) << logged;
}

}  // namespace

namespace {

int endOnSeventh(GObj* o, void*) { return labelOf(o) % 7 == 0 ? -1 : 0; }

TEST_F(SieveBrute, QueryRectTakesWhatTheFilterAndPlanesPass) {
  const double c = std::cos(0.5), s = std::sin(0.5);
  const double rotated[16] = {2 * c, -2 * s, 0.3, 400, s, c, 1.5, 300, 0.2, 0.4, 1, 0, 0, 0, 0, 1};
  ctmSet(rotated, 0);
  SieveQueryRect q{};
  q.rect = RECT{300, 200, 500, 400};
  std::set<GObj*> want;
  for (GObj* o : objects)
    if (!(o->flags & kGobjHidden) && !outsideRect(rotated, q.rect, o->box)) want.insert(o);
  EXPECT_GT(want.size(), 100u);
  // Any answer but 0 is a hit: a class without a pick test answers "not applicable".
  for (const int pick : {1, OBJ_NOT_APPLICABLE, 0}) {
    world.answers[objmPickTest] = pick;
    Group* g = nullptr;
    const int32_t n = sieveQueryRect(reinterpret_cast<Model*>(sieve), &q, &g);
    std::set<GObj*> got;
    grpForEach(g, [&](GObj* m) {
      got.insert(m);
      return 0;
    });
    grpFree(g);
    EXPECT_EQ(got, pick ? want : std::set<GObj*>{}) << pick;
    EXPECT_EQ(n, static_cast<int32_t>(got.size())) << pick;
  }
  world.answers[objmPickTest] = 1;
  // A pre-callback's negative result ends the bin: nothing after it in that
  // chain is taken.
  Group* g = nullptr;
  q.pre = endOnSeventh;
  sieveQueryRect(reinterpret_cast<Model*>(sieve), &q, &g);
  std::set<GObj*> cut;
  grpForEach(g, [&](GObj* m) {
    cut.insert(m);
    return 0;
  });
  grpFree(g);
  EXPECT_LT(cut.size(), want.size());
  for (GObj* m : cut) EXPECT_TRUE(want.count(m));
}

}  // namespace
