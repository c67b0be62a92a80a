// The dash engine as the device sees it: pieces recorded on a memory DC at
// 1000 device units per world unit, against the stated pieces and against an
// independent model of the pattern along the path; and the line-font table.
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "model/ctm.h"
#include "model/lnfont.h"
#include "model/tbl.h"
#include "platform/src/gdi_entry.h"
#include "tests/gx/gx_testing.h"
#include "gx/gxcore.h"

using namespace gxtest;

namespace {

// Draws dashed lines through the engine and reads back what reached the memory DC. DashFixture
// sets a matrix of 1000 device units per world unit, routes the engine's move and line seams to gx
// and records the calls; Pattern builds the dash record that a test makes current. Tests then
// compare the joined stretches, and the engine's place in the pattern as curN and curPhase report
// it. The later FontTable tests leave drawing aside and work on the table of named fonts, opened
// and closed around each test.
constexpr double kDevicePerUnit = 1000;

// Counts moves and lines alike, so a test can bound the work the engine hands to the device. The
// fixture sets it back to zero.
int64_t deviceCalls = 0;
void deviceMove(int32_t x, int32_t y) {
  ++deviceCalls;
  gxMoveTo(POINT{x, y});
}
void deviceLine(int32_t x, int32_t y) {
  ++deviceCalls;
  gxLineTo(POINT{x, y});
}
void noDevice(int32_t, int32_t) {}
// Reads the limit when called, so the engine sees the value in force at that moment.
int64_t gxLimit() { return gxCore.limitK; }

using Interval = std::pair<double, double>;

// The drawn stretches of x along a horizontal line, adjoining pieces joined.
std::vector<Interval> drawnAlongX(const std::vector<gdi::CallRecord>& calls) {
  std::vector<Interval> out;
  double at = 0;
  for (const auto& c : calls) {
    // A move only shifts the start of the next piece; it adds no interval by itself.
    if (c.name == "MoveTo") at = static_cast<double>(c.args[0]);
    if (c.name != "LineTo") continue;
    const double to = static_cast<double>(c.args[0]);
    // Exact comparison works because device coordinates are whole numbers. A move to 0 and lines
    // to 100 and 250 give the single stretch {0, 250}.
    if (!out.empty() && out.back().second == at)
      out.back().second = to;
    else
      out.emplace_back(at, to);
    at = to;
  }
  return out;
}

struct DashFixture : GxTest {
  MemDc m{1200, 50};
  PortOn port{m.dc};
  std::vector<gdi::CallRecord> calls;
  DashFixture() {
    ctmInit();
    // Row by row, x and y are multiplied by 1000 and z is kept, so a dash of 0.25 shows up as 250.
    const double scale[16] = {kDevicePerUnit, 0, 0, 0, 0, kDevicePerUnit, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ctmSet(scale, 0);
    // The reset comes before the three assignments, since it would otherwise undo them.
    lnfontViewSeamsReset();
    lnfontViewSeams.gxMoveTo = deviceMove;
    lnfontViewSeams.gxLineTo = deviceLine;
    lnfontViewSeams.deviceLimit = gxLimit;
    lnfontReset();
    deviceCalls = 0;
    // Recording starts last, so calls holds nothing from the setup.
    gdi::recordInto(m.dc, &calls);
  }
  ~DashFixture() override {
    // The recorder keeps a pointer to calls and must let go of it before the vector is destroyed.
    gdi::recordInto(m.dc, nullptr);
    lnfontReset();
    lnfontViewSeamsReset();
    ctmClose();
  }
  static void moveTo(double x, double y) {
    const double p[3] = {x, y, 0};
    lnfontMoveTo(p);
  }
  static void lineTo(double x, double y) {
    const double p[3] = {x, y, 0};
    lnfontLineTo(p);
  }
};

// Owns a dash record for the length of a test. The lengths are copied in before lnfontSum, which
// derives the total from them. Lists here have an even number of entries, drawn dashes and gaps in
// turn.
struct Pattern {
  LnfontDash* dash;
  explicit Pattern(std::initializer_list<float> lengths) : dash(lnfontAlloc(static_cast<int32_t>(lengths.size()))) {
    std::copy(lengths.begin(), lengths.end(), dash->dashes);
    lnfontSum(dash);
  }
  ~Pattern() { lnfontFree(dash); }
};

// The engine's n counts down from the number of dashes: with two, 2 means the drawn dash and 1 the
// gap after it.
int32_t curN() {
  int32_t n = 0;
  GetCurDush(&n);
  return n;
}
// The distance already used up within the dash that curN names, in world units.
float curPhase() {
  float phase = 0;
  GetCurPhase(&phase);
  return phase;
}

}  // namespace

TEST_F(DashFixture, AUnitLineCutsIntoTheStatedPiecesAndEndsInsideTheLastDrawnDash) {
  Pattern pattern{0.25f, 0.125f};
  lnfontSet(pattern.dash);
  moveTo(0, 0);
  lineTo(1, 0);
  // Drawn to 0.25, gap to 0.375, drawn to 0.625, gap to 0.75, drawn to 1. The line ends exactly
  // where a dash does, and the engine stays in that dash with its full 0.25 used instead of
  // stepping into the gap.
  EXPECT_EQ(drawnAlongX(calls), (std::vector<Interval>{{0, 250}, {375, 625}, {750, 1000}}));
  EXPECT_EQ(curN(), 2);
  EXPECT_FLOAT_EQ(curPhase(), 0.25f);
}

TEST_F(DashFixture, ThePatternCarriesOverFromOneLineToTheNext) {
  Pattern pattern{0.25f, 0.125f};
  lnfontSet(pattern.dash);
  moveTo(0, 0);
  lineTo(0.1, 0);
  lineTo(0.3, 0);
  // The second line finishes the dash the first one began: pieces 0 to 100 and 100 to 250 join,
  // and the last 0.05 falls in the gap.
  EXPECT_EQ(drawnAlongX(calls), (std::vector<Interval>{{0, 250}}));
  EXPECT_EQ(curN(), 1);  // in the gap from 0.25
  EXPECT_NEAR(curPhase(), 0.05f, 1e-6);
}

TEST_F(DashFixture, APatternTooFineForTheDeviceDrawsSolidAndKeepsItsPlace) {
  Pattern pattern{0.001f, 0.0005f};  // 1.5 device units a repeat
  lnfontSet(pattern.dash);
  lnfontSetPhase(0.0002f);
  // The place set by the phase is noted before drawing and compared exactly afterwards, because
  // the solid path must not advance the pattern at all.
  const int32_t n = curN();
  const float phase = curPhase();
  moveTo(0, 0);
  lineTo(1, 0);
  EXPECT_EQ(drawnAlongX(calls), (std::vector<Interval>{{0, 1000}}));
  EXPECT_EQ(curN(), n);
  EXPECT_EQ(curPhase(), phase);
}

TEST_F(DashFixture, PhaseSettingWrapsNegativeDistancesAndStaysInAnExactlyEndedDash) {
  Pattern pattern{0.25f, 0.125f};
  lnfontSet(pattern.dash);
  struct Case {
    float at;
    int32_t n;
    float phase;
  };
  // With a repeat of 0.375, -0.1 wraps to 0.275, which is 0.025 into the gap. 0.25 stays at the
  // end of the drawn dash, while 0.375 is a whole repeat and returns to its start.
  for (const Case& c : {Case{-0.1f, 1, 0.025f}, Case{0.25f, 2, 0.25f}, Case{0.3f, 1, 0.05f}, Case{0.375f, 2, 0.0f}}) {
    lnfontSetPhase(c.at);
    EXPECT_EQ(curN(), c.n) << c.at;
    EXPECT_NEAR(curPhase(), c.phase, 1e-6) << c.at;
  }
}

TEST_F(DashFixture, PackedPhasesPickADashAndSixteenthsOfIt) {
  Pattern pattern{0.25f, 0.125f};
  lnfontSet(pattern.dash);
  struct Case {
    int32_t packed, n;
    float phase;
  };
  // The high four bits choose the dash, modulo the count, and the low four give sixteenths of it.
  // 0x14 is dash 1 at 4/16 of 0.125, or 0.03125; 0x2F is index 2, taken as 0, at 15/16 of 0.25, or
  // 0.234375.
  for (const Case& c : {Case{0x00, 2, 0}, Case{0x08, 2, 0.125f}, Case{0x14, 1, 0.03125f}, Case{0x2F, 2, 0.234375f}}) {
    lnfontSetPhaseIndex(c.packed);
    EXPECT_EQ(curN(), c.n) << c.packed;
    EXPECT_FLOAT_EQ(curPhase(), c.phase) << c.packed;
  }
  LnfontDash* empty = lnfontAlloc(0);
  lnfontSet(empty);
  lnfontSetPhaseIndex(0x35);  // no dash to index: nothing changes
  EXPECT_EQ(curN(), 0);
  lnfontFree(empty);
}

TEST_F(DashFixture, AnOddRecordIsReportedAndStaysCurrent) {
  Pattern pattern{0.25f, 0.125f};
  // The count is made odd by hand after the allocation, and put back at the end so that Pattern
  // frees the record as it was allocated.
  pattern.dash->count = 1;
  lnfontSet(pattern.dash);
  EXPECT_EQ(lnfontCurrent(), pattern.dash);
  ASSERT_EQ(panics().size(), 1u);
  EXPECT_EQ(panics()[0], "lnfontSet: ndash must be even");
  pattern.dash->count = 2;
}

TEST_F(DashFixture, AZeroLengthLineDrawsNothing) {
  Pattern pattern{0.25f, 0.125f};
  lnfontSet(pattern.dash);
  moveTo(0.5, 0);
  // Drops whatever the move recorded, so only the calls of the line itself are judged.
  calls.clear();
  lineTo(0.5, 0);
  EXPECT_TRUE(drawnAlongX(calls).empty());
}

TEST_F(DashFixture, AHugeLineAtExtremeZoomCostsWorkByItsVisiblePieces) {
  // Multiplies by 10000 and shifts x by 500, so a 0.25 dash is 2500 device units long and its gap
  // 1250.
  const double zoom[16] = {1e4, 0, 0, 500, 0, 1e4, 0, 20, 0, 0, 1, 0, 0, 0, 0, 1};
  ctmSet(zoom, 0);
  Pattern pattern{0.25f, 0.125f};
  lnfontSet(pattern.dash);
  moveTo(-5e6, 0);
  lineTo(5e6, 0);
  // 3750 device units a repeat, 2.7 million repeats; the limit is +-2000.
  EXPECT_LT(deviceCalls, 20);
  std::vector<Interval> visible;
  // Keeps pieces that touch the limit as well: the one from -4500 ends exactly on -2000. Pieces
  // farther out may be drawn or skipped without changing the result.
  for (const auto& piece : drawnAlongX(calls))
    if (piece.second >= -2000 && piece.first <= 2000) visible.push_back(piece);
  // Drawn from the start -5e10 + 500 every 3750 for 2500; -5e10 is 2500
  // more than a multiple of 3750.
  EXPECT_EQ(visible, (std::vector<Interval>{{-4500, -2000}, {-750, 1750}}));
}

TEST_F(DashFixture, TheViewAdjustmentLeavesTheRecordUntouched) {
  Pattern pattern{0.25f, 0.125f};
  lnfontViewSeams.viewAdjust = [] { return 3.0; };
  lnfontSet(pattern.dash);
  moveTo(0, 0);
  lineTo(0.1, 0);
  std::vector<uint32_t> before;
  // The floats are compared as bit patterns, so even a last-bit drift from applying the adjustment
  // and taking it back would show after a million lines.
  for (int i = 0; i < 2; ++i) before.push_back(std::bit_cast<uint32_t>(pattern.dash->scaled[i]));
  before.push_back(std::bit_cast<uint32_t>(pattern.dash->scaledTotal));
  // Only the first line stays in calls; the loop below draws with the recorder off and the device
  // seams doing nothing.
  gdi::recordInto(m.dc, nullptr);
  lnfontViewSeams.gxMoveTo = lnfontViewSeams.gxLineTo = noDevice;
  for (int i = 0; i < 1000000; ++i) lineTo(i % 2 ? 0.0 : 0.1, 0);
  std::vector<uint32_t> after;
  for (int i = 0; i < 2; ++i) after.push_back(std::bit_cast<uint32_t>(pattern.dash->scaled[i]));
  after.push_back(std::bit_cast<uint32_t>(pattern.dash->scaledTotal));
  EXPECT_EQ(after, before);
  // Adjusted by 3, the first drawn dash is a third as long.
  EXPECT_EQ(drawnAlongX(calls), (std::vector<Interval>{{0, 83}}));
}

// Random patterns over random polylines: the drawn stretches, mapped back to
// distances along the path, are those the pattern marks from its phase.
TEST_F(DashFixture, RandomPatternsOverRandomPolylinesDrawWhatThePatternMarks) {
  // A fixed seed gives the same rounds on each run with the same library, so a reported round
  // number can be repeated.
  std::mt19937 rng(32);
  std::uniform_real_distribution<double> lengthOf(0.03, 0.3), coordinate(0.05, 1.1), startAt(-1, 1);
  std::uniform_int_distribution<int> pairs(1, 4), corners(1, 6);
  gdi::recordInto(m.dc, nullptr);
  for (int round = 0; round < 200; ++round) {
    // Twice one to four pairs gives 2 to 8 entries, an even count as lnfontSet requires.
    std::vector<float> dashes(2 * static_cast<size_t>(pairs(rng)));
    for (float& d : dashes) d = static_cast<float>(lengthOf(rng));
    std::unique_ptr<LnfontDash, void (*)(LnfontDash*)> owned(lnfontAlloc(static_cast<int32_t>(dashes.size())),
                                                            lnfontFree);
    LnfontDash* dash = owned.get();
    std::copy(dashes.begin(), dashes.end(), dash->dashes);
    lnfontSum(dash);
    lnfontSet(dash);
    const float start = static_cast<float>(startAt(rng));
    lnfontSetPhase(start);

    // Each line's calls, with the distance along the path where it starts.
    std::vector<Interval> drawn;
    double travelled = 0;
    double from[2] = {coordinate(rng), coordinate(rng)};
    moveTo(from[0], from[1]);
    const int lines = corners(rng);
    for (int i = 0; i < lines; ++i) {
      const double to[2] = {coordinate(rng), coordinate(rng)};
      calls.clear();
      gdi::recordInto(m.dc, &calls);
      lineTo(to[0], to[1]);
      gdi::recordInto(m.dc, nullptr);
      const double length = std::hypot(to[0] - from[0], to[1] - from[1]);
      const double ux = (to[0] - from[0]) / length, uy = (to[1] - from[1]) / length;
      // Projects a device point onto the line's direction and adds the path length before this
      // line, turning it into a distance along the whole polyline.
      auto along = [&](const gdi::CallRecord& c) {
        const double dx = c.args[0] / kDevicePerUnit - from[0], dy = c.args[1] / kDevicePerUnit - from[1];
        return travelled + dx * ux + dy * uy;
      };
      double at = travelled;
      for (const auto& c : calls) {
        if (c.name == "MoveTo") at = along(c);
        if (c.name != "LineTo") continue;
        const double next = along(c);
        if (next - at > 1e-9) {
          // Joins a dash that was cut at a corner or moved slightly by rounding to device units.
          // The tolerance of 0.0025 is far below the shortest gap of 0.03, so a real gap is not
          // closed.
          if (!drawn.empty() && at - drawn.back().second < 2.5e-3)
            drawn.back().second = next;
          else
            drawn.emplace_back(at, next);
        }
        at = next;
      }
      travelled += length;
      from[0] = to[0];
      from[1] = to[1];
    }

    // The model: dash j covers [offset_j, offset_j + d_j) of each repeat.
    double total = 0;
    for (float d : dashes) total += d;
    // fmod keeps the sign of its first argument, so a negative start needs one total added: -0.1
    // in a repeat of 0.75 becomes 0.65.
    double phase = std::fmod(static_cast<double>(start), total);
    if (phase < 0) phase += total;
    std::vector<Interval> expected;
    // The first repeat begins phase before the path does; what lies outside the path is clipped
    // off below.
    for (double base = -phase; base < travelled; base += total) {
      double offset = base;
      // The offset must grow before j does, since it needs the length of the dash just handled. It
      // also runs on continue, so gaps still move the offset.
      for (size_t j = 0; j < dashes.size(); offset += dashes[j], ++j) {
        if (j % 2) continue;
        const double lo = std::max(offset, 0.0), hi = std::min(offset + dashes[j], travelled);
        if (hi - lo <= 3e-3) continue;  // too short to compare at one device unit
        if (!expected.empty() && lo - expected.back().second < 2.5e-3)
          expected.back().second = hi;
        else
          expected.emplace_back(lo, hi);
      }
    }
    // Applies the same minimum length as the model, so that slivers do not upset the count.
    std::erase_if(drawn, [](const Interval& i) { return i.second - i.first <= 3e-3; });
    ASSERT_EQ(drawn.size(), expected.size()) << "round " << round;
    for (size_t i = 0; i < drawn.size(); ++i) {
      EXPECT_NEAR(drawn[i].first, expected[i].first, 1e-3) << "round " << round << " piece " << i;
      EXPECT_NEAR(drawn[i].second, expected[i].second, 1e-3) << "round " << round << " piece " << i;
    }
    // Deselects the record before owned frees it at the end of the round.
    lnfontSet(nullptr);
  }
}

// ---- The line-font table -----------------------------------------------------

struct FontTable : ::testing::Test {
  FontTable() { linefontTableInit(); }
  ~FontTable() override { linefontClose(); }
};

TEST_F(FontTable, StartsWithTheFourDeviceStylesWithoutPatterns) {
  const char* names[] = {"Solid", "Dotted", ".reserve1", ".reserve2"};
  for (int32_t i = 0; i < 4; ++i) {
    const char* text = nullptr;
    int32_t length = 0;
    ASSERT_EQ(linefontNumToName(i, &text, &length), 0);
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), names[i]);
    // Starts as a non-null value, so the test sees that linefontGet clears it for a font without a
    // pattern.
    LnfontDash* out = reinterpret_cast<LnfontDash*>(1);
    EXPECT_EQ(linefontGet(i, &out), nullptr);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(linefontNameToNum("dotted", 6), 1);
  EXPECT_LT(linefontNameToNum("Dashed", 6), 0);
  EXPECT_EQ(linefontTable()->maximum, kLnfontMax);
}

