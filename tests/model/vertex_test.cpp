// The vertex table: interning, counts, the zero vertex, forward vertices,
// growth, the statistics lines, and a model test against a multiset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/log.h"
#include "fe/api.h"
#include "model/vertex.h"

namespace {

// These tests drive the vertex table through counted slots: a test hands the address of a Vertex
// pointer to a call that stores into it, then reads the vertex's ref field and the table's
// statistics to see who holds what. The fixture opens a fresh table before a test and closes it
// afterwards, so a test starts with the zero vertex alone. Console text and panic messages are
// caught in two strings at namespace scope, which SetUp empties before it installs the hooks. The
// later tests build on the counting rules shown first, ending with a long random run checked
// against a separate tally.
std::string logged;
std::vector<std::string> panics;

class Vertices : public ::testing::Test {
 protected:
  void SetUp() override {
    logged.clear();
    panics.clear();
    // The hook captures nothing and so writes to the namespace-scope string. The text comes with a
    // length, which is used instead of looking for a terminator.
    logSeams.consoleWrite = [](const char* text, int32_t length) {
      logged.append(text, static_cast<size_t>(length));
      return true;
    };
    logSeams.uiEvent = [](int32_t, int64_t, int64_t, void* text) {
      panics.emplace_back(static_cast<const char*>(text));
      return 1;
    };
    // The hooks go in before the table opens. StatisticsLines compares the whole of the logged
    // text, so opening the table must log nothing.
    vertexTableInit();
  }
  void TearDown() override {
    vertexTableClose();
    // One test replaces the work plane hook; without this reset its turned plane would carry over
    // into the tests that follow.
    feApiSeamsReset();
    logSeamsReset();
  }
};

// No table is needed, since the hash depends on the coordinates alone. The first two cases hold
// the same numbers in opposite order and must differ, and a point whose bits are all zero hashes
// to 0.
TEST(VertexHash, OverTheSixWordsInMemoryOrder) {
  struct Case {
    double p[3];
    uint32_t want;  // worked out apart from the program
  } cases[] = {
      {{1, 2, 3}, 335676289u}, {{3, 2, 1}, 342078725u}, {{0.5, -1, 1e10}, 625969485u}, {{0, 0, 0}, 0u}};
  for (const Case& c : cases) EXPECT_EQ(vertexHash(c.p), c.want) << c.p[0];
}

TEST_F(Vertices, InterningSharesOneCountedVertex) {
  double p[3] = {1, 2, 3};
  Vertex* a = vertexIntern(p);
  Vertex* b = vertexIntern(p);
  EXPECT_EQ(a, b);
  // Interning counts a reference for the caller on each call, even though no slot is involved, so
  // two calls make 2 and the vertexSet below makes 3.
  EXPECT_EQ(a->ref, 2);
  Vertex* slot = nullptr;
  EXPECT_EQ(vertexSet(p, &slot), a);
  EXPECT_EQ(a->ref, 3);
  vertexRelease(&slot);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(a->ref, 2);
  EXPECT_EQ(vertexIntern(nullptr), nullptr);
  // This is the next double above 3, so a table that compared with even the smallest tolerance
  // would wrongly share the vertex.
  double q[3] = {1, 2, 3.0000000000000004};
  EXPECT_NE(vertexIntern(q), a);  // exact comparison
}

TEST_F(Vertices, ZeroAndNaNBecomeTheZeroVertex) {
  Vertex* zero = vertexZero();
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->ref, 1);  // the table's own reference
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double cases[][3] = {{-0.0, 0, 0}, {0, -0.0, -0.0}, {nan, 0, -0.0}, {0, 0, 0}};
  for (auto& p : cases) {
    EXPECT_EQ(vertexIntern(p), zero);
    // The loop variable refers to the test's own array: interning writes the cleaned coordinates
    // back into the caller's point, turning NaN and -0.0 into plain 0.
    for (double d : p) {
      EXPECT_EQ(d, 0.0);
      EXPECT_FALSE(std::signbit(d));
    }
  }
  // The table's own reference plus the four interned points above.
  EXPECT_EQ(zero->ref, 5);
  // The cleaning works on single coordinates: the first two become 0 while the 7 survives, so this
  // is not the zero vertex.
  double half[3] = {-0.0, nan, 7};
  Vertex* v = vertexIntern(half);
  EXPECT_EQ(v->p[2], 7);
  EXPECT_FALSE(std::signbit(half[0]));
  EXPECT_EQ(half[1], 0.0);

