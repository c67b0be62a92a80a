// Shape tables: loading (index, blocks, names, sorting, heights, advances),
// the lookup cache, every interpreter command, arcs against the analytic
// circle, loading through the catalogue, and damaged tables.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "base/message.h"
#include "fe/obj.h"
#include "font_testing.h"
#include "platform/testing.h"
#include "qvx_bytes.h"
#include "text/fntshape.h"
#include "text/pdfwidth.h"

namespace {

using namespace font_testing;
using qvx_bytes::qvxBytes;
using qvx_bytes::Shape;
namespace pt = platform::testing;

// Shape 0 names the table and gives above 10 and below 3 (internal 20, 6).
Shape head(const std::string& name = "Test_Simplex") { return {0, name, {10, 3, 0}}; }

// Base fixture for the table tests. The interpreter's state, the underline switch and the debug
// flags are globals, so each test resets them before it starts. Tables loaded through table()
// belong to the fixture and are freed after the test, so a test must not free them itself.
class ShapeFiles : public FontFiles {
 protected:
  void SetUp() override {
    FontFiles::SetUp();
    fntShapeStateReset();
    fntShapeUnderline = false;
    uSetDebugFlags(0);
    pt::clearAnswers();
  }
  // fntFreeShape releases the table hanging off the record, so it has to run before the record
  // itself is deleted. Loading through the catalogue also registers PDF widths, which
  // pdfWidthsFreeAll drops so that the next test starts with none.
  void TearDown() override {
    for (FontRec* rec : recs) {
      fntFreeShape(rec);
      delete rec;
    }
    fntShapeUnderline = false;
    uSetDebugFlags(0);
    pdfWidthsFreeAll();
    FontFiles::TearDown();
  }
  // Loads the table directly: the record, or null with the code in rc.
  FontRec* table(const std::string& bytes, int32_t* rc = nullptr) {
    // The name is the number of records kept so far, so the first table is t0.qvx, a name one test
    // expects inside a message. A failed load keeps no record, and the next call writes over its
    // file.
    const std::string path = write("t" + std::to_string(recs.size()) + ".qvx", bytes);
    auto* rec = new FontRec{};
    const int32_t got = fntLoadShapeFile(path.c_str(), rec);
    if (rc) *rc = got;
    if (got != 0) {
      // The record is deleted here without fntFreeShape, so a failed load that left a table
      // attached would leak it.
      EXPECT_EQ(rec->shape, nullptr);
      delete rec;
      return nullptr;
    }
    recs.push_back(rec);
    return rec;
  }
  FontRec* table(const std::vector<Shape>& shapes) { return table(qvxBytes(shapes)); }
  // What the shape of 'A' does, from a fresh state.
  std::vector<Step> run(const std::vector<uint8_t>& commands) {
    // Shape 0 comes first because the first entry supplies the heights; the commands under test go
    // into the second.
    FontRec* rec = table({head(), {'A', "A", commands}});
    // Loading measured the shape already.
    fntShapeStateReset();
    // Loading may write log lines of its own while it measures the shape. Clearing here leaves
    // only what the drawing logs, which the tests that count or search for log lines depend on.
    log.clear();
    return rec ? steps(rec, 'A') : std::vector<Step>{};
  }
  // Adds up the motion of all steps, pen up or down; the pen field of the result stays 0 and means
  // nothing.
  static Step sum(const std::vector<Step>& s) {
    Step total{0, 0, 0};
    for (const Step& k : s) {
      total.dx += k.dx;
      total.dy += k.dy;
    }
    return total;
  }