TEST_F(FontTable, DefiningStoresAbsoluteDashesAndRenamesAboveTheDeviceStyles) {
  const double values[] = {-0.25, 0.125, 0.5};
  // Three values become four entries, a zero gap making the count even, and -0.25 is stored as
  // 0.25. The total is 0.25 + 0.125 + 0.5 + 0.
  ASSERT_EQ(linefontDefine(0, "Dashed", 6, 3, values), 0);
  const int32_t font = linefontNameToNum("Dashed", 6);
  ASSERT_EQ(font, 4);
  LnfontDash* dash = linefontGet(font, nullptr);
  ASSERT_NE(dash, nullptr);
  ASSERT_EQ(dash->count, 4);
  EXPECT_EQ(std::vector<float>(dash->dashes, dash->dashes + 4), (std::vector<float>{0.25f, 0.125f, 0.5f, 0}));
  EXPECT_FLOAT_EQ(dash->total, 0.875f);

  EXPECT_EQ(linefontDefine(font, "Long", 4, 0, nullptr), 0);  // renamed, pattern kept
  EXPECT_EQ(linefontNameToNum("Long", 4), font);
  EXPECT_EQ(linefontGet(font, nullptr), dash);
  // Number 9 has no font to rename, so the call fails instead of creating one.
  EXPECT_LT(linefontDefine(9, "Nine", 4, 0, nullptr), 0);
}