  Vertex* slot = nullptr;
  vertexSetZero(&slot);
  EXPECT_EQ(slot, zero);
  // Overwriting the slot gives up its reference to the zero vertex, 6 down to 5, and setting it to
  // zero again brings the count back to 6.
  vertexAssign(v, &slot);
  vertexSetZero(&slot);
  EXPECT_EQ(slot, zero);
  EXPECT_EQ(zero->ref, 6);
}

TEST_F(Vertices, AReleasedVertexIsFoundAgainUntilTakenBack) {
  double p[3] = {4, 5, 6};
  Vertex* slot = nullptr;
  Vertex* v = vertexSet(p, &slot);
  vertexMark(v, 1);
  vertexRelease(&slot);
  EXPECT_EQ(v->ref, 0);
  EXPECT_EQ(v->mark, 0);  // the mark goes with the last reference
  // The released record stays chained and counts as in use along with the zero vertex, but only
  // the zero vertex is still referenced. That is why the same point finds the same record again.
  EXPECT_EQ(vertexStats().inUse, 2);
  EXPECT_EQ(vertexStats().referenced, 1);
  EXPECT_EQ(vertexIntern(p), v);  // revived
  EXPECT_EQ(v->ref, 1);
  EXPECT_EQ(vertexStats().referenced, 2);
}

TEST_F(Vertices, MarksSetAndClear) {
  double p[3] = {1, 1, 1};
  Vertex* v = vertexIntern(p);
  EXPECT_EQ(vertexMark(v, 1), 1);
  // Marks are a state and not a count: after setting twice, a single clear is enough.
  EXPECT_EQ(vertexMark(v, 1), 1);
  EXPECT_EQ(vertexMark(v, 0), 0);
}

TEST_F(Vertices, ACountOf255IsPermanent) {
  double p[3] = {9, 9, 9};
  // More slots than the count can express. Once it reaches the limit the true number of holders is
  // lost, so the 300 releases must not bring it down, or the record could be reused while still
  // held.
  std::vector<Vertex*> slots(300, nullptr);
  for (Vertex*& s : slots) vertexSet(p, &s);
  Vertex* v = slots[0];
  EXPECT_EQ(v->ref, kVertexPermanent);
  for (Vertex*& s : slots) vertexRelease(&s);
  EXPECT_EQ(v->ref, kVertexPermanent);
}

TEST_F(Vertices, ForwardVerticesMoveSharedPointsTogether) {
  double p[3] = {1, 2, 3};
  Vertex *s1 = nullptr, *s2 = nullptr;
  Vertex* old = vertexSet(p, &s1);
  vertexAssign(old, &s2);
  EXPECT_EQ(old->ref, 2);
  double xy[2] = {10, 20};
  // The move leaves the old vertex and its slots alone and only hangs the new point on its forward
  // link. Slots change over when vertexForward is called on them.
  vertexMoveInPlane(old, xy);
  ASSERT_NE(old->forward, nullptr);
  EXPECT_EQ(old->forward->p[0], 10);
  EXPECT_EQ(old->forward->p[1], 20);
  EXPECT_EQ(old->forward->p[2], 3);  // the height kept
  EXPECT_EQ(vertexForward(&s1), 1);
  EXPECT_EQ(vertexForward(&s2), 1);
  EXPECT_EQ(s1, s2);
  EXPECT_NE(s1, old);
  // The old vertex lost its last slot, and with it its forward link.
  EXPECT_EQ(old->ref, 0);
  EXPECT_EQ(old->forward, nullptr);
  // The new vertex had three references, from the link and both slots; the link's went when the
  // old vertex reached 0.
  EXPECT_EQ(s1->ref, 2);
  // A slot whose vertex has no forward link is left as it is, and the result 0 says so.
  EXPECT_EQ(vertexForward(&s1), 0);
  vertexClearForward();
  EXPECT_EQ(s1->ref, 2);
  vertexRelease(&s1);
  vertexRelease(&s2);
}

