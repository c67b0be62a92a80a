/*
 * Checks cutting curves into pieces of equal length, for a whole group and for a single curve, and
 * the search that turns a length along a curve into its parameter. The group tests build loose
 * objects, divide the group into a new one handed back through an out pointer, then free both
 * groups. Results come back as status codes, with 0 for success.
 */
#include <cmath>
#include <string>

#include "base/log.h"
#include "tests/tools/corner_world.h"

namespace {

using corner_world::CornerWorld;
using corner_world::Near2;

class SubDivide : public CornerWorld {};

TEST_F(SubDivide, EqualPieces) {
  struct Case {
    int32_t n;
    int32_t pieces;
  };
  // Counts below 2, negative ones included, still give one piece: the whole line.
  for (const Case& c : {Case{3, 3}, Case{0, 1}, Case{1, 1}, Case{-2, 1}, Case{8, 8}}) {
    SCOPED_TRACE(c.n);
    GObj* l = loose(0, 0, 9, 0);
    Group* g = group({l});
    Group* out = nullptr;
    ASSERT_EQ(subDivideGroup(g, c.n, &out), 0);
    const std::vector<GObj*> got = members(out);
    ASSERT_EQ(static_cast<int32_t>(got.size()), c.pieces);
    // With 3 pieces the step is 3, so piece 1 must run from x = 3 to 6, in the line's own
    // direction.
    const double step = 9.0 / c.pieces;
    for (int32_t i = 0; i < c.pieces; ++i) {
      EXPECT_THAT(at(got[i], 0), Near2(i * step, 0.0)) << i;
      EXPECT_THAT(at(got[i], 1), Near2((i + 1) * step, 0.0)) << i;
    }
    EXPECT_THAT(at(l, 1), Near2(9.0, 0.0));  // the input is not changed
    grpFree(out);
    dropGroup(g);
  }
}

TEST_F(SubDivide, AnArcIntoQuarters) {
  GObj* arc = arcOfTurns(2, 0, 0.5, false);
  std::vector<double> lengths;
  // The lambda captures nothing, so the vector reaches it through the data pointer.
  ASSERT_EQ(subDivideCurve(arc, 4, [](GObj* p, void* data) {
              static_cast<std::vector<double>*>(data)->push_back(length(p));
            }, &lengths), 0);
  ASSERT_EQ(lengths.size(), 4u);
  for (double l : lengths) EXPECT_NEAR(l, M_PI / 2, 1e-7);  // a half circle of radius 2
}

TEST_F(SubDivide, LockedObjectsAreLeftOutWithOneWarning) {
  GObj* a = loose(0, 0, 9, 0);
  GObj* b = loose(0, 1, 9, 1);
  GObj* c = loose(0, 2, 9, 2);
  b->flags |= kGobjLocked;
  c->flags |= kGobjLocked;
  platform::testing::clearAnswers();
  Group* g = group({a, b, c});
  // Taking them out of the group drops the group's references.
  objRef(b);
  objRef(c);
  Group* out = nullptr;
  ASSERT_EQ(subDivideGroup(g, 3, &out), 0);
  // Only a is divided, so its three pieces are the whole result.
  EXPECT_EQ(members(out).size(), 3u);
  int32_t warnings = 0;
  for (const auto& e : platform::testing::transcript())
    if (e.text.find("Locked objects were not divided.") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1);
  grpFree(out);
  dropGroup(g);
}

TEST_F(SubDivide, ABreakGivesNoGroup) {
  // A spin that returns true acts as the user's break.
  classToolSeams.spin = [](int32_t) { return true; };
  Group* g = group({loose(0, 0, 9, 0)});
  Group* out = nullptr;
  EXPECT_EQ(subDivideGroup(g, 3, &out), kUserBreak);
  EXPECT_EQ(out, nullptr);
  dropGroup(g);
}

// The search logs its steps only while the debug flags ask for traces.
TEST_F(SubDivide, LengthToParameterOnAnArc) {
  // Static, so the captureless lambda below can append to it.
  static std::string logged;
  logged.clear();
  logSeams.consoleWrite = [](const char* text, int32_t length) {
    logged.append(text, static_cast<size_t>(length));
    return true;
  };
  GObj* arc = arcOfTurns(1, 0, 0.25, false);
  for (uint32_t flags : {0u, 1u}) {
    uSetDebugFlags(flags);
    // Emptied each pass, so one setting's trace cannot count for the other.
    logged.clear();
    double t = -1;
    EXPECT_EQ(objLengthToParam(arc, M_PI / 4, 1e-8, &t), 0);  // half the quarter circle
    EXPECT_NEAR(t, 0.5, 1e-8);
    EXPECT_EQ(logged.find(": t[") != std::string::npos, flags != 0) << flags << ": " << logged;
  }
  uSetDebugFlags(0);
  logSeamsReset();
}

}  // namespace
