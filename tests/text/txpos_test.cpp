// Positions over the line cache (placing, the index at a point, words and
// steps), the device mapping, the highlight, and partial relayout against a
// full redraw's pixels.
#include <gtest/gtest.h>

#include "fe/obj.h"
#include "model/gobj.h"
#include "tests/text/tx_layout_testing.h"
#include "text/txpos.h"

namespace {

using namespace tx_layout_testing;

// The tests reach the paragraphs as paras(t)[0] to [3], so the order of the adds in mixed()
// matters: 0 changes style, 1 wraps over several lines, 2 is empty and 3 is the last.
class Positions : public LayoutWorld {
 protected:
  // Paragraphs of mixed styles, one justified, one empty; laid out with a
  // line cache.
  TextObj* mixed() {
    Style* a = style("Arial", 0.2);
    Style* b = style("DejaVu Serif", 0.3);
    TextObj* t = box(2.5, 0.1, {0.1, 0.1, 0.15, 0.1});
    t->flags |= kTxCached;
    // The runs change inside words, not at spaces: index 7 follows the first letter of "styles",
    // 20 and 33 fall within the two "words". A word therefore has to be placed and measured across
    // two styles.
    add(t, ParaSpec{"Mixed styles: big words, small words and 3.14 inside.", {{0, a}, {7, b}, {20, a}, {33, b}}});
    add(t, ParaSpec{"Justified lines spread the words they hold across the whole line width.", {{0, a}}, 3, 0.05});
    add(t, ParaSpec{"", {{0, b}}});
    add(t, ParaSpec{"Last one, centred.", {{0, b}}, 2, 0.05});
    txLayoutAll(t, nullptr, nullptr);
    return t;
  }
  // Only the paragraph and index are filled in. Line, x and depth stay zero until txPosPlace works
  // them out, so a test that reads them must place the position first.
  static TxPos at(TextPara* p, int32_t index) {
    TxPos pos{};
    pos.para = p;
    pos.at.start = index;
    return pos;
  }
};

TEST_F(Positions, EveryIndexPlacedAndClickedAtItsPlaceComesBack) {
  TextObj* t = mixed();
  for (TextPara* p : paras(t)) {
    // The bound includes length, the place after the last character. It also gives the empty
    // paragraph its one pass, with index 0.
    for (int32_t i = 0; i <= p->length; ++i) {
      TxPos pos = at(p, i);
      txPosPlace(t, &pos);
      ASSERT_EQ(pos.para, p);
      ASSERT_EQ(pos.at.start, i);
      TxPos back{};
      // The nudge is far less than half a character, so the point stays in the left half of
      // character i and rounding of x cannot tip it over to the one before.
      txPosAtPoint(t, pos.at.x + 1e-7, pos.at.depth, &back);
      EXPECT_EQ(back.para, p) << i;
      EXPECT_EQ(back.at.start, i) << "'" << std::string(p->text ? p->text : "", p->length) << "' at " << i;
      EXPECT_FLOAT_EQ(back.at.x, pos.at.x) << i;
    }
  }
}

TEST_F(Positions, ClicksRightOfALineBelowTheTextAndOnACharactersHalves) {
  TextObj* t = mixed();
  const auto ps = paras(t);
  int32_t n = 0;
  const TxLine* first = txLineFind(ps[1], 0, &n);
  // The paragraph has to wrap, or the end of its first line would also be the end of the paragraph
  // and the check below would prove less.
  ASSERT_GT(n, 1);
  TxPos pos{};
  txPosAtPoint(t, 100, first->depth, &pos);
  EXPECT_EQ(pos.at.start, first->start + first->length) << "right of a line: its end";
  txPosAtPoint(t, 1, 100, &pos);
  EXPECT_EQ(pos.para, ps.back());
  EXPECT_EQ(pos.at.start, ps.back()->length) << "below the text: the end of the last line";
  txPosAtPoint(t, -5, first->depth, &pos);
  EXPECT_EQ(pos.at.start, first->start) << "left of a line: its start";
  // The third character of the last paragraph, left and right of its middle.
  TxPos c2 = at(ps.back(), 2), c3 = at(ps.back(), 3);
  txPosPlace(t, &c2);
  txPosPlace(t, &c3);
  // Index 2 starts at the left edge of the third character and index 3 at its right edge, so their
  // mean is its middle. The 0.01 on either side has to stay below half the character's width.
  const double mid = (c2.at.x + c3.at.x) / 2;
  txPosAtPoint(t, mid - 0.01, c2.at.depth, &pos);
  EXPECT_EQ(pos.at.start, 2);
  txPosAtPoint(t, mid + 0.01, c2.at.depth, &pos);
  EXPECT_EQ(pos.at.start, 3);
}

TEST_F(Positions, SteppingCrossesParagraphsAndStopsAtBothEnds) {
  TextObj* t = mixed();
  const auto ps = paras(t);
  // Passing from the end of a paragraph to the start of the next costs one step. From length - 1,
  // two steps give length and then index 0 of the next; from the end of paragraph 1, the first
  // step lands in the empty paragraph and the second leaves it.
  const struct {
    const char* name;
    int para, index, count;
    int wantPara, wantIndex;
  } rows[] = {
      {"back from the first index", 0, 0, -1, 0, 0},
      {"forward from the last index", 3, ps[3]->length, 1, 3, ps[3]->length},
      {"forward over a paragraph's end", 0, ps[0]->length - 1, 2, 1, 0},
      {"back over a paragraph's start", 1, 1, -2, 0, ps[0]->length},
      {"through the empty paragraph", 1, ps[1]->length, 2, 3, 0},
      {"far back stops at the start", 1, 3, -1000, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TxPos pos = at(ps[r.para], r.index);
    txPosPlace(t, &pos);
    txPosStep(t, &pos, r.count);
    EXPECT_EQ(pos.para, ps[r.wantPara]);
    EXPECT_EQ(pos.at.start, r.wantIndex);
  }
}

TEST_F(Positions, AWordWithItsTrailingSpacesIsWhatADoubleClickTakes) {
  TextObj* t = mixed();
  TextPara* p = paras(t)[0];
  TxPos pos = at(p, 16), end{};  // inside "big"
  txPosPlace(t, &pos);
  // The start is moved back and the end is set past the trailing space: from index 16 they become
  // 14 and 18, the four characters of "big ".
  txPosWord(t, kTxWordWithSpaces | kTxWordBare, &pos, &end);
  EXPECT_EQ(std::string(p->text + pos.at.start, end.at.start - pos.at.start), "big ");
  // Index 43 is the digit after the point. The word runs from 41 up to 46, so the point does not
  // split it.
  pos = at(p, 43);  // inside "3.14"
  txPosWord(t, kTxWordWithSpaces | kTxWordBare, &pos, &end);
  EXPECT_EQ(std::string(p->text + pos.at.start, end.at.start - pos.at.start), "3.14 ");
  EXPECT_LT(pos.at.x, end.at.x);
}

TEST_F(Positions, TheDeviceMappingInvertsTheTextPlacementAndFailsWhereItMust) {
  TextObj* t = box(2);
  // Every fifth element is the diagonal, which makes an identity matrix. Elements 3 and 7 then
  // hold the x and y translation. Depth grows downwards while y grows upwards, hence -0.25 - 0.5 =
  // -0.75 below.
  for (int k = 0; k < 16; ++k) t->matrix[k] = k % 5 == 0;
  t->matrix[3] = 0.5, t->matrix[7] = -0.25;  // the box's top-left in the world
  view(placed(30, 100, 200));
  double inv[9];
  ASSERT_TRUE(txTextToDevice(t, inv));
  // (1, depth 0.5) lies at world (1.5, -0.75).
  const double world[3] = {1.5, -0.75, 0};
  const double* m = out.m;
  const double dev[2] = {m[0] * world[0] + m[1] * world[1] + m[3], m[4] * world[0] + m[5] * world[1] + m[7]};
  double text[2];
  ASSERT_TRUE(txDeviceToText(inv, dev, text));
  EXPECT_NEAR(text[0], 1, 1e-9);
  EXPECT_NEAR(text[1], 0.5, 1e-9);
  // Behind the eye: a perspective row that makes w negative there.
  Xform persp = placed();
  persp.m[12] = -1;
  view(persp);
  ASSERT_TRUE(txTextToDevice(t, inv));
  // Text (2, 0) is world (2.5, -0.25), where w = 1 - 2.5: the device point
  // it projects to maps back behind the eye.
  const double w = 1 - 2.5;
  // Dividing by the negative w still gives an ordinary device point. Only the sign of w on the way
  // back shows that it belongs behind the eye, so the mapping has to refuse it.
  const double behind[2] = {(persp.m[0] * 2.5 + persp.m[1] * -0.25 + persp.m[3]) / w,
                            (persp.m[4] * 2.5 + persp.m[5] * -0.25 + persp.m[7]) / w};
  EXPECT_FALSE(txDeviceToText(inv, behind, text));
  // In front of it, (0.25, depth 0.5) comes back.
  const double wf = 1 - 0.75;
  const double front[2] = {(persp.m[0] * 0.75 + persp.m[1] * -0.75 + persp.m[3]) / wf,
                           (persp.m[4] * 0.75 + persp.m[5] * -0.75 + persp.m[7]) / wf};
  ASSERT_TRUE(txDeviceToText(inv, front, text));
  EXPECT_NEAR(text[0], 0.25, 1e-9);
  EXPECT_NEAR(text[1], 0.5, 1e-9);
  // Singular: the text squashed to a line.
  view(placed());
  // Element 5 scales y. At zero all depths land on the same line, and no inverse can tell them
  // apart.
  t->matrix[5] = 0;
  EXPECT_FALSE(txTextToDevice(t, inv));
}

TEST_F(Positions, TheHighlightInvertsLineByLineAndTwiceRemovesIt) {
  TextObj* t = mixed();
  const auto ps = paras(t);
  TxPos from = at(ps[0], 5), to = at(ps[1], 20);
  txPosPlace(t, &from);
  txPosPlace(t, &to);
  int32_t lines0 = 0;
  txLineFind(ps[0], 0, &lines0);
  const auto before = mem->pixels();
  std::vector<gdi::CallRecord> calls;
  gdi::recordInto(mem->dc, &calls);
  txHighlight(t, &to, &from, 1);  // given in either order
  gdi::recordInto(mem->dc, nullptr);
  int inverted = 0;
  for (const auto& c : calls) inverted += c.name == "InvertRect";
  EXPECT_EQ(inverted, (lines0 - from.line) + to.line + 1);
  EXPECT_NE(mem->pixels(), before);
  // Inverting the same rectangles again restores the pixels, so both calls must cover exactly the
  // same area although the ends are now given in the other order.
  txHighlight(t, &from, &to, 0);
  EXPECT_EQ(mem->pixels(), before);
}

// Partial relayout after an edit against a full redraw of the edited text.
class Relayout : public LayoutWorld {
 protected:
  // Three paragraphs in edit display whose line heights are whole pixels.
  TextObj* edited() {
    Style* a = style("Arial", 0.2);
    TextObj* t = box(3, 0.1, {2 / kDpi, 3 / kDpi, 0.1, 0.1});
    t->flags |= kTxCached | kTxEditDisplay;
    FntSizeResult r{};
    fntQuerySize(nullptr, a, 0, 1, "", 0, &r);
    const double h = r.ascent + r.descent;
    lead = std::ceil(h * kDpi) / kDpi - h + 1 / kDpi;
    add(t, ParaSpec{"The first paragraph is the one that the edit changes.", {{0, a}}, 0, 0, lead});
    add(t, ParaSpec{"The second one follows it and moves when it grows.", {{0, a}}, 0, 4 / kDpi, lead});
    add(t, ParaSpec{"The third one moves too.", {{0, a}}, 0, 4 / kDpi, lead});
    return t;
  }
  // The pixels of a full draw of the text as it stands.
  std::vector<uint32_t> fresh(TextObj* t) {
    gxtest::MemDc other(kW, kH);
    gxtest::PortOn on(other.dc, kDpi, GxRect{0, 0, kW, kH});
    const uint16_t flags = t->flags;
    t->flags &= static_cast<uint16_t>(~kTxCached);
    // The layout below computes the height anew. It must equal, with no tolerance, the height that
    // the partial relayout left behind.
    const double height = t->height;
    txLayoutAll(t, nullptr, nullptr);
    t->flags = flags;
    EXPECT_EQ(t->height, height);
    return other.pixels();
  }
  // Edits the first paragraph and relayouts from its first line; the
  // device calls made.
  // A negative `remove` deletes that many characters instead.
  std::vector<gdi::CallRecord> edit(TextObj* t, const std::string& insert, int32_t remove = 0) {
    TextPara* p = t->firstPara;
    // With `remove` above 0 the characters from index 10 on are deleted and `insert` is ignored.
    // Otherwise the text goes in with the style for typing there.
    if (remove > 0) txDelText(t, p, 10, remove);
    else txInsertText(t, p, 10, insert.data(), static_cast<int32_t>(insert.size()), txStyleAt(p, 10));
    TxPos line{};
    line.para = p;
    txPosPlace(t, &line);
    // The cache still holds the lines from before the edit. The first line's start lies ahead of
    // index 10, so the edit has not shifted it and relayout can begin there.
    line.at = *txLineFind(p, 0, nullptr);
    line.line = 0;
    std::vector<gdi::CallRecord> calls;
    // Recording spans the relayout alone, so the calls counted by the tests come from it and not
    // from the first layout.
    gdi::recordInto(mem->dc, &calls);
    txRelayoutFrom(t, &line);
    gdi::recordInto(mem->dc, nullptr);
    return calls;
  }
  static int count(const std::vector<gdi::CallRecord>& calls, const std::string& name) {
    int n = 0;
    for (const auto& c : calls) n += c.name == name;
    return n;
  }
  double lead = 0;
};

TEST_F(Relayout, AnEditedParagraphGivesAFullRedrawsPixels) {
  const struct {
    const char* name;
    std::string insert;
    int32_t remove;
    int moves;  // 1 down, -1 up
  } rows[] = {
      {"a word more on the same line", "new ", 0, 0},
      {"a line more", "several new words that make the paragraph one line longer ", 0, 1},
      {"a line less", "", 30, -1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    txEditReset();
    TextObj* t = edited();
    txLayoutAll(t, nullptr, nullptr);
    const double height = t->height;
    const auto calls = edit(t, r.insert, r.remove);
    // Reduces the change in height to 1, 0 or -1 for comparison with `moves`; differences within
    // 1e-9 count as none.
    EXPECT_EQ(t->height > height + 1e-9 ? 1 : t->height < height - 1e-9 ? -1 : 0, r.moves);
    EXPECT_EQ(count(calls, "ScrollDC") > 0, r.moves != 0) << "the following paragraphs are moved by scrolling";
    // Inside the box the pixels are a full redraw's.
    const auto now = mem->pixels();
    const auto want = fresh(t);
    const int right = 20 + static_cast<int>(t->width * kDpi), bottom = 20 + static_cast<int>(t->height * kDpi);
    int differing = 0;
    for (int y = 20; y < bottom; ++y)
      for (int x = 20; x < right; ++x) differing += now[y * kW + x] != want[y * kW + x];
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(Relayout, ATurnedTextRedrawsTheFollowingParagraphsAtTheirNewPlaces) {
  view(placed(30, 200, 200));
  TextObj* t = edited();
  txLayoutAll(t, nullptr, nullptr);
  const auto ps = paras(t);
  double x, before, after, h;
  txParaGetPlace(ps[2], &x, &before, &h);
  const auto calls = edit(t, "several new words that make the paragraph one line longer ");
  // ScrollDC shifts an upright rectangle of pixels, which cannot carry text turned by 30 degrees
  // along its own depth, so the paragraphs have to be drawn again.
  EXPECT_EQ(count(calls, "ScrollDC"), 0);
  txParaGetPlace(ps[2], &x, &after, &h);
  EXPECT_GT(after, before + 0.1);
  // The cache is what a fresh layout records.
  std::vector<TxLine> got;
  // The lines are copied by value because the second layout records its own in the cache.
  for (TextPara* p : ps) {
    int32_t n = 0;
    txLineFind(p, 0, &n);
    for (int32_t i = 0; i < n; ++i) got.push_back(*txLineFind(p, i, nullptr));
  }
  t->flags |= kTxMeasureOnly;
  txLayoutAll(t, nullptr, nullptr);
  size_t k = 0;
  for (TextPara* p : ps) {
    int32_t n = 0;
    txLineFind(p, 0, &n);
    for (int32_t i = 0; i < n; ++i, ++k) {
      // Guards the read of got[k] when the fresh layout has more lines; the count after the loops
      // catches the case of fewer.
      ASSERT_LT(k, got.size());
      EXPECT_NEAR(got[k].depth, txLineFind(p, i, nullptr)->depth, 1e-5);
      EXPECT_EQ(got[k].start, txLineFind(p, i, nullptr)->start);
    }
  }
  EXPECT_EQ(k, got.size());
}

TEST_F(Relayout, AnEscQueuedDuringAThousandParagraphsStopsBetweenThem) {
  // Five styles: a style counts at most 254 references before it is held
  // for good.
  std::vector<Style*> styles;
  for (int k = 0; k < 5; ++k) styles.push_back(style("Arial", 0.1 + 0.01 * k));
  TextObj* t = box(3);
  t->flags |= kTxCached | kTxMeasureOnly;
  // A thousand paragraphs over five styles make 200 to a style, below the 254.
  for (int i = 0; i < 1000; ++i) add(t, ParaSpec{"Paragraph " + std::to_string(i) + " of many.", {{0, styles[i % 5]}}});
  // Static because a lambda without captures can still reach it, and the seam is given such a
  // lambda. It is set to 0 separately since a static is initialised only once.
  static int polls;
  polls = 0;
  objSeams.checkAttn = [] { return ++polls == 250; };
  txLayoutAll(t, nullptr, nullptr);
  objSeamsReset();
  EXPECT_EQ(polls, 250);
  const auto ps = paras(t);
  // The 250th poll answers true once paragraph 249 has its place, so 250 is the first without one.
  EXPECT_TRUE(txParaGetPlace(ps[249], nullptr, nullptr, nullptr));
  EXPECT_FALSE(txParaGetPlace(ps[250], nullptr, nullptr, nullptr));
  // Relayout from the first paragraph lays out the rest until the next Esc.
  polls = 0;
  feSeams.pollAttn = [] { return ++polls == 100; };
  TxPos line{};
  line.para = ps[0];
  line.at = *txLineFind(ps[0], 0, nullptr);
  txRelayoutFrom(t, &line);
  feSeamsReset();
  EXPECT_EQ(polls, 100);
  // The 100 polls carry the layout on from paragraph 250: 249 + 100 = 349 is the last one placed.
  EXPECT_TRUE(txParaGetPlace(ps[349], nullptr, nullptr, nullptr));
  EXPECT_FALSE(txParaGetPlace(ps[350], nullptr, nullptr, nullptr));
}

}  // namespace