  std::vector<FontRec*> recs;
};

// ---- The interpreter, command by command ------------------------------------------------

class ShapeCommands : public ShapeFiles {};

// Each row runs one command string and compares the exact pen calls. One unit of length is 2
// internal units: 0x10 is length 1 in direction 0 and gives (2, 0), while 0xF3 is length 15 in
// direction 3 and gives (15, 30). Most rows begin with 1 to put the pen down, because a shape
// starts with it up.
TEST_F(ShapeCommands, EachCommandGivesItsPenCalls) {
  // Command operands are signed bytes, so negative values are stored as their two's complement.
  const uint8_t m4 = static_cast<uint8_t>(-4), m1 = static_cast<uint8_t>(-1);
  const struct {
    const char* what;
    std::vector<uint8_t> commands;
    // A step is the pen (1 down, 0 up), then dx and dy. In the push and pop row the pen goes to
    // (4, 0) and (4, 2), the pop returns by a pen-up move of (-4, -2), and the following vector
    // draws again: a pop restores the position without lifting the pen for good.
    std::vector<Step> want;
  } rows[] = {
      {"every direction",
       {1, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0},
       {{1, 2, 0}, {1, 2, 1}, {1, 2, 2}, {1, 1, 2}, {1, 0, 2}, {1, -1, 2}, {1, -2, 2}, {1, -2, 1},
        {1, -2, 0}, {1, -2, -1}, {1, -2, -2}, {1, -1, -2}, {1, 0, -2}, {1, 1, -2}, {1, 2, -2}, {1, 2, -1}}},
      {"lengths up to 15", {1, 0xF3, 0x71, 0}, {{1, 15, 30}, {1, 14, 7}}},
      {"the pen starts up and moves", {0x20, 1, 0x20, 2, 0x24, 0}, {{0, 4, 0}, {1, 4, 0}, {0, 0, 4}}},
      {"code 4 multiplies", {1, 4, 3, 0x10, 0x13, 0}, {{1, 6, 0}, {1, 3, 6}}},
      {"code 3 divides, truncating", {1, 3, 3, 0x10, 0x3C, 0}, {{1, 0, 0}, {1, 0, -2}}},
      {"codes 4 and 3 make a ratio", {1, 4, 3, 3, 2, 0x10, 0x20, 0}, {{1, 3, 0}, {1, 6, 0}}},
      {"a negative factor turns", {1, 4, m1, 0x10, 0}, {{1, -2, 0}}},
      {"a zero divisor is dropped", {1, 3, 0, 0x10, 0}, {{1, 2, 0}}},
      {"push and pop", {1, 5, 0x20, 0x14, 6, 0x40, 0}, {{1, 4, 0}, {1, 0, 2}, {0, -4, -2}, {1, 8, 0}}},
      {"code 8, doubled", {1, 8, 3, m4, 2, 8, 1, 1, 0}, {{1, 6, -8}, {0, 2, 2}}},
      {"code 8, scaled", {1, 4, 3, 8, 1, m1, 0}, {{1, 6, -6}}},
      {"code 9 to (0, 0)", {1, 9, 1, 2, 3, 4, 0, 0, 0x10, 0}, {{1, 2, 4}, {1, 6, 8}, {1, 2, 0}}},
      {"code 9, (0, y) goes on", {1, 9, 0, 2, 0, 0, 0}, {{1, 0, 4}}},
      {"code 12, a flat bulge is one chord, then the pen is up", {1, 12, 2, 3, 7, 0x10, 0}, {{1, 4, 6}, {0, 2, 0}}},
      {"code 12 of (0, 0) draws nothing", {1, 12, 0, 0, 100, 0x10, 0}, {{0, 2, 0}}},
      {"code 13 to (0, 0, any)", {1, 13, 1, 0, 0, 2, 0, 0, 0, 0, 9, 0x10, 0}, {{1, 2, 0}, {1, 4, 0}, {0, 2, 0}}},
      {"code 15 is ignored", {1, 15, 0x10, 0}, {{1, 2, 0}}},
      {"code 0 ends the shape", {1, 0x10, 0, 0x10}, {{1, 2, 0}}},
      {"the end of the bytes ends it", {1, 0x10}, {{1, 2, 0}}},
      // Code 14 before each kind of command: its bytes are passed over.
      {"skip a vector", {1, 14, 0x10, 0x20, 0}, {{1, 4, 0}}},
      {"skip 1", {14, 1, 0x10, 0}, {{0, 2, 0}}},
      {"skip 2", {1, 14, 2, 0x10, 0}, {{1, 2, 0}}},
      {"skip 3", {1, 14, 3, 2, 0x10, 0}, {{1, 2, 0}}},
      {"skip 4", {1, 14, 4, 2, 0x10, 0}, {{1, 2, 0}}},
      {"skip 5", {1, 14, 5, 0x10, 6, 0x10, 0}, {{1, 2, 0}, {1, 2, 0}}},
      {"skip 6", {1, 5, 0x10, 14, 6, 0x10, 0}, {{1, 2, 0}, {1, 2, 0}}},
      {"skip 8", {1, 14, 8, 0x10, 0x10, 0x10, 0}, {{1, 2, 0}}},
      {"skip 9", {1, 14, 9, 0x10, 0x10, 0, 0, 0x10, 0}, {{1, 2, 0}}},
      {"skip 10, pen up", {1, 14, 10, 0x10, 4, 0x10, 0}, {{0, 2, 0}}},
      {"skip 11, pen up", {1, 14, 11, 0x10, 0x10, 0x10, 0x10, 4, 0x10, 0}, {{0, 2, 0}}},
      {"skip 12, pen up", {1, 14, 12, 0x10, 0x10, 0x10, 0x10, 0}, {{0, 2, 0}}},
      {"skip 13, pen up", {1, 14, 13, 0x10, 0x10, 0x10, 0, 0, 0x10, 0x10, 0}, {{0, 2, 0}}},
      {"skip 14", {1, 14, 14, 0x10, 0x10, 0}, {{1, 2, 0}, {1, 2, 0}}},
      {"skip 0", {1, 14, 0, 0x10, 0}, {{1, 2, 0}}},
      {"skip 15", {1, 14, 15, 0x10, 0}, {{1, 2, 0}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(run(r.commands), r.want);
  }
}

// An arc byte holds the start octant in its high digit and the number of octants in its low one; a
// negative byte turns clockwise. Radius 10 is 20 internal units, so half a circle from octant 0
// ends 40 to the left whichever way it turns. From octant 2, the top, a quarter ends at (-20, -20)
// counter-clockwise and at (20, -20) clockwise.
TEST_F(ShapeCommands, ArcsDrawChordsWithTheCurrentPenAndLeaveItUp) {
  const uint8_t cw4 = static_cast<uint8_t>(-4), cw2 = static_cast<uint8_t>(-0x22);
  const struct {
    const char* what;
    std::vector<uint8_t> commands;
    // The pen expected on every chord: an arc begun with the pen up is still walked chord by
    // chord, but as moves.
    int32_t pen;
    Step end;  // the arc's net motion; a move of (2, 0) follows it
  } rows[] = {
      {"octant arc, half circle counter-clockwise", {1, 10, 10, 0x04, 0x10, 0}, 1, {0, -40, 0}},
      {"octant arc, half circle clockwise", {1, 10, 10, cw4, 0x10, 0}, 1, {0, -40, 0}},
      {"octant arc, from octant 2, a quarter", {1, 10, 10, 0x22, 0x10, 0}, 1, {0, -20, -20}},
      {"octant arc, clockwise from octant 2", {1, 10, 10, cw2, 0x10, 0}, 1, {0, 20, -20}},
      {"octant arc, 0 octants is a full circle", {1, 10, 10, 0x00, 0x10, 0}, 1, {0, 0, 0}},
      {"octant arc with the pen up", {2, 10, 10, 0x04, 0x10, 0}, 0, {0, -40, 0}},
      {"fractional arc, a half circle", {1, 11, 0, 0, 0, 10, 0x04, 0x10, 0}, 1, {0, -40, 0}},
      {"fractional arc, radius from two bytes", {1, 11, 0, 0, 1, 0, 0x04, 0x10, 0}, 1, {0, -1024, 0}},
      {"octant arc, scaled by 2", {1, 4, 2, 10, 5, 0x04, 3, 2, 0x10, 0}, 1, {0, -40, 0}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<Step> s = run(r.commands);
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.back(), (Step{0, 2, 0})) << "the pen is up after an arc";
    // The trailing move comes from the 0x10 after the arc and must go before the chords are
    // summed.
    s.pop_back();
    EXPECT_GT(s.size(), 1u);
    for (const Step& k : s) EXPECT_EQ(k.pen, r.pen);
    const Step total = sum(s);
    // The chords have to add up exactly to the arc's end point, since any rounding left over would
    // shift everything drawn after it.
    EXPECT_EQ(total.dx, r.end.dx);
    EXPECT_EQ(total.dy, r.end.dy);
  }
}

// Angles in the log count 256 to an octant. The first arc sweeps 4 * 256 = 1024 from 0, with
// radius 10 * 4 = 40. The second has offsets 16 and 32 and byte -0x13: it starts at 1 * 256 + 16 =
// 272 and sweeps -(3 * 256 + 16 + 32) = -816.
TEST_F(ShapeCommands, TheArcLogLineIsWrittenOnlyWhileTracing) {
  run({1, 10, 10, 0x04, 0});
  EXPECT_EQ(log.find("octant arc"), std::string::npos) << log;
  uSetDebugFlags(1);
  run({1, 10, 10, 0x04, 11, 16, 32, 0, 10, static_cast<uint8_t>(-0x13), 0});
  // The start, the sweep and the radius before halving; a clockwise
  // fractional arc keeps its start and sweeps past both offsets.
  EXPECT_NE(log.find("[fntACRender] octant arc A: 0 1024 40\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[fntACRender] octant arc A: 272 -816 40\n"), std::string::npos) << log;
}

TEST_F(ShapeCommands, ScalingBackToOneToOneSwitchesItOff) {
  // Multiplying by 2 and dividing by 2 has to be reduced to 1:1, not kept as 2:2, for the scaled
  // flag to go off. The state read below is the one the drawing left behind, as run() resets it
  // only beforehand.
  run({4, 2, 3, 2, 0});
  EXPECT_EQ(fntShapeState.num, 1);
  EXPECT_EQ(fntShapeState.den, 1);
  EXPECT_FALSE(fntShapeState.scaled);
  // The factor 3 comes from one glyph and the divisor 2 from the next, and the third, which has no
  // scale command, draws its vector of 2 as 2 * 3 / 2 = 3.
  FontRec* rec = table({head(), {'A', "A", {4, 3, 0}}, {'B', "B", {3, 2, 0}}, {'C', "C", {1, 0x10, 0}}});
  fntShapeStateReset();
  steps(rec, 'A');
  steps(rec, 'B');
  EXPECT_EQ(fntShapeState.num, 3);
  EXPECT_EQ(fntShapeState.den, 2);
  EXPECT_TRUE(fntShapeState.scaled);
  // The state goes on to the next glyph.
  EXPECT_EQ(steps(rec, 'C'), (std::vector<Step>{{1, 3, 0}}));
}

// The seventh push finds the stack full: it is dropped with one log line and the depth stays at
// the limit. A pop from an empty stack is logged too and leaves both the position and the pen as
// they were. The log gives the shape number in three decimal digits, so 'A' is 065.
TEST_F(ShapeCommands, TheStackKeepsSixPointsAndLogsEachMisuse) {
  std::vector<uint8_t> seven(7, 5);
  seven.push_back(0);
  run(seven);
  EXPECT_EQ(fntShapeState.depth, kShapeStackMax);
  size_t overflows = 0;
  for (size_t at = 0; (at = log.find("Position stack overflow in shape 065\n", at)) != std::string::npos; ++at)
    ++overflows;
  EXPECT_EQ(overflows, 1u) << log;
  log.clear();
  EXPECT_EQ(run({1, 6, 0x10, 0}), (std::vector<Step>{{1, 2, 0}})) << "nothing moves";
  EXPECT_NE(log.find("Position stack underflow in shape 065\n"), std::string::npos) << log;
}

// Character codes 176, 177, 216 and 173 have no shapes of their own in this table; they are drawn
// with shapes 127, 128, 129 and '-'. A code with neither a shape nor such a substitute, here 'B',
// makes no pen call.
TEST_F(ShapeCommands, SignsOfTheKeyboardDrawTheirShapes) {
  FontRec* rec = table({head(), {'-', "minus", {1, 0x20, 0}}, {127, "degree", {1, 0x14, 0}},
                        {128, "plusminus", {1, 0x1C, 0}}, {129, "diameter", {1, 0x12, 0}}});
  const struct {
    int32_t code;
    std::vector<Step> want;
  } rows[] = {{176, {{1, 0, 2}}}, {177, {{1, 0, -2}}}, {216, {{1, 2, 2}}}, {173, {{1, 4, 0}}}, {'B', {}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.code);
    fntShapeStateReset();
    EXPECT_EQ(steps(rec, r.code), r.want);
  }
}

// A subshape takes over the pen as its caller left it: 'B' draws with the pen that 'A' put down.
// Code 7 followed by 0 is the extended form, whose six further bytes are passed over, so the 0x10
// after them is the next command. Were they read as commands, rows 'D' and 'E' would show more
// steps.
TEST_F(ShapeCommands, SubshapesRunWithTheSameStateAndTheirOwnUnderline) {
  FontRec* rec = table({head(),
                        {' ', "space", {0x30, 0}},
                        {'A', "A", {1, 0x10, 7, 'B', 0x10, 0}},
                        {'B', "B", {0x14, 0}},
                        {'C', "C", {1, 14, 7, 'B', 0x10, 0}},
                        {'D', "D", {7, 0, 1, 2, 3, 4, 5, 6, 0x10, 0}},
                        {'E', "E", {1, 14, 7, 0, 1, 2, 3, 4, 5, 6, 0x10, 0}}});
  const struct {
    int32_t code;
    bool underline;
    // With the underline on, a run that drew something adds three steps: a move that undoes its
    // own motion and goes 5 further down, a line as wide as the run, and a move 5 up. For 'A',
    // whose motion is (4, 2), these are (-4, -7), (4, 0) and (0, 5).
    std::vector<Step> want;
    bool extended;
  } rows[] = {
      {'A', false, {{1, 2, 0}, {1, 0, 2}, {1, 2, 0}}, false},
      {'C', false, {{1, 2, 0}}, false},  // the call and its code byte skipped
      {'D', false, {{0, 2, 0}}, true},
      {'E', false, {{1, 2, 0}}, true},  // logged also when skipped
      {' ', true, {{0, 6, 0}}, false},  // a blank has no underline
      // Each run ends with its line under what it drew, from its own start.
      {'A',
       true,
       {{1, 2, 0}, {1, 0, 2}, {0, 0, -7}, {1, 0, 0}, {0, 0, 5}, {1, 2, 0}, {0, -4, -7}, {1, 4, 0}, {0, 0, 5}},
       false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.code);
    fntShapeStateReset();
    fntShapeUnderline = r.underline;
    log.clear();
    EXPECT_EQ(steps(rec, r.code), r.want);
    EXPECT_EQ(log.find("extended shape code\n") != std::string::npos, r.extended) << log;
  }
}

// Two separate limits are tested. The nesting limit stops shapes that call themselves directly or
// through each other, and the command budget stops tables whose nesting is allowed but whose calls
// multiply. Loading measures these shapes as well, so both limits must hold there or the test
// would not get past table().
TEST_F(ShapeCommands, CallsInACycleEndWithTheLogLine) {
  std::vector<Shape> shapes{head(),
                            {'A', "self", {1, 0x10, 7, 'A', 0}},
                            {'B', "to C", {1, 0x10, 7, 'C', 0}},
                            {'C', "to B", {1, 0x10, 7, 'B', 0}}};
  // 'a' calls 'b' 200 times, which calls 'c' 200 times, and so on to 'p':
  // no deeper than allowed, and 200^15 runs without a budget.
  for (uint8_t code = 'a'; code <= 'p'; ++code) {
    std::vector<uint8_t> calls;
    for (int k = 0; k < 200; ++k) calls.insert(calls.end(), {7, static_cast<uint8_t>(code + 1)});
    shapes.push_back({code, "wide", code == 'p' ? std::vector<uint8_t>{0x10, 0} : calls});
  }
  FontRec* rec = table(shapes);
  ASSERT_NE(rec, nullptr);
  for (int32_t code : {int32_t{'A'}, int32_t{'B'}}) {
    SCOPED_TRACE(code);
    log.clear();
    const std::vector<Step> s = steps(rec, code);
    // Every run draws one vector before it calls on, so the number of steps is the number of runs:
    // the glyph itself plus the kShapeDepthMax levels below it.
    EXPECT_EQ(s.size(), static_cast<size_t>(kShapeDepthMax + 1));
    EXPECT_NE(log.find("[fntACRender] subshapes nested too deep in shape"), std::string::npos) << log;
  }
  log.clear();
  const std::vector<Step> s = steps(rec, 'a');
  // A run that draws has spent at least one command on each step here, so the budget also bounds
  // the steps.
  EXPECT_LE(s.size(), static_cast<size_t>(kShapeCommandBudget));
  EXPECT_NE(log.find("runs too long\n"), std::string::npos) << log.substr(0, 400);
}

TEST_F(ShapeCommands, ScalingStopsAtItsBound) {
  // Ten pairs of code 4 and 127. Multiplied out, 127 to the tenth power would not fit in 32 bits,
  // so a factor that takes the scale past its bound has to be refused.
  std::vector<uint8_t> grow(2 * 10, 127);
  for (size_t k = 0; k < grow.size(); k += 2) grow[k] = 4;
  // After the refused factors the shape goes on with a vector, an arc and a code 8 move at their
  // largest operands, so the coordinate arithmetic is exercised at the highest scale reached.
  grow.insert(grow.end(), {1, 0x10, 10, 127, 0x04, 8, 127, 127, 0});
  run(grow);
  // The first two factors are taken, giving 16129; the third and all later ones are refused and
  // leave the scale as it was.
  EXPECT_EQ(fntShapeState.num, 127 * 127);
  EXPECT_NE(log.find("[fntACRender] scale out of range in shape 065\n"), std::string::npos) << log;
}

// ---- Arcs against the circle ------------------------------------------------------------

// The distance of each chord end from the circle through the start point.
struct ArcWalk {
  // The test sets the centre and radius; arcPen keeps the largest distance from the circle in
  // worst.
  double cx, cy, r, worst;
  // The current point, summed from the chords and starting at (0, 0).
  int32_t x, y;
};
// The pen's arguments carry only the pen state and the motion, so arcPen reaches its walk through
// this pointer. It must be set before the arc is drawn and is cleared straight after it.
ArcWalk* walking = nullptr;
void arcPen(int32_t, int32_t dx, int32_t dy) {
  ArcWalk& w = *walking;
  w.x += dx;
  w.y += dy;
  w.worst = std::max(w.worst, std::abs(std::hypot(w.x - w.cx, w.y - w.cy) - w.r));
}

TEST(ShapeArcs, EveryChordEndLiesOnTheCircle) {
  // One angle unit in radians: a full circle is 2048 units, 256 for each of the eight octants.
  constexpr double kUnit = 2 * std::numbers::pi / 2048;
  for (int32_t radius = 1; radius <= 127; ++radius)
    for (int32_t octant = 0; octant < 8; ++octant)
      for (int32_t count = 1; count <= 8; ++count)
        for (int32_t sign : {1, -1})
          for (int32_t fraction : {0, 1, 100, 255}) {
            // Internal radius: the byte times 4, halved.
            const int32_t r = 2 * radius, start = octant * 256 + fraction;
            // With a fraction the arc starts inside an octant and ends 37 units past an octant
            // boundary. For count 1 and fraction 100 the sweep is 256 - 100 + 37 = 193, from 100
            // to 293. Without a fraction both ends lie on boundaries.
            const int32_t sweep = sign * (count * 256 - fraction + (fraction ? 37 : 0));
            ArcWalk w{};
            // The current point lies on the circle.
            w.cx = -r * std::cos(start * kUnit);
            w.cy = -r * std::sin(start * kUnit);
            w.r = r;
            walking = &w;
            int32_t x = 0, y = 0;
            fntOctantArc(start, sweep, r, arcPen, 1, &x, &y);
            walking = nullptr;
            // The arc returns its end point through x and y, and this must equal the sum of the
            // chords it handed to the pen.
            ASSERT_EQ(x, w.x);
            ASSERT_EQ(y, w.y);
            // The tolerance is one internal unit, half a unit of the shape's own coordinates, and
            // it applies to each chord end, so rounding errors may not build up along the arc.
            ASSERT_LE(w.worst, 1.0) << "radius " << radius << " octant " << octant << " count " << count
                                    << " sign " << sign << " fraction " << fraction;
          }
}

// A bulge of 127 over a chord of length d is half a circle centred on the middle of the chord with
// radius d / 2. Its sign chooses the side, and both sides must end exactly at (d, 0).
TEST(ShapeArcs, ABulgeOf127IsAHalfCircle) {
  for (int32_t sign : {1, -1})
    for (int32_t d = 2; d <= 254; d += 4) {
      // The chord (d, 0); counter-clockwise bulges below it.
      ArcWalk w{d / 2.0, sign * 0.0, d / 2.0, 0, 0, 0};
      walking = &w;
      // The bulge is passed in eighths, so 127 becomes 1016, the value used in the split calls
      // below.
      fntBulge(d, 0, sign * 127 * 8, arcPen, 1);
      walking = nullptr;
      EXPECT_EQ(w.x, d);
      EXPECT_EQ(w.y, 0);
      EXPECT_LE(w.worst, 1.0) << "chord " << d << " sign " << sign;
    }
  int32_t out[kShapeBulgeOutMax];
  // The split returns how many numbers it wrote, two for each chord; the buffer must hold the most
  // it can write at full depth.
  EXPECT_LE(fntBulgeSplit(100, 0, 1016, kShapeBulgeDepth, out), kShapeBulgeOutMax);
  ASSERT_EQ(fntBulgeSplit(100, 0, 1016, 1, out), 4);
  EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{50, -50, 50, 50}))
      << "counter-clockwise from left to right goes below";
  // A bulge this small counts as flat and stays one chord. A bulge byte of 7 comes to 56 in
  // eighths and falls under this too, which is why the flat row of the command table expects a
  // single step.
  EXPECT_EQ(fntBulgeSplit(100, 0, 63, kShapeBulgeDepth, out), 2);
  // Depth 0 allows no halving, so even a half circle comes back as its chord.
  EXPECT_EQ(fntBulgeSplit(100, 0, 1016, 0, out), 2);
}

// ---- Loading -----------------------------------------------------------------------------

class ShapeLoading : public ShapeFiles {};

TEST_F(ShapeLoading, HeadingsAdvancesAndExtentsComeFromTheShapes) {
  FontRec* rec = table({head("Test_Simplex"),
                        {'0', "zero", {1, 0x34, 0x20, 2, 0x20, 0}},
                        {'1', "one", {1, 0x54, 2, 0x3C, 0x20, 0}},
                        {'A', "A", {1, 0x13, 0x1D, 2, 0x10, 0}},
                        {300, "big", {1, 0x10, 0}}});
  ASSERT_NE(rec, nullptr);
  const ShapeTable* t = fntShapeTable(rec);
  EXPECT_EQ(rec->kind, kFntKindShape);
  EXPECT_EQ(rec->isSystem, 0);
  EXPECT_EQ(t->description, "Test_Simplex");
  EXPECT_EQ(t->entryCount, 5);
  EXPECT_EQ(rec->above, 20);
  EXPECT_EQ(rec->below, 6);
  // The advance counts pen-up moves as well: '0' draws 4 to the right and then moves 4 more.
  EXPECT_EQ(rec->advance['0'], 8);
  EXPECT_EQ(rec->advance['1'], 4);
  EXPECT_EQ(rec->advance['A'], 4);
  EXPECT_EQ(rec->advance[0], 0);
  // The box is lowest x, lowest y, highest x, highest y, and takes in only what is drawn. '0'
  // rises 6 and draws 4 across, so its final pen-up move does not widen the box to 8.
  EXPECT_EQ(std::vector<int8_t>(t->extent['0'], t->extent['0'] + 4), (std::vector<int8_t>{0, 0, 4, 6}));
  EXPECT_EQ(std::vector<int8_t>(t->extent['A'], t->extent['A'] + 4), (std::vector<int8_t>{0, 0, 2, 2}));
  // This is the height of '1', whose stroke 0x54 rises 5 * 2 = 10, and not the 6 of '0'.
  EXPECT_EQ(rec->digitHeight, 10);
  EXPECT_EQ(fntShapeFind(rec, 300), 4);
}

// The load measures arcs with its own inlined pen, which takes an arc whose
// chords leave no mark in the box as one step to its end: each advance and
// box is the one the drawing pen measures chord by chord.
TEST_F(ShapeLoading, ArcGlyphsMeasureAtLoadAsTheyDraw) {
  const uint8_t cw = static_cast<uint8_t>(-0x25), low = static_cast<uint8_t>(-3);
  const std::vector<uint8_t> arcs[] = {
      {1, 10, 7, 0x13, 0x10, 0},                         // octant arc, drawn
      {2, 10, 7, 0x13, 0x10, 0},                         // octant arc, moved
      {1, 11, 10, 200, 0, 9, cw, 0x10, 0},               // clockwise fractional arc
      {1, 11, 0, 77, 1, low, 0x56, 0x10, 0},             // fractional, long radius
      {1, 12, 9, 3, 100, 1, 13, 5, 7, 127, 4, low, cw, 0, 0, 0, 0x10, 0},  // bulges
      {2, 12, 9, 3, 100, 0x10, 0},                       // a bulge moved
      // Scaled 3:2, and back to 1:1 for the glyphs measured after it.
      {1, 4, 3, 3, 2, 10, 11, 0x46, 11, 0, 30, 0, 20, 0x37, 4, 2, 3, 3, 0},
  };
  std::vector<Shape> shapes{head()};
  std::vector<int32_t> codes;
  // Each arc goes in twice, below 128, where the box is kept and compared, and from 200 up, where
  // only the advance is.
  for (size_t k = 0; k < std::size(arcs); ++k)
    for (int32_t code : {'a' + static_cast<int32_t>(k), 200 + static_cast<int32_t>(k)}) {
      shapes.push_back({static_cast<uint16_t>(code), "arc", arcs[k]});
      codes.push_back(code);
    }
  // Sorting puts 'g', the scaled glyph, ahead of 200 to 206, so a scale it failed to restore would
  // spoil the advances measured after it.
  std::sort(shapes.begin(), shapes.end(), [](const Shape& a, const Shape& b) { return a.number < b.number; });
  FontRec* rec = table(shapes);
  ASSERT_NE(rec, nullptr);
  const ShapeTable* t = fntShapeTable(rec);
  for (int32_t code : codes) {
    SCOPED_TRACE(code);
    fntShapeStateReset();
    int8_t extent[4];
    // Three measurements have to agree: the advance from loading, the one fntGlyphExtent works out
    // now, and further down the sum of the steps actually drawn. The state is reset before each so
    // that nothing carries over between them.
    EXPECT_EQ(rec->advance[code], fntGlyphExtent(rec, code, extent));
    if (code < kShapeCacheSize) EXPECT_EQ(std::vector<int8_t>(t->extent[code], t->extent[code] + 4),
                                          std::vector<int8_t>(extent, extent + 4));
    fntShapeStateReset();
    EXPECT_EQ(rec->advance[code], sum(steps(rec, code)).dx);
  }
}

// With no digits in the table there is nothing to measure, and the height above the baseline, 10 *
// 2, is used.
TEST_F(ShapeLoading, DigitHeightFallsBackToAbove) {
  FontRec* rec = table({head(), {'A', "A", {1, 0x14, 0}}});
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->digitHeight, 20);
}

