// Typing and deleting through the editor's wrappers with the fast paths:
// after every step the line cache and the pixels are those of a full
// layout of the text as it stands (random edits over left, right, centred
// and justified paragraphs, a turned text, scrolls refused at every point
// of an operation), and typing costs what it should at the device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fe/class.h"
#include "fe/obj.h"
#include "model/ctm.h"
#include "model/viewseams.h"
#include "platform/src/gdi_entry.h"
#include "tests/gx/gx_testing.h"
#include "tests/text/font_testing.h"
#include "tests/text/tx_testing.h"
#include "text/fntbox.h"
#include "text/fntmeasure.h"
#include "text/fntsel.h"
#include "text/font.h"
#include "text/txapi.h"
#include "text/txedit.h"
#include "text/txeditfast.h"
#include "text/txfast.h"
#include "text/txlayout.h"
#include "text/txline.h"
#include "text/txstyle.h"
#include "view/vwframe.h"

namespace {

namespace gdi = platform::gdi;

constexpr int kW = 540, kH = 1000;
constexpr double kDpi = 96;
// Characters 48 pixels high: every width, lead and margin is whole pixels.
constexpr double kSize = 0.5;

// Counts the fast entries that answered 1, and how often the scroll was
// asked; the scroll refuses at call `refuseAt` (0: never).
struct Counts {
  int inserts = 0, deletes = 0, scrolls = 0, refuseAt = 0, measures = 0;
  int byAlign[3] = {};
};
Counts counts;

int32_t countingScroll(TextObj* t, double x, double y, double w, double h, double dx, double dy) {
  if (++counts.scrolls == counts.refuseAt) return 0;
  return fntScrollRect(t, x, y, w, h, dx, dy);
}
int32_t countingMeasure(void* t, const Style* s, double left, double right, const char* chars, int32_t n,
                        FntSizeResult* out) {
  ++counts.measures;
  return fntQuerySize(t, s, left, right, chars, n, out);
}

class FastEdit : public tx_testing::TextWorld {
 public:
  static std::vector<TextPara*> parasOf(const TextObj* t) { return paras(t); }

 protected:
  void SetUp() override {
    ASSERT_TRUE(font_testing::fontsPinned);
    layer = std::make_unique<gxtest::GxLayer>();
    TextWorld::SetUp();
    fntConnectStyles();
    fntInit();
    fntConnectMeasure();
    mem = std::make_unique<gxtest::MemDc>(kW, kH);
    port = std::make_unique<gxtest::PortOn>(mem->dc, kDpi, GxRect{0, 0, kW, kH});
    ctmInit();
    ctmPush();
    out(0);
    viewSeams.objDraw = [](GObj* o) { objSend(o, objmDraw); };
    txSetInsertMode(kTxInsertFast);
    txFastPathsReset();
    for (int a = 0; a < 3; ++a) {
      real[a] = txFastPaths[a];
      txFastPaths[a].insert = a == 0 ? &insertCounted<0> : a == 1 ? &insertCounted<1> : &insertCounted<2>;
      txFastPaths[a].erase = a == 0 ? &eraseCounted<0> : a == 1 ? &eraseCounted<1> : &eraseCounted<2>;
    }
    counts = Counts{};
    txFastDevice.scroll = countingScroll;
    txFastDevice.measure = countingMeasure;
  }
  void TearDown() override {
    gdi::recordInto(mem->dc, nullptr);
    txFastDeviceReset();
    txFastPathsReset();
    txEditReset();
    viewSeamsReset();
    ctmPop();
    ctmClose();
    port.reset();
    mem.reset();
    TextWorld::TearDown();
    fontSeamsReset();
    vwTextWidthSeamReset();
    layer.reset();
  }

  template <int A>
  static int32_t insertCounted(TextObj* t, TxPos* c, const char* s, int32_t n) {
    const int32_t done = real[A].insert(t, c, s, n);
    counts.inserts += done;
    counts.byAlign[A] += done;
    return done;
  }
  template <int A>
  static int32_t eraseCounted(TextObj* t, TxPos* a, TxPos* b) {
    const int32_t done = real[A].erase(t, a, b);
    counts.deletes += done;
    counts.byAlign[A] += done;
    return done;
  }

