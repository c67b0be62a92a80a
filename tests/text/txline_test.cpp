// The editor record and its line cache: a line recorded again answers
// whether anything changed, the starts follow edits of their paragraph, and
// entries go with their paragraph, after another, or all at once.
#include <gtest/gtest.h>

#include "tests/text/tx_testing.h"

namespace {

using namespace tx_testing;

// Checks the cache of measured text lines that the editor state keeps per paragraph. The tests
// record hand-made lines through txLineRecord under a paragraph and a line index, then read them
// back with txLineFind, which also reports how many lines that paragraph has. Edits made through
// the text calls must shift the cached starts or drop entries, so the tests edit real paragraphs
// and look at the cache afterwards. The editor state is shared, so it is set up again before each
// test, after the base fixture.
class LineCache : public TextWorld {
 protected:
  void SetUp() override {
    TextWorld::SetUp();
    txEditInit();
  }
  // The measures are non-zero and are exact as floats, so reading them back or comparing them
  // brings in no rounding. Only start and length vary between lines.
  static TxLine line(int32_t start, int32_t length) {
    TxLine l{};
    l.x = 1;
    l.depth = 2;
    l.ascent = 0.75f;
    l.descent = 0.25f;
    l.width = 4;
    l.widthWithSpaces = 4.5f;
    l.extraPerGap = 0.125f;
    l.freeSpace = 0.5f;
    l.start = start;
    l.length = length;
    return l;
  }
  // The first lookup is made just for the count; n stays 0 for a paragraph with no lines, which
  // gives an empty list.
  static std::vector<int32_t> starts(const TextPara* p) {
    int32_t n = 0;
    txLineFind(p, 0, &n);
    std::vector<int32_t> out;
    for (int32_t i = 0; i < n; ++i) out.push_back(txLineFind(p, i, nullptr)->start);
    return out;
  }
};

TEST_F(LineCache, TheEditorStartsEmptyInFastInsertionMode) {
  const TxEditState* e = txEditState();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->text, nullptr);
  EXPECT_EQ(e->lines.count, 0);
  EXPECT_EQ(e->insertMode, kTxInsertFast);
  // The setter answers with the mode just set, not with the fast mode it replaces.
  EXPECT_EQ(txSetInsertMode(kTxInsertJoinLines), kTxInsertJoinLines);
  EXPECT_EQ(e->insertMode, kTxInsertJoinLines);
}

