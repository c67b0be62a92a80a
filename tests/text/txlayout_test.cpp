// Text layout: the word rule, wrapping on random paragraphs, alignment and
// the clamped indents, the box height after a full draw, the one-line form,
// the line walk against what drawing puts on the device, and the interrupt.
#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "model/gobj.h"
#include "tests/text/tx_layout_testing.h"
#include "text/txdraw.h"

namespace {

using namespace tx_layout_testing;

TEST(TxWordRule, TokensAsTheRuleCutsThem) {
  const struct {
    const char* text;
    int32_t start, mode, want;
  } rows[] = {
      {"3.14 is pi", 0, 0, 4},
      {"1,000 more", 0, 0, 5},
      {"don't go", 0, 0, 5},
      {"a.b", 0, 0, 2},             // breaks after the full stop
      {"a.b", 0, 8, 1},             // bare: the stop is not attached
      {"1,a", 0, 0, 2},             // a comma between a digit and a letter ends the word, and is attached
      {"end' x", 0, 0, 4},          // an apostrophe not between letters is trailing punctuation
      {"word!? next", 0, 0, 6},
      {"word!? next", 0, 8, 4},
      {"   word", 0, 0, 3},         // leading spaces alone
      {"   word", 0, 1, 7},         // mode 1: the word after them
      {"word   next", 0, 2, 7},     // mode 2: the spaces after it
      {"word   next", 0, 10, 7},
      {"(-x", 0, 0, 2},             // a separator run up to the word
      {"+- x", 0, 0, 2},            // ends after a separator followed by a space
      {"\n\nx", 0, 0, 1},           // ends after LF
      {"\r+x", 0, 0, 1},            // and after CR
      {".5 cm", 0, 0, 2},           // a stop before a digit starts a word
      {"x", 1, 0, 0},               // at the end
      {"ab", 5, 0, 0},              // past it
      {"tab\there", 0, 0, 3},
      {"\t\tx", 0, 0, 2},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.text) + " mode " + std::to_string(r.mode));
    const int32_t n = static_cast<int32_t>(std::strlen(r.text));
    EXPECT_EQ(txWordLength(r.text, r.start, n, r.mode), r.want);
  }
}