TEST_F(ShapeLoading, AnIndexOutOfOrderIsSortedAndEveryShapeFound) {
  std::vector<Shape> shapes;
  // The direction in each vector comes from the shape's number, so the shapes differ in their
  // bytes, not just in their index entries.
  for (uint16_t n : {70, 0, 300, 65, 1000, 66, 200}) shapes.push_back({n, "s", {1, static_cast<uint8_t>(0x10 | n % 16), 0}});
  FontRec* rec = table(shapes);
  ASSERT_NE(rec, nullptr);
  const ShapeTable* t = fntShapeTable(rec);
  ASSERT_EQ(t->entryCount, 7);
  for (int32_t i = 1; i < t->entryCount; ++i) EXPECT_LT(fntShapeEntry(t, i - 1).number, fntShapeEntry(t, i).number);
  for (uint16_t n : {70, 0, 300, 65, 1000, 66, 200}) {
    SCOPED_TRACE(n);
    const int32_t at = fntShapeFind(rec, n);
    ASSERT_GE(at, 0);
    EXPECT_EQ(fntShapeEntry(t, at).number, n);
    // Each shape's own bytes: its name, the NUL and three command bytes.
    EXPECT_EQ(fntShapeEntry(t, at).length, 5);
    fntShapeStateReset();
    EXPECT_EQ(steps(rec, n).size(), 1u);
  }
  // Heights come from the first entry after sorting: shape 0's 1 and 0x10.
  EXPECT_EQ(rec->above, 2);
  EXPECT_EQ(rec->below, 32);
}