TEST_F(LineCache, ALineRecordedAgainAnswersOneOnlyWhenNothingChanged) {
  TextPara* p = para(text(), "some words here", "A0");
  const TxLine base = line(0, 5);
  ASSERT_EQ(txLineRecord(p, 0, &base), 0) << "a new line";
  EXPECT_EQ(txLineRecord(p, 0, &base), 1);
  auto nudged = [&](float TxLine::*field, float by) {
    TxLine l = base;
    l.*field += by;
    return l;
  };
  const struct {
    const char* what;
    TxLine values;
    int32_t want;
  } rows[] = {
      {"the same", base, 1},
      {"x within 1e-6", nudged(&TxLine::x, 5e-7f), 1},
      {"x", nudged(&TxLine::x, 1e-4f), 0},
      {"depth", nudged(&TxLine::depth, 1e-4f), 0},
      {"ascent", nudged(&TxLine::ascent, 1e-4f), 0},
      {"descent", nudged(&TxLine::descent, 1e-4f), 0},
      {"width", nudged(&TxLine::width, 1e-4f), 0},
      {"width with spaces", nudged(&TxLine::widthWithSpaces, 1e-4f), 0},
      {"extra per gap", nudged(&TxLine::extraPerGap, 1e-4f), 0},
      {"free space", nudged(&TxLine::freeSpace, 1e-4f), 0},
      {"start", line(1, 5), 0},
      {"length", line(0, 6), 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // This holds on each pass only because the loop ends by recording the base again; a differing
    // row has replaced it by then.
    ASSERT_EQ(txLineRecord(p, 0, &base), 1) << "the base is stored";
    EXPECT_EQ(txLineRecord(p, 0, &r.values), r.want);
    txLineRecord(p, 0, &base);
  }
  // A line an edit marked invalid is recorded again even when alike.
  txLineFind(p, 0, nullptr)->invalid = 1;
  EXPECT_EQ(txLineRecord(p, 0, &base), 0);
  EXPECT_EQ(txLineFind(p, 0, nullptr)->invalid, 0);
  EXPECT_EQ(txLineRecord(p, 0, &base), 1);
}

TEST_F(LineCache, LinesRecordedAheadLeaveTheOnesBetweenUnmatched) {
  TextPara* p = para(text(), "abc", "A0");
  const TxLine l = line(0, 0);
  EXPECT_EQ(txLineRecord(p, 3, &l), 0);
  int32_t n = 0;
  EXPECT_NE(txLineFind(p, 3, &n), nullptr);
  // Recording index 3 first makes the count 4, so indices 0 to 2 exist without having been
  // recorded.
  EXPECT_EQ(n, 4);
  EXPECT_EQ(txLineRecord(p, 1, &l), 0) << "never recorded";
  txLineSetCount(p, 2);
  // A failed lookup still reports the count, here 2.
  EXPECT_EQ(txLineFind(p, 3, &n), nullptr);
  EXPECT_EQ(n, 2);
}

TEST_F(LineCache, StartsFollowTheEditsOfTheirParagraph) {
  TextObj* t = text();
  TextPara* p = para(t, "aaaa bbbb cccc", "A0");
  for (int32_t i = 0; i < 3; ++i) {
    const TxLine l = line(5 * i, 5);
    txLineRecord(p, i, &l);
  }
  ASSERT_EQ(txInsertText(t, p, 3, "xy", 2, st('A')), 0);
  // Two characters go in at 3: the start at 0 stays, 5 becomes 7 and 10 becomes 12.
  EXPECT_EQ(starts(p), (std::vector<int32_t>{0, 7, 12}));
  // Removes characters 6 to 8: the start at 7 falls back to 6, and 12 moves to 9.
  txDelText(t, p, 6, 3);
  EXPECT_EQ(starts(p), (std::vector<int32_t>{0, 6, 9})) << "a start inside the deletion stops at its beginning";
  // Position 0 itself is not shifted but the limit 6 is, so 6 becomes 7 while 9 lies beyond it.
  txLineShiftStarts(p, 0, 6, 1);
  EXPECT_EQ(starts(p), (std::vector<int32_t>{0, 7, 9})) << "only up to the limit";
}

TEST_F(LineCache, EntriesGoWithTheirParagraphAfterAnotherOrAllAtOnce) {
  TextObj* t = text();
  TextPara* a = para(t, "a", "A0");
  TextPara* b = para(t, "b", "A0");
  TextPara* c = para(t, "c", "A0");
  const TxLine l = line(0, 1);
  for (TextPara* p : {a, b, c}) txLineRecord(p, 0, &l);
  txParaSetPlace(b, 1.5, 2.5, 3.25);
  double x = -1, depth = -1, height = -1;
  EXPECT_TRUE(txParaGetPlace(b, &x, &depth, &height));
  EXPECT_EQ(x, 1.5);
  EXPECT_EQ(depth, 2.5);
  EXPECT_EQ(height, 3.25);
  EXPECT_TRUE(txParaGetPlace(a, &x, &depth, &height));
  EXPECT_EQ(height, 0) << "a new entry starts at 0";

  txDeletePara(t, b);
  // The count here is of paragraph entries, not lines: a and c remain.
  EXPECT_EQ(txEditState()->lines.count, 2);
  EXPECT_FALSE(txParaGetPlace(b, &x, &depth, &height));
  EXPECT_EQ(x, 0);
  int32_t n = -1;
  EXPECT_NE(txLineFind(c, 0, &n), nullptr) << "the others keep theirs";
  txLineDropAfter(a);
  EXPECT_EQ(txLineFind(c, 0, &n), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_NE(txLineFind(a, 0, &n), nullptr);
  txLineRecord(c, 0, &l);
  // With no paragraph to start after, every entry goes, that of a included.
  txLineDropAfter(nullptr);
  EXPECT_EQ(txEditState()->lines.count, 0);

  txLineRecord(a, 0, &l);
  txEditState()->text = t;
  txEditState()->caret.para = a;
  EXPECT_TRUE(txIsEdited(t));
  txEditReset();
  EXPECT_EQ(txEditState()->text, nullptr);
  EXPECT_EQ(txEditState()->caret.para, nullptr);
  EXPECT_EQ(txEditState()->lines.count, 0);
}

}  // namespace
