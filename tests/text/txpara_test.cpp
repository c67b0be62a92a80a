// The paragraph store: runs after insertions and deletions, the style for
// typing and the next change of style, paragraphs joined, cut and deleted,
// the buffer's growth and the 16-bit length, and a long random run of edits
// against a plain reference holding a style per character.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "fe/obj.h"
#include "tests/text/tx_testing.h"

namespace {

using namespace tx_testing;

class Paragraphs : public TextWorld {};

TEST_F(Paragraphs, InsertionsAndDeletionsKeepTheRunsNormalised) {
  const struct {
    const char* chars;
    const char* runs;
    int32_t index;
    const char* inserted;  // null: delete `count`
    char style;
    int32_t count;
    const char* wantChars;
    const char* wantRuns;
  } rows[] = {
      // At a run boundary with the style of the run starting there: joins it.
      {"aaabbb", "A0 B3", 3, "x", 'B', 0, "aaaxbbb", "A0 B3"},
      // With any other style: the run before extends.
      {"aaabbb", "A0 B3", 3, "xy", 'C', 0, "aaaxybbb", "A0 B5"},
      {"aaabbb", "A0 B3", 3, "x", 'A', 0, "aaaxbbb", "A0 B4"},
      // Inside a run the run grows, whatever the style.
      {"aaabbb", "A0 B3", 1, "x", 'B', 0, "axaabbb", "A0 B4"},
      // An empty run sharing a start is filled by its own style...
      {"aaabbb", "A0 E3 B3", 3, "xx", 'E', 0, "aaaxxbbb", "A0 E3 B5"},
      // ... and dropped by an edit elsewhere, which moves it with its neighbour.
      {"aaabbb", "A0 E3 B3", 1, "x", 'A', 0, "axaabbb", "A0 B4"},
      // Ahead of the first run there is no run before: the first one extends.
      {"bbb", "B0", 0, "x", 'A', 0, "xbbb", "B0"},
      {"aabb", "A0 B2", 0, "x", 'B', 0, "xaabb", "A0 B3"},
      // At the end the last run extends.
      {"aabb", "A0 B2", 4, "xy", 'A', 0, "aabbxy", "A0 B2"},
      // Deletions: across runs, a whole run, to the end, equal styles meeting.
      {"aabbcc", "A0 B2 C4", 1, nullptr, 0, 4, "ac", "A0 C1"},
      {"aabbcc", "A0 B2 C4", 2, nullptr, 0, 2, "aacc", "A0 C2"},
      {"aabb", "A0 B2", 2, nullptr, 0, 2, "aa", "A0"},
      {"aabbaa", "A0 B2 A4", 2, nullptr, 0, 2, "aaaa", "A0"},
      {"aabb", "A0 B2", 0, nullptr, 0, 3, "b", "B0"},
      // Outside the paragraph or nothing: no change.
      {"aabb", "A0 B2", 3, nullptr, 0, 2, "aabb", "A0 B2"},
      {"aabb", "A0 B2", 1, nullptr, 0, 0, "aabb", "A0 B2"},
      {"aabb", "A0 B2", -1, nullptr, 0, 1, "aabb", "A0 B2"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.chars) + " / " + r.runs + " at " + std::to_string(r.index));
    TextObj* t = text();
    TextPara* p = para(t, r.chars, r.runs);
    if (r.inserted)
      EXPECT_EQ(txInsertText(t, p, r.index, r.inserted, static_cast<int32_t>(std::strlen(r.inserted)), st(r.style)),
                0);
    else
      txDelText(t, p, r.index, r.count);
    EXPECT_EQ(charsOf(p), r.wantChars);
    EXPECT_EQ(runsOf(p), r.wantRuns);
  }
}

TEST_F(Paragraphs, AnEmptiedParagraphGetsTheDefaultStyleScaledByTheView) {
  Style* def = styleNew(kStyleChar);
  def->chr.size = 12;
  styleSetDefChar(def);
  styleUnref(styleIntern((styleRef(def), def)));
  viewFactor(4);
  TextObj* t = text();
  TextPara* p = para(t, "abc", "A0 B1");
  txDelText(t, p, 0, 3);
  ASSERT_EQ(p->runs.count, 1);
  EXPECT_EQ(p->runs.items[0].start, 0);
  EXPECT_FLOAT_EQ(p->runs.items[0].charStyle->chr.size, 3.0f);
  // A fresh paragraph starts with the same run, shared.
  TextPara* q = txCreatePara(t, nullptr, nullptr, nullptr, 0, nullptr, 0);
  EXPECT_EQ(q->runs.items[0].charStyle, p->runs.items[0].charStyle);
  EXPECT_EQ(q->paraStyle, p->paraStyle) << "fresh paragraph styles are interned";
  styleSetDefChar(nullptr);
}