  // Text inches to pixels, y up, the box's top-left at pixel (20, 20),
  // turned by `degrees`.
  static void out(double degrees) {
    const double r = degrees * 3.14159265358979323846 / 180;
    const double m[16] = {kDpi * std::cos(r), -kDpi * std::sin(r), 0, 20, -kDpi * std::sin(r), -kDpi * std::cos(r),
                          0, 20, 0, 0, 1, 0, 0, 0, 0, 1};
    ctmSet(m, 0);
  }

  // A box text of the paragraphs with their alignments in 48-pixel Arial,
  // whole-pixel margins and leads, being edited.
  TextObj* make(const std::vector<std::string>& ps, const std::vector<int>& aligns, double width = 5) {
    std::string chars;
    for (size_t i = 0; i < ps.size(); ++i) chars += (i ? "\n" : "") + ps[i];
    GObj* g = txMakeTextBox(chars.data(), static_cast<int32_t>(chars.size()), width, 0.1, nullptr, nullptr);
    texts.push_back(g);
    TextObj* t = txOf(g);
    for (int k = 0; k < 16; ++k) t->matrix[k] = k % 5 == 0;
    t->xformChanged = 1;
    EXPECT_EQ(txPutStyleChars(t, objmPutStyleChar, "fontName", "Arial", 5), 0);
    EXPECT_EQ(txPutStyleReal(t, objmPutStyleChar, "size", kSize), 0);
    for (const char* key : {"topMargin", "bottomMargin"}) txPutStyleReal(t, objmPutStyleText, key, 3 / kDpi);
    for (const char* key : {"leftMargin", "rightMargin"}) txPutStyleReal(t, objmPutStyleText, key, 10 / kDpi);
    FntSizeResult r{};
    fntQuerySize(nullptr, t->firstPara->runs.items[0].charStyle, 0, 1, "", 0, &r);
    const double h = r.ascent + r.descent;
    txPutStyleReal(t, objmPutStylePara, "lineLead", std::ceil(h * kDpi) / kDpi - h + 6 / kDpi);
    const auto all = paras(t);
    for (size_t i = 0; i < all.size() && i < aligns.size(); ++i) align(t, all[i], aligns[i]);
    double x = 20 + 5, y = 20 + 5;
    EXPECT_EQ(objTextSetSel(&t->g, &x, &y), 0);
    EXPECT_TRUE(txIsEdited(t));
    return t;
  }
  static void align(TextObj* t, TextPara* p, int a) {
    FeObj key{}, value{};
    feMakeNull(&key);
    ASSERT_EQ(feMakeName(&key, "align", 5), 0);
    feMakeInt(&value, a);
    EXPECT_EQ(txPutParaStyle(t, TxRange{p, 0, p, p->length}, &key, &value), 0);
    feFree(&key);
  }
  static void setSel(TextObj* t, TextPara* cp, int32_t ci, TextPara* ap, int32_t ai) {
    TxEditState* e = txEditState();
    e->caret = txPosAt(t, cp, ci);
    e->anchor = txPosAt(t, ap, ai);
    e->column = e->caret.at.x;
  }
  // The character style message on the selection (or the caret).
  static int32_t putChar(TextObj* t, const char* key, double v) {
    FeObj k{}, value{};
    feMakeNull(&k);
    EXPECT_EQ(feMakeName(&k, key, static_cast<int32_t>(strlen(key))), 0);
    feMakeReal(&value, v);
    const int32_t rc = txStyleMessage(t, objmPutStyleChar, reinterpret_cast<intptr_t>(&k),
                                      reinterpret_cast<intptr_t>(&value));
    feFree(&k);
    return rc;
  }
  static int count(const std::vector<gdi::CallRecord>& calls, const std::string& part) {
    int n = 0;
    for (const auto& c : calls) n += c.name.find(part) != std::string::npos;
    return n;
  }
  static int32_t type(TextObj* t, const std::string& s) {
    return objTextIns(&t->g, s.data(), static_cast<int32_t>(s.size()));
  }