TEST_F(ShapeLoading, ARepeatedNumberFindsTheFilesFirstOfIt) {
  // 'A' twice: the first moves 2 across, the second 6; the lookup, the
  // drawing and the advance measured at load all take the file's first.
  const Shape first{'A', "first", {1, 0x10, 0}}, second{'A', "second", {1, 0x30, 0}};
  const struct {
    const char* what;
    std::vector<Shape> shapes;
    int32_t dx;  // of the shape drawn for 'A'
  } rows[] = {
      {"in order", {head(), first, second, {'B', "B", {0}}}, 2},
      {"out of order", {head(), {'Z', "Z", {0}}, first, {'B', "B", {0}}, second}, 2},
      // The first entry gives the heights, and is the first 'A' too.
      {"the first entry among them", {{'A', "A", {1, 0x50, 0}}, first, second}, 10},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    FontRec* rec = table(r.shapes);
    ASSERT_NE(rec, nullptr);
    ASSERT_GE(fntShapeFind(rec, 'A'), 0);
    // In the last row the first entry is itself an 'A' and draws 5 * 2 = 10, so the advance must
    // be 10 and not the 2 or 6 of the later ones.
    EXPECT_EQ(rec->advance['A'], r.dx);
    fntShapeStateReset();
    EXPECT_EQ(steps(rec, 'A'), (std::vector<Step>{{1, r.dx, 0}}));
  }
}