TEST_F(Paragraphs, TheStyleForTypingAndTheNextChangeOfStyle) {
  const struct {
    const char* chars;
    const char* runs;
    int32_t index;
    char want;
  } at[] = {
      {"abcd", "A0 B2", 0, 'A'}, {"abcd", "A0 B2", 1, 'A'},
      {"abcd", "A0 B2", 2, 'A'},  // before another character: the run before
      {"ab d", "A0 B3", 3, 'B'},  // after a space: the run that follows
      {"abcd", "A0 B2", 3, 'B'}, {"abcd", "A0 B2", 4, 'B'},
      {"abcd", "A0 E2 B2", 2, 'E'},  // an empty run holds the style to type in
      {"abcd", "E0 B0", 0, 'E'},
      {"ab", "A0 E2", 2, 'E'},  // at the end, the run that starts there
  };
  for (const auto& r : at) {
    SCOPED_TRACE(std::string(r.chars) + " / " + r.runs + " at " + std::to_string(r.index));
    TextPara* p = para(text(), r.chars, r.runs);
    EXPECT_EQ(letterOf(txStyleAt(p, r.index)), r.want);
  }
  const struct {
    const char* runs;
    char style;
    int32_t index;
    int32_t count;
    char next;  // 0: none
  } next[] = {
      {"A0 B3 C6", 'A', 0, 3, 'B'}, {"A0 B3 C6", 'B', 0, 0, 'A'}, {"A0 B3 C6", 'A', 4, 2, 'C'},
      {"A0 B3 C6", 'C', 7, kTxNoRun, 0}, {"A0 B3 C6", 'B', 3, 3, 'C'},
      {"A0 E3 B3", 'A', 0, 3, 'B'},  // a run sharing its start with the next is stepped over
      {"A0 B3 A6", 'A', 0, 3, 'B'},
  };
  for (const auto& r : next) {
    SCOPED_TRACE(std::string(r.runs) + " from " + std::to_string(r.index));
    TextPara* p = para(text(), "abcdefghi", r.runs);
    Style* s = reinterpret_cast<Style*>(1);
    EXPECT_EQ(txRunNext(&p->runs, st(r.style), r.index, &s), r.count);
    EXPECT_EQ(s ? letterOf(s) : 0, r.next);
  }
  // A paragraph without runs has no style to give.
  TextPara bare{};
  EXPECT_EQ(txStyleAt(&bare, 0), nullptr);
}

TEST_F(Paragraphs, ParagraphsJoinedKeepEveryCharactersStyle) {
  const struct {
    const char* chars;
    const char* runs;
    const char* other;
    const char* otherRuns;
    int32_t index;
    const char* wantChars;
    const char* wantRuns;
  } rows[] = {
      {"xy", "X0", "ab", "A0", 1, "xaby", "X0 A1 X3"},
      {"xy", "X0", "ab", "A0", 0, "abxy", "A0 X2"},
      {"xy", "X0", "ab", "A0", 2, "xyab", "X0 A2"},
      {"xy", "X0 Y1", "ab", "A0 B1", 1, "xaby", "X0 A1 B2 Y3"},
      {"xy", "X0", "ab", "X0", 1, "xaby", "X0"},
      {"xy", "X0", "", "A0", 1, "xy", "X0"},
      {"xy", "X0 E1 Y1", "ab", "A0", 1, "xaby", "X0 A1 Y3"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.other) + " into " + r.chars + " at " + std::to_string(r.index));
    TextObj* t = text();
    TextPara* p = para(t, r.chars, r.runs);
    TextPara* q = para(t, r.other, r.otherRuns);
    const std::string otherRuns = runsOf(q);
    EXPECT_EQ(txInsertPara(t, p, q, r.index), 0);
    EXPECT_EQ(charsOf(p), r.wantChars);
    EXPECT_EQ(runsOf(p), r.wantRuns);
    EXPECT_EQ(charsOf(q), r.other);
    EXPECT_EQ(runsOf(q), otherRuns) << "the other paragraph is left as it was";
  }
  // Into itself.
  TextObj* t = text();
  TextPara* p = para(t, "xy", "X0 Y1");
  EXPECT_EQ(txInsertPara(t, p, p, 1), 0);
  EXPECT_EQ(charsOf(p), "xxyy");
  EXPECT_EQ(runsOf(p), "X0 Y2");
}