TEST_F(Vertices, MovesGoThroughTheWorkPlane) {
  // A work plane one unit up whose x axis is the world's y axis.
  feApiSeams.wpXVect = [](int32_t mode, const double in[3], double out[3]) {
    // The input is copied out first, so the mapping still holds if in and out are the same array.
    // Mode 2 goes from world to plane and the other branch is its exact inverse.
    double x = in[0], y = in[1], z = in[2];
    if (mode == 2) out[0] = y, out[1] = -x, out[2] = z - 1;
    else out[0] = -y, out[1] = x, out[2] = z + 1;
  };
  double p[3] = {1, 2, 3};
  Vertex* v = vertexIntern(p);
  double h = 7;
  // World (1, 2, 3) is (2, -1, 2) in the plane; with height 7 it becomes (2, -1, 7), which maps
  // back to (1, 2, 8).
  vertexSetPlaneZ(v, &h);
  ASSERT_NE(v->forward, nullptr);
  EXPECT_EQ(v->forward->p[0], 1);
  EXPECT_EQ(v->forward->p[1], 2);
  EXPECT_EQ(v->forward->p[2], 8);
  double xy[2] = {5, 6};
  // The second move starts from the vertex itself and not from its earlier forward vertex: the
  // plane height is still 2, so (5, 6, 2) maps back to (-6, 5, 3).
  vertexMoveInPlane(v, xy);
  EXPECT_EQ(v->forward->p[0], -6);
  EXPECT_EQ(v->forward->p[1], 5);
  EXPECT_EQ(v->forward->p[2], 3);
  Vertex* moved = v->forward;
  // A null position withdraws the move, dropping the link and the one reference it held.
  vertexMoveInPlane(v, nullptr);
  EXPECT_EQ(v->forward, nullptr);
  EXPECT_EQ(moved->ref, 0);
}

TEST_F(Vertices, ReleasingFollowsForwardChains) {
  double a[3] = {1, 0, 0}, b[3] = {2, 0, 0}, c[3] = {3, 0, 0};
  Vertex* slot = nullptr;
  Vertex* va = vertexSet(a, &slot);
  // A forward field is itself a counted slot. Releasing the head therefore takes the first vertex
  // to 0, which releases the second, which releases the third.
  Vertex* vb = vertexSet(b, &va->forward);
  Vertex* vc = vertexSet(c, &vb->forward);
  vertexRelease(&slot);
  EXPECT_EQ(va->ref, 0);
  EXPECT_EQ(vb->ref, 0);
  EXPECT_EQ(vc->ref, 0);
  EXPECT_EQ(vb->forward, nullptr);
}