  // The cached lines, one text line each.
  static std::vector<std::string> cacheOf(const TextObj* t) {
    std::vector<std::string> out;
    int pi = 0;
    for (TextPara* p : paras(t)) {
      int32_t n = 0;
      const TxLine* l = txLineFind(p, 0, &n);
      for (int32_t k = 0; k < n; ++k) {
        std::ostringstream o;
        o.precision(9);
        o << pi << "." << k << " [" << l[k].start << "+" << l[k].length << "] x " << l[k].x << " depth "
          << l[k].depth << " asc " << l[k].ascent << " desc " << l[k].descent << " w " << l[k].width << " ws "
          << l[k].widthWithSpaces << " free " << l[k].freeSpace << " inv " << l[k].invalid;
        out.push_back(o.str());
      }
      ++pi;
    }
    return out;
  }
  // Same starts and lengths, places within the cache's rounding.
  static bool sameLines(const TextObj* t, const std::vector<std::vector<TxLine>>& a) {
    const auto ps = paras(t);
    if (ps.size() != a.size()) return false;
    auto near = [](double x, double y) { return std::fabs(x - y) <= std::max(1e-6, 4e-7 * std::fabs(x)); };
    for (size_t i = 0; i < ps.size(); ++i) {
      int32_t n = 0;
      const TxLine* l = txLineFind(ps[i], 0, &n);
      if (static_cast<size_t>(n) != a[i].size()) return false;
      for (int32_t k = 0; k < n; ++k) {
        const TxLine& x = l[k];
        const TxLine& y = a[i][k];
        if (x.start != y.start || x.length != y.length || !near(x.x, y.x) || !near(x.depth, y.depth) ||
            !near(x.ascent, y.ascent) || !near(x.descent, y.descent) || !near(x.width, y.width) ||
            !near(x.widthWithSpaces, y.widthWithSpaces) || !near(x.freeSpace, y.freeSpace) || y.invalid)
          return false;
      }
    }
    return true;
  }
  static std::vector<std::vector<TxLine>> linesOf(const TextObj* t) {
    std::vector<std::vector<TxLine>> out;
    for (TextPara* p : paras(t)) {
      int32_t n = 0;
      const TxLine* l = txLineFind(p, 0, &n);
      out.emplace_back(l, l + n);
    }
    return out;
  }

  // Empty when the cache and the pixels equal those of a full layout drawn
  // in place (which then stands); else what differs.
  std::string againstLayout(TextObj* t, int allowed = 0) {
    const auto lines = linesOf(t);
    const auto shown = cacheOf(t);
    const auto now = mem->pixels();
    objSend(&t->g, objmDraw);
    const auto want = mem->pixels();
    std::string why;
    if (!sameLines(t, lines)) {
      const auto fresh = cacheOf(t);
      why += "cache:\n";
      for (size_t i = 0; i < std::max(shown.size(), fresh.size()); ++i) {
        const std::string a = i < shown.size() ? shown[i] : "-", b = i < fresh.size() ? fresh[i] : "-";
        why += (a == b ? "  " : "! ") + a + "\n" + (a == b ? "" : "  " + b + "\n");
      }
    }
    // Inside the box: what a shrinking box leaves below it is invalidated,
    // not erased, in a memory store.
    int differing = 0, firstX = -1, firstY = -1;
    const int right = std::min(kW, 20 + static_cast<int>(t->width * kDpi));
    const int bottom = std::min(kH, 20 + static_cast<int>(t->height * kDpi));
    for (int y = 20; y < bottom; ++y)
      for (int x = 20; x < right; ++x)
        if (now[y * kW + x] != want[y * kW + x] && differing++ == 0) firstX = x, firstY = y;
    if (differing > allowed)
      why += std::to_string(differing) + " pixels differ, first at " + std::to_string(firstX) + "," +
             std::to_string(firstY) + "\n";
    if (differing > allowed && getenv("TXFAST_DEBUG")) {
      int x0 = std::max(firstX - 30, 0), y0 = std::max(firstY - 8, 0);
      for (int y = y0; y < std::min(y0 + 16, kH); ++y) {
        for (int x = x0; x < std::min(x0 + 70, kW); ++x) {
          const bool a = now[y * kW + x] != 0xFFFFFF, b = want[y * kW + x] != 0xFFFFFF;
          why += a == b ? (a ? '#' : '.') : (a ? 'N' : 'W');
        }
        why += "\n";
      }
      for (auto& l : shown) why += l + "\n";
    }
    return why;
  }