TEST(TxAlign, ShiftsAndJustificationGaps) {
  const struct {
    const char* name;
    int32_t align;
    double x, w, limit;
    int32_t gaps;
    bool last;
    double shift, extra;
  } rows[] = {
      {"left", 0, 1, 2, 5, 2, false, 0, 0},
      {"right", 1, 1, 2, 5, 2, false, 2, 0},
      {"centre", 2, 1, 2, 5, 2, false, 1, 0},
      {"justified", 3, 1, 2, 5, 4, false, 0, 0.5},
      {"justified last line", 3, 1, 2, 5, 4, true, 0, 0},
      {"justified without gaps", 3, 1, 2, 5, 0, false, 0, 0},
      {"other values act as left", 7, 1, 2, 5, 2, false, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    double extra = -1;
    EXPECT_DOUBLE_EQ(txAlignLine(r.align, r.x, r.w, r.limit, r.gaps, r.last, &extra), r.shift);
    EXPECT_DOUBLE_EQ(extra, r.extra);
  }
}

class Layout : public LayoutWorld {};

TEST_F(Layout, IndentsAreClampedInOrder) {
  const struct {
    const char* name;
    double leftMargin, rightMargin, left, right, first;
    double wantLeft, wantRight, wantFirst;
  } rows[] = {
      {"kept", 0.5, 0.5, 0.25, 0.25, 0.5, 0.25, 0.25, 0.5},
      {"negative right indent", 0.5, 0.5, 0.25, -0.25, 0.5, 0.25, 0, 0.5},
      {"left of the box", 0.5, 0.5, -1, 0.25, 0.5, 0, 0.25, 0.5},
      {"no room between the indents", 0.5, 0.5, 2, 2, 0, 0, 0, 0},
      {"first line left of the box", 0.5, 0.5, 0.25, 0, -1, 0.25, 0, 0},
      {"no room for the first line", 0.5, 0.5, 0.25, 0.25, 3, 0.25, 0.25, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TextObj* t = box(4, 1, {0, 0, r.leftMargin, r.rightMargin});
    TextPara* p = add(t, ParaSpec{"x", {{0, style("Arial", 0.2)}}, 0, 0, 0, r.first, r.left, r.right});
    txRefreshLayout(t, p);
    const TxLayoutParams& lp = *txLayoutParams();
    EXPECT_EQ(lp.leftEdge, r.leftMargin);
    EXPECT_EQ(lp.rightEdge, 4 - r.rightMargin);
    EXPECT_EQ(lp.leftIndent, r.wantLeft);
    EXPECT_EQ(lp.rightIndent, r.wantRight);
    EXPECT_EQ(lp.firstIndent, r.wantFirst);
  }
}

// Random paragraphs of words in two styles at many widths: every line keeps
// to the rule the layout promises.
TEST_F(Layout, WrappingKeepsEveryLineInsideItsLimit) {
  Style* a = style("Arial", 0.18);
  Style* b = style("DejaVu Serif", 0.26);
  const char* words[] = {"a", "an", "the", "word", "3.14", "1,000", "don't", "stop.", "(aside)", "x-ray",
                         "Incomprehensibilities", "WWWWWWWWWWWWWWWWWWWWWWWWWW", "i"};
  std::mt19937 rng(130);
  for (int round = 0; round < 60; ++round) {
    std::string chars;
    const int n = 1 + static_cast<int>(rng() % 40);
    for (int k = 0; k < n; ++k) {
      if (k) chars.append(1 + rng() % 3, ' ');
      chars += words[rng() % std::size(words)];
    }
    std::vector<std::pair<int32_t, Style*>> runs{{0, a}};
    for (int k = 0; k < 3; ++k) runs.push_back({static_cast<int32_t>(rng() % chars.size()), k % 2 ? a : b});
    std::sort(runs.begin() + 1, runs.end(), [](auto& l, auto& r) { return l.first < r.first; });
    const double limit = 0.3 + (rng() % 500) / 100.0;
    TextObj* t = box(limit);
    TextPara* p = add(t, ParaSpec{chars, runs});
    SCOPED_TRACE(chars + " in " + std::to_string(limit));
    const int32_t len = p->length;
    for (int32_t start = 0; start < len;) {
      TxLineMeasure m{};
      txMeasureLine(t, p, start, 0, limit, &m);
      ASSERT_GE(m.bareLength, 1);
      const std::string line = chars.substr(start, m.length);
      SCOPED_TRACE("line '" + line + "'");
      if (m.bareLength > 1) {
        EXPECT_LE(m.width, limit + 1e-9);
      }
      if (start > 0) {
        EXPECT_NE(chars[start], ' ') << "a line starts with a space";
      }
      for (int32_t i = start + m.bareLength; i < start + m.length; ++i) EXPECT_EQ(chars[i], ' ');
      const int32_t next = start + m.length;
      if (next < len) {
        EXPECT_NE(chars[next], ' ') << "spaces left for the next line";
        // What follows the line would not have fitted: the next piece (the
        // shorter of word and style run), or, on a line that is part of its
        // first piece, the next character.
        // The word walk goes on from the line's start, as measuring does.
        auto wordRest = [&](int32_t i) {
          int32_t w = start;
          while (w + std::max(txWordLength(chars.data(), w, len, kTxWordAfterSpaces), 1) <= i)
            w += std::max(txWordLength(chars.data(), w, len, kTxWordAfterSpaces), 1);
          return w + std::max(txWordLength(chars.data(), w, len, kTxWordAfterSpaces), 1) - i;
        };
        auto pieceAt = [&](int32_t i) {
          int32_t rest = 0;
          txRunAt(p, i, &rest);
          return std::min(rest, wordRest(i));
        };
        const int32_t from = start + m.bareLength;
        const bool cut = m.bareLength < pieceAt(start);
        const int32_t piece = cut ? 1 : pieceAt(from);
        int32_t rest = 0;
        FntSizeResult r{};
        fntQuerySize(nullptr, txRunAt(p, from, &rest), m.width, limit, chars.data() + from, piece, &r);
        if (!cut || m.bareLength > 1) {
          EXPECT_LT(r.count, piece) << "the next piece would have fitted";
        }
      }
      start = next;
    }
  }
}

TEST_F(Layout, AWordWiderThanTheLineIsCutWhereItStopsFitting) {
  Style* s = style("Arial", 0.25);
  TextObj* t = box(1);
  TextPara* p = add(t, ParaSpec{"WWWWWWWWWWWW", {{0, s}}});
  TxLineMeasure m{};
  txMeasureLine(t, p, 0, 0, 1, &m);
  ASSERT_GT(m.length, 1);
  EXPECT_LE(width(s, std::string(m.length, 'W')), 1);
  EXPECT_GT(width(s, std::string(m.length + 1, 'W')), 1);
  txMeasureLine(t, p, 0, 0, 0.01, &m);
  EXPECT_EQ(m.length, 1) << "not even one fits: one anyway";
  EXPECT_NEAR(m.width, width(s, "W"), 1e-9);
}

// Three paragraphs (left, centre, justified; two fonts): the cached lines
// after a full draw.
struct Drawn {
  TextObj* t;
  std::vector<TextPara*> p;
};

class FullDraw : public LayoutWorld {
 protected:
  Drawn three(double height, uint16_t extraFlags = 0) {
    Style* a = style("Arial", 0.2);
    Style* b = style("DejaVu Serif", 0.3);
    TextObj* t = box(3, height, {0.1, 0.15, 0.2, 0.25});
    t->flags |= extraFlags;
    add(t, ParaSpec{"The quick brown fox jumps over the lazy dog and runs far away.", {{0, a}, {10, b}, {16, a}}, 0,
                    0.05, 0.02});
    add(t, ParaSpec{"Centred lines of a paragraph in two fonts.", {{0, b}, {8, a}}, 2, 0.1, 0, 0, 0.1});
    add(t, ParaSpec{"Justified text spreads its words across the line except on its last one.", {{0, a}}, 3, 0.1, 0,
                    0.3, 0.2, 0.1});
    return {t, paras(t)};
  }
  static double bottomOf(const TextPara* p) {
    double x, depth, height;
    EXPECT_TRUE(txParaGetPlace(p, &x, &depth, &height));
    return depth + height;
  }
};

TEST_F(FullDraw, TheBoxTakesTheHeightOfItsContent) {
  for (double start : {0.1, 20.0}) {
    SCOPED_TRACE(start);
    txEditReset();
    Drawn d = three(start, kTxCached);
    double lt[2], rb[2];
    txLayoutAll(d.t, lt, rb);
    EXPECT_NEAR(d.t->height, bottomOf(d.p.back()) + 0.15, 1e-6);
    EXPECT_EQ(rb[1], d.t->height);
    EXPECT_EQ(lt[0], 0);
    // Each paragraph starts where the one before ended.
    double x, depth, height;
    ASSERT_TRUE(txParaGetPlace(d.p[0], &x, &depth, &height));
    EXPECT_FLOAT_EQ(depth, 0.1f);
    for (size_t k = 1; k < d.p.size(); ++k) {
      ASSERT_TRUE(txParaGetPlace(d.p[k], &x, &depth, &height));
      EXPECT_NEAR(depth, bottomOf(d.p[k - 1]), 1e-6);
    }
  }
}

TEST_F(FullDraw, LinesAreAlignedAsTheirParagraphsSay) {
  Drawn d = three(1, kTxCached);
  txLayoutAll(d.t, nullptr, nullptr);
  const double limit = 3 - 0.25;
  int32_t n = 0;
  // Left: at the margin, the first line a little lower than the lead.
  txLineFind(d.p[0], 0, &n);
  ASSERT_GT(n, 1);
  for (int32_t i = 0; i < n; ++i) EXPECT_FLOAT_EQ(txLineFind(d.p[0], i, nullptr)->x, 0.2f);
  // Centre: the room left is split on both sides.
  txLineFind(d.p[1], 0, &n);
  for (int32_t i = 0; i < n; ++i) {
    const TxLine* l = txLineFind(d.p[1], i, nullptr);
    const double left = l->x - (0.2 + 0.1), right = limit - (l->x + l->width);
    EXPECT_NEAR(left, right, 1e-5) << i;
  }
  // Justified: every line but the last reaches the limit, the last takes no
  // extra space; the first line starts at the first-line indent.
  txLineFind(d.p[2], 0, &n);
  ASSERT_GT(n, 1);
  EXPECT_FLOAT_EQ(txLineFind(d.p[2], 0, nullptr)->x, 0.2f + 0.2f + 0.3f);
  EXPECT_FLOAT_EQ(txLineFind(d.p[2], 1, nullptr)->x, 0.2f + 0.2f);
  for (int32_t i = 0; i < n; ++i) {
    const TxLine* l = txLineFind(d.p[2], i, nullptr);
    if (i + 1 < n) {
      EXPECT_GT(l->extraPerGap, 0);
      EXPECT_NEAR(l->x + l->width, limit - 0.1, 1e-5) << i;
    } else {
      EXPECT_EQ(l->extraPerGap, 0);
      EXPECT_LT(l->x + l->width, limit);
    }
  }
}

TEST_F(FullDraw, RightAlignedLinesEndAtTheLimit) {
  Style* a = style("Arial", 0.2);
  TextObj* t = box(2, 1);
  t->flags |= kTxCached;
  TextPara* p = add(t, ParaSpec{"Right aligned words wrap over lines here", {{0, a}}, 1, 0, 0, 0, 0, 0.25});
  txLayoutAll(t, nullptr, nullptr);
  int32_t n = 0;
  txLineFind(p, 0, &n);
  ASSERT_GT(n, 1);
  for (int32_t i = 0; i < n; ++i) {
    const TxLine* l = txLineFind(p, i, nullptr);
    EXPECT_NEAR(l->x + l->width, 1.75, 1e-5);
    EXPECT_NEAR(l->freeSpace, l->x, 1e-5);
  }
}

TEST_F(FullDraw, AnEmptyParagraphIsOneLineOfItsFontsHeight) {
  Style* a = style("Arial", 0.2);
  TextObj* t = box(2, 1);
  t->flags |= kTxCached;
  add(t, ParaSpec{"", {{0, a}}, 0, 0, 0.05});
  txLayoutAll(t, nullptr, nullptr);
  FntSizeResult r{};
  fntQuerySize(nullptr, a, 0, 1, "", 0, &r);
  EXPECT_NEAR(t->height, r.ascent + r.descent + 0.05, 1e-12);
}

TEST_F(FullDraw, AnInterruptStopsBetweenParagraphsAndTheHeightIsWhatWasReached) {
  Drawn d = three(0.1, kTxCached);
  static int polls;
  polls = 0;
  objSeams.checkAttn = [] { return ++polls >= 1; };
  txLayoutAll(d.t, nullptr, nullptr);
  objSeamsReset();
  EXPECT_EQ(polls, 1);
  double x, depth, height;
  EXPECT_FALSE(txParaGetPlace(d.p[1], &x, &depth, &height)) << "the second paragraph was laid out";
  EXPECT_NEAR(d.t->height, bottomOf(d.p[0]) + 0.15, 1e-6);
}

TEST_F(FullDraw, MeasuringDrawsNothingAndAOneLineTextDrawsNothingInExclusiveOr) {
  Drawn d = three(1, kTxMeasureOnly);
  const auto before = mem->pixels();
  txLayoutAll(d.t, nullptr, nullptr);
  EXPECT_EQ(mem->pixels(), before);
  d.t->flags = kTxOneLine;
  gxMode(kGxXor);
  EXPECT_EQ(txDrawOneLine(d.t), 2);
  EXPECT_EQ(mem->pixels(), before);
  gxMode(kGxCopy);
  EXPECT_EQ(txDrawOneLine(d.t), 0);
  EXPECT_NE(mem->pixels(), before);
}

// What the line walk hands over against what drawing puts on the device:
// the same characters at the same places, empty paragraphs included.
struct Piece {
  std::string chars;
  double x, depth;
  Style* style;
};
std::vector<Piece>* walked = nullptr;
int32_t keepPiece(GObj*, Style* style, const char* chars, int32_t count, double x, double depth, double, double, double,
                  const double*) {
  walked->push_back({std::string(chars, static_cast<size_t>(count)), x, depth, style});
  return 0;
}
struct Out {
  int32_t x, y;
  std::string chars;
};
std::vector<Out>* outs = nullptr;
void keepOut(HDC, int32_t x, int32_t y, const char* chars, int32_t count, const int32_t*, double) {
  outs->push_back({x, y, std::string(chars, static_cast<size_t>(count))});
}

TEST_F(FullDraw, TheLineWalkHandsEachPieceWhereDrawingPutsIt) {
  Drawn d = three(1);
  Style* a = style("Arial", 0.2);
  add(d.t, ParaSpec{"", {{0, a}}, 0, 0, 0.04});
  add(d.t, ParaSpec{"After the empty one.", {{0, a}}, 0, 0, 0.04});
  std::vector<Out> got;
  outs = &got;
  fntSetTextHook(keepOut);
  txLayoutAll(d.t, nullptr, nullptr);
  fntClearTextHook();
  std::vector<Piece> pieces;
  walked = &pieces;
  EXPECT_EQ(txLineWalk(d.t, keepPiece), 0);
  EXPECT_EQ(txLineWalk(d.t, nullptr), 0);
  walked = nullptr;
  outs = nullptr;
  // Every character went out once in both, in the same order.
  std::string drawnChars, walkedChars;
  for (auto& o : got) drawnChars += o.chars;
  for (auto& p : pieces) walkedChars += p.chars;
  auto strip = [](std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
  };
  ASSERT_EQ(strip(drawnChars), strip(walkedChars));
  // Drawing leaves spaces out: each drawn word that begins a piece's
  // characters after its leading spaces starts where the walk put them.
  struct Char {
    size_t piece;
    bool first;
  };
  std::vector<Char> stream;
  for (size_t k = 0; k < pieces.size(); ++k) {
    bool first = true;
    for (char c : pieces[k].chars)
      if (c != ' ') stream.push_back({k, std::exchange(first, false)});
  }
  std::vector<double> rise(pieces.size(), NAN);  // drawn top less the walked baseline, pixels
  size_t at = 0, compared = 0;
  for (const Out& o : got) {
    const size_t n = strip(o.chars).size();
    if (n == 0) continue;
    ASSERT_LE(at + n, stream.size());
    const Char& c = stream[at];
    at += n;
    if (!c.first) continue;
    const Piece& p = pieces[c.piece];
    const size_t spaces = p.chars.find_first_not_of(' ');
    const double lead = spaces ? width(p.style, std::string(spaces, ' ')) : 0;
    EXPECT_NEAR(o.x, out.m[3] + (p.x + lead) * kDpi, 1.01) << o.chars;
    rise[c.piece] = o.y - (out.m[7] + p.depth * kDpi);
    ++compared;
  }
  EXPECT_GT(compared, 10u) << "too few places compared";
  // The first piece and the one after the empty paragraph are both Arial:
  // the same rise, so the walk's depth there is drawing's.
  ASSERT_EQ(pieces.back().chars, "After the empty one.");
  EXPECT_NEAR(rise.back(), rise.front(), 1.01);
}

}  // namespace