// A cache slot of 0 means not looked up yet, -1 a known miss, and another value the index of the
// entry. Numbers from 128 up are searched for on each call.
TEST_F(ShapeLoading, LookupsBelow128AreCachedMissesIncluded) {
  FontRec* rec = table({head(), {'A', "A", {0}}, {200, "x", {0}}});
  const ShapeTable* t = fntShapeTable(rec);
  EXPECT_EQ(t->cache['Z'], 0);
  EXPECT_EQ(fntShapeFind(rec, 'Z'), -1);
  EXPECT_EQ(t->cache['Z'], -1);
  EXPECT_EQ(fntShapeFind(rec, 'A'), 1);
  EXPECT_EQ(t->cache['A'], 1);
  EXPECT_EQ(fntShapeFind(rec, 200), 2);
  EXPECT_EQ(fntShapeFind(rec, 201), -1);
  // A cached answer is trusted.
  const_cast<ShapeTable*>(t)->cache['Z'] = 2;
  EXPECT_EQ(fntShapeFind(rec, 'Z'), 2);
}

// Whatever shape comes first gives the heights, here 4 * 2 and 2 * 2 from 'A'. Had those bytes
// been run as commands, they would have doubled the scale, and 'B' would measure 4 instead of 2. A
// description is cut to 24 characters, so the alphabet ends at X.
TEST_F(ShapeLoading, WithoutShape0TheDescriptionIsEmpty) {
  FontRec* rec = table({{'A', "A", {4, 2, 0}}, {'B', "B", {1, 0x10, 0}}});
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(fntShapeTable(rec)->description, "");
  EXPECT_EQ(rec->above, 8);
  EXPECT_EQ(rec->below, 4);
  EXPECT_EQ(rec->advance['A'], 0) << "the first entry is not measured";
  EXPECT_EQ(rec->advance['B'], 2);
  FontRec* longName = table({head("ABCDEFGHIJKLMNOPQRSTUVWXYZ")});
  EXPECT_EQ(fntShapeTable(longName)->description, "ABCDEFGHIJKLMNOPQRSTUVWX");
}