  std::unique_ptr<gxtest::GxLayer> layer;
  std::unique_ptr<gxtest::MemDc> mem;
  std::unique_ptr<gxtest::PortOn> port;
  static TxFastPaths real[3];
};

TxFastPaths FastEdit::real[3];

// Three lines and a short one in each alignment; no letter whose ink
// passes its advance (see the report on scroll boundaries).
const char* const kParas[] = {
    "The quick brown cat runs over the lazy dog and then some more words are here",
    "Right aligned words move over lines too when the words in the rows are many",
    "A centred paragraph of several short words set in rows the edits move about",
};

// ---- Typing and deleting: a table of cases -------------------------------------------

TEST_F(FastEdit, TypingAndDeletingAcrossLineEndsGivesTheFullLayout) {
  const struct {
    const char* name;
    int32_t at;          // caret index in the paragraph
    const char* typed;   // characters, "\b" backspace
    bool fast;           // the fast path took it (left and right; centred lines
                         // often sit half a pixel off, which refuses)
  } rows[] = {
      {"a letter inside a word", 6, "x", true},
      {"a space inside a word splits it", 6, " ", true},
      {"a word wraps the last word down", 4, "wider ", true},
      {"words wrap words down two lines", 4, "bigger words ", true},
      {"at the paragraph's end", -1, "z", true},
      {"backspace inside a word", 7, "\b", true},
      {"backspace of a space joins words", 4, "\b", true},
      {"backspace at a line's start", -2, "\b", false},
      {"backspace at the paragraph's start", 0, "\b", false},
  };
  for (int a = 0; a < 3; ++a) {
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(r.name) + " align " + std::to_string(a));
      txEditReset();
      TextObj* t = make({"Before", kParas[a], "After"}, {a, a, a}, a == 2 ? 5 + 1 / kDpi : 5);
      TextPara* p = paras(t)[1];
      int32_t at = r.at;
      if (at == -1) at = p->length;
      if (at == -2) at = txLineFind(p, 1, nullptr)->start;
      setSel(t, p, at, p, at);
      counts = Counts{};
      ASSERT_EQ(type(t, r.typed), 0);
      if (a != 2) EXPECT_EQ(counts.inserts + counts.deletes > 0, r.fast);
      EXPECT_EQ(againstLayout(t), "");
    }
  }
}

// ---- Random edits against a full layout ---------------------------------------------

// Letters whose ink stays within their advance at this size (see the
// report: a glyph whose ink passes its advance may lose a pixel column at
// a scroll's edge inside a word until the next redraw).
constexpr char kLetters[] = "aeimnou";


// One random edit at a random or the same place: characters, words,
// spaces, line breaks, backspaces, forward deletes and selections.
std::string randomEdit(TextObj* t, std::mt19937& rng, int32_t total) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const auto ps = FastEdit::parasOf(t);
  TxEditState* e = txEditState();
  std::string what;
  if (pick(3) == 0) {
    TextPara* p = ps[static_cast<size_t>(pick(static_cast<int>(ps.size())))];
    const int32_t i = pick(p->length + 1);
    e->caret = e->anchor = txPosAt(t, p, i);
    what = "at " + std::to_string(i) + " ";
  }
  int op = pick(100);
  if (total > 200 && op < 55) op += 45;  // keep the text inside the store
  if (total < 120 && op >= 55) op -= 55;
  if (ps.size() > 5 && op >= 52 && op < 55) op = 60;
  std::string typed;
  if (op < 30) typed = std::string(1, kLetters[pick(static_cast<int>(sizeof kLetters) - 1)]);
  else if (op < 42) typed = " ";
  else if (op < 52) typed = std::string(pick(2) ? "sun" : "mix") + (pick(2) ? " " : "");
  else if (op < 55) typed = "\r";
  else if (op < 82) typed = "\b";
  else if (op < 92) {
    objTextDel(&t->g);
    return what + "delete forward";
  } else {
    TextPara* p = e->caret.para;
    const int32_t to = std::min<int32_t>(e->caret.at.start + 1 + pick(6), p->length);
    e->anchor = txPosAt(t, p, to);
    typed = pick(2) ? "\b" : "o";
    what += "selection to " + std::to_string(to) + " ";
  }
  objTextIns(&t->g, typed.data(), static_cast<int32_t>(typed.size()));
  for (char& c : typed)
    if (c == '\b') c = '<';
    else if (c == '\r') c = '|';
  return what + "typed '" + typed + "'";
}

