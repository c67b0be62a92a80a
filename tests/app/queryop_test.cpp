// The query, dialog and event built-ins: strokes, point queries, the value
// formatter, the yes/no question, colours, icons and event subscriptions.
#include <string>
#include <vector>

#include "app/misc.h"
#include "app/queryop.h"
#include "model/event.h"
#include "platform/testing.h"
#include "tests/tools/tools_testing.h"

namespace {

// Drives the query, dialog and event operators from scripts, with the user's part supplied
// beforehand: queued pointer positions for strokes and queries, and pushed answers for dialogs.
// Results come back on the operand stack, so the tests pop them in reverse order of pushing. The
// added operator kxEvent lets a script broadcast an event code itself. Pushed answers are cleared
// on both sides of a test, and subscriptions and events are closed before the base fixture goes
// down, so nothing reaches the next test.
class QueryOps : public tools_testing::Tools {
 protected:
  void SetUp() override {
    Tools::SetUp();
    miscOpsInit();
    feInstallOpDS<raiseEvent>("kxEvent", "I");
    platform::testing::clearAnswers();
  }
  void TearDown() override {
    queryOpsClose();
    eventClose();
    platform::testing::clearAnswers();
    Tools::TearDown();
  }
  static int raiseEvent(int32_t code) {
    eventBroadcast(code, nullptr);
    return 0;
  }
  static std::string popText() {
    FeObj v;
    fePopOpStack(&v);
    const char* text = nullptr;
    int32_t n = 0;
    // Copies the bytes before the value is freed, as the text may belong to it. A value that is no
    // text gives a marker, so the comparison fails with a readable message.
    std::string out = feValText(&v, &text, &n) == 0 ? std::string(text, static_cast<size_t>(n)) : "<not text>";
    feFree(&v);
    return out;
  }
  // A value of another type also reads as false, so a false result alone does not prove that a
  // boolean was pushed.
  static bool popBool() {
    FeObj v;
    fePopOpStack(&v);
    const bool b = feIs(&v, FeType::Bool) && feValBool(&v);
    feFree(&v);
    return b;
  }
};

TEST(StrokeCode, CellsAndCrossings) {
  struct Row {
    const char* what;
    std::vector<POINT> pts;
    int32_t code;
  };
  // The leading digit goes with where the stroke starts: 4 at the left, 6 at the right, 2 at the
  // top, 5 in the middle. The low four digits are the same for both horizontal directions, so just
  // the leading digit tells them apart.
  const Row rows[] = {
      {"left to right across a wide box", {{0, 50}, {30, 50}, {60, 51}, {100, 50}}, 0x40101},
      {"right to left", {{100, 50}, {50, 50}, {0, 50}}, 0x60101},
      {"top to bottom across a tall box", {{50, 0}, {50, 50}, {50, 100}}, 0x21010},
      {"a single point sits in the middle cell", {{5, 5}}, 0x50000},
      {"a small tick is too short to split", {{0, 0}, {5, 0}}, 0x50000},
  };
  for (const Row& r : rows)
    EXPECT_EQ(queryStrokeCode(r.pts.data(), static_cast<int32_t>(r.pts.size())), r.code) << r.what;
}

TEST_F(QueryOps, StrokeFollowsTheHeldButton) {
  queue({{10, 50}, {60, 50}, {110, 50}, {160, 50}});
  ASSERT_EQ(run("[10 50] aTrackStroke"), 0);
  // The code lies on top, then the last point, then the first. It equals the table's code for a
  // left to right stroke.
  EXPECT_EQ(popReal(), 0x40101);
  EXPECT_EQ(popReals(), (std::vector<double>{160, 50}));
  EXPECT_EQ(popReals(), (std::vector<double>{10, 50}));
}

TEST_F(QueryOps, FormatSubstitutesValues) {
  struct Row {
    const char* script;
    const char* text;
  };
  const Row rows[] = {
      {"[1 2.5 (abc)] (^0-^1-^2)", "1-2.5-abc"},
      {"[1 2.5 (abc)] (^9)", "???"},
      {"42 (^0 and ^1)", "42 and ???"},
      {"null (^0)", "???"},
      {"true (a^b^)", "ab"},
      {"[/n [1 [2]] false] (^0 ^1 ^2)", "n [1 [2]] false"},
  };
  for (const Row& r : rows) {
    ASSERT_EQ(run(std::string(r.script) + " aFormat"), 0) << r.script;
    EXPECT_EQ(popText(), r.text) << r.script;
  }
  // A long array ends with "..." within its 64 characters.
  ASSERT_EQ(run("[[ 0 1 40 { pop (abcdefghij) } for ]] (^0) aFormat"), 0);
  // The loop pushes 41 strings of ten characters, far more than the limit, so the text has to be
  // cut while the closing bracket is kept.
  const std::string text = popText();
  EXPECT_LE(text.size(), 64u + 3u) << text;
  EXPECT_NE(text.find("...]"), std::string::npos) << text;
}

TEST_F(QueryOps, FormatOfASelfContainingArrayEnds) {
  // Element 0 of the array is the array itself, so ^0 prints an array that contains itself without
  // end. The output has to stay bounded instead of recursing.
  ASSERT_EQ(run("/a 2 array def a 0 a put a 1 7 put a (^0) aFormat"), 0);
  const std::string text = popText();
  EXPECT_LE(text.size(), 255u);
  EXPECT_EQ(text.front(), '[');
  ASSERT_EQ(run("a 0 null put"), 0);  // the interpreter frees no cycles
}

TEST_F(QueryOps, FormatTooLongFails) {
  std::string big(200, 'x');
  // The 400 characters contain no caret, so plain text alone runs into the limit.
  EXPECT_EQ(run("null (" + big + big + ") aFormat"), -1);
  feStackClear(feOperandStack);
}

TEST_F(QueryOps, QuestionIsTrueForNo) {
  // The answer No pushes true, so a script that asks must treat true as the refusal.
  for (const auto& [answer, no] : {std::pair{"box IDNO", true}, std::pair{"box IDYES", false}}) {
    platform::testing::pushAnswer(answer);
    ASSERT_EQ(run("(QKeep the changes?) aQuestion"), 0);
    EXPECT_EQ(popBool(), no) << answer;
  }
}

TEST_F(QueryOps, PickColorAnswersBytesTimes256) {
  platform::testing::pushAnswer("color 255 128 0");
  ASSERT_EQ(run("[0 0] (Colour) [512 0 0] aPickColor"), 0);
  EXPECT_TRUE(popBool());
  EXPECT_EQ(popReals(), (std::vector<double>{255 * 256, 128 * 256, 0}));
  ASSERT_FALSE(platform::testing::transcript().empty());
  // The dialog receives bytes, so the start component 512 arrives as 512 / 256 = 2.
  EXPECT_EQ(platform::testing::transcript().back().text, "2 0 0");
  // Cancelled: the start colour comes back.
  platform::testing::pushAnswer("cancel");
  ASSERT_EQ(run("[0 0] (Colour) [512 768 1024] aPickColor"), 0);
  EXPECT_FALSE(popBool());
  // A cancel still leaves a colour under the false, so a script has to pop it in both cases.
  EXPECT_EQ(popReals(), (std::vector<double>{512, 768, 1024}));
}

TEST_F(QueryOps, CustomColorsRoundTripAndCheckTheIndex) {
  ASSERT_EQ(run("15 [65535 256 0] aCustomColorSet 15 aCustomColorGet"), 0);
  // Colours are kept as bytes: 65535 becomes 255 and returns as 65280, while 256 becomes 1 and
  // returns unchanged. Index 15 is the last one accepted.
  EXPECT_EQ(popReals(), (std::vector<double>{255 * 256, 256, 0}));
  EXPECT_EQ(run("16 aCustomColorGet"), FE_RANGECHECK);
  feStackClear(feOperandStack);
  EXPECT_EQ(run("-1 [0 0 0] aCustomColorSet"), FE_RANGECHECK);
  feStackClear(feOperandStack);
}

TEST_F(QueryOps, SystemIconsByName) {
  for (const char* name : {"stop", "note", "warn", "caution", "STOP"}) {
    ASSERT_EQ(run(std::string("(") + name + ") aSystemIcon"), 0);
    EXPECT_NE(popReal(), -1) << name;
  }
  ASSERT_EQ(run("(nosuchicon) aSystemIcon"), 0);
  // An unknown name is no error: the call succeeds and pushes -1. "STOP" above shows that case
  // does not matter.
  EXPECT_EQ(popReal(), -1);
}

TEST_F(QueryOps, OnEventRunsOnceAtTheEndOfTheCommand) {
  ASSERT_EQ(run("/hits 0 def { /hits hits 1 add def } (change) (layer) aOnEvent"), 0);
  // An unknown event name is accepted without an error.
  ASSERT_EQ(run("{ /other true def } (nosuch) (layer) aOnEvent"), 0);
  // The event just marks the procedure as due, so hits is still 0 below. The 0x101 broadcast, the
  // end of a command, runs it; the second one finds nothing due.
  eventBroadcast(kEvKindLayer | 7, nullptr);
  EXPECT_EQ(run("hits"), 0);
  EXPECT_EQ(popReal(), 0);
  eventBroadcast(0x101, nullptr);
  eventBroadcast(0x101, nullptr);
  ASSERT_EQ(run("hits"), 0);
  EXPECT_EQ(popReal(), 1);
}

TEST_F(QueryOps, OnEventStopsAnEndlessChainAfterElevenPasses) {
  // The procedure raises the very change it subscribes to, so each pass makes the next one due.
  // The chain ends because the passes are bounded, not because it settles.
  ASSERT_EQ(run("/passes 0 def { /passes passes 1 add def 16#20007 kxEvent } (change) (layer) aOnEvent"), 0);
  eventBroadcast(kEvKindLayer | 7, nullptr);
  eventBroadcast(0x101, nullptr);
  ASSERT_EQ(run("passes"), 0);
  EXPECT_EQ(popReal(), 11);
  // A failing procedure is logged and does not stop the others.
  ASSERT_EQ(run("/bugs 0 def /aBug { /bugs bugs 1 add def } def /ok 0 def "
                "{ 1 0 idiv } (new) (model) aOnEvent { /ok ok 1 add def } (new) (model) aOnEvent"),
            0);
  eventBroadcast(kEvKindModel | 1, nullptr);
  eventBroadcast(0x101, nullptr);
  ASSERT_EQ(run("bugs ok"), 0);
  // The first pop is ok and the second is bugs: the division by zero called aBug once, and the
  // second procedure still ran.
  EXPECT_EQ(popReal(), 1);
  EXPECT_EQ(popReal(), 1);
}

TEST_F(QueryOps, QueryLengthPushesTheWorldDistanceAndKeepsTheBuffer) {
  // Puts one point into the buffer beforehand, so the checks below can show that the query left it
  // as it was.
  const IePoint kept{{1, 2, 3}, nullptr, 'n', 0};
  iePreset(&kept, 1);
  queue({{50, 50}, {100, 50}, {150, 50}});
  ASSERT_EQ(run("[50 50] (Length) aQuery"), 0);
  EXPECT_TRUE(popBool());
  double a[3], b[3];
  // The expected distance runs from the starting position to the last queued one, both mapped to
  // the work plane, so it does not depend on the view's scale.
  const int32_t pa[2] = {50, 50}, pb[2] = {150, 50};
  vwScreenToWPlane(pa, a);
  vwScreenToWPlane(pb, b);
  EXPECT_NEAR(popReal(), PtDistance3(a, b), 1e-9);
  ASSERT_EQ(count(), 1);
  EXPECT_EQ(entry(0).point[0], 1);
  EXPECT_EQ(entry(0).point[2], 3);
  // An unknown kind pushes a lone false with no distance under it, which the empty stack confirms.
  ASSERT_EQ(run("[0 0] (nosuchkind) aQuery"), 0);
  EXPECT_FALSE(popBool());
  EXPECT_EQ(feOpStackHeight(), 0);
}

}  // namespace