TEST_F(ShapeLoading, TooManyEntriesAreCutAndTheShapesReadFromBehindTheWholeIndex) {
  std::vector<Shape> shapes{head()};
  for (int32_t n = 1; n < kShapeEntryMax; ++n) shapes.push_back({static_cast<uint16_t>(n), "x", {1, 0x10, 0}});
  // The last entry kept gets a vector of its own, (0, 8), so that drawing it shows whether its
  // offset is right.
  shapes.back().commands = {1, 0x44, 0};
  // The header claims 20000 entries and the index is filled up to that number. The loader keeps
  // only the first kShapeEntryMax but has to skip the rest of the index to find where the shapes
  // begin.
  const std::string bytes = qvxBytes(shapes, 20000, 20000 - kShapeEntryMax);
  FontRec* rec = table(bytes);
  ASSERT_NE(rec, nullptr);
  const ShapeTable* t = fntShapeTable(rec);
  EXPECT_EQ(t->entryCount, kShapeEntryMax);
  EXPECT_EQ(t->description, "Test_Simplex");
  EXPECT_EQ(rec->above, 20);
  fntShapeStateReset();
  EXPECT_EQ(steps(rec, kShapeEntryMax - 1), (std::vector<Step>{{1, 0, 8}}));
  // Every shape lies behind the one before it, however far into the
  // shapes (the last ones past 64 KB).
  uint32_t offset = 0;
  for (int32_t at = 0; at < t->entryCount; ++at) {
    const ShapeEntry e = fntShapeEntry(t, at);
    ASSERT_EQ(e.number, at);
    ASSERT_EQ(e.offset, offset) << at;
    offset += e.length;
  }
  EXPECT_GT(offset, 0xFFFFu);
  // Cutting the index is reported once and the load still succeeds.
  ASSERT_EQ(pt::transcript().size(), 1u);
  EXPECT_EQ(pt::transcript()[0].text, "Too many entries in shape table [" + dir + "/t0.qvx]");
  // Looked up out of order: each offset is summed on first need.
  FontRec* again = table(bytes);
  ASSERT_NE(again, nullptr);
  for (int32_t at : {kShapeEntryMax - 2, 7, kShapeEntryMax - 1})
    EXPECT_EQ(fntShapeEntry(fntShapeTable(again), at).offset, fntShapeEntry(t, at).offset) << at;
}