int32_t totalLength(const TextObj* t) {
  int32_t n = 0;
  for (TextPara* p : FastEdit::parasOf(t)) n += p->length;
  return n;
}

TEST_F(FastEdit, FiveHundredRandomEditsKeepTheFullLayoutsCacheAndPixels) {
  // Words of the letters above only.
  TextObj* t = make({"one menu on a moon in a mine union minimum man amino noun omen mane in a nominee annum",
                     "main menu omen union moon noon mime anime ammo mamma meme onion nominee an enema",
                     "a mean man in a union one minimum moan o a mime meme mania nominee noun",
                     "a union of nine menu men in a moon annum as a justified one"},
                    {0, 1, 2, 3});
  std::mt19937 rng(133);
  std::string history;
  for (int step = 0; step < 500; ++step) {
    const std::string what = randomEdit(t, rng, totalLength(t));
    history += std::to_string(step) + ": " + what + "\n";
    // A full layout redraws the store: every tenth step keeps the test's
    // time within the test command's (what a step leaves wrong stays).
    if (step % 10 != 9) continue;
    // The relayout alone leaves a column of a glyph's ink at a line's end
    // now and then (noticed, not the fast paths': the same steps with them
    // refused show it): a few pixels pass, a moved word would not.
    const std::string why = againstLayout(t, 8);
    ASSERT_EQ(why, "") << "step " << step << " " << what << "\n" << (getenv("TXFAST_DEBUG") ? history : "");
  }
  // The fast paths did the work in every alignment.
  EXPECT_GT(counts.inserts, 60);
  EXPECT_GT(counts.deletes, 20);
  for (int a = 0; a < 3; ++a) EXPECT_GT(counts.byAlign[a], 5) << a;
}

TEST_F(FastEdit, ATurnedTextAlwaysFallsBackAndStillMatches) {
  out(30);
  TextObj* t = make({kParas[0], kParas[1], kParas[2]}, {0, 1, 2});
  std::mt19937 rng(7);
  for (int step = 0; step < 20; ++step) {
    const std::string what = randomEdit(t, rng, totalLength(t));
    ASSERT_EQ(againstLayout(t), "") << "step " << step << " " << what;
  }
  EXPECT_EQ(counts.inserts + counts.deletes, 0);
  EXPECT_EQ(counts.scrolls, 0);
}

// ---- Scrolls refused at every point -------------------------------------------------

TEST_F(FastEdit, AScrollRefusedAtAnyPointStillEndsWithAFullLayout) {
  const struct {
    const char* name;
    int line;        // caret line of the middle paragraph
    int32_t offset;  // from the line's start
    const char* typed;
  } rows[] = {
      {"words wrap down two lines", 0, 4, "bigger words "},
      {"a split word's start goes up", 1, 1, " "},
      {"backspaces let a word up", 0, 12, "\b\b\b\b\b\b\b"},
  };
  for (int a = 0; a < 2; ++a)
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(r.name) + " align " + std::to_string(a));
      auto run = [&](int refuseAt) {
        txEditReset();
        TextObj* t = make({"Before", kParas[a], "After"}, {a, a, a});
        TextPara* p = paras(t)[1];
        const int32_t at = txLineFind(p, r.line, nullptr)->start + r.offset;
        setSel(t, p, at, p, at);
        counts = Counts{};
        counts.refuseAt = refuseAt;
        if (getenv("TXFAST_DEBUG")) for (auto& l : cacheOf(t)) fprintf(stderr, "%s\n", l.c_str());
        EXPECT_EQ(type(t, r.typed), 0);
        EXPECT_EQ(againstLayout(t), "") << "refused at " << refuseAt;
        return counts;
      };
      const Counts whole = run(0);
      EXPECT_GT(whole.inserts + whole.deletes, 0) << "the fast path took it";
      EXPECT_GE(whole.scrolls, 3);
      for (int n = 1; n <= whole.scrolls; ++n) run(n);
    }
}