TEST_F(Vertices, TheTableGrowsAtThe65thVertex) {
  std::vector<Vertex*> slots(64, nullptr);
  // Slot 0 is left free for the 64th point. With the zero vertex these 63 make 64 records, the
  // most that 8 buckets take before the table doubles.
  for (int i = 1; i <= 63; ++i) {
    double p[3] = {double(i), 0.5, 0};
    vertexSet(p, &slots[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(vertexStats().inUse, 64);
  EXPECT_EQ(vertexStats().buckets, 8);
  double p[3] = {64, 0.5, 0};
  vertexSet(p, &slots[0]);
  EXPECT_EQ(vertexStats().buckets, 16);
  int32_t total = 0;
  for (int b = 0; b < 16; ++b) total += vertexChainLength(b);
  EXPECT_EQ(total, 65);
  // Every vertex is still found where its hash puts it.
  for (int i = 1; i <= 64; ++i) {
    double q[3] = {double(i), 0.5, 0};
    Vertex* v = vertexIntern(q);
    EXPECT_EQ(v, slots[static_cast<size_t>(i % 64)]) << i;
  }
}

TEST_F(Vertices, RecordsAreTakenBackBeforeNewBlocksAreAdded) {
  std::vector<Vertex*> slots(kVertexPool, nullptr);
  for (size_t i = 0; i < slots.size(); ++i) {
    double p[3] = {double(i), 1, 1};
    // The second round uses other points, so no released vertex can be revived by a match. Each
    // needs a record, and those must come from the unreferenced ones for the pool size to stay the
    // same.
    vertexSet(p, &slots[i]);
  }
  int32_t pooled = vertexStats().pooled;
  for (Vertex*& s : slots) vertexRelease(&s);
  for (size_t i = 0; i < slots.size(); ++i) {
    double p[3] = {double(i), 2, 2};
    vertexSet(p, &slots[i]);
  }
  EXPECT_EQ(vertexStats().pooled, pooled);
  EXPECT_EQ(vertexStats().referenced, kVertexPool + 1);
}

TEST_F(Vertices, StatisticsLines) {
  vertexLogStats();
  // The zero vertex hashes to 0 and so sits in chain 0; chains that are empty are not listed.
  EXPECT_EQ(logged, "0:1, \n# verticies: 1 (1 referenced)\n");
  logged.clear();
  std::vector<Vertex*> slots(40, nullptr);
  for (size_t i = 0; i < slots.size(); ++i) {
    double p[3] = {double(i + 1), 0, 0};
    vertexSet(p, &slots[i]);
  }
  vertexRelease(&slots[0]);
  vertexLogStats();
  int buckets = 0;
  for (int b = 0; b < vertexStats().buckets; ++b) buckets += vertexChainLength(b) > 0;
  size_t breaks = 0;
  for (char c : logged) breaks += c == '\n';
  // Ten chains go on a line, and the totals take one more. At 41 vertices there are still 8
  // buckets, so at most 8 chains are listed: (8 + 9) / 10 + 1 gives 2 breaks.
  EXPECT_EQ(breaks, static_cast<size_t>((buckets + 9) / 10 + 1)) << logged;
  EXPECT_NE(logged.find("# verticies: 41 (40 referenced)\n"), std::string::npos) << logged;
  // Slot 0 was released above and is null by now; releasing an empty slot is allowed.
  for (Vertex*& s : slots) vertexRelease(&s);
}

TEST_F(Vertices, StoredPoints) {
  double out[3] = {1, 1, 1};
  vertexPoint(nullptr, out);
  EXPECT_EQ(out[0] + out[1] + out[2], 0);
  Vertex* slot = nullptr;
  double p[3] = {1, 2, 3};
  EXPECT_EQ(vertexLoad(0, p, &slot)->p[1], 2);
  vertexPoint(slot, out);
  EXPECT_EQ(out[2], 3);
  EXPECT_TRUE(panics.empty());
  double half[3] = {7, 8, 9};
  // A negative result means the read failed: the coordinates are ignored, the slot's former vertex
  // gives way to the zero vertex, and a panic is reported.
  EXPECT_EQ(vertexLoad(-1, half, &slot), vertexZero());
  EXPECT_EQ(panics, std::vector<std::string>{"Bad read in vertexIO"});
  vertexRelease(&slot);
}

// Many stored points at once: the same vertices and counts as one at a time,
// across several fetch-ahead groups, with repeats, -0.0, a table that grows
// meanwhile, and a failed read.
TEST_F(Vertices, StoredPointsTogetherAsOneByOne) {
  constexpr int32_t kPoints = 100;
  double points[kPoints][3];
  int32_t results[kPoints];
  for (int32_t i = 0; i < kPoints; ++i) {
    points[i][0] = i % 7 == 3 ? -0.0 : 0.5 * (i % 89);  // 89 to 99 repeat 0 to 10
    points[i][1] = 2;
    points[i][2] = -1;
    results[i] = i == 17 ? -1 : 27;
  }
  double copies[kPoints][3];
  // Loading cleans the points in place, so the second way needs its own untouched copy to start
  // from.
  std::memcpy(copies, points, sizeof points);
  const int32_t bucketsBefore = vertexStats().buckets;
  Vertex* many[kPoints] = {};
  vertexLoadMany(kPoints, results, points, many);
  EXPECT_GT(vertexStats().buckets, bucketsBefore);
  EXPECT_EQ(panics, std::vector<std::string>{"Bad read in vertexIO"});
  Vertex* one[kPoints] = {};
  for (int32_t i = 0; i < kPoints; ++i) vertexLoad(results[i], copies[i], &one[i]);
  for (int32_t i = 0; i < kPoints; ++i) {
    EXPECT_EQ(many[i], one[i]) << i;
    EXPECT_EQ(std::memcmp(points[i], copies[i], sizeof points[i]), 0) << i;  // normalised alike
  }
  EXPECT_EQ(many[17], vertexZero());
  EXPECT_EQ(many[91], many[2]);
  // Points 2 and 91 are both (1, 2, -1), because 91 % 89 is 2, and each was loaded once in bulk
  // and once singly.
  EXPECT_EQ(many[2]->ref, 4);  // two slots each way
  for (int32_t i = 0; i < kPoints; ++i) {
    vertexRelease(&one[i]);
    vertexRelease(&many[i]);
  }
  EXPECT_EQ(vertexStats().referenced, 1);  // the shared zero
}

TEST_F(Vertices, TransformedPoints) {
  const double m[16] = {0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};
  Vertex* slot = nullptr;
  double p[3] = {1, 2, 3};
  vertexSetXform(p, m, &slot);
  // The matrix is stored by rows with the shift in the fourth column: x is -2 + 10, y is 1 + 20
  // and z is 3 + 30. The second call below leaves the shift out.
  EXPECT_EQ(slot->p[0], 8);
  EXPECT_EQ(slot->p[1], 21);
  EXPECT_EQ(slot->p[2], 33);
  vertexSetXform0(p, m, &slot);
  EXPECT_EQ(slot->p[0], -2);
  EXPECT_EQ(slot->p[1], 1);
  EXPECT_EQ(slot->p[2], 3);
  vertexRelease(&slot);
}

// ---- Model test -----------------------------------------------------------------

TEST_F(Vertices, RandomStepsAgreeWithAMultiset) {
  // The fixed seed repeats the same steps on each run, so a failing step number can be reproduced.
  std::mt19937 rng(1214);
  constexpr size_t kSlots = 700;
  std::vector<Vertex*> slots(kSlots, nullptr);
  using Key = std::vector<double>;
  auto keyOf = [](const Vertex* v) { return Key{v->p[0], v->p[1], v->p[2]}; };
  for (int step = 0; step < 100000; ++step) {
    size_t s = rng() % kSlots;
    uint32_t op = rng() % 10;
    if (op < 5) {
      double p[3] = {double(rng() % 40), double(rng() % 40) * 0.25, rng() % 3 ? 0.0 : -0.0};
      vertexSet(p, &slots[s]);
    } else if (op < 8) {
      // The source slot may be empty or may be the target itself, so both cases come up in the
      // run.
      vertexAssign(slots[rng() % kSlots], &slots[s]);
    } else {
      vertexRelease(&slots[s]);
    }
    // A full comparison walks the slots and the chains, so it runs every 2000 steps and once more
    // after the last.
    if (step % 2000 != 0 && step != 99999) continue;
    std::map<Key, int> counts;  // the multiset of points the slots hold
    std::map<Key, Vertex*> seen;
    counts[Key{0, 0, 0}] = 1;  // the table's own reference to the zero vertex
    seen[Key{0, 0, 0}] = vertexZero();
    for (Vertex* v : slots) {
      if (!v) continue;
      ++counts[keyOf(v)];
      auto [it, fresh] = seen.emplace(keyOf(v), v);
      ASSERT_EQ(it->second, v) << "two vertices for one point";
    }
    for (const auto& [key, n] : counts) {
      Vertex* v = seen[key];
      ASSERT_EQ(v->ref, n < kVertexPermanent ? n : kVertexPermanent) << "step " << step;
    }
    VertexStats st = vertexStats();
    ASSERT_EQ(st.referenced, static_cast<int32_t>(counts.size()));
    int32_t chained = 0;
    for (int32_t b = 0; b < st.buckets; ++b) chained += vertexChainLength(b);
    // The chains also hold released vertices awaiting reuse, so their total matches inUse and not
    // referenced.
    ASSERT_EQ(chained, st.inUse);
    ASSERT_LE(st.inUse, st.pooled);
  }
  for (Vertex*& s : slots) vertexRelease(&s);
  EXPECT_EQ(vertexStats().referenced, 1);
}

// A vertex that other slots still hold keeps its forward link until the
// solver clears the links.
TEST_F(Vertices, ClearingForwardLinksDropsTheirReferences) {
  double p[3] = {1, 2, 3};
  Vertex *s1 = nullptr, *kept = nullptr;
  Vertex* old = vertexSet(p, &s1);
  vertexAssign(old, &kept);
  double xy[2] = {4, 5};
  vertexMoveInPlane(old, xy);
  Vertex* moved = old->forward;
  EXPECT_EQ(vertexForward(&s1), 1);
  // One reference comes from the link and one from s1. Clearing the links takes the first away,
  // while the old vertex keeps the reference held by the other slot.
  EXPECT_EQ(moved->ref, 2);
  vertexClearForward();
  EXPECT_EQ(old->forward, nullptr);
  EXPECT_EQ(old->ref, 1);
  EXPECT_EQ(moved->ref, 1);
  vertexRelease(&s1);
  vertexRelease(&kept);
}

}  // namespace