// Each row cuts the file inside a different part, or claims more than it holds. Every case must
// return FE_IOERROR and leave the record without a table.
TEST_F(ShapeLoading, FailuresGiveTheIoErrorAndKeepNothing) {
  const std::string whole = qvxBytes({head(), {'A', "A", {1, 0x10, 0}}});
  const struct {
    const char* what;
    std::string bytes;
  } rows[] = {
      {"short header", whole.substr(0, 29)},
      {"short index", whole.substr(0, 33)},
      {"short shapes", whole.substr(0, whole.size() - 1)},
      {"an index longer than the file", qvxBytes({head()}, 500)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    int32_t rc = 0;
    EXPECT_EQ(table(r.bytes, &rc), nullptr);
    EXPECT_EQ(rc, FE_IOERROR);
    // The same from a stream with no file behind it, whose size is found
    // by seeking.
    std::string bytes = r.bytes;
    // The stream reads straight from this buffer, so the buffer has to be writable and outlive the
    // stream, hence the copy. fntReadShape leaves the stream open, and closing it is up to the
    // caller.
    std::FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    ASSERT_NE(f, nullptr);
    FontRec mem{};
    EXPECT_EQ(fntReadShape(f, "mem.qvx", &mem), FE_IOERROR);
    EXPECT_EQ(mem.shape, nullptr);
    std::fclose(f);
  }
  std::string bytes = whole;
  std::FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
  ASSERT_NE(f, nullptr);
  FontRec mem{};
  EXPECT_EQ(fntReadShape(f, "mem.qvx", &mem), 0);
  EXPECT_GE(fntShapeFind(&mem, 'A'), 0);
  std::fclose(f);
  // This record was not made by table(), so the fixture does not know of it and the test must free
  // its table itself.
  fntFreeShape(&mem);
  FontRec rec{};
  EXPECT_EQ(fntLoadShapeFile((dir + "/none.qvx").c_str(), &rec), FE_IOERROR);
  EXPECT_EQ(rec.shape, nullptr);
}

TEST_F(ShapeLoading, ALargeFileIsReadNoFurtherThanItsIndexCanAsk) {
  // Two shapes and 5 MB behind them: at most two shapes of 65535 bytes are read.
  std::string bytes = qvxBytes({head(), {'A', "A", {1, 0x10, 0}}});
  // An index entry takes 4 bytes and its length field can claim at most 0xFFFF, so the entry count
  // alone limits how much has to be read, whatever the size of the file.
  const size_t most = kShapeHeaderSize + 2 * 4 + 2 * 0xFFFF;
  bytes += std::string(5 << 20, '\x7F');
  std::FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
  ASSERT_NE(f, nullptr);
  FontRec mem{};
  ASSERT_EQ(fntReadShape(f, "mem.qvx", &mem), 0);
  EXPECT_LE(std::ftell(f), static_cast<long>(most));
  std::fclose(f);
  EXPECT_EQ(fntShapeTable(&mem)->description, "Test_Simplex");
  fntShapeStateReset();
  EXPECT_EQ(steps(&mem, 'A'), (std::vector<Step>{{1, 2, 0}}));
  fntFreeShape(&mem);
  // From a file on disk the same; an index asking for more than the file
  // holds fails.
  FontRec* rec = table(bytes);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->advance['A'], 2);
  std::vector<Shape> many{head()};
  // Each of the 99 shapes claims 0xFFFF bytes, together 99 * 65535 = 6487965, more than the 5 MB
  // that follow, so the load must fail and not accept a shorter block.
  for (uint16_t n = 1; n < 100; ++n) many.push_back({n, "", {0}, true, 0xFFFF});
  const std::string claims = qvxBytes(many) + std::string(5 << 20, '\x7F');  // 6.5 MB asked for
  int32_t rc = 0;
  EXPECT_EQ(table(claims, &rc), nullptr);
  EXPECT_EQ(rc, FE_IOERROR);
}