TEST_F(FontTable, SelectingMakesThePatternCurrentAndAMissingFontChangesNothing) {
  // Static, so that the lambda can write it without a capture and still convert to a plain
  // function pointer.
  static int32_t style = -1;
  lnfontViewSeams.gxLineStyle = [](int32_t s) { style = s; };
  const double values[] = {0.25, 0.125};
  ASSERT_EQ(linefontDefine(0, "Dashed", 6, 2, values), 0);
  linefontSelect(4);
  EXPECT_EQ(lnfontCurrent(), linefontGet(4, nullptr));
  EXPECT_EQ(style, 4);
  linefontSelect(17);
  EXPECT_EQ(style, 4);
  EXPECT_EQ(lnfontCurrent(), linefontGet(4, nullptr));
  // A device style is still passed on to gx, but it has no dashes, so the current pattern becomes
  // null.
  linefontSelect(1);
  EXPECT_EQ(lnfontCurrent(), nullptr);
  EXPECT_EQ(style, 1);
  lnfontViewSeamsReset();
}

TEST_F(FontTable, FittingPlacesWholeRepeatsBetweenTheGivenPhases) {
  const double half[] = {0.25, 0.25};
  ASSERT_EQ(linefontDefine(0, "Half", 4, 2, half), 0);
  struct Case {
    int32_t font;
    double length;
    uint8_t start, end;
    float factor;
  };
  // The factor is the length over whole repeats plus the end phase less the start phase. 10.1
  // holds 20 repeats of 0.5, giving 10.1 / 10. End 0x18 is dash 1 at 8/16, 0.375 into the repeat,
  // so 19 repeats fit and 9.5 + 0.375 = 9.875. Where no repeat fits, or the font has no pattern,
  // the factor is 1.
  const Case cases[] = {
      {4, 10, 0x00, 0x00, 1.0f},            // m = 20
      {4, 10.1, 0x00, 0x00, 1.01f},         // m = 20, stretched
      {4, 0.2, 0x00, 0x00, 1.0f},           // half a repeat does not fit
      {1, 10.1, 0x00, 0x00, 1.0f},          // a device style
      {4, 10, 0x00, 0x18, 10.0f / 9.875f},  // ends halfway into the gap: m = 19
      {4, 10, 0x28, 0x28, 1.0f},            // index 2 is taken modulo 2
  };
  for (const Case& c : cases) {
    // Zero is no valid factor, so a call that left f unwritten would fail the comparison.
    float f = 0;
    linefontFitScale(c.font, c.length, c.start, c.end, &f);
    EXPECT_FLOAT_EQ(f, c.factor) << c.font << " " << c.length << " " << int{c.end};
  }
}