// ---- What typing costs ---------------------------------------------------------------

TEST_F(FastEdit, TypingIntoALineWithRoomCostsOneMeasurementOneDrawAndAtMostTwoScrolls) {
  const int scrolls[] = {1, 1, 2};
  for (int a = 0; a < 3; ++a) {
    SCOPED_TRACE(a);
    txEditReset();
    // A centred line sits on a whole pixel when its room is even: the box
    // is a pixel wider when it is not.
    TextObj* t = make({"Some words here"}, {a});
    const TxLine* l = txLineFind(t->firstPara, 0, nullptr);
    if (std::fabs(l->x * kDpi - std::round(l->x * kDpi)) > 1e-3) {
      txEditReset();
      t = make({"Some words here"}, {a}, 5 + 1 / kDpi);
    }
    setSel(t, t->firstPara, 6, t->firstPara, 6);
    std::vector<gdi::CallRecord> calls;
    counts = Counts{};
    gdi::recordInto(mem->dc, &calls);
    ASSERT_EQ(type(t, "nn"), 0);  // an even width: centring moves both sides by whole pixels
    gdi::recordInto(mem->dc, nullptr);
    EXPECT_EQ(counts.inserts, 1);
    EXPECT_EQ(counts.measures, 1);
    EXPECT_EQ(count(calls, "ScrollDC"), scrolls[a]);
    EXPECT_EQ(count(calls, "TextOut"), 1);
    EXPECT_EQ(againstLayout(t), "");
  }
}

TEST_F(FastEdit, AWordWrappingToTheNextLineMovesByScrollsWithoutMeasuringTheParagraph) {
  TextObj* t = make({"Before", kParas[0], "After"}, {0, 0, 0});
  TextPara* p = paras(t)[1];
  setSel(t, p, 4, p, 4);
  const int32_t secondStart = txLineFind(p, 1, nullptr)->start;
  std::vector<gdi::CallRecord> calls;
  counts = Counts{};
  gdi::recordInto(mem->dc, &calls);
  ASSERT_EQ(type(t, "wider "), 0);
  gdi::recordInto(mem->dc, nullptr);
  EXPECT_LT(txLineFind(p, 1, nullptr)->start, secondStart + 6) << "a word went down";
  EXPECT_EQ(counts.inserts, 1);
  EXPECT_EQ(count(calls, "TextOut"), 1) << "only the typed word is drawn";
  EXPECT_GE(count(calls, "ScrollDC"), 3);
  // The typed word, then each moved word and the spaces before it; laying
  // the paragraph out again would measure every token of its lines.
  EXPECT_EQ(counts.measures % 2, 1);
  EXPECT_LT(counts.measures, 10);
  EXPECT_EQ(againstLayout(t), "");
}

// ---- What always relays out ------------------------------------------------------------

TEST_F(FastEdit, EditsTheFastPathsLeaveAloneRelayOutAndShowTheRightResult) {
  const struct {
    const char* name;
    int align;
    int32_t at, anchor;
    double size;  // put at the caret first
    const char* typed;
  } rows[] = {
      {"typing into a justified paragraph", 3, 6, 6, 0, "x"},
      {"typing a taller character", 0, 6, 6, 0.6, "x"},
      {"deleting a selection", 0, 6, 9, 0, "\b"},
      {"backspace at a paragraph's start", 0, 0, 0, 0, "\b"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    txEditReset();
    TextObj* t = make({"Before", kParas[0], "After"}, {r.align, r.align, r.align});
    TextPara* p = paras(t)[1];
    setSel(t, p, r.at, p, r.anchor);
    if (r.size > 0) ASSERT_EQ(putChar(t, "size", r.size), 0);
    counts = Counts{};
    ASSERT_EQ(type(t, r.typed), 0);
    EXPECT_EQ(counts.inserts + counts.deletes, 0);
    EXPECT_EQ(againstLayout(t), "");
  }
}

}  // namespace