// Damaged shapes read nothing outside their own bytes (the sanitizers see it).
TEST_F(ShapeLoading, DamagedShapesStayInsideTheirBytes) {
  // In the first row the bytes 1 and 0x10 would draw a step if they were taken as commands, but
  // without a NUL they still belong to the name. In the cut rows a command whose operands are
  // incomplete does nothing, while the complete pairs before it are still drawn.
  const struct {
    const char* what;
    Shape shape;
    std::vector<Step> want;
  } rows[] = {
      {"a name without a NUL has no commands", {'A', "AB\x01\x10", {}, false}, {}},
      {"code 9 cut", {'A', "A", {1, 9, 1, 1, 2}}, {{1, 2, 2}}},
      {"code 13 cut", {'A', "A", {1, 13, 1, 1, 0, 2}}, {{1, 2, 2}}},
      {"code 8 cut", {'A', "A", {1, 8, 1}}, {}},
      {"code 11 cut", {'A', "A", {1, 11, 0, 0, 0}}, {}},
      {"code 7 0 cut", {'A', "A", {1, 7, 0, 1}}, {}},
      {"an empty shape", {'A', "", {}, false}, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // The shape is last in the table, so reading past it leaves the block.
    FontRec* rec = table({head(), r.shape});
    ASSERT_NE(rec, nullptr);
    fntShapeStateReset();
    fntShapeUnderline = true;
    std::vector<Step> s = steps(rec, 'A');
    fntShapeUnderline = false;
    fntShapeStateReset();
    EXPECT_EQ(steps(rec, 'A'), r.want);
    // The three extra steps are the move under the text, the line and the move back up; they come
    // even when the shape drew nothing.
    EXPECT_EQ(s.size(), r.want.size() + 3) << "an underline ends even a cut shape";
  }
  // The heights read from a first shape too short for them.
  FontRec* rec = table({{0, "x", {5}}});
  ASSERT_NE(rec, nullptr);
  // The single byte 5 gives the height above as 10, and the missing second byte counts as 0.
  EXPECT_EQ(rec->above, 10);
  EXPECT_EQ(rec->below, 0);
}

// ---- Through the font catalogue ----------------------------------------------------------

TEST_F(ShapeLoading, TheCatalogueLoadsATableByItsFirstShapesName) {
  // The extension is in capitals and the name has an underscore and a trailing number, yet the
  // font is asked for below as "ISO Simplex", whose length of 11 is passed along.
  const std::string path = write("iso.QVX", qvxBytes({head("ISO_Simplex 2"),
                                                      {30, "below 31", {0x10, 0}},
                                                      {' ', "space", {0x40, 0}},
                                                      {'A', "A", {1, 0x13, 0x1D, 2, 0x10, 0}},
                                                      {'B', "B", {1, 9, 3, 4, 2, static_cast<uint8_t>(-1), 0, 0, 0}},
                                                      {255, "y", {2, 8, 5, 0, 0}}}));
  ASSERT_EQ(fntVFontInit(path.data(), static_cast<int32_t>(path.size())), 0);
  int32_t index = -1;
  ASSERT_EQ(fntLoad("ISO Simplex", 11, &index), 0);
  FontRec* rec = font(index);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->kind, kFntKindShape);
  EXPECT_EQ(rec->isSystem, 0);
  // The widths are registered under this name, not under the name the font was loaded by.
  const PdfWidths* w = pdfWidthsFind("Plotter");
  ASSERT_NE(w, nullptr);
  for (int32_t code = 31; code < 256; ++code) EXPECT_EQ(w->widths[code], rec->advance[code]) << code;
  EXPECT_EQ(rec->advance[30], 2);
  // The PDF widths start at code 31, so shape 30 keeps its advance in the record but has no width
  // here.
  EXPECT_EQ(w->widths[30], 0);
  EXPECT_EQ(w->widths[' '], 8);
  EXPECT_EQ(w->widths[255], 10);
  // A glyph's advance is its pen displacement.
  for (int32_t code : {int32_t{' '}, int32_t{'A'}, int32_t{'B'}, 255}) {
    SCOPED_TRACE(code);
    fntShapeStateReset();
    // 'B' moves by code 9 through (3, 4) and (2, -1), which makes 5 * 2 = 10 across, and 255 moves
    // the same 10 with the pen up: the advance does not depend on whether the motion is drawn.
    EXPECT_EQ(sum(steps(rec, code)).dx, rec->advance[code]);
  }
  ASSERT_EQ(fntRelease(index), 0) << "unloading frees the table (the sanitizer sees a leak)";
}

}  // namespace