TEST_F(Paragraphs, ASplitParagraphHandsOnItsTailWithItsRuns) {
  const struct {
    int32_t index;
    const char* head;
    const char* headRuns;
    const char* tail;
    const char* tailRuns;
  } rows[] = {
      {2, "ab", "A0", "cdef", "A0 B1"},
      {3, "abc", "A0", "def", "B0"},
      {0, "", "A0", "abcdef", "A0 B3"},    // an emptied paragraph types on in its first style
      {6, "abcdef", "A0 B3", "", "B0"},    // the new one in the style at the split
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.index);
    TextObj* t = text();
    TextPara* p = para(t, "abcdef", "A0 B3");
    TextPara* last = para(t, "z", "C0");
    txSplitPara(t, p, r.index);
    TextPara* q = p->next;
    ASSERT_NE(q, last);
    EXPECT_EQ(q->next, last);
    EXPECT_EQ(last->prev, q);
    EXPECT_EQ(t->firstPara, p);
    EXPECT_EQ(q->paraStyle, p->paraStyle);
    EXPECT_EQ(charsOf(p), r.head);
    EXPECT_EQ(runsOf(p), r.headRuns);
    EXPECT_EQ(charsOf(q), r.tail);
    EXPECT_EQ(runsOf(q), r.tailRuns);
  }
}

TEST_F(Paragraphs, TheRingLinksAheadOfAParagraphOrAtTheEnd) {
  TextObj* t = text();
  TextPara* a = para(t, "a", "A0");
  EXPECT_EQ(t->firstPara, a);
  EXPECT_EQ(a->next, a);
  EXPECT_EQ(a->prev, a);
  TextPara* c = para(t, "c", "A0");
  TextPara* b = txCreatePara(t, c, nullptr, "b", 1, nullptr, 0);
  TextPara* z = txCreatePara(t, a, nullptr, "z", 1, nullptr, 0);  // ahead of the first: the end
  EXPECT_EQ(t->firstPara, a);
  std::string order;
  TextPara* p = t->firstPara;
  do {
    order += charsOf(p);
    EXPECT_EQ(p->next->prev, p);
    p = NextPara(p);
  } while (p != t->firstPara);
  EXPECT_EQ(order, "abcz");
  EXPECT_EQ(PrevPara(a), z);
  txDeletePara(t, a);
  EXPECT_EQ(t->firstPara, b) << "the successor of a deleted first paragraph is first";
  EXPECT_EQ(z->next, b);
  txDeletePara(t, z);
  txDeletePara(t, c);
  EXPECT_EQ(b->next, b);
  txDeletePara(t, b);
  EXPECT_EQ(t->firstPara, nullptr);
}

TEST_F(Paragraphs, TheBufferGrowsByAQuarterAndShrinksBack) {
  TextObj* t = text();
  TextPara* p = para(t, "abcd", "A0");
  EXPECT_EQ(p->capacity, 4);
  EXPECT_EQ(txInsertText(t, p, 4, "e", 1, st('A')), 0);
  EXPECT_EQ(p->capacity, 6);  // 5 + 5 / 4
  EXPECT_EQ(txInsertText(t, p, 5, "f", 1, st('A')), 0);
  EXPECT_EQ(p->capacity, 6) << "room left: no growth";
  EXPECT_EQ(txInsertText(t, p, 0, "0123456789", 10, st('A')), 0);
  EXPECT_EQ(p->capacity, 20);
  EXPECT_EQ(p->text[p->length], 0) << "a NUL follows the characters";
  EXPECT_EQ(txInsertText(t, p, 0, "xyz", 3, st('A')), 0);
  txDelText(t, p, 0, 1);
  EXPECT_EQ(p->capacity, 20) << "18 + 4 is more than 20: kept";
  txDelText(t, p, 0, 3);
  EXPECT_EQ(p->capacity, 15) << "15 + 3 is not more than 20: shrunk";
  EXPECT_EQ(std::string(p->text, p->length), "123456789abcdef");
  txDelText(t, p, 0, 15);
  EXPECT_EQ(p->capacity, 1) << "at least one byte";
  EXPECT_EQ(p->length, 0);
}

