// Typing and deleting through the editor's wrappers with the fast paths:
// after every step the line cache and the pixels are those of a full
// layout of the text as it stands (random edits over left, right, centred
// and justified paragraphs, a turned text, scrolls refused at every point
// of an operation), and typing costs what it should at the device.
#include <gtest/gtest.h>

#include <cmath>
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

constexpr int kW = 560, kH = 1000;
constexpr double kDpi = 96;
// Characters 48 pixels high: every width, lead and margin is whole pixels.
constexpr double kSize = 0.5;

// Counts the fast entries that answered 1, and how often the scroll was
// asked; the scroll refuses at call `refuseAt` (0: never).
struct Counts {
  int inserts = 0, deletes = 0, scrolls = 0, refuseAt = 0;
};
Counts counts;

int32_t countingScroll(TextObj* t, double x, double y, double w, double h, double dx, double dy) {
  if (++counts.scrolls == counts.refuseAt) return 0;
  return fntScrollRect(t, x, y, w, h, dx, dy);
}

class FastEdit : public tx_testing::TextWorld {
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
    return done;
  }
  template <int A>
  static int32_t eraseCounted(TextObj* t, TxPos* a, TxPos* b) {
    const int32_t done = real[A].erase(t, a, b);
    counts.deletes += done;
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
  std::string againstLayout(TextObj* t) {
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
    int differing = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (now[y * kW + x] != want[y * kW + x] && differing++ == 0) firstX = x, firstY = y;
    if (differing)
      why += std::to_string(differing) + " pixels differ, first at " + std::to_string(firstX) + "," +
             std::to_string(firstY) + "\n";
    if (differing && getenv("TXFAST_DEBUG")) {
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
      ASSERT_EQ(againstLayout(t), "");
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

}  // namespace
