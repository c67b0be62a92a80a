// The constraint store: handles, merging creation of points, lines and
// circles, the finders, constraint insertion with its statuses, values and
// the sticky interrupt.
#include "dimension/parstore.h"
#include "dimension/parbuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "model/vertex.h"
#include "tests/dimension/par_testing.h"

namespace {

using namespace par_testing;
constexpr double kPi = std::numbers::pi;

// Builds a pointer from a number and is never dereferenced in these tests. The store only has to
// hand the same pointer back, so distinct numbers are enough, and the factor 16 gives the values
// the alignment of a real object.
Vertex* fakeVertex(uintptr_t n) { return reinterpret_cast<Vertex*>(n * 16); }

// Follows the nextKind links from a list head such as parStore.points. The walk ends at the first
// handle that does not read as a node, which covers 0, so an empty list gives an empty vector.
std::vector<ParHandle> kindList(ParHandle head) {
  std::vector<ParHandle> out;
  for (ParHandle h = head; ParNode* n = parNode(h); h = n->nextKind) out.push_back(h);
  return out;
}

// A constraint between two nodes sits on a chain at each of them, so it has two next links.
// parSeenFrom picks the one that belongs to the node being walked. Following the wrong link would
// drift onto the other node's chain.
std::vector<ParHandle> chainOf(ParHandle node) {
  std::vector<ParHandle> out;
  for (ParHandle h = parNode(node)->firstCons; ParCons* c = parCons(h); h = parSeenFrom(c, node).next)
    out.push_back(h);
  return out;
}

TEST_F(Store, HandlesStartAtOneAreReusedLastInFirstOutAndTheTableGrowsTo2nPlus32) {
  EXPECT_EQ(parHandleGet(0), nullptr);
  std::vector<ParHandle> got;
  // Handle 0 stands for none, so a table of 32 entries issues only 31 handles, 1 to 31, before it
  // has to grow.
  for (int i = 0; i < 31; ++i) got.push_back(parHandleNew(16));
  EXPECT_EQ(got.front(), 1);
  EXPECT_EQ(got.back(), 31);
  EXPECT_EQ(parStore.cap, 32u);
  EXPECT_EQ(parHandleNew(16), 32);
  // The 32nd handle does not fit, so the table grows to 2 * 32 + 32 = 96 entries.
  EXPECT_EQ(parStore.cap, 96u);
  // Freed handles are reissued last in, first out: 5 goes back and then 9, so the next two
  // requests get 9 and then 5.
  parHandleFree(5);
  parHandleFree(9);
  EXPECT_EQ(parHandleGet(9), nullptr);  // a freed handle reads as none
  EXPECT_EQ(parHandleNew(16), 9);
  EXPECT_EQ(parHandleNew(16), 5);
  while (parStore.cap == 96u) parHandleNew(8);
  // The second growth follows the same rule: 2 * 96 + 32 = 224.
  EXPECT_EQ(parStore.cap, 224u);
  // The capacity itself is already out of range, since the highest usable handle is cap - 1.
  // Negative handles must read as none too.
  EXPECT_EQ(parHandleGet(224), nullptr);
  EXPECT_EQ(parHandleGet(-1), nullptr);
  // Records start zero-filled and keep their contents when they grow.
  const ParHandle h = parHandleNew(8);
  auto* bytes = static_cast<unsigned char*>(parHandleGet(h));
  EXPECT_EQ(bytes[7], 0);
  bytes[0] = 42;
  parHandleResize(h, 4000);
  // The record may have moved when it grew, so the pointer has to be fetched again through the
  // handle.
  bytes = static_cast<unsigned char*>(parHandleGet(h));
  EXPECT_EQ(bytes[0], 42);
  EXPECT_EQ(bytes[3999], 0);
  parHandleFreeAll();
  EXPECT_EQ(parHandleGet(h), nullptr);
  // Freeing everything also restarts the numbering, so the first handle is 1 once more and not the
  // last one freed.
  EXPECT_EQ(parHandleNew(8), 1);
}

// A handle answers as a node or as a constraint by what it was made as, also
// once its record has moved and once the handle is reissued as the other.
TEST_F(Store, AHandleReadsAsTheKindItWasMadeAsThroughAMoveAndReuse) {
  const double a[2] = {0, 0}, b[2] = {4, 0};
  const ParHandle p = parPointAt(a, fakeVertex(1));
  const ParHandle l = parLineMake(a, b, false);
  ParHandle c = 0;
  ASSERT_EQ(parAddCons(p, l, kParPointOnLine, nullptr, 0, &c), kParAdded);
  // Asks both typed accessors about one handle. At most one may answer, and after a free neither
  // does.
  auto kinds = [](ParHandle h) { return std::pair{parNode(h) != nullptr, parCons(h) != nullptr}; };
  EXPECT_EQ(kinds(p), std::pair(true, false));
  EXPECT_EQ(kinds(c), std::pair(false, true));
  // The untyped and the typed accessor must lead to the same address. This is checked again after
  // the move below, where a stale copy of the address would show.
  EXPECT_EQ(parHandleGet(c), parCons(c));
  parHandleResize(c, 4000);  // too big for a slot: the record moves
  ASSERT_EQ(kinds(c), std::pair(false, true));
  EXPECT_EQ(parCons(c)->type, kParPointOnLine);
  EXPECT_EQ(parHandleGet(c), parCons(c));
  parHandleFree(c);
  EXPECT_EQ(kinds(c), std::pair(false, false));
  const double far[2] = {9, 9};
  ASSERT_EQ(parPointAt(far, fakeVertex(2)), c);  // the freed handle comes back first
  EXPECT_EQ(kinds(c), std::pair(true, false));
}

TEST_F(Store, ARecordReleasesItsHandleWhenFreedThroughItsClass) {
  const double p[2] = {1, 2};
  const ParHandle h = parPointAt(p, fakeVertex(1));
  // The record is freed by a message to its class and not by parHandleFree, so the class's own
  // release has to give the handle back to the table.
  ASSERT_EQ(objSend(parHandleGet(h), objmFree), 0);
  EXPECT_EQ(parHandleGet(h), nullptr);
  EXPECT_TRUE(objInClass(parHandleGet(parLineMake(p, (const double[]){4, 6}, false)), "pnode"));
}

// Records come from memory the store keeps from problem to problem: each
// must still start zero-filled, keep its bytes when it grows or shrinks, and
// (under the address sanitizer) read as released once freed or reset.
bool poisoned(const void* p) {
#if defined(__SANITIZE_ADDRESS__)
  return __asan_address_is_poisoned(p) != 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  // Clang reports the sanitizer through __has_feature. The test sits in a nested #if because a
  // preprocessor without that operator could not parse the call on the same line as the defined
  // check.
  return __asan_address_is_poisoned(p) != 0;
#endif
#endif
  (void)p;
  // Without the sanitizer there is no poison state to ask about. The answer is true so that the
  // EXPECT_TRUE checks of the callers hold in an ordinary build.
  return true;
}

// Checks the half-open range from `from` up to but not including `to`. An empty range answers
// true, which is what lets the size 0 record go through the same checks as the others.
bool allBytes(const void* p, int32_t from, int32_t to, unsigned char b) {
  for (int32_t i = from; i < to; ++i)
    if (static_cast<const unsigned char*>(p)[i] != b) return false;
  return true;
}

TEST_F(Store, RecordsStartZeroAndKeepTheirBytesInEveryProblem) {
  // Either side of a slot size, the largest slot, a record allocated alone.
  const int32_t sizes[] = {0, 1, 8, 9, 56, 120, 1016, 1017, 5000};
  // Several rounds are needed because the first works on fresh memory, while later ones get memory
  // that earlier rounds filled with 0xAB, 0xCD and 0xEF. A record that was not cleared on reuse
  // would show there.
  for (int problem = 0; problem < 3; ++problem) {
    parCleanup();
    std::vector<ParHandle> handles;
    for (int32_t size : sizes) {
      SCOPED_TRACE(testing::Message() << "problem " << problem << " size " << size);
      const ParHandle h = parHandleNew(size);
      handles.push_back(h);
      auto* bytes = static_cast<unsigned char*>(parHandleGet(h));
      ASSERT_TRUE(allBytes(bytes, 0, size, 0));
      std::memset(bytes, 0xAB, static_cast<size_t>(size));
      // Growing by 40 bytes takes small records past their slot and takes the 1016 byte record
      // beyond the largest slot. The old bytes must be carried over and the 40 new ones must be
      // zero.
      parHandleResize(h, size + 40);
      bytes = static_cast<unsigned char*>(parHandleGet(h));
      EXPECT_TRUE(allBytes(bytes, 0, size, 0xAB));
      EXPECT_TRUE(allBytes(bytes, size, size + 40, 0));
      std::memset(bytes, 0xCD, static_cast<size_t>(size + 40));
      // Shrinking gives up the upper half, and the growth after it must not bring the old bytes
      // back. For size 9 the record holds 49 bytes of 0xCD, shrinks to 4 and grows to 17: bytes 0
      // to 3 stay 0xCD and bytes 4 to 16 read zero.
      parHandleResize(h, size / 2);
      parHandleResize(h, size + 8);  // what the shrink let go comes back zero
      bytes = static_cast<unsigned char*>(parHandleGet(h));
      EXPECT_TRUE(allBytes(bytes, 0, size / 2, 0xCD));
      EXPECT_TRUE(allBytes(bytes, size / 2, size + 8, 0));
      // A freed record's memory goes to the next record of its size, zeroed.
      const ParHandle gone = parHandleNew(size);
      auto* was = static_cast<unsigned char*>(parHandleGet(gone));
      std::memset(was, 0xEF, static_cast<size_t>(size));
      parHandleFree(gone);
      // A record of size 0 has no byte of its own, so there is nothing at its address to test.
      if (size > 0) {
        EXPECT_TRUE(poisoned(was));
      }
      const ParHandle again = parHandleNew(size);
      EXPECT_EQ(again, gone);
      EXPECT_TRUE(allBytes(parHandleGet(again), 0, size, 0));
      handles.push_back(again);
    }
    EXPECT_EQ(handles.front(), 1);  // a problem issues handles from 1 again
    // The address is taken before the cleanup, because afterwards the handle reads as none and no
    // longer leads to it.
    auto* last = static_cast<unsigned char*>(parHandleGet(handles[1]));
    parCleanup();
    EXPECT_EQ(parHandleGet(handles[1]), nullptr);
    EXPECT_TRUE(poisoned(last));
  }
}

TEST_F(Store, APointMetByManyPiecesKeepsEveryVertexInOrder) {
  const double at[2] = {3, 4};
  ParHandle h = 0;
  for (uintptr_t i = 1; i <= 1000; ++i) {
    // The offsets in x are 0, 0.0001 and 0.0002, well inside the merge tolerance, so all 1000
    // calls land on the one node made first.
    const double near[2] = {at[0] + (i % 3) * 1e-4, at[1]};
    const double other[2] = {static_cast<double>(i), -1};
    h = parPointAt(near, fakeVertex(i));
    // These points lie at least 1 apart and each makes a node of its own. The records made in
    // between keep the growing vertex list from simply extending into free memory next to it, so
    // it has to be moved with its contents.
    parPointAt(other, fakeVertex(100000 + i));  // records between its growths
  }
  // The pointer is taken only after the last insertion, since any growth of the vertex list may
  // move the record.
  const ParPoint* p = parPoint(h);
  ASSERT_EQ(p->vertexCount, 1000);
  for (int32_t i = 0; i < p->vertexCount; ++i)
    ASSERT_EQ(parPointVertices(const_cast<ParPoint*>(p))[i], fakeVertex(static_cast<uintptr_t>(i) + 1));
  EXPECT_EQ(parPoint(parFindPoint(at)), p);
  EXPECT_EQ(parPoint(parFindPoint((const double[]){500, -1}))->vertexCount, 1);
}

TEST_F(Store, FreeingThroughTheClassTakesOnlyTheRecordStillHeld) {
  const double a[2] = {1, 2}, b[2] = {4, 6};
  const ParHandle p = parPointAt(a, fakeVertex(1));
  const ParHandle q = parPointAt(b, fakeVertex(2));
  ParHandle c = 0;
  const ParValueRef five[1] = {val(5)};
  ASSERT_EQ(parAddCons(p, q, kParPointDist, five, 1, &c), kParAdded);
  void* cons = parHandleGet(c);
  ASSERT_EQ(objSend(cons, objmFree), 0);
  EXPECT_EQ(parHandleGet(c), nullptr);
  EXPECT_NE(parHandleGet(p), nullptr);
  EXPECT_NE(parHandleGet(q), nullptr);
  // The next record takes the handle (and maybe the memory): the old
  // record's release must not free it.
  const ParHandle line = parLineMake(a, b, false);
  parHandleFreeRecord(cons);
  EXPECT_NE(parHandleGet(line), nullptr);
  EXPECT_NE(parHandleGet(p), nullptr);
}

// `make` adds or frees constraints among two points and a line. The three flags say which of these
// nodes must count as named afterwards.
struct NamedCase {
  const char* name;
  std::function<void(ParHandle p, ParHandle q, ParHandle l)> make;
  bool p, q, l;
};

TEST_F(Store, ANodeIsNamedWhileALiveConstraintNamesIt) {
  auto add = [](ParHandle a, ParHandle b, int16_t type, double v) {
    ParHandle c = 0;
    const ParValueRef r[1] = {val(v)};
    parAddCons(a, b, type, r, 1, &c);
    return c;
  };
  const NamedCase cases[] = {
      {"nothing", [](ParHandle, ParHandle, ParHandle) {}, false, false, false},
      {"unary", [&](ParHandle p, ParHandle, ParHandle) { add(p, 0, kParFixPoint, 0); }, true, false, false},
      {"first and second", [&](ParHandle p, ParHandle, ParHandle l) { add(p, l, kParPointOnLine, 0); }, true, false,
       true},
      {"conflicting, on no chain",
       [&](ParHandle p, ParHandle q, ParHandle) {
         // The second distance contradicts the first, so it goes on the global list but on no
         // node's chain. Freeing the first then leaves both chains without a live constraint, yet
         // p and q are still named by the conflicting one. An answer taken from the chains alone
         // would be wrong here.
         const ParHandle c = add(p, q, kParPointDist, 1);
         const ParValueRef two[1] = {val(2)};
         EXPECT_EQ(parAddCons(q, p, kParPointDist, two, 1, nullptr), kParConflicting);
         parHandleFree(c);
       },
       true, true, false},
      {"freed", [&](ParHandle p, ParHandle, ParHandle l) { parHandleFree(add(l, p, kParLineThroughPoint, 0)); },
       false, false, false},
      {"freed once of two",
       [&](ParHandle p, ParHandle q, ParHandle l) {
         add(p, l, kParPointOnLine, 0);
         // Two constraints name the line and one is freed. The line must stay named through the
         // other, while q, which only the freed one named, must not.
         parHandleFree(add(q, l, kParPointOnLine, 0));
       },
       true, false, true},
      {"through the class",
       [&](ParHandle p, ParHandle, ParHandle) { objSend(parHandleGet(add(p, 0, kParFixPoint, 0)), objmFree); }, false,
       false, false},
  };
  for (const NamedCase& c : cases) {
    for (int problem = 0; problem < 2; ++problem) {  // nothing is left over from the first
      parCleanup();
      const double a[2] = {0, 0}, b[2] = {5, 0}, e[2] = {0, 5};
      const ParHandle p = parPointAt(a, nullptr), q = parPointAt(b, nullptr), l = parLineMake(a, e, false);
      c.make(p, q, l);
      EXPECT_EQ(parNamed(p), c.p) << c.name;
      EXPECT_EQ(parNamed(q), c.q) << c.name;
      EXPECT_EQ(parNamed(l), c.l) << c.name;
      // What a search of every live constraint finds (a freed one is still
      // on the global list, which then ends at it).
      const ParHandle nodes[3] = {p, q, l};
      const bool expected[3] = {c.p, c.q, c.l};
      for (int i = 0; i < 3; ++i) {
        bool scanned = false;
        // Walks the handles and not the list. parCons answers null for nodes and free entries, so
        // only live constraints are compared. A unary constraint holds 0 as its second node, which
        // never equals one of the three real handles.
        for (ParHandle h = 1; static_cast<uint32_t>(h) < parStore.cap; ++h)
          if (const ParCons* k = parCons(h)) scanned |= k->first == nodes[i] || k->second == nodes[i];
        EXPECT_EQ(scanned, expected[i]) << c.name << " node " << i;
      }
    }
  }
  // Handle 0, a negative handle and one far beyond the table must all answer false without reading
  // outside the table.
  EXPECT_FALSE(parNamed(0));
  EXPECT_FALSE(parNamed(-3));
  EXPECT_FALSE(parNamed(1 << 30));
}

struct MergeCase {
  double dx, dy;
  bool merged;
};

TEST_F(Store, PointsWithinTheDistanceToleranceShareOneNode) {
  // The cases fit a limit near 0.001 on |dx| + |dy|, not on the straight distance. Offsets of
  // 0.0004 and 0.0004 add up to 0.0008 and merge, while 0.0006 and 0.0006 add up to 0.0012 and
  // stay apart, although the straight distance is only about 0.00085.
  const MergeCase cases[] = {
      {0.0004, 0.0004, true}, {0.0006, 0.0006, false}, {0.0009, 0, true}, {0, -0.0009, true}, {0.0011, 0, false}};
  for (const MergeCase& c : cases) {
    parCleanup();
    const double a[2] = {10, 20}, b[2] = {10 + c.dx, 20 + c.dy};
    const ParHandle pa = parPointAt(a, fakeVertex(1));
    const ParHandle pb = parPointAt(b, fakeVertex(2));
    EXPECT_EQ(pa == pb, c.merged) << c.dx << " " << c.dy;
    ParPoint* p = parPoint(pb);
    if (c.merged) {
      ASSERT_EQ(p->vertexCount, 2);
      EXPECT_EQ(parPointVertices(p)[0], fakeVertex(1));
      EXPECT_EQ(parPointVertices(p)[1], fakeVertex(2));
      EXPECT_EQ(p->drawn[0], 10);  // the first position stays
    } else {
      EXPECT_EQ(kindList(parStore.points), (std::vector<ParHandle>{pb, pa}));  // newest first
      // A new point starts out solved where it was drawn and belongs to no group, which is written
      // as -1.
      EXPECT_EQ(p->solved[0], b[0]);
      EXPECT_EQ(p->n.group, -1);
    }
  }
}

struct LineCase {
  const char* name;
  double a[4], b[4];  // two segments
  bool secondConstruction;
  int32_t lines;
  double first[2], second[2];  // the ends of the newest line
};

TEST_F(Store, LinesOnOneCarrierThatOverlapAreAbsorbed) {
  // Two segments merge when they lie on one carrier, agree on the construction flag and overlap
  // along it. A gap of 0.0005 still counts as touching, a gap of 0.5 does not. The merged line
  // keeps the direction of the first: absorbing (2,0)-(0.5,0) into (0,0)-(1,0) gives (0,0)-(2,0),
  // not the reverse.
  const LineCase cases[] = {
      {"overlap", {0, 0, 1, 0}, {0.5, 0, 2, 0}, false, 1, {0, 0}, {2, 0}},
      {"construction", {0, 0, 1, 0}, {0.5, 0, 2, 0}, true, 2, {0.5, 0}, {2, 0}},
      {"reversed", {0, 0, 1, 0}, {2, 0, 0.5, 0}, false, 1, {0, 0}, {2, 0}},
      {"vertical", {0, 0, 0, 1}, {0, 3, 0, 0.5}, false, 1, {0, 0}, {0, 3}},
      {"apart", {0, 0, 1, 0}, {1.5, 0, 2, 0}, false, 2, {1.5, 0}, {2, 0}},
      {"touching", {0, 0, 1, 0}, {1.0005, 0, 2, 0}, false, 1, {0, 0}, {2, 0}},
      {"parallel", {0, 0, 1, 0}, {0, 0.01, 1, 0.01}, false, 2, {0, 0.01}, {1, 0.01}},
      {"crossing", {0, 0, 1, 1}, {0, 1, 1, 0}, false, 2, {0, 1}, {1, 0}},
  };
  for (const LineCase& c : cases) {
    parCleanup();
    ASSERT_NE(parLineMake(c.a, c.a + 2, false), 0) << c.name;
    const ParHandle h = parLineMake(c.b, c.b + 2, c.secondConstruction);
    ASSERT_NE(h, 0) << c.name;
    EXPECT_EQ(static_cast<int32_t>(kindList(parStore.lines).size()), c.lines) << c.name;
    const ParLine* l = parLine(h);
    EXPECT_EQ(l->p1[0], c.first[0]) << c.name;
    EXPECT_EQ(l->p1[1], c.first[1]) << c.name;
    EXPECT_EQ(l->p2[0], c.second[0]) << c.name;
    EXPECT_EQ(l->p2[1], c.second[1]) << c.name;
    // (a, b) is the unit left normal of the direction, c puts the ends on it.
    const double dx = l->p2[0] - l->p1[0], dy = l->p2[1] - l->p1[1], len = std::hypot(dx, dy);
    // For the vertical case the line runs from (0,0) to (0,3), so the normal is (-1, 0). An
    // absorbed line must still have an equation that fits its extended ends.
    EXPECT_NEAR(l->eq[0], -dy / len, 1e-15) << c.name;
    EXPECT_NEAR(l->eq[1], dx / len, 1e-15) << c.name;
    EXPECT_NEAR(l->eq[0] * l->p2[0] + l->eq[1] * l->p2[1] + l->eq[2], 0, 1e-15) << c.name;
    EXPECT_EQ(l->solved[2], l->eq[2]) << c.name;
  }
}

TEST_F(Store, ALineWhoseEndsCoincideIsRefused) {
  // Near 1e15 neighbouring doubles are 0.125 apart, so farPlus is the very next x value. The two
  // points differ, but by no more than one rounding step, which gives no usable direction.
  const double p[2] = {3, 4}, far[2] = {1e15, 1e15}, farPlus[2] = {1e15 + 0.125, 1e15};
  EXPECT_EQ(parLineMake(p, p, false), 0);
  EXPECT_EQ(parLineMake(far, farPlus, false), 0);  // shorter than the coordinates can resolve
  // A refused line leaves nothing behind on the list.
  EXPECT_EQ(parStore.lines, 0);
  EXPECT_EQ(parFindLine(p, p), 0);
}

struct ArcCase {
  const char* name;
  double radius, startDeg, endDeg;
  double storedStartDeg, storedEndDeg;
};

TEST_F(Store, CircleAnglesAreNormalisedAndAZeroSweepIsAFullCircle) {
  // The start is brought into (-180, 180] degrees and the end is placed after it by more than 0
  // and at most 360. So 350 to 10 becomes -10 to 10, and 100 to 50 becomes 100 to 410. A sweep of
  // 0.05 degrees at radius 1 is an arc only about 0.0009 long, which counts as no sweep and is
  // stored as the full circle 10 to 370.
  const ArcCase cases[] = {
      {"across zero", 2, 350, 10, -10, 10},       {"zero sweep", 2, 30, 30, 30, 390},
      {"whole turns", 2, 30, 390 + 720, 30, 390}, {"start beyond pi", 2, 270, 300, -90, -60},
      {"end before start", 2, 100, 50, 100, 410}, {"tiny sweep", 1, 10, 10.05, 10, 370},
  };
  for (const ArcCase& c : cases) {
    parCleanup();
    const double centre[2] = {1, 1};
    const ParCircle* k = parCircle(parCircleMake(centre, c.radius, c.startDeg * kPi / 180, c.endDeg * kPi / 180));
    ASSERT_NE(k, nullptr);
    EXPECT_NEAR(k->start * 180 / kPi, c.storedStartDeg, 1e-9) << c.name;
    EXPECT_NEAR(k->end * 180 / kPi, c.storedEndDeg, 1e-9) << c.name;
    EXPECT_GT(k->start, -kPi) << c.name;
    EXPECT_LE(k->start, kPi) << c.name;
    EXPECT_EQ(k->solvedRadius, c.radius);
  }
}

TEST_F(Store, OverlappingArcsOfOneCircleAreAbsorbedAndOthersStay) {
  const double c[2] = {0, 0}, other[2] = {5, 0};
  parCircleMake(c, 1, 0, kPi / 2);
  parCircleMake(other, 1, 0, kPi / 2);
  parCircleMake(c, 2, 0, kPi / 2);
  // The radius differs by 0.0005 and the arc from 60 to 180 degrees overlaps the first one from 0
  // to 90, so they join into 0 to 180. The arc about the other centre and the one of radius 2 must
  // be left alone, hence three circles.
  const ParHandle h = parCircleMake(c, 1.0005, kPi / 3, kPi);
  EXPECT_EQ(kindList(parStore.circles).size(), 3u);
  EXPECT_EQ(parCircle(h)->start, 0);
  EXPECT_NEAR(parCircle(h)->end, kPi, 1e-15);
  // Arcs that do not meet stay apart.
  parCircleMake(c, 1, -kPi / 2, -kPi / 4);
  EXPECT_EQ(kindList(parStore.circles).size(), 4u);
}

TEST_F(Store, FindersTakeTheFirstMatchInListOrder) {
  const double a[2] = {0, 0}, b[2] = {4, 0}, c[2] = {0.0003, 0};
  const ParHandle pa = parPointAt(a, fakeVertex(1));
  // A point does lie at a, but it lacks kParUserPoint, and parFindUserPoint answers -1 for that.
  // parFindPoint answers 0 where it finds nothing, so callers cannot test both results the same
  // way.
  EXPECT_EQ(parFindUserPoint(a), -1);
  EXPECT_EQ(parFindPoint(c), pa);
  parPoint(pa)->n.flags |= kParUserPoint;
  EXPECT_EQ(parFindUserPoint(c), pa);
  EXPECT_EQ(parFindPoint(b), 0);

  const ParHandle l = parLineMake(a, b, false);
  // m1 and m2 lie 0.0002 off the line, which is within tolerance. The two `off` points lie exactly
  // on its carrier but past its end at x = 4.
  const double m1[2] = {1, 0.0002}, m2[2] = {3, 0.0002}, off[2] = {5, 0}, off2[2] = {6, 0};
  EXPECT_EQ(parFindLine(m1, m2), l);
  EXPECT_EQ(parFindLine(off, off2), 0);  // beyond the segment's box

  const ParHandle k = parCircleMake(a, 2, -kPi / 4, kPi / 4);
  // The arc covers -45 to 45 degrees. `on` lies at 0.5 radians inside it and `past` at 90 degrees
  // outside. `seam` lies at -0.7854, about 0.000002 radians before the start at -pi/4.
  const double on[2] = {2 * std::cos(0.5), 2 * std::sin(0.5)}, past[2] = {0, 2}, seam[2] = {2 * std::cos(-0.7854), 2 * std::sin(-0.7854)};
  EXPECT_EQ(parFindCircle(a, on), k);
  EXPECT_EQ(parFindCircle(a, past), 0);
  EXPECT_EQ(parFindCircle(a, seam), k);   // within the slack before the start
  EXPECT_EQ(parFindCircle(b, on), 0);
  // An arc across the negative x axis: angles wrap.
  parCleanup();
  // The arc runs from 170 to 190 degrees, across the place where an angle jumps from pi to -pi. A
  // plain comparison of angles would lose the points beyond the jump.
  const ParHandle w = parCircleMake(a, 1, 170 * kPi / 180, 190 * kPi / 180);
  const double left[2] = {-1, 0}, right[2] = {1, 0};
  EXPECT_TRUE(parOnArc(parCircle(w), left));
  EXPECT_FALSE(parOnArc(parCircle(w), right));
}

struct ConsCase {
  const char* name;
  int first;  // 0 none, 1 point A, 2 point B, 3 line, 4 circle
  int second;
  int16_t type;
  int32_t status;
};

TEST_F(Store, InsertionChecksTheNodesAndTheType) {
  // When several things are wrong, the earlier check decides. In "point on line from a line" the
  // second node is a point where a line is wanted, but the answer is kParFirstKind, because the
  // first node is checked before the second.
  const ConsCase cases[] = {
      {"no first", 0, 0, 7, kParNoFirst},          {"type 24", 3, 0, 24, kParBadType},
      {"type 0", 3, 0, 0, kParBadType},            {"point on line from a line", 3, 1, 2, kParFirstKind},
      {"no second", 1, 0, 2, kParNoSecond},        {"circle as line", 1, 4, 2, kParSecondKind},
      {"point on line", 1, 3, 2, kParAdded},       {"horizontal", 3, 0, 7, kParAdded},
      {"unary ignores second", 3, 4, 8, kParAdded}, {"tangent", 3, 4, 10, kParAdded},
  };
  for (const ConsCase& c : cases) {
    parCleanup();
    const double a[2] = {0, 0}, b[2] = {3, 0};
    // The position in this array is the number used in the cases, with 0 for no node, so the order
    // must match the comment in ConsCase.
    const ParHandle nodes[] = {0, parPointAt(a, nullptr), parPointAt(b, nullptr), parLineMake(a, b, false),
                               parCircleMake(b, 1, 0, 0)};
    // A value that no handle can have. It shows that a refused insertion leaves the caller's
    // output untouched.
    ParHandle out = -5;
    const ParValueRef v[2] = {val(1), val(2)};
    EXPECT_EQ(parAddCons(nodes[c.first], nodes[c.second], c.type, v, 2, &out), c.status) << c.name;
    if (c.status != kParAdded) {
      EXPECT_EQ(out, -5) << c.name;
      continue;
    }
    ParCons* k = parCons(out);
    ASSERT_NE(k, nullptr) << c.name;
    EXPECT_EQ(k->rev, kParTypes[c.type].rev) << c.name;
    EXPECT_EQ(k->flags, kParActive) << c.name;
    EXPECT_EQ(chainOf(nodes[c.first]), std::vector<ParHandle>{out}) << c.name;
    // `rev` is the type as seen from the second node, and 0 marks a type with one node. Such a
    // constraint drops the second node it was given: "unary ignores second" passes a circle, yet
    // `second` is stored as 0.
    if (k->rev) EXPECT_EQ(chainOf(nodes[c.second]), std::vector<ParHandle>{out}) << c.name;
    else EXPECT_EQ(k->second, 0) << c.name;
  }
}

struct RepeatCase {
  const char* name;
  int16_t type;
  bool reverse;  // the repeat goes from the second node
  double first[3], again[3];
  int32_t status;
};

TEST_F(Store, ARepeatIsADuplicateOrAConflictByItsValues) {
  // Not every value takes part in the comparison. For type 12 the second value may differ and the
  // repeat is still a duplicate. For type 18 the second value is cut to an integer, so 1 and 1.5
  // agree. The others are compared exactly: 2 and 2 + 1e-15 differ in their last bits and
  // conflict.
  const RepeatCase cases[] = {
      {"horizontal twice", 7, false, {}, {}, kParDuplicate},
      {"distance 5 then 6", 5, false, {5}, {6}, kParConflicting},
      {"distance 5 twice", 5, false, {5}, {5}, kParDuplicate},
      {"distance from the other end", 5, true, {5}, {5}, kParDuplicate},
      {"distance from the other end differs", 5, true, {5}, {6}, kParConflicting},
      {"fixed point", 1, false, {1, 2}, {1, 2.5}, kParConflicting},
      {"fixed line", 6, false, {0, 1, 2}, {0, 1, 2}, kParDuplicate},
      {"fixed line differs in c", 6, false, {0, 1, 2}, {0, 1, 3}, kParConflicting},
      {"rev is not compared", 12, false, {30, 0}, {30, 1}, kParDuplicate},
      {"angle differs", 12, false, {30, 0}, {31, 0}, kParConflicting},
      {"radius and diameter", 18, false, {5, 0}, {5, 1}, kParConflicting},
      {"flag read as an integer", 18, false, {5, 1}, {5, 1.5}, kParDuplicate},
      {"exact comparison", 16, false, {2}, {2 + 1e-15}, kParConflicting},
  };
  for (const RepeatCase& c : cases) {
    parCleanup();
    const double a[2] = {0, 0}, b[2] = {3, 0}, e[2] = {0, 1}, f[2] = {3, 1};
    const ParHandle pa = parPointAt(a, nullptr), pb = parPointAt(b, nullptr);
    const ParHandle la = parLineMake(a, b, false), lb = parLineMake(e, f, false);
    const ParHandle k = parCircleMake(b, 1, 0, 0);
    const ParTypeInfo& info = kParTypes[c.type];
    // Gives a node of the kind the type table asks for. `other` picks the second point or line, so
    // that a constraint between two nodes of one kind does not name the same node twice.
    auto pick = [&](int16_t kind, bool other) {
      return kind == kParPoint ? (other ? pb : pa) : kind == kParLine ? (other ? lb : la) : k;
    };
    ParHandle n1 = pick(info.firstNode, false), n2 = info.rev ? pick(info.secondNode, true) : 0;
    ParValueRef v1[3], v2[3];
    for (int i = 0; i < 3; ++i) v1[i] = val(c.first[i]), v2[i] = val(c.again[i]);
    ParHandle first = 0, again = 0;
    ASSERT_EQ(parAddCons(n1, n2, c.type, v1, 3, &first), kParAdded) << c.name;
    if (c.reverse) std::swap(n1, n2);
    // Seen from its second node, a constraint carries the type in `rev`. Swapping the nodes must
    // therefore go with swapping the type, or the repeat would state something else.
    const int16_t type = c.reverse ? info.rev : c.type;
    EXPECT_EQ(parAddCons(n1, n2, type, v2, 3, &again), c.status) << c.name;
    if (c.status == kParConflicting) {
      // On the global list, on no node's chain.
      EXPECT_EQ(parStore.cons, again) << c.name;
      EXPECT_EQ(parCons(again)->next, first) << c.name;
      EXPECT_EQ(chainOf(n1), std::vector<ParHandle>{first}) << c.name;
      if (n2) {
        EXPECT_EQ(chainOf(n2), std::vector<ParHandle>{first}) << c.name;
      }
    } else if (c.status == kParDuplicate) {
      // A duplicate adds nothing: the output keeps its 0 and the head of the global list is still
      // the first constraint.
      EXPECT_EQ(again, 0) << c.name;
      EXPECT_EQ(parStore.cons, first) << c.name;
    }
  }
}

TEST_F(Store, NewConstraintsGoToTheHeadOfBothChains) {
  const double a[2] = {0, 0}, b[2] = {3, 0}, c[2] = {0, 4};
  const ParHandle pa = parPointAt(a, nullptr), pb = parPointAt(b, nullptr), pc = parPointAt(c, nullptr);
  const ParValueRef v = val(3);
  ParHandle ab = 0, ca = 0, fix = 0;
  ASSERT_EQ(parAddCons(pa, pb, 5, &v, 1, &ab), 0);
  // Here pa is the second node, yet the constraint must go to the head of its chain all the same.
  // The value 3 does not match the drawn distance of 4, and insertion accepts it: values are
  // compared with earlier constraints, not with the drawing.
  ASSERT_EQ(parAddCons(pc, pa, 5, &v, 1, &ca), 0);
  const ParValueRef xy[2] = {val(0), val(0)};
  ASSERT_EQ(parAddCons(pa, 0, 1, xy, 2, &fix), 0);
  EXPECT_EQ(chainOf(pa), (std::vector<ParHandle>{fix, ca, ab}));
  EXPECT_EQ(chainOf(pb), std::vector<ParHandle>{ab});
  EXPECT_EQ(chainOf(pc), std::vector<ParHandle>{ca});
  // From pa the other node is pc, although pc was given first, and `next` is the link on pa's
  // chain, which leads to ab.
  const ParSeen seen = parSeenFrom(parCons(ca), pa);
  EXPECT_EQ(seen.other, pc);
  EXPECT_EQ(seen.type, 5);
  EXPECT_EQ(seen.next, ab);
}

TEST_F(Store, LocalValuesReadBackAndAFullTableRefusesTheNext) {
  ParValueRef r = 0;
  ASSERT_EQ(parMakeValue(2.5, &r), 0);
  // Local values are numbered downwards from -1 and dimensions upwards from 1, so the sign of a
  // reference tells where to look. 0 refers to nothing and reads as 0.
  EXPECT_EQ(r, -1);
  ASSERT_EQ(parMakeValue(-7, &r), 0);
  EXPECT_EQ(r, -2);
  EXPECT_EQ(parValue(-1), 2.5);
  EXPECT_EQ(parValue(-2), -7);
  EXPECT_EQ(parValue(-3), 0);  // beyond the table
  EXPECT_EQ(parValue(0), 0);
  EXPECT_EQ(parValue(-40000), 0);
  EXPECT_EQ(parValue(12), 0);  // no such dimension
  // Two values are in already, so the loop starts at 3 and puts value i at reference -i. That is
  // why the last reference reads back as kParLocalMax.
  for (int32_t i = 3; i <= kParLocalMax; ++i) ASSERT_EQ(parMakeValue(i, &r), 0);
  EXPECT_EQ(r, -kParLocalMax);
  EXPECT_EQ(parValue(-kParLocalMax), kParLocalMax);
  // A marker to show that a full table answers 1 without writing to the reference.
  r = 99;
  EXPECT_EQ(parMakeValue(1, &r), 1);
  EXPECT_EQ(r, 99);
  parCleanup();
  EXPECT_EQ(parValue(-1), 0);  // emptied
  EXPECT_EQ(parMakeValue(4, &r), 0);
  EXPECT_EQ(r, -1);
}

TEST_F(Store, DimensionValuesAreReadThroughTheirClassAndHeldUntilTheReset) {
  GObj* linear = dimension(5, "12.5");
  GObj* measured = dimension(5, "#");
  const ParValueRef a = parDimRef(linear);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(parDimRef(linear), 1);  // one entry per dimension
  const ParValueRef m = parDimRef(measured);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(parValue(a), 12.5);
  EXPECT_EQ(parValue(m), 0);  // measured: the dimension class's to answer
  // A measured dimension has no number in its text, so its value comes through this seam. The
  // lambda looks at the class pointer, which checks that the dimension object itself is passed
  // along.
  parSeams.dimValue = [](GObj* d) { return d->head.cls ? 3.0 : 0.0; };
  EXPECT_EQ(parValue(m), 3);
  // The store holds its own reference: the test's goes first.
  objDeRef(&linear);
  objDeRef(&measured);
  EXPECT_EQ(tdimenFrees, 0);
  parCleanup();
  // The cleanup drops the last reference to each of the two dimensions, and only then are they
  // freed.
  EXPECT_EQ(tdimenFrees, 2);
}

TEST_F(Store, ManyDimensionsAreNumberedOnceEachInTheOrderFirstAsked) {
  // A large problem, then small ones: the numbering starts again each time.
  for (int32_t count : {700, 3, 150}) {
    SCOPED_TRACE(count);
    parCleanup();
    const int32_t freedBefore = tdimenFrees;
    std::vector<GObj*> dims;
    for (int32_t i = 0; i < count; ++i) dims.push_back(dimension(5, "1"));
    // Seeding with the count makes each round ask in the same order on every run.
    std::mt19937 rng(static_cast<uint32_t>(count));
    std::vector<ParValueRef> expected(dims.size(), 0);
    int32_t next = 1;
    for (int32_t k = 0; k < 4 * count; ++k) {
      const size_t i = rng() % dims.size();
      // 0 marks a dimension not asked for yet, which works because numbering starts at 1. Only a
      // first request takes a new number. Later ones must find the old number again.
      if (!expected[i]) expected[i] = next++;
      ASSERT_EQ(parDimRef(dims[i]), expected[i]);
    }
    for (size_t i = 0; i < dims.size(); ++i) {
      // Four times as many random picks as dimensions still miss a few, about 2 in 100 in a large
      // round. These are asked for now and must continue the numbering without a gap, so that
      // dimCount ends at exactly `count`.
      if (!expected[i]) EXPECT_EQ(parDimRef(dims[i]), next++);
    }
    EXPECT_EQ(parStore.dimCount, count);
    for (GObj*& g : dims) objDeRef(&g);
    // The counts are taken relative to freedBefore because the counter runs on from round to
    // round.
    EXPECT_EQ(tdimenFrees, freedBefore);  // the store holds one reference each
    parCleanup();
    EXPECT_EQ(tdimenFrees, freedBefore + count);
  }
}

TEST_F(Store, AnInterruptResetsTheStoreAndBuilderCallsAnswerOneUntilParaminit) {
  // Static, so that the lambda below can reach it without a capture. It therefore keeps its value
  // between runs of the test and has to be set to 0 by hand.
  static int polls;
  polls = 0;
  objSeams.checkAttn = [] { return ++polls == 3; };
  const double a[2] = {0, 0}, b[2] = {5, 0}, c[2] = {1, 1};
  EXPECT_EQ(parAddPoint(a, fakeVertex(1)), 0);
  EXPECT_EQ(parAddPoint(b, fakeVertex(2)), 0);
  EXPECT_EQ(kindList(parStore.points).size(), 2u);
  // Each builder call polls once, so the two points use up the first two polls and the line meets
  // the interrupt. The reset takes the points added before it as well, and the table goes back to
  // no entries.
  EXPECT_EQ(parAddLine(a, b), 1);  // the third poll
  EXPECT_EQ(parStore.points, 0);
  EXPECT_EQ(parStore.cap, 0u);
  EXPECT_EQ(parAddPoint(c, fakeVertex(3)), 1);
  EXPECT_EQ(parAddArc(c, 1, 0, 1), 1);
  EXPECT_EQ(parInterrupted(), 1);
  EXPECT_EQ(polls, 3);  // sticky: no further polls
  EXPECT_EQ(parStore.points, 0);
  // Only paraminit lifts the interrupt. The seam answers true at the third poll alone, so the
  // calls after it go through.
  EXPECT_EQ(paraminit(), 0);
  EXPECT_EQ(parAddPoint(c, fakeVertex(3)), 0);
  EXPECT_NE(parStore.points, 0);
}

TEST_F(Store, BuilderCallsMarkTheEndsAndCentresOfLinesAndArcs) {
  const double a[2] = {0, 0}, b[2] = {5, 0}, c[2] = {2, 2}, free[2] = {9, 9}, top[2] = {2, 3};
  for (const double* p : {a, b, c, free, top}) parAddPoint(p, nullptr);
  EXPECT_EQ(parAddLine(a, b), 0);
  // The arc of radius 1 about (2,2) runs from 90 to 180 degrees and so starts at (2,3), which is
  // `top`. Its other end, (1,2), was not added as a point here.
  EXPECT_EQ(parAddArc(c, 1, kPi / 2, kPi), 0);
  EXPECT_TRUE(parPoint(parFindPoint(a))->n.flags & kParEndPoint);
  EXPECT_TRUE(parPoint(parFindPoint(b))->n.flags & kParEndPoint);
  // A centre gets the same flag as an end, so kParEndPoint alone does not tell the two apart.
  EXPECT_TRUE(parPoint(parFindPoint(c))->n.flags & kParEndPoint);
  EXPECT_TRUE(parPoint(parFindPoint(top))->n.flags & kParEndPoint);
  EXPECT_FALSE(parPoint(parFindPoint(free))->n.flags & kParEndPoint);
}

TEST_F(Store, ParaminitTracesAndClearsTheSolveResults) {
  static std::string traced;
  static int resets;
  traced.clear();
  resets = 0;
  // The text is appended and not replaced, so the comparison below also fails if paraminit traces
  // more than once.
  parSeams.trace = [](const char* t) { traced += t; };
  parSeams.solveReset = [] { ++resets; };
  const double a[2] = {0, 0};
  parPointAt(a, nullptr);
  EXPECT_EQ(paraminit(), 0);
  EXPECT_EQ(traced, "[parfe] parTrace: paraminit called.\n");
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(parStore.points, 0);
  EXPECT_EQ(parStore.refLine[1], 1);
}

}  // namespace