TEST_F(Paragraphs, NoParagraphPassesSixtyFiveThousandFiveHundredAndThirtyFiveCharacters) {
  TextObj* t = text();
  const std::string full(kTxParaMax, 'a');
  TextPara* p = para(t, full, "A0");
  ASSERT_EQ(p->length, kTxParaMax);
  EXPECT_EQ(txInsertText(t, p, 10, "b", 1, st('B')), FE_LIMITCHECK);
  EXPECT_EQ(p->length, kTxParaMax);
  EXPECT_EQ(runsOf(p), "A0");
  EXPECT_EQ(std::string(p->text, p->length), full);
  TextPara* q = para(t, "xy", "X0");
  EXPECT_EQ(txInsertPara(t, p, q, 0), FE_LIMITCHECK);
  EXPECT_EQ(p->length, kTxParaMax);
  EXPECT_EQ(txInsertPara(t, q, p, 1), FE_LIMITCHECK);
  EXPECT_EQ(charsOf(q), "xy");
  txDelText(t, p, 0, 1);
  EXPECT_EQ(txInsertText(t, p, 0, "b", 1, st('A')), 0) << "the 65535th fits";
  EXPECT_EQ(txInsertText(t, p, 0, "b", 1, st('A')), FE_LIMITCHECK) << "the 65536th does not";
}

// Each style met gets a one-byte id, so a paragraph's styles are a string.
struct Ids {
  std::vector<const Style*> known;
  char of(const Style* s) {
    auto it = std::find(known.begin(), known.end(), s);
    if (it == known.end()) it = known.insert(known.end(), s);
    return static_cast<char>(it - known.begin());
  }
};

// A style per character, the paragraphs in ring order.
struct Ref {
  std::vector<std::string> chars;
  std::vector<std::string> styles;
};

std::string stylesOf(const TextPara* p, Ids& ids) {
  std::string out(p->length, '\0');
  for (int32_t i = 0; i < p->runs.count; ++i) {
    const int32_t end = i + 1 < p->runs.count ? p->runs.items[i + 1].start : p->length;
    const char id = ids.of(p->runs.items[i].charStyle);
    for (int32_t k = p->runs.items[i].start; k < end; ++k) out[static_cast<size_t>(k)] = id;
  }
  return out;
}

// Ordered runs from 0, none empty, no two neighbours alike, a NUL at the end.
void checkInvariants(const TextPara* p) {
  const TextRuns& r = p->runs;
  ASSERT_GE(r.count, 1);
  ASSERT_EQ(r.items[0].start, 0);
  for (int32_t i = 1; i < r.count; ++i) {
    ASSERT_LT(r.items[i - 1].start, r.items[i].start);
    ASSERT_NE(r.items[i - 1].charStyle, r.items[i].charStyle);
  }
  ASSERT_TRUE(r.items[r.count - 1].start < p->length || p->length == 0);
  ASSERT_LE(p->length, p->capacity);
  if (p->text) ASSERT_EQ(p->text[p->length], 0);
}

// The style id characters inserted at `index` get, as the runs give it.
char insertedStyle(const std::string& s, size_t index, char style, const TextPara* p, Ids& ids) {
  if (s.empty()) return ids.of(p->runs.items[0].charStyle);
  if (index == 0) return s[0];
  if (index == s.size() || s[index - 1] == s[index]) return s[index - 1];
  return style == s[index] ? style : s[index - 1];
}

TEST_F(Paragraphs, RandomEditsAgreeWithAStylePerCharacter) {
  std::mt19937 rng(127);
  auto uni = [&rng](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  Style* pool[] = {st('A'), st('B'), st('C'), st('D')};
  TextObj* t = text();
  Ref ref;
  std::vector<TextPara*> ring;
  ring.push_back(para(t, "0123456789", "A0 B5"));
  ref.chars.push_back("0123456789");
  Ids ids;
  ref.styles.push_back(stylesOf(ring[0], ids));
  int32_t longest = 0, refused = 0;

  auto compare = [&](size_t k) {
    ASSERT_EQ(charsOf(ring[k]), ref.chars[k]) << "paragraph " << k;
    ASSERT_TRUE(stylesOf(ring[k], ids) == ref.styles[k]) << "paragraph " << k;
  };
  for (int32_t step = 0; step < 100000; ++step) {
    const size_t k = static_cast<size_t>(uni(0, static_cast<int32_t>(ring.size()) - 1));
    TextPara* p = ring[k];
    std::string& chars = ref.chars[k];
    std::string& styles = ref.styles[k];
    const int32_t length = p->length;
    const int32_t op = uni(0, 99);
    if (op < 50) {
      // Typing: mostly a few characters in the style for typing there,
      // sometimes a long piece, sometimes in any style.
      const int32_t index = uni(0, length);
      const int32_t count = uni(0, 19) == 0 ? uni(100, 3000) : uni(1, 8);
      Style* style = uni(0, 1) ? txStyleAt(p, index) : pool[uni(0, 3)];
      const std::string piece(static_cast<size_t>(count), static_cast<char>('a' + step % 26));
      const int32_t rc = txInsertText(t, p, index, piece.data(), count, style);
      if (length + count > kTxParaMax) {
        ASSERT_EQ(rc, FE_LIMITCHECK);
        ++refused;
      } else {
        ASSERT_EQ(rc, 0);
        const char got = insertedStyle(styles, static_cast<size_t>(index), ids.of(style), p, ids);
        chars.insert(static_cast<size_t>(index), piece);
        styles.insert(static_cast<size_t>(index), static_cast<size_t>(count), got);
      }
    } else if (op < 80) {
      if (length == 0) continue;
      const int32_t index = uni(0, length - 1);
      const int32_t count = uni(1, std::min(length - index, uni(0, 9) == 0 ? 5000 : 40));
      txDelText(t, p, index, count);
      chars.erase(static_cast<size_t>(index), static_cast<size_t>(count));
      styles.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    } else if (op < 90) {
      if (ring.size() > 40) continue;
      const int32_t index = uni(0, length);
      txSplitPara(t, p, index);
      ASSERT_EQ(p->next->prev, p);
      ring.insert(ring.begin() + static_cast<ptrdiff_t>(k) + 1, p->next);
      ref.chars.insert(ref.chars.begin() + static_cast<ptrdiff_t>(k) + 1, chars.substr(static_cast<size_t>(index)));
      ref.styles.insert(ref.styles.begin() + static_cast<ptrdiff_t>(k) + 1, ref.styles[k].substr(static_cast<size_t>(index)));
      ref.chars[k].resize(static_cast<size_t>(index));
      ref.styles[k].resize(static_cast<size_t>(index));
      checkInvariants(ring[k + 1]);
    } else {
      // Joining the next paragraph in at any place, then deleting it.
      if (ring.size() < 2) continue;
      const size_t j = (k + 1) % ring.size();
      TextPara* q = ring[j];
      const int32_t index = uni(0, length);
      const int32_t rc = txInsertPara(t, p, q, index);
      if (length + q->length > kTxParaMax) {
        ASSERT_EQ(rc, FE_LIMITCHECK);
        ++refused;
        continue;
      }
      ASSERT_EQ(rc, 0);
      chars.insert(static_cast<size_t>(index), ref.chars[j]);
      styles.insert(static_cast<size_t>(index), ref.styles[j]);
      txDeletePara(t, q);
      ring.erase(ring.begin() + static_cast<ptrdiff_t>(j));
      ref.chars.erase(ref.chars.begin() + static_cast<ptrdiff_t>(j));
      ref.styles.erase(ref.styles.begin() + static_cast<ptrdiff_t>(j));
    }
    const size_t at = std::min(k, ring.size() - 1);
    checkInvariants(ring[at]);
    if (HasFatalFailure()) return;
    longest = std::max<int32_t>(longest, ring[at]->length);
    if (step % 500 == 0)
      for (size_t m = 0; m < ring.size(); ++m) compare(m);
    if (HasFatalFailure()) return;
  }
  ASSERT_EQ(t->firstPara, ring[0]);
  for (size_t m = 0; m < ring.size(); ++m) compare(m);
  EXPECT_GT(longest, 40000) << "styles past 32767 were exercised";
  EXPECT_GT(refused, 0) << "the limit was met";
}

}  // namespace
